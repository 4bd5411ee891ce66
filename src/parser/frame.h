// The scene record: everything one frame renders. The parser fills it and the end of the frame empties it;
// only the image size, set from the options, outlives that.
#pragma once

struct Frame_Struct
{
    int Image_Width;
    int Image_Height;
    int Output_Width;  // twice the image width for a stereo pair
};

extern Frame_Struct Frame;
