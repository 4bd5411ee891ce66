// Radiosity.
#include "render/radiosit.h"

// Holds the gather and reuse counts, zeroed by Initialize_Radiosity_Code, and the trace level.
long ra_gather_count = 0;
long ra_reuse_count = 0;
int Radiosity_Trace_Level = 1;
