// The smart-select tracer: sampling, snapping to an edge, and the segment rules.
#include <gtest/gtest.h>
#include <hostsel.h>

using ZkWA2000::WA;

namespace {

// 8-bit grey, dark left of column `edge`, bright from it on
WA *StepImage(int w, int h, int edge) {
  WA *wa = NewWA(8, w, h, nullptr);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < w; ++x) r[x] = x < edge ? 20 : 220;
  }
  return wa;
}

bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

}  // namespace

TEST(SmartSelect, SamplesByPixelType) {
  WA *c = NewWA(16, 2, 1, nullptr);
  {
    WAPIX px(c, 1);
    BYTE *r = px.GetAccessToRow(0);
    r[0] = 100, r[1] = 50, r[2] = 200;  // B G R
    r[3] = 255, r[4] = 255, r[5] = 255;
  }
  WA *mask = NewWA(8, 2, 1, nullptr);
  {
    WAPIX px(mask, 1);
    px.GetAccessToRow(0)[0] = 255, px.GetAccessToRow(0)[1] = 128;
  }
  SmartSelectTracer t;
  t.TakeLayer(c, mask, 0, 0, 0);
  EXPECT_EQ(t.Sample(0, 0), (11 * 100 + 59 * 50 + 30 * 200) / 100);
  EXPECT_EQ(t.Sample(1, 0), 255 * 128 / 255);
  EXPECT_EQ(t.Sample(2, 0), 0) << "outside the layer";
  t.TakeLayer(c, mask, 0, 0, 2);
  EXPECT_EQ(t.Sample(0, 0), 0) << "flag bit 1: no pixels read";
  c->Release();
  mask->Release();
}

TEST(SmartSelect, SnapsToTheNearestEdgeWithinTheRadius) {
  WA *wa = StepImage(60, 60, 30);
  SmartSelectTracer t;
  t.SetStyle(8, 50, 20);
  t.TakeLayer(wa, nullptr, 0, 0, 0);
  for (int x : {24, 27, 33, 36}) {
    POINT s = t.Snap({x, 30});
    // a trace marks its pixel and the next two of the row: the edge reads 29..31 from the right
    EXPECT_TRUE(s.x >= 29 && s.x <= (x < 30 ? 30 : 31)) << "from " << x << " to " << s.x << "," << s.y;
    EXPECT_LE(std::abs(s.y - 30), std::abs(s.x - x)) << "from " << x << " to " << s.x << "," << s.y;
  }
  POINT far = t.Snap({5, 30});
  EXPECT_TRUE(Same(far, {5, 30})) << "no edge within the radius: the point stays";
  t.SetStyle(1, 50, 20);
  POINT near = t.Snap({31, 30});
  EXPECT_TRUE(Same(near, {31, 30})) << "radius 1 searches no ring";
  wa->Release();
}

TEST(SmartSelect, SegmentRules) {
  WA *wa = StepImage(40, 40, 100);  // no edge: points stay
  SmartSelectTracer t;
  t.SetStyle(1, 50, 5);
  t.TakeLayer(wa, nullptr, 0, 0, 0);
  t.Anchor({10, 10});
  t.DeleteKey();
  ASSERT_EQ(t.Points().size(), 1u) << "Delete right after the first anchor changes nothing";
  t.Anchor({10, 10});
  t.FreePoint({11, 10});
  t.FreePoint({12, 10});
  EXPECT_EQ(t.Current().size(), 1u) << "a horizontal move adds no point";
  t.FreePoint({12, 11});
  t.FreePoint({13, 12});
  t.FreePoint({14, 13});
  ASSERT_EQ(t.Current().size(), 4u);
  t.FreePoint({15, 14});  // first to last is 4 x 4 + 3 x 3 = 25, the limit: the segment closes
  EXPECT_EQ(t.Current().size(), 1u);
  EXPECT_TRUE(Same(t.Current()[0], {14, 13}));
  EXPECT_EQ(t.Finished().back().size(), 3u);
  t.FreePoint({16, 15});
  t.FreePoint({17, 16});
  t.DeleteKey();  // two points in the current segment: it is emptied
  EXPECT_TRUE(t.Current().empty());
  size_t finished = t.Finished().size();
  t.DeleteKey();  // then the last finished segment goes
  EXPECT_EQ(t.Finished().size(), finished - 1);
  wa->Release();
}
