// The atmosphere: the background of rays that leave the scene. Fog, rainbows, the sky sphere and scene
// media are not built yet; a scene that has them stops with a message.
#include "render/atmosph.h"

#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/frame.h"
#include "render/radiosit.h"
#include "render/render.h"

void Initialize_Atmosphere_Code() {}

void Deinitialize_Atmosphere_Code() {}

void Do_Infinite_Atmosphere(const Ray_Struct&, Colour& colour)
{
    // With an alpha channel the background of the picture is see-through; reflections still show it.
    if ((opts.Options & OUTPUT_ALPHA_FLAG) != 0 && In_Reflection_Ray == 0 && Radiosity_Trace_Level <= 1) {
        colour = Colour(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    colour = Frame.Background_Colour;
    colour[pFILTER] = 0.0f;
    colour[pTRANSM] = 1.0f;
    if (Frame.Skysphere != nullptr)
        Not_Built_Yet("Sky spheres");
}

void Do_Finite_Atmosphere(const Ray_Struct&, istk_entry*, Colour&, int light_ray)
{
    if (light_ray == 0 && Frame.Rainbow != nullptr)
        Not_Built_Yet("Rainbows");
    if (Frame.Atmosphere != nullptr)
        Not_Built_Yet("Atmospheric media");
    if (Frame.Fog != nullptr)
        Not_Built_Yet("Fog");
}
