#include "psdraw.h"

#include <cstdlib>

void PatBltLine(HDC dc, int x1, int y1, int x2, int y2) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  if (dx >= dy) {
    // mostly horizontal: one rectangle for each run of pixels on one row
    int err = dx / 2, y = y1, runStart = x1;
    for (int x = x1;; x += sx) {
      bool last = x == x2;
      int ny = y;
      if (!last) {
        err -= dy;
        if (err < 0) ny += sy, err += dx;
      }
      if (last || ny != y) {
        int l = runStart < x ? runStart : x, r = runStart < x ? x : runStart;
        PatBlt(dc, l, y, r - l + 1, 1, PATCOPY);
        runStart = x + sx;
        y = ny;
      }
      if (last) break;
    }
  } else {
    int err = dy / 2, x = x1, runStart = y1;
    for (int y = y1;; y += sy) {
      bool last = y == y2;
      int nx = x;
      if (!last) {
        err -= dx;
        if (err < 0) nx += sx, err += dy;
      }
      if (last || nx != x) {
        int t = runStart < y ? runStart : y, b = runStart < y ? y : runStart;
        PatBlt(dc, x, t, 1, b - t + 1, PATCOPY);
        runStart = y + sy;
        x = nx;
      }
      if (last) break;
    }
  }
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
