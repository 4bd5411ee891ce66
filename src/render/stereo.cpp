// Stereo tracing.
#include "render/stereo.h"

#include <cmath>

#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/frame.h"
#include "render/camera.h"

namespace {

constexpr double NO_STEREO_BASE = 1e-10;  // a smaller base is a mono camera

}  // namespace

void Enable_Stereo_If_Needed()
{
    const Camera_Struct* camera = Frame.Camera;
    if (camera == nullptr || std::fabs(camera->Stereo_Base) <= NO_STEREO_BASE) {
        opts.Stereo_Cache = 0;
        opts.Stereo_Trace = 0;
        return;
    }
    Not_Built_Yet("Stereo pairs");
}
