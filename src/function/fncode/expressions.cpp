// Chains, operators, names and members: the expression part of the compiler.
#include "function/fncode.h"

#include <algorithm>
#include <cstring>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/quvix.h"
#include "function/fncode/internal.h"
#include "parser/parse.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"

using namespace fncode;

// ---- Expressions ----

void FNCode::compile_argument(ExprNodeStruct* root)
{
    // The value ends up in r0, as with any compile_list; a root without a child emits nothing.
    compile_list(root->Child);
}

// Chains computed without the accumulator. A chain whose operators after the first operand are + - * / of
// names, constants or "leaf chains" (a chain of such operators on register names and constants) is
// computed in r0, a leaf chain operand in r1: the same operations in the same order, with r5 untouched.
namespace {

// Must match the cases of compile_leaf_operation and compile_register_operation: their default is
// division, so another operator let through here would be compiled as a division.
bool Is_Arithmetic(int op)
{
    return op == EXPR_OP_ADD || op == EXPR_OP_SUB || op == EXPR_OP_MUL || op == EXPR_OP_DIV;
}

// A node with a Next is the start of a chain, not a single operand, and so is no leaf.
bool Is_Leaf(const ExprNodeStruct* node)
{
    return node != nullptr && node->Next == nullptr && (node->Op == EXPR_OP_CONSTANT || node->Op == EXPR_OP_VARIABLE);
}

// Constants and names held in r2 to r4 can be used without loading anything from the frame.
bool Is_Register_Leaf(const ExprNodeStruct* node)
{
    return Is_Leaf(node) && (node->Op == EXPR_OP_CONSTANT || Register_Of(node->Name) >= 0);
}

// Such a chain is computed in r1 with no register left over. A name that lives in a frame slot
// would have to be loaded into r1 and would destroy the running value, so only register names and
// constants qualify.
bool Is_Leaf_Chain(const ExprNodeStruct* head)
{
    if (head == nullptr || head->Op != EXPR_OP_GROUP || !Is_Register_Leaf(head->Child))
        return false;
    for (const ExprNodeStruct* node = head->Next; node != nullptr; node = node->Next)
        if (!Is_Arithmetic(node->Op) || !Is_Register_Leaf(node->Child))
            return false;
    return true;
}

// The first operand may be any expression, because it is finished in r0 before the rest of the
// chain needs r0 or r1. The head must not be null; compile_list checks that.
bool Is_Simple_Chain(const ExprNodeStruct* head)
{
    if (head->Op != EXPR_OP_GROUP || head->Child == nullptr)
        return false;
    for (const ExprNodeStruct* node = head->Next; node != nullptr; node = node->Next)
        if (!Is_Arithmetic(node->Op) || !(Is_Leaf(node->Child) || Is_Leaf_Chain(node->Child)))
            return false;
    return true;
}

}  // namespace

// `target op= operand` for a constant or a name; a name that is no register is loaded into `scratch`.
void FNCode::compile_leaf_operation(int op, const ExprNodeStruct* operand, unsigned target, unsigned scratch)
{
    // Steps that change nothing (+ 0, - 0, * 1, / 1) emit no word. Division becomes multiplication
    // by the reciprocal, so / 4 is emitted as * 0.25, and a zero divisor is reported while
    // compiling.
    if (operand->Op == EXPR_OP_CONSTANT) {
        const double c = operand->Number;
        switch (op) {
        case EXPR_OP_ADD:
            if (c != 0.0)
                emit_rk(OP_ADDI, target, c);
            break;
        case EXPR_OP_SUB:
            if (c != 0.0)
                emit_rk(OP_SUBI, target, c);
            break;
        case EXPR_OP_MUL:
            if (c != 1.0)
                emit_rk(OP_MULI, target, c);
            break;
        default:
            if (c == 0.0)
                Error("Division by zero.");
            if (c != 1.0)
                emit_rk(OP_MULI, target, 1.0 / c);
            break;
        }
        return;
    }
    // When a name has to be loaded, scratch must differ from target. The call with r1 for both
    // relies on Is_Leaf_Chain having admitted register names only.
    int reg = Register_Of(operand->Name);
    if (reg < 0) {
        compile_variable_into(operand->Name, scratch);
        reg = static_cast<int>(scratch);
    }
    compile_register_operation(op, static_cast<unsigned>(reg), target);
}

// Computes target = target op source and leaves source for the caller to reuse or discard.
void FNCode::compile_register_operation(int op, unsigned source, unsigned target)
{
    switch (op) {
    case EXPR_OP_ADD:
        emit_r2(OP_ADD, source, target);
        break;
    case EXPR_OP_SUB:
        emit_r2(OP_SUB, source, target);
        break;
    case EXPR_OP_MUL:
        emit_r2(OP_MUL, source, target);
        break;
    default:
        // The divisor is known only at run time here, so OP_XEQ is applied to it ahead of the
        // division; constant divisors are dealt with in compile_leaf_operation.
        emit_r(OP_XEQ, source);
        emit_r2(OP_DIV, source, target);
        break;
    }
}

// For x + (y * 2) this emits: move r2 to r0, move r3 to r1, multiply r1 by 2, add r1 to r0. The
// chain's own operators need neither a push nor a frame slot.
void FNCode::compile_simple_chain(ExprNodeStruct* head)
{
    compile_list(head->Child);
    for (const ExprNodeStruct* node = head->Next; node != nullptr; node = node->Next) {
        const ExprNodeStruct* operand = node->Child;
        if (Is_Leaf(operand)) {
            compile_leaf_operation(node->Op, operand, R0, R1);
            continue;
        }
        // Is_Simple_Chain has established that this operand is a leaf chain, so its first item is
        // a constant or a name for which Register_Of is not -1.
        const ExprNodeStruct* first = operand->Child;
        if (first->Op == EXPR_OP_CONSTANT)
            emit_rk(OP_LOADI, R1, first->Number);
        else
            emit_r2(OP_MOVE, static_cast<unsigned>(Register_Of(first->Name)), R1);
        for (const ExprNodeStruct* inner = operand->Next; inner != nullptr; inner = inner->Next)
            compile_leaf_operation(inner->Op, inner->Child, R1, R1);
        compile_register_operation(node->Op, R1, R0);
    }
}

// Leaves the value of the list in r0. In the general case each operand is compiled into r0 and
// then combined into the accumulator r5; an operand that is itself a chain saves and restores r5
// around its own work.
void FNCode::compile_list(ExprNodeStruct* head)
{
    if (head == nullptr)
        return;
    if (Is_Simple_Chain(head)) {
        compile_simple_chain(head);
        return;
    }
    // Lists that start with an Op above EXPR_OP_GROUP, such as a lone name or constant, put their
    // value in r0 directly and need no accumulator of their own.
    const bool chain = head->Op <= EXPR_OP_GROUP;
    if (chain)
        compile_push_result();
    for (ExprNodeStruct* node = head; node != nullptr; node = node->Next) {
        // A constant operand can often be part of the instruction itself. When
        // compile_constant_operation declines, the constant is compiled into r0 like any other
        // operand.
        if (node->Op < EXPR_OP_GROUP && Is_Constant_Leaf(node->Child) && compile_constant_operation(node))
            continue;
        // The children of a call are left to compile_call, which receives the whole node.
        if (node->Child != nullptr && node->Op != EXPR_OP_CALL)
            compile_list(node->Child);
        compile_operation(node);
    }
    if (chain) {
        // The result has to leave r5 before the pop, which puts the enclosing chain's value back
        // there.
        emit_r2(OP_MOVE, R_ACC, R0);
        compile_pop_result();
    }
}

// Returns true when the operation is dealt with, even if no word was needed, as for + 0. It
// returns false only before emitting anything, so the caller can start over on the general path.
bool FNCode::compile_constant_operation(const ExprNodeStruct* node)
{
    const double c = node->Child->Number;
    switch (node->Op) {
    case EXPR_OP_ADD:
        if (c != 0.0)
            emit_rk(OP_ADDI, R_ACC, c);
        return true;
    case EXPR_OP_SUB:
        if (c != 0.0)
            emit_rk(OP_SUBI, R_ACC, c);
        return true;
    case EXPR_OP_MUL:
        if (c != 1.0)
            emit_rk(OP_MULI, R_ACC, c);
        return true;
    case EXPR_OP_DIV:
        // The comparison is also true for -0.0, so that divisor is reported too.
        if (c == 0.0)
            Error("Division by zero.");
        if (c != 1.0)
            emit_rk(OP_MULI, R_ACC, 1.0 / c);
        return true;
    // Whole powers from 2 to 8 become multiplications, with r0 free to hold a copy because the
    // exponent was never loaded. For 7: r0 = v, r5 goes to v^2, v^4 and v^5, r0 is squared to v^2,
    // and the last product is v^7. Other exponents, including 1, negative and fractional ones,
    // return false.
    case EXPR_OP_POW: {
        auto square = [&] { emit_r2(OP_MUL, R_ACC, R_ACC); };
        auto times_copy = [&] { emit_r2(OP_MUL, R0, R_ACC); };
        auto copy = [&] { emit_r2(OP_MOVE, R_ACC, R0); };
        // The base has already been computed but is replaced by 1, so even a zero base gives 1.
        if (c == 0.0) {
            Warning(0, "Zero power optimised to constant 1.0!");
            emit_rk(OP_LOADI, R_ACC, 1.0);
        } else if (c == 2.0) {
            square();
        } else if (c == 3.0) {
            copy();
            times_copy();
            times_copy();
        } else if (c == 4.0) {
            square();
            square();
        } else if (c == 5.0) {
            copy();
            square();
            square();
            times_copy();
        } else if (c == 6.0) {
            copy();
            square();
            square();
            emit_r2(OP_MUL, R0, R0);
            times_copy();
        } else if (c == 7.0) {
            copy();
            square();
            square();
            times_copy();
            emit_r2(OP_MUL, R0, R0);
            times_copy();
        } else if (c == 8.0) {
            square();
            square();
            square();
        } else {
            return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// On entry the left operand is in r5 and the right one in r0; the result goes to r5, except that
// constants, names and the like load r0 as operands.
void FNCode::compile_operation(const ExprNodeStruct* node)
{
    switch (node->Op) {
    case EXPR_OP_EQ:
    case EXPR_OP_NE:
    case EXPR_OP_LT:
    case EXPR_OP_LE:
    case EXPR_OP_GT:
    case EXPR_OP_GE: {
        // Indexed by distance from EXPR_OP_EQ, so the entries must stay in the numeric order of
        // the comparison operators.
        static constexpr unsigned set[] = {OP_SEQ, OP_SNE, OP_SLT, OP_SLE, OP_SGT, OP_SGE};
        emit_r2(OP_CMP, R0, R_ACC);
        emit_r(set[node->Op - EXPR_OP_EQ], R_ACC);
        break;
    }
    case EXPR_OP_ADD:
        emit_r2(OP_ADD, R0, R_ACC);
        break;
    case EXPR_OP_SUB:
        emit_r2(OP_SUB, R0, R_ACC);
        break;
    case EXPR_OP_MUL:
        emit_r2(OP_MUL, R0, R_ACC);
        break;
    case EXPR_OP_DIV:
        emit_r(OP_XEQ, R0);
        emit_r2(OP_DIV, R0, R_ACC);
        break;
    case EXPR_OP_OR:
        // OP_TNE reduces each side to 0 or 1. The sum may be 2 when both are true, hence the final
        // OP_TNE; the product used for AND is already 0 or 1.
        emit_r(OP_TNE, R_ACC);
        emit_r(OP_TNE, R0);
        emit_r2(OP_ADD, R0, R_ACC);
        emit_r(OP_TNE, R_ACC);
        break;
    case EXPR_OP_AND:
        emit_r(OP_TNE, R_ACC);
        emit_r(OP_TNE, R0);
        emit_r2(OP_MUL, R0, R_ACC);
        break;
    case EXPR_OP_POW:
        // The power routine takes the base in r0 and the exponent in r1. The exponent must move to
        // r1 first, or the base would overwrite it.
        emit_r(OP_XDZ, R_ACC);
        emit_r2(OP_MOVE, R0, R1);
        emit_r2(OP_MOVE, R_ACC, R0);
        emit_a(OP_SYS2, 0);
        emit_r2(OP_MOVE, R0, R_ACC);
        break;
    case EXPR_OP_NEG:
        emit_r2(OP_NEG, R0, R_ACC);
        break;
    case EXPR_OP_GROUP:
        // Starts the chain by making the first operand the accumulator; without a child nothing
        // was put into r0 for it.
        if (node->Child != nullptr)
            emit_r2(OP_MOVE, R0, R_ACC);
        break;
    case EXPR_OP_CONSTANT:
        emit_rk(OP_LOADI, R0, node->Number);
        break;
    case EXPR_OP_VARIABLE:
        compile_variable(node->Name);
        break;
    case EXPR_OP_MEMBER_NAME:
        compile_member(node->Name);
        break;
    case EXPR_OP_CALL:
        compile_call(const_cast<ExprNodeStruct*>(node));
        break;
    case EXPR_OP_NOT:
        Expectation_Error("sign or operand");
    default:
        break;  // roots and members add nothing
    }
}

void FNCode::compile_variable(const char* name)
{
    compile_variable_into(name, R0);
}

// Looks among the register names first, then the locals, then the parameters, so a local called x
// or u is never reached through its name.
void FNCode::compile_variable_into(const char* name, unsigned target)
{
    const int reg = Register_Of(name);
    if (reg >= 0) {
        emit_r2(OP_MOVE, static_cast<unsigned>(reg), target);
        return;
    }
    // Searches from the newest local backwards, so an inner declaration hides an earlier one of
    // the same name. Locals have recorded positions, while parameter i is simply slot i.
    for (int i = function->Local_Count - 1; i >= 0; i--) {
        if (std::strcmp(function->Local_Names[i], name) == 0) {
            emit_load_slot(target, function->Local_Positions[i]);
            return;
        }
    }
    for (int i = 0; i < function->Parameter_Count; i++) {
        if (std::strcmp(function->Parameter_Names[i], name) == 0) {
            emit_load_slot(target, i);
            return;
        }
    }
    Expectation_Error("parameter identifier or floating-point constant identifier");
}

// The results of the vector call just compiled at this depth; a component the callee does not return is 0.
void FNCode::compile_member(const char* name)
{
    // This is first_free_slot() plus min(depth + 1, 3), and must agree with where the call leaves
    // its results. With stack_base 3 it gives slot 5 at depth 1 and slot 6 at depth 2.
    const int p = stack_base + std::max(depth - 2, 0) + std::min(depth + 1, 3);
    auto load = [&](unsigned reg, int component) {
        if (component < last_vector_size)
            emit_load_slot(reg, p + component);
        else
            compile_instruction(Make_Word(OP_LOADI | reg, 0));
    };
    static constexpr struct
    {
        const char* name;
        int component;
    } members[] = {{"x", 0}, {"u", 0},    {"red", 0}, {"y", 1},      {"v", 1},       {"green", 1},
                   {"z", 2}, {"blue", 2}, {"t", 3},   {"filter", 3}, {"transmit", 4}};
    for (const auto& member : members) {
        if (std::strcmp(name, member.name) == 0) {
            load(R_ACC, member.component);
            return;
        }
    }
    // Builds the weighted sum in r5 with r0 as scratch. The weights add up to 1, so equal
    // components of 0.5 give 0.5.
    if (std::strcmp(name, "gray") == 0 || std::strcmp(name, "grey") == 0) {
        load(R_ACC, 0);
        emit_rk(OP_MULI, R_ACC, GRAY_RED);
        load(R0, 1);
        emit_rk(OP_MULI, R0, GRAY_GREEN);
        emit_r2(OP_ADD, R0, R_ACC);
        load(R0, 2);
        emit_rk(OP_MULI, R0, GRAY_BLUE);
        emit_r2(OP_ADD, R0, R_ACC);
        return;
    }
    // Computes (red + green / 255) * HF_SCALE, so green acts as a fine step below red. With both
    // at 1 the result is just under 1.
    if (std::strcmp(name, "hf") == 0) {
        load(R_ACC, 0);
        load(R0, 1);
        emit_rk(OP_MULI, R0, 1.0 / 255.0);
        emit_r2(OP_ADD, R0, R_ACC);
        emit_rk(OP_MULI, R_ACC, HF_SCALE);
        Experimental_Flag |= EXPERIMENTAL_FUNCTION_HF_FLAG;
        return;
    }
    Error("Invalid member access: Valid member names are x, y, z, t, u, v,\nred, green, blue, filter and transmit.");
}
