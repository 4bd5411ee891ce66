// The registry of one frame's compiled functions, the constant and global pools, and the evaluation
// contexts with their locals.
#include <algorithm>
#include <cstring>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "function/fnqvxfpu.h"
#include "function/fnqvxfpu/internal.h"

// Keeps the shared tables behind user functions: reference-counted entries, a constant pool
// without duplicates, a growing array of globals and a linked list of evaluation contexts. Callers
// address functions, constants and globals by index, because each of these tables can move when it
// is reallocated. QVXFPU_Init has to run first, since the local accessors use the current context
// without testing it for null. QVXFPU_Reset empties the tables but leaves a fresh context current,
// while QVXFPU_Terminate frees that one too.
double* QVXFPU_Globals = nullptr;
double* QVXFPU_Consts = nullptr;
unsigned QVXFPU_GlobalCnt = 0;
unsigned QVXFPU_ConstCnt = 0;
FunctionEntry* QVXFPU_Functions = nullptr;
unsigned QVXFPU_FunctionCnt = 0;
FPUContext_Struct* QVXFPU_Context_Root = nullptr;
FPUContext_Struct* QVXFPU_Current_Context = nullptr;

void FNCode_Delete(FunctionCode* code);

namespace {

void Free_Context(FPUContext_Struct* context)
{
    qvx_free(context->Double_Stack, __FILE__, __LINE__);
    qvx_free(context->Call_Stack, __FILE__, __LINE__);
    Delete_Counted(context);
}

void Free_Contexts()
{
    FPUContext_Struct* context = QVXFPU_Context_Root;
    while (context != nullptr) {
        // The link lives inside the block about to be freed, so it has to be read first.
        FPUContext_Struct* next = context->Next;
        Free_Context(context);
        context = next;
    }
    QVXFPU_Context_Root = nullptr;
    QVXFPU_Current_Context = nullptr;
}

void Release_Entry_Contents(FunctionEntry& entry)
{
    FNCode_Delete(&entry.Code);
    Free_Counted_Array(entry.Threaded);
    entry.Threaded = nullptr;
}

}  // namespace

// Only enlarges: old values are kept and the added slots are zeroed. The block may move, so a
// pointer into Double_Stack taken before the call is stale afterwards.
void Grow_Stack(FPUContext_Struct* context, size_t size, const char* what)
{
    if (size <= context->Double_Stack_Size)
        return;
    // Without this test the byte count below could wrap and yield a block far smaller than the
    // zeroing loop assumes.
    if (size > SIZE_MAX / sizeof(double))
        MAError(what, SIZE_MAX);
    context->Double_Stack =
        static_cast<double*>(qvx_realloc(context->Double_Stack, size * sizeof(double), __FILE__, __LINE__, what));
    for (size_t i = context->Double_Stack_Size; i < size; i++)
        context->Double_Stack[i] = 0.0;
    context->Double_Stack_Size = static_cast<unsigned>(size);
}

void Unknown_Function()
{
    Error("Unknown user defined function.");
}

// ---- Registry and pools ----

void QVXFPU_Init()
{
    QVXFPU_Globals = nullptr;
    QVXFPU_Consts = nullptr;
    QVXFPU_GlobalCnt = 0;
    QVXFPU_ConstCnt = 0;
    QVXFPU_Functions = nullptr;
    QVXFPU_FunctionCnt = 0;
    QVXFPU_Context_Root = nullptr;
    QVXFPU_Current_Context = QVXFPU_NewContext();
    QVXFPU_AddConstant(0.0);
    QVXFPU_AddConstant(1.0);
}

void QVXFPU_Terminate()
{
    QVXFPU_Reset();
    // The reset has just made a new context, so the list must be freed once more.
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
    // Entries are released whatever their count, without following OP_CALL operands, because the
    // callees sit in the same table and the loop reaches them too. An entry at count 0 has already
    // given up its code and must not be released twice.
    for (unsigned i = 0; i < QVXFPU_FunctionCnt; i++) {
        if (QVXFPU_Functions[i].Reference_Count != 0) {
            Release_Entry_Contents(QVXFPU_Functions[i]);
            QVXFPU_Functions[i].Reference_Count = 0;
        }
    }
    if (QVXFPU_Functions != nullptr)
        qvx_free(QVXFPU_Functions, __FILE__, __LINE__);
    QVXFPU_Functions = nullptr;
    QVXFPU_FunctionCnt = 0;
    Free_Contexts();
    QVXFPU_Current_Context = QVXFPU_NewContext();
}

unsigned QVXFPU_AddConstant(double value)
{
    // Comparing bytes keeps 0.0 and -0.0 apart, which == would merge, and lets a NaN match an
    // identical one.
    for (unsigned i = 0; i < QVXFPU_ConstCnt; i++)
        if (std::memcmp(&QVXFPU_Consts[i], &value, sizeof(double)) == 0)
            return i;
    if (QVXFPU_ConstCnt >= MAX_FUNCTION_INDEX)
        Error("More than %d constants in all functions are not supported.", static_cast<int>(MAX_FUNCTION_INDEX));
    QVXFPU_Consts = static_cast<double*>(
        qvx_realloc(QVXFPU_Consts, (QVXFPU_ConstCnt + 1) * sizeof(double), __FILE__, __LINE__, "fn: constant floats"));
    QVXFPU_Consts[QVXFPU_ConstCnt] = value;
    return QVXFPU_ConstCnt++;
}

unsigned QVXFPU_AddFunction(FunctionCode* code)
{
    unsigned index = QVXFPU_FunctionCnt;
    // Below the limit a new entry is always appended; free slots inside the table are searched for
    // only once it has reached full size.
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
    // A shallow copy: the entry takes over the program memory and later frees it, so the caller
    // must not delete that code itself.
    entry.Code = *code;
    entry.Reference_Count = 1;
    entry.Threaded = nullptr;
    return index;
}

void QVXFPU_RemoveFunction(unsigned index)
{
    if (QVXFPU_Functions == nullptr || index >= QVXFPU_FunctionCnt || QVXFPU_Functions[index].Reference_Count == 0)
        return;
    if (--QVXFPU_Functions[index].Reference_Count == 0) {
        // Works on a copy because the recursive calls below may shrink and reallocate the table,
        // which would leave a reference into it dangling.
        FunctionEntry entry = QVXFPU_Functions[index];
        // The low 12 bits of an instruction are the opcode and the rest its operand, for OP_CALL
        // the callee's index. The word (7 << 12) | OP_CALL thus drops one reference on function 7.
        for (int i = 0; i < entry.Code.Program_Size; i++)
            if ((entry.Code.Program[i] & 0xFFF) == OP_CALL)
                QVXFPU_RemoveFunction(entry.Code.Program[i] >> 12);
        Release_Entry_Contents(entry);
    }
    // Only the tail is trimmed, so the indices of live functions stay valid: counts 1, 0, 1, 0, 0
    // shrink the table from five entries to three. One entry is kept so that the reallocation
    // never asks for zero bytes.
    unsigned count = QVXFPU_FunctionCnt;
    while (count > 1 && QVXFPU_Functions[count - 1].Reference_Count == 0)
        count--;
    if (count != QVXFPU_FunctionCnt) {
        QVXFPU_FunctionCnt = count;
        QVXFPU_Functions = static_cast<FunctionEntry*>(
            qvx_realloc(QVXFPU_Functions, count * sizeof(FunctionEntry), __FILE__, __LINE__, "fn: FunctionEntry"));
    }
}

// The pointer holds only until the table is next reallocated, so keep the index rather than the
// pointer across additions and removals.
FunctionEntry* QVXFPU_GetFunction(unsigned index)
{
    if (index >= QVXFPU_FunctionCnt)
        Unknown_Function();
    return &QVXFPU_Functions[index];
}

// Each call must be balanced by one QVXFPU_RemoveFunction, or the entry stays alive until the next
// reset.
FunctionEntry* QVXFPU_GetFunctionAndReference(unsigned index)
{
    FunctionEntry* entry = QVXFPU_GetFunction(index);
    entry->Reference_Count++;
    return entry;
}

void QVXFPU_SetLocal(unsigned index, double value)
{
    FPUContext_Struct* context = QVXFPU_Current_Context;
    // Widened before the addition, so that a large index cannot wrap round to a low slot.
    const size_t slot = size_t{context->Local_Base} + index;
    if (slot >= context->Double_Stack_Size)
        Grow_Stack(context, std::max<size_t>(slot + 1, FPU_INITIAL_STACK_SIZE), "fn: stack");
    context->Double_Stack[slot] = value;
}

double QVXFPU_GetLocal(unsigned index)
{
    FPUContext_Struct* context = QVXFPU_Current_Context;
    const size_t slot = size_t{context->Local_Base} + index;
    // A slot beyond the stack reads as 0.0, just as it would after Grow_Stack had zeroed it, so
    // reading needs no growth.
    return slot < context->Double_Stack_Size ? context->Double_Stack[slot] : 0.0;
}

void QVXFPU_SetGlobal(unsigned index, double value)
{
    if (index >= QVXFPU_GlobalCnt) {
        QVXFPU_Globals = static_cast<double*>(
            qvx_realloc(QVXFPU_Globals, (size_t{index} + 1) * sizeof(double), __FILE__, __LINE__, "fn: globals"));
        // Setting index 5 with a count of 2 zeroes slots 2 to 5 and raises the count to 6.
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

FPUContext_Struct* QVXFPU_NewContext()
{
    auto* context = New_Counted<FPUContext_Struct>("fn: context");
    context->Call_Stack = New_Counted_Array<FPU_Stack_Frame>(FPU_CALL_STACK_SIZE, "fn: pstack");
    context->Double_Stack = New_Counted_Array<double>(FPU_INITIAL_STACK_SIZE, "fn: dblstack");
    context->Double_Stack_Size = FPU_INITIAL_STACK_SIZE;
    // The list owns the context and Free_Contexts releases it. It does not become current until
    // someone installs it.
    context->Next = QVXFPU_Context_Root;
    QVXFPU_Context_Root = context;
    return context;
}

// Returns the context that was current, so the caller can put it back when done.
FPUContext_Struct* QVXFPU_SwitchContext(FPUContext_Struct* context)
{
    FPUContext_Struct* previous = QVXFPU_Current_Context;
    QVXFPU_Current_Context = context;
    return previous;
}
