// The compiler: a placeholder grow word, the parameter loads, the expression, rts.
#include "function/fncode.h"

#include <algorithm>
#include <cstring>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/quvix.h"
#include "parser/parse.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"

namespace {

constexpr unsigned INITIAL_PROGRAM_SIZE = 256;
constexpr unsigned MAX_PROGRAM_SIZE = 1048575;  // words; more than one less is "Function too complex!"

// Registers with a fixed use.
constexpr unsigned R0 = 0;  // the operand just compiled, the result
// Filled right before it is used: compiling another argument in between could overwrite it, which
// is why waiting operands are held in r5 instead.
constexpr unsigned R1 = 1;  // the second operand of a two-argument routine
constexpr unsigned R_X = 2, R_Y = 3, R_Z = 4;
// A nested chain saves this register on entry and restores it on exit, so an operand can be
// compiled without harming the sum or product under way.
constexpr unsigned R_ACC = 5;  // the accumulator of the chain
// Hold the first two saved accumulators; deeper ones go to frame slots.
constexpr unsigned R_SAVE1 = 6, R_SAVE2 = 7;

// The weights add up to 1, so equal red, green and blue give the same gray.
constexpr double GRAY_RED = 0.297, GRAY_GREEN = 0.589, GRAY_BLUE = 0.114;
constexpr double HF_SCALE = 0.996093;  // exactly this: heights made with it depend on it

// The copy is owned by the FunctionCode and released through Free_Text.
char* Duplicate(const char* text, const char* what)
{
    const size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(qvx_malloc(length, __FILE__, __LINE__, what));
    std::memcpy(copy, text, length);
    return copy;
}

// Clears the caller's pointer as well, so freeing the same field twice does no harm.
void Free_Text(char*& text)
{
    if (text != nullptr)
        qvx_free(text, __FILE__, __LINE__);
    text = nullptr;
}

int Count_Siblings(const ExprNodeStruct* node)
{
    int count = 0;
    for (; node != nullptr; node = node->Next)
        count++;
    return count;
}

// True only for a lone constant. A constant followed by a sibling is part of something longer and
// must be compiled in full.
bool Is_Constant_Leaf(const ExprNodeStruct* node)
{
    return node != nullptr && node->Op == EXPR_OP_CONSTANT && node->Next == nullptr;
}

// x and u share a register, as do y and v. The result is -1 for a name that has to be looked up
// among the loop variables and parameters.
int Register_Of(const char* name)
{
    if (std::strcmp(name, "x") == 0 || std::strcmp(name, "u") == 0)
        return R_X;
    if (std::strcmp(name, "y") == 0 || std::strcmp(name, "v") == 0)
        return R_Y;
    if (std::strcmp(name, "z") == 0)
        return R_Z;
    return -1;
}

}  // namespace

FNCode::FNCode(FunctionCode* code, bool is_local, const char* name) : function(code)
{
    // Zeroing makes the name and program pointers null, which FNCode_Delete relies on for a
    // function that was only partly built. It also clears Return_Size, so a vector function has to
    // set that between construction and Compile.
    std::memset(code, 0, sizeof(FunctionCode));
    code->Name = Duplicate(name != nullptr ? name : "", "fn: name");
    code->File_Name = Duplicate(Token.File_Name != nullptr ? Token.File_Name : "", "fn: scene file name");
    code->Source_Line = Token.Line_Number;
    code->Flags = is_local ? FUNCTION_LOCAL_FLAG : 0;
}

// Reads an optional parameter list. Without an opening parenthesis the token is put back and the
// count stays 0, which compile_parameters later turns into x, y, z.
void FNCode::Parameter()
{
    Get_Token();
    if (Token.Token_Id != LEFT_PAREN_TOKEN) {
        Unget_Token();
        return;
    }
    int count = 0;
    for (;;) {
        Get_Token();
        // Once the list is full only the closing parenthesis is accepted, so the name array cannot
        // be overrun.
        if (count == MAX_FUNCTION_PARAMETER_LIST) {
            if (Token.Token_Id != RIGHT_PAREN_TOKEN)
                Parse_Error(RIGHT_PAREN_TOKEN);
            break;
        }
        // The count is tested too, so an empty pair of parentheses falls through to the error
        // below.
        if (Token.Token_Id == RIGHT_PAREN_TOKEN && count > 0)
            break;
        switch (Token.Token_Id) {
        case IDENTIFIER_TOKEN:
        case X_TOKEN:
        case Y_TOKEN:
        case Z_TOKEN:
        case U_TOKEN:
        case V_TOKEN:
            break;
        default:
            Expectation_Error("parameter identifier");
        }
        function->Parameter_Names[count++] = Duplicate(Token.Token_String, "fn: parameter name");
        function->Parameter_Count = static_cast<unsigned char>(count);
        Get_Token();
        // A comma is consumed if present, and any other token is put back for the next round.
        if (Token.Token_Id != COMMA_TOKEN)
            Unget_Token();
    }
}

// Translates the tree into the word program. The number of frame slots is known only at the end,
// so the first word is a placeholder that is overwritten with the grow instruction. Return_Size
// must be set beforehand, as it selects the table for internal functions.
void FNCode::Compile(ExprNodeStruct* tree)
{
    max_program_size = INITIAL_PROGRAM_SIZE;
    function->Program =
        static_cast<uint32_t*>(qvx_malloc(max_program_size * sizeof(uint32_t), __FILE__, __LINE__, "fn: program"));
    function->Program_Size = 0;

    if (tree->Op == EXPR_OP_TRAP) {
        // An internal function needs no frame of its own: the program is the trap and the return,
        // and the parameter count comes from the table and replaces a declared one.
        const unsigned n = tree->Trap;
        if (function->Return_Size != 0) {
            if (n >= QVXFPU_TrapSTableSize)
                Error("Function 'internal(%d)' does not exist.", static_cast<int>(n));
            compile_instruction(Make_Word(OP_TRAPS, n));
            function->Parameter_Count = static_cast<unsigned char>(QVXFPU_TrapSTable[n].parameter_cnt);
        } else {
            if (n >= QVXFPU_TrapTableSize)
                Error("Function 'internal(%d)' does not exist.", static_cast<int>(n));
            compile_instruction(Make_Word(OP_TRAP, n));
            function->Parameter_Count = static_cast<unsigned char>(QVXFPU_TrapTable[n].parameter_cnt);
        }
    } else {
        const unsigned grow = compile_instruction(Make_Word(OP_NOP, 0));
        compile_parameters();
        depth = 0;
        // Slots 0 to Parameter_Count - 1 hold the arguments, so temporaries start right after
        // them.
        stack_base = slot_need = function->Parameter_Count;
        compile_list(tree);
        compile_instruction_at(grow, Make_Word(OP_GROW, static_cast<unsigned>(slot_need)));
    }
    compile_instruction(Make_Word(OP_RTS, 0));
    // Cut to the words in use, now that no more will be added.
    function->Program = static_cast<uint32_t*>(
        qvx_realloc(function->Program, static_cast<size_t>(function->Program_Size) * sizeof(uint32_t), __FILE__,
                    __LINE__, "fn: program"));
}

// ---- Emitting ----

unsigned FNCode::compile_instruction(uint32_t word)
{
    if (static_cast<unsigned>(function->Program_Size) >= max_program_size) {
        max_program_size = std::max(max_program_size + 256, MAX_PROGRAM_SIZE);
        function->Program = static_cast<uint32_t*>(
            qvx_realloc(function->Program, max_program_size * sizeof(uint32_t), __FILE__, __LINE__, "fn: program"));
    }
    const unsigned index = static_cast<unsigned>(function->Program_Size);
    function->Program[function->Program_Size++] = word;
    if (static_cast<unsigned>(function->Program_Size) > MAX_PROGRAM_SIZE - 1)
        Error("Function too complex!");
    return index;
}

void FNCode::compile_instruction_at(unsigned index, uint32_t word)
{
    // Only words already emitted can be patched.
    if (index >= static_cast<unsigned>(function->Program_Size))
        Error("Internal function compiler failed in 'compile_instruction'.");
    function->Program[index] = word;
}

// In these two-register words a is the source and b the destination: SUB with r0, r5 is r5 = r5 -
// r0. A comparison likewise tests b against a.
void FNCode::emit_r2(unsigned operation, unsigned a, unsigned b)
{
    compile_instruction(Make_Word(Register_Pair(operation, a, b), 0));
}

void FNCode::emit_rk(unsigned operation, unsigned b, double constant)
{
    // The operand field holds the constant's index and not its value.
    compile_instruction(Make_Word(operation | b, QVXFPU_AddConstant(constant)));
}

void FNCode::emit_r(unsigned operation, unsigned b)
{
    compile_instruction(Make_Word(operation | b, 0));
}

void FNCode::emit_load_slot(unsigned b, int slot)
{
    // With the frame bit the operand is a slot counted from the start of the function's own frame.
    compile_instruction(Make_Word(OP_LOAD | FRAME_SLOT_BIT | b, static_cast<unsigned>(slot)));
}

void FNCode::emit_store_slot(unsigned b, int slot)
{
    compile_instruction(Make_Word(OP_STORE | FRAME_SLOT_BIT | b, static_cast<unsigned>(slot)));
}

unsigned FNCode::emit_a(unsigned operation, unsigned operand)
{
    return compile_instruction(Make_Word(operation, operand));
}

// ---- Frame layout ----

int FNCode::first_free_slot() const
{
    // A slot above every accumulator compile_push_result has stored. At depth 4 one lies in slot
    // stack_base and this returns stack_base + 2. compile_member repeats the formula, so the two
    // must change together.
    return stack_base + std::max(depth - 2, 0);
}

void FNCode::note_slots(int count)
{
    // Takes a count, not an index: using slot 7 means noting 8. Only the largest value matters, as
    // it becomes the grow operand.
    slot_need = std::max(slot_need, count);
}

// Saves r5 before a nested chain takes it. At depth 0 there is nothing to save; depth 1 uses r6,
// depth 2 uses r7, depth 3 slot stack_base, depth 4 the slot after it. Each call needs a matching
// compile_pop_result with the same stack_base.
void FNCode::compile_push_result()
{
    note_slots(depth + stack_base - 2);
    if (depth == 1)
        emit_r2(OP_MOVE, R_ACC, R_SAVE1);
    else if (depth == 2)
        emit_r2(OP_MOVE, R_ACC, R_SAVE2);
    else if (depth >= 3) {
        note_slots(stack_base + depth - 2);
        emit_store_slot(R_ACC, stack_base + depth - 3);
    }
    depth++;
}

void FNCode::compile_pop_result()
{
    // Lowered first, so the tests see the depth the matching push saw and pick the same place.
    depth--;
    if (depth == 1)
        emit_r2(OP_MOVE, R_SAVE1, R_ACC);
    else if (depth == 2)
        emit_r2(OP_MOVE, R_SAVE2, R_ACC);
    else if (depth >= 3)
        emit_load_slot(R_ACC, stack_base + depth - 3);
}

// A function declared without parameters gets x, y and z, and its callers must then pass three
// arguments.
void FNCode::compile_parameters()
{
    if (function->Parameter_Count == 0) {
        function->Parameter_Names[0] = Duplicate("x", "fn: parameter name");
        function->Parameter_Names[1] = Duplicate("y", "fn: parameter name");
        function->Parameter_Names[2] = Duplicate("z", "fn: parameter name");
        function->Parameter_Count = 3;
    }
    emit_parameter_loads();
}

// x (or u) into r2, y (or v) into r3, z into r4 from their slots; a register no parameter fills gets 0.0.
void FNCode::emit_parameter_loads()
{
    // Indexed by register number, so it must reach beyond r4.
    bool filled[8] = {};
    for (int i = 0; i < function->Parameter_Count; i++) {
        const int reg = Register_Of(function->Parameter_Names[i]);
        if (reg >= 0) {
            emit_load_slot(static_cast<unsigned>(reg), i);
            filled[reg] = true;
        }
    }
    for (const unsigned reg : {R_X, R_Y, R_Z})
        if (!filled[reg])
            compile_instruction(Make_Word(OP_LOADI | reg, 0));  // constant 0 is 0.0
}

// ---- Expressions ----

void FNCode::compile_argument(ExprNodeStruct* root)
{
    compile_list(root->Child);
}

// Compiles a list of siblings and leaves its value in r0. A chain gathers in r5: for a GROUP
// holding x followed by an ADD holding 1, x goes to r0 and on to r5, 1.0 is added there, and r5 is
// copied to r0. A list that is no chain, such as a lone variable, works in r0 directly.
void FNCode::compile_list(ExprNodeStruct* head)
{
    if (head == nullptr)
        return;
    const bool chain = head->Op <= EXPR_OP_GROUP;
    if (chain)
        compile_push_result();
    for (ExprNodeStruct* node = head; node != nullptr; node = node->Next) {
        if (node->Op < EXPR_OP_GROUP && Is_Constant_Leaf(node->Child) && compile_constant_operation(node))
            continue;
        // The arguments of a call are left to compile_call, which has to place each of them
        // itself.
        if (node->Child != nullptr && node->Op != EXPR_OP_CALL)
            compile_list(node->Child);
        compile_operation(node);
    }
    if (chain) {
        // The result moves to r0 before the pop, because the pop overwrites r5 with the outer
        // chain's value.
        emit_r2(OP_MOVE, R_ACC, R0);
        compile_pop_result();
    }
}

// Shorter code for an operation whose right operand is a lone constant. True means the operation
// is complete, even if no word was needed as for + 0 or * 1; false means compile_list must compile
// it the general way.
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
        // A constant zero divisor is reported while compiling, not when the function runs.
        if (c == 0.0)
            Error("Division by zero.");
        // Division becomes multiplication by the reciprocal, so x / 4 is emitted as x * 0.25.
        if (c != 1.0)
            emit_rk(OP_MULI, R_ACC, 1.0 / c);
        return true;
    case EXPR_OP_POW: {
        // The building blocks for small whole powers: square works on r5, copy keeps the base in
        // r0, and times_copy multiplies r5 by whatever r0 holds.
        auto square = [&] { emit_r2(OP_MUL, R_ACC, R_ACC); };
        auto times_copy = [&] { emit_r2(OP_MUL, R0, R_ACC); };
        auto copy = [&] { emit_r2(OP_MOVE, R_ACC, R0); };
        // The base is not looked at: the result is 1.0 for any value of it.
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
            // r0 keeps x while r5 goes to x^2 and x^4; the last product gives x^5.
            copy();
            square();
            square();
            times_copy();
        } else if (c == 6.0) {
            copy();
            square();
            square();
            // r0 turns from x into x^2, and x^4 * x^2 gives x^6.
            emit_r2(OP_MUL, R0, R0);
            times_copy();
        } else if (c == 7.0) {
            copy();
            square();
            square();
            // r5 is x^5 here; r0 then becomes x^2 and the last product gives x^7.
            times_copy();
            emit_r2(OP_MUL, R0, R0);
            times_copy();
        } else if (c == 8.0) {
            square();
            square();
            square();
        } else {
            // Any other power, 1 included, goes through the general routine.
            return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// Combines the operand in r0 with the accumulator in r5, or loads a leaf into r0. compile_list has
// already compiled the node's child, except for calls.
void FNCode::compile_operation(const ExprNodeStruct* node)
{
    switch (node->Op) {
    case EXPR_OP_EQ:
    case EXPR_OP_NE:
    case EXPR_OP_LT:
    case EXPR_OP_LE:
    case EXPR_OP_GT:
    case EXPR_OP_GE: {
        // Indexed by distance from EXPR_OP_EQ, so the six comparison operators must stay
        // consecutive and in this order.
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
        // The divisor is tested before it is used.
        emit_r(OP_XEQ, R0);
        emit_r2(OP_DIV, R0, R_ACC);
        break;
    case EXPR_OP_OR:
        emit_r(OP_TNE, R_ACC);
        emit_r(OP_TNE, R0);
        // Both sides have been reduced to 0 or 1, so their sum is 0, 1 or 2. The last TNE brings 2
        // back to 1.
        emit_r2(OP_ADD, R0, R_ACC);
        emit_r(OP_TNE, R_ACC);
        break;
    case EXPR_OP_AND:
        emit_r(OP_TNE, R_ACC);
        emit_r(OP_TNE, R0);
        // The product of two values that are 0 or 1 is again 0 or 1, so no further step is needed.
        emit_r2(OP_MUL, R0, R_ACC);
        break;
    case EXPR_OP_POW:
        emit_r(OP_XDZ, R_ACC);
        // The exponent has to leave r0 before the base is moved in. The routine's result comes
        // back in r0 and returns to the chain in r5.
        emit_r2(OP_MOVE, R0, R1);
        emit_r2(OP_MOVE, R_ACC, R0);
        emit_a(OP_SYS2, 0);
        emit_r2(OP_MOVE, R0, R_ACC);
        break;
    case EXPR_OP_NEG:
        emit_r2(OP_NEG, R0, R_ACC);
        break;
    case EXPR_OP_GROUP:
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

// Looks a name up in the registers first, then among the loop variables, then among the
// parameters. An unknown name is an error.
void FNCode::compile_variable(const char* name)
{
    const int reg = Register_Of(name);
    if (reg >= 0) {
        emit_r2(OP_MOVE, static_cast<unsigned>(reg), R0);
        return;
    }
    // Searched from the newest, so an inner sum or prod hides an outer variable of the same name.
    for (int i = function->Local_Count - 1; i >= 0; i--) {
        if (std::strcmp(function->Local_Names[i], name) == 0) {
            emit_load_slot(R0, function->Local_Positions[i]);
            return;
        }
    }
    for (int i = 0; i < function->Parameter_Count; i++) {
        if (std::strcmp(function->Parameter_Names[i], name) == 0) {
            emit_load_slot(R0, i);
            return;
        }
    }
    Expectation_Error("parameter identifier or floating-point constant identifier");
}

// The results of the vector call just compiled at this depth; a component the callee does not return is 0.
void FNCode::compile_member(const char* name)
{
    // The same sum as f in compile_user_call, where the results begin. It holds only while depth
    // and stack_base are those of the call. At depth 1 it is stack_base + 2, past the saved r5 and
    // r6.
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
    if (std::strcmp(name, "gray") == 0 || std::strcmp(name, "grey") == 0) {
        // The running total stays in r5 while r0 fetches the next component.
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
    if (std::strcmp(name, "hf") == 0) {
        load(R_ACC, 0);
        load(R0, 1);
        // Green is the fine part of the height: red 1 and green 1 give 1.003922 * 0.996093, just
        // under 1.
        emit_rk(OP_MULI, R0, 1.0 / 255.0);
        emit_r2(OP_ADD, R0, R_ACC);
        emit_rk(OP_MULI, R_ACC, HF_SCALE);
        Experimental_Flag |= EXPERIMENTAL_FUNCTION_HF_FLAG;
        return;
    }
    Error("Invalid member access: Valid member names are x, y, z, t, u, v,\nred, green, blue, filter and transmit.");
}

// ---- Calls ----

void FNCode::compile_call(ExprNodeStruct* call)
{
    ExprNodeStruct* arguments = call->Child;
    const int count = Count_Siblings(arguments);
    if (count == 0)
        Error("Invalid number of parameters: At least one parameter expected!");
    const char* name = call->Name != nullptr ? call->Name : "";
    // The common form with one argument: value to r0, then the routine on r0. OP_NOP stands for
    // "no routine", for callers that emit their own code, and so must differ from every routine
    // number passed here.
    auto one = [&](unsigned routine) {
        if (count > 1)
            Error("Invalid number of parameters for '%s': Only one parameter expected!", name);
        compile_argument(arguments);
        if (routine == OP_NOP)
            return;
        emit_a(OP_SYS1, routine);
    };
    auto two = [&](unsigned test, unsigned routine) {
        if (count == 1)
            Error("Invalid number of parameters for '%s': Two parameters expected!", name);
        if (count > 2)
            Error("Invalid number of parameters for '%s': Only two parameters expected!", name);
        compile_two_arguments(arguments, arguments->Next, test, routine);
    };
    switch (call->Call_Token) {
    case SIN_TOKEN:
        one(0);
        break;
    case COS_TOKEN:
        one(1);
        break;
    case TAN_TOKEN:
        one(2);
        break;
    case ASIN_TOKEN:
        one(3);
        break;
    case ACOS_TOKEN:
        one(4);
        break;
    case ATAN_TOKEN:
        one(5);
        break;
    case SINH_TOKEN:
        one(6);
        break;
    case COSH_TOKEN:
        one(7);
        break;
    case TANH_TOKEN:
        one(8);
        break;
    case ASINH_TOKEN:
        one(9);
        break;
    case ACOSH_TOKEN:
        one(10);
        break;
    case ATANH_TOKEN:
        one(11);
        break;
    case FLOOR_TOKEN:
        one(12);
        break;
    case CEIL_TOKEN:
        one(13);
        break;
    case SQRT_TOKEN:
        one(14);
        break;
    case EXP_TOKEN:
        one(15);
        break;
    case LN_TOKEN:
    case LOG_TOKEN:
        // Not the plain one-argument form, because the domain test has to stand between the
        // argument and the logarithm.
        one(OP_NOP);
        emit_r(OP_XLE, R0);
        emit_a(OP_SYS1, call->Call_Token == LN_TOKEN ? 16 : 17);
        break;
    case INT_TOKEN:
        one(18);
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
        // For mod and div the second argument is the one tested.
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
    // r5 may still belong to the enclosing chain, so it is saved before the second argument is
    // parked there. Compiling the first argument leaves r5 intact.
    compile_push_result();
    emit_r2(OP_MOVE, R0, R_ACC);
    compile_argument(first);
    // Moved to r1 before the pop replaces r5.
    emit_r2(OP_MOVE, R_ACC, R1);
    compile_pop_result();
    if (test == OP_XDZ)
        emit_r(OP_XDZ, R1);
    emit_a(OP_SYS2, routine);
}

// Keeps the best value so far in r0. For min(3, 1, 2): 3 waits in r1 while 1 arrives in r0; 3 > 1
// branches and keeps 1. Then 1 waits, 2 arrives, the branch is not taken and 1 is copied back.
void FNCode::compile_min_max(ExprNodeStruct* arguments, bool is_min)
{
    compile_argument(arguments);
    for (ExprNodeStruct* argument = arguments->Next; argument != nullptr; argument = argument->Next) {
        compile_push_result();
        emit_r2(OP_MOVE, R0, R_ACC);
        compile_argument(argument);
        emit_r2(OP_MOVE, R_ACC, R1);
        compile_pop_result();
        emit_r2(OP_CMP, R0, R1);
        const unsigned branch = emit_a(is_min ? OP_BGT : OP_BLT, 0);
        emit_r2(OP_MOVE, R1, R0);
        // The target is the next word to be emitted, which skips just the move.
        compile_instruction_at(branch,
                               Make_Word(is_min ? OP_BGT : OP_BLT, static_cast<unsigned>(function->Program_Size)));
    }
}

// Chooses by the sign of the first argument: b below zero, c at zero, d above. Without d, c also
// serves positive values. select(-1, 10, 20) is 10, select(5, 10, 20) is 20 and select(5, 10, 20,
// 30) is 30. Only the chosen argument is evaluated, and each path ends with its value in r0.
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
    compile_argument(c);
    // The code stands in the order c, b, d, so c must jump over the rest. With three arguments b
    // comes last and simply runs on.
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
    if (function->Local_Count >= MAX_FUNCTION_PARAMETER_LIST)
        Error("Too many local variables!");
    ExprNodeStruct* variable = arguments->Child;
    // The first argument is not evaluated; it must be a bare name.
    if (variable == nullptr || variable->Op != EXPR_OP_VARIABLE || variable->Next != nullptr)
        Error("Local variable name expected!");
    ExprNodeStruct* from = arguments->Next;
    ExprNodeStruct* to = from->Next;
    ExprNodeStruct* body = to->Next;
    auto here = [&] { return static_cast<unsigned>(function->Program_Size); };

    compile_push_result();
    const int saved_base = stack_base;
    // Taken after the push, so the accumulator just saved is counted and lies below the loop
    // slots.
    const int s = first_free_slot();
    note_slots(s + 3);
    stack_base = s + 3;

    // The neutral element is also the result when the range is empty: the sum from 5 to 1 is 0 and
    // the product is 1.
    emit_rk(OP_LOADI, R_ACC, is_sum ? 0.0 : 1.0);
    emit_store_slot(R_ACC, s);
    compile_argument(from);
    emit_store_slot(R0, s + 1);
    compile_argument(to);
    emit_store_slot(R0, s + 2);

    // Each pass reloads variable and limit from their slots, since the body may use any working
    // register. For sum(i, 1, 3, i * i) the total goes 1, 5, 14, and the exit is taken at i = 4.
    const unsigned loop = here();
    emit_load_slot(R_ACC, s + 1);
    emit_load_slot(R0, s + 2);
    emit_r2(OP_CMP, R0, R_ACC);
    const unsigned exit = emit_a(OP_BGT, 0);
    // r1 = i - i + limit - limit + 1: 1 for finite bounds, else NaN.
    emit_r2(OP_MOVE, R_ACC, R1);
    emit_r2(OP_SUB, R_ACC, R1);
    emit_r2(OP_ADD, R0, R1);
    emit_r2(OP_SUB, R0, R1);
    emit_rk(OP_ADDI, R1, 1.0);
    emit_r(OP_XEQ, R1);

    // Declared only now, after both bounds are compiled, and removed right after the body. The
    // name is resolved while compiling; the running code knows just the slot.
    const int local = function->Local_Count++;
    function->Local_Names[local] = Duplicate(variable->Name, "fn: local name");
    function->Local_Positions[local] = s + 1;
    compile_argument(body);
    function->Local_Count--;
    Free_Text(function->Local_Names[local]);

    emit_load_slot(R_ACC, s);
    emit_r2(is_sum ? OP_ADD : OP_MUL, R0, R_ACC);
    emit_store_slot(R_ACC, s);
    emit_load_slot(R_ACC, s + 1);
    emit_r2(OP_MOVE, R_ACC, R1);
    emit_rk(OP_ADDI, R_ACC, 1.0);
    emit_store_slot(R_ACC, s + 1);
    emit_r2(OP_SUB, R_ACC, R1);  // old - new: 0 or NaN when the variable no longer grows
    emit_r(OP_XEQ, R1);
    emit_a(OP_JMP, loop);
    compile_instruction_at(exit, Make_Word(OP_BGT, here()));
    emit_load_slot(R0, s);

    // Restored before the pop, which may look for the saved accumulator in a slot counted from the
    // old base.
    stack_base = saved_base;
    compile_pop_result();
}

// Builds the callee's frame above everything in use here, calls it, and restores the registers.
// From q upward lie the saved r5, r6 and r7 as far as depth needs them, then the results at f,
// then the arguments. With depth 1, three results and two parameters: saves at q and q + 1,
// results from q + 2, arguments at q + 5 and q + 6.
void FNCode::compile_user_call(ExprNodeStruct* call, int count, bool is_vector)
{
    // Catches a function calling itself by name.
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
    const int f = q + std::min(depth + 1, 3);
    note_slots(f + results + parameters);

    const int saved_base = stack_base;
    const int saved_depth = depth;
    // Arguments are compiled as if at the start of an expression, with their temporaries above the
    // new frame. Depth 0 is allowed because r5, r6 and r7 are already saved where they were in
    // use.
    stack_base = f + results + parameters;
    depth = 0;
    int i = 0;
    for (ExprNodeStruct* argument = call->Child; argument != nullptr; argument = argument->Next, i++) {
        compile_argument(argument);
        emit_store_slot(R0, f + results + i);
    }
    stack_base = saved_base;
    depth = saved_depth;

    // The push moves the frame start to f. For a scalar call argument 0 lies there and becomes the
    // callee's slot 0, where its own parameter loads look for it. The pop takes the same amount
    // back.
    emit_a(OP_PUSH, static_cast<unsigned>(f));
    emit_a(OP_CALL, callee_index);
    emit_a(OP_POP, static_cast<unsigned>(f));
    // The reloads leave r0 alone, as it carries a scalar result.
    emit_load_slot(R_ACC, q);
    if (depth > 0)
        emit_load_slot(R_SAVE1, q + 1);
    if (depth > 1)
        emit_load_slot(R_SAVE2, q + 2);
    // The callee fills r2 to r4 with its own x, y and z, so ours are fetched again from the
    // parameter slots.
    emit_parameter_loads();
    if (is_vector)
        last_vector_size = results;
}

// Frees what the code owns but not the FunctionCode itself. Pointers are cleared, so a second call
// does nothing.
void FNCode_Delete(FunctionCode* code)
{
    if (code->Program != nullptr)
        qvx_free(code->Program, __FILE__, __LINE__);
    code->Program = nullptr;
    Free_Text(code->Name);
    Free_Text(code->File_Name);
    // Runs over the whole arrays and not the counts, since a function given up halfway may hold
    // names beyond them.
    for (int i = 0; i < MAX_FUNCTION_PARAMETER_LIST; i++) {
        Free_Text(code->Parameter_Names[i]);
        Free_Text(code->Local_Names[i]);
    }
    if (code->Private_Data != nullptr) {
        // Private data with its own destroy function is handed to that; otherwise it must have
        // come from qvx_malloc.
        if (code->Private_Destroy != nullptr)
            code->Private_Destroy(code->Private_Data);
        else
            qvx_free(code->Private_Data, __FILE__, __LINE__);
    }
    code->Private_Data = nullptr;
}
