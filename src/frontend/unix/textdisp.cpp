// The text preview: the image reduced to 78 columns by 24 rows of characters on standard error, each
// character chosen by brightness. The default display hooks, and the ones used without an X server.
#include <cmath>
#include <cstdio>

#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/unix.h"

namespace {

constexpr double TEXT_COLUMNS = 78.0;
constexpr double TEXT_ROWS = 24.0;
constexpr char BRIGHTNESS_RAMP[] = " .o*@M";

double Display_Width_Scale = 0.0;
double Display_Height_Scale = 0.0;
int Prev_X = 0;
int Prev_Y = 0;

// Without a size there is nothing to scale to, and no character is drawn.
double Scale_For(double cells, int pixels)
{
    return pixels > 0 ? cells / pixels : 0.0;
}

// One character row and column at most per pixel: the cursor only moves forward.
void Plot_Text_Pixel(int x, int y, unsigned r, unsigned g, unsigned b)
{
    const double column = std::floor(x * Display_Width_Scale);
    const double row = std::floor(y * Display_Height_Scale);
    if (row > Prev_Y) {
        QVX_Std_Console("\n");
        Prev_Y++;
        Prev_X = 0;
    }
    if (column > Prev_X) {
        const unsigned index = unsigned((1.8 * r + 3.54 * g + 0.66 * b) / 256);
        const char shade[] = {BRIGHTNESS_RAMP[index < 5 ? index : 5], '\0'};
        QVX_Std_Console(shade);
        Prev_X++;
    }
}

}  // namespace

int QVX_Std_Display_Init(int width, int height)
{
    Display_Width_Scale = Scale_For(TEXT_COLUMNS, width);
    Display_Height_Scale = Scale_For(TEXT_ROWS, height);
    Prev_X = 0;
    Prev_Y = 0;
    return 1;
}

void QVX_Std_Display_Plot(int x, int y, unsigned r, unsigned g, unsigned b, unsigned /*a*/)
{
    Plot_Text_Pixel(x, y, r, g, b);
}

void QVX_Std_Display_Plot_Rect(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b, unsigned /*a*/)
{
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            Plot_Text_Pixel(x, y, r, g, b);
}

void QVX_Std_Display_Plot_Box(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b, unsigned a)
{
    for (int x = x1; x <= x2; x++) {
        UNIX_display_plot(x, y1, r, g, b, a);
        UNIX_display_plot(x, y2, r, g, b, a);
    }
    for (int y = y1; y <= y2; y++) {
        UNIX_display_plot(x1, y, r, g, b, a);
        UNIX_display_plot(x2, y, r, g, b, a);
    }
}

void QVX_Std_Display_Finished()
{
    QVX_Std_Console("\a\a");
    if (opts.Options & PAUSE_WHEN_DONE_FLAG) {
        char answer[2];
        if (std::fgets(answer, sizeof answer, stdin) == nullptr)
            std::clearerr(stdin);
    }
}

void QVX_Std_Display_Close() {}

int QVX_Std_Test_Abort()
{
    return 0;
}

void QVX_Std_Finish_Quvix() {}
