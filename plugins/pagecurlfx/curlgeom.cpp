// The page-curl geometry and the value of each pixel. Single-precision quantities stay in
// float; the sums that lead to a floored coordinate are formed in double.
#include "curlgeom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace curl {

namespace {

// directions 0, 3, 4, 7 are of type A (extent H, the circle on a row edge), the rest of type B
bool TypeA(int d) { return d == 0 || d == 3 || d == 4 || d == 7; }
// Together with ApexFirstRow this puts the cone's apex at one of the four corners; direction 3,
// for example, has it at column 0 beyond the last row.
bool ApexFirstColumn(int d) { return d == 0 || d == 3 || d == 5 || d == 6; }
bool ApexFirstRow(int d) { return d == 0 || d == 2 || d == 4 || d == 6; }

int Floor(double v) { return int(std::floor(v)); }

}  // namespace

// Orders points by their angle around the apex: h counts columns and v rows away from it.
// Direction 7 on 200 x 100 at (150, 40) gives h = 50, v = 61 and 51200 / 61, about 839.3.
float CurlRatio(const Frame &f, int x, int yr, bool forPixel) {
  const int d = f.direction;
  const int h = ApexFirstColumn(d) ? x : f.W - x;
  int v = ApexFirstRow(d) ? yr + 1 : f.H - yr + 1;
  if (v < 1 && forPixel) v = 1;
  if (v == 0) v = 1;  // a degenerate tangent point on the apex row
  return float(1024 * h) / float(v);
}

bool PrepareCurl(Frame *f, int A, int d, int W, int H) {
  // Stored before the check, so that CurlPixel also sees a bad direction and returns the source
  // unchanged.
  f->direction = d, f->W = W, f->H = H;
  if (d < 0 || d > 7) return false;
  const bool a = TypeA(d);
  const int E = a ? H : W;
  const float c = a ? 0.21220659f : 0.28937262f;
  // The phase becomes roughly A percent of a right angle: 50 gives 45 degrees, which makes L about
  // equal to E.
  const float alpha = float(A) * 0.015708f;
  const float L = float(double(E) * std::tan(double(alpha)));
  const float half = float(E / 2);
  float R = L * c;
  // Holding R to half the extent keeps D at least as large as R, so the asin below stays in range.
  if (!(R < half)) R = half;
  const float D = float(E) - R;
  const float theta = float(std::atan(double(L / D)));
  // D / cos(theta) is the distance from apex to circle centre, so phi is the angle between the
  // centre line and either tangent; theta + phi and theta - phi are the tangents' directions.
  const float phi = float(std::asin(double(R * float(std::cos(double(theta))) / D)));
  const float psi = theta + phi, chi = theta - phi;
  const double l = L, r = R, dd = D, w = W, h = H;
  const double cp = std::cos(double(psi)), sp = std::sin(double(psi));
  const double cc = std::cos(double(chi)), sc = std::sin(double(chi));
  double C[2], P1[2], P2[2];
  // Each case mirrors or transposes one construction. Direction 3 with A = 50 and H = 100 has L =
  // 100 and R = 21.2, giving centre (100, 21), P1 (110, 39) and P2 (84, 6) after flooring.
  switch (d) {
    case 0: C[0] = l, C[1] = dd, P1[0] = l + r * cp, P1[1] = dd - r * sp, P2[0] = l - r * cc, P2[1] = dd + r * sc; break;
    case 1: C[0] = r, C[1] = h - l, P1[0] = r + r * sp, P1[1] = h - l - r * cp, P2[0] = r - r * sc, P2[1] = h - l + r * cc; break;
    case 2: C[0] = r, C[1] = l, P1[0] = r + r * sp, P1[1] = l + r * cp, P2[0] = r - r * sc, P2[1] = l - r * cc; break;
    case 3: C[0] = l, C[1] = r, P1[0] = l + r * cp, P1[1] = r + r * sp, P2[0] = l - r * cc, P2[1] = r - r * sc; break;
    case 4: C[0] = w - l, C[1] = dd, P1[0] = w - l - r * cp, P1[1] = dd - r * sp, P2[0] = w - l + r * cc, P2[1] = dd + r * sc; break;
    case 5: C[0] = dd, C[1] = h - l, P1[0] = dd - r * sp, P1[1] = h - l - r * cp, P2[0] = dd + r * sc, P2[1] = h - l + r * cc; break;
    case 6: C[0] = dd, C[1] = l, P1[0] = dd - r * sp, P1[1] = l + r * cp, P2[0] = dd + r * sc, P2[1] = l - r * cc; break;
    default: C[0] = w - l, C[1] = r, P1[0] = w - l - r * cp, P1[1] = r + r * sp, P2[0] = w - l + r * cc, P2[1] = r - r * sc; break;
  }
  Geometry &g = f->g;
  g.cx = Floor(C[0]), g.cy = Floor(C[1]);
  g.x1 = Floor(P1[0]), g.y1 = Floor(P1[1]);
  g.x2 = Floor(P2[0]), g.y2 = Floor(P2[1]);
  g.r = Floor(R);
  g.s1 = CurlRatio(*f, g.x1, g.y1, false);
  g.s2 = CurlRatio(*f, g.x2, g.y2, false);
  return true;
}

int CurlShade(float u) {
  // w runs from 0 at the first tangent to 1 at the second. The bands give a highlight of 255 at w
  // = 0.5 and black at w = 0.25.
  const double w = 1.0 - double(u);
  double p;
  if (w < 0.075) p = 50 + 666.7 * w;
  else if (w < 0.125) p = 50 + 500 * std::fabs(w - double(0.1f));
  else if (w < 0.375) p = 800 * std::fabs(w - double(0.25f));
  else if (w < 0.625) p = 255 - 1240 * std::fabs(w - double(0.5f));
  else if (w < 0.875) p = 50 + 500 * std::fabs(w - double(0.75f));
  else if (w < 0.93) p = 150 - 1818.2 * std::fabs(w - double(0.90250003f));
  else p = 100 - 1400 * (w - double(0.93f));
  return int(std::floor(p));
}

int CurlPixel(int src, int last, int bg, int x, int yr, const Frame &f, CURLCLASS *cls, int wide) {
  const int d = f.direction;
  if (d < 0 || d > 7) {
    *cls = CURL_PAGE;
    return src;
  }
  const Geometry &g = f.g;
  const bool firstCol = ApexFirstColumn(d), firstRow = ApexFirstRow(d);
  auto apexX = [&](int v) { return firstCol ? x < v : x > v; };
  auto apexY = [&](int v) { return firstRow ? yr < v : yr > v; };
  // Squared in 64 bits, since the squares of large coordinates would overflow an int.
  const int64_t dx = int64_t(x) - g.cx, dy = int64_t(yr) - g.cy;
  const bool outside = dx * dx + dy * dy > int64_t(g.r) * g.r;
  const float t = CurlRatio(f, x, yr, true);
  float u;
  CURLCLASS k;
  if (TypeA(d)) {
    // Here s1 is the larger ratio, in the other branch s2 is; both forms give u = 0 at the second
    // tangent and nearly 1 at the first. The 0.1 keeps equal ratios from dividing by zero.
    u = (t - g.s2) / (g.s1 - g.s2 + 0.1f);
    if (t > g.s1) k = CURL_PAGE;
    else if (t > g.s2 && apexX(g.x1) && apexY(g.y2) && outside) k = CURL_ROLL;
    else if (apexX(g.cx) && outside) k = CURL_UNCOVERED;
    else k = CURL_SHADED;
  } else {
    u = (g.s2 - t) / (g.s2 - g.s1 + 0.1f);
    if (t < g.s1) k = CURL_PAGE;
    else if (t < g.s2 && apexY(g.y1) && apexX(g.x2) && outside) k = CURL_ROLL;
    else if (apexY(g.cy) && outside) k = CURL_UNCOVERED;
    else k = CURL_SHADED;
  }
  *cls = k;
  const int top = wide ? 65535 : 255;
  switch (k) {
    case CURL_PAGE: return src;
    case CURL_UNCOVERED: return bg;
    case CURL_ROLL: {
      const int S = CurlShade(u);
      // The value to the left is mixed in, which streaks the roll along the row: src 100, last 120
      // and S 150 give (50 + 120 + 300) / 3 = 156. Bright input can pass the top, hence the clamp.
      const int v = (src / 2 + last + (wide ? 512 : 2) * S) / 3;
      return std::clamp(v, 0, top);
    }
    default: {
      // u is negative beyond the second tangent, so its magnitude is used; u = 0.25 halves the
      // source value.
      const double v = std::floor(double(std::sqrt(std::fabs(u))) * src);
      return int(std::clamp(v, 0.0, double(top)));
    }
  }
}

}  // namespace curl
