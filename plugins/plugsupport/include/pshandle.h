// Square handles of the interactive tools (crop frame, editors): a handle of half size h
// around (x, y) covers x - h .. x + h and y - h .. y + h.
#pragma once

#include <windows.h>

// The handle square from (x - half, y - half) to (x + half + 1, y + half + 1), right and
// bottom exclusive.
void GetHandleRect(RECT *out, POINT p, int half);
// Non-zero when p lies in the square of that half size around (x, y).
int PointOnHandle(POINT p, int x, int y, int half);
