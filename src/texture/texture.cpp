// Texture layers, finishes and normal records: creation, copying, reference counting, release,
// post-processing, transformation and the opacity test.
#include "texture/texture.h"

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "texture/image_maps.h"

namespace {

// The layer type decides which owned fields are in use. Copying and releasing touch Pigment,
// Tnormal and Finish only for a plain layer and Materials only for a material map, so changing
// Type after these are filled would leave them uncopied and unreleased.
bool Is_Plain(const Texture_Struct& layer)
{
    return layer.Type == PATTERN_PLAIN;
}

bool Is_Material_Map(const Texture_Struct& layer)
{
    return layer.Type == PATTERN_BITMAP;
}

bool Layer_Is_Opaque(const Texture_Struct& layer);

// False means "not proven opaque", not "transparent": a layer without a pigment also answers
// false.
bool Plain_Layer_Is_Opaque(const Texture_Struct& layer)
{
    const Pigment_Struct* pigment = layer.Pigment;
    if (pigment == nullptr)
        return false;
    const Image_Struct* image = pigment->Vals.Image;
    // An image map is judged by its image instead of the pigment's filter flag. Once set on the
    // image rules out opacity, however solid the image itself is.
    if (pigment->Type == PATTERN_BITMAP && image != nullptr)
        return !image->Once && is_image_opaque(image);
    return (pigment->Flags & HAS_FILTER_FLAG) == 0;
}

bool Material_Map_Is_Opaque(const Texture_Struct& layer)
{
    if (layer.Vals.Image != nullptr && layer.Vals.Image->Once)
        return false;
    // The image may pick any entry of the list, so one entry that is not opaque is enough to fail
    // the whole layer. Each entry is a layer chain of its own, hence the recursion through
    // Test_Opacity.
    for (const Texture_Struct* material = layer.Materials; material != nullptr; material = material->Next_Material) {
        if (!Test_Opacity(material))
            return false;
    }
    return true;
}

bool Layer_Is_Opaque(const Texture_Struct& layer)
{
    if (Is_Plain(layer))
        return Plain_Layer_Is_Opaque(layer);
    if (Is_Material_Map(layer))
        return Material_Map_Is_Opaque(layer);
    // Averaged and patterned layers are not searched through their maps; they count as not opaque.
    return false;
}

// Frees one layer and what it owns, without looking at its reference count or at Next;
// Destroy_Textures has settled both before calling.
void Release_Layer(Texture_Struct* layer)
{
    Texture_Struct* material = layer->Next_Material;
    while (material != nullptr) {
        Texture_Struct* next = material->Next_Material;
        // Each list entry is unlinked before it is destroyed. Otherwise its own Release_Layer
        // would walk the rest of the list, and the entries this loop still has to visit would
        // already be gone.
        material->Next_Material = nullptr;
        Destroy_Textures(material);
        material = next;
    }
    layer->Next_Material = nullptr;

    // Type must still be readable after this call, since it selects the owned records to release
    // below.
    Destroy_TPat_Fields(layer);
    if (Is_Plain(*layer)) {
        Destroy_Pigment(layer->Pigment);
        Destroy_Tnormal(layer->Tnormal);
        Destroy_Finish(layer->Finish);
    } else if (Is_Material_Map(*layer))
        Destroy_Textures(layer->Materials);
    Delete_Counted(layer);
}

}  // namespace

Texture_Struct* Create_Texture()
{
    auto* texture = New_Counted<Texture_Struct>("texture");
    Init_TPat_Fields(texture);
    texture->References = 1;
    texture->Type = PATTERN_PLAIN;
    texture->Flags = 0;
    texture->Pigment = nullptr;
    texture->Tnormal = nullptr;
    texture->Finish = nullptr;
    texture->Next = nullptr;
    texture->Next_Material = nullptr;
    texture->Materials = nullptr;
    texture->Materials_Count = 0;
    return texture;
}

// Shares instead of copying: a change made through one holder is seen by all. Only the first
// layer's count rises, so each call needs a matching Destroy_Textures on that same first layer.
Texture_Struct* Copy_Texture_Pointer(Texture_Struct* texture)
{
    if (texture != nullptr)
        texture->References++;
    return texture;
}

Texture_Struct* Copy_Textures(const Texture_Struct* chain)
{
    Texture_Struct* first = nullptr;
    // Points at the field that will receive the next copy: first `first`, then the Next of the
    // layer just made. This keeps the order and needs no special case for the first layer.
    Texture_Struct** link = &first;
    for (const Texture_Struct* old = chain; old != nullptr; old = old->Next) {
        Texture_Struct* layer = Create_Texture();
        Copy_TPat_Fields(layer, old);
        // The new chain has one owner, whatever count the source layer had.
        layer->References = 1;

        if (Is_Plain(*old)) {
            layer->Pigment = Copy_Pigment(old->Pigment);
            layer->Tnormal = Copy_Tnormal(old->Tnormal);
            layer->Finish = Copy_Finish(old->Finish);
        } else if (Is_Material_Map(*old)) {
            layer->Materials = Copy_Materials(old->Materials);
            layer->Materials_Count = old->Materials_Count;
        }

        *link = layer;
        link = &layer->Next;
    }
    return first;
}

Texture_Struct* Copy_Materials(const Texture_Struct* list)
{
    Texture_Struct* first = nullptr;
    Texture_Struct** link = &first;
    // Copy_Textures follows Next but not Next_Material, so the list is rebuilt here. For a list A,
    // B where A has two layers, A is copied with both, and the copy's first layer is then linked
    // to the copy of B.
    for (const Texture_Struct* old = list; old != nullptr; old = old->Next_Material) {
        *link = Copy_Textures(old);
        link = &(*link)->Next_Material;
    }
    return first;
}

void Destroy_Textures(Texture_Struct* chain)
{
    // With two owners the count goes from 2 to 1 and nothing is freed; the next call brings it to
    // 0 and frees the chain.
    if (chain == nullptr || --chain->References > 0)
        return;
    // Layers after the first are freed without consulting their own counts, so no one may hold a
    // reference to a layer in the middle of a chain.
    while (chain != nullptr) {
        Texture_Struct* next = chain->Next;
        Release_Layer(chain);
        chain = next;
    }
}

void Post_Textures(Texture_Struct* chain)
{
    for (Texture_Struct* layer = chain; layer != nullptr; layer = layer->Next) {
        if ((layer->Flags & POST_DONE_FLAG) != 0)
            continue;
        // Handed down to the layer's normal or to the textures in its map, so that a setting made
        // on the outer texture reaches the normals inside.
        const unsigned short no_bump_scale = layer->Flags & NO_BUMP_SCALE_FLAG;

        if (Is_Plain(*layer)) {
            if (layer->Tnormal != nullptr)
                layer->Tnormal->Flags |= no_bump_scale;
            // Post_Pigment treats null as fatal, so a plain layer must have its pigment by now.
            // The normal may be missing.
            Post_Pigment(layer->Pigment);
            Post_Tnormal(layer->Tnormal);
        } else if (Is_Material_Map(*layer)) {
            for (Texture_Struct* material = layer->Materials; material != nullptr; material = material->Next_Material)
                Post_Textures(material);
        }

        const Blend_Map_Struct* map = layer->Blend_Map;
        if (map == nullptr) {
            // An average has nothing to evaluate without its entries, so a missing map is fatal
            // here; for other types it just ends the work on this layer.
            if (layer->Type == PATTERN_AVERAGE)
                Error("No texture map in averaged texture.");
            continue;
        }
        if (map->Blend_Map_Type != BLEND_MAP_TEXTURE)
            continue;
        // An entry may be empty (a tile without a texture); the parser fills those before rendering.
        for (size_t i = 0; i < map->Number_Of_Entries; i++) {
            Texture_Struct* texture = map->Map_Entries[i].Entry_Data.Texture;
            if (texture == nullptr)
                continue;
            // Set before the recursive call, which reads the flag from the entry and passes it
            // further down.
            texture->Flags |= no_bump_scale;
            Post_Textures(texture);
        }
    }
}

void Transform_Textures(Texture_Struct* chain, const Transform_Struct* trans)
{
    for (Texture_Struct* layer = chain; layer != nullptr; layer = layer->Next) {
        if (Is_Plain(*layer)) {
            Transform_Tpattern(layer->Pigment, trans);
            Transform_Tpattern(layer->Tnormal, trans);
        } else
            Transform_Tpattern(layer, trans);
    }
}

bool Test_Opacity(const Texture_Struct* chain)
{
    // One opaque layer is enough, wherever it lies in the chain, because it hides whatever is
    // behind it.
    for (const Texture_Struct* layer = chain; layer != nullptr; layer = layer->Next) {
        if (Layer_Is_Opaque(*layer))
            return true;
    }
    return false;
}

Finish_Struct* Create_Finish()
{
    return New_Counted<Finish_Struct>("finish");
}

Finish_Struct* Copy_Finish(const Finish_Struct* finish)
{
    if (finish == nullptr)
        return nullptr;
    // A finish holds only plain values and no pointers, so the assignment below is a complete
    // copy.
    Finish_Struct* copy = Create_Finish();
    *copy = *finish;
    return copy;
}

void Destroy_Finish(Finish_Struct* finish)
{
    Delete_Counted(finish);
}

Tnormal_Struct* Create_Tnormal()
{
    auto* tnormal = New_Counted<Tnormal_Struct>("normal");
    Init_TPat_Fields(tnormal);
    tnormal->Amount = 0.5f;
    tnormal->Delta = 0.02f;
    return tnormal;
}

Tnormal_Struct* Copy_Tnormal(const Tnormal_Struct* old)
{
    if (old == nullptr)
        return nullptr;
    // Next is not copied, in keeping with a normal having no layers.
    Tnormal_Struct* tnormal = Create_Tnormal();
    Copy_TPat_Fields(tnormal, old);
    tnormal->Amount = old->Amount;
    tnormal->Delta = old->Delta;
    return tnormal;
}

// Normals carry no reference count here: each has a single owner, and this call frees it at once.
void Destroy_Tnormal(Tnormal_Struct* tnormal)
{
    if (tnormal == nullptr)
        return;
    Destroy_TPat_Fields(tnormal);
    Delete_Counted(tnormal);
}

void Post_Tnormal(Tnormal_Struct* tnormal)
{
    if (tnormal == nullptr || (tnormal->Flags & POST_DONE_FLAG) != 0)
        return;
    if (tnormal->Type == PATTERN_NONE)
        Error("No normal type given.");
    // Marked before the map is walked, so a record reached again returns at the top instead of
    // being processed twice.
    tnormal->Flags |= POST_DONE_FLAG;

    const Blend_Map_Struct* map = tnormal->Blend_Map;
    // Averaging reads the entries as normals; no map, or a map of slopes or colours, holds none.
    if (tnormal->Type == PATTERN_AVERAGE && (map == nullptr || map->Blend_Map_Type != BLEND_MAP_NORMAL))
        Error("Average must have map.");
    if (map == nullptr)
        return;

    for (size_t i = 0; i < map->Number_Of_Entries; i++) {
        const Blend_Map_Data& data = map->Map_Entries[i].Entry_Data;
        // A normal's map may hold records of several kinds, and each goes to its own
        // post-processing. Slopes and colours are plain values and need none.
        switch (map->Blend_Map_Type) {
        case BLEND_MAP_PIGMENT:
            Post_Pigment(data.Pigment);
            break;
        case BLEND_MAP_NORMAL:
            // An empty entry leaves the normal as it is.
            if (data.Tnormal != nullptr) {
                // The entry inherits the flag before its own call, so nested maps pass it on as
                // well.
                data.Tnormal->Flags |= tnormal->Flags & NO_BUMP_SCALE_FLAG;
                Post_Tnormal(data.Tnormal);
            }
            break;
        case BLEND_MAP_TEXTURE:
            Post_Textures(data.Texture);
            break;
        case BLEND_MAP_COLOUR:
        case BLEND_MAP_SLOPE:
        case 2:  // the map type that names no records
            break;
        default:
            Error("Unknown pattern type in Post_Tnormal.");
        }
    }
}
