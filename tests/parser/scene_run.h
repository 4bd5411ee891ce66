// Runs a scene through the real program for the directive and macro tests: the scene is scene.qvx in a
// fresh sandbox, beside any further files it includes or reads. What the scene shows with #debug between
// "<<" and ">>" is cut out of the standard error.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "support/harness.h"

namespace scene_run {

using Files = std::vector<std::pair<std::string, std::string>>;  // name, contents

struct Result
{
    Run_Result run;
    std::string debug;  // from the first "<<" to the last ">>", both included; empty when missing
};

inline std::string Debug_Part(const std::string& err)
{
    const size_t first = err.find("<<");
    const size_t last = err.rfind(">>");
    if (first == std::string::npos || last == std::string::npos || last < first)
        return "";
    return err.substr(first, last + 2 - first);
}

// The scene from a file, or with input_name "-" or "stdin" from standard input.
inline Result Run_Scene(const std::string& scene, const Files& files = {}, const std::string& input_name = "scene.qvx")
{
    Sandbox box;
    for (const auto& [name, text] : files)
        box.write(name, text);
    const bool piped = input_name == "-" || input_name == "stdin";
    if (!piped)
        box.write(input_name, scene);
    Result result{box.run({"+I" + input_name, "-D", "+W8", "+H8"}, piped ? scene : ""), ""};
    result.debug = Debug_Part(result.run.err);
    return result;
}

// A scene that must stop with a parse error: its message, and the position the error names.
struct Error_Case
{
    std::string scene;
    const char* message;
    const char* position;  // "File: ...  Line: ..."
    Files files;
};

inline void Expect_Errors(const std::vector<Error_Case>& cases)
{
    for (const Error_Case& c : cases) {
        const Result result = Run_Scene(c.scene, c.files);
        const std::string& err = result.run.err;
        EXPECT_EQ(result.run.exit_code, 1) << c.scene;
        EXPECT_TRUE(Contains(err, std::string("Parse Error: ") + c.message)) << c.scene << "\n" << err;
        EXPECT_TRUE(Contains(err, std::string(c.position) + "\n")) << c.scene << "\n" << err;
        EXPECT_TRUE(Contains(err, " <----ERROR\n")) << c.scene << "\n" << err;
    }
}

// The scene's #debug text read from a debug file, apart from the messages on the standard error.
struct Debug_Run
{
    int exit_code;
    std::string debug;  // the #debug text
    std::string err;    // messages and warnings
};

inline Debug_Run Run_With_Debug_File(const std::string& scene, const Files& files = {})
{
    Sandbox box;
    box.write("scene.qvx", scene);
    for (const auto& [name, text] : files)
        box.write(name, text);
    const Run_Result result = box.run({"+Iscene.qvx", "-D", "+W8", "+H6", "Debug_File=debug.txt", "Debug_Console=off"});
    return {result.exit_code, box.exists("debug.txt") ? box.read("debug.txt") : "", result.err};
}

// The one pixel of a 1 x 1 render, for scenes whose picture is a single colour; -1s when none was written.
using Pixel = std::array<int, 3>;

struct Pixel_Run
{
    Run_Result run;
    Pixel centre{-1, -1, -1};
};

inline Pixel_Run Render_One_Pixel(const std::string& scene, const std::string& option = "-D")
{
    Sandbox box;
    box.write("s.qvx", scene);
    Pixel_Run result{box.run({"+Is.qvx", "-D", "+FP", "+Os.ppm", "+W1", "+H1", option}), {}};
    if (result.run.exit_code == 0 && box.exists("s.ppm")) {
        const std::string ppm = box.read("s.ppm");
        if (ppm.compare(0, 11, "P6\n1 1\n255\n") == 0 && ppm.size() >= 14)
            for (int i = 0; i < 3; i++)
                result.centre[i] = static_cast<unsigned char>(ppm[11 + i]);
    }
    return result;
}

}  // namespace scene_run
