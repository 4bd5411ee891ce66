// The mesh's own rules: merging equal vertices (hashing any coordinate), the triangle test's edges and
// window, the tree walk's early stop, normals, uv and the weights of vertex textures.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "shapes/mesh_blob_fixtures.h"
#include "shapes/shape_hits.h"

namespace {

using shape_hits::All_Hits;

using fixtures::Face;
using fixtures::Make_Mesh;

TEST(Mesh, HashMergesEqualValuesAndHashesAnyCoordinate)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const struct
    {
        Vector first, second;
        bool same;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, true},
        {{0, 0, 0}, {0, 0, 5e-11}, true},  // within the tolerance
        {{0, 0, 0}, {0, 0, 2e-10}, false},
        {{1, 2, 3}, {1, 2, 3.0000001}, true},  // equal in single precision
        {{1, 2, 3}, {1, 2, 3.000001}, false},
        // Neighbouring floats 5.8e-11 apart on either side of a bucket's edge (z * 1423.6 = 1): two entries.
        {{0, 0, 0.000702444463968277}, {0, 0, 0.0007024445221759379}, false},
        {{0, 0, 0.0007024445221759379}, {0, 0, 0.0007024445221759379 + 2e-11}, true},
        // Beyond the range of int once scaled for the bucket: hashed all the same.
        {{1e7, -2e9, 3e12}, {1e7, -2e9, 3e12}, true},
        // Infinite (1e300 in single precision) and NaN coordinates differ by NaN: nothing matches them.
        {{1e300, 0, 0}, {1e300, 0, 0}, false},
        {{inf, 0, 0}, {-inf, 0, 0}, false},
        {{nan, 0, 0}, {nan, 0, 0}, false},
    };
    for (const auto& c : cases) {
        // Tables and array start empty for each case, so the first value must get index 0 and the
        // second 0 or 1; entries left from an earlier case would shift both.
        Mesh_Hash_Tables tables;
        Mesh_Array<Float_Vector> vertices;
        const int a = tables.Vertex(vertices, c.first);
        const int b = tables.Vertex(vertices, c.second);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, c.same ? 0 : 1) << c.second.x << " " << c.second.z;
        // The array has to agree with the returned index: a merged value is not appended, so the
        // size stays at 1.
        EXPECT_EQ(vertices.size(), c.same ? 1u : 2u);
    }
}

// Of two entries that both lie within the tolerance of a value, the newer is found.
TEST(Mesh, HashFindsTheNewestOfSeveralMatches)
{
    Mesh_Hash_Tables tables;
    Mesh_Array<Float_Vector> vertices;
    EXPECT_EQ(tables.Vertex(vertices, {0, 0, 0}), 0);
    EXPECT_EQ(tables.Vertex(vertices, {0, 0, 1.5e-10}), 1);
    // 0.75e-10 lies about as far from entry 0 as from entry 1, and within the tolerance of both,
    // so the order of insertion decides.
    EXPECT_EQ(tables.Vertex(vertices, {0, 0, 0.75e-10}), 1);
    // Negative zero compares equal to zero but has other bits, and must still reach entry 0; entry
    // 1, 1.5e-10 away, is out of reach.
    EXPECT_EQ(tables.Vertex(vertices, {0, 0, -0.0}), 0);

    // The same tables serve uv pairs, whose indices count from 0 again, independent of the
    // vertices above.
    Mesh_Array<UV_Vect> uvs;
    EXPECT_EQ(tables.UV(uvs, {0.5, 1e-9 - 3e-11}), 0);
    EXPECT_EQ(tables.UV(uvs, {0.5, 1e-9 + 3e-11}), 0);  // across a cell boundary of the fine key
    // Measured from the stored pair, not from the one merged last: 1.2e-10 + 3e-11 = 1.5e-10 from
    // entry 0, so a new entry is made.
    EXPECT_EQ(tables.UV(uvs, {0.5, 1e-9 + 1.2e-10}), 1);
    // 0.8e-10 from entry 0 and 0.7e-10 from entry 1: both match, and the newer wins.
    EXPECT_EQ(tables.UV(uvs, {0.5, 1e-9 + 0.5e-10}), 1);
    EXPECT_EQ(tables.UV(uvs, {3e6, 2.0}), 2);
    EXPECT_EQ(tables.UV(uvs, {3e6, 2.0 + 1e-11}), 2);
    EXPECT_EQ(uvs.size(), 3u);

    // A pair asked for again after a newer match came in finds the newer one; NaN finds nothing, twice.
    Mesh_Hash_Tables fresh;
    Mesh_Array<UV_Vect> pairs;
    EXPECT_EQ(fresh.UV(pairs, {0, 0}), 0);
    EXPECT_EQ(fresh.UV(pairs, {0, 0.5e-10}), 0);
    EXPECT_EQ(fresh.UV(pairs, {0, 0.5e-10}), 0);
    EXPECT_EQ(fresh.UV(pairs, {0, 1.2e-10}), 1);
    // Entry 0 is the nearer here, 0.5e-10 away against 0.7e-10 for entry 1, so recency counts and
    // not distance. The two equal lookups before must not have fixed the answer at 0.
    EXPECT_EQ(fresh.UV(pairs, {0, 0.5e-10}), 1);
    EXPECT_EQ(fresh.UV(pairs, {std::nan(""), 0}), 2);
    EXPECT_EQ(fresh.UV(pairs, {std::nan(""), 0}), 3);
}

TEST(Mesh, HashKeepsFirstIndicesAsItGrows)
{
    Mesh_Hash_Tables tables;
    Mesh_Array<Float_Vector> vertices;
    Mesh_Array<UV_Vect> uvs;
    constexpr int COUNT = 20000;  // enough for several growths of the table
    for (int i = 0; i < COUNT; i++) {
        // Neighbouring values differ by 0.5 in y, and the uv pairs by 0.25 in u, far beyond the
        // tolerance, so each one is new and its index equals i. ASSERT ends the test at the first
        // mismatch instead of reporting thousands.
        ASSERT_EQ(tables.Vertex(vertices, {i * 0.01, -i * 0.5, 7.0}), i);
        ASSERT_EQ(tables.UV(uvs, {i * 0.25, 1.0}), i);
    }
    // The test i-- > 0 compares before it decrements, so the body runs from COUNT - 1 down to 0.
    // By now the tables have their full size, and the lookups must return the old indices without
    // appending.
    for (int i = COUNT; i-- > 0;) {
        ASSERT_EQ(tables.Vertex(vertices, {i * 0.01, -i * 0.5, 7.0}), i);
        ASSERT_EQ(tables.UV(uvs, {i * 0.25, 1.0}), i);
    }
    EXPECT_EQ(vertices.size(), size_t{COUNT});
    EXPECT_EQ(vertices[123].y, static_cast<float>(-123 * 0.5));
}

TEST(Mesh, TriangleEdgesCountAndEdgeOnRaysMiss)
{
    // One triangle in the plane z = 2: (0,0), (2,0), (0,2).
    Mesh_Struct* mesh = Make_Mesh({{0, 0, 2}, {2, 0, 2}, {0, 2, 2}}, {{0, 1, 2}}, {}, false);
    // The long edge is x + y = 2: (1, 1) lies on it and counts, (1.001, 1) is just past it. A ray
    // that starts on the plane would hit at depth 0, which is not reported.
    const struct
    {
        const char* what;
        Ray_Struct ray;
        bool hit;
    } cases[] = {
        {"inside", Ray_Struct({0.5, 0.5, 0}, {0, 0, 1}), true},
        {"on the long edge", Ray_Struct({1, 1, 0}, {0, 0, 1}), true},
        {"on a vertex", Ray_Struct({0, 0, 0}, {0, 0, 1}), true},
        {"beside the long edge", Ray_Struct({1.001, 1, 0}, {0, 0, 1}), false},
        {"from behind", Ray_Struct({0.5, 0.5, 4}, {0, 0, -1}), true},
        {"edge-on, in the plane", Ray_Struct({-1, 0.5, 2}, {1, 0, 0}), false},
        {"starting on the plane", Ray_Struct({0.5, 0.5, 2}, {0, 0, 1}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(All_Hits(mesh, c.ray).size(), c.hit ? 1u : 0u) << c.what;
    Destroy_Object(mesh);
}

TEST(Mesh, TreeWalkStopsBeyondTheFirstHitUnlessTheMeshIsSolid)
{
    // Two squares across the z axis at z = 1 and z = 3.
    const std::vector<Vector> v = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
                                   {-1, -1, 3}, {1, -1, 3}, {1, 1, 3}, {-1, 1, 3}};
    // Each square is split along its diagonal from (-1, -1) to (1, 1), two triangles to a square,
    // the near square first.
    const std::vector<Face> faces = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
    const struct
    {
        const char* what;
        Vector inside;
        bool hierarchy;
        size_t hits;
    } cases[] = {
        {"tree, no inside vector", {}, true, 1},
        {"tree, inside vector", {0, 0, 1}, true, 2},
        {"no tree", {}, false, 2},
    };
    for (const auto& c : cases) {
        // The inside vector and the hierarchy flag are settled while the mesh is built, so each
        // case needs a mesh of its own.
        Mesh_Struct* mesh = Make_Mesh(v, faces, c.inside, c.hierarchy);
        const std::vector<istk_entry> hits = All_Hits(mesh, Ray_Struct({0.1, 0.2, 0}, {0, 0, 1}));
        ASSERT_EQ(hits.size(), c.hits) << c.what;
        // Where both squares are reported, the near one must still come first in the list.
        EXPECT_DOUBLE_EQ(hits[0].Depth, 1.0) << c.what;
        // The hit triangle travels with the hit: (0.1, 0.2) lies above the near square's diagonal.
        const auto* triangle = static_cast<const Mesh_Triangle_Struct*>(hits[0].Shape_Pointer);
        // Face 1 is {0, 2, 3}, the half with y > x, and 0.2 > 0.1. The hit points into the mesh's
        // own triangle array, so the check has to come before the mesh is destroyed.
        EXPECT_EQ(triangle, &mesh->Mesh_Data->Triangles[1]) << c.what;
        Destroy_Object(mesh);
    }
}

TEST(Mesh, InsideCountsCrossingsOfTheInsideVector)
{
    const struct
    {
        Vector point;
        bool inside;
    } cases[] = {{{0.1, 0.2, 0.3}, true}, {{1.5, 0, 0}, false}, {{0, 0, -3}, false}, {{0.9, -0.9, 0.9}, true}};
    for (bool hierarchy : {true, false}) {
        // An odd number of crossings along the inside vector means inside. From (0.9, -0.9, 0.9)
        // the line leaves through z = 1 at (0.92, -0.87), one crossing. From (0, 0, -3) it enters
        // at (0.4, 0.6, -1) and leaves through y = 1 at about (0.67, 1, 0.33), two crossings, so
        // that point is out.
        Mesh_Struct* solid = fixtures::Box_Mesh({-1, -1, -1}, {1, 1, 1}, {0.2, 0.3, 1}, hierarchy);
        Mesh_Struct* open = fixtures::Box_Mesh({-1, -1, -1}, {1, 1, 1}, {}, hierarchy);
        for (const auto& c : cases) {
            EXPECT_EQ(Inside_Object(c.point, solid), c.inside) << c.point.x << " " << hierarchy;
            // The same closed box without an inside vector has no interior, whatever the point.
            EXPECT_FALSE(Inside_Object(c.point, open));
        }
        // Inverting leaves a mesh as it is.
        Invert_Object(solid);
        EXPECT_TRUE(Inside_Object({0, 0, 0}, solid));
        Destroy_Object(solid);
        Destroy_Object(open);
    }
}

TEST(Mesh, NormalsFlatAndSmooth)
{
    // A flat triangle without a transform returns its stored plane normal as it is.
    Mesh_Struct* flat = Make_Mesh({{0, 0, 0}, {0, 3, 0}, {0, 0, 3}}, {{0, 1, 2}});
    // The hit is filled in by hand instead of by a ray; for the flat triangle its Point stays
    // zero.
    istk_entry hit{};
    hit.Shape_Pointer = &flat->Mesh_Data->Triangles[0];
    Vector normal;
    flat->Methods->Normal(normal, flat, hit);
    // Without vertex normals the plane normals start at index 0 of Normals, so this one belongs to
    // triangle 0.
    const Float_Vector stored = flat->Mesh_Data->Normals[0];
    EXPECT_EQ(normal, stored.To_Vector());
    // The plane is x = 0; either direction of the normal is accepted.
    EXPECT_EQ(std::abs(normal.x), 1.0);
    Destroy_Object(flat);

    // A smooth triangle gives each vertex its own normal, and the edge midpoints their blend.
    const Vector n1(0, 0, -1), n2(1, 0, -1), n3(0, 1, -1);
    Mesh_Struct* smooth = Make_Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}, true, {n1, n2, n3});
    const Mesh_Triangle_Struct& triangle = smooth->Mesh_Data->Triangles[0];
    ASSERT_TRUE(triangle.Smooth);
    hit.Shape_Pointer = const_cast<Mesh_Triangle_Struct*>(&triangle);
    const struct
    {
        // Make_Mesh stores the vertex normals at unit length, and the blend is of those: at (0.5,
        // 0, 0) it is along (0.707, 0, -1.707), not along the raw sum (1, 0, -2).
        Vector point, normal;
    } cases[] = {
        {{0, 0, 0}, Normalize(n1)},
        {{1, 0, 0}, Normalize(n2)},
        {{0, 1, 0}, Normalize(n3)},
        {{0.5, 0.5, 0}, Normalize(Normalize(n2) + Normalize(n3))},
        {{0.5, 0, 0}, Normalize(Normalize(n1) + Normalize(n2))},
    };
    for (const auto& c : cases) {
        hit.Point = c.point;
        smooth->Methods->Normal(normal, smooth, hit);
        // The stored normals are single precision, hence the wider tolerance.
        EXPECT_LT(Length(normal - c.normal), 1e-6) << c.point.x << " " << c.point.y;
    }
    Destroy_Object(smooth);
}

TEST(Mesh, UVAndTextureWeightsFollowTheVertices)
{
    Mesh_Struct* mesh = Make_Mesh({{0, 0, 1}, {2, 0, 1}, {0, 2, 1}}, {{0, 1, 2}});
    Mesh_Data_Struct& data = *mesh->Mesh_Data;
    // Make_Mesh gives all corners the one pair (0, 0); three pairs, in the order of the vertices,
    // replace it.
    data.UV_Coords = {{0.1, 0.2}, {0.9, 0.2}, {0.1, 0.8}};
    Mesh_Triangle_Struct& triangle = data.Triangles[0];
    // Taken from Vertex_Index and not from i, so a corner keeps its own uv in whatever order the
    // triangle holds its vertices.
    for (int i = 0; i < 3; i++)
        triangle.UV_Index[i] = triangle.Vertex_Index[i];

    istk_entry hit{};
    hit.Shape_Pointer = &triangle;
    // No weight at a point of the triangle is -1, so a write would show.
    double weights[3] = {-1, -1, -1};
    EXPECT_FALSE(Mesh_Interpolate(weights, {0.5, 0.5, 1}, mesh, triangle));
    EXPECT_EQ(weights[0], -1.0);  // nothing written
    // From here on Mesh_Interpolate reports success and fills the weights.
    triangle.Three_Textures = 1;

    // The corners give their own uv. The centroid (2/3, 2/3) gives the mean, u = (0.1 + 0.9 + 0.1)
    // / 3 and v = (0.2 + 0.2 + 0.8) / 3, and (1, 0) lies halfway between the first two corners.
    const struct
    {
        Vector point;
        UV_Vect uv;
    } cases[] = {
        {{0, 0, 1}, {0.1, 0.2}}, {{2, 0, 1}, {0.9, 0.2}},
        {{0, 2, 1}, {0.1, 0.8}}, {{2.0 / 3, 2.0 / 3, 1}, {1.1 / 3, 1.2 / 3}},
        {{1, 0, 1}, {0.5, 0.2}},
    };
    for (const auto& c : cases) {
        hit.Point = c.point;
        UV_Vect uv;
        mesh->Methods->UVCoord(uv, mesh, hit);
        EXPECT_NEAR(uv.u, c.uv.u, 1e-9) << c.point.x << " " << c.point.y;
        EXPECT_NEAR(uv.v, c.uv.v, 1e-9) << c.point.x << " " << c.point.y;
        ASSERT_TRUE(Mesh_Interpolate(weights, c.point, mesh, triangle));
        EXPECT_NEAR(weights[0] + weights[1] + weights[2], 1.0, 1e-12);
    }
    // The weights are the point's barycentric coordinates, in Vertex_Index order.
    for (int i = 0; i < 3; i++) {
        const Vector v = data.Vertices[static_cast<size_t>(triangle.Vertex_Index[i])].To_Vector();
        ASSERT_TRUE(Mesh_Interpolate(weights, v, mesh, triangle));
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(weights[k], k == i ? 1.0 : 0.0, 1e-12) << i << " " << k;
    }
    hit.Point = {2.0 / 3, 2.0 / 3, 1};
    ASSERT_TRUE(Mesh_Interpolate(weights, hit.Point, mesh, triangle));
    for (double w : weights)
        EXPECT_NEAR(w, 1.0 / 3, 1e-9);
    Destroy_Object(mesh);
}

TEST(Mesh, ATriangleWithoutAreaIsNeverHit)
{
    Mesh_Triangle_Struct triangle;
    Init_Mesh_Triangle(triangle);
    // The three points lie on one line. The normal starts at (5, 5, 5) so that the zero vector
    // found below must have been written by the call.
    Vector p1(0, 0, 0), p2(1, 1, 1), p3(2, 2, 2), normal(5, 5, 5);
    EXPECT_FALSE(Compute_Mesh_Triangle(triangle, false, p1, p2, p3, normal));
    EXPECT_EQ(normal, Vector(0, 0, 0));
    EXPECT_TRUE(Mesh_Degenerate(p1, p2, p3));
    // Thin is not degenerate: a height of 1e-30 still leaves an area above zero.
    EXPECT_FALSE(Mesh_Degenerate({0, 0, 0}, {1, 0, 0}, {0, 1e-30, 0}));

    // The first face is a line at z = 1 that the ray crosses exactly at (0, 0, 1). It stays in the
    // mesh's list, and the hit must come from the second face, at z = 2.
    Mesh_Struct* mesh = Make_Mesh({{-1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {-1, -1, 2}, {1, -1, 2}, {0, 1, 2}},
                                  {{0, 1, 2}, {3, 4, 5}}, {}, false);
    const std::vector<istk_entry> hits = All_Hits(mesh, Ray_Struct({0, 0, 0}, {0, 0, 1}));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_DOUBLE_EQ(hits[0].Depth, 2.0);
    Destroy_Object(mesh);
}

TEST(Mesh, CopiesShareTheDataAndOwnTheirTextures)
{
    Mesh_Struct* mesh = fixtures::Box_Mesh({-1, -1, -1}, {1, 1, 1});
    auto* copy = static_cast<Mesh_Struct*>(Copy_Object(mesh));
    EXPECT_EQ(copy->Mesh_Data, mesh->Mesh_Data);
    EXPECT_EQ(mesh->Mesh_Data->References, 2);
    // The call takes the offset and the matching transform; the lambda, called on the spot, fills
    // a transform and returns it as a temporary.
    Translate_Object(copy, {0, 0, 10}, [] {
        Transform_Struct t;
        Compute_Translation_Transform(t, {0, 0, 10});
        return t;
    }());
    // The copy's near side moved from z = -1 to 9, while the original below still has its own at
    // -1, 4 from the ray's start: the move touches the copy's transform and not the shared data.
    EXPECT_EQ(All_Hits(copy, Ray_Struct({0.1, 0.2, 0}, {0, 0, 1}))[0].Depth, 9.0);
    EXPECT_EQ(All_Hits(mesh, Ray_Struct({0.1, 0.2, -5}, {0, 0, 1}))[0].Depth, 4.0);
    // The original goes first: the data must outlive it, with the copy as its one remaining
    // holder.
    Destroy_Object(mesh);
    EXPECT_EQ(copy->Mesh_Data->References, 1);
    Destroy_Object(copy);
}

}  // namespace
