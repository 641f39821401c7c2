// The offset from a point to the foot of its perpendicular on a line.
#include "pslineoffset.h"

void PointToLineOffset(POINT a, POINT b, int x, int y, int *dx, int *dy) {
  const double ux = double(b.x) - a.x, uy = double(b.y) - a.y;
  const double len2 = ux * ux + uy * uy;
  double fx = a.x, fy = a.y;
  if (len2 > 0) {
    const double t = ((double(x) - a.x) * ux + (double(y) - a.y) * uy) / len2;
    fx = a.x + t * ux;
    fy = a.y + t * uy;
  }
  // the offsets are bounded by the coordinates' own range, so they fit an int
  if (dx) *dx = int(fx - x);
  if (dy) *dy = int(fy - y);
}
