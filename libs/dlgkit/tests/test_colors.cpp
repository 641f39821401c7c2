// The colour dialogs' HSV model and its degree and percent conversions.
#include <fstream>

#include "../colormodel.h"
#include "../planemath.h"
#include "colortest.h"

namespace {

struct Rgb {
  int r, g, b;
};
struct Hsv {
  int h, s, v;
};

Rgb ToRgb(Hsv c) {
  Rgb o = {-1, -1, -1};
  HSVToRGB(c.h, c.s, c.v, &o.r, &o.g, &o.b);
  return o;
}
Hsv ToHsv(Rgb c) {
  Hsv o = {-1, -1, -1};
  RGBToHSV(c.r, c.g, c.b, &o.h, &o.s, &o.v);
  return o;
}

}  // namespace

TEST(ColorModel, HsvToRgbVectors) {
  const struct {
    Hsv in;
    Rgb out;
  } cases[] = {
      {{0, 255, 255}, {255, 0, 0}},      {{512, 255, 255}, {0, 255, 0}},   {{1024, 255, 255}, {0, 0, 255}},
      {{768, 255, 255}, {0, 252, 255}},  {{128, 255, 255}, {255, 124, 0}}, {{1536, 255, 255}, {255, 0, 0}},
      {{0, 256, 255}, {255, 0, 0}},      {{256, 256, 255}, {252, 255, 0}}, {{86, 192, 200}, {200, 100, 48}},
      {{0, 0, 128}, {128, 128, 128}},    {{1000, 0, 77}, {77, 77, 77}},    {{1536, 0, 9}, {9, 9, 9}},
      {{1535, 256, 255}, {255, 0, 0}},   {{1280, 256, 0}, {0, 0, 0}},
  };
  for (const auto &c : cases) {
    const Rgb o = ToRgb(c.in);
    EXPECT_EQ(o.r, c.out.r) << c.in.h << "," << c.in.s << "," << c.in.v;
    EXPECT_EQ(o.g, c.out.g) << c.in.h << "," << c.in.s << "," << c.in.v;
    EXPECT_EQ(o.b, c.out.b) << c.in.h << "," << c.in.s << "," << c.in.v;
  }
  // A hue outside the circle is not converted (a grey is, whatever the hue).
  for (int h : {-1, 1537, 100000}) {
    const Rgb o = ToRgb({h, 200, 200});
    EXPECT_EQ(o.r, -1);
    EXPECT_EQ(o.g, -1);
    EXPECT_EQ(o.b, -1);
  }
  EXPECT_EQ(ToRgb({-5, 0, 33}).g, 33);
}

TEST(ColorModel, RgbToHsvVectors) {
  const struct {
    Rgb in;
    Hsv out;
  } cases[] = {
      {{255, 0, 0}, {0, 256, 255}},     {{255, 255, 0}, {256, 256, 255}}, {{200, 100, 50}, {86, 192, 200}},
      {{128, 128, 128}, {0, 0, 128}},   {{0, 0, 0}, {0, 0, 0}},           {{0, 255, 0}, {512, 256, 255}},
      {{0, 0, 255}, {1024, 256, 255}},  {{255, 0, 255}, {1280, 256, 255}}, {{0, 255, 255}, {768, 256, 255}},
      {{255, 0, 1}, {1534, 256, 255}},  // just below red: a negative hue wraps
  };
  for (const auto &c : cases) {
    const Hsv o = ToHsv(c.in);
    EXPECT_EQ(o.h, c.out.h) << c.in.r << "," << c.in.g << "," << c.in.b;
    EXPECT_EQ(o.s, c.out.s) << c.in.r << "," << c.in.g << "," << c.in.b;
    EXPECT_EQ(o.v, c.out.v) << c.in.r << "," << c.in.g << "," << c.in.b;
  }
}

// Both directions over a grid of colours against Python's colorsys: the hue within 2 of
// 1536 steps (circular), saturation within 1 of 256, and the way back within 7 a channel.
// Four cannot be reached by the conversion's arithmetic: the two smaller channels are
// 4 (w (256 - S) / 256) with w = V / 4, both divisions truncating, which falls short of
// V (256 - S) / 256 by up to 4 x 255 / 256 + 3 (256 - S) / 256, just under 7: hue 0,
// S 1 and V 7 give (7, 4, 0) where colorsys gives (7, 6.97, 6.97).
TEST(ColorModel, AgreesWithColorsys) {
  const std::string path = TestTempDir("hsvgrid") + "/grid.txt";
  {
    std::ofstream out(path);
    for (int r = 0; r < 256; r += 15)
      for (int g = 0; g < 256; g += 17)
        for (int b = 0; b < 256; b += 13) {
          const Hsv h = ToHsv({r, g, b});
          const Rgb back = ToRgb(h);
          out << r << ' ' << g << ' ' << b << ' ' << h.h << ' ' << h.s << ' ' << h.v << ' ' << back.r << ' '
              << back.g << ' ' << back.b << '\n';
        }
  }
  EXPECT_EQ(Python("import colorsys, sys\n"
                   "bad = 0\n"
                   "for line in open('" + path + "'):\n"
                   "    r, g, b, h, s, v, r2, g2, b2 = map(int, line.split())\n"
                   "    ph, ps, pv = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)\n"
                   "    dh = abs(ph * 1536 - h) % 1536\n"
                   "    dh = min(dh, 1536 - dh)\n"
                   "    ok = v == round(pv * 255) and abs(ps * 256 - s) < 1 and (s == 0 or dh < 2)\n"
                   "    q = colorsys.hsv_to_rgb(h / 1536, s / 256, v / 255)\n"
                   "    ok = ok and all(abs(x * 255 - y) < 7 for x, y in zip(q, (r2, g2, b2)))\n"
                   "    ok = ok and all(abs(x - y) <= 6 for x, y in zip((r, g, b), (r2, g2, b2)))\n"
                   "    if not ok:\n"
                   "        bad += 1\n"
                   "        if bad < 10: print('mismatch', line.strip())\n"
                   "sys.exit(1 if bad else 0)\n"),
            0);
}

TEST(ColorModel, DegreeAndPercentConversions) {
  using namespace dlgkit;
  // Channel pages: truncating both ways.
  const int pages[][2] = {{0, 0}, {1536, 360}, {1531, 358}, {4, 0}, {5, 1}, {768, 180}};
  for (const auto &c : pages) EXPECT_EQ(HueToDegrees(c[0]), c[1]) << c[0];
  const int back[][2] = {{0, 0}, {359, 1531}, {360, 1536}, {1, 4}, {180, 768}};
  for (const auto &c : back) EXPECT_EQ(DegreesToHue(c[0]), c[1]) << c[0];
  // Select-colour dialog: rounded into 0..359 degrees and 0..100 percent.
  const int dlgDeg[][2] = {{0, 0}, {1535, 359}, {2, 0}, {3, 1}, {768, 179}, {1536, 359}};
  for (const auto &c : dlgDeg) EXPECT_EQ(HueToDialogDegrees(c[0]), c[1]) << c[0];
  const int dlgHue[][2] = {{0, 0}, {359, 1536}, {1, 4}, {180, 770}, {90, 385}};
  for (const auto &c : dlgHue) EXPECT_EQ(DialogDegreesToHue(c[0]), c[1]) << c[0];
  const int pct[][2] = {{0, 0}, {256, 100}, {255, 100}, {1, 0}, {128, 50}, {2, 1}};
  for (const auto &c : pct) EXPECT_EQ(SaturationToPercent(c[0]), c[1]) << c[0];
  const int sat[][2] = {{0, 0}, {100, 256}, {1, 3}, {50, 128}, {99, 253}};
  for (const auto &c : sat) EXPECT_EQ(PercentToSaturation(c[0]), c[1]) << c[0];
}


TEST(ScrollControl, HorizontalGeometryGradientAndThumb) {
  ScrollHost s(100, 20, 0);
  ASSERT_TRUE(s.ctl);
  EXPECT_EQ(s.Send(SCRL_GETRANGE, 0, 0), MAKELONG(0, 100));
  EXPECT_EQ(s.Send(SCRL_GETPOS, 0, 0), 0);
  EXPECT_EQ(s.Pixel(50, 5), RGB(0, 0, 0));  // black until a colour is set
  s.Send(SCRL_SETKIND, SCRL_KIND_RED, 0);
  s.Send(SCRL_SETFROMCOLOR, 0, RGB(0, 50, 60));
  s.Send(SCRL_SETTOCOLOR, 0, RGB(255, 200, 210));
  // 91 columns from x = 4: red from A's to B's, green and blue B's; 14 rows above the strip
  EXPECT_EQ(s.Pixel(4, 0), RGB(0, 200, 210));
  EXPECT_EQ(s.Pixel(4 + 45, 13), RGB(255 * 45 / 91, 200, 210));
  EXPECT_EQ(s.Pixel(94, 7), RGB(255 * 90 / 91, 200, 210));
  EXPECT_EQ(s.Pixel(96, 7), kGrey);
  // the thumb at 0 is x 0..8 in the strip below the bar (the outline frames the control)
  EXPECT_EQ(s.Pixel(1, 18), RGB(0, 0, 0));
  EXPECT_EQ(s.Pixel(8, 18), RGB(0, 0, 0));
  EXPECT_EQ(s.Pixel(9, 18), kGrey);
  EXPECT_EQ(s.Pixel(4, 14), RGB(0, 0, 0));
  EXPECT_EQ(s.Pixel(3, 14), kGrey);
  // at 100 it spans x 91..99 and the strip is grey where it was
  s.Send(SCRL_SETPOS, 100, 0);
  EXPECT_EQ(s.Send(SCRL_GETPOS, 0, 0), 100);
  EXPECT_EQ(s.Pixel(91, 18), RGB(0, 0, 0));
  EXPECT_EQ(s.Pixel(98, 18), RGB(0, 0, 0));
  EXPECT_EQ(s.Pixel(90, 18), kGrey);
  EXPECT_EQ(s.Pixel(4, 18), kGrey);
  // a position outside the range is kept as given, the thumb placed as computed
  s.Send(SCRL_SETRANGE, 0, MAKELONG(0, 50));
  EXPECT_EQ(s.Send(SCRL_GETPOS, 0, 0), 100);
  EXPECT_EQ(s.Pixel(95, 18), kGrey);
  EXPECT_TRUE(Notes().empty());
  // the hue kind is the same rainbow whatever the colours
  s.Send(SCRL_SETKIND, SCRL_KIND_HUE, 0);
  std::vector<COLORREF> rainbow;
  for (int x : {0, 20, 45, 70, 90}) rainbow.push_back(s.Pixel(4 + x, 3));
  s.Send(SCRL_SETFROMCOLOR, 0, RGB(1, 2, 3));
  s.Send(SCRL_SETTOCOLOR, 0, RGB(9, 99, 199));
  int i = 0;
  for (int x : {0, 20, 45, 70, 90}) {
    int r = 0, g = 0, b = 0;
    dlgkit::HsvToRgb(1536 * x / 91, 255, 255, r, g, b);
    EXPECT_EQ(s.Pixel(4 + x, 3), RGB(r, g, b)) << x;
    EXPECT_EQ(rainbow[size_t(i++)], RGB(r, g, b)) << x;
  }
  EXPECT_EQ(s.Pixel(4, 3), RGB(255, 0, 0));
  // value: B's hue and saturation, A's value to B's
  s.Send(SCRL_SETKIND, SCRL_KIND_VALUE, 0);
  s.Send(SCRL_SETFROMCOLOR, 0, RGB(0, 0, 0));
  s.Send(SCRL_SETTOCOLOR, 0, RGB(200, 100, 50));
  EXPECT_EQ(s.Pixel(4, 3), RGB(0, 0, 0));
  int r = 0, g = 0, b = 0;
  dlgkit::HsvToRgb(86, 192, 200 * 90 / 91, r, g, b);
  EXPECT_EQ(s.Pixel(94, 3), RGB(r, g, b));
  // saturation: B's hue and value, A's saturation (0 for a grey) to B's
  s.Send(SCRL_SETKIND, SCRL_KIND_SATURATION, 0);
  s.Send(SCRL_SETFROMCOLOR, 0, RGB(7, 7, 7));
  EXPECT_EQ(s.Pixel(4, 3), RGB(200, 200, 200));
  dlgkit::HsvToRgb(86, 192 * 90 / 91, 200, r, g, b);
  EXPECT_EQ(s.Pixel(94, 3), RGB(r, g, b));
}

TEST(ScrollControl, DragsClampAndReport) {
  ScrollHost s(100, 20, 0);
  ASSERT_TRUE(s.ctl);
  s.Pixel(0, 0);
  // a press on the bar away from the thumb only takes the focus
  s.Press(50, 5);
  s.Move(60, 5);
  s.Release(60, 5);
  EXPECT_EQ(GetFocus(), s.ctl);
  EXPECT_EQ(s.Send(SCRL_GETPOS, 0, 0), 0);
  EXPECT_TRUE(Notes().empty());
  // on the thumb: every move reports its position, clamped; the release reports the last
  s.Press(4, 10);
  s.Move(50, 10);
  s.Move(-30, 10);
  s.Move(400, 10);
  s.Move(95, 10);
  s.Release(95, 10);
  const int want[][2] = {{SB_THUMBTRACK, (50 - 4) * 100 / 91}, {SB_THUMBTRACK, 0}, {SB_THUMBTRACK, 100},
                         {SB_THUMBTRACK, 100}, {SB_THUMBPOSITION, 100}};
  ASSERT_EQ(Notes().size(), std::size(want));
  for (size_t i = 0; i < Notes().size(); ++i) {
    EXPECT_EQ(Notes()[i].message, UINT(WM_HSCROLL));
    EXPECT_EQ(Notes()[i].code, want[i][0]) << i;
    EXPECT_EQ(Notes()[i].pos, want[i][1]) << i;
    EXPECT_EQ(Notes()[i].from, s.ctl);
  }
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(s.Pixel(95, 18), RGB(0, 0, 0));
  EXPECT_EQ(s.Pixel(4, 18), kGrey);
}

TEST(ScrollControl, VerticalShowsTheMaximumOnTop) {
  ScrollHost s(20, 100, 1);
  ASSERT_TRUE(s.ctl);
  s.Send(SCRL_SETRANGE, 0, MAKELONG(10, 30));
  s.Send(SCRL_SETFROMCOLOR, 0, RGB(0, 0, 0));
  s.Send(SCRL_SETTOCOLOR, 0, RGB(0, 0, 255));
  s.Send(SCRL_SETKIND, SCRL_KIND_BLUE, 0);
  // 91 rows from y = 4, the start colour at the bottom; 14 columns left of the strip
  EXPECT_EQ(s.Pixel(0, 94), RGB(0, 0, 0));
  EXPECT_EQ(s.Pixel(13, 4), RGB(0, 0, 255 * 90 / 91));
  EXPECT_EQ(s.Pixel(7, 49), RGB(0, 0, 255 * 45 / 91));
  // the thumb at the minimum sits at the bottom, at the maximum on top, in the right strip
  s.Send(SCRL_SETPOS, 10, 0);
  EXPECT_EQ(s.Pixel(14, 95), RGB(0, 0, 0));
  EXPECT_EQ(s.Pixel(14, 4), kGrey);
  s.Send(SCRL_SETPOS, 30, 0);
  EXPECT_EQ(s.Pixel(14, 4), RGB(0, 0, 0));
  EXPECT_EQ(s.Pixel(14, 95), kGrey);
  // dragging above the top gives the maximum, below the bottom the minimum
  s.Press(7, 4);
  s.Move(7, -50);
  s.Move(7, 300);
  s.Release(7, 300);
  ASSERT_EQ(Notes().size(), 3u);
  EXPECT_EQ(Notes()[0].message, UINT(WM_VSCROLL));
  EXPECT_EQ(Notes()[0].pos, 30);
  EXPECT_EQ(Notes()[1].pos, 10);
  EXPECT_EQ(Notes()[2].code, SB_THUMBPOSITION);
  EXPECT_EQ(Notes()[2].pos, 10);
}

TEST(ScrollControl, TooSmallForAGradientIsNotCreated) {
  ScrollHost s(9, 20, 0);
  EXPECT_EQ(s.ctl, nullptr);
  ScrollHost flat(50, 20, 0);
  ASSERT_TRUE(flat.ctl);
  flat.Send(SCRL_SETRANGE, 0, MAKELONG(5, 5));  // no span: every point is the minimum
  flat.Send(SCRL_SETPOS, 5, 0);
  flat.Pixel(0, 0);
  flat.Press(4, 10);
  flat.Move(40, 10);
  flat.Release(40, 10);
  ASSERT_FALSE(Notes().empty());
  EXPECT_EQ(Notes().back().pos, 5);
}

TEST(ColorPlane, PaletteGridShape) {
  // c = the square root rounded half up, a = (n + c - 1) / c; a count of 0 shows one cell
  const int cases[][3] = {{0, 1, 1},  {1, 1, 1},  {2, 1, 2},   {3, 2, 2},   {6, 2, 3},   {7, 3, 3},  {12, 3, 4},
                          {13, 4, 4}, {20, 4, 5}, {21, 5, 5},  {216, 15, 15}, {240, 15, 16}, {241, 16, 16}, {256, 16, 16}};
  for (const auto &c : cases) {
    const dlgkit::PaletteGrid g(c[0]);
    EXPECT_EQ(g.c, c[1]) << c[0];
    EXPECT_EQ(g.a, c[2]) << c[0];
  }
  // 7 entries on 30 x 30: 3 x 3 cells of 10, the last two grey
  const dlgkit::PaletteGrid g(7);
  EXPECT_EQ(g.EntryAt(0, 0, 30, 30), 0);
  EXPECT_EQ(g.EntryAt(29, 0, 30, 30), 2);
  EXPECT_EQ(g.EntryAt(9, 10, 30, 30), 3);
  EXPECT_EQ(g.EntryAt(10, 29, 30, 30), -1);
  int x0, y0, x1, y1;
  dlgkit::PaletteGrid(7).Cell(4, 31, 29, x0, y0, x1, y1);  // ceilings of 31/3, 62/3 and 29/3, 58/3
  EXPECT_EQ(x0, 11);
  EXPECT_EQ(x1, 21);
  EXPECT_EQ(y0, 10);
  EXPECT_EQ(y1, 20);
}

TEST(ColorPlane, FillMarkerAndPick) {
  dlgkit::PlaneTables t;
  t.Make(100, 50);
  std::vector<uint8_t> row(300);
  // red fixed: blue across, green up (row 25 from the bottom is green 128)
  dlgkit::FillPlaneRow(t, 0, 77, 25, row.data());
  EXPECT_EQ(row[3 * 50], 128);   // blue 50 * 256 / 100
  EXPECT_EQ(row[3 * 50 + 1], 128);
  EXPECT_EQ(row[3 * 50 + 2], 77);
  // value fixed at 255: hue across in degrees, saturation up in percent; column 0 row 49 is red
  dlgkit::FillPlaneRow(t, 4, 255, 49, row.data());
  EXPECT_EQ(row[2], 255);
  // 98 % is saturation (98 * 256 + 49) / 100 = 251: the two small channels are 4 * 1
  EXPECT_EQ(row[1], 4);
  EXPECT_EQ(row[0], 4);
  // marker and pick, by mode
  dlgkit::PlaneColor v;
  v.red = 255, v.green = 0, v.blue = 51, v.hue = 359, v.saturation = 100, v.value = 128;
  const int marks[][3] = {{0, 20, 50}, {1, 20, 0}, {2, 0, 0}, {3, 50, 0}, {4, 100, 0}, {5, 100, 25}};
  for (const auto &m : marks) {
    int x, y;
    dlgkit::PlaneMarker(m[0], v, 100, 50, x, y);
    EXPECT_EQ(x, m[1]) << m[0];
    EXPECT_EQ(y, m[2]) << m[0];
  }
  // "HVS" plane (value fixed): the far right top corner is hue 359 and 100 %
  dlgkit::PlaneColor p;
  p.value = 128;
  dlgkit::PlanePick(4, 99, 0, 100, 50, p);
  EXPECT_EQ(p.hue, 359);
  EXPECT_EQ(p.saturation, 100);
  EXPECT_EQ(p.value, 128);
  dlgkit::PlanePick(4, 33, 49, 100, 50, p);
  EXPECT_EQ(p.hue, 33 * 359 / 99);
  EXPECT_EQ(p.saturation, 0);
  dlgkit::PlanePick(0, 50, 10, 100, 50, p);
  EXPECT_EQ(p.blue, 50 * 255 / 99);
  EXPECT_EQ(p.green, 39 * 255 / 49);
  // a drag within a quarter of the larger side is clamped, beyond it returns to the press point
  const int drags[][4] = {{-25, 10, 0, 10}, {-26, 10, 7, 8}, {124, 60, 99, 49}, {125, 10, 7, 8}, {50, -26, 7, 8}};
  for (const auto &d : drags) {
    int x, y;
    dlgkit::DragPoint(d[0], d[1], 100, 50, 7, 8, x, y);
    EXPECT_EQ(x, d[2]) << d[0] << "," << d[1];
    EXPECT_EQ(y, d[3]) << d[0] << "," << d[1];
  }
}
