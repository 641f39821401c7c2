// The zoom arithmetic of the image view: the ladder of steps, the window extents of a zoom
// and the mapping built from them, the first zoom of a new window.
#include "lvex40view.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace lvzoom {

const int kSteps[27] = {1,   2,   3,   4,    5,    6,    8,    13,   17,   25,   33,   50,   67,  100,
                        150, 200, 300, 400, 600, 800, 1000, 1200, 1600, 2000, 2400, 2800, 3200};

double ClampPercent(double p) {
  if (std::isnan(p)) return 100.0;
  return std::clamp(p, 1.0, 3200.0);
}

int NearestStep(double p) {
  p = ClampPercent(p);
  int best = kSteps[0];
  double bestDist = std::fabs(p - best);
  for (int s : kSteps) {
    double d = std::fabs(p - s);
    if (d < bestDist) best = s, bestDist = d;  // ties keep the smaller step
  }
  return best;
}

double NextStep(double p, bool up) {
  p = ClampPercent(p);
  if (up) {
    for (int s : kSteps)
      if (s > p) return s;
  } else {
    for (int i = 26; i >= 0; --i)
      if (kSteps[i] < p) return kSteps[i];
  }
  return p;
}

LONG ZoomedExtent(int extent, double p) {
  double z = std::ceil(double(extent) * ClampPercent(p) * 0.01);
  if (!(z >= 1)) return 1;
  return LONG(std::min(z, double(INT_MAX / 2)));
}

ZKXFORM Mapping(int width, int height, LONG wz, LONG hz) {
  wz = std::max<LONG>(1, wz), hz = std::max<LONG>(1, hz);
  return ZKXFORM(XFFACT(0, wz, 0, std::max(1, width)), XFFACT(0, hz, std::max(1, height), 0));
}

ZKXFORM MappingForPercent(int width, int height, double p) {
  return Mapping(width, height, ZoomedExtent(width, p), ZoomedExtent(height, p));
}

double Ratio(const XFFACT &f) {
  int den = xfol_cast<int>(f.den());
  return std::fabs(double(f.anum()) / double(den));
}

static int CeilDiv(int a, int b) { return b > 0 ? int((static_cast<long long>(a) + b - 1) / b) : 1; }

int FirstZoomDivisor(int neededW, int neededH, int clientW, int clientH) {
  if (clientW <= 0 || clientH <= 0) return 1;
  if (neededW <= clientW && neededH <= clientH) return 1;
  int n = std::max(CeilDiv(neededW, clientW), CeilDiv(neededH, clientH));
  if (n & 1) ++n;
  return n;
}

int FirstZoomPercent(int width, int height, int clientW, int clientH) {
  int n = FirstZoomDivisor(width, height, clientW, clientH);
  // the first mapping for W / n by H / n, its percentage snapped to the ladder
  LONG wz = std::max(1, width / n);
  double r = double(std::max(1, width)) / double(wz);
  return NearestStep(100.0 / r);
}

}  // namespace lvzoom
