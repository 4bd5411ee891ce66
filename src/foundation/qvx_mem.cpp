// The counting allocator. Each block carries a header that records its size, so that freeing needs no size
// from the caller and the running totals stay exact.
#include "foundation/qvx_mem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/sysinfo.h>

#include "foundation/userio.h"

namespace {

// The header keeps the caller's memory aligned for any type, but each block is accounted as if it were
// the classic 8 bytes, so that the statistics report keeps its figures: 10 bytes requested count as 18.
constexpr size_t HEADER_SIZE = alignof(std::max_align_t);
constexpr size_t ACCOUNTED_HEADER = 8;
constexpr uint64_t SMALLEST_START = 65535;

struct Block_Header
{
    size_t Accounted_Size;  // request + ACCOUNTED_HEADER
};
static_assert(sizeof(Block_Header) <= HEADER_SIZE);

Mem_Stats_Struct mem_stats = {SMALLEST_START, 0, 0, 0};

// Kept aside from the start and given back when an allocation fails, so that the error can still be
// written and the run shut down when memory is exhausted. Not counted: the statistics show the scene's.
constexpr size_t RESERVE_SIZE = size_t{1} << 20;
void* Reserve = std::malloc(RESERVE_SIZE);

void mem_stats_alloc(uint64_t size)
{
    constexpr uint64_t TOP_BIT = uint64_t{1} << 63;
    if ((mem_stats.Smallest_Alloc & TOP_BIT) != 0 || size < mem_stats.Smallest_Alloc)
        mem_stats.Smallest_Alloc = size;
    if (size > mem_stats.Largest_Alloc)
        mem_stats.Largest_Alloc = size;
    mem_stats.Current_Usage += size;
    if (mem_stats.Current_Usage > mem_stats.Peak_Usage)
        mem_stats.Peak_Usage = mem_stats.Current_Usage;
}

void mem_stats_free(uint64_t size)
{
    mem_stats.Current_Usage -= size;
}

Block_Header* Header_Of(void* block)
{
    return reinterpret_cast<Block_Header*>(static_cast<char*>(block) - HEADER_SIZE);
}

void* Caller_Part(void* raw)
{
    return static_cast<char*>(raw) + HEADER_SIZE;
}

// The full size to ask the C library for; a request so large that the header would wrap is exhaustion.
size_t Raw_Size(size_t size, const char* what)
{
    if (size > std::numeric_limits<size_t>::max() - HEADER_SIZE)
        MAError(what, size);
    return size + HEADER_SIZE;
}

void* Account_New_Block(void* raw, size_t size)
{
    auto* header = static_cast<Block_Header*>(raw);
    header->Accounted_Size = size + ACCOUNTED_HEADER;
    mem_stats_alloc(header->Accounted_Size);
    return Caller_Part(raw);
}

}  // namespace

// A request beyond the range of the message's number is shown as the largest one it can show.
void MAError(const char* what, size_t size)
{
    constexpr size_t LARGEST_SHOWN = static_cast<size_t>(std::numeric_limits<long>::max());
    std::free(Reserve);
    Reserve = nullptr;
    Error("Out of memory.  Cannot allocate %ld bytes for %s.", static_cast<long>(std::min(size, LARGEST_SHOWN)),
          what != nullptr ? what : "");
}

void Check_Memory_Request(size_t bytes, const char* what)
{
    uint64_t most = std::numeric_limits<uint64_t>::max();
    struct sysinfo machine = {};
    if (sysinfo(&machine) == 0)
        most = (uint64_t{machine.totalram} + machine.totalswap) * std::max(machine.mem_unit, 1u);
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit = {};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            most = std::min<uint64_t>(most, limit.rlim_cur);
    }
    if (bytes > most)
        MAError(what, bytes);
}

void* qvx_malloc(size_t size, const char* file, int line, const char* what)
{
    if (size == 0)
        Error("Attempt to malloc zero size block (File: %s Line: %d).", file, line);

    void* raw = std::malloc(Raw_Size(size, what));
    if (raw == nullptr)
        MAError(what, size);
    return Account_New_Block(raw, size);
}

void* qvx_calloc(size_t count, size_t size, const char* file, int line, const char* what)
{
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total))
        MAError(what, std::numeric_limits<size_t>::max());
    if (total == 0)
        Error("Attempt to calloc zero size block (File: %s Line: %d).", file, line);

    void* raw = std::calloc(1, Raw_Size(total, what));
    if (raw == nullptr)
        MAError(what, total);
    return Account_New_Block(raw, total);
}

void* qvx_realloc(void* block, size_t size, const char* file, int line, const char* what)
{
    if (size == 0) {
        if (block != nullptr)
            qvx_free(block, file, line);
        return nullptr;
    }
    if (block == nullptr)
        return qvx_malloc(size, file, line, what);

    const size_t old_size = Header_Of(block)->Accounted_Size;
    void* raw = std::realloc(Header_Of(block), Raw_Size(size, what));
    if (raw == nullptr)
        MAError(what, size);
    mem_stats_free(old_size);
    return Account_New_Block(raw, size);
}

void qvx_free(void* block, const char* file, int line)
{
    if (block == nullptr)
        Error("Attempt to free NULL pointer (File: %s Line: %d).", file, line);

    Block_Header* header = Header_Of(block);
    mem_stats_free(header->Accounted_Size);
    std::free(header);
}

char* qvx_strdup(const char* text)
{
    const size_t length = std::strlen(text) + 1;
    void* raw = std::malloc(Raw_Size(length, text));
    if (raw == nullptr)
        MAError(text, length);
    return static_cast<char*>(std::memcpy(Account_New_Block(raw, length), text, length));
}

void* qvx_memmove(void* destination, const void* source, size_t count)
{
    return std::memmove(destination, source, count);
}

void mem_stats_init()
{
    mem_stats = {SMALLEST_START, 0, 0, 0};
}

void mem_init()
{
    mem_stats_init();
}

void mem_release_all()
{
    mem_stats_init();
}

void mem_mark()
{
}

void mem_release()
{
}

uint64_t mem_stats_smallest_alloc()
{
    return mem_stats.Smallest_Alloc;
}

uint64_t mem_stats_largest_alloc()
{
    return mem_stats.Largest_Alloc;
}

uint64_t mem_stats_current_mem_usage()
{
    return mem_stats.Current_Usage;
}

uint64_t mem_stats_largest_mem_usage()
{
    return mem_stats.Peak_Usage;
}
