// The finished lines of the row loops on their way to the file and the preview, and the read-back of a
// partial file that sets the row a continued render resumes at.
#include "foundation/stream_capture.h"
#include "frontend/unix.h"
#include "imagefile/image_files.h"
#include "foundation/qvx_mem.h"
#include "render/render.h"

namespace {

struct Plot
{
    int x, y;
    unsigned r, g, b, a;
    bool operator==(const Plot&) const = default;
};
std::vector<Plot> plots;

void Record_Plot(int x, int y, unsigned r, unsigned g, unsigned b, unsigned a)
{
    plots.push_back({x, y, r, g, b, a});
}

class Render_Lines : public Image_Files
{
protected:
    static constexpr int WIDTH = 4;
    static constexpr int HEIGHT = 5;

    void SetUp() override
    {
        Image_Files::SetUp();
        saved_plot = UNIX_display_plot;
        UNIX_display_plot = Record_Plot;
        plots.clear();
        Display_Started = 0;
        Frame.Output_Width = WIDTH;
        Frame.Image_Height = HEIGHT;
        opts.End_Row = HEIGHT;
        opts.Output_File_Handle_Type = IMAGE_FILE_TGA;
        // The renderer's own line buffers, which the end of a run gives back.
        Previous_Line = New_Counted_Array<Colour>(WIDTH + 1, "previous line");
        Current_Line = New_Counted_Array<Colour>(WIDTH + 1, "current line");
        Temp_Line = New_Counted_Array<Colour>(WIDTH + 1, "temporary line");
        Previous_Line_Antialiased_Flags = New_Counted_Array<char>(WIDTH + 1, "previous line flags");
        Current_Line_Antialiased_Flags = New_Counted_Array<char>(WIDTH + 1, "current line flags");
    }
    void TearDown() override
    {
        Terminate_Renderer();
        UNIX_display_plot = saved_plot;
        Display_Started = 0;
        Image_Files::TearDown();
    }

    // Continues a render from the partial file: reads it back and opens it for appending.
    void Continue(const std::string& name)
    {
        Actual_Output_Name = name;
        opts.Options |= CONTINUE_TRACE_FLAG;
        open_output_file();
        ASSERT_NE(Output_File, nullptr);
        Read_Rendered_Part(name.c_str());
        ASSERT_NE(Output_File, nullptr);
    }

    // The rows the loops would write from the resume row on, then the last row, as the renderer does.
    void Write_Rest(const Image_Rows& rows)
    {
        for (int y = opts.Start_Row; y < opts.End_Row; y++) {
            std::copy(rows[y].begin(), rows[y].end(), Current_Line);
            output_prev_image_line_and_advance(y);
        }
        output_single_image_line_with_alpha_correction(Previous_Line, opts.End_Row - 1);
        destroy_output_file_handle();
    }

    void (*saved_plot)(int, int, unsigned, unsigned, unsigned, unsigned) = nullptr;
};

}  // namespace

TEST_F(Render_Lines, ContinuedRenderResumesAfterTheLastRow)
{
    const Image_Rows rows = Picture(WIDTH, HEIGHT);
    ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "whole.tga", WIDTH, HEIGHT, rows));
    // Some rows, none, and all of them; the resume row is the file's next row, 0 for a file without rows.
    for (const size_t written : {3u, 0u, 5u}) {
        opts.Start_Row = 0;
        ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "part.tga", WIDTH, HEIGHT, rows, 0, written));
        Continue("part.tga");
        EXPECT_EQ(opts.Start_Row, static_cast<int>(written));
        if (written > 0) {
            EXPECT_EQ(Previous_Line[2][pRED], rows[written - 1][2][pRED]);
        }
        Write_Rest(rows);
        EXPECT_TRUE(Bytes("part.tga") == Bytes("whole.tga")) << written;
    }
}

TEST_F(Render_Lines, AFileReachingPastTheWindowGetsNothingMore)
{
    const Image_Rows rows = Picture(WIDTH, HEIGHT);
    ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "part.tga", WIDTH, HEIGHT, rows, 0, 3));
    const std::string before = Bytes("part.tga");
    opts.End_Row = 2;  // the continued render's window ends before the rows the file holds
    Continue("part.tga");
    EXPECT_EQ(opts.Start_Row, 3);
    Write_Rest(rows);
    EXPECT_TRUE(Bytes("part.tga") == before);

    // Rows beyond the image height are not read: the render resumes at the height.
    box.write("long.tga", Bytes("part.tga") + Bytes("part.tga").substr(18) + Bytes("part.tga").substr(18));
    opts.End_Row = HEIGHT;
    Continue("long.tga");
    EXPECT_EQ(opts.Start_Row, HEIGHT);
    destroy_output_file_handle();
}

TEST_F(Render_Lines, ADamagedPartialFileIsFatal)
{
    const Image_Rows rows = Picture(WIDTH, HEIGHT);
    ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "cut.tga", WIDTH, HEIGHT, rows, 0, 2));
    box.write("cut.tga", Bytes("cut.tga").substr(0, Bytes("cut.tga").size() - 2));
    EXPECT_EXIT(Continue("cut.tga"), testing::ExitedWithCode(1), "Error reading aborted data file\\.");
}

TEST_F(Render_Lines, TheContextRowIsNeitherWrittenNorShown)
{
    const Image_Rows rows = Picture(WIDTH, HEIGHT);
    opts.Start_Row = 1;
    opts.Options |= DISPLAY_FLAG | OUTPUT_ALPHA_FLAG;
    opts.Output_File_Handle_Type = IMAGE_FILE_PPM;
    Display_Started = 1;
    Actual_Output_Name = "window.ppm";
    open_output_file();
    ASSERT_NE(Output_File, nullptr);

    // The anti-aliasing loop starts one row early, at Start_Row - 1.
    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            Current_Line[x] = rows[y][x];
            plot_pixel(x, y, Current_Line[x]);
        }
        output_prev_image_line_and_advance(y);
    }
    output_single_image_line_with_alpha_correction(Previous_Line, HEIGHT - 1);
    destroy_output_file_handle();

    // Rows 1 to 4 in the file, un-premultiplied; row 0 neither written nor plotted.
    std::string expected;
    for (int y = 1; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            Colour shown;
            Compensate_For_Alpha_AA(shown, rows[y][x]);
            for (const int channel : {pRED, pGREEN, pBLUE})
                expected += static_cast<char>(static_cast<int>(shown[channel] * 255.0));
        }
    }
    EXPECT_TRUE(Netpbm_Pixels(Bytes("window.ppm")) == expected);
    ASSERT_EQ(plots.size(), static_cast<size_t>(WIDTH * (HEIGHT - 1)));
    EXPECT_EQ(plots.front().y, 1);
}

TEST_F(Render_Lines, TheReadBackIsShownAndGreyHasNoAlpha)
{
    const Image_Rows rows = {Byte_Row({{255, 0, 0, 51}, {0, 255, 0, 0}, {0, 0, 255, 0}, {10, 20, 30, 0}})};
    opts.Options |= OUTPUT_ALPHA_FLAG;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "shown.tga", WIDTH, HEIGHT, rows));
    opts.Options |= DISPLAY_FLAG;
    Display_Started = 1;
    const struct
    {
        char palette;
        Plot first;
    } cases[] = {
        {'3', {0, 0, 255, 0, 0, 51}}, {'G', {0, 0, 75, 75, 75, 0}},  // grey 0.297 x 255, truncated
    };
    for (const auto& [palette, first] : cases) {
        plots.clear();
        opts.Palette = palette;
        Continue("shown.tga");
        ASSERT_EQ(plots.size(), static_cast<size_t>(WIDTH)) << palette;
        EXPECT_EQ(plots[0], first) << palette;
        EXPECT_EQ(plots[3].x, 3);
        destroy_output_file_handle();
    }
}
