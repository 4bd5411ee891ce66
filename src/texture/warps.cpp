// Warp records: creation with their defaults, copying and release of a pattern's warp list.
#include "texture/warps.h"

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "texture/pattern.h"

namespace {

// One path for both creation and copying: without `old` the record keeps its member defaults, with
// it all values are overwritten.
template <class Record> Warps_Struct* New_Warp(int type, const Record* old = nullptr)
{
    Record* warp = New_Counted<Record>("warp");
    if (old != nullptr)
        *warp = *old;
    warp->Warp_Type = static_cast<unsigned short>(type);
    // The assignment also copied the old link. Without this reset the new record would point into
    // the source list, and destroying both lists would free the same records twice.
    warp->Next_Warp = nullptr;
    return warp;
}

// Makes a record of the type: a fresh one, or a copy of `old` when it is given.
Warps_Struct* Make_Warp(int type, const Warps_Struct* old)
{
    // Casting a null `old` gives null, so the same calls serve Create_Warp and Copy_Warps. Both
    // turbulence types share one record and differ only in the stored type.
    switch (type) {
    case WARP_CLASSIC_TURB:
    case WARP_TURBULENCE:
        return New_Warp(type, static_cast<const Turb_Struct*>(old));
    case WARP_REPEAT:
        return New_Warp(type, static_cast<const Repeat_Warp*>(old));
    case WARP_BLACK_HOLE:
        return New_Warp(type, static_cast<const Black_Hole_Warp*>(old));
    case WARP_TRANSFORM:
        return New_Warp(type, static_cast<const Transform_Warp*>(old));
    case WARP_CYLINDRICAL:
        return New_Warp(type, static_cast<const Cylindrical_Warp*>(old));
    case WARP_SPHERICAL:
        return New_Warp(type, static_cast<const Spherical_Warp*>(old));
    case WARP_TOROIDAL:
        return New_Warp(type, static_cast<const Toroidal_Warp*>(old));
    case WARP_PLANAR:
        return New_Warp(type, static_cast<const Planar_Warp*>(old));
    default:
        Error("Unknown Warp type %d.", type);
    }
}

// The head has no virtual destructor, so each record must be deleted as the type Make_Warp
// created. A new warp type needs a case in both switches.
void Delete_Warp(Warps_Struct* warp)
{
    switch (warp->Warp_Type) {
    case WARP_CLASSIC_TURB:
    case WARP_TURBULENCE:
        Delete_Counted(static_cast<Turb_Struct*>(warp));
        break;
    case WARP_REPEAT:
        Delete_Counted(static_cast<Repeat_Warp*>(warp));
        break;
    case WARP_BLACK_HOLE:
        Delete_Counted(static_cast<Black_Hole_Warp*>(warp));
        break;
    case WARP_TRANSFORM:
        Delete_Counted(static_cast<Transform_Warp*>(warp));
        break;
    case WARP_CYLINDRICAL:
        Delete_Counted(static_cast<Cylindrical_Warp*>(warp));
        break;
    case WARP_SPHERICAL:
        Delete_Counted(static_cast<Spherical_Warp*>(warp));
        break;
    case WARP_TOROIDAL:
        Delete_Counted(static_cast<Toroidal_Warp*>(warp));
        break;
    case WARP_PLANAR:
        Delete_Counted(static_cast<Planar_Warp*>(warp));
        break;
    default:
        Delete_Counted(warp);
        break;
    }
}

}  // namespace

Warps_Struct* Create_Warp(int type)
{
    return Make_Warp(type, nullptr);
}

Warps_Struct* Copy_Warps(const Warps_Struct* list)
{
    Warps_Struct* first = nullptr;
    Warps_Struct** link = &first;
    for (const Warps_Struct* old = list; old != nullptr; old = old->Next_Warp) {
        *link = Make_Warp(old->Warp_Type, old);
        // The next copy goes into the link of the record just made, which keeps the list order
        // that warping depends on.
        link = &(*link)->Next_Warp;
    }
    return first;
}

void Destroy_Warps(Warps_Struct* list)
{
    while (list != nullptr) {
        // Read before the record is freed, as the link is gone afterwards.
        Warps_Struct* next = list->Next_Warp;
        Delete_Warp(list);
        list = next;
    }
}

Turb_Struct* Create_Turb()
{
    // The cast holds because Make_Warp builds a Turb_Struct for this type.
    return static_cast<Turb_Struct*>(Create_Warp(WARP_CLASSIC_TURB));
}
