// The reader of portable greymaps (plain P2 and binary P5) for image maps and height fields.
#pragma once

struct Image_Struct;

// Up to 255 grey levels become a grey palette; more (plain files only) keep 16 bits for a height field,
// the high byte in the red row and the low byte in the green row. Every failure is fatal.
void Read_PGM_Image(Image_Struct* image, const char* name);
