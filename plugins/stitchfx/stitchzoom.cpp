/*
 * Turns a view ratio into a signed zoom level, steps that level in or out, and turns it back into
 * a fraction or a window title, keeping no state.
 */
#include "stitchzoom.h"

#include <algorithm>
#include <cstdio>

namespace stitchzoom {

int OpeningReduction(int adjW, int adjH, int screenW, int screenH) {
  if (screenW < 1 || screenH < 1 || (adjW <= screenW && adjH <= screenH)) return 1;
  // Adding the size less one rounds each quotient up: 2500 pixels on a 1000-pixel axis give 3499 /
  // 1000 = 3.
  return std::max(1, std::max((screenW + adjW - 1) / screenW, (screenH + adjH - 1) / screenH));
}

int LevelOf(double r) {
  if (!(r > 0)) return -1;
  if (r >= 1) return -int(r + 0.5);
  return int(1 / r + 0.5);
}

int ZoomIn(int c) {
  if (c >= 32) return 0;
  if (c == -2) return 1;
  if (c < -2) return c + 2;
  if (c <= 1) return 2;
  return c + 2;
}

int ZoomOut(int c) {
  if (c <= -32) return 0;
  if (c >= -1 && c <= 1) return -2;
  if (c == 2) return 1;
  return c - 2;
}

void Ratio(int level, int *n, int *d) {
  if (level >= 1) *n = level, *d = 1;
  else *n = 1, *d = level <= -1 ? -level : 1;
}

void Title(int level, char *out, size_t size) {
  if (level >= 1) std::snprintf(out, size, "Stitch Preview %d:%d", level, 1);
  else std::snprintf(out, size, "Stitch Preview %d:%d", 1, level <= -1 ? -level : 1);
}

}  // namespace stitchzoom
