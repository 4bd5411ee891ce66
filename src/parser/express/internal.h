// What the files of the expression evaluator share among themselves. Nothing outside src/parser/express
// uses it.
//
// The internal readers keep one convention: on return, the token after what they read has already been
// read and is current. Each level looks at that one token and hands it upwards when it is not its
// operator, so a value crosses all six levels with a single look-ahead, and the public entry points push
// it back once at the end.
#pragma once

#include "parser/express.h"

// Nesting of factors (parentheses, unary operators, arguments) deeper than this is refused before the
// stack runs out.
constexpr int MAX_EXPRESSION_NESTING = 2000;

// The truth of a component, and the tolerance of the equality comparisons.
constexpr double TRUTH_EPSILON = 1e-10;

// Widens a value of `*count` components to `target`: a float is copied, a vector padded with zeros.
void Promote_Express(EXPRESS value, int* count, int target);
// A float result of a factor: written into as many components as the caller expects.
void Spread_Float(EXPRESS value, int count, double number);

void Read_Express(EXPRESS value, int* count);
void Read_Logical(EXPRESS value, int* count);
void Read_Relation(EXPRESS value, int* count);
void Read_Sum(EXPRESS value, int* count);
void Read_Term(EXPRESS value, int* count);
void Read_Factor(EXPRESS value, int* count);  // with its "." member
// A factor that is a vector literal of plain numbers, read straight from the text, with its member; false,
// with nothing read, for any other factor.
bool Read_Plain_Vector_Factor(EXPRESS value, int* count);
// The rest of a sum whose first factor is read.
void Finish_Sum(EXPRESS value, int* count);

// The atoms of a factor, called with their first token current; none reads past its own end.
double Parse_Float_Function();                          // category float function
void Parse_Vector_Function(EXPRESS value, int* count);  // category vector function
void Parse_Vector_Literal(EXPRESS value, int* count);   // after "<"
// Function, vector function and spline identifiers.
void Parse_Call_Atom(EXPRESS value, int* count);
// "trace" "(" object, start, direction [, normal identifier] ")": the hit point, <0,0,0> for a miss.
Vector Parse_Trace();
// "inside" "(" object, point ")": 1 or 0.
double Parse_Inside();

// A float parameter as Parse_Float reads it, with the token after it current rather than pushed back.
double Read_Float_Parameter();

// The float of a float parameter, which must have one component.
double Float_Of(const EXPRESS value, int count);

// Reads the next token and requires it to be `id` (else the expectation error naming it).
void Get_Expected(int id);
