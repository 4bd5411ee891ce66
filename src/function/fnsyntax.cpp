// The reader of function bodies: each token is mapped to a parser token and looked up in a table of
// (state, token) rows whose action builds the tree; then constant parts are folded.
#include "function/fnsyntax.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "function/fnqvxfpu.h"
#include "parser/parse.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"

namespace {

// Turns the text of a function body into an expression tree and folds constant parts of it.
// FNSyntax_ParseExpression starts parse_expr, which picks a row of EXPR_TABLE by state and token
// and has expr_grow place operators by priority; parentheses and call arguments recurse into
// parse_expr. An operator chain is a list of siblings: a GROUP head holds the first operand, and
// each later sibling is an operator with its right operand as child. optimise_list then joins
// constants along such chains. The caller owns the finished tree and frees it with
// FNSyntax_DeleteExpression.
constexpr int ANY_TOKEN = TOKEN_COUNT;  // the wildcard of the table

// The current parser token: its mapped id and, for constants, its value.
struct Expr_Token
{
    int id;
    double number;
};

Expr_Token expr_get_token()
{
    Get_Token();
    const int id = Token.Token_Id;
    switch (id) {
    case CLOCK_TOKEN:
        return {FLOAT_CONST_TOKEN, opts.Clock};
    case PI_TOKEN:
        return {FLOAT_CONST_TOKEN, std::numbers::pi};
    // These all become one id; which name was meant is taken later from Token.Token_String, so no
    // other token may be read in between.
    case X_TOKEN:
    case Y_TOKEN:
    case Z_TOKEN:
    case U_TOKEN:
    case V_TOKEN:
    case IDENTIFIER_TOKEN:
        return {FLOAT_ID_TOKEN, 0.0};
    // These keep their own ids because the table accepts them only as member names in state 60. As
    // an operand they run into the error row of state 50.
    case RED_TOKEN:
    case GREEN_TOKEN:
    case BLUE_TOKEN:
    case FILTER_TOKEN:
    case TRANSMIT_TOKEN:
    case GRAY_TOKEN:
    case T_TOKEN:
        return {id, 0.0};
    case SQR_TOKEN:
        return {FUNCT_ID_TOKEN, 0.0};
    default:
        break;
    }
    if (Token.Token_Category == FLOAT_FUNCT_TOKEN) {
        if (id == FLOAT_CONST_TOKEN)
            return {FLOAT_CONST_TOKEN, Token.Token_Float};
        // The value of a declared float is read now and stored as a constant, so later changes to
        // that variable do not reach the function.
        if (id == FLOAT_ID_TOKEN)
            return {FLOAT_CONST_TOKEN, *static_cast<const double*>(Token.Data)};
        return {FUNCT_ID_TOKEN, 0.0};
    }
    return {Token.Token_Category, 0.0};
}

void Free_Name(char*& name)
{
    if (name != nullptr)
        qvx_free(name, __FILE__, __LINE__);
    name = nullptr;
}

char* Copy_Name(const char* text)
{
    return qvx_strdup(text != nullptr ? text : "");
}

void Append_Sibling(ExprNodeStruct* list, ExprNodeStruct* node)
{
    while (list->Next != nullptr)
        list = list->Next;
    list->Next = node;
    node->Prev = list;
    node->Parent = list->Parent;
}

// Sets the parent on the whole sibling list, since expr_grow moves complete chains below a new
// group.
void Set_Child(ExprNodeStruct* parent, ExprNodeStruct* child)
{
    parent->Child = child;
    for (ExprNodeStruct* n = child; n != nullptr; n = n->Next)
        n->Parent = parent;
}

enum Action
{
    ACT_GROW,
    ACT_RET,
    ACT_ERR,
    ACT_NOOP,
    ACT_PUT,
    ACT_CALL,
    ACT_NEW,
};

// For operator rows the state is also the priority of the node that expr_grow creates. A next of
// -1 leaves the parser's state unchanged.
struct Expr_Row
{
    int state;
    int token;
    Action action;
    int next;
    int op;
};

// The order of rows matters, because a search starts at the first row of its state and runs on
// through the rows below until a token or the wildcard matches. After an operand, state 5
// therefore reaches every binary operator and the terminators down to the wildcard of state 35.
// State 40 runs on into state 50, which makes the sign optional and allows at most one.
constexpr Expr_Row EXPR_TABLE[] = {
    {5, BAR_TOKEN, ACT_GROW, 40, EXPR_OP_OR},
    {10, AMPERSAND_TOKEN, ACT_GROW, 40, EXPR_OP_AND},
    {15, EQUALS_TOKEN, ACT_GROW, 40, EXPR_OP_EQ},
    {15, REL_NE_TOKEN, ACT_GROW, 40, EXPR_OP_NE},
    {15, LEFT_ANGLE_TOKEN, ACT_GROW, 40, EXPR_OP_LT},
    {15, REL_LE_TOKEN, ACT_GROW, 40, EXPR_OP_LE},
    {15, RIGHT_ANGLE_TOKEN, ACT_GROW, 40, EXPR_OP_GT},
    {15, REL_GE_TOKEN, ACT_GROW, 40, EXPR_OP_GE},
    {20, PLUS_TOKEN, ACT_GROW, 40, EXPR_OP_ADD},
    {20, DASH_TOKEN, ACT_GROW, 40, EXPR_OP_SUB},
    {25, STAR_TOKEN, ACT_GROW, 40, EXPR_OP_MUL},
    {25, SLASH_TOKEN, ACT_GROW, 40, EXPR_OP_DIV},
    {35, RIGHT_PAREN_TOKEN, ACT_RET, -1, 0},
    {35, RIGHT_CURLY_TOKEN, ACT_RET, -1, 0},
    {35, COMMA_TOKEN, ACT_RET, -1, 0},
    {35, ANY_TOKEN, ACT_ERR, -1, 0},
    {45, PERIOD_TOKEN, ACT_GROW, 60, EXPR_OP_MEMBER},
    {45, ANY_TOKEN, ACT_ERR, -1, 0},
    {40, PLUS_TOKEN, ACT_NOOP, 50, 0},
    {40, DASH_TOKEN, ACT_GROW, 50, EXPR_OP_NEG},
    {40, EXCLAMATION_TOKEN, ACT_ERR, -1, EXPR_OP_NOT},
    {50, FLOAT_CONST_TOKEN, ACT_PUT, 5, EXPR_OP_CONSTANT},
    {50, FLOAT_ID_TOKEN, ACT_PUT, 5, EXPR_OP_VARIABLE},
    {50, FUNCT_ID_TOKEN, ACT_CALL, 5, EXPR_OP_CALL},
    {50, VECTFUNCT_ID_TOKEN, ACT_CALL, 45, EXPR_OP_CALL},
    {50, LEFT_PAREN_TOKEN, ACT_NEW, 55, EXPR_OP_ROOT},
    {50, ANY_TOKEN, ACT_ERR, -1, 0},
    {55, RIGHT_PAREN_TOKEN, ACT_NOOP, 5, 0},
    {55, ANY_TOKEN, ACT_ERR, -1, 0},
    {60, FLOAT_ID_TOKEN, ACT_PUT, 5, EXPR_OP_MEMBER_NAME},
    {60, T_TOKEN, ACT_PUT, 5, EXPR_OP_MEMBER_NAME},
    {60, RED_TOKEN, ACT_PUT, 5, EXPR_OP_MEMBER_NAME},
    {60, GREEN_TOKEN, ACT_PUT, 5, EXPR_OP_MEMBER_NAME},
    {60, BLUE_TOKEN, ACT_PUT, 5, EXPR_OP_MEMBER_NAME},
    {60, FILTER_TOKEN, ACT_PUT, 5, EXPR_OP_MEMBER_NAME},
    {60, TRANSMIT_TOKEN, ACT_PUT, 5, EXPR_OP_MEMBER_NAME},
    {60, GRAY_TOKEN, ACT_PUT, 5, EXPR_OP_MEMBER_NAME},
    {60, ANY_TOKEN, ACT_ERR, -1, 0},
};
constexpr int EXPR_ROWS = sizeof(EXPR_TABLE) / sizeof(EXPR_TABLE[0]);

int First_Row(int state)
{
    for (int i = 0; i < EXPR_ROWS; i++)
        if (EXPR_TABLE[i].state == state)
            return i;
    return 0;
}

// Current recursion depth of parse_expr, not a total: it drops again on return, so many arguments
// side by side do not add up.
int Nesting = 0;

// Receives the state of the row that matched, not the state the search began in. A bad token after
// an operand is thus reported as state 35 although the parser was in state 5.
[[noreturn]] void expr_err(int state)
{
    switch (state) {
    case 35:
        PossibleError("Suspicious identifier found in function!\nIf you want to call a function make sure the "
                      "function you call has been declared.\nIf you call an internal function, make sure you have "
                      "included 'internals.inc'.");
        Expectation_Error("operator");
    case 45:
        Expectation_Error(".");
    case 40:
        Expectation_Error("sign or operand");
    case 50:
        Expectation_Error("operand");
    case 55:
        Expectation_Error(")");
    case 60:
        Expectation_Error("color or vector member");
    default:
        Expectation_Error("valid function expression");
    }
}

// Inserts an operator node so that the tree has ordinary left-associative precedence, also right after a
// call: the search starts at the node that holds the last operand.
ExprNodeStruct* expr_grow(ExprNodeStruct* current, int priority, int op)
{
    ExprNodeStruct* node = current;
    if (node->Op == EXPR_OP_CALL && node->Parent != nullptr)
        node = node->Parent;
    // Climbs past operators that bind tighter. In a * b + c the search starts at the MUL node of
    // priority 25 and, for the plus of priority 20, moves up to its parent.
    while (priority < node->Priority && node->Parent != nullptr)
        node = node->Parent;
    ExprNodeStruct* added = new_expr_node(priority, op);
    // The same priority continues the chain, which gives a - b - c its left-to-right order as
    // three siblings.
    if (node->Priority == priority && node->Op <= EXPR_OP_GROUP) {
        Append_Sibling(node, added);
        return added;
    }
    // Otherwise the operand so far becomes the head of a new chain. For a + b * c the ADD node
    // holding b ends up with GROUP{b} and MUL, and c then goes below MUL. For a unary minus the
    // group stays empty.
    ExprNodeStruct* group = new_expr_node(priority, EXPR_OP_GROUP);
    Set_Child(group, node->Child);
    Set_Child(node, group);
    Append_Sibling(group, added);
    return added;
}

ExprNodeStruct* parse_expr();

ExprNodeStruct* expr_call(ExprNodeStruct* current)
{
    ExprNodeStruct* call = new_expr_node(50, EXPR_OP_CALL);
    call->Name = Copy_Name(Token.Token_String);
    call->Call_Token = Token.Token_Id == SQR_TOKEN ? SQR_TOKEN : Token.Token_Id;
    if (Token.Token_Id == FUNCT_ID_TOKEN || Token.Token_Id == VECTFUNCT_ID_TOKEN) {
        if (Token.Data == nullptr)
            Expectation_Error("function identifier");
        call->Call_Function = *static_cast<const Function_ID*>(Token.Data);
        // The tree holds its own reference, so the called function stays registered even if its
        // declaration is dropped.
        QVXFPU_GetFunctionAndReference(call->Call_Function);
    }
    ExprNodeStruct* holder = current;
    while (holder->Child != nullptr)
        holder = holder->Child;
    Set_Child(holder, call);

    Get_Token();
    if (Token.Token_Id != LEFT_PAREN_TOKEN)
        Expectation_Error("(");
    ExprNodeStruct* last = nullptr;
    for (;;) {
        // At least one argument is required: for empty parentheses the nested parser meets the
        // closing one where it wants an operand and reports an error.
        ExprNodeStruct* argument = parse_expr();
        argument->Parent = call;
        if (last == nullptr)
            call->Child = argument;
        else {
            last->Next = argument;
            argument->Prev = last;
        }
        last = argument;
        // The nested parser has put its terminator back, so the comma or closing parenthesis is
        // read again here.
        Get_Token();
        if (Token.Token_Id == COMMA_TOKEN)
            continue;
        if (Token.Token_Id != RIGHT_PAREN_TOKEN)
            Expectation_Error(")");
        break;
    }
    return call;
}

ExprNodeStruct* parse_expr()
{
    if (++Nesting > MAX_FUNCTION_NESTING)
        Error("Function too complex!");
    ExprNodeStruct* root = new_expr_node(0, EXPR_OP_ROOT);
    ExprNodeStruct* current = root;
    int state = 40;
    for (;;) {
        const Expr_Token token = expr_get_token();
        // The wildcard rows of states 35, 45, 50, 55 and 60 stop this search before it can run off
        // the table.
        int row = First_Row(state);
        while (row < EXPR_ROWS && EXPR_TABLE[row].token != token.id && EXPR_TABLE[row].token != ANY_TOKEN)
            row++;
        const Expr_Row& rule = EXPR_TABLE[row];
        bool go_on = true;
        switch (rule.action) {
        case ACT_NOOP:
            break;
        case ACT_RET:
            // The terminator is left for the caller, which decides whether a comma, parenthesis or
            // brace is acceptable there.
            Unget_Token();
            go_on = false;
            break;
        case ACT_ERR:
            expr_err(rule.state);
        case ACT_GROW:
            current = expr_grow(current, rule.state, rule.op);
            break;
        case ACT_PUT: {
            if (current->Child != nullptr) {
                go_on = false;
                break;
            }
            ExprNodeStruct* leaf = new_expr_node(rule.state, rule.op);
            if (rule.op == EXPR_OP_CONSTANT)
                leaf->Number = token.number;
            else
                leaf->Name = Copy_Name(Token.Token_String);
            Set_Child(current, leaf);
            break;
        }
        case ACT_NEW: {
            // The nested call stops before the closing parenthesis, and state 55 then consumes it.
            ExprNodeStruct* sub = parse_expr();
            sub->Priority = 10000;
            ExprNodeStruct* holder = current;
            while (holder->Child != nullptr)
                holder = holder->Child;
            Set_Child(holder, sub);
            break;
        }
        case ACT_CALL:
            current = expr_call(current);
            break;
        }
        if (!go_on)
            break;
        if (rule.next != -1)
            state = rule.next;
    }
    Nesting--;
    return root;
}

// ---- Folding ----

bool Is_Constant(const ExprNodeStruct* node)
{
    return node != nullptr && node->Op == EXPR_OP_CONSTANT && node->Next == nullptr;
}

// Looks through the given node, its later siblings and everything below them. A call counts only
// through its arguments.
bool Has_Variable(const ExprNodeStruct* node)
{
    for (; node != nullptr; node = node->Next) {
        if (node->Op == EXPR_OP_VARIABLE || Has_Variable(node->Child))
            return true;
    }
    return false;
}

void Remove_Node(ExprNodeStruct* node)
{
    if (node->Prev != nullptr)
        node->Prev->Next = node->Next;
    else if (node->Parent != nullptr && node->Parent->Child == node)
        node->Parent->Child = node->Next;
    if (node->Next != nullptr)
        node->Next->Prev = node->Prev;
    // The links must be cleared first, because FNSyntax_DeleteExpression frees the following
    // siblings as well and would take the rest of the chain along.
    node->Next = nullptr;
    node->Prev = nullptr;
    FNSyntax_DeleteExpression(node);
}

// The node keeps its place and its sibling links; only its contents are replaced.
void Make_Constant(ExprNodeStruct* node, double value)
{
    FNSyntax_DeleteExpression(node->Child);
    node->Child = nullptr;
    Free_Name(node->Name);
    node->Name = nullptr;
    node->Op = EXPR_OP_CONSTANT;
    node->Number = value;
}

bool Is_Additive(int op)
{
    return op == EXPR_OP_ADD || op == EXPR_OP_SUB;
}
bool Is_Multiplicative(int op)
{
    return op == EXPR_OP_MUL || op == EXPR_OP_DIV;
}

// Joins the constant right operand of `op` into the constant left operand of `left_op` (the operator of the
// node before, or 0 for the head). False when joining would change the chain's left-to-right value.
bool Join_Constants(int left_op, int op, double& left, double right)
{
    const bool head = left_op <= 0 || left_op >= EXPR_OP_GROUP;
    // x < 2 < 3 is (x < 2) < 3, always 1, never x < (2 < 3): of a comparison chain only a leading pair joins.
    if (op >= EXPR_OP_EQ && op <= EXPR_OP_GE && !head)
        return false;
    switch (op) {
    case EXPR_OP_ADD:
    case EXPR_OP_SUB:
        if (!head && !Is_Additive(left_op))
            return false;
        // a - c1 + c2 is a - (c1 - c2)
        left = ((left_op == EXPR_OP_SUB) == (op == EXPR_OP_SUB)) ? left + right : left - right;
        return true;
    case EXPR_OP_MUL:
    case EXPR_OP_DIV:
        if (!head && !Is_Multiplicative(left_op))
            return false;
        // For a / 8 * 2 the operators differ, so 8 becomes 8 / 2 = 4 and the chain reads a / 4.
        // For a / 8 / 2 they agree and it becomes a / 16.
        left = ((left_op == EXPR_OP_DIV) == (op == EXPR_OP_DIV)) ? left * right : left / right;
        return true;
    case EXPR_OP_EQ:
        left = left == right ? 1.0 : 0.0;
        return true;
    case EXPR_OP_NE:
        left = left != right ? 1.0 : 0.0;
        return true;
    case EXPR_OP_LT:
        left = left < right ? 1.0 : 0.0;
        return true;
    case EXPR_OP_LE:
        left = left <= right ? 1.0 : 0.0;
        return true;
    case EXPR_OP_GT:
        left = left > right ? 1.0 : 0.0;
        return true;
    case EXPR_OP_GE:
        left = left >= right ? 1.0 : 0.0;
        return true;
    case EXPR_OP_OR:
        left = (left != 0.0 || right != 0.0) ? 1.0 : 0.0;
        return true;
    case EXPR_OP_AND:
        left = (left != 0.0 && right != 0.0) ? 1.0 : 0.0;
        return true;
    case EXPR_OP_POW:
        left = std::pow(left, right);
        return true;
    default:
        return false;
    }
}

int Argument_Count(const ExprNodeStruct* call)
{
    int count = 0;
    for (const ExprNodeStruct* n = call->Child; n != nullptr; n = n->Next)
        count++;
    return count;
}

void optimise_list(ExprNodeStruct* head);

// pow(a, b) as the chain a ^ b, when it has its two arguments (the compiler reports any other count).
void Rewrite_Pow(ExprNodeStruct* node)
{
    if (node->Op != EXPR_OP_CALL || node->Call_Token != POW_TOKEN || Argument_Count(node) != 2)
        return;
    node->Op = EXPR_OP_ROOT;
    Free_Name(node->Name);
    node->Name = nullptr;
    // The argument roots turn into chain members without moving: pow(2, 3) becomes GROUP{2},
    // POW{3} below the former call, which the usual folding reduces to 8.
    node->Child->Op = EXPR_OP_GROUP;
    node->Child->Next->Op = EXPR_OP_POW;
}

void optimise_list(ExprNodeStruct* head)
{
    if (head == nullptr)
        return;
    Rewrite_Pow(head);
    if (head->Op >= EXPR_OP_ROOT) {
        optimise_list(head->Child);
        return;
    }
    // A unary minus of a constant: the constant, negated.
    if (head->Child == nullptr && head->Next != nullptr && head->Next->Op == EXPR_OP_NEG) {
        ExprNodeStruct* neg = head->Next;
        optimise_list(neg->Child);
        if (Is_Constant(neg->Child) && neg->Next == nullptr) {
            const double value = -neg->Child->Number;
            // The value was saved beforehand because this frees the operand. In -2 * 3 the inner
            // pair shrinks to the constant -2, which the outer chain then joins with 3 to give -6.
            Remove_Node(neg);
            Make_Constant(head, value);
            return;
        }
    }
    optimise_list(head->Child);
    for (ExprNodeStruct* node = head->Next; node != nullptr;) {
        // Fetched early because the node may be removed below. Removal also relinks Prev, so in 2
        // + 3 + 4 the head holding 5 is the left neighbour when 4 is reached.
        ExprNodeStruct* next = node->Next;
        optimise_list(node->Child);
        // Subtracting a constant becomes adding its negative: x - 3 + 2 turns into x + -3 + 2 and
        // then x + -1.
        if (node->Op == EXPR_OP_SUB && Is_Constant(node->Child)) {
            node->Op = EXPR_OP_ADD;
            node->Child->Number = -node->Child->Number;
        }
        ExprNodeStruct* left_node = node->Prev;
        if (Is_Constant(left_node->Child) && Is_Constant(node->Child) && node->Op <= EXPR_OP_POW) {
            const bool multiplicative = Is_Multiplicative(node->Op);
            bool variable = false;
            // Products and quotients are joined only if no variable occurs from the head up to
            // this node. So 2 * 3 * x becomes 6 * x, while x * 2 * 3 keeps both multiplications
            // and their rounding.
            if (multiplicative)
                for (ExprNodeStruct* n = head; n != nullptr && n != next; n = n->Next)
                    variable |= n->Op == EXPR_OP_VARIABLE || Has_Variable(n->Child);
            double value = left_node->Child->Number;
            const int left_op = left_node == head ? 0 : left_node->Op;
            if (!variable && Join_Constants(left_op, node->Op, value, node->Child->Number)) {
                left_node->Child->Number = value;
                Remove_Node(node);
            }
        }
        node = next;
    }
    // A chain reduced to its head collapses into a plain constant, which lets the enclosing chain
    // see it through Is_Constant.
    if (head->Op == EXPR_OP_GROUP && head->Next == nullptr && Is_Constant(head->Child))
        Make_Constant(head, head->Child->Number);
}

}  // namespace

// Child, Next, Parent and Name are not set here, and the parser relies on them starting out null.
ExprNodeStruct* new_expr_node(int priority, int op)
{
    ExprNodeStruct* node = New_Counted<ExprNodeStruct>("ExprNode");
    node->Priority = priority;
    node->Op = op;
    return node;
}

ExprNodeStruct* FNSyntax_ParseExpression()
{
    // Restarts the depth count for each function, whatever an earlier parse left behind.
    Nesting = 0;
    ExprNodeStruct* root = parse_expr();
    optimise_list(root);
    return root;
}

// Builds a single node that carries only the trap number, with no parsing or folding; it is freed
// like a parsed tree.
ExprNodeStruct* FNSyntax_GetTrapExpression(unsigned number)
{
    ExprNodeStruct* node = new_expr_node(0, EXPR_OP_TRAP);
    node->Trap = number;
    return node;
}

// Frees the node, everything below it and all later siblings, so a single node must be unlinked
// first, as Remove_Node does. Null is accepted and does nothing.
void FNSyntax_DeleteExpression(ExprNodeStruct* node)
{
    while (node != nullptr) {
        ExprNodeStruct* next = node->Next;
        FNSyntax_DeleteExpression(node->Child);
        // A call of these kinds also drops a reference on its registry entry, which may release
        // the called function.
        if (node->Op == EXPR_OP_CALL &&
            (node->Call_Token == TOKEN_FUNCTION_IDENTIFIER || node->Call_Token == TOKEN_VECTOR_FUNCTION_IDENTIFIER))
            QVXFPU_RemoveFunction(node->Call_Function);
        Free_Name(node->Name);
        Delete_Counted(node);
        node = next;
    }
}
