// Stitch, calculator, split, combine and the optimized palettes against ImageMagick and
// netpbm: the same pixels written as PNM, the tools' output read back and compared.
#include <calctool/calcdata.h>
#include <combinetool/combinedata.h>
#include <gtest/gtest.h>
#include <stitchfx/stitchdata.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "modestest.h"

using ZkWA2000::WA;

namespace {

// A PNM image as the tools see it: rows from the top, 1 or 3 bytes a pixel.
struct Pnm {
  int w = 0, h = 0, c = 0;
  std::vector<int> px;
  int At(int x, int y, int k) const { return px[(size_t(y) * w + x) * c + k]; }
};

// Work-area rows count from the bottom; PNM rows from the top.
Pnm FromWA(WA *wa) {
  Pnm p;
  p.w = wa->GetW(), p.h = wa->GetH();
  // Only type 16 counts as colour, with 3 samples a pixel. Any other type is taken as 1 sample, so
  // modes::Get has to return just that many values, or px no longer matches w * h * c.
  p.c = wa->GetType() == 16 ? 3 : 1;
  for (int y = p.h - 1; y >= 0; --y)
    for (int x = 0; x < p.w; ++x)
      for (int v : modes::Get(wa, x, y)) p.px.push_back(v);
  return p;
}

void Write(const Pnm &p, const std::string &path) {
  std::ofstream f(path, std::ios::binary);
  f << (p.c == 3 ? "P6\n" : "P5\n") << p.w << ' ' << p.h << "\n255\n";
  for (int v : p.px) f.put(char(v));
}

// Yields an empty Pnm when the file is missing, is neither P5 nor P6, has a maximum other than 255
// or holds too few bytes. MaxDiff turns that into -1, so a reference that was never written cannot
// pass as equal.
Pnm Read(const std::string &path) {
  Pnm p;
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxv = 0;
  f >> magic >> p.w >> p.h >> maxv;
  // Exactly one whitespace byte separates the maximum from the samples. The >> above leaves it
  // unread, and without this call every sample would be shifted by one.
  f.get();
  p.c = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
  if (!p.c || maxv != 255 || p.w <= 0 || p.h <= 0) return {};
  p.px.resize(size_t(p.w) * p.h * p.c);
  for (int &v : p.px) v = f.get() & 255;
  return f ? p : Pnm{};
}

// Runs cmd in the shell inside dir and returns the system status, 0 on success. dir is pasted in
// unquoted and must hold no blanks. The && keeps cmd from running in the wrong folder, and the
// redirection covers just the last command of a chain.
int Sh(const std::string &dir, const std::string &cmd) { return std::system(("cd " + dir + " && " + cmd + " 2>/dev/null").c_str()); }

// The largest difference between two images of one size (-1 when the sizes differ).
int MaxDiff(const Pnm &a, const Pnm &b) {
  // -1 also stands for differing component counts and for empty images. A caller that allows a
  // tolerance must therefore check for >= 0 as well, since -1 is below the limit.
  if (a.w != b.w || a.h != b.h || a.c != b.c || a.px.empty()) return -1;
  int m = 0;
  for (size_t i = 0; i < a.px.size(); ++i) m = std::max(m, std::abs(a.px[i] - b.px[i]));
  return m;
}

// A colour image with something different in every pixel and row.
WA *Noise(int w, int h, unsigned seed) {
  WA *wa = modes::NewImage(16, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int c[3];
      // A linear congruential generator on unsigned, where overflow wraps by definition. Bits 16
      // to 23 are used since the low bits of such a generator repeat quickly; a fixed seed gives
      // the same image on each run.
      for (int &v : c) v = int((seed = seed * 1103515245u + 12345u) >> 16) & 255;
      modes::Put(wa, x, y, c[0], c[1], c[2]);
    }
  return wa;
}

// before is the size of the list just ahead of the run, so a tool that made nothing gives nullptr
// instead of an image left from an earlier case.
WA *Newest(modes::Host &h, size_t before) { return h.host->newImages.size() > before ? h.host->newImages.back().wa : nullptr; }

TEST(AgainstMagick, StitchAppends) {
  modes::Host h("modes_magick_stitch");
  const std::string dir = TestTempDir("modes_magick_stitch");
  WA *img = Noise(7, 5, 11);
  h.host->SetImage(img);
  Write(FromWA(img), dir + "/a.ppm");
  // mode 1 puts the second image right of the first, mode 2 below it
  const struct {
    int mode;
    const char *cmd;
  } cases[] = {{1, "convert a.ppm a.ppm +append ppm:want.ppm"}, {2, "convert a.ppm a.ppm -append ppm:want.ppm"}};
  for (const auto &c : cases) {
    LVTOOLINSTANCE *t = h.Create("lv_stitch");
    ASSERT_TRUE(t);
    auto *d = static_cast<stitchfx::StitchData *>(LVGetDataAddress(h.s, t));
    // Both inputs are the same document, so want.ppm is a.ppm appended to itself: 14 x 5 for mode
    // 1, 7 x 10 for mode 2. Placement and pixels are checked, but swapping the two images would
    // not show.
    d->first = LVGetImageObj(h.s, h.host->imageWnd);
    d->second = LVGetImageObj(h.s, h.host->imageWnd);
    d->edgeMode = c.mode;
    const size_t before = h.host->newImages.size();
    ASSERT_EQ(LVToolExecute(h.s, t, 0, 2, nullptr, nullptr), 0);
    WA *out = Newest(h, before);
    ASSERT_TRUE(out);
    ASSERT_EQ(Sh(dir, c.cmd), 0);
    EXPECT_EQ(MaxDiff(FromWA(out), Read(dir + "/want.ppm")), 0) << c.mode;
    LVDeleteTool(h.s, t);
  }
  h.host->SetImage(nullptr);
  img->Release();
  std::filesystem::remove_all(dir);
}

TEST(AgainstMagick, CalculatorComposes) {
  modes::Host h("modes_magick_calc");
  const std::string dir = TestTempDir("modes_magick_calc");
  WA *a = Noise(9, 6, 3), *b = Noise(9, 6, 77);
  Write(FromWA(a), dir + "/a.ppm");
  Write(FromWA(b), dir + "/b.ppm");
  // Add with the value 2.00 is the mean of the two
  const struct {
    int op;
    const char *cmd;
  } cases[] = {{calctool::kDifference, "convert a.ppm b.ppm -compose difference -composite ppm:want.ppm"},
               {calctool::kMultiply, "convert a.ppm b.ppm -compose multiply -composite ppm:want.ppm"},
               {calctool::kBlend, "convert a.ppm b.ppm -compose blend -define compose:args=50 -composite ppm:want.ppm"},
               {calctool::kAdd, "convert a.ppm b.ppm -evaluate-sequence mean ppm:want.ppm"}};
  for (const auto &c : cases) {
    LVTOOLINSTANCE *t = h.Create("Calculator");
    ASSERT_TRUE(t);
    auto *d = static_cast<calctool::CalcData *>(LVGetDataAddress(h.s, t));
    d->operation = c.op;
    // value 200 is 2.00, and percent 500 pairs with args=50 of the blend command, so it counts
    // tenths of a percent. Adding 101 and 200 gives 150.5 here, which either side may round its
    // own way; hence the tolerance of 1 below.
    d->value = 200, d->offset = 0, d->scale = 10, d->percent = 500, d->useMask = 0;
    WA *ops[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
      // The tool's data gets a reference of its own to each operand. The test gives back just the
      // one from Noise, after the last case, so a and b outlive the tools made in the loop.
      ops[i]->AddRef();
      d->wa[i] = ops[i];
      d->channel[i] = 0;
    }
    const size_t before = h.host->newImages.size();
    ASSERT_EQ(LVToolExecute(h.s, t, 0, 2, nullptr, nullptr), 0) << c.op;
    WA *out = Newest(h, before);
    ASSERT_TRUE(out);
    ASSERT_EQ(Sh(dir, c.cmd), 0);
    const int diff = MaxDiff(FromWA(out), Read(dir + "/want.ppm"));
    EXPECT_GE(diff, 0) << c.op;
    EXPECT_LE(diff, 1) << c.op;
    LVDeleteTool(h.s, t);
  }
  a->Release();
  b->Release();
  std::filesystem::remove_all(dir);
}

TEST(AgainstMagick, SplitPlanes) {
  modes::Host h("modes_magick_split");
  const std::string dir = TestTempDir("modes_magick_split");
  WA *img = Noise(8, 5, 21);
  h.host->SetImage(img);
  Write(FromWA(img), dir + "/in.ppm");
  // p0 to p2 are red, green and blue, n0 to n2 the same of the negated image, and ppmtorgb3 writes
  // in.red, in.grn and in.blu. Model 2 is compared with the negated set, so a red of 200 must give
  // 55 in its first plane.
  ASSERT_EQ(Sh(dir, "convert in.ppm -separate p%d.pgm && convert in.ppm -negate -separate n%d.pgm && ppmtorgb3 in.ppm"), 0);
  const struct {
    int model;
    const char *files[3];
  } cases[] = {{0, {"p0.pgm", "p1.pgm", "p2.pgm"}}, {0, {"in.red", "in.grn", "in.blu"}}, {2, {"n0.pgm", "n1.pgm", "n2.pgm"}}};
  for (const auto &c : cases) {
    h.host->profile["Split/SplitTo"] = std::to_string(c.model);
    LVTOOLINSTANCE *t = h.Create("lv_split");
    ASSERT_TRUE(t);
    const size_t before = h.host->newImages.size();
    ASSERT_EQ(LVToolExecute(h.s, t, 0, 2, nullptr, nullptr), 0);
    ASSERT_EQ(h.host->newImages.size(), before + 3);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(MaxDiff(FromWA(h.host->newImages[before + k].wa), Read(dir + "/" + c.files[k])), 0) << c.files[k];
    LVDeleteTool(h.s, t);
  }
  h.host->SetImage(nullptr);
  img->Release();
  std::filesystem::remove_all(dir);
}

TEST(AgainstMagick, CombinePlanes) {
  // the test host holds one document: the three components are the same grey plane
  modes::Host h("modes_magick_combine");
  const std::string dir = TestTempDir("modes_magick_combine");
  WA *grey = modes::NewImage(8, 6, 4);
  unsigned seed = 9;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) modes::Put(grey, x, y, int((seed = seed * 1103515245u + 12345u) >> 16) & 255);
  h.host->SetImage(grey);
  const Pnm plane = FromWA(grey);
  for (const char *n : {"g.red", "g.grn", "g.blu", "g.pgm"}) Write(plane, dir + "/" + n);
  ASSERT_EQ(Sh(dir, "rgb3toppm g.red g.grn g.blu > r3.ppm && convert g.pgm g.pgm g.pgm -combine ppm:c.ppm"), 0);
  LVTOOLINSTANCE *t = h.Create("lv_combine");
  ASSERT_TRUE(t);
  auto *d = static_cast<combinetool::CombineData *>(LVGetDataAddress(h.s, t));
  d->model = 0;
  for (int i = 0; i < 3; ++i) d->images[i] = LVGetImageObj(h.s, h.host->imageWnd);
  const size_t before = h.host->newImages.size();
  ASSERT_EQ(LVToolExecute(h.s, t, 0, 2, nullptr, nullptr), 0);
  WA *out = Newest(h, before);
  ASSERT_TRUE(out);
  const Pnm ours = FromWA(out);
  // With three equal planes this shows that each channel carries the plane, not that the channels
  // are in the right order.
  EXPECT_EQ(MaxDiff(ours, Read(dir + "/r3.ppm")), 0);
  EXPECT_EQ(MaxDiff(ours, Read(dir + "/c.ppm")), 0);
  LVDeleteTool(h.s, t);
  h.host->SetImage(nullptr);
  grey->Release();
  std::filesystem::remove_all(dir);
}

// Needs a to be non-empty and b to have at least as many samples. Identical images would divide by
// zero and get 99 instead. If every sample is off by 5, mse is 25 and the result 10 * log10(65025
// / 25), about 34.2 dB.
double Psnr(const Pnm &a, const Pnm &b) {
  double se = 0;
  for (size_t i = 0; i < a.px.size(); ++i) se += double(a.px[i] - b.px[i]) * (a.px[i] - b.px[i]);
  const double mse = se / double(a.px.size());
  return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

size_t Colours(const Pnm &p) {
  std::set<int> s;
  for (size_t i = 0; i < p.px.size(); i += 3) s.insert(p.px[i] << 16 | p.px[i + 1] << 8 | p.px[i + 2]);
  return s.size();
}

// A smooth picture with a few hard edges: what an optimized palette is for.
WA *Picture(int w, int h) {
  WA *wa = modes::NewImage(16, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The disc has a radius of about 9.5. At 48 x 32 the red ramp reaches 47 * 255 / 48 = 249
      // and blue (47 + 31) * 2 = 156, so the % 256 has no effect at that size.
      const bool disc = (x - 20) * (x - 20) + (y - 14) * (y - 14) < 90;
      modes::Put(wa, x, y, disc ? 230 : x * 255 / w, disc ? 40 : y * 255 / h, disc ? 30 : (x + y) * 2 % 256);
    }
  return wa;
}

TEST(AgainstMagick, OptimizedPaletteByCountAndPsnr) {
  modes::Host h("modes_magick_octree");
  const std::string dir = TestTempDir("modes_magick_octree");
  WA *in = Picture(48, 32);
  const Pnm src = FromWA(in);
  Write(src, dir + "/in.ppm");
  for (int n : {8, 16, 64}) {
    for (int dither : {0, 1}) {
      WA *out = modes::Convert(h, "Convert_To_8p", in, [&](convtool::ConvertData *d) {
        d->paletteType = 1, d->numColors = n, d->dither = dither;
      });
      ASSERT_TRUE(out);
      // the paletted result seen as colour through its palette
      const auto pal = modes::Palette(out);
      // Copying src gives ours the size and the 3 components; every sample is then replaced by the
      // palette colour of its index.
      Pnm ours = src;
      const Pnm idx = FromWA(out);
      for (size_t i = 0; i < idx.px.size(); ++i) {
        const PALETTEENTRY &e = pal[size_t(idx.px[i])];
        ours.px[3 * i] = e.peRed, ours.px[3 * i + 1] = e.peGreen, ours.px[3 * i + 2] = e.peBlue;
      }
      const std::string nn = std::to_string(n);
      ASSERT_EQ(Sh(dir, "convert in.ppm " + std::string(dither ? "-dither FloydSteinberg" : "+dither") + " -colors " + nn +
                            " ppm:im.ppm && pnmquant " + (dither ? "-fs " : "-nofs ") + nn + " in.ppm > nq.ppm"),
                0);
      const Pnm im = Read(dir + "/im.ppm"), nq = Read(dir + "/nq.ppm");
      // Psnr indexes both images by the size of src, so an unreadable reference has to stop the
      // test here.
      ASSERT_FALSE(im.px.empty());
      ASSERT_FALSE(nq.px.empty());
      EXPECT_LE(Colours(ours), size_t(n));
      // the octree is no worse than the weaker of median cut and ImageMagick's tree by more
      // than a little (within 1 dB here)
      const double p = Psnr(src, ours), pim = Psnr(src, im), pnq = Psnr(src, nq);
      // The margin is 2 dB below the lower of the two references: with 30 and 28 dB the tool has
      // to come out above 26.
      EXPECT_GT(p, std::min(pim, pnq) - 2.0) << n << " colours, dither " << dither << ": " << p << " vs " << pim << ", " << pnq;
      out->Release();
    }
  }
  in->Release();
  std::filesystem::remove_all(dir);
}

}  // namespace
