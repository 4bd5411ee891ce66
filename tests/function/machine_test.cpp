// The registry and the machine, called directly with programs written here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/qvx_mem.h"
#include "function/fnqvxfpu.h"

namespace {

class Machine : public testing::Test
{
protected:
    void SetUp() override { QVXFPU_Init(); }
    void TearDown() override { QVXFPU_Terminate(); }
};

unsigned Add(const std::vector<uint32_t>& words, int parameters = 3)
{
    FunctionCode code{};
    code.Program = static_cast<uint32_t*>(qvx_malloc(words.size() * sizeof(uint32_t), __FILE__, __LINE__, "test"));
    for (size_t i = 0; i < words.size(); i++)
        code.Program[i] = words[i];
    code.Program_Size = static_cast<int>(words.size());
    code.Parameter_Count = static_cast<unsigned char>(parameters);
    code.Name = qvx_strdup("F");
    code.File_Name = qvx_strdup("scene.qvx");
    return QVXFPU_AddFunction(&code);
}

uint32_t R2(unsigned op, unsigned a, unsigned b)
{
    return Make_Word(Register_Pair(op, a, b), 0);
}

TEST_F(Machine, ConstantsAreShared)
{
    EXPECT_EQ(QVXFPU_AddConstant(0.0), 0u);
    EXPECT_EQ(QVXFPU_AddConstant(1.0), 1u);
    const unsigned k = QVXFPU_AddConstant(2.5);
    EXPECT_EQ(QVXFPU_AddConstant(2.5), k);
    EXPECT_EQ(k, 2u);
}

TEST_F(Machine, LocalsGrowTheStackAndReadZeroBeyondIt)
{
    EXPECT_EQ(QVXFPU_GetLocal(5000), 0.0);
    QVXFPU_SetLocal(1000, 7.0);
    EXPECT_EQ(QVXFPU_Current_Context->Double_Stack_Size, 1001u);
    EXPECT_EQ(QVXFPU_GetLocal(1000), 7.0);
}

TEST_F(Machine, InstructionsFollowTheirTable)
{
    const unsigned two = QVXFPU_AddConstant(2.0);
    const struct
    {
        std::vector<uint32_t> program;
        double expected;
    } cases[] = {
        {{Make_Word(OP_LOADI | 0, 1), Make_Word(OP_RTS, 0)}, 1.0},
        // cmp r0, r5 with r0 = 1 and r5 = 2: code 0, so slt gives 0 and sgt 1.
        {{Make_Word(OP_LOADI | 0, 1), Make_Word(OP_LOADI | 5, two), R2(OP_CMP, 0, 5), Make_Word(OP_SGT | 0, 0),
          Make_Word(OP_RTS, 0)},
         1.0},
        {{Make_Word(OP_LOADI | 0, 1), Make_Word(OP_LOADI | 5, two), R2(OP_CMP, 0, 5), Make_Word(OP_SLT | 0, 0),
          Make_Word(OP_RTS, 0)},
         0.0},
        // r5 starts as NaN: every comparison with it is unordered, code 1.
        {{Make_Word(OP_LOADI | 0, 1), R2(OP_CMP, 0, 5), Make_Word(OP_SEQ | 0, 0), Make_Word(OP_RTS, 0)}, 1.0},
        // Codes that select nothing, and a move of a register to itself, do nothing.
        {{Make_Word(OP_LOADI | 0, two), Make_Word(OP_NOP, 0), Make_Word(0x3FE, 9), Make_Word(0x2D0, 0),
          R2(OP_MOVE, 0, 0), Make_Word(OP_RTS, 0)},
         2.0},
        {{Make_Word(OP_LOADI | 1, two), Make_Word(OP_LOADI | 0, two), Make_Word(OP_SYS2, 0), Make_Word(OP_RTS, 0)},
         4.0},
        // A jump beyond the program ends the run.
        {{Make_Word(OP_LOADI | 0, two), Make_Word(OP_JMP, 500), Make_Word(OP_LOADI | 0, 1), Make_Word(OP_RTS, 0)}, 2.0},
        // A grow far beyond the stack, then a slot of it.
        {{Make_Word(OP_GROW, 5000), Make_Word(OP_LOADI | 3, two), Make_Word(OP_STORE | FRAME_SLOT_BIT | 3, 4999),
          Make_Word(OP_LOAD | FRAME_SLOT_BIT | 0, 4999), Make_Word(OP_RTS, 0)},
         2.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QVXFPU_RunDefault(Add(c.program)), c.expected);
}

TEST_F(Machine, ReleasingAFunctionReleasesWhatItCalls)
{
    const unsigned callee = Add({Make_Word(OP_LOADI | 0, 1), Make_Word(OP_RTS, 0)});
    QVXFPU_GetFunctionAndReference(callee);  // held by the caller's call instruction
    const unsigned caller = Add({Make_Word(OP_CALL, callee), Make_Word(OP_RTS, 0)});
    EXPECT_EQ(QVXFPU_RunDefault(caller), 1.0);
    EXPECT_EQ(QVXFPU_GetFunction(callee)->Reference_Count, 2);
    QVXFPU_RemoveFunction(callee);
    EXPECT_EQ(QVXFPU_GetFunction(callee)->Reference_Count, 1);
    QVXFPU_RemoveFunction(caller);
    // Both are free now; the registry shrank past them but keeps one entry.
    EXPECT_EQ(QVXFPU_FunctionCnt, 1u);
}

TEST_F(Machine, RunsStartAboveARunUnderWay)
{
    // What a nested run stores through the locals lands above the frames of the run under way.
    QVXFPU_Current_Context->Local_Base = 10;
    QVXFPU_SetLocal(0, 3.0);
    const unsigned f = Add({Make_Word(OP_GROW, 3), Make_Word(OP_LOAD | FRAME_SLOT_BIT | 0, 0), Make_Word(OP_RTS, 0)});
    EXPECT_EQ(QVXFPU_RunDefault(f), 3.0);
    EXPECT_EQ(QVXFPU_Current_Context->Double_Stack[10], 3.0);
    EXPECT_EQ(QVXFPU_Current_Context->Double_Stack[0], 0.0);
    QVXFPU_Current_Context->Local_Base = 0;
}

using MachineDeathTest = Machine;

TEST_F(MachineDeathTest, LimitsAreFatal)
{
    // A function that calls itself: 1023 nested calls run, the 1024th is fatal.
    const unsigned self = QVXFPU_FunctionCnt;
    const unsigned f = Add({Make_Word(OP_CALL, self), Make_Word(OP_RTS, 0)});
    EXPECT_EXIT(QVXFPU_RunDefault(f), testing::ExitedWithCode(1),
                "Maximum function evaluation recursion level reached.");
    const unsigned divide = Add({Make_Word(OP_LOADI | 0, 0), Make_Word(OP_XEQ | 0, 0), Make_Word(OP_RTS, 0)});
    EXPECT_EXIT(QVXFPU_RunDefault(divide), testing::ExitedWithCode(1),
                "Floating-point exception detected in function 'F'");
    const unsigned underflow = Add({Make_Word(OP_POP, 1), Make_Word(OP_RTS, 0)});
    EXPECT_EXIT(QVXFPU_RunDefault(underflow), testing::ExitedWithCode(1), "Function evaluation stack underflow.");
    EXPECT_EXIT(QVXFPU_GetFunction(99999), testing::ExitedWithCode(1), "Unknown user defined function.");
}

}  // namespace
