// Images mapped onto surfaces: the projection of a point onto the image (planar, spherical, cylindrical,
// torus), pixel lookup with or without interpolation, and the five uses of an image: image maps, bump maps,
// material maps, image patterns and the heights of a height field. Also the record's sharing and release.
#pragma once

#include "foundation/colour.h"
#include "foundation/vector.h"
#include "texture/image.h"

struct Pattern_Struct;
struct Pigment_Struct;
struct Tnormal_Struct;
struct Texture_Struct;

// Map_Type codes; every other value maps as planar.
constexpr int MAP_TYPE_PLANAR = 0;
constexpr int MAP_TYPE_SPHERICAL = 1;
constexpr int MAP_TYPE_CYLINDRICAL = 2;
constexpr int MAP_TYPE_TORUS = 5;

// Interpolation_Type codes.
constexpr int INTERPOLATE_NONE = 0;
constexpr int INTERPOLATE_BILINEAR = 2;
constexpr int INTERPOLATE_NORM_DIST = 4;

// A new record with one reference, to be filled by a reader.
Image_Struct* Create_Image();
// One more reference to the same record; null stays null.
Image_Struct* Copy_Image(Image_Struct* image);
// Drops one reference; the last frees the palette, the rows and the record. Null does nothing.
void Destroy_Image(Image_Struct* image);

// Moves the 8-bit rows a reader allocated one by one into one block, which the lookups read faster.
void Pack_Image(Image_Struct* image);

// The pixel coordinates of a point: 0 when it maps onto the pattern's image, 1 when it does not.
int map(const Vector& point, const Pattern_Struct* pattern, double* x, double* y);
// Adds the colour at pixel coordinates into `colour` and reports its palette index (-1 for true colour).
void image_colour_at(const Image_Struct* image, double x, double y, Colour& colour, int* index);

// 1 with the image colour added into the zeroed colour; 0 with transparent white when the point misses.
int image_map(const Vector& point, const Pigment_Struct* pigment, Colour& colour);
// Tilts the normal by the brightness around the mapped point; not normalised. A miss leaves it alone.
void bump_map(const Vector& point, const Tnormal_Struct* tnormal, Vector& normal);
// The texture of the list that the mapped pixel picks; the first one for a point that misses.
Texture_Struct* material_map(const Vector& point, const Texture_Struct* texture);
// The grey value, palette index or alpha of the mapped pixel, in [0, 1]; 0 for a point that misses.
double image_pattern(const Vector& point, const Pattern_Struct* pattern);

// The height of pixel (x, y), 0 to 65535.
int image_height_at(const Image_Struct* image, int x, int y);
// True when no pixel can let light through.
bool is_image_opaque(const Image_Struct* image);
