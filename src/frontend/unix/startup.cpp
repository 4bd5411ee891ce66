// Start of the Unix layer: the display hooks, HOME, the choice of display and the file restrictions.
#include <cstdlib>
#include <cstring>

#include "foundation/userio.h"
#include "frontend/unix.h"
#include "frontend/unix/x11/xwin.h"

// Display calls go through function pointers that hold the text versions from static
// initialisation, so they are usable before any set-up. UNIX_init_quvix puts them back to text,
// records HOME, and, if XwinMode finds a sign of an X display, initialises the X layer before
// switching all eight hooks to it. The file restrictions are processed last, whichever display was
// chosen.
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

void Use_X11_Display()
{
    UNIX_display_init = XWIN_display_init;
    UNIX_display_plot = XWIN_display_plot;
    UNIX_display_plot_rect = XWIN_display_plot_rect;
    UNIX_display_plot_box = XWIN_display_plot_box;
    UNIX_display_finished = XWIN_display_finished;
    UNIX_display_close = XWIN_display_close;
    UNIX_Test_Abort = XWIN_Test_Abort;
    UNIX_finish_quvix = XWIN_finish_quvix;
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
    // Only presence counts: a DISPLAY set to an empty string selects X11 too.
    if (std::getenv("DISPLAY") != nullptr)
        return 1;
    // Starts after the program name and needs an exact match; the option's value is not looked at.
    for (int i = 1; i < argc; i++)
        if (argv[i] != nullptr && std::strcmp(argv[i], "-display") == 0)
            return 1;
    return 0;
}

void UNIX_init_quvix(int* argc, char*** argv)
{
    Use_Text_Display();

    const char* home = std::getenv("HOME");
    // A std::string cannot be built from a null pointer. When empty, the search for INI files
    // leaves out the one in the home directory.
    home_value = home != nullptr ? home : "";

    // The decision uses the arguments as they stand before XWIN_init_quvix gets pointers to them.
    if (XwinMode(*argc, *argv)) {
        XWIN_init_quvix(argc, argv);
        Use_X11_Display();
    }

    UNIX_Process_IO_Restrictions();
}
