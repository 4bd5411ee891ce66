// Radiosity: indirect light gathered at sample points and reused between them.
#pragma once

extern long ra_gather_count;    // samples gathered in this frame
extern long ra_reuse_count;     // samples reused in this frame
extern int Radiosity_Trace_Level;  // 1 outside gathers, one more in each nested gather
