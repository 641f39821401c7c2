// The transform's rounding modes, inverse and cover properties, and the stretcher.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "xformlib.h"

namespace {

// Axis factors of a view: client 0..zoomed onto the work area 0..size (reversed for y), then
// scrolled by s client units, as the views build them.
struct Case {
  const char *name;
  LONG zoomed, size, scroll;
  bool flip;
};
const Case kCases[] = {
    {"1:1", 100, 100, 0, false},       {"1:1 flipped", 100, 100, 7, true},
    {"2:1", 200, 100, -13, false},     {"3:1 flipped", 300, 100, 5, true},
    {"7:3", 700, 300, 11, false},      {"1:2", 50, 100, 3, false},
    {"1:3 flipped", 33, 99, -2, true}, {"3:7 flipped", 300, 700, 9, true},
    {"odd 13:5", 13, 5, 1, false},     {"odd 5:13 flipped", 5, 13, 0, true},
};

XFFACT Factor(const Case &c) {
  XFFACT f = c.flip ? XFFACT(0, c.zoomed, c.size, 0) : XFFACT(0, c.zoomed, 0, c.size);
  EXPECT_NE(f.shift(-c.scroll), 0);
  return f;
}

// Exact client-to-work-area value as a double (small numbers only).
double Exact(const XFFACT &f, double c) { return (f.anum() * c + f.bnum()) / double(f.den()); }

bool Same(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool ZoomedIn(const XFFACT &f) { return std::abs(f.anum()) <= LONG(f.den()); }
bool ZoomedOut(const XFFACT &f) { return std::abs(f.anum()) >= LONG(f.den()); }

}  // namespace

TEST(XFFactor, BuildsReducedFactorsFromTheViewsIntervals) {
  XFFACT y(0, 300, 100, 0);  // 3:1, row 0 at the bottom
  EXPECT_EQ(y.anum(), -1);
  EXPECT_EQ(y.bnum(), 300);  // (300 - c) / 3
  EXPECT_EQ(y.den(), 3u);
  EXPECT_DOUBLE_EQ(y.geta(), -1.0 / 3);
  // The same mapping built from other numbers compares equal.
  EXPECT_EQ(XFFACT(300, 0, 0, 100), XFFACT(0, 300, 100, 0));
  EXPECT_EQ(XFFACT(0, 1, 0, 1), XFFACT());
  // Reversed client interval: the denominator stays positive.
  XFFACT r(10, 0, 0, 5);
  EXPECT_GT(r.den(), 0u);
  EXPECT_DOUBLE_EQ(Exact(r, 10), 0);
  EXPECT_DOUBLE_EQ(Exact(r, 0), 5);
  // A constant factor maps everything to b0 and has no reverse.
  XFFACT k(4, 4, 9, 20);
  EXPECT_EQ(k.Forward(-100, XF_POINT), 9);
  EXPECT_EQ(k.Reverse(9, XF_POINT), 0);
}

TEST(XFFactor, ShiftMovesTheClientSideAndIsSeenInBnum) {
  XFFACT f(0, 250, 0, 100), g = f;
  ASSERT_NE(g.shift(-30), 0);  // scrolled by 30 client pixels
  for (LONG x : {0, 1, 17, 99})
    EXPECT_EQ(g.Forward(x, XF_POINT), f.Forward(x + 30, XF_POINT)) << x;
  // Equal anum and den: the shift is (bnum2 - bnum1) / anum client units.
  EXPECT_EQ(g.anum(), f.anum());
  EXPECT_EQ((g.bnum() - f.bnum()) / f.anum(), 30);
  // A shift that would leave the 32-bit range fails and changes nothing.
  XFFACT big(0, 1, 0, 1000);
  EXPECT_EQ(big.shift(std::numeric_limits<LONG>::max()), 0);
  EXPECT_EQ(big, XFFACT(0, 1, 0, 1000));
}

TEST(XFFactor, OverflowAndNarrowingThrow) {
  EXPECT_THROW(XFFACT(std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), 0, 3), xfol_overflow);
  EXPECT_THROW(xfol_cast<int>(ULONG(0x80000000u)), xfol_castoverflow);
  EXPECT_EQ(xfol_cast<int>(ULONG(7)), 7);
}

TEST(XFTransform, PointsInvertAtAnyZoom) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    XFFACT f = Factor(c);
    ZKXFORM xf(f, f);
    for (int mode : {XF_POINT, XF_NEAREST}) {
      for (LONG v = -40; v <= 340; ++v) {
        if (ZoomedIn(f)) {  // every work-area value is reached
          POINT p{v, v};
          xf.RevXForm(p, mode);
          xf.XForm(p, mode);
          ASSERT_EQ(p.x, v) << "mode " << mode;
          ASSERT_EQ(p.y, v) << "mode " << mode;
        }
        if (ZoomedOut(f)) {  // every client value keeps its own work-area value
          POINT p{v, v};
          xf.XForm(p, mode);
          xf.RevXForm(p, mode);
          ASSERT_EQ(p.x, v) << "mode " << mode;
        }
      }
    }
  }
}

TEST(XFTransform, PixelModeIsTheShownPixel) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    XFFACT f = Factor(c);
    for (LONG x = -20; x < 200; ++x) {
      // The pixel whose area holds the client pixel's centre.
      double centre = Exact(f, x + 0.5);
      ASSERT_EQ(f.Forward(x, XF_POINT), LONG(std::floor(centre))) << x;
      // The reverse is the first client pixel showing that pixel.
      LONG w = f.Forward(x, XF_POINT), first = f.Reverse(w, XF_POINT);
      ASSERT_EQ(f.Forward(first, XF_POINT), w) << x;
      ASSERT_NE(f.Forward(first - 1, XF_POINT), w) << x;
    }
  }
}

TEST(XFTransform, RectanglesInvertAtAnyZoom) {
  const RECT rects[] = {{0, 0, 1, 1}, {3, 5, 17, 9}, {-7, 20, 40, 21}, {10, 10, 10, 30}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    XFFACT f = Factor(c);
    ZKXFORM xf(f, f);
    for (int mode : {XF_POINT, XF_NEAREST}) {
      for (RECT r : rects) {
        if (ZoomedIn(f)) {
          RECT m = r;
          xf.RevXForm(m, mode);
          EXPECT_LE(m.left, m.right);
          EXPECT_LE(m.top, m.bottom);
          xf.XForm(m, mode);
          EXPECT_TRUE(Same(m, r)) << mode << " " << r.left << "," << r.top;
        }
        if (ZoomedOut(f)) {
          RECT m = r;
          xf.XForm(m, mode);
          xf.RevXForm(m, mode);
          EXPECT_TRUE(Same(m, r)) << mode << " " << r.left << "," << r.top;
        }
      }
    }
  }
}

TEST(XFTransform, CoverModeHoldsEveryTouchedPixel) {
  // Work-area rectangles to client (redraw regions) and client rectangles to the work area:
  // every pixel on the other side that the input touches, and nothing beyond one that does.
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    XFFACT f = Factor(c);
    ZKXFORM xf(f, f);
    for (LONG lo = -5; lo < 30; lo += 3) {
      for (LONG len = 1; len < 9; len += 2) {
        RECT r{lo, lo, lo + len, lo + len};
        RECT win = r;
        xf.RevXForm(win, XF_COVER);
        LONG minTouched = std::numeric_limits<LONG>::max(), maxTouched = std::numeric_limits<LONG>::min();
        for (LONG x = -200; x < 600; ++x) {
          double a = Exact(f, x), b = Exact(f, x + 1);
          bool touches = std::max(std::min(a, b), double(lo)) < std::min(std::max(a, b), double(lo + len));
          LONG shown = f.Forward(x, XF_POINT);
          bool inside = x >= win.left && x < win.right;
          if (touches || (shown >= lo && shown < lo + len)) {
            ASSERT_TRUE(inside) << x;
          }
          if (touches) {
            minTouched = std::min(minTouched, x);
            maxTouched = std::max(maxTouched, x);
          }
        }
        EXPECT_EQ(win.left, minTouched);
        EXPECT_EQ(win.right, maxTouched + 1);
        EXPECT_EQ(win.top, minTouched);  // same factor on both axes

        RECT img = r;  // now taken as a client rectangle
        xf.XForm(img, XF_COVER);
        for (LONG x = lo; x < lo + len; ++x) {
          double a = Exact(f, x), b = Exact(f, x + 1);
          for (LONG w = LONG(std::floor(std::min(a, b))); w < std::max(a, b); ++w)
            ASSERT_TRUE(w >= img.left && w < img.right) << x << " " << w;
        }
      }
    }
  }
}

TEST(XFTransform, EdgeBitsCoverOneAxis) {
  // One window pixel for four work-area pixels: a one-pixel column segment keeps a width
  // under flag 3, a one-pixel row segment a height under flag 12; the other axis is rounded.
  XFFACT f(0, 25, 0, 100);
  ZKXFORM xf(f, f);
  RECT column{41, 40, 42, 80};
  xf.RevXForm(column, 3);
  EXPECT_TRUE(Same(column, RECT{10, 10, 11, 20}));
  RECT row{40, 41, 80, 42};
  xf.RevXForm(row, 12);
  EXPECT_TRUE(Same(row, RECT{10, 10, 20, 11}));
  RECT flat{40, 40, 41, 41};
  xf.RevXForm(flat, XF_NEAREST);
  EXPECT_EQ(flat.right - flat.left, 0);
}

TEST(XFTransform, DrawContextDefaultFlipsRows) {
  // From {0, 0, W, H} onto {0, H, W, 0}: window row 0 shows work-area row H - 1.
  ZKXFORM xf(RECT{0, 0, 8, 6}, RECT{0, 6, 8, 0});
  POINT p{0, 0};
  xf.XForm(p, XF_POINT);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 5);
  RECT all{0, 0, 8, 6};
  xf.RevXForm(all, XF_COVER);
  EXPECT_TRUE(Same(all, RECT{0, 0, 8, 6}));
}

TEST(XFTransform, ChainingComposesExactly) {
  ZKXFORM zoom(XFFACT(0, 3, 0, 1), XFFACT(0, 2, 0, 1));  // work area = client / 3, / 2
  XFFACT sx, sy;
  sx.shift(-7);
  sy.shift(4);
  ZKXFORM moved(sx, sy);  // x + 7, y - 4
  ZKXFORM both = moved * zoom;
  EXPECT_EQ(both.GetXFactor(), XFFACT(0, 3, 7, 8));
  EXPECT_EQ(both.GetYFactor(), XFFACT(0, 2, -4, -3));
  for (LONG v = -30; v < 30; ++v) {
    POINT a{v, v}, b{v, v};
    both.XForm(a, XF_NEAREST);
    zoom.XForm(b, XF_NEAREST);
    moved.XForm(b, XF_NEAREST);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
  }
  EXPECT_TRUE(ZKXFORM() * ZKXFORM() == ZKXFORM());
  EXPECT_TRUE(both != zoom);
}

// ---- stretcher ----

namespace {

// A W x H grey source served one row at a time (or a single column outside it).
struct GreySource : ZKXFPLANESITE {
  std::vector<BYTE> pixels;
  LONG w, h;
  bool uniform = false;
  int created = 0;
  struct Data : ZKXFREADPLANEDATA {
    GreySource *s;
    RECT r;
    BYTE edge;
    Data(GreySource *site, LONG x, LONG y) : s(site) {
      LONG row = std::clamp<LONG>(y, 0, s->h - 1);
      if (x >= 0 && x < s->w) {
        r = {0, y, s->w, y + 1};
      } else {
        r = {x, y, x + 1, y + 1};
        edge = s->pixels[row * s->w + (x < 0 ? 0 : s->w - 1)];
      }
      rowStart = &s->pixels[row * s->w];
    }
    BYTE *rowStart;
    RECT GetRect() const override { return r; }
    void *GetBits() override { return r.right - r.left == 1 && s->w != 1 ? &edge : rowStart; }
    ZKXFREADPLANEDATA *Copy() const override { return new Data(*this); }
  };
  struct Plane : ZKXFPLANE {
    GreySource *s;
    explicit Plane(GreySource *site) : s(site) {}
    ZKXFROWFMT GetRowFormat() const override { return {1, 1, 1}; }
    ZKXFREADPLANEDATA *CreateData(LONG x, LONG y) override {
      ++s->created;
      return new Data(s, x, y);
    }
    int IsUniform() const override { return s->uniform; }
    ZKXFPLANE *Copy() const override { return new Plane(s); }
  };
  int GetPlaneCount() const override { return 1; }
  ZKXFPLANE *CreatePlane(int) override { return new Plane(this); }
};

// One destination row of bytes.
struct RowDest : ZKXFPLANESITE {
  std::vector<BYTE> buf;
  LONG left, row;
  struct Data : Zkxf_ndOf<Data>, ZKXFPLANEDATA {
    RowDest *s;
    explicit Data(RowDest *site) : s(site) {}
    RECT GetRect() const override { return {s->left, s->row, s->left + LONG(s->buf.size()), s->row + 1}; }
    void *GetBits() override { return s->buf.data(); }
    ZKXFREADPLANEDATA *Copy() const override { return new Data(s); }
  };
  struct Plane : ZKXFPLANE {
    RowDest *s;
    explicit Plane(RowDest *site) : s(site) {}
    ZKXFROWFMT GetRowFormat() const override { return {1, 1, 1}; }
    ZKXFREADPLANEDATA *CreateData(LONG, LONG) override { return new Data(s); }
    int IsUniform() const override { return 0; }
    ZKXFPLANE *Copy() const override { return new Plane(s); }
  };
  int GetPlaneCount() const override { return 1; }
  ZKXFPLANE *CreatePlane(int) override { return new Plane(this); }
};

struct StopNow : ZK_ABORT {
  int IsAborted() override { return 1; }
};

}  // namespace

TEST(XFStretch, ZoomedRowsRepeatEdgePixelsAndFlip) {
  GreySource src;
  src.w = 3, src.h = 2;
  src.pixels = {10, 20, 30,   // row 0 (bottom)
                40, 50, 60};  // row 1 (top)
  // Zoom 2: client 0..6 x 0..4, rows reversed.
  ZKXFORM xf(XFFACT(0, 6, 0, 3), XFFACT(0, 4, 2, 0));
  ZKXFSTR str(xf, &src, 0);
  const std::vector<BYTE> want[] = {{40, 40, 50, 50, 60, 60, 60, 60}, {40, 40, 50, 50, 60, 60, 60, 60},
                                    {10, 10, 20, 20, 30, 30, 30, 30}, {10, 10, 20, 20, 30, 30, 30, 30},
                                    {10, 10, 20, 20, 30, 30, 30, 30}};
  for (LONG row = 0; row < 5; ++row) {
    RowDest dst;
    dst.left = 0, dst.row = row;
    dst.buf.assign(8, 0xEE);
    RECT rc{0, row, 8, row + 1};
    ASSERT_EQ(str.Stretch(&dst, &rc, nullptr), 1);
    EXPECT_EQ(dst.buf, want[row]) << row;
  }
}

TEST(XFStretch, ReadsRowDataOncePerRowAndStopsOnAbort) {
  GreySource src;
  src.w = 4, src.h = 4;
  src.pixels.assign(16, 9);
  ZKXFSTR str(ZKXFORM(XFFACT(0, 16, 0, 4), XFFACT(0, 16, 0, 4)), &src, 0);
  RowDest dst;
  dst.left = 0, dst.row = 3;
  dst.buf.assign(16, 0);
  RECT rc{0, 3, 16, 4};
  ASSERT_EQ(str.Stretch(&dst, &rc, nullptr), 1);
  EXPECT_EQ(src.created, 1);
  EXPECT_EQ(dst.buf, std::vector<BYTE>(16, 9));
  StopNow stop;
  EXPECT_EQ(str.Stretch(&dst, &rc, &stop), 0);

  src.uniform = true;
  src.pixels.assign(16, 77);
  ASSERT_EQ(str.Stretch(&dst, &rc, nullptr), 1);
  EXPECT_EQ(dst.buf, std::vector<BYTE>(16, 77));
}
