// The scratch pools of the lighting code. Shading recurses (reflected, refracted and shadow rays shade further
// hits), and each nested level needs its own texture, weight and tested-light lists; the pools keep one set
// per level, made at the start of a frame and doubled when recursion goes deeper, so nothing is allocated
// per hit. The per-layer scratch records of a texture are recycled through a free list.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "parser/frame.h"
#include "render/lightgrp.h"
#include "render/lighting.h"

int LightingPoolIndex = -1;
int MaxLightPoolDepth = 0;
Light_Tested_Struct** LightListPool = nullptr;
Texture_Struct*** TextureListPool = nullptr;
double** WeightListPool = nullptr;

namespace {

constexpr int INITIAL_LIGHT_POOL_DEPTH = 20;
constexpr int INITIAL_TEXTURE_LIST_SIZE = 16;
constexpr int MAX_TEXTURE_LIST_SIZE = 1073741822;

constexpr const char* WEIGHT_LABEL = "Weight list stack";
constexpr const char* TEXTURE_LABEL = "Texture list stack";
constexpr const char* LIGHT_LABEL = "Light list stack";

// Entries of every level's tested-light list, fixed for the frame: every global light, then the longest
// chain of local lights of any object.
size_t Light_List_Length = 1;

// Texture and weight lists replaced by longer ones. A shading level further out may still hold its old
// list while a nested level grows them all, so the old lists stay readable until the frame ends.
void** Retired_Lists = nullptr;
size_t Retired_Count = 0;
size_t Retired_Capacity = 0;

// Every scratch record made this frame, newest first through Previous, and the free ones among them, last
// freed first through Next. A record in use is on the first chain only, so that the end of the frame frees
// it however its layer loop ended.
ComTexData_Struct* ComputeTextureRecords = nullptr;
ComTexData_Struct* ComputeTextureFreePool = nullptr;

size_t Checked_Product(size_t count, size_t size, const char* what)
{
    if (size != 0 && count > SIZE_MAX / size)
        MAError(what, SIZE_MAX);
    return count * size;
}

// Zeroed, so that no entry is read before a shading level has written it.
template <class T> T* Allocate_List(size_t count, const char* what)
{
    return New_Counted_Array<T>(count, what);
}

void Retire_List(void* list)
{
    if (Retired_Count == Retired_Capacity) {
        const size_t capacity = Retired_Capacity == 0 ? 32 : Retired_Capacity * 2;
        Retired_Lists = static_cast<void**>(qvx_realloc(
            Retired_Lists, Checked_Product(capacity, sizeof(void*), TEXTURE_LABEL), __FILE__, __LINE__, TEXTURE_LABEL));
        Retired_Capacity = capacity;
    }
    Retired_Lists[Retired_Count++] = list;
}

void Free_Retired_Lists()
{
    for (size_t i = 0; i < Retired_Count; i++)
        qvx_free(Retired_Lists[i], __FILE__, __LINE__);
    if (Retired_Lists != nullptr)
        qvx_free(Retired_Lists, __FILE__, __LINE__);
    Retired_Lists = nullptr;
    Retired_Count = Retired_Capacity = 0;
}

void Create_Level(int level)
{
    const auto size = static_cast<size_t>(Number_Of_Textures_And_Weights);
    WeightListPool[level] = Allocate_List<double>(size, WEIGHT_LABEL);
    TextureListPool[level] = Allocate_List<Texture_Struct*>(size, TEXTURE_LABEL);
    LightListPool[level] = Allocate_List<Light_Tested_Struct>(Light_List_Length, LIGHT_LABEL);
}

// The level arrays grow to depth entries; the lists of existing levels do not move.
void Grow_Level_Arrays(int depth)
{
    const auto count = static_cast<size_t>(depth);
    WeightListPool = static_cast<double**>(qvx_realloc(
        WeightListPool, Checked_Product(count, sizeof(double*), WEIGHT_LABEL), __FILE__, __LINE__, WEIGHT_LABEL));
    TextureListPool = static_cast<Texture_Struct***>(
        qvx_realloc(TextureListPool, Checked_Product(count, sizeof(Texture_Struct**), TEXTURE_LABEL), __FILE__,
                    __LINE__, TEXTURE_LABEL));
    LightListPool = static_cast<Light_Tested_Struct**>(
        qvx_realloc(LightListPool, Checked_Product(count, sizeof(Light_Tested_Struct*), LIGHT_LABEL), __FILE__,
                    __LINE__, LIGHT_LABEL));
}

void InitMallocPools()
{
    const int64_t lights = int64_t{Frame.Number_Of_Light_Sources} + max_LLight_length;
    Light_List_Length = lights < 1 ? 1 : static_cast<size_t>(lights);

    Grow_Level_Arrays(INITIAL_LIGHT_POOL_DEPTH);
    for (int level = 0; level < INITIAL_LIGHT_POOL_DEPTH; level++)
        Create_Level(level);
    MaxLightPoolDepth = INITIAL_LIGHT_POOL_DEPTH;
    LightingPoolIndex = -1;
}

void DeInitMallocPools()
{
    for (int level = 0; level < MaxLightPoolDepth; level++) {
        qvx_free(WeightListPool[level], __FILE__, __LINE__);
        qvx_free(TextureListPool[level], __FILE__, __LINE__);
        qvx_free(LightListPool[level], __FILE__, __LINE__);
    }
    for (void** pool : {reinterpret_cast<void**>(&WeightListPool), reinterpret_cast<void**>(&TextureListPool),
                        reinterpret_cast<void**>(&LightListPool)}) {
        if (*pool != nullptr)
            qvx_free(*pool, __FILE__, __LINE__);
        *pool = nullptr;
    }
    Free_Retired_Lists();
    MaxLightPoolDepth = 0;
    LightingPoolIndex = -1;
}

void InitComTexDataPool()
{
    ComputeTextureRecords = nullptr;
    ComputeTextureFreePool = nullptr;
}

void FreeComTexDataPool()
{
    while (ComputeTextureRecords != nullptr) {
        ComTexData_Struct* older = ComputeTextureRecords->Previous;
        Delete_Counted(ComputeTextureRecords);
        ComputeTextureRecords = older;
    }
    ComputeTextureFreePool = nullptr;
}

}  // namespace

void Initialize_Lighting_Code()
{
    Deinitialize_Lighting_Code();  // a frame that ended without its release leaves nothing behind

    Light_List = nullptr;
    Texture_List = nullptr;
    Weight_List = nullptr;
    Number_Of_Textures_And_Weights = INITIAL_TEXTURE_LIST_SIZE;

    InitMallocPools();
    InitComTexDataPool();

    LightingPoolIndex = 0;
    Light_List = LightListPool[0];
    Texture_List = TextureListPool[0];
    Weight_List = WeightListPool[0];
    disp_elem = 0;
}

void Deinitialize_Lighting_Code()
{
    DeInitMallocPools();
    FreeComTexDataPool();
    disp_elem = 0;
    Light_List = nullptr;
    Texture_List = nullptr;
    Weight_List = nullptr;
}

void Reinitialize_Lighting_Code(int count, Texture_Struct*** textures, double** weights)
{
    if (count > MAX_TEXTURE_LIST_SIZE)
        Error("Too many entries in texture and weight lists.");
    if (count <= Number_Of_Textures_And_Weights)
        return;

    // Every level's texture and weight lists grow together, their contents kept; the tested-light lists
    // keep their size, which the light counts fix for the frame.
    const auto old_size = static_cast<size_t>(Number_Of_Textures_And_Weights);
    const auto new_size = static_cast<size_t>(count);
    for (int level = 0; level < MaxLightPoolDepth; level++) {
        auto* new_weights = Allocate_List<double>(new_size, WEIGHT_LABEL);
        auto* new_textures = Allocate_List<Texture_Struct*>(new_size, TEXTURE_LABEL);
        std::memcpy(new_weights, WeightListPool[level], old_size * sizeof(double));
        std::memcpy(new_textures, TextureListPool[level], old_size * sizeof(Texture_Struct*));
        Retire_List(WeightListPool[level]);
        Retire_List(TextureListPool[level]);
        WeightListPool[level] = new_weights;
        TextureListPool[level] = new_textures;
    }
    Number_Of_Textures_And_Weights = count;

    if (LightingPoolIndex >= 0 && LightingPoolIndex < MaxLightPoolDepth) {
        Texture_List = TextureListPool[LightingPoolIndex];
        Weight_List = WeightListPool[LightingPoolIndex];
    }
    if (textures != nullptr)
        *textures = Texture_List;
    if (weights != nullptr)
        *weights = Weight_List;
}

void ResizeLightMallocPools(int depth)
{
    if (depth <= MaxLightPoolDepth)
        return;
    Grow_Level_Arrays(depth);
    for (int level = MaxLightPoolDepth; level < depth; level++)
        Create_Level(level);
    MaxLightPoolDepth = depth;
}

[[gnu::noinline]] ComTexData_Struct* NewComTexData()
{
    ComTexData_Struct* record = ComputeTextureFreePool;
    if (record != nullptr) {
        ComputeTextureFreePool = record->Next;
        return record;
    }
    record = New_Counted<ComTexData_Struct>("compute texture data");
    record->Previous = ComputeTextureRecords;
    ComputeTextureRecords = record;
    return record;
}

void FreeComTexData(ComTexData_Struct* record)
{
    if (record == nullptr)
        return;
    record->Next = ComputeTextureFreePool;
    ComputeTextureFreePool = record;
}
