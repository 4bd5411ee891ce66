// The X class of a visual, for the X11 preview.
#include <X11/Xutil.h>

int pclass(const XVisualInfo* info)
{
    return info->c_class;
}
