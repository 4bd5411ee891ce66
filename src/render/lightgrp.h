// Light groups: unions whose light sources light only the objects of the group. Promoting a group links its
// lights into one list and hands it to every object of the group, nested compound objects included, as
// their Local_Lights; a nested group's objects see their own lights followed by the enclosing group's.
#pragma once

struct CSG_Struct;
struct Compound_Object_Struct;
struct Light_Source_Struct;
struct Object_Struct;

// The scene record's list of the lights that sit in light groups (photon shooting walks it).
struct Light_Group_Light_Struct
{
    Light_Source_Struct* Light = nullptr;
    Light_Group_Light_Struct* Next = nullptr;
};

// The longest local-light list of any object; each shading level's tested-light list holds the scene's
// light count plus this. The parser resets it to 0 for each scene.
extern int max_LLight_length;

void Promote_Local_Lights(CSG_Struct* group);  // null does nothing
void Promote_Local_Lights_Recursive(Compound_Object_Struct* compound, Light_Source_Struct* lights);
// Raises max_LLight_length to the longest Local_Lights list of any object of the list, children included.
// Promotion already measures each nested group it extends; this measures a whole scene again.
void Measure_Local_Lights(Object_Struct* objects);
// Whether the light whose photons are being shot lights the object: a global light unless the object takes
// none, a light-group light only the objects of its group.
bool Check_Photon_Light_Group(const Object_Struct* object);
