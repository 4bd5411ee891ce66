// What the files of the compiler share: the registers' uses, the program limits and small helpers.
// Nothing outside src/function/fncode uses it.
#pragma once

#include <cstring>

#include "foundation/qvx_mem.h"
#include "function/fncode.h"

namespace fncode {

constexpr unsigned INITIAL_PROGRAM_SIZE = 256;
constexpr unsigned MAX_PROGRAM_SIZE = 1048575;  // words; more than one less is "Function too complex!"

// Registers with a fixed use.
constexpr unsigned R0 = 0;  // the operand just compiled, the result
constexpr unsigned R1 = 1;  // the second operand of a two-argument routine
constexpr unsigned R_X = 2, R_Y = 3, R_Z = 4;
constexpr unsigned R_ACC = 5;  // the accumulator of the chain
constexpr unsigned R_SAVE1 = 6, R_SAVE2 = 7;

constexpr double GRAY_RED = 0.297, GRAY_GREEN = 0.589, GRAY_BLUE = 0.114;
constexpr double HF_SCALE = 0.996093;  // exactly this: heights made with it depend on it

inline char* Duplicate(const char* text, const char* what)
{
    const size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(qvx_malloc(length, __FILE__, __LINE__, what));
    std::memcpy(copy, text, length);
    return copy;
}

inline void Free_Text(char*& text)
{
    if (text != nullptr)
        qvx_free(text, __FILE__, __LINE__);
    text = nullptr;
}

inline int Count_Siblings(const ExprNodeStruct* node)
{
    int count = 0;
    for (; node != nullptr; node = node->Next)
        count++;
    return count;
}

inline bool Is_Constant_Leaf(const ExprNodeStruct* node)
{
    return node != nullptr && node->Op == EXPR_OP_CONSTANT && node->Next == nullptr;
}

inline int Register_Of(const char* name)
{
    if (std::strcmp(name, "x") == 0 || std::strcmp(name, "u") == 0)
        return R_X;
    if (std::strcmp(name, "y") == 0 || std::strcmp(name, "v") == 0)
        return R_Y;
    if (std::strcmp(name, "z") == 0)
        return R_Z;
    return -1;
}

}  // namespace fncode
