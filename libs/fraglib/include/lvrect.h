// Rectangles as the fragments, the host interfaces and the tools describe them: origin and
// size. As a Windows RECT an LVRECT is {x, y, x + width, y + height}; right and bottom are
// exclusive. Every function accepts the same record as input and output.
#pragma once

#include <windows.h>

typedef struct tagLVRECT {
  int x;
  int y;
  int width;
  int height;
} LVRECT, *LPLVRECT;
static_assert(sizeof(LVRECT) == 16);

extern "C" {
// out = {x, y, x + width, y + height}; returns in. Nothing happens when a pointer is null.
LVEXPORT const LVRECT *LVRectToRect(RECT *out, const LVRECT *in);
// out = {left, top, right - left, bottom - top}. Nothing happens when a pointer is null.
LVEXPORT void RectToLVRect(LVRECT *out, const RECT *in);
// The intersection as IntersectRect makes it: an empty result is (0, 0, 0, 0) and answers 0.
LVEXPORT int IntersectLVRect(LVRECT *out, const LVRECT *a, const LVRECT *b);
// The smallest rectangle holding both as UnionRect makes it: empty inputs are ignored.
LVEXPORT int UnionLVRect(LVRECT *out, const LVRECT *a, const LVRECT *b);
LVEXPORT void OffsetLVRect(LVRECT *r, int dx, int dy);
LVEXPORT void SetLVRectEmpty(LVRECT *r);
// 1 when all four fields are equal, else 0 (also 0 for a null pointer).
LVEXPORT int EqualLVRect(const LVRECT *a, const LVRECT *b);
}
