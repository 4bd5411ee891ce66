// What the window code and the colour mapping of the X11 preview share.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <array>
#include <cstdint>
#include <vector>

// theParameters bits.
inline constexpr int X_CLASS_GIVEN = 0x1;
inline constexpr int X_HEIGHT_GIVEN = 0x4;
inline constexpr int X_WIDTH_GIVEN = 0x8;
inline constexpr int X_XPOS_GIVEN = 0x10;
inline constexpr int X_YPOS_GIVEN = 0x20;
inline constexpr int X_XPOS_NEGATIVE = 0x40;
inline constexpr int X_YPOS_NEGATIVE = 0x80;
inline constexpr int X_ICONIC = 0x100;
inline constexpr int X_PRIVATE_COLORMAP = 0x200;

extern Display* theDisplay;  // null until opened, and again once the connection is lost
extern int theScreen;
extern int theClass;
extern int theParameters;
extern XImage* theImage;
extern int theCurrY;
extern int theMaxY;
extern Colormap theColormap;
extern bool theColormapOwned;        // a private colormap, freed at the end
extern const char* theDisplayLabel;  // the display's name for messages

// Three rows of dithering errors (red, green, blue), one int a column; empty for undithered visuals.
extern std::vector<int> theErrors[3];
bool Needs_Dither();

// The levels of red, green and blue of the colour cube on a colormap of `cells` cells, and the largest
// distance at which the nearest existing colour is taken without asking for a cell of its own.
std::array<int, 3> Cube_Levels(int cells);
uint64_t Colour_Match_Distance(const std::array<int, 3>& levels);

void SelectVisual(Visual** visual, int* depth);
void BuildColormap(Visual* visual);
void PlotPixel(int x, int y, unsigned r, unsigned g, unsigned b, unsigned a);
// The X pixel that shows an 8-bit colour without dithering (outlines).
unsigned long Pixel_Of(unsigned r, unsigned g, unsigned b);
// The bits of a pixel outside the three colour masks, set so that a 32-bit visual shows it opaque.
unsigned long Opaque_Bits();
void Free_Colour_State();

int pclass(const XVisualInfo* info);  // the X class of a visual
