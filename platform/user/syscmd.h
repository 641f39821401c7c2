// Moving and sizing loops and the caption's buttons (syscmd.cpp), used by the default
// window procedure.
#pragma once
#include "user_internal.h"

namespace lvu {
RECT captionButton(const RECT &caption, int which);  // 0 close, 1 maximise, 2 minimise
void drawMinMaxButtons(HDC dc, DWORD style, bool zoomed, const RECT &caption);
int captionButtonHit(DWORD style, const RECT &caption, POINT p);  // HTCLOSE, HTMAXBUTTON, HTMINBUTTON or 0
WPARAM captionButtonCommand(HWND h, int hit);
MINMAXINFO trackingLimits(HWND h);  // the default tracking sizes, as WM_GETMINMAXINFO leaves them
void moveSizeLoop(HWND h, WPARAM cmd, POINT start);
}  // namespace lvu
