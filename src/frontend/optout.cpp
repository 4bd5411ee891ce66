// What the program says about itself and its options: the help screens, the credits with the library
// versions, the banner at every start and the echo of the effective options before rendering.
#include "frontend/optout.h"

#include <cctype>
#include <cstdarg>
#include <png.h>
#include <span>
#include <tiffio.h>
#include <zlib.h>

#include "frontend/options.h"
#include "parser/frame.h"

namespace {

// Formats the program's messages and sends them to the banner, render and status streams. Banner,
// Render_Info and Status_Info differ only in the stream they name; all three go through
// Write_Formatted. Usage picks a help screen from a table or falls back to Print_Authors, while
// Print_Options walks through opts, Frame and Stream_Info without changing them, so these must
// hold their final values before it is called. Many output lines are pieced together from several
// calls, so the order of the calls is the layout.
constexpr const char* LONG_NAME = "Veridane";  // the product's long name, shown in the banner
constexpr const char* QVX_VERSION = "3.5";
constexpr const char* QVX_PLATFORM = "Unix";
constexpr const char* QVX_BUILD = ".Linux.gcc";
// A fixed text, unlike the versions of the other three libraries, which are asked from the library
// at run time. It has to be edited by hand when the library changes. Extract_Version stops at the
// first space and so shows "6b".
constexpr const char* LIBJPEG_VERSION_TEXT = "6b  27-Mar-1998";

constexpr size_t MAX_VERSION_LENGTH = 10;
constexpr int CREDIT_NAMES_PER_LINE = 4;
// Print_Library_Paths starts a new line once its running column goes past this value.
constexpr int LIBRARY_PATH_LINE_END = 77;

// The three lists of the credits; empty, so each prints nothing.
constexpr std::span<const char* const> Developers{};
constexpr std::span<const char* const> Past_Developers{};
constexpr std::span<const char* const> Contributors{};

// One page of help. The span does not own its lines, it only points at one of the constant arrays
// above the table, which live as long as the program. The lines carry no newline of their own
// because Print_Help_Screen adds it.
struct Help_Screen
{
    const char* title;  // null for the overview, which has none
    std::span<const char* const> lines;
};

// An empty text stands for an empty line.
constexpr const char* Overview_Lines[] = {
    "Usage: QUVIX [+/-]Option1 [+/-]Option2 ... (-h or -? for help)",
    "",
    "  Example: QUVIX scene.ini +Iscene.qvx +Oscene.tga +W320 +H200",
    "  Example: QUVIX +Iscene.qvx +Oscene.tga +W160 +H200 +V -D +X",
    "",
    "The help screen is divided into several parts. To access one part",
    "just enter the number of the screen after the -? option or the",
    "-help option.",
    "",
    "E.g. use -?5 or -help5 to see the help screen about the tracing",
    "options.",
    "",
    "  Number  Part",
    "    1     Parsing Options",
    "    2     Output Options",
    "    3     Output Options - display related",
    "    4     Output Options - file related",
    "    5     Tracing Options",
    "    6     Animation Options",
    "    7     Redirecting Options",
};

constexpr const char* Parsing_Lines[] = {
    "  I<name> = input file name",
    "  HI<name>= header include file name",
    "  L<name> = library path prefix",
    "  MVn.n   = set compability to version n.n",
    "  SU      = split bounded unions if children are finite",
    "  UR      = remove unnecessary bounding objects",
};

constexpr const char* Output_Lines[] = {
    "  Hnnn    = image height",
    "  Wnnn    = image width",
    "",
    "  SRnn    = start at row nn | SR0.nn start row at nn percent of screen",
    "  ERnn    = end   at row nn | ER0.nn end   row at nn percent of screen",
    "  SCnn    = start at col nn | SC0.nn start col at nn percent of screen",
    "  ECnn    = end   at col nn | EC0.nn end   col at nn percent of screen",
    "",
    "  C       = continue aborted trace",
    "  P       = pause before exit",
    "  V       = verbose messages on",
    "  Xnnn    = enable early exit by key hit (every nnn pixels)",
};

constexpr const char* Display_Lines[] = {
    "  Dxy     = display in format x, using palette option y",
    "  SPnnn   = Mosaic Preview display, Start grid size = 2, 4, 8, 16, ...",
    "  EPnnn   = Mosaic Preview display, End grid size   = 2, 4, 8, 16, ...",
    "  UD      = draw vista rectangles",
};

constexpr const char* File_Lines[] = {
    "  Bnnn    = Use nnn KB for output file buffer",
    "  Fx      = write output file in format x",
    "            FC  - Compressed Targa with 24 or 32 bpp",
    "            FNn - PNG (n bits/color, n = 5 to 16, default is 8)",
    "            FP  - PPM",
    "            FS  - System specific",
    "            FT  - Uncompressed Targa with 24 or 32 bpp",
    "  O<name> = output file name",
    "",
    "  HTx     = write CPU utilization histogram in format x",
    "            HTC - Comma separated values (CSV - spreadsheet)",
    "            HTN - PNG grayscale",
    "            HTP - PPM heightfield",
    "            HTS - System specific",
    "            HTT - Uncompressed TGA heightfield",
    "            HTX - No histogram output",
    "  HN<name>= histogram filename",
    "  HSx.y   = histogram grid number of x, y divisions",
};

constexpr const char* Tracing_Lines[] = {
    "  MBnnn   = use slabs if more than nnn objects",
    "  Qn      = image quality (0 = rough, 9 = full, R = radiosity)",
    "  QR      = enable radiosity calculations for ambient light",
    "",
    "  A0.n    = perform antialiasing",
    "  AMn     = use non-adaptive (n=1) or adaptive (n=2) supersampling",
    "  Jn.n    = set antialiasing-jitter amount",
    "  Rn      = set antialiasing-depth (use n X n rays/pixel)",
    "",
    "  UL      = use light buffer",
    "  UV      = use vista buffer",
};

constexpr const char* Animation_Lines[] = {
    "  Kn.n      = set frame clock to n.n",
    "  KFInnn    = Initial frame number",
    "  KFFnnn    = Final frame number",
    "  KInnn.nn  = Initial clock value",
    "  KFnnn.nn  = Final clock value",
    "  SFnn      = Start subset at frame nn",
    "  SF0.nn    = Start subset nn percent into sequence",
    "  EFnn      = End subset at frame nn",
    "  EF0.n     = End subset nn percent into sequence",
    "  KC        = Calculate clock value for cyclic animation",
    "",
    "  UF        = use field rendering",
    "  UO        = use odd lines in odd frames",
};

constexpr const char* Redirecting_Lines[] = {
    "  GI<name>= write all .INI parameters to file name",
    "  Gx<name>= write stream x to console and/or file name",
    "            GA - All streams (except status)",
    "            GD - Debug stream",
    "            GF - Fatal stream",
    "            GR - Render stream",
    "            GS - Statistics stream",
    "            GW - Warning stream",
};

// The index is the number the user types after -? or -help, so the order must match the list of
// parts in Overview_Lines, with the overview itself at 0. Usage and Print_Help_Screens take their
// bounds from the size of this table, so a new entry needs no change there, only a new line in the
// overview.
constexpr Help_Screen Help_Screens[] = {
    {nullptr, Overview_Lines},
    {"Parsing options", Parsing_Lines},
    {"Output options", Output_Lines},
    {"Output options - display related", Display_Lines},
    {"Output options - file related", File_Lines},
    {"Tracing options", Tracing_Lines},
    {"Animation options", Animation_Lines},
    {"Redirecting options", Redirecting_Lines},
};

// Common end of the three public print functions. The whole text is formatted first and then
// handed to the stream in one piece. The caller starts and ends the argument list; once it has
// been read here, the caller may do nothing with it but va_end. The result is a constant 0, not a
// character count.
int Write_Formatted(int stream, const char* format, va_list arguments)
{
    stream_write(stream, Format_Text_V(format, arguments));
    return 0;
}

void Print_Help_Screen(const Help_Screen& screen)
{
    Banner("\n");
    // The test is needed because giving a null pointer to %s is undefined behaviour.
    if (screen.title != nullptr)
        Banner("%s\n\n", screen.title);
    // Each line is passed as an argument, not as the format, so a percent sign in a help text
    // would print as it stands.
    for (const char* line : screen.lines)
        Banner("%s\n", line);
}

// Prints a heading and the names in columns, four to a line. An empty list leaves out the heading
// and the closing blank line too, so the credits show no gap for it.
void Print_Credit_List(const char* heading, std::span<const char* const> names)
{
    if (names.empty())
        return;
    Banner("%s\n", heading);
    for (size_t i = 0; i < names.size(); i++) {
        Banner(" %-19s", names[i]);
        // Ends the line after each fourth name and after the last one. Six names break after i = 3
        // and i = 5; with eight, both conditions hold at i = 7 but still give a single newline.
        if ((i + 1) % CREDIT_NAMES_PER_LINE == 0 || i + 1 == names.size())
            Banner("\n");
    }
    Banner("\n");
}

// Builds one line from several Render_Info calls: path, colour depth, format name, then the
// optional parts. Only the buffer step at the end writes the newline, so anything added must come
// before it.
void Print_Output_File_Line()
{
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF, which a plain char can hold. The default 't' becomes 'T'.
    const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(opts.Output_File_Type)));
    const bool alpha = (opts.Options & OUTPUT_ALPHA_FLAG) != 0;
    const bool gray16 = (opts.Options & HF_GRAY_16_FLAG) != 0;

    Render_Info("  Output file: %s%s, ", opts.Output_Path.c_str(), opts.Output_File_Name.c_str());
    // Output_Quality has three meanings here. For a grayscale PNG it is the whole depth of a
    // pixel, for JPEG it is the compression quality beside a fixed 24 or 32 bpp, and otherwise it
    // is the bits per channel: 8 gives 8 * 3 = 24 bpp, or 8 * 4 = 32 with alpha. The percent sign
    // goes in as an argument so that it is not read as a conversion.
    if (type == 'N' && gray16)
        Render_Info("%d bpp", opts.Output_Quality);
    else if (type == 'J')
        Render_Info("%d bpp, quality %d%s", alpha ? 32 : 24, opts.Output_Quality, "%");
    else
        Render_Info("%d bpp", opts.Output_Quality * (alpha ? 4 : 3));

    // Stays empty for a letter the switch does not know, so the line is still completed, just
    // without a format name.
    const char* type_name = "";
    switch (type) {
    case 'C':
        type_name = "RLE Targa";
        break;
    case 'N':
        type_name = "PNG";
        break;
    case 'J':
        type_name = "JPEG";
        break;
    case 'P':
        type_name = "PPM";
        break;
    case 'S':
        type_name = "(system format)";
        break;
    case 'T':
        type_name = "Targa";
        break;
    default:
        break;
    }
    Render_Info(" %s", type_name);
    if (gray16)
        Render_Info(type == 'N' ? " grayscale" : " QVX heightfield");
    if (alpha)
        Render_Info(" with alpha");

    // Buffer_Size is in bytes, and the division drops the remainder: 65536 shows as 64, anything
    // below 1024 as 0. Both branches end the line.
    if ((opts.Options & BUFFER_OUTPUT_FLAG) != 0 && opts.Buffer_Size != 0)
        Render_Info(", %d KByte buffer\n", opts.Buffer_Size / 1024);
    else
        Render_Info("\n");
}

// Names the one destination that matters most, in the order file, display, histogram. Only the
// file case is an ordinary render message; the display and histogram cases go out as warnings, and
// having no destination at all is reported through PossibleError.
void Print_Output_Target()
{
    if ((opts.Options & OUTPUT_TO_FILE_FLAG) != 0) {
        Print_Output_File_Line();
    } else if ((opts.Options & DISPLAY_FLAG) != 0) {
        if (opts.Create_Histogram)
            Warning(0, "  Rendering to screen and histogram file only.");
        else
            Warning(0, "  Rendering to screen only. No file output.");
    } else if (opts.Create_Histogram) {
        Warning(0, "  Rendering to histogram file only.");
    } else {
        PossibleError("  Rendering to nothing! No screen or file output.");
    }
}

// Lists the library paths after a label and wraps between paths, never inside one, so a path
// longer than the line still prints whole.
void Print_Library_Paths()
{
    Render_Info("  Library paths:");
    // The label takes 16 characters, so the next free column is 17. Each path then adds its length
    // plus 2. With two paths of 30 characters the first brings the column to 49 and fits; the
    // second would bring it to 81, past 77, so it moves to a new line and the column restarts at
    // 30 + 5 = 35.
    size_t column = 17;
    // The second bound keeps the loop inside the array even if the count is larger than the number
    // of slots.
    for (int i = 0; i < opts.Library_Path_Count && i < MAX_LIBRARIES; i++) {
        const std::string& path = opts.Library_Paths[i];
        column += path.size() + 2;
        if (column > LIBRARY_PATH_LINE_END) {
            Render_Info("\n   ");
            column = path.size() + 5;
        }
        Render_Info(" %s", path.c_str());
    }
    Render_Info("\n");
}

// The names stand in the order of Histogram_Type_Code, so the code is the index. HIST_TYPE_NONE is
// 5 and falls outside the range, as does any other unknown value, and gives "None". A new format
// needs both a name in the array and a higher limit in the test.
const char* Histogram_Type_Name(int type)
{
    constexpr const char* names[] = {"CSV", "(system format)", "PPM", "TGA", "PNG"};
    return type >= 0 && type < 5 ? names[type] : "None";
}

void Print_Stream_Echo()
{
    // The labels are padded with dots to the same width so that the On and Off column lines up.
    const struct
    {
        int stream;
        const char* label;
    } streams[] = {
        {ALL_STREAM, "  All Streams to console........."},       {DEBUG_STREAM, "  Debug Stream to console........"},
        {FATAL_STREAM, "  Fatal Stream to console........"},     {RENDER_STREAM, "  Render Stream to console......."},
        {STATISTIC_STREAM, "  Statistics Stream to console..."}, {WARNING_STREAM, "  Warning Stream to console......"},
    };
    for (const auto& [stream, label] : streams) {
        // A stream counts as on when it has a console target. The file name is tested separately,
        // so a stream can show Off and still name a file.
        rinfo_on(label, Stream_Info[stream].Stream_Console != nullptr);
        if (!Stream_Info[stream].Stream_Name.empty())
            Render_Info("  and file %s\n", Stream_Info[stream].Stream_Name.c_str());
        else
            Render_Info("\n");
    }
}

}  // namespace

// The format must match its arguments as in printf. Text from outside, such as a file name,
// belongs in an argument behind %s, never in the format itself. va_start and va_end have to stay
// in the same function, which is why each of these wrappers has its own pair.
int Banner(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Write_Formatted(BANNER_STREAM, format, arguments);
    va_end(arguments);
    return 0;
}

// Adds no newline, and callers rely on this to build a line from several calls.
int Render_Info(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Write_Formatted(RENDER_STREAM, format, arguments);
    va_end(arguments);
    return 0;
}

int Status_Info(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Write_Formatted(STATUS_STREAM, format, arguments);
    va_end(arguments);
    return 0;
}

// Writes a label and its state, both states three characters wide so that columns stay aligned and
// the dots of the label run on into ".On". Any nonzero flag means on, so callers can pass a masked
// bit directly: with the default options 0xB204, masking with REMOVE_BOUNDS_FLAG leaves 0x8000 and
// shows On. The line is left open for details or a second switch.
void rinfo_on(const char* label, int flag)
{
    Render_Info("%s%s", label, flag ? ".On" : "Off");
}

// Shows help screen 0 to 7, or the credits for any other number. The second parameter is ignored.
void Usage(int screen, int)
{
    // The cast turns a negative number into a very large one, so a single comparison rejects both
    // ends: -1 becomes 4294967295 and leads to Print_Authors.
    if (static_cast<unsigned>(screen) < std::size(Help_Screens))
        Print_Help_Screen(Help_Screens[screen]);
    else
        Print_Authors();
}

void Print_Help_Screens()
{
    // -1 is outside the table, so the credits come first, followed by the overview and the seven
    // numbered screens.
    Usage(-1, 0);
    for (int screen = 0; screen < static_cast<int>(std::size(Help_Screens)); screen++)
        Usage(screen, 0);
}

void Print_Credits()
{
    Banner("%s Ray Tracer Version %s %s (%s)\n", LONG_NAME, QVX_VERSION, QVX_PLATFORM, QVX_BUILD);
    Banner("  %s\n", "Quvix traces rays through a scene description to make a picture of it.");
    Banner("  %s\n", "This build runs on Unix and shows its preview in an X11 window or as text.");
    Banner("  %s\n", "Its options come from the command line and from INI files.");
    Banner("%s\n", "Run quvix -h to see the help screens.");
}

// Prints the credits and the versions of the support libraries, each passed through
// Extract_Version because the libraries report them in different forms.
void Print_Authors()
{
    Banner("\n");
    Banner("Quvix is a ray tracer written in C++ for Unix workstations.\n");
    Banner("\n");
    Print_Credit_List("Developers:", Developers);
    Print_Credit_List("Past developers:", Past_Developers);
    Print_Credit_List("Contributors:", Contributors);
    Banner("Other contributors listed in the documentation.\n");
    Banner("\n");
    Banner("Support libraries used by Quvix:\n");
    Banner(" ZLib %s, the compression library of PNG files.\n", Extract_Version(zlibVersion()).c_str());
    // libpng does not use the pointer this call takes, so null is enough and no PNG structure has
    // to be created.
    Banner(" LibPNG %s, the library for PNG files.\n", Extract_Version(png_get_libpng_ver(nullptr)).c_str());
    Banner(" LibJPEG %s, the library for JPEG files.\n", Extract_Version(LIBJPEG_VERSION_TEXT).c_str());
    // TIFFGetVersion returns a text of several lines with words ahead of the number; the
    // extraction skips those words and stops at the end of the first line.
    Banner(" LibTIFF %s, the library for TIFF files.\n", Extract_Version(TIFFGetVersion()).c_str());
}

// Returns the first version-like run in a text: it skips to the first digit, then copies letters,
// digits and dots up to MAX_VERSION_LENGTH characters. "6b  27-Mar-1998" gives "6b". A null
// pointer or a text without a digit gives an empty string.
std::string Extract_Version(const char* text)
{
    std::string version;
    if (text == nullptr)
        return version;
    while (*text != '\0' && !std::isdigit(static_cast<unsigned char>(*text)))
        text++;
    // The length test comes before the copy, so a longer run is cut after ten characters.
    for (; *text != '\0' && version.size() < MAX_VERSION_LENGTH; text++) {
        const unsigned char c = static_cast<unsigned char>(*text);
        if (!std::isalnum(c) && c != '.')
            break;
        version += static_cast<char>(c);
    }
    return version;
}

// Echoes the effective options section by section. Most entries follow one pattern: rinfo_on
// writes the switch, details follow only if it is on, and a separate newline closes the line in
// either case.
void Print_Options()
{
    Render_Info("Parsing Options\n");
    Render_Info("  Input file: %s", opts.Input_File_Name.c_str());
    // Dividing by 100.0 keeps the fraction, so 350 prints as 3.5; an integer division would give
    // 3.
    Render_Info(" (compatible to version %g)\n", opts.Language_Version / 100.0);
    rinfo_on("  Remove bounds.......", opts.Options & REMOVE_BOUNDS_FLAG);
    rinfo_on("  Split unions........", opts.Options & SPLIT_UNIONS_FLAG);
    Render_Info("\n");
    Print_Library_Paths();

    Render_Info("Output Options\n");
    Render_Info("  Image resolution %d by %d", Frame.Image_Width, Frame.Image_Height);
    // Start values count from zero and are shown from one, while end values print unchanged
    // because they already name the last row or column in that counting. A start of 0 and an end
    // of 200 read as rows 1 to 200.
    Render_Info(" (rows %d to %d, columns %d to %d).\n", opts.Start_Row + 1, opts.End_Row, opts.Start_Column + 1,
                opts.End_Column);
    Print_Output_Target();

    rinfo_on("  Graphic display.....", opts.Options & DISPLAY_FLAG);
    if ((opts.Options & DISPLAY_FLAG) != 0)
        Render_Info("  (type: %c, palette: %c, gamma: %4.2g)",
                    static_cast<char>(std::toupper(static_cast<unsigned char>(opts.Video_Mode))),
                    static_cast<char>(std::toupper(static_cast<unsigned char>(opts.Palette))), opts.Display_Gamma);
    Render_Info("\n");

    rinfo_on("  Mosaic preview......", opts.Options & MOSAIC_PREVIEW_FLAG);
    if ((opts.Options & MOSAIC_PREVIEW_FLAG) != 0)
        Render_Info("  (pixel sizes %d to %d)", opts.Preview_Start_Size, opts.Preview_End_Size);
    Render_Info("\n");

    rinfo_on("  CPU usage histogram.", opts.Create_Histogram);
    if (opts.Create_Histogram)
        Render_Info("  (name: %s type: %s, grid: %dx%d)", opts.Histogram_Name.c_str(),
                    Histogram_Type_Name(opts.Histogram_Type), opts.Histogram_Grid_X, opts.Histogram_Grid_Y);
    Render_Info("\n");

    rinfo_on("  Continued trace.....", opts.Options & CONTINUE_TRACE_FLAG);
    rinfo_on("  Allow interruption..", opts.Options & TEST_ABORT_FLAG);
    rinfo_on("  Pause when done.....", opts.Options & PAUSE_WHEN_DONE_FLAG);
    Render_Info("\n");
    rinfo_on("  Verbose messages....", opts.Options & VERBOSE_FLAG);
    Render_Info("\n");

    Render_Info("Tracing Options\n");
    Render_Info("  Quality: %2d\n", opts.Quality);

    rinfo_on("  Bounding boxes......", opts.Bounding);
    if (opts.Bounding)
        Render_Info("  Bounding threshold: %d ", opts.Bounding_Threshold);
    Render_Info("\n");

    rinfo_on("  Light Buffer........", opts.Options & LIGHT_BUFFER_FLAG);
    rinfo_on("  Vista Buffer........", opts.Options & VISTA_BUFFER_FLAG);
    // Drawing the vista rectangles needs both the buffer and a display, so the switch is left out
    // unless both are on.
    if ((opts.Options & VISTA_BUFFER_FLAG) != 0 && (opts.Options & DISPLAY_FLAG) != 0)
        rinfo_on("  Draw Vista Buffer...", opts.Options & DRAW_VISTAS_FLAG);
    Render_Info("\n");

    rinfo_on("  Antialiasing........", opts.Options & ANTIALIAS_FLAG);
    if ((opts.Options & ANTIALIAS_FLAG) != 0) {
        Render_Info("  (Method %d, ", opts.Sampling_Method);
        Render_Info("Threshold %.3f, ", opts.Antialias_Threshold);
        // The cast makes the argument match %ld; passing a plain int there would be undefined
        // behaviour.
        Render_Info("Depth %ld, ", static_cast<long>(opts.Antialias_Depth));
        Render_Info("Jitter %.2f)", opts.Jitter_Amount);
    }
    Render_Info("\n");

    rinfo_on("  STEREO-tracing......", opts.Stereo_Trace);
    // The cache state is shown whether or not stereo tracing is on.
    if (opts.Stereo_Cache)
        Render_Info("  (using StereoCache tolerance %.2f )", opts.Stereo_Cache_Tolerance);
    else
        Render_Info("  (StereoCache switched OFF )");
    Render_Info("\n");

    Render_Info("Animation Options\n");
    // Only the value 1 prints the frame and clock ranges; any other mode shows the single clock
    // value. Neither branch ends its last line, because the newline after the block serves both.
    if (opts.Animation_Mode == 1) {
        Render_Info("  Initial Frame..%8d", opts.Initial_Frame);
        Render_Info("  Final Frame....%8d\n", opts.Final_Frame);
        Render_Info("  Initial Clock..%8.3f", opts.Initial_Clock);
        Render_Info("  Final Clock....%8.3f\n", opts.Final_Clock);
        rinfo_on("  Cyclic Animation....", opts.Options & CYCLIC_ANIMATION_FLAG);
        rinfo_on("  Field render........", opts.Field_Render);
        rinfo_on("  Odd lines/frames....", opts.Odd_Field);
    } else {
        Render_Info("  Clock value....%8.3f", opts.Clock);
        Render_Info("  (Animation off)");
    }
    Render_Info("\n");

    Render_Info("Redirecting Options\n");
    Print_Stream_Echo();
}
