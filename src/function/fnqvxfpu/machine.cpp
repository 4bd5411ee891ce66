// The machine: each function's words are decoded once into threaded code, then run with the registers in
// local variables; the floating-point report names the function and its line.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/qvx_mem.h"
#include "foundation/statsqvx.h"
#include "foundation/userio.h"
#include "function/fnqvxfpu.h"
#include "function/fnqvxfpu/internal.h"

namespace {

// Runs compiled function programs by jumping from the code of one instruction straight to the code
// of the next. QVXFPU_RunDefault fills static tables of label addresses on its first call and
// hands them to Threaded_Program, which turns a function's words into label and operand pairs and
// keeps them in the registry entry. A run shares its context's Double_Stack, Call_Stack and
// Local_Base with the code it calls. Push and pop move the run's own frame base, while Local_Base
// is raised to the top of the reserved slots for the length of a trap, so that a function
// evaluated inside the trap starts there. The called code can grow the stack, so the run reads its
// stack pointer again afterwards.
double math_int(double value)
{
    return std::trunc(value);  // in double: a 32-bit integer cannot hold every value
}

// The quotient is cut toward zero: 7 / 2 gives 3 and -7 / 2 gives -3, where a floor would give -4.
// A zero divisor yields an infinity or NaN, which trunc passes on; nothing is reported here.
double math_div(double a, double b)
{
    return std::trunc(a / b);
}

// The wrappers from here to Fmod give each library routine one plain function of doubles whose
// address can stand in the tables below; the std names are overload sets. An argument outside the
// domain, such as Sqrt(-1), comes back as NaN and is not reported as an error.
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
// Rounds down, unlike math_int: -1.5 becomes -2 here and -1 there.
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
// The first argument is the ordinate, as in the library: Atan2(1, 0) is half of pi.
double Atan2(double a, double b)
{
    return std::atan2(a, b);
}
// The remainder takes the sign of the first argument: Fmod(-7, 3) is -1, not 2.
double Fmod(double a, double b)
{
    return std::fmod(a, b);
}

using Sys1_Function = double (*)(double);
using Sys2_Function = double (*)(double, double);

// The position in this table is the operand of a sys1 word, so the order is part of the program
// encoding: 0 is Sin and 18 is math_int. The list routines1 in QVXFPU_RunDefault must keep the
// same order, because decoded programs jump to the code listed there.
constexpr Sys1_Function QVXFPU_Sys1Table[] = {Sin,   Cos,   Tan,   Asin, Acos, Atan, Sinh, Cosh,  Tanh,    Asinh,
                                              Acosh, Atanh, Floor, Ceil, Sqrt, Exp,  Log,  Log10, math_int};
// Operands of sys2 words, 0 for Pow to 3 for math_div. The first argument comes from r0 and the
// second from r1; routines2 must follow the same order.
constexpr Sys2_Function QVXFPU_Sys2Table[] = {Pow, Atan2, Fmod, math_div};
// The counts bound the operands when a program is decoded and also size the label lists. A row
// added to a table without its label in routines1 or routines2 would leave a null address at the
// end of that list.
constexpr unsigned SYS1_COUNT = sizeof(QVXFPU_Sys1Table) / sizeof(QVXFPU_Sys1Table[0]);
constexpr unsigned SYS2_COUNT = sizeof(QVXFPU_Sys2Table) / sizeof(QVXFPU_Sys2Table[0]);

// These are the operations whose operand is an instruction index in the same program. A call is
// not among them: its operand is a function index, which must be neither limited to the program's
// length nor marked as a jump target.
bool Is_Jump(unsigned operation)
{
    return operation == OP_BEQ || operation == OP_BNE || operation == OP_BLT || operation == OP_BLE ||
           operation == OP_BGT || operation == OP_BGE || operation == OP_JMP || operation == OP_JSR;
}

// The threaded form of a function, made on its first run: the program followed by one rts, so that a run
// can never leave it; a jump beyond the end lands on that rts. A free slot is an unknown function.
// A move of register a to b followed by the product of b and a is one step, b = a * a: the same product.
// `squares` holds its code by a << 3 | b. The multiplication keeps its own entry, for a jump to it.
const Decoded_Instruction* Threaded_Program(unsigned index, void* const* table, void* const* sys1, void* const* sys2,
                                            void* const* squares)
{
    if (index >= QVXFPU_FunctionCnt || QVXFPU_Functions[index].Reference_Count == 0)
        Unknown_Function();
    FunctionEntry& entry = QVXFPU_Functions[index];
    if (entry.Threaded != nullptr)
        return entry.Threaded;
    const FunctionCode& code = entry.Code;
    // A zero or negative Program_Size gives size 1, the closing rts alone, so an empty function
    // returns the NaN that r0 starts with. Both loops below stop at i + 1 < size, which keeps them
    // off that last slot.
    const size_t size = static_cast<size_t>(code.Program_Size > 0 ? code.Program_Size : 0) + 1;
    auto* threaded = New_Counted_Array<Decoded_Instruction>(size, "fn: threaded program");
    std::vector<bool> target(size, false);
    // Jump targets are collected in a pass of their own because a later word can jump backwards:
    // whether words i and i + 1 may be joined is known only after the whole program has been seen.
    for (size_t i = 0; i + 1 < size; i++) {
        const unsigned operation = code.Program[i] & 0xFFF;
        if (Is_Jump(operation) && (code.Program[i] >> 12) < size)
            target[code.Program[i] >> 12] = true;
    }
    for (size_t i = 0; i + 1 < size; i++) {
        const uint32_t word = code.Program[i];
        const unsigned operation = word & 0xFFF;
        unsigned operand = word >> 12;
        // With 10 words, size is 11 and an operand of 25 becomes 10, the index of the closing rts.
        // An operand of exactly 10 already names it.
        if (Is_Jump(operation) && operand >= size)
            operand = static_cast<unsigned>(size - 1);
        // The operation is 12 bits wide and the table has 0x1000 entries, so any word has an entry
        // here; codes without a meaning lead to op_nothing.
        void* label = table[operation];
        // The routines of sys1 and sys2 are decoded too: each has its own code.
        if (operation == OP_SYS1)
            label = operand < SYS1_COUNT ? sys1[operand] : table[OP_NOP];
        else if (operation == OP_SYS2)
            label = operand < SYS2_COUNT ? sys2[operand] : table[OP_NOP];
        // The source register a sits in bits 3 to 5 and the destination b in bits 0 to 2. Example:
        // 0x14A moves r1 to r2, and if 0x08A (r2 = r2 * r1) follows, the pair becomes r2 = r1 *
        // r1. The test i + 2 < size makes sure the next word belongs to the program. If that word
        // is a jump target the pair stays as two steps.
        if (operation >= OP_MOVE && operation < OP_CMP && i + 2 < size && !target[i + 1]) {
            const unsigned a = (operation >> 3) & 7, b = operation & 7;
            if (a != b && (code.Program[i + 1] & 0xFFF) == Register_Pair(OP_MUL, a, b))
                label = squares[a << 3 | b];
        }
        // Each word keeps its own slot, even the multiplication that a square skips, so jump
        // operands and saved return indexes are valid positions in the threaded array without
        // translation.
        threaded[i] = {label, operand};
    }
    threaded[size - 1] = {table[OP_RTS], 0};
    // Stored only once the array is complete. Later runs and calls take it from the entry, and
    // op_rts finds the caller's program there.
    entry.Threaded = threaded;
    return threaded;
}

}  // namespace

// The machine passes the function whose code is running, which after a call is the called one and
// not the one the run began with. ErrorAt must not return: the function is declared noreturn, and
// the named case would otherwise go on to the second message.
void QVXFPU_Exception(unsigned index)
{
    const FunctionCode& code = QVXFPU_GetFunction(index)->Code;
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

// Threaded code: each function's words are decoded once, on its first run, into the address of the code
// that executes the word (register numbers included) and the operand. The register forms are spelled out
// for every register pair, so each names its registers and the eight registers stay in local variables;
// a function cannot do this, it would need the registers' addresses.
#define QVX_PAIR(name, A, B, statement)                                                                                \
    op_##name##_##A##B:                                                                                                \
    {                                                                                                                  \
        [[maybe_unused]] double& ra = reg##A;                                                                          \
        double& rb = reg##B;                                                                                           \
        statement;                                                                                                     \
        QVX_NEXT;                                                                                                      \
    }
// Writes out the eight forms that share a first register. The digits are pasted into label and
// variable names, so they must be literal: add with A = 2 and B = 5 becomes label op_add_25,
// working on reg2 and reg5.
#define QVX_ROW(name, A, statement)                                                                                    \
    QVX_PAIR(name, A, 0, statement)                                                                                    \
    QVX_PAIR(name, A, 1, statement)                                                                                    \
    QVX_PAIR(name, A, 2, statement)                                                                                    \
    QVX_PAIR(name, A, 3, statement)                                                                                    \
    QVX_PAIR(name, A, 4, statement)                                                                                    \
    QVX_PAIR(name, A, 5, statement)                                                                                    \
    QVX_PAIR(name, A, 6, statement)                                                                                    \
    QVX_PAIR(name, A, 7, statement)
// All 64 register pairs of a two-register operation, where ra is the source and rb the
// destination.
#define QVX_R2(name, statement)                                                                                        \
    QVX_ROW(name, 0, statement)                                                                                        \
    QVX_ROW(name, 1, statement)                                                                                        \
    QVX_ROW(name, 2, statement)                                                                                        \
    QVX_ROW(name, 3, statement)                                                                                        \
    QVX_ROW(name, 4, statement)                                                                                        \
    QVX_ROW(name, 5, statement)                                                                                        \
    QVX_ROW(name, 6, statement)                                                                                        \
    QVX_ROW(name, 7, statement)
// One-register operations use row 0 only, giving labels such as op_addi_00 to op_addi_07. The
// statement works on rb; ra is bound to reg0 but has no meaning here.
#define QVX_R(name, statement) QVX_ROW(name, 0, statement)
// A routine of the sys1 and sys2 tables, its result in r0.
#define QVX_ROUTINE(name, value)                                                                                       \
    sys_##name:                                                                                                        \
    reg0 = value;                                                                                                      \
    QVX_NEXT;
// A conditional branch on the condition code to the instruction that the operand names.
#define QVX_BRANCH(name, condition)                                                                                    \
    op_##name:                                                                                                         \
    if (condition)                                                                                                     \
        pc = program + QVX_OPERAND;                                                                                    \
    QVX_NEXT;

// The table index is built the same way as Register_Pair builds an operation: OP_ADD with A = 2
// and B = 5 is entry 0x15, which leads to op_add_25. The labels must have been written out by the
// matching QVX_R2 or QVX_R.
#define QVX_SET_PAIR(name, base, A, B) table[(base) | (A) << 3 | (B)] = &&op_##name##_##A##B;
#define QVX_SET_ROW(name, base, A)                                                                                     \
    QVX_SET_PAIR(name, base, A, 0)                                                                                     \
    QVX_SET_PAIR(name, base, A, 1)                                                                                     \
    QVX_SET_PAIR(name, base, A, 2)                                                                                     \
    QVX_SET_PAIR(name, base, A, 3)                                                                                     \
    QVX_SET_PAIR(name, base, A, 4)                                                                                     \
    QVX_SET_PAIR(name, base, A, 5)                                                                                     \
    QVX_SET_PAIR(name, base, A, 6)                                                                                     \
    QVX_SET_PAIR(name, base, A, 7)
// Fills 64 entries, so the base code needs its low six bits clear: OP_MUL at 0x080 takes 0x080 to
// 0x0BF.
#define QVX_SET_R2(name, base)                                                                                         \
    QVX_SET_ROW(name, base, 0)                                                                                         \
    QVX_SET_ROW(name, base, 1)                                                                                         \
    QVX_SET_ROW(name, base, 2)                                                                                         \
    QVX_SET_ROW(name, base, 3)                                                                                         \
    QVX_SET_ROW(name, base, 4)                                                                                         \
    QVX_SET_ROW(name, base, 5)                                                                                         \
    QVX_SET_ROW(name, base, 6)                                                                                         \
    QVX_SET_ROW(name, base, 7)
// Fills eight entries, so only the low three bits of the base must be clear: OP_ADDI at 0x240
// takes 0x240 to 0x247, and OP_SUBI starts right after.
#define QVX_SET_R(name, base) QVX_SET_ROW(name, base, 0)

// The entries with equal registers are filled as well, though Threaded_Program picks a square only
// when a and b differ.
#define QVX_SET_SQUARE_ROW(A)                                                                                          \
    squares[(A) << 3 | 0] = &&op_square_##A##0;                                                                        \
    squares[(A) << 3 | 1] = &&op_square_##A##1;                                                                        \
    squares[(A) << 3 | 2] = &&op_square_##A##2;                                                                        \
    squares[(A) << 3 | 3] = &&op_square_##A##3;                                                                        \
    squares[(A) << 3 | 4] = &&op_square_##A##4;                                                                        \
    squares[(A) << 3 | 5] = &&op_square_##A##5;                                                                        \
    squares[(A) << 3 | 6] = &&op_square_##A##6;                                                                        \
    squares[(A) << 3 | 7] = &&op_square_##A##7;
#define QVX_SET_SQUARES()                                                                                              \
    QVX_SET_SQUARE_ROW(0)                                                                                              \
    QVX_SET_SQUARE_ROW(1)                                                                                              \
    QVX_SET_SQUARE_ROW(2)                                                                                              \
    QVX_SET_SQUARE_ROW(3)                                                                                              \
    QVX_SET_SQUARE_ROW(4)                                                                                              \
    QVX_SET_SQUARE_ROW(5)                                                                                              \
    QVX_SET_SQUARE_ROW(6)                                                                                              \
    QVX_SET_SQUARE_ROW(7)

// Steps pc before jumping, so while an instruction runs pc already points to the one after it.
// That is why the operand is read at pc[-1], why jsr and call can save pc as the return point, and
// why a square needs one more pc++ to skip its multiplication.
#define QVX_NEXT goto*(pc++)->label
// The operand of the word being executed, read only where it is used.
#define QVX_OPERAND (pc[-1].operand)

double QVXFPU_RunDefault(unsigned index)
{
    // The address of a label, a GNU extension, can be taken only inside the function that holds
    // the label, so the tables are filled here and passed to Threaded_Program.
    static void* table[0x1000];
    static void* sys1[SYS1_COUNT];
    static void* sys2[SYS2_COUNT];
    static void* squares[64];
    static bool table_ready = false;
    if (!table_ready) {
        // Must come before the assignments below, which overwrite the codes that have a meaning.
        // OP_NOP gets no assignment and stays on op_nothing.
        for (void*& entry : table)
            entry = &&op_nothing;
        // Loads and stores use two rows each: 0x2C0 to 0x2C7 load a global, and with
        // FRAME_SLOT_BIT 0x2C8 to 0x2CF load a slot of the frame. The loop at the end of this
        // block has to follow the move rows, since it replaces the moves of a register to itself
        // with op_nothing.
        QVX_SET_R2(add, OP_ADD)
        QVX_SET_R2(sub, OP_SUB)
        QVX_SET_R2(mul, OP_MUL)
        QVX_SET_R2(div, OP_DIV)
        QVX_SET_R2(mod, OP_MOD)
        QVX_SET_R2(move, OP_MOVE)
        QVX_SET_R2(cmp, OP_CMP)
        QVX_SET_R2(neg, OP_NEG)
        QVX_SET_R2(abs, OP_ABS)
        QVX_SET_R(addi, OP_ADDI)
        QVX_SET_R(subi, OP_SUBI)
        QVX_SET_R(muli, OP_MULI)
        QVX_SET_R(divi, OP_DIVI)
        QVX_SET_R(modi, OP_MODI)
        QVX_SET_R(loadi, OP_LOADI)
        QVX_SET_R(cmpi, OP_CMPI)
        QVX_SET_R(seq, OP_SEQ)
        QVX_SET_R(sne, OP_SNE)
        QVX_SET_R(slt, OP_SLT)
        QVX_SET_R(sle, OP_SLE)
        QVX_SET_R(sgt, OP_SGT)
        QVX_SET_R(sge, OP_SGE)
        QVX_SET_R(teq, OP_TEQ)
        QVX_SET_R(tne, OP_TNE)
        QVX_SET_R(loadg, OP_LOAD)
        QVX_SET_R(loads, OP_LOAD | FRAME_SLOT_BIT)
        QVX_SET_R(storeg, OP_STORE)
        QVX_SET_R(stores, OP_STORE | FRAME_SLOT_BIT)
        QVX_SET_R(xeq, OP_XEQ)
        QVX_SET_R(xne, OP_XNE)
        QVX_SET_R(xlt, OP_XLT)
        QVX_SET_R(xle, OP_XLE)
        QVX_SET_R(xgt, OP_XGT)
        QVX_SET_R(xge, OP_XGE)
        QVX_SET_R(xdz, OP_XDZ)
        for (unsigned b = 0; b < 8; b++)
            table[Register_Pair(OP_MOVE, b, b)] = &&op_nothing;
        table[OP_BEQ] = &&op_beq;
        table[OP_BNE] = &&op_bne;
        table[OP_BLT] = &&op_blt;
        table[OP_BLE] = &&op_ble;
        table[OP_BGT] = &&op_bgt;
        table[OP_BGE] = &&op_bge;
        table[OP_JSR] = &&op_jsr;
        table[OP_JMP] = &&op_jmp;
        table[OP_RTS] = &&op_rts;
        table[OP_CALL] = &&op_call;
        table[OP_SYS1] = &&op_sys1;
        table[OP_SYS2] = &&op_sys2;
        table[OP_TRAP] = &&op_trap;
        table[OP_TRAPS] = &&op_traps;
        table[OP_GROW] = &&op_grow;
        table[OP_PUSH] = &&op_push;
        table[OP_POP] = &&op_pop;
        void* const routines1[SYS1_COUNT] = {&&sys_sin,   &&sys_cos,   &&sys_tan,   &&sys_asin, &&sys_acos,
                                             &&sys_atan,  &&sys_sinh,  &&sys_cosh,  &&sys_tanh, &&sys_asinh,
                                             &&sys_acosh, &&sys_atanh, &&sys_floor, &&sys_ceil, &&sys_sqrt,
                                             &&sys_exp,   &&sys_log,   &&sys_log10, &&sys_int};
        void* const routines2[SYS2_COUNT] = {&&sys_pow, &&sys_atan2, &&sys_fmod, &&sys_div};
        std::copy(routines1, routines1 + SYS1_COUNT, sys1);
        std::copy(routines2, routines2 + SYS2_COUNT, sys2);
        QVX_SET_SQUARES()
        table_ready = true;
    }

    Count(STAT_FUNCTION_VM_CALLS);
    FPUContext_Struct* const context = QVXFPU_Current_Context;
    // Where this run's frame begins. For an outermost run it is the context's current base; for a
    // run started inside a trap it is the top that the trap code stored in Local_Base.
    const unsigned run_base = context->Local_Base;
    const double* const k = QVXFPU_Consts;
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    // A register read before it is written gives NaN for r0 to r5 and 0 for r6 and r7. Arguments
    // arrive on the stack, not in registers, and calls within a run share these same registers
    // without saving them.
    double reg0 = NaN, reg1 = NaN, reg2 = NaN, reg3 = NaN, reg4 = NaN, reg5 = NaN, reg6 = 0.0, reg7 = 0.0;
    int code = 0;  // the condition code: 2 first greater, 1 equal or unordered, 0 first less

    unsigned fn = index;
    // Tests for the threaded form here so that only a function's first use pays for the call; a
    // bad index also goes to Threaded_Program, which reports it.
    const Decoded_Instruction* program = index < QVXFPU_FunctionCnt && QVXFPU_Functions[index].Threaded != nullptr
                                             ? QVXFPU_Functions[index].Threaded
                                             : Threaded_Program(index, table, sys1, sys2, squares);
    const Decoded_Instruction* pc = program;
    int depth = 0;
    unsigned base = run_base;
    size_t top = run_base;  // the highest slot this run has reserved, where a nested run starts
    double* stack = context->Double_Stack;
    FPU_Stack_Frame* const calls = context->Call_Stack;

    // cmp passes ra first and cmpi passes the constant first, so the code describes rb from the
    // other side: with ra = 5 and rb = 3 the code is 2, and slt and blt hold because rb is less
    // than ra. If either value is NaN both tests fail and the code is 1, so seq, sle and sge give
    // 1.
    auto compare = [&code](double first, double second) { code = first > second ? 2 : (first < second ? 0 : 1); };

    QVX_NEXT;

    // Results go to rb: sub is rb - ra and div is rb / ra. Constants are read at k[operand], frame
    // slots at base + operand. The x checks treat NaN unevenly: xeq, xlt and xle report it,
    // because xeq tests for it and the other two are written as negated comparisons, while xne,
    // xgt and xge let it pass. teq and tne count NaN as 0. xdz reports only when r0 and rb are
    // both 0.
    QVX_R2(add, rb = rb + ra)
    QVX_R2(sub, rb = rb - ra)
    QVX_R2(mul, rb = rb * ra)
    QVX_R2(square, rb = ra * ra; pc++)
    QVX_R2(div, rb = rb / ra)
    QVX_R2(mod, rb = std::fmod(rb, ra))
    QVX_R2(move, rb = ra)
    QVX_R2(cmp, compare(ra, rb))
    QVX_R2(neg, rb = -ra)
    QVX_R2(abs, rb = std::fabs(ra))
    QVX_R(addi, rb = rb + k[QVX_OPERAND])
    QVX_R(subi, rb = rb - k[QVX_OPERAND])
    QVX_R(muli, rb = rb * k[QVX_OPERAND])
    QVX_R(divi, rb = rb / k[QVX_OPERAND])
    QVX_R(modi, rb = std::fmod(rb, k[QVX_OPERAND]))
    QVX_R(loadi, rb = k[QVX_OPERAND])
    QVX_R(cmpi, compare(k[QVX_OPERAND], rb))
    QVX_R(seq, rb = code == 1 ? 1.0 : 0.0)
    QVX_R(sne, rb = code != 1 ? 1.0 : 0.0)
    QVX_R(slt, rb = code == 2 ? 1.0 : 0.0)
    QVX_R(sle, rb = code != 0 ? 1.0 : 0.0)
    QVX_R(sgt, rb = code == 0 ? 1.0 : 0.0)
    QVX_R(sge, rb = code != 2 ? 1.0 : 0.0)
    QVX_R(teq, rb = (rb == 0.0 || std::isnan(rb)) ? 1.0 : 0.0)
    QVX_R(tne, rb = (rb != 0.0 && !std::isnan(rb)) ? 1.0 : 0.0)
    QVX_R(loadg, rb = QVXFPU_GetGlobal(QVX_OPERAND))
    QVX_R(loads, rb = stack[base + QVX_OPERAND])
    QVX_R(storeg, QVXFPU_SetGlobal(QVX_OPERAND, rb))
    QVX_R(stores, stack[base + QVX_OPERAND] = rb)
    QVX_R(xeq, if (rb == 0.0 || std::isnan(rb)) QVXFPU_Exception(fn))
    QVX_R(xne, if (rb != 0.0 && !std::isnan(rb)) QVXFPU_Exception(fn))
    QVX_R(xlt, if (!(rb >= 0.0)) QVXFPU_Exception(fn))
    QVX_R(xle, if (!(rb > 0.0)) QVXFPU_Exception(fn))
    QVX_R(xgt, if (rb > 0.0) QVXFPU_Exception(fn))
    QVX_R(xge, if (rb >= 0.0) QVXFPU_Exception(fn))
    QVX_R(xdz, if (reg0 == 0.0 && rb == 0.0) QVXFPU_Exception(fn))

    QVX_BRANCH(beq, code == 1)
    QVX_BRANCH(bne, code != 1)
    QVX_BRANCH(blt, code == 2)
    QVX_BRANCH(ble, code != 0)
    QVX_BRANCH(bgt, code == 0)
    QVX_BRANCH(bge, code != 2)
op_jsr:
    if (depth + 1 >= FPU_CALL_STACK_SIZE)
        Error("Maximum function evaluation recursion level reached.");
    // pc is already past the jump, so the saved index is the return point. It is kept relative to
    // the program start, together with the function that owns it.
    calls[depth++] = {static_cast<int>(pc - program), fn};
    pc = program + QVX_OPERAND;
    QVX_NEXT;
op_jmp:
    pc = program + QVX_OPERAND;
    QVX_NEXT;
op_rts:
    // An rts with nothing saved ends the run; otherwise it goes back to the latest jsr or call.
    // The closing rts of a program takes the same path.
    if (depth == 0)
        return reg0;
    depth--;
    fn = calls[depth].Function;
    // The registry is read again instead of saving a pointer, so the return depends on the
    // caller's entry still holding its threaded form.
    program = QVXFPU_Functions[fn].Threaded;
    pc = program + calls[depth].Instruction;
    QVX_NEXT;
op_call:
    if (depth + 1 >= FPU_CALL_STACK_SIZE)
        Error("Maximum function evaluation recursion level reached.");
    calls[depth++] = {static_cast<int>(pc - program), fn};
    // The operand has to be read before pc moves to the new program. Neither the registers nor
    // base change in a call; a program shifts its frame with push and pop words.
    fn = QVX_OPERAND;
    program = fn < QVXFPU_FunctionCnt && QVXFPU_Functions[fn].Threaded != nullptr
                  ? QVXFPU_Functions[fn].Threaded
                  : Threaded_Program(fn, table, sys1, sys2, squares);
    pc = program;
    QVX_NEXT;
op_sys1:
    if (QVX_OPERAND < SYS1_COUNT)
        reg0 = QVXFPU_Sys1Table[QVX_OPERAND](reg0);
    QVX_NEXT;
op_sys2:
    if (QVX_OPERAND < SYS2_COUNT)
        reg0 = QVXFPU_Sys2Table[QVX_OPERAND](reg0, reg1);
    QVX_NEXT;
    // Decoded sys1 and sys2 words jump straight to these labels, so the operand is not looked at
    // again. The one-argument routines replace r0; the two-argument ones also read r1 and leave it
    // as it was, so pow gives r0 to the power r1.
    QVX_ROUTINE(sin, std::sin(reg0))
    QVX_ROUTINE(cos, std::cos(reg0))
    QVX_ROUTINE(tan, std::tan(reg0))
    QVX_ROUTINE(asin, std::asin(reg0))
    QVX_ROUTINE(acos, std::acos(reg0))
    QVX_ROUTINE(atan, std::atan(reg0))
    QVX_ROUTINE(sinh, std::sinh(reg0))
    QVX_ROUTINE(cosh, std::cosh(reg0))
    QVX_ROUTINE(tanh, std::tanh(reg0))
    QVX_ROUTINE(asinh, std::asinh(reg0))
    QVX_ROUTINE(acosh, std::acosh(reg0))
    QVX_ROUTINE(atanh, std::atanh(reg0))
    QVX_ROUTINE(floor, std::floor(reg0))
    QVX_ROUTINE(ceil, std::ceil(reg0))
    QVX_ROUTINE(sqrt, std::sqrt(reg0))
    QVX_ROUTINE(exp, std::exp(reg0))
    QVX_ROUTINE(log, std::log(reg0))
    QVX_ROUTINE(log10, std::log10(reg0))
    QVX_ROUTINE(int, math_int(reg0))
    QVX_ROUTINE(pow, std::pow(reg0, reg1))
    QVX_ROUTINE(atan2, std::atan2(reg0, reg1))
    QVX_ROUTINE(fmod, std::fmod(reg0, reg1))
    QVX_ROUTINE(div, math_div(reg0, reg1))
op_trap : {
    if (QVX_OPERAND >= QVXFPU_TrapTableSize)
        Unknown_Function();
    // The trap function may evaluate other functions on this context. Raising Local_Base to top
    // makes their arguments and frames start above the slots this run has reserved; without it
    // they would write over the running frame. The old value is put back for the code that started
    // this run.
    const unsigned saved = context->Local_Base;
    context->Local_Base = static_cast<unsigned>(top);
    reg0 = QVXFPU_TrapTable[QVX_OPERAND].fn(stack + base, fn);
    context->Local_Base = saved;
    // A function evaluated inside the trap may have grown the stack, so the local pointer is read
    // again before the next frame access.
    stack = context->Double_Stack;
    QVX_NEXT;
}
op_traps : {
    if (QVX_OPERAND >= QVXFPU_TrapSTableSize)
        Unknown_Function();
    const unsigned saved = context->Local_Base;
    context->Local_Base = static_cast<unsigned>(top);
    // There is no return value and r0 keeps its content. The function gets base as an absolute
    // index because Local_Base now points above the frame, and its results belong in the frame
    // itself.
    QVXFPU_TrapSTable[QVX_OPERAND].fn(stack + base, fn, base);
    context->Local_Base = saved;
    stack = context->Double_Stack;
    QVX_NEXT;
}
op_grow : {
    // Computed in size_t so that the sum cannot wrap before it is compared with the limit.
    const size_t need = size_t{base} + QVX_OPERAND;
    if (need > FPU_MAX_STACK_SIZE)
        Error("Stack full. Possible infinite recursive function call.");
    // The growth is added to the current size, with at least 256 slots at a time: with size 256,
    // base 250 and operand 10, need is 260 and the new size is 512. An operand of 300 asks for 256
    // + 301 = 557, enough for need = 550.
    if (need >= context->Double_Stack_Size) {
        Grow_Stack(context, context->Double_Stack_Size + std::max<size_t>(QVX_OPERAND + 1, 256), "fn: stack");
        stack = context->Double_Stack;
    }
    // top only rises during a run. After a pop it still covers the deepest frame reserved so far,
    // so nested runs start above that one.
    if (need > top)
        top = need;
    QVX_NEXT;
}
op_push:
    // Moves the frame without reserving anything; room comes from grow words. After a push of 4
    // the caller's slot 4 is the new frame's slot 0, which is how arguments reach a called
    // function.
    base += QVX_OPERAND;
    if (base >= context->Double_Stack_Size)
        Error("Function evaluation stack overflow.");
    QVX_NEXT;
op_pop:
    // Keeps base from falling below the start of this run, into the slots of whoever started it:
    // with run_base 100 and base 104, a pop of 4 is accepted and a pop of 5 is an error. Since
    // base is never below run_base, the unsigned difference cannot wrap.
    if (QVX_OPERAND > base - run_base)
        Error("Function evaluation stack underflow.");
    base -= QVX_OPERAND;
    QVX_NEXT;
op_nothing:
    QVX_NEXT;
}

#undef QVX_OPERAND
#undef QVX_SET_SQUARES
#undef QVX_SET_SQUARE_ROW
#undef QVX_NEXT
#undef QVX_SET_R
#undef QVX_SET_R2
#undef QVX_SET_ROW
#undef QVX_SET_PAIR
#undef QVX_BRANCH
#undef QVX_ROUTINE
#undef QVX_R
#undef QVX_R2
#undef QVX_ROW
#undef QVX_PAIR

// The special functions write their results at the frame's absolute slots, whatever run is current.
void QVXFPU_SetFrameValue(unsigned absolute, double value)
{
    FPUContext_Struct* context = QVXFPU_Current_Context;
    // The index is used as it is, without adding Local_Base. A slot beyond the end grows the stack
    // just far enough, but to no less than the initial size: slot 300 on a stack of 256 asks for
    // 301 doubles.
    if (absolute >= context->Double_Stack_Size)
        Grow_Stack(context, std::max<size_t>(size_t{absolute} + 1, FPU_INITIAL_STACK_SIZE), "fn: stack");
    context->Double_Stack[absolute] = value;
}
