// What the program writes about itself and its options: help screens, credits, the start-up banner, the
// option echo, and the printf-style writers of the banner, render and status streams.
#pragma once

#include <string>

#include "foundation/userio.h"

int Banner(const char* format, ...) QVX_PRINTF(1, 2);
int Render_Info(const char* format, ...) QVX_PRINTF(1, 2);
int Status_Info(const char* format, ...) QVX_PRINTF(1, 2);
void rinfo_on(const char* label, int flag);
void Usage(int screen, int flag);
void Print_Help_Screens();
void Print_Credits();
void Print_Authors();
std::string Extract_Version(const char* text);
void Print_Options();
