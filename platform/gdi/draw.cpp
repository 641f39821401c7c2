// Drawing: paint sources, mix modes, lines, shapes, pixels and the rectangle helpers.
#include "gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lvgdi {

// rop2 - 1 is read as a four-bit truth table: bit 0 is the result where pen and destination bits
// are both 0, bit 1 where only the destination is set, bit 2 where only the pen is set, bit 3
// where both are. R2_XORPEN is 7, so t is 6 and the result is (~p & d) | (p & ~d).
uint32_t Rop2Apply(int rop2, uint32_t p, uint32_t d) {
  // The & 15 folds codes outside 1 to 16 back into the table.
  unsigned t = (unsigned)(rop2 - 1) & 15;
  uint32_t r = 0;
  if (t & 1) r |= ~p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 4) r |= p & ~d;
  if (t & 8) r |= p & d;
  // The complements also set bits above the bitmap's depth, so callers must cut the result with
  // PixMask before storing it.
  return r;
}

// The same truth table idea with three operands: bit i of rop is the result for pattern = bit 2 of
// i, source = bit 1, destination = bit 0. 0x55 has bits 0, 2, 4 and 6 set, the cases where the
// destination is 0, so it yields ~d whatever p and s hold.
uint32_t Rop3Apply(BYTE rop, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int i = 0; i < 8; i++)
    if (rop >> i & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

// Remainder that stays in 0 to m - 1 for negative a too, since C++ gives the remainder the sign of
// the dividend: Mod(-1, 8) is 7, not -1. m must be above 0.
static int Mod(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

// Gives the paint's pixel value at bitmap position (x, y). *visible is only ever cleared here, so
// the caller must set it to true before each call.
uint32_t Paint::At(int x, int y, bool *visible) const {
  if (kind == SOLID) return pix;
  if (kind == NONE) {
    *visible = false;
    return 0;
  }
  // The pattern repeats in both directions from its origin. With orgX 10 and pw 8, x = 9 falls on
  // column Mod(-1, 8) = 7, the last one of the tile to the left.
  int i = Mod(y - orgY, ph) * pw + Mod(x - orgX, pw);
  // An empty patMask stands for a pattern without holes.
  if (!patMask.empty() && !patMask[i]) *visible = false;
  return pat[i];
}

// The colour is converted to the pixel format of the bitmap now in the DC, so the Paint must not
// be kept for a DC with another bitmap. Without a bitmap the default Paint comes back.
Paint SolidPaint(DC *dc, COLORREF c) {
  Paint p;
  Bitmap *b = dc->Peek();
  if (!b) return p;
  p.kind = Paint::SOLID;
  p.pix = RgbToPix(*b, ResolveColor(dc, c));
  return p;
}

// The hatch patterns: one byte a row, the high bit leftmost.
static const BYTE kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},  // horizontal
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal (top left to bottom right)
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

// Turns a brush into pixel values in the target bitmap's format, so that the span loops need no
// colour conversion. A missing or null brush gives the default Paint, which FillSpanRop2 draws as
// nothing when its kind is NONE.
Paint BrushPaint(DC *dc, Brush *br) {
  Paint p;
  Bitmap *b = dc->Peek();
  if (!b || !br || br->style == BS_NULL) return p;
  // The pattern origin is kept in bitmap coordinates, like the x and y handed to Paint::At; the
  // pattern therefore moves along with the DC's origin.
  p.orgX = dc->origin.x + dc->st.brushOrg.x;
  p.orgY = dc->origin.y + dc->st.brushOrg.y;
  if (br->style == BS_SOLID) {
    // The stock DC_BRUSH is recognised by object identity, and its colour is taken from the DC's
    // state instead of the shared brush object.
    COLORREF c = br == LookupAs<Brush>(Stock(DC_BRUSH), OBJ_BRUSH) ? dc->st.dcBrush : br->color;
    return SolidPaint(dc, c);
  }
  p.kind = Paint::PATTERN;
  if (br->style == BS_HATCHED) {
    p.pw = p.ph = 8;
    uint32_t fg = RgbToPix(*b, ResolveColor(dc, br->color));
    uint32_t bg = RgbToPix(*b, ResolveColor(dc, dc->st.bkColor));
    bool opaque = dc->st.bkMode == OPAQUE;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        // x = 0 tests bit 7, the leftmost pixel. br->hatch indexes the table directly, so it must
        // lie between 0 and 5.
        bool on = kHatch[br->hatch][y] >> (7 - x) & 1;
        p.pat.push_back(on ? fg : bg);
        // With a transparent background the gaps between the hatch lines are marked invisible and
        // keep what the bitmap holds; bg is then stored but not drawn.
        p.patMask.push_back(on || opaque ? 1 : 0);
      }
    if (opaque) p.patMask.clear();
    return p;
  }
  // A style that is neither null, solid nor hatched ends up here and must have a bitmap in
  // pattern.
  const Bitmap &pb = *br->pattern;
  p.pw = pb.width;
  p.ph = pb.height;
  p.pat.resize((size_t)p.pw * p.ph);
  uint32_t c0 = 0, c1 = 0;
  // A monochrome pattern takes its colours from the DC at the time of drawing: 0 bits become the
  // text colour, 1 bits the background colour.
  if (br->monoPattern) {
    c0 = RgbToPix(*b, ResolveColor(dc, dc->st.textColor));
    c1 = RgbToPix(*b, ResolveColor(dc, dc->st.bkColor));
  }
  for (int y = 0; y < p.ph; y++)
    for (int x = 0; x < p.pw; x++) {
      uint32_t v = GetPix(pb, x, y);
      p.pat[(size_t)y * p.pw + x] = br->monoPattern ? (v ? c1 : c0) : RgbToPix(*b, PixToRgb(pb, v));
    }
  return p;
}

// Calls f(x0, x1) for the parts of [x0, x1) on row y inside the clip.
template <class F> static void ClipRow(const Rgn &clip, int y, int x0, int x1, F f) {
  // The rows of the clip box are half open, so box.bottom itself is already outside.
  if (y < clip.box.top || y >= clip.box.bottom || x0 >= x1) return;
  // Binary search for the first rectangle that ends below row y. It relies on the rectangles being
  // sorted from top to bottom: with bands 0-10 and 10-20, y = 10 skips the first, as its bottom is
  // not below the row.
  auto it = std::upper_bound(clip.rects.begin(), clip.rects.end(), y, [](int yy, const RECT &r) { return yy < r.bottom; });
  // All rectangles of the band that holds y are visited; the first one starting further down ends
  // the walk.
  for (; it != clip.rects.end() && it->top <= y; ++it) {
    int a = std::max<int>(x0, it->left), b = std::min<int>(x1, it->right);
    if (a < b) f(a, b);
  }
}

// The row painter that most shapes end in: the half-open span [x0, x1) is clipped, the paint is
// evaluated per pixel and mixed with the destination by rop2. A NONE paint leaves the bitmap
// alone.
void FillSpanRop2(DC *dc, int y, int x0, int x1, const Paint &p, int rop2) {
  Bitmap *b = dc->Peek();
  if (!b || p.kind == Paint::NONE) return;
  // The span is reported before its pixels change, and without clipping, so it may be larger than
  // what gets painted.
  dc->Drew(RECT{x0, y, x1, y + 1});
  uint32_t mask = PixMask(*b);
  // Only a solid copy can skip reading the destination and testing visibility, and only at 8 and
  // 32 bits does a pixel fill whole bytes that can be written straight into the row.
  if (p.kind == Paint::SOLID && rop2 == R2_COPYPEN && (b->bpp == 32 || b->bpp == 8)) {
    // plain fills of whole pixels
    ClipRow(dc->Clip(), y, x0, x1, [&](int a, int e) {
      BYTE *row = b->Row(y);
      if (b->bpp == 8) {
        std::memset(row + a, (int)(p.pix & 0xFF), (size_t)(e - a));
      } else {
        uint32_t v = p.pix & mask;
        // memcpy stores the four bytes without assuming that the row is aligned for uint32_t.
        for (int x = a; x < e; x++) std::memcpy(row + 4 * (size_t)x, &v, 4);
      }
    });
    return;
  }
  ClipRow(dc->Clip(), y, x0, x1, [&](int a, int e) {
    for (int x = a; x < e; x++) {
      bool vis = true;
      uint32_t pv = p.At(x, y, &vis);
      if (!vis) continue;
      // A plain copy does not need the old pixel, so GetPix is called for the other modes only.
      uint32_t v = rop2 == R2_COPYPEN ? pv : Rop2Apply(rop2, pv, GetPix(*b, x, y));
      SetPix(*b, x, y, v & mask);
    }
  });
}

// Like FillSpanRop2, but for ternary raster operations. There is no source bitmap here: the source
// operand is passed as 0.
void FillSpanRop3(DC *dc, int y, int x0, int x1, const Paint &p, DWORD rop) {
  Bitmap *b = dc->Peek();
  if (!b) return;
  dc->Drew(RECT{x0, y, x1, y + 1});
  // The truth table for Rop3Apply sits in bits 16 to 23 of the code: DSTINVERT, 0x00550009, gives
  // 0x55.
  BYTE r = (BYTE)(rop >> 16);
  uint32_t mask = PixMask(*b);
  ClipRow(dc->Clip(), y, x0, x1, [&](int a, int e) {
    for (int x = a; x < e; x++) {
      bool vis = true;
      // A NONE paint counts as pattern value 0 and does not end the fill, unlike in FillSpanRop2;
      // InvertRect and InvertRgn depend on this, as they pass an empty Paint.
      uint32_t pv = p.kind == Paint::NONE ? 0 : p.At(x, y, &vis);
      if (!vis) continue;
      SetPix(*b, x, y, Rop3Apply(r, pv, 0, GetPix(*b, x, y)) & mask);
    }
  });
}

// Rows are limited to the clip box up front, so a region far larger than the bitmap costs no time
// outside it; ClipRow then does the exact clipping. Rectangles must not overlap, or modes such as
// XOR would hit a pixel twice.
void FillRgnRop2(DC *dc, const Rgn &r, const Paint &p, int rop2) {
  const RECT cb = dc->Clip().box;
  for (const RECT &rc : r.rects)
    for (int y = std::max<int>(rc.top, cb.top); y < std::min<int>(rc.bottom, cb.bottom); y++)
      FillSpanRop2(dc, y, rc.left, rc.right, p, rop2);
}

// Each span is mixed on its own, so overlapping spans would be applied twice under a mode such as
// XOR. StrokeFigure therefore goes through FromSpans first.
static void FillSpans(DC *dc, const std::vector<Span> &spans, const Paint &p, int rop2, int dx = 0, int dy = 0) {
  for (const Span &s : spans) FillSpanRop2(dc, s.y + dy, s.x0 + dx, s.x1 + dx, p, rop2);
}

// ---- pens ---------------------------------------------------------------------------------

struct PenInfo {
  // Starts as true, so a pen handle that does not resolve strokes nothing.
  bool null = true;
  bool wide = false;      // drawn as an area
  int width = 1;
  int style = PS_SOLID;
  UINT cap = PS_ENDCAP_ROUND, join = PS_JOIN_ROUND;
  // Makes FrameRects keep a wide outline within the shape's box instead of centring it on the
  // edge.
  bool inside = false;
  Paint paint;
  std::vector<int> dashes;  // on, off, on, off ... in pixels (cosmetic styled pens)
};

// Reads the DC's current pen into the form that ThinLine, WideSegment and FrameRects work with.
// Colours are resolved here, so the result belongs to the current DC state and bitmap.
static PenInfo GetPen(DC *dc) {
  PenInfo pi;
  Pen *pen = LookupAs<Pen>(dc->st.pen, OBJ_PEN);
  if (!pen) return pi;
  pi.style = (int)(pen->style & PS_STYLE_MASK);
  if (pi.style == PS_NULL) return pi;
  pi.null = false;
  // Width 0 and below count as one pixel, so later code can divide the width by two and subtract
  // it without further tests.
  pi.width = pen->width < 1 ? 1 : pen->width;
  pi.inside = pi.style == PS_INSIDEFRAME;
  bool geometric = (pen->style & PS_TYPE_MASK) == PS_GEOMETRIC;
  // Width 1 is thin for a geometric pen too, so such a pen is drawn by ThinLine and can get
  // dashes.
  pi.wide = pi.width > 1 || (geometric && pen->ext && pi.width > 1);
  pi.cap = pen->style & PS_ENDCAP_MASK;
  pi.join = pen->style & PS_JOIN_MASK;
  // Pens without the extended data have round caps and joints, whatever their style bits say.
  if (!pen->ext) {
    pi.cap = PS_ENDCAP_ROUND;
    pi.join = PS_JOIN_ROUND;
  }
  COLORREF c = pen == LookupAs<Pen>(Stock(DC_PEN), OBJ_PEN) ? dc->st.dcPen : pen->color;
  if (pen->ext && pen->brushStyle != BS_SOLID && pen->brushStyle != BS_NULL) {
    if (pen->brushStyle == BS_HATCHED) {
      Brush tmp;
      tmp.style = BS_HATCHED;
      // Clamped to the last hatch, because BrushPaint indexes kHatch with it unchecked.
      tmp.hatch = (int)std::min<ULONG_PTR>(pen->hatch, HS_DIAGCROSS);
      tmp.color = c;
      pi.paint = BrushPaint(dc, &tmp);
    } else if (auto *pb = LookupAs<Bitmap>((HGDIOBJ)pen->hatch, OBJ_BITMAP)) {
      Brush tmp;
      tmp.style = BS_PATTERN;
      // The bitmap stays owned by its handle, so the shared pointer gets a deleter that does
      // nothing. That is enough, as BrushPaint copies the pixels into the Paint before tmp goes
      // away.
      tmp.pattern = std::shared_ptr<Bitmap>(pb, [](Bitmap *) {});
      tmp.monoPattern = pb->bpp == 1 && !pb->isDib;
      pi.paint = BrushPaint(dc, &tmp);
    } else {
      pi.paint = SolidPaint(dc, c);
    }
  } else if (pen->ext && pen->brushStyle == BS_NULL) {
    pi.null = true;
    return pi;
  } else {
    pi.paint = SolidPaint(dc, c);
  }
  // Only thin pens get a dash list; a wide pen is drawn as an unbroken area whatever its style.
  if (!pi.wide) {
    switch (pi.style) {
      case PS_DASH: pi.dashes = {18, 6}; break;
      case PS_DOT: pi.dashes = {3, 3}; break;
      case PS_DASHDOT: pi.dashes = {9, 6, 3, 6}; break;
      case PS_DASHDOTDOT: pi.dashes = {9, 3, 3, 3, 3, 3}; break;
      case PS_ALTERNATE: pi.dashes = {1, 1}; break;
      case PS_USERSTYLE:
        // The cap keeps the cast to int positive and the sum of the dashes small.
        for (DWORD d : pen->user) pi.dashes.push_back((int)std::min<DWORD>(d, 10000));
        // ThinLine tells on from off by the parity of the index, so the list needs an even length:
        // {4, 2, 1} becomes {4, 2, 1, 1}.
        if (pi.dashes.size() % 2) pi.dashes.push_back(pi.dashes.back());
        break;
      default: break;
    }
    bool any = false;
    for (int d : pi.dashes) any |= d > 0;
    // A list of zeros has no entry that could hold a position. Dropping it makes the line solid,
    // and it ensures that a list that remains has a sum above 0 for the modulo in ThinLine.
    if (!any) pi.dashes.clear();
  }
  return pi;
}

// Thin line from (x0, y0) to (x1, y1) in bitmap coordinates, the last point left out.
// dashPos carries the position in the dash pattern across the segments of one figure.
static void ThinLine(DC *dc, const PenInfo &pen, int x0, int y0, int x1, int y1, int &dashPos, bool last = false) {
  // 64 bits, since the difference of two int coordinates can exceed an int.
  int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
  int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  // One step per pixel along the longer axis. Leaving out the end point lets joined segments share
  // a corner without drawing it twice; a segment of length 0 draws nothing unless last is set.
  int64_t n = std::max(adx, ady);
  if (last) n++;
  int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  int total = 0;
  for (int d : pen.dashes) total += d;
  Paint bk;
  if (!pen.dashes.empty() && dc->st.bkMode == OPAQUE) bk = SolidPaint(dc, dc->st.bkColor);
  // only the steps whose major coordinate lies within the clip are walked
  const RECT cb = dc->Clip().box;
  int64_t lo = adx >= ady ? cb.left : cb.top, hi = adx >= ady ? cb.right : cb.bottom;
  int64_t start = adx >= ady ? x0 : y0, dir = adx >= ady ? sx : sy;
  int64_t iFrom = 0, iTo = n;
  // Solves lo <= start + i < hi for i.
  if (dir > 0) {
    iFrom = std::max<int64_t>(iFrom, lo - start);
    iTo = std::min<int64_t>(iTo, hi - start);
  } else {
    // The same for a falling coordinate, start - i. With start 50 and a clip from 10 to 40, i runs
    // from 11 to 40, which gives the coordinates 39 down to 10.
    iFrom = std::max<int64_t>(iFrom, start - hi + 1);
    iTo = std::min<int64_t>(iTo, start - lo + 1);
  }
  int base = dashPos;
  // The position advances by the full length of the segment, not by the clipped part, so the
  // dashes do not shift when the clip changes.
  dashPos = total ? (int)((base + n) % total) : 0;
  for (int64_t i = iFrom; i < iTo; i++) {
    int x, y;
    // the minor coordinate is rounded half away from the start
    if (adx >= ady) {
      x = x0 + (int)(sx * i);
      // For a line of 4 across and 2 down, i = 0, 1, 2, 3 gives the rows 0, 1, 1, 2: the exact 0.5
      // at i = 1 goes to 1. The test of adx avoids dividing by 0 when both lengths are 0 and last
      // is set.
      y = y0 + (int)(adx ? sy * ((2 * i * ady + adx) / (2 * adx)) : 0);
    } else {
      y = y0 + (int)(sy * i);
      x = x0 + (int)(ady ? sx * ((2 * i * adx + ady) / (2 * ady)) : 0);
    }
    if (!pen.dashes.empty()) {
      int pos = total ? (int)((base + i) % total) : 0;
      bool on = true;
      // Finds the dash that holds pos by taking off one length after another. With {18, 6} and pos
      // 20, 2 remains for the second entry, whose odd index means a gap.
      for (size_t k = 0; k < pen.dashes.size(); k++) {
        if (pos < pen.dashes[k]) {
          on = (k % 2) == 0;
          break;
        }
        pos -= pen.dashes[k];
      }
      if (!on) {
        // With an opaque background the gaps are painted in the background colour, through the
        // same mix mode as the dashes.
        if (bk.kind != Paint::NONE) FillSpanRop2(dc, y, x, x + 1, bk, dc->st.rop2);
        continue;
      }
    }
    FillSpanRop2(dc, y, x, x + 1, pen.paint, dc->st.rop2);
  }
}

// The area a wide pen covers along one segment (pixel centres at integer coordinates).
// Each end is flat, square or round; joints between segments are round.
static void WideSegment(int x0, int y0, int x1, int y1, int w, UINT cap0, UINT cap1, const RECT &cb,
                        std::vector<Span> &out) {
  double ax = x0, ay = y0, bx = x1, by = y1;
  double L = std::hypot(bx - ax, by - ay);
  double hw = w / 2.0;
  double ext0 = cap0 == PS_ENDCAP_SQUARE ? hw : 0, ext1 = cap1 == PS_ENDCAP_SQUARE ? hw : 0;
  bool round0 = cap0 == PS_ENDCAP_ROUND, round1 = cap1 == PS_ENDCAP_ROUND;
  int minx = (int)std::floor(std::min(ax, bx) - hw - 1), maxx = (int)std::ceil(std::max(ax, bx) + hw + 1);
  int miny = (int)std::floor(std::min(ay, by) - hw - 1), maxy = (int)std::ceil(std::max(ay, by) + hw + 1);
  // Work is limited to the clip, with a column to spare on either side; FillSpanRop2 does the
  // exact clipping later.
  minx = std::max<int>(minx, cb.left - 1);
  maxx = std::min<int>(maxx, cb.right);
  miny = std::max<int>(miny, cb.top);
  maxy = std::min<int>(maxy, cb.bottom - 1);
  // A segment of length 0 has no direction, so the x axis stands in and nothing is divided by 0.
  double ux = L > 0 ? (bx - ax) / L : 1, uy = L > 0 ? (by - ay) / L : 0;
  for (int y = miny; y <= maxy; y++) {
    int run = INT32_MIN;
    // The extra column past maxx counts as outside, which closes a run that reaches the right end.
    for (int x = minx; x <= maxx + 1; x++) {
      bool in = false;
      if (x <= maxx) {
        double px = x - ax, py = y - ay;
        // t is the distance along the segment from its start, d the signed distance to the side of
        // it.
        double t = px * ux + py * uy, d = -px * uy + py * ux;
        // The half-open test on d makes a level or upright line exactly w pixels thick: width 4
        // takes d = -2 to 1, width 3 takes -1 to 1. A flat end leaves out the end point, as thin
        // lines do.
        if (L > 0 && d >= -hw && d < hw && t >= -ext0 && t < L + ext1) in = true;
        // A single point with a square cap becomes a w by w block; with flat caps on both ends it
        // covers nothing.
        if (L == 0 && (cap0 == PS_ENDCAP_SQUARE || cap1 == PS_ENDCAP_SQUARE) && px >= -hw && px < hw && py >= -hw &&
            py < hw)
          in = true;
        if (!in && round0 && px * px + py * py < hw * hw) in = true;
        if (!in && round1) {
          double qx = x - bx, qy = y - by;
          if (qx * qx + qy * qy < hw * hw) in = true;
        }
      }
      if (in && run == INT32_MIN) run = x;
      if (!in && run != INT32_MIN) {
        out.push_back({y, run, x});
        run = INT32_MIN;
      }
    }
  }
}

// Pixels whose centres lie in a convex polygon (either orientation).
static void ConvexSpans(const std::vector<std::pair<double, double>> &poly, const RECT &cb, std::vector<Span> &out) {
  double minx = 1e18, maxx = -1e18, miny = 1e18, maxy = -1e18, area = 0;
  size_t n = poly.size();
  for (size_t i = 0; i < n; i++) {
    minx = std::min(minx, poly[i].first);
    maxx = std::max(maxx, poly[i].first);
    miny = std::min(miny, poly[i].second);
    maxy = std::max(maxy, poly[i].second);
    const auto &a = poly[i], &b = poly[(i + 1) % n];
    // Shoelace sum, twice the signed area; its sign tells which way round the corners run.
    area += a.first * b.second - b.first * a.second;
  }
  // A polygon that has collapsed to a line, or has no points, covers no pixels here.
  if (area == 0) return;
  double o = area > 0 ? 1 : -1;
  int x0 = std::max<int>((int)std::floor(minx), cb.left), x1 = std::min<int>((int)std::ceil(maxx), cb.right - 1);
  int y0 = std::max<int>((int)std::floor(miny), cb.top), y1 = std::min<int>((int)std::ceil(maxy), cb.bottom - 1);
  for (int y = y0; y <= y1; y++) {
    int run = INT32_MIN;
    for (int x = x0; x <= x1 + 1; x++) {
      bool in = x <= x1;
      for (size_t i = 0; in && i < n; i++) {
        const auto &a = poly[i], &b = poly[(i + 1) % n];
        double c = (b.first - a.first) * (y - a.second) - (b.second - a.second) * (x - a.first);
        // The cross product tells on which side of the edge the pixel lies, and o turns the sign
        // so that negative is outside for both orientations. Pixels exactly on an edge count as
        // inside.
        if (c * o < 0) in = false;
      }
      if (in && run == INT32_MIN) run = x;
      if (!in && run != INT32_MIN) {
        out.push_back({y, run, x});
        run = INT32_MIN;
      }
    }
  }
}

// Draws an open or closed figure with the current pen (bitmap coordinates).
static void StrokeFigure(DC *dc, const PenInfo &pen, const std::vector<POINT> &pts, bool closed) {
  if (pen.null || pts.empty()) return;
  if (!pen.wide) {
    // One dash position for the whole figure, so the pattern runs on around corners and starts
    // afresh with the next figure.
    int dash = 0;
    for (size_t i = 0; i + 1 < pts.size(); i++) ThinLine(dc, pen, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, dash);
    // The closing segment also draws the last point, which stays undrawn in an open thin figure.
    if (closed && pts.size() > 1) ThinLine(dc, pen, pts.back().x, pts.back().y, pts[0].x, pts[0].y, dash);
    return;
  }
  std::vector<Span> spans;
  size_t n = pts.size();
  size_t segs = closed ? n : n - 1;
  const RECT cb = dc->Clip().box;
  if (n == 1) WideSegment(pts[0].x, pts[0].y, pts[0].x, pts[0].y, pen.width, pen.cap, pen.cap, cb, spans);
  // Round joints come from the round ends of the two segments that meet. For the other joints the
  // segments end flat, and the wedge left open between them is filled below.
  UINT jointCap = pen.join == PS_JOIN_ROUND ? PS_ENDCAP_ROUND : PS_ENDCAP_FLAT;
  for (size_t i = 0; i < segs; i++) {
    const POINT &a = pts[i], &b = pts[(i + 1) % n];
    // The pen's own cap is used only at the two free ends of an open figure.
    bool startCap = !closed && i == 0, endCap = !closed && i + 1 == segs;
    WideSegment(a.x, a.y, b.x, b.y, pen.width, startCap ? pen.cap : jointCap, endCap ? pen.cap : jointCap, cb, spans);
  }
  if (pen.join != PS_JOIN_ROUND) {
    // bevel and mitre joints fill the wedge on the outer side of each turn
    size_t first = closed ? 0 : 1, last = closed ? n : n - 1;
    for (size_t i = first; i < last; i++) {
      const POINT &p0 = pts[(i + n - 1) % n], &p = pts[i], &p1 = pts[(i + 1) % n];
      double ax = p.x - p0.x, ay = p.y - p0.y, bx = p1.x - p.x, by = p1.y - p.y;
      double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
      // Repeated points have no direction, so no joint is built from them.
      if (la == 0 || lb == 0) continue;
      ax /= la, ay /= la, bx /= lb, by /= lb;
      double cross = ax * by - ay * bx;
      // Straight on or straight back: there is no outer side to fill.
      if (cross == 0) continue;
      // Picks the normals that point to the outside of the turn. Going right and then down, in
      // bitmap coordinates, cross is 1 and side is -1, so the normals are (0, -1) and (1, 0): the
      // wedge lies at the upper right.
      double side = cross > 0 ? -1 : 1, hw = pen.width / 2.0;
      double n1x = -ay * side, n1y = ax * side, n2x = -by * side, n2y = bx * side;
      std::vector<std::pair<double, double>> poly = {{(double)p.x, (double)p.y}, {p.x + n1x * hw, p.y + n1y * hw}};
      // The cosine of the angle between the normals. The mitre point lies hw * sqrt(2 / (1 + dot))
      // from the corner, so 1 + dot = 0.02 is the limit of ten half widths. At a right angle dot
      // is 0, and with hw 2 the point lies 2 across and 2 up or down.
      double dot = n1x * n2x + n1y * n2y;
      // the mitre point, unless it lies further out than ten half widths
      if (pen.join == PS_JOIN_MITER && 1 + dot > 2.0 / 100.0)
        poly.push_back({p.x + hw * (n1x + n2x) / (1 + dot), p.y + hw * (n1y + n2y) / (1 + dot)});
      // Without the mitre point the polygon is the triangle of a bevel joint.
      poly.push_back({p.x + n2x * hw, p.y + n2y * hw});
      ConvexSpans(poly, cb, spans);
    }
  }
  Rgn r = FromSpans(std::move(spans));  // union, so that each pixel is mixed once
  FillRgnRop2(dc, r, pen.paint, dc->st.rop2);
}

}  // namespace lvgdi

using namespace lvgdi;

extern "C" {

// Unlike the drawing calls, this takes no GDI lock and needs no DC, so proc is not called under a
// lock taken here. The end point is not reported, and with equal points proc is not called at all.
BOOL LineDDA(int x1, int y1, int x2, int y2, LINEDDAPROC proc, LPARAM data) {
  if (!proc) return FALSE;
  int64_t dx = (int64_t)x2 - x1, dy = (int64_t)y2 - y1;
  int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  int64_t n = std::max(adx, ady);
  int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  // the same steps as a thin line: the minor coordinate rounded half away from the start
  for (int64_t i = 0; i < n; i++) {
    if (adx >= ady) proc((int)(x1 + sx * i), (int)(y1 + sy * ((2 * i * ady + adx) / (2 * adx))), data);
    else proc((int)(x1 + sx * ((2 * i * adx + ady) / (2 * ady))), (int)(y1 + sy * i), data);
  }
  return TRUE;
}

// The position is kept in the caller's coordinates and converted only when a line is drawn, so a
// later change of the DC's origin affects it too.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.cur;
  dc->st.cur = {x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT p) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !p) return FALSE;
  *p = dc->st.cur;
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return FALSE;
  PenInfo pen = GetPen(dc);
  std::vector<POINT> pts = {{dc->X(dc->st.cur.x), dc->Y(dc->st.cur.y)}, {dc->X(x), dc->Y(y)}};
  // A wide pen would leave its cap as a blot for a line of length 0, so that case is skipped; a
  // thin pen draws nothing for it anyway. The current position moves in both cases.
  if (!pen.wide || pts[0].x != pts[1].x || pts[0].y != pts[1].y) StrokeFigure(dc, pen, pts, false);
  dc->st.cur = {x, y};
  return TRUE;
}

// Neither uses nor changes the current position, unlike PolylineTo.
BOOL Polyline(HDC hdc, const POINT *p, int n) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !p || n < 2) return FALSE;
  std::vector<POINT> pts(n);
  for (int i = 0; i < n; i++) pts[i] = {dc->X(p[i].x), dc->Y(p[i].y)};
  StrokeFigure(dc, GetPen(dc), pts, false);
  return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT *p, DWORD n) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  // The upper limit bounds the allocation and keeps n + 1 from wrapping to 0.
  if (!dc || !p || n == 0 || n > 0x1000000) return FALSE;
  std::vector<POINT> pts(n + 1);
  pts[0] = {dc->X(dc->st.cur.x), dc->Y(dc->st.cur.y)};
  for (DWORD i = 0; i < n; i++) pts[i + 1] = {dc->X(p[i].x), dc->Y(p[i].y)};
  StrokeFigure(dc, GetPen(dc), pts, false);
  // The last point is stored unconverted, as the current position is in the caller's coordinates.
  dc->st.cur = p[n - 1];
  return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT *p, const INT *counts, int polys) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !p || !counts || polys <= 0) return FALSE;
  size_t total = 0;
  // All counts are checked before anything is drawn, so a bad one fails the call without leaving
  // half a picture. p must hold as many points as the counts add up to.
  for (int i = 0; i < polys; i++) {
    if (counts[i] < 2) return FALSE;
    total += (size_t)counts[i];
  }
  std::vector<POINT> pts(total);
  for (size_t i = 0; i < total; i++) pts[i] = {dc->X(p[i].x), dc->Y(p[i].y)};
  std::vector<Span> spans;
  const RECT cb = dc->Clip().box;
  PolygonSpans(pts.data(), counts, polys, dc->st.polyFill, spans, cb.top, cb.bottom);
  // All polygons are filled together, so the fill mode decides about overlaps between them; the
  // outlines are drawn on top afterwards.
  FillSpans(dc, spans, BrushPaint(dc, LookupAs<Brush>(dc->st.brush, OBJ_BRUSH)), dc->st.rop2);
  PenInfo pen = GetPen(dc);
  size_t off = 0;
  for (int i = 0; i < polys; i++) {
    std::vector<POINT> fig(pts.begin() + off, pts.begin() + off + counts[i]);
    StrokeFigure(dc, pen, fig, true);
    off += counts[i];
  }
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT *p, int n) {
  INT c = n;
  return n >= 2 ? PolyPolygon(hdc, p, &c, 1) : FALSE;
}

// The box of a shape in bitmap coordinates, its corners given in either order.
static RECT ShapeRect(DC *dc, int l, int t, int r, int b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  return {dc->X(l), dc->Y(t), dc->X(r), dc->Y(b)};
}

static Paint CurrentBrush(DC *dc) { return BrushPaint(dc, LookupAs<Brush>(dc->st.brush, OBJ_BRUSH)); }

// Outline of a rectangle for a pen: the border strips and the interior, bitmap coordinates.
static void FrameRects(const PenInfo &pen, RECT r, RECT &outer, RECT &inner) {
  // A wide outline is centred on the edge pixels. For a box from 10 to 20 and width 3, outer is 9
  // to 21 and inner 12 to 18, so the strips cover 9-11 and 18-20, around pixels 10 and 19. In a
  // small box inner can come out empty or reversed.
  int w = pen.wide ? pen.width : 1;
  if (pen.inside || !pen.wide) outer = r;
  else outer = {r.left - (w - 1) / 2, r.top - (w - 1) / 2, r.right + w / 2, r.bottom + w / 2};
  inner = {outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return FALSE;
  const RECT rc = ShapeRect(dc, l, t, r, b);
  PenInfo pen = GetPen(dc);
  Paint brush = CurrentBrush(dc);
  if (pen.null) {
    // without a pen the filled area is one pixel smaller on the right and at the bottom
    const RECT cb = dc->Clip().box;
    for (int y = std::max<int>(rc.top, cb.top); y < std::min<int>(rc.bottom - 1, cb.bottom); y++)
      FillSpanRop2(dc, y, rc.left, rc.right - 1, brush, dc->st.rop2);
    return TRUE;
  }
  if (rc.right - rc.left < 1 || rc.bottom - rc.top < 1) return TRUE;
  RECT outer, inner;
  FrameRects(pen, rc, outer, inner);
  const RECT cb = dc->Clip().box;
  // The brush fills only the interior within the pen's strips, so under a mix mode the border is
  // not blended with the brush first.
  for (int y = std::max<int>(inner.top, cb.top); y < std::min<int>(inner.bottom, cb.bottom); y++)
    FillSpanRop2(dc, y, inner.left, inner.right, brush, dc->st.rop2);
  if (!pen.wide) {
    std::vector<POINT> pts = {{rc.left, rc.top}, {rc.right - 1, rc.top}, {rc.right - 1, rc.bottom - 1}, {rc.left, rc.bottom - 1}};
    // In a box one pixel wide or high the outline would run back over its own pixels, and XOR
    // would erase them; it is filled once as a block instead.
    if (rc.right - rc.left == 1 || rc.bottom - rc.top == 1) {
      for (int y = std::max<int>(rc.top, cb.top); y < std::min<int>(rc.bottom, cb.bottom); y++)
        FillSpanRop2(dc, y, rc.left, rc.right, pen.paint, dc->st.rop2);
      return TRUE;
    }
    StrokeFigure(dc, pen, pts, true);
    return TRUE;
  }
  Rgn o, i;
  o.SetRect(outer.left, outer.top, outer.right, outer.bottom);
  i.SetRect(inner.left, inner.top, inner.right, inner.bottom);
  // As a difference of two regions the border has each corner pixel just once, which four separate
  // strips would not guarantee.
  FillRgnRop2(dc, Combine(o, i, RGN_DIFF), pen.paint, dc->st.rop2);
  return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return FALSE;
  const RECT rc = ShapeRect(dc, l, t, r, b);
  PenInfo pen = GetPen(dc);
  Paint brush = CurrentBrush(dc);
  std::vector<Span> s;
  if (pen.null) {
    // As with Rectangle, the shape without a pen is one pixel smaller at the right and the bottom.
    EllipseSpans(rc.left, rc.top, rc.right - 1, rc.bottom - 1, s, dc->Clip().box.top, dc->Clip().box.bottom);
    FillSpans(dc, s, brush, dc->st.rop2);
    return TRUE;
  }
  RECT outer, inner;
  FrameRects(pen, rc, outer, inner);
  // one row more on each side than the clip, so that the outline is found at the clip's edge
  const int ylo = dc->Clip().box.top - 1, yhi = dc->Clip().box.bottom + 1;
  EllipseSpans(outer.left, outer.top, outer.right, outer.bottom, s, ylo, yhi);
  Rgn ro = FromSpans(std::move(s));
  Rgn ri;
  if (!pen.wide) {
    // the outline is every pixel of the ellipse with a side neighbour outside it
    Rgn a = ro, b2 = ro, c = ro, d = ro;
    a.Offset(1, 0);
    b2.Offset(-1, 0);
    c.Offset(0, 1);
    d.Offset(0, -1);
    // A pixel stays in the interior only if the ellipse shifted by one in each of the four
    // directions still covers it, that is, if all four side neighbours belong to the ellipse.
    ri = Combine(Combine(Combine(Combine(ro, a, RGN_AND), b2, RGN_AND), c, RGN_AND), d, RGN_AND);
  } else {
    std::vector<Span> si;
    EllipseSpans(inner.left, inner.top, inner.right, inner.bottom, si, ylo, yhi);
    // Cut with the outer ellipse, so that the interior cannot stick out of it.
    ri = Combine(FromSpans(std::move(si)), ro, RGN_AND);
  }
  FillRgnRop2(dc, ri, brush, dc->st.rop2);
  // Interior and outline share no pixel, so the mix mode is applied once to each.
  FillRgnRop2(dc, Combine(ro, ri, RGN_DIFF), pen.paint, dc->st.rop2);
  return TRUE;
}

// Returns the colour as the bitmap can hold it, which may differ from c. A position outside the
// clip gives CLR_INVALID and leaves the bitmap unchanged, which SetPixelV reports as FALSE.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return CLR_INVALID;
  Bitmap *b = dc->Peek();
  int bx = dc->X(x), by = dc->Y(y);
  if (!b || !dc->Clip().Contains(bx, by)) return CLR_INVALID;
  dc->Drew(RECT{bx, by, bx + 1, by + 1});
  uint32_t v = RgbToPix(*b, ResolveColor(dc, c));
  SetPix(*b, bx, by, v);
  return PixToRgb(*b, v);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF c) { return SetPixel(hdc, x, y, c) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return CLR_INVALID;
  Bitmap *b = dc->Peek();
  int bx = dc->X(x), by = dc->Y(y);
  if (!b || !dc->Clip().Contains(bx, by)) return CLR_INVALID;
  // For a bitmap with a source, the one pixel asked for is fetched before it is read.
  if (b->source) FetchSource(b, RECT{bx, by, bx + 1, by + 1});
  return PixToRgb(*b, GetPix(*b, bx, by));
}

COLORREF GetNearestColor(HDC hdc, COLORREF c) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return CLR_INVALID;
  Bitmap *b = dc->Peek();
  COLORREF rgb = ResolveColor(dc, c);
  // The way into the pixel format and back shows what the bitmap would really store; without a
  // bitmap the resolved colour is returned unchanged.
  return b ? PixToRgb(*b, RgbToPix(*b, rgb)) : rgb;
}

// ---- rectangles with a brush --------------------------------------------------------------

// A brush handle may be a system colour index plus one, as window classes use them.
static COLORREF SysColor(int i) {
  static const COLORREF k[31] = {
      RGB(192, 192, 192), RGB(58, 110, 165), RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),      RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),    RGB(255, 255, 255),
      RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),      RGB(192, 192, 192),
      RGB(255, 255, 255), RGB(0, 0, 0),      RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
      RGB(192, 192, 192), RGB(0, 0, 255),    RGB(16, 132, 208),  RGB(181, 181, 181), RGB(49, 106, 197),
      RGB(236, 233, 216)};
  // An index outside the table gives black.
  return i >= 0 && i < 31 ? k[i] : 0;
}

static Paint BrushOrSys(DC *dc, HBRUSH h) {
  ULONG_PTR v = (ULONG_PTR)h;
  // Small values are tested before any handle lookup: 16 means index 15 and so the grey (192, 192,
  // 192). The tables of SysColor and this range must keep the same size.
  if (v >= 1 && v <= 31) return SolidPaint(dc, SysColor((int)v - 1));
  return BrushPaint(dc, LookupAs<Brush>(h, OBJ_BRUSH));
}

static void PatRect(DC *dc, int l, int t, int r, int b, const Paint &p, DWORD rop) {
  const RECT cb = dc->Clip().box;
  for (int y = std::max<int>(t, cb.top); y < std::min<int>(b, cb.bottom); y++) {
    // PATCOPY goes through FillSpanRop2 for its quick path and because a NONE paint must draw
    // nothing there; FillSpanRop3 would paint it as pattern value 0.
    if (rop == PATCOPY) FillSpanRop2(dc, y, l, r, p, R2_COPYPEN);
    else FillSpanRop3(dc, y, l, r, p, rop);
  }
}

int FillRect(HDC hdc, const RECT *rc, HBRUSH h) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !rc) return 0;
  Paint p = BrushOrSys(dc, h);
  // A null brush also gives NONE, but its handle resolves: the call then draws nothing and still
  // returns 1. A handle that does not resolve fails.
  if (p.kind == Paint::NONE && !LookupAs<Brush>(h, OBJ_BRUSH)) return 0;
  PatRect(dc, dc->X(rc->left), dc->Y(rc->top), dc->X(rc->right), dc->Y(rc->bottom), p, PATCOPY);
  return 1;
}

int FrameRect(HDC hdc, const RECT *rc, HBRUSH h) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !rc) return 0;
  Paint p = BrushOrSys(dc, h);
  int l = dc->X(rc->left), t = dc->Y(rc->top), r = dc->X(rc->right), b = dc->Y(rc->bottom);
  if (l >= r || t >= b) return 1;
  PatRect(dc, l, t, r, t + 1, p, PATCOPY);
  // The tests keep a frame one pixel high or wide from painting the same strip twice; the side
  // strips leave out the corner rows.
  if (b - 1 > t) PatRect(dc, l, b - 1, r, b, p, PATCOPY);
  PatRect(dc, l, t + 1, l + 1, b - 1, p, PATCOPY);
  if (r - 1 > l) PatRect(dc, r - 1, t + 1, r, b - 1, p, PATCOPY);
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT *rc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !rc) return FALSE;
  Paint none;
  PatRect(dc, dc->X(rc->left), dc->Y(rc->top), dc->X(rc->right), dc->Y(rc->bottom), none, DSTINVERT);
  return TRUE;
}

// The focus rectangle: every other pixel of the frame inverted (a checkerboard), so that
// drawing it twice removes it.
BOOL DrawFocusRect(HDC hdc, const RECT *rc) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !rc) return FALSE;
  Bitmap *b = dc->Target();
  if (!b) return TRUE;
  int l = dc->X(rc->left), t = dc->Y(rc->top), r = dc->X(rc->right), bt = dc->Y(rc->bottom);
  if (l >= r || t >= bt) return TRUE;
  Paint p = SolidPaint(dc, RGB(255, 255, 255));
  // With all bits of the pixel set, XOR inverts the stored value whatever the format; the
  // converted white need not have all bits set, for example as a palette index.
  p.pix = PixMask(*b);
  auto dot = [&](int x, int y) {
    // a checkerboard aligned to the device's origin
    if ((((x - dc->origin.x) + (y - dc->origin.y)) & 1) == 0) FillSpanRop2(dc, y, x, x + 1, p, R2_XORPEN);
  };
  for (int x = l; x < r; x++) {
    dot(x, t);
    if (bt - 1 > t) dot(x, bt - 1);
  }
  // The corners were done with the top and bottom rows. Visiting them again would XOR them back.
  for (int y = t + 1; y < bt - 1; y++) {
    dot(l, y);
    if (r - 1 > l) dot(r - 1, y);
  }
  return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !rc) return FALSE;
  // A working copy, in the caller's coordinates, that each band shrinks; *rc changes only with
  // BF_ADJUST.
  RECT r = *rc;
  const COLORREF hilight = SysColor(20), light = SysColor(22), shadow = SysColor(16), dark = SysColor(21),
                 face = SysColor(15);
  // Draws one ring of the edge, one pixel thick. If edge asks for neither form of the ring,
  // nothing is drawn and r keeps its size, so the next ring takes its place. When both forms are
  // asked for, raised wins.
  auto band = [&](UINT raised, UINT sunken, COLORREF rTL, COLORREF rBR, COLORREF sTL, COLORREF sBR) {
    if (!(edge & (raised | sunken))) return;
    COLORREF tl = (edge & raised) ? rTL : sTL, br = (edge & raised) ? rBR : sBR;
    if (flags & BF_MONO) tl = br = RGB(0, 0, 0);
    else if (flags & BF_FLAT) tl = br = shadow;
    Paint ptl = SolidPaint(dc, tl), pbr = SolidPaint(dc, br);
    int l = dc->X(r.left), t = dc->Y(r.top), rr = dc->X(r.right), b = dc->Y(r.bottom);
    if (l >= rr || t >= b) return;
    if (flags & BF_BOTTOM) PatRect(dc, l, b - 1, rr, b, pbr, PATCOPY);
    if (flags & BF_RIGHT) PatRect(dc, rr - 1, t, rr, b, pbr, PATCOPY);
    // The top and left strips stop one pixel short where they meet the right or bottom strip, so
    // those two shared corners keep the lower right colour.
    if (flags & BF_TOP) PatRect(dc, l, t, rr - ((flags & BF_RIGHT) ? 1 : 0), t + 1, ptl, PATCOPY);
    if (flags & BF_LEFT) PatRect(dc, l, t, l + 1, b - ((flags & BF_BOTTOM) ? 1 : 0), ptl, PATCOPY);
    // Only the sides that were drawn move inwards, so the next ring and the middle join up with
    // the sides left out.
    if (flags & BF_LEFT) r.left++;
    if (flags & BF_TOP) r.top++;
    if (flags & BF_RIGHT) r.right--;
    if (flags & BF_BOTTOM) r.bottom--;
  };
  // outer band: raised = light/dark, sunken = shadow/highlight; inner band: raised =
  // highlight/shadow, sunken = dark/light
  band(BDR_RAISEDOUTER, BDR_SUNKENOUTER, (flags & BF_SOFT) ? hilight : light, dark, (flags & BF_SOFT) ? dark : shadow,
       hilight);
  // Must follow the outer band, since it draws into what that one left of r.
  band(BDR_RAISEDINNER, BDR_SUNKENINNER, (flags & BF_SOFT) ? light : hilight, shadow, (flags & BF_SOFT) ? shadow : dark,
       light);
  if (flags & BF_MIDDLE) {
    Paint pf = SolidPaint(dc, (flags & BF_MONO) ? RGB(255, 255, 255) : face);
    PatRect(dc, dc->X(r.left), dc->Y(r.top), dc->X(r.right), dc->Y(r.bottom), pf, PATCOPY);
  }
  if (flags & BF_ADJUST) *rc = r;
  return TRUE;
}

// ---- regions drawn ------------------------------------------------------------------------

static bool DeviceRgn(DC *dc, HRGN h, Rgn &out) {
  Region *r = LookupAs<Region>(h, OBJ_REGION);
  if (!r) return false;
  out = r->rgn;
  // Only the copy is shifted into bitmap coordinates; the caller's region stays as it was.
  out.Offset(dc->Dx(), dc->Dy());
  return true;
}

BOOL FillRgn(HDC hdc, HRGN h, HBRUSH br) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  Rgn r;
  if (!dc || !DeviceRgn(dc, h, r)) return FALSE;
  // Always a plain copy, whatever mix mode the DC has; PaintRgn is the one that uses the DC's
  // brush and mode.
  FillRgnRop2(dc, r, BrushOrSys(dc, br), R2_COPYPEN);
  return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN h) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  Rgn r;
  if (!dc || !DeviceRgn(dc, h, r)) return FALSE;
  FillRgnRop2(dc, r, BrushPaint(dc, LookupAs<Brush>(dc->st.brush, OBJ_BRUSH)), dc->st.rop2);
  return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN h, HBRUSH br, int w, int hh) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  Rgn r;
  if (!dc || !DeviceRgn(dc, h, r) || w < 0 || hh < 0) return FALSE;
  // What remains in this region after the shifts is the part the frame leaves out. With w and hh
  // both 0 it stays equal to r, and nothing is drawn.
  Rgn in = r;
  // A pixel stays only if its neighbours at each distance up to w on both sides are in the region;
  // a region spanning 0 to 10 with w = 2 keeps 2 to 8. Testing only distance w would miss holes
  // narrower than that. The shifts start from r, not from in, or the steps would add up.
  for (int d = 1; d <= w; d++) {
    Rgn a = r, b = r;
    a.Offset(d, 0);
    b.Offset(-d, 0);
    in = Combine(Combine(in, a, RGN_AND), b, RGN_AND);
  }
  for (int d = 1; d <= hh; d++) {
    Rgn a = r, b = r;
    a.Offset(0, d);
    b.Offset(0, -d);
    in = Combine(Combine(in, a, RGN_AND), b, RGN_AND);
  }
  FillRgnRop2(dc, Combine(r, in, RGN_DIFF), BrushOrSys(dc, br), R2_COPYPEN);
  return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN h) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  Rgn r;
  if (!dc || !DeviceRgn(dc, h, r)) return FALSE;
  Paint none;
  // DSTINVERT flips whatever is there, so the region's rectangles must be disjoint for each pixel
  // to be inverted once.
  for (const RECT &rc : r.rects) PatRect(dc, rc.left, rc.top, rc.right, rc.bottom, none, DSTINVERT);
  return TRUE;
}

}  // extern "C"
