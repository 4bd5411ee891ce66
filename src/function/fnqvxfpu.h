// The function machine: the registry of compiled functions of one frame, the constant and global pools,
// the evaluation contexts, and the virtual machine that runs the compiled programs. Shapes, patterns and
// the parser evaluate a function by storing its arguments with QVXFPU_SetLocal and calling
// QVXFPU_RunDefault with the index its Function_ID cell holds.
#pragma once

#include <cstdint>

// A heap cell holding the registry index of a function; objects, patterns and identifiers keep these.
using Function_ID = unsigned int;

constexpr int MAX_FUNCTION_PARAMETER_LIST = 56;
constexpr unsigned MAX_FUNCTION_INDEX = 0xFFFFF;  // entries, constants and program words fit 20 bits

constexpr int FUNCTION_INTERNAL_FLAG = 0x1;
constexpr int FUNCTION_LOCAL_FLAG = 0x2;

struct FunctionCode
{
    uint32_t* Program;  // instruction words: operand << 12 | operation
    int Program_Size;
    char Return_Size;  // 0 for a float function, else the number of results
    unsigned char Parameter_Count;
    unsigned char Local_Count;  // loop variables in scope while compiling
    int Local_Positions[MAX_FUNCTION_PARAMETER_LIST];
    char* Local_Names[MAX_FUNCTION_PARAMETER_LIST];
    char* Parameter_Names[MAX_FUNCTION_PARAMETER_LIST];
    char* Name;  // "" for a function without a name
    char* File_Name;
    int Source_Line;  // 0-based
    int Flags;
    void* (*Private_Copy)(void* data);
    void (*Private_Destroy)(void* data);
    void* Private_Data;
};

struct Decoded_Instruction;

struct FunctionEntry
{
    FunctionCode Code;
    int Reference_Count;  // 0: a free slot
    // The program decoded once, for the machine; owned.
    Decoded_Instruction* Decoded;
};

struct FPU_Stack_Frame
{
    int Instruction;
    unsigned Function;
};

constexpr int FPU_CALL_STACK_SIZE = 1024;
constexpr unsigned FPU_INITIAL_STACK_SIZE = 256;
constexpr unsigned FPU_MAX_STACK_SIZE = 1048574;

struct FPUContext_Struct
{
    FPUContext_Struct* Next;
    FPU_Stack_Frame* Call_Stack;
    double* Double_Stack;
    unsigned Double_Stack_Size;
};

extern double* QVXFPU_Globals;
extern double* QVXFPU_Consts;
extern unsigned QVXFPU_GlobalCnt;
extern unsigned QVXFPU_ConstCnt;
extern FunctionEntry* QVXFPU_Functions;
extern unsigned QVXFPU_FunctionCnt;
extern FPUContext_Struct* QVXFPU_Context_Root;
extern FPUContext_Struct* QVXFPU_Current_Context;

void QVXFPU_Init();
void QVXFPU_Terminate();  // safe when the machine never started
void QVXFPU_Reset();

unsigned QVXFPU_AddConstant(double value);
unsigned QVXFPU_AddFunction(FunctionCode* code);  // takes over what the record points to
void QVXFPU_RemoveFunction(unsigned index);
FunctionEntry* QVXFPU_GetFunction(unsigned index);
FunctionEntry* QVXFPU_GetFunctionAndReference(unsigned index);

void QVXFPU_SetLocal(unsigned index, double value);
double QVXFPU_GetLocal(unsigned index);
void QVXFPU_SetGlobal(unsigned index, double value);
double QVXFPU_GetGlobal(unsigned index);

FPUContext_Struct* QVXFPU_NewContext();
FPUContext_Struct* QVXFPU_SwitchContext(FPUContext_Struct* context);

// Runs a function on the current context with its arguments at locals 0 and up (after the Return_Size
// result slots of a vector function); returns r0. A run begun while another runs on the same context
// starts above the running frames, so neither overwrites the other.
double QVXFPU_RunDefault(unsigned index);
[[noreturn]] void QVXFPU_Exception(unsigned index);

// Base codes of the instruction set.
enum FPU_Opcode : unsigned
{
    OP_ADD = 0x000,
    OP_SUB = 0x040,
    OP_MUL = 0x080,
    OP_DIV = 0x0C0,
    OP_MOD = 0x100,
    OP_MOVE = 0x140,
    OP_CMP = 0x180,
    OP_NEG = 0x1C0,
    OP_ABS = 0x200,
    OP_ADDI = 0x240,
    OP_SUBI = 0x248,
    OP_MULI = 0x250,
    OP_DIVI = 0x258,
    OP_MODI = 0x260,
    OP_LOADI = 0x268,
    OP_CMPI = 0x270,
    OP_SEQ = 0x280,
    OP_SNE = 0x288,
    OP_SLT = 0x290,
    OP_SLE = 0x298,
    OP_SGT = 0x2A0,
    OP_SGE = 0x2A8,
    OP_TEQ = 0x2B0,
    OP_TNE = 0x2B8,
    OP_LOAD = 0x2C0,
    OP_STORE = 0x300,
    OP_BEQ = 0x340,
    OP_BNE = 0x348,
    OP_BLT = 0x350,
    OP_BLE = 0x358,
    OP_BGT = 0x360,
    OP_BGE = 0x368,
    OP_XEQ = 0x380,
    OP_XNE = 0x388,
    OP_XLT = 0x390,
    OP_XLE = 0x398,
    OP_XGT = 0x3A0,
    OP_XGE = 0x3A8,
    OP_XDZ = 0x3B0,
    OP_JSR = 0x3C0,
    OP_JMP = 0x3C1,
    OP_RTS = 0x3C2,
    OP_CALL = 0x3C3,
    OP_SYS1 = 0x3C4,
    OP_SYS2 = 0x3C5,
    OP_TRAP = 0x3C6,
    OP_TRAPS = 0x3C7,
    OP_GROW = 0x3C8,
    OP_PUSH = 0x3C9,
    OP_POP = 0x3CA,
    OP_NOP = 0x3FF,
};

constexpr unsigned FRAME_SLOT_BIT = 0x8;  // in load and store: a slot of the frame, not a global

inline constexpr uint32_t Make_Word(unsigned operation, unsigned operand)
{
    return (operand << 12) | (operation & 0xFFF);
}
inline constexpr unsigned Register_Pair(unsigned operation, unsigned a, unsigned b)
{
    return operation | (a << 3) | b;
}

// The internal functions: a pointer to the arguments (x, y, z, then the parameters) and the running
// wrapper's index.
using Trap_Function = double (*)(double* arguments, unsigned function);
// The special functions of pigment, transform and spline functions also get the absolute stack index of
// the frame; they write their results with QVXFPU_SetLocal.
using Special_Trap_Function = void (*)(double* arguments, unsigned function, unsigned frame_base);

struct Trap_Row
{
    Trap_Function fn;
    unsigned int parameter_cnt;
};
struct Special_Trap_Row
{
    Special_Trap_Function fn;
    unsigned int parameter_cnt;
};

extern const Trap_Row QVXFPU_TrapTable[];
extern const unsigned QVXFPU_TrapTableSize;
extern const Special_Trap_Row QVXFPU_TrapSTable[];
extern const unsigned QVXFPU_TrapSTableSize;

// For the special functions: stores a result at an absolute slot of the current context's stack.
void QVXFPU_SetFrameValue(unsigned absolute, double value);
