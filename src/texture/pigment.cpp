// Pigments: records, post-processing with the default colour maps, and the colour of one layer at a point.
#include "texture/pigment.h"

#include <cmath>
#include <initializer_list>

#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "texture/image_maps.h"
#include "texture/warps.h"

namespace {

constexpr float FILTER_THRESHOLD = 1e-10f;  // smaller filter or transmit lets no light through
constexpr unsigned NO_PIGMENT_TYPE_VERSION = 150;

struct Default_Entry
{
    float value;
    float red, green, blue;
};

// The entry arrays of the default maps; each map below points into one of them.
Blend_Map_Entry Black_White_Entries[2];
Blend_Map_Entry Bozo_Entries[6];
Blend_Map_Entry Wood_Entries[2];
Blend_Map_Entry Mandel_Entries[5];
Blend_Map_Entry Agate_Entries[6];
Blend_Map_Entry Radial_Entries[4];
Blend_Map_Entry Marble_Entries[3];
Blend_Map_Entry Brick_Entries[2];
Blend_Map_Entry Hex_Entries[3];

// Stores just the address and the count, so a map can be set up before Make_Pigment_Entries fills
// its array. The count may be smaller than the array, but not larger.
constexpr Blend_Map_Struct Default_Map(Blend_Map_Entry* entries, size_t count)
{
    return {count, 0, BLEND_MAP_COLOUR, -1, entries};
}

// Writes from the first element on, so the array must have room for the whole list.
void Fill_Entries(Blend_Map_Entry* entries, std::initializer_list<Default_Entry> values)
{
    for (const Default_Entry& value : values) {
        entries->Value = value.value;
        entries->Same = 0;
        entries->Entry_Data.Colour_Value = Colour(value.red, value.green, value.blue);
        entries++;
    }
}

// Compares magnitudes, so a negative filter or transmit counts too.
bool Lets_Light_Through(const Colour& colour)
{
    return std::fabs(colour[pFILTER]) > FILTER_THRESHOLD || std::fabs(colour[pTRANSM]) > FILTER_THRESHOLD;
}

// Decides which member of Entry_Data is read: Pigment for these two map types, Colour_Value
// otherwise. Check it before touching an entry.
bool Holds_Pigments(const Blend_Map_Struct* map)
{
    return map->Blend_Map_Type == BLEND_MAP_PIGMENT || map->Blend_Map_Type == BLEND_MAP_DENSITY;
}

// Returns the address of a shared global map, not a copy. A change made through one pigment's map
// would show in every pigment using that default.
Blend_Map_Struct* Default_Map_For(unsigned type)
{
    switch (type) {
    case PATTERN_BOZO:
        return &Bozo_Default_Map;
    case PATTERN_WOOD:
        return &Wood_Default_Map;
    case PATTERN_MANDEL:
        return &Mandel_Default_Map;
    case PATTERN_AGATE:
        return &Agate_Default_Map;
    case PATTERN_RADIAL:
        return &Radial_Default_Map;
    case PATTERN_MARBLE:
        return &Marble_Default_Map;
    case PATTERN_BRICK:
        return &Brick_Default_Map;
    case PATTERN_HEXAGON:
        return &Hex_Default_Map;
    case PATTERN_CHECKER:
    case PATTERN_OBJECT:
        return &Check_Default_Map;
    default:
        return &Gray_Default_Map;
    }
}

// The colour of one map entry: its own colour, or its pigment at the warped point.
int Entry_Colour(Colour& colour, const Blend_Map_Struct* map, const Blend_Map_Entry* entry, const Vector& point,
                 const istk_entry* hit)
{
    if (!Holds_Pigments(map)) {
        colour = entry->Entry_Data.Colour_Value;
        return 1;
    }
    return Compute_Pigment(colour, entry->Entry_Data.Pigment, point, hit);
}

// Warps the point, turns it into a pattern value and blends the two map entries that the search
// returns. Pigments in the entries receive the warped point, so the outer warps act on them before
// their own.
int Compute_Patterned_Pigment(Colour& colour, Pigment_Struct* pigment, const Vector& point, const istk_entry* hit)
{
    Vector warped;
    Warp_EPoint(warped, point, pigment);
    const double value = Evaluate_TPat(pigment, warped, hit);

    const Blend_Map_Struct* map = pigment->Blend_Map;
    Blend_Map_Entry* prev;
    Blend_Map_Entry* cur;
    Search_Blend_Map(value, map, &prev, &cur);

    int found = Entry_Colour(colour, map, cur, warped, hit);
    // Equal pointers mean a single entry applies, and skipping the blend also avoids dividing by a
    // zero span. Otherwise f is 0 at prev and 1 at cur: in the grey map a value of 0.25 between
    // black at 0 and white at 1 gives red, green and blue of 0.25.
    if (prev != cur) {
        Colour second;
        found = Entry_Colour(second, map, prev, warped, hit);
        const double f = (value - prev->Value) / (cur->Value - prev->Value);
        for (int i = 0; i < 5; i++)
            colour[i] = static_cast<float>(second[i] + f * (colour[i] - second[i]));
    }
    return found;
}

// Uses only the first map entry. A colour map gives its colour directly; a pigment is evaluated at
// the surface coordinates (u, v, 0) in place of the point in space, which is why a hit is
// required.
int Compute_UV_Mapped_Pigment(Colour& colour, Pigment_Struct* pigment, const istk_entry* hit)
{
    if (hit == nullptr)
        Error("The 'uv_mapping' pattern cannot be used as part of a pigment function!");

    const Blend_Map_Struct* map = pigment->Blend_Map;
    const Blend_Map_Entry& first = map->Map_Entries[0];
    if (!Holds_Pigments(map)) {
        colour = first.Entry_Data.Colour_Value;
        return 1;
    }
    UV_Vect uv;
    hit->Object->Methods->UVCoord(uv, hit->Object, *hit);
    Compute_Pigment(colour, first.Entry_Data.Pigment, Vector(uv.u, uv.v, 0.0), hit);
    return 1;
}

}  // namespace

Blend_Map_Struct Gray_Default_Map = Default_Map(Black_White_Entries, 2);
Blend_Map_Struct Bozo_Default_Map = Default_Map(Bozo_Entries, 6);
Blend_Map_Struct Wood_Default_Map = Default_Map(Wood_Entries, 2);
Blend_Map_Struct Mandel_Default_Map = Default_Map(Mandel_Entries, 5);
Blend_Map_Struct Agate_Default_Map = Default_Map(Agate_Entries, 6);
Blend_Map_Struct Radial_Default_Map = Default_Map(Radial_Entries, 4);
Blend_Map_Struct Marble_Default_Map = Default_Map(Marble_Entries, 3);
Blend_Map_Struct Brick_Default_Map = Default_Map(Brick_Entries, 2);
Blend_Map_Struct Hex_Default_Map = Default_Map(Hex_Entries, 3);
// Shares the first two hexagon entries, blue at 0 and green at 1, which match the two results of
// Checker_Pattern. Editing those entries changes both defaults.
Blend_Map_Struct Check_Default_Map = Default_Map(Hex_Entries, 2);

// The new pigment has type PATTERN_NONE, which Post_Pigment turns into a plain one if no type has
// been set by then.
Pigment_Struct* Create_Pigment()
{
    auto* pigment = New_Counted<Pigment_Struct>("pigment");
    Init_TPat_Fields(pigment);
    pigment->Next = nullptr;
    pigment->Plain_Colour = Colour();
    return pigment;
}

// Copies the whole chain of layers in order, ending at the null Next. Copy_TPat_Fields handles
// only the pattern head, so the colour and the chain are copied here. The flags come along with
// the head, so a copy of a post-processed pigment counts as processed.
Pigment_Struct* Copy_Pigment(const Pigment_Struct* old)
{
    if (old == nullptr)
        return nullptr;
    Pigment_Struct* pigment = Create_Pigment();
    Copy_TPat_Fields(pigment, old);
    if (old->Type == PATTERN_PLAIN)
        pigment->Plain_Colour = old->Plain_Colour;
    pigment->Next = Copy_Pigment(old->Next);
    return pigment;
}

// Frees the whole chain. Next has to be followed first, because the pointer is gone once the
// record is freed.
void Destroy_Pigment(Pigment_Struct* pigment)
{
    if (pigment == nullptr)
        return;
    Destroy_Pigment(pigment->Next);
    Destroy_TPat_Fields(pigment);
    Delete_Counted(pigment);
}

// Gives the pigment a usable type and map, then works out whether it lets light through,
// descending into the pigments of its map. The result is 1 on the first call but the flag bit on
// later ones, so test it for nonzero only.
int Post_Pigment(Pigment_Struct* pigment)
{
    if (pigment == nullptr)
        Error("Missing pigment");
    if ((pigment->Flags & POST_DONE_FLAG) != 0)
        return pigment->Flags & HAS_FILTER_FLAG;

    if (pigment->Type == PATTERN_NONE) {
        pigment->Type = PATTERN_PLAIN;
        pigment->Plain_Colour = Colour();
        Warning(NO_PIGMENT_TYPE_VERSION, "No pigment type given.");
    }
    // Set before the entries are visited, so a pigment reached again through its own map returns
    // at once instead of recursing without end.
    pigment->Flags |= POST_DONE_FLAG;

    switch (pigment->Type) {
    // A plain pigment has the same colour everywhere, so moving the point cannot matter and the
    // warps are dropped.
    case PATTERN_PLAIN:
        Destroy_Warps(pigment->Warps);
        pigment->Warps = nullptr;
        break;
    case PATTERN_BITMAP:
        break;
    case PATTERN_AVERAGE:
        // Averaging reads the entries as pigments; a colour map holds none.
        if (pigment->Blend_Map == nullptr || !Holds_Pigments(pigment->Blend_Map))
            Error("Missing pigment_map in average pigment");
        break;
    // Only a missing map is replaced; one that was given stays, whatever its type.
    default:
        if (pigment->Blend_Map == nullptr)
            pigment->Blend_Map = Default_Map_For(pigment->Type);
        break;
    }

    int result = Lets_Light_Through(pigment->Plain_Colour) ? 1 : 0;

    if (const Blend_Map_Struct* map = pigment->Blend_Map; map != nullptr) {
        for (size_t i = 0; i < map->Number_Of_Entries; i++) {
            const Blend_Map_Entry& entry = map->Map_Entries[i];
            if (Holds_Pigments(map))
                result |= Post_Pigment(entry.Entry_Data.Pigment);
            else if (map->Blend_Map_Type == BLEND_MAP_COLOUR && Lets_Light_Through(entry.Entry_Data.Colour_Value))
                result = 1;
        }
    }

    if (result != 0)
        pigment->Flags |= HAS_FILTER_FLAG;
    // The layer below is processed too, but its result is left out: the flag and the return value
    // describe this layer alone.
    if (pigment->Next != nullptr)
        Post_Pigment(pigment->Next);
    return result;
}

int Compute_Pigment(Colour& colour, Pigment_Struct* pigment, const Vector& point, const istk_entry* hit)
{
    // Relies on the numeric order of the type constants. The types handled in the switch must not
    // lie above PATTERN_BITMAP, or they would be evaluated as ordinary patterns and never reach
    // their case.
    if (pigment->Type > PATTERN_BITMAP)
        return Compute_Patterned_Pigment(colour, pigment, point, hit);

    switch (pigment->Type) {
    case PATTERN_NONE:
        colour = Colour();
        return 1;
    case PATTERN_PLAIN:
        colour = pigment->Plain_Colour;
        return 1;
    case PATTERN_AVERAGE: {
        Vector warped;
        Warp_EPoint(warped, point, pigment);
        Do_Average_Pigments(colour, pigment, warped, hit);
        return 1;
    }
    case PATTERN_UV_MAPPING:
        return Compute_UV_Mapped_Pigment(colour, pigment, hit);
    default: {
        Vector warped;
        Warp_EPoint(warped, point, pigment);
        colour = Colour();
        return image_map(warped, pigment, colour);
    }
    }
}

// Entry values serve as weights here, not as positions: weights 1 and 3 with reds of 1 and 0 give
// 1 / 4 = 0.25. The caller has already applied this pigment's warps to the point. An empty map
// leaves the total at 0 and yields Colour().
void Do_Average_Pigments(Colour& colour, Pigment_Struct* pigment, const Vector& point, const istk_entry* hit)
{
    const Blend_Map_Struct* map = pigment->Blend_Map;
    Colour sum;
    double total = 0.0;
    for (size_t i = 0; i < map->Number_Of_Entries; i++) {
        const Blend_Map_Entry& entry = map->Map_Entries[i];
        const double weight = entry.Value;
        Colour entry_colour;
        Compute_Pigment(entry_colour, entry.Entry_Data.Pigment, point, hit);
        for (int c = 0; c < 5; c++)
            sum[c] = static_cast<float>(sum[c] + weight * entry_colour[c]);
        total += weight;
    }

    // Weights that cancel give no colour rather than not-a-number channels.
    colour = Colour();
    if (total == 0.0)
        return;
    for (int c = 0; c < 5; c++)
        colour[c] = static_cast<float>(sum[c] / total);
}

// Must run before a default map is read, since the maps point at arrays that are empty until then.
// Further calls return at once.
void Make_Pigment_Entries()
{
    static bool made = false;
    if (made)
        return;
    made = true;

    Fill_Entries(Black_White_Entries, {{0.0f, 0, 0, 0}, {1.0f, 1, 1, 1}});
    // Two entries at the same value make a hard edge: white changes to green at 0.4, green to blue
    // at 0.6 and blue to red at 0.8, with no blend between them.
    Fill_Entries(
        Bozo_Entries,
        {{0.4f, 1, 1, 1}, {0.4f, 0, 1, 0}, {0.6f, 0, 1, 0}, {0.6f, 0, 0, 1}, {0.8f, 0, 0, 1}, {0.8f, 1, 0, 0}});
    Fill_Entries(Wood_Entries, {{0.6f, 0.666f, 0.312f, 0.2f}, {0.6f, 0.4f, 0.1333f, 0.066f}});
    Fill_Entries(Mandel_Entries,
                 {{0.001f, 0, 0, 0}, {0.001f, 0, 1, 1}, {0.012f, 1, 1, 0}, {0.015f, 1, 0, 1}, {0.1f, 0, 1, 1}});
    Fill_Entries(Agate_Entries, {{0.0f, 1, 1, 1},
                                 {0.5f, 0.95f, 0.75f, 0.5f},
                                 {0.5f, 0.9f, 0.7f, 0.5f},
                                 {0.6f, 0.9f, 0.7f, 0.4f},
                                 {0.6f, 1.0f, 0.7f, 0.4f},
                                 {1.0f, 0.6f, 0.3f, 0.0f}});
    // The first and last colours are equal, so no seam shows where the angle wraps from 1 to 0.
    Fill_Entries(Radial_Entries, {{0.0f, 0, 1, 1}, {0.333f, 1, 1, 0}, {0.666f, 1, 0, 1}, {1.0f, 0, 1, 1}});
    // Fades from pale to red up to 0.9, then jumps to black.
    Fill_Entries(Marble_Entries, {{0.0f, 0.9f, 0.8f, 0.8f}, {0.9f, 0.9f, 0.08f, 0.08f}, {0.9f, 0, 0, 0}});
    // Brick_Pattern returns 0 for mortar and 1 for brick, so grey is the mortar and red the brick.
    Fill_Entries(Brick_Entries, {{0.0f, 0.5f, 0.5f, 0.5f}, {1.0f, 0.6f, 0.15f, 0.15f}});
    // The values 0, 1 and 2 are the three results of Hexagon_Pattern, so each hexagon colour has
    // its own entry.
    Fill_Entries(Hex_Entries, {{0.0f, 0, 0, 1}, {1.0f, 0, 1, 0}, {2.0f, 1, 0, 0}});
}
