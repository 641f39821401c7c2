// The 3D mosaic module: against a numpy model of tiles, faces and the thread's generator, the
// bands aligned to the rectangle (no unfiltered strip), and sizes that would never end refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fxtest.h"

using fxt::Image;

namespace {

void Params(LVSITE *s, LVTOOLINSTANCE *t, int W, int H, int D, int B, int R) {
  fxt::Set(s, t, 0, W);
  fxt::Set(s, t, 1, H);
  fxt::Set(s, t, 2, D);
  fxt::Set(s, t, 3, B);
  fxt::Set(s, t, 4, R);
}

TEST(Mosaic, AgainstTheModel) {
  struct {
    int type, w, h, W, H, D, B, R;
  } cases[] = {{8, 23, 17, 6, 5, 0, 2, 5},  {16, 20, 14, 5, 7, 2, 1, 8},  {32, 18, 13, 4, 4, 1, 0, 16},
               {64, 17, 11, 8, 6, 3, 4, 32}, {16, 13, 9, 10, 10, 0, 0, 5}, {8, 12, 12, 4, 4, 5, 9, 12}};
  fxt::Host h("MosaicModel");
  const std::string dir = h.dir + "/mosaic";
  std::filesystem::create_directories(dir);
  std::vector<Image> ours;
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto &c = cases[i];
    const unsigned seed = unsigned(5 + 11 * i);
    Image im = fxt::Noise(c.type, c.w, c.h, unsigned(i + 100));
    const std::string base = dir + "/" + std::to_string(100 + i);
    fxt::WriteImage(base + ".in", im);
    std::ofstream(base + ".par") << seed << " " << c.W << " " << c.H << " " << c.D << " " << c.B << " " << c.R;
    srand(seed);  // the calling thread's generator, which the module never seeds
    ASSERT_EQ(fxt::Run(h, "zk_3DMosaic", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Params(s, t, c.W, c.H, c.D, c.B, c.R); }), 0);
    ours.push_back(im);
  }
  ASSERT_EQ(fxt::Python("mosaic_ref.py", dir), 0);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ours[i].v, fxt::ReadImage(dir + "/" + std::to_string(100 + i) + ".out").v) << "case " << i;
}

TEST(Mosaic, BandsFollowTheRectangle) {
  // a selection starting at row 3 with tiles 4 high: every selected row is a tile's, the
  // rows outside stay
  fxt::Host h("MosaicBands");
  Image im = fxt::Noise(8, 16, 16, 7), before = im;
  LVRECT r = {2, 3, 9, 7};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  ASSERT_EQ(fxt::Run(h, "zk_3DMosaic", im,
                     [&](LVSITE *s, LVTOOLINSTANCE *t) {
                       Params(s, t, 3, 4, 0, 0, 0);
                       fxt::Set(s, t, LVSP_SMOOTHEDGE, 0);
                     },
                     f),
            0);
  DeleteFragment(f);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
      if (!inside) {
        EXPECT_EQ(im.at(x, y), before.at(x, y)) << x << "," << y;
        continue;
      }
      // B = 0, D = 0, R = 0: flat tiles of their rounded mean
      const int x0 = r.x + (x - r.x) / 3 * 3, y0 = r.y + (y - r.y) / 4 * 4;
      const int x1 = std::min(x0 + 3, r.x + r.width), y1 = std::min(y0 + 4, r.y + r.height);
      int sum = 0, n = 0;
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) sum += before.at(xx, yy), ++n;
      EXPECT_EQ(im.at(x, y), (sum + n / 2) / n) << x << "," << y;
    }
}

TEST(Mosaic, EndlessSizesRefused) {
  fxt::Host h("MosaicRefused");
  for (auto [W, H, D] : {std::tuple{0, 4, 0}, {4, -1, 0}, {4, 4, -2}}) {
    Image im = fxt::Noise(8, 8, 8, 3), before = im;
    EXPECT_EQ(fxt::Run(h, "zk_3DMosaic", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Params(s, t, W, H, D, 1, 1); }), 114);
    EXPECT_EQ(im, before);
  }
}

// Sizes typed past a field's largest are written back as the largest with the caret at its end,
// where the typing goes on.
TEST(Mosaic, PaneClampKeepsTheCaretAtTheEnd) {
  fxt::Host h("MosaicPane");
  fxt::Pane p(h, "zk_3DMosaic");
  ASSERT_NE(p.window, nullptr);
  struct {
    int id;
    const char *keys, *shown;
  } table[] = {{1002, "50", "32"}, {1003, "100", "32"}, {1005, "99", "32"}, {1006, "40", "32"}};
  for (auto &c : table) {
    p.Keys(c.id, c.keys);
    EXPECT_EQ(p.Text(c.id), c.shown) << c.id;
    DWORD from = 0, to = 0;
    SendMessageA(p.Item(c.id), EM_GETSEL, WPARAM(&from), LPARAM(&to));
    EXPECT_EQ(from, 2u) << c.id;
    EXPECT_EQ(to, 2u) << c.id;
  }
}

}  // namespace
