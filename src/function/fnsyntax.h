// Function bodies as syntax trees: an operator-precedence reader from the token stream, constant folding,
// and freeing. A sibling list is a left-to-right chain of one priority: its head holds the first operand,
// each following operator node holds its right operand.
#pragma once

enum Expr_Op : int
{
    EXPR_OP_EQ = 1,
    EXPR_OP_NE = 2,
    EXPR_OP_LT = 3,
    EXPR_OP_LE = 4,
    EXPR_OP_GT = 5,
    EXPR_OP_GE = 6,
    EXPR_OP_ADD = 7,
    EXPR_OP_SUB = 8,
    EXPR_OP_OR = 9,
    EXPR_OP_MUL = 10,
    EXPR_OP_DIV = 11,
    EXPR_OP_AND = 12,
    EXPR_OP_POW = 13,
    EXPR_OP_NEG = 14,
    EXPR_OP_NOT = 15,
    EXPR_OP_GROUP = 16,
    EXPR_OP_ROOT = 17,
    EXPR_OP_CONSTANT = 18,
    EXPR_OP_VARIABLE = 19,
    EXPR_OP_MEMBER = 20,
    EXPR_OP_MEMBER_NAME = 21,
    EXPR_OP_CALL = 22,
    EXPR_OP_TRAP = 23,
};

struct ExprNodeStruct
{
    ExprNodeStruct* Parent;
    ExprNodeStruct* Child;
    ExprNodeStruct* Prev;
    ExprNodeStruct* Next;
    int Priority;
    int Op;
    double Number;           // a constant
    char* Name;              // a name, member or called function; owned
    int Call_Token;          // the token id of a called name
    unsigned Call_Function;  // the registry index of a called user function (a reference is held)
    unsigned Trap;           // an internal-function number
};

// Nesting of parentheses and calls deeper than this is "Function too complex!".
constexpr int MAX_FUNCTION_NESTING = 2000;

ExprNodeStruct* FNSyntax_ParseExpression();
ExprNodeStruct* FNSyntax_GetTrapExpression(unsigned number);
void FNSyntax_DeleteExpression(ExprNodeStruct* node);
ExprNodeStruct* new_expr_node(int priority, int op);
