// Runs a scene through the real program for the directive and macro tests: the scene is scene.qvx in a
// fresh sandbox, beside any further files it includes or reads. What the scene shows with #debug between
// "<<" and ">>" is cut out of the standard error.
#pragma once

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

}  // namespace scene_run
