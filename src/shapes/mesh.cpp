// The triangle mesh: merging equal vertices while a statement is read, setting up each triangle, the box
// tree and its walk, normals, uv and the blending weights of vertex textures, and the object methods.
#include "shapes/mesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/userio.h"
#include "shapes/shape_common.h"
#include "shapes/texture_table.h"
#include "shapes/triangle.h"
#include "texture/texture.h"

namespace {

constexpr double SAME_VALUE = 1e-10;        // per component: hashed values this close are one entry
constexpr double MIN_DEPTH = 1e-6;          // nearer hits are the surface that the ray has just left
constexpr double EDGE_ON = 1e-10;           // |N . D| below this: the ray runs in the triangle's plane
constexpr double SMOOTH_AT_VERTEX = 1e-10;  // nearer the first vertex the normal is its normal
constexpr size_t FIRST_BUCKETS = 1000;
constexpr double HASH_FACTORS[3] = {326.0, 694.7, 1423.6};

Priority_Queue_Struct* Mesh_Queue = nullptr;

// The bucket number of one scaled coordinate: truncated toward zero. A value outside int (or NaN) has no
// such number; it is folded into the 32 bits by its residue instead, so that it still hashes.
uint32_t Hash_Part(double scaled)
{
    if (scaled > -2147483649.0 && scaled < 2147483648.0)
        return static_cast<uint32_t>(static_cast<int32_t>(scaled));
    if (!std::isfinite(scaled))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(std::trunc(scaled), 4294967296.0)));
}

float To_Single(double v)
{
    constexpr double FLOAT_MAX = std::numeric_limits<float>::max();
    if (std::abs(v) > FLOAT_MAX) [[unlikely]]
        return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

}  // namespace

Float_Vector To_Mesh_Float(const Vector& v)
{
    return {To_Single(v.x), To_Single(v.y), To_Single(v.z)};
}

// One table. The bucket of the scene's hash (the scaled coordinates truncated and combined, modulo 1000)
// spreads a small mesh well but a large one badly: a unit-sized mesh has only some two thousand such
// values. So the chains here are keyed more finely, on that bucket together with keys that values within
// the tolerance of each other always share, and the table grows with its contents. An entry matches as
// it would in the 1000 buckets: same bucket, every coordinate within the tolerance; of several matches
// the newest wins, as a chain walked from its head finds it.
struct Mesh_Hash_Tables::Table
{
    struct Entry
    {
        double Coords[3];
        uint64_t Key;     // the fine key, from which the chain is chosen
        uint32_t Bucket;  // of the scene's hash, modulo 1000
        int Index;
        int Next;  // -1 ends the chain
    };

    Mesh_Array<Entry> entries;
    Mesh_Array<int> heads = Mesh_Array<int>(FIRST_BUCKETS, -1);

    // The newest entry with the key that matches, or -1.
    int Find(const double coords[3], int dimensions, uint32_t bucket, uint64_t key) const
    {
        for (int i = heads[key % heads.size()]; i >= 0; i = entries[static_cast<size_t>(i)].Next) {
            const Entry& entry = entries[static_cast<size_t>(i)];
            if (entry.Key != key || entry.Bucket != bucket)
                continue;
            bool same = true;
            for (int d = 0; d < dimensions; d++)
                same = same && std::abs(entry.Coords[d] - coords[d]) < SAME_VALUE;
            if (same)
                return entry.Index;
        }
        return -1;
    }

    [[gnu::always_inline]] void Add(const double coords[3], uint32_t bucket, uint64_t key, int index)
    {
        if (entries.size() >= heads.size())
            Grow();
        const size_t head = key % heads.size();
        entries.push_back({{coords[0], coords[1], coords[2]}, key, bucket, index, heads[head]});
        heads[head] = static_cast<int>(entries.size() - 1);
    }

    [[gnu::noinline]] void Grow()
    {
        heads.assign(heads.size() * 2, -1);
        for (size_t i = 0; i < entries.size(); i++) {
            const size_t head = entries[i].Key % heads.size();
            entries[i].Next = heads[head];
            heads[head] = static_cast<int>(i);
        }
    }
};

namespace {

uint64_t Mix(uint64_t key, uint64_t part)
{
    key ^= part + 0x9e3779b97f4a7c15u + (key << 6) + (key >> 2);
    return key * 0xff51afd7ed558ccdu;
}

// Floats of magnitude 2^-9 or more lie over 2.3e-10 apart, so within the tolerance they are equal: their
// bits are their key. Smaller ones share the key 0 (no larger float has the bits 0).
constexpr float EXACT_FLOATS = 1.0f / 512.0f;

uint64_t Float_Key(float coordinate)
{
    return std::abs(coordinate) >= EXACT_FLOATS ? std::bit_cast<uint32_t>(coordinate) : 0u;
}

// Doubles of magnitude 2^20 or more lie over 1.1e-10 apart: their bits are their key. Smaller ones fall in
// cells of 1e-9, and a value within the tolerance of another lies in its cell or a neighbour.
constexpr double EXACT_DOUBLES = 1048576.0;
constexpr double UV_CELLS = 1e9;

bool Exact_Double(double coordinate)
{
    return !(std::abs(coordinate) < EXACT_DOUBLES);
}

uint64_t Double_Key(double coordinate, int neighbour)
{
    if (Exact_Double(coordinate))
        return std::bit_cast<uint64_t>(coordinate);
    return static_cast<uint64_t>(static_cast<int64_t>(std::floor(coordinate * UV_CELLS)) + neighbour);
}

}  // namespace

template <class T> void Append_Mesh_Entry(Mesh_Array<T>& array, const T& value, const char* too_many)
{
    if (array.size() > MAX_MESH_ENTRIES)
        Error("%s", too_many);
    array.push_back(value);
}

template void Append_Mesh_Entry(Mesh_Array<Float_Vector>&, const Float_Vector&, const char*);
template void Append_Mesh_Entry(Mesh_Array<UV_Vect>&, const UV_Vect&, const char*);
template void Append_Mesh_Entry(Mesh_Array<Mesh_Triangle_Struct>&, const Mesh_Triangle_Struct&, const char*);
template void Append_Mesh_Entry(Mesh_Array<Texture_Struct*>&, Texture_Struct* const&, const char*);

namespace {

constexpr const char* TOO_MANY_VERTICES = "Too many normals/vertices in mesh.";

uint32_t Vector_Bucket(const double coords[3])
{
    return (Hash_Part(coords[0] * HASH_FACTORS[0]) ^ Hash_Part(coords[1] * HASH_FACTORS[1]) ^
            Hash_Part(coords[2] * HASH_FACTORS[2])) %
           FIRST_BUCKETS;
}

// A vertex or normal: rounded to single precision, then hashed and compared as stored. Values that match
// share their coordinates' keys, so the fine key is made of these alone. Where every key is a float's
// bits, coordinates within the tolerance are equal and so is their bucket, which is then not looked at.
int Hash_Float_Vector(Mesh_Hash_Tables::Table& table, Mesh_Array<Float_Vector>& array, const Vector& value)
{
    const Float_Vector rounded = To_Mesh_Float(value);
    const double coords[3] = {rounded.x, rounded.y, rounded.z};
    const uint64_t parts[3] = {Float_Key(rounded.x), Float_Key(rounded.y), Float_Key(rounded.z)};
    uint64_t key = (parts[0] * 0x9e3779b97f4a7c15u) ^ (parts[1] * 0xc2b2ae3d27d4eb4fu) ^ (parts[2] << 21) ^ parts[2];
    key = (key ^ (key >> 29)) * 0xff51afd7ed558ccdu;
    const bool exact = parts[0] != 0 && parts[1] != 0 && parts[2] != 0;
    uint32_t bucket = exact ? 0 : Vector_Bucket(coords);
    for (int i = table.heads[key % table.heads.size()]; i >= 0;) {
        const Mesh_Hash_Tables::Table::Entry& entry = table.entries[static_cast<size_t>(i)];
        if (entry.Key == key && std::abs(entry.Coords[0] - coords[0]) < SAME_VALUE &&
            std::abs(entry.Coords[1] - coords[1]) < SAME_VALUE && std::abs(entry.Coords[2] - coords[2]) < SAME_VALUE &&
            (exact || entry.Bucket == bucket))
            return entry.Index;
        i = entry.Next;
    }
    Append_Mesh_Entry(array, rounded, TOO_MANY_VERTICES);
    const int index = static_cast<int>(array.size() - 1);
    if (exact)
        bucket = Vector_Bucket(coords);
    table.Add(coords, bucket, key, index);
    return index;
}

}  // namespace

Mesh_Hash_Tables::Mesh_Hash_Tables()
    : vertices_(New_Counted<Table>("mesh hash table")), normals_(New_Counted<Table>("mesh hash table")),
      uvs_(New_Counted<Table>("mesh hash table"))
{
}

Mesh_Hash_Tables::~Mesh_Hash_Tables()
{
    Delete_Counted(vertices_);
    Delete_Counted(normals_);
    Delete_Counted(uvs_);
}

int Mesh_Hash_Tables::Vertex(Mesh_Array<Float_Vector>& vertices, const Vector& point)
{
    return Hash_Float_Vector(*vertices_, vertices, point);
}

int Mesh_Hash_Tables::Normal(Mesh_Array<Float_Vector>& normals, const Vector& normal)
{
    return Hash_Float_Vector(*normals_, normals, normal);
}

// uv pairs are kept in double precision and hashed on u and v alone.
int Mesh_Hash_Tables::UV(Mesh_Array<UV_Vect>& uvs, const UV_Vect& uv)
{
    // The pair found last time, while no entry has been added since: the same bits find the same entry.
    if (last_uv_.Table_Size == uvs_->entries.size() &&
        std::bit_cast<uint64_t>(uv.u) == std::bit_cast<uint64_t>(last_uv_.uv.u) &&
        std::bit_cast<uint64_t>(uv.v) == std::bit_cast<uint64_t>(last_uv_.uv.v))
        return last_uv_.Index;
    const double coords[3] = {uv.u, uv.v, 0.0};
    const uint32_t bucket = (Hash_Part(uv.u * HASH_FACTORS[0]) ^ Hash_Part(uv.v * HASH_FACTORS[1])) % FIRST_BUCKETS;
    // The cells next to the pair's own may hold a match; the newest of all matches wins.
    const int reach_u = Exact_Double(uv.u) ? 0 : 1;
    const int reach_v = Exact_Double(uv.v) ? 0 : 1;
    int found = -1;
    for (int du = -reach_u; du <= reach_u; du++)
        for (int dv = -reach_v; dv <= reach_v; dv++)
            found = std::max(
                found, uvs_->Find(coords, 2, bucket, Mix(Mix(bucket, Double_Key(uv.u, du)), Double_Key(uv.v, dv))));
    if (found >= 0) {
        last_uv_ = {uv, uvs_->entries.size(), found};
        return found;
    }
    Append_Mesh_Entry(uvs, uv, TOO_MANY_VERTICES);
    const int index = static_cast<int>(uvs.size() - 1);
    uvs_->Add(coords, bucket, Mix(Mix(bucket, Double_Key(uv.u, 0)), Double_Key(uv.v, 0)), index);
    return index;
}

int Mesh_Hash_Texture(Mesh_Array<Texture_Struct*>& textures, Texture_Struct* texture)
{
    if (texture == nullptr)
        return -1;
    const auto found = std::find(textures.begin(), textures.end(), texture);
    if (found != textures.end())
        return static_cast<int>(found - textures.begin());
    Append_Mesh_Entry(textures, Copy_Texture_Pointer(texture), "Too many textures in mesh.");
    return static_cast<int>(textures.size() - 1);
}

// ---- Setting up triangles ----

namespace {

// The axis of the largest component; ties go to the later axis.
unsigned Largest_Axis(const Vector& v)
{
    if (std::abs(v.x) <= std::abs(v.y))
        return std::abs(v.y) <= std::abs(v.z) ? 2 : 1;
    return std::abs(v.x) <= std::abs(v.z) ? 2 : 0;
}

// The two coordinates kept when the axis is dropped, in axis order.
struct Kept_Axes
{
    int a, b;
};

constexpr Kept_Axes KEPT[3] = {{1, 2}, {0, 2}, {0, 1}};

void compute_smooth_triangle(Mesh_Triangle_Struct& triangle, const Vector& p1, const Vector& p2, const Vector& p3)
{
    triangle.Interpolation_Axis = Largest_Axis(p3 - p2) & 3;
    const Vector edge = Normalize(p2 - p3);
    const Vector v = p1 - p3;
    Vector across = Normalize(edge * Dot(v, edge) - v);
    across /= -Dot(v, across);
    triangle.Interpolation_Vector[0] = To_Single(across.x);
    triangle.Interpolation_Vector[1] = To_Single(across.y);
    triangle.Interpolation_Vector[2] = To_Single(across.z);
}

Vector Vertex(const Mesh_Data_Struct& data, int index)
{
    return data.Vertices[static_cast<size_t>(index)].To_Vector();
}

Vector Normal_At(const Mesh_Data_Struct& data, int index)
{
    return data.Normals[static_cast<size_t>(index)].To_Vector();
}

}  // namespace

bool Mesh_Degenerate(const Vector& p1, const Vector& p2, const Vector& p3)
{
    return Length(Cross(p1 - p2, p3 - p2)) == 0.0;
}

void Init_Mesh_Triangle(Mesh_Triangle_Struct& triangle)
{
    triangle.Smooth = 0;
    triangle.Dominant_Axis = 0;
    triangle.Interpolation_Axis = 0;
    triangle.Three_Textures = 0;
    for (int i = 0; i < 3; i++) {
        triangle.Vertex_Index[i] = -1;
        triangle.Normal_Index[i] = -1;
        triangle.UV_Index[i] = -1;
        triangle.Interpolation_Vector[i] = 0.0f;
    }
    triangle.Plane_Normal_Index = -1;
    triangle.Texture_Index = -1;
    triangle.Texture_Index2 = -1;
    triangle.Texture_Index3 = -1;
    triangle.Plane_Distance = 0.0f;
}

bool Compute_Mesh_Triangle(Mesh_Triangle_Struct& triangle, bool smooth, Vector& p1, Vector& p2, const Vector& p3,
                           Vector& normal)
{
    const Vector n = Cross(p3 - p1, p2 - p1);
    const double length = Length(n);
    if (length == 0.0) {
        normal = Vector(0.0, 0.0, 0.0);
        return false;
    }
    normal = n / length;
    triangle.Plane_Distance = To_Single(-Dot(normal, p1));
    triangle.Dominant_Axis = Largest_Axis(normal) & 3;

    const auto [a, b] = KEPT[triangle.Dominant_Axis];
    if ((p2[a] - p3[a]) * (p2[b] - p1[b]) < (p2[b] - p3[b]) * (p2[a] - p1[a])) {
        std::swap(triangle.Vertex_Index[0], triangle.Vertex_Index[1]);
        std::swap(triangle.UV_Index[0], triangle.UV_Index[1]);
        if (triangle.Three_Textures)
            std::swap(triangle.Texture_Index, triangle.Texture_Index2);
        if (smooth)
            std::swap(triangle.Normal_Index[0], triangle.Normal_Index[1]);
        std::swap(p1, p2);
    }
    if (smooth)
        triangle.Smooth = 1;
    compute_smooth_triangle(triangle, p1, p2, p3);
    return true;
}

void Compute_Mesh_BBox(Mesh_Struct* mesh)
{
    const Mesh_Data_Struct& data = *mesh->Mesh_Data;
    Vector min(BOUND_HUGE, BOUND_HUGE, BOUND_HUGE), max(-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE);
    for (const Mesh_Triangle_Struct& triangle : data.Triangles)
        for (int corner : triangle.Vertex_Index) {
            const Vector p = Vertex(data, corner);
            for (int axis = 0; axis < 3; axis++) {
                min[axis] = std::min(min[axis], p[axis]);
                max[axis] = std::max(max[axis], p[axis]);
            }
        }
    mesh->BBox = Make_BBox(min, max);
}

void Build_Mesh_BBox_Tree(Mesh_Struct* mesh)
{
    if ((mesh->Flags & HIERARCHY_FLAG) == 0)
        return;
    Mesh_Data_Struct& data = *mesh->Mesh_Data;
    if (data.Box_Tree != nullptr || data.Triangles.empty())
        return;
    const size_t count = data.Triangles.size();
    auto** leaves = New_Counted_Array<BBox_Tree_Struct*>(count, "mesh bbox tree");
    for (size_t i = 0; i < count; i++) {
        Mesh_Triangle_Struct& triangle = data.Triangles[i];
        Vector min(BOUND_HUGE, BOUND_HUGE, BOUND_HUGE), max(-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE);
        for (int corner : triangle.Vertex_Index) {
            const Vector p = Vertex(data, corner);
            for (int axis = 0; axis < 3; axis++) {
                min[axis] = std::min(min[axis], p[axis]);
                max[axis] = std::max(max[axis], p[axis]);
            }
        }
        leaves[i] = Create_BBox_Leaf(Make_BBox(min, max), &triangle, false);
    }
    Build_BBox_Tree(&data.Box_Tree, count, leaves, 0, nullptr);
    Free_Counted_Array(leaves);
}

// ---- Ray tests ----

namespace {

// Whether the point at t along the ray, in the plane of the triangle, lies on the inner side of its three
// edges, seen in the coordinates A and B that the dominant axis leaves (KEPT): only those coordinates of
// the point and the vertices are worked out.
template <int A, int B>
[[gnu::always_inline]] inline bool Inside_Edges(const Local_Ray& ray, const Mesh_Data_Struct& data,
                                                const Mesh_Triangle_Struct& triangle, double t)
{
    const double qa = ray.origin[A] + ray.direction[A] * t;
    const double qb = ray.origin[B] + ray.direction[B] * t;
    double va[3], vb[3];
    for (int k = 0; k < 3; k++) {
        const Float_Vector& v = data.Vertices[static_cast<size_t>(triangle.Vertex_Index[k])];
        va[k] = v[A];
        vb[k] = v[B];
    }
    for (int from = 0; from < 3; from++) {
        const int to = (from + 1) % 3;
        if ((va[to] - va[from]) * (vb[to] - qb) > (va[to] - qa) * (vb[to] - vb[from]))
            return false;
    }
    return true;
}

// The depth along the local ray of a hit inside the triangle. Inline: the tree walk calls it for every
// leaf it reaches.
[[gnu::always_inline]] inline bool intersect_mesh_triangle(const Local_Ray& ray, const Mesh_Data_Struct& data, const Mesh_Triangle_Struct& triangle,
                             double& depth)
{
    const Vector n = Normal_At(data, triangle.Plane_Normal_Index);
    const double s = Dot(n, ray.direction);
    if (std::abs(s) < EDGE_ON)
        return false;
    const double t = -(Dot(n, ray.origin) + triangle.Plane_Distance) / s;
    if (t < MIN_DEPTH || t > MAX_DISTANCE)
        return false;

    const bool inside = triangle.Dominant_Axis == 0   ? Inside_Edges<1, 2>(ray, data, triangle, t)
                        : triangle.Dominant_Axis == 1 ? Inside_Edges<0, 2>(ray, data, triangle, t)
                                                      : Inside_Edges<0, 1>(ray, data, triangle, t);
    if (!inside)
        return false;
    depth = t;
    return true;
}

bool test_hit(Mesh_Struct& mesh, const Ray_Struct& ray, const Local_Ray& local, Mesh_Triangle_Struct& triangle,
              double t, istack_struct& hits)
{
    const double depth = local.World_Depth(t);
    return Push_Unless_Clipped(hits, mesh, depth, Ray_Point(ray, depth), 0,
                               [&](istk_entry& entry) { entry.Shape_Pointer = &triangle; });
}

Local_Ray Mesh_Ray(const Mesh_Struct& mesh, const Ray_Struct& ray)
{
    if (mesh.Trans == nullptr)
        return {ray.Origin, ray.Direction};
    return To_Local_Normalized(ray, *mesh.Trans);
}

// Visits the triangles whose boxes the local ray meets, nearest box first. visit(triangle, depth) returns
// the depth beyond which nothing more is wanted.
template <class Visit> void Walk_Box_Tree(BBox_Tree_Struct* root, const Local_Ray& local, Visit&& visit)
{
    Count(STAT_BOUNDING_TREE_TRAVERSALS);
    Rayinfo_Struct info;
    Create_Rayinfo(local.origin, local.direction, info);
    Initialize_Mesh_Code();
    double best = BOUND_HUGE;
    Walk_BBox_Tree(*Mesh_Queue, root, info, best,
                   [&](void* leaf) { best = visit(*static_cast<Mesh_Triangle_Struct*>(leaf), best); });
}

bool Intersect_Mesh(const Ray_Struct& ray, Mesh_Struct& mesh, istack_struct& hits)
{
    Mesh_Data_Struct& data = *mesh.Mesh_Data;
    const Local_Ray local = Mesh_Ray(mesh, ray);
    bool found = false;
    if (data.Box_Tree == nullptr) {
        for (Mesh_Triangle_Struct& triangle : data.Triangles) {
            double t;
            if (intersect_mesh_triangle(local, data, triangle, t))
                found |= test_hit(mesh, ray, local, triangle, t, hits);
        }
        return found;
    }
    // With an inside vector every hit is wanted, for the solid's sake.
    const bool all = mesh.Has_Inside_Vector != 0;
    Walk_Box_Tree(data.Box_Tree, local, [&](Mesh_Triangle_Struct& triangle, double best) {
        double t;
        if (!intersect_mesh_triangle(local, data, triangle, t))
            return best;
        // A hit that the clipping list cuts away hides nothing behind it.
        if (!test_hit(mesh, ray, local, triangle, t, hits))
            return best;
        found = true;
        return all ? BOUND_HUGE : t;
    });
    return found;
}

bool All_Mesh_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    Count(STAT_MESH_TESTS);
    if (!Intersect_Mesh(ray, static_cast<Mesh_Struct&>(*object), hits))
        return false;
    Count(STAT_MESH_TESTS_SUCCEEDED);
    return true;
}

// The crossings of a ray along the inside vector; odd is inside. INVERTED_FLAG plays no part.
bool Inside_Mesh(const Vector& point, Object_Struct* object)
{
    auto& mesh = static_cast<Mesh_Struct&>(*object);
    if (mesh.Has_Inside_Vector == 0)
        return false;
    const Mesh_Data_Struct& data = *mesh.Mesh_Data;
    Local_Ray local{point, data.Inside_Vector};
    if (mesh.Trans != nullptr) {
        local.origin = Point_Times(point, mesh.Trans->Inverse_Matrix);
        local.direction = Normalize(Direction_Times(data.Inside_Vector, mesh.Trans->Inverse_Matrix));
    }
    size_t crossings = 0;
    if (data.Box_Tree == nullptr) {
        for (const Mesh_Triangle_Struct& triangle : data.Triangles) {
            double t;
            crossings += intersect_mesh_triangle(local, data, triangle, t) ? 1 : 0;
        }
    } else {
        Walk_Box_Tree(data.Box_Tree, local, [&](Mesh_Triangle_Struct& triangle, double) {
            double t;
            crossings += intersect_mesh_triangle(local, data, triangle, t) ? 1 : 0;
            return BOUND_HUGE;
        });
    }
    return crossings % 2 == 1;
}

Vector smooth_mesh_normal(const Mesh_Data_Struct& data, const Mesh_Triangle_Struct& triangle, const Vector& point)
{
    const Vector n1 = Normal_At(data, triangle.Normal_Index[0]);
    const Vector n2 = Normal_At(data, triangle.Normal_Index[1]);
    const Vector n3 = Normal_At(data, triangle.Normal_Index[2]);
    const Vector v1 = Vertex(data, triangle.Vertex_Index[0]);
    const Vector v2 = Vertex(data, triangle.Vertex_Index[1]);
    const Vector v3 = Vertex(data, triangle.Vertex_Index[2]);
    const Vector d = point - v1;
    const Vector across(triangle.Interpolation_Vector[0], triangle.Interpolation_Vector[1],
                        triangle.Interpolation_Vector[2]);
    const double u = Dot(d, across);
    if (u < SMOOTH_AT_VERTEX)
        return n1;
    const int k = static_cast<int>(triangle.Interpolation_Axis);
    const double s = (d[k] / u + v1[k] - v2[k]) / (v3[k] - v2[k]);
    return n1 + u * ((n2 - n1) + s * (n3 - n2));
}

void Mesh_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& mesh = static_cast<const Mesh_Struct&>(*object);
    const auto& triangle = *static_cast<const Mesh_Triangle_Struct*>(hit.Shape_Pointer);
    const Mesh_Data_Struct& data = *mesh.Mesh_Data;
    if (!triangle.Smooth) {
        result = World_Normal(Normal_At(data, triangle.Plane_Normal_Index), mesh.Trans);
        return;
    }
    const Vector normal = smooth_mesh_normal(data, triangle, Local_Point(hit.Point, mesh.Trans));
    result = mesh.Trans == nullptr ? Normalize(normal) : World_Normal(normal, mesh.Trans);
}

// Each vertex weighs 1 less the share of the way from it to the foot of its height on the opposite edge.
void Mesh_UVCoord(UV_Vect& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& mesh = static_cast<const Mesh_Struct&>(*object);
    const auto& triangle = *static_cast<const Mesh_Triangle_Struct*>(hit.Shape_Pointer);
    const Mesh_Data_Struct& data = *mesh.Mesh_Data;
    const Vector p = Local_Point(hit.Point, mesh.Trans);
    UV_Vect uv(0.0, 0.0);
    for (int i = 0; i < 3; i++) {
        const Vector vi = Vertex(data, triangle.Vertex_Index[i]);
        const Vector va = Vertex(data, triangle.Vertex_Index[(i + 1) % 3]);
        const Vector vb = Vertex(data, triangle.Vertex_Index[(i + 2) % 3]);
        const Vector edge = vb - va;
        const Vector foot = va + edge * (Dot(vi - va, edge) / Dot(edge, edge));
        const Vector height = foot - vi;
        const double weight = 1.0 - Dot(p - vi, height) / Dot(height, height);
        const UV_Vect& corner = data.UV_Coords[static_cast<size_t>(triangle.UV_Index[i])];
        uv.u += weight * corner.u;
        uv.v += weight * corner.v;
    }
    result = uv;
}

// ---- Object methods ----

Texture_Table Triangle_Textures(const Mesh_Struct& mesh)
{
    if (mesh.Mesh_Textures == nullptr)
        return {};
    return {mesh.Mesh_Textures, static_cast<size_t>(mesh.Number_Of_Textures)};
}

void Transform_Mesh(Object_Struct* object, const Transform_Struct& trans)
{
    auto* mesh = static_cast<Mesh_Struct*>(object);
    Compose_Into_Trans(*mesh, trans);
    Recompute_BBox(mesh->BBox, &trans);
    if ((mesh->Flags & UV_MAPPING_FLAG) == 0)
        Transform_Texture_Table(Triangle_Textures(*mesh), trans);
}

Object_Struct* Copy_Mesh(Object_Struct* object)
{
    Mesh_Struct* copy = Copy_Shape_Record<Mesh_Struct>(object);
    copy->Mesh_Data->References++;
    copy->Mesh_Textures = Copy_Texture_Table(Triangle_Textures(*copy), "triangle mesh data");
    return copy;
}

void Destroy_Mesh(Object_Struct* object)
{
    auto* mesh = static_cast<Mesh_Struct*>(object);
    Destroy_Texture_Table(Triangle_Textures(*mesh));
    if (Mesh_Data_Struct* data = mesh->Mesh_Data; data != nullptr && --data->References == 0) {
        Destroy_BBox_Tree(data->Box_Tree);
        Delete_Counted(data);
    }
    Destroy_Shape<Mesh_Struct>(mesh);
}

void Invert_Mesh(Object_Struct*) {}

}  // namespace

const Methods_Struct Mesh_Methods = {
    .All_Intersections = All_Mesh_Intersections,
    .Inside = Inside_Mesh,
    .Normal = Mesh_Normal,
    .UVCoord = Mesh_UVCoord,
    .Copy = Copy_Mesh,
    .Translate = Forward_To_Transform<Transform_Mesh>,
    .Rotate = Forward_To_Transform<Transform_Mesh>,
    .Scale = Forward_To_Transform<Transform_Mesh>,
    .Transform = Transform_Mesh,
    .Invert = Invert_Mesh,
    .Destroy = Destroy_Mesh,
};

Mesh_Struct* Create_Mesh()
{
    Mesh_Struct* mesh = New_Shape<Mesh_Struct>(Mesh_Methods);
    mesh->Type = PATCH_TYPE_FLAG | HIERARCHY_TYPE_FLAG;
    mesh->Flags = HIERARCHY_FLAG;
    return mesh;
}

void Test_Mesh_Opacity(Mesh_Struct* mesh)
{
    if (mesh->Texture == nullptr || Test_Opacity(mesh->Texture))
        mesh->Flags |= OPAQUE_FLAG;
    if ((mesh->Flags & MULTITEXTURE_FLAG) != 0 && !Texture_Table_Opaque(Triangle_Textures(*mesh)))
        mesh->Flags &= ~OPAQUE_FLAG;
}

bool Mesh_Interpolate(double weights[3], const Vector& point, const Mesh_Struct* mesh,
                      const Mesh_Triangle_Struct& triangle)
{
    if (!triangle.Three_Textures)
        return false;
    const Mesh_Data_Struct& data = *mesh->Mesh_Data;
    const Vector p = Local_Point(point, mesh->Trans);
    const Vector v1 = Vertex(data, triangle.Vertex_Index[0]);
    const Vector v2 = Vertex(data, triangle.Vertex_Index[1]);
    const Vector v3 = Vertex(data, triangle.Vertex_Index[2]);
    const double w1 = 1.0 - Calculate_Smooth_T(p, v1, v2, v3);
    const double w2 = 1.0 - Calculate_Smooth_T(p, v2, v3, v1);
    const double w3 = 1.0 - Calculate_Smooth_T(p, v3, v1, v2);
    const double sum = w1 + w2 + w3;
    weights[0] = w1 / sum;
    weights[1] = w2 / sum;
    weights[2] = w3 / sum;
    return true;
}

void Initialize_Mesh_Code()
{
    if (Mesh_Queue == nullptr)
        Mesh_Queue = Create_Priority_Queue(256);
}

void Deinitialize_Mesh_Code()
{
    Destroy_Priority_Queue(Mesh_Queue);
    Mesh_Queue = nullptr;
}
