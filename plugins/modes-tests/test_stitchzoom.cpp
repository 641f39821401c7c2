// The stitch preview's zoom: the opening reduction, the steps in and out with their limits,
// the level read back from the view and the title.
#include <gtest/gtest.h>
#include <stitchfx/stitchzoom.h>

#include <string>

namespace {

TEST(StitchZoom, OpeningReduction) {
  struct Case {
    int w, h, sw, sh, k;
  } cases[] = {{400, 300, 1024, 768, 1},    {1024, 768, 1024, 768, 1}, {1025, 100, 1024, 768, 2},
               {3008, 1250, 1024, 768, 3},  // a 3000 x 1200 frame with its borders and menu
               {100, 5000, 1024, 768, 7},   {0, 0, 0, 0, 1}};
  for (const Case &c : cases) EXPECT_EQ(stitchzoom::OpeningReduction(c.w, c.h, c.sw, c.sh), c.k) << c.w << "x" << c.h;
}

TEST(StitchZoom, StepsAndLimits) {
  // {current, in, out}; 0: nothing done
  const int steps[][3] = {{-3, -1, -5}, {-1, 2, -2}, {1, 2, -2},  {2, 4, 1},     {4, 6, 2},   {-2, 1, -4},
                          {-4, -2, -6}, {30, 32, 28}, {32, 0, 30}, {-31, -29, -33}, {-32, -30, 0}};
  for (const auto &s : steps) {
    EXPECT_EQ(stitchzoom::ZoomIn(s[0]), s[1]) << s[0];
    EXPECT_EQ(stitchzoom::ZoomOut(s[0]), s[2]) << s[0];
  }
  // levels read back from frame columns per window pixel
  EXPECT_EQ(stitchzoom::LevelOf(1.0), -1);
  EXPECT_EQ(stitchzoom::LevelOf(3.0), -3);
  EXPECT_EQ(stitchzoom::LevelOf(2.6), -3);
  EXPECT_EQ(stitchzoom::LevelOf(0.5), 2);
  EXPECT_EQ(stitchzoom::LevelOf(0.25), 4);
  int n = 0, d = 0;
  stitchzoom::Ratio(-3, &n, &d);
  EXPECT_EQ(n * 10 + d, 13);
  stitchzoom::Ratio(4, &n, &d);
  EXPECT_EQ(n * 10 + d, 41);
}

TEST(StitchZoom, Title) {
  char text[64];
  const std::pair<int, const char *> cases[] = {{-1, "Stitch Preview 1:1"}, {-3, "Stitch Preview 1:3"},
                                                {1, "Stitch Preview 1:1"},  {4, "Stitch Preview 4:1"}};
  for (const auto &c : cases) {
    stitchzoom::Title(c.first, text, sizeof text);
    EXPECT_EQ(std::string(text), c.second);
  }
}

}  // namespace
