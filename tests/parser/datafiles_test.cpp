// Data files through the real program: #fopen, #read, #write and #fclose, the values a data file holds,
// what it may not hold, and the errors of each directive. Values are shown with #debug between "<<" and
// ">>"; written files are read back from the sandbox.
#include <gtest/gtest.h>

#include <string>

#include "parser/scene_run.h"

namespace {

using Scene_Result = scene_run::Result;

// The scene in a sandbox the caller keeps, so that the files it writes can be read afterwards.
Scene_Result Run_Scene(const Sandbox& box, const std::string& scene)
{
    box.write("scene.qvx", scene);
    Scene_Result result{box.run({"+Iscene.qvx", "-D", "+W8", "+H8"}), ""};
    result.debug = scene_run::Debug_Part(result.run.err);
    return result;
}

}  // namespace

TEST(DataFiles, ReadGivesTheValuesOfTheFile)
{
    const struct
    {
        const char* data;
        const char* scene;
        const char* expected;
    } cases[] = {
        // The third #read ends at the end of the file: it closes the file and undefines its identifier.
        {"1, 2, 3",
         "#fopen F \"data.txt\" read #read(F, A) #read(F, B) #read(F, C)\n"
         "#debug concat(\"<<\", str(A,0,0), str(B,0,0), str(C,0,0))\n"
         "#ifdef(F) #debug \" open>>\" #else #debug \" closed>>\" #end",
         "<<123 closed>>"},
        // Without a comma the token after a value is lost.
        {"1 2",
         "#fopen F \"data.txt\" read #read(F, A) #read(F, B)\n"
         "#ifdef(B) #debug \"<<B>>\" #else #debug concat(\"<<\", str(A,0,0), \">>\") #end",
         "<<1>>"},
        {"<1, 2>, <1,2,3>, <1,2,3,4>, <1,2,3,4,5>, \"a\\tb\", -2, +-3",
         "#fopen F \"data.txt\" read #read(F, U, V, W, C, S, N, M)\n"
         "#debug concat(\"<<\", str(U.v,0,0), str(V.z,0,0), str(W.t,0,0), str(C.transmit,0,0), \" \", S, \" \","
         " str(N,0,0), str(M,0,0), \">>\")",
         "<<2345 a\tb -2-3>>"},
        // A #read with two targets from a file with one value: the second stays undeclared.
        {"7",
         "#fopen F \"data.txt\" read #read(F, A, B)\n"
         "#ifdef(B) #debug \"<<B>>\" #else #debug concat(\"<<\", str(A,0,0), \">>\") #end",
         "<<7>>"},
        // An empty file, or a trailing comma, declares nothing.
        {"", "#fopen F \"data.txt\" read #read(F, A) #ifdef(A) #debug \"<<A>>\" #else #debug \"<<none>>\" #end",
         "<<none>>"},
        {"4,",
         "#fopen F \"data.txt\" read #read(F, A) #read(F, B)\n"
         "#ifdef(B) #debug \"<<B>>\" #else #debug concat(\"<<\", str(A,0,0), \">>\") #end",
         "<<4>>"},
        // A plain identifier may change its type; an element of a still typeless array takes any.
        {"<1,2,3>",
         "#declare A = 1; #declare E = array[2]; #fopen F \"data.txt\" read #read(F, A) #fclose F\n"
         "#fopen G \"data.txt\" read #read(G, E[1])\n"
         "#debug concat(\"<<\", str(A.y,0,0), str(E[1].z,0,0), \">>\")",
         "<<23>>"},
        {"5, 6",
         "#declare E = array[2] {0, 0}; #fopen F \"data.txt\" read #read(F, E[0], E[1])\n"
         "#debug concat(\"<<\", str(E[0],0,0), str(E[1],0,0), \">>\")",
         "<<56>>"},
        // Closing a name that is not an open file does nothing.
        {"1", "#declare X = 1; #fclose X #fclose Nothing #debug \"<<ok>>\"", "<<ok>>"},
    };
    for (const auto& [data, scene, expected] : cases) {
        Sandbox box;
        box.write("data.txt", data);
        const Scene_Result result = Run_Scene(box, scene);
        EXPECT_EQ(result.debug, expected) << scene << "\n" << result.run.err;
        EXPECT_FALSE(Contains(result.run.err, "Parse Error")) << scene << "\n" << result.run.err;
    }
}

TEST(DataFiles, WriteGivesExactlyWhatTheSceneAsks)
{
    Sandbox box;
    const Scene_Result result =
        Run_Scene(box, "#fopen F \"out.txt\" write #write(F, 1, 2.5, \"|\", <1,2>, <1,2,3>, <1,2,3,4>, <1,2,3,4,5>)\n"
                       "#write(F, \",\\\"q\\\"\\n\", concat(\"a\", \"b\"), 1e20) #fclose F\n"
                       "#fopen G \"out.txt\" append #write(G, \"+\") #fclose G\n"
                       "#fopen H \"back.txt\" write #write(H, 3, \",\", <1,2,3>, \",\\\"s\\\"\") #fclose H\n"
                       "#fopen R \"back.txt\" read #read(R, A, V, S)\n"
                       "#debug concat(\"<<\", str(A,0,0), str(V.z,0,0), S, \">>\")");
    EXPECT_EQ(box.read("out.txt"), "12.5|<1,2> <1,2,3> <1,2,3,4> <1,2,3,4,5> ,\"q\"\nab1e+20+");
    EXPECT_EQ(result.debug, "<<33s>>") << result.run.err;
}

TEST(DataFiles, MistakesAreFatal)
{
    const struct
    {
        const char* data;
        const char* scene;
        const char* message;
        const char* where;  // the file and line shown
    } cases[] = {
        {"<1,2>", "#fopen F \"data.txt\" read #read(F, U)\n#fopen G \"data.txt\" read #read(G, U)",
         "Expected 'undeclared identifier', uv vector identifier", "scene.qvx  Line: 2"},
        {"<1,2,3>", "#declare E = array[2] {0, 0}; #fopen F \"data.txt\" read\n#read(F, E[0])",
         "Attempted to redefine float identifier as vector identifier.", "data.txt  Line: 1"},
        {"1", "#declare F = 1;\n#fopen F \"data.txt\" read", "Expected 'undeclared identifier'", "scene.qvx  Line: 2"},
        {"1", "#fopen F \"missing.txt\" read", "Cannot open user file missing.txt (read).", "scene.qvx  Line: 1"},
        {"1", "#fopen F \"data.txt\" sideways", "Expected 'read or write'", "scene.qvx  Line: 1"},
        {"1", "#fopen F \"data.txt\" read\n#write(F, 1)",
         "Cannot write to file data.txt because the file is open for reading only.", "scene.qvx  Line: 2"},
        {"1", "#fopen F \"w.txt\" write\n#read(F, A)",
         "Cannot read from file w.txt because the file is open for writing only.", "scene.qvx  Line: 2"},
        {"<1,2,3,4,5,6>", "#fopen F \"data.txt\" read #read(F, A)", "Vector data too long", "data.txt  Line: 1"},
        {"<1, 2 x>", "#fopen F \"data.txt\" read #read(F, A)", "Expected 'vector'", "data.txt  Line: 1"},
        {"1,\n2,\nname", "#fopen F \"data.txt\" read #read(F, A, B, C)", "Expected 'float, vector, or string literal'",
         "data.txt  Line: 3"},
        // Nothing in a data file is carried out: neither directives nor macro calls.
        {"#declare Q = 1;", "#fopen F \"data.txt\" read #read(F, A)", "Expected 'float, vector, or string literal'",
         "data.txt  Line: 1"},
        {"M()", "#macro M() 5 #end #fopen F \"data.txt\" read #read(F, A)",
         "Expected 'float, vector, or string literal'", "data.txt  Line: 1"},
        {"1, 2", "#fopen F \"data.txt\" read\n#read(F, A,, B)", "Expected 'undeclared identifier'",
         "scene.qvx  Line: 2"},
        {"1", "#fopen F \"data.txt\" read\n#read(F, sin)", "Expected 'undeclared identifier'", "scene.qvx  Line: 2"},
        {"1", "#fopen F \"w.txt\" write\n#write(F, rgb 1)", "Expected 'string'", "scene.qvx  Line: 2"},
        // A macro that closes the file in the middle of #write or #read.
        {"1, 2", "#macro Shut() #fclose F \"x\" #end #fopen F \"w.txt\" write\n#write(F, \"a\", Shut())",
         "Cannot write to file w.txt because the file is open for reading only.", "scene.qvx  Line: 1"},
        {"1, 2", "#macro Shut() #fclose F B #end #fopen F \"data.txt\" read\n#read(F, A, Shut(), C)",
         "Cannot read from file data.txt because the file is open for writing only.", "scene.qvx  Line: 1"},
    };
    for (const auto& [data, scene, message, where] : cases) {
        Sandbox box;
        box.write("data.txt", data);
        const Scene_Result result = Run_Scene(box, scene);
        const std::string& err = result.run.err;
        EXPECT_EQ(result.run.exit_code, 1) << scene;
        EXPECT_TRUE(Contains(err, message)) << scene << "\n" << err;
        EXPECT_TRUE(Contains(err, std::string("File: ") + where + "\n")) << scene << "\n" << err;
    }
}

TEST(DataFiles, AFailedWriteIsFatal)
{
    Sandbox box;
    box.write("home/.quvix.conf", "[File I/O Security]\nnone\n");
    const Scene_Result result = Run_Scene(box, "#fopen F \"/dev/full\" write\n#write(F, \"x\")\n#debug \"<<after>>\"");
    EXPECT_EQ(result.run.exit_code, 1);
    EXPECT_TRUE(Contains(result.run.err, "Cannot write to file /dev/full.")) << result.run.err;
    EXPECT_EQ(result.debug, "");
}
