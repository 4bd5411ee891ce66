// The X11 preview: a window of the image's size on an X server, drawn through Xlib. The hooks of the Unix
// layer; the window opens at the first frame with a preview and stays until the program ends.
#pragma once

// Takes the X11 arguments out of the command line; the vector is replaced by the program's own copy.
void XWIN_init_quvix(int* argc, char*** argv);

int XWIN_display_init(int width, int height);
void XWIN_display_plot(int x, int y, unsigned r, unsigned g, unsigned b, unsigned a);
void XWIN_display_plot_rect(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b, unsigned a);
void XWIN_display_plot_box(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b, unsigned a);
void XWIN_display_finished();
void XWIN_display_close();
int XWIN_Test_Abort();
void XWIN_finish_quvix();
