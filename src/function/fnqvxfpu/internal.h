// What the two halves of the function machine share: the decoded form of a program and the stack growth.
// Nothing outside src/function/fnqvxfpu uses it.
#pragma once

#include <cstddef>

#include "function/fnqvxfpu.h"

struct Decoded_Instruction
{
    void* label;  // the code of the word's operation
    unsigned operand;
};

// Grows a context's stack to hold at least `size` doubles; new slots are 0.
void Grow_Stack(FPUContext_Struct* context, size_t size, const char* what);
[[noreturn]] void Unknown_Function();
