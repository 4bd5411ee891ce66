// The benchmark scene and its options.
#include "frontend/benchmark.h"

#include <cstring>

#include "foundation/file_qvx.h"

namespace {

// Holds a ready-made scene and a matching set of INI options as two string constants and writes
// them to files on request. Write_Benchmark_File passes each text, with its own file type, to
// Write_Text, which opens, writes and closes one file and reports success as a bool. Both texts
// are compiled into the program, so writing them needs no data files, although rendering the scene
// later does need the font it names. Scene, options and version number belong together: timings
// compare only between runs that used the same texts.
constexpr int BENCHMARK_VERSION = 258;

// One text to one file; false when it could not be opened or not be written completely.
bool Write_Text(const char* name, unsigned file_type, const char* text)
{
    // The file type goes along with the name to the open call, so scene and INI file are opened
    // each under their own kind. The stream is owned here and has to be deleted on every path
    // after the null test.
    qvx_ostream_class* file = QVX_New_OStream(name, file_type, false);
    if (file == nullptr)
        return false;
    // The length from strlen leaves out the terminating null, so the file ends with the last
    // newline of the text. It also means a text with an embedded null would be cut there.
    file->write(text, std::strlen(text));
    // The stream state is read before close and delete, because the object is gone afterwards.
    const bool written = static_cast<bool>(*file);
    // The result of close is stored instead of being called inside the return expression. With
    // "written && file->close()" a failed write would skip the close altogether.
    const bool closed = file->close();
    delete file;
    return written && closed;
}

}  // namespace

// The raw string ends at the first closing parenthesis followed by a double quote, so that pair
// must not appear in the scene. Twelve pieces stand 30 degrees apart, and mod(I, 4) gives three of
// each kind. Every piece draws Lift and then Spin before its shape is chosen, 24 draws in all, so
// even the superellipsoid, which ignores Spin, advances the stream. Adding, removing or reordering
// a draw therefore changes the pieces after it. The dome has 10 by 4 patches of two triangles
// each, 80 in total.
const char* const Benchmark_File = R"(#version 3.5;
// A fixed workload for timing the renderer: a ring of glass, metal and stone pieces placed by macros and
// loops from a seeded random stream, CSG with holes and lenses, quadric and superquadric shapes, a mesh
// built by loops, a height field and an isosurface of user functions, a julia fractal and a text, under an
// area light, a spotlight through a scattering haze and a point light, in a thin ground fog, with photons
// through the glass and off the mirror.
//
// The text is set in DejaVu Sans. The install puts DejaVuSans.ttf, with its licence, beside the standard
// include files in the installed data, whose include folder the installed quvix.ini puts on the library path
// (the configuration must permit reading there, as for the include files); a copy of the font in the
// current folder serves as well.

global_settings {
  assumed_gamma 1.0
  max_trace_level 6
  photons { spacing 0.07 autostop 0 gather 10, 20 radius 0.15 }
}

#declare Stream = seed(2718);
#declare Ring_Count = 12;
#declare Ring_Radius = 3.2;

camera {
  location <0, 6, -11>
  look_at <0, 0.8, 0>
  angle 48
}

background { rgb <0.45, 0.55, 0.75> }

fog { fog_type 2 distance 6 fog_offset 0 fog_alt 0.4 rgb <0.75, 0.77, 0.82> }

light_source {
  <-8, 12, -6>
  color rgb <1, 0.96, 0.9>
  area_light <3, 0, 0>, <0, 0, 3>, 4, 4
  adaptive 1
  jitter
  media_interaction off
}
light_source { <7, 9, -9> color rgb 0.35 media_interaction off photons { refraction off reflection off } }
light_source {
  <0, 10, 0>
  color rgb 0.4
  spotlight
  point_at <0, 0, 0>
  radius 8
  falloff 12
  tightness 10
}

plane {
  y, 0
  pigment {
    granite
    color_map { [0 color rgb <0.35, 0.33, 0.3>] [0.5 color rgb <0.85, 0.82, 0.78>] [1 color rgb 1] }
  }
  finish { ambient 0.06 diffuse 0.75 reflection 0.1 }
}

#declare Glass = material {
  texture {
    pigment { rgbf <0.95, 1, 0.97, 0.92> }
    finish { ambient 0 diffuse 0.05 reflection 0.08 specular 0.9 roughness 0.001 }
  }
  interior { ior 1.5 }
}

#declare Metal = texture {
  pigment { rgb <0.9, 0.75, 0.4> }
  finish { ambient 0.04 diffuse 0.4 reflection 0.5 specular 0.8 roughness 0.005 metallic }
}

// The body of a plain stone texture in the given colour.
#macro Stone(Hue)
  pigment { color rgb Hue }
  finish { ambient 0.08 diffuse 0.7 specular 0.2 roughness 0.05 }
#end

// One piece of the ring; Kind picks the shape, Turn the angle round the centre.
#macro Piece(Kind, Turn)
  #local Lift = rand(Stream) * 0.4;
  #local Spin = rand(Stream) * 360;
  #switch (Kind)
    #case (0)
      difference {
        box { -0.5, 0.5 }
        sphere { <0, 0, -0.5>, 0.4 }
        cylinder { <-0.6, 0, 0>, <0.6, 0, 0>, 0.2 }
        texture { Stone(<0.8, 0.3, 0.2>) }
        rotate y * Spin
        translate y * (0.5 + Lift)
      }
    #break
    #case (1)
      intersection {
        sphere { <0, 0, -0.45>, 0.7 }
        sphere { <0, 0, 0.45>, 0.7 }
        material { Glass }
        photons { target refraction on reflection off }
        rotate <90, Spin, 0>
        translate y * (0.7 + Lift)
      }
    #break
    #case (2)
      torus { 0.45, 0.15 texture { Metal } rotate x * 60 rotate y * Spin translate y * (0.65 + Lift) }
    #break
    #case (3)
      superellipsoid { <0.3, 0.6> scale 0.45 texture { Stone(<0.2, 0.5, 0.8>) } translate y * (0.45 + Lift) }
  #end
  translate x * Ring_Radius
  rotate y * Turn
#end

#declare I = 0;
#while (I < Ring_Count)
  object { Piece(mod(I, 4), I * 360 / Ring_Count) }
  #declare I = I + 1;
#end

// The centre: a mirror ball in a cage of cones, in the haze of the spotlight's beam.
union {
  sphere {
    <0, 1.2, 0>, 0.9
    texture { pigment { rgb 0.9 } finish { ambient 0 diffuse 0.05 reflection 0.9 } }
    photons { target reflection on refraction off }
  }
  #declare J = 0;
  #while (J < 6)
    cone { <1.3, 0, 0>, 0.12, <0.6, 2.4, 0>, 0.04 rotate y * (J * 60 + 30) texture { Metal } }
    #declare J = J + 1;
  #end
}
// A thin haze over the whole scene, lit by the spotlight alone.
box {
  <-30, -0.01, -30>, <30, 5, 40>
  hollow
  pigment { rgbt 1 }
  interior { media { scattering { 1, rgb 0.06 extinction 0.5 } intervals 1 samples 3, 3 method 3 } }
  photons { pass_through collect off }
}

// An hourglass: a hyperboloid of one sheet cut to a box.
quadric {
  <1, -0.35, 1>, <0, 0, 0>, <0, 0, 0>, -0.12
  clipped_by { box { <-1.2, -1.2, -1.2>, <1.2, 1.2, 1.2> } }
  texture { Stone(<0.4, 0.7, 0.3>) }
  scale 0.7
  translate <0, 0.85, 4.5>
}

// A low dome of smooth triangles, its normals pointing away from its centre.
#macro Dome_Point(A, B) <cos(A) * cos(B), sin(B), sin(A) * cos(B)> #end
mesh {
  #declare A = 0;
  #while (A < 10)
    #declare B = 0;
    #while (B < 4)
      #declare P1 = Dome_Point(A * pi / 5, B * pi / 8);
      #declare P2 = Dome_Point((A + 1) * pi / 5, B * pi / 8);
      #declare P3 = Dome_Point(A * pi / 5, (B + 1) * pi / 8);
      #declare P4 = Dome_Point((A + 1) * pi / 5, (B + 1) * pi / 8);
      smooth_triangle { P1, P1, P2, P2, P3, P3 }
      smooth_triangle { P2, P2, P4, P4, P3, P3 }
      #declare B = B + 1;
    #end
    #declare A = A + 1;
  #end
  texture { Metal }
  scale <0.9, 0.7, 0.9>
  translate <-4.1, 0, -2.3>
}

// Hills in the back, from a function of the image coordinates.
#declare Hills = function(x, y) { max(0, sin(pi * min(x, 1)) * sin(pi * min(y, 1))) * (0.65 + 0.35 * sin(x * 9) * cos(y * 7)) }
height_field {
  function 48, 48 { Hills(x, y) }
  smooth
  pigment { gradient y color_map { [0 rgb <0.3, 0.55, 0.25>] [1 rgb <0.9, 0.9, 0.85>] } }
  translate <-0.5, 0, -0.5>
  scale <10, 1.8, 4>
  translate <0, 0, 8.5>
}

// A rounded box with a ripple carved into it.
#declare Rounded_Box = function(x, y, z, r, a) {
  sqrt(pow(max(abs(x) - a, 0), 2) + pow(max(abs(y) - a, 0), 2) + pow(max(abs(z) - a, 0), 2)) - r
}
isosurface {
  function { Rounded_Box(x, y, z, 0.25, 0.35) + 0.04 * sin(14 * x) * sin(14 * y) }
  contained_by { box { -0.7, 0.7 } }
  max_gradient 1.6
  accuracy 0.002
  texture { Stone(<0.85, 0.6, 0.3>) }
  rotate y * 25
  translate <3.8, 0.6, 4>
}

julia_fractal {
  <-0.083, 0.0, -0.83, -0.025>
  quaternion sqr
  max_iteration 6
  precision 15
  texture { Stone(<0.8, 0.35, 0.6>) }
  scale 0.6
  translate <-4.2, 0.6, 0.6>
}

text {
  ttf "DejaVuSans.ttf" "Quvix" 0.2, 0
  texture { Stone(<0.75, 0.2, 0.15>) }
  scale 0.7
  translate <-1.05, 0, -4.3>
}
)";

// These values lead to one plain still picture. Initial_Frame and Final_Frame are both 1, which
// fix_up_animation_values takes as no animation, and a Preview_Start_Size of 1 leaves the mosaic
// preview off. Sampling_Method=1 selects the non-adaptive tracer in Trace_Frame. Display and file
// output are off, so neither a window nor an image file adds to the time. The text names no input
// scene, so the scene file has to be given separately when rendering with it. Version=3.5 agrees
// with the #version line of the scene.
const char* const Benchmark_Options =
    R"(; The benchmark's options: every setting that changes the work or the output is given.
Width=384
Height=384
Start_Column=0
End_Column=1
Start_Row=0
End_Row=1
Quality=9
Antialias=On
Antialias_Threshold=0.3
Antialias_Depth=3
Sampling_Method=1
Jitter=Off
Jitter_Amount=1.0
Bounding=On
Bounding_Threshold=3
Light_Buffer=On
Vista_Buffer=On
Remove_Bounds=On
Split_Unions=Off
Field_Render=Off
Odd_Field=Off
Stereo_Trace=Off
Stereo_Cache=Off
Stereo_Cache_Tolerance=1.0
Display_Gamma=2.2
Video_Mode=0
Palette=3
Clock=0
Initial_Frame=1
Final_Frame=1
Initial_Clock=0
Final_Clock=0
Subset_Start_Frame=1
Subset_End_Frame=1
Cyclic_Animation=Off
Continue_Trace=Off
Display=Off
Draw_Vistas=Off
Pause_When_Done=Off
Preview_Start_Size=1
Preview_End_Size=1
Output_To_File=Off
Output_File_Type=N
Output_Alpha=Off
Bits_Per_Color=8
Buffer_Output=Off
Buffer_Size=0
Create_Histogram=Off
Test_Abort=Off
Test_Abort_Count=100
Verbose=On
Version=3.5
Warning_Level=10
All_Console=On
Debug_Console=On
Fatal_Console=On
Render_Console=On
Statistic_Console=On
Warning_Console=On
Pre_Scene_Command=
Pre_Scene_Return=I
Pre_Frame_Command=
Pre_Frame_Return=I
Post_Frame_Command=
Post_Frame_Return=I
Post_Scene_Command=
Post_Scene_Return=I
User_Abort_Command=
User_Abort_Return=I
Fatal_Error_Command=
Fatal_Error_Return=I
)";

// The scene goes first, and a failure there returns 0 before the INI file is opened. When the INI
// file fails instead, the result is also 0 but the finished scene file stays on disk, so a caller
// can't tell from the result which of the two exists.
int Write_Benchmark_File(const char* scene_file, const char* ini_file)
{
    if (!Write_Text(scene_file, FILE_TYPE_SCENE, Benchmark_File))
        return 0;
    return Write_Text(ini_file, FILE_TYPE_INI, Benchmark_Options) ? 1 : 0;
}

// Returns the number that identifies this workload. The comment at its declaration in the header
// repeats the value, so both have to change together.
int Get_Benchmark_Version()
{
    return BENCHMARK_VERSION;
}
