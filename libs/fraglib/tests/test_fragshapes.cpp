// Rectangles, polygons, ellipses, lines and the empty fragment: drawing at an origin,
// point tests with their edge bits, bounds, editing, soft edges and edge distances.
#include <cmath>
#include <random>

#include "fragtesting.h"

using namespace fragtest;

namespace {

TEST(FragShapes, RectangleDrawsAtTheMaskOrigin) {
  // The rectangle covers image columns 10 to 13 and rows 10 to 12. The mask starts at (8, 8), so
  // in the mask's own array, which `px.v` indexes directly, these become columns 2 to 5 and rows 2
  // to 4.
  LVRECT r{10, 10, 4, 3};
  Frag rect(CreateRectFrg(&r, 0));
  Frag mask = Mask(8, 8, 10, 10);
  ASSERT_EQ(PutFragmentToMask(mask.get(), rect.get(), FRGC_ADD), 1);
  Pixels px = Read(mask.get());
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(px.v[y * 10 + x], (x >= 2 && x <= 5 && y >= 2 && y <= 4) ? 255 : 0) << x << "," << y;

  LVRECT one{12, 11, 1, 1};
  Frag pixel(CreateRectFrg(&one, 0));
  ASSERT_EQ(PutFragmentToMask(mask.get(), pixel.get(), FRGC_SUBTRACT), 1);
  px = Read(mask.get());
  // `At` takes image coordinates, unlike the raw index into `v` above. The rectangle had 4 * 3 =
  // 12 pixels set, so taking out one leaves 11.
  EXPECT_EQ(px.At(12, 11), 0);
  EXPECT_EQ(px.Count(255), 11);

  // a rectangle reaching far beyond the mask writes only inside it
  LVRECT huge{-2000000000, -2000000000, 2100000000, 2100000000};
  // The far edge is -2000000000 + 2100000000 = 100000000, which still fits an int and lies well
  // past the mask's last column, 17. All 10 * 10 pixels must therefore be set.
  Frag big(CreateRectFrg(&huge, 0));
  ASSERT_EQ(PutFragmentToMask(mask.get(), big.get(), FRGC_ADD), 1);
  EXPECT_EQ(Read(mask.get()).Count(255), 100);
}

// The low two bits of the answer say inside (1) or outside (2). The others name the edges the
// point touches: 16 left, 32 right, 64 top, 128 bottom. A pixel touches an edge from either side:
// column 13 is the last one inside and column 14 the first one outside, and both report 32.
TEST(FragShapes, RectanglePointTestEdgeBits) {
  LVRECT r{10, 10, 4, 3};
  Frag rect(CreateRectFrg(&r, 0)), inv(CreateRectFrg(&r, 1));
  struct {
    int x, y, want;
  } cases[] = {{9, 11, 2 | 16}, {13, 12, 1 | 32 | 128}, {12, 11, 1}, {10, 10, 1 | 16 | 64}, {14, 13, 2 | 32 | 128},
               {20, 20, 2}};
  for (auto c : cases) {
    POINT p{c.x, c.y};
    EXPECT_EQ(PointInFragment(rect.get(), &p), c.want) << c.x << "," << c.y;
    // Inversion swaps inside and outside but keeps the edge bits, and XOR with 3 does just that: 2
    // | 16 becomes 1 | 16.
    EXPECT_EQ(PointInFragment(inv.get(), &p), c.want ^ 3) << c.x << "," << c.y;
  }
}

TEST(FragShapes, PolygonEditingAndBounds) {
  // A null array is accepted with a count of 0 and gives a polygon to be filled point by point.
  // With a count of 3 or -1 the same null array is refused further down.
  Frag empty(CreatePolygonFrg(nullptr, 0, ALTERNATE, 0));
  ASSERT_TRUE(empty);
  auto *rec = reinterpret_cast<FRGPOLYGONREC *>(empty.get());
  EXPECT_EQ(rec->capacity, 16);
  // Each call returns the new number of points. The 17th exceeds the starting capacity of 16 and
  // makes the array grow to 32; the record itself stays where it was, so `rec` is read again
  // afterwards. The array is fetched afresh through its accessor, since growing may move it.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(AddPointToPolygonFrg(empty.get(), i, 2 * i), i + 1);
  EXPECT_EQ(rec->capacity, 32);
  EXPECT_EQ(GetPolygonFrgArray(empty.get())[16].y, 32);
  EXPECT_EQ(DeletePolygonFrgLastPoint(empty.get()), 16);
  EXPECT_EQ(CreatePolygonFrg(nullptr, 3, ALTERNATE, 0), nullptr);
  EXPECT_EQ(CreatePolygonFrg(nullptr, -1, ALTERNATE, 0), nullptr);
  EXPECT_EQ(SetPolygonFrgFillMode(empty.get(), WINDING), 1);
  EXPECT_EQ(GetPolygonFrgFillMode(empty.get()), WINDING);

  POINT tri[] = {{0, 0}, {10, 0}, {10, 5}};
  Frag poly(CreatePolygonFrg(tri, 3, ALTERNATE, 0));
  LVRECT b;
  // The bounds are wider than the vertices: one pixel before the smallest coordinate and up to two
  // past the largest. For x from 0 to 10 that gives -1 and a width of 10 + 3 = 13, for y from 0 to
  // 5 a height of 8. The single point below gets 0 + 3 = 3 both ways.
  ASSERT_TRUE(GetFragmentBoundRect(poly.get(), &b));
  EXPECT_EQ(b.x, -1);
  EXPECT_EQ(b.y, -1);
  EXPECT_EQ(b.width, 13);
  EXPECT_EQ(b.height, 8);
  POINT one[] = {{4, 5}};
  Frag single(CreatePolygonFrg(one, 1, ALTERNATE, 0));
  ASSERT_TRUE(GetFragmentBoundRect(single.get(), &b));
  EXPECT_TRUE(b.x == 3 && b.y == 4 && b.width == 3 && b.height == 3);
  Frag none(CreatePolygonFrg(nullptr, 0, ALTERNATE, 0));
  // The result is held as a plain pointer, not in a `Frag`, so it has to be deleted by hand inside
  // the branch.
  FRAGMENT *m = CreateMaskIndirect(none.get(), nullptr);  // selects nothing, if made at all
  if (m) {
    EXPECT_EQ(Read(m).Count(0), (int)Read(m).v.size());
    DeleteFragment(m);
  }

  // The origin is the corner of the bounding rectangle, not the first vertex. Moving that corner
  // from (-1, -1) to (100, 200) shifts the points by (101, 201), which takes vertex (0, 0) to
  // (101, 201).
  POINT o{100, 200};
  ASSERT_EQ(SetFragmentOriginPoint(poly.get(), &o), 1);
  EXPECT_EQ(GetPolygonFrgArray(poly.get())[0].x, 101);
  EXPECT_EQ(GetPolygonFrgArray(poly.get())[0].y, 201);
}

// Here 16 means near a vertex and 32 near an edge, with the index of that vertex or edge in the
// high word; edge i runs from point i to the next one. A vertex wins over an edge: (1, 19) is one
// pixel from two edges, yet reports vertex 3. A distance of 4 still counts as near an edge, as at
// (10, 24), while (10, 15), at a distance of 5, gives the plain inside answer.
TEST(FragShapes, PolygonPointTestNearPointsAndEdges) {
  POINT sq[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
  Frag poly(CreatePolygonFrg(sq, 4, ALTERNATE, 0)), inv(CreatePolygonFrg(sq, 4, ALTERNATE, 1));
  struct {
    int x, y, want;
  } cases[] = {{10, 10, 1},          {30, 30, 2},          {1, 19, (3 << 16) | 16 | 1},
               {-2, 22, (3 << 16) | 16 | 2}, {10, 1, (0 << 16) | 32 | 1}, {21, 10, (1 << 16) | 32 | 2},
               {10, 26, 2},          {10, 24, (2 << 16) | 32 | 2}, {10, 15, 1}};
  for (auto c : cases) {
    POINT p{c.x, c.y};
    EXPECT_EQ(PointInFragment(poly.get(), &p), c.want) << c.x << "," << c.y;
    EXPECT_EQ(PointInFragment(inv.get(), &p), c.want ^ 3) << c.x << "," << c.y;
  }
}

// The point test answers as the platform's polygon region does, for both fill modes.
TEST(FragShapes, PolygonPointTestFollowsThePlatformRegion) {
  // The seed is fixed and the standard defines this generator's sequence, so a failure comes back
  // with the same polygons on each run.
  std::mt19937 rng(3);
  for (int k = 0; k < 6; ++k) {
    std::vector<POINT> p(3 + k);
    // The remainder is unsigned, so it is cast before 5 is taken off; otherwise 0 - 5 would wrap
    // round. Coordinates run from -5 to 24, and the grid tested below, -8 to 27, leaves a border
    // of outside points on each side.
    for (POINT &q : p) q = POINT{(LONG)(rng() % 30) - 5, (LONG)(rng() % 30) - 5};
    for (int mode : {ALTERNATE, WINDING}) {
      Frag poly(CreatePolygonFrg(p.data(), (int)p.size(), mode, 0));
      HRGN rgn = CreatePolygonRgn(p.data(), (int)p.size(), mode);
      for (int y = -8; y < 28; ++y)
        for (int x = -8; x < 28; ++x) {
          POINT q{x, y};
          // The mask with 3 drops the bits for near vertices and edges, about which the region has
          // nothing to say.
          ASSERT_EQ(PointInFragment(poly.get(), &q) & 3, PtInRegion(rgn, x, y) ? 1 : 2) << k << " " << x << "," << y;
        }
      DeleteObject(rgn);
    }
  }
}

TEST(FragShapes, AntialiasedSelfIntersectingPolygonFillsEvenOdd) {
  // a pentagram: its centre is covered twice
  POINT star[5];
  for (int i = 0; i < 5; ++i) {
    // Each step turns by 144 degrees, two fifths of a circle, so consecutive points skip a
    // neighbour and the edges cross. The first point is the top one, (50, 10).
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star[i] = POINT{(LONG)std::lround(50 + 40 * std::cos(a)), (LONG)std::lround(50 + 40 * std::sin(a))};
  }
  Frag poly(CreatePolygonFrg(star, 5, WINDING, 0));
  Frag plain = Mask(0, 0, 100, 100), aa = Mask(0, 0, 100, 100);
  ASSERT_EQ(PutFragmentToMask(plain.get(), poly.get(), FRGC_ADD), 1);
  EXPECT_EQ(Read(plain.get()).At(50, 52), 255);  // winding fills the centre
  EnableFrgEdgeAntialiasing(poly.get(), 1);
  ASSERT_EQ(PutFragmentToMask(aa.get(), poly.get(), FRGC_ADD), 1);
  Pixels px = Read(aa.get());
  // The polygon was created with WINDING, but the antialiased path does not follow the fill mode:
  // the centre, covered twice, is even and stays empty. The tip at (50, 20) is covered once and is
  // filled either way.
  EXPECT_EQ(px.At(50, 52), 0);
  EXPECT_EQ(px.At(50, 20), 255);  // a point of the star
}

TEST(FragShapes, RectangleSoftEdgeAndDistances) {
  LVRECT r{0, 0, 10, 10};
  Frag rect(CreateRectFrg(&r, 0));
  FrgEdgeState *s = InitSmoothEdge(rect.get(), 4);
  ASSERT_NE(s, nullptr);
  BYTE row[14];
  // The row starts at x = -2, so `row[2 + x]` is pixel x. Values run opposite to a mask: 255
  // outside, 0 fully inside.
  ASSERT_EQ(GetSmoothEdge(row, 0, -2, 14, 4, s), 1);
  EXPECT_EQ(row[0], 255);
  EXPECT_EQ(row[1], 255);
  // Row 0 is one step deep in a ramp of width 4 + 1 = 5, hence 51, and the middle of the row gets
  // 255 - 51 = 204. At the corner both directions count and their weights are multiplied: 51 * 51
  // / 255 is about 10, which leaves 245.
  EXPECT_EQ(row[2 + 5], 204);  // wy = MulDiv(1, 255, 5) = 51
  EXPECT_EQ(row[2 + 0], 255 - MulDiv(51, 51, 255));
  EXPECT_EQ(row[13], 255);
  ASSERT_EQ(GetSmoothEdge(row, 5, 0, 10, 0, s), 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(row[i], 0);
  EXPECT_EQ(GetSmoothEdge(row, 5, 0, 0, 4, s), 0);
  EXPECT_EQ(GetSmoothEdge(row, 5, 0, 4, -1, s), 0);

  int l[4], u[4], rt[4], d[4];
  EdgeDistances ed{l, u, rt, d};
  // Row 3 is read from x = 8. Distances count the pixels between this one and the last pixel
  // inside: 8 to the left, 10 - 1 - 8 = 1 to the right, 3 up and 10 - 1 - 3 = 6 down. Entry 2 is x
  // = 10, outside, which is marked by -1.
  ASSERT_EQ(GetDistanceToEdges(&ed, 3, 8, 4, s), 1);
  EXPECT_EQ(l[0], 8);
  EXPECT_EQ(rt[0], 1);
  EXPECT_EQ(u[0], 3);
  EXPECT_EQ(d[0], 6);
  EXPECT_EQ(l[2], -1);
  EXPECT_EQ(EndSmoothEdge(s), 1);

  SetFrgInversion(rect.get(), 1);
  s = InitSmoothEdge(rect.get(), 4);
  ASSERT_EQ(GetSmoothEdge(row, 0, 5, 1, 4, s), 1);
  // The same depth of one step gives 204 without inversion, so the inverted edge gives 255 - 204 =
  // 51. Edge distances are not offered for an inverted fragment, and the call returns 0.
  EXPECT_EQ(row[0], 51);
  EXPECT_EQ(GetDistanceToEdges(&ed, 3, 8, 4, s), 0);
  EndSmoothEdge(s);
}

// The table path of circles below 128 pixels: a pixel is inside exactly when its centre
// lies inside the circle.
TEST(FragShapes, SmallCirclesMatchTheCentreRule) {
  for (int d : {0, 1, 2, 5, 64, 127}) {
    for (int aa : {0, 1}) {
      if (aa && d >= 5) continue;  // antialiased circles of 5 and more have soft edges
      SCOPED_TRACE(::testing::Message() << "d " << d << " aa " << aa);
      LVRECT r{3, -2, d, d};
      Frag c(CreateEllipticFrg(&r, 0));
      EnableFrgEdgeAntialiasing(c.get(), aa);
      Frag mask = Mask(0, -5, 140, 140);
      ASSERT_EQ(PutFragmentToMask(mask.get(), c.get(), FRGC_ADD), 1);
      Pixels px = Read(mask.get());
      for (int y = px.y; y < px.y + px.h; ++y)
        for (int x = 0; x < px.w; ++x) {
          // Twice the offset of the pixel's centre from the circle's centre, which keeps odd and
          // even diameters in whole numbers; the matching limit is d * d, not the squared radius.
          // For d = 2 the offsets are 1 and -1, and 1 + 1 <= 4 selects all four pixels. For d = 5
          // the corner gives 16 + 16 = 32 > 25 and stays out. For d = 0 the offsets are odd, so
          // their squares sum to at least 2 and nothing is selected.
          long long dx = 2LL * (x - 3) - d + 1, dy = 2LL * (y + 2) - d + 1;
          bool in = dx * dx + dy * dy <= (long long)d * d;
          ASSERT_EQ(px.At(x, y), in ? 255 : 0) << x << "," << y;
          POINT p{x, y};
          ASSERT_EQ(PointInFragment(c.get(), &p) & 3, in ? 1 : 2) << x << "," << y;
        }
    }
  }
}

// What the platform's Ellipse paints with a white pen and brush on a bottom-up 8-bit
// bitmap of the given size, row 0 of the result being the bitmap's bottom row.
template <class F>
std::vector<unsigned char> PlatformDraw(int w, int h, F draw) {
  // BITMAPINFO declares room for a single colour, while an 8-bit bitmap needs 256 after its
  // header, so the layout is spelled out here and cast in the call.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[256];
  } bi{};
  bi.h.biSize = sizeof bi.h;
  bi.h.biWidth = w;
  bi.h.biHeight = h;
  bi.h.biPlanes = 1;
  bi.h.biBitCount = 8;
  // A grey ramp makes each pixel's index equal to its brightness, so white is stored as 255 and
  // compares directly with a mask byte.
  for (int i = 0; i < 256; ++i) bi.c[i] = RGBQUAD{(BYTE)i, (BYTE)i, (BYTE)i, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  void *bits = nullptr;
  HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO *>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bm);
  draw(dc);
  // GDI may queue drawing calls; the bits may be read directly only after the queue is flushed.
  GdiFlush();
  // Bitmap rows are padded to a multiple of 4 bytes, for example 137 to 140. The copy below drops
  // the padding, so the result is indexed by y * w + x.
  int stride = (w + 3) & ~3;
  std::vector<unsigned char> out((size_t)w * h);
  for (int y = 0; y < h; ++y) std::copy_n(static_cast<BYTE *>(bits) + (size_t)y * stride, w, out.begin() + (size_t)y * w);
  // The bitmap must be out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  return out;
}

// Plain polygons fill exactly what the platform's Polygon fills without a pen, on the
// bottom-up bitmap of the mask, in both fill modes.
TEST(FragShapes, PlainPolygonsFillAsThePlatform) {
  std::mt19937 rng(11);
  for (int k = 0; k < 8; ++k) {
    std::vector<POINT> p(3 + k);
    for (POINT &q : p) q = POINT{(LONG)(rng() % 70) - 10, (LONG)(rng() % 50) - 10};
    for (int mode : {ALTERNATE, WINDING}) {
      SCOPED_TRACE(::testing::Message() << k << " mode " << mode);
      Frag poly(CreatePolygonFrg(p.data(), (int)p.size(), mode, 0));
      const int W = 60, H = 40;
      Frag mask = Mask(-3, 2, W, H);
      ASSERT_EQ(PutFragmentToMask(mask.get(), poly.get(), FRGC_ADD), 1);
      Pixels px = Read(mask.get());
      std::vector<POINT> dev(p.size());
      // Moves the points into the mask and turns them upside down, since device rows count from
      // the top while the result starts with the bottom row. Vertices are corners, so it is H and
      // not H - 1: image row 2, the mask's first, has its corner at 40, the lower border of device
      // row 39.
      for (size_t i = 0; i < p.size(); ++i) dev[i] = POINT{p[i].x + 3, H - (p[i].y - 2)};
      std::vector<unsigned char> ref = PlatformDraw(W, H, [&](HDC dc) {
        SetPolyFillMode(dc, mode);
        // Without a pen only the interior is painted; an outline would add pixels along the edges
        // that the fragment does not have.
        SelectObject(dc, GetStockObject(NULL_PEN));
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        Polygon(dc, dev.data(), (int)dev.size());
      });
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(px.v[(size_t)y * W + x], ref[(size_t)y * W + x]) << x << "," << y;
    }
  }
}

// A polygon's vertices are pixel corners: plain or antialiased, an L of whole-pixel edges
// selects the pixels inside it, row for row where the rectangles of its two arms lie.
TEST(FragShapes, PlainAndAntialiasedPolygonsCoverTheRowsOfTheirCorners) {
  const POINT ell[] = {{10, 10}, {16, 10}, {16, 12}, {12, 12}, {12, 15}, {10, 15}};
  for (int aa : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "aa " << aa);
    Frag poly(CreatePolygonFrg(ell, 6, ALTERNATE, 0));
    // The edges lie on whole pixel corners, so no pixel is partly covered and antialiasing must
    // yield the same 0 and 255 as the plain path. A corner at x = 16 makes column 15 the last one
    // selected.
    EnableFrgEdgeAntialiasing(poly.get(), aa);
    Frag mask = Mask(8, 7, 12, 12);
    ASSERT_EQ(PutFragmentToMask(mask.get(), poly.get(), FRGC_ADD), 1);
    Pixels px = Read(mask.get());
    for (int y = 7; y < 19; ++y)
      for (int x = 8; x < 20; ++x) {
        const bool in = (x >= 10 && x < 16 && y >= 10 && y < 12) || (x >= 10 && x < 12 && y >= 10 && y < 15);
        EXPECT_EQ(px.At(x, y), in ? 255 : 0) << x << "," << y;
      }
  }
}

TEST(FragShapes, CirclePathsSwitchAt128And5) {
  // circles up to 127 by the centre rule, the rest as the platform's Ellipse paints
  struct {
    int w, h;
  } sizes[] = {{127, 127}, {128, 128}, {300, 300}, {150, 91}, {20, 7}, {1, 40}};
  for (auto sz : sizes) {
    const int d = sz.w;
    LVRECT r{5, 7, sz.w, sz.h};
    Frag c(CreateEllipticFrg(&r, 0));
    const int W = sz.w + 10, H = sz.h + 12;
    Frag mask = Mask(0, 0, W, H);
    ASSERT_EQ(PutFragmentToMask(mask.get(), c.get(), FRGC_ADD), 1);
    Pixels px = Read(mask.get());
    std::vector<unsigned char> ref = PlatformDraw(W, H, [&](HDC dc) {
      SelectObject(dc, GetStockObject(WHITE_PEN));
      SelectObject(dc, GetStockObject(WHITE_BRUSH));
      // Turned over like the polygon above: with H = height + 12 the ellipse occupies device rows
      // from 5 to height + 5, leaving 7 rows below it, which match the 7 above it in the mask.
      Ellipse(dc, 5, H - (7 + sz.h), 5 + sz.w, H - 7);
    });
    int differCentre = 0, differPlatform = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        long long dx = 2LL * (x - 5) - d + 1, dy = 2LL * (y - 7) - d + 1;
        // The centre rule is computed from the width alone, so it means something only for
        // circles.
        if (sz.w == sz.h) differCentre += (px.At(x, y) == 255) != (dx * dx + dy * dy <= (long long)d * d);
        differPlatform += px.At(x, y) != ref[(size_t)y * W + x];
      }
    if (sz.w == sz.h && d < 128) {
      EXPECT_EQ(differCentre, 0) << d;
    } else {
      EXPECT_EQ(differPlatform, 0) << sz.w << "x" << sz.h;
    }
    EXPECT_EQ(px.At(5 + sz.w / 2, 7 + sz.h / 2), 255);
    // The ellipse one pixel wide is left out, as its corner pixel belongs to its only column.
    if (sz.w > 2) {
      EXPECT_EQ(px.At(5, 7), 0);
    }
  }
  for (int d : {4, 5}) {
    LVRECT r{0, 0, d, d};
    Frag c(CreateEllipticFrg(&r, 0));
    EnableFrgEdgeAntialiasing(c.get(), 1);
    Frag mask = Mask(0, 0, 8, 8);
    ASSERT_EQ(PutFragmentToMask(mask.get(), c.get(), FRGC_ADD), 1);
    Pixels px = Read(mask.get());
    int soft = 0;
    // Counts partly covered pixels. With antialiasing on, a diameter of 4 still has none, and 5 is
    // the first with a soft edge.
    for (unsigned char v : px.v) soft += v != 0 && v != 255;
    if (d == 4)
      EXPECT_EQ(soft, 0);
    else
      EXPECT_GT(soft, 0);
  }
}

// The antialiasing rasterisers: the area of the shape, full pixels well inside, nothing
// well outside; subtracting clears every full pixel.
TEST(FragShapes, AntialiasedEllipsesCoverTheirArea) {
  struct {
    int w, h;
  } sizes[] = {{41, 41}, {40, 40}, {60, 31}, {7, 30}, {5, 5}};
  for (auto sz : sizes) {
    SCOPED_TRACE(::testing::Message() << sz.w << "x" << sz.h);
    LVRECT r{4, 6, sz.w, sz.h};
    Frag e(CreateEllipticFrg(&r, 0));
    EnableFrgEdgeAntialiasing(e.get(), 1);
    Frag mask = Mask(0, 0, sz.w + 10, sz.h + 12);
    ASSERT_EQ(PutFragmentToMask(mask.get(), e.get(), FRGC_ADD), 1);
    Pixels px = Read(mask.get());
    double area = 0;
    const double a = sz.w / 2.0, b = sz.h / 2.0, cx = 4 + a, cy = 6 + b;
    for (int y = 0; y < px.h; ++y)
      for (int x = 0; x < px.w; ++x) {
        const int v = px.At(x, y);
        area += v / 255.0;
        // the pixel centre's scaled distance from the centre
        const double dx = (x + 0.5 - cx) / a, dy = (y + 0.5 - cy) / b, q = std::sqrt(dx * dx + dy * dy);
        // One and a half pixels, expressed in the scaled distance where the outline is at 1. For
        // 40 x 40 it is 1.5 / 20 = 0.075; for 5 x 5 it is 0.6, so just the pixels below 0.4 must
        // be full. What lies between the two limits is judged by the total area alone.
        const double margin = 1.5 / std::min(a, b);
        if (q < 1 - margin) {
          ASSERT_EQ(v, 255) << x << "," << y;
        }
        if (q > 1 + margin) {
          ASSERT_EQ(v, 0) << x << "," << y;
        }
      }
    // The tolerance is three percent plus one pixel, the latter for the small shapes: 5 x 5 has an
    // area of about 19.6 and may be off by about 1.6.
    EXPECT_NEAR(area, M_PI * a * b, 0.03 * M_PI * a * b + 1);
    ASSERT_EQ(PutFragmentToMask(mask.get(), e.get(), FRGC_SUBTRACT), 1);
    EXPECT_EQ(Read(mask.get()).Count(255), 0);  // soft edges keep a little
  }
}

TEST(FragShapes, EllipseEdgeFlagsAndDegenerateBounds) {
  LVRECT r{10, 20, 200, 100};
  Frag e(CreateEllipticFrg(&r, 0));
  // The points are the middles of the four sides, on the last pixels within the bounds: 10 + 200 -
  // 1 = 209 and 20 + 100 - 1 = 119. On the right and at the bottom only the edge bit is checked,
  // so inside or outside is left open there.
  POINT left{10, 70}, right{209, 70}, top{110, 20}, bottom{110, 119}, centre{110, 70};
  EXPECT_EQ(PointInFragment(e.get(), &left), 1 | 16);
  EXPECT_EQ(PointInFragment(e.get(), &right) & 32, 32);
  EXPECT_EQ(PointInFragment(e.get(), &top), 1 | 64);
  EXPECT_EQ(PointInFragment(e.get(), &bottom) & 128, 128);
  EXPECT_EQ(PointInFragment(e.get(), &centre), 1);

  LVRECT zero{5, 5, 0, 0};
  Frag z(CreateEllipticFrg(&zero, 0));
  Frag mask = Mask(0, 0, 10, 10);
  ASSERT_EQ(PutFragmentToMask(mask.get(), z.get(), FRGC_ADD), 1);
  EXPECT_EQ(Read(mask.get()).Count(0), 100);
  POINT p{5, 5};
  EXPECT_EQ(PointInFragment(z.get(), &p) & 3, 2);
  FrgEdgeState *s = InitSmoothEdge(z.get(), 2);
  ASSERT_NE(s, nullptr);
  BYTE row[4];
  ASSERT_EQ(GetSmoothEdge(row, 5, 4, 4, 2, s), 1);
  // An ellipse without area is outside everywhere, and a ramp of width 2 does not spread anything
  // from it.
  for (BYTE b : row) EXPECT_EQ(b, 255);
  EndSmoothEdge(s);

  // sizes at the ends of the range draw nothing outside the mask and do not hang
  LVRECT wild[] = {{-2147483647, -2147483647, 2147483647, 2147483647}, {0, 0, -300, -300}, {5, 5, -1, 7}};
  for (LVRECT w : wild)
    for (int aa : {0, 1}) {
      Frag f(CreateEllipticFrg(&w, 0));
      EnableFrgEdgeAntialiasing(f.get(), aa);
      Frag m = Mask(0, 0, 16, 16);
      // The results are left unchecked on purpose: the loop passes when both calls return for each
      // size, plain and antialiased.
      PutFragmentToMask(m.get(), f.get(), FRGC_ADD);
      PointInFragment(f.get(), &p);
    }
}

TEST(FragShapes, SmallCircleSoftEdgeAndDistances) {
  LVRECT r{0, 0, 11, 11};
  Frag c(CreateEllipticFrg(&r, 0));
  FrgEdgeState *s = InitSmoothEdge(c.get(), 0);
  ASSERT_NE(s, nullptr);
  BYTE row[13];
  ASSERT_EQ(GetSmoothEdge(row, 5, -1, 13, 0, s), 1);
  EXPECT_EQ(row[0], 255);
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(row[i], 0) << i;
  EXPECT_EQ(row[12], 255);
  // The state was begun with width 0, yet the row follows the width given here. The row starts at
  // x = -1, so `row[6]` is x = 5, the centre, and `row[1]` is x = 0.
  ASSERT_EQ(GetSmoothEdge(row, 5, -1, 13, 3, s), 1);
  EXPECT_EQ(row[6], 0);  // the centre
  EXPECT_GT(row[1], 0);  // the ramp at the left edge
  EXPECT_LT(row[1], 255);

  int l[11], u[11], rt[11], d[11];
  EdgeDistances ed{l, u, rt, d};
  ASSERT_EQ(GetDistanceToEdges(&ed, 5, 0, 11, s), 1);
  // The centre of 11 pixels has 5 on each side. In row 0 the first pixel fails the centre rule,
  // 100 + 100 > 121, and is marked by -1.
  EXPECT_EQ(l[5], 5);
  EXPECT_EQ(rt[5], 5);
  EXPECT_EQ(u[5], 5);
  EXPECT_EQ(d[5], 5);
  EXPECT_EQ(l[0], 0);
  ASSERT_EQ(GetDistanceToEdges(&ed, 0, 0, 11, s), 1);
  EXPECT_EQ(l[0], -1);  // the corner is outside
  EXPECT_EQ(EndSmoothEdge(s), 1);

  // large circles and other ellipses go through a mask
  LVRECT big{0, 0, 200, 200};
  Frag e(CreateEllipticFrg(&big, 0));
  s = InitSmoothEdge(e.get(), 0);
  ASSERT_NE(s, nullptr);
  // A state begins with an int holding the kind of fragment it works on, which shows here that the
  // ellipse was turned into a mask.
  EXPECT_EQ(*reinterpret_cast<int *>(s), FRGT_MASK);
  EndSmoothEdge(s);

  SetFrgInversion(c.get(), 1);
  s = InitSmoothEdge(c.get(), 0);
  EXPECT_EQ(GetDistanceToEdges(&ed, 5, 0, 11, s), 0);
  EndSmoothEdge(s);
}

TEST(FragShapes, LinesAndTheirAccessors) {
  // A width of 0 is raised to 1 and a negative style becomes 0. The bounds allow for the pen too:
  // 10 + 4 = 14 wide and 0 + 4 = 4 high.
  Frag line(CreateLineFrg(0, 0, 10, 0, 0, -3, 0));
  ASSERT_TRUE(line);
  EXPECT_EQ(GetLineWidth(line.get()), 1);
  EXPECT_EQ(GetLineStyle(line.get()), 0);
  LVRECT b;
  ASSERT_TRUE(GetFragmentBoundRect(line.get(), &b));
  EXPECT_TRUE(b.x == -1 && b.y == -1 && b.width == 14 && b.height == 4);
  POINT p;
  EXPECT_EQ(GetLineBeginPoint(nullptr, &p), 0);
  EXPECT_EQ(GetLineBeginPoint(line.get(), nullptr), 0);
  ASSERT_EQ(GetLineEndPoint(line.get(), &p), 1);
  EXPECT_EQ(p.x, 10);
  LVRECT er{0, 0, 4, 4};
  Frag ell(CreateEllipticFrg(&er, 0));
  // The line accessors return -1 for a fragment that is not a line.
  EXPECT_EQ(GetLineWidth(ell.get()), -1);
  EXPECT_EQ(GetLineStyle(ell.get()), -1);

  POINT o{20, 30};
  ASSERT_EQ(SetFragmentOriginPoint(line.get(), &o), 1);
  ASSERT_EQ(GetLineBeginPoint(line.get(), &p), 1);
  // As with polygons, the corner of the bounds is what moves: from (-1, -1) to (20, 30), so the
  // line's start goes from (0, 0) to (21, 31).
  EXPECT_EQ(p.x, 21);
  EXPECT_EQ(p.y, 31);
}

TEST(FragShapes, AntialiasedStraightLinesCoverWholePixels) {
  struct {
    int x1, y1, x2, y2, width;
    int left, top, right, bottom;  // the pixels set: [left, right) x [top, bottom)
  } cases[] = {
      {5, 10, 15, 10, 2, 5, 10, 16, 12},  // horizontal: rows 10 and 11
      {10, 5, 10, 15, 2, 9, 5, 11, 16},   // vertical: columns 9 and 10
      {10, 5, 10, 15, 3, 9, 5, 12, 16},
      {7, 7, 7, 7, 1, 7, 7, 8, 8},  // a single point
  };
  for (auto c : cases) {
    // Both end pixels are covered: from 5 to 15 makes 11 pixels, so the far limit is 16. With an
    // even width the extra pixel goes below a horizontal line but to the left of a vertical one;
    // width 3 is centred, columns 9 to 11.
    Frag line(CreateLineFrg(c.x1, c.y1, c.x2, c.y2, c.width, 0, 0));
    EnableFrgEdgeAntialiasing(line.get(), 1);
    Frag mask = Mask(0, 0, 24, 24);
    ASSERT_EQ(PutFragmentToMask(mask.get(), line.get(), FRGC_ADD), 1);
    Pixels px = Read(mask.get());
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x)
        ASSERT_EQ(px.At(x, y), (x >= c.left && x < c.right && y >= c.top && y < c.bottom) ? 255 : 0)
            << c.x1 << "," << c.y1 << " at " << x << "," << y;
  }
  // slanted: soft edges, the middle of the line set
  Frag slant(CreateLineFrg(2, 2, 20, 12, 3, 0, 0));
  EnableFrgEdgeAntialiasing(slant.get(), 1);
  Frag mask = Mask(0, 0, 24, 24);
  ASSERT_EQ(PutFragmentToMask(mask.get(), slant.get(), FRGC_ADD), 1);
  Pixels px = Read(mask.get());
  // (11, 7) is the midpoint of (2, 2) and (20, 12).
  EXPECT_EQ(px.At(11, 7), 255);
  EXPECT_EQ(px.At(2, 20), 0);
}

TEST(FragShapes, PlainLineLeavesItsEndPixel) {
  Frag line(CreateLineFrg(2, 3, 9, 3, 1, 0, 0));
  Frag mask = Mask(0, 0, 12, 8);
  ASSERT_EQ(PutFragmentToMask(mask.get(), line.get(), FRGC_ADD), 1);
  Pixels px = Read(mask.get());
  for (int x = 2; x < 9; ++x) EXPECT_EQ(px.At(x, 3), 255) << x;
  // The plain path stops before the end point, so 2 to 9 sets 7 pixels, whereas the antialiased
  // path includes it.
  EXPECT_EQ(px.At(9, 3), 0);
  EXPECT_EQ(px.Count(255), 7);
  // styled pens are passed to the platform
  Frag dashed(CreateLineFrg(0, 5, 11, 5, 1, PS_DOT, 0));
  ASSERT_EQ(PutFragmentToMask(mask.get(), dashed.get(), FRGC_ADD), 1);
  // The mask still holds the 7 pixels of the first line, so any more must come from the dotted
  // one; how many depends on the platform's pattern.
  EXPECT_GT(Read(mask.get()).Count(255), 7);
}

// A shape drawn into a mask placed anywhere gives the pixels of the same shape drawn into
// a mask at (0, 0), where the two overlap, whichever drawing path it takes.
TEST(FragShapes, DrawingDependsOnlyOnImageCoordinates) {
  LVRECT big{3, 150, 140, 90}, small{20, 30, 17, 17}, oval{10, 12, 31, 22};
  POINT tri[] = {{4, 160}, {150, 170}, {60, 230}};
  std::vector<Frag> shapes;
  shapes.emplace_back(CreateEllipticFrg(&big, 0));
  shapes.emplace_back(CreateEllipticFrg(&small, 0));
  shapes.emplace_back(CreateEllipticFrg(&oval, 0));
  shapes.emplace_back(CreatePolygonFrg(tri, 3, ALTERNATE, 0));
  shapes.emplace_back(CreateLineFrg(5, 40, 90, 70, 5, 0, 0));
  shapes.emplace_back(CreateLineFrg(5, 40, 90, 70, 1, PS_DASH, 0));
  for (size_t k = 0; k < shapes.size(); ++k)
    for (int aa : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "shape " << k << " aa " << aa);
      EnableFrgEdgeAntialiasing(shapes[k].get(), aa);
      // The part spans columns 37 to 106 and rows 61 to 240, wholly within the large mask. The
      // small circle and the oval end above row 61, so for them the comparison asks that the part
      // stays empty; the other shapes cross its border.
      Frag whole = Mask(0, 0, 160, 250), part = Mask(37, 61, 70, 180);
      ASSERT_EQ(PutFragmentToMask(whole.get(), shapes[k].get(), FRGC_ADD), 1);
      ASSERT_EQ(PutFragmentToMask(part.get(), shapes[k].get(), FRGC_ADD), 1);
      Pixels a = Read(whole.get()), b = Read(part.get());
      EXPECT_GT(a.Count(255), 0);
      // soft edges are whole percents of floating-point crossings: the last one may differ
      const int slack = aa ? 3 : 0;
      // One percent of 255 is 2.55, so a difference of one step stays within 3. Plain shapes have
      // no slack and must match exactly.
      for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x) ASSERT_NEAR(a.At(x, y), b.At(x, y), slack) << x << "," << y;
    }
}

TEST(FragShapes, EmptyFragment) {
  Frag e(CreateEmptyFrg(0));
  // Filled with ones beforehand, so that the zeros checked below must have been written by the
  // call.
  LVRECT b{1, 1, 1, 1};
  ASSERT_TRUE(GetFragmentBoundRect(e.get(), &b));
  EXPECT_TRUE(b.x == 0 && b.y == 0 && b.width == 0 && b.height == 0);
  Frag mask = Mask(0, 0, 4, 4);
  Write(mask.get(), 1, 1, 255);
  // Adding or subtracting nothing succeeds and leaves the one set pixel as it was.
  EXPECT_EQ(PutFragmentToMask(mask.get(), e.get(), FRGC_ADD), 1);
  EXPECT_EQ(PutFragmentToMask(mask.get(), e.get(), FRGC_SUBTRACT), 1);
  EXPECT_EQ(Read(mask.get()).Count(255), 1);
  // other tables go through a temporary mask: intersecting with nothing clears
  EXPECT_EQ(PutFragmentToMask(mask.get(), e.get(), FRGC_INTERSECT), 1);
  EXPECT_EQ(Read(mask.get()).Count(255), 0);
}

}  // namespace
