// The zoom arithmetic, the ruler values and the Navigator's zoom texts and slider.
#include <gtest/gtest.h>

#include <lvex40view.h>

#include <climits>
#include <cmath>

TEST(ZoomSteps, NearestAndNext) {
  struct {
    double p;
    int nearest;
    double up, down;
  } cases[] = {
      {10, 8, 13, 8},       {15, 13, 17, 13},      {120, 100, 150, 100}, {150, 150, 200, 100},
      {1, 1, 2, 1},         {3200, 3200, 3200, 2800}, {0.2, 1, 2, 1},    {99999999, 3200, 3200, 2800},
      {-5, 1, 2, 1},        {137.5, 150, 150, 100},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(lvzoom::NearestStep(c.p), c.nearest) << c.p;
    EXPECT_EQ(lvzoom::NextStep(c.p, true), c.up) << c.p;
    EXPECT_EQ(lvzoom::NextStep(c.p, false), c.down) << c.p;
  }
}

TEST(ZoomSteps, ExtentsAndMapping) {
  // Wz = ceil(W x p / 100), at least 1
  EXPECT_EQ(lvzoom::ZoomedExtent(1, 1), 1);
  EXPECT_EQ(lvzoom::ZoomedExtent(300, 33), 99);
  EXPECT_EQ(lvzoom::ZoomedExtent(301, 33), 100);
  EXPECT_EQ(lvzoom::ZoomedExtent(7, 150), 11);
  // a zoom beyond the ladder never overflows the mapping
  EXPECT_EQ(lvzoom::ZoomedExtent(60000, 1e12), 60000 * 32);
  ZKXFORM m = lvzoom::MappingForPercent(1, 1, 1);
  RECT r = {0, 0, 1, 1};
  m.RevXForm(r, XF_NEAREST);
  EXPECT_EQ(r.right - r.left, 1);
  EXPECT_EQ(r.bottom - r.top, 1);
  // y reversed: image row 0 (bottom) is at the bottom of the window
  ZKXFORM m2 = lvzoom::MappingForPercent(10, 4, 200);
  POINT p = {0, 0};
  m2.XForm(p, XF_POINT);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 3);
  EXPECT_DOUBLE_EQ(lvzoom::Ratio(m2.GetXFactor()), 0.5);
}

TEST(ZoomSteps, FirstZoomOfAnImageTooLargeForTheClient) {
  struct {
    int w, h, cw, ch, divisor, percent;
  } cases[] = {
      {400, 300, 400, 300, 1, 100},   // fits
      {600, 300, 400, 300, 2, 50},    // 1.5 times too wide
      {1000, 300, 400, 300, 4, 25},   // 2.5: 3 rounded up to 4
      {2000, 1500, 400, 300, 6, 17},  // 5: 5 rounded up to 6
      {900, 100, 0, 0, 1, 100},       // no client known
  };
  for (const auto &c : cases) {
    EXPECT_EQ(lvzoom::FirstZoomDivisor(c.w, c.h, c.cw, c.ch), c.divisor) << c.w;
    EXPECT_EQ(lvzoom::FirstZoomPercent(c.w, c.h, c.cw, c.ch), c.percent) << c.w;
  }
}

TEST(RulerTexts, UnitsAndResolutions) {
  struct {
    long v;
    int res, unit;
    const char *text;
  } cases[] = {
      {150, 300, 1, "0.500"}, {150, 300, 0, "1.27"},  {150, 300, 3, "36.000"}, {150, 300, 2, "150"},
      {-150, 300, 1, "-0.500"}, {0, 72, 0, "0.00"},   {72, 72, 1, "1.000"},    {5, 72, 7, ""},
      {10, 0, 1, "10.000"},  // a resolution of 0 read from a file divides by one
  };
  for (const auto &c : cases) EXPECT_EQ(FormatRulerValue(c.v, c.res, c.unit), c.text) << c.v << " " << c.unit;
}

TEST(NavigatorZoom, SliderAndTexts) {
  struct {
    int zoom, pos;
  } toSlider[] = {{10000, 50}, {20000, 60}, {320000, 100}, {2500, 0}, {5000, 17}, {100, 0}, {40000, 70}};
  for (const auto &c : toSlider) EXPECT_EQ(GetZoomSliderPos(c.zoom, 320000, 2500), c.pos) << c.zoom;
  struct {
    int pos, zoom;
  } fromSlider[] = {{60, 20000}, {0, 2500}, {25, 6250}, {50, 10000}, {100, 320000}};
  for (const auto &c : fromSlider) EXPECT_EQ(GetZoomFromSliderPos(c.pos, 320000, 2500), c.zoom) << c.pos;
  EXPECT_EQ(FormatZoomPercent(10000), "100%");
  EXPECT_EQ(FormatZoomPercent(3333), "33.33%");
  EXPECT_EQ(FormatZoomPercent(1205), "12. 5%");
  // typed zooms are held to 1 ... 3200 percent
  EXPECT_EQ(ParseZoomPercent("150"), 15000);
  EXPECT_EQ(ParseZoomPercent("99999999"), 320000);
  EXPECT_EQ(ParseZoomPercent("0"), 100);
  EXPECT_EQ(ParseZoomPercent("-20"), 100);
  EXPECT_EQ(ParseZoomPercent("1e400"), 320000);
  EXPECT_EQ(ParseZoomPercent("abc"), 100);
  EXPECT_EQ(ParseZoomPercent("12.345"), 1234);
}
