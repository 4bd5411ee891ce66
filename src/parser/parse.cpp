// Building the scene record from the scene file.
#include "parser/parse.h"

#include "foundation/userio.h"
#include "parser/frame.h"

Frame_Struct Frame;

void Parse()
{
    Not_Built_Yet("Reading scene files");
}

void Destroy_Frame()
{
}
