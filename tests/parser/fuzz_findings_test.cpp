// Scenes that once crashed the parser, each cut down from what the fuzzer found: they must end with their
// message and exit code 1, or render, under the sanitizers too.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
