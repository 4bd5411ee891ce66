// Image output through the whole program: a render stopped by SIGINT and continued with +C gives the file an
// uninterrupted render writes, a full disk is a fatal error, and animation frames go to numbered files and,
// one after the other, to standard output.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// Soft shadows without jitter, so every run gives the same picture, and slow enough to be stopped halfway.
const char* const Scene = "camera { location <0, 1, -5> look_at <0, 0.5, 0> angle 50 }\n"
                          "background { rgb <0.2, 0.4, 0.8> }\n"
                          "light_source { <-4, 6, -5> color rgb 1 area_light <1, 0, 0>, <0, 0, 1>, 8, 8 }\n"
                          "plane { y, 0 pigment { rgb <0.8, 0.7, 0.6> } }\n"
                          "sphere { <0, 0.8, 0>, 0.8 pigment { rgbt <0.9, 0.2, 0.1, 0.5> } }\n"
                          "sphere { <1.5, 0.5, 0.5>, 0.5 pigment { rgb <0.2, 0.9, 0.3> } finish { reflection 0.3 } }\n";

// Runs the program in the sandbox like the harness does, and sends it SIGINT as soon as its output file holds
// more than `header` bytes, that is once the first rows are traced. Gives the exit code (the signal number
// plus 128 when the program was killed), or -1 when it ended before the signal or never wrote a row.
int Interrupted_Run(const Sandbox& box, const std::vector<std::string>& arguments, const std::string& output,
                    uintmax_t header)
{
    std::vector<std::string> argv = {Program_Path()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (chdir(box.dir().c_str()) != 0 || null < 0)
            _exit(126);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("HOME", box.home().c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("QVXINI");
        execv(args[0], args.data());
        _exit(127);
    }

    int status = 0;
    bool signalled = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!signalled) {
        if (waitpid(child, &status, WNOHANG) == child)
            return -1;
        std::error_code error;
        const uintmax_t size = fs::file_size(box.path(output), error);
        if (!error && size > header) {
            kill(child, SIGINT);
            signalled = true;
        } else if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    waitpid(child, &status, 0);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// The chunks before the image data, and the image data inflated: what a PNG holds, whatever rows its
// compressed stream was flushed at. A windowed file holds fewer rows than its header says, so no decoder
// reads it whole.
std::string Png_Content(const std::string& file)
{
    std::string head, data;
    for (size_t p = 8; p + 12 <= file.size();) {
        const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(file[i])); };
        const uint32_t length = byte(p) << 24 | byte(p + 1) << 16 | byte(p + 2) << 8 | byte(p + 3);
        if (p + 12 + length > file.size())
            break;
        if (file.compare(p + 4, 4, "IDAT") == 0)
            data += file.substr(p + 8, length);
        else if (data.empty())
            head += file.substr(p, 12 + length);
        p += 12 + length;
    }
    std::string raw(1 << 20, '\0');
    uLongf size = raw.size();
    uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size());
    raw.resize(size);
    return head + raw;
}

TEST(Output_Runs, AnInterruptedRenderContinuedEqualsAnUninterruptedOne)
{
    const struct
    {
        std::string format, name;
        std::vector<std::string> extra;  // given to the first two runs only: the partial file decides the rest
        uintmax_t header;
        std::vector<std::string> window;  // given to every run, as when one picture is rendered in row blocks
    } cases[] = {
        {"+FT", "plain.tga", {}, 18, {}},
        {"+FC", "packed.tga", {"+UA"}, 18, {}},
        {"+FN", "eight.png", {"+UA"}, 70, {}},  // signature, IHDR, gAMA and sBIT; rows come in flushed blocks
        {"+FN16", "sixteen.png", {}, 70, {}},
        {"+FP", "plain.ppm", {}, 15, {}},  // "P6\n160 120\n255\n"
        {"+FT", "window.tga", {}, 18, {"+SR40", "+ER100"}},
        {"+FN", "window.png", {}, 91, {"+SR40", "+ER100"}},  // and oFFs
        {"+FP", "window.ppm", {}, 15, {"+SR40", "+ER100"}},  // no row offset: the window gives it
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.write("s.qvx", Scene);
        std::vector<std::string> base = {"+Is.qvx", "+W160", "+H120", c.format};
        base.insert(base.end(), c.window.begin(), c.window.end());
        std::vector<std::string> first = base;
        first.insert(first.end(), c.extra.begin(), c.extra.end());

        std::vector<std::string> whole = first;
        whole.push_back("+Owhole_" + c.name);
        ASSERT_EQ(box.run(whole).exit_code, 0) << c.name;
        std::vector<std::string> part = first;
        part.push_back("+O" + c.name);
        ASSERT_EQ(Interrupted_Run(box, part, c.name, c.header), 2) << c.name;
        const std::string partial = box.read(c.name);
        EXPECT_LT(partial.size(), box.read("whole_" + c.name).size()) << c.name;

        std::vector<std::string> resume = base;
        resume.insert(resume.end(), {"+C", "+O" + c.name});
        const Run_Result continued = box.run(resume);
        ASSERT_EQ(continued.exit_code, 0) << c.name << continued.err;
        EXPECT_TRUE(Contains(continued.err, "Resuming interrupted trace from")) << c.name;
        EXPECT_FALSE(box.exists("s.tpn")) << c.name;
        if (c.name.ends_with(".png") && c.window.empty()) {
            // The compressed stream is flushed at other rows; the pixels and the alpha are the same.
            for (const std::string option : {"", "-alpha "}) {
                const Run_Result a = box.shell("pngtopnm " + option + c.name + " 2>/dev/null");
                const Run_Result b = box.shell("pngtopnm " + option + "whole_" + c.name + " 2>/dev/null");
                EXPECT_EQ(a.exit_code, 0) << c.name;
                EXPECT_FALSE(a.out.empty()) << c.name;
                EXPECT_TRUE(a.out == b.out) << c.name << option;
            }
        } else if (c.name.ends_with(".png")) {
            const std::string content = Png_Content(box.read(c.name));
            EXPECT_GT(content.size(), 61u * (1 + 160 * 3)) << c.name;  // the window's 61 rows
            EXPECT_TRUE(content == Png_Content(box.read("whole_" + c.name))) << c.name;
        } else {
            EXPECT_TRUE(box.read(c.name) == box.read("whole_" + c.name)) << c.name;
        }
    }
}

TEST(Output_Runs, AFullDiskIsFatal)
{
    Sandbox box;
    box.write("s.qvx", Scene);
    box.write("home/.quvix.conf", "[File I/O Security]\nnone\n");
    const struct
    {
        std::string format, name, message;
    } cases[] = {
        {"+FT", "full.tga", "Cannot write TGA output data to "},
        {"+FC", "full.tga", "Cannot write TGA output data to "},
        {"+FN", "full.png", "Cannot write PNG output data to "},
        {"+FP", "full.ppm", "Error writing PPM output data to "},
    };
    for (const auto& c : cases) {
        std::error_code ignored;
        fs::create_symlink("/dev/full", box.path(c.name), ignored);
        const Run_Result to_file = box.run({"+Is.qvx", "+W8", "+H4", c.format, "+O" + c.name});
        EXPECT_EQ(to_file.exit_code, 1) << c.format;
        EXPECT_TRUE(Contains(to_file.err, c.message)) << c.format << to_file.err;

        const Run_Result to_stdout =
            box.shell("'" + Program_Path() + "' +Is.qvx +W8 +H4 " + c.format + " +O- >/dev/full");
        EXPECT_EQ(to_stdout.exit_code, 1) << c.format << to_stdout.err;
    }
}

TEST(Output_Runs, AnimationFramesGoToNumberedFilesAndToStandardOutput)
{
    Sandbox box;
    box.write("s.qvx", Scene);
    for (const std::string format : {"+FT", "+FC", "+FN", "+FP"}) {
        const std::string extension = format == "+FN" ? ".png" : format == "+FP" ? ".ppm" : ".tga";
        ASSERT_EQ(box.run({"+Is.qvx", "+W8", "+H6", "+KFI1", "+KFF3", format, "+Oframe" + extension}).exit_code, 0);
        std::string frames;
        for (const char* number : {"1", "2", "3"}) {
            ASSERT_TRUE(box.exists(std::string("frame") + number + extension)) << format << number;
            frames += box.read(std::string("frame") + number + extension);
        }
        // Standard output is flushed after each frame, never closed, so frames 2 and 3 follow frame 1.
        const Run_Result out = box.run({"+Is.qvx", "+W8", "+H6", "+KFI1", "+KFF3", format, "+O-"});
        EXPECT_EQ(out.exit_code, 0) << format << out.err;
        EXPECT_TRUE(out.out == frames) << format;
    }
    const Run_Result decoded = box.shell("tgatoppm frame3.tga | pamfile && pngtopnm frame2.png | pamfile");
    EXPECT_TRUE(Contains(decoded.out, "PPM raw, 8 by 6  maxval 255")) << decoded.out << decoded.err;
}

}  // namespace

// A partial file that exists but cannot be continued is kept as it was: the run stops instead of writing a
// new render over it. Without a partial file, the render starts afresh.
TEST(Output_Run, APartialFileThatCannotBeContinuedIsKept)
{
    Sandbox box;
    box.write("scene.qvx", "sphere { 0, 1 pigment { rgb 1 } }\n");
    ASSERT_EQ(box.run({"+Iscene.qvx", "-D", "+W16", "+H8", "+FT", "+Opart.tga"}).exit_code, 0);

    // A pixel depth of 8 bits in a colour Targa file is not one the program writes.
    std::string bytes = box.read("part.tga");
    bytes[16] = 8;
    bytes.resize(18 + 16 * 3 * 3);
    box.write("part.tga", bytes);
    const Run_Result refused = box.run({"+Iscene.qvx", "-D", "+W16", "+H8", "+FT", "+Opart.tga", "+C"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(Contains(refused.err, "Error reading aborted data file.")) << refused.err;
    EXPECT_EQ(box.read("part.tga"), bytes);

    const Run_Result fresh = box.run({"+Iscene.qvx", "-D", "+W16", "+H8", "+FT", "+Onew.tga", "+C"});
    EXPECT_EQ(fresh.exit_code, 0);
    EXPECT_TRUE(Contains(fresh.err, "Cannot open continue trace output file. Opening new output file"));
    EXPECT_EQ(box.read("new.tga").size(), 18u + 16 * 8 * 3);
}

// A continued PNG render looks for its temporary copy and its partial file only where it may act on them:
// a link to a place outside gives the same answer whatever lies there (a file, nothing, or a pipe that no
// one writes), and nothing waits.
TEST(Output_Run, TheContinuationJudgesItsFilesBeforeLookingAtThem)
{
    Sandbox box;
    const fs::path outside = box.dir().string() + "-outside";
    fs::create_directories(outside);
    box.write("s.qvx", "sphere { 0, 1 pigment { rgb 1 } }\n");
    const std::vector<std::string> render = {"+Is.qvx", "-D", "+W8", "+H4", "+FN"};
    const auto Run = [&](const std::string& output) {
        std::vector<std::string> arguments = render;
        arguments.insert(arguments.end(), {"+C", "+O" + output});
        return box.run(arguments, "", 10);
    };
    std::vector<std::string> whole = render;
    whole.push_back("+Owhole.png");
    ASSERT_EQ(box.run(whole).exit_code, 0);

    for (const char* kind : {"file", "nothing", "pipe"}) {
        const std::string what = kind;
        std::error_code ignored;
        fs::remove(outside / "x.png", ignored);
        if (what == "file")
            std::ofstream(outside / "x.png") << "x";
        if (what == "pipe") {
            ASSERT_EQ(mkfifo((outside / "x.png").c_str(), 0600), 0);
        }
        const std::string target = (outside / "x.png").string();
        const std::string refusal = " to " + target + " is not permitted.";

        // The temporary copy a link outside; without a partial file the render starts afresh.
        fs::remove(box.path("s.tpn"), ignored);
        fs::create_symlink(target, box.path("s.tpn"));
        fs::remove(box.path("out.png"), ignored);
        Run_Result run = Run("out.png");
        EXPECT_FALSE(run.timed_out) << kind;
        EXPECT_EQ(run.exit_code, 0) << kind << run.err;
        EXPECT_TRUE(Contains(run.err, "Cannot open continue trace output file. Opening new output file")) << kind;
        // With a partial file, the copy would go outside: refused before anything moves.
        fs::copy_file(box.path("whole.png"), box.path("out.png"), fs::copy_options::overwrite_existing);
        run = Run("out.png");
        EXPECT_FALSE(run.timed_out) << kind;
        EXPECT_EQ(run.exit_code, 1) << kind;
        EXPECT_TRUE(Contains(run.err, "Writing" + refusal)) << kind << run.err;
        EXPECT_TRUE(box.read("out.png") == box.read("whole.png")) << kind;
        fs::remove(box.path("s.tpn"));

        // The output itself a link outside.
        fs::create_symlink(target, box.path("link.png"));
        run = Run("link.png");
        EXPECT_FALSE(run.timed_out) << kind;
        EXPECT_EQ(run.exit_code, 1) << kind;
        EXPECT_TRUE(Contains(run.err, "Reading from " + target + " is not permitted.")) << kind << run.err;
        fs::remove(box.path("link.png"));
    }
    fs::remove_all(outside);
}

// An output that is a pipe holds nothing to continue from: +C writes it anew, and the reader gets the picture.
TEST(Output_Run, AContinuedRenderIntoAPipeStartsAfresh)
{
    Sandbox box;
    box.write("s.qvx", "sphere { 0, 1 pigment { rgb 1 } }\n");
    for (const std::string format : {"+FN", "+FP", "+FT"}) {
        const std::string extension = format == "+FN" ? ".png" : format == "+FP" ? ".ppm" : ".tga";
        ASSERT_EQ(box.run({"+Is.qvx", "-D", "+W8", "+H4", format, "+Owhole" + extension}).exit_code, 0);
        ASSERT_EQ(mkfifo(box.path("pipe" + extension).c_str(), 0600), 0);
        const Run_Result run = box.shell("cat pipe" + extension + " > got & '" + Program_Path() +
                                             "' +Is.qvx -D +W8 +H4 " + format + " +C +Opipe" + extension +
                                             "; status=$?; wait; exit $status",
                                         20);
        EXPECT_FALSE(run.timed_out) << format;
        EXPECT_EQ(run.exit_code, 0) << format << run.err;
        EXPECT_TRUE(Contains(run.err, "Cannot open continue trace output file. Opening new output file")) << format;
        EXPECT_TRUE(box.read("got") == box.read("whole" + extension)) << format;
        fs::remove(box.path("pipe" + extension));
    }
}

// PPM files of more than 8 bits a sample, and grey ones, cannot be read back: +C renders them anew with the
// warning, partial or complete, and the file ends as an uninterrupted render leaves it.
TEST(Output_Run, DeeperAndGreyPpmFilesAreRenderedAnew)
{
    const struct
    {
        const char* format;
        const char* settings;
    } cases[] = {{"+FP16", ""}, {"+FP12", ""}, {"+FP", "global_settings { hf_gray_16 }\n"}};
    for (const auto& [format, settings] : cases) {
        Sandbox box;
        box.write("s.qvx", std::string(settings) + "sphere { 0, 1 pigment { rgb <1, 0.5, 0.25> } }\n");
        const std::vector<std::string> render = {"+Is.qvx", "-D", "+W8", "+H6", format};
        const auto Run = [&](const std::vector<std::string>& extra) {
            std::vector<std::string> arguments = render;
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            return box.run(arguments);
        };
        ASSERT_EQ(Run({"+Owhole.ppm"}).exit_code, 0);
        const std::vector<std::string> partial_or_complete[] = {{"+ER3"}, {}};
        for (const auto& first : partial_or_complete) {
            std::vector<std::string> partial = first;
            partial.push_back("+Opart.ppm");
            ASSERT_EQ(Run(partial).exit_code, 0) << format;
            if (!first.empty()) {
                EXPECT_LT(box.read("part.ppm").size(), box.read("whole.ppm").size()) << format;
            }
            const Run_Result continued = Run({"+C", "+Opart.ppm"});
            EXPECT_EQ(continued.exit_code, 0) << format << first.size() << continued.err;
            EXPECT_TRUE(Contains(continued.err, "Cannot open continue trace output file. Opening new output file"))
                << format << first.size();
            EXPECT_TRUE(box.read("part.ppm") == box.read("whole.ppm")) << format << first.size();
        }
    }
}

// SIGTERM once a continued PNG render has begun to copy its partial file: the run ends as an interruption
// does, and what it leaves is continued by the next +C.
TEST(Output_Run, AContinuationStoppedDuringItsCopyIsContinuedLater)
{
    Sandbox box;
    box.write("s.qvx", "plane { z, 1 pigment { checker rgb 1 rgb 0.2 scale 0.01 } }\n");
    const std::string render = "'" + Program_Path() + "' +Is.qvx -D +W2000 +H1500 +FN +Opart.png";
    ASSERT_EQ(box.shell(render + " +ER1100 2>/dev/null").exit_code, 0);
    const Run_Result stopped = box.shell(render + " +C 2>err.txt & pid=$!; i=0;"
                                                  " while [ $i -lt 3000 ] && ! grep -q Resuming err.txt; do"
                                                  " sleep 0.01; i=$((i + 1)); done;"
                                                  " kill -TERM $pid; wait $pid; echo \"status $?\"; cat err.txt",
                                         60);
    EXPECT_TRUE(Contains(stopped.out, "Resuming interrupted trace from")) << stopped.out;
    EXPECT_TRUE(Contains(stopped.out, "status 2\n")) << stopped.out;
    EXPECT_TRUE(Contains(stopped.out, "Got 1 SIGTERM.")) << stopped.out;

    const Run_Result continued = box.shell(render + " +C");
    EXPECT_EQ(continued.exit_code, 0) << continued.err;
    EXPECT_TRUE(Contains(continued.err, "Resuming interrupted trace from")) << continued.err;
    EXPECT_FALSE(box.exists("s.tpn"));
    EXPECT_TRUE(Contains(box.shell("pngtopnm part.png | pamfile").out, "PPM raw, 2000 by 1500"));
}
