// The fatal errors of the interior stack, kept out of line so that the inline operations stay small.
#include "foundation/ray.h"

#include "foundation/userio.h"

void Containing_Index_Error()
{
    Error("Containing index too high.");
}

void Too_Many_Enters_Error()
{
    Error("Too many nested refracting objects.");
}

void Too_Many_Exits_Error()
{
    Error("Too many exits from refractions.");
}
