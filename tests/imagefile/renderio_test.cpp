// The render output: frame names, the choice of the image class, opening the frame's output file, and the
// alpha correction of finished pixels.
#include "foundation/stream_capture.h"
#include "imagefile/image_files.h"

namespace {

using Render_Output = Image_Files;

}  // namespace

// The divisor is alpha, 1 - transmit, unless the largest colour channel is greater; then that
// channel takes its place, so no result exceeds 1. With transmit 0.5, red 0.2 becomes 0.2 / 0.5 =
// 0.4. With transmit 0.8, alpha would be 0.2, below red 0.9, so 0.9 becomes the alpha: red is 1
// and transmit 1 - 0.9. The fourth component passes through, and without the alpha flag the whole
// colour does.
TEST_F(Render_Output, AlphaIsTakenOutOfTheColour)
{
    const struct
    {
        uint32_t flags;
        Colour in, out;
    } cases[] = {
        {OUTPUT_ALPHA_FLAG, {0.2f, 0.1f, 0.0f, 0.3f, 0.5f}, {0.4f, 0.2f, 0.0f, 0.3f, 0.5f}},
        {OUTPUT_ALPHA_FLAG, {0.9f, 0.1f, 0.1f, 0, 0.8f}, {1.0f, 0.1f / 0.9f, 0.1f / 0.9f, 0, 1.0f - 0.9f}},
        {OUTPUT_ALPHA_FLAG, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}},  // alpha 0: nothing to divide by
        {0, {0.2f, 0.1f, 0.0f, 0, 0.5f}, {0.2f, 0.1f, 0.0f, 0, 0.5f}},
    };
    for (const auto& [flags, in, out] : cases) {
        opts.Options = flags;
        Colour result;
        Compensate_For_Alpha_AA(result, in);
        for (int i = 0; i < 5; i++)
            EXPECT_NEAR(result[i], out[i], 1e-6) << i;
    }
}

// The frame number, padded to the digits set, goes before the last dot: a.b.png at frame 12 gives
// a.b012.png. The output path is part of Actual_Output_Name but not of Output_Numbered_Name.
TEST_F(Render_Output, FrameNames)
{
    // The block runs in a child process, so the options it sets do not reach the cases below.
    EXPECT_EXIT(
        {
            opts.Animation_Mode = 1;
            opts.Output_File_Name = "noextension";
            setup_output_file_name();
        },
        testing::ExitedWithCode(1), "Illegal file name noextension -- no extension\\.");

    Stream_Capture capture;
    opts.Warning_Level = 10;
    opts.Language_Version = 350;
    opts.Animation_Mode = 1;
    opts.Frame_Number_Digits = 3;
    opts.Initial_Frame = 1;
    opts.Output_Path = "dir/";
    // With three digits and ".tga" this makes 160 + 3 + 4 = 167 characters. The cut name has 142 +
    // 3 + 4 = 149, hence the 18 in the warning.
    const std::string long_base(160, 'a');
    const struct
    {
        std::string name;
        int frame;
        std::string numbered;
        std::string warning;
    } cases[] = {
        {"out.tga", 7, "out007.tga", ""},
        {"a.b.png", 12, "a.b012.png", ""},
        // A numbered name longer than its field is cut before the number, with a warning at the first frame.
        {long_base + ".tga", 1, std::string(142, 'a') + "001.tga",
         "Warning: Need to cut the output filename by 18 characters."},
        {long_base + ".tga", 2, std::string(142, 'a') + "002.tga", ""},
    };
    for (const auto& c : cases) {
        Stream_Capture::Of(WARNING_STREAM).clear();
        opts.Output_File_Name = c.name;
        opts.Frame_Number = c.frame;
        setup_output_file_name();
        EXPECT_EQ(opts.Output_Numbered_Name, c.numbered);
        EXPECT_EQ(Actual_Output_Name, "dir/" + c.numbered);
        EXPECT_EQ(Stream_Capture::Of(WARNING_STREAM).substr(0, c.warning.size()), c.warning) << c.frame;
        // When no warning is expected, the prefix check above compares two empty strings and
        // passes whatever was printed; this line is what proves silence.
        EXPECT_EQ(Stream_Capture::Of(WARNING_STREAM).empty(), c.warning.empty()) << c.frame;
    }

    // A long path and a single frame are never cut.
    opts.Animation_Mode = 0;
    opts.Output_Path = std::string(300, 'p') + "/";
    opts.Output_File_Name = long_base + ".tga";
    setup_output_file_name();
    EXPECT_EQ(Actual_Output_Name, opts.Output_Path + long_base + ".tga");
}

// Types with two format bits show which one wins: PPM over TGA, TGA over PNG, PNG and JPEG over
// SYS. SYS alone gives Targa.
TEST_F(Render_Output, TheTypeBitsChooseTheClass)
{
    const std::vector<Colour> row(3);
    const std::string targa = Byte_String({0, 0, 2});
    const struct
    {
        int type;
        std::string magic;
    } cases[] = {
        {IMAGE_FILE_PPM | IMAGE_FILE_TGA, "P6"},
        {IMAGE_FILE_TGA | IMAGE_FILE_PNG, targa},
        {IMAGE_FILE_PNG | IMAGE_FILE_SYS | GRAY16_OUTPUT_TYPE_FLAG, "\x89PNG"},
        {IMAGE_FILE_SYS, targa},
        {IMAGE_FILE_JPEG | IMAGE_FILE_SYS, "\xFF\xD8"},
    };
    for (const auto& [type, magic] : cases) {
        ASSERT_TRUE(Write_Image(type, "typed.out", 2, 1, {row})) << type;
        EXPECT_EQ(Bytes("typed.out").substr(0, magic.size()), magic) << type;
    }
    // A flag without a format bit chooses no class. A path that cannot be created also gives null
    // at this level; open_output_file is what makes a failed open fatal.
    EXPECT_EQ(Open_Image(GRAY16_OUTPUT_TYPE_FLAG, "none.out", 2, 1, IMAGE_MODE_WRITE, 0), nullptr);
    EXPECT_EQ(Open_Image(IMAGE_FILE_TGA, "no/such/dir/x.tga", 2, 1, IMAGE_MODE_WRITE, 0), nullptr);
}

// The order of the steps matters: the file left by the new render is the partial file read back
// afterwards, and both use the 4 x 3 size set in Frame.
TEST_F(Render_Output, OpeningTheFramesFile)
{
    Frame.Output_Width = 4;
    Frame.Image_Height = 3;
    opts.Output_File_Handle_Type = IMAGE_FILE_TGA;
    opts.Options = OUTPUT_TO_FILE_FLAG;
    Actual_Output_Name = (box.dir() / "missing" / "frame.tga").string();
    EXPECT_EXIT(open_output_file(), testing::ExitedWithCode(1), "File Init Error: Cannot open output file\\.");

    Stream_Capture capture;
    opts.Warning_Level = 10;
    opts.Language_Version = 350;
    Actual_Output_Name = (box.dir() / "frame.tga").string();

    // Continuing without a partial file: a warning, and a new render.
    opts.Options = OUTPUT_TO_FILE_FLAG | CONTINUE_TRACE_FLAG;
    open_output_file();
    ASSERT_NE(Output_File, nullptr);
    EXPECT_EQ(opts.Options & CONTINUE_TRACE_FLAG, 0u);
    EXPECT_TRUE(
        Contains(Stream_Capture::Of(WARNING_STREAM),
                 "Cannot open continue trace output file. Opening new output file " + Actual_Output_Name + "."));
    destroy_output_file_handle();
    EXPECT_EQ(Output_File, nullptr);
    // The Targa header alone, since no line was written before the file was closed.
    EXPECT_EQ(Bytes("frame.tga").size(), 18u);

    // With a partial file, it is opened for reading back.
    opts.Options = OUTPUT_TO_FILE_FLAG | CONTINUE_TRACE_FLAG;
    open_output_file();
    ASSERT_NE(Output_File, nullptr);
    EXPECT_EQ(Stage, STAGE_CONTINUE_TRACE);
    std::vector<Colour> line(5);
    // The partial file holds a header and no rows, so the first read already reports the end.
    EXPECT_EQ(Output_File->Read_Line(line.data()), 0);
    destroy_output_file_handle();

    // Without file output nothing is opened.
    opts.Options = 0;
    open_output_file();
    EXPECT_EQ(Output_File, nullptr);
}
