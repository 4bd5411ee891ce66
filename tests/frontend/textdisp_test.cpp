// The text preview: 78 by 24 characters on standard error, chosen by brightness.
#include <gtest/gtest.h>
#include <string>

#include "frontend/unix.h"

namespace {

struct Pixel
{
    unsigned r, g, b;
};

// Plots every pixel of a width × height image of one colour, row by row, and returns what was drawn.
std::string Draw_Image(int width, int height, Pixel colour)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(QVX_Std_Display_Init(width, height), 1);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            QVX_Std_Display_Plot(x, y, colour.r, colour.g, colour.b, 0);
    return testing::internal::GetCapturedStderr();
}

// The picture a full image of one character gives: the first row and column step is never drawn, since
// the cursor starts there.
std::string Expected_Picture(char c, int rows, int columns)
{
    std::string picture;
    for (int row = 0; row < rows; row++) {
        if (row > 0)
            picture += '\n';
        picture += std::string(size_t(columns), c);
    }
    return picture;
}

}  // namespace

TEST(TextDisplay, BrightnessRamp)
{
    // index = whole part of (1.8 r + 3.54 g + 0.66 b) / 256
    const struct
    {
        Pixel colour;
        char expected;
    } cases[] = {
        {{0, 0, 0}, ' '},       {{255, 0, 0}, '.'},   {{0, 255, 0}, '*'},   {{0, 0, 255}, ' '},
        {{255, 255, 255}, 'M'}, {{142, 0, 0}, ' '},   {{142, 1, 0}, '.'},   {{0, 216, 0}, 'o'},
        {{0, 217, 0}, '*'},     {{255, 159, 0}, '*'}, {{255, 160, 0}, '@'}, {{255, 255, 0}, 'M'},
    };
    for (const auto& [colour, expected] : cases) {
        testing::internal::CaptureStderr();
        QVX_Std_Display_Init(78, 24);
        QVX_Std_Display_Plot(1, 0, colour.r, colour.g, colour.b, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(1, expected))
            << colour.r << " " << colour.g << " " << colour.b;
    }
}

TEST(TextDisplay, ImagesAreReducedToTheGrid)
{
    // 780 × 240: a character every 10 pixels across and every 10 rows down.
    EXPECT_EQ(Draw_Image(780, 240, {255, 255, 255}), Expected_Picture('M', 24, 77));
    EXPECT_EQ(Draw_Image(780, 240, {0, 0, 0}), Expected_Picture(' ', 24, 77));
    // 12 rows: the row scale is 2, and the cursor row moves one step per pixel, so each image row after the
    // first gives a newline at its pixel 0 and another at its pixel 1, which then draws.
    std::string twelve_rows = std::string(77, '.');
    for (int row = 1; row < 12; row++)
        twelve_rows += "\n\n" + std::string(77, '.');
    EXPECT_EQ(Draw_Image(78, 12, {255, 0, 0}), twelve_rows);
    // 39 columns: the column scale is 2, and the cursor moves one column per pixel.
    EXPECT_EQ(Draw_Image(39, 1, {0, 255, 0}), Expected_Picture('*', 1, 38));
}

TEST(TextDisplay, OutOfOrderPixelsOnlyMoveTheCursorForward)
{
    testing::internal::CaptureStderr();
    QVX_Std_Display_Init(780, 240);
    QVX_Std_Display_Plot(100, 50, 255, 255, 255, 0);          // character row 5: one newline only, then M
    QVX_Std_Display_Plot(5, 50, 0, 255, 0, 0);                // still ahead: one more newline, column 0 draws nothing
    QVX_Std_Display_Plot(15, 0, 0, 255, 0, 0);                // an earlier row, a new column: drawn
    QVX_Std_Display_Plot(15, 0, 0, 255, 0, 0);                // the same column again: nothing
    QVX_Std_Display_Plot_Rect(20, 20, 39, 20, 255, 0, 0, 0);  // columns 2 and 3
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nM\n*..");
}

TEST(TextDisplay, BoxGoesThroughThePixelHook)
{
    static std::string order;
    order.clear();
    auto* const saved = UNIX_display_plot;
    UNIX_display_plot = [](int x, int y, unsigned, unsigned, unsigned, unsigned) {
        order += std::to_string(x) + "," + std::to_string(y) + " ";
    };
    QVX_Std_Display_Plot_Box(1, 5, 2, 6, 0, 0, 0, 0);
    UNIX_display_plot = saved;
    EXPECT_EQ(order, "1,5 1,6 2,5 2,6 1,5 2,5 1,6 2,6 ");
}

TEST(TextDisplay, FinishedRingsTwice)
{
    testing::internal::CaptureStderr();
    QVX_Std_Display_Finished();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\a\a");
    EXPECT_EQ(QVX_Std_Test_Abort(), 0);
}
