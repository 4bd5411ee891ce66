// Meshes and blobs built in memory the way their parsers build them, for the shape tests.
#pragma once

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "shapes/blob.h"
#include "shapes/mesh.h"

namespace fixtures {

using Face = std::array<int, 3>;

// A mesh over the vertices; with vertex normals (one per vertex) its faces are smooth. The inside vector
// is none when zero.
inline Mesh_Struct* Make_Mesh(const std::vector<Vector>& vertices, const std::vector<Face>& faces,
                              const Vector& inside = {}, bool hierarchy = true, const std::vector<Vector>& normals = {})
{
    Mesh_Struct* mesh = Create_Mesh();
    if (!hierarchy)
        mesh->Flags &= ~HIERARCHY_FLAG;
    auto* data = New_Counted<Mesh_Data_Struct>("triangle mesh data");
    for (const Vector& v : vertices)
        data->Vertices.push_back(Float_Vector(v));
    for (const Vector& n : normals)
        data->Normals.push_back(Float_Vector(Normalize(n)));
    data->UV_Coords.push_back(UV_Vect(0.0, 0.0));
    for (const Face& f : faces) {
        Mesh_Triangle_Struct triangle;
        Init_Mesh_Triangle(triangle);
        for (int i = 0; i < 3; i++) {
            triangle.Vertex_Index[i] = f[static_cast<size_t>(i)];
            triangle.UV_Index[i] = 0;
            if (!normals.empty())
                triangle.Normal_Index[i] = f[static_cast<size_t>(i)];
        }
        data->Triangles.push_back(triangle);
    }
    const size_t first_plane = data->Normals.size();
    for (size_t i = 0; i < data->Triangles.size(); i++) {
        Mesh_Triangle_Struct& triangle = data->Triangles[i];
        Vector p[3];
        for (int k = 0; k < 3; k++)
            p[k] = data->Vertices[static_cast<size_t>(triangle.Vertex_Index[k])].To_Vector();
        Vector plane;
        Compute_Mesh_Triangle(triangle, !normals.empty(), p[0], p[1], p[2], plane);
        data->Normals.push_back(Float_Vector(plane));
        triangle.Plane_Normal_Index = static_cast<int>(first_plane + i);
    }
    mesh->Mesh_Data = data;
    if (Length(inside) > 0.0) {
        data->Inside_Vector = Normalize(inside);
        mesh->Has_Inside_Vector = 1;
    }
    Compute_Mesh_BBox(mesh);
    Build_Mesh_BBox_Tree(mesh);
    return mesh;
}

// The twelve triangles of the box from lower to upper, wound every way the faces come.
inline Mesh_Struct* Box_Mesh(const Vector& lower, const Vector& upper, const Vector& inside = {}, bool hierarchy = true)
{
    std::vector<Vector> v;
    for (int i = 0; i < 8; i++)
        v.emplace_back((i & 1) ? upper.x : lower.x, (i & 2) ? upper.y : lower.y, (i & 4) ? upper.z : lower.z);
    const std::vector<Face> faces = {{0, 1, 3}, {0, 3, 2}, {4, 7, 5}, {4, 6, 7}, {0, 4, 5}, {0, 5, 1},
                                     {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    return Make_Mesh(v, faces, inside, hierarchy);
}

// An octahedron of radius r round the origin, its normals those of the sphere.
inline Mesh_Struct* Smooth_Octahedron(double r, const Vector& inside)
{
    const std::vector<Vector> v = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
    const std::vector<Face> faces = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                     {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    return Make_Mesh(v, faces, inside, true, v);
}

struct Component
{
    short kind;  // BLOB_SPHERE or BLOB_CYLINDER
    Vector a;    // centre, or the cylinder's base
    Vector b;    // the cylinder's apex
    double radius;
    double strength;
    std::function<void(Blob_Element_Struct*)> modify = nullptr;
};

// A blob of the components, in the order given (the parser's list is newest first).
inline Blob_Struct* Make_Blob_Of(const std::vector<Component>& components, double threshold, bool hierarchy = true)
{
    Blob_Struct* blob = Create_Blob();
    if (!hierarchy)
        blob->Flags &= ~HIERARCHY_FLAG;
    Blob_List_Struct* list = nullptr;
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        Blob_List_Struct* node = Create_Blob_List_Element();
        Blob_Element_Struct& e = node->Element;
        e.Kind = it->kind;
        e.Radius2 = it->radius * it->radius;
        e.Field_Coefficients[2] = it->strength;
        if (it->kind == BLOB_SPHERE) {
            e.Center = it->a;
        } else {
            Vector axis = it->b - it->a;
            e.Length = Length(axis);
            axis /= e.Length;
            e.Trans = Create_Transform();
            Compute_Coordinate_Transform(*e.Trans, it->a, axis, 1.0, 1.0);
        }
        if (it->modify)
            it->modify(&e);
        node->Next = list;
        list = node;
    }
    const int count = static_cast<int>(components.size());
    Create_Blob_Element_Texture_List(blob, list, count);
    Make_Blob(blob, threshold, list, count);
    return blob;
}

}  // namespace fixtures
