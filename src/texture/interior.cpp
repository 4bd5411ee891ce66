// Interiors and materials: creation, sharing, copying, transformation and release.
#include "texture/interior.h"

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "texture/media.h"
#include "texture/texture.h"

// Manages the lifetime of interiors and materials. An interior is either shared by raising its
// count or copied with media of its own, and its last release frees those media. A material has no
// count: copying duplicates its parts, and destroying it releases them at once.
Interior_Struct* Create_Interior()
{
    return New_Counted<Interior_Struct>("interior");
}

void Init_Interior(Interior_Struct*) {}

Interior_Struct* Copy_Interior(const Interior_Struct* interior)
{
    if (interior == nullptr)
        return nullptr;
    Interior_Struct* copy = Create_Interior();
    *copy = *interior;
    // The assignment above also copied the source's count; left at 3, say, the copy would outlive
    // its single holder.
    copy->References = 1;
    // Replaces the source's pointer, which both interiors would otherwise destroy.
    copy->Media = Copy_Media(interior->Media);
    return copy;
}

Interior_Struct* Copy_Interior_Pointer(Interior_Struct* interior)
{
    if (interior != nullptr)
        interior->References++;
    return interior;
}

void Destroy_Interior(Interior_Struct* interior)
{
    if (interior == nullptr || --interior->References > 0)
        return;
    Destroy_Media(interior->Media);
    Delete_Counted(interior);
}

void Transform_Interior(Interior_Struct* interior, const Transform_Struct* trans)
{
    // Works in place, so all holders of a shared interior see the change.
    if (interior != nullptr)
        Transform_Media(interior->Media, trans);
}

Material_Struct* Create_Material()
{
    return New_Counted<Material_Struct>("material");
}

Material_Struct* Copy_Material(const Material_Struct* material)
{
    if (material == nullptr)
        return nullptr;
    Material_Struct* copy = Create_Material();
    copy->Texture = Copy_Textures(material->Texture);
    copy->Interior_Texture = Copy_Textures(material->Interior_Texture);
    copy->Interior = Copy_Interior(material->Interior);
    return copy;
}

void Destroy_Material(Material_Struct* material)
{
    if (material == nullptr)
        return;
    Destroy_Textures(material->Texture);
    Destroy_Textures(material->Interior_Texture);
    Destroy_Interior(material->Interior);
    Delete_Counted(material);
}
