// Shapes drawn with Windows' edge rules, pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>

#include "gdi_test_util.h"

using gditest::Canvas;
using gditest::Rows;

namespace {

// Draws lines, boxes, ellipses, polygons and edges on small bitmaps and compares them with
// pictures typed as rows of characters or with formulas worked out per pixel. In the table-driven
// cases a loop makes a fresh canvas, selects the pen and brush, runs the drawing step and then
// turns the pixels into text. The larger ellipses and the star are checked by computing for each
// pixel whether it belongs to the shape. The rest covers pen styles, refused arguments, extreme
// coordinates and the agreement of LineDDA with LineTo.
struct ShapeCase {
  const char *name;
  int pen;    // stock pen
  int brush;  // stock brush
  // Runs with the case's pen and brush already selected, so it only has to issue the drawing
  // calls.
  std::function<void(HDC)> draw;
  // One text row per pixel row from the top: '.' is white, '#' black and '+' the grey of the stock
  // brush.
  std::string expect;
};

TEST(Shapes, SmallShapesFollowTheEdgeRules) {
  const ShapeCase cases[] = {
      {"rectangle with pen: the pen covers left..right-1 and top..bottom-1", BLACK_PEN, GRAY_BRUSH,
       [](HDC dc) { Rectangle(dc, 1, 1, 6, 5); },
       Rows({"........", ".#####..", ".#+++#..", ".#+++#..", ".#####..", "........"})},
      {"rectangle without pen is one pixel smaller on the right and at the bottom", NULL_PEN, GRAY_BRUSH,
       [](HDC dc) { Rectangle(dc, 1, 1, 6, 5); },
       Rows({"........", ".++++...", ".++++...", ".++++...", "........", "........"})},
      {"reversed corners are normalised", BLACK_PEN, NULL_BRUSH, [](HDC dc) { Rectangle(dc, 6, 5, 1, 1); },
       Rows({"........", ".#####..", ".#...#..", ".#...#..", ".#####..", "........"})},
      {"horizontal LineTo leaves out the last point", BLACK_PEN, NULL_BRUSH,
       [](HDC dc) { MoveToEx(dc, 1, 1, nullptr); LineTo(dc, 6, 1); },
       Rows({"........", ".#####..", "........", "........", "........", "........"})},
      {"slanted LineTo rounds the minor axis half up", BLACK_PEN, NULL_BRUSH,
       [](HDC dc) { MoveToEx(dc, 1, 1, nullptr); LineTo(dc, 5, 3); },
       Rows({"........", ".#......", "..##....", "....#...", "........", "........"})},
      {"LineTo backwards leaves out its own last point", BLACK_PEN, NULL_BRUSH,
       [](HDC dc) { MoveToEx(dc, 5, 3, nullptr); LineTo(dc, 1, 1); },
       Rows({"........", "..#.....", "...##...", ".....#..", "........", "........"})},
      {"polyline joins segments, each without its last point", BLACK_PEN, NULL_BRUSH,
       [](HDC dc) {
         // The corner (4, 1) is left out by the first segment but drawn as the start of the
         // second; (4, 4) starts nothing and stays white.
         POINT p[] = {{1, 1}, {4, 1}, {4, 4}};
         Polyline(dc, p, 3);
       },
       Rows({"........", ".####...", "....#...", "....#...", "........", "........"})},
      {"filled triangle takes pixels whose centres are inside", NULL_PEN, GRAY_BRUSH,
       [](HDC dc) {
         // In row 0 the slanted edge passes x = 6.5 at the height of the pixel centres. Pixels
         // 1..5 are filled, while pixel 6, whose centre lies right on that edge, is not.
         POINT p[] = {{1, 0}, {7, 0}, {1, 6}};
         Polygon(dc, p, 3);
       },
       Rows({".+++++..", ".++++...", ".+++....", ".++.....", ".+......", "........"})},
      {"polygon outline covers the closing edge and every vertex", BLACK_PEN, NULL_BRUSH,
       [](HDC dc) {
         // Four points are enough, as Polygon draws the edge from (1, 4) back to (1, 1) itself.
         // Each edge omits its end point and the next one supplies it, so no corner is missing.
         POINT p[] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
         Polygon(dc, p, 4);
       },
       Rows({"........", ".#####..", ".#...#..", ".#...#..", ".#####..", "........"})},
      {"circle: outline is the ring of pixels with a side neighbour outside", BLACK_PEN, GRAY_BRUSH,
       [](HDC dc) { Ellipse(dc, 1, 0, 7, 6); },
       Rows({"..####..", ".#++++#.", ".#++++#.", ".#++++#.", ".#++++#.", "..####.."})},
      {"ellipse without pen is one pixel smaller", NULL_PEN, GRAY_BRUSH, [](HDC dc) { Ellipse(dc, 1, 0, 8, 7); },
       Rows({"..++++..", ".++++++.", ".++++++.", ".++++++.", ".++++++.", "..++++.."})},
  };
  for (const ShapeCase &c : cases) {
    Canvas cv(8, 6);
    cv.Clear(RGB(255, 255, 255));
    SelectObject(cv.dc, GetStockObject(c.pen));
    SelectObject(cv.dc, GetStockObject(c.brush));
    c.draw(cv.dc);
    // Any colour other than the three expected ones becomes '?', which matches no picture and so
    // fails the case.
    std::string got = cv.Picture([](COLORREF v) {
      return v == RGB(255, 255, 255) ? '.' : v == 0 ? '#' : v == RGB(128, 128, 128) ? '+' : '?';
    });
    // the grey brush on the canvas shows as '+', the ellipse without pen as well
    EXPECT_EQ(got, c.expect) << c.name;
  }
}

// The rule fragments of the system rely on: a pixel belongs to the ellipse in the box
// (x, y, x + w, y + h) when (2(px - x) - w + 1)^2 h^2 + (2(py - y) - h + 1)^2 w^2 <= w^2 h^2.
TEST(Shapes, EllipseFillMatchesTheCentreRule) {
  const int sizes[][2] = {{1, 1}, {2, 2}, {5, 5}, {7, 4}, {13, 21}, {40, 40}, {130, 130}};
  for (auto &sz : sizes) {
    int w = sz[0], h = sz[1];
    // The margin of two pixels on each side lets the loop notice anything painted outside the
    // ellipse's box.
    Canvas cv(w + 4, h + 4, 8, false, gditest::GreyTable().data(), 256);
    // Pen and brush share one colour, so outline and interior are tested as a single filled shape.
    SelectObject(cv.dc, GetStockObject(WHITE_PEN));
    SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    Ellipse(cv.dc, 2, 2, 2 + w, 2 + h);
    for (int py = 0; py < h + 4; py++)
      for (int px = 0; px < w + 4; px++) {
        // Doubling the distances from the centre keeps them whole for even sizes too. For w = h =
        // 5 the offsets are -4, -2, 0, 2, 4: the corner gives 400 + 400 > 625 and is outside,
        // while (-4, -2) gives 400 + 100 and is inside.
        int64_t dx = 2 * (px - 2) - w + 1, dy = 2 * (py - 2) - h + 1;
        bool inside = px >= 2 && py >= 2 && px < 2 + w && py < 2 + h &&
                      dx * dx * h * h + dy * dy * w * w <= (int64_t)w * w * h * h;
        ASSERT_EQ(GetPixel(cv.dc, px, py) == RGB(255, 255, 255), inside) << w << "x" << h << " at " << px << "," << py;
      }
  }
}

// A rectangle fragment drawn into a bottom-up grey mask: the edges of the device
// rectangle are flipped (y becomes H - y) and the mask rows come out top-based.
TEST(Shapes, RectangleIntoBottomUpGreyMask) {
  const int W = 12, H = 10;
  Canvas cv(W, H, 8, false, gditest::GreyTable().data(), 256);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HBRUSH br = CreateSolidBrush(RGB(255, 255, 255));
  HGDIOBJ op = SelectObject(cv.dc, pen), ob = SelectObject(cv.dc, br);
  // rectangle (10, 10, 4, 3) in a mask whose origin is (8, 8)
  Rectangle(cv.dc, 10 - 8, H - (10 + 3 - 8), 10 + 4 - 8, H - (10 - 8));
  SelectObject(cv.dc, op);
  SelectObject(cv.dc, ob);
  DeleteObject(pen);
  DeleteObject(br);
  const BYTE *bits = (const BYTE *)cv.bits;
  // Bitmap rows are padded to a multiple of four bytes: 12 stays 12, whereas a width of 13 would
  // need 16.
  int stride = (W + 3) & ~3;
  for (int r = 0; r < H; r++)
    for (int c = 0; c < W; c++) {
      // The flipped call is Rectangle(2, 5, 6, 8), which covers device columns 2..5 and rows 5..7.
      // A bottom-up bitmap stores device row 9 first, so those rows are memory rows 4 down to 2.
      bool in = c >= 2 && c <= 5 && r >= 2 && r <= 4;
      EXPECT_EQ(bits[r * stride + c], in ? 255 : 0) << "memory row " << r << " column " << c;
    }
}

// Wide geometric pens: flat caps stop at the ends, round caps go on by half the width.
TEST(Shapes, GeometricPenCapsAndWidths) {
  struct Case {
    DWORD style;
    // An odd width is centred on the line, so 3 at y = 3 covers rows 2..4. An even one cannot be:
    // 2 at x = 4 covers columns 4 and 5.
    int width;
    // With a flat cap the line from x = 2 to 8 covers columns 2..7. The square cap adds one more
    // column at each end, so 2 to 7 covers 1..8.
    POINT a, b;
    std::string expect;
  } cases[] = {
      {PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_ROUND, 3, {2, 3}, {8, 3},
       Rows({"..........", "..........", "..######..", "..######..", "..######..", "..........", ".........."})},
      {PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_JOIN_ROUND, 3, {2, 3}, {7, 3},
       Rows({"..........", "..........", ".########.", ".########.", ".########.", "..........", ".........."})},
      {PS_GEOMETRIC | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 3, {3, 3}, {6, 3},
       Rows({"..........", "..........", "..######..", "..######..", "..######..", "..........", ".........."})},
      {PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_ROUND, 2, {4, 1}, {4, 5},
       Rows({"..........", "....##....", "....##....", "....##....", "....##....", "..........", ".........."})},
  };
  for (const Case &c : cases) {
    Canvas cv(10, 7);
    cv.Clear(RGB(255, 255, 255));
    // ExtCreatePen takes its colour from this brush description; here it is solid black.
    LOGBRUSH lb{BS_SOLID, 0, 0};
    HPEN pen = ExtCreatePen(c.style, (DWORD)c.width, &lb, 0, nullptr);
    ASSERT_NE(pen, nullptr);
    HGDIOBJ old = SelectObject(cv.dc, pen);
    MoveToEx(cv.dc, c.a.x, c.a.y, nullptr);
    LineTo(cv.dc, c.b.x, c.b.y);
    // The old pen goes back first, because a pen should not be deleted while a device context
    // still has it selected.
    SelectObject(cv.dc, old);
    DeleteObject(pen);
    EXPECT_EQ(cv.Picture(), c.expect) << "style " << std::hex << c.style << " width " << c.width;
  }
}

TEST(Shapes, ExtCreatePenRefusesBadArguments) {
  LOGBRUSH lb{BS_SOLID, 0, 0};
  DWORD dashes[] = {2, 2};
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &lb, 0, nullptr), nullptr);  // cosmetic pens are one pixel
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, &lb, 2, dashes), nullptr);  // styles only with user style
  // The same two dash lengths are accepted here, so the refusal above is due to the style and not
  // to the array.
  HPEN ok = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 3, &lb, 2, dashes);
  EXPECT_NE(ok, nullptr);
  EXPECT_EQ(GetObjectType(ok), (DWORD)OBJ_EXTPEN);
  DeleteObject(ok);
}

// Dotted cosmetic pens: on and off runs, the gaps in the background colour when opaque.
TEST(Shapes, DottedPenInOpaqueAndTransparentModes) {
  for (int mode : {TRANSPARENT, OPAQUE}) {
    Canvas cv(12, 1);
    cv.Clear(RGB(255, 255, 255));
    // The pattern is three pixels on and three off, so the twelve-pixel canvas holds two full
    // periods.
    HPEN pen = CreatePen(PS_DOT, 1, 0);
    SelectObject(cv.dc, pen);
    SetBkMode(cv.dc, mode);
    SetBkColor(cv.dc, RGB(128, 128, 128));
    MoveToEx(cv.dc, 0, 0, nullptr);
    // The end point is left out, so ending at 12 covers columns 0..11, the whole row.
    LineTo(cv.dc, 12, 0);
    SelectObject(cv.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    EXPECT_EQ(cv.Picture(), mode == OPAQUE ? "###+++###+++\n" : "###...###...\n");
  }
}

// The oracle looks from each pixel centre to the left and counts the star's edges it meets: their
// number decides ALTERNATE, the sum of their directions decides WINDING. For pixel (20, 20) two
// edges lie to the left, near x = 9.4 and 13.7, both running upwards. That makes two crossings,
// even and therefore outside, but a winding sum of -2, therefore inside.
TEST(Shapes, AlternateAndWindingFillAgainstCrossingOracle) {
  // a five-pointed star: its centre is inside by the winding rule only
  POINT star[] = {{20, 1}, {32, 38}, {1, 14}, {39, 14}, {8, 38}};
  for (int mode : {ALTERNATE, WINDING}) {
    Canvas cv(41, 41);
    cv.Clear(RGB(255, 255, 255));
    SelectObject(cv.dc, GetStockObject(NULL_PEN));
    SelectObject(cv.dc, GetStockObject(BLACK_BRUSH));
    SetPolyFillMode(cv.dc, mode);
    Polygon(cv.dc, star, 5);
    for (int y = 0; y < 41; y++)
      for (int x = 0; x < 41; x++) {
        double px = x + 0.5, py = y + 0.5;
        int wind = 0, cross = 0;
        for (int i = 0; i < 5; i++) {
          POINT a = star[i], b = star[(i + 1) % 5];
          // True only when the edge's ends lie on different sides of the scan height. Horizontal
          // edges such as (1, 14) to (39, 14) drop out here, which also keeps the division below
          // from having a zero divisor.
          if ((a.y <= py) != (b.y <= py)) {
            // The x where the edge meets the scan height: for (20, 1) to (32, 38) at y = 14.5 it
            // is 20 + 13.5 * 12 / 37, about 24.4.
            double xc = a.x + (py - a.y) * (b.x - a.x) / (double)(b.y - a.y);
            // A crossing exactly at the centre counts as being to the left, so a centre on a left
            // edge is inside and one on a right edge is outside.
            if (xc <= px) {
              cross++;
              wind += b.y > a.y ? 1 : -1;
            }
          }
        }
        bool inside = mode == ALTERNATE ? (cross & 1) : wind != 0;
        ASSERT_EQ(GetPixel(cv.dc, x, y) == 0, inside) << "mode " << mode << " at " << x << "," << y;
      }
  }
}

TEST(Shapes, PixelsAndRectangleHelpers) {
  Canvas cv(8, 6);
  cv.Clear(RGB(255, 255, 255));
  EXPECT_EQ(SetPixel(cv.dc, 0, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(cv.dc, 0, 0), RGB(1, 2, 3));
  // Columns run 0..7, so 8 is the first one off the bitmap; reading there and writing at -1 both
  // report CLR_INVALID.
  EXPECT_EQ(GetPixel(cv.dc, 8, 0), CLR_INVALID);
  EXPECT_EQ(SetPixel(cv.dc, -1, 0, 0), CLR_INVALID);
  // Puts the corner back to white so that the picture below shows only the frame and the inverted
  // part.
  SetPixel(cv.dc, 0, 0, RGB(255, 255, 255));
  RECT r{1, 1, 6, 5};
  FrameRect(cv.dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
  RECT in{2, 2, 4, 3};
  // Flips the white pixels (2, 2) and (3, 2) to black; the right and bottom edges of the rectangle
  // are exclusive.
  InvertRect(cv.dc, &in);
  EXPECT_EQ(cv.Picture(), Rows({"........", ".#####..", ".###.#..", ".#...#..", ".#####..", "........"}));
  // the focus rectangle inverts every other pixel of its frame and goes away when drawn again
  Canvas f(6, 4);
  f.Clear(RGB(255, 255, 255));
  RECT fr{0, 0, 6, 4};
  // The inverted pixels are those where x + y is even, so the pattern carries on round the
  // corners, from (4, 0) to (5, 1).
  DrawFocusRect(f.dc, &fr);
  EXPECT_EQ(f.Picture(), Rows({"#.#.#.", ".....#", "#.....", ".#.#.#"}));
  DrawFocusRect(f.dc, &fr);
  EXPECT_EQ(f.Picture(), Rows({"......", "......", "......", "......"}));
}

TEST(Shapes, DrawEdgeRaisedAndAdjust) {
  Canvas cv(6, 5);
  cv.Clear(RGB(255, 0, 0));
  RECT r{0, 0, 6, 5};
  // BF_ADJUST shrinks r by the two-pixel edge on each side, turning (0, 0, 6, 5) into (2, 2, 4,
  // 3).
  DrawEdge(cv.dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(r.bottom, 3);
  // outer band: light top-left, dark bottom-right; inner band: highlight and shadow
  EXPECT_EQ(GetPixel(cv.dc, 0, 0), RGB(223, 223, 223));
  EXPECT_EQ(GetPixel(cv.dc, 5, 4), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(cv.dc, 1, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(cv.dc, 4, 3), RGB(128, 128, 128));
  // Without BF_MIDDLE the interior is not filled, so the red background is still there.
  EXPECT_EQ(GetPixel(cv.dc, 2, 2), RGB(255, 0, 0));
}

}  // namespace

namespace {

// Coordinates anywhere in the 32-bit range draw what falls on the bitmap and return;
// nothing overflows or walks the whole range.
TEST(Shapes, ExtremeCoordinatesAreClipped) {
  Canvas cv(16, 16);
  cv.Clear(RGB(255, 255, 255));
  // The distance between these two is 2^32 - 1, more than a 32-bit int can hold, so widths and
  // slopes need wider arithmetic.
  const int lo = INT32_MIN, hi = INT32_MAX;
  SelectObject(cv.dc, GetStockObject(BLACK_PEN));
  SelectObject(cv.dc, GetStockObject(GRAY_BRUSH));
  // The outline lies far off the canvas, so only the grey interior is seen at (8, 8).
  EXPECT_TRUE(Rectangle(cv.dc, lo, lo, hi, hi));
  EXPECT_EQ(GetPixel(cv.dc, 8, 8), RGB(128, 128, 128));
  MoveToEx(cv.dc, lo, 3, nullptr);
  EXPECT_TRUE(LineTo(cv.dc, hi, 3));
  EXPECT_EQ(GetPixel(cv.dc, 5, 3), RGB(0, 0, 0));
  EXPECT_TRUE(Ellipse(cv.dc, lo, lo, hi, hi));
  POINT tri[] = {{lo, lo}, {hi, 0}, {0, hi}};
  EXPECT_TRUE(Polygon(cv.dc, tri, 3));
  LOGBRUSH lb{BS_SOLID, 0, 0};
  // The line runs along the diagonal y = x. Pixel (0, 15) is about 10.6 pixels away from it, well
  // within half of the width of 32767.
  HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_ROUND, 0x7FFF, &lb, 0, nullptr);
  HGDIOBJ old = SelectObject(cv.dc, wide);
  MoveToEx(cv.dc, lo, lo, nullptr);
  EXPECT_TRUE(LineTo(cv.dc, hi, hi));
  EXPECT_EQ(GetPixel(cv.dc, 0, 15), RGB(0, 0, 0));
  SelectObject(cv.dc, old);
  DeleteObject(wide);
  // Starting at lo with extent hi, the source ends at -1 and never reaches the bitmap; the call
  // has to report failure.
  EXPECT_FALSE(BitBlt(cv.dc, 0, 0, hi, hi, cv.dc, lo, lo, SRCCOPY));
  EXPECT_TRUE(PatBlt(cv.dc, -100000, -100000, 200000, 200000, WHITENESS));
  EXPECT_EQ(GetPixel(cv.dc, 15, 15), RGB(255, 255, 255));
  HRGN big = CreateEllipticRgn(lo, lo, hi, hi);
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(PtInRegion(big, 0, 0));
  EXPECT_TRUE(FillRgn(cv.dc, big, (HBRUSH)GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetPixel(cv.dc, 3, 3), RGB(0, 0, 0));
  // Adding hi to the right and bottom edges would exceed the 32-bit range; the shifted region must
  // still come back as a complex one.
  EXPECT_EQ(OffsetRgn(big, hi, hi), COMPLEXREGION);
  DeleteObject(big);
  // A polygon of zero points is refused, and so is a polyline of a single point below.
  INT zero = 0;
  EXPECT_FALSE(PolyPolygon(cv.dc, tri, &zero, 1));
  EXPECT_FALSE(Polyline(cv.dc, tri, 1));
}

}  // namespace

namespace {

// LineDDA walks exactly the pixels LineTo draws, in order from the start.
TEST(Shapes, LineDDAWalksThePixelsOfLineTo) {
  // The pairs cover a shallow line, a line of no length, one running right to left, a steep one
  // going up and a horizontal one.
  const POINT ends[][2] = {{{0, 0}, {4, 2}}, {{3, 5}, {3, 5}}, {{7, 1}, {0, 6}}, {{2, 7}, {5, 0}}, {{0, 3}, {7, 3}}};
  for (auto &e : ends) {
    std::vector<POINT> walked;
    // The callback captures nothing, so that it converts to a plain function pointer, and reaches
    // the vector through the LPARAM argument instead.
    LineDDA(e[0].x, e[0].y, e[1].x, e[1].y,
            [](int x, int y, LPARAM p) { ((std::vector<POINT> *)p)->push_back({x, y}); }, (LPARAM)&walked);
    Canvas cv(8, 8);
    cv.Clear(RGB(255, 255, 255));
    SelectObject(cv.dc, GetStockObject(BLACK_PEN));
    MoveToEx(cv.dc, e[0].x, e[0].y, nullptr);
    LineTo(cv.dc, e[1].x, e[1].y);
    int drawn = 0;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) drawn += GetPixel(cv.dc, x, y) == 0;
    // Equal counts, together with the check below that walked pixels are black, show that both
    // calls cover the same pixels, provided the walk repeats none.
    EXPECT_EQ((int)walked.size(), drawn);
    // A line of no length may yield no points at all, so the start is compared only when something
    // was walked.
    if (!walked.empty()) {
      EXPECT_EQ(walked[0].x, e[0].x);
      EXPECT_EQ(walked[0].y, e[0].y);
    }
    for (POINT p : walked) EXPECT_EQ(GetPixel(cv.dc, p.x, p.y), RGB(0, 0, 0)) << p.x << "," << p.y;
  }
}

}  // namespace

namespace {

// A right-angled corner with each join: the mitre fills the outer corner square, the bevel
// cuts it diagonally.
TEST(Shapes, GeometricPenJoins) {
  // Both joins share the same two arms and differ only at the outer corner, where the bevel leaves
  // out three pixels: (7, 1), (8, 1) and (8, 2).
  struct Case { DWORD join; std::string expect; } cases[] = {
      {PS_JOIN_MITER, Rows({"..........", ".########.", ".########.", ".########.", ".########.", ".....####.",
                            ".....####.", ".....####.", ".....####.", ".........."})},
      {PS_JOIN_BEVEL, Rows({"..........", ".######...", ".#######..", ".########.", ".########.", ".....####.",
                            ".....####.", ".....####.", ".....####.", ".........."})},
  };
  for (const auto &c : cases) {
    Canvas cv(10, 10);
    cv.Clear(RGB(255, 255, 255));
    LOGBRUSH lb{BS_SOLID, 0, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | c.join, 4, &lb, 0, nullptr);
    HGDIOBJ old = SelectObject(cv.dc, pen);
    // With width 4 the horizontal arm covers rows 1..4 and the vertical one columns 5..8. The flat
    // caps make them start at column 1 and stop after row 8.
    POINT p[] = {{1, 3}, {6, 3}, {6, 9}};
    Polyline(cv.dc, p, 3);
    SelectObject(cv.dc, old);
    DeleteObject(pen);
    EXPECT_EQ(cv.Picture(), c.expect) << "join " << std::hex << c.join;
  }
}

}  // namespace
