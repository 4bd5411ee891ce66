// Help screens, credits and the banner, and which arguments show which help.
#include <gtest/gtest.h>

#include <png.h>
#include <string>
#include <tiffio.h>
#include <vector>
#include <zlib.h>

#include "frontend/optout.h"
#include "support/harness.h"

namespace {

// The screens are compared as whole texts, so the leading empty line, the blanks and the last line
// end all count. A change to a help text in the program must be repeated here to the letter.
const std::string Screen_3 = "\n"
                             "Output options - display related\n"
                             "\n"
                             "  Dxy     = display in format x, using palette option y\n"
                             "  SPnnn   = Mosaic Preview display, Start grid size = 2, 4, 8, 16, ...\n"
                             "  EPnnn   = Mosaic Preview display, End grid size   = 2, 4, 8, 16, ...\n"
                             "  UD      = draw vista rectangles\n";

// Screen 0 is the index of the others. Its "Usage: QUVIX" line also serves as the sign that help
// was shown where a run was expected instead.
const std::string Screen_0 = "\n"
                             "Usage: QUVIX [+/-]Option1 [+/-]Option2 ... (-h or -? for help)\n"
                             "\n"
                             "  Example: QUVIX scene.ini +Iscene.qvx +Oscene.tga +W320 +H200\n"
                             "  Example: QUVIX +Iscene.qvx +Oscene.tga +W160 +H200 +V -D +X\n"
                             "\n"
                             "The help screen is divided into several parts. To access one part\n"
                             "just enter the number of the screen after the -? option or the\n"
                             "-help option.\n"
                             "\n"
                             "E.g. use -?5 or -help5 to see the help screen about the tracing\n"
                             "options.\n"
                             "\n"
                             "  Number  Part\n"
                             "    1     Parsing Options\n"
                             "    2     Output Options\n"
                             "    3     Output Options - display related\n"
                             "    4     Output Options - file related\n"
                             "    5     Tracing Options\n"
                             "    6     Animation Options\n"
                             "    7     Redirecting Options\n";

// This text is used twice: as the exact answer to -HELP6, and as a probe that the single screens
// really were collected before the full help is compared with them.
const std::string Screen_6 = "\n"
                             "Animation options\n"
                             "\n"
                             "  Kn.n      = set frame clock to n.n\n"
                             "  KFInnn    = Initial frame number\n"
                             "  KFFnnn    = Final frame number\n"
                             "  KInnn.nn  = Initial clock value\n"
                             "  KFnnn.nn  = Final clock value\n"
                             "  SFnn      = Start subset at frame nn\n"
                             "  SF0.nn    = Start subset nn percent into sequence\n"
                             "  EFnn      = End subset at frame nn\n"
                             "  EF0.n     = End subset nn percent into sequence\n"
                             "  KC        = Calculate clock value for cyclic animation\n"
                             "\n"
                             "  UF        = use field rendering\n"
                             "  UO        = use odd lines in odd frames\n";

// The credits name the versions of the linked libraries, so they are put together at run time
// through Extract_Version, the program's own helper. This holds only while the test and the
// program load the same libraries. The JPEG entry is fixed text on both sides.
std::string Credits()
{
    return "\n"
           "Quvix is a ray tracer written in C++ for Unix workstations.\n"
           "\n"
           "Other contributors listed in the documentation.\n"
           "\n"
           "Support libraries used by Quvix:\n"
           " ZLib " +
           Extract_Version(zlibVersion()) + ", the compression library of PNG files.\n" + " LibPNG " +
           Extract_Version(png_get_libpng_ver(nullptr)) + ", the library for PNG files.\n" +
           " LibJPEG 6b, the library for JPEG files.\n" + " LibTIFF " + Extract_Version(TIFFGetVersion()) +
           ", the library for TIFF files.\n";
}

// The banner opens a real run and is absent from the help texts, so the tests use it to tell the
// two apart.
const std::string Banner_Text = "Veridane Ray Tracer Version 3.5 Unix (.Linux.gcc)\n"
                                "  Quvix traces rays through a scene description to make a picture of it.\n"
                                "  This build runs on Unix and shows its preview in an X11 window or as text.\n"
                                "  Its options come from the command line and from INI files.\n"
                                "Run quvix -h to see the help screens.\n";

}  // namespace

TEST(Help, ScreensAreExact)
{
    Sandbox box;
    // A number from 0 to 7 picks a screen, and anything else after "-?", such as 8 or x, gives the
    // credits alone. The word help is matched without regard to case.
    const struct
    {
        const char* argument;
        std::string expected;
    } cases[] = {
        {"-?3", Screen_3},  {"-help3", Screen_3}, {"-HELP6", Screen_6},
        {"-?0", Screen_0},  {"-?3xyz", Screen_3},              // only the first character after "-?" counts
        {"-?8", Credits()}, {"-?x", Credits()},   {"-?", ""},  // all screens: checked below
    };
    for (const auto& [argument, expected] : cases) {
        const Run_Result result = box.run({argument});
        EXPECT_EQ(result.exit_code, 0) << argument;
        // An empty expectation means that the text is not compared here; the exit code and the
        // silent standard output still are.
        if (!expected.empty()) {
            EXPECT_EQ(result.err, expected) << argument;
        }
        // Help goes to the error stream, so nothing may reach standard output.
        EXPECT_EQ(result.out, "") << argument;
    }
}

TEST(Help, AllScreensAreTheCreditsThenEveryScreen)
{
    Sandbox box;
    std::string expected = Credits();
    // The expected text is gathered from the program itself, one screen at a time, so this test
    // checks the order and completeness of the full help, while ScreensAreExact checks the
    // wording.
    for (int screen = 0; screen <= 7; screen++)
        expected += box.run({"-?" + std::to_string(screen)}).err;
    // Without this check the comparison below would still pass if single screens came out empty
    // and the full help held only the credits.
    EXPECT_TRUE(Contains(expected, Screen_6));

    // The first element names its type so that the braces after it can be read as argument lists
    // too. It is also a case of its own: no arguments at all ask for help.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"-h"}, {"-H"}, {"-?"}, {"--help"}, {"-HeLp"}, {"--HELP"}}) {
        const Run_Result result = box.run(arguments);
        EXPECT_EQ(result.exit_code, 0) << testing::PrintToString(arguments);
        EXPECT_EQ(result.err, expected) << testing::PrintToString(arguments);
    }
}

TEST(Help, NoStartUpFileIsReadForHelp)
{
    Sandbox box;
    // A first frame of 5 with a last frame of 1 would end the run with exit code 1 and the
    // searched message, so a clean exit shows that the file was not applied.
    box.write("quvix.ini", "+KFI5\n+KFF1\n");  // fatal when applied
    const Run_Result result = box.run({});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_FALSE(Contains(result.err, "is less than Start Frame"));
}

TEST(Help, OtherArgumentsStartARun)
{
    Sandbox box;
    // A run that ends before any frame: the pre-scene command is refused (no configuration allows it) and
    // its return action S skips every frame.
    const std::vector<std::string> quiet = {"Pre_Scene_command=true", "Pre_Scene_Return=S", "-D", "+W8", "+H8"};
    // These come close to a help request but are none: two digits or more letters after "help", a
    // word cut short, and a question mark that does not follow the sign. Their exit code is left
    // open, because only the choice between help and a run matters here.
    for (const char* argument : {"-help33", "-helpme", "-hel", "-x?3"}) {
        std::vector<std::string> arguments = {argument};
        const Run_Result alone = box.run(arguments);
        EXPECT_TRUE(Contains(alone.err, Banner_Text)) << argument;
        EXPECT_FALSE(Contains(alone.err, "Usage: QUVIX")) << argument;
    }
    // "-h" means help only when it stands alone. With further arguments it is an ordinary switch,
    // and the run begins.
    std::vector<std::string> two = {"-h"};
    two.insert(two.end(), quiet.begin(), quiet.end());
    const Run_Result result = box.run(two);
    // Searching backwards from position 0 can match only at the very start, so nothing may be
    // printed before the banner.
    EXPECT_EQ(result.err.rfind(Banner_Text, 0), 0u) << result.err;
    EXPECT_FALSE(Contains(result.err, "Usage: QUVIX"));
}

TEST(Help, ExtractVersion)
{
    // The version starts at the first digit and runs to the next blank or line end: "LIBTIFF,
    // Version 4.5.0" followed by a line end gives "4.5.0". Letters inside it stay, as in "6b", and
    // a text without a digit gives an empty version.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"6b  27-Mar-1998", "6b"}, {"1.2.13 (beta)", "1.2.13"},       {"LIBTIFF, Version 4.5.0\nCopyright", "4.5.0"},
        {"no digits here", ""},    {"v12345678901234", "1234567890"},  // at most ten characters
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Extract_Version(text), expected) << text;
}
