// Arrays through the real program: sizes and strides, initialisers, subscripts and their rounding, empty
// elements, and the sizes and subscripts that must be refused. Values are shown with #debug between "<<"
// and ">>".
#include <gtest/gtest.h>

#include <string>

#include "parser/scene_run.h"

namespace {

using Scene_Result = scene_run::Result;
using scene_run::Run_Scene;

}  // namespace

TEST(Arrays, ElementsAreFoundByTheirSubscripts)
{
    const struct
    {
        const char* scene;
        const char* expected;
    } cases[] = {
        // Strides 3 and 1: [1][2] is the sixth element.
        {"#declare A = array[2][3] {{1,2,3},{4,5,6}};\n"
         "#debug concat(\"<<\", str(A[1][2],0,0), str(A[0][2],0,0), str(A[1][0],0,0), \">>\")",
         "<<634>>"},
        // 1e-8 is added before truncation.
        {"#declare A = array[4] {0,1,2,3};\n"
         "#debug concat(\"<<\", str(A[2.9999999999],0,0), str(A[2.5],0,0), str(A[-0.000000001],0,0), \">>\")",
         "<<320>>"},
        {"#declare A = array[2.5]; #declare A[1] = 7; #debug concat(\"<<\", str(A[1],0,0), \">>\")", "<<7>>"},
        {"#declare A = array[1][1][1][1][2]; #declare A[0][0][0][0][1] = 5;\n"
         "#debug concat(\"<<\", str(A[0][0][0][0][1],0,0), \">>\")",
         "<<5>>"},
        // A newline before "[" still takes the subscript.
        {"#declare A = array[2] {8, 9};\n#debug concat(\"<<\", str(A\n[1],0,0), \">>\")", "<<9>>"},
        // Arrays of arrays take one group of subscripts after another.
        {"#declare A = array[2] {array[2] {1,2}, array[2] {3,4}};\n"
         "#debug concat(\"<<\", str(A[1][0],0,0), str(A[0][1],0,0), \">>\")",
         "<<32>>"},
        {"#declare A = array[2] {\"a\" \"b\"}; #debug concat(\"<<\", A[0], A[1], \">>\")", "<<ab>>"},
        // Declaring an empty element works; #undef empties it again.
        {"#declare A = array[2]; #declare A[1] = 4;\n"
         "#ifdef(A[0]) #debug \"<<0\" #else #debug \"<<-\" #end #ifdef(A[1]) #debug \"1>>\" #end",
         "<<-1>>"},
        {"#declare A = array[2] {1, 2}; #undef A[0] #ifdef(A[0]) #debug \"<<set>>\" #else #debug \"<<empty>>\" #end",
         "<<empty>>"},
        // An empty inner array is not defined for #ifdef.
        {"#declare A = array[2]; #declare A[1] = array[2];\n"
         "#ifdef(A[0][1]) #debug \"<<set>>\" #else #debug \"<<empty>>\" #end",
         "<<empty>>"},
    };
    for (const auto& [scene, expected] : cases) {
        const Scene_Result result = Run_Scene(scene);
        EXPECT_EQ(result.debug, expected) << scene << "\n" << result.run.err;
        // A scene can print the right text and fail afterwards, so the error output is checked
        // separately.
        EXPECT_FALSE(Contains(result.run.err, "Parse Error")) << scene << "\n" << result.run.err;
    }
}

// 0/0 and 1/0 stand for values that are not a number or infinite. In 32 bits, 65536 x 65537 would
// wrap to 65536, and 46341 x 46341 = 2147488281 is just above the largest signed value. A
// subscript of -0.5 stays negative after the 1e-8 and is refused, not cut to 0. #ifdef accepts an
// empty element but not a subscript out of range. An element emptied by #undef still leaves the
// array's type as float, so a string is refused.
TEST(Arrays, BadSizesSubscriptsAndInitialisersAreFatal)
{
    const struct
    {
        const char* scene;
        const char* message;
        // The line the parser has reached when it gives up. The line breaks in the scenes are
        // placed so that this differs from the line where the array declaration starts.
        int line;
    } cases[] = {
        {"#declare A = array[0];", "Invalid dimension size for an array", 1},
        {"#declare A = array[-2];", "Invalid dimension size for an array", 1},
        {"#declare A = array[0/0];", "Invalid dimension size for an array", 1},
        {"#declare A = array[1/0];", "Invalid dimension size for an array", 1},
        // The product of the sizes is 64-bit: it does not wrap to a small array.
        {"#declare A = array[65536][65537];", "Invalid dimension size for an array", 1},
        {"#declare A = array[46341][46341];", "Invalid dimension size for an array", 1},
        {"#declare A = array[1][1][1][1][1][1];", "Too many array dimensions", 1},
        {"#declare A = array;", "An array declaration must have at least one dimension", 1},
        {"#declare A = array[2;", "Expected ']'", 1},
        {"#declare A = array[2.5];\n#declare A[2] = 1;", "Array subscript out of range", 2},
        {"#declare A = array[2];\n#declare A[-0.5] = 1;", "Negative subscript", 2},
        {"#declare A = array[2] {1, 2};\n#declare B = A[1/0];", "Array subscript out of range", 2},
        {"#declare A = array[2] {1, 2};\n#declare B = A[-(1/0)];", "Negative subscript", 2},
        {"#declare A = array[2] {1, 2};\n#ifdef(A[1/0]) #end", "Array subscript out of range", 2},
        {"#declare A = array[2] {1, 2};\n#ifdef(A[0/0]) #end", "Array subscript out of range", 2},
        {"#declare A = array[2];\n#declare B = A[0];", "Attempt to access uninitialized array element.", 2},
        {"#declare A = array[3] {1,\n2};", "Insufficent number of initializers", 2},
        {"#declare A = array[2] {1, 2,\n3};", "No matching } in", 2},
        {"#declare A = array[2] {1,\n<1,2,3>};", "Attempted to redefine float identifier as vector identifier.", 2},
        {"#declare A = array[2];\n#declare A[0] = 1; #undef A[0]\n#declare A[0] = \"s\";",
         "Attempted to redefine float identifier as string identifier.", 3},
    };
    for (const auto& [scene, message, line] : cases) {
        const Scene_Result result = Run_Scene(scene);
        const std::string& err = result.run.err;
        EXPECT_EQ(result.run.exit_code, 1) << scene;
        EXPECT_TRUE(Contains(err, message)) << scene << "\n" << err;
        EXPECT_TRUE(Contains(err, "File: scene.qvx  Line: " + std::to_string(line) + "\n")) << scene << "\n" << err;
    }
}

// White space between the name and "[" is skipped, as the newline case above shows, but a comment
// is not. The name then stands for the whole array, and the "[1]" left over is a parse error.
TEST(Arrays, ACommentEndsTheName)
{
    const Scene_Result result = Run_Scene("#declare A = array[2] {8, 9};\n#declare B = A /* x */ [1];");
    EXPECT_EQ(result.run.exit_code, 1);
    EXPECT_FALSE(Contains(result.run.err, "<<")) << result.run.err;
    EXPECT_TRUE(Contains(result.run.err, "Parse Error")) << result.run.err;
}
