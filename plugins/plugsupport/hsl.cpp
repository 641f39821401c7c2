// Hue, saturation and lightness in integer units (8-bit and 16-bit forms).
#include "pshsl.h"

#include <algorithm>
#include <cstdint>

namespace plugsupport {

namespace {

// One turn is six sixths of 256 steps, or of 65536 steps in the 16-bit form.
constexpr int kTurn = 1536;
constexpr int64_t kTurn16 = 0x60000;

// The hue of a colour that is not grey: `sextant` steps a sixth of a turn; d = max - min.
int64_t HueOf(int64_t r, int64_t g, int64_t b, int64_t mx, int64_t d, int64_t sextant) {
  // Red sits at 0, green at 2 sextants and blue at 4. Only this red case can go negative, down to
  // -sextant. With a sextant of 256, (255, 128, 0) gives 256 - 127 = 129.
  if (r == mx) return (mx - b) * sextant / d - (mx - g) * sextant / d;
  if (g == mx) return (mx - r) * sextant / d - (mx - b) * sextant / d + 2 * sextant;
  return (mx - g) * sextant / d - (mx - r) * sextant / d + 4 * sextant;
}

}  // namespace

int HueToRGBComponent(int hue, int m1, int m2) {
  hue %= kTurn;
  // In C++ % keeps the sign of hue, so a negative remainder needs a turn added: -383 becomes 1153.
  if (hue < 0) hue += kTurn;
  if (hue < 256) return m1 + (m2 - m1) * hue / 256;
  if (hue < 768) return m2;
  if (hue < 1024) return m1 + (m2 - m1) * (1024 - hue) / 256;
  return m1;
}

int HueToRGBComponent16(int hue, int m1, int m2) {
  int64_t h = hue % kTurn16;
  if (h < 0) h += kTurn16;
  // The product needs 64 bits, as 65535 * 65535 is beyond int.
  if (h < 0x10000) return int(m1 + int64_t(m2 - m1) * h / 65536);
  if (h < 0x30000) return m2;
  if (h < 0x40000) return int(m1 + int64_t(m2 - m1) * (0x40000 - h) / 65536);
  return m1;
}

void RgbToHsl(int r, int g, int b, int *hue, int *saturation, int *lightness) {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  *lightness = (mx + mn + 1) >> 1;
  if (mx == mn) {
    *hue = 0;
    *saturation = 0;
    return;
  }
  // For (255, 128, 0) d and sum are both 255, so the saturation is 256, one above the byte range.
  // ColourToHls clamps it; this function does not.
  const int d = mx - mn, sum = mx + mn;
  *saturation = d * 256 / (sum > 256 ? 512 - sum : sum);
  int h = int(HueOf(r, g, b, mx, d, 256));
  *hue = ((h % kTurn) + kTurn) % kTurn;
}

void RgbToHsl16(int r, int g, int b, int *hue, int *saturation, int *lightness) {
  const int64_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
  *lightness = int((mx + mn + 1) >> 1);
  if (mx == mn) {
    *hue = 0;
    *saturation = 0;
    return;
  }
  const int64_t d = mx - mn, sum = mx + mn;
  *saturation = int(d * 65536 / (sum > 65536 ? 131072 - sum : sum));
  int64_t h = HueOf(r, g, b, mx, d, 65536);
  *hue = int(((h % kTurn16) + kTurn16) % kTurn16);
}

void HlsToColour(int hue, int lightness, int saturation, int *red, int *green, int *blue) {
  if (saturation == 0) {
    *red = *green = *blue = std::clamp(lightness, 0, 255);
    return;
  }
  // m1 and m2 are the lowest and highest channel values. Hue 129, lightness 128 and saturation 256
  // give m2 256 and m1 0, then (255, 129, 0) after the clamps. Red reads the curve 512 steps, a
  // third of a turn, ahead of green, and blue as far behind.
  const int m2 = lightness > 128 ? lightness + saturation - lightness * saturation / 256
                                 : lightness * (saturation + 256) / 256;
  const int m1 = 2 * lightness - m2;
  *red = std::clamp(HueToRGBComponent(hue + 512, m1, m2), 0, 255);
  *green = std::clamp(HueToRGBComponent(hue, m1, m2), 0, 255);
  *blue = std::clamp(HueToRGBComponent(hue - 512, m1, m2), 0, 255);
}

void HlsToColour16(int hue, int lightness, int saturation, int *red, int *green, int *blue) {
  if (saturation == 0) {
    *red = *green = *blue = std::clamp(lightness, 0, 0xFFFF);
    return;
  }
  const int64_t l = lightness, s = saturation;
  const int m2 = int(l > 0x8000 ? l + s - l * s / 65536 : l * (s + 65536) / 65536);
  const int m1 = int(2 * l - m2);
  *red = std::clamp(HueToRGBComponent16(hue + 0x20000, m1, m2), 0, 0xFFFF);
  *green = std::clamp(HueToRGBComponent16(hue, m1, m2), 0, 0xFFFF);
  *blue = std::clamp(HueToRGBComponent16(hue - 0x20000, m1, m2), 0, 0xFFFF);
}

// Only the argument order differs from HlsToColour: here saturation comes before lightness.
void HslToRgbSat(int hue, int saturation, int lightness, int *red, int *green, int *blue) {
  HlsToColour(hue, lightness, saturation, red, green, blue);
}

void HslToRgb16(int hue, int saturation, int lightness, int *red, int *green, int *blue) {
  HlsToColour16(hue, lightness, saturation, red, green, blue);
}

// Works through RgbToHsl, but returns lightness before saturation and brings a saturation of 256
// down to 255.
void ColourToHls(int r, int g, int b, int *hue, int *lightness, int *saturation) {
  int s = 0;
  RgbToHsl(r, g, b, hue, &s, lightness);
  *saturation = std::clamp(s, 0, 255);
}

void ColourToHls16(int r, int g, int b, int *hue, int *lightness, int *saturation) {
  const int64_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
  *lightness = int((mx + mn + 1) >> 1);
  if (mx == mn) {
    *hue = 0;
    *saturation = 0;
    return;
  }
  // The hue is not wrapped here, unlike in RgbToHsl16: a red leaning to blue comes out negative,
  // down to -65536, and HueToRGBComponent16 wraps it on the way back.
  const int64_t d = mx - mn, sum = mx + mn;
  *saturation = int(std::clamp<int64_t>(d * 65536 / (sum > 0x10000 ? 0x20000 - sum : sum), 0, 0xFFFF));
  *hue = int(HueOf(r, g, b, mx, d, 65536));
}

}  // namespace plugsupport
