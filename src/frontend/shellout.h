// The shell commands a user configures to run before and after scenes and frames, on a user abort and on a
// fatal error, with substitutions for the output file, scene, frame, clock and image size.
#pragma once

#include "frontend/options.h"

void init_shellouts();
int qvx_shellout(shelltype type);  // 0, or the command's return action when it failed
