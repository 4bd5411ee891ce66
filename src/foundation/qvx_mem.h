// The counting allocator: every block of scene, renderer and parser memory goes through here, so that the
// statistics can show the smallest and largest request and the highest use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "foundation/source_place.h"

struct Mem_Stats_Struct
{
    uint64_t Smallest_Alloc;
    uint64_t Largest_Alloc;
    uint64_t Current_Usage;
    uint64_t Peak_Usage;
};

void* qvx_malloc(size_t size, const char* file, int line, const char* what);
void* qvx_calloc(size_t count, size_t size, const char* file, int line, const char* what);
void* qvx_realloc(void* block, size_t size, const char* file, int line, const char* what);
void qvx_free(void* block, const char* file, int line);
char* qvx_strdup(const char* text);
void* qvx_memmove(void* destination, const void* source, size_t count);

// The fatal "Out of memory." error; size is the request without the block header.
[[noreturn]] void MAError(const char* what, size_t size);
// The same error, before anything is taken, for a request of this many bytes in all that the process can
// never be given: more than the machine's memory and swap together, or than its address-space or data limit.
void Check_Memory_Request(size_t bytes, const char* what);

void mem_init();
void mem_release_all();
void mem_mark();
void mem_release();

void mem_stats_init();
uint64_t mem_stats_smallest_alloc();
uint64_t mem_stats_largest_alloc();
uint64_t mem_stats_current_mem_usage();
uint64_t mem_stats_largest_mem_usage();

// Typed helpers. New_Counted gives a value-initialised object (records start zeroed); Delete_Counted runs
// its destructor and gives the block back. Both name the caller's source position in error messages.
template <class T>
T* New_Counted(const char* what, Source_Place where = Source_Place::current())
{
    void* block = qvx_malloc(sizeof(T), where.file_name(), static_cast<int>(where.line()), what);
    return new (block) T();
}

template <class T>
void Delete_Counted(T* object, Source_Place where = Source_Place::current())
{
    if (object == nullptr)
        return;
    object->~T();
    qvx_free(object, where.file_name(), static_cast<int>(where.line()));
}

// A zeroed array of trivially constructible elements; freed with qvx_free or Free_Counted_Array.
template <class T>
T* New_Counted_Array(size_t count, const char* what, Source_Place where = Source_Place::current())
{
    return static_cast<T*>(qvx_calloc(count, sizeof(T), where.file_name(), static_cast<int>(where.line()), what));
}

template <class T>
void Free_Counted_Array(T* array, Source_Place where = Source_Place::current())
{
    if (array != nullptr)
        qvx_free(array, where.file_name(), static_cast<int>(where.line()));
}

// std::vector<T, Counting_Allocator<T>> keeps its elements in counted memory.
template <class T>
struct Counting_Allocator
{
    using value_type = T;

    Counting_Allocator() = default;
    template <class U>
    Counting_Allocator(const Counting_Allocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count > std::numeric_limits<size_t>::max() / sizeof(T))
            MAError("vector", std::numeric_limits<size_t>::max());
        return static_cast<T*>(qvx_malloc(count * sizeof(T), __FILE__, __LINE__, "vector"));
    }
    void deallocate(T* block, size_t) noexcept { qvx_free(block, __FILE__, __LINE__); }

    template <class U>
    bool operator==(const Counting_Allocator<U>&) const noexcept
    {
        return true;
    }
};
