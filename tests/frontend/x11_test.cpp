// The X11 preview against a real X server that the tests start themselves (Xvfb; scripts/setup installs
// it, with xdotool and xwd). The window's pixels are read back and compared with the output file, and keys,
// clicks and closing the window are sent as a user would.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/harness.h"

#include "frontend/unix/x11/xstate.h"  // last: the X headers define common words as macros

namespace fs = std::filesystem;

namespace {

// One Xvfb server for the life of the object, on the first free display number from a start that differs
// between test processes.
class X_Server
{
public:
    X_Server(int depth, bool composite)
    {
        for (int attempt = 0; attempt < 40 && pid_ <= 0; attempt++) {
            const int number = 60 + static_cast<int>((getpid() * 7 + attempt) % 300);
            if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
                continue;
            Start(number, depth, composite);
        }
    }
    ~X_Server()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return pid_ > 0; }
    std::string display() const { return ":" + std::to_string(number_); }

private:
    void Start(int number, int depth, bool composite)
    {
        const std::string name = ":" + std::to_string(number);
        const std::string screen = "640x480x" + std::to_string(depth);
        const pid_t child = fork();
        if (child == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            if (composite)
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr);
            else
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-extension",
                       "COMPOSITE", nullptr);
            _exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        for (int i = 0; i < 200; i++) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child)
                return;  // it did not start (no Xvfb, or the number is taken)
            if (fs::exists(socket)) {
                pid_ = child;
                number_ = number;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }

    pid_t pid_ = -1;
    int number_ = 0;
};

const char* const SCENE = "#version 3.5;\n"
                          "camera { location <0, 2, -6> look_at <0, 0.5, 0> }\n"
                          "light_source { <-5, 8, -6> color rgb 1 }\n"
                          "plane { y, 0 pigment { checker rgb 1 rgb <0.2, 0.3, 0.6> } }\n"
                          "sphere { <-1, 1, 0>, 1 pigment { rgb <1, 0.3, 0.1> } finish { specular 0.6 } }\n"
                          "box { <0.3, 0, -0.5>, <1.5, 1.2, 0.7> pigment { rgb <0.2, 0.9, 0.3> } }\n";

// Every pixel sends a thousand shadow rays through a glass ball: seconds at 200 x 150, long enough for a
// key to arrive while it is traced.
const char* const SLOW_SCENE = "#version 3.5;\n"
                               "camera { location <0, 0, -5> look_at 0 }\n"
                               "light_source { <0, 0, -10> color rgb 1 area_light x * 4, y * 4, 33, 33 }\n"
                               "plane { -z, -1 pigment { rgb 1 } }\n"
                               "sphere { <0, 0, -2>, 0.5 pigment { rgbf <1, 1, 1, 0.5> } }\n";

struct Image
{
    int width = 0, height = 0;
    std::string samples;
};

Image Read_PPM(const std::string& data)
{
    Image image;
    int maxval = 0, consumed = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maxval, &consumed) != 3 ||
        maxval != 255)
        return {};
    image.samples = data.substr(static_cast<size_t>(consumed) + 1);
    return image;
}

// The script that runs the program in the background, waits for its window, does what the test asks with
// it (with $id the window) and prints the exit code last.
std::string Script(const std::string& arguments, const std::string& wait_for, const std::string& actions)
{
    return "\"" + Program_Path() + "\" " + arguments +
           " > run.log 2>&1 &\n"
           "pid=$!\n"
           "id=$(timeout 20 xdotool search --sync --name qvxtest | head -1)\n" +
           (wait_for.empty()
                ? ""
                : "for i in $(seq 400); do grep -q '" + wait_for + "' run.log && break; sleep 0.05; done\n") +
           actions +
           "wait $pid\n"
           "echo \"exit $?\"\n";
}

class X11 : public ::testing::Test
{
protected:
    void Need(const X_Server& server)
    {
        ASSERT_TRUE(server.ready()) << "no X server could be started: Xvfb is missing (scripts/setup installs it)";
        box.set_env("DISPLAY=" + server.display());
    }
    std::string Exit_Line(const Run_Result& run) const
    {
        const size_t at = run.out.rfind("exit ");
        return at == std::string::npos ? "" : run.out.substr(at, run.out.find('\n', at) - at);
    }
    Sandbox box;
};

struct Difference
{
    int largest = 0;     // of one sample
    double block = 0.0;  // mean difference of 4 x 4 block averages
};

Difference Compare(const Image& a, const Image& b)
{
    Difference d;
    for (size_t i = 0; i < a.samples.size() && i < b.samples.size(); i++)
        d.largest = std::max(
            d.largest, std::abs(static_cast<unsigned char>(a.samples[i]) - static_cast<unsigned char>(b.samples[i])));
    double total = 0.0;
    int blocks = 0;
    for (int by = 0; by + 4 <= a.height; by += 4)
        for (int bx = 0; bx + 4 <= a.width; bx += 4)
            for (int c = 0; c < 3; c++) {
                double sum = 0.0;
                for (int j = 0; j < 4; j++)
                    for (int i = 0; i < 4; i++) {
                        const size_t at = 3 * (static_cast<size_t>(by + j) * a.width + bx + i) + c;
                        sum += static_cast<unsigned char>(a.samples[at]) - static_cast<unsigned char>(b.samples[at]);
                    }
                total += std::abs(sum) / 16.0;
                blocks++;
            }
    d.block = blocks > 0 ? total / blocks : 0.0;
    return d;
}

// A window dump (XWD): with a 32-bit visual every pixel must carry full alpha in the bits outside the three
// colour masks, or a compositor shows the window as glass.
void Expect_Opaque(const std::string& dump)
{
    const auto field = [&](size_t index) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; i++)
            value = value << 8 | static_cast<unsigned char>(dump[4 * index + i]);
        return value;
    };
    ASSERT_GT(dump.size(), 100u);
    const uint32_t header = field(0), depth = field(3), width = field(4), height = field(5);
    const uint32_t bits = field(11), line = field(12), colours = field(19);
    const uint32_t masks = field(14) | field(15) | field(16);
    EXPECT_EQ(depth, 32u) << "the 32-bit visual was not chosen";
    if (depth != 32 || bits != 32)
        return;
    const bool msb = field(7) == 1;  // MSBFirst
    const size_t start = header + 12 * static_cast<size_t>(colours);
    ASSERT_GE(dump.size(), start + static_cast<size_t>(line) * height);
    int transparent = 0;
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            uint32_t pixel = 0;
            for (int i = 0; i < 4; i++) {
                const auto byte = static_cast<unsigned char>(dump[start + static_cast<size_t>(y) * line + 4 * x + i]);
                pixel = msb ? (pixel << 8 | byte) : (pixel | static_cast<uint32_t>(byte) << (8 * i));
            }
            if ((pixel & ~masks) != ~masks)
                transparent++;
        }
    EXPECT_EQ(transparent, 0);
}

TEST_F(X11, TheWindowShowsThePictureAtEveryDepth)
{
    const struct
    {
        int depth;
        bool composite;  // the server also offers a 32-bit visual with alpha, as current servers do
        const char* visual;
        int largest;   // one quantisation step and a half of the visual
        double block;  // dithering keeps local averages: an eighth of a step
    } cases[] = {
        {24, true, "Using 24 bit TrueColor visual...", 0, 0.0},
        {16, false, "Using 16 bit TrueColor visual...", 12, 1.0},
        {8, false, "Using 256 color PseudoColor visual...", 76, 6.4},
    };
    for (const auto& [depth, composite, visual, largest, block] : cases) {
        X_Server server(depth, composite);
        Need(server);
        box.write("scene.qvx", SCENE);
        const Run_Result run =
            box.shell(Script("+Iscene.qvx +D +P +FP +Oout.ppm +W64 +H48 +A0.1 -J -title qvxtest", "Click on window",
                             "xwd -id $id -silent > window.xwd\n"
                             "xwdtopnm < window.xwd 2>/dev/null | pamdepth 255 > window.ppm\n"
                             "xdotool mousemove --window $id 5 5 click 1\n"),
                      90);
        EXPECT_EQ(Exit_Line(run), "exit 0") << depth << "\n" << box.read("run.log");
        EXPECT_TRUE(Contains(box.read("run.log"), visual)) << depth << "\n" << box.read("run.log");
        const Image file = Read_PPM(box.read("out.ppm"));
        const Image window = Read_PPM(box.read("window.ppm"));
        ASSERT_EQ(window.width, 64) << depth;
        ASSERT_EQ(window.height, 48) << depth;
        ASSERT_EQ(file.samples.size(), window.samples.size()) << depth;
        const Difference d = Compare(file, window);
        EXPECT_LE(d.largest, largest) << depth;
        EXPECT_LE(d.block, block) << depth;
        if (composite)
            Expect_Opaque(box.read("window.xwd"));
    }
}

// A colormap too small for six levels a channel loses them one channel at a time, so the channels can
// differ; the distance at which a colour is taken as it is adds each channel's own step, 12288 / (levels - 1).
TEST(X11_Colours, EachChannelKeepsItsOwnLevels)
{
    const struct
    {
        int cells;
        std::array<int, 3> levels;
        uint64_t distance;
    } cases[] = {
        {256, {6, 6, 6}, 3 * 2457 * 2457},
        {64, {4, 4, 4}, 3 * 4096 * 4096},
        {100, {4, 5, 5}, 4096 * 4096 + 2 * 3072 * 3072},
        {16, {2, 2, 3}, 2 * uint64_t{12288} * 12288 + 6144 * 6144},
    };
    for (const auto& [cells, levels, distance] : cases) {
        EXPECT_EQ(Cube_Levels(cells), levels) << cells;
        EXPECT_EQ(Colour_Match_Distance(levels), distance) << cells;
    }
}

// The colormap of a static visual is the server's and read-only: the preview takes its nearest colours and
// stores none, so the server reports no error.
TEST_F(X11, StaticVisualsAreOnlyRead)
{
    X_Server server(8, false);
    Need(server);
    box.write("scene.qvx", SCENE);
    const struct
    {
        const char* visual;
        const char* used;
    } cases[] = {
        {"StaticColor", "Using 256 color StaticColor visual..."},
        {"StaticGray", "Using 256 level StaticGray visual..."},
    };
    for (const auto& [visual, used] : cases) {
        const Run_Result run = box.shell(
            Script("+Iscene.qvx +D +P +FP +Oout.ppm +W64 +H48 -J -title qvxtest -visual " + std::string(visual),
                   "Click on window", "xdotool mousemove --window $id 5 5 click 1\n"),
            90);
        const std::string log = box.read("run.log");
        EXPECT_EQ(Exit_Line(run), "exit 0") << visual << "\n" << log;
        EXPECT_TRUE(Contains(log, used)) << visual << "\n" << log;
        EXPECT_FALSE(Contains(log, "X error")) << visual << "\n" << log;
    }
}

TEST_F(X11, QEndsTheRenderOnlyWhenInterruptionIsAllowed)
{
    X_Server server(24, true);
    Need(server);
    box.write("scene.qvx", SLOW_SCENE);
    const std::string press = "sleep 0.3\nxdotool key --window $id q\n";
    const Run_Result stopped =
        box.shell(Script("+Iscene.qvx +D +X +FP +Oout.ppm +W200 +H150 -title qvxtest", "", press), 90);
    EXPECT_EQ(Exit_Line(stopped), "exit 2") << box.read("run.log");
    EXPECT_TRUE(Contains(box.read("run.log"), "User abort")) << box.read("run.log");

    // Without +X the key is passed over, and at the pause after the frame it ends the wait.
    const Run_Result finished = box.shell(
        Script("+Iscene.qvx +D -X +P +FP +Oout.ppm +W40 +H30 -title qvxtest", "",
               "xdotool key --window $id q\nfor i in $(seq 400); do grep -q 'Click on window' run.log && break; "
               "sleep 0.05; done\nxdotool key --window $id q\n"),
        90);
    EXPECT_EQ(Exit_Line(finished), "exit 0") << box.read("run.log");
    EXPECT_EQ(Read_PPM(box.read("out.ppm")).height, 30);
}

TEST_F(X11, ClosingTheWindowEndsTheRender)
{
    X_Server server(24, true);
    Need(server);
    box.write("scene.qvx", SLOW_SCENE);
    const Run_Result run = box.shell(
        Script("+Iscene.qvx +D +FP +Oout.ppm +W200 +H150 -title qvxtest", "", "sleep 0.3\nxdotool windowclose $id\n"),
        90);
    EXPECT_EQ(Exit_Line(run), "exit 2") << box.read("run.log");
}

TEST_F(X11, TheArgumentsPlaceAndSizeTheWindow)
{
    X_Server server(24, true);
    Need(server);
    box.write("scene.qvx", SCENE);
    const struct
    {
        const char* arguments;
        const char* position;  // as xdotool reports it
        int width, height;     // of the output file
    } cases[] = {
        {"-geometry 100x80+10+20", "Position: 10,20", 100, 80},
        {"-geometry 60x40-0-0", "Position: 580,440", 60, 40},
        {"-geom 60x40-10-20", "Position: 570,420", 60, 40},
        {"-geometry +30+40 +W50 +H20", "Position: 30,40", 50, 20},
        // No name after -display: the preview is on, and +V stays a switch of its own.
        {"+W40 +H30 -display +V", "Position: 300,225", 40, 30},
        // A switch that needs a value and stands last is dropped.
        {"+W40 +H30 -bw", "Position: 300,225", 40, 30},
    };
    for (const auto& [arguments, position, width, height] : cases) {
        const Run_Result run = box.shell(
            Script(std::string("+Iscene.qvx +D +P +FP +Oout.ppm -title qvxtest ") + arguments, "Click on window",
                   "xdotool getwindowgeometry $id > geometry.txt\nxdotool mousemove --window $id 5 5 click 1\n"),
            90);
        EXPECT_EQ(Exit_Line(run), "exit 0") << arguments << "\n" << box.read("run.log");
        EXPECT_TRUE(Contains(box.read("geometry.txt"), position)) << arguments << "\n" << box.read("geometry.txt");
        const Image file = Read_PPM(box.read("out.ppm"));
        EXPECT_EQ(file.width, width) << arguments;
        EXPECT_EQ(file.height, height) << arguments;
    }
}

TEST_F(X11, UsageAndDisplaysThatCannotBeOpened)
{
    X_Server server(24, true);
    Need(server);
    box.write("scene.qvx", SCENE);
    const Run_Result usage = box.run({"+Iscene.qvx", "-help"});
    EXPECT_EQ(usage.exit_code, 0);
    EXPECT_TRUE(Contains(usage.out, "[-display <display_name>] [-title <title>]")) << usage.out;

    const Run_Result wrong = box.run({"+Iscene.qvx", "+W8", "+H6", "-F", "-display", ":999"});
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_TRUE(Contains(wrong.err, "The display ':999' is not a valid display,")) << wrong.err;
}

}  // namespace
