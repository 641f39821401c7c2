// Scratch Removal: the top-hat's median against scipy's rank filter, a dark line on a
// positive removed and kept on a negative, the refusals and their boxes, the pane's boxes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../scratchfx/scratchengine.h"
#include "prtest.h"

using prt::Image;

namespace {

// Tests scratch removal from its plane helpers up to its settings pane. The plane tests call the
// engine's median, pruning and count filters on small byte arrays; the run tests send pictures
// through the host and compare samples exactly. LinePicture supplies the damaged picture, and
// ScratchCatchBox records the refusals' boxes. The pane test clicks two check boxes in a fixed
// order, each step starting from the state the last one left.
const char kScratchTool[] = "zk_scratch";

struct ScratchBox {
  std::string text, caption;
};
// Stores the box's words in the ScratchBox behind the user pointer, with null taken as empty, and
// answers OK so that the run carries on unattended.
int ScratchCatchBox(HWND, LPCSTR text, LPCSTR caption, UINT, void *user) {
  *static_cast<ScratchBox *>(user) = {text ? text : "", caption ? caption : ""};
  return IDOK;
}

TEST(ScratchPlane, TopHatAgainstRankFilter) {
  prt::Host h("ScratchRank");
  const int w = 23, ht = 17;
  Image src = prt::Noise(8, w, ht, 4);
  // One full row well above most noise, so that samples standing far over their median are covered
  // too.
  for (int x = 0; x < w; ++x) src.at(x, 8) = 250;  // a bright line
  {
    std::ofstream f(h.dir + "/p", std::ios::binary);
    for (int v : src.v) f.write(reinterpret_cast<const char *>(&v), 4);
  }
  ASSERT_EQ(prt::Python("rank.py", h.dir + "/p " + h.dir + "/r " + std::to_string(w) + " " + std::to_string(ht) + " 7 23"), 0);
  std::vector<int32_t> median(size_t(w) * ht);
  std::ifstream(h.dir + "/r", std::ios::binary).read(reinterpret_cast<char *>(median.data()), std::streamsize(median.size() * 4));
  std::vector<scratch::Byte> plane(src.v.begin(), src.v.end()), top(plane.size());
  scratch::MedianTopHat(top.data(), plane.data(), w, ht, 7);
  for (size_t i = 0; i < plane.size(); ++i) {
    const int s = plane[i], m = median[i];
    // The top-hat is twice the excess over the median, held to 255, and 0 at or below it. A sample
    // of 120 over a median of 100 gives 40; 250 over 100 would give 300 and becomes 255.
    ASSERT_EQ(top[i], s > m ? std::min(255, 2 * (s - m)) : 0) << i;
  }
}

TEST(ScratchPlane, PruneAndCount) {
  // a lone pixel and a run of three vanish within two prune passes; a dash of four survives
  // pruning and goes in the count filter of 9
  const int w = 40, ht = 30;
  std::vector<scratch::Byte> m(size_t(w) * ht, 0);
  m[5 * w + 5] = 255;
  for (int x = 10; x < 13; ++x) m[10 * w + x] = 255;
  for (int x = 20; x < 24; ++x) m[20 * w + x] = 255;
  for (int k = 0; k < 2; ++k) scratch::PruneIsolated(m.data(), w, ht);
  EXPECT_EQ(m[5 * w + 5], 0);
  for (int x = 10; x < 13; ++x) EXPECT_EQ(m[10 * w + x], 0);
  // Three more passes make five in all: the dash of four must be stable under pruning, not just
  // slower to vanish than the run of three.
  for (int k = 0; k < 3; ++k) scratch::PruneIsolated(m.data(), w, ht);
  for (int x = 20; x < 24; ++x) EXPECT_EQ(m[20 * w + x], 255);
  scratch::LineCountFilter(m.data(), w, ht, 9, 5, 18);
  for (int x = 20; x < 24; ++x) EXPECT_EQ(m[20 * w + x], 0);
}

// A dark column one pixel wide at x = 20 on an even ground. With a maximum of 255 the line is 31
// and the ground 204.
Image LinePicture(int type) {
  Image im = prt::Make(type, 48, 40);
  const int top = im.maxValue();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x)
      for (int k = 0; k < im.channels(); ++k) im.at(x, y, k) = x == 20 ? top / 8 : top * 4 / 5;
  return im;
}

TEST(Scratch, DarkLineOnPositiveAndNegative) {
  prt::Host h("ScratchLine");
  for (int type : {8, 16, 32, 64}) {
    Image pos = LinePicture(type);
    // Parameter 0 is 1 for dark lines on a positive and 0 for a negative; parameter 1 picks the
    // kind of scratch.
    ASSERT_EQ(prt::Run(h, kScratchTool, pos, [](LVSITE *s, LVTOOLINSTANCE *t) { prt::Set(s, t, 0, 1), prt::Set(s, t, 1, 1); }), 0);
    // The expected picture repaints column 20 with the same integer formula as the ground, so the
    // repair has to hit the ground value exactly, without a tolerance.
    const Image clean = [&] {
      Image c = LinePicture(type);
      for (int y = 0; y < 40; ++y)
        for (int k = 0; k < c.channels(); ++k) c.at(20, y, k) = c.maxValue() * 4 / 5;
      return c;
    }();
    // along the line's length, away from the rectangle's top and bottom rows
    for (int y = 4; y < 36; ++y)
      for (int k = 0; k < pos.channels(); ++k) ASSERT_EQ(pos.at(20, y, k), clean.at(20, y, k)) << type << " row " << y;
    // A fresh picture, since the first run changed pos in place.
    Image neg = LinePicture(type);
    const Image before = neg;
    ASSERT_EQ(prt::Run(h, kScratchTool, neg, [](LVSITE *s, LVTOOLINSTANCE *t) { prt::Set(s, t, 0, 0), prt::Set(s, t, 1, 1); }), 0);
    EXPECT_TRUE(neg == before) << type;
  }
  // a uniform picture has nothing to repair, with both kinds on
  Image flat = prt::Make(16, 32, 32);
  for (int &v : flat.v) v = 90;
  const Image before = flat;
  ASSERT_EQ(prt::Run(h, kScratchTool, flat, [](LVSITE *s, LVTOOLINSTANCE *t) { prt::Set(s, t, 1, 2); }), 0);
  EXPECT_TRUE(flat == before);
}

TEST(Scratch, Refusals) {
  prt::Host h("ScratchRefuse");
  ScratchBox box;
  LvSetMessageBoxHandler(ScratchCatchBox, &box);
  Image narrow = prt::Make(16, 29, 200);
  // No setup callback, so the tool runs with its default parameters.
  EXPECT_EQ(prt::Run(h, kScratchTool, narrow, nullptr), 1);
  EXPECT_EQ(box.text, "Processed area must be at least 30 pixels in each dimension!");
  EXPECT_EQ(box.caption, "Scratch Removal Tool");
  box = {};
  // Large enough to pass the size test, so the refusal must come from asking for colour scratches
  // on a one-channel picture.
  Image grey = prt::Make(32, 40, 40);
  EXPECT_EQ(prt::Run(h, kScratchTool, grey, [](LVSITE *s, LVTOOLINSTANCE *t) { prt::Set(s, t, 1, 0); }), 1);
  EXPECT_EQ(box.text, "Can't remove color scratches from grey image!");
  box = {};
  Image square = prt::Make(16, 30, 30);
  EXPECT_EQ(prt::Run(h, kScratchTool, square, nullptr), 0);
  // Kind 2 covers both sorts and is accepted on the same grey picture. The box isn't cleared in
  // between, so the check below stands for both runs.
  EXPECT_EQ(prt::Run(h, kScratchTool, grey, [](LVSITE *s, LVTOOLINSTANCE *t) { prt::Set(s, t, 1, 2); }), 0);
  EXPECT_EQ(box.text, "");
  LvSetMessageBoxHandler(nullptr, nullptr);
}

TEST(Scratch, PaneKeepsOneKindChecked) {
  prt::Host h("ScratchPane");
  prt::Pane p(h, kScratchTool);
  ASSERT_TRUE(p.window);
  auto checked = [&](int id) { return SendMessageA(p.Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
  // the default: brightness only
  EXPECT_FALSE(checked(1009));
  EXPECT_TRUE(checked(1010));
  struct Step {
    int click;
    bool colour, brightness;
  } steps[] = {{1010, true, false}, {1009, false, true}, {1009, true, true}, {1009, false, true}, {1010, true, false},
               {1010, true, true}};
  // Clicking the one ticked box moves the tick to the other, so the two are never both clear: from
  // brightness only, a click on 1010 gives colour only. Clicking the clear box ticks both. The
  // steps build on one another and can't be reordered.
  for (const Step &st : steps) {
    p.Command(st.click, BN_CLICKED);
    EXPECT_EQ(checked(1009), st.colour) << st.click;
    EXPECT_EQ(checked(1010), st.brightness) << st.click;
  }
}

}  // namespace
