// The colour dialogs' integer HSV model: the hue circle has 1536 steps (six sectors of
// 256), saturation runs 0..256 and value 0..255. Every step is an integer multiplication,
// a shift or a truncating division, so results are exact to the last bit.
#pragma once

namespace dlgkit {

// Hue, saturation, value to 8-bit red, green, blue. A hue of 1536 means 0; a hue outside
// 0..1536 is not converted and the outputs are left as they were.
inline void HsvToRgb(int h, int s, int v, int &r, int &g, int &b) {
  if (s == 0) {
    r = g = b = v;
    return;
  }
  if (h < 0 || h > 1536) return;
  if (h == 1536) h = 0;
  const int sector = h / 256, f = h % 256, w = v / 4;
  const int p = w * (256 - s) / 256;
  const int q = w * (256 - s * f / 256) / 256;
  const int t = w * (256 - s * (255 - f) / 256) / 256;
  switch (sector) {
    case 0: r = v, g = 4 * t, b = 4 * p; break;
    case 1: r = 4 * q, g = v, b = 4 * p; break;
    case 2: r = 4 * p, g = v, b = 4 * t; break;
    case 3: r = 4 * p, g = 4 * q, b = v; break;
    case 4: r = 4 * t, g = 4 * p, b = v; break;
    default: r = v, g = 4 * p, b = 4 * q; break;
  }
}

// 8-bit red, green, blue to hue 0..1535, saturation 0..256 (256 when a channel is 0 and
// another is not) and value 0..255. Red wins a tie for the largest, then green.
inline void RgbToHsv(int r, int g, int b, int &h, int &s, int &v) {
  const unsigned ur = static_cast<unsigned>(r), ug = static_cast<unsigned>(g), ub = static_cast<unsigned>(b);
  unsigned hi = ur, lo = ur;
  if (ug > hi) hi = ug;
  if (ub > hi) hi = ub;
  if (ug < lo) lo = ug;
  if (ub < lo) lo = ub;
  v = static_cast<int>(hi);
  s = hi ? static_cast<int>((hi - lo) * 256 / hi) : 0;
  if (s == 0) {
    h = 0;
    return;
  }
  const unsigned d = hi - lo;
  const int rc = static_cast<int>((hi - ur) * 256 / d);
  const int gc = static_cast<int>((hi - ug) * 256 / d);
  const int bc = static_cast<int>((hi - ub) * 256 / d);
  int hue;
  if (ur == hi)
    hue = bc - gc;
  else if (ug == hi)
    hue = rc + 512 - bc;
  else
    hue = gc + 1024 - rc;
  if (hue < 0) hue += 1536;
  h = hue;
}

// Hue shown in degrees on the channel pages: truncating both ways, 360 degrees is 1536.
constexpr int HueToDegrees(int h) { return h * 360 / 1536; }
constexpr int DegreesToHue(int degrees) { return degrees * 1536 / 360; }

// Hue in degrees 0..359 and saturation in percent on the select-colour dialog, rounded.
constexpr int HueToDialogDegrees(int h) { return (h * 359 + 767) / 1536; }
constexpr int DialogDegreesToHue(int degrees) { return (degrees * 1536 + 179) / 359; }
constexpr int SaturationToPercent(int s) { return (s * 100 + 127) / 256; }
constexpr int PercentToSaturation(int percent) { return (percent * 256 + 49) / 100; }

}  // namespace dlgkit
