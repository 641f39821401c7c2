// The small geometry helpers of the transform commands and handles, and the script switch of
// the command line.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imagexform.h"

// Works out corner positions for transforms and rounds them to whole numbers. The quad mapping
// fits a bilinear surface to the four corners over the old rectangle and evaluates it at the new
// rectangle's corners; it returns 0 with the output untouched on a null pointer. The skew corners
// rely on XformToInt to hold infinite or undefined shifts.
int MapRectThroughQuad(const XFORMQUAD *quad, const RECT *oldRect, const RECT *newRect, XFORMQUAD *out, int relative) {
  if (!quad || !oldRect || !newRect || !out) return 0;
  if (std::memcmp(oldRect, newRect, sizeof(RECT)) == 0) {
    *out = *quad;
    return 1;
  }
  long long q[8] = {quad->x0, quad->y0, quad->x1, quad->y1, quad->x2, quad->y2, quad->x3, quad->y3};
  if (relative)
    for (int i = 0; i < 8; i += 2) q[i] -= oldRect->left, q[i + 1] -= oldRect->top;
  long long ox = q[0], oy = q[1];
  for (int i = 2; i < 8; i += 2) q[i] -= ox, q[i + 1] -= oy;
  double w = double((long long)oldRect->right - oldRect->left), h = double((long long)oldRect->bottom - oldRect->top);
  if (w == 0 || h == 0) return 0;
  // Corner 1 fixes the step per unit of x and corner 3 the step per unit of y; a3 and b3 take up
  // how far corner 2 is from a parallelogram. With w 100 and corner 1 at offset 200, a1 is 2.
  double a1 = q[2] / w, b1 = q[3] / w, a2 = q[6] / h, b2 = q[7] / h;
  double a3 = (q[4] - w * a1 - h * a2) / (w * h), b3 = (q[5] - w * b1 - h * b2) / (w * h);
  double L = double((long long)newRect->left - oldRect->left), T = double((long long)newRect->top - oldRect->top);
  double R = double((long long)newRect->right - oldRect->left), B = double((long long)newRect->bottom - oldRect->top);
  const double X[4] = {L, R, R, L}, Y[4] = {T, T, B, B};
  int res[8];
  for (int i = 0; i < 4; ++i) {
    res[2 * i] = int(ox + (long long)std::trunc(a1 * X[i] + a2 * Y[i] + a3 * X[i] * Y[i] + 0.5));
    res[2 * i + 1] = int(oy + (long long)std::trunc(b1 * X[i] + b2 * Y[i] + b3 * X[i] * Y[i] + 0.5));
  }
  *out = XFORMQUAD{res[0], res[1], res[2], res[3], res[4], res[5], res[6], res[7]};
  return 1;
}

RECT GetHandleRect(POINT p, int n) { return RECT{p.x - n, p.y - n, p.x + n + 1, p.y + n + 1}; }

int XformToInt(double v) {
  // NaN has to be caught first: fmin and fmax drop it and would give the upper limit.
  if (!(v == v)) return 0;
  return int(std::fmax(-1073741824.0, std::fmin(1073741823.0, std::trunc(v))));
}

// At 45 degrees horizontal and B 100, c is 50: the top edge moves right by 50 and the bottom edge
// left by 50.
void ComputeSkewCorners(double horizontal, double vertical, int A, int B, XFORMQUAD *out) {
  // (angles reaching 90 degrees give shifts beyond any picture: held to half the int range)
  int c = XformToInt(B / (2 * std::tan((90 - horizontal) * 0.017453292519943295)) + 0.5);
  int d = XformToInt(A / (2 * std::tan((90 - vertical) * 0.017453292519943295)) + 0.5);
  long long a = A, b = B;
  auto fit = [](long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
  *out = XFORMQUAD{c, d, fit(a + c), -d, fit(a - c), fit(b - d), -c, fit(b + d)};
}

const char *FindCmdLineScriptSwitch(const char *commandLine) {
  return commandLine ? std::strstr(commandLine, "/S") : nullptr;
}
