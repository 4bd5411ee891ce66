// The pattern head shared by pigments, normals and textures: a function from a point to a number, normally
// in [0, 1], with its frequency, phase, wave shape, warps and the blend map the number is looked up in.
// Evaluation dispatches on the pattern type; the blend-map search finds the two entries to blend between.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/colutils.h"
#include "foundation/matrices.h"
#include "foundation/vector.h"

struct Object_Struct;
struct istk_entry;
struct Image_Struct;
struct Density_file_Struct;
struct Pigment_Struct;
struct Warps_Struct;

// A function pattern holds a cell with the index of its compiled function.
using Function_ID = unsigned int;

enum Pattern_Type : unsigned short
{
    PATTERN_NONE = 0,
    PATTERN_PLAIN = 1,
    PATTERN_AVERAGE = 2,
    PATTERN_UV_MAPPING = 3,
    PATTERN_BITMAP = 4,
    PATTERN_WAVES = 5,
    PATTERN_RIPPLES = 6,
    PATTERN_WRINKLES = 7,
    PATTERN_BUMPS = 8,
    PATTERN_QUILTED = 9,
    PATTERN_FACETS = 10,
    PATTERN_DENTS = 11,
    PATTERN_CHECKER = 12,
    PATTERN_OBJECT = 13,
    PATTERN_BRICK = 14,
    PATTERN_HEXAGON = 15,
    PATTERN_BOZO = 16,
    PATTERN_CELLS = 17,
    PATTERN_MARBLE = 18,
    PATTERN_WOOD = 19,
    PATTERN_SPOTTED = 20,
    PATTERN_AGATE = 21,
    PATTERN_GRANITE = 22,
    PATTERN_GRADIENT = 23,
    PATTERN_ONION = 24,
    PATTERN_LEOPARD = 25,
    PATTERN_JULIA = 26,
    PATTERN_JULIA3 = 27,
    PATTERN_JULIA4 = 28,
    PATTERN_JULIAX = 29,
    PATTERN_MANDEL = 30,
    PATTERN_MANDEL3 = 31,
    PATTERN_MANDEL4 = 32,
    PATTERN_MANDELX = 33,
    PATTERN_MAGNET1M = 34,
    PATTERN_MAGNET1J = 35,
    PATTERN_MAGNET2M = 36,
    PATTERN_MAGNET2J = 37,
    PATTERN_RADIAL = 38,
    PATTERN_CRACKLE = 39,
    PATTERN_SPIRAL1 = 40,
    PATTERN_SPIRAL2 = 41,
    PATTERN_PLANAR = 42,
    PATTERN_SPHERICAL = 43,
    PATTERN_BOXED = 44,
    PATTERN_CYLINDRICAL = 45,
    PATTERN_DENSITY_FILE = 46,
    PATTERN_FUNCTION = 47,
    PATTERN_SLOPE = 48,
    PATTERN_PIGMENT_PATTERN = 49,
    PATTERN_IMAGE_PATTERN = 50,
};

enum Wave_Type_Code : unsigned short
{
    WAVE_RAMP = 0,
    WAVE_SINE = 1,
    WAVE_TRIANGLE = 2,
    WAVE_SCALLOP = 3,
    WAVE_CUBIC = 4,
    WAVE_POLY = 5,
};

// Bits of Pattern_Struct::Flags.
inline constexpr unsigned short HAS_FILTER_FLAG = 0x1;        // some colour has filter or transmit
inline constexpr unsigned short POST_DONE_FLAG = 0x4;         // post-processing has run
inline constexpr unsigned short NO_BUMP_SCALE_FLAG = 0x8;     // the scene's no_bump_scale
inline constexpr unsigned short NOISE_GENERATOR_MASK = 0x30;  // the pattern's noise generator << 4; 0: global
inline constexpr int NOISE_GENERATOR_SHIFT = 4;

// Crackle's cache holds the jittered points of the 5 x 5 x 5 cubes around the last cube it was filled for.
inline constexpr int CRACKLE_CACHE_SIZE = 125;
inline constexpr int CRACKLE_NO_CUBE = 0x8000000;  // the mark of a cache that holds no cube yet

// The pattern's own parameters. Only the members of the pattern's type mean anything; all start at 0, except
// that the crackle cache starts marked empty.
struct Pattern_Values
{
    Vector Gradient;  // gradient

    float Mortar = 0.0f;  // brick
    Vector Brick_Size;

    float Control0 = 0.0f;  // quilted
    float Control1 = 0.0f;

    float Agate_Turb_Scale = 0.0f;  // agate

    int Arms = 0;  // spiral1, spiral2

    double Facets_Size = 0.0;  // facets (normals only)
    double Facets_Coords = 0.0;
    Vector Facets_Metric;

    Vector Crackle_Form;  // crackle
    Vector Crackle_Metric;
    double Crackle_Offset = 0.0;
    short Crackle_Solid = 0;
    Vector* Crackle_Cache = nullptr;          // CRACKLE_CACHE_SIZE points, owned
    int Crackle_Last_Cube = CRACKLE_NO_CUBE;  // the seed of the cube the cache was filled for
    long long Crackle_Cube[3] = {};           // that cube's coordinates: the key of the cache

    UV_Vect Fractal_Coord;  // julia, mandel and magnet families
    int Max_Iteration = 0;
    short Interior_Type = 0;
    short Exterior_Type = 0;
    double Exterior_Factor = 0.0;
    double Interior_Factor = 0.0;
    int Fractal_Exponent = 0;

    Vector Slope_Vector;  // slope
    Vector Altitude_Vector;
    short Slope_Axis = 0;
    short Altitude_Axis = 0;
    float Slope_Weight = 0.0f;
    float Altitude_Weight = 0.0f;
    double Slope_Low = 0.0;
    double Slope_Range = 0.0;
    double Altitude_Low = 0.0;
    double Altitude_Range = 0.0;

    Object_Struct* Object = nullptr;              // object pattern, owned
    Image_Struct* Image = nullptr;                // image maps and image_pattern, counted
    Density_file_Struct* Density_File = nullptr;  // density_file, counted
    Function_ID* Function = nullptr;              // function, counted
    void* Fn_Context = nullptr;                   // the function's evaluation context, made on first use
    Pigment_Struct* Pattern_Pigment = nullptr;    // pigment_pattern, owned
};

// The head of Pigment_Struct, Tnormal_Struct and Texture_Struct. Each of them adds its own typed `Next`
// (the next layer), which its owner manages; every operation here accepts any of them.
struct Pattern_Struct
{
    unsigned short Type = PATTERN_NONE;  // a Pattern_Type
    unsigned short Wave_Type = WAVE_RAMP;
    unsigned short Flags = 0;
    int References = 1;      // textures count it; pigments and normals copy it as it stands
    float Frequency = 1.0f;  // 0 switches frequency and phase off
    float Phase = 0.0f;
    float Exponent = 1.0f;                  // of WAVE_POLY
    Warps_Struct* Warps = nullptr;          // applied from the head; owned
    Blend_Map_Struct* Blend_Map = nullptr;  // counted; the static default maps are never counted
    Pattern_Values Vals;
};

// Fields 1 to 8 and the map back to their start values; Vals stays as it is.
void Init_TPat_Fields(Pattern_Struct* pattern);
// Copies the whole head, then gives New its own copies of, or references to, what Old owns or shares.
// The caller sets References and Next afterwards.
void Copy_TPat_Fields(Pattern_Struct* New, const Pattern_Struct* Old);
// Releases what the head owns or references; the record itself belongs to its owner.
void Destroy_TPat_Fields(Pattern_Struct* pattern);
// Releases what the pattern's type owns (its object, pigment, density file, crackle cache ...) and clears
// those members; the parser calls it whenever it gives a record another type.
void Release_TPat_Values(Pattern_Struct* pattern);

// The pattern's value at a point already passed through its warps; never a NaN or an infinity.
// `intersection` is the hit being shaded, or null away from a surface.
double Evaluate_TPat(Pattern_Struct* pattern, const Vector& EPoint, const istk_entry* intersection);

// A null pattern is left alone. The change is composed into a transform warp at the head of the list.
void Translate_Tpattern(Pattern_Struct* pattern, const Vector& offset);
void Rotate_Tpattern(Pattern_Struct* pattern, const Vector& degrees);
void Scale_Tpattern(Pattern_Struct* pattern, const Vector& factors);
void Transform_Tpattern(Pattern_Struct* pattern, const Transform_Struct* trans);

// The pattern functions that Evaluate_TPat dispatches to: the raw value of a type at a point already passed
// through the warps, before frequency, phase and the wave shape. Mostly in [0, 1]; gradient, onion, radial,
// marble, wood, granite and the spirals go beyond it and are wrapped by Evaluate_TPat.
double Agate_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
double Boxed_Pattern(const Vector& EPoint);
double Brick_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
double Cells_Pattern(const Vector& EPoint);
double Checker_Pattern(const Vector& EPoint);
double Cylindrical_Pattern(const Vector& EPoint);
double Dents_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
double Gradient_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
double Granite_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
double Hexagon_Pattern(const Vector& EPoint);
double Leopard_Pattern(const Vector& EPoint);
double Marble_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
double Onion_Pattern(const Vector& EPoint);
double Pigment_Pattern(const Vector& EPoint, const Pattern_Struct* pattern, const istk_entry* intersection);
double Planar_Pattern(const Vector& EPoint);
double Quilted_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
double Radial_Pattern(const Vector& EPoint);
double Ripples_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
double Spherical_Pattern(const Vector& EPoint);
double Spiral1_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
double Spiral2_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
double Waves_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
double Wood_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
double Wrinkles_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
// The quilt's profile across a square, shared with the quilted normal.
double quilt_cubic(double t, double c0, double c1);

double Fractal_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);  // julia, mandel and magnet
double Object_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
double Slope_Pattern(const Vector& EPoint, const Pattern_Struct* pattern, const istk_entry* intersection);
double Crackle_Pattern(const Vector& EPoint, Pattern_Struct* pattern);  // fills the pattern's cache

// Jittered cell points: one pseudo-random point in each unit cube, the same on every call.
// The cube of a point: the floor of each coordinate less 1e-10, so a whole coordinate goes to the cube below.
void Cube_Of(const Vector& p, long long cube[3]);
// The cube's point into result; returns the cube's seed (0..4095), a 12-bit hash that distant cubes share.
int PickInCube(const Vector& p, Vector& result);
int IntPickInCube(long long x, long long y, long long z, Vector& result);

// The cubes of the 5 x 5 x 5 block around a cube that may hold one of a point's three nearest cell points:
// all but those with two or three offsets of magnitude 2; dx outermost, dz innermost.
inline constexpr size_t CUBE_BLOCK_POINTS = 81;
struct Cube_Offset
{
    int dx, dy, dz;
    int slot;  // 25 (dx + 2) + 5 (dy + 2) + (dz + 2)
};
const std::array<Cube_Offset, CUBE_BLOCK_POINTS>& Block_Offsets();

// The entries to blend between for a value; the map holds at least one entry, in ascending order.
// Prev == Cur when the value lies on an entry or outside the map.
void Search_Blend_Map(double value, const Blend_Map_Struct* map, Blend_Map_Entry** Prev, Blend_Map_Entry** Cur);
