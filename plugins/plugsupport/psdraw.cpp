#include "psdraw.h"

#include <algorithm>
#include <cstdlib>

namespace {
void PaintRun(HDC dc, int xa, int ya, int xb, int yb) {
  PatBlt(dc, std::min(xa, xb), std::min(ya, yb), std::abs(xb - xa) + 1, std::abs(yb - ya) + 1,
         PATCOPY);
}
}  // namespace

// Bresenham with runs: straight steps grow the current run, a diagonal step paints it and
// starts the next one at the new point, so a shallow line is a row of horizontal strips and
// a steep one a column of vertical strips.
void PatBltLine(HDC dc, int x1, int y1, int x2, int y2) {
  const long long dx = std::llabs(static_cast<long long>(x2) - x1);
  const long long dy = std::llabs(static_cast<long long>(y2) - y1);
  const int sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
  const bool steep = dx < dy;
  const long long major = steep ? dy : dx, minor = steep ? dx : dy;
  const int stepX = steep ? 0 : sx, stepY = steep ? sy : 0;
  long long d = 2 * minor - major;
  int x = x1, y = y1, xa = x1, ya = y1;
  for (long long k = 0; k < major; ++k) {
    if (d < 0) {
      x += stepX;
      y += stepY;
      d += 2 * minor;
    } else {
      PaintRun(dc, xa, ya, x, y);
      x += sx;
      y += sy;
      d += 2 * (minor - major);
      xa = x;
      ya = y;
    }
  }
  PaintRun(dc, xa, ya, x, y);
}

int GetViewHookRgn(LVSITE *site, HWND window, HRGN region, int *result) {
  MSG m = {};
  m.hwnd = window;
  m.message = 0x4F0;  // WM_QUERYVIEWRGN
  m.wParam = reinterpret_cast<WPARAM>(region);
  int value = 0;
  int answer = LVDefLVHookProc(site, &m, &value);
  if (result) *result = value;
  return answer;
}
