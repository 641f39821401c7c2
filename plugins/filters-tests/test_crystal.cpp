// The crystallize module: against a transcription over whole images whose nearest seeds are
// checked with scipy's cKDTree, one cell for a large size, and a size of 0 refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fxtest.h"

using fxt::Image;

namespace {

TEST(Crystal, AgainstTheCells) {
  struct {
    int type, w, h, S;
  } cases[] = {{8, 31, 23, 6}, {16, 30, 20, 2}, {32, 25, 19, 9}, {64, 22, 17, 5}, {16, 12, 10, 300}, {8, 40, 9, 13}};
  fxt::Host h("CrystalCells");
  const std::string dir = h.dir + "/crystal";
  std::filesystem::create_directories(dir);
  std::vector<Image> ours;
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto &c = cases[i];
    const unsigned seed = unsigned(17 + 5 * i);
    Image im = fxt::Noise(c.type, c.w, c.h, unsigned(i + 110));
    const std::string base = dir + "/" + std::to_string(100 + i);
    fxt::WriteImage(base + ".in", im);
    std::ofstream(base + ".par") << seed << " " << c.S;
    srand(seed);  // the calling thread's generator, which the module never seeds
    ASSERT_EQ(fxt::Run(h, "zk_crystallize", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { fxt::Set(s, t, 0, c.S); }), 0);
    ours.push_back(im);
  }
  ASSERT_EQ(fxt::Python("crystal_ref.py", dir), 0);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ours[i].v, fxt::ReadImage(dir + "/" + std::to_string(100 + i) + ".out").v) << "case " << i;
  // one cell: the whole image is one source pixel's colour
  const Image &one = ours[4];
  for (int y = 0; y < one.h; ++y)
    for (int x = 0; x < one.w; ++x)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(one.at(x, y, k), one.at(0, 0, k));
}

TEST(Crystal, NoCellSizeRefused) {
  fxt::Host h("CrystalZero");
  for (int S : {0, -3}) {
    Image im = fxt::Noise(8, 8, 8, 3), before = im;
    EXPECT_EQ(fxt::Run(h, "zk_crystallize", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { fxt::Set(s, t, 0, S); }), 114);
    EXPECT_EQ(im, before);
  }
}

// A size typed past the largest is written back as the largest with the caret at its end,
// where the typing goes on.
TEST(Crystal, PaneClampKeepsTheCaretAtTheEnd) {
  fxt::Host h("CrystalPane");
  fxt::Pane p(h, "zk_crystallize");
  ASSERT_NE(p.window, nullptr);
  for (const char *keys : {"500", "3000"}) {
    p.Keys(1001, keys);
    EXPECT_EQ(p.Text(1001), "300") << keys;
    DWORD from = 0, to = 0;
    SendMessageA(p.Item(1001), EM_GETSEL, WPARAM(&from), LPARAM(&to));
    EXPECT_EQ(from, 3u) << keys;
    EXPECT_EQ(to, 3u) << keys;
  }
}

}  // namespace
