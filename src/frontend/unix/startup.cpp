// Start of the Unix layer: the display hooks, HOME, the choice of display and the file restrictions.
#include <cstdlib>
#include <cstring>

#include "foundation/userio.h"
#include "frontend/unix.h"

int (*UNIX_display_init)(int width, int height) = QVX_Std_Display_Init;
void (*UNIX_display_plot)(int x, int y, unsigned r, unsigned g, unsigned b, unsigned a) = QVX_Std_Display_Plot;
void (*UNIX_display_plot_rect)(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b,
                               unsigned a) = QVX_Std_Display_Plot_Rect;
void (*UNIX_display_plot_box)(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b,
                              unsigned a) = QVX_Std_Display_Plot_Box;
void (*UNIX_display_finished)() = QVX_Std_Display_Finished;
void (*UNIX_display_close)() = QVX_Std_Display_Close;
int (*UNIX_Test_Abort)() = QVX_Std_Test_Abort;
void (*UNIX_finish_quvix)() = QVX_Std_Finish_Quvix;

std::string home_value;
int Abort_Test_Every = 1;
int Display_Started = 0;

namespace {

constexpr const char* X11_PREVIEW = "The X11 preview";

// The arguments that only the X11 preview takes out of the command line.
constexpr const char* X11_ARGUMENTS[] = {
    "-display",  "-disp", "-help",   "--help", "-bw",      "-borderwidth", "-font",   "-geom",
    "-geometry", "-icon", "-iconic", "-name",  "-owncmap", "-title",       "-visual",
};

bool Has_X11_Argument(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
        for (const char* x11_argument : X11_ARGUMENTS)
            if (argv[i] != nullptr && std::strcmp(argv[i], x11_argument) == 0)
                return true;
    return false;
}

// Chosen by DISPLAY alone, the X11 preview is only needed when a frame opens the preview.
int X11_Display_Init(int /*width*/, int /*height*/)
{
    Not_Built_Yet(X11_PREVIEW);
}

void Use_Text_Display()
{
    UNIX_display_init = QVX_Std_Display_Init;
    UNIX_display_plot = QVX_Std_Display_Plot;
    UNIX_display_plot_rect = QVX_Std_Display_Plot_Rect;
    UNIX_display_plot_box = QVX_Std_Display_Plot_Box;
    UNIX_display_finished = QVX_Std_Display_Finished;
    UNIX_display_close = QVX_Std_Display_Close;
    UNIX_Test_Abort = QVX_Std_Test_Abort;
    UNIX_finish_quvix = QVX_Std_Finish_Quvix;
}

}  // namespace

int XwinMode(int argc, char** argv)
{
    if (std::getenv("DISPLAY") != nullptr)
        return 1;
    for (int i = 1; i < argc; i++)
        if (argv[i] != nullptr && std::strcmp(argv[i], "-display") == 0)
            return 1;
    return 0;
}

void UNIX_init_quvix(int* argc, char*** argv)
{
    Use_Text_Display();

    const char* home = std::getenv("HOME");
    home_value = home != nullptr ? home : "";

    if (XwinMode(*argc, *argv)) {
        if (Has_X11_Argument(*argc, *argv))
            Not_Built_Yet(X11_PREVIEW);
        UNIX_display_init = X11_Display_Init;
    }

    UNIX_Process_IO_Restrictions();
}
