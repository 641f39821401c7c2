// The invert filter's output written back under a feathered elliptical selection, with
// editable and protected transparency, exactly against the numpy model.
#include <gtest/gtest.h>
#include <smoothedge.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "rig.h"
#include "testhost.h"
#include "writeback.h"

using namespace filterhost;
using ZkWA2000::WA;

namespace {

// Samples go out row by row from y = 0, channels interleaved, each widened to two bytes whatever
// the work area's type. The loop that reads the .want files back relies on this same order and
// width.
void Write(const std::string &path, WA *wa) {
  std::ofstream f(path, std::ios::binary);
  const int ch = wa->GetType() == 16 || wa->GetType() == 64 ? 3 : 1;
  for (int y = 0; y < wa->GetH(); ++y)
    for (int x = 0; x < wa->GetW(); ++x)
      for (int c = 0; c < ch; ++c) {
        const uint16_t v = uint16_t(fht::Sample(wa, x, y, c));
        f.write(reinterpret_cast<const char *>(&v), 2);
      }
}

}  // namespace

TEST(WriteBack, FeatheredInvertAgainstNumpy) {
  struct Case {
    int type, w, h, filterCase;
  } cases[] = {{8, 61, 47, 2}, {16, 130, 70, 2}, {32, 40, 33, 2}, {64, 35, 140, 2}, {8, 50, 30, 5}, {16, 44, 52, 7}};
  const std::string dir = TestTempDir("FhWriteBack");
  std::vector<WA *> outs, alphas;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    fht::Rig rig;
    // For the 16-bit types v * 257 puts v in both bytes, and adding y makes the two bytes differ
    // in most rows, so a swapped or dropped byte shows up in the comparison.
    WA *image = fht::MakeWA(c.type, c.w, c.h, [&](int x, int y, int k) {
      const int v = (x * 29 + y * 83 + k * 41 + int(i) * 5) % 256;
      return c.type == 32 || c.type == 64 ? v * 257 + y : v;
    });
    const bool alpha = c.filterCase >= 4;
    WA *transparency = alpha ? fht::MakeWA(8, c.w, c.h, [](int x, int y, int) { return (x * 5 + y) % 256; }) : nullptr;
    // For the 61 by 47 case this gives 8, 7, 40, 31. The ellipse stays clear of the image's
    // borders, so untouched pixels are compared too.
    LVRECT b = {c.w / 7, c.h / 6, c.w * 2 / 3, c.h * 2 / 3};
    FRAGMENT *ellipse = CreateEllipticFrg(&b, 0);
    SetSmoothEdge(ellipse, 50, 0, nullptr);
    FRAGMENT *smooth = GetSmoothMask(ellipse);
    LVRECT m = {};
    // The bounds are taken while smooth still exists. The mask work area is fetched from it next
    // and outlives it until its own Release below.
    ASSERT_TRUE(smooth && GetFragmentBoundRect(smooth, &m));
    WA *mask = GetMaskWA(smooth);
    DeleteFragment(smooth);
    // Builds the store's type bits: 1 for 16-bit samples, 4 for colour, 2 for a transparency
    // channel. Only filter case 5 gets the channel, so type 8 with case 5 gives 2, while type 16
    // with case 7 stays 4 and its transparency cannot be written.
    const int storeType = (c.type == 8 ? 0 : c.type == 16 ? 4 : c.type == 32 ? 1 : 5) | (c.filterCase == 5 ? 2 : 0);
    ImageTileStore store(storeType, c.w, c.h);
    Sources s;
    s.layer = {0, 0, c.w, c.h};
    s.image = image;
    s.transparency = transparency;
    s.store = &store;
    s.mask = mask;
    s.maskRect = {m.x, m.y, m.x + m.width, m.y + m.height};
    ASSERT_TRUE(rig.inst.BindSources(s));
    ASSERT_EQ(rig.inst.Run(nullptr, rig.Id("Invert"), 2, c.filterCase, nullptr), 0);
    const std::string base = dir + "/" + std::to_string(10 + i);
    // Must come before WriteStoreIntoLayer, which blends into image in place: the model needs the
    // old samples.
    Write(base + ".in", image);
    {
      std::ofstream e(base + ".edge", std::ios::binary);
      // Dumps one edge byte a pixel for the whole image, through the same calls the writer uses. 0
      // means fully selected and 255 not selected.
      SmoothedEdgeAccess *a = InitAccessToSmoothedEdge(ellipse, nullptr);
      std::vector<unsigned char> row(size_t(c.w));
      for (int y = 0; y < c.h; ++y) {
        GetSmoothedEdgeRow(row.data(), y, 0, c.w, a);
        e.write(reinterpret_cast<const char *>(row.data()), c.w);
      }
      FreeAccessToSmoothedEdge(a);
    }
    const Box region = Intersect(rig.inst.changed, s.maskRect);
    std::ofstream(base + ".meta") << c.type << " " << c.w << " " << c.h << " " << region.x0 << " " << region.y0 << " "
                                  << region.x1 << " " << region.y1;
    // A second copy from the same formula, because transparency itself is handed to the writer in
    // case 5.
    WA *before = alpha ? fht::MakeWA(8, c.w, c.h, [](int x, int y, int) { return (x * 5 + y) % 256; }) : nullptr;
    WriteBackArgs a;
    a.store = &store;
    a.out = region;
    a.image = image;
    // The invert copies planes beyond the colour ones, so old and new transparency are equal, and
    // (t * (255 - w) + t * w) / 255 gives t again for every weight w.
    a.alpha = c.filterCase == 5 ? transparency : nullptr;
    a.layer = s.layer;
    a.selection = ellipse;
    WriteStoreIntoLayer(a);
    // the transparency is written back unchanged by the invert: the same after the blend
    if (transparency) {
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) ASSERT_EQ(fht::Sample(transparency, x, y, 0), fht::Sample(before, x, y, 0));
      before->Release();
      transparency->Release();
    }
    mask->Release();
    DeleteFragment(ellipse);
    // The reference is kept for the comparison after the model has run, and released there.
    outs.push_back(image);
  }
  ASSERT_EQ(fht::Python("invert_model.py", dir), 0);
  for (size_t i = 0; i < outs.size(); ++i) {
    std::ifstream f(dir + "/" + std::to_string(10 + i) + ".want", std::ios::binary);
    WA *out = outs[i];
    const int ch = out->GetType() == 16 || out->GetType() == 64 ? 3 : 1;
    int wrong = 0;
    for (int y = 0; y < out->GetH(); ++y)
      for (int x = 0; x < out->GetW(); ++x)
        for (int c = 0; c < ch; ++c) {
          uint16_t v = 0;
          f.read(reinterpret_cast<char *>(&v), 2);
          // The counter rises only on a mismatch, and at most five are reported for each case. v
          // restarts at 0 for every sample, so a missing .want file compares as zeros.
          if (fht::Sample(out, x, y, c) != v && wrong++ < 5)
            ADD_FAILURE() << "case " << i << " at " << x << "," << y << "," << c << ": " << fht::Sample(out, x, y, c)
                          << " want " << v;
        }
    out->Release();
  }
  std::filesystem::remove_all(dir);
}

TEST(WriteBack, BlendOfOneSample) {
  // weight 128 mixes 200 (new) over 100 (old) into 150
  EXPECT_EQ(Blend(200, 100, 128), 150u);
  EXPECT_EQ(Blend(200, 100, 0), 100u);
  EXPECT_EQ(Blend(200, 100, 255), 200u);
  // 65535 is 257 * 255, so weight 128 gives exactly 257 * 128 = 32896.
  EXPECT_EQ(Blend(65535, 0, 128), 32896u);
}
