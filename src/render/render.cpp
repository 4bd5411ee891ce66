// The renderer.
#include "render/render.h"

int Trace_Level = 0;
int Highest_Trace_Level = 0;
int Max_Trace_Level = 5;
int Had_Max_Trace_Level = 0;
double ADC_Bailout = 1.0 / 255.0;
