// Square handles of the interactive tools.
#include "pshandle.h"

void GetHandleRect(RECT *out, POINT p, int half) {
  if (!out) return;
  *out = {p.x - half, p.y - half, p.x + half + 1, p.y + half + 1};
}

int PointOnHandle(POINT p, int x, int y, int half) {
  // Covers the same pixels as GetHandleRect: a half of 3 reaches from x - 3 to x + 3.
  return p.x >= x - half && p.x < x + half + 1 && p.y >= y - half && p.y < y + half + 1 ? 1 : 0;
}
