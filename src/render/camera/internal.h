// What the camera's files share: the focal-blur set-up of a frame and its release.
#pragma once

struct Camera_Struct;

// Builds the lens grid and the variance thresholds for the camera's Blur_Samples.
void Initialize_Focal_Blur(const Camera_Struct& camera);
void Deinitialize_Focal_Blur();
