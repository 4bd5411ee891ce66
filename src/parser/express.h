// The evaluator of numeric expressions: floats, uv vectors, vectors, 4D vectors and colours are read and
// computed while the scene is parsed, straight from the token stream, with no expression tree. Every other
// parser reads its numbers through the entry points here.
#pragma once

#include <cstdint>

#include "foundation/colour.h"
#include "foundation/vector.h"

// An expression value: five components and a count of those that mean something (1 float, 2 uv vector,
// 3 vector, 4 4D vector, 5 colour red, green, blue, filter, transmit).
constexpr int EXPRESS_SIZE = 5;
using EXPRESS = double[EXPRESS_SIZE];

// The levels of the grammar, lowest first. `count` is in and out: on entry the number of components the
// caller expects (a float result fills that many and leaves the count alone), on return the count of the
// value. Promotion widens the shorter of two operands: a float is copied, a vector padded with zeros.
void Parse_Express(EXPRESS value, int* count);     // with the conditional operator
void Parse_Logical(EXPRESS value, int* count);     // "&" and "|"
void Parse_Rel_Term(EXPRESS value, int* count);    // comparisons
void Parse_Rel_Factor(EXPRESS value, int* count);  // "+" and "-"
void Parse_Num_Term(EXPRESS value, int* count);    // "*" and "/"
void Parse_Num_Factor(EXPRESS value, int* count);  // one factor with its unary operators and "." member

// Whether the current token can begin an expression: what optional values are recognised by.
bool Token_Begins_Expression();
// Whether the current token can begin a float expression: a float token ("float function" category),
// "+", "-", "(", "!" or a function identifier. A "<" or a vector begins none.
bool Token_Begins_Float();

// A float parameter: a sum of products (a single factor for scenes of version 1.49 and below).
double Parse_Float();
// The float that follows, or `default_value` when the next token cannot begin an expression.
double Allow_Float(double default_value);
double Parse_Float_Param();                     // "(" expression ")"
void Parse_Float_Param2(double* a, double* b);  // "(" float [","] float ")"
// "+" signs, then a float literal or "-" directly followed by one (data files).
double Parse_Signed_Float();

// Vector parameters, at the level of a float parameter.
void Parse_Vector(Vector& vector);
void Parse_Vector4D(Vector_4D& vector);
void Parse_UV_Vect(UV_Vect& vector);
void Parse_Scale_Vector(Vector& vector);  // a zero factor becomes 1, with a warning
int Allow_Vector(Vector& vector);         // 1 when a vector was read; else the vector is left alone
// A value of any kind; returns its count. With `allow_identifier`, a function, vector function or spline
// identifier without "(" stands for itself; `had_identifier` (null allowed) tells whether one did.
int Parse_Unknown_Vector(EXPRESS value, bool allow_identifier, bool* had_identifier);
void Parse_Colour(Colour& colour);

// The body of a spline after its "{"; the caller reads the braces.
struct Spline_Struct;
Spline_Struct* Parse_Spline();

// While set, a function, vector function or spline identifier not followed by "(" stands for itself and
// sets Identifier_In_Call instead of being called.
extern char Allow_Identifier_In_Call;
extern char Identifier_In_Call;

// The random streams of `seed` and `rand`; they live for one parse.
extern uint32_t* next_rand;
extern int Number_Of_Random_Generators;
int stream_seed(int seed);
double stream_rand(int index);
void Init_Random_Generators();
void Destroy_Random_Generators();
