// The fractal texture: corners drawn at random, then every square subdivided, each new point
// the mean of its neighbours plus a displacement that shrinks at every level.
#include "fractal.h"

#include <windows.h>

#include <psworkarea.h>

#include <algorithm>
#include <cstring>

namespace fillfx {

namespace {

// Marks a point not yet computed. Put clamps to -127..127, so a stored value can't be mistaken for
// it.
constexpr signed char kUnset = -128;  // the byte 0x80

struct Texture {
  int w, h;
  std::vector<signed char> v;
  int Get(int x, int y) const { return v[size_t(y) * w + x]; }
  bool Unset(int x, int y) const { return v[size_t(y) * w + x] == kUnset; }
  void Put(int x, int y, int value) { v[size_t(y) * w + x] = static_cast<signed char>(std::clamp(value, -127, 127)); }
};

// rand() mod (2e + 1) - e as a 16-bit signed value
int Rnd(int e) { return short(rand() % (2 * e + 1) - e); }

// Fills the points between four corners that must already be set. Here w and h are distances to
// the far corner, not counts of points. Three quarters are handled by recursion and the fourth by
// the loop, and a call with a zero side returns at once.
void Subdivide(Texture &t, int x, int y, int w, int h, int e, int k) {
  while (w && h) {
    const int hw = w / 2, hh = h / 2, mx = x + hw, my = y + hh, right = x + w, bottom = y + h;
    if (hw) {
      // Neighbouring squares share their edges, so a point already set is kept and no seam
      // appears. Ends of 10 and 20 with a Rnd of 10 give 15 + 7 = 22.
      if (t.Unset(mx, y)) t.Put(mx, y, (t.Get(x, y) + t.Get(right, y)) / 2 + Rnd(e) * 7 / 10);
      if (t.Unset(mx, bottom)) t.Put(mx, bottom, (t.Get(x, bottom) + t.Get(right, bottom)) / 2 + Rnd(e) * 7 / 10);
    }
    if (hh) {
      if (t.Unset(x, my)) t.Put(x, my, (t.Get(x, y) + t.Get(x, bottom)) / 2 + Rnd(e) * 7 / 10);
      if (t.Unset(right, my)) t.Put(right, my, (t.Get(right, y) + t.Get(right, bottom)) / 2 + Rnd(e) * 7 / 10);
      if (hw && t.Unset(mx, my))
        t.Put(mx, my, ((t.Get(x, y) + t.Get(right, y) + t.Get(x, bottom) + t.Get(right, bottom)) >> 2) +
                          Rnd(e) * 17 / 20);
    }
    // The sign of k decides how the displacement develops: from e = 50, k = 10 gives 40, k = 0
    // keeps 50 and k = -10 raises it to 60.
    const int e2 = (50 - k) * e / 50;
    // A quarter whose sides are both at most 1 has no points left between its corners and is
    // skipped.
    if (hw > 1 || hh > 1) Subdivide(t, x, y, hw, hh, e2, k);
    if (hw > 1 || h - hh > 1) Subdivide(t, x, my, hw, h - hh, e2, k);
    if (w - hw > 1 || hh > 1) Subdivide(t, mx, y, w - hw, hh, e2, k);
    if (w - hw < 2 && h - hh < 2) break;
    x = mx, y = my, w -= hw, h -= hh, e = e2;
  }
}

}  // namespace

// Lays squares of the shorter side in a row until they cover the longer one, so the result can
// exceed the request: 250 x 100 needs 3 squares and gives 300 x 100. The real size is returned
// through tw and th.
std::vector<signed char> FractalValues(int w, int h, int r, int k, int *tw, int *th) {
  Texture t;
  int n;
  const bool alongX = h < w;
  if (alongX) {
    n = (w + h - 1) / h;
    t.w = n * h, t.h = h;
  } else {
    n = (h + w - 1) / w;
    t.w = w, t.h = n * w;
  }
  t.v.assign(size_t(t.w) * t.h, kUnset);
  auto corner = [&](int x, int y) { t.Put(x, y, Rnd(r)); };
  if (alongX) {
    corner(0, 0);
    corner(0, h - 1);
    for (int q = 0; q < n; ++q) {
      // The far corner is also the next square's near one, so neighbours join. The last is capped
      // to stay inside: in the 300 wide case it is 299, not 300.
      const int x0 = q * h, x1 = std::min(x0 + h, n * h - 1);
      corner(x1, 0);
      corner(x1, h - 1);
      Subdivide(t, x0, 0, x1 - x0, h - 1, r, k);
    }
  } else {
    corner(0, 0);
    corner(w - 1, 0);
    for (int q = 0; q < n; ++q) {
      const int y0 = q * w, y1 = std::min(y0 + w, n * w - 1);
      corner(0, y1);
      corner(w - 1, y1);
      Subdivide(t, 0, y0, w - 1, y1 - y0, r, k);
    }
  }
  *tw = t.w;
  *th = t.h;
  return std::move(t.v);
}

ZkWA2000::WA *BuildFractalTexture(int w, int h, int depth, int relaxation) {
  // Seeding by the tick count lets equal settings give different textures at different times.
  srand(GetTickCount());
  if (w <= 0 || h <= 0) return nullptr;
  // the texture is at most twice the larger side in its long direction
  if ((long long)w * h > (1LL << 28)) return nullptr;
  int tw = 0, th = 0;
  std::vector<signed char> v;
  // Allocating the values can throw, which is turned into the null that callers test for.
  try {
    v = FractalValues(w, h, depth, relaxation, &tw, &th);
  } catch (...) {
    return nullptr;
  }
  char planes[768];
  // Three identity tables of 256 entries, one after the other.
  for (int i = 0; i < 256; ++i) planes[i] = planes[256 + i] = planes[512 + i] = char(i);
  ZkWA2000::WA *wa = plugsupport::NewWA(8, tw, th, planes);
  if (!wa) return nullptr;
  WAPIX *px = plugsupport::NewWAPIX(wa, 1);
  if (!px) {
    wa->Release();
    return nullptr;
  }
  for (int y = 0; y < th; ++y) {
    BYTE *row = plugsupport::GetWAPIXRow(y, px);
    if (!row) {
      plugsupport::DeleteWAPIX(px);
      wa->Release();
      return nullptr;
    }
    // Negative values are copied as bytes 128 to 255, so a reader has to convert them back to
    // signed char.
    memcpy(row, v.data() + size_t(y) * tw, size_t(tw));
  }
  // The accessor is finished with here, while the work area passes to the caller, who must release
  // it.
  plugsupport::DeleteWAPIX(px);
  return wa;
}

}  // namespace fillfx
