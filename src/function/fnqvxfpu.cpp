// The registry, the pools and contexts, and the virtual machine. A program is decoded once when it is
// registered: each word becomes an operation with its register numbers already split out, so the loop
// dispatches on one small code and indexes the registers, which live in a local array.
#include "function/fnqvxfpu.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/qvx_mem.h"
#include "foundation/statsqvx.h"
#include "foundation/userio.h"

// The globals, the constants and the function table are arrays resized with qvx_realloc, so an
// address taken inside one of them is good only until that array is next resized.
double* QVXFPU_Globals = nullptr;
double* QVXFPU_Consts = nullptr;
unsigned QVXFPU_GlobalCnt = 0;
unsigned QVXFPU_ConstCnt = 0;
FunctionEntry* QVXFPU_Functions = nullptr;
unsigned QVXFPU_FunctionCnt = 0;
// Head of the list that links the contexts through Next. Free_Contexts walks it to release them
// all.
FPUContext_Struct* QVXFPU_Context_Root = nullptr;
FPUContext_Struct* QVXFPU_Current_Context = nullptr;

void FNCode_Delete(FunctionCode* code);

// The operations after decoding; every word that selects nothing becomes DO_NOTHING.
enum Decoded_Op : unsigned char
{
    DO_NOTHING,
    DO_ADD,
    DO_SUB,
    DO_MUL,
    DO_DIV,
    DO_MOD,
    DO_MOVE,
    DO_CMP,
    DO_NEG,
    DO_ABS,
    DO_ADDI,
    DO_SUBI,
    DO_MULI,
    DO_DIVI,
    DO_MODI,
    DO_LOADI,
    DO_CMPI,
    DO_SEQ,
    DO_SNE,
    DO_SLT,
    DO_SLE,
    DO_SGT,
    DO_SGE,
    DO_TEQ,
    DO_TNE,
    DO_LOAD_SLOT,
    DO_LOAD_GLOBAL,
    DO_STORE_SLOT,
    DO_STORE_GLOBAL,
    DO_BEQ,
    DO_BNE,
    DO_BLT,
    DO_BLE,
    DO_BGT,
    DO_BGE,
    DO_XEQ,
    DO_XNE,
    DO_XLT,
    DO_XLE,
    DO_XGT,
    DO_XGE,
    DO_XDZ,
    DO_JSR,
    DO_JMP,
    DO_RTS,
    DO_CALL,
    DO_SYS1,
    DO_SYS2,
    DO_TRAP,
    DO_TRAPS,
    DO_GROW,
    DO_PUSH,
    DO_POP,
};

// Decode_Word masks a and b to three bits, so they stay in 0..7 and the run loop can index its
// eight registers without a check.
struct Decoded_Instruction
{
    Decoded_Op op;
    unsigned char a;
    unsigned char b;
    // What it means depends on op: an index into the constants, a frame slot or global, a jump
    // target, a function or table row, or a number of slots.
    unsigned operand;
};

namespace {

// A run that has started on the context and has not yet returned; nested runs start above it.
struct Context_State
{
    unsigned Local_Base = 0;  // where locals 0, 1, ... of the next run lie
};

double math_int(double value)
{
    return std::trunc(value);  // in double: a 32-bit integer cannot hold every value
}

// Rounds the quotient toward zero: 7 and 2 give 3, -7 and 2 give -3.
double math_div(double a, double b)
{
    return std::trunc(a / b);
}

// This and the wrappers that follow give each overloaded <cmath> name a single plain function
// whose address can stand in the tables below.
double Sin(double v)
{
    return std::sin(v);
}
double Cos(double v)
{
    return std::cos(v);
}
double Tan(double v)
{
    return std::tan(v);
}
double Asin(double v)
{
    return std::asin(v);
}
double Acos(double v)
{
    return std::acos(v);
}
double Atan(double v)
{
    return std::atan(v);
}
double Sinh(double v)
{
    return std::sinh(v);
}
double Cosh(double v)
{
    return std::cosh(v);
}
double Tanh(double v)
{
    return std::tanh(v);
}
double Asinh(double v)
{
    return std::asinh(v);
}
double Acosh(double v)
{
    return std::acosh(v);
}
double Atanh(double v)
{
    return std::atanh(v);
}
double Floor(double v)
{
    return std::floor(v);
}
double Ceil(double v)
{
    return std::ceil(v);
}
double Sqrt(double v)
{
    return std::sqrt(v);
}
double Exp(double v)
{
    return std::exp(v);
}
double Log(double v)
{
    return std::log(v);
}
double Log10(double v)
{
    return std::log10(v);
}
double Pow(double a, double b)
{
    return std::pow(a, b);
}
double Atan2(double a, double b)
{
    return std::atan2(a, b);
}
// The result takes the sign of a: -7 and 3 give -1.
double Fmod(double a, double b)
{
    return std::fmod(a, b);
}

using Sys1_Function = double (*)(double);
using Sys2_Function = double (*)(double, double);

// The operand of OP_SYS1 is a position in this table, counted from 0: Sin is 0, Sqrt 14 and
// math_int 18. Reordering entries changes what existing programs compute.
constexpr Sys1_Function QVXFPU_Sys1Table[] = {Sin,   Cos,   Tan,   Asin, Acos, Atan, Sinh, Cosh,  Tanh,    Asinh,
                                              Acosh, Atanh, Floor, Ceil, Sqrt, Exp,  Log,  Log10, math_int};
constexpr Sys2_Function QVXFPU_Sys2Table[] = {Pow, Atan2, Fmod, math_div};
constexpr unsigned SYS1_COUNT = sizeof(QVXFPU_Sys1Table) / sizeof(QVXFPU_Sys1Table[0]);
constexpr unsigned SYS2_COUNT = sizeof(QVXFPU_Sys2Table) / sizeof(QVXFPU_Sys2Table[0]);

Context_State* State_Of(FPUContext_Struct* context);

// The context has to stay the first member: State_Of and Free_Context turn a pointer to it into a
// pointer to the whole record. For the same reason a context must come from QVXFPU_NewContext and
// not be created on its own.
struct Context_Record
{
    FPUContext_Struct context;
    Context_State state;
};

Context_State* State_Of(FPUContext_Struct* context)
{
    return &reinterpret_cast<Context_Record*>(context)->state;
}

// Does not unlink the context, so it fits only where the whole list is being dropped.
void Free_Context(FPUContext_Struct* context)
{
    qvx_free(context->Double_Stack, __FILE__, __LINE__);
    qvx_free(context->Call_Stack, __FILE__, __LINE__);
    Delete_Counted(reinterpret_cast<Context_Record*>(context));
}

void Free_Contexts()
{
    FPUContext_Struct* context = QVXFPU_Context_Root;
    while (context != nullptr) {
        // Read before the context is freed, because Next lies inside it.
        FPUContext_Struct* next = context->Next;
        Free_Context(context);
        context = next;
    }
    QVXFPU_Context_Root = nullptr;
    QVXFPU_Current_Context = nullptr;
}

// Grows a context's stack to hold at least `size` doubles; new slots are 0.
void Grow_Stack(FPUContext_Struct* context, size_t size, const char* what)
{
    // A stack is not made smaller; a request that already fits keeps the array where it is.
    if (size <= context->Double_Stack_Size)
        return;
    // Stops a size whose byte count would wrap around and yield a block that is too small.
    if (size > SIZE_MAX / sizeof(double))
        MAError(what, SIZE_MAX);
    // The array may move here, so whoever holds a pointer into it has to fetch Double_Stack again,
    // as QVXFPU_RunDefault does.
    context->Double_Stack =
        static_cast<double*>(qvx_realloc(context->Double_Stack, size * sizeof(double), __FILE__, __LINE__, what));
    for (size_t i = context->Double_Stack_Size; i < size; i++)
        context->Double_Stack[i] = 0.0;
    context->Double_Stack_Size = static_cast<unsigned>(size);
}

// Splits a word into its low 12 bits, the operation, and the upper 20, the operand. The ranges are
// tested in rising order, and a code that matches none keeps the DO_NOTHING set at the start.
Decoded_Instruction Decode_Word(uint32_t word)
{
    const unsigned operation = word & 0xFFF;
    const unsigned operand = word >> 12;
    Decoded_Instruction in{DO_NOTHING, static_cast<unsigned char>((operation >> 3) & 7),
                           static_cast<unsigned char>(operation & 7), operand};
    // Two-register operations take 64 codes each: bits 6 and up choose the operation, bits 3 to 5
    // register a, bits 0 to 2 register b. Code 0x08A is 2, 1, 2, so it multiplies register 2 by
    // register 1.
    if (operation < 0x240) {
        static constexpr Decoded_Op r2[] = {DO_ADD, DO_SUB, DO_MUL, DO_DIV, DO_MOD, DO_MOVE, DO_CMP, DO_NEG, DO_ABS};
        in.op = r2[operation >> 6];
        // Copying a register onto itself has no effect, so it is decoded as nothing.
        if (in.op == DO_MOVE && in.a == in.b)
            in.op = DO_NOTHING;
        return in;
    }
    // Eight codes for each operation from here on, with the register in the low three bits. Code
    // 0x26B is 0x2B past the start, so row 5, DO_LOADI, into register 3.
    if (operation < 0x280) {
        static constexpr Decoded_Op rk[] = {DO_ADDI, DO_SUBI, DO_MULI, DO_DIVI, DO_MODI, DO_LOADI, DO_CMPI, DO_NOTHING};
        in.op = rk[(operation - 0x240) >> 3];
        return in;
    }
    if (operation < 0x2C0) {
        static constexpr Decoded_Op r[] = {DO_SEQ, DO_SNE, DO_SLT, DO_SLE, DO_SGT, DO_SGE, DO_TEQ, DO_TNE};
        in.op = r[(operation - 0x280) >> 3];
        return in;
    }
    if (operation < 0x2D0)
        in.op = (operation & FRAME_SLOT_BIT) ? DO_LOAD_SLOT : DO_LOAD_GLOBAL;
    else if (operation >= 0x300 && operation < 0x310)
        in.op = (operation & FRAME_SLOT_BIT) ? DO_STORE_SLOT : DO_STORE_GLOBAL;
    else if (operation >= 0x380 && operation < 0x3B8) {
        static constexpr Decoded_Op x[] = {DO_XEQ, DO_XNE, DO_XLT, DO_XLE, DO_XGT, DO_XGE, DO_XDZ};
        in.op = x[(operation - 0x380) >> 3];
    } else {
        // These operations carry no register, so the whole 12-bit code has to match.
        switch (operation) {
        case OP_BEQ:
            in.op = DO_BEQ;
            break;
        case OP_BNE:
            in.op = DO_BNE;
            break;
        case OP_BLT:
            in.op = DO_BLT;
            break;
        case OP_BLE:
            in.op = DO_BLE;
            break;
        case OP_BGT:
            in.op = DO_BGT;
            break;
        case OP_BGE:
            in.op = DO_BGE;
            break;
        case OP_JSR:
            in.op = DO_JSR;
            break;
        case OP_JMP:
            in.op = DO_JMP;
            break;
        case OP_RTS:
            in.op = DO_RTS;
            break;
        case OP_CALL:
            in.op = DO_CALL;
            break;
        case OP_SYS1:
            // Checked once here, which is why the run loop can index the two function tables
            // without testing the operand.
            in.op = operand < SYS1_COUNT ? DO_SYS1 : DO_NOTHING;
            break;
        case OP_SYS2:
            in.op = operand < SYS2_COUNT ? DO_SYS2 : DO_NOTHING;
            break;
        case OP_TRAP:
            in.op = DO_TRAP;
            break;
        case OP_TRAPS:
            in.op = DO_TRAPS;
            break;
        case OP_GROW:
            in.op = DO_GROW;
            break;
        case OP_PUSH:
            in.op = DO_PUSH;
            break;
        case OP_POP:
            in.op = DO_POP;
            break;
        default:
            break;
        }
    }
    return in;
}

// The program followed by one rts, so that a run can never leave it.
Decoded_Instruction* Decode_Program(const FunctionCode& code)
{
    // A size of zero or less leaves just the closing rts. Run by itself such a program returns
    // register 0 as it starts out, which is NaN.
    const size_t size = static_cast<size_t>(code.Program_Size > 0 ? code.Program_Size : 0) + 1;
    auto* decoded = New_Counted_Array<Decoded_Instruction>(size, "fn: decoded program");
    for (size_t i = 0; i + 1 < size; i++)
        decoded[i] = Decode_Word(code.Program[i]);
    decoded[size - 1] = {DO_RTS, 0, 0, 0};
    return decoded;
}

// Frees what the entry holds but leaves Reference_Count to the caller.
void Release_Entry_Contents(FunctionEntry& entry)
{
    FNCode_Delete(&entry.Code);
    Free_Counted_Array(entry.Decoded);
    entry.Decoded = nullptr;
}

[[noreturn]] void Unknown_Function()
{
    Error("Unknown user defined function.");
}

}  // namespace

// ---- Registry and pools ----

void QVXFPU_Init()
{
    // The old pointers are overwritten and not freed, so this belongs at the start or after
    // QVXFPU_Terminate.
    QVXFPU_Globals = nullptr;
    QVXFPU_Consts = nullptr;
    QVXFPU_GlobalCnt = 0;
    QVXFPU_ConstCnt = 0;
    QVXFPU_Functions = nullptr;
    QVXFPU_FunctionCnt = 0;
    QVXFPU_Context_Root = nullptr;
    // Has to follow the clearing of the root, since the new context links itself in front of it.
    QVXFPU_Current_Context = QVXFPU_NewContext();
    // The pool is empty at this point, so 0.0 gets index 0 and 1.0 index 1.
    QVXFPU_AddConstant(0.0);
    QVXFPU_AddConstant(1.0);
}

void QVXFPU_Terminate()
{
    // Reset ends by creating a fresh context, so the contexts have to be freed once more
    // afterwards.
    QVXFPU_Reset();
    Free_Contexts();
}

void QVXFPU_Reset()
{
    if (QVXFPU_Globals != nullptr)
        qvx_free(QVXFPU_Globals, __FILE__, __LINE__);
    QVXFPU_Globals = nullptr;
    QVXFPU_GlobalCnt = 0;
    if (QVXFPU_Consts != nullptr)
        qvx_free(QVXFPU_Consts, __FILE__, __LINE__);
    QVXFPU_Consts = nullptr;
    QVXFPU_ConstCnt = 0;
    for (unsigned i = 0; i < QVXFPU_FunctionCnt; i++) {
        // A count of 0 marks an entry whose contents are already released; releasing it again
        // would free them twice. All others go whatever their count, so there is no need to follow
        // their calls.
        if (QVXFPU_Functions[i].Reference_Count != 0) {
            Release_Entry_Contents(QVXFPU_Functions[i]);
            QVXFPU_Functions[i].Reference_Count = 0;
        }
    }
    if (QVXFPU_Functions != nullptr)
        qvx_free(QVXFPU_Functions, __FILE__, __LINE__);
    QVXFPU_Functions = nullptr;
    QVXFPU_FunctionCnt = 0;
    // Context pointers kept from before a reset are invalid after this.
    Free_Contexts();
    QVXFPU_Current_Context = QVXFPU_NewContext();
}

unsigned QVXFPU_AddConstant(double value)
{
    // Compares bit patterns, not values: 0.0 and -0.0 get separate entries, and a NaN finds an
    // earlier one with the same bits, which == would miss.
    for (unsigned i = 0; i < QVXFPU_ConstCnt; i++)
        if (std::memcmp(&QVXFPU_Consts[i], &value, sizeof(double)) == 0)
            return i;
    if (QVXFPU_ConstCnt >= MAX_FUNCTION_INDEX)
        Error("More than %d constants in all functions are not supported.", static_cast<int>(MAX_FUNCTION_INDEX));
    // The pool may move, while a run keeps its address in k, so constants must not be added during
    // a run.
    QVXFPU_Consts = static_cast<double*>(
        qvx_realloc(QVXFPU_Consts, (QVXFPU_ConstCnt + 1) * sizeof(double), __FILE__, __LINE__, "fn: constant floats"));
    QVXFPU_Consts[QVXFPU_ConstCnt] = value;
    return QVXFPU_ConstCnt++;
}

// Indices of live functions do not change, because programs name each other by index in their call
// words. Below the limit a new function goes at the end; at the limit the first slot with a count
// of 0 is used again.
unsigned QVXFPU_AddFunction(FunctionCode* code)
{
    unsigned index = QVXFPU_FunctionCnt;
    if (QVXFPU_FunctionCnt < MAX_FUNCTION_INDEX) {
        QVXFPU_Functions =
            static_cast<FunctionEntry*>(qvx_realloc(QVXFPU_Functions, (QVXFPU_FunctionCnt + 1) * sizeof(FunctionEntry),
                                                    __FILE__, __LINE__, "fn: FunctionEntry"));
        QVXFPU_FunctionCnt++;
    } else {
        for (index = 0; index < MAX_FUNCTION_INDEX; index++)
            if (QVXFPU_Functions[index].Reference_Count == 0)
                break;
        if (index == MAX_FUNCTION_INDEX)
            Error("Maximum number (%d) of functions per scene reached.", static_cast<int>(MAX_FUNCTION_INDEX));
    }
    FunctionEntry& entry = QVXFPU_Functions[index];
    // This copy is the one handed to FNCode_Delete when the entry is released.
    entry.Code = *code;
    entry.Reference_Count = 1;
    entry.Decoded = Decode_Program(entry.Code);
    return index;
}

// Gives back one reference; an unknown index or one already at 0 is ignored. The last reference
// also gives back one for each call word in the program, so whoever puts such a word in must have
// taken one, as QVXFPU_GetFunctionAndReference does.
void QVXFPU_RemoveFunction(unsigned index)
{
    if (QVXFPU_Functions == nullptr || index >= QVXFPU_FunctionCnt || QVXFPU_Functions[index].Reference_Count == 0)
        return;
    if (--QVXFPU_Functions[index].Reference_Count == 0) {
        // A copy, since the recursive calls may resize the table and leave a reference into it
        // dangling. The count is already 0, so a chain of calls that leads back here stops at the
        // test above.
        FunctionEntry entry = QVXFPU_Functions[index];
        for (int i = 0; i < entry.Code.Program_Size; i++)
            if ((entry.Code.Program[i] & 0xFFF) == OP_CALL)
                QVXFPU_RemoveFunction(entry.Code.Program[i] >> 12);
        // Has to come after the loop, which still reads the program.
        Release_Entry_Contents(entry);
    }
    // Read again because the recursion may have shortened the table. Only dead entries at the end
    // are cut off, as others would shift live indices: of five entries with the last two dead,
    // three remain. One entry is kept even if dead, so the new size is not 0.
    unsigned count = QVXFPU_FunctionCnt;
    while (count > 1 && QVXFPU_Functions[count - 1].Reference_Count == 0)
        count--;
    if (count != QVXFPU_FunctionCnt) {
        QVXFPU_FunctionCnt = count;
        QVXFPU_Functions = static_cast<FunctionEntry*>(
            qvx_realloc(QVXFPU_Functions, count * sizeof(FunctionEntry), __FILE__, __LINE__, "fn: FunctionEntry"));
    }
}

// An index past the end ends in an error, but a released slot inside the table is still returned.
// The pointer lasts until a function is added or removed.
FunctionEntry* QVXFPU_GetFunction(unsigned index)
{
    if (index >= QVXFPU_FunctionCnt)
        Unknown_Function();
    return &QVXFPU_Functions[index];
}

FunctionEntry* QVXFPU_GetFunctionAndReference(unsigned index)
{
    FunctionEntry* entry = QVXFPU_GetFunction(index);
    entry->Reference_Count++;
    return entry;
}

// Passes arguments to the next run: local 0 lies where that run will put its first frame. During a
// trap Local_Base is above the running program's slots, so setting locals there does not overwrite
// them.
void QVXFPU_SetLocal(unsigned index, double value)
{
    FPUContext_Struct* context = QVXFPU_Current_Context;
    const size_t slot = size_t{State_Of(context)->Local_Base} + index;
    if (slot >= context->Double_Stack_Size)
        Grow_Stack(context, std::max<size_t>(slot + 1, FPU_INITIAL_STACK_SIZE), "fn: stack");
    context->Double_Stack[slot] = value;
}

double QVXFPU_GetLocal(unsigned index)
{
    FPUContext_Struct* context = QVXFPU_Current_Context;
    const size_t slot = size_t{State_Of(context)->Local_Base} + index;
    // A slot beyond the stack reads as 0 and does not make it grow.
    return slot < context->Double_Stack_Size ? context->Double_Stack[slot] : 0.0;
}

void QVXFPU_SetGlobal(unsigned index, double value)
{
    if (index >= QVXFPU_GlobalCnt) {
        QVXFPU_Globals = static_cast<double*>(
            qvx_realloc(QVXFPU_Globals, (size_t{index} + 1) * sizeof(double), __FILE__, __LINE__, "fn: globals"));
        // With two globals in use, setting index 5 makes six, and those skipped over become 0
        // instead of holding leftover memory.
        for (unsigned i = QVXFPU_GlobalCnt; i <= index; i++)
            QVXFPU_Globals[i] = 0.0;
        QVXFPU_GlobalCnt = index + 1;
    }
    QVXFPU_Globals[index] = value;
}

double QVXFPU_GetGlobal(unsigned index)
{
    return index < QVXFPU_GlobalCnt ? QVXFPU_Globals[index] : 0.0;
}

// The new context is linked into the list but not made current; the caller does that through
// QVXFPU_SwitchContext. It stays allocated until the whole list is freed.
FPUContext_Struct* QVXFPU_NewContext()
{
    auto* record = New_Counted<Context_Record>("fn: context");
    FPUContext_Struct* context = &record->context;
    context->Call_Stack = New_Counted_Array<FPU_Stack_Frame>(FPU_CALL_STACK_SIZE, "fn: pstack");
    context->Double_Stack = New_Counted_Array<double>(FPU_INITIAL_STACK_SIZE, "fn: dblstack");
    context->Double_Stack_Size = FPU_INITIAL_STACK_SIZE;
    context->Next = QVXFPU_Context_Root;
    QVXFPU_Context_Root = context;
    return context;
}

// Returns the old context so that the caller can put it back. A run holds on to the context it
// started with, while QVXFPU_SetFrameValue uses the current one, so a function called by a trap
// has to restore it before writing results.
FPUContext_Struct* QVXFPU_SwitchContext(FPUContext_Struct* context)
{
    FPUContext_Struct* previous = QVXFPU_Current_Context;
    QVXFPU_Current_Context = context;
    return previous;
}

void QVXFPU_Exception(unsigned index)
{
    const FunctionCode& code = QVXFPU_GetFunction(index)->Code;
    // Source_Line counts from 0, hence the + 1 in both messages.
    const char* file = code.File_Name != nullptr ? code.File_Name : "";
    if (code.Name != nullptr && code.Name[0] != '\0')
        ErrorAt(file, code.Source_Line + 1L,
                "Floating-point exception detected in function '%s'. Your function either attempted a division by "
                "zero, used a function outside its domain or called an internal function with invalid parameters.",
                code.Name);
    ErrorAt(file, code.Source_Line + 1L,
            "Floating-point exception detected in unnamed function. Your function either attempted a division by "
            "zero, used a function outside its domain or called an internal function with invalid parameters.");
}

// ---- The machine ----

double QVXFPU_RunDefault(unsigned index)
{
    Count(STAT_FUNCTION_VM_CALLS);
    if (index >= QVXFPU_FunctionCnt)
        Unknown_Function();

    // Fetched once; the whole run works on this context's stacks.
    FPUContext_Struct* const context = QVXFPU_Current_Context;
    Context_State* const state = State_Of(context);
    const unsigned run_base = state->Local_Base;
    const double* const k = QVXFPU_Consts;
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    // Registers 0 to 5 start as NaN, so a value used before it is set shows up in the result and
    // does not pass for a plausible number.
    double r[8] = {NaN, NaN, NaN, NaN, NaN, NaN, 0.0, 0.0};
    int code = 0;  // the condition code: 2 first greater, 1 equal or unordered, 0 first less

    unsigned fn = index;
    const Decoded_Instruction* program = QVXFPU_Functions[fn].Decoded;
    int pc = 0;
    int depth = 0;
    unsigned base = run_base;
    size_t top = run_base;  // the highest slot this run has reserved, where a nested run starts
    // A cached address: every step below that can enlarge the stack has to load it again.
    double* stack = context->Double_Stack;
    FPU_Stack_Frame* const calls = context->Call_Stack;

    for (;;) {
        // pc already points at the following instruction while this one runs, so jumps simply
        // overwrite it and calls can save it as the return address.
        const Decoded_Instruction in = program[pc++];
        switch (in.op) {
        case DO_NOTHING:
            break;
        case DO_ADD:
            r[in.b] = r[in.b] + r[in.a];
            break;
        case DO_SUB:
            r[in.b] = r[in.b] - r[in.a];
            break;
        case DO_MUL:
            r[in.b] = r[in.b] * r[in.a];
            break;
        case DO_DIV:
            r[in.b] = r[in.b] / r[in.a];
            break;
        case DO_MOD:
            r[in.b] = std::fmod(r[in.b], r[in.a]);
            break;
        case DO_MOVE:
            r[in.b] = r[in.a];
            break;
        case DO_CMP:
            code = r[in.a] > r[in.b] ? 2 : (r[in.a] < r[in.b] ? 0 : 1);
            break;
        case DO_NEG:
            r[in.b] = -r[in.a];
            break;
        case DO_ABS:
            r[in.b] = std::fabs(r[in.a]);
            break;
        case DO_ADDI:
            r[in.b] = r[in.b] + k[in.operand];
            break;
        case DO_SUBI:
            r[in.b] = r[in.b] - k[in.operand];
            break;
        case DO_MULI:
            r[in.b] = r[in.b] * k[in.operand];
            break;
        case DO_DIVI:
            r[in.b] = r[in.b] / k[in.operand];
            break;
        case DO_MODI:
            r[in.b] = std::fmod(r[in.b], k[in.operand]);
            break;
        case DO_LOADI:
            r[in.b] = k[in.operand];
            break;
        case DO_CMPI:
            // The constant is the first operand, as register a is in DO_CMP, so the tests that
            // follow read as register compared with constant.
            code = k[in.operand] > r[in.b] ? 2 : (k[in.operand] < r[in.b] ? 0 : 1);
            break;
        case DO_SEQ:
            r[in.b] = code == 1 ? 1.0 : 0.0;
            break;
        case DO_SNE:
            r[in.b] = code != 1 ? 1.0 : 0.0;
            break;
        case DO_SLT:
            // Code 2 says the first operand was greater, so less-than holds for register b: with a
            // = 5 and b = 3, 3 < 5 gives 1. The other tests and the branches below are turned
            // round in the same way.
            r[in.b] = code == 2 ? 1.0 : 0.0;
            break;
        case DO_SLE:
            r[in.b] = code != 0 ? 1.0 : 0.0;
            break;
        case DO_SGT:
            r[in.b] = code == 0 ? 1.0 : 0.0;
            break;
        case DO_SGE:
            r[in.b] = code != 2 ? 1.0 : 0.0;
            break;
        case DO_TEQ:
            // NaN counts as zero, that is as false, so this and DO_TNE give opposite answers for
            // every value.
            r[in.b] = (r[in.b] == 0.0 || std::isnan(r[in.b])) ? 1.0 : 0.0;
            break;
        case DO_TNE:
            r[in.b] = (r[in.b] != 0.0 && !std::isnan(r[in.b])) ? 1.0 : 0.0;
            break;
        case DO_LOAD_SLOT:
            // The slot is not checked here; the program has to reserve its frame with a grow
            // operation first.
            r[in.b] = stack[base + in.operand];
            break;
        case DO_LOAD_GLOBAL:
            // Goes through the accessor because a global that was not set yet has no slot; it
            // reads as 0.
            r[in.b] = QVXFPU_GetGlobal(in.operand);
            break;
        case DO_STORE_SLOT:
            stack[base + in.operand] = r[in.b];
            break;
        case DO_STORE_GLOBAL:
            QVXFPU_SetGlobal(in.operand, r[in.b]);
            break;
        case DO_BEQ:
            if (code == 1)
                pc = static_cast<int>(in.operand);
            break;
        case DO_BNE:
            if (code != 1)
                pc = static_cast<int>(in.operand);
            break;
        case DO_BLT:
            if (code == 2)
                pc = static_cast<int>(in.operand);
            break;
        case DO_BLE:
            if (code != 0)
                pc = static_cast<int>(in.operand);
            break;
        case DO_BGT:
            if (code == 0)
                pc = static_cast<int>(in.operand);
            break;
        case DO_BGE:
            if (code != 2)
                pc = static_cast<int>(in.operand);
            break;
        case DO_XEQ:
            if (r[in.b] == 0.0 || std::isnan(r[in.b]))
                QVXFPU_Exception(fn);
            break;
        case DO_XNE:
            if (r[in.b] != 0.0 && !std::isnan(r[in.b]))
                QVXFPU_Exception(fn);
            break;
        case DO_XLT:
            // The negated comparison is also true for NaN, so NaN raises the exception here and in
            // DO_XLE. Written as r < 0.0 it would slip through.
            if (!(r[in.b] >= 0.0))
                QVXFPU_Exception(fn);
            break;
        case DO_XLE:
            if (!(r[in.b] > 0.0))
                QVXFPU_Exception(fn);
            break;
        case DO_XGT:
            // NaN compares false, so this test and DO_XGE let it pass.
            if (r[in.b] > 0.0)
                QVXFPU_Exception(fn);
            break;
        case DO_XGE:
            if (r[in.b] >= 0.0)
                QVXFPU_Exception(fn);
            break;
        case DO_XDZ:
            // Needs both registers to be zero: r[0] is a fixed partner of the one named in the
            // word.
            if (r[0] == 0.0 && r[in.b] == 0.0)
                QVXFPU_Exception(fn);
            break;
        case DO_JSR:
            if (depth + 1 >= FPU_CALL_STACK_SIZE)
                Error("Maximum function evaluation recursion level reached.");
            // The function is saved although it stays the same, so that a single return operation
            // serves both subroutines and calls.
            calls[depth++] = {pc, fn};
            pc = static_cast<int>(in.operand);
            break;
        case DO_JMP:
            pc = static_cast<int>(in.operand);
            break;
        case DO_RTS:
            // With no saved frame left, the return ends the run, and register 0 is the result.
            if (depth == 0)
                return r[0];
            depth--;
            pc = calls[depth].Instruction;
            fn = calls[depth].Function;
            // fn and program have to change together. The stack base is not part of a saved frame,
            // so code that pushes before a call has to pop the same amount after it.
            program = QVXFPU_Functions[fn].Decoded;
            break;
        case DO_CALL:
            if (depth + 1 >= FPU_CALL_STACK_SIZE)
                Error("Maximum function evaluation recursion level reached.");
            // Tested before the frame is saved, as the program pointer is used right after.
            if (in.operand >= QVXFPU_FunctionCnt || QVXFPU_Functions[in.operand].Decoded == nullptr)
                Unknown_Function();
            calls[depth++] = {pc, fn};
            fn = in.operand;
            program = QVXFPU_Functions[fn].Decoded;
            pc = 0;
            break;
        case DO_SYS1:
            r[0] = QVXFPU_Sys1Table[in.operand](r[0]);
            break;
        case DO_SYS2:
            r[0] = QVXFPU_Sys2Table[in.operand](r[0], r[1]);
            break;
        case DO_TRAP:
        case DO_TRAPS: {
            const unsigned saved = state->Local_Base;
            // A function called by the trap may start another run on this context. Placing its
            // locals at top, not at base, keeps them clear of all slots this run has reserved:
            // after growing by 10 from base 0 they start at slot 10.
            state->Local_Base = static_cast<unsigned>(top);
            if (in.op == DO_TRAP) {
                if (in.operand >= QVXFPU_TrapTableSize)
                    Unknown_Function();
                // The function gets the frame itself, not a copy, so writes to its arguments, as
                // in Curve_Plane, stay in the slots.
                r[0] = QVXFPU_TrapTable[in.operand].fn(stack + base, fn);
            } else {
                if (in.operand >= QVXFPU_TrapSTableSize)
                    Unknown_Function();
                // Results go into the frame through QVXFPU_SetFrameValue; register 0 is left as it
                // was.
                QVXFPU_TrapSTable[in.operand].fn(stack + base, fn, base);
            }
            state->Local_Base = saved;
            // The called function may have enlarged the stack, directly or in a nested run, and
            // the old address would then point at freed memory.
            stack = context->Double_Stack;
            break;
        }
        case DO_GROW: {
            const size_t need = size_t{base} + in.operand;
            // Bounds the total depth of frames, so endless recursion ends in this error before it
            // uses up memory.
            if (need > FPU_MAX_STACK_SIZE)
                Error("Stack full. Possible infinite recursive function call.");
            if (need >= context->Double_Stack_Size) {
                // Grows by at least 256 slots so that small frames do not reallocate each time.
                // With 512 slots, base 500 and operand 20, need is 520 and the new size 768. As
                // base is below the old size, the added operand + 1 is enough for any frame.
                Grow_Stack(context, context->Double_Stack_Size + std::max<size_t>(in.operand + 1, 256), "fn: stack");
                stack = context->Double_Stack;
            }
            // Only raised, not lowered by a pop, so a nested run starts above even the frames
            // already left.
            if (need > top)
                top = need;
            break;
        }
        case DO_PUSH:
            // Moves the frame up past the caller's slots. The base itself must lie inside the
            // stack, and the slots above it are reserved by the next grow.
            base += in.operand;
            if (base >= context->Double_Stack_Size)
                Error("Function evaluation stack overflow.");
            break;
        case DO_POP:
            // Tested before subtracting, so the unsigned base cannot wrap or drop below the first
            // slot of this run, where an outer run's slots may lie.
            if (in.operand > base - run_base)
                Error("Function evaluation stack underflow.");
            base -= in.operand;
            break;
        }
    }
}

// The special functions write their results at the frame's absolute slots, whatever run is current.
void QVXFPU_SetFrameValue(unsigned absolute, double value)
{
    FPUContext_Struct* context = QVXFPU_Current_Context;
    // Growing may move the stack, so a special function has to read its arguments through a before
    // its first call here.
    if (absolute >= context->Double_Stack_Size)
        Grow_Stack(context, std::max<size_t>(size_t{absolute} + 1, FPU_INITIAL_STACK_SIZE), "fn: stack");
    context->Double_Stack[absolute] = value;
}
