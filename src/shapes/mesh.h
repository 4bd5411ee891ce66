// The triangle mesh: many flat or smooth triangles over vertex, normal and uv arrays that are stored once
// and shared by every copy of the mesh object. Triangles may carry textures of their own, one or three
// blended across the face. A box tree over the triangles, in the mesh's own frame, restricts each ray to
// the triangles near it, nearest first. A mesh has an inside only when it was given an inside vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/bbox.h"
#include "foundation/objects.h"
#include "foundation/qvx_mem.h"

struct Texture_Struct;

struct Mesh_Triangle_Struct
{
    unsigned Smooth : 1;              // the normal is blended from the three vertex normals
    unsigned Dominant_Axis : 2;       // the plane normal's largest component; tested in the other two
    unsigned Interpolation_Axis : 2;  // of the smooth-normal interpolation
    unsigned Three_Textures : 1;      // one texture per vertex, blended across the face
    int Vertex_Index[3];
    int Plane_Normal_Index;
    int Texture_Index;  // into Mesh_Textures; -1: the object's own texture
    float Plane_Distance;
    int Normal_Index[3];
    int UV_Index[3];
    // (q - vertex 1) . Interpolation_Vector is 0 at vertex 1 and 1 on the line through vertices 2 and 3.
    float Interpolation_Vector[3];
    int Texture_Index2;
    int Texture_Index3;
};

// Single precision as the arrays keep it: nearest, and beyond the range of float infinite (the
// language leaves that conversion undefined).
Float_Vector To_Mesh_Float(const Vector& v);

template <class T> using Mesh_Array = std::vector<T, Counting_Allocator<T>>;

// What every copy of one mesh shares. The arrays are flat and indexed by the triangles.
struct Mesh_Data_Struct
{
    int References = 1;
    Mesh_Array<Float_Vector> Normals;  // vertex normals, then the triangles' plane normals
    Mesh_Array<Float_Vector> Vertices;
    Mesh_Array<UV_Vect> UV_Coords;
    Mesh_Array<Mesh_Triangle_Struct> Triangles;
    BBox_Tree_Struct* Box_Tree = nullptr;  // null when the hierarchy is off
    Vector Inside_Vector;                  // unit direction of the inside-test ray
};

struct Mesh_Struct : Object_Struct
{
    Mesh_Data_Struct* Mesh_Data = nullptr;
    int Number_Of_Textures = 0;
    Texture_Struct** Mesh_Textures = nullptr;  // owned by this object; null when no triangle has a texture
    short Has_Inside_Vector = 0;

    static constexpr const char* What = "mesh";
};

extern const Methods_Struct Mesh_Methods;

Mesh_Struct* Create_Mesh();

// ---- Building a mesh ----

// The most entries any of the arrays may hold.
inline constexpr size_t MAX_MESH_ENTRIES = 1073741823;

// The hash tables that merge equal vertices, normals and uv pairs while one mesh statement is read; each
// statement has its own. The tables grow with their contents, and an entry keeps the index it was first
// given.
class Mesh_Hash_Tables
{
public:
    Mesh_Hash_Tables();
    ~Mesh_Hash_Tables();
    Mesh_Hash_Tables(const Mesh_Hash_Tables&) = delete;
    Mesh_Hash_Tables& operator=(const Mesh_Hash_Tables&) = delete;

    // The index of the value in the array, added when new.
    int Vertex(Mesh_Array<Float_Vector>& vertices, const Vector& point);
    int Normal(Mesh_Array<Float_Vector>& normals, const Vector& normal);
    int UV(Mesh_Array<UV_Vect>& uvs, const UV_Vect& uv);

    struct Table;

private:
    Table* vertices_;
    Table* normals_;
    Table* uvs_;

    // The last uv pair found, valid while the uv table gains no entry: triangles without uv_vectors ask for one
    // pair at every corner.
    struct Found_UV
    {
        UV_Vect uv;
        size_t Table_Size = SIZE_MAX;  // entries in the uv table then; none found yet
        int Index = -1;
    } last_uv_;
};

// The index of the texture in the array (one more reference of it when new); -1 for none.
int Mesh_Hash_Texture(Mesh_Array<Texture_Struct*>& textures, Texture_Struct* texture);
// Appends one entry, with the fatal message when the array is full.
template <class T> void Append_Mesh_Entry(Mesh_Array<T>& array, const T& value, const char* too_many);

// True when the three points span no area.
bool Mesh_Degenerate(const Vector& p1, const Vector& p2, const Vector& p3);
void Init_Mesh_Triangle(Mesh_Triangle_Struct& triangle);
// Plane, axes, winding (which may swap the first two vertices, their uv, normal and texture indices and
// p1 and p2) and the smooth data. False for a triangle without area, whose plane normal is then zero so
// that it is never hit.
bool Compute_Mesh_Triangle(Mesh_Triangle_Struct& triangle, bool smooth, Vector& p1, Vector& p2, const Vector& p3,
                           Vector& normal);
void Compute_Mesh_BBox(Mesh_Struct* mesh);     // from the vertices, in the mesh's own frame
void Build_Mesh_BBox_Tree(Mesh_Struct* mesh);  // when HIERARCHY_FLAG is set; after the object modifiers

// ---- What scene assembly and shading use ----

void Test_Mesh_Opacity(Mesh_Struct* mesh);
// The weights of the three vertex textures at the world point; false, writing nothing, unless the
// triangle has three textures.
bool Mesh_Interpolate(double weights[3], const Vector& point, const Mesh_Struct* mesh,
                      const Mesh_Triangle_Struct& triangle);

// The queue of every box-tree walk of a frame; both accept being called again.
void Initialize_Mesh_Code();
void Deinitialize_Mesh_Code();
