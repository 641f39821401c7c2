// Painting: Draw with its tile cache and band path, the DIB buffer, grid and guides.
#include "dcinternal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace dc {

namespace {

// The right and bottom edges are exclusive, so a rectangle with equal or crossed edges holds no
// pixel.
bool Empty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }
// Disjoint inputs give crossed edges; they are replaced by an all-zero rectangle, so the result
// never has a negative size.
RECT Intersect(const RECT &a, const RECT &b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (Empty(r)) r = RECT{};
  return r;
}
// C++ keeps the dividend's sign in %, so a second step moves the result into 0..7: -3 gives 5.
int Mod8(int64_t v) { return (int)(((v % 8) + 8) % 8); }
// (int)(v) for a double that may be out of the int range.
int ToInt(double v) {
  // NaN fails both range tests below and would reach the cast, where the conversion is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return (int)v;
}

}  // namespace

// Lays out m_dib as header, colour table (4-byte colours if rgb, else 2-byte palette indexes),
// then bits. The old contents are not kept. The result, also in m_palIndexes, tells PaintBand
// which kind of table StretchDIBits gets.
int Impl::SetupDIB(const RECT &rc, int bits, int entries, int rgb) {
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // DIB rows are padded to 4 bytes: 10 pixels of 8 bits are 80 bits, which take 12 bytes.
  size_t s = ((size_t)bits * w + 31) / 32 * 4;
  size_t hdr = 40 + (size_t)entries * (rgb ? 4 : 2);
  size_t total = hdr + s * h;
  // The buffers only grow, and to three times the need, so slightly larger rectangles later need
  // no new allocation. m_dib2 has the same size because PaintBand puts colour-translated bits at
  // the same offset there.
  if (m_dibCap < total) {
    std::free(m_dib);
    std::free(m_dib2);
    m_dib = m_dib2 = nullptr;
    m_dibCap = 0;
    m_dib = (BYTE *)std::malloc(total * 3);
    m_dib2 = (BYTE *)std::malloc(total * 3);
    // If either allocation fails, both pointers end up null with m_dibCap 0, so the destructor or
    // a later call finds no stale pointer.
    if (!m_dib || !m_dib2) {
      std::free(m_dib);
      std::free(m_dib2);
      m_dib = m_dib2 = nullptr;
      throw bltbadparams();
    }
    m_dibCap = total * 3;
  }
  total = m_dibCap;
  auto *bh = (BITMAPINFOHEADER *)m_dib;
  std::memset(bh, 0, 40);
  bh->biSize = 40;
  bh->biWidth = w;
  // The height is the number of rows the whole buffer can hold, not the height of rc; PaintBand
  // takes it as its limit. With 8 bits, 256 colours and 10 x 10 pixels: header 1064, stride 12,
  // total 1184, capacity 3552, so (3552 - 1064) / 12 = 207 rows. The divisor is at least 1 for a
  // zero width.
  bh->biHeight = (LONG)std::min<size_t>((total - hdr) / std::max<size_t>(s, 1), 0x7FFFFFFF);
  bh->biPlanes = 1;
  bh->biBitCount = (WORD)bits;
  bh->biCompression = BI_RGB;
  bh->biXPelsPerMeter = bh->biYPelsPerMeter = 1;
  bh->biClrUsed = bh->biClrImportant = (DWORD)entries;
  m_hdrSize = (int)hdr;
  m_palIndexes = rgb ? 0 : 1;
  return m_palIndexes;
}

// ---- Draw ----

void Impl::Draw(HDC target, HRGN clip, HWND window, int background, int flags, HPALETTE *copy) {
  // Declared outside the try so that it can be deleted after an exception too.
  HRGN p = nullptr;
  try {
    // Without a valid window the client rectangle is empty, and GridOverBand then draws neither
    // grid nor guides.
    if (window && IsWindow(window)) GetClientRect(window, &m_client);
    else m_client = RECT{};
    // Cleared before anything can return or throw, so the caller never reads an unset handle.
    if (copy) *copy = nullptr;
    p = CreateRectRgn(0, 0, 0, 0);
    if (clip) CombineRgn(p, m_imageRgn, clip, RGN_AND);
    else CombineRgn(p, m_imageRgn, nullptr, RGN_COPY);
    RECT box;
    GetRgnBox(p, &box);
    // Nothing to paint: the change flags stay set for the next call, and the region is freed here
    // because the return skips the code at the end.
    if (Empty(box)) {
      DeleteObject(p);
      return;
    }
    SettleEffectiveOptions();
    // The result is a set of bits: 1 asks for a redraw of the rest of the image, 2 is passed on
    // with that request, 4 makes the cached tiles stale, 8 rules the tiles out for this call.
    int pf = PreparePalette();
    if (pf & 4) MarkAllDirty();
    // Tiles are bypassed when the palette step says so, when a layer is visible, when the caller
    // sets bit 1 of flags, or when there is no tile grid.
    bool direct = (pf & 8) || VisibleLayerCount() > 0 || (flags & 1) || m_tileCols == 0;
    if (direct) {
      std::vector<std::pair<HDC, int>> dcs{{target, background}};
      PaintBand(box, dcs);
    } else {
      PaintTiles(target, background, p, box);
    }
    EndDraw();
    m_drawnOnce = 1;
    // Reached only when painting did not throw, so after a failure the next Draw still sees what
    // changed.
    m_xfChanged = m_gammaChanged = m_bitsChanged = m_palChanged = m_optChanged = 0;
    // Only the part of the image outside the region just painted is requested.
    if (pf & 1) {
      HRGN r = CreateRectRgn(0, 0, 0, 0);
      if (CombineRgn(r, m_imageRgn, p, RGN_DIFF) != NULLREGION) SendRedraw(r, r, (pf & 2) ? 1 : 0);
      DeleteObject(r);
    }
    // The caller gets a new palette object with the same entries, independent of m_palette. A
    // palette without entries gives no copy, and *copy stays null.
    if (copy && m_palette) {
      LOGPALETTE *lp = NewLogPalette();
      if (lp) {
        UINT n = GetPaletteEntries(m_palette, 0, 256, lp->palPalEntry);
        lp->palNumEntries = (WORD)n;
        if (n) *copy = CreatePalette(lp);
        FreeLogPalette(lp);
      }
    }
  } catch (...) {
  }
  if (p) DeleteObject(p);
}

// Serves the region tile by tile. Stale visible parts are rendered into the target and the tile at
// once, and the rest is copied from the tile's bitmap.
void Impl::PaintTiles(HDC target, int background, HRGN paint, const RECT &box) {
  RECT ta = m_tileArea;
  // The right edge is exclusive, hence the - 1: with tiles 128 wide from 0, a box ending at 256
  // stops at column 255 / 128 = 1, not 2. The clamps keep the indexes inside m_tiles.
  int c0 = std::max(0, (box.left - ta.left) / m_tileW), c1 = std::min(m_tileCols - 1, (box.right - 1 - ta.left) / m_tileW);
  int r0 = std::max(0, (box.top - ta.top) / m_tileH), r1 = std::min(m_tileRows - 1, (box.bottom - 1 - ta.top) / m_tileH);
  HRGN tr = CreateRectRgn(0, 0, 0, 0), need = CreateRectRgn(0, 0, 0, 0), vis = CreateRectRgn(0, 0, 0, 0),
       d = CreateRectRgn(0, 0, 0, 0);
  // PaintBand may throw; the destructor frees the four regions on that path as well.
  struct Cleanup {
    HRGN a, b, c, e;
    ~Cleanup() {
      DeleteObject(a);
      DeleteObject(b);
      DeleteObject(c);
      DeleteObject(e);
    }
  } cleanup{tr, need, vis, d};
  for (int r = r1; r >= r0; --r) {
    for (int c = c0; c <= c1; ++c) {
      Tile &t = m_tiles[size_t(r) * m_tileCols + c];
      RECT T = Intersect(t.rc, m_imageRect);
      if (Empty(T)) continue;
      // lock
      bool fresh = false, failed = false;
      HDC mem = CreateCompatibleDC(target);
      HGDIOBJ prev = nullptr;
      if (!mem) failed = true;
      if (!failed && t.bmp) {
        prev = SelectObject(mem, t.bmp);
        // A bitmap that cannot be selected is dropped, and the next block creates a new one.
        if (!prev) {
          DeleteObject(t.bmp);
          t.bmp = nullptr;
        }
      }
      if (!failed && !t.bmp) {
        t.bmp = CreateCompatibleBitmap(target, m_tileW, m_tileH);
        prev = t.bmp ? SelectObject(mem, t.bmp) : nullptr;
        if (!prev) failed = true;
        fresh = true;
      }
      // Without a usable memory bitmap this tile's part of the image goes straight to the target.
      if (failed) {
        if (mem) DeleteDC(mem);
        std::vector<std::pair<HDC, int>> dcs{{target, background}};
        PaintBand(T, dcs);
        continue;
      }
      // Shifts the memory DC so that client coordinates land inside the tile bitmap. PaintBand and
      // BitBlt can then use the same coordinates for both DCs.
      SetWindowOrgEx(mem, t.rc.left, t.rc.top, nullptr);
      SetRectRgn(tr, T.left, T.top, T.right, T.bottom);
      if (fresh) {
        // A new bitmap has no valid pixels. The whole tile becomes dirty, so parts not painted in
        // this call are still rendered when they are needed later.
        AddDirty(tr);
        CombineRgn(need, tr, nullptr, RGN_COPY);
      } else {
        CombineRgn(need, m_dirty, tr, RGN_AND);
      }
      CombineRgn(vis, paint, tr, RGN_AND);
      RECT vb{};
      if (CombineRgn(d, need, vis, RGN_AND) != NULLREGION) {
        RECT b;
        GetRgnBox(d, &b);
        // The second value of each pair is the background flag for SelectPalette; the tile's
        // memory DC uses 1.
        std::vector<std::pair<HDC, int>> dcs{{target, background}, {mem, 1}};
        try {
          PaintBand(b, dcs);
        } catch (...) {
          // The tile bitmap must leave the DC before the DC is deleted. The dirty region is still
          // untouched, so the area is rendered again next time.
          SelectObject(mem, prev);
          DeleteDC(mem);
          throw;
        }
        HRGN br = CreateRectRgnIndirect(&b);
        // The whole box b was rendered, not only the region d, so the whole box leaves the dirty
        // region.
        CombineRgn(m_dirty, m_dirty, br, RGN_DIFF);
        // The target already has the pixels of b. What remains of vis holds no dirty pixels and
        // needs only a copy from the tile.
        CombineRgn(vis, vis, br, RGN_DIFF);
        DeleteObject(br);
      }
      if (GetRgnBox(vis, &vb) != NULLREGION && !Empty(vb)) {
        HPALETTE old = m_palette ? SelectPalette(target, m_palette, background) : nullptr;
        BitBlt(target, vb.left, vb.top, vb.right - vb.left, vb.bottom - vb.top, mem, vb.left, vb.top, SRCCOPY);
        if (m_palette) SelectPalette(target, old, background);
      }
      // A bitmap can be selected into only one DC at a time, so it is released here for the next
      // Draw.
      SelectObject(mem, prev);
      DeleteDC(mem);
    }
  }
}

// Renders b in bands, from the bottom up, and sends each band to every DC in dcs. The palettes and
// the DIB height are put back on success and on failure.
void Impl::PaintBand(const RECT &b, std::vector<std::pair<HDC, int>> &dcs) {
  if (Empty(b)) return;
  int w = b.right - b.left;
  // The dither phase is measured from the image and the dither origin, not from b, so the pattern
  // joins up between tiles painted at different times. With the image at 10 and origin 0, a left
  // edge of 7 gives phase 5.
  int px = Mod8(int64_t(b.left) - m_imageRect.left - m_ditherOrg.x);
  int py = Mod8(int64_t(m_ditherOrg.y) - b.bottom + m_imageRect.top);
  void *work = nullptr;
  LOGPALETTE *pal = nullptr;
  GetDitherData(&work, &pal);
  RowRenderer rr(m_wa, IsMaskAllowed() ? m_mask : nullptr, m_effective, work, pal, px, py, b.left, b.right, m_xf,
                 this);
  BeginConvert(m_xf);
  // Pairs EndConvert with BeginConvert even if SetupBits or the rendering throws.
  struct EndConv {
    Impl *d;
    ~EndConv() { d->EndConvert(); }
  } endConv{this};
  // Must come before m_dib and its header are read below, since SetupDIB may replace the buffer.
  SetupBits(b);
  std::vector<HPALETTE> prevPal(dcs.size(), nullptr);
  if (m_palette) {
    for (size_t i = 0; i < dcs.size(); ++i) {
      prevPal[i] = SelectPalette(dcs[i].first, m_palette, dcs[i].second);
      RealizePalette(dcs[i].first);
    }
  }
  float sx = 0, sy = 0;
  int n = 0;
  bool grid = m_gridShown || m_guidesShown;
  // Fitted once here, so that all bands of this call use the same steps.
  if (m_gridShown) {
    sx = m_stepX;
    sy = m_stepY;
    FitSteps(sx, sy);
    n = m_subdivision;
    FitSubdivision(sx, sy, n);
  }
  auto *bmi = (BITMAPINFO *)m_dib;
  LONG rowsCap = bmi->bmiHeader.biHeight;
  BYTE *bits = m_dib + m_hdrSize;
  size_t stride = ((size_t)rr.OutBits() * w + 31) / 32 * 4;
  // Bands of about 256 KB stay in the cache between rendering and blitting.
  LONG bandRows = std::min<LONG>(rowsCap, (LONG)std::max<size_t>(8, (256 << 10) / std::max<size_t>(stride, 1)));
  try {
    // The DIB is stored bottom-up and Render writes its lowest window row first, so the bands go
    // upwards too.
    for (int bottom = b.bottom; bottom > b.top;) {
      int rows = (int)std::min<int64_t>(bandRows, bottom - b.top);
      int top = bottom - rows;
      // StretchDIBits must see the height of this band, because the header holds the buffer's
      // capacity until now.
      bmi->bmiHeader.biHeight = rows;
      rr.Render(bits, top, bottom);
      for (auto &[hdc, force] : dcs) {
        (void)force;
        const void *src = bits;
        // Only 24-bit rows are translated. If the translation fails, src still points to the
        // untranslated bits.
        if (m_transform && bmi->bmiHeader.biBitCount == 24 &&
            cms::TranslateBand(m_transform, bits, m_dib2 + m_hdrSize, w, rows))
          src = m_dib2 + m_hdrSize;
        StretchDIBits(hdc, b.left, top, w, rows, 0, 0, w, rows, src, bmi,
                      m_palIndexes ? DIB_PAL_COLORS : DIB_RGB_COLORS, SRCCOPY);
        // Drawn after the blit, which would otherwise cover the lines. A tile in dcs gets them as
        // well, so cached tiles include grid and guides.
        if (grid) GridOverBand(hdc, RECT{b.left, top, b.right, bottom}, sx, sy, n, POINT{0, 0});
      }
      bottom = top;
    }
  } catch (...) {
    bmi->bmiHeader.biHeight = rowsCap;
    if (m_palette)
      for (size_t i = 0; i < dcs.size(); ++i) SelectPalette(dcs[i].first, prevPal[i], dcs[i].second);
    throw;
  }
  bmi->bmiHeader.biHeight = rowsCap;
  if (m_palette)
    for (size_t i = 0; i < dcs.size(); ++i) SelectPalette(dcs[i].first, prevPal[i], dcs[i].second);
}

// ---- grid and guides ----

void Impl::showGrid(int s) { m_gridShown = s; }
int Impl::isVisibleGrid() const { return m_gridShown; }
void Impl::setGridParams(unsigned long colour, int style, float sx, float sy, int sub) {
  // A step that is not a positive finite number would make the fitting loop run for ever;
  // such a call changes nothing.
  if (!(std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0) || sub < 0) return;
  m_gridColour = colour;
  m_gridStyle = style;
  m_stepX = sx;
  m_stepY = sy;
  // 0 is accepted; GridOverBand then draws no grid lines.
  m_subdivision = sub;
}
void Impl::setGridOffset(POINT o) { m_gridOffset = o; }
void Impl::setGridResolution(int r) { m_gridResolution = r; }
void Impl::getGridParams(unsigned long &colour, int &style, float &sx, float &sy, int &sub) {
  colour = m_gridColour;
  style = m_gridStyle;
  sx = m_stepX;
  sy = m_stepY;
  sub = m_subdivision;
}
POINT Impl::getGridOffset() { return m_gridOffset; }
void Impl::showGuides(int s) { m_guidesShown = s; }
int Impl::isGuidesVisible() const { return m_guidesShown; }
void Impl::setGuideParams(unsigned long colour, int style) {
  m_guideColour = colour;
  m_guideStyle = style;
}
void Impl::getGuideParams(unsigned long &colour, int &style) {
  colour = m_guideColour;
  style = m_guideStyle;
}

// Doubles each step until it covers at least m_gridResolution client pixels; a is the number of
// work-area pixels to a client pixel. With step 100, a = 64 and resolution 5: 100 gives 1, 200
// gives 3, 400 gives 6, so the step becomes 400.
void Impl::FitSteps(float &sx, float &sy) const {
  double a = std::fabs(m_xf.GetXFactor().geta());
  int m = m_gridResolution;
  auto fit = [&](float &step, int limit) {
    if (!(std::isfinite(step) && step > 0) || !(a > 0)) return;
    if (ToInt(step / a) >= m) return;
    double s = step;
    while (ToInt(s / a) < m) {
      double s2 = s * 2;
      // The work area's size is the largest step, even if it is still too narrow on screen: with
      // limit 640, a step of 400 goes to 640, not 800.
      if (s2 >= double(limit) + 1) {  // its integer part exceeds the limit
        s = limit;
        break;
      }
      s = s2;
    }
    step = (float)s;
  };
  fit(sy, m_wa->GetH());
  fit(sx, m_wa->GetW());
}

// Divides n by its smallest divisor that makes the fine lines at least m_gridResolution client
// pixels apart, so main lines still fall on whole multiples. With step 100, a = 4, n = 10 and
// resolution 5: 100 / 40 gives 2, then d = 2 gives 100 / 20 = 5, so n becomes 5. If no divisor
// fits, n is 1.
void Impl::FitSubdivision(float sx, float sy, int &n) const {
  double a = std::fabs(m_xf.GetXFactor().geta());
  int m = m_gridResolution;
  auto fit = [&](float step, int &k) {
    if (k <= 0 || !(a > 0)) return;
    if (ToInt(step / (k * a)) >= m) return;
    for (int d = 2; d <= k; ++d) {
      if (k % d == 0 && ToInt(step / ((k / d) * a)) >= m) {
        k /= d;
        return;
      }
    }
    k = 1;
  };
  fit(sy, n);
  // Starts from the value fitted for y. It can only get smaller, which widens the y spacing, so
  // the result suits both axes.
  fit(sx, n);
}

void Impl::GetGridStep(float *x, float *y) {
  if (!x || !y) return;
  // Works on copies; the steps set by the caller stay as they are and are fitted anew for each
  // scale.
  float sx = m_stepX, sy = m_stepY;
  FitSteps(sx, sy);
  *x = sx;
  *y = sy;
}

void Impl::GetGridSubDivision(float sx, float sy, int *n) {
  if (!n) return;
  int k = m_subdivision;
  FitSubdivision(sx, sy, k);
  *n = k;
}

// Keeps the positions ascending, as Visit and its index need. Equal positions are kept as separate
// guides.
int Impl::addGuide(int position, int horizontal) {
  GuideSet &s = horizontal ? m_hGuides : m_vGuides;
  try {
    auto it = std::upper_bound(s.pos.begin(), s.pos.end(), position);
    s.pos.insert(it, position);
    s.Rebuild();
  } catch (...) {
    return 0;
  }
  return 1;
}

void Impl::removeGuide(int position, int horizontal) {
  GuideSet &s = horizontal ? m_hGuides : m_vGuides;
  // Removes one guide only; duplicates at the same position stay.
  auto it = std::find(s.pos.begin(), s.pos.end(), position);
  if (it == s.pos.end()) return;
  s.pos.erase(it);
  s.Rebuild();
}

void Impl::removeAllGuides() {
  m_hGuides.pos.clear();
  m_vGuides.pos.clear();
  m_hGuides.Rebuild();
  m_vGuides.Rebuild();
}

// Calls f for the guides in the buckets that from..to touches, or for all guides when there is no
// index. Since whole buckets are taken, f must accept positions outside the range. from must not
// exceed to.
template <class F>
void GuideSet::Visit(int from, int to, F &&f) const {
  if (pos.empty()) return;
  if (buckets.empty()) {
    for (int p : pos) f(p);
    return;
  }
  int b0 = BucketOf(from), b1 = BucketOf(to);
  int first = -1;
  for (int b = b0; b <= b1 && first < 0; ++b) first = buckets[b];
  if (first < 0) return;
  int last = (int)pos.size() - 1;
  // The end is the first guide of the next filled bucket, or the last guide of all. It is
  // included, so one guide past the range may be visited: if that bucket starts at index 5, the
  // loop runs to 5.
  for (int b = b1 + 1; b < (int)buckets.size(); ++b)
    if (buckets[b] >= 0) {
      last = buckets[b];
      break;
    }
  for (int i = first; i <= last; ++i) f(pos[i]);
}

namespace {

// SetBkMode and SetROP2 return the previous modes, which the destructor restores on every way out.
struct GdiState {
  HDC dc;
  int bk, rop;
  HGDIOBJ pen = nullptr;
  GdiState(HDC d) : dc(d), bk(SetBkMode(d, TRANSPARENT)), rop(SetROP2(d, R2_COPYPEN)) {}
  ~GdiState() {
    SetBkMode(dc, bk);
    SetROP2(dc, rop);
  }
};

// Draws x0 up to but not including x1, solid or dotted, as LineTo also leaves out its end point.
// An empty range draws nothing.
void HLine(HDC dc, int x0, int x1, int y, COLORREF c, bool dotted, int parityOrigin) {
  if (x1 <= x0) return;
  if (dotted) {
    // Dots sit at even distances from parityOrigin, not from x0, so pieces of a line drawn in
    // separate bands or tiles continue the same pattern.
    for (int x = x0; x < x1; ++x)
      if (((int64_t)x - parityOrigin) % 2 == 0) SetPixel(dc, x, y, c);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y, nullptr);
  LineTo(dc, x1, y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void VLine(HDC dc, int y0, int y1, int x, COLORREF c, bool dotted, int parityOrigin) {
  if (y1 <= y0) return;
  if (dotted) {
    for (int y = y0; y < y1; ++y)
      if (((int64_t)y - parityOrigin) % 2 == 0) SetPixel(dc, x, y, c);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x, y0, nullptr);
  LineTo(dc, x, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

// Guides of one set over the rectangle c (client), or, with area and skip, as drawGuides
// places them.
void Impl::DrawGuideSet(HDC hdc, const RECT &c, int horizontal, const RECT *skip, const RECT *area) {
  double a = std::fabs(m_xf.GetXFactor().geta());
  if (!(a > 0)) return;
  const GuideSet &s = horizontal ? m_hGuides : m_vGuides;
  bool dotted = m_guideStyle != 0;
  COLORREF col = (COLORREF)m_guideColour;
  // Turns 1/32 pixels into a client position, scaling whole pixels and the remainder separately.
  // For p = 1000 and a = 0.25: 31 / 0.25 = 124, and the remainder 8 / 0.25 = 32 adds 32 / 32 = 1,
  // so 125 plus the origin. The sum is 64-bit because ToInt may return the limits of int.
  auto place = [&](int p, int origin) {
    return (int64_t)ToInt((p / 32) / a) + ToInt((p % 32) / a) / 32 + origin;
  };
  auto draw = [&](int p) {
    if (horizontal) {
      int64_t y = place(p, m_imageRect.top);
      if (y < INT_MIN || y > INT_MAX) return;
      if (area) {
        // A line that crosses skip is drawn as two pieces on either side of it; HLine ignores a
        // piece with no length.
        if (y >= skip->top && y < skip->bottom) {
          HLine(hdc, area->left, skip->left, (int)y, col, dotted, m_imageRect.left);
          HLine(hdc, skip->right, area->right, (int)y, col, dotted, m_imageRect.left);
        } else {
          HLine(hdc, area->left, area->right, (int)y, col, dotted, m_imageRect.left);
        }
      } else {
        HLine(hdc, c.left, c.right, (int)y, col, dotted, m_imageRect.left);
      }
    } else {
      int64_t x = place(p, m_imageRect.left);
      if (x < INT_MIN || x > INT_MAX) return;
      if (area) {
        if (x >= skip->left && x < skip->right) {
          VLine(hdc, area->top, skip->top, (int)x, col, dotted, m_imageRect.top);
          VLine(hdc, skip->bottom, area->bottom, (int)x, col, dotted, m_imageRect.top);
        } else {
          VLine(hdc, area->top, area->bottom, (int)x, col, dotted, m_imageRect.top);
        }
      } else {
        VLine(hdc, c.top, c.bottom, (int)x, col, dotted, m_imageRect.top);
      }
    }
  };
  if (area) {
    for (int p : s.pos) draw(p);
    return;
  }
  // The corners are inclusive pixels, hence the - 1, before they are mapped to work-area pixels.
  POINT tl{c.left, c.top}, br{c.right - 1, c.bottom - 1};
  m_xf.XForm(tl, XF_POINT);
  m_xf.XForm(br, XF_POINT);
  int H = m_wa->GetH();
  if (horizontal) {
    // Guide rows count from the opposite end to the mapped y: with H = 480, y from 479 to 400
    // becomes rows 0 to 79. The min and max cover a transform that flips the image.
    int r0 = H - 1 - tl.y, r1 = H - 1 - br.y;
    s.Visit(std::min(r0, r1), std::max(r0, r1), draw);
  } else {
    s.Visit(std::min(tl.x, br.x), std::max(tl.x, br.x), draw);
  }
}

void Impl::GridOverBand(HDC hdc, const RECT &band, float sx, float sy, int n, POINT origin) {
  (void)origin;
  if (Empty(m_client)) return;
  RECT c = Intersect(Intersect(m_client, m_imageRect), band);
  if (Empty(c)) return;
  GdiState st(hdc);
  try {
    if (m_gridShown && sx > 0 && sy > 0 && n > 0) {
      double a = std::fabs(m_xf.GetXFactor().geta());
      if (!(a > 0)) return;
      POINT tl{c.left, c.top}, br{c.right - 1, c.bottom - 1};
      m_xf.XForm(tl, XF_POINT);
      m_xf.XForm(br, XF_POINT);
      int H = m_wa->GetH();
      double x0 = std::min(tl.x, br.x), x1 = std::max(tl.x, br.x);
      double y0 = std::min(H - 1 - tl.y, H - 1 - br.y), y1 = std::max(H - 1 - tl.y, H - 1 - br.y);
      COLORREF main = (COLORREF)m_gridColour;
      BYTE r = GetRValue(main), g = GetGValue(main), b = GetBValue(main);
      // Fine lines use the main colour moved halfway to white: a channel of 0 becomes 128, and 100
      // becomes 178.
      COLORREF subc = RGB(255 - (255 - r) / 2, 255 - (255 - g) / 2, 255 - (255 - b) / 2);
      double spx = double(sx) / n, spy = double(sy) / n;
      auto range = [](double lo, double hi, double off, double sp, int64_t &k0, int64_t &k1) {
        k0 = (int64_t)std::floor((lo - off) / sp);
        k1 = (int64_t)std::floor((hi - off) / sp);
        if (k1 - k0 > 1000000) k1 = k0 + 1000000;  // never more lines than pixels matter
      };
      int64_t kx0, kx1, ky0, ky1;
      range(x0, x1, m_gridOffset.x, spx, kx0, kx1);
      range(y0, y1, m_gridOffset.y, spy, ky0, ky1);
      auto winX = [&](int64_t k) { return (int64_t)ToInt((m_gridOffset.x + k * spx) / a + 0.5) + m_imageRect.left; };
      auto winY = [&](int64_t k) { return (int64_t)ToInt((m_gridOffset.y + k * spy) / a + 0.5) + m_imageRect.top; };
      // Style 2 sets single pixels at crossings where at least one of the two lines is a main
      // line.
      if (m_gridStyle == 2) {
        for (int64_t ky = ky0; ky <= ky1; ++ky) {
          int64_t y = winY(ky);
          if (y < c.top || y >= c.bottom) continue;
          for (int64_t kx = kx0; kx <= kx1; ++kx) {
            if (ky % n != 0 && kx % n != 0) continue;
            int64_t x = winX(kx);
            if (x < c.left || x >= c.right) continue;
            SetPixel(hdc, (int)x, (int)y, main);
          }
        }
      } else {
        for (int64_t ky = ky0; ky <= ky1; ++ky) {
          int64_t y = winY(ky);
          if (y < c.top || y >= c.bottom) continue;
          bool isMain = ky % n == 0;
          // Fine lines are dotted in either case; main lines are dotted only in style 1.
          HLine(hdc, c.left, c.right, (int)y, isMain ? main : subc, !isMain || m_gridStyle == 1, m_imageRect.left);
        }
        for (int64_t kx = kx0; kx <= kx1; ++kx) {
          int64_t x = winX(kx);
          if (x < c.left || x >= c.right) continue;
          bool isMain = kx % n == 0;
          VLine(hdc, c.top, c.bottom, (int)x, isMain ? main : subc, !isMain || m_gridStyle == 1, m_imageRect.top);
        }
      }
    }
    // Drawn after the grid, so guides lie on top of it.
    if (m_guidesShown) {
      DrawGuideSet(hdc, c, 1, nullptr, nullptr);
      DrawGuideSet(hdc, c, 0, nullptr, nullptr);
    }
  } catch (...) {
  }
}

// Draws the guides across area but leaves out skip. Unlike the painting path it goes through all
// guides without the index, and does not clip them to the client rectangle or the image.
void Impl::drawGuides(HDC hdc, HWND window, RECT area, RECT skip) {
  if (!m_wa || !m_guidesShown || !IsWindow(window)) return;
  try {
    GdiState st(hdc);
    DrawGuideSet(hdc, area, 1, &skip, &area);
    DrawGuideSet(hdc, area, 0, &skip, &area);
  } catch (...) {
  }
}

}  // namespace dc
