// Geometry of the tool modules: the offset from a point to a line.
#pragma once

#include <windows.h>

// The offset (dx, dy) from (x, y) to the foot of the perpendicular dropped from it onto the
// line through a and b, each component truncated toward zero. When a and b coincide the
// line is that one point.
void PointToLineOffset(POINT a, POINT b, int x, int y, int *dx, int *dy);
