// What the renderer's own files share: the abort poll of the pixel loops and the checks of the features
// that the loops cannot serve yet.
#pragma once

#include "frontend/options.h"
#include "frontend/quvix.h"
#include "frontend/unix.h"

// Writes the status line of a caught signal and ends the program with exit code 2.
[[noreturn]] void Abort_Render();

// The poll of every pixel pass: the abort hook is asked only when the countdown runs out. A stop request
// is never cleared here, so a signal that arrives during the countdown or inside the poll still counts.
inline void Poll_User_Abort()
{
    // Counted as "decrement, then reload at 0 or less", without ever stepping below the smallest int.
    if (opts.Test_Abort_Count > 1) {
        --opts.Test_Abort_Count;
    } else {
        opts.Test_Abort_Count = Abort_Test_Every;
        if (UNIX_Test_Abort != nullptr && UNIX_Test_Abort() != 0 && Stop_Flag == 0)
            Stop_Flag = 1;
    }
    if (Stop_Flag != 0)
        Abort_Render();
}

// Field rendering: the parity of the rows that this frame leaves out (or, with anti-aliasing, does not
// refine), chosen by the frame number and the odd-field option.
inline int Field_Parity()
{
    const bool odd_frame = (opts.Frame_Number & 1) != 0;
    return ((odd_frame && opts.Odd_Field == 1) || (!odd_frame && opts.Odd_Field == 0)) ? 1 : 0;
}

// Row parity that never goes negative for the extra row -1.
inline int Row_Parity(int row)
{
    return row & 1;
}
