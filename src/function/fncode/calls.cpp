// Calls: built-in routines, min and max, select, sum and prod, and calls of user functions.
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

// ---- Calls ----

namespace {

// The built-ins that are one routine of the machine's first table, by the token that names them.
constexpr struct
{
    int token;
    // Operand of OP_SYS1. Numbers 16 and 17 are absent because ln and log need a domain test
    // before the routine, so the switch in compile_call emits them.
    unsigned routine;
} SYS1_CALLS[] = {
    {SIN_TOKEN, 0},    {COS_TOKEN, 1},    {TAN_TOKEN, 2},    {ASIN_TOKEN, 3},  {ACOS_TOKEN, 4},
    {ATAN_TOKEN, 5},   {SINH_TOKEN, 6},   {COSH_TOKEN, 7},   {TANH_TOKEN, 8},  {ASINH_TOKEN, 9},
    {ACOSH_TOKEN, 10}, {ATANH_TOKEN, 11}, {FLOOR_TOKEN, 12}, {CEIL_TOKEN, 13}, {SQRT_TOKEN, 14},
    {EXP_TOKEN, 15},   {INT_TOKEN, 18},
};

}  // namespace

// Scalar calls leave their result in r0, which is where compile_argument leaves an argument too,
// so calls nest freely. The check for zero arguments comes first, and the code after it reads the
// first argument's node without a null test.
void FNCode::compile_call(ExprNodeStruct* call)
{
    ExprNodeStruct* arguments = call->Child;
    const int count = Count_Siblings(arguments);
    if (count == 0)
        Error("Invalid number of parameters: At least one parameter expected!");
    const char* name = call->Name != nullptr ? call->Name : "";
    // Computes the single argument into r0 and runs the routine on it there. With OP_NOP it stops
    // after the argument, for callers that add their own test or arithmetic.
    auto one = [&](unsigned routine) {
        if (count > 1)
            Error("Invalid number of parameters for '%s': Only one parameter expected!", name);
        compile_argument(arguments);
        if (routine == OP_NOP)
            return;
        emit_a(OP_SYS1, routine);
    };
    // The test operation also picks the place of the test: OP_XEQ runs on the second argument
    // alone, OP_XDZ once both arguments are in registers, and OP_NOP means no test.
    auto two = [&](unsigned test, unsigned routine) {
        if (count == 1)
            Error("Invalid number of parameters for '%s': Two parameters expected!", name);
        if (count > 2)
            Error("Invalid number of parameters for '%s': Only two parameters expected!", name);
        compile_two_arguments(arguments, arguments->Next, test, routine);
    };
    for (const auto& [token, routine] : SYS1_CALLS)
        if (call->Call_Token == token) {
            one(routine);
            return;
        }
    switch (call->Call_Token) {
    case LN_TOKEN:
    case LOG_TOKEN:
        one(OP_NOP);
        // The test must come before the routine, while r0 still holds the argument and not the
        // logarithm.
        emit_r(OP_XLE, R0);
        emit_a(OP_SYS1, call->Call_Token == LN_TOKEN ? 16 : 17);
        break;
    case ABS_TOKEN:
        one(OP_NOP);
        emit_r2(OP_ABS, R0, R0);
        break;
    case SQR_TOKEN:
        one(OP_NOP);
        emit_r2(OP_MUL, R0, R0);
        break;
    case DEGREES_TOKEN:
        one(OP_NOP);
        emit_rk(OP_MULI, R0, 57.29577951308232);
        break;
    case RADIANS_TOKEN:
        one(OP_NOP);
        emit_rk(OP_MULI, R0, 0.017453292519943295);
        break;
    case ATAN2_TOKEN:
        two(OP_NOP, 1);
        break;
    case MOD_TOKEN:
        two(OP_XEQ, 2);
        break;
    case DIV_TOKEN:
        two(OP_XEQ, 3);
        break;
    case POW_TOKEN:
        two(OP_XDZ, 0);
        break;
    case MIN_TOKEN:
    case MAX_TOKEN:
        if (count == 1)
            Error("Invalid number of parameters for '%s': At least two parameters expected!", name);
        compile_min_max(arguments, call->Call_Token == MIN_TOKEN);
        break;
    case SELECT_TOKEN:
        compile_select(arguments, count);
        break;
    case SUM_TOKEN:
        compile_seq_op(arguments, count, true);
        break;
    case PROD_TOKEN:
        compile_seq_op(arguments, count, false);
        break;
    case FUNCT_ID_TOKEN:
        compile_user_call(call, count, false);
        break;
    case VECTFUNCT_ID_TOKEN:
        compile_user_call(call, count, true);
        break;
    default:
        Expectation_Error("function identifier");
    }
}

// The second argument first (with its domain test), kept in r5 while the first is computed into r0.
void FNCode::compile_two_arguments(ExprNodeStruct* first, ExprNodeStruct* second, unsigned test, unsigned routine)
{
    compile_argument(second);
    if (test == OP_XEQ)
        emit_r(OP_XEQ, R0);
    // r5 belongs to the enclosing chain until it is saved here; only then may it carry the second
    // argument.
    compile_push_result();
    emit_r2(OP_MOVE, R0, R_ACC);
    compile_argument(first);
    // r5 must be copied out before the pop overwrites it. For mod(7, 3), r5 held 3 while 7 was
    // computed, so the routine finds r0 = 7 and r1 = 3.
    emit_r2(OP_MOVE, R_ACC, R1);
    compile_pop_result();
    if (test == OP_XDZ)
        emit_r(OP_XDZ, R1);
    emit_a(OP_SYS2, routine);
}

// Folds the arguments from left to right. The best value so far sits in r0 between rounds and
// waits in r5 while the next argument is computed.
void FNCode::compile_min_max(ExprNodeStruct* arguments, bool is_min)
{
    compile_argument(arguments);
    for (ExprNodeStruct* argument = arguments->Next; argument != nullptr; argument = argument->Next) {
        compile_push_result();
        emit_r2(OP_MOVE, R0, R_ACC);
        compile_argument(argument);
        emit_r2(OP_MOVE, R_ACC, R1);
        compile_pop_result();
        // Compares r1, the best so far, with r0, the new value. For min(5, 3) the branch is taken
        // because 5 > 3 and r0 keeps 3; for min(3, 5) it falls through and the move puts 3 back
        // into r0.
        emit_r2(OP_CMP, R0, R1);
        const unsigned branch = emit_a(is_min ? OP_BGT : OP_BLT, 0);
        emit_r2(OP_MOVE, R1, R0);
        // The branch was emitted with target 0 because the end of the move was not yet known; the
        // same word is now rewritten with the real target.
        compile_instruction_at(branch,
                               Make_Word(is_min ? OP_BGT : OP_BLT, static_cast<unsigned>(function->Program_Size)));
    }
}

// Only the chosen alternative is executed. A negative first argument picks the second, zero the
// third, and a positive one the fourth, or the third if there is no fourth: select(2, 10, 20)
// gives 20, select(2, 10, 20, 30) gives 30.
void FNCode::compile_select(ExprNodeStruct* arguments, int count)
{
    if (count < 3)
        Error("Invalid number of parameters: Three or four parameters expected!");
    if (count > 4)
        Error("Invalid number of parameters: Only three or four parameters expected!");
    ExprNodeStruct* a = arguments;
    ExprNodeStruct* b = a->Next;
    ExprNodeStruct* c = b->Next;
    ExprNodeStruct* d = c->Next;
    auto here = [&] { return static_cast<unsigned>(function->Program_Size); };

    compile_argument(a);
    emit_rk(OP_CMPI, R0, 0.0);
    const unsigned to_b = emit_a(OP_BLT, 0);
    unsigned to_d = 0;
    if (d != nullptr)
        to_d = emit_a(OP_BGT, 0);
    // The code order is c, b, d, so c is reached by falling through both branches. Each
    // alternative leaves its value in r0, where the paths meet.
    compile_argument(c);
    const unsigned c_end = emit_a(OP_JMP, 0);
    compile_instruction_at(to_b, Make_Word(OP_BLT, here()));
    compile_argument(b);
    unsigned b_end = 0;
    if (d != nullptr) {
        b_end = emit_a(OP_JMP, 0);
        compile_instruction_at(to_d, Make_Word(OP_BGT, here()));
        compile_argument(d);
        compile_instruction_at(b_end, Make_Word(OP_JMP, here()));
    }
    compile_instruction_at(c_end, Make_Word(OP_JMP, here()));
}

// sum and prod. The enclosing chain is saved first; the three loop slots (total, variable, limit) lie above
// every saved accumulator, and from, to and the body are compiled with a base above them, so nothing they
// compute reaches the slots. The variable is in scope only in the body. A bound that is not finite, or a
// variable that no longer grows by one, is the floating-point report.
void FNCode::compile_seq_op(ExprNodeStruct* arguments, int count, bool is_sum)
{
    if (count < 4)
        Error("Invalid number of parameters: Four parameters expected!");
    if (count > 4)
        Error("Invalid number of parameters: Only four parameters expected!");
    // Checked before anything is emitted, since Local_Count is used below as the index of the new
    // local.
    if (function->Local_Count >= MAX_FUNCTION_PARAMETER_LIST)
        Error("Too many local variables!");
    ExprNodeStruct* variable = arguments->Child;
    if (variable == nullptr || variable->Op != EXPR_OP_VARIABLE || variable->Next != nullptr)
        Error("Local variable name expected!");
    ExprNodeStruct* from = arguments->Next;
    ExprNodeStruct* to = from->Next;
    ExprNodeStruct* body = to->Next;
    auto here = [&] { return static_cast<unsigned>(function->Program_Size); };

    compile_push_result();
    const int saved_base = stack_base;
    // Must follow the push, so that an accumulator saved in a frame slot is already counted and
    // lies below s.
    const int s = first_free_slot();
    note_slots(s + 3);
    stack_base = s + 3;

    emit_rk(OP_LOADI, R_ACC, is_sum ? 0.0 : 1.0);
    emit_store_slot(R_ACC, s);
    compile_argument(from);
    emit_store_slot(R0, s + 1);
    compile_argument(to);
    emit_store_slot(R0, s + 2);

    const unsigned loop = here();
    emit_load_slot(R_ACC, s + 1);
    emit_load_slot(R0, s + 2);
    emit_r2(OP_CMP, R0, R_ACC);
    // The test stands before the body, so an empty range such as 3 to 2 yields the starting total,
    // 0 for sum and 1 for prod. For sum(i, 1, 3, i) the total goes 1, 3, 6, and i = 4 leaves the
    // loop.
    const unsigned exit = emit_a(OP_BGT, 0);
    // r1 = i - i + limit - limit + 1: 1 for finite bounds, else NaN.
    emit_r2(OP_MOVE, R_ACC, R1);
    emit_r2(OP_SUB, R_ACC, R1);
    emit_r2(OP_ADD, R0, R1);
    emit_r2(OP_SUB, R0, R1);
    emit_rk(OP_ADDI, R1, 1.0);
    emit_r(OP_XEQ, R1);

    const int local = function->Local_Count++;
    function->Local_Names[local] = Duplicate(variable->Name, "fn: local name");
    // The body reads the variable straight from its loop slot, so it sees each new value without
    // extra code.
    function->Local_Positions[local] = s + 1;
    compile_argument(body);
    function->Local_Count--;
    Free_Text(function->Local_Names[local]);

    // The total is reloaded from its slot because the body may have used r5.
    emit_load_slot(R_ACC, s);
    emit_r2(is_sum ? OP_ADD : OP_MUL, R0, R_ACC);
    emit_store_slot(R_ACC, s);
    emit_load_slot(R_ACC, s + 1);
    // Keeps the old value for the growth check. In double arithmetic 9007199254740992 + 1 rounds
    // back to itself, and without the check such a loop would never end.
    emit_r2(OP_MOVE, R_ACC, R1);
    emit_rk(OP_ADDI, R_ACC, 1.0);
    emit_store_slot(R_ACC, s + 1);
    emit_r2(OP_SUB, R_ACC, R1);  // old - new: 0 or NaN when the variable no longer grows
    emit_r(OP_XEQ, R1);
    emit_a(OP_JMP, loop);
    compile_instruction_at(exit, Make_Word(OP_BGT, here()));
    emit_load_slot(R0, s);

    // The base goes back before the pop, because the matching push was made with the old base.
    stack_base = saved_base;
    compile_pop_result();
}

void FNCode::compile_user_call(ExprNodeStruct* call, int count, bool is_vector)
{
    // Catches a function that calls itself by name; one without a name is exempt, as two empty
    // names would compare equal.
    if (call->Name != nullptr && call->Name[0] != '\0' && std::strcmp(call->Name, function->Name) == 0)
        Error("Recursive function calls are not allowed!");
    const unsigned callee_index = call->Call_Function;
    const FunctionCode& callee = QVXFPU_GetFunction(callee_index)->Code;
    const int results = is_vector ? callee.Return_Size : 0;
    const int parameters = callee.Parameter_Count;
    if (count != parameters)
        Error("Invalid number of parameters: %d supplied, %d required!", count, parameters);
    QVXFPU_GetFunctionAndReference(callee_index);  // held by the program

    const int q = first_free_slot();
    emit_store_slot(R_ACC, q);
    if (depth > 0)
        emit_store_slot(R_SAVE1, q + 1);
    if (depth > 1)
        emit_store_slot(R_SAVE2, q + 2);
    // The callee's frame starts above the saved registers: q + 1 at depth 0, q + 2 at depth 1, q +
    // 3 from depth 2 on. With q = 4, depth 1, two results and three parameters, f is 6, results
    // take slots 6 and 7, parameters 8 to 10, and temporaries start at 11.
    const int f = q + std::min(depth + 1, 3);
    note_slots(f + results + parameters);

    const int saved_base = stack_base;
    const int saved_depth = depth;
    stack_base = f + results + parameters;
    // r6 and r7 are stored by now if they were in use, so the arguments can start afresh with all
    // accumulators. The raised base keeps nested calls off the arguments already stored.
    depth = 0;
    int i = 0;
    for (ExprNodeStruct* argument = call->Child; argument != nullptr; argument = argument->Next, i++) {
        compile_argument(argument);
        emit_store_slot(R0, f + results + i);
    }
    stack_base = saved_base;
    depth = saved_depth;

    // Push and pop take the same f, so the slot numbers used after the call again refer to the
    // caller's frame.
    emit_a(OP_PUSH, static_cast<unsigned>(f));
    emit_a(OP_CALL, callee_index);
    emit_a(OP_POP, static_cast<unsigned>(f));
    // The reloads leave r0 alone, since it carries a scalar result.
    emit_load_slot(R_ACC, q);
    if (depth > 0)
        emit_load_slot(R_SAVE1, q + 1);
    if (depth > 1)
        emit_load_slot(R_SAVE2, q + 2);
    emit_parameter_loads();
    // Set after the arguments are compiled, as a vector call inside one of them sets it too.
    if (is_vector)
        last_vector_size = results;
}
