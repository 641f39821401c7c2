// Integer hue, saturation and value (see pshsv.h).
#include "pshsv.h"

#include <algorithm>
#include <cstdint>

namespace plugsupport {

namespace {

// One form of the conversion: `full` the largest channel value, `sixth` the hue steps of a
// sixth of the circle.
void ToHsv(int r, int g, int b, int *h, int *s, int *v, int64_t full, int sixth) {
  const int mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
  *v = mx;
  // The product needs 64 bits in the 16-bit form, where 65535 * 65535 exceeds an int. Black has no
  // saturation and must not divide by mx.
  const int sat = mx == 0 ? 0 : int(int64_t(mx - mn) * full / mx);
  *s = sat;
  // Greys leave here with hue 0, before the division by their zero channel spread.
  if (sat == 0) {
    *h = 0;
    return;
  }
  const int64_t d = mx - mn;
  // Each channel's distance from the largest, in hue steps. For (255, 128, 0) with a sixth of 40,
  // gc is 19 and bc 40, so the hue is 21.
  const int rc = int(int64_t(mx - r) * sixth / d), gc = int(int64_t(mx - g) * sixth / d),
            bc = int(int64_t(mx - b) * sixth / d);
  int hue;
  if (mx == r)
    hue = bc - gc;
  else if (mx == g)
    hue = 2 * sixth + rc - bc;
  else
    hue = 4 * sixth + gc - rc;
  // Reds with more blue than green come out negative: (255, 0, 128) gives -21, which wraps to 219.
  if (hue < 0) hue += 6 * sixth;
  *h = hue;
}

void ToRgb(int h, int s, int v, int *r, int *g, int *b, int64_t full, int sixth, int mask) {
  if (s == 0) {
    *r = *g = *b = v & mask;
    return;
  }
  // Takes off one turn only, so a hue of 240 in the 240-step form reads as 0.
  if (h >= 6 * sixth) h -= 6 * sixth;
  // Dividing by sixth - 1 lets the last step of a sixth reach its end: at f = 39 of 40, t equals v
  // and q equals p.
  const int64_t f = h % sixth, i = h / sixth, last = sixth - 1;
  const int p = int((full - s) * v / full) & mask;
  const int q = int((full - f * s / last) * v / full) & mask;
  const int t = int((full - (last - f) * s / last) * v / full) & mask;
  v &= mask;
  switch (i) {
    case 0: *r = v, *g = t, *b = p; break;
    case 1: *r = q, *g = v, *b = p; break;
    case 2: *r = p, *g = v, *b = t; break;
    case 3: *r = p, *g = q, *b = v; break;
    case 4: *r = t, *g = p, *b = v; break;
    default: *r = v, *g = p, *b = q; break;
  }
}

}  // namespace

void RgbToHsv240(int r, int g, int b, int *h, int *s, int *v) { ToHsv(r, g, b, h, s, v, 255, 40); }
void RgbToHsv61440(int r, int g, int b, int *h, int *s, int *v) { ToHsv(r, g, b, h, s, v, 65535, 10240); }
void Hsv240ToRgb(int h, int s, int v, int *r, int *g, int *b) { ToRgb(h, s, v, r, g, b, 255, 40, 0xFF); }
void Hsv61440ToRgb(int h, int s, int v, int *r, int *g, int *b) { ToRgb(h, s, v, r, g, b, 65535, 10240, 0xFFFF); }

}  // namespace plugsupport
