// The compiler's frame: construction, the parameter list, emitting words, the layout of the frame's
// slots, and freeing a compiled function.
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

// Zeroes the whole record first, so every pointer starts as null and every count as 0;
// FNCode_Delete relies on those nulls. The record passed in must not still own memory, because its
// pointers are overwritten without being freed.
FNCode::FNCode(FunctionCode* code, bool is_local, const char* name) : function(code)
{
    std::memset(code, 0, sizeof(FunctionCode));
    // Both strings are copies owned by the record and freed by FNCode_Delete; a null name is
    // stored as an empty string.
    code->Name = Duplicate(name != nullptr ? name : "", "fn: name");
    code->File_Name = Duplicate(Token.File_Name != nullptr ? Token.File_Name : "", "fn: scene file name");
    code->Source_Line = Token.Line_Number;
    code->Flags = is_local ? FUNCTION_LOCAL_FLAG : 0;
}

// Without a '(' the token is put back and Parameter_Count stays 0, which compile_parameters later
// takes to mean x, y, z. An empty "()" is rejected, since ')' ends the list only after at least
// one name.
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
        // Tested before a name is stored, so count never indexes past Parameter_Names. Once the
        // list is full, ')' is the only token accepted.
        if (count == MAX_FUNCTION_PARAMETER_LIST) {
            if (Token.Token_Id != RIGHT_PAREN_TOKEN)
                Parse_Error(RIGHT_PAREN_TOKEN);
            break;
        }
        if (Token.Token_Id == RIGHT_PAREN_TOKEN && count > 0)
            break;
        // The tokenizer gives x, y, z, u and v tokens of their own, so they are listed beside the
        // plain identifier.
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
        if (Token.Token_Id != COMMA_TOKEN)
            Unget_Token();
    }
}

// A trap tree becomes just two words, the trap and OP_RTS. Other trees become a frame-size word,
// the parameter loads, the body and OP_RTS.
void FNCode::Compile(ExprNodeStruct* tree)
{
    max_program_size = INITIAL_PROGRAM_SIZE;
    function->Program =
        static_cast<uint32_t*>(qvx_malloc(max_program_size * sizeof(uint32_t), __FILE__, __LINE__, "fn: program"));
    function->Program_Size = 0;

    if (tree->Op == EXPR_OP_TRAP) {
        const unsigned n = tree->Trap;
        // A nonzero Return_Size selects the table of vector functions. Either way the parameter
        // count comes from the table row and replaces what Parameter counted, and n is checked
        // before it is used as an index.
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
        // The frame size is known only after the body is compiled, so a placeholder word is
        // emitted here and overwritten with OP_GROW at the end.
        const unsigned grow = compile_instruction(Make_Word(OP_NOP, 0));
        compile_parameters();
        depth = 0;
        // Parameters fill slots 0 to Parameter_Count - 1 and saved values start after them. This
        // has to follow compile_parameters, which may raise the count from 0 to 3.
        stack_base = slot_need = function->Parameter_Count;
        compile_list(tree);
        compile_instruction_at(grow, Make_Word(OP_GROW, static_cast<unsigned>(slot_need)));
    }
    compile_instruction(Make_Word(OP_RTS, 0));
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
    // Callers get an index rather than a pointer because a later reallocation can move the
    // program.
    const unsigned index = static_cast<unsigned>(function->Program_Size);
    function->Program[function->Program_Size++] = word;
    if (static_cast<unsigned>(function->Program_Size) > MAX_PROGRAM_SIZE - 1)
        Error("Function too complex!");
    return index;
}

// Replaces a word that has already been emitted; it never extends the program.
void FNCode::compile_instruction_at(unsigned index, uint32_t word)
{
    if (index >= static_cast<unsigned>(function->Program_Size))
        Error("Internal function compiler failed in 'compile_instruction'.");
    function->Program[index] = word;
}

// Register a is the source and b the target: OP_MOVE copies a into b, and OP_SUB computes b = b -
// a.
void FNCode::emit_r2(unsigned operation, unsigned a, unsigned b)
{
    compile_instruction(Make_Word(Register_Pair(operation, a, b), 0));
}

// The word carries the index that QVXFPU_AddConstant returns for the constant, not the value
// itself.
void FNCode::emit_rk(unsigned operation, unsigned b, double constant)
{
    compile_instruction(Make_Word(operation | b, QVXFPU_AddConstant(constant)));
}

void FNCode::emit_r(unsigned operation, unsigned b)
{
    compile_instruction(Make_Word(operation | b, 0));
}

void FNCode::emit_load_slot(unsigned b, int slot)
{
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
    // Leaves room for the next push as well. At depth 3 that push would write slot stack_base, so
    // the first free slot is stack_base + 1; up to depth 2 the pushes use registers and stack_base
    // itself is free.
    return stack_base + std::max(depth - 2, 0);
}

// Keeps the highest slot count requested so far; Compile puts the final value into OP_GROW.
void FNCode::note_slots(int count)
{
    slot_need = std::max(slot_need, count);
}

// Saves the accumulator of the enclosing chain before an inner chain takes it over. Depth 0 has
// nothing to save, depth 1 uses r6, depth 2 uses r7 and deeper levels use frame slots: with
// stack_base 3, a push at depth 3 writes slot 3 and needs 4 slots.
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

// Lowers depth first, so that it picks the same register or slot as the matching push. The inner
// result must already be out of r5, which is overwritten here.
void FNCode::compile_pop_result()
{
    depth--;
    if (depth == 1)
        emit_r2(OP_MOVE, R_SAVE1, R_ACC);
    else if (depth == 2)
        emit_r2(OP_MOVE, R_SAVE2, R_ACC);
    else if (depth >= 3)
        emit_load_slot(R_ACC, stack_base + depth - 3);
}

void FNCode::compile_parameters()
{
    // A function declared without a list behaves as if it had (x, y, z). The names are allocated
    // because FNCode_Delete frees every entry.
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
    bool filled[8] = {};
    // Parameter i arrives in slot i. For (r, y), y is loaded from slot 1 into r3, r stays in slot
    // 0 for compile_variable_into to find, and r2 and r4 are set to 0.0.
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

// Frees what the record owns but not the record itself. All name entries are visited whatever the
// counts say, and pointers are nulled, so a second call frees nothing.
void FNCode_Delete(FunctionCode* code)
{
    if (code->Program != nullptr)
        qvx_free(code->Program, __FILE__, __LINE__);
    code->Program = nullptr;
    Free_Text(code->Name);
    Free_Text(code->File_Name);
    for (int i = 0; i < MAX_FUNCTION_PARAMETER_LIST; i++) {
        Free_Text(code->Parameter_Names[i]);
        Free_Text(code->Local_Names[i]);
    }
    if (code->Private_Data != nullptr) {
        // With a Private_Destroy callback the release of the data is left entirely to it;
        // otherwise the data is freed as one plain block.
        if (code->Private_Destroy != nullptr)
            code->Private_Destroy(code->Private_Data);
        else
            qvx_free(code->Private_Data, __FILE__, __LINE__);
    }
    code->Private_Data = nullptr;
}
