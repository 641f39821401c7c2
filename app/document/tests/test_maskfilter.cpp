// Mask window filters (minimum and maximum against scipy.ndimage), the converting copy and
// small helpers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fraglib.h>

#include "maskfilter.h"

using ZkWA2000::WA;

namespace {

// Prefers the system interpreter when it is executable; otherwise the shell looks python3 up on
// the PATH.
const char *MfPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }
// Takes the folder from the running program's own path, so the script is found whatever the
// current directory is. readlink adds no terminator, hence the explicit length; if it fails, the
// result is an empty string.
std::string MfProgramFolder() {
  char buf[4096] = {};
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}

// Fills a type 8 work area from w * h bytes, row by row through the accessor, so v needs no row
// padding. The caller releases the result.
WA *Grey(int w, int h, const std::vector<BYTE> &v) {
  WA *wa = NewWA(8, w, h, nullptr);
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
  for (int y = 0; y < h; ++y) std::copy_n(&v[size_t(y * w)], w, acc->GetWriteRow(y));
  return wa;
}

// The reverse of Grey: the rows joined without padding, so pixel (x, y) is at index y * width + x.
std::vector<BYTE> Rows(WA *wa) {
  std::vector<BYTE> v;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = wa->GetReadAccess();
  for (int y = 0; y < wa->GetH(); ++y) v.insert(v.end(), acc->GetReadRow(y), acc->GetReadRow(y) + wa->GetW());
  return v;
}

// A progress callback whose user pointer is a countdown of calls. It returns 0, meaning stop, once
// the count reaches zero: a budget of 1 stops at the first call, a budget of 3 at the third.
int Stopper(void *user, int) { return --*static_cast<int *>(user) > 0; }

}  // namespace

// The image goes to pixel_ref.py through a temporary file, and the script's answer is compared
// byte for byte with both filters, border pixels included.
TEST(MaskFilters, MinMaxAgainstScipy) {
  if (std::system((std::string(MfPython()) + " -c 'import scipy.ndimage' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3-scipy is not installed";
  const int w = 37, h = 23;
  std::mt19937 rng(5);
  std::vector<BYTE> img(size_t(w * h));
  // About three pixels in four are bright (200 to 255) and the rest take any value, so windows mix
  // both. The fixed seed repeats the same image on each run.
  for (auto &b : img) b = BYTE(rng() % 4 ? 200 + rng() % 56 : rng() % 256);
  for (int r : {1, 2, 4}) {
    char name[] = "/tmp/lvmaskfXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // The input file starts with width and height as two 32-bit integers, 8 bytes, followed by the
    // pixels.
    int32_t head[2] = {w, h};
    ASSERT_EQ(write(fd, head, 8), 8);
    ASSERT_EQ(write(fd, img.data(), img.size()), ssize_t(img.size()));
    close(fd);
    std::string out = std::string(name) + ".out";
    std::string cmd = std::string(MfPython()) + " " + MfProgramFolder() + "/pixel_ref.py minmax " + std::to_string(r) + " " +
                      name + " " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    unlink(name);
    // The script writes all the minima, then all the maxima: 2 * 37 * 23 = 1702 bytes.
    std::vector<BYTE> ref(img.size() * 2);
    FILE *f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(ref.data(), 1, ref.size(), f), ref.size());
    std::fclose(f);
    unlink(out.c_str());
    // The filter works in place, so each kernel needs its own copy of the image.
    WA *mn = Grey(w, h, img), *mx = Grey(w, h, img);
    int rows = 0;
    EXPECT_EQ(ApplyWindowFilter(mn, r, MinKernel, nullptr, nullptr, &rows), 1);
    EXPECT_EQ(ApplyWindowFilter(mx, r, MaxKernel, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Rows(mn), std::vector<BYTE>(ref.begin(), ref.begin() + long(img.size()))) << r;
    EXPECT_EQ(Rows(mx), std::vector<BYTE>(ref.begin() + long(img.size()), ref.end())) << r;
    EXPECT_EQ(rows, h);
    mn->Release();
    mx->Release();
  }
}

TEST(MaskFilters, MedianClosingAndRefusals) {
  // The 4th smallest of nine: a lone 255 in zeros vanishes, a block of five of 9 keeps 9.
  std::vector<BYTE> v(25, 0);
  // Index 12 is the centre of the 5 by 5 image. Any window holding it has at least eight zeros, so
  // the 4th smallest is 0.
  v[12] = 255;
  WA *m = Grey(5, 5, v);
  EXPECT_EQ(ApplyWindowFilter(m, 1, MedianKernel, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(Rows(m), std::vector<BYTE>(25, 0));
  m->Release();
  std::vector<BYTE> three = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  WA *t = Grey(3, 3, three);
  ApplyWindowFilter(t, 1, MedianKernel, nullptr, nullptr, nullptr);
  EXPECT_EQ(Rows(t)[4], 4);  // the 4th of 1..9
  t->Release();

  // Refusals return 0: here a type 16 work area, below a radius of 0 and a missing kernel.
  WA *colour = NewWA(16, 4, 4, nullptr);
  EXPECT_EQ(ApplyWindowFilter(colour, 1, MaxKernel, nullptr, nullptr, nullptr), 0);
  colour->Release();
  WA *g = Grey(5, 5, std::vector<BYTE>(25, 9));
  EXPECT_EQ(ApplyWindowFilter(g, 0, MaxKernel, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ApplyWindowFilter(g, 1, nullptr, nullptr, nullptr, nullptr), 0);
  // The border band darkens under a minimum (outside counts as 0).
  ApplyWindowFilter(g, 1, MinKernel, nullptr, nullptr, nullptr);
  std::vector<BYTE> got = Rows(g);
  EXPECT_EQ(got[0], 0);
  // The centre's 3 by 3 window lies wholly inside the image, so it sees only nines.
  EXPECT_EQ(got[12], 9);
  g->Release();

  // Stopped after the first call: rows done filtered, the rest unchanged.
  std::vector<BYTE> ones(64, 7);
  ones[0] = 0;
  WA *s = Grey(8, 8, ones);
  int budget = 1, rows = 0;
  EXPECT_EQ(ApplyWindowFilter(s, 1, MinKernel, Stopper, &budget, &rows), 0);
  got = Rows(s);
  EXPECT_EQ(got[1], 0);  // row 0 done: its pixel 1 sees the 0
  // Pixel (1, 1) touches the 0 at the corner, so filtering row 1 would have made it 0.
  EXPECT_EQ(got[9], 7);  // row 1 not reached
  // On the bottom row the zeros counted outside would also have shown, had it been filtered.
  EXPECT_EQ(got[8 * 7 + 4], 7);  // row 7 untouched
  s->Release();

  // Closing fills a one-pixel hole and keeps the rest.
  std::vector<BYTE> hole(81, 200);
  // Index 40 is the centre of the 9 by 9 image.
  hole[40] = 0;
  WA *c = Grey(9, 9, hole);
  EXPECT_EQ(ApplyClosingFilter(c, 1, BinaryDilateKernel, 1, BinaryErodeKernel, nullptr, nullptr, nullptr), 1);
  got = Rows(c);
  EXPECT_EQ(got[40], 255);
  EXPECT_EQ(got[10], 255);  // binary: what is kept takes the dilated value
  EXPECT_EQ(got[0], 0);     // outside counts as 0: the border band is eaten
  // A second radius smaller than the first is refused; the calls that succeed in these tests have
  // it equal or one larger.
  EXPECT_EQ(ApplyClosingFilter(c, 2, BinaryDilateKernel, 1, BinaryErodeKernel, nullptr, nullptr, nullptr), 0);
  c->Release();
}

// Border's closing over a selection's mask, made with a margin of the dilation's radius: a
// rectangle comes back as it was (an odd width's erosion, one wider, takes one pixel off
// each side), and so does a filled circle.
TEST(MaskFilters, ClosingKeepsConvexShapes) {
  // a is the dilation's radius, b the erosion's, and shrink = b - a is what each side loses. For 2
  // and 3 the width is 24: a middle row set at 2..21 grows to 0..23, and the erosion leaves 3..20.
  struct {
    int a, b, shrink;
  } cases[] = {{5, 5, 0}, {2, 3, 1}, {1, 1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "radii " << c.a << ", " << c.b);
    const int w = 20 + 2 * c.a, h = 12 + 2 * c.a;
    std::vector<BYTE> v(size_t(w * h), 0);
    for (int y = c.a; y < h - c.a; ++y)
      for (int x = c.a; x < w - c.a; ++x) v[size_t(y * w + x)] = 255;
    WA *m = Grey(w, h, v);
    ASSERT_EQ(ApplyClosingFilter(m, c.a, BinaryDilateKernel, c.b, BinaryErodeKernel, nullptr, nullptr, nullptr), 1);
    std::vector<BYTE> want(size_t(w * h), 0);
    for (int y = c.a + c.shrink; y < h - c.a - c.shrink; ++y)
      for (int x = c.a + c.shrink; x < w - c.a - c.shrink; ++x) want[size_t(y * w + x)] = 255;
    EXPECT_EQ(Rows(m), want);
    m->Release();
  }
  // n = 27 puts the centre at 13. The circle spans 4..22, so dilating by 4 reaches 0..26 and just
  // fits.
  const int r = 9, a = 4, n = 2 * (r + a) + 1;
  std::vector<BYTE> disc(size_t(n * n), 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if ((x - n / 2) * (x - n / 2) + (y - n / 2) * (y - n / 2) <= r * r) disc[size_t(y * n + x)] = 255;
  WA *m = Grey(n, n, disc);
  ASSERT_EQ(ApplyClosingFilter(m, a, BinaryDilateKernel, a, BinaryErodeKernel, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(Rows(m), disc);
  m->Release();
}

TEST(ConvertingCopy, Table) {
  // dt is the target type, st the source type; only the first channel is compared. 8 to 16 bits
  // multiplies by 256 (200 gives 51200) and the way back keeps the high byte (0x1234 gives 0x12).
  // Colour to grey fits weights 0.30, 0.59 and 0.11 with the fraction dropped: 30 + 29.5 + 22
  // gives 81.
  struct { int dt, st; unsigned in[3]; unsigned out0; } cases[] = {
      {8, 32, {32768, 0, 0}, 128},   {32, 8, {200, 0, 0}, 51200},       {8, 16, {100, 50, 200}, 81},
      {16, 64, {0x1234, 0xABCD, 0x00FF}, 0x12}, {64, 16, {3, 4, 5}, 768}, {32, 64, {1000, 2000, 3000}, 1810},
  };
  for (auto c : cases) {
    WA *s = NewWA(c.st, 3, 2, nullptr), *d = NewWA(c.dt, 3, 2, nullptr);
    {
      // The block ends the write access before the copy reads the source.
      WAPIX px(s, 1);
      px.SetPixel(1, 1, (unsigned short)c.in[0], (unsigned short)c.in[1], (unsigned short)c.in[2]);
    }
    POINT p0{0, 0};
    EXPECT_EQ(CopyWAWithConversion(d, &p0, s, &p0, 3, 2, FALSE), 1);
    WAPIX px(d, 0);
    unsigned short v[3];
    px.GetPixel(1, 1, &v[0], &v[1], &v[2]);
    EXPECT_EQ(v[0], c.out0) << c.dt << " from " << c.st;
    s->Release();
    d->Release();
  }
  // 1-bit into 24-bit paints with the palette; into a paletted target nothing.
  PALETTEENTRY pal[2] = {{10, 20, 30, 0}, {200, 210, 220, 0}};
  WA *bits = new WA(1, 9, 1, pal, true), *rgb = NewWA(16, 9, 1, nullptr), *idx = NewWA(4, 9, 1, nullptr);
  {
    WAPIX px(bits, 1);
    px.SetPixel(3, 0, 1, 0, 0);
  }
  POINT p0{0, 0}, p1{1, 0};
  EXPECT_EQ(CopyWAWithConversion(rgb, &p0, bits, &p0, 100, 100, FALSE), 1);  // cut to what both hold
  WAPIX px(rgb, 0);
  unsigned short v[3];
  px.GetPixel(3, 0, &v[0], &v[1], &v[2]);
  EXPECT_EQ(v[0], 255);  // a 1-bit work area is black and white
  px.GetPixel(2, 0, &v[0], &v[1], &v[2]);
  EXPECT_EQ(v[0], 0);
  WA *grey = NewWA(8, 9, 1, nullptr);
  EXPECT_EQ(CopyWAWithConversion(idx, &p0, grey, &p1, 3, 1, FALSE), 0);
  // The caller's palette: bit 1 takes entry 1, bit 0 entry 0.
  WA *conv = ConvertWAPixelType(64, bits, pal, nullptr, nullptr, nullptr, nullptr, FALSE);
  ASSERT_NE(conv, nullptr);
  EXPECT_EQ(conv->GetType(), 64);
  {
    WAPIX cp(conv, 0);
    cp.GetPixel(3, 0, &v[0], &v[1], &v[2]);
    // The 8-bit palette values are scaled by 256 for the 16-bit channels.
    EXPECT_EQ(v[0], 200 * 256);
    cp.GetPixel(2, 0, &v[0], &v[1], &v[2]);
    EXPECT_EQ(v[2], 30 * 256);
  }
  conv->Release();
  // A paletted target type gives a null result, not an empty work area.
  EXPECT_EQ(ConvertWAPixelType(4, grey, nullptr, nullptr, nullptr, nullptr, nullptr, FALSE), nullptr);
  for (WA *w : {bits, rgb, idx, grey}) w->Release();
}

TEST(SmallHelpers, UnitsTablesBands) {
  // One inch in three units: 2.54 in unit 0 is 300 in unit 2 at resolution 300, and that is 72 in
  // unit 3.
  EXPECT_NEAR(ConvertLengthUnit(2.54, 0, 2, 300), 300.0, 1e-9);
  EXPECT_NEAR(ConvertLengthUnit(300, 2, 3, 300), 72.0, 1e-9);
  // With equal units the value comes back unchanged, even at resolution 0.
  EXPECT_EQ(ConvertLengthUnit(5, 1, 1, 0), 5.0);
  // The table must be filled before it is read.
  GP_InitMulTable();
  EXPECT_EQ(GP_MulTable[15][15], 225);
  EXPECT_EQ(GP_MulTable[0][9], 0);
  RECT R{0, 0, 10, 10}, b[4];
  // The four bands are what is left of the first rectangle around the second; when both are equal,
  // every band is empty.
  GetRectBands(R, R, b);
  for (auto &x : b) EXPECT_TRUE(x.right <= x.left || x.bottom <= x.top);
  GetRectBands(R, RECT{20, 20, 30, 30}, b);  // outside: cut to R
  EXPECT_EQ(b[0].bottom, 10);
  EXPECT_EQ(b[1].right, 10);
  GetRectBands(R, RECT{2, 3, 6, 7}, b);
  EXPECT_TRUE(b[0].left == 0 && b[0].top == 0 && b[0].right == 10 && b[0].bottom == 3);
  // The right band runs only from 3 to 7, the inner rectangle's height, so it does not overlap the
  // full-width top band.
  EXPECT_TRUE(b[2].left == 6 && b[2].top == 3 && b[2].right == 10 && b[2].bottom == 7);
  WA *sw = CreatePaletteSwatchWA(64, 32);
  ASSERT_NE(sw, nullptr);
  sw->Release();
}
