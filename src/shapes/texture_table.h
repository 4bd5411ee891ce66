// The textures that the parts of one object carry beside the object's own (a blob's components, a mesh's
// triangles): a table in which the object holds one reference of each entry, so that a copy of the object
// copies them, a transform moves them and destroying the object frees them. An entry may be null.
#pragma once

#include <cstddef>
#include <span>

#include "foundation/qvx_mem.h"
#include "texture/texture.h"

using Texture_Table = std::span<Texture_Struct*>;

// A table of copies of every entry; null for an empty table.
inline Texture_Struct** Copy_Texture_Table(Texture_Table table, const char* what)
{
    if (table.empty())
        return nullptr;
    auto** copy = New_Counted_Array<Texture_Struct*>(table.size(), what);
    for (size_t i = 0; i < table.size(); i++)
        copy[i] = Copy_Textures(table[i]);
    return copy;
}

// Drops every entry and frees the table itself.
inline void Destroy_Texture_Table(Texture_Table table)
{
    for (Texture_Struct* texture : table)
        Destroy_Textures(texture);
    Free_Counted_Array(table.data());
}

inline void Transform_Texture_Table(Texture_Table table, const Transform_Struct& trans)
{
    for (Texture_Struct* texture : table)
        Transform_Textures(texture, &trans);
}

// Whether no entry lets light through.
inline bool Texture_Table_Opaque(Texture_Table table)
{
    for (const Texture_Struct* texture : table)
        if (texture != nullptr && !Test_Opacity(texture))
            return false;
    return true;
}
