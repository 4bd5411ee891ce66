// The photon maps: their block storage, storing a photon with its energy and packed direction, the
// per-frame set-up and release, and the photon map file.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "foundation/colutils.h"
#include "foundation/file_qvx.h"
#include "foundation/qvx_mem.h"
#include "foundation/statsqvx.h"
#include "foundation/userio.h"
#include "frontend/unix.h"
#include "render/photons.h"
#include "render/point.h"

// Turns each photon reported during shooting into a packed record and appends it to the surface or
// the media map, both held in the global photonOptions. InitBacktraceEverything has to run before
// a photon is stored or a file is loaded, since it creates the block directories and the direction
// tables; FreeBacktraceEverything undoes it. Storing reads the light, spread and depth that the
// shooting code leaves in photonOptions. The file functions copy records in array order, so a map
// saved after buildTree comes back as a finished kd-tree.
Photon_Options_Struct photonOptions;

namespace {

constexpr double NO_FADE_DISTANCE = 1e-10;
constexpr double ANGLE_STEPS = 127.0 / std::numbers::pi;  // packed angle units per radian
int InitBacktraceWasCalled = 0;

// Makes only the directory of block pointers; AllocatePhoton adds a block when its first photon
// arrives. A null entry there means a missing block, so the directory has to start out zeroed. The
// old pointer is overwritten, so a map that still holds storage must go through FreePhotonMemory
// first.
void InitPhotonMemory(Photon_Map_Struct& map)
{
    map.Photon_Count = 0;
    map.Block_Count = PHOTON_INITIAL_BLOCKS;
    map.Blocks = New_Counted_Array<photon_struct*>(PHOTON_INITIAL_BLOCKS, "photons");
}

void FreePhotonMemory(Photon_Map_Struct& map)
{
    // The blocks go before the directory, which holds the pointers to them.
    if (map.Blocks != nullptr)
        for (int i = 0; i < map.Block_Count; i++)
            Free_Counted_Array(map.Blocks[i]);
    Free_Counted_Array(map.Blocks);
    map.Blocks = nullptr;
    map.Block_Count = 0;
    map.Photon_Count = 0;
}

// Appends one slot and returns it for the caller to fill: photon 40000 lands in block 2, slot
// 7232. The reference stays valid while the map grows, because growth replaces only the directory.
photon_struct& AllocatePhoton(Photon_Map_Struct& map)
{
    const int i = map.Photon_Count++;
    const int block = i / PHOTON_BLOCK_SIZE;
    // The first 100 entries cover 1,638,400 photons; the next photon asks for block 100 and
    // doubles the directory to 200.
    if (block == map.Block_Count) {
        const size_t count = 2 * static_cast<size_t>(map.Block_Count);
        auto* blocks = New_Counted_Array<photon_struct*>(count, "photons");
        std::copy_n(map.Blocks, map.Block_Count, blocks);
        Free_Counted_Array(map.Blocks);
        map.Blocks = blocks;
        map.Block_Count = static_cast<int>(count);
    }
    if (map.Blocks[block] == nullptr)
        map.Blocks[block] = New_Counted_Array<photon_struct>(PHOTON_BLOCK_SIZE, "photons");
    return map.Blocks[block][i % PHOTON_BLOCK_SIZE];
}

// The direction back towards the origin, in elevation and azimuth steps of pi/127.
void Pack_Direction(photon_struct& photon, const Vector& point, const Vector& origin)
{
    const Vector d = Normalize(origin - point);
    // For a unit vector the horizontal length is the cosine of the elevation. Rounding can lift it
    // just above 1, where acos gives NaN, hence the min; the clamp on the azimuth has the same
    // reason.
    const double h = std::sqrt(d.x * d.x + d.z * d.z);
    double e = std::acos(std::min(h, 1.0));
    if (d.y < 0.0)
        e = -e;
    // Straight along the y axis there is no azimuth.
    double a = 0.0;
    if (h > 0.0) {
        a = std::acos(std::clamp(d.x / h, -1.0, 1.0));
        if (d.z < 0.0)
            a = -a;
    }
    // The casts cut towards zero and both angles lie within -pi to pi, so the steps stay within
    // -127 to 127. Straight up is 63.5 steps, stored as 63, and Photon_Direction then reads table
    // entry 190.
    photon.Theta = static_cast<signed char>(static_cast<int>(e * ANGLE_STEPS));
    photon.Phi = static_cast<signed char>(static_cast<int>(a * ANGLE_STEPS));
}

void Store_Photon(Photon_Map_Struct& map, const Vector& point, const Vector& origin, Colour colour, double depth)
{
    const Light_Source_Struct& light = *photonOptions.Photon_Light;
    // Fading is 1 at the fade distance. With Fade_Distance 10 and Fade_Power 2, a depth of 20
    // gives 2 / (1 + 4) = 0.4.
    double factor = 1.0;
    if (light.Fade_Power > 0.0 && std::fabs(light.Fade_Distance) > NO_FADE_DISTANCE)
        factor = 2.0 / (1.0 + std::pow(depth / light.Fade_Distance, light.Fade_Power));
    // For a light that is not parallel, Photon_Spread is a width per unit of distance, so the
    // photon stands for an area of (spread * depth) squared: 0.05 at depth 20 gives 1. For a
    // parallel light the spread is already a length.
    if (!light.Parallel)
        factor *= depth * depth;
    factor *= photonOptions.Photon_Spread * photonOptions.Photon_Spread;
    for (int c = pRED; c <= pBLUE; c++)
        colour[c] = static_cast<float>(colour[c] * factor);

    photon_struct& photon = AllocatePhoton(map);
    photon.Loc[0] = static_cast<float>(point.x);
    photon.Loc[1] = static_cast<float>(point.y);
    photon.Loc[2] = static_cast<float>(point.z);
    colour2photonRgbe(photon.Photon_Colour, colour);
    // The axis is set later by buildTree; the padding is cleared because the whole record goes
    // into the file.
    photon.Info = 0;
    photon.Padding = 0;
    Pack_Direction(photon, point, origin);
}

bool Write_Map(std::FILE* file, const Photon_Map_Struct& map)
{
    const int32_t count = map.Photon_Count;
    if (std::fwrite(&count, sizeof(count), 1, file) != 1)
        return false;
    for (int i = 0; i < map.Photon_Count; i++)
        if (std::fwrite(&map.At(i), sizeof(photon_struct), 1, file) != 1)
            return false;
    return true;
}

// A record that the tree or the direction tables cannot use marks a damaged file.
bool Valid_Record(const photon_struct& photon)
{
    // Gathering uses Info & 7 as an index into three coordinates, and Photon_Direction adds 127 to
    // the angles, so -128 would read table entry -1.
    return (photon.Info & 7) <= 2 && photon.Theta != -128 && photon.Phi != -128;
}

// The count and records of one map; false for a short read or a damaged record. Storage grows only as
// records really arrive.
bool Read_Map(std::FILE* file, Photon_Map_Struct& map)
{
    int32_t count = 0;
    if (std::fread(&count, sizeof(count), 1, file) != 1 || count < 0)
        return false;
    for (int32_t i = 0; i < count; i++) {
        photon_struct record;
        if (std::fread(&record, sizeof(record), 1, file) != 1 || !Valid_Record(record))
            return false;
        // Records taken in before a failure stay, so a false result can leave the map partly
        // filled.
        AllocatePhoton(map) = record;
    }
    return true;
}

}  // namespace

void InitBacktraceEverything()
{
    if (!photonOptions.Photons_On)
        return;
    Photon_Options_Struct& p = photonOptions;
    InitBacktraceWasCalled = 1;
    InitPhotonMemory(p.Surface_Map);
    InitPhotonMemory(p.Media_Map);
    const size_t gathered = static_cast<size_t>(std::max(p.Max_Gather_Count, 1));
    p.Gathered_Photons = New_Counted_Array<photon_struct*>(gathered, "Photon Map Info");
    p.Gathered_Distances = New_Counted_Array<double>(gathered, "Photon Map Info");
    // Entry i belongs to packed step i - 127: entry 0 is -pi, entry 127 is 0 and entry 254 is pi.
    for (int i = 0; i < 255; i++) {
        const double angle = (i - 127) * std::numbers::pi * (1.0 / 127.0);
        p.Sin_Table[i] = std::sin(angle);
        p.Cos_Table[i] = std::cos(angle);
    }
}

void FreeBacktraceEverything()
{
    Photon_Options_Struct& p = photonOptions;
    if (!InitBacktraceWasCalled || !p.Photons_On)
        return;
    Free_Counted_Array(p.Gathered_Photons);
    Free_Counted_Array(p.Gathered_Distances);
    p.Gathered_Photons = nullptr;
    p.Gathered_Distances = nullptr;
    FreePhotonMemory(p.Surface_Map);
    FreePhotonMemory(p.Media_Map);
    // The next frame's parse names its own file, if any.
    p.File_Name.clear();
    p.Photons_On = 0;
    InitBacktraceWasCalled = 0;
}

void addSurfacePhoton(const Vector& point, const Vector& origin, const Colour& colour)
{
    Count(STAT_SURFACE_PHOTONS_STORED);
    Store_Photon(photonOptions.Surface_Map, point, origin, colour, photonOptions.Photon_Depth);
}

void addMediaPhoton(const Vector& point, const Vector& origin, const Colour& colour, double distance)
{
    if (photonOptions.Photon_Object == nullptr)
        return;
    Count(STAT_MEDIA_PHOTONS_STORED);
    Store_Photon(photonOptions.Media_Map, point, origin, colour, photonOptions.Photon_Depth + distance);
}

// Written beside the file first and put in its place only when complete, so a failed save leaves a good
// file from an earlier run as it was.
bool savePhotonMap()
{
    const std::string& name = photonOptions.File_Name;
    const std::string temporary = name + ".tmp";
    std::string path;
    std::string temporary_path;
    UNIX_Allow_File_Write(name.c_str(), FILE_TYPE_DATA, &path);
    UNIX_Allow_File_Write(temporary.c_str(), FILE_TYPE_DATA, &temporary_path);
    std::FILE* file = UNIX_Fopen_Judged(temporary_path, "wb");
    if (file == nullptr)
        return false;
    bool written = Write_Map(file, photonOptions.Surface_Map) && Write_Map(file, photonOptions.Media_Map);
    // The calls stand to the left of &&, so the stream is flushed and closed even after a failed
    // write, and an error that shows up only here still rejects the file.
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (written && UNIX_Rename_Judged(temporary_path, path))
        return true;
    UNIX_Remove_Judged(temporary_path);
    return false;
}

bool loadPhotonMap()
{
    if (!photonOptions.Photons_On)
        return false;
    std::string path;
    UNIX_Allow_File_Read(photonOptions.File_Name.c_str(), FILE_TYPE_DATA, &path);
    std::FILE* file = UNIX_Fopen_Judged(path, "rb");
    if (file == nullptr)
        return false;
    bool loaded = Read_Map(file, photonOptions.Surface_Map);
    // A file that ends after the surface photons holds no media photons.
    if (loaded) {
        // One byte is read ahead and pushed back, because the count of a second map needs all its
        // bytes.
        const int next = std::fgetc(file);
        if (next != EOF) {
            std::ungetc(next, file);
            loaded = Read_Map(file, photonOptions.Media_Map);
        }
    }
    std::fclose(file);
    return loaded;
}
