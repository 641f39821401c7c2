// Arithmetic of the colour plane: which colour each pixel of a plane or palette grid shows,
// where the marker goes and what a click picks. All divisions truncate toward zero.
#pragma once

#include <cstdint>
#include <vector>

#include "colormodel.h"

namespace dlgkit {

// The six values the plane shows: red, green, blue and value 0..255, hue in degrees
// 0..359, saturation in percent 0..100.
struct PlaneColor {
  int red = 0, green = 0, blue = 0;
  int hue = 0, value = 0, saturation = 0;
};

// The axis tables of a W x H plane, computed once.
struct PlaneTables {
  std::vector<int> x256, y256, x360, y100;
  void Make(int w, int h) {
    x256.resize(size_t(w)), x360.resize(size_t(w));
    y256.resize(size_t(h)), y100.resize(size_t(h));
    for (int x = 0; x < w; ++x) x256[size_t(x)] = x * 256 / w, x360[size_t(x)] = x * 360 / w;
    for (int y = 0; y < h; ++y) y256[size_t(y)] = y * 256 / h, y100[size_t(y)] = y * 100 / h;
  }
};

// Degrees and percent to the HSV model, then to red, green, blue.
inline void DialogHsvToRgb(int degrees, int percent, int value, int &r, int &g, int &b) {
  r = g = b = 0;
  HsvToRgb(DialogDegreesToHue(degrees), PercentToSaturation(percent), value, r, g, b);
}

// Fills one picture row (row r counted from the bottom, bytes blue, green, red) of the
// plane of a mode with the fixed value f.
inline void FillPlaneRow(const PlaneTables &t, int mode, int f, int r, uint8_t *row) {
  const int w = int(t.x256.size());
  for (int x = 0; x < w; ++x) {
    int red = 0, green = 0, blue = 0;
    switch (mode) {
      case 0: red = f, green = t.y256[size_t(r)], blue = t.x256[size_t(x)]; break;
      case 1: red = t.y256[size_t(r)], green = f, blue = t.x256[size_t(x)]; break;
      case 2: red = t.y256[size_t(r)], green = t.x256[size_t(x)], blue = f; break;
      case 3: DialogHsvToRgb(f, t.y100[size_t(r)], t.x256[size_t(x)], red, green, blue); break;
      case 4: DialogHsvToRgb(t.x360[size_t(x)], t.y100[size_t(r)], f, red, green, blue); break;
      case 5: DialogHsvToRgb(t.x360[size_t(x)], f, t.y256[size_t(r)], red, green, blue); break;
      default: break;
    }
    row[3 * x] = uint8_t(blue), row[3 * x + 1] = uint8_t(green), row[3 * x + 2] = uint8_t(red);
  }
}

// The palette grid of n entries (n at least 1): c rows, a columns.
struct PaletteGrid {
  int n, c, a;
  explicit PaletteGrid(int count) : n(count < 1 ? 1 : count), c(0), a(0) {
    while ((c + 1) * (c + 1) <= n) ++c;   // floor of the square root
    if (n - c * c > c) ++c;               // nearest, halves up (n - c^2 > c + 1/2)
    a = (n + c - 1) / c;
  }
  // Entry shown at (x, y) from the top left of a w x h picture, -1 for the grey remainder.
  int EntryAt(int x, int y, int w, int h) const {
    const int i = (y * c / h) * a + x * a / w;
    return i < n ? i : -1;
  }
  // The frame of entry i: ceilings of the cell's edges.
  void Cell(int i, int w, int h, int &x0, int &y0, int &x1, int &y1) const {
    const int k = i % a, j = i / a;
    x0 = (w * k + a - 1) / a, x1 = (w * (k + 1) + a - 1) / a;
    y0 = (h * j + c - 1) / c, y1 = (h * (j + 1) + c - 1) / c;
  }
};

// Marker position of a mode's two free components (client coordinates, y from the top).
inline void PlaneMarker(int mode, const PlaneColor &v, int w, int h, int &x, int &y) {
  switch (mode) {
    case 0: x = w * v.blue / 255, y = h - h * v.green / 255; break;
    case 1: x = w * v.blue / 255, y = h - h * v.red / 255; break;
    case 2: x = w * v.green / 255, y = h - h * v.red / 255; break;
    case 3: x = w * v.value / 255, y = h - h * v.saturation / 100; break;
    case 4: x = w * v.hue / 359, y = h - h * v.saturation / 100; break;
    default: x = w * v.hue / 359, y = h - h * v.value / 255; break;
  }
}

// Sets the two free components from a point of a w x h plane (both at least 2).
inline void PlanePick(int mode, int x, int y, int w, int h, PlaneColor &v) {
  const int fx = x * (mode >= 4 ? 359 : 255) / (w - 1);
  const int up = h - y - 1;
  switch (mode) {
    case 0: v.blue = fx, v.green = up * 255 / (h - 1); break;
    case 1: v.blue = fx, v.red = up * 255 / (h - 1); break;
    case 2: v.green = fx, v.red = up * 255 / (h - 1); break;
    case 3: v.value = fx, v.saturation = up * 100 / (h - 1); break;
    case 4: v.hue = fx, v.saturation = up * 100 / (h - 1); break;
    default: v.hue = fx, v.value = up * 255 / (h - 1); break;
  }
}

// The point a drag step uses: clamped into the plane while within a quarter of its larger
// side around it, the press point beyond that.
inline void DragPoint(int x, int y, int w, int h, int pressX, int pressY, int &ox, int &oy) {
  const int d = (w > h ? w : h) / 4;
  if (x >= -d && x < w + d && y >= -d && y < h + d) {
    ox = x < 0 ? 0 : x > w - 1 ? w - 1 : x;
    oy = y < 0 ? 0 : y > h - 1 ? h - 1 : y;
  } else {
    ox = pressX, oy = pressY;
  }
}

}  // namespace dlgkit
