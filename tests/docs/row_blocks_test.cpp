// The row blocks of docs/parallel.md: each block renders one row more above and one more below than it
// keeps (none past the image's edges), and the rows it keeps, joined under the header of the first file,
// make the file of a single run byte for byte. The join below is the document's shell loop written out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

constexpr int WIDTH = 48;
constexpr int HEIGHT = 36;
constexpr int BLOCK = 11;  // blocks start on even and odd rows, and the last one is short

// A ball with a highlight and a reflection over a checkered floor: edges for anti-aliasing in every block.
const std::string SCENE = "camera { location <0, 1.2, -3> look_at <0, 0.4, 0> }\n"
                          "light_source { <-2, 4, -3> color rgb 1 }\n"
                          "plane { y, 0 pigment { checker rgb 1 rgb 0.2 scale 0.25 } }\n"
                          "sphere { <0, 0.5, 0>, 0.5 pigment { rgb <1, 0.3, 0.1> }\n"
                          "  finish { phong 0.8 reflection 0.2 } }\n";

struct Block
{
    int first, last;   // the rows it keeps
    int top, bottom;   // the rows it renders
    std::string file;
};

std::vector<Block> Blocks()
{
    std::vector<Block> blocks;
    for (int first = 1; first <= HEIGHT; first += BLOCK) {
        const int last = std::min(first + BLOCK - 1, HEIGHT);
        blocks.push_back({first, last, std::max(first - 1, 1), std::min(last + 1, HEIGHT),
                          "rows" + std::to_string(first) + ".ppm"});
    }
    return blocks;
}

std::vector<std::string> Arguments(const std::vector<std::string>& options, const std::string& output)
{
    std::vector<std::string> args = {"+Iscene.qvx", "+W" + std::to_string(WIDTH), "+H" + std::to_string(HEIGHT),
                                     "+FP", "-D", "+O" + output};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// The length of the three header lines "P6", the size and the largest sample value; 0 without them.
size_t Header_Length(const std::string& ppm)
{
    size_t at = 0;
    for (int line = 0; line < 3; line++) {
        at = ppm.find('\n', at);
        if (at == std::string::npos)
            return 0;
        at++;
    }
    return at;
}

// The header of the first file, then from each file the rows its block keeps.
std::string Join(const Sandbox& box, const std::vector<Block>& blocks)
{
    std::string joined;
    for (const Block& block : blocks) {
        const std::string file = box.read(block.file);
        const size_t header = Header_Length(file);
        const size_t row = (file.size() - header) / static_cast<size_t>(block.bottom - block.top + 1);
        if (joined.empty())
            joined = file.substr(0, header);
        joined += file.substr(header + static_cast<size_t>(block.first - block.top) * row,
                              static_cast<size_t>(block.last - block.first + 1) * row);
    }
    return joined;
}

TEST(RowBlocks, JoinIntoTheFileOfOneRun)
{
    const struct
    {
        const char* what;
        std::vector<std::string> options;
    } cases[] = {
        {"no anti-aliasing", {"-A"}},
        {"field rendering, which copies the row above into a skipped row", {"-A", "+UF"}},
        {"field rendering of the odd rows", {"-A", "+UF", "+UO"}},
        {"field rendering with anti-aliasing", {"+UF", "+A0.3", "-J"}},
        {"adaptive anti-aliasing", {"+AM2", "+A0.1", "-J"}},
        {"adaptive anti-aliasing at depth 3", {"+AM2", "+A0.1", "+R3", "-J"}},
        {"16-bit samples", {"+FP16", "+AM2", "+A0.1", "-J"}},
        {"a window of columns", {"+SC5", "+EC40", "+AM2", "+A0.1", "-J"}},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.write("scene.qvx", SCENE);
        const Run_Result one = box.run(Arguments(c.options, "one.ppm"));
        ASSERT_EQ(one.exit_code, 0) << c.what << "\n" << one.err;
        const std::vector<Block> blocks = Blocks();
        for (const Block& block : blocks) {
            std::vector<std::string> options = c.options;
            options.insert(options.end(), {"+SR" + std::to_string(block.top), "+ER" + std::to_string(block.bottom)});
            const Run_Result run = box.run(Arguments(options, block.file));
            ASSERT_EQ(run.exit_code, 0) << c.what << ", rows from " << block.top << "\n" << run.err;
        }
        const std::string single = box.read("one.ppm");
        ASSERT_GT(single.size(), static_cast<size_t>(WIDTH * HEIGHT * 3)) << c.what;
        EXPECT_TRUE(Join(box, blocks) == single) << c.what;
    }
}

// Anti-aliasing by sampling method 1 refines a row also where the row below differs from it, so a block
// must render one row past its last. (Further down the image a block can differ in rare pixels, since
// each row's refinement hangs on the rows above it; docs/parallel.md says so. The first block has the
// image's own rows above it, so it must match the single run exactly.)
TEST(RowBlocks, TheFirstBlockWithAntiAliasingByMethodOne)
{
    Sandbox box;
    box.write("scene.qvx", SCENE);
    const std::vector<std::string> options = {"+A0.3", "-J"};
    ASSERT_EQ(box.run(Arguments(options, "one.ppm")).exit_code, 0);
    std::vector<std::string> block = options;
    block.insert(block.end(), {"+SR1", "+ER" + std::to_string(BLOCK + 1)});
    ASSERT_EQ(box.run(Arguments(block, "rows1.ppm")).exit_code, 0);
    const std::vector<Block> first = {{1, BLOCK, 1, BLOCK + 1, "rows1.ppm"}};
    const std::string single = box.read("one.ppm");
    const std::string joined = Join(box, first);
    ASSERT_GT(joined.size(), Header_Length(single));
    EXPECT_TRUE(joined == single.substr(0, joined.size()));
}

// A block cut off after some of its rows, as an interrupted run leaves it, and continued by its own command
// with +C ends as the uninterrupted block, and the join holds.
TEST(RowBlocks, ABlockContinuedWithCJoinsAsWell)
{
    Sandbox box;
    box.write("scene.qvx", SCENE);
    const std::vector<std::string> options = {"+AM2", "+A0.1", "-J"};
    ASSERT_EQ(box.run(Arguments(options, "one.ppm")).exit_code, 0);
    const std::vector<Block> blocks = Blocks();
    const Block& middle = blocks[1];
    for (const Block& block : blocks) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"+SR" + std::to_string(block.top), "+ER" + std::to_string(block.bottom)});
        ASSERT_EQ(box.run(Arguments(args, block.file)).exit_code, 0) << block.top;
        if (&block != &middle)
            continue;
        const std::string whole = box.read(block.file);
        const size_t row = static_cast<size_t>(WIDTH) * 3;
        for (const size_t rows_left : {size_t{1}, size_t{4}, size_t{BLOCK}}) {
            box.write(block.file, whole.substr(0, Header_Length(whole) + rows_left * row));
            args.push_back("+C");
            const Run_Result continued = box.run(Arguments(args, block.file));
            args.pop_back();
            ASSERT_EQ(continued.exit_code, 0) << continued.err;
            EXPECT_TRUE(box.read(block.file) == whole) << rows_left << " rows left";
        }
    }
    EXPECT_TRUE(Join(box, blocks) == box.read("one.ppm"));
}

}  // namespace
