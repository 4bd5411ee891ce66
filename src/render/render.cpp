// The renderer's state and its frame set-up and release: the row buffers, the flag lines of anti-aliasing,
// the camera ray, and the abort poll that ends a stopped render.
#include "render/render.h"

#include <cstddef>
#include <cstdint>

#include "foundation/colutils.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "parser/frame.h"
#include "render/camera.h"
#include "render/histogram.h"
#include "render/radiosit.h"
#include "render/render/internal.h"

Colour* Previous_Line = nullptr;
Colour* Current_Line = nullptr;
Colour* Temp_Line = nullptr;
char* Previous_Line_Antialiased_Flags = nullptr;
char* Current_Line_Antialiased_Flags = nullptr;

int Current_Line_Number = 0;
Ray_Struct Camera_Ray;
double JitterScale = 0.0;
int Jitt_Offset = 10;

int Trace_Level = 0;
int Highest_Trace_Level = 0;
int Max_Trace_Level = 5;
int Had_Max_Trace_Level = 0;
double ADC_Bailout = 1.0 / 255.0;

namespace {

constexpr int COLOUR_BITS = 8;  // bits per output channel of the preview and the colour conversion

// One entry per output column and one more.
size_t Line_Length()
{
    return static_cast<size_t>(Frame.Output_Width > 0 ? Frame.Output_Width : 0) + 1;
}

}  // namespace

void Initialize_Renderer()
{
    Terminate_Renderer();  // buffers of a frame that ended early

    maxclr = static_cast<double>((1 << COLOUR_BITS) - 1);
    Radiosity_Trace_Level = 1;

    const size_t length = Line_Length();
    Previous_Line = New_Counted_Array<Colour>(length, "previous line buffer");
    Current_Line = New_Counted_Array<Colour>(length, "current line buffer");
    Temp_Line = New_Counted_Array<Colour>(length, "temp line buffer");

    if ((opts.Options & ANTIALIAS_FLAG) != 0) {
        Previous_Line_Antialiased_Flags = New_Counted_Array<char>(length, "previous line flags");
        Current_Line_Antialiased_Flags = New_Counted_Array<char>(length, "current line flags");
    }

    Camera_Ray.Origin = Frame.Camera->Location;

    initialise_histogram();

    // Focal blur and its tables; the first camera ray recomputes the camera constants and its interiors.
    Initialize_Camera_Code();
}

void Terminate_Renderer()
{
    if (Previous_Line != nullptr) {
        Free_Counted_Array(Previous_Line);
        Free_Counted_Array(Current_Line);
        Free_Counted_Array(Temp_Line);
        Previous_Line = Current_Line = Temp_Line = nullptr;
    }
    if (Previous_Line_Antialiased_Flags != nullptr) {
        Free_Counted_Array(Previous_Line_Antialiased_Flags);
        Free_Counted_Array(Current_Line_Antialiased_Flags);
        Previous_Line_Antialiased_Flags = Current_Line_Antialiased_Flags = nullptr;
    }
    Deinitialize_Camera_Code();
}

void Abort_Render()
{
    UNIX_Report_Signal();
    quvix_exit(2);
}

void Check_User_Abort(int forced)
{
    if (forced) {
        if (Stop_Flag == 0)
            Stop_Flag = 1;
        Abort_Render();
    }
    Poll_User_Abort();
}
