// Hue/Saturation: a master range and six colour ranges with soft transitions, through the
// integer hue-saturation-lightness routines.
#include <pshsl.h>
#include <psclamp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "coloradjust.h"

using plugsupport::Clamped;

// Shifts hue, saturation and lightness by a master setting plus six colour ranges that blend into
// each other. BuildHueTable turns the settings into clamped values, a lightness table and a hue
// table; the pixel routines read just those, so it must run after a setting changes. A pixel is
// converted to hue, saturation and lightness, changed, converted back and then given its
// lightness. The 8-bit and 16-bit paths share the tables, the latter with hue and saturation 256
// times finer.
void HSDefaults(AdjustColorData *d, COLORREF sample) {
  HSSection &h = d->hs;
  static const COLORREF kBase[6] = {0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF};
  for (int &v : h.values) v = 0;
  h.range = 0;
  std::copy_n(kBase, 6, h.base);
  h.sample = sample;
  // The limits must be in place before BuildHueTable, which clamps the hue values to them.
  h.hueLimits[0] = -180;
  h.hueLimits[1] = 180;
  BuildHueTable(d);
}

namespace {

// The circle has 1536 steps, 256 for 60 degrees. A range weighs 256 at its own colour and falls to
// 0 at its neighbours, so the weights add up to 256: at H = 100 red has 156 and yellow 100.
int Weight(int range, int H) {
  switch (range) {
    case 0: return H < 256 ? 256 - H : H > 1280 ? H - 1280 : 0;
    case 1: return H > 0 && H < 512 ? 256 - std::abs(H - 256) : 0;
    case 2: return H > 256 && H < 768 ? 256 - std::abs(H - 512) : 0;
    case 3: return H > 512 && H < 1024 ? 256 - std::abs(H - 768) : 0;
    case 4: return H > 768 && H < 1280 ? 256 - std::abs(H - 1024) : 0;
    default: return H > 1024 && H <= 1536 ? 256 - std::abs(H - 1280) : 0;
  }
}

bool InWindow(int range, int64_t H, int64_t s) {  // s: 1 for the 1536-step circle, 256 for the 16-bit one
  switch (range) {
    case 0: return H < 256 * s || H > 1280 * s;
    case 1: return H > 0 && H < 512 * s;
    case 2: return H > 256 * s && H < 768 * s;
    case 3: return H > 512 * s && H < 1024 * s;
    case 4: return H > 768 * s && H < 1280 * s;
    default: return H > 1024 * s && H < 1536 * s;
  }
}

// The lightness of a colour range moves the other channels toward the largest (l > 0) or
// toward the smallest (l < 0).
void RangeLightness(const AdjustColorData *d, const HueEntry &e, int H, int scaleH, int64_t c[3]) {
  for (int k = 0; k < 6; ++k) {
    const int64_t l = d->hs.used[3 * (k + 1) + 2];
    if (!l || !InWindow(k, H, scaleH)) continue;
    const int64_t w = e.weight[k];
    int idx[3] = {0, 1, 2};
    // Sorted again for each range, because the range before may have changed the channels.
    std::sort(idx, idx + 3, [&](int a, int b) { return c[a] > c[b]; });
    const int64_t mx = c[idx[0]], mn = c[idx[2]];
    if (l > 0) {
      // 25600 is full weight 256 times 100 percent. With a largest channel of 200, a smallest of
      // 100, w = 256 and l = 50 the smallest gains 50; at l = 100 it would reach the largest.
      const int64_t dmid = (mx - c[idx[1]]) * w * l / 25600, dmin = (mx - c[idx[2]]) * w * l / 25600;
      c[idx[1]] += dmid;
      c[idx[2]] += dmin;
    } else {
      const int64_t dmax = (c[idx[0]] - mn) * w * -l / 25600, dmid = (c[idx[1]] - mn) * w * -l / 25600;
      c[idx[0]] -= dmax;
      c[idx[1]] -= dmid;
    }
  }
}

}  // namespace

void BuildHueTable(AdjustColorData *d) {
  HSSection &h = d->hs;
  // The two limits may come in either order and are held to -180 to 180.
  const int lo = std::max(-180, std::min(h.hueLimits[0], h.hueLimits[1]));
  const int hi = std::min(180, std::max(h.hueLimits[0], h.hueLimits[1]));
  for (int k = 0; k < 7; ++k) {
    h.used[3 * k] = Clamped(h.values[3 * k], lo, hi);
    h.used[3 * k + 1] = Clamped(h.values[3 * k + 1], -100, 100);
    h.used[3 * k + 2] = Clamped(h.values[3 * k + 2], -100, 100);
  }
  const int Lm = h.used[2];
  // Positive lightness moves a level toward 255, negative toward 0: level 100 becomes 177 at 50
  // and 50 at -50.
  for (int i = 0; i < 256; ++i) h.light[i] = BYTE(Lm > 0 ? i + Lm * (255 - i) / 100 : i + Lm * i / 100);
  const int Hm = h.used[0];
  for (int H = 0; H <= 1536; ++H) {
    HueEntry &e = h.hue[H];
    // 180 degrees are 768 steps, so a master hue of 90 adds 384. The sum is stored unwrapped and
    // can lie below 0 or above 1536.
    int shifted = H + Hm * 768 / 180;
    for (int k = 0; k < 6; ++k) {
      e.weight[k] = Weight(k, H);
      shifted += e.weight[k] * h.used[3 * (k + 1)] / 60;
    }
    e.shifted = shifted;
  }
}

void AdjustPixelHS(const AdjustColorData *d, int *r, int *g, int *b) {
  const HSSection &h = d->hs;
  int H, S, L;
  plugsupport::RgbToHsl(*r, *g, *b, &H, &S, &L);
  const HueEntry &e = h.hue[Clamped(H, 0, 1536)];
  int s = S + h.used[1] * 256 / 100;
  // A range scales the pixel's own saturation, so a pixel with S = 0 gains nothing here, while the
  // master setting above is added whatever S is.
  for (int k = 0; k < 6; ++k) s += h.used[3 * (k + 1) + 1] * e.weight[k] * S / 25600;
  s = Clamped(s, 0, 256);
  int rr, gg, bb;
  plugsupport::HslToRgbSat(e.shifted, s, L, &rr, &gg, &bb);
  int64_t c[3] = {h.light[rr], h.light[gg], h.light[bb]};
  RangeLightness(d, e, H, 1, c);
  *r = int(Clamped<int64_t>(c[0], 0, 255));
  *g = int(Clamped<int64_t>(c[1], 0, 255));
  *b = int(Clamped<int64_t>(c[2], 0, 255));
}

void AdjustPixelHS16(const AdjustColorData *d, int *r, int *g, int *b) {
  const HSSection &h = d->hs;
  int H, S, L;
  plugsupport::RgbToHsl16(*r, *g, *b, &H, &S, &L);
  // Hue is 256 times finer here; the shift brings it to the table's steps, and e.shifted is
  // multiplied by 256 again for the way back.
  const HueEntry &e = h.hue[Clamped(H >> 8, 0, 1536)];
  int64_t s = S + int64_t(h.used[1]) * 65536 / 100;
  for (int k = 0; k < 6; ++k) s += int64_t(h.used[3 * (k + 1) + 1]) * e.weight[k] * S / 25600;
  s = Clamped<int64_t>(s, 0, 65536);
  int rr, gg, bb;
  plugsupport::HslToRgb16(e.shifted * 256, int(s), L, &rr, &gg, &bb);
  // The 256-entry lightness table is read by the high byte, so the low byte is 0 until
  // RangeLightness changes it.
  int64_t c[3] = {int64_t(h.light[rr >> 8]) << 8, int64_t(h.light[gg >> 8]) << 8, int64_t(h.light[bb >> 8]) << 8};
  RangeLightness(d, e, H, 256, c);
  *r = int(Clamped<int64_t>(c[0], 0, 65535));
  *g = int(Clamped<int64_t>(c[1], 0, 65535));
  *b = int(Clamped<int64_t>(c[2], 0, 65535));
}

namespace {

void HueSatColour24(AdjustColorData *d, BYTE *row, int count) {
  for (int x = 0; x < count; ++x, row += 3) {
    // Samples lie in memory as blue, green, red.
    int r = row[2], g = row[1], b = row[0];
    AdjustPixelHS(d, &r, &g, &b);
    row[0] = BYTE(b), row[1] = BYTE(g), row[2] = BYTE(r);
  }
}

void HueSatColour48(AdjustColorData *d, BYTE *row, int count) {
  WORD *p = reinterpret_cast<WORD *>(row);
  for (int x = 0; x < count; ++x, p += 3) {
    int r = p[2], g = p[1], b = p[0];
    AdjustPixelHS16(d, &r, &g, &b);
    p[0] = WORD(b), p[1] = WORD(g), p[2] = WORD(r);
  }
}

}  // namespace

// Grey types have no routine, and ToolPreprocessRow returns without making a row when it finds
// none.
AdjustRowProc HSRowProc(int type) {
  switch (type) {
    case 16: return HueSatColour24;
    case 64: return HueSatColour48;
    default: return nullptr;
  }
}
