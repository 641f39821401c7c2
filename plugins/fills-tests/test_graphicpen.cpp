// The graphic pen through the test host: frozen runs against the numpy transcription (the
// stroke mask by the line DDA, the noise from the runtime generator seeded with 1234), the
// repeat of a frozen run and parameter 55.
#include <gtest/gtest.h>

#include <string>

#include "filltest.h"

namespace graphicpen_tests {

using filltest::Image;
using plugtest::Set;

const char kPen[] = "graphic_pen";

TEST(GraphicPen, FrozenRunsAgainstTranscription) {
  filltest::Host h("GraphicPen");
  struct Case { int type, w, h, threshold, stroke, angle, channel; };
  const Case cases[] = {{16, 13, 9, 128, 16, 45, 0},  {16, 11, 8, 200, 5, 90, 2},   {8, 12, 7, 128, 7, 0, 0},
                        {64, 9, 7, 100, 6, 135, 0},  {32, 10, 6, 255, 4, 30, 0},  {16, 8, 6, 255, 1, 60, 1},
                        {16, 9, 8, 128, 9, 170, 3}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(i);
    Image im = plugtest::Noise(c.type, c.w, c.h, unsigned(i + 3));
    const std::string base = h.dir + "/p" + std::to_string(i);
    plugtest::WriteImage(base + ".in", im);
    ASSERT_EQ(plugtest::Run(h, kPen, im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
                Set(s, t, 0, c.threshold), Set(s, t, 1, c.stroke), Set(s, t, 2, c.angle), Set(s, t, 3, c.channel);
              }), 0);
    ASSERT_EQ(plugtest::Python("grpen.py", base + ".in " + base + ".ref " + std::to_string(c.threshold) + " " +
                                               std::to_string(c.stroke) + " " + std::to_string(c.angle) + " " +
                                               std::to_string(c.channel)), 0);
    EXPECT_TRUE(im == plugtest::ReadImage(base + ".ref"));
  }
}

TEST(GraphicPen, AFrozenRunRepeats) {
  filltest::Host h("GraphicPenRepeat");
  const Image src = plugtest::Noise(16, 20, 12, 9);
  Image a = src, b = src;
  auto setup = [](LVSITE *s, LVTOOLINSTANCE *t) { Set(s, t, 1, 12), Set(s, t, 2, 60); };
  ASSERT_EQ(plugtest::Run(h, kPen, a, setup), 0);
  ASSERT_EQ(plugtest::Run(h, kPen, b, setup), 0);
  EXPECT_TRUE(a == b);
  // every channel is full or zero
  for (int v : a.v) ASSERT_TRUE(v == 0 || v == 255);
}

TEST(GraphicPen, SettingsGoOnlyToAnotherPen) {
  filltest::Host h("GraphicPenCopy");
  LVTOOLINSTANCE *p1 = h.Create(kPen), *p2 = h.Create(kPen), *fill = h.Create("ColorFill");
  ASSERT_TRUE(p1 && p2 && fill);
  Set(h.s, p1, 0, 77);
  Set(h.s, p1, 1, 5);
  LVGetParameter(h.s, p1, 55, 0, &p2);
  int v = 0;
  LVGetParameter(h.s, p2, 0, 0, &v);
  EXPECT_EQ(v, 77);
  LVGetParameter(h.s, p2, 1, 0, &v);
  EXPECT_EQ(v, 5);
  int method = -1;
  LVGetParameter(h.s, fill, 0, 0, &method);
  EXPECT_EQ(LVGetParameter(h.s, p1, 55, 0, &fill), 0);
  int after = -1;
  LVGetParameter(h.s, fill, 0, 0, &after);
  EXPECT_EQ(after, method);
  LVDeleteTool(h.s, p1);
  LVDeleteTool(h.s, p2);
  LVDeleteTool(h.s, fill);
}

TEST(GraphicPen, Pane) {
  filltest::Host h("GraphicPenPane");
  h.host->profile["GRPEN/STROKE"] = "21";
  plugtest::Pane p(h, kPen);
  ASSERT_NE(p.window, nullptr);
  EXPECT_EQ(p.Text(110), "21");
  EXPECT_EQ(p.Text(100), "45");
  HWND list = p.Item(130);
  EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
  auto param = [&](int id) {
    int v = -1;
    LVGetParameter(h.s, p.tool, id, 0, &v);
    return v;
  };
  // the picker's moving hand is shown; the angle changes when it is released
  SendMessageA(p.window, 1535, 77, 0);
  EXPECT_EQ(p.Text(100), "77");
  EXPECT_EQ(param(2), 45);
  SendMessageA(p.window, 1537, 77, 0);
  EXPECT_EQ(param(2), 77);
  // a channel chosen in the list
  SendMessageA(list, CB_SETCURSEL, 2, 0);
  p.Command(130, CBN_SELCHANGE);
  EXPECT_EQ(param(3), 2);
  // a grey input selects the first channel and greys the list out
  ZkWA2000::WA *grey = plugtest::ToWA(plugtest::Make(8, 4, 4));
  LVSetParameter(h.s, p.tool, LVSP_INWA, 0, &grey);
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
  EXPECT_FALSE(IsWindowEnabled(list));
  grey->Release();
  // set from outside, shown in the pane
  Set(h.s, p.tool, 0, 99);
  EXPECT_EQ(p.Text(120), "99");
}

}  // namespace graphicpen_tests
