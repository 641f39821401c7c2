// The lens mapping, the edge normalisation and the samplers.
#include "lensmap.h"

#include <algorithm>
#include <cmath>

namespace lens {

// Fills the mapping in dependency order: size, centre, scales and identity flags come first
// because MapLensPoint reads them when the edges are traced. A Spherical strength of 25 gives
// scale 2 and 50 gives 1, so a smaller scale bends more; a Trapezoid strength of 50 gives 0.2.
void SetUp(Mapping *m, bool spherical, int strengthH, int strengthV, int w, int h, int cx, int cyUp, bool retainAll) {
  strengthH = std::clamp(strengthH, -50, 50);
  strengthV = std::clamp(strengthV, -50, 50);
  m->spherical = spherical;
  m->w = std::max(w, 1), m->h = std::max(h, 1);
  m->cx = cx, m->cyUp = cyUp;
  if (spherical) {
    m->identityH = strengthH == 0, m->identityV = strengthV == 0;
    m->sH = strengthH ? 50.0 / strengthH : 0;
    m->sV = strengthV ? 50.0 / strengthV : 0;
  } else {
    m->identityH = m->identityV = false;
    m->sH = strengthH * 0.004, m->sV = strengthV * 0.004;
  }
  const int W = m->w, H = m->h;
  double sx, sy;
  // Rows passed to MapLensPoint count downward, so the centre row is flipped here. Each edge is
  // traced at its two corners and level with the centre.
  const int rows[3] = {0, H - 1, H - 1 - m->cyUp};
  double L[3], R[3], T[3], B[3];
  for (int k = 0; k < 3; ++k) {
    MapLensPoint(*m, 0, rows[k], &L[k], &sy);
    MapLensPoint(*m, W - 1, rows[k], &R[k], &sy);
  }
  const int cols[3] = {0, W - 1, m->cx};
  for (int k = 0; k < 3; ++k) {
    MapLensPoint(*m, cols[k], 0, &sx, &T[k]);
    MapLensPoint(*m, cols[k], H - 1, &sx, &B[k]);
  }
  auto lo = [](const double *a) { return std::min({a[0], a[1], a[2]}); };
  auto hi = [](const double *a) { return std::max({a[0], a[1], a[2]}); };
  // Without retainAll the box takes the outermost traced edges, so those points sample inside the
  // picture. With it the innermost are taken, and other edge points can sample beyond the picture.
  if (!retainAll) {
    m->L = lo(L), m->R = hi(R), m->T = lo(T), m->B = hi(B);
  } else {
    m->L = hi(L), m->R = lo(R), m->T = hi(T), m->B = lo(B);
  }
}

void MapLensPoint(const Mapping &m, int x, int y, double *sx, double *sy) {
  const int w = m.w, h = m.h;
  const double yUp = double(h - 1 - y);
  const double u = x - m.cx, v = yUp - m.cyUp;
  // At the centre r is 0, and the Spherical factor would divide by it.
  if (u == 0 && v == 0) {
    *sx = m.cx;
    *sy = h - 1 - m.cyUp;
    return;
  }
  double X, Y;
  if (m.spherical) {
    // Offsets are scaled by width and height separately. With the centre inside the rectangle r
    // stays below 1.415, under pi/2, so tan keeps to its first branch even at scale 1.
    const double r = std::sqrt((u / w) * (u / w) + (v / h) * (v / h));
    auto axis = [&](double s, bool identity, double d) {
      if (identity) return d;
      const double a = std::fabs(s);
      // At scale 1 and r = 0.5, tan multiplies the offset by about 1.093 and atan by about 0.927.
      const double g = s >= 0 ? std::tan(r / a) : std::atan(r / a);
      return a * g * d / r;
    };
    if (!m.identityH && !m.identityV && m.sH == m.sV) {
      // one factor serves both axes
      const double a = std::fabs(m.sH);
      const double k = a * (m.sH >= 0 ? std::tan(r / a) : std::atan(r / a)) / r;
      X = m.cx + k * u;
      Y = m.cyUp + k * v;
    } else {
      X = m.cx + axis(m.sH, m.identityH, u);
      Y = m.cyUp + axis(m.sV, m.identityV, v);
    }
  } else {
    // Each axis is divided by a factor that varies along the other: with sH = 0.2 and v = h / 2,
    // an offset of 110 becomes 100.
    X = m.cx + u / (1 + m.sH * v / h);
    Y = m.cyUp + v / (1 + m.sV * u / w);
  }
  *sx = X;
  *sy = h - 1 - Y;
}

// Stretches the traced box to the picture's index range: with w = 101, L = -20 and R = 120, a
// source x of 50 stays 50 and -20 becomes 0.
void SamplePosition(const Mapping &m, int x, int y, double *fx, double *fy) {
  double sx, sy;
  MapLensPoint(m, x, y, &sx, &sy);
  // a rectangle one pixel wide or high has no extent to normalise over: that axis stays
  const double dx = std::fabs(m.R - m.L), dy = std::fabs(m.B - m.T);
  *fx = dx > 0 ? (sx - std::min(m.L, m.R)) * (m.w - 1) / dx : x;
  *fy = dy > 0 ? (sy - std::min(m.T, m.B)) * (m.h - 1) / dy : y;
}

namespace {

template <class T>
void Sample3(const T *pix, int w, int h, double fx, double fy, const int outside[3], bool clamp, int out[3], int top) {
  // A non-finite position becomes a far outside one, giving the outside colour or, with clamp, the
  // first pixel. The limits below keep the integer conversion defined.
  if (!std::isfinite(fx) || !std::isfinite(fy)) fx = fy = -1e9;
  fx = std::clamp(fx, -1e9, 1e9), fy = std::clamp(fy, -1e9, 1e9);
  const double x0d = std::floor(fx), y0d = std::floor(fy);
  const double ax = fx - x0d, ay = fy - y0d;
  const long long x0 = (long long)x0d, y0 = (long long)y0d;
  // The weights sum to 1: ax = 0.25 and ay = 0.5 give 0.375, 0.125, 0.375, 0.125.
  const double wgt[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
  const long long xs[4] = {x0, x0 + 1, x0, x0 + 1}, ys[4] = {y0, y0, y0 + 1, y0 + 1};
  double acc[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    long long X = xs[k], Y = ys[k];
    const T *p = nullptr;
    if (clamp) {
      X = std::clamp<long long>(X, 0, w - 1), Y = std::clamp<long long>(Y, 0, h - 1);
      p = pix + (size_t(Y) * w + size_t(X)) * 3;
    } else if (X >= 0 && X < w && Y >= 0 && Y < h) {
      p = pix + (size_t(Y) * w + size_t(X)) * 3;
    }
    for (int c = 0; c < 3; ++c) acc[c] += wgt[k] * (p ? double(p[c]) : double(outside[c]));
  }
  for (int c = 0; c < 3; ++c) out[c] = std::clamp(int(std::trunc(acc[c])), 0, top);
}

}  // namespace

void SampleRGB16Bilinear(const uint16_t *pix, int w, int h, double fx, double fy, const int outside[3], bool clamp,
                         int out[3], int top) {
  Sample3(pix, w, h, fx, fy, outside, clamp, out, top);
}

void SampleRGB8Bilinear(const uint8_t *pix, int w, int h, double fx, double fy, const int outside[3], bool clamp,
                        int out[3]) {
  Sample3(pix, w, h, fx, fy, outside, clamp, out, 255);
}

// Positions past the border fade to 0: half a pixel left of a 200 gives 100.
int SampleGreyBilinear(const uint8_t *pix, int w, int h, double fx, double fy) {
  if (!std::isfinite(fx) || !std::isfinite(fy)) return 0;
  fx = std::clamp(fx, -1e9, 1e9), fy = std::clamp(fy, -1e9, 1e9);
  const double x0d = std::floor(fx), y0d = std::floor(fy), ax = fx - x0d, ay = fy - y0d;
  const long long x0 = (long long)x0d, y0 = (long long)y0d;
  auto at = [&](long long X, long long Y) -> double {
    return X >= 0 && X < w && Y >= 0 && Y < h ? pix[size_t(Y) * w + size_t(X)] : 0;
  };
  const double v = at(x0, y0) * (1 - ax) * (1 - ay) + at(x0 + 1, y0) * ax * (1 - ay) + at(x0, y0 + 1) * (1 - ax) * ay +
                   at(x0 + 1, y0 + 1) * ax * ay;
  return std::clamp(int(std::trunc(v)), 0, 255);
}

}  // namespace lens
