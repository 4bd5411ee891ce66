// Stereo tracing: a left-eye and a right-eye image side by side in one output image, with a cache that
// reuses work between the two eyes.
#pragma once

// After parsing: switches stereo tracing off for a camera without a stereo base.
void Enable_Stereo_If_Needed();
