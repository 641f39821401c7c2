// Ruler values in the ruler units, and the Navigator's zoom arithmetic and zoom texts.
#include "lvex40view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string FormatRulerValue(long value, int resolution, int unit) {
  char buf[64] = "";
  if (unit == 2) {
    std::snprintf(buf, sizeof buf, "%d", int(value));
    return buf;
  }
  if (unit < 0 || unit > 3) return "";
  // a resolution read from a file may be 0: shown at one dot per inch rather than divided by 0
  double x = double(value) / double(std::max(1, resolution));
  const char *sign = x < 0 ? "-" : "";
  x = std::fabs(x);
  if (unit == 0) {
    double y = x * 2.54 + 0.005;
    std::snprintf(buf, sizeof buf, "%s%li.%02d", sign, long(y), int((y - std::trunc(y)) * 100));
  } else {
    double y = (unit == 1 ? x : x * 72) + 0.0005;
    std::snprintf(buf, sizeof buf, "%s%li.%03d", sign, long(y), int((y - std::trunc(y)) * 1000));
  }
  return buf;
}

int GetZoomSliderPos(int zoom, int, int minZoom) {
  if (zoom == 10000) return 50;
  if (zoom < 10000) {
    if (zoom <= minZoom || minZoom >= 10000) return 0;
    return ((10000 - minZoom) / 2 + (zoom - minZoom) * 50) / (10000 - minZoom);
  }
  int pos = 50 + int(std::ceil(10.0 * std::log2(double(zoom) / 10000.0) - 1e-9));
  return std::clamp(pos, 0, 100);
}

int GetZoomFromSliderPos(int pos, int, int minZoom) {
  pos = std::clamp(pos, 0, 100);
  if (pos == 50) return 10000;
  if (pos > 50) return int(10000.0 * std::pow(2.0, (pos - 50) / 10.0));
  return minZoom + (pos * (10000 - minZoom) + 25) / 50;
}

std::string FormatZoomPercent(int zoom) {
  char buf[48];
  if (zoom % 100 == 0)
    std::snprintf(buf, sizeof buf, "%i%%", zoom / 100);
  else
    std::snprintf(buf, sizeof buf, "%i.%2i%%", zoom / 100, zoom % 100);
  return buf;
}

int ParseZoomPercent(const char *text) {
  double v = text ? std::strtod(text, nullptr) * 100.0 : 0.0;
  if (std::isnan(v)) return 10000;
  // a typed zoom beyond the ladder would overflow the view's mapping: held to 1 ... 3200 %
  return int(std::clamp(std::trunc(v), 100.0, 320000.0));
}
