// The counting allocator, called directly: its figures only show in the statistics of a rendered frame.
#include "foundation/qvx_mem.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// Allocates, resizes and frees blocks through the counting calls and compares the totals with sums
// worked out by hand. The totals belong to the whole process, so a test resets them while it holds
// no block, or measures from a starting value. A block is booked as its requested size plus 8
// bytes, and freeing takes the same amount off. Fatal paths run as death tests, which check the
// exit code and the message.
constexpr size_t HUGE_SIZE = std::numeric_limits<size_t>::max();

}  // namespace

TEST(Memory, BlocksAreAccountedWithTheClassicHeader)
{
    mem_stats_init();
    void* small = qvx_malloc(10, __FILE__, __LINE__, "small");
    EXPECT_EQ(mem_stats_smallest_alloc(), 18u);
    EXPECT_EQ(mem_stats_current_mem_usage(), 18u);
    qvx_free(small, __FILE__, __LINE__);

    mem_stats_init();
    void* big = qvx_malloc(100000, __FILE__, __LINE__, "big");
    EXPECT_EQ(mem_stats_smallest_alloc(), 65535u);  // the start value is never raised
    EXPECT_EQ(mem_stats_largest_alloc(), 100008u);

    char* text = qvx_strdup("seven");
    // The copy needs 5 characters and a terminator, so it adds 6 + 8 = 14 bytes to the big block
    // still held.
    EXPECT_EQ(mem_stats_current_mem_usage(), 100008u + 6 + 8);
    EXPECT_STREQ(text, "seven");

    qvx_free(big, __FILE__, __LINE__);
    qvx_free(text, __FILE__, __LINE__);
    mem_stats_init();
    void* a = qvx_calloc(4, 25, __FILE__, __LINE__, "a");
    void* b = qvx_malloc(50, __FILE__, __LINE__, "b");
    qvx_free(a, __FILE__, __LINE__);
    qvx_free(b, __FILE__, __LINE__);
    EXPECT_EQ(mem_stats_current_mem_usage(), 0u);
    // Both blocks were held at once: 4 * 25 + 8 = 108 and 50 + 8 = 58, a peak of 166.
    EXPECT_EQ(mem_stats_largest_mem_usage(), 108u + 58u);  // the peak stays
}

TEST(Memory, BlocksAreAlignedForAnyType)
{
    std::vector<void*> blocks;
    for (size_t size : {1, 3, 8, 17, 100})
        blocks.push_back(qvx_malloc(size, __FILE__, __LINE__, "aligned"));
    blocks.push_back(qvx_calloc(3, 7, __FILE__, __LINE__, "aligned"));
    blocks.push_back(qvx_realloc(nullptr, 5, __FILE__, __LINE__, "aligned"));
    blocks.push_back(qvx_strdup("x"));
    for (void* block : blocks) {
        // The booked header is 8 bytes, yet the pointer must suit std::max_align_t, commonly 16.
        // Data placed 8 bytes behind a 16-byte boundary would fail here.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
        qvx_free(block, __FILE__, __LINE__);
    }
}

TEST(Memory, CallocZeroesAndReallocKeepsTheContents)
{
    auto* zeroed = static_cast<unsigned char*>(qvx_calloc(64, 3, __FILE__, __LINE__, "zeroed"));
    for (int i = 0; i < 192; i++)
        ASSERT_EQ(zeroed[i], 0) << i;
    qvx_free(zeroed, __FILE__, __LINE__);

    mem_stats_init();
    auto* block = static_cast<char*>(qvx_malloc(4, __FILE__, __LINE__, "grow"));
    std::memcpy(block, "abcd", 4);
    block = static_cast<char*>(qvx_realloc(block, 1000, __FILE__, __LINE__, "grow"));
    EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
    // The old 4 + 8 bytes must leave the total when the new 1000 + 8 enter it; booking both would
    // give 1020.
    EXPECT_EQ(mem_stats_current_mem_usage(), 1008u);
    block = static_cast<char*>(qvx_realloc(block, 2, __FILE__, __LINE__, "shrink"));
    EXPECT_EQ(std::memcmp(block, "ab", 2), 0);
    EXPECT_EQ(mem_stats_current_mem_usage(), 10u);

    EXPECT_EQ(qvx_realloc(block, 0, __FILE__, __LINE__, "gone"), nullptr);  // frees
    EXPECT_EQ(mem_stats_current_mem_usage(), 0u);
    EXPECT_EQ(qvx_realloc(nullptr, 0, __FILE__, __LINE__, "nothing"), nullptr);  // no error
}

TEST(Memory, MemmoveHandlesOverlapBothWays)
{
    const std::string start = "0123456789abcdefghij";
    const struct
    {
        size_t destination;
        size_t source;
        size_t count;
    } cases[] = {{3, 0, 12}, {0, 3, 12}, {1, 0, 19}, {0, 1, 19}, {5, 5, 10}, {10, 0, 5}};
    for (const auto& c : cases) {
        std::string text = start;
        std::string expected = start;
        const std::string copied = start.substr(c.source, c.count);
        // Built from a separate copy of the source range, so overlap cannot disturb it. For {3, 0,
        // 12} the result is 012, 0123456789ab, fghij; a plain forward copy would overwrite byte 3
        // before reading it and repeat 012.
        expected.replace(c.destination, c.count, copied);
        EXPECT_EQ(qvx_memmove(text.data() + c.destination, text.data() + c.source, c.count),
                  text.data() + c.destination);
        EXPECT_EQ(text, expected) << c.destination << " <- " << c.source;
    }
}

TEST(Memory, TypedHelpersCountTheirBlocks)
{
    struct Record
    {
        int value;
        double other;
    };
    const uint64_t before = mem_stats_current_mem_usage();
    Record* record = New_Counted<Record>("record");
    EXPECT_EQ(record->value, 0);
    EXPECT_EQ(record->other, 0.0);
    {
        std::vector<int, Counting_Allocator<int>> numbers(100, 7);
        // Two blocks are live, each with its own 8 bytes: the record and the vector's 100 ints,
        // 400 bytes where an int has 4.
        EXPECT_EQ(mem_stats_current_mem_usage(), before + sizeof(Record) + 8 + 400 + 8);
    }
    Delete_Counted(record);
    EXPECT_EQ(mem_stats_current_mem_usage(), before);
}

TEST(MemoryDeathTest, MisuseAndExhaustionAreFatal)
{
    EXPECT_EXIT(qvx_malloc(0, "scene.cpp", 7, "nothing"), ::testing::ExitedWithCode(1),
                "Attempt to malloc zero size block \\(File: scene\\.cpp Line: 7\\)\\.");
    EXPECT_EXIT(qvx_calloc(0, 8, "scene.cpp", 8, "nothing"), ::testing::ExitedWithCode(1),
                "Attempt to calloc zero size block \\(File: scene\\.cpp Line: 8\\)\\.");
    // Unlike std::free, this call does not accept a null pointer, so callers have to test for it
    // first.
    EXPECT_EXIT(qvx_free(nullptr, "scene.cpp", 9), ::testing::ExitedWithCode(1),
                "Attempt to free NULL pointer \\(File: scene\\.cpp Line: 9\\)\\.");

    // Sizes whose header or product would wrap are exhaustion, never a short block.
    const struct
    {
        size_t count;
        size_t size;
    } overflows[] = {{1, HUGE_SIZE}, {1, HUGE_SIZE - 4}, {HUGE_SIZE / 2 + 1, 2}, {size_t{1} << 33, size_t{1} << 33}};
    // With a 64-bit size_t, HUGE_SIZE - 4 plus the 8-byte header would wrap to 3, and the last two
    // products would both wrap to 0.
    for (const auto& [count, size] : overflows) {
        EXPECT_EXIT(qvx_calloc(count, size, __FILE__, __LINE__, "light_group_light"), ::testing::ExitedWithCode(1),
                    "Out of memory\\.  Cannot allocate [0-9]+ bytes for light_group_light\\.")
            << count << " x " << size;
    }
    EXPECT_EXIT(qvx_malloc(HUGE_SIZE, __FILE__, __LINE__, "pixels"), ::testing::ExitedWithCode(1),
                "Out of memory\\.  Cannot allocate 9223372036854775807 bytes for pixels\\.");
    // The failing realloc runs in the child process of the death test, so this process still holds
    // the block and frees it below.
    void* block = qvx_malloc(8, __FILE__, __LINE__, "grown");
    EXPECT_EXIT(qvx_realloc(block, HUGE_SIZE - 1, __FILE__, __LINE__, "grown"), ::testing::ExitedWithCode(1),
                "Out of memory\\.  Cannot allocate [0-9]+ bytes for grown\\.");
    qvx_free(block, __FILE__, __LINE__);
}
