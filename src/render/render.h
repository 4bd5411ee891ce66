// The renderer: the row and pixel loops, and the trace-level bookkeeping that the statistics report.
#pragma once

extern int Trace_Level;          // depth of the ray being traced
extern int Highest_Trace_Level;  // deepest level reached in this frame
extern int Max_Trace_Level;      // the scene's max_trace_level (5 at program start)
extern int Had_Max_Trace_Level;  // the scene set max_trace_level
extern double ADC_Bailout;       // the scene's adc_bailout (1/255 at program start)
