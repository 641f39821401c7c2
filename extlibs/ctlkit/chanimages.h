// The images of the colour channel lists ("ib_l_rgb", "ib_l_red", "ib_l_green", "ib_l_blue",
// "ib_l_hue", "ib_rgb_value", "ib_l_satur"): drawn centred in the rectangle; false for any
// other name.
#pragma once

#include <windows.h>

bool CtlDrawChannelImage(HDC dc, const RECT &r, const char *name, bool enabled);

// A colour as a disabled image shows it: a light grey of its brightness (unchanged when enabled).
COLORREF CtlGreyed(COLORREF c, bool enabled);
