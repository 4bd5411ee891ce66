// The mesh and mesh2 statements through the real program: where their triangles stand in a tiny unlit
// render, their textures per triangle and per vertex, the inside vector, and the errors of their sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/shape_render.h"

namespace {

using namespace shape_render;

constexpr Pixel BLUE{0, 0, 255};
constexpr Pixel GREEN{0, 255, 0};

// A square from -1 to 1 in the plane z = 5 and a triangle round the centre pixel.
const std::string SQUARE_2 = "vertex_vectors { 4, <-1,-1,5>, <1,-1,5>, <1,1,5>, <-1,1,5> }";
const std::string FACES_2 = "face_indices { 2, <0,1,2>, <0,2,3> }";
const std::string TRIANGLE_3 = "vertex_vectors { 3, <-3,-3,5>, <3,-3,5>, <0,6,5> }";  // centroid on the axis

// The left half of the view in one texture, the right half in the object's.
const std::string HALVES = "#declare T = texture { pigment { rgb <0, 0, 1> } }\n"
                           "mesh {\n"
                           "  triangle { <-3,-3,5>, <0,-3,5>, <0,3,5> texture { T } }\n"
                           "  triangle { <-3,-3,5>, <0,3,5>, <-3,3,5> texture { T } }\n"
                           "  triangle { <0,-3,5>, <3,-3,5>, <3,3,5> }\n"
                           "  triangle { <0,-3,5>, <3,3,5>, <0,3,5> }\n"
                           "  pigment { P }\n";

// A closed box mesh round z = 5 with a sphere cut from its front: the cut's inner face is green where
// the box counts as solid.
std::string Cut_Box(const std::string& inside)
{
    std::string box = "mesh {\n";
    const char* faces[] = {
        "<-1,-1,4>,<1,-1,4>,<1,1,4>",   "<-1,-1,4>,<1,1,4>,<-1,1,4>",  "<-1,-1,6>,<1,1,6>,<1,-1,6>",
        "<-1,-1,6>,<-1,1,6>,<1,1,6>",   "<-1,-1,4>,<-1,1,4>,<-1,1,6>", "<-1,-1,4>,<-1,1,6>,<-1,-1,6>",
        "<1,-1,4>,<1,1,6>,<1,1,4>",     "<1,-1,4>,<1,-1,6>,<1,1,6>",   "<-1,-1,4>,<1,-1,6>,<1,-1,4>",
        "<-1,-1,4>,<-1,-1,6>,<1,-1,6>", "<-1,1,4>,<1,1,4>,<1,1,6>",    "<-1,1,4>,<1,1,6>,<-1,1,6>"};
    for (const char* f : faces)
        box += std::string("  triangle { ") + f + " }\n";
    return "difference {\n" + box + inside +
           " pigment { P } }\n  sphere { <0, 0, 4>, 0.5 pigment { rgb <0, 1, 0> } }\n}";
}

TEST(MeshParse, TrianglesStandWhereTheirVerticesPutThem)
{
    const struct
    {
        std::string scene;
        std::vector<std::pair<std::pair<int, int>, Pixel>> pixels;  // (column, row) and colour
    } cases[] = {
        {"mesh2 { " + SQUARE_2 + " " + FACES_2 + " pigment { P } }", {{{4, 4}, RED}, {{1, 1}, BLACK}}},
        {"mesh2 { " + SQUARE_2 + " " + FACES_2 + " pigment { P } hierarchy off }", {{{4, 4}, RED}, {{1, 1}, BLACK}}},
        {"#declare M = mesh2 { " + SQUARE_2 + " " + FACES_2 + " pigment { P } }\nobject { M translate x * 2.2 }",
         {{{7, 4}, RED}, {{4, 4}, BLACK}}},
        // A copy owns its triangles' textures, and they move with it (the other way round if they did not).
        {"#declare T = texture { pigment { gradient x colour_map { [0.5 rgb <0, 0, 1>] [0.5 rgb <0, 1, 0>] } "
         "scale 4 } }\n#declare M = mesh { triangle { <-3,-3,5>, <3,-3,5>, <0,6,5> texture { T } } }\n"
         "object { M translate x * 2 }",
         {{{5, 4}, GREEN}, {{8, 4}, BLUE}}},
        {"mesh { triangle { <-1,-1,5>, <1,-1,5>, <1,1,5> } triangle { <-1,-1,5> <1,1,5> <-1,1,5> } pigment { P } "
         "rotate z * 45 }",
         {{{4, 4}, RED}, {{1, 1}, BLACK}}},
        {HALVES + "}", {{{2, 4}, BLUE}, {{6, 4}, RED}}},
        // Smooth triangles, normals given as zero and as they are.
        {"mesh { smooth_triangle { <-3,-3,5>, 0, <3,-3,5>, 0, <0,6,5>, <0,0,-1> } pigment { P } }", {{{4, 4}, RED}}},
        // Three vertex textures blend equally at the centroid.
        {"mesh2 { " + TRIANGLE_3 +
             " texture_list { 3, texture { pigment { rgb x } } texture { pigment { rgb y } } "
             "texture { pigment { rgb z } } } face_indices { 1, <0,1,2>, 0, 1, 2 } }",
         {{{4, 4}, {85, 85, 85}}}},
        // Two vertex textures: the object's own (the default, black) stands in for the third.
        {"mesh2 { " + TRIANGLE_3 +
             " texture_list { 2, texture { pigment { rgb x } } texture { pigment { rgb y } } } "
             "face_indices { 1, <0,1,2>, 0, 1 } }",
         {{{4, 4}, {85, 85, 0}}}},
        // A face without area is never hit.
        {"mesh2 { vertex_vectors { 4, <-1,-1,5>, <0,0,5>, <1,1,5>, <3,3,5> } face_indices { 1, <0,1,2> } "
         "pigment { P } }",
         {{{4, 4}, BLACK}}},
        // A negative count reads no entries; a repeated section replaces the one before.
        {"mesh2 { " + TRIANGLE_3 + " normal_vectors { -2 } face_indices { 1, <0,1,2> } pigment { P } }",
         {{{4, 4}, RED}}},
        {"mesh2 { " + TRIANGLE_3 +
             " uv_vectors { 2, <0,0>, <1,1> } uv_vectors { 3, <0,0>, <1,0>, <0,1> } face_indices { 1, <0,1,2> } "
             "pigment { P } }",
         {{{4, 4}, RED}}},
        // Uv pairs before the first uv_vectors are (0, 0): the start of the gradient.
        {"mesh { triangle { <-3,-3,5>, <3,-3,5>, <0,6,5> } uv_mapping "
         "pigment { gradient x color_map { [0 rgb <1,0,0>] [1 rgb <0,0,1>] } } }",
         {{{4, 4}, RED}}},
        // A texture whose declaration is gone before the triangle ends.
        {"#declare T = texture { pigment { rgb <1, 0, 0> } }\n"
         "mesh { triangle { <-3,-3,5>, <3,-3,5>, <0,6,5> texture { T } #undef T } }",
         {{{4, 4}, RED}}},
        // A mesh declared in the middle of another keeps both whole.
        {"mesh { triangle { <-3,-3,5>, <0,-3,5>, <0,3,5> } triangle { <-3,-3,5>, <0,3,5>, <-3,3,5> }\n"
         "#declare Inner = mesh { triangle { <0,0,9>, <1,0,9>, <0,1,9> } }\n"
         "triangle { <0,-3,5>, <3,-3,5>, <3,3,5> } triangle { <0,-3,5>, <3,3,5>, <0,3,5> } pigment { P } }",
         {{{2, 4}, RED}, {{6, 4}, RED}}},
        // Only a mesh with an inside vector is solid, so only then does the cut show its face. Without one
        // the near face is cut away, and the walk of its tree ends there: nothing shows.
        {Cut_Box("inside_vector <0.3, 1, 0.2>"), {{{4, 4}, GREEN}}},
        {Cut_Box(""), {{{4, 4}, BLACK}}},
        {Cut_Box("hierarchy off"), {{{4, 4}, RED}}},
    };
    for (const auto& [scene, pixels] : cases) {
        const Render render = Render_Scene(scene);
        ASSERT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << scene;
        for (const auto& [where, colour] : pixels)
            EXPECT_EQ(render.at(where.first, where.second), colour)
                << scene << " at " << where.first << "," << where.second;
    }
}

TEST(MeshParse, TheZeroNormalWarningComesOncePerStatement)
{
    const Render render = Render_Scene("mesh { smooth_triangle { <-3,-3,5>, 0, <3,-3,5>, 0, <0,6,5>, 0 } "
                                       "smooth_triangle { <-3,-3,6>, 0, <3,-3,6>, 0, <0,6,6>, 0 } pigment { P } }");
    ASSERT_EQ(render.run.exit_code, 0) << render.run.err;
    const std::string warning = "Normal vector in mesh2 cannot be zero - changing it to <1,0,0>.";
    const size_t first = render.run.err.find(warning);
    ASSERT_NE(first, std::string::npos) << render.run.err;
    EXPECT_EQ(render.run.err.find(warning, first + 1), std::string::npos);
}

TEST(MeshParse, ErrorsOfTheStatements)
{
    const std::string three = "vertex_vectors { 3, <0,0,0>, <1,0,0>, <0,1,0> }";
    const std::string three_faces = "face_indices { 3, <0,1,2>, <0,2,1>, <1,0,2> }";
    const struct
    {
        std::string scene;
        std::string message;
    } cases[] = {
        {"mesh { triangle { <0,0,0>, <1,1,1>, <2,2,2> } }", "No triangles in triangle mesh."},
        {"mesh { triangle { <0,0,0>, <1,0,0>, <0,1,0> texture { pigment { P } } } }", "texture identifier"},
        {"mesh2 { vertex_vectors { 0 } }", "No vertices in triangle mesh."},
        {"mesh2 { face_indices { 1, <0,1,2> } }", "Vertex vectors not found in mesh2"},
        {"mesh2 { " + three + " }", "face_indices"},
        {"mesh2 { " + three + " face_indices { 0 } }", "No triangles in triangle mesh."},
        {"mesh2 { " + three + " face_indices { 1, <0,1,3> } }", "Mesh face index out of range."},
        {"mesh2 { " + three + " face_indices { 1, <0,-1,2> } }", "Mesh face index out of range."},
        {"mesh2 { " + three + " texture_list { 1, texture { pigment { P } } } face_indices { 1, <0,1,2>, 1 } }",
         "Texture index out of range in mesh2."},
        {"mesh2 { " + three + " texture_list { 1, pigment { P } } face_indices { 1, <0,1,2> } }", "texture"},
        {"mesh2 { " + three + " texture_list { 0 } normal_vectors { 3, x, y, z } face_indices { 1, <0,1,2> } }",
         "face_indices"},
        {"mesh2 { " + three + " uv_vectors { 2, <0,0>, <1,1> } " + three_faces +
             " uv_indices { 2, <0,1,1>, "
             "<1,1,0> } }",
         "Number of uv indices must equal number of faces."},
        {"mesh2 { " + three + " uv_vectors { 2, <0,0>, <1,1> } face_indices { 1, <0,1,2> } uv_indices { 1, <0,1,2> } }",
         "Mesh UV index out of range."},
        {"mesh2 { " + three +
             " uv_vectors { 2, <0,0>, <1,1> } face_indices { 1, <0,1,2> } "
             "uv_indices { 1, <0,1,1> } uv_indices { 1, <0,1,1> } }",
         "Only one uv_indices section is allowed in mesh2"},
        {"mesh2 { " + three + " uv_vectors { 2, <0,0>, <1,1> } face_indices { 1, <0,1,2> } }",
         "Missing uv_indicies section in mesh2."},
        {"mesh2 { " + three + " normal_vectors { 2, x, y } face_indices { 1, <0,1,2> } }",
         "Missing normal_indicies section in mesh2."},
        {"mesh2 { " + three +
             " normal_vectors { 2, x, y } face_indices { 1, <0,1,2> } normal_indices { 2, <0,1,1>, "
             "<1,1,0> } }",
         "Number of normal indices cannot be more than the number of faces."},
        {"mesh2 { " + three + " normal_vectors { 2, x, y } face_indices { 1, <0,1,2> } normal_indices { 1, <0,1,2> } }",
         "Mesh normal index out of range."},
        {"mesh2 { " + three +
             " normal_vectors { 2, x, y } face_indices { 1, <0,1,2> } normal_indices { 1, <0,1,1> } "
             "normal_indices { 1, <0,1,1> } }",
         "Only one normal_indices section is allowed in mesh2"},
    };
    for (const auto& [scene, message] : cases) {
        const Render render = Render_Scene(scene);
        EXPECT_EQ(render.run.exit_code, 1) << scene;
        EXPECT_TRUE(Contains(render.run.err, message)) << scene << "\n" << render.run.err;
    }
}

}  // namespace
