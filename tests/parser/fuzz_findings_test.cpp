// Scenes that once crashed the parser, each cut down from what the fuzzer found: they must end with their
// message and exit code 1, or render, under the sanitizers too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/scene_run.h"
#include "support/harness.h"

namespace {

struct Finding
{
    const char* scene;
    int exit_code;
    const char* message;  // in the messages; empty for none
};

TEST(FuzzFindings, ScenesEndWithTheirMessage)
{
    const Finding findings[] = {
        // A directive among the arguments of #fopen closed the file that #fopen was still filling in.
        {"#fopen H \"scene.qvx\" #fclose H read\n#debug \"<<done>>\"", 0, "<<done>>"},
        {"#fopen H \"scene.qvx\" #undef H read\n#debug \"<<done>>\"", 0, "<<done>>"},
        // A loop's #end met while a directive reads its arguments ran the loop again inside it, without end.
        {"#declare I = 0;\n#while (I < 3)\n#declare I = #fopen #end", 1, "Too many nested conditionals or macros."},
    };
    for (const Finding& finding : findings) {
        const scene_run::Result result = scene_run::Run_Scene(finding.scene);
        EXPECT_EQ(result.run.exit_code, finding.exit_code) << finding.scene << "\n" << result.run.err;
        EXPECT_TRUE(Contains(result.run.err, finding.message)) << finding.scene << "\n" << result.run.err;
    }
}

// Scenes written from the language's grammar whose numbers once overflowed a conversion: they must render
// or stop with the program's own message. The sanitized build is the one that sees such an overflow.
TEST(FuzzFindings, ExtremeNumbersStayInRange)
{
    const struct
    {
        const char* scene;
        std::vector<std::string> switches;
    } cases[] = {
        // A normal scaled past every limit is not a number; the radiosity samples store it as three bytes.
        {"global_settings { radiosity { count 10 } }\n#version 3.1;\n"
         "sphere { 0, 1 matrix <1, 1e300, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0> pigment { rgb x } }\n",
         {"+W16", "+H12"}},
        // The vista buffer's columns of the widest image: half the width plus a position just past the edge.
        {"union { sphere { 0, 1 } prism { linear_sweep linear_spline 1.9, 0.841, 5, <-0.838, -0.202>, "
         "<1e-300, 0.559>, <-1.1, 0.723>, <1.2, 0.25>, <0.272, 0.25> } "
         "transform { rotate 4294967296 scale <(1e300 * 1e300 - 1e300 * 1e300), 1, -0.5> } pigment { rgb 1 } }\n",
         {"+W2147483647", "+SR1", "+ER1", "+SC1", "+EC2", "+MB0"}},
    };
    for (const auto& [scene, switches] : cases) {
        Sandbox box;
        box.write("scene.qvx", scene);
        std::vector<std::string> arguments = {"+Iscene.qvx", "-D", "+FP", "+Oout.ppm"};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        const Run_Result run = box.run(arguments);
        EXPECT_FALSE(Contains(run.err, "runtime error")) << scene << "\n" << run.err;
        // The widest image's line buffers may not fit in memory: then the program says so, or the address
        // sanitizer's allocator does (in gcc's wording or in clang's).
        const bool out_of_memory = Contains(run.err, "Out of memory.") ||
                                   Contains(run.err, "allocator is out of memory") ||
                                   Contains(run.err, "out of memory: allocator is trying to allocate");
        EXPECT_TRUE(run.exit_code == 0 || out_of_memory) << scene << "\n" << run.err;
    }
}

}  // namespace
