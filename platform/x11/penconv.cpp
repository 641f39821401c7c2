// The pen's X Input 2 values as the tablet's packets: which devices are pens and erasers,
// and a device event's valuators, position and buttons as one packet. No X calls here.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "x11_internal.h"

namespace lvx {

bool penIsEraserName(const char *name) {
  if (!name) return false;
  static const char kWord[] = "eraser";
  size_t n = strlen(name), k = sizeof kWord - 1;
  for (size_t i = 0; i + k <= n; i++) {
    size_t j = 0;
    while (j < k && tolower((unsigned char)name[i + j]) == kWord[j]) j++;
    if (j == k) return true;
  }
  return false;
}

namespace {

// A valuator range as whole numbers: NaN and infinities give none, a range of nothing one
// step.
void wholeRange(double min, double max, LONG &lo, LONG &hi) {
  constexpr double kLimit = 1e9;
  if (!std::isfinite(min) || !std::isfinite(max) || max < min) min = 0, max = 1;
  lo = (LONG)std::floor(std::clamp(min, -kLimit, kLimit));
  hi = (LONG)std::ceil(std::clamp(max, -kLimit, kLimit));
  if (hi <= lo) hi = lo + 1;
}

}  // namespace

LVDISPLAYPEN penDescription(const std::vector<PenDevice> &devices) {
  LVDISPLAYPEN pen{};
  for (const PenDevice &d : devices) {
    if (pen.cursors >= LV_PEN_CURSORS) break;
    if (pen.cursors == 0) wholeRange(d.pressureMin, d.pressureMax, pen.pressureMin, pen.pressureMax);
    char *name = pen.names[pen.cursors++];
    size_t n = std::min(d.name.size(), sizeof pen.names[0] - 1);
    memcpy(name, d.name.data(), n);
    name[n] = 0;
  }
  return pen;
}

bool penValuator(const unsigned char *mask, int maskLen, const double *values, int index, double *out) {
  if (!mask || !values || maskLen <= 0 || index < 0 || index >= maskLen * 8) return false;
  if (!(mask[index / 8] & (1u << (index % 8)))) return false;
  // the values hold only the valuators the mask names, in order
  int at = 0;
  for (int i = 0; i < index; i++)
    if (mask[i / 8] & (1u << (i % 8))) at++;
  *out = values[at];
  return true;
}

LVPENEVENT penPacket(const LVDISPLAYPEN &pen, const PenDevice &dev, UINT cursor, double pressure, double rootX,
                     double rootY, const unsigned char *buttons, int buttonsLen) {
  LVPENEVENT e{};
  e.cursor = cursor;
  e.proximity = TRUE;
  // the device's own range onto the described one (the first pen's), clamped to it
  LONG lo, hi;
  wholeRange(dev.pressureMin, dev.pressureMax, lo, hi);
  double p = std::isfinite(pressure) ? std::clamp(pressure, (double)lo, (double)hi) : (double)lo;
  double scaled = pen.pressureMin + (p - lo) * (double)(pen.pressureMax - pen.pressureMin) / (double)(hi - lo);
  scaled = std::clamp(std::round(scaled), (double)pen.pressureMin, (double)pen.pressureMax);
  e.pressure = (UINT)(LONG)scaled;
  auto coord = [](double v) -> LONG {
    if (!std::isfinite(v)) return 0;
    return (LONG)std::lround(std::clamp(v, -32768.0, 32767.0));
  };
  e.x = coord(rootX);
  e.y = coord(rootY);
  // X button n (1 the tip) is bit n - 1
  for (int n = 1; n <= 32 && buttons && n / 8 < buttonsLen; n++)
    if (buttons[n / 8] & (1u << (n % 8))) e.buttons |= 1u << (n - 1);
  return e;
}

}  // namespace lvx
