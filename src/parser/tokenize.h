// The tokenizer of the scene language: it turns the scene file, its include files, macro bodies and data
// files into one stream of typed tokens in the global `Token`. Directives are carried out on the way, so
// the parsers never see conditionals, loops, macro calls or include files.
#pragma once

#include <cstddef>
#include <cstdint>

class qvx_ostream_class;
struct Sym_Table_Entry;
struct Qvx_Array_Struct;

// Token ids. Every row of the reserved-word table has its id here, named by this rule:
//   - a keyword: its text upper-cased plus _TOKEN (SPHERE_TOKEN); a keyword with two spellings is named by
//     the first one (COLOR_MAP_TOKEN stands for color_map and colour_map, FADE_COLOUR_TOKEN for
//     fade_colour and fade_color);
//   - a token class: a short upper-case name plus _TOKEN: FLOAT_ID_TOKEN "float identifier",
//     FLOAT_CONST_TOKEN "float constant", FLOAT_FUNCT_TOKEN "float function", VECTOR_ID_TOKEN,
//     VECTOR_FUNCT_TOKEN, COLOUR_KEY_TOKEN "color keyword", COLOUR_ID_TOKEN, IDENTIFIER_TOKEN "undeclared
//     identifier", STRING_LITERAL_TOKEN, END_OF_FILE_TOKEN, UNFINISHED_MACRO_TOKEN, EMPTY_ARRAY_TOKEN,
//     UV_ID_TOKEN, VECTOR_4D_ID_TOKEN, FUNCT_ID_TOKEN, VECTFUNCT_ID_TOKEN, TNORMAL_ID_TOKEN "normal
//     identifier", SKYSPHERE_ID_TOKEN and the other *_ID_TOKEN of the identifier kinds;
//   - an operator: its name: LEFT_PAREN_TOKEN, RIGHT_PAREN_TOKEN, LEFT_CURLY_TOKEN, LEFT_SQUARE_TOKEN,
//     LEFT_ANGLE_TOKEN, COMMA_TOKEN, PLUS_TOKEN, DASH_TOKEN, STAR_TOKEN, SLASH_TOKEN, EQUALS_TOKEN,
//     HASH_TOKEN, SEMI_COLON_TOKEN, REL_GE_TOKEN ">=", REL_LE_TOKEN "<=", REL_NE_TOKEN "!=", PERIOD_TOKEN ...
// Ids 0 to 63 have the category FLOAT_FUNCT_TOKEN, 64 to 76 VECTOR_FUNCT_TOKEN, 77 to 88 COLOUR_KEY_TOKEN;
// every other id is its own category, except `sqr`, a float function whose id lies outside the range
// (all ids of the range are taken). Always take the category from `Token.Token_Category`.
enum Token_Id : int
{
    ABS_TOKEN = 0,
    ATAN_TOKEN = 1,
    ATAN2_TOKEN = 2,
    CEIL_TOKEN = 3,
    CLOCK_ON_TOKEN = 4,
    CLOCK_TOKEN = 5,
    COS_TOKEN = 6,
    DEGREES_TOKEN = 7,
    DIV_TOKEN = 8,
    EXP_TOKEN = 9,
    FLOAT_ID_TOKEN = 10,
    FLOAT_CONST_TOKEN = 11,
    FLOOR_TOKEN = 12,
    FINAL_CLOCK_TOKEN = 13,
    FINAL_FRAME_TOKEN = 14,
    FRAME_NUMBER_TOKEN = 15,
    IMAGE_WIDTH_TOKEN = 16,
    IMAGE_HEIGHT_TOKEN = 17,
    INITIAL_FRAME_TOKEN = 18,
    INITIAL_CLOCK_TOKEN = 19,
    INSIDE_TOKEN = 20,
    INT_TOKEN = 21,
    LN_TOKEN = 22,
    LOG_TOKEN = 23,
    MAX_TOKEN = 24,
    MIN_TOKEN = 25,
    MOD_TOKEN = 26,
    PI_TOKEN = 27,
    POW_TOKEN = 28,
    RADIANS_TOKEN = 29,
    SELECT_TOKEN = 30,
    SIN_TOKEN = 31,
    SQRT_TOKEN = 32,
    VDOT_TOKEN = 33,
    VLENGTH_TOKEN = 34,
    VERSION_TOKEN = 35,
    ON_TOKEN = 36,
    OFF_TOKEN = 37,
    TRUE_TOKEN = 38,
    FALSE_TOKEN = 39,
    YES_TOKEN = 40,
    NO_TOKEN = 41,
    ACOS_TOKEN = 42,
    ASIN_TOKEN = 43,
    TAN_TOKEN = 44,
    ASC_TOKEN = 45,
    STRLEN_TOKEN = 46,
    VAL_TOKEN = 47,
    FILE_EXISTS_TOKEN = 48,
    STRCMP_TOKEN = 49,
    SEED_TOKEN = 50,
    RAND_TOKEN = 51,
    CLOCK_DELTA_TOKEN = 52,
    DIMENSIONS_TOKEN = 53,
    DIMENSION_SIZE_TOKEN = 54,
    DEFINED_TOKEN = 55,
    COSH_TOKEN = 56,
    SINH_TOKEN = 57,
    TANH_TOKEN = 58,
    ATANH_TOKEN = 59,
    ACOSH_TOKEN = 60,
    ASINH_TOKEN = 61,
    SUM_TOKEN = 62,
    PROD_TOKEN = 63,
    FLOAT_FUNCT_TOKEN = 64,
    VAXIS_ROTATE_TOKEN = 65,
    VCROSS_TOKEN = 66,
    VECTOR_ID_TOKEN = 67,
    VNORMALIZE_TOKEN = 68,
    VROTATE_TOKEN = 69,
    VTURBULENCE_TOKEN = 70,
    X_TOKEN = 71,
    Y_TOKEN = 72,
    Z_TOKEN = 73,
    TRACE_TOKEN = 74,
    MIN_EXTENT_TOKEN = 75,
    MAX_EXTENT_TOKEN = 76,
    VECTOR_FUNCT_TOKEN = 77,
    ALPHA_TOKEN = 78,
    BLUE_TOKEN = 79,
    FILTER_TOKEN = 80,
    TRANSMIT_TOKEN = 81,
    GRAY_TOKEN = 82,
    GREEN_TOKEN = 83,
    RED_TOKEN = 84,
    RGBF_TOKEN = 85,
    RGBFT_TOKEN = 86,
    RGBT_TOKEN = 87,
    RGB_TOKEN = 88,
    COLOUR_KEY_TOKEN = 89,
    COLOR_TOKEN = 91,
    COLOUR_ID_TOKEN = 92,
    AA_THRESHOLD_TOKEN = 93,
    AA_LEVEL_TOKEN = 94,
    ABSORPTION_TOKEN = 95,
    ACCURACY_TOKEN = 96,
    ADAPTIVE_TOKEN = 97,
    ADC_BAILOUT_TOKEN = 98,
    AGATE_TOKEN = 99,
    AGATE_TURB_TOKEN = 100,
    AMPERSAND_TOKEN = 101,
    ALL_INTERSECTIONS_TOKEN = 102,
    AT_TOKEN = 103,
    BACK_QUOTE_TOKEN = 104,
    BACK_SLASH_TOKEN = 105,
    BAR_TOKEN = 106,
    ALL_TOKEN = 107,
    ALWAYS_SAMPLE_TOKEN = 108,
    ALTITUDE_TOKEN = 109,
    AMBIENT_LIGHT_TOKEN = 110,
    AMBIENT_TOKEN = 111,
    ANGLE_TOKEN = 112,
    APERTURE_TOKEN = 113,
    APPEND_TOKEN = 114,
    ARC_ANGLE_TOKEN = 115,
    AREA_LIGHT_TOKEN = 116,
    CAMERA_ID_TOKEN = 117,
    ARRAY_TOKEN = 118,
    ASCII_TOKEN = 119,
    ASSUMED_GAMMA_TOKEN = 120,
    AVERAGE_TOKEN = 121,
    COLON_TOKEN = 122,
    COLOUR_MAP_ID_TOKEN = 124,
    COLOR_MAP_TOKEN = 125,
    COMMA_TOKEN = 126,
    BACKGROUND_TOKEN = 127,
    BEZIER_SPLINE_TOKEN = 128,
    BICUBIC_PATCH_TOKEN = 129,
    BLACK_HOLE_TOKEN = 130,
    BLOB_TOKEN = 131,
    BLUR_SAMPLES_TOKEN = 132,
    DASH_TOKEN = 133,
    BOUNDED_BY_TOKEN = 134,
    BOXED_TOKEN = 135,
    BOX_TOKEN = 136,
    BOZO_TOKEN = 137,
    BREAK_TOKEN = 138,
    BRICK_SIZE_TOKEN = 139,
    BRICK_TOKEN = 140,
    BRIGHTNESS_TOKEN = 141,
    DOLLAR_TOKEN = 142,
    END_OF_FILE_TOKEN = 143,
    EQUALS_TOKEN = 144,
    EXCLAMATION_TOKEN = 145,
    BRILLIANCE_TOKEN = 146,
    BUMPS_TOKEN = 147,
    FINISH_ID_TOKEN = 148,
    BUMP_MAP_TOKEN = 149,
    BUMP_SIZE_TOKEN = 150,
    B_SPLINE_TOKEN = 151,
    CAMERA_TOKEN = 152,
    CASE_TOKEN = 153,
    CAUSTICS_TOKEN = 154,
    CELLS_TOKEN = 155,
    CHARSET_TOKEN = 156,
    HASH_TOKEN = 157,
    HAT_TOKEN = 158,
    CHECKER_TOKEN = 159,
    CHR_TOKEN = 160,
    IDENTIFIER_TOKEN = 161,
    CIRCULAR_TOKEN = 162,
    CLIPPED_BY_TOKEN = 163,
    COMPONENT_TOKEN = 164,
    COMPOSITE_TOKEN = 165,
    CONCAT_TOKEN = 166,
    CONE_TOKEN = 167,
    CONFIDENCE_TOKEN = 168,
    CONIC_SWEEP_TOKEN = 169,
    CONTAINED_BY_TOKEN = 170,
    LEFT_ANGLE_TOKEN = 171,
    LEFT_CURLY_TOKEN = 172,
    LEFT_PAREN_TOKEN = 173,
    LEFT_SQUARE_TOKEN = 174,
    CONTROL0_TOKEN = 175,
    CONTROL1_TOKEN = 176,
    COORDS_TOKEN = 177,
    COUNT_TOKEN = 178,
    CRACKLE_TOKEN = 179,
    CRAND_TOKEN = 180,
    CROSS_EYED_TOKEN = 181,
    CUBE_TOKEN = 182,
    CUBIC_SPLINE_TOKEN = 183,
    CUBIC_TOKEN = 184,
    CUBIC_WAVE_TOKEN = 185,
    CYLINDER_TOKEN = 186,
    CYLINDRICAL_TOKEN = 187,
    DEBUG_TOKEN = 188,
    DECLARE_TOKEN = 189,
    OBJECT_ID_TOKEN = 190,
    DEFAULT_TOKEN = 191,
    DENSITY_FILE_TOKEN = 192,
    DENSITY_MAP_TOKEN = 193,
    DENSITY_TOKEN = 194,
    DENTS_TOKEN = 195,
    PERCENT_TOKEN = 196,
    DF3_TOKEN = 197,
    DIFFERENCE_TOKEN = 198,
    DIFFUSE_TOKEN = 199,
    PIGMENT_ID_TOKEN = 200,
    DIRECTION_TOKEN = 201,
    DISC_TOKEN = 202,
    PLUS_TOKEN = 203,
    DISPERSION_TOKEN = 204,
    DISPERSION_SAMPLES_TOKEN = 205,
    DISTANCE_MAXIMUM_TOKEN = 206,
    DISTANCE_TOKEN = 207,
    DIST_EXP_TOKEN = 208,
    QUESTION_TOKEN = 209,
    QUICK_COLOR_TOKEN = 211,
    DOUBLE_ILLUMINATE_TOKEN = 212,
    ECCENTRICITY_TOKEN = 213,
    ELSE_TOKEN = 214,
    EMISSION_TOKEN = 215,
    END_TOKEN = 216,
    RIGHT_ANGLE_TOKEN = 217,
    RIGHT_CURLY_TOKEN = 218,
    RIGHT_PAREN_TOKEN = 219,
    RIGHT_SQUARE_TOKEN = 220,
    ERROR_BOUND_TOKEN = 221,
    ERROR_TOKEN = 222,
    EVALUATE_TOKEN = 223,
    EXPONENT_TOKEN = 224,
    EXTERIOR_TOKEN = 225,
    SEMI_COLON_TOKEN = 226,
    SINGLE_QUOTE_TOKEN = 227,
    EXTINCTION_TOKEN = 228,
    SLASH_TOKEN = 229,
    FACETS_TOKEN = 230,
    FACE_INDICES_TOKEN = 231,
    FADE_DISTANCE_TOKEN = 232,
    FADE_POWER_TOKEN = 233,
    FALLOFF_ANGLE_TOKEN = 234,
    FALLOFF_TOKEN = 235,
    STAR_TOKEN = 236,
    STRING_LITERAL_TOKEN = 237,
    FCLOSE_TOKEN = 238,
    TEXTURE_ID_TOKEN = 239,
    SHADOWLESS_TOKEN = 240,
    FINISH_TOKEN = 241,
    FISHEYE_TOKEN = 242,
    FLATNESS_TOKEN = 243,
    FLIP_TOKEN = 244,
    FOCAL_POINT_TOKEN = 245,
    TILDE_TOKEN = 246,
    FOG_ALT_TOKEN = 247,
    FOG_OFFSET_TOKEN = 248,
    TNORMAL_ID_TOKEN = 249,
    FOG_TOKEN = 250,
    FOG_TYPE_TOKEN = 251,
    TRANSFORM_ID_TOKEN = 252,
    FOPEN_TOKEN = 253,
    FORM_TOKEN = 254,
    FREQUENCY_TOKEN = 255,
    FRESNEL_TOKEN = 256,
    FUNCTION_TOKEN = 257,
    GIF_TOKEN = 258,
    GLOBAL_SETTINGS_TOKEN = 259,
    USE_COLOR_TOKEN = 261,
    GRADIENT_TOKEN = 262,
    GRANITE_TOKEN = 263,
    GRAY_THRESHOLD_TOKEN = 264,
    HEIGHT_FIELD_TOKEN = 265,
    HEXAGON_TOKEN = 266,
    HF_GRAY_16_TOKEN = 267,
    HIERARCHY_TOKEN = 268,
    HOLLOW_TOKEN = 269,
    HYPERCOMPLEX_TOKEN = 270,
    INTERIOR_TEXTURE_TOKEN = 271,
    IFDEF_TOKEN = 272,
    IFF_TOKEN = 273,
    IFNDEF_TOKEN = 274,
    IF_TOKEN = 275,
    IMAGE_MAP_TOKEN = 276,
    IMAGE_PATTERN_TOKEN = 277,
    INCLUDE_TOKEN = 278,
    INSIDE_VECTOR_TOKEN = 279,
    INTERIOR_TOKEN = 280,
    INTERPOLATE_TOKEN = 281,
    INTERSECTION_TOKEN = 282,
    INTERVALS_TOKEN = 283,
    REL_GE_TOKEN = 284,
    REL_LE_TOKEN = 285,
    REL_NE_TOKEN = 286,
    INVERSE_TOKEN = 287,
    IOR_TOKEN = 288,
    IRID_TOKEN = 289,
    IRID_WAVELENGTH_TOKEN = 290,
    ISOSURFACE_TOKEN = 291,
    JITTER_TOKEN = 292,
    JULIA_TOKEN = 293,
    JULIA_FRACTAL_TOKEN = 294,
    JPEG_TOKEN = 295,
    LAMBDA_TOKEN = 296,
    LATHE_TOKEN = 297,
    LEOPARD_TOKEN = 298,
    LIGHT_GROUP_TOKEN = 299,
    LIGHT_SOURCE_TOKEN = 300,
    LINEAR_SPLINE_TOKEN = 301,
    LINEAR_SWEEP_TOKEN = 302,
    LOAD_FILE_TOKEN = 303,
    LOCAL_TOKEN = 304,
    LOCATION_TOKEN = 305,
    LOOKS_LIKE_TOKEN = 306,
    LOOK_AT_TOKEN = 307,
    LOW_ERROR_FACTOR_TOKEN = 308,
    MACRO_TOKEN = 309,
    MAGNET_TOKEN = 310,
    MAJOR_RADIUS_TOKEN = 311,
    MANDEL_TOKEN = 312,
    MAP_TYPE_TOKEN = 313,
    MARBLE_TOKEN = 314,
    MATERIAL_MAP_TOKEN = 315,
    MATERIAL_TOKEN = 316,
    MATRIX_TOKEN = 317,
    MAX_GRADIENT_TOKEN = 318,
    MAX_INTERSECTIONS_TOKEN = 319,
    MAX_ITERATION_TOKEN = 320,
    MAX_SAMPLE_TOKEN = 321,
    MAX_TRACE_LEVEL_TOKEN = 322,
    MAX_TRACE_TOKEN = 323,
    MEDIA_ATTENUATION_TOKEN = 324,
    MEDIA_INTERACTION_TOKEN = 325,
    MEDIA_TOKEN = 326,
    MERGE_TOKEN = 327,
    MESH2_TOKEN = 328,
    MESH_TOKEN = 329,
    PIGMENT_MAP_ID_TOKEN = 330,
    NORMAL_MAP_ID_TOKEN = 331,
    SLOPE_MAP_ID_TOKEN = 332,
    TEXTURE_MAP_ID_TOKEN = 333,
    METALLIC_TOKEN = 334,
    METHOD_TOKEN = 335,
    METRIC_TOKEN = 336,
    MINIMUM_REUSE_TOKEN = 337,
    MORTAR_TOKEN = 338,
    RAINBOW_ID_TOKEN = 339,
    FOG_ID_TOKEN = 340,
    SKYSPHERE_ID_TOKEN = 341,
    NATURAL_SPLINE_TOKEN = 342,
    FADE_COLOUR_TOKEN = 343,
    NEAREST_COUNT_TOKEN = 345,
    NORMAL_INDICES_TOKEN = 346,
    NORMAL_MAP_TOKEN = 347,
    NORMAL_VECTORS_TOKEN = 348,
    NO_IMAGE_TOKEN = 349,
    NO_REFLECTION_TOKEN = 350,
    NO_SHADOW_TOKEN = 351,
    NUMBER_OF_WAVES_TOKEN = 352,
    OBJECT_TOKEN = 353,
    OCTAVES_TOKEN = 354,
    OFFSET_TOKEN = 355,
    OMEGA_TOKEN = 356,
    OMNIMAX_TOKEN = 357,
    ONCE_TOKEN = 358,
    ONION_TOKEN = 359,
    OPEN_TOKEN = 360,
    ORIENTATION_TOKEN = 361,
    ORIENT_TOKEN = 362,
    ORTHOGRAPHIC_TOKEN = 363,
    PANORAMIC_TOKEN = 364,
    PARALLEL_TOKEN = 365,
    PARAMETRIC_TOKEN = 366,
    PATTERN_TOKEN = 367,
    PERSPECTIVE_TOKEN = 368,
    PGM_TOKEN = 369,
    PHASE_TOKEN = 370,
    PHONG_SIZE_TOKEN = 371,
    PHONG_TOKEN = 372,
    PIGMENT_MAP_TOKEN = 373,
    PIGMENT_TOKEN = 374,
    STRING_ID_TOKEN = 375,
    PLANAR_TOKEN = 376,
    PLANE_TOKEN = 377,
    PNG_TOKEN = 378,
    POINT_AT_TOKEN = 379,
    POLYGON_TOKEN = 380,
    POLY_TOKEN = 381,
    POLY_WAVE_TOKEN = 382,
    POT_TOKEN = 383,
    PPM_TOKEN = 384,
    PRECISION_TOKEN = 385,
    PRECOMPUTE_TOKEN = 386,
    PRETRACE_START_TOKEN = 387,
    PRETRACE_END_TOKEN = 388,
    PRISM_TOKEN = 389,
    PROJECTED_THROUGH_TOKEN = 390,
    PWR_TOKEN = 391,
    QUADRATIC_SPLINE_TOKEN = 392,
    QUADRIC_TOKEN = 393,
    QUARTIC_TOKEN = 394,
    QUATERNION_TOKEN = 395,
    QUILTED_TOKEN = 396,
    RADIAL_TOKEN = 397,
    RADIOSITY_TOKEN = 398,
    RADIUS_TOKEN = 399,
    PERIOD_TOKEN = 400,
    RAINBOW_TOKEN = 401,
    RAMP_WAVE_TOKEN = 402,
    RANGE_TOKEN = 403,
    RATIO_TOKEN = 404,
    READ_TOKEN = 405,
    RECIPROCAL_TOKEN = 406,
    RECURSION_LIMIT_TOKEN = 407,
    REFLECTION_EXPONENT_TOKEN = 408,
    REFLECTION_TOKEN = 409,
    REFRACTION_TOKEN = 410,
    RENDER_TOKEN = 411,
    REPEAT_TOKEN = 412,
    RIGHT_TOKEN = 413,
    RIPPLES_TOKEN = 414,
    MEDIA_ID_TOKEN = 415,
    DENSITY_ID_TOKEN = 416,
    ROTATE_TOKEN = 417,
    ROUGHNESS_TOKEN = 418,
    SAMPLES_TOKEN = 419,
    SAVE_FILE_TOKEN = 420,
    SCALE_TOKEN = 421,
    SCALLOP_WAVE_TOKEN = 422,
    SCATTERING_TOKEN = 423,
    SCREEN_WIDTH_TOKEN = 424,
    SINE_WAVE_TOKEN = 425,
    INTERIOR_ID_TOKEN = 426,
    SIZE_TOKEN = 427,
    SKY_SPHERE_TOKEN = 428,
    SKY_TOKEN = 429,
    SLICE_TOKEN = 430,
    MACRO_ID_TOKEN = 431,
    UNFINISHED_MACRO_TOKEN = 432,
    PARAMETER_ID_TOKEN = 433,
    SLOPE_MAP_TOKEN = 434,
    ARRAY_ID_TOKEN = 435,
    EMPTY_ARRAY_TOKEN = 436,
    FILE_ID_TOKEN = 437,
    SLOPE_TOKEN = 438,
    SMOOTH_TOKEN = 439,
    SMOOTH_TRIANGLE_TOKEN = 440,
    SOLID_TOKEN = 441,
    SOR_TOKEN = 442,
    SPECULAR_TOKEN = 443,
    SPHERE_SWEEP_TOKEN = 444,
    SPHERE_TOKEN = 445,
    SPHERICAL_TOKEN = 446,
    SPIRAL1_TOKEN = 447,
    SPIRAL2_TOKEN = 448,
    SPLINE_TOKEN = 449,
    DENSITY_MAP_ID_TOKEN = 450,
    SPOTLIGHT_TOKEN = 451,
    SPOTTED_TOKEN = 452,
    SQR_TOKEN = 453,
    STATISTICS_TOKEN = 454,
    MATERIAL_ID_TOKEN = 455,
    UV_ID_TOKEN = 456,
    VECTOR_4D_ID_TOKEN = 457,
    STEREO_BASE_TOKEN = 458,
    STRENGTH_TOKEN = 459,
    STRLWR_TOKEN = 460,
    STRUPR_TOKEN = 461,
    STR_TOKEN = 462,
    STURM_TOKEN = 463,
    SUBSTR_TOKEN = 464,
    SUPERELLIPSOID_TOKEN = 465,
    SWITCH_TOKEN = 466,
    SYS_TOKEN = 467,
    TEXTURE_LIST_TOKEN = 468,
    TEXTURE_MAP_TOKEN = 469,
    TEXTURE_TOKEN = 470,
    TEXT_TOKEN = 471,
    TGA_TOKEN = 472,
    THICKNESS_TOKEN = 473,
    THRESHOLD_TOKEN = 474,
    TIFF_TOKEN = 475,
    TIGHTNESS_TOKEN = 476,
    TILE2_TOKEN = 477,
    TILES_TOKEN = 478,
    NORMAL_TOKEN = 479,
    TOLERANCE_TOKEN = 480,
    TOROIDAL_TOKEN = 481,
    TORUS_TOKEN = 482,
    TRANSFORM_TOKEN = 483,
    TRANSLATE_TOKEN = 484,
    TRIANGLE_TOKEN = 485,
    TRIANGLE_WAVE_TOKEN = 486,
    TTF_TOKEN = 487,
    TURBULENCE_TOKEN = 488,
    TURB_DEPTH_TOKEN = 489,
    TYPE_TOKEN = 490,
    FUNCT_ID_TOKEN = 491,
    VECTFUNCT_ID_TOKEN = 492,
    T_TOKEN = 493,
    ULTRA_WIDE_ANGLE_TOKEN = 494,
    UNDEF_TOKEN = 495,
    UNION_TOKEN = 496,
    UP_TOKEN = 497,
    USE_ALPHA_TOKEN = 498,
    USE_INDEX_TOKEN = 499,
    UTF8_TOKEN = 500,
    UV_INDICES_TOKEN = 501,
    UV_MAPPING_TOKEN = 502,
    UV_VECTORS_TOKEN = 503,
    U_STEPS_TOKEN = 504,
    U_TOKEN = 505,
    VARIANCE_TOKEN = 506,
    VERTEX_VECTORS_TOKEN = 507,
    SPLINE_ID_TOKEN = 508,
    VSTR_TOKEN = 509,
    V_STEPS_TOKEN = 510,
    V_TOKEN = 511,
    WARNING_TOKEN = 512,
    WARP_TOKEN = 513,
    WATER_LEVEL_TOKEN = 514,
    WAVES_TOKEN = 515,
    WHILE_TOKEN = 516,
    WIDTH_TOKEN = 517,
    WINDOW_DISTANCE_TOKEN = 518,
    WOOD_TOKEN = 519,
    WRINKLES_TOKEN = 520,
    WRITE_TOKEN = 521,
    PHOTONS_TOKEN = 522,
    STEPS_TOKEN = 523,
    PASS_THROUGH_TOKEN = 524,
    COLLECT_TOKEN = 525,
    AUTOSTOP_TOKEN = 526,
    GATHER_TOKEN = 527,
    SPLIT_UNION_TOKEN = 528,
    EXPAND_THRESHOLDS_TOKEN = 529,
    SPACING_TOKEN = 530,
    TARGET_TOKEN = 531,
    CONSERVE_ENERGY_TOKEN = 532,
    CUTAWAY_TEXTURES_TOKEN = 533,
    PIGMENT_PATTERN_TOKEN = 534,
    NO_BUMP_SCALE_TOKEN = 535,
    GLOBAL_LIGHTS_TOKEN = 536,
    INTERNAL_TOKEN = 537,
    NOISE_GENERATOR_TOKEN = 538,
};

constexpr int TOKEN_COUNT = 539;  // ids run from 0 to TOKEN_COUNT - 1; 90, 123, 210, 260 and 344 are unused

// The category names of the expression parser.
constexpr int TOKEN_FLOAT_FUNCTION = FLOAT_FUNCT_TOKEN;
constexpr int TOKEN_VECTOR_FUNCTION = VECTOR_FUNCT_TOKEN;
constexpr int TOKEN_COLOR_KEYWORD = COLOUR_KEY_TOKEN;

extern int Conversion_Util_Table[TOKEN_COUNT];  // the category of each id

// One row of the reserved-word table: keywords first, in table order, then the token classes and the
// operators, whose texts are what messages print for them.
struct Reserved_Word_Struct
{
    int Token_Number;
    const char* Token_Name;
};

constexpr int RESERVED_WORD_COUNT = 539;
extern const Reserved_Word_Struct Reserved_Words[RESERVED_WORD_COUNT];

// The text of an id for messages: the first row with that id, or "" when there is none.
const char* Get_Token_String(int id);

// The current token. Texts stay valid until the next Get_Token; file names until the parse ends.
struct Token_Struct
{
    int Token_Category;
    int Token_Id;
    int Line_Number;  // 0-based; messages print it plus one
    int Symbol_Table_Index;
    const char* Token_String;
    double Token_Float;
    int Pushed_Back;
    int End_Of_File;
    const char* File_Name;
    void* Data;       // an identifier's value (after subscripts, the element's); null for other tokens
    int* Type_Ptr;    // the identifier's type code (the array's element type for an element)
    void** Data_Ptr;  // the identifier's data slot (the element's slot for an element)
    char Is_Array_Element;

    // What keeps an identifier token valid while it is current or pushed back: the token holds one
    // reference to its entry and, for an element, to its array. A pushed-back identifier is resolved again
    // through these when it is delivered a second time, so a value replaced in between is never read.
    Sym_Table_Entry* Entry;
    Qvx_Array_Struct* Array;  // for an element: the array that holds it
    size_t Element_Index;     // for an element: its index in `Array->Elements`
    size_t Token_String_Length;
};

extern Token_Struct Token;

// A file's bytes, read once into memory when the file is opened. Shared by the include level that reads
// it and every macro defined in it, so that a macro body is read from exactly the text that defined it.
// The bytes are followed by one line feed (so every file ends with a line break) and a NUL.
struct Source_Text
{
    const char* Name;  // lives until the parse ends
    char* Bytes;
    size_t Size;  // bytes including the added line feed, not the NUL
    int References;
};

// Reads a whole stream (a file, or standard input) into a new text with one reference; null when the
// stream fails.
class qvx_istream_class;
Source_Text* Read_Source_Text(qvx_istream_class* stream, const char* name);
void Acquire_Source_Text(Source_Text* text);
void Release_Source_Text(Source_Text* text);  // null allowed; frees the text with its last reference

// One open text file of the scene language: an include level, or a data file of #fopen.
struct Data_File_Struct
{
    Source_Text* In_File;         // null for a file opened only for writing
    qvx_ostream_class* Out_File;  // the stream #write writes; null otherwise
    int Line_Number;              // 0-based current line
    int Read_Mode;                // a #fopen ... read file: its end is End of File, not a return
    const char* File_Name;        // lives until the parse ends (Intern_File_Name)
    int Stereo_Version;           // 0 unless `#version unofficial` set it in this file
    size_t Position;              // the next byte of In_File to read
    int References;               // for data files: the file identifier holds one
};

// Opens a file for reading into `file` (In_File, File_Name, Position 0, Line_Number 0, Stereo_Version 0),
// found by Locate_File with the file type; the name "stdin" reads standard input. False when it cannot be
// opened; `file` is then left without input.
bool Open_Source_File(Data_File_Struct& file, const char* name, unsigned int file_type);
// Gives up the input of `file` (the echo ring keeps what it still needs) and clears In_File.
void Close_Source_File(Data_File_Struct& file);

// A name kept until the parse ends, for Token.File_Name and Data_File_Struct::File_Name.
const char* Intern_File_Name(const char* name);

constexpr int MAX_INCLUDE_FILES = 32;
extern Data_File_Struct Include_Files[MAX_INCLUDE_FILES];
extern int Include_File_Index;
extern Data_File_Struct* Data_File;  // the file being read: an include level, or a #read file for one value

// Steering switches set by the declaration code: with Ok_To_Declare a macro identifier is called at once
// and "#" starts a directive; with LValue_Ok an empty array element may be named (an assignment target).
extern short Ok_To_Declare;
extern short LValue_Ok;

// Set by the directive handler.
extern int Skipping;
extern int Inside_Ifdef;
extern int Inside_MacroDef;

void pre_init_tokenizer();
void Initialize_Tokenizer();
void Terminate_Tokenizer();  // accepts a tokenizer never started or already shut

void Get_Token();
void Unget_Token();
// With a "<" just read from the text: a vector literal of two to five plain numbers, each with at most one
// sign, separated by commas and closed by ">", is read straight from the text as its tokens would be (the
// ">" becomes the current token) into `values`, with true. When the text holds anything else (a name, an
// operator, a comment, a directive) nothing is read and the answer is false.
bool Read_Plain_Vector_Literal(double* values, int* count);
// The same literal with its "<" still to be read from the text, after blanks and line breaks; false, with
// nothing read, also when a token is pushed back. When the token after the ">" is a single character
// such as "," or "}", that is read too and becomes the current token, and `next_read` is set.
bool Read_Plain_Vector(double* values, int* count, bool& next_read);
void Write_Token(int id);

// The scene position shown with errors and warnings while a scene is parsed. Neither reads its argument.
void Where_Error(const char* argument);
void Where_Warning(const char* argument);

// Directives: the scene loop hands a bare `declare`, `include` or `version` over with after_hash 0.
void Parse_Directive(int after_hash);
void IncludeHeader(const char* name);  // the header file of the options, before the scene
void need_RidaruVER(int version);      // stereo features need `#version unofficial ridaruver`
// Calls the macro that the current token names (a macro identifier) and starts its body.
void Invoke_Macro();
// "(" name ")" after #ifdef and #ifndef, and the `defined` function: whether the name has a value.
bool Parse_Ifdef_Param();

// The echo of the last lines read, shown with a fatal error: how many lines, and how many characters
// each line holds. Set at the start of a run.
extern int Num_Echo_Lines;
extern int Echo_Line_Length;

int Get_Include_File_Depth();
Data_File_Struct* Get_Include_File_Array();

// Tokens read by this parse, the progress counter excluded; a caller that must know whether a value was
// a single token compares two readings.
uint64_t Tokens_Read();
