// Shading: the colour of a ray's nearest hit. The textures that apply at the hit are resolved down to
// plain layers; each layer gets its pigment, ambient light and the light of every lamp that reaches the
// point through the shadow test, and the hit spawns refracted and reflected rays. Each nested shading
// level takes its own texture, weight and tested-light lists from the scratch pools of the lighting code,
// so nothing is allocated per hit.
#pragma once

#include "foundation/colour.h"
#include "foundation/objects.h"
#include "foundation/ray.h"
#include "foundation/vector.h"

struct Texture_Struct;
struct Finish_Struct;
struct Interior_Struct;
struct Light_Source_Struct;

// ---- Shading (one hit, its texture list and the texture kinds) ----

// One light's state at the hit being shaded; shared by all layers and textures of that hit.
struct Light_Tested_Struct
{
    int Tested;         // Direction and Light_Colour are known
    int Shadow_Tested;  // the shadow test ran; Light_Colour is the filtered colour
    Vector Direction;   // unit vector from the hit toward the light
    Colour Light_Colour;
};

inline constexpr int MAX_NESTED_TEXTURES = 100;  // patterned textures one inside the other
inline constexpr int MAX_LAYERS = 100;           // layers of one texture

extern Light_Tested_Struct* Light_List;  // the current level's tested lights: globals, then local lights
extern Texture_Struct** Texture_List;    // textures that apply at the current hit
extern double* Weight_List;              // their weights, index for index
extern int Number_Of_Textures_And_Weights;
extern double Total_Depth;  // sum of the hit depths along the current ray tree
extern Texture_Struct* warpNormalTextureList[MAX_NESTED_TEXTURES];
extern int warpNormalTextures;
extern int photonsAlreadyGathered;  // photons found at the current point; -1 when the point changed
extern int backtraceFlag;           // 1 while photons are shot
extern int In_Reflection_Ray;       // 1 while a reflected ray is traced

// Adds the colour of the hit (red, green, blue and transmit) to colour; filter stays as the caller set it.
void Determine_Apparent_Colour(istk_entry* hit, Colour& colour, const Ray_Struct& ray, double weight);
// Fills the current Texture_List and Weight_List; normal_direction > 0 means the ray struck the inner side.
int create_texture_list(istk_entry* hit, double normal_direction);
// The colour of one texture of any kind: lit (shadow_flag 0) or the filter that a shadow ray sees (1).
void do_texture_map(Colour& colour, Texture_Struct* texture, const Vector& point, const Vector& raw_normal,
                    const Ray_Struct& ray, double weight, istk_entry* hit, int shadow_flag);
void average_textures(Colour& colour, Texture_Struct* texture, const Vector& point, const Vector& raw_normal,
                      const Ray_Struct& ray, double weight, istk_entry* hit, int shadow_flag);
// The lit colour of a plain texture and the layers behind it, with its refracted and reflected rays.
void compute_lighted_texture(Colour& colour, Texture_Struct* texture, const Vector& point, const Vector& raw_normal,
                             const Ray_Struct& ray, double weight, istk_entry* hit);

// ---- Surface lighting ----

// Adds one light's diffuse, highlight and iridescence terms to sum; index selects its record in Light_List.
void Diffuse_One_Light(Light_Source_Struct* light, int index, const Vector& eye, const Finish_Struct* finish,
                       const Vector& point, const Ray_Struct& eye_ray, const Vector& layer_normal,
                       const Colour& layer_colour, Colour& sum, double opacity, Object_Struct* object);
void do_diffuse(const Finish_Struct* finish, const Vector& light_direction, const Vector& layer_normal, Colour& sum,
                const Colour& light_colour, const Colour& layer_colour, double opacity);
void do_phong(const Finish_Struct* finish, const Vector& light_direction, const Vector& eye_direction,
              const Vector& layer_normal, Colour& sum, const Colour& light_colour, const Colour& layer_colour);
void do_specular(const Finish_Struct* finish, const Vector& light_direction, const Vector& eye,
                 const Vector& layer_normal, Colour& sum, const Colour& light_colour, const Colour& layer_colour);
void do_irid(const Finish_Struct* finish, const Vector& light_direction, const Vector& layer_normal,
             const Vector& point, Colour& sum);

// ---- Shadows and area lights ----

// Filters red, green and blue of colour by everything between the point and the light.
void block_light_source(Light_Source_Struct* light, double distance, const Ray_Struct& light_ray,
                        const Ray_Struct& eye_ray, const Vector& point, Colour& colour);
// One light position, through the bounding slabs or the object list. The ray and distance are consumed.
void block_point_light(Light_Source_Struct* light, double& distance, Ray_Struct& light_ray, Colour& colour);
void block_point_light_LBuffer(Light_Source_Struct* light, double& distance, Ray_Struct& light_ray, Colour& colour);
// The adaptive test over the grid cell [ua, ub] x [va, vb]; all zero for the whole light.
void block_area_light(Light_Source_Struct* light, double distance, Ray_Struct& light_ray, const Ray_Struct& eye_ray,
                      const Vector& point, Colour& colour, int ua, int va, int ub, int vb, int level);
// The light ray toward the light's current Location, without colour. False when the point lies on the light
// itself (no direction exists); the ray is then not usable.
bool do_light_area_light(Light_Source_Struct* light, double& distance, Ray_Struct& light_ray, const Ray_Struct& eye_ray,
                         const Vector& point);
void filter_shadow_ray(istk_entry* hit, Ray_Struct& light_ray, Colour& colour);
bool do_blocking(istk_entry* hit, Ray_Struct& light_ray, Colour& colour, istack_struct& stack);
void compute_shadow_texture(Colour& colour, Texture_Struct* texture, const Vector& point, const Vector& raw_normal,
                            const Ray_Struct& light_ray, istk_entry* hit);
void do_light_ray_atmosphere(Ray_Struct& light_ray, istk_entry* hit, Colour& colour, int texture_flag);
// do_light and the shadow test; true when nothing of the light arrives.
bool Test_Shadow(Light_Source_Struct* light, double& distance, Ray_Struct& light_ray, const Ray_Struct& eye_ray,
                 const Vector& point, Colour& colour);

// ---- Photons at surfaces (lighting/photons.cpp) ----

extern Colour GFilCol;      // the filter of the layers whose photon is being refracted
extern double previousRad;  // the radius of the gathering that photonsAlreadyGathered counts

// While photons are shot: stores the photon at the hit and sends it on through the layers.
void compute_backtrace_texture(Colour& photon, Texture_Struct* texture, const Vector& point, const Vector& raw_normal,
                               const Ray_Struct& ray, double weight, istk_entry* hit);
// The light that the gathered photons bring to one layer, in sum (cleared first).
void PhotonDiffuse(const Finish_Struct* finish, const Vector& point, const Ray_Struct& ray, const Vector& layer_normal,
                   const Vector& raw_normal, const Colour& layer_colour, Colour& sum, double opacity,
                   const Object_Struct* object);

// ---- Reflection and refraction ----

extern int disp_elem;    // dispersion sample being traced, 1 .. disp_nelems; 0 when none
extern int disp_nelems;  // samples of the dispersed refraction under way

// Sets the reflectivity of a layer (red, green, blue) and scales the layer's weight by it.
void determine_reflectivity(double& weight, Colour& reflectivity, const RGB_Colour& maximum, const RGB_Colour& minimum,
                            int type, double falloff, double cosine, const Ray_Struct& ray,
                            const Interior_Struct* interior);
// Tints the reflectivity toward the layer colour by the finish's metallic reflection.
void Metallic_Reflectivity(Colour& reflectivity, double metallic, double cosine, const Colour& layer_colour);
void Reflect(const Vector& point, const Ray_Struct& ray, const Vector& normal, const Vector& raw_normal, Colour& colour,
             double weight);
// 1 when the ray was totally reflected, else 0.
int Refract(Interior_Struct* interior, const Vector& point, const Ray_Struct& ray, const Vector& top_normal,
            const Vector& raw_normal, Colour& colour, double weight);
// Refract for a photon: it is filtered by GFilCol and split by dispersion.
int BacktraceRefract(Interior_Struct* interior, const Vector& point, const Ray_Struct& ray, const Vector& top_normal,
                     const Vector& raw_normal, Colour& photon, double weight);
void Dispersion_Element_Hue(RGB_Colour& hue, int element, int count);
// The fade of light that travelled distance inside the interior, per channel (red, green, blue).
void Interior_Fade(Colour& colour, const Interior_Struct& interior, double distance);

// ---- Scratch pools of the lighting code (lighting/pools.cpp) ----

// Per-layer scratch record of compute_lighted_texture.
struct ComTexData_Struct
{
    ComTexData_Struct* Previous;  // the record made before it
    ComTexData_Struct* Next;      // the next free record, while it is free
    double Layer_Weights[MAX_LAYERS];
    Vector Layer_Normals[MAX_LAYERS];
    Colour Layer_Reflectivity[MAX_LAYERS];
    float Layer_Exponents[MAX_LAYERS];
};

extern int LightingPoolIndex;  // the current shading level
extern int MaxLightPoolDepth;
extern Light_Tested_Struct** LightListPool;  // per level
extern Texture_Struct*** TextureListPool;
extern double** WeightListPool;

void Initialize_Lighting_Code();
void Reinitialize_Lighting_Code(int count, Texture_Struct*** textures, double** weights);
void Deinitialize_Lighting_Code();
void ResizeLightMallocPools(int depth);
ComTexData_Struct* NewComTexData();
void FreeComTexData(ComTexData_Struct* record);
