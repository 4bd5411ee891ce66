// The Unix layer: start-up files, environment, the configuration files that restrict file access and shell
// commands, signals, the pixel timer, and the display hooks (text or X11 preview).
#pragma once

#include <string>

// Display hooks, set at start-up to the text display or the X11 preview.
extern int (*UNIX_display_init)(int width, int height);
extern void (*UNIX_display_plot)(int x, int y, unsigned r, unsigned g, unsigned b, unsigned a);
extern void (*UNIX_display_plot_rect)(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b,
                                      unsigned a);
extern void (*UNIX_display_plot_box)(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b,
                                     unsigned a);
extern void (*UNIX_display_finished)();
extern void (*UNIX_display_close)();
extern int (*UNIX_Test_Abort)();
extern void (*UNIX_finish_quvix)();

extern std::string home_value;  // HOME, empty when unset

void UNIX_init_quvix(int* argc, char*** argv);
void UNIX_Process_Env();
void UNIX_Process_Quvix_Ini();
void UNIX_Process_IO_Restrictions();
int UNIX_Allow_File_Read(const char* name, unsigned int file_type);
int UNIX_Allow_File_Write(const char* name, unsigned int file_type);
int UNIX_System(const char* command);

void UNIX_Abort_Start();
void UNIX_Abort_Handler(int signal_number);
void UNIX_Timer_Start();
void UNIX_Timer_Stop();
unsigned UNIX_Timer_Count();

// The text display.
int QVX_Std_Display_Init(int width, int height);
void QVX_Std_Display_Plot(int x, int y, unsigned r, unsigned g, unsigned b, unsigned a);
void QVX_Std_Display_Plot_Rect(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b, unsigned a);
void QVX_Std_Display_Plot_Box(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b, unsigned a);
void QVX_Std_Display_Finished();
void QVX_Std_Display_Close();
int QVX_Std_Test_Abort();
void QVX_Std_Finish_Quvix();
