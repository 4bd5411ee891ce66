// Parsing the scene into the scene record `Frame`, and emptying it again at the end of a frame; the
// diagnostics every parser shares; the declarations, arrays and data files of the scene language.
#pragma once

#include "foundation/matrices.h"
#include "foundation/qvx_mem.h"  // MAError, the out-of-memory error
#include "foundation/userio.h"
#include "foundation/vector.h"

struct Sym_Table_Entry;
struct Data_File_Struct;
struct Qvx_Array_Struct;
struct Object_Struct;
struct Camera_Struct;
struct Texture_Struct;
struct Pigment_Struct;
struct Tnormal_Struct;
struct Finish_Struct;
struct Interior_Struct;
struct Material_Struct;

void Parse();
void Destroy_Frame();  // accepts an empty scene; runs once per parse

// ---- Scene assembly ----

// The texture of objects that give none and the camera every camera statement starts from; both live for
// one parse. Not_In_Default is 0 while `#default` is read.
extern Texture_Struct* Default_Texture;
extern Camera_Struct* Default_Camera;
extern short Not_In_Default;

void Parse_Default();  // the body of `#default { ... }`, after the keyword
// One object statement, or null with the token pushed back when the current token starts none.
Object_Struct* Parse_Object();
// Right after a shape's "{": a declared object names a copy of it, its modifiers read through the "}";
// otherwise null with the token pushed back.
Object_Struct* Parse_Object_Id();
// Finishes an object and its children once, at the top level: inherited textures and flags, the default
// texture, the interior, the light lists and opacity.
void Post_Process(Object_Struct* object, Object_Struct* parent);
void Link_To_Frame(Object_Struct* object);  // a finished top-level object into Frame.Objects
// *field = *list, then *list = object.
void Link(Object_Struct* object, Object_Struct** field, Object_Struct** list);
// Puts the layers `textures` on top of *list ("Cannot layer over a patterned texture." ...).
void Link_Textures(Texture_Struct** list, Texture_Struct* textures);
void Convert_Filter_To_Transmit(Pigment_Struct* pigment);  // null allowed
// The members of a CSG tree that do not hold a bit of `protect` get `flag` in place of the bits of `mask`;
// unions, merges and intersections are walked into and keep their own flags.
void Set_CSG_Children_Flag(Object_Struct* csg, unsigned flag, unsigned mask, unsigned protect);
// Sets or clears `flag` on every member of the tree, compound members included.
void Set_CSG_Tree_Flag(Object_Struct* csg, unsigned flag, bool on);

// ---- Object modifiers and the small parsers that statements share ----

// Reads modifiers up to the object's closing "}" and applies them.
void Parse_Object_Mods(Object_Struct* object);
// `transform`: an identifier or a block. A given transform is reset and filled; null makes a new one.
Transform_Struct* Parse_Transform(Transform_Struct* transform);
Transform_Struct* Parse_Transform_Block(Transform_Struct* transform);
void Parse_Matrix(Matrix& matrix);  // "<" twelve floats ">"
Object_Struct* Parse_Bound_Clip();  // the objects of bounded_by or clipped_by, first of the list
void Parse_Coeffs(int order, double* coeffs);
bool Parse_Three_UVCoords(UV_Vect& a, UV_Vect& b, UV_Vect& c);

// The five transformation keywords (translate, rotate, scale, matrix, transform), read once for every
// statement that takes them. With one of them as the current token, reads its value and returns true;
// `Value` is the vector of translate, rotate and scale (what an object's own call takes).
struct Parsed_Transform
{
    int Keyword = 0;
    Vector Value;
    Transform_Struct Trans;
};
bool Parse_Transform_Keyword(Parsed_Transform& result);
void Transform_By(Object_Struct* object, const Parsed_Transform& transform);  // the object's own call

// Opens an object statement: the brace as Parse_Begin, then the declared-object copy. Returns the copy
// (its modifiers and "}" read), or null when the shape's own values follow.
Object_Struct* Parse_Object_Begin();

// ---- Statements ----

Object_Struct* Parse_Sphere();
Object_Struct* Parse_Plane();
Object_Struct* Parse_Box();
Object_Struct* Parse_Cone();
Object_Struct* Parse_Cylinder();
Object_Struct* Parse_Disc();
Object_Struct* Parse_Triangle();
Object_Struct* Parse_Smooth_Triangle();
Object_Struct* Parse_Polygon();
Object_Struct* Parse_Superellipsoid();
Object_Struct* Parse_Poly(int order);  // 3 for cubic, 4 for quartic, 0 for poly (order read)
Object_Struct* Parse_Quadric();
Object_Struct* Parse_Torus();
Object_Struct* Parse_Lathe();
Object_Struct* Parse_Sor();
Object_Struct* Parse_Prism();
Object_Struct* Parse_Sphere_Sweep();
Object_Struct* Parse_Bicubic_Patch();
Object_Struct* Parse_Blob();
Object_Struct* Parse_Mesh();
Object_Struct* Parse_Mesh2();
Object_Struct* Parse_TrueType();
Object_Struct* Parse_HField();
Object_Struct* Parse_Julia_Fractal();
Object_Struct* Parse_Isosurface();
Object_Struct* Parse_Parametric();
// The bits of a CSG statement: a difference is an intersection whose later children are inverted.
constexpr int CSG_UNION_TYPE = 1;
constexpr int CSG_INTERSECTION_TYPE = 2;
constexpr int CSG_DIFFERENCE_TYPE = 2 | 4;
constexpr int CSG_MERGE_TYPE = 8;
Object_Struct* Parse_CSG(int csg_type);
Object_Struct* Parse_Light_Group();
void Parse_Global_Settings();

// ---- Diagnostics. Every error here is fatal and shows the scene position and the last lines read. ----

// "Expected '<text of id>', ... found instead".
[[noreturn]] void Parse_Error(int id);
[[noreturn]] void Expectation_Error(const char* what);
// "<first> '<second>', <the current token> found instead"; the stage becomes STAGE_FOUND_INSTEAD.
[[noreturn]] void Found_Instead_Error(const char* first, const char* second);

// Braces of block statements: Parse_Begin requires "{" and remembers the statement that opened it,
// Parse_End requires "}".
void Parse_Begin();
void Parse_End();
void Parse_Comma();                 // an optional ","
void Parse_Semi_Colon(bool force);  // an optional ";" (required by version 3.5 scenes with `force`)

void Warn_State(int id, int statement);  // a version 1 keyword outside its statement
void Warn_Compat(bool is_not, const char* text);
[[noreturn]] void Only_In(const char* keyword, const char* statement);
[[noreturn]] void Not_With(const char* keyword, const char* other);
void Global_Setting_Warn();
char* Get_Reserved_Words(const char* prefix);  // a new counted text ("Keyword List")

// The statement keyword before each open brace; the parse allocates and frees it.
constexpr int MAX_BRACE_NESTING = 200;
extern int* Brace_Stack;
extern int Brace_Index;
void Init_Brace_Stack();     // allocates the stack ("brace stack") with no brace open
void Destroy_Brace_Stack();  // null allowed

// The parser's one truncation of a double to int: towards zero; NaN or a value out of range gives
// -2147483648, so the caller's own range checks reject it.
int Truncate_To_Int(double value);

// ---- Declarations, arrays and data files (built by the declaration code). ----

void Parse_Declare(bool is_local, bool after_hash);
bool Parse_RValue(int previous, int* type_ptr, void** data_ptr, Sym_Table_Entry* entry, bool par_flag, bool semi_flag,
                  bool is_local, bool allow_redefine, int old_table_index);
void Test_Redefine(int previous, int* type_ptr, void* old_data, bool allow_redefine);
void* Copy_Identifier(void* data, int type);
void Destroy_Ident_Data(void* data, int type);

Qvx_Array_Struct* Parse_Array_Declare();
// The brace block of dimension `dim` of an array initialiser, whose first element has the index `offset`.
void Parse_Initalizer(int dim, size_t offset, Qvx_Array_Struct* array);

void Parse_Fopen();
void Parse_Fclose();
void Parse_Read();
void Parse_Write();
bool Parse_Read_Value(Data_File_Struct* file, int previous, int* type_ptr, void** data_ptr);

// ---- Textures, cameras, lights and interiors ----

struct Pattern_Struct;
struct Pigment_Struct;
struct Tnormal_Struct;
struct Texture_Struct;
struct Finish_Struct;
struct Blend_Map_Struct;
struct Warps_Struct;
struct Turb_Struct;
struct Camera_Struct;
struct Media_Struct;
struct Interior_Struct;
struct Material_Struct;

// The pattern keyword and the modifiers of a pattern-driven record, up to the first token that is neither
// (pushed back). `kind` is the blend map type of the record: BLEND_MAP_PIGMENT, BLEND_MAP_NORMAL,
// BLEND_MAP_TEXTURE or BLEND_MAP_DENSITY.
void Parse_Pattern(Pattern_Struct* pattern, int kind);
// A pattern made into a function: pattern keywords and modifiers only, no maps, colours or images.
void Parse_PatternFunction(Pattern_Struct* pattern);
// The bodies of `pigment`, `normal` and media `density` blocks; the caller reads the braces. A density is
// put at the head of the list.
void Parse_Pigment(Pigment_Struct** pigment);
void Parse_Tnormal(Tnormal_Struct** tnormal);
void Parse_Media_Density_Pattern(Pigment_Struct** density_list);
// The classic turbulence warp at the tail of a pattern's warp list, appended when the tail is another warp.
Turb_Struct* Check_Turb(Warps_Struct** warps);
// A `warp { ... }` block after its keyword; the new warp becomes the head of the list.
void Parse_Warp(Warps_Struct** list);
// A gradient direction as a unit vector; a zero vector stays zero (the pattern is 0 everywhere).
void Normalize_Gradient(Vector& gradient);

// Maps, from "{" to "}": a new map, or the shared map of a map identifier.
Blend_Map_Struct* Parse_Blend_Map(int type, int pattern_type);
Blend_Map_Struct* Parse_Colour_Map();
// The short list form inside checker, brick, hexagon and object patterns: exactly `count` entries, the
// missing ones from `default_map` (colours) or the default texture; null for a normal list without items.
Blend_Map_Struct* Parse_Blend_List(int count, const Blend_Map_Struct* default_map, int type);
Blend_Map_Struct* Parse_Item_Into_Blend_List(int type);

// ---- Images of maps, patterns and height fields ----

struct Image_Struct;

// Use masks of Parse_Image: the formats accepted there and how the image is used. Bit 0x20, which is no
// format, lets the old orientation vector stand before the file type.
constexpr int IMAGE_MAP_USE_MASK = 0xffd;       // image maps, bump maps and image patterns: no pot; 0x20
constexpr int MATERIAL_MAP_USE_MASK = 0x107fd;  // material maps: no pot; 0x20
constexpr int HEIGHT_FIELD_USE_MASK = 0x17d7;   // height fields: no iff, no orientation vector

// The file-type keyword (or a bare file name in the output's format) and the name; the file is read.
Image_Struct* Parse_Image(int use_mask);
// With the current token: once, map_type, interpolate, offset or repeat read into the image; else false.
bool Parse_Image_Mapping_Option(Image_Struct* image);
// "{" image and options "}" into the record's image, which replaces the one it held.
void Parse_Image_Map(Pigment_Struct* pigment);
void Parse_Bump_Map(Tnormal_Struct* tnormal);
void Parse_Image_Pattern(Pattern_Struct* pattern);

// The body of a `texture` block (the caller reads the braces); a new texture.
Texture_Struct* Parse_Texture();
// A `finish` block from "{" to "}" into *finish, which holds the finish to change unless an identifier
// comes first.
void Parse_Finish(Finish_Struct** finish);

// A camera statement from "{" to "}" into *camera, a copy of the default camera, which an identifier may
// replace.
void Parse_Camera(Camera_Struct** camera);
// One keyword that every projection shares; false (token pushed back) when the token is none.
bool Parse_Camera_Mods(Camera_Struct* camera);
// A light_source statement from "{" to "}", its keyword current.
Object_Struct* Parse_Light_Source();

// `media`, `interior` and `material` blocks from "{" to "}". A media block goes to the head of the list.
void Parse_Media(Media_Struct** media_list);

struct Fog_Struct;
struct Rainbow_Struct;
struct Skysphere_Struct;
// `fog`, `rainbow` and `sky_sphere` from "{" to "}", the keyword current: a new record each, linked nowhere.
Fog_Struct* Parse_Fog();
Rainbow_Struct* Parse_Rainbow();
Skysphere_Struct* Parse_Skysphere();
void Parse_Interior(Interior_Struct** interior);
void Parse_Material(Material_Struct* material);
