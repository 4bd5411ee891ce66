// Stereo tracing and the stereo cache. The cache keeps, per eye, a table of cells (SC_subdiv per pixel
// along each axis) over a band of rows around the current one; a hit shaded for one eye is stored in the
// other eye's table at the cell where that eye will see it, and entries live for one image row.
#include "render/stereo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "foundation/statsqvx.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/frame.h"
#include "render/camera.h"
#include "render/lightgrp.h"
#include "render/lighting.h"
#include "render/photons.h"
#include "render/render.h"

double last_created_X = 0.0;
double last_created_Y = 0.0;
double last_h_scale_factor = 1.0;

namespace {

constexpr double NO_STEREO_BASE = 1e-10;  // a smaller base is a mono camera
constexpr int TABLE_COLUMNS = 2048;       // cells across one eye table
constexpr int SHIFT_FROM = 64;            // finished columns worth moving out of a full table
constexpr int POOL_STEP = 10;             // blocks a pool grows by

char User_Stereo_Trace = 1;
char User_Stereo_Cache = 1;
bool User_Options_Saved = false;

int Toggle_Flag = 1;

// ---- Disparity constants of the frame's camera ----
struct Deviation_Constants
{
    int type = CAMERA_PERSPECTIVE;
    Vector direction_unit, up_unit;
    double direction_length = 1.0;
    double base = 0.0;
    double pixel_scale = 1.0;  // Image_Width / |Right|
    double window = 0.0;       // window_adjust
};
Deviation_Constants Deviation;

// ---- The cache ----

// What one texture layer at a cached hit found: its colour and its normal, keyed by the layer's place.
struct StereoCache_local
{
    int Key;
    int Value;  // the pigment gave a colour
    Colour Layer_Colour;
    Vector Layer_Normal;
    StereoCache_local* Next;
};

struct StereoCache_entry
{
    istk_entry Hit;
    Colour Ambient;  // the radiosity of the hit
    Light_Tested_Struct* Tested_Lights;
    StereoCache_local* Local_Data;
    int Ambient_Valid;
    int Reuse_Count;
    // The photons gathered at the hit: a block of Max_Gather_Count pointers, then as many distances.
    int Saved_Gather_Count;  // -1: not gathered
    double Saved_Gather_Radius;
    photon_struct** Gathered_Photons;
    double* Gathered_Distances;
};

struct StereoCache_mainTab
{
    int First_Column = 0;
    int Keep_From = -1;
    int Columns_Used = 0;
    StereoCache_entry** Slots = nullptr;
};

// A free list of equal blocks; every block ever made is kept in all for the final release.
struct Pool
{
    size_t size = 0;
    std::vector<void*> free;
    std::vector<void*> all;

    void* Take()
    {
        if (free.empty())
            Grow();
        void* block = free.back();
        free.pop_back();
        return block;
    }
    void Give(void* block)
    {
        if (block != nullptr)
            free.push_back(block);
    }
    void Grow()
    {
        if (!free.empty())
            Error("Internal Error in StereoCache memory allocation routine\n");
        for (int i = 0; i < POOL_STEP; i++) {
            void* block = qvx_malloc(size, __FILE__, __LINE__, "SteroCached data");
            all.push_back(block);
            free.push_back(block);
        }
    }
    void Release()
    {
        for (void* block : all)
            qvx_free(block, __FILE__, __LINE__);
        all.clear();
        free.clear();
        free.shrink_to_fit();
        all.shrink_to_fit();
    }
};

int SC_subdiv = 1;
int SC_y_slots = 1;
int SC_line_start = 0;
int SC_segSize = 0;
int SC_range = 0;
// A tolerance of any size gives a range that an int holds; searches past the table stop at its edge anyway.
constexpr double MAX_SC_RANGE = 1 << 30;
double SC_reuse_bound = 0.0;
int SC_ll_records = 0;  // records of one cached light list

StereoCache_mainTab Tables[2];
Pool Entry_Pool;
Pool Light_List_Pool;
Pool Local_Pool;
Pool Photon_Pool;  // block size 0 while photons are off

enum Cache_Operation
{
    SC_NONE = 0,
    SC_REUSING = 1,
    SC_FEEDING = 2,
};
int SC_op = SC_NONE;
StereoCache_entry* SC_entry = nullptr;
// Where the next layer record of the hit is read or appended, and whether a read has gone astray.
StereoCache_local** SC_local_data_ptr = nullptr;
int SC_local_fetch_failed = 0;
bool Photons_Swapped = false;  // the gather state of the photon code is the entry's
// The cache's light list that a shading level holds in place of its own, and its own, while a camera
// ray's hit is shaded.
Light_Tested_Struct* Lent_Lights = nullptr;
Light_Tested_Struct* Own_Lights = nullptr;

void release_SC_entry(StereoCache_entry*& slot)
{
    if (slot == nullptr)
        return;
    Light_List_Pool.Give(slot->Tested_Lights);
    for (StereoCache_local* record = slot->Local_Data; record != nullptr;) {
        StereoCache_local* next = record->Next;
        Local_Pool.Give(record);
        record = next;
    }
    Photon_Pool.Give(slot->Gathered_Photons);
    Entry_Pool.Give(slot);
    slot = nullptr;
}

// The hooks of the layer loop serve only the camera ray's own hit, not the rays its shading sends out.
bool Caching_This_Hit()
{
    return SC_op != SC_NONE && Trace_Level <= 1;
}

void reset_SC_Tab(StereoCache_mainTab& table)
{
    table.First_Column = 0;
    table.Keep_From = -1;
    table.Columns_Used = 0;
    if (table.Slots != nullptr)
        for (int i = 0; i < SC_segSize; i++)
            release_SC_entry(table.Slots[i]);
}

// Moves finished columns out of a table: the first Keep_From columns go and the rest move down. The slots
// left behind are cleared, so that no entry is held twice.
void Shift_Table(StereoCache_mainTab& table)
{
    const int keep = table.Keep_From;
    if (keep < table.Columns_Used) {
        const int moved = keep * SC_y_slots;
        const int used = table.Columns_Used * SC_y_slots;
        for (int i = 0; i < moved; i++)
            release_SC_entry(table.Slots[i]);
        for (int i = moved; i < used; i++) {
            table.Slots[i - moved] = table.Slots[i];
            table.Slots[i] = nullptr;
        }
        table.Columns_Used -= keep;
    } else {
        for (int i = 0; i < table.Columns_Used * SC_y_slots; i++)
            release_SC_entry(table.Slots[i]);
        table.Columns_Used = 0;
    }
    table.First_Column += keep;
    table.Keep_From = 0;
}

void SC_pixel_done(int x)
{
    StereoCache_mainTab& table = Tables[Frame.Stereo_Eye];
    table.Keep_From = SC_subdiv * (x - 1) - SC_subdiv / 2 - table.First_Column;
}

int Floor_Cell(double value)
{
    return static_cast<int>(std::floor(value));
}

// The cached hit near the fresh one in the current eye's table, or null.
StereoCache_entry* Look_Up(const istk_entry& hit, int cx, int cy)
{
    const StereoCache_mainTab& table = Tables[Frame.Stereo_Eye];
    const long long range = SC_range;
    if (cx + range < 0 || cx - range >= table.Columns_Used || cy + range < 0 || cy - range >= SC_y_slots)
        return nullptr;
    double bound = SC_reuse_bound * (2.0 * range + 1.0);
    if (Frame.Camera->Type != CAMERA_ORTHOGRAPHIC)
        bound *= hit.Depth;
    // Beyond this many columns on either side every slot lies outside the table, so a wide range ends there.
    const long long slots = static_cast<long long>(SC_y_slots) * table.Columns_Used;
    const long long reach = table.Columns_Used + std::abs(static_cast<long long>(cx)) + std::abs(cy) / SC_y_slots + 2;
    const long long last_step = 2 * reach;
    for (long long step = 0; step <= 2 * range && step <= last_step; step++) {
        const long long k = (step % 2 == 1) ? (step + 1) / 2 : -(step / 2);  // 0, 1, -1, 2, -2, ...
        const long long slot = cy + (cx + k) * SC_y_slots;
        if (slot < 0 || slot >= slots)
            continue;
        StereoCache_entry* entry = table.Slots[slot];
        if (entry == nullptr)
            continue;
        Count(STAT_STEREO_HIT_VS_NEW_TESTS);
        if (Length(entry->Hit.Point - hit.Point) <= bound) {
            Count(STAT_STEREO_HIT_VS_NEW_SUCCEEDED);
            return entry;
        }
    }
    return nullptr;
}

// Stores a new entry for the fresh hit in the other eye's table; null when it has no place there.
StereoCache_entry* Feed(const Ray_Struct& ray, const istk_entry& hit, int cy)
{
    Count(STAT_STEREO_INT_FED_TESTS);
    StereoCache_mainTab& other = Tables[Frame.Stereo_Eye ^ 1];
    // The disparity of a point near the eye or far along an orthographic ray is no cell at all.
    const double position = std::floor((Stereo_Deviation(ray, hit.Depth) + last_created_X) * SC_subdiv + 0.5);
    if (!std::isfinite(position) || position < 0.0 || position > 1e9)
        return nullptr;
    int ox = static_cast<int>(position) - other.First_Column;
    if (ox < other.Keep_From || ox < 0 || cy < 0 || cy >= SC_y_slots)
        return nullptr;

    int need = (ox / SC_subdiv + 1) * SC_subdiv;
    if (need >= other.Columns_Used) {
        if (static_cast<long long>(SC_segSize) <= static_cast<long long>(need) * SC_y_slots &&
            other.Keep_From > SHIFT_FROM) {
            const int absolute = ox + other.First_Column;
            Shift_Table(other);
            ox = absolute - other.First_Column;
            need = (ox / SC_subdiv + 1) * SC_subdiv;
        }
        const int used = std::min(need + 1, SC_segSize / SC_y_slots);
        for (int i = other.Columns_Used * SC_y_slots; i < used * SC_y_slots; i++)
            other.Slots[i] = nullptr;
        if (used > other.Columns_Used)
            other.Columns_Used = used;
        if (other.Columns_Used <= need)
            return nullptr;
    }

    StereoCache_entry*& slot = other.Slots[SC_y_slots * ox + cy];
    if (slot != nullptr) {
        if (slot->Hit.Depth < hit.Depth)
            return nullptr;
        release_SC_entry(slot);
    }
    Count(STAT_STEREO_INT_FED_SUCCEEDED);
    auto* entry = static_cast<StereoCache_entry*>(Entry_Pool.Take());
    entry->Hit = hit;
    entry->Ambient = Colour();
    entry->Tested_Lights = nullptr;
    entry->Local_Data = nullptr;
    entry->Ambient_Valid = 0;
    entry->Reuse_Count = 0;
    entry->Saved_Gather_Count = -1;
    entry->Saved_Gather_Radius = 0.0;
    entry->Gathered_Photons = nullptr;
    entry->Gathered_Distances = nullptr;
    slot = entry;
    return entry;
}

// A fatal error while a camera ray's hit is shaded leaves its shading level and the photon code holding
// the cache's blocks; they get their own back, so that the cache's blocks are freed by the cache alone.
void Return_Loans()
{
    if (Lent_Lights != nullptr)
        for (int level = 0; level < MaxLightPoolDepth; level++)
            if (LightListPool[level] == Lent_Lights)
                LightListPool[level] = Own_Lights;
    Lent_Lights = Own_Lights = nullptr;
    if (Photons_Swapped)
        StereoCache_Photon_End();
}

void Free_Cache()
{
    Return_Loans();
    for (StereoCache_mainTab& table : Tables) {
        if (table.Slots != nullptr) {
            for (int i = 0; i < SC_segSize; i++)
                release_SC_entry(table.Slots[i]);
            Free_Counted_Array(table.Slots);
        }
        table = StereoCache_mainTab();
    }
    Entry_Pool.Release();
    Light_List_Pool.Release();
    Local_Pool.Release();
    Photon_Pool.Release();
    SC_local_data_ptr = nullptr;
    SC_local_fetch_failed = 0;
    Photons_Swapped = false;
    SC_segSize = 0;
    SC_op = SC_NONE;
    SC_entry = nullptr;
}

}  // namespace

void Save_Stereo_Options()
{
    User_Stereo_Trace = opts.Stereo_Trace;
    User_Stereo_Cache = opts.Stereo_Cache;
    User_Options_Saved = true;
}

void Enable_Stereo_If_Needed()
{
    // A mono frame earlier in the run must not change what the user asked for.
    if (User_Options_Saved) {
        opts.Stereo_Trace = User_Stereo_Trace;
        opts.Stereo_Cache = User_Stereo_Cache;
    }
    Camera_Struct* camera = Frame.Camera;
    if (camera == nullptr || std::fabs(camera->Stereo_Base) <= NO_STEREO_BASE) {
        opts.Stereo_Cache = 0;
        opts.Stereo_Trace = 0;
        return;
    }
    switch (camera->Type) {
    case CAMERA_PERSPECTIVE:
    case CAMERA_ORTHOGRAPHIC:
    case CAMERA_FISHEYE:
    case CAMERA_ULTRA_WIDE_ANGLE_2:
    case CAMERA_CYLINDER_5:
        break;
    default:
        Error("\n\n-----------------------------------------------------\n"
              "Camera type used is not supported for STEREO-tracing.\n"
              "Sorry. Only the following camera types are supported:\n\n"
              "  - perspective\n  - orthographic\n  - ultra_wide_angle 2\n  - cylinder 5\n  - fisheye\n\n\n");
    }
    if (opts.Stereo_Trace == 0) {
        camera->Stereo_Base = 0.0;
        opts.Stereo_Cache = 0;
        Warning(0, "\nStereoscopic Camera used,\nbut STEREO-tracing suppressed by explicit option setting\n"
                   "-- using standard tracing mode --\n");
        return;
    }
    opts.Stereo_Trace = 1;
    Warning(0,
            "\n|                                             |\n"
            "| Stereoscopic Camera:                        |\n"
            "|      base   = %-7.3g                       |\n"
            "|      window = %-7.3g                       |\n"
            "|      width  = %-7.3g                       |\n"
            "|        ..... switching to STEREO-trace-mode |\n",
            camera->Stereo_Base, Length(camera->Direction), Length(camera->Right));
    if (camera->Type == CAMERA_FISHEYE && opts.Stereo_Cache) {
        opts.Stereo_Cache = 0;
        Warning(0, "\n|                                             |\n"
                   "| WARNING: can't use StereoCache              |\n"
                   "|          with fisheye camera                |\n");
    }
    if (opts.Options & VISTA_BUFFER_FLAG) {
        opts.Options &= ~VISTA_BUFFER_FLAG;
        Warning(0, "\n|                                             |\n"
                   "| WARNING: can't use Vista Buffer             |\n"
                   "|          for STEREO-tracing                 |\n");
    }
}

void Initialize_Stereo_Tracing_Code()
{
    Free_Cache();
    Frame.Stereo_Eye = 0;
    Toggle_Flag = 1;
    if (!opts.Stereo_Trace || !opts.Stereo_Cache)
        return;
    SC_ll_records = Frame.Number_Of_Light_Sources + max_LLight_length;
    Entry_Pool.size = sizeof(StereoCache_entry);
    Light_List_Pool.size = sizeof(Light_Tested_Struct) * static_cast<size_t>(SC_ll_records > 0 ? SC_ll_records : 1);
    Local_Pool.size = sizeof(StereoCache_local);
    Photon_Pool.size =
        photonOptions.Photons_On
            ? static_cast<size_t>(std::max(photonOptions.Max_Gather_Count, 1)) * (sizeof(photon_struct*) + sizeof(double))
            : 0;
    SC_Setup_Cache_Parameters();
    for (StereoCache_mainTab& table : Tables) {
        table.Slots = New_Counted_Array<StereoCache_entry*>(static_cast<size_t>(SC_segSize), "STEREO-Cache, main Tab");
        reset_SC_Tab(table);
    }
}

void SC_Setup_Cache_Parameters()
{
    const int depth = (opts.Options & ANTIALIAS_FLAG) ? opts.Antialias_Depth : 0;
    if (opts.Sampling_Method == 2) {
        SC_subdiv = SC_y_slots = 1 << depth;
        SC_line_start = Floor_Cell((opts.Start_Row - 0.5) * SC_subdiv);
    } else {
        SC_subdiv = depth > 1 ? depth : 1;
        SC_y_slots = 2 * SC_subdiv + 1;
        SC_line_start = Floor_Cell((opts.Start_Row - 1.5) * SC_subdiv);
    }
    SC_segSize = (TABLE_COLUMNS / SC_subdiv) * SC_subdiv * SC_y_slots;
}

void Deinitialize_Stereo_Tracing_Code()
{
    Free_Cache();
}

bool stereo_toggle(int x)
{
    const int flag = Toggle_Flag;
    Toggle_Flag ^= 1;
    bool switched = flag == 1;
    if (opts.Stereo_Cache) {
        SC_pixel_done(x);
        if ((stats[STAT_STEREO_CACHE_SUCCEEDED] & 0x3F) <= 7)
            switched = true;
    }
    if (switched)
        Frame.Stereo_Eye ^= 1;
    return switched;
}

void Stereo_Camera_Constants(const Camera_Struct& camera)
{
    Deviation.type = camera.Type;
    Deviation.direction_unit = Normalize(camera.Direction);
    Deviation.up_unit = Normalize(camera.Up);
    Deviation.direction_length = Length(camera.Direction);
    Deviation.base = camera.Stereo_Base;
    Deviation.pixel_scale = Frame.Image_Width / Length(camera.Right);
    Deviation.window = camera.Stereo_Base * 0.5 / Deviation.direction_length;
}

double Stereo_Deviation(const Ray_Struct& ray, double depth)
{
    const Deviation_Constants& c = Deviation;
    const Vector direction = Normalize(ray.Direction);
    const double cd = Dot(direction, c.direction_unit);
    const double cu = Dot(direction, c.up_unit);
    double shift = 0.0;
    switch (c.type) {
    case CAMERA_PERSPECTIVE:
        shift = (1.0 - c.direction_length / (cd * depth)) * c.base;
        break;
    case CAMERA_ORTHOGRAPHIC:
        shift = (cd * depth / c.direction_length - 1.0) * c.base;
        break;
    case CAMERA_ULTRA_WIDE_ANGLE_2:
        shift = std::atan(0.5 * c.base / (std::sqrt(1.0 - cu * cu) * depth)) * (-2.0 * c.direction_length) *
                    last_h_scale_factor +
                2.0 * c.window * c.direction_length;
        break;
    case CAMERA_CYLINDER_5:
        shift = std::atan(0.5 * c.base / (std::sqrt(1.0 - cu * cu) * depth)) * (-2.0 * c.direction_length) +
                2.0 * c.window * c.direction_length;
        break;
    case CAMERA_FISHEYE:
        if (!opts.Stereo_Cache)
            return 0.0;
        [[fallthrough]];
    default:
        Error("Camera type not supported for use with StereoCache.\n");
    }
    if (Frame.Stereo_Eye == 1)
        shift = -shift;
    return shift * c.pixel_scale;
}

void SC_set_range(int cells)
{
    if (opts.Stereo_Trace)
        SC_range = static_cast<int>(std::min(std::floor(cells * opts.Stereo_Cache_Tolerance * 0.5), MAX_SC_RANGE));
}

void SC_hit_tolerance(double cell_size, double depth_scale)
{
    SC_reuse_bound = cell_size / (SC_subdiv * depth_scale) * opts.Stereo_Cache_Tolerance;
}

void SC_line_done()
{
    for (StereoCache_mainTab& table : Tables)
        reset_SC_Tab(table);
    SC_line_start += SC_subdiv;
}

istk_entry* Use_Stereo_Cache(const Ray_Struct& ray, bool& found, istk_entry* hit)
{
    if (Trace_Level > 1 || !found || Tables[0].Slots == nullptr)
        return hit;
    Count(STAT_STEREO_CACHE_TESTS);
    SC_op = SC_NONE;
    SC_entry = nullptr;
    const StereoCache_mainTab& table = Tables[Frame.Stereo_Eye];
    const int cx = Floor_Cell(SC_subdiv * last_created_X + 0.5) - table.First_Column;
    const int cy = Floor_Cell(SC_subdiv * last_created_Y + 0.5) - SC_line_start;

    if (StereoCache_entry* entry = Look_Up(*hit, cx, cy)) {
        Count(STAT_STEREO_CACHE_SUCCEEDED);
        if (++entry->Reuse_Count == 1)
            Count(STAT_STEREO_CACHED_INT_REUSED);
        else
            Count(STAT_STEREO_REUSE_COUNT);
        entry->Hit.Depth = Length(entry->Hit.Point - ray.Origin);
        SC_op = SC_REUSING;
        SC_entry = entry;
        return &entry->Hit;
    }
    if (StereoCache_entry* entry = Feed(ray, *hit, cy)) {
        SC_op = SC_FEEDING;
        SC_entry = entry;
        return &entry->Hit;
    }
    return hit;
}

void Start_Using_StereoCached_Data(Light_Tested_Struct*& slot, Light_Tested_Struct*& saved)
{
    saved = slot;
    if (!Caching_This_Hit())
        return;
    if (SC_op == SC_REUSING && SC_entry->Tested_Lights != nullptr) {
        slot = SC_entry->Tested_Lights;
    } else {
        auto* list = static_cast<Light_Tested_Struct*>(Light_List_Pool.Take());
        for (int i = 0; i < SC_ll_records; i++) {
            list[i].Tested = 0;
            list[i].Shadow_Tested = 0;
        }
        slot = list;
    }
    Lent_Lights = slot;
    Own_Lights = saved;
    SC_local_data_ptr = &SC_entry->Local_Data;
    SC_local_fetch_failed = SC_entry->Local_Data == nullptr;
}

void End_Using_StereoCached_Data(Light_Tested_Struct*& slot, Light_Tested_Struct*& saved)
{
    if (slot != saved) {
        if (SC_op == SC_FEEDING)
            SC_entry->Tested_Lights = slot;
        else if (!(SC_op == SC_REUSING && SC_entry->Tested_Lights == slot))
            Light_List_Pool.Give(slot);
    }
    // Only the level that borrowed gives the loan up: a deeper level's rays end inside its shading.
    if (slot == Lent_Lights)
        Lent_Lights = Own_Lights = nullptr;
    slot = saved;
    if (Trace_Level <= 1) {
        SC_op = SC_NONE;
        SC_entry = nullptr;
    }
}

void StereoCache_Check_Local(bool& use, bool& store, bool& have_ambient, Colour& ambient)
{
    use = store = false;
    if (!Caching_This_Hit())
        return;
    if (SC_op == SC_REUSING) {
        if (SC_entry->Ambient_Valid) {
            ambient = SC_entry->Ambient;
            have_ambient = true;
        }
        use = SC_entry->Local_Data != nullptr && !SC_local_fetch_failed;
    } else {
        store = true;
    }
}

bool StereoCache_Get_Local(bool& value, Colour& colour, Vector& normal, int key)
{
    StereoCache_local* record = SC_local_data_ptr != nullptr ? *SC_local_data_ptr : nullptr;
    if (record == nullptr || record->Key != key || SC_local_fetch_failed) {
        SC_local_fetch_failed = 1;
        value = false;
        colour = Colour();
        normal = SC_entry->Hit.Normal;
        return false;
    }
    value = record->Value != 0;
    colour = record->Layer_Colour;
    normal = record->Layer_Normal;
    SC_local_data_ptr = &record->Next;
    return true;
}

void StereoCache_Put_Local(bool value, const Colour& colour, const Vector& normal, int key)
{
    auto* record = static_cast<StereoCache_local*>(Local_Pool.Take());
    *record = StereoCache_local{key, value ? 1 : 0, colour, normal, *SC_local_data_ptr};
    *SC_local_data_ptr = record;
    SC_local_data_ptr = &record->Next;
}

void StereoCache_Put_Ambient(const Colour& ambient)
{
    if (!Caching_This_Hit())
        return;
    SC_entry->Ambient = ambient;
    SC_entry->Ambient_Valid = 1;
}

void StereoCache_Photon_Start()
{
    if (!Caching_This_Hit() || Photons_Swapped)
        return;
    StereoCache_entry& entry = *SC_entry;
    if (entry.Gathered_Photons == nullptr) {
        if (Photon_Pool.size == 0)
            return;
        void* block = Photon_Pool.Take();
        entry.Gathered_Photons = static_cast<photon_struct**>(block);
        entry.Gathered_Distances = reinterpret_cast<double*>(entry.Gathered_Photons +
                                                             std::max(photonOptions.Max_Gather_Count, 1));
        entry.Saved_Gather_Count = -1;
    }
    std::swap(photonOptions.Gathered_Photons, entry.Gathered_Photons);
    std::swap(photonOptions.Gathered_Distances, entry.Gathered_Distances);
    std::swap(photonsAlreadyGathered, entry.Saved_Gather_Count);
    std::swap(previousRad, entry.Saved_Gather_Radius);
    Photons_Swapped = true;
}

void StereoCache_Photon_End()
{
    if (!Photons_Swapped)
        return;
    StereoCache_entry& entry = *SC_entry;
    std::swap(photonOptions.Gathered_Photons, entry.Gathered_Photons);
    std::swap(photonOptions.Gathered_Distances, entry.Gathered_Distances);
    std::swap(photonsAlreadyGathered, entry.Saved_Gather_Count);
    std::swap(previousRad, entry.Saved_Gather_Radius);
    Photons_Swapped = false;
}
