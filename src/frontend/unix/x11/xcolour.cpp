// The X11 preview's colours: the choice of visual, the colormap that suits its class, the resolution of a
// wanted colour to an X pixel through a cache and a nearest-colour search, and Floyd-Steinberg dithering
// wherever the visual cannot show a colour exactly.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <vector>

#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "frontend/unix/x11/xstate.h"

// Turns 8-bit RGB points into X pixels and writes them to theImage. SelectVisual has to run first,
// because BuildColormap relies on the class, masks and cell count it records. PlotPixel then packs
// the channels into bits or, for classes with a cell table, asks GetBestColor, whose cache calls
// GetBestIndex on a miss. The palette copy, the cache and the count of owned cells are shared by
// all these steps until Free_Colour_State drops them.
Display* theDisplay = nullptr;
int theScreen = 0;
int theClass = TrueColor;
int theParameters = 0;
XImage* theImage = nullptr;
int theCurrY = 0;
int theMaxY = 0;
Colormap theColormap = 0;
bool theColormapOwned = false;
const char* theDisplayLabel = "";
// One row per channel, indexed by x. While a row is plotted, entries from the current x onwards
// still hold errors for this row and those behind it already hold errors for the next. Empty
// vectors turn diffusion off.
std::vector<int> theErrors[3];

namespace {

constexpr int COLOUR_CACHE_SIZE = 4096;  // 16 levels a channel
constexpr int GREY_CACHE_SIZE = 1024;
constexpr int MIDDLE_GREY_ENTRY = 2184;  // (8, 8, 8)
// As theMaxDist it makes every match count as close enough.
constexpr uint64_t ANY_COLOUR = UINT64_MAX;

Visual* theVisual = nullptr;
int theDepth = 0;
int theCells = 0;
int theColorShift[3] = {0, 0, 0};
// Levels per channel: from the masks for TrueColor and DirectColor, the sides of the colour cube
// for PseudoColor.
int theColorSize[3] = {1, 1, 1};
unsigned long theMasks[3] = {0, 0, 0};
bool fastlittle = false;
bool fastbig = false;

std::vector<XColor> theColors;     // entry i starts as pixel i; the first numAlloc are owned
std::vector<XColor> theColorCube;  // the cache; flags != 0 marks a resolved entry
int numAlloc = 0;
int theMaxCell = 0;
// Largest squared distance, in halved 16-bit units, at which an existing colour is taken instead
// of a new one.
uint64_t theMaxDist = 0;
int Index_Calls = 0;

// The carried dithering errors of the pixel before, in this row, and where that pixel was.
int Carried[3] = {0, 0, 0};
int Pending[3] = {0, 0, 0};  // the error for the next row under the pixel before
// These starting values make row 0 count as a new row, and no real x equals Last_X + 1, so the
// first pixel starts with no carried error.
int Last_X = -2, Last_Y = -1;

bool Grey_Palette()
{
    return opts.Palette == 'G';
}

bool Colormap_Class()
{
    return theClass == StaticGray || theClass == GrayScale || theClass == StaticColor || theClass == PseudoColor;
}

const char* Class_Name(int c)
{
    static constexpr const char* names[] = {"StaticGray",  "GrayScale", "StaticColor",
                                            "PseudoColor", "TrueColor", "DirectColor"};
    return c >= 0 && c < 6 ? names[c] : "unknown";
}

const XVisualInfo* Deepest_Of_Class(const XVisualInfo* list, int count, int c)
{
    const XVisualInfo* best = nullptr;
    // The strict comparison keeps the first of equally deep visuals; the result is null if the
    // class is absent.
    for (int i = 0; i < count; i++)
        if (pclass(&list[i]) == c && (best == nullptr || list[i].depth > best->depth))
            best = &list[i];
    return best;
}

void GetBestIndex(unsigned r, unsigned g, unsigned b, XColor& entry)
{
    Index_Calls++;
    // The search runs on a local copy of the cells, because asking the server each time would cost
    // a round trip. The copy is refreshed now and then, as other clients can change cells of a
    // shared colormap that are not owned here.
    if ((Index_Calls > 20 && numAlloc % 10 == 0) || (numAlloc < theCells && Index_Calls > 200)) {
        XQueryColors(theDisplay, theColormap, theColors.data(), theCells);
        Index_Calls = 0;
        if (theClass != PseudoColor && theClass != GrayScale)
            numAlloc = theCells;
    }

    int nearest = 0;
    uint64_t best = ANY_COLOUR;
    for (int i = 0; i < theCells; i++) {
        // Signed 64-bit differences keep a negative result from wrapping and leave room for the
        // sum of three squares. On a tie the lower index wins, which favours owned entries, since
        // they sit at the front.
        const int64_t dr = (static_cast<int64_t>(theColors[i].red) - r) / 2;
        const int64_t dg = (static_cast<int64_t>(theColors[i].green) - g) / 2;
        const int64_t db = (static_cast<int64_t>(theColors[i].blue) - b) / 2;
        const auto distance = static_cast<uint64_t>(dr * dr + dg * dg + db * db);
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }

    int answer = nearest;
    const bool close = best <= theMaxDist;
    // While there is room, a cell is claimed unless the nearest one is both close and already
    // owned. A close cell that is not owned is requested by its own exact colour, so that it can
    // be shared; otherwise the wanted colour is requested. If nothing is obtained, the nearest
    // cell is still the answer.
    if (!((numAlloc >= theMaxCell || close) && nearest < numAlloc) && numAlloc < theMaxCell) {
        XColor wanted{};
        wanted.red = static_cast<unsigned short>(close ? theColors[nearest].red : r);
        wanted.green = static_cast<unsigned short>(close ? theColors[nearest].green : g);
        wanted.blue = static_cast<unsigned short>(close ? theColors[nearest].blue : b);
        wanted.flags = DoRed | DoGreen | DoBlue;
        bool obtained = false;
        if (theParameters & X_PRIVATE_COLORMAP) {
            // Private cells are handed out from the top down, 255 first out of 256, which leaves
            // the low cells to the colours copied from the screen.
            wanted.pixel = static_cast<unsigned long>(theCells - numAlloc - 1);
            XStoreColor(theDisplay, theColormap, &wanted);
            obtained = true;
        } else {
            obtained = XAllocColor(theDisplay, theColormap, &wanted) != 0;
        }
        if (obtained)
            for (int i = numAlloc; i < theCells; i++)
                if (theColors[i].pixel == wanted.pixel) {
                    // The swap keeps owned entries together at the front, so numAlloc is both
                    // their count and the boundary. The colour is taken from wanted because
                    // XAllocColor writes back what the server really gave.
                    std::swap(theColors[i], theColors[numAlloc]);
                    theColors[numAlloc].red = wanted.red;
                    theColors[numAlloc].green = wanted.green;
                    theColors[numAlloc].blue = wanted.blue;
                    answer = numAlloc++;
                    break;
                }
    }
    // A copy rather than a reference, as later swaps move entries within theColors.
    entry = theColors[answer];
    entry.flags = DoRed | DoGreen | DoBlue;
}

XColor& GetBestColor(unsigned r, unsigned g, unsigned b)
{
    if (Grey_Palette()) {
        // The weights add up to 1024, so white stays 65535 and the product fits in 32 bits.
        // Dividing by 64 then gives cache entries 0 to 1023.
        const unsigned grey = (307 * r + 599 * g + 118 * b) / 1024;
        XColor& entry = theColorCube[std::min<unsigned>(grey / 64, GREY_CACHE_SIZE - 1)];
        if (entry.flags == 0)
            GetBestIndex(grey, grey, grey, entry);
        return entry;
    }
    // Four bits per channel: full white gives 15 * 256 + 15 * 16 + 15 = 4095, the last entry. The
    // first colour to reach an entry decides the answer for all others that share it.
    XColor& entry = theColorCube[(r / 4096) * 256 + (g / 4096) * 16 + b / 4096];
    if (entry.flags == 0)
        GetBestIndex(r, g, b, entry);
    return entry;
}

// The screen's colours in the cells of a private colormap that the cube does not need.
void Copy_Default_Colours(int cells_kept)
{
    if (cells_kept <= 0)
        return;
    std::vector<XColor> colours(static_cast<size_t>(cells_kept));
    for (int i = 0; i < cells_kept; i++) {
        colours[i].pixel = static_cast<unsigned long>(i);
        colours[i].flags = DoRed | DoGreen | DoBlue;
    }
    XQueryColors(theDisplay, DefaultColormap(theDisplay, theScreen), colours.data(), cells_kept);
    if (theClass == GrayScale)
        for (XColor& c : colours) {
            const auto grey = static_cast<unsigned short>((307u * c.red + 599u * c.green + 118u * c.blue) / 1024);
            c.red = c.green = c.blue = grey;
        }
    XStoreColors(theDisplay, theColormap, colours.data(), cells_kept);
}

void Prepare_Mapping(Visual* visual, bool grey)
{
    // Each entry needs its pixel number before the query below, which looks colours up by it, and
    // GetBestIndex finds a granted cell by it.
    theColors.assign(static_cast<size_t>(theCells), XColor{});
    for (int i = 0; i < theCells; i++) {
        theColors[i].pixel = static_cast<unsigned long>(i);
        theColors[i].flags = DoRed | DoGreen | DoBlue;
    }
    theColorCube.assign(grey ? GREY_CACHE_SIZE : COLOUR_CACHE_SIZE, XColor{});
    if (theParameters & X_PRIVATE_COLORMAP) {
        if (theColormap == 0) {
            // AllocAll makes every cell writable by this client, which XStoreColor needs. A
            // colormap that is already set is used again.
            theColormap = XCreateColormap(theDisplay, RootWindow(theDisplay, theScreen), visual, AllocAll);
            if (theColormap == 0)
                Error("\nUnable to get private X colormap.\n");
            theColormapOwned = true;
        }
        // The cube size must be read before theMaxCell is raised to seven eighths of the cells.
        // With 256 cells and a 6x6x6 cube, 40 low cells receive the screen's colours and the limit
        // becomes 224, so allocation may later reach down to cell 32 and replace the last eight of
        // them.
        const int cube = grey ? theMaxCell : theColorSize[0] * theColorSize[1] * theColorSize[2];
        theMaxCell = (theCells * 7 + 7) / 8;
        Copy_Default_Colours(theCells - cube);
    } else {
        theColormap = DefaultColormap(theDisplay, theScreen);
        if (theColormap == 0)
            Error("\nUnable to get default X colormap.\n");
    }
    // Comes last so that the local copy includes the colours just stored.
    XQueryColors(theDisplay, theColormap, theColors.data(), theCells);
}

void GetBestColormap(Visual* visual)
{
    Prepare_Mapping(visual, false);
    theMaxDist = Colour_Match_Distance({theColorSize[0], theColorSize[1], theColorSize[2]});
    // The eight corners of the cube are resolved first, while cells are still free, and so their
    // cache entries hold the pure colours. The bits stand for red, green and blue: corner 4 is
    // full red.
    for (int corner = 0; corner < 8; corner++)
        GetBestColor((corner & 4) ? 65535 : 0, (corner & 2) ? 65535 : 0, (corner & 1) ? 65535 : 0);
    GetBestIndex(32768, 32768, 32768, theColorCube[MIDDLE_GREY_ENTRY]);
}

void GetBestGraymap(Visual* visual)
{
    Prepare_Mapping(visual, true);
    // Read after Prepare_Mapping, which may have changed theMaxCell. The step is one grey level in
    // halved units: 216 cells give 32768 / 215 = 152, and a limit of 3 * 152 * 152 = 69312.
    const uint64_t step = 32768 / static_cast<uint64_t>(std::max(theMaxCell - 1, 1));
    theMaxDist = 3 * step * step;
    GetBestIndex(0, 0, 0, theColorCube[0]);
    GetBestIndex(65535, 65535, 65535, theColorCube[GREY_CACHE_SIZE - 1]);
    GetBestIndex(32768, 32768, 32768, theColorCube[GREY_CACHE_SIZE / 2]);
}

unsigned long Compose(const unsigned (&level)[3])
{
    // Each level must be below its channel's theColorSize, or its bits would run into the
    // neighbouring channel.
    unsigned long pixel = 0;
    for (int c = 0; c < 3; c++)
        pixel |= static_cast<unsigned long>(level[c]) << theColorShift[c];
    return pixel | Opaque_Bits();
}

}  // namespace

std::array<int, 3> Cube_Levels(int cells)
{
    std::array<int, 3> levels = {6, 6, 6};
    // Takes one level at a time from red, green and blue in turn until the cube fits: 256 cells
    // keep 6x6x6, 128 give 5x5x5 and 16 give 2x2x3. Four rounds end at 2x2x2 at the lowest.
    for (int round = 0; round < 4; round++)
        for (int c = 0; c < 3 && levels[0] * levels[1] * levels[2] > cells; c++)
            levels[c]--;
    return levels;
}

// Halved channel units, as the nearest-colour search counts them: 12288 is three eighths of half the range.
uint64_t Colour_Match_Distance(const std::array<int, 3>& levels)
{
    uint64_t distance = 0;
    for (const int channel_levels : levels) {
        // Six levels give a step of 12288 / 5 = 2457 for the channel. The lower bound of 1 avoids
        // a division by zero for a channel with a single level.
        const uint64_t step = 12288 / static_cast<uint64_t>(std::max(channel_levels - 1, 1));
        distance += step * step;
    }
    return distance;
}

bool Needs_Dither()
{
    return !fastlittle && !fastbig;
}

unsigned long Opaque_Bits()
{
    if (theClass != TrueColor && theClass != DirectColor)
        return 0;
    // Shifting by the full width of the type is undefined, hence the separate case. Depth 32 with
    // 24 bits of colour masks yields the top eight bits, depth 24 yields none.
    const unsigned long all =
        theDepth >= static_cast<int>(sizeof(unsigned long) * CHAR_BIT) ? ~0UL : (1UL << theDepth) - 1;
    return all & ~(theMasks[0] | theMasks[1] | theMasks[2]);
}

void SelectVisual(Visual** visual, int* depth)
{
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(DefaultVisual(theDisplay, theScreen));
    wanted.screen = theScreen;
    int default_count = 0, count = 0;
    XVisualInfo* standard = XGetVisualInfo(theDisplay, VisualIDMask, &wanted, &default_count);
    XVisualInfo* list = XGetVisualInfo(theDisplay, VisualScreenMask, &wanted, &count);
    if (standard == nullptr || list == nullptr || default_count < 1 || count < 1)
        Error("\nError obtaining X visual info for %s.\n", theDisplayLabel);

    const XVisualInfo* chosen = nullptr;
    // Here theClass still holds the requested class; it is overwritten with the chosen one below.
    // A request that cannot be met falls through to the automatic choice.
    if (theParameters & X_CLASS_GIVEN) {
        chosen = Deepest_Of_Class(list, count, theClass);
        if (chosen == nullptr) {
            Status_Info("\nUnable to get ");
            Status_Info("%s", Class_Name(theClass));
            Status_Info(" visual as requested.");
        }
    }
    if (chosen == nullptr) {
        const XVisualInfo* deepest = &list[0];
        for (int i = 1; i < count; i++)
            if (list[i].depth > deepest->depth)
                deepest = &list[i];
        // The screen's own visual is preferred when nothing is deeper than the default depth.
        // Otherwise the classes are tried in this order, the deepest visual of each.
        if (deepest->depth == DefaultDepth(theDisplay, theScreen))
            chosen = standard;
        for (int c : {TrueColor, DirectColor, PseudoColor, StaticColor, StaticGray})
            if (chosen == nullptr)
                chosen = Deepest_Of_Class(list, count, c);
        if (chosen == nullptr)  // none of those classes: the screen's own visual
            chosen = standard;
    }

    // The default colormap belongs to the default visual, so a window with another visual cannot
    // use it.
    if (chosen->visualid != standard->visualid)
        theParameters |= X_PRIVATE_COLORMAP;
    theVisual = chosen->visual;
    theDepth = chosen->depth;
    theCells = chosen->colormap_size;
    theClass = pclass(chosen);
    if (theClass == TrueColor || theClass == DirectColor) {
        theMasks[0] = chosen->red_mask;
        theMasks[1] = chosen->green_mask;
        theMasks[2] = chosen->blue_mask;
        for (int c = 0; c < 3; c++) {
            // For a 5-6-5 layout the red mask 0xF800 gives shift 11 and 32 levels. An empty mask
            // gets shift 0 and one level, since counting its trailing zeros would give a shift as
            // wide as the type.
            theColorShift[c] = theMasks[c] == 0 ? 0 : std::countr_zero(theMasks[c]);
            theColorSize[c] = static_cast<int>((theMasks[c] >> theColorShift[c]) + 1);
        }
        const bool full = theColorSize[0] == 256 && theColorSize[1] == 256 && theColorSize[2] == 256;
        fastlittle = full && theColorShift[0] == 16 && theColorShift[1] == 8 && theColorShift[2] == 0;
        fastbig = full && theColorShift[0] == 0 && theColorShift[1] == 8 && theColorShift[2] == 16;
    }

    Status_Info("\nUsing ");
    switch (theClass) {
    case StaticGray:
    case GrayScale:
        Status_Info("%d level %s", theCells, Class_Name(theClass));
        // Must be set before BuildColormap, which sizes the cache by the palette: GetBestColor
        // indexes 1024 greys or 4096 colours accordingly.
        opts.Palette = 'G';
        break;
    case StaticColor:
    case PseudoColor:
        Status_Info("%d color %s", theCells, Class_Name(theClass));
        break;
    default:
        Status_Info("%d bit %s", std::popcount(theMasks[0] | theMasks[1] | theMasks[2]), Class_Name(theClass));
        break;
    }
    Status_Info(" visual...");
    *visual = theVisual;
    *depth = theDepth;
    // Only now, because chosen points into one of these lists. The Visual itself belongs to the
    // display and outlives them.
    XFree(standard);
    XFree(list);
}

void BuildColormap(Visual* visual)
{
    const Window root = RootWindow(theDisplay, theScreen);
    switch (theClass) {
    case StaticGray:
    case StaticColor:
        // The cells of a static class are read-only, so AllocNone is the only mode the server
        // accepts. With numAlloc equal to theMaxCell, GetBestIndex never allocates and just
        // returns the nearest cell.
        theColormap = XCreateColormap(theDisplay, root, visual, AllocNone);
        theColormapOwned = true;
        theMaxCell = theCells;
        numAlloc = theCells;  // the server's cells, all there to be used and none to be stored into
        theMaxDist = ANY_COLOUR;
        theColors.assign(static_cast<size_t>(theCells), XColor{});
        for (int i = 0; i < theCells; i++)
            theColors[i].pixel = static_cast<unsigned long>(i);
        XQueryColors(theDisplay, theColormap, theColors.data(), theCells);
        theColorCube.assign(Grey_Palette() ? GREY_CACHE_SIZE : COLOUR_CACHE_SIZE, XColor{});
        break;
    case GrayScale: {
        int n = 2;
        if (theCells >= 1000)
            n = 10;
        else
            for (int k = 9; k >= 3; k--)
                if (k * k * k <= theCells) {
                    n = k;
                    break;
                }
        theMaxCell = n * n * n;
        GetBestGraymap(visual);
        break;
    }
    case PseudoColor: {
        const std::array<int, 3> levels = Cube_Levels(theCells);
        for (int c = 0; c < 3; c++)
            theColorSize[c] = levels[c];
        theMaxCell = levels[0] * levels[1] * levels[2];
        if (Grey_Palette())
            GetBestGraymap(visual);
        else
            GetBestColormap(visual);
        break;
    }
    case DirectColor:
        theColormap = XCreateColormap(theDisplay, root, visual, AllocNone);
        theColormapOwned = true;
        for (int i = 0; i < theCells; i++) {
            // An even ramp from 0 to 65535, computed in 64 bits because the product can exceed 32.
            const auto t = static_cast<unsigned>(static_cast<uint64_t>(i) * 65535 / std::max(theCells - 1, 1));
            XColor colour{};
            const auto keep = [&](int c) {
                const unsigned size = static_cast<unsigned>(theColorSize[c]);
                // Keeps the high bits the channel can tell apart: 32 levels give 2048 * 31 =
                // 0xF800. This works as a mask because the sizes are powers of two.
                return static_cast<unsigned short>(t & ((65536 / size) * (size - 1)));
            };
            colour.red = keep(0);
            colour.green = keep(1);
            colour.blue = keep(2);
            colour.flags = DoRed | DoGreen | DoBlue;
            XAllocColor(theDisplay, theColormap, &colour);
        }
        break;
    default:  // TrueColor
        // The colours are fixed by the visual, so there are no cells to fill, but a window needs a
        // colormap made for its visual.
        theColormap = XCreateColormap(theDisplay, root, visual, AllocNone);
        theColormapOwned = true;
        break;
    }
}

unsigned long Pixel_Of(unsigned r, unsigned g, unsigned b)
{
    if (fastlittle)
        return (r << 16 | g << 8 | b) | Opaque_Bits();
    if (fastbig)
        return (b << 16 | g << 8 | r) | Opaque_Bits();
    // Multiplying by 257 stretches 0 to 255 exactly over 0 to 65535.
    if (Colormap_Class())
        return GetBestColor(r * 257, g * 257, b * 257).pixel;
    const unsigned channel[3] = {r, g, b};
    unsigned level[3];
    for (int c = 0; c < 3; c++)
        level[c] = channel[c] * static_cast<unsigned>(theColorSize[c]) / 256;
    return Compose(level);
}

void PlotPixel(int x, int y, unsigned r, unsigned g, unsigned b, unsigned a)
{
    unsigned channel[3] = {r & 255, g & 255, b & 255};
    if (a != 0 && (opts.Options & OUTPUT_ALPHA_FLAG)) {
        // Alpha acts as transparency here: 0 leaves the colour alone and 255 shows only the
        // background, a checkerboard of 8-pixel squares. Pixel (0, 0) lies on a 255 square and (8,
        // 0) on a 192 one.
        const unsigned background = ((x >> 3) & 1) == ((y >> 3) & 1) ? 255 : 192;
        const unsigned alpha = std::min(a, 255u);
        for (unsigned& c : channel)
            c = (background * alpha + c * (255 - alpha)) / 255;
    }

    unsigned long pixel = 0;
    if (fastlittle || fastbig) {
        pixel = Pixel_Of(channel[0], channel[1], channel[2]);
    } else {
        // A pixel that does not follow the one before in its row starts the carried errors afresh; one that
        // lies behind it (refined by anti-aliasing) neither takes nor leaves errors, which belong to the rows
        // being plotted.
        const bool diffuse = (y > Last_Y || (y == Last_Y && x > Last_X)) && !theErrors[0].empty();
        if (y != Last_Y || x != Last_X + 1)
            for (int c = 0; c < 3; c++)
                Carried[c] = Pending[c] = 0;
        const int width = theImage->width;
        int wanted[3];
        for (int c = 0; c < 3; c++) {
            const int error = diffuse ? theErrors[c][x] + Carried[c] : 0;
            // The clamp keeps the sum within 16 bits, so the cache index and the level below stay
            // in range whatever error has built up.
            wanted[c] = std::clamp(static_cast<int>(channel[c]) * 256 + error, 0, 65535);
        }
        int shown[3];
        if (Colormap_Class()) {
            const XColor& entry = GetBestColor(wanted[0], wanted[1], wanted[2]);
            pixel = entry.pixel;
            shown[0] = entry.red, shown[1] = entry.green, shown[2] = entry.blue;
        } else {
            unsigned level[3];
            for (int c = 0; c < 3; c++) {
                const auto size = static_cast<unsigned>(theColorSize[c]);
                // With 32 levels a channel of 128 is wanted as 32768, gets level 16 and is shown
                // as 16 * 65535 / 31 = 33824, slightly too bright.
                level[c] = static_cast<unsigned>(wanted[c]) * size / 65536;
                shown[c] = size > 1 ? static_cast<int>(level[c] * 65535 / (size - 1)) : 0;
            }
            pixel = Compose(level);
        }
        for (int c = 0; c < 3 && diffuse; c++) {
            // One sixteenth of the error; for 32768 wanted and 33824 shown it is -65. The pixel to
            // the right gets 7 parts, and the row below gets 3 at the left, 5 underneath and 1 at
            // the right.
            const int e = (wanted[c] - shown[c] + 8) / 16;
            std::vector<int>& row = theErrors[c];
            if (x > 0)
                row[x - 1] += 3 * e;
            // Assigned, not added: the old value was meant for this row and has been used above.
            // Pending, the single part left by the previous pixel, must be read before the next
            // line replaces it.
            row[x] = 5 * e + Pending[c];
            Pending[c] = x + 1 < width ? e : 0;
            Carried[c] = x + 1 < width ? 7 * e : 0;
        }
        // Only diffused pixels move the position, so one refined behind it does not set it back.
        if (diffuse) {
            Last_X = x;
            Last_Y = y;
        }
    }
    XPutPixel(theImage, x, y, pixel);
    // theMaxY only grows here, while theCurrY follows the latest pixel even when it lies higher
    // up.
    theMaxY = std::max(theMaxY, y);
    theCurrY = y;
}

void Free_Colour_State()
{
    // The colormap and theErrors are left alone. BuildColormap does not reset numAlloc for the
    // allocating classes, so this has to come before a second build, and colour lookups through
    // the cache need that build first.
    theColors.clear();
    theColors.shrink_to_fit();
    theColorCube.clear();
    theColorCube.shrink_to_fit();
    numAlloc = 0;
    Index_Calls = 0;
    Last_X = -2;
    Last_Y = -1;
}
