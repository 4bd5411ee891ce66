// The photon settings of the scene; shooting and gathering come with the photon maps.
#include "render/photons.h"

#include "foundation/userio.h"

Photon_Options_Struct photonOptions;

void BuildPhotonMaps()
{
    Not_Built_Yet("Photon mapping");
}
