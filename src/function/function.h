// Where the scene language meets the function machine: the forms in which a function is written (a
// declared function, an inline function of a shape or pattern), compiled and registered; and the
// Function_ID cells that identifiers, shapes and patterns keep.
#pragma once

#include "function/fnqvxfpu.h"

// After the keyword `function`: an optional parameter list and a body in braces. `token_type` gets the
// identifier kind (float or vector function); `name` may be null.
Function_ID* Parse_DeclareFunction(int* token_type, const char* name, bool is_local);
// "{" expression "}" with the parameters x, y, z.
Function_ID* Parse_Function();
// The same without the braces.
Function_ID* Parse_FunctionContent();

Function_ID* Copy_Function(const Function_ID* id);
void Destroy_Function(Function_ID* id);  // null allowed

// The value of a float function of x, y, z at a point, on the current context.
inline double Evaluate_Function_XYZ(const Function_ID& id, double x, double y, double z)
{
    QVXFPU_SetLocal(0, x);
    QVXFPU_SetLocal(1, y);
    QVXFPU_SetLocal(2, z);
    return QVXFPU_RunDefault(id);
}
