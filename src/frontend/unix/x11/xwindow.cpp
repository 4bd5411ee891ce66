// The X11 preview window: the X11 arguments, the window and its client-side image, rows pushed to the
// server once they are finished, repaints on exposure, and the keys, clicks and closing that end a render.
#include "frontend/unix/x11/xwin.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "frontend/unix/x11/xstate.h"
#include "parser/frame.h"

namespace {

constexpr int ICON_SIZE = 48;
// Compared with the time since the last push of any kind, so a slow row shows its progress without
// sending a request for each pixel.
constexpr double PUSH_INTERVAL = 10.0;      // seconds after which a partly plotted row is shown anyway
constexpr long POLL_INTERVAL_NS = 5000000;  // events are looked at every 5 ms at most

std::string theDisplayName;
// Kept apart from the text: without a name XOpenDisplay gets null and takes the display from the
// DISPLAY variable.
bool theDisplayNameGiven = false;
std::string theName = "quvix";
std::string theTitle;
int theBorderWidth = 0;
int theXVal = 0, theYVal = 0;

// The command line as it was given, kept whole for the usage text and the window's command
// property; switches are taken out of Arguments instead.
std::vector<std::string> Original_Arguments;
std::vector<std::string> Arguments;  // what the rest of the program reads, owned here
// Points into the strings of Arguments and ends in a null as argv does. Changing Arguments after
// this is filled would leave the pointers dangling.
std::vector<char*> Argument_Vector;

Window theWindow = 0;
bool Window_Gone = false;  // destroyed by someone else: no call may name it
GC theGC = nullptr;
Pixmap Icon_Bits = 0, Icon_Mask = 0;
Atom WM_DELETE_WINDOW = 0, WM_PROTOCOLS = 0;
int Width = 0, Height = 0;
int Last_Pushed_Row = -1;  // the last row pushed whole in this frame
timespec Last_Push{}, Last_Poll{};

// Repaint box of the current events.
int Box_X1, Box_Y1, Box_X2, Box_Y2;

// The monotonic clock keeps the interval right when the system time is set. The nanosecond part
// may be negative: from 1.9 s to 3.1 s is 2 s minus 0.8 s, which gives 1.2.
double Seconds_Since(const timespec& then)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - then.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec - then.tv_nsec);
}

void Stamp(timespec& when)
{
    clock_gettime(CLOCK_MONOTONIC, &when);
}

// The test to make before naming the window in a request. The image can still be plotted into when
// this is false.
bool Window_Usable()
{
    return theDisplay != nullptr && theWindow != 0 && !Window_Gone;
}

// ---- The arguments ----

size_t Find_Argument(const char* text)
{
    // The search starts at 1 because argument 0 is the program, which leaves index 0 free to mean
    // "not found".
    for (size_t i = 1; i < Arguments.size(); i++)
        if (Arguments[i] == text)
            return i;
    return 0;
}

size_t Find_Either(const char* a, const char* b)
{
    // The first spelling wins wherever it stands, so a loop over both handles every a before the
    // first b. With "-borderwidth 2 -bw 1" the value 1 is stored first and 2 last, and 2 stays.
    const size_t i = Find_Argument(a);
    return i != 0 ? i : Find_Argument(b);
}

void Remove_Argument(size_t index)
{
    if (index != 0 && index < Arguments.size())
        Arguments.erase(Arguments.begin() + static_cast<std::ptrdiff_t>(index));
}

// The value after a switch; a switch that stands last has none and is dropped alone.
bool Take_Value(size_t index, std::string& value)
{
    if (index + 1 >= Arguments.size()) {
        Remove_Argument(index);
        return false;
    }
    value = Arguments[index + 1];
    // The value is removed before its switch. The other order would shift the value down to index,
    // and the second erase would hit the argument behind it.
    Remove_Argument(index + 1);
    Remove_Argument(index);
    return true;
}

void Print_Usage()
{
    const char* program = Original_Arguments.empty() ? "quvix" : Original_Arguments[0].c_str();
    std::printf("usage: %s [+/-option ...] [INI_file] +I input_file\n", program);
    std::printf("               [-display <display_name>] [-title <title>]\n");
    std::printf("               [-geometry <WIDTHxHEIGHT><+XOFF+YOFF>] [-iconic]\n");
    std::printf("               [-owncmap] [-visual <visual_type>]\n");
    std::printf("\nuse '%s -h' for a complete list of options.\n", program);
    std::fflush(stdout);
}

// Turns a geometry into arguments the rest of the program reads, in the two places it occupied:
// "-geometry 640x480+10+20" becomes "+w640" "+h480", and the offset goes to theXVal and theYVal. A
// size part that is not given has its place removed, so the switch never stays behind.
void Read_Geometry(size_t index)
{
    if (index + 1 >= Arguments.size()) {
        Remove_Argument(index);
        return;
    }
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
    const int given = XParseGeometry(Arguments[index + 1].c_str(), &x, &y, &width, &height);
    if (given & XValue) {
        theParameters |= X_XPOS_GIVEN;
        // The sign is kept as a flag because -0 means flush with the right edge and cannot be told
        // from +0 by the number alone.
        if (given & XNegative)
            theParameters |= X_XPOS_NEGATIVE;
        theXVal = x;
    }
    if (given & YValue) {
        theParameters |= X_YPOS_GIVEN;
        if (given & YNegative)
            theParameters |= X_YPOS_NEGATIVE;
        theYVal = y;
    }
    // The height, in the higher place, is settled first: removing index + 1 leaves index valid for
    // the width, while the reverse would not.
    if (given & HeightValue) {
        Arguments[index + 1] = "+h" + std::to_string(height);
        theParameters |= X_HEIGHT_GIVEN;
    } else {
        Remove_Argument(index + 1);
    }
    if (given & WidthValue) {
        Arguments[index] = "+w" + std::to_string(width);
        theParameters |= X_WIDTH_GIVEN;
    } else {
        Remove_Argument(index);
    }
}

void Read_Visual_Class(const std::string& name)
{
    // The order is that of Xlib's class numbers, StaticGray 0 to DirectColor 5, so the position
    // found is stored as the class itself.
    static constexpr const char* classes[] = {"StaticGray",  "GrayScale", "StaticColor",
                                              "PseudoColor", "TrueColor", "DirectColor"};
    theParameters |= X_CLASS_GIVEN;
    for (int c = 0; c < 6; c++)
        if (qvx_stricmp(name.c_str(), classes[c]) == 0) {
            theClass = c;
            return;
        }
    // An unknown name withdraws the request, also one made by an earlier -visual, and the choice
    // is left to SelectVisual.
    theParameters &= ~X_CLASS_GIVEN;
}

// ---- The window ----

// Our icon: a ball lit from the upper left, in rings of stippled shading.
void Make_Icon(std::vector<unsigned char>& bits, std::vector<unsigned char>& mask)
{
    // Bitmap data as XCreateBitmapFromData reads it: whole bytes per row, 6 for 48 pixels, with
    // the leftmost pixel in the lowest bit. Pixel 10 is bit 2 of byte 1.
    const int row_bytes = ICON_SIZE / 8;
    bits.assign(static_cast<size_t>(row_bytes * ICON_SIZE), 0);
    mask.assign(bits.size(), 0);
    const double centre = (ICON_SIZE - 1) / 2.0, radius = ICON_SIZE / 2.0 - 1.0;
    for (int y = 0; y < ICON_SIZE; y++)
        for (int x = 0; x < ICON_SIZE; x++) {
            const double dx = (x - centre) / radius, dy = (y - centre) / radius;
            // Pixels outside the ball stay clear in both bitmaps, so the mask makes the icon's
            // corners transparent.
            if (dx * dx + dy * dy > 1.0)
                continue;
            const size_t byte = static_cast<size_t>(y * row_bytes + x / 8);
            const auto bit = static_cast<unsigned char>(1u << (x % 8));
            mask[byte] |= bit;
            // Brightness toward the light at (-0.5, -0.5); dark pixels are set, denser as it falls.
            const double light = 1.0 - 0.5 * ((dx + 0.5) * (dx + 0.5) + (dy + 0.5) * (dy + 0.5));
            // An ordered pattern of eight thresholds stands in for grey levels. A light of 0.5
            // gives 4, which is below threshold + 1 for thresholds 4 to 7, so about half the
            // pixels are set. The second test draws the dark rim.
            const int threshold = ((x * 5 + y * 3) % 8);
            if (light * 8.0 < threshold + 1 || dx * dx + dy * dy > 0.85)
                bits[byte] |= bit;
        }
}

// Without a -title the caption is a program name and the scene. The longer name needs an estimated
// 10 pixels a character plus 20: with a 10-letter scene that is 10 * 18 + 20 = 200, so a window
// 199 wide gets the shorter one.
void SetTitle()
{
    std::string title = theTitle;
    if (title.empty()) {
        const std::string& scene = opts.Scene_Name;
        const char* program =
            10 * (std::strlen("Veridane") + scene.size()) + 20 <= static_cast<size_t>(Width) ? "Veridane" : "Quvix";
        title = std::string(program) + ": " + scene;
    }
    XStoreName(theDisplay, theWindow, title.c_str());
}

// One coordinate of the window: centred when none was given, counted from the far edge when
// negative, and never below 0. On a 1920 wide screen an 800 wide window without border lands at
// 560 by default and at 1110 for an offset of -10.
int Position(int given, bool has, bool negative, int screen, int size)
{
    int position;
    if (!has)
        position = (screen - size) / 2 - theBorderWidth;
    else if (negative)
        position = screen - size - std::abs(given) - theBorderWidth;  // Xlib gives the offset as negative
    else
        position = given;
    return position < 0 ? 0 : position;
}

// Sends a rectangle of the client-side image to the same place in the window. The flush makes it
// visible now instead of when Xlib's buffer fills, and the stamp restarts the wait for partial
// rows.
void Push_Rows(int x, int y, int width, int height)
{
    if (!Window_Usable() || width <= 0 || height <= 0)
        return;
    XPutImage(theDisplay, theWindow, theGC, theImage, x, y, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFlush(theDisplay);
    Stamp(Last_Push);
}

void Repaint_Box()
{
    // The box is still inverted when no event widened it, or when the area lies wholly below the
    // last plotted row. Then there is nothing to send.
    if (Box_X2 < Box_X1 || Box_Y2 < Box_Y1)
        return;
    Push_Rows(Box_X1, Box_Y1, Box_X2 - Box_X1 + 1, Box_Y2 - Box_Y1 + 1);
}

void Widen_Box(int x1, int y1, int x2, int y2)
{
    Box_X1 = std::min(Box_X1, x1);
    Box_Y1 = std::min(Box_Y1, y1);
    Box_X2 = std::max(Box_X2, x2);
    // Only the lower edge is cut to theMaxY, since the rows below it hold no picture yet. An
    // exposure of rows 0 to 479 with theMaxY at 100 repaints rows 0 to 100.
    Box_Y2 = std::max(Box_Y2, std::min(y2, theMaxY));
}

// Handles the pending events; true when one of them ends the render (or the wait at its end).
bool HandleXEvents(bool final)
{
    // An inverted box, so the first Widen_Box takes over its own corners. Requests from several
    // events merge into one repaint after the loop.
    Box_X1 = Box_Y1 = INT32_MAX;
    Box_X2 = Box_Y2 = -1;
    bool report = false;
    while (!report && theDisplay != nullptr && XPending(theDisplay) > 0) {
        XEvent event;
        XNextEvent(theDisplay, &event);
        switch (event.type) {
        case KeyPress: {
            // Index 0 is the key without modifiers, so Shift does not change which key is
            // recognised.
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            if (key == XK_q || key == XK_Q) {
                // During a render q counts only if aborting was enabled; in the wait at the end it
                // works regardless.
                if ((opts.Options & TEST_ABORT_FLAG) || final)
                    report = true;
            } else if (key == XK_l || key == XK_L || key == XK_r || key == XK_R) {
                Widen_Box(0, 0, Width - 1, Height - 1);
            } else {
                // Any other key shows the current row as far as it has been plotted.
                Widen_Box(0, theCurrY, Width - 1, theCurrY);
            }
            break;
        }
        case ButtonPress:
            Widen_Box(0, theCurrY, Width - 1, theCurrY);
            // A click ends only the final wait. During a render it merely refreshes the current
            // row.
            report = report || final;
            break;
        case Expose:
            Widen_Box(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width - 1,
                      event.xexpose.y + event.xexpose.height - 1);
            break;
        case MapNotify:
            Widen_Box(0, 0, Width - 1, theMaxY);
            break;
        case ClientMessage:
            // The window manager's request to close. It ends a render even when the abort option
            // is off.
            if (event.xclient.message_type == WM_PROTOCOLS &&
                static_cast<Atom>(event.xclient.data.l[0]) == WM_DELETE_WINDOW)
                report = true;
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == theWindow) {
                // Set before returning, so that neither a later push nor the cleanup names a
                // window the server no longer has.
                Window_Gone = true;
                report = true;
            }
            break;
        default:
            break;
        }
    }
    // Events behind the one that ended the loop stay queued, and no repaint is made, since the
    // window may just have been destroyed.
    if (!report)
        Repaint_Box();
    return report;
}

// Replaces Xlib's default handler, which would end the program. A failed request becomes a warning
// and the render goes on without it.
int HandleXError(Display* display, XErrorEvent* error)
{
    char text[126] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    Warning(0, "\nX error: %s", text);
    return 0;
}

// Xlib calls this when the connection breaks. The message uses theDisplayLabel because theDisplay
// is cleared first, which also steers the cleanup away from requests on a dead connection.
int HandleXIOError(Display*)
{
    theDisplay = nullptr;  // the connection is gone: nothing more is asked of it
    Error("\nFatal X Windows error on %s.\n", theDisplayLabel);
}

// Needs theColormap and the colour masks, so SelectVisual and BuildColormap must have run. The
// colormap and border pixel are given explicitly because a visual or depth other than the root's
// makes the inherited ones a BadMatch error.
void Create_Window(Visual* visual, int depth)
{
    const int screen_width = DisplayWidth(theDisplay, theScreen);
    const int screen_height = DisplayHeight(theDisplay, theScreen);
    const int x = Position(theXVal, theParameters & X_XPOS_GIVEN, theParameters & X_XPOS_NEGATIVE, screen_width, Width);
    const int y =
        Position(theYVal, theParameters & X_YPOS_GIVEN, theParameters & X_YPOS_NEGATIVE, screen_height, Height);
    // The sign flags have been used up in x and y, which are now plain offsets from the upper left
    // corner.
    theParameters &= ~(X_XPOS_NEGATIVE | X_YPOS_NEGATIVE);

    XSetWindowAttributes attributes{};
    attributes.background_pixel = Opaque_Bits();
    attributes.border_pixel = Opaque_Bits();
    attributes.backing_store = WhenMapped;
    attributes.colormap = theColormap;
    attributes.event_mask = ExposureMask;
    theWindow =
        XCreateWindow(theDisplay, RootWindow(theDisplay, theScreen), x, y, static_cast<unsigned>(Width),
                      static_cast<unsigned>(Height), static_cast<unsigned>(theBorderWidth), depth, InputOutput, visual,
                      CWBackPixel | CWBorderPixel | CWBackingStore | CWColormap | CWEventMask, &attributes);
    Window_Gone = false;

    XSizeHints* size = XAllocSizeHints();
    size->flags = PMinSize | PMaxSize | PBaseSize | PWinGravity | PSize | PPosition;
    if (theParameters & (X_XPOS_GIVEN | X_YPOS_GIVEN))
        size->flags |= USPosition;
    if (theParameters & (X_WIDTH_GIVEN | X_HEIGHT_GIVEN))
        size->flags |= USSize;
    size->x = x, size->y = y;
    // Equal minimum and maximum sizes ask the window manager not to let the user resize the
    // window, as the image has one fixed size.
    size->width = size->min_width = size->max_width = size->base_width = Width;
    size->height = size->min_height = size->max_height = size->base_height = Height;
    size->win_gravity = NorthWestGravity;

    std::vector<unsigned char> bits, mask;
    Make_Icon(bits, mask);
    const Window root = RootWindow(theDisplay, theScreen);
    // The two bitmaps must outlive this function, as the window's hints refer to them by id;
    // XWIN_finish_quvix frees them.
    Icon_Bits =
        XCreateBitmapFromData(theDisplay, root, reinterpret_cast<const char*>(bits.data()), ICON_SIZE, ICON_SIZE);
    Icon_Mask =
        XCreateBitmapFromData(theDisplay, root, reinterpret_cast<const char*>(mask.data()), ICON_SIZE, ICON_SIZE);
    XWMHints* hints = XAllocWMHints();
    hints->flags = IconPixmapHint | IconMaskHint | StateHint | InputHint;
    hints->icon_pixmap = Icon_Bits;
    hints->icon_mask = Icon_Mask;
    hints->initial_state = (theParameters & X_ICONIC) ? IconicState : NormalState;
    hints->input = True;
    XClassHint* class_hint = XAllocClassHint();
    std::string res_class = "Quvix";
    class_hint->res_name = theName.data();
    class_hint->res_class = res_class.data();
    XSetWMProperties(theDisplay, theWindow, nullptr, nullptr, nullptr, 0, size, hints, class_hint);
    // The property call has copied the hints to the server, so the client's structures can go at
    // once.
    XFree(size);
    XFree(hints);
    XFree(class_hint);
    XSetIconName(theDisplay, theWindow, "Quvix");
    SetTitle();

    std::vector<char*> command;
    // The original arguments, before any switch was taken out, so that a session manager could
    // start the program again the same way.
    for (std::string& argument : Original_Arguments)
        command.push_back(argument.data());
    XSetCommand(theDisplay, theWindow, command.data(), static_cast<int>(command.size()));

    XGCValues values{};
    values.function = GXcopy;
    theGC = XCreateGC(theDisplay, theWindow, GCFunction, &values);
    // Events are selected before mapping; otherwise the first MapNotify and the first exposure
    // could be missed. The structure mask also brings DestroyNotify.
    XSelectInput(theDisplay, theWindow, KeyPressMask | ButtonPressMask | ExposureMask | StructureNotifyMask);
    WM_PROTOCOLS = XInternAtom(theDisplay, "WM_PROTOCOLS", False);
    WM_DELETE_WINDOW = XInternAtom(theDisplay, "WM_DELETE_WINDOW", False);
    // With this protocol announced, closing the window arrives as a ClientMessage and the render
    // can end in order, instead of the connection being cut.
    XSetWMProtocols(theDisplay, theWindow, &WM_DELETE_WINDOW, 1);
    XMapWindow(theDisplay, theWindow);
}

// Makes the client-side copy of the picture that pixels are plotted into and repaints are served
// from. Xlib works out the bytes per line from the depth and the 32-bit padding, so the buffer can
// be allocated only after the image exists.
void Create_Image(Visual* visual, int depth)
{
    theImage = XCreateImage(theDisplay, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                            static_cast<unsigned>(Width), static_cast<unsigned>(Height), 32, 0);
    if (theImage == nullptr)
        MAError("X image data", 0);
    const size_t bytes = static_cast<size_t>(theImage->bytes_per_line) * static_cast<size_t>(Height);
    // Allocated with calloc because XDestroyImage releases the data with free. At least one byte
    // is requested, since calloc(0) may return null and would look like a failure.
    theImage->data = static_cast<char*>(std::calloc(bytes > 0 ? bytes : 1, 1));
    if (theImage->data == nullptr)
        MAError("X image data", bytes);
    // Pixels not yet plotted are given the opaque bits too; the zeroed buffer already suits a
    // visual without such bits.
    if (const unsigned long opaque = Opaque_Bits(); opaque != 0)
        for (int y = 0; y < Height; y++)
            for (int x = 0; x < Width; x++)
                XPutPixel(theImage, x, y, opaque);
    // One error per column in each row. Without dithering the rows stay empty, which other code
    // tests before it indexes them.
    if (Needs_Dither())
        for (std::vector<int>& row : theErrors)
            row.assign(static_cast<size_t>(Width), 0);
}

bool Inside_Image(int x, int y)
{
    return theImage != nullptr && x >= 0 && y >= 0 && x < Width && y < Height;
}

// The last column a row is plotted in: both eyes of a stereo pair share the row.
int Row_End()
{
    // For a single 320 wide image this is 319. With an output of 640 made of two such images it is
    // 319 + 320 = 639, so a row counts as done only after the second eye.
    return opts.End_Column - 1 + (Frame.Output_Width - Frame.Image_Width);
}

}  // namespace

void XWIN_init_quvix(int* argc, char*** argv)
{
    Original_Arguments.assign(*argv, *argv + *argc);
    Arguments = Original_Arguments;

    if (*argc > 2 && Find_Either("-help", "--help") != 0) {
        Print_Usage();
        quvix_terminate();
        std::exit(0);
    }
    std::string value;
    // These loops run until the switch is no longer found, so each pass must remove or rewrite it.
    // With a repeated switch the last value stays.
    for (size_t i; (i = Find_Either("-bw", "-borderwidth")) != 0;)
        if (Take_Value(i, value))
            theBorderWidth = std::atoi(value.c_str());
    for (size_t i; (i = Find_Either("-disp", "-display")) != 0;) {
        // The name is optional: a following argument that begins with + or - is taken as the next
        // option and left alone.
        const bool named = i + 1 < Arguments.size() && Arguments[i + 1][0] != '+' && Arguments[i + 1][0] != '-';
        if (named) {
            theDisplayName = Arguments[i + 1];
            theDisplayNameGiven = true;
            Remove_Argument(i + 1);
        }
        // The switch becomes the program's own option for showing the picture. The new text no
        // longer matches, which also ends the loop.
        Arguments[i] = "+d";
    }
    // Accepted and dropped together with its value, so that it does not reach the rest of the
    // program.
    for (size_t i; (i = Find_Argument("-font")) != 0;)
        Take_Value(i, value);
    for (size_t i; (i = Find_Either("-geom", "-geometry")) != 0;)
        Read_Geometry(i);
    for (size_t i; (i = Find_Either("-icon", "-iconic")) != 0;) {
        theParameters |= X_ICONIC;
        Remove_Argument(i);
    }
    for (size_t i; (i = Find_Argument("-name")) != 0;)
        if (Take_Value(i, value))
            theName = value;
    for (size_t i; (i = Find_Argument("-owncmap")) != 0;) {
        theParameters |= X_PRIVATE_COLORMAP;
        Remove_Argument(i);
    }
    for (size_t i; (i = Find_Argument("-title")) != 0;)
        if (Take_Value(i, value))
            theTitle = value;
    for (size_t i; (i = Find_Argument("-visual")) != 0;)
        if (Take_Value(i, value))
            Read_Visual_Class(value);

    // Built last, when no more strings are added or removed, as the pointers would not survive
    // that.
    Argument_Vector.clear();
    for (std::string& argument : Arguments)
        Argument_Vector.push_back(argument.data());
    Argument_Vector.push_back(nullptr);
    *argc = static_cast<int>(Arguments.size());
    *argv = Argument_Vector.data();
}

int XWIN_display_init(int width, int height)
{
    // Called again for later frames: the window and image of the first one are kept, and the new
    // size is not looked at.
    if (theDisplay != nullptr)
        return 1;
    const char* name = theDisplayNameGiven ? theDisplayName.c_str() : nullptr;
    theDisplay = XOpenDisplay(name);
    if (theDisplay == nullptr) {
        // Without a name on the command line the name is the DISPLAY variable's.
        const std::string shown = theDisplayNameGiven ? theDisplayName : XDisplayName(nullptr);
        if (shown.empty())
            Error("\nDISPLAY variable is not set, and you are not specifying"
                  "\na display on the command-line with -display."
                  "\nError opening X display.\n");
        Error("\nThe display '%s' is not a valid display,"
              "\nor you do not have permission to open a window there."
              "\nError opening X display.\n",
              shown.c_str());
    }
    // The string belongs to the Display structure. It is fetched now so that the handler for a
    // lost connection has it after theDisplay is cleared.
    theDisplayLabel = DisplayString(theDisplay);
    XSetErrorHandler(HandleXError);
    XSetIOErrorHandler(HandleXIOError);
    theScreen = DefaultScreen(theDisplay);
    Width = width;
    Height = height;

    Visual* visual = nullptr;
    int depth = 0;
    // The order matters: the visual decides the colormap, the window needs both, and the image
    // must match the window's depth.
    SelectVisual(&visual, &depth);
    BuildColormap(visual);
    Create_Window(visual, depth);
    Create_Image(visual, depth);
    XFlush(theDisplay);
    Stamp(Last_Push);
    Stamp(Last_Poll);
    return 1;
}

// Plots into the image first and then decides what to send: a single pixel for a row already sent,
// the row when its last column is reached, or the part done so far after ten slow seconds.
void XWIN_display_plot(int x, int y, unsigned r, unsigned g, unsigned b, unsigned a)
{
    if (!Inside_Image(x, y))
        return;
    PlotPixel(x, y, r, g, b, a);
    // Anti-aliasing refines pixels of rows that already went to the server; those follow one by one.
    if (y <= Last_Pushed_Row) {
        Push_Rows(x, y, 1, 1);
    } else if (x >= Row_End()) {
        Push_Rows(0, y, x + 1, 1);
        // Set only for whole rows. A partial push leaves it alone, so the rest of that row is
        // still sent together at its end.
        Last_Pushed_Row = y;
    } else if (x % 32 == 31 && Seconds_Since(Last_Push) > PUSH_INTERVAL) {
        Push_Rows(0, y, x + 1, 1);
    }
}

void XWIN_display_plot_rect(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b, unsigned a)
{
    if (theImage == nullptr)
        return;
    // Clipped first, so the loops, the error rows and the push stay inside the image and a
    // rectangle wholly outside is dropped.
    x1 = std::max(x1, 0), y1 = std::max(y1, 0);
    x2 = std::min(x2, Width - 1), y2 = std::min(y2, Height - 1);
    if (x2 < x1 || y2 < y1)
        return;
    const int rows = y2 - y1 + 1;
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            PlotPixel(x, y, r, g, b, a);
    // The errors left just outside the rectangle stand for all its rows; there are none past the image.
    for (std::vector<int>& row : theErrors) {
        if (row.empty())
            continue;
        if (x2 + 1 < Width)
            row[x2 + 1] /= rows;
        if (x1 > 0)
            row[x1 - 1] /= rows;
    }
    // Blocks of more than 8 rows are shown at once. Smaller ones wait until the band reaches the
    // last column, and then go out as one strip from column 0.
    if (rows > 8)
        Push_Rows(x1, y1, x2 - x1 + 1, rows);
    else if (x2 >= Row_End() || Seconds_Since(Last_Push) > PUSH_INTERVAL)
        Push_Rows(0, y1, x2 + 1, rows);
}

// Draws the outline straight into the window and not into the image, so a later repaint of the
// area removes it. The alpha is not used.
void XWIN_display_plot_box(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b, unsigned)
{
    if (!Window_Usable())
        return;
    x1 = std::clamp(x1, 0, Width - 1), x2 = std::clamp(x2, 0, Width - 1);
    y1 = std::clamp(y1, 0, Height - 1), y2 = std::clamp(y2, 0, Height - 1);
    if (x2 < x1 || y2 < y1)
        return;
    XSetForeground(theDisplay, theGC, Pixel_Of(r & 255, g & 255, b & 255));
    // XDrawRectangle covers one pixel more than the width it is given, so x2 - x1 without + 1 ends
    // exactly on column x2.
    XDrawRectangle(theDisplay, theWindow, theGC, x1, y1, static_cast<unsigned>(x2 - x1),
                   static_cast<unsigned>(y2 - y1));
    XFlush(theDisplay);
}

// Holds the finished picture until a click, q, or the closing or destruction of the window.
// Returns at once unless the pause option is set.
void XWIN_display_finished()
{
    if (!Window_Usable() || !(opts.Options & PAUSE_WHEN_DONE_FLAG))
        return;
    XSync(theDisplay, False);  // the whole picture is on the screen before the wait begins
    Status_Info("\nClick on window to exit...");
    while (Window_Usable()) {
        XEvent event;
        // Peeking blocks without using processor time and leaves the event queued for
        // HandleXEvents, which also serves exposures during the wait.
        XPeekEvent(theDisplay, &event);  // waits for the next one
        if (HandleXEvents(true))
            break;
    }
}

// Resets what belongs to one frame. The window, image and colours stay for the next frame, and
// without this reset its first rows would count as already pushed.
void XWIN_display_close()
{
    for (std::vector<int>& row : theErrors)
        std::fill(row.begin(), row.end(), 0);
    theCurrY = 0;
    theMaxY = 0;
    Last_Pushed_Row = -1;
}

int XWIN_Test_Abort()
{
    // A destroyed window keeps answering 1 at each call, so the abort is not lost. With no window
    // at all there is nothing to abort for.
    if (!Window_Usable())
        return Window_Gone ? 1 : 0;
    // Asking the server costs a round trip: a few times a second is enough.
    if (Seconds_Since(Last_Poll) * 1e9 < POLL_INTERVAL_NS)
        return 0;
    Stamp(Last_Poll);
    if (XPending(theDisplay) == 0)
        return 0;
    return HandleXEvents(false) ? 1 : 0;
}

// Releases the resources in the server and then the connection itself. If the connection was lost,
// the server has dropped its side already and only client memory is left to free.
void XWIN_finish_quvix()
{
    if (theDisplay != nullptr) {
        if (theImage != nullptr)
            XDestroyImage(theImage);  // frees its data too
        if (theWindow != 0 && !Window_Gone)
            XDestroyWindow(theDisplay, theWindow);
        if (Icon_Bits != 0)
            XFreePixmap(theDisplay, Icon_Bits);
        if (Icon_Mask != 0)
            XFreePixmap(theDisplay, Icon_Mask);
        if (theColormapOwned && theColormap != 0)
            XFreeColormap(theDisplay, theColormap);
        if (theGC != nullptr)
            XFreeGC(theDisplay, theGC);
        XCloseDisplay(theDisplay);
    } else if (theImage != nullptr) {
        std::free(theImage->data);  // the connection is gone; the image is ours alone
        theImage->data = nullptr;
        XFree(theImage);
    }
    // Everything returns to its initial state, so a second call finds nothing to free.
    theDisplay = nullptr;
    theImage = nullptr;
    theWindow = 0;
    theGC = nullptr;
    Icon_Bits = Icon_Mask = 0;
    theColormap = 0;
    theColormapOwned = false;
    for (std::vector<int>& row : theErrors)
        row.clear();
    Free_Colour_State();
}
