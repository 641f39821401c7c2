// The Gaussian blur module: bit for bit against a transcription of its recursive filter,
// close to scipy's Gaussian, its gain, its rectangle, its stop, its pane and its preview.
#include <gtest/gtest.h>
#include <commctrl.h>
#include <hostsel.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fxtest.h"

using fxt::Image;

namespace {

struct BlurCase {
  int type, w, h, radius, hor, ver;
};

void Params(LVSITE *s, LVTOOLINSTANCE *t, int radius, int hor, int ver) {
  fxt::Set(s, t, 2, radius);
  fxt::Set(s, t, 0, hor);
  fxt::Set(s, t, 1, ver);
}

TEST(Blur, AgainstTheTranscriptionAndScipy) {
  const BlurCase cases[] = {
      {8, 13, 9, 10, 1, 1},   {8, 13, 9, 0, 1, 0},    {8, 13, 9, 37, 0, 1},  {8, 1, 7, 25, 1, 1},
      {8, 3, 2, 50, 1, 1},    {8, 40, 30, 250, 1, 1}, {16, 11, 8, 15, 1, 1}, {16, 11, 8, 100, 1, 0},
      {16, 4, 6, 100, 0, 1},  {32, 12, 10, 20, 1, 1}, {32, 12, 10, 0, 0, 1}, {64, 9, 7, 33, 1, 1},
      {64, 9, 7, 60, 1, 0},   {16, 30, 40, 120, 1, 1}, {64, 6, 1, 10, 1, 1}, {8, 2, 5, 2500, 1, 1},
  };
  fxt::Host h("BlurTranscription");
  const std::string dir = h.dir + "/blur";
  std::filesystem::create_directories(dir);
  std::vector<Image> ours;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const BlurCase &c = cases[i];
    Image im = fxt::Noise(c.type, c.w, c.h, unsigned(i + 1));
    if (i % 3 == 0) {  // sharp edges as well as noise
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          for (int k = 0; k < im.channels(); ++k) im.at(x, y, k) = (x * 2 < c.w) ? 0 : im.maxValue();
    }
    const std::string base = dir + "/" + std::to_string(100 + i);
    fxt::WriteImage(base + ".in", im);
    std::ofstream(base + ".par") << c.radius << " " << c.hor << " " << c.ver;
    ASSERT_EQ(fxt::Run(h, "zk_gaussian_blur", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Params(s, t, c.radius, c.hor, c.ver); }), 0);
    ours.push_back(im);
  }
  ASSERT_EQ(fxt::Python("blur_ref.py", dir), 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const BlurCase &c = cases[i];
    const std::string base = dir + "/" + std::to_string(100 + i);
    EXPECT_EQ(ours[i].v, fxt::ReadImage(base + ".exact").v) << "case " << i;
    if (c.radius < 10) continue;
    // the recursive filter stays close to the true Gaussian (scaled by its gain)
    Image sc = fxt::ReadImage(base + ".scipy");
    ASSERT_EQ(sc.v.size(), ours[i].v.size());
    const int tolerance = ours[i].maxValue() == 255 ? 3 : 3 * 257;
    int worst = 0;
    for (size_t k = 0; k < sc.v.size(); ++k) worst = std::max(worst, std::abs(sc.v[k] - ours[i].v[k]));
    EXPECT_LE(worst, tolerance) << "case " << i;
  }
}

TEST(Blur, TheLayerMaskIsBlurredWithTheImage) {
  // the mask comes back blurred exactly as an 8-bit grey image of it would be
  fxt::Host h("BlurMask");
  Image im = fxt::Noise(16, 19, 14, 8), mask = fxt::Noise(8, 19, 14, 9), grey = mask;
  auto setup = [&](LVSITE *s, LVTOOLINSTANCE *t) { Params(s, t, 25, 1, 1); };
  ASSERT_EQ(fxt::Run(h, "zk_gaussian_blur", im, setup, nullptr, &mask), 0);
  ASSERT_EQ(fxt::Run(h, "zk_gaussian_blur", grey, setup), 0);
  EXPECT_EQ(mask.v, grey.v);
  // bit 0 of 59 leaves the mask alone
  Image im2 = fxt::Noise(16, 19, 14, 8), mask2 = fxt::Noise(8, 19, 14, 9), before = mask2;
  ASSERT_EQ(fxt::Run(h, "zk_gaussian_blur", im2,
                     [&](LVSITE *s, LVTOOLINSTANCE *t) {
                       setup(s, t);
                       fxt::Set(s, t, 59, 1);
                     },
                     nullptr, &mask2),
            0);
  EXPECT_EQ(mask2, before);
}

TEST(Blur, GainOfASinglePixel) {
  // a line of one sample is the sample times the gain, rounded and clamped
  struct {
    int radius, in, out;
  } table[] = {{0, 100, 134}, {0, 200, 255}, {10, 200, 200}, {1, 100, 123}, {5, 100, 104}};
  fxt::Host h("BlurGain");
  for (auto &c : table) {
    Image im = fxt::Make(8, 1, 1);
    im.v = {c.in};
    ASSERT_EQ(fxt::Run(h, "zk_gaussian_blur", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Params(s, t, c.radius, 1, 0); }), 0);
    EXPECT_EQ(im.v[0], c.out) << "radius " << c.radius;
  }
}

TEST(Blur, ReadsNothingOutsideTheRectangle) {
  // two images alike inside a rectangle and different outside blur alike inside it
  Image a = fxt::Noise(16, 30, 20, 5), b = a;
  LVRECT r = {6, 4, 15, 9};
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      if (x < r.x || x >= r.x + r.width || y < r.y || y >= r.y + r.height)
        for (int k = 0; k < 3; ++k) b.at(x, y, k) = 255 - b.at(x, y, k);
  fxt::Host h("BlurRectangle");
  for (auto [hor, ver] : {std::pair{1, 1}, {1, 0}, {0, 1}}) {
    Image ra = a, rb = b;
    FRAGMENT *f = CreateRectFrg(&r, 0);
    auto setup = [&](LVSITE *s, LVTOOLINSTANCE *t) {
      Params(s, t, 80, hor, ver);
      fxt::Set(s, t, LVSP_SMOOTHEDGE, 0);
    };
    ASSERT_EQ(fxt::Run(h, "zk_gaussian_blur", ra, setup, f), 0);
    ASSERT_EQ(fxt::Run(h, "zk_gaussian_blur", rb, setup, f), 0);
    DeleteFragment(f);
    int changed = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x)
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(ra.at(x, y, k), rb.at(x, y, k)) << x << "," << y;
          changed += ra.at(x, y, k) != a.at(x, y, k);
        }
    EXPECT_GT(changed, 0);
  }
}

TEST(Blur, AStopInTheFirstRowInsertsNothing) {
  Image im = fxt::Noise(8, 40, 30, 9), before = im;
  fxt::Host h("BlurStop");
  h.host->abortAtStep = 5;
  EXPECT_EQ(fxt::Run(h, "zk_gaussian_blur", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Params(s, t, 30, 1, 1); }), 1);
  EXPECT_EQ(im, before);
  EXPECT_EQ(h.host->progressOpened, h.host->progressClosed);
}

// The run's own progress window marks -9 only for that run: the next run of the same instance
// opens it again and can be stopped; a caller's own -9 stays as it was set.
TEST(Blur, EveryRunOfAnInstanceCanBeStopped) {
  fxt::Host h("BlurTwice");
  LVSITE *s = h.s;
  ZkWA2000::WA *wa = fxt::ToWA(fxt::Noise(8, 40, 30, 9));
  LVTOOLINSTANCE *t = h.Create("zk_gaussian_blur");
  FRAGMENT *all = CreateEmptyFrg(1);
  int mode = 1;
  LVSetParameter(s, t, LVSP_INWA, 0, &wa);
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
  LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
  Params(s, t, 30, 1, 1);
  EXPECT_EQ(LVToolExecute(s, t, 0, 0, nullptr, nullptr), 0);
  int noProgress = -1;
  LVGetParameter(s, t, LVSP_NOPROGRESS, 0, &noProgress);
  EXPECT_EQ(noProgress, 0);
  h.host->abortAtStep = 5;
  const Image before = fxt::FromWA(wa);
  EXPECT_EQ(LVToolExecute(s, t, 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(fxt::FromWA(wa), before);
  EXPECT_EQ(h.host->progressOpened, h.host->progressClosed);
  fxt::Set(s, t, LVSP_NOPROGRESS, 1);  // the caller shows no progress: nothing asks to stop
  EXPECT_EQ(LVToolExecute(s, t, 0, 0, nullptr, nullptr), 0);
  LVGetParameter(s, t, LVSP_NOPROGRESS, 0, &noProgress);
  EXPECT_EQ(noProgress, 1);
  LVDeleteTool(s, t);
  DeleteFragment(all);
  wa->Release();
}

TEST(Blur, RectangleARunMayChange) {
  fxt::Host h("BlurArea");
  LVSITE *s = h.s;
  ZkWA2000::WA *wa = NewWA(8, 100, 80, nullptr), *mask = NewWA(8, 100, 80, nullptr);
  LVRECT sel = {20, 30, 10, 5};
  struct {
    bool mask;
    int flags59, hor, ver, edge, edgeFlags;
    LVRECT want;
  } table[] = {
      {false, 0, 1, 1, 0, 0, {0, 0, 100, 80}},
      {true, 0, 1, 1, 0, 0, {20, 30, 10, 5}},
      {true, 0, 1, 1, 4, 0, {16, 26, 18, 13}},
      {true, 0, 1, 0, 4, 0, {16, 30, 18, 5}},
      {true, 0, 1, 1, 4, 1, {20, 30, 10, 5}},
      {true, 1, 1, 1, 4, 0, {0, 0, 100, 80}},
  };
  for (auto &c : table) {
    LVTOOLINSTANCE *t = h.Create("zk_gaussian_blur");
    FRAGMENT *f = CreateRectFrg(&sel, 0);
    LVSetParameter(s, t, LVSP_INWA, 0, &wa);
    if (c.mask) LVSetParameter(s, t, LVSP_INMASKWA, 0, &mask);
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &f);
    Params(s, t, 250, c.hor, c.ver);
    fxt::Set(s, t, 59, c.flags59);
    fxt::Set(s, t, LVSP_SMOOTHEDGE, c.edge);
    fxt::Set(s, t, LVSP_OUTFLAGS, c.edgeFlags);
    LVRECT got = {};
    EXPECT_EQ(LVGetParameter(s, t, 57, 0, &got), 0);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
    LVDeleteTool(s, t);
    DeleteFragment(f);
  }
  // a radius beyond the image grows the rectangle beyond it too (before the selection cut)
  LVTOOLINSTANCE *t = h.Create("zk_gaussian_blur");
  FRAGMENT *inv = CreateEmptyFrg(1);
  LVSetParameter(s, t, LVSP_INWA, 0, &wa);
  LVSetParameter(s, t, LVSP_INMASKWA, 0, &mask);
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &inv);
  Params(s, t, 25, 1, 1);
  LVRECT got = {};
  EXPECT_EQ(LVGetParameter(s, t, 57, 0, &got), 0);
  EXPECT_EQ(got.x, -2);
  EXPECT_EQ(got.width, 104);
  LVDeleteTool(s, t);
  DeleteFragment(inv);
  wa->Release();
  mask->Release();
}

TEST(Blur, SettingsReadAndWritten) {
  fxt::Host h("BlurSettings");
  h.host->profile["Blur_IIR/radius"] = "2500";
  h.host->profile["Blur_IIR/hor"] = "0";
  h.host->profile["Blur_IIR/ver"] = "0";
  LVTOOLINSTANCE *t = h.Create("zk_gaussian_blur");
  int radius = 0, hor = 0, ver = 0;
  LVGetParameter(h.s, t, 2, 0, &radius);
  LVGetParameter(h.s, t, 0, 0, &hor);
  LVGetParameter(h.s, t, 1, 0, &ver);
  EXPECT_EQ(radius, 2500);
  EXPECT_EQ(hor, 1);
  EXPECT_EQ(ver, 1);
  fxt::Set(h.s, t, 0, 0);
  LVDeleteTool(h.s, t);
  EXPECT_EQ(h.host->profile["Blur_IIR/radius"], "2500");
  EXPECT_EQ(h.host->profile["Blur_IIR/hor"], "0");
  EXPECT_EQ(h.host->profile["Blur_IIR/ver"], "1");
}

}  // namespace

namespace {

TEST(Blur, PaneCleansTheRadiusText) {
  fxt::Host h("BlurPane");
  fxt::Pane p(h, "zk_gaussian_blur");
  ASSERT_NE(p.window, nullptr);
  EXPECT_EQ(p.Text(1000), "1.0");
  struct {
    const char *typed, *shown;
    int radius;
  } table[] = {{"12.34", "12.3", 123}, {"1a5", "15", 150}, {"", "0.0", 0}, {"-7.5", "7.5", 75},
               {"250", "250", 2500}, {"3.", "3.", 30}, {"00", "0.0", 0}, {"1.2.3", "1.2", 12}};
  for (auto &c : table) {
    p.Type(1000, c.typed);
    EXPECT_EQ(p.Text(1000), c.shown) << c.typed;
    int radius = -1;
    LVGetParameter(h.s, p.tool, 2, 0, &radius);
    EXPECT_EQ(radius, c.radius) << c.typed;
  }
  // the spin shows its maximum for a radius beyond it
  p.Type(1000, "250");
  EXPECT_EQ(LOWORD(SendMessageA(p.Item(1003), UDM_GETPOS, 0, 0)), 1000);
  // the two boxes: clearing one disables the other
  SendMessageA(p.Item(1001), BM_SETCHECK, BST_UNCHECKED, 0);
  p.Command(1001, BN_CLICKED);
  EXPECT_FALSE(IsWindowEnabled(p.Item(1002)));
  int hor = 1;
  LVGetParameter(h.s, p.tool, 0, 0, &hor);
  EXPECT_EQ(hor, 0);
  SendMessageA(p.Item(1001), BM_SETCHECK, BST_CHECKED, 0);
  p.Command(1001, BN_CLICKED);
  EXPECT_TRUE(IsWindowEnabled(p.Item(1002)));
}

// Keys typed over the selected old value: a dropped character leaves the caret where the
// typing goes on, so the field and the radius are what was typed less what the field drops; a
// size beyond "(0..100)" is taken as typed; a zero typed first stays in front of what follows.
TEST(Blur, PaneTypingKeepsTheCaret) {
  fxt::Host h("BlurPaneKeys");
  fxt::Pane p(h, "zk_gaussian_blur");
  ASSERT_NE(p.window, nullptr);
  struct {
    const char *keys, *shown;
    int radius;
  } table[] = {{"9999", "9999", 99990}, {"100.5", "100.5", 1005}, {"-5", "5", 50},      {"abc", "0.0", 0},
               {"a7", "7", 70},         {"1a5", "15", 150},       {"12.34", "12.3", 123}, {"100", "100", 1000},
               {"0", "0.0", 0},         {"05", "05", 50},         {"0.5", "0.5", 5},     {"0.0", "0.0", 0},
               {"00.7", "0.7", 7},      {"-0.5", "0.5", 5}};
  for (auto &c : table) {
    p.Keys(1000, c.keys);
    EXPECT_EQ(p.Text(1000), c.shown) << c.keys;
    int radius = -1;
    LVGetParameter(h.s, p.tool, 2, 0, &radius);
    EXPECT_EQ(radius, c.radius) << c.keys;
  }
  // a "-" typed in front of the value is dropped with the caret left in front
  p.Keys(1000, "3.5");
  SendMessageA(p.Item(1000), EM_SETSEL, 0, 0);
  LvDriverType("-2");
  LvDriverPump(nullptr);
  EXPECT_EQ(p.Text(1000), "23.5");
}

TEST(Blur, ProgressTotals) {
  // a vertical run shows its own progress over w + 2h steps (twice that with the mask plane)
  fxt::Host h("BlurProgress");
  struct Seen {
    int total = 0, last = 0;
  };
  static Seen seen;
  h.host->tables[LVIF_I][1] = reinterpret_cast<void *>(+[](LVHOSTINTERFACE *, INT_PTR, int pos, int total) {
    seen.total = total, seen.last = pos;
    return 0;
  });
  Image im = fxt::Noise(8, 100, 80, 2);
  ASSERT_EQ(fxt::Run(h, "zk_gaussian_blur", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Params(s, t, 30, 0, 1); }), 0);
  EXPECT_EQ(seen.total, 100 + 2 * 80);
  // polled every step of total / 100 + 1
  EXPECT_EQ(seen.last, (100 + 2 * 80) / 3 * 3);
}

}  // namespace
