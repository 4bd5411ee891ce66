// Every scene example of the documents under docs/ (a fenced block marked ```qvx) is run through the real
// program at a tiny size and must finish with exit code 0. Examples may include internals.inc, which the
// sandbox holds beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

struct Example
{
    std::string file;  // the document, relative to the source tree
    size_t line = 0;   // the line of the opening fence
    std::string text;
};

std::string Read_File(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ```qvx blocks of one document; a block that is not closed runs to the end.
std::vector<Example> Examples_Of(const std::filesystem::path& path, const std::string& name)
{
    std::vector<Example> examples;
    std::istringstream in(Read_File(path));
    std::string line;
    size_t number = 0;
    Example* open = nullptr;
    while (std::getline(in, line)) {
        ++number;
        if (open == nullptr) {
            if (line == "```qvx") {
                examples.push_back({name, number, ""});
                open = &examples.back();
            }
        } else if (line.starts_with("```"))
            open = nullptr;
        else
            open->text += line + "\n";
    }
    return examples;
}

std::vector<Example> All_Examples()
{
    const std::filesystem::path root = QVX_SOURCE_DIR;
    std::vector<std::filesystem::path> documents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "docs"))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            documents.push_back(entry.path());
    std::sort(documents.begin(), documents.end());
    std::vector<Example> examples;
    for (const auto& document : documents) {
        auto found = Examples_Of(document, std::filesystem::relative(document, root).string());
        examples.insert(examples.end(), found.begin(), found.end());
    }
    return examples;
}

TEST(DocumentExamples, TheReferenceHasExamples)
{
    // A moved or renamed reference would otherwise leave the next test with nothing to run.
    EXPECT_GE(All_Examples().size(), 40u);
}

TEST(DocumentExamples, EveryExampleRendersAtATinySize)
{
    const std::string internals = Read_File(std::filesystem::path(QVX_SOURCE_DIR) / "data" / "internals.inc");
    ASSERT_FALSE(internals.empty());
    for (const Example& example : All_Examples()) {
        Sandbox box;
        box.write("internals.inc", internals);
        box.write("example.qvx", example.text);
        const Run_Result result = box.run({"+Iexample.qvx", "-D", "+FP", "+Oexample.ppm", "+W8", "+H6", "-GS", "-GR"});
        EXPECT_EQ(result.exit_code, 0) << example.file << ":" << example.line << "\n" << example.text << result.err;
    }
}

}  // namespace
