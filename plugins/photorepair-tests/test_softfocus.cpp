// Soft Focus: against a plain transcription over whole images of the four pixel types, the
// neutral setting, grey colour staying grey, and the pane's range.
#include <gtest/gtest.h>

#include <string>

#include "prtest.h"

using prt::Image;

namespace {

// Compares the soft focus tool with a Python transcription and checks its neutral setting, grey
// input and pane limits. Pictures are made from seeded noise, run in place through the host and
// compared exactly. The pane test types beyond the range and then reads both the fields and the
// tool's parameters.
const char kSoftFocusTool[] = "zk_focus1";

TEST(SoftFocus, AgainstTranscription) {
  struct Case {
    int type, w, h, in, out;
  };
  // The settings mix signs and reach both ends, -255 and 255. The pictures one pixel wide and one
  // pixel high leave a filter without neighbours in that direction.
  const Case cases[] = {{8, 19, 13, 0, 200}, {16, 17, 12, -120, 90}, {32, 14, 11, 255, -255},
                        {64, 13, 10, -60, -200}, {16, 1, 9, 100, 100}, {8, 12, 1, -255, 40}};
  prt::Host h("SoftFocusRef");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    Image im = prt::Noise(c.type, c.w, c.h, unsigned(i + 21));
    const std::string base = h.dir + "/f" + std::to_string(i);
    // The script reads this copy, so it must be written before the run changes im.
    prt::WriteImage(base + ".in", im);
    ASSERT_EQ(prt::Run(h, kSoftFocusTool, im, [&](LVSITE *s, LVTOOLINSTANCE *t) { prt::Set(s, t, 0, c.in), prt::Set(s, t, 1, c.out); }), 0);
    ASSERT_EQ(prt::Python("softfocus.py", base + ".in " + base + ".ref " + std::to_string(c.in) + " " + std::to_string(c.out)), 0);
    EXPECT_TRUE(im == prt::ReadImage(base + ".ref")) << "case " << i;
  }
}

TEST(SoftFocus, NeutralAndGrey) {
  prt::Host h("SoftFocusEdges");
  const Image src = prt::Noise(64, 16, 12, 2);
  Image im = src;
  // Both parameters at 0 must give back the 16-bit noise bit for bit, with no rounding loss.
  ASSERT_EQ(prt::Run(h, kSoftFocusTool, im, [](LVSITE *s, LVTOOLINSTANCE *t) { prt::Set(s, t, 0, 0), prt::Set(s, t, 1, 0); }), 0);
  EXPECT_TRUE(im == src);
  Image grey = prt::Noise(16, 16, 12, 3);
  // With three equal channels going in, a difference afterwards would mean that the channels are
  // treated unequally and grey picks up a tint.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) grey.at(x, y, 1) = grey.at(x, y, 2) = grey.at(x, y, 0);
  ASSERT_EQ(prt::Run(h, kSoftFocusTool, grey, [](LVSITE *s, LVTOOLINSTANCE *t) { prt::Set(s, t, 0, -200), prt::Set(s, t, 1, 150); }), 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(grey.at(x, y, 1), grey.at(x, y, 0));
      ASSERT_EQ(grey.at(x, y, 2), grey.at(x, y, 0));
    }
}

TEST(SoftFocus, PaneHoldsRange) {
  prt::Host h("SoftFocusPane");
  prt::Pane p(h, kSoftFocusTool);
  ASSERT_TRUE(p.window);
  p.Type(1002, "300");
  EXPECT_EQ(p.Text(1002), "255");
  p.Type(1003, "-999");
  EXPECT_EQ(p.Text(1003), "-255");
  // The fields could be corrected on screen alone; reading the parameters shows that the held
  // values reached the tool.
  int in = 0, out = 0;
  LVGetParameter(h.s, p.tool, 0, 0, &in);
  LVGetParameter(h.s, p.tool, 1, 0, &out);
  EXPECT_EQ(in, 255);
  EXPECT_EQ(out, -255);
}

}  // namespace
