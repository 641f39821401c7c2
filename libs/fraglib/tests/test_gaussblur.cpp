// The recursive feathering blur: coefficients, the worked lines, aborts, and the blur
// against scipy's Gaussian filter.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gaussblur.h"

namespace {

std::vector<unsigned char> Filtered(std::vector<unsigned char> line, int value) {
  EXPECT_TRUE(GaussFilterLine(line.data(), int(line.size()), 1, value));
  return line;
}

std::vector<unsigned char> Step01(int zeros, int ones) {
  std::vector<unsigned char> v(zeros, 0);
  v.insert(v.end(), ones, 255);
  v.insert(v.end(), zeros, 0);
  return v;
}

int Stride(int w) { return (w + 3) & ~3; }

// The system's Python, where Debian's numpy and scipy live (a user's own Python may lack them).
const char *Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

}  // namespace

TEST(GaussBlur, SigmaAndCoefficientsForValue50) {
  EXPECT_NEAR(GaussSigmaForValue(10), 0.6008, 1e-4);
  EXPECT_NEAR(GaussSigmaForValue(50), 1.8023, 1e-4);
  EXPECT_NEAR(GaussSigmaForValue(100), 3.3043, 1e-4);
  EXPECT_NEAR(GaussSigmaForValue(0), 0.3004, 1e-4);
  EXPECT_EQ(GaussSigmaForValue(-50), GaussSigmaForValue(50));

  double p[5], m[5], d[5], da[5], bc[5], ba[5];
  ComputeGaussCoefficients(p, m, d, da, bc, ba, GaussSigmaForValue(50));
  const double wp[5] = {0.221349, -0.040746, 0.03826, -0.002756, 0};
  const double wd[5] = {0, -1.041709, 0.525801, -0.150684, 0.020434};
  const double wm[5] = {0, 0.189836, -0.078126, 0.030598, -0.004523};
  double sp = 0, sm = 0, sd = 0;
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(p[k], wp[k], 1e-6) << k;
    EXPECT_NEAR(d[k], wd[k], 1e-6) << k;
    EXPECT_NEAR(m[k], wm[k], 1e-6) << k;
    EXPECT_EQ(da[k], d[k]);
    sp += p[k], sm += m[k], sd += d[k];
  }
  EXPECT_NEAR((sp + sm) / (1 + sd), 1.00014, 1e-5);  // gain of a constant line
}

TEST(GaussBlur, WorkedLinesToTheBit) {
  // Ten 0s, twenty 255s, ten 0s.
  std::vector<unsigned char> half = {0, 0, 0, 0, 0, 1, 6, 20, 51, 99, 156, 204, 235, 249, 254, 255, 255, 255, 255, 255};
  std::vector<unsigned char> want = half;
  want.insert(want.end(), half.rbegin(), half.rend());
  EXPECT_EQ(Filtered(Step01(10, 20), 50), want);

  // A line of 255s falls off towards its ends (the edge terms).
  std::vector<unsigned char> full = Filtered(std::vector<unsigned char>(40, 255), 50);
  EXPECT_EQ(std::vector<unsigned char>(full.begin(), full.begin() + 5),
            (std::vector<unsigned char>{92, 177, 227, 247, 253}));
  EXPECT_EQ(std::vector<unsigned char>(full.end() - 5, full.end()),
            (std::vector<unsigned char>{253, 247, 222, 161, 55}));
}

TEST(GaussBlur, SmallAndDegenerateBuffers) {
  const char go = 0;
  // 1 x 1 holding 255 at value 50: the edge terms outweigh the one sample.
  unsigned char one[4] = {255, 7, 7, 7};
  ASSERT_TRUE(RecursiveGaussBlur(3, 4, 4, 5, one, &go, 50));
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(one[1], 7);  // the stride's padding is not touched
  // Value 0 still blurs: an isolated 255 spreads to its neighbours.
  std::vector<unsigned char> spot = Filtered(Step01(6, 1), 0);
  EXPECT_GT(spot[5], 0);
  EXPECT_EQ(spot[5], spot[7]);
  // Null pointers and empty rectangles.
  EXPECT_FALSE(RecursiveGaussBlur(0, 0, 1, 1, nullptr, &go, 50));
  EXPECT_FALSE(RecursiveGaussBlur(0, 0, 1, 1, one, nullptr, 50));
  EXPECT_TRUE(RecursiveGaussBlur(0, 0, 0, 5, one, &go, 50));
}

TEST(GaussBlur, AbortSetBeforeTheCallStopsAfterTheFirstColumns) {
  const int w = 40, h = 30;
  std::vector<unsigned char> buf(Stride(w) * h, 255);
  const char stop = 1;
  EXPECT_FALSE(RecursiveGaussBlur(0, 0, w, h, buf.data(), &stop, 50));
  EXPECT_EQ(buf[Stride(w) * (h / 2) + w - 1], 255);  // the last column was never reached
}

TEST(GaussBlur, BlurIsColumnsThenRowsOfTheLineFilter) {
  // Odd sizes so that the last group of lines is partly filled.
  const int w = 21, h = 13, s = Stride(w);
  std::vector<unsigned char> buf(s * h);
  unsigned seed = 7;
  for (auto &b : buf) b = (seed = seed * 1103515245 + 12345) >> 24;
  std::vector<unsigned char> ref = buf;
  const char go = 0;
  ASSERT_TRUE(RecursiveGaussBlur(10, 20, 10 + w, 20 + h, buf.data(), &go, 120));
  for (int x = 0; x < w; ++x) ASSERT_TRUE(GaussFilterLine(&ref[x], h, s, 120));
  for (int y = 0; y < h; ++y) ASSERT_TRUE(GaussFilterLine(&ref[y * s], w, 1, 120));
  EXPECT_EQ(buf, ref);
}

TEST(GaussBlur, MatchesScipyGaussianInTheInterior) {
  if (std::system((std::string(Python()) + " -c 'import scipy.ndimage' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3-scipy is not installed";
  // A shape with a zero border, as the smoothing worker's widened buffers have.
  const int w = 90, h = 70, s = Stride(w);
  for (int value : {30, 80, 200}) {
    SCOPED_TRACE(value);
    std::vector<unsigned char> in(s * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool box = x >= 25 && x < 65 && y >= 20 && y < 50;
        bool disc = (x - 45) * (x - 45) + (y - 35) * (y - 35) < 8 * 8;
        in[y * s + x] = (box && !disc) ? 255 : 0;
      }
    std::vector<unsigned char> out = in;
    const char go = 0;
    ASSERT_TRUE(RecursiveGaussBlur(0, 0, w, h, out.data(), &go, value));

    char dir[] = "/tmp/lvgaussXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string inPath = std::string(dir) + "/in.raw", refPath = std::string(dir) + "/ref.raw";
    std::ofstream(inPath, std::ios::binary).write(reinterpret_cast<const char *>(in.data()), in.size());
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd,
                  "%s -c \"import numpy as n, scipy.ndimage as g\n"
                  "a = n.fromfile('%s', n.uint8).reshape(%d, %d)[:, :%d].astype(float)\n"
                  "for ax in (0, 1):\n"
                  "    a = n.clip(n.rint(g.gaussian_filter1d(a, %.17g, axis=ax, mode='constant')), 0, 255)\n"
                  "a.astype(n.uint8).tofile('%s')\"",
                  Python(), inPath.c_str(), h, s, w, GaussSigmaForValue(value), refPath.c_str());
    ASSERT_EQ(std::system(cmd), 0);
    std::vector<unsigned char> ref(w * h);
    std::ifstream(refPath, std::ios::binary).read(reinterpret_cast<char *>(ref.data()), ref.size());
    std::remove(inPath.c_str());
    std::remove(refPath.c_str());
    rmdir(dir);
    int worst = 0;
    for (int y = 10; y < h - 10; ++y)
      for (int x = 10; x < w - 10; ++x) worst = std::max(worst, std::abs(int(out[y * s + x]) - int(ref[y * w + x])));
    EXPECT_LE(worst, 2);
  }
}
