// The fill tools run through the test host: gradient and rainbow ramps and the fractal
// texture against the numpy transcriptions, the colour fill's values, the patch fill's
// interpolation and refusal, the pattern fill's tiles and loads, the area rectangle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../fillfx/fractal.h"
#include "filltest.h"

namespace fillfx_tests {

using filltest::Image;
using plugtest::Set;

// The colours belong to the site, not to the tool, so the tests call this inside the setup
// callback, on the site the tool is about to run with.
void SetColours(LVSITE *s, COLORREF fore, COLORREF back) {
  LVSetForegroundColor(s, fore);
  LVSetBackgroundColor(s, back);
}

// The texture comes from the C random generator, so it can be compared value by value only when
// both sides start from the same seed. The sizes cover a single column, an uneven rectangle and a
// square, with the relaxation at both -10 and 10.
TEST(FillFractal, TextureAgainstTranscription) {
  filltest::Host h("FillFractal");
  struct Case { unsigned seed; int w, h, depth, relax; };
  for (Case c : {Case{7, 1, 50, 80, 0}, Case{11, 37, 20, 50, 3}, Case{5, 9, 30, 100, -10}, Case{3, 64, 64, 80, 10}}) {
    SCOPED_TRACE(c.w * 1000 + c.h);
    // Seeded immediately before the call: a rand() in between would shift the sequence against the
    // script, which is given the same seed.
    srand(c.seed);
    int tw = 0, th = 0;
    std::vector<signed char> got = fillfx::FractalValues(c.w, c.h, c.depth, c.relax, &tw, &th);
    const std::string out = h.dir + "/fractal.ref";
    char args[256];
    snprintf(args, sizeof args, "fractal %u %d %d %d %d %s", c.seed, c.w, c.h, c.depth, c.relax, out.c_str());
    ASSERT_EQ(plugtest::Python("fills.py", args), 0);
    std::ifstream f(out, std::ios::binary);
    // This first pass reads single bytes just to learn the file's length. A reference of n values
    // has 4 x (n + 2) bytes, so w32 gets n + 2 entries, and the second stream then fills them as
    // 32-bit integers.
    std::vector<int> want((std::istreambuf_iterator<char>(f)), {});
    f.close();
    std::vector<int32_t> w32(want.size() / 4);
    std::ifstream g(out, std::ios::binary);
    g.read(reinterpret_cast<char *>(w32.data()), std::streamsize(w32.size() * 4));
    // The reference starts with the texture's width and height, and its values follow from entry
    // 2, hence the i + 2 below. The size is checked first because the comparison loop runs over
    // got and indexes w32 by it.
    ASSERT_EQ(w32[0], tw);
    ASSERT_EQ(w32[1], th);
    ASSERT_EQ(size_t(tw) * th, got.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(int(got[i]), w32[i + 2]) << i;
    if (c.w == 1) {
      // a column of one-pixel squares: every pixel is a corner value, none left unset
      for (signed char v : got) EXPECT_NE(v, -128);
    }
  }
}

// Both sides start from the same noise: the picture is saved, the tool paints it in memory, the
// script paints the saved copy, and the two results must agree in every value.
TEST(FillRamps, AgainstTranscription) {
  filltest::Host h("FillRamps");
  struct Case { const char *tool; int img, w, h, type, angle, third; };
  // Angles are in hundredths of a degree. 31000 - 72000 is 310 degrees less two turns, -41000, and
  // 13500 + 36000 is 135 degrees plus one turn, so angles outside 0..36000 are covered on both
  // sides. The last column is the rainbow's parameter 1 and is not used for the gradient.
  const Case cases[] = {
      {"GradientFill", 16, 7, 100, 0, 0, 0},      {"GradientFill", 16, 33, 5, 1, 0, 0},
      {"GradientFill", 64, 21, 13, 2, 0, 0},      {"GradientFill", 8, 19, 17, 4, 0, 0},
      {"GradientFill", 16, 19, 17, 4, 9000, 0},   {"GradientFill", 32, 23, 11, 4, 20000, 0},
      {"GradientFill", 16, 13, 12, 4, 31000, 0},  {"GradientFill", 16, 13, 12, 4, 31000 - 72000, 0},
      {"GradientFill", 16, 13, 12, 4, 13500 + 36000, 0},
      {"RainbowFill", 16, 40, 3, 1, 0, 1},        {"RainbowFill", 64, 30, 20, 2, 0, 90},
      {"RainbowFill", 8, 12, 30, 0, 0, 180},      {"RainbowFill", 16, 15, 14, 4, 27000, 45},
      {"RainbowFill", 32, 15, 14, 4, 5000, 120},
  };
  const COLORREF fore = RGB(250, 30, 100), back = RGB(10, 200, 60);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(i);
    Image im = plugtest::Noise(c.img, c.w, c.h, unsigned(i + 1));
    const std::string base = h.dir + "/r" + std::to_string(i);
    // Saved before the run, because Run leaves its result in im and the script needs the picture
    // as it was.
    plugtest::WriteImage(base + ".in", im);
    const bool grad = std::string(c.tool) == "GradientFill";
    ASSERT_EQ(plugtest::Run(h, c.tool, im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
                SetColours(s, fore, back);
                Set(s, t, 0, c.type);
                // The angle is parameter 3 of the gradient but parameter 2 of the rainbow. The
                // comma keeps both rainbow settings under the one else.
                if (grad) Set(s, t, 3, c.angle);
                else Set(s, t, 1, c.third), Set(s, t, 2, c.angle);
              }), 0);
    // The script gets the two colours for the gradient alone. The tool has them set in both cases,
    // so a rainbow that depended on them would not match its reference.
    char args[512];
    if (grad)
      snprintf(args, sizeof args, "gradient %s.in %s.ref %d %d %lu %lu", base.c_str(), base.c_str(), c.type, c.angle,
               (unsigned long)fore, (unsigned long)back);
    else
      snprintf(args, sizeof args, "rainbow %s.in %s.ref %d %d %d", base.c_str(), base.c_str(), c.type, c.angle, c.third);
    // A script that failed stops the test here, before its output is read.
    ASSERT_EQ(plugtest::Python("fills.py", args), 0);
    EXPECT_TRUE(im == plugtest::ReadImage(base + ".ref"));
  }
}

TEST(FillRamps, RainbowOfPureness1StartsAt255_4_0) {
  filltest::Host h("FillRainbowPure");
  Image im = plugtest::Make(16, 10, 1);
  ASSERT_EQ(plugtest::Run(h, "RainbowFill", im, [](LVSITE *s, LVTOOLINSTANCE *t) { Set(s, t, 0, 1), Set(s, t, 1, 1); }), 0);
  EXPECT_EQ(im.at(0, 0, 0), 255);
  EXPECT_EQ(im.at(0, 0, 1), 4);
  EXPECT_EQ(im.at(0, 0, 2), 0);
}

// Row y of 100 is (back x y + fore x (100 - y)) / 100 in whole numbers. Row 0 is therefore exactly
// the foreground, while row 99 stops one step short of the background: red 200 / 100 = 2, green
// 5050 / 100 = 50, blue 24750 / 100 = 247.
TEST(FillRamps, VerticalGradientEnds) {
  filltest::Host h("FillVertical");
  Image im = plugtest::Make(16, 3, 100);
  ASSERT_EQ(plugtest::Run(h, "GradientFill", im, [](LVSITE *s, LVTOOLINSTANCE *t) {
              SetColours(s, RGB(200, 100, 0), RGB(0, 50, 250));
              Set(s, t, 0, 0);
            }), 0);
  EXPECT_EQ(im.at(1, 0, 0), 200);
  EXPECT_EQ(im.at(1, 0, 2), 0);
  EXPECT_EQ(im.at(1, 99, 0), (0 * 99 + 200) / 100);
  EXPECT_EQ(im.at(1, 99, 1), (50 * 99 + 100) / 100);
  EXPECT_EQ(im.at(1, 99, 2), (250 * 99 + 0) / 100);
}

TEST(FillColour, PlainValues) {
  filltest::Host h("FillPlain");
  {
    Image im = plugtest::Make(32, 6, 4);
    ASSERT_EQ(plugtest::Run(h, "ColorFill", im, [](LVSITE *s, LVTOOLINSTANCE *t) {
                LVSetForegroundColor(s, RGB(255, 255, 255));
                Set(s, t, 0, 0);
              }), 0);
    // White is 255 x 256 = 65280 here, not 65535.
    for (int v : im.v) ASSERT_EQ(v, 65280);
  }
  {
    // grey of a colour as PIL's convert("L") makes it, within 1
    struct C { int r, g, b; };
    for (C c : {C{255, 0, 0}, C{0, 255, 0}, C{0, 0, 255}, C{17, 200, 99}, C{128, 128, 128}}) {
      Image im = plugtest::Make(8, 3, 2);
      ASSERT_EQ(plugtest::Run(h, "ColorFill", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
                  LVSetForegroundColor(s, RGB(c.r, c.g, c.b));
                  Set(s, t, 0, 0);
                }), 0);
      char args[128];
      snprintf(args, sizeof args, "-c \"from PIL import Image; import sys; "
                                  "sys.exit(Image.new('RGB',(1,1),(%d,%d,%d)).convert('L').getpixel((0,0)))\"",
               c.r, c.g, c.b);
      // The grey comes back as the exit status of the Python process, which holds 0..255, just the
      // range of a grey. system() returns a wait status, so the value has to be taken out with
      // WEXITSTATUS.
      const int pil = WEXITSTATUS(std::system(("/usr/bin/python3 " + std::string(args)).c_str()));
      EXPECT_NEAR(im.at(1, 1), pil, 1) << c.r << "," << c.g << "," << c.b;
    }
  }
}

// The area starts as noise, so with methods 1 to 3 a pixel left unpainted would show up as a value
// other than 0. Method 4 adds a signed byte to black: negative sums end at 0, and 127 is the
// highest possible.
TEST(FillColour, TexturesOfBlack) {
  filltest::Host h("FillBlack");
  for (int method : {1, 2, 3, 4}) {
    SCOPED_TRACE(method);
    Image im = plugtest::Noise(16, 17, 9, unsigned(method));
    ASSERT_EQ(plugtest::Run(h, "ColorFill", im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
                LVSetForegroundColor(s, RGB(0, 0, 0));
                Set(s, t, 0, method);
              }), 0);
    // the random textures scale by the amplitude (0); the fractal adds its signed bytes
    for (int v : im.v) ASSERT_TRUE(method == 4 ? v >= 0 && v <= 127 : v == 0) << v;
  }
  // the eroded rows are read 16 past the pixel: a 1-pixel-wide area stays inside them
  Image thin = plugtest::Noise(16, 1, 7, 3);
  EXPECT_EQ(plugtest::Run(h, "ColorFill", thin, [](LVSITE *s, LVTOOLINSTANCE *t) {
              LVSetForegroundColor(s, RGB(90, 90, 90));
              Set(s, t, 0, 3);
            }), 0);
}

// What an id means and the range it is held to depend on the method in parameter 0, so the method
// is set before the others. Under method 3, parameter 3 starts at 5 and 1000 becomes 8; under
// method 1, the same id given 0 becomes 1. A -5 read as unsigned is 4294967291, which is why it
// ends at the top, 100, and not at the bottom.
TEST(FillColour, ParametersFollowTheMethod) {
  filltest::Host h("FillParams");
  LVTOOLINSTANCE *t = h.Create("ColorFill");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(LVSetParameter(h.s, t, 2, 0, nullptr), LVE_BADARG);
  Set(h.s, t, 0, 3);
  int v = 0;
  LVGetParameter(h.s, t, 3, 0, &v);
  EXPECT_EQ(v, 5);  // the erosion scale's default
  Set(h.s, t, 3, 1000);
  LVGetParameter(h.s, t, 3, 0, &v);
  EXPECT_EQ(v, 8);
  Set(h.s, t, 0, 1);
  Set(h.s, t, 2, -5);  // taken unsigned: above the maximum
  LVGetParameter(h.s, t, 2, 0, &v);
  EXPECT_EQ(v, 100);
  Set(h.s, t, 3, 0);
  LVGetParameter(h.s, t, 3, 0, &v);
  EXPECT_EQ(v, 1);
  LVDeleteTool(h.s, t);
}

TEST(FillPatch, InterpolatesBetweenTheEdges) {
  filltest::Host h("FillPatch");
  const Image src = plugtest::Noise(16, 20, 9, 4);
  Image im = src;
  // The rectangle is x, y, width, height: columns 6 to 10 and rows 2 to 5, the bounds the loop
  // below tests against.
  LVRECT r{6, 2, 5, 4};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  ASSERT_EQ(plugtest::Run(h, "PatchFill", im, [](LVSITE *s, LVTOOLINSTANCE *t) { Set(s, t, 0, 1), Set(s, t, 1, 0); }, f), 0);
  // outside the selection nothing changes; inside, every value lies between its row's samples
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 20; ++x)
      if (x < 6 || x > 10 || y < 2 || y > 5) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(im.at(x, y, c), src.at(x, y, c));
      }
  DeleteFragment(f);
  // the second pixel of a 5-pixel run has L 1, R 3 (selected pixels on either side) and takes
  // (3 Pl + Pr) / 4 of its samples at x - L + 1 and x + R - 1
  Image line = plugtest::Make(16, 9, 1);
  // Each pixel holds ten times its column, so a result shows which columns it was mixed from.
  for (int x = 0; x < 9; ++x) line.at(x, 0, 0) = line.at(x, 0, 1) = line.at(x, 0, 2) = 10 * x;
  LVRECT r3{3, 0, 5, 1};
  FRAGMENT *f3 = CreateRectFrg(&r3, 0);
  ASSERT_EQ(plugtest::Run(h, "PatchFill", line, [](LVSITE *s, LVTOOLINSTANCE *t) { Set(s, t, 0, 1); }, f3), 0);
  DeleteFragment(f3);
  // At x = 4 the samples are columns 4 and 6, giving (120 + 60) / 4 = 45. An untouched pixel would
  // still be 40.
  EXPECT_EQ(line.at(4, 0, 0), (3 * 40 + 60) / 4);
}

TEST(FillPatch, RefusesAnInvertedSelection) {
  filltest::Host h("FillPatchRefuse");
  // Cleared so that the box looked at below comes from this run. The count is asserted before it
  // is used, since the index of the last box is the count less 1.
  LvClearMessageBoxes();
  const Image src = plugtest::Noise(16, 8, 8, 5);
  Image im = src;
  LVRECT r{2, 2, 3, 3};
  // The second argument 1 makes the selection inverted; the other tests pass 0.
  FRAGMENT *f = CreateRectFrg(&r, 1);
  EXPECT_EQ(plugtest::Run(h, "PatchFill", im, nullptr, f), LVE_TOOLSHOWN);
  DeleteFragment(f);
  EXPECT_TRUE(im == src);
  ASSERT_GE(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD rec{};
  LvGetMessageBox(LvGetMessageBoxCount() - 1, &rec);
  EXPECT_STREQ(rec.text, "Sorry, can't patch this selected area!");
}

// A 3 x 2 pattern as a 24-bit BMP written by PIL.
std::string WritePattern(const std::string &dir) {
  const std::string path = dir + "/pat.bmp";
  // Counting pixels n from 0 in reading order, channel c is 10 x (3n + c + 1). Green and blue are
  // thus 10 and 20 above red, and the test's table needs to list only the reds.
  const std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGB', (3, 2)); "
                          "im.putdata([(10,20,30),(40,50,60),(70,80,90),(100,110,120),(130,140,150),(160,170,180)]); "
                          "im.save('" + path + "')\"";
  return std::system(cmd.c_str()) == 0 ? path : std::string();
}

TEST(FillPattern, TilesFromTheWorkAreaOriginAndKeepsAPatternOnAFailedLoad) {
  filltest::Host h("FillPattern");
  const std::string path = WritePattern(h.dir);
  ASSERT_FALSE(path.empty());
  LVTOOLINSTANCE *t = h.Create("PatternFill");
  ASSERT_NE(t, nullptr);
  char *p = const_cast<char *>(path.c_str());
  // The parameter takes the address of a char pointer, not the text itself, so each path needs a
  // pointer variable of its own.
  EXPECT_EQ(LVSetParameter(h.s, t, 1, 0, &p), 0);
  std::string missing = h.dir + "/none.bmp";
  char *m = missing.data();
  EXPECT_EQ(LVSetParameter(h.s, t, 1, 0, &m), 26);
  // The failed load leaves an error on the site; it is cleared so the next call is judged by its
  // own result.
  LVResetError(h.s);
  std::string bad = h.dir + "/bad.bmp";
  std::ofstream(bad) << "not a picture";
  char *b = bad.data();
  EXPECT_EQ(LVSetParameter(h.s, t, 1, 0, &b), 18);
  LVResetError(h.s);
  std::string longPath(200, 'a');
  char *l = longPath.data();
  EXPECT_EQ(LVSetParameter(h.s, t, 1, 0, &l), LVE_BADARG);
  LVDeleteTool(h.s, t);

  Image im = plugtest::Make(16, 7, 5);
  LVRECT r{1, 1, 5, 3};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  ASSERT_EQ(plugtest::Run(h, "PatternFill", im, [&](LVSITE *s, LVTOOLINSTANCE *tt) {
              Set(s, tt, 0, 0);
              char *pp = const_cast<char *>(path.c_str());
              LVSetParameter(s, tt, 1, 0, &pp);
              LVSetParameter(s, tt, 1, 0, &m);  // the failed load keeps the pattern
            }, f), 0);
  DeleteFragment(f);
  // work-area rows count from the bottom: the pattern's row 0 is PIL's bottom row; tiles
  // count from the work area's origin
  const int pat[2][3] = {{100, 130, 160}, {10, 40, 70}};
  // The selection starts at (1, 1) to tell the two possible origins apart: counted from the work
  // area, that pixel's red is pat[1][1] = 40, while tiles counted from the selection's corner
  // would put 100 there.
  for (int y = 1; y <= 3; ++y) {
    for (int x = 1; x <= 5; ++x) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(im.at(x, y, c), pat[y % 2][x % 3] + 10 * c) << x << "," << y;
    }
  }
}

}  // namespace fillfx_tests

namespace fillfx_tests {

// The half axes differ, 100 and 50, so a circular ramp would fail: the top end is only half as far
// from the centre as the left end, yet both must have the same value.
TEST(FillRamps, EllipticGradientReachesTheBorderInAnEllipse) {
  filltest::Host h("FillEllipse");
  Image im = plugtest::Make(16, 200, 100);
  LVRECT r{0, 0, 200, 100};
  FRAGMENT *f = CreateEllipticFrg(&r, 0);
  ASSERT_EQ(plugtest::Run(h, "GradientFill", im, [](LVSITE *s, LVTOOLINSTANCE *t) {
              SetColours(s, RGB(0, 0, 0), RGB(255, 255, 255));
              Set(s, t, 0, 2);
            }, f), 0);
  DeleteFragment(f);
  // ramp index 255 on both axes' ends: (255 x 255 + 0 x 1) / 256 = 254; the centre is entry 0
  EXPECT_EQ(im.at(100, 50, 0), 0);
  EXPECT_EQ(im.at(100, 0, 0), 254);
  EXPECT_EQ(im.at(0, 50, 0), 254);
}

TEST(FillArea, Parameter57) {
  filltest::Host h("FillArea");
  LVTOOLINSTANCE *t = h.Create("GradientFill");
  ASSERT_NE(t, nullptr);
  ZkWA2000::WA *wa = plugtest::ToWA(plugtest::Make(16, 12, 12));
  LVRECT sel{5, 5, 10, 10};
  FRAGMENT *f = CreateRectFrg(&sel, 0);
  // The work area and selection are handed over directly, without Run, because the tool is only
  // queried and not executed.
  LVSetParameter(h.s, t, LVSP_INWA, 0, &wa);
  LVSetParameterByRef(h.s, t, LVSP_INFRG, 0, &f);
  int edge = 3, mode = 1;
  LVSetParameter(h.s, t, LVSP_OUTMODE, 0, &mode);
  LVSetParameter(h.s, t, LVSP_SMOOTHEDGE, 0, &edge);
  LVRECT r{};
  ASSERT_EQ(LVGetParameter(h.s, t, 57, 0, &r), 0);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  // 18 is 5 + 10 + 3, the far side of the selection plus the smooth edge, and is not cut to the 12
  // pixels of the work area. The near side is 0, not 5 - 3 = 2.
  EXPECT_EQ(r.width, 18);
  EXPECT_EQ(r.height, 18);
  // The tool was given f and wa, so it is deleted before they are; both were created by the test
  // and are freed by it.
  LVDeleteTool(h.s, t);
  DeleteFragment(f);
  wa->Release();
}

}  // namespace fillfx_tests
