// The motion blur module: against a numpy average over kernels drawn here with the platform's
// LineDDA, the one-pixel shift of Strength 1 at 45 degrees, and angles and strengths out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "fxtest.h"

using fxt::Image;

namespace {

// Kernel rasterises a line with LineDDA, whose callback MarkCell sets cells in a Cells grid, and
// returns the marked cells as column and row offsets from v. The model test writes these offsets
// for motion_ref.py and runs the module with the plain angle and strength, so both sides must
// arrive at the same line independently.
struct Cells {
  int L;
  std::vector<int> on;
};
void CALLBACK MarkCell(int x, int y, LPARAM p) {
  Cells &c = *reinterpret_cast<Cells *>(p);
  // The line's ends may lie outside the grid, as v + d can exceed L - 1; without this test they
  // would write past the vector.
  if (x >= 0 && x < c.L && y >= 0 && y < c.L) c.on[size_t(y * c.L + x)] = 1;
}

// The kernel as the motion blur draws it: a line through an L x L grid.
std::vector<std::pair<int, int>> Kernel(int L, int t) {
  const int v = (L + 1) / 2;
  const double K = 0.017453292519444445;
  Cells c{L, std::vector<int>(size_t(L * L), 0)};
  // Splitting at 45 and 135 keeps the tangent's magnitude at about 1 or more, so d stays within
  // roughly half the grid. For L = 10 and t = 0, d is 0 and v is 5: column 5 is marked in rows 0
  // to 9, giving offsets (0, -5) to (0, 4).
  if (t >= 45 && t <= 135) {
    const int d = int(((L + 1) * 0.5) / std::tan(t * K));
    LineDDA(0, v - d, L, v + d, MarkCell, reinterpret_cast<LPARAM>(&c));
  } else {
    const int d = int(((L + 1) * 0.5) / std::tan((90 - t) * K));
    LineDDA(v - d, 0, v + d, L, MarkCell, reinterpret_cast<LPARAM>(&c));
  }
  std::vector<std::pair<int, int>> k;
  for (int r = 0; r < L; ++r)
    for (int col = 0; col < L; ++col)
      if (c.on[size_t(r * L + col)]) k.push_back({col - v, r - v});
  return k;
}

TEST(Motion, AgainstTheAverage) {
  struct {
    // kernelAngle is the angle brought into 0 to 180, the range Kernel expects; a line repeats
    // every 180 degrees, so 200 becomes 20 and -30 becomes 150.
    int type, w, h, strength, angle, kernelAngle;
  } cases[] = {{8, 15, 11, 5, 45, 45},  {16, 14, 12, 10, 0, 0},   {32, 13, 9, 7, 90, 90},   {64, 12, 10, 4, 135, 135},
               {16, 16, 13, 9, 30, 30}, {8, 9, 9, 1, 45, 45},     {8, 9, 9, 1, 90, 90},     {16, 12, 8, 6, 200, 20},
               {8, 10, 7, 3, -30, 150}, {64, 8, 8, 12, 170, 170}};
  fxt::Host h("MotionAverage");
  const std::string dir = h.dir + "/motion";
  std::filesystem::create_directories(dir);
  std::vector<Image> ours;
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto &c = cases[i];
    Image im = fxt::Noise(c.type, c.w, c.h, unsigned(i + 80));
    const std::string base = dir + "/" + std::to_string(100 + i);
    fxt::WriteImage(base + ".in", im);
    std::ofstream par(base + ".par");
    for (auto [dc, dr] : Kernel(c.strength, c.kernelAngle)) par << dc << " " << dr << "\n";
    par.close();
    ASSERT_EQ(fxt::Run(h, "zk_motion", im,
                       [&](LVSITE *s, LVTOOLINSTANCE *t) {
                         fxt::Set(s, t, 0, c.angle);
                         fxt::Set(s, t, 1, c.strength);
                       }),
              0);
    ours.push_back(im);
  }
  ASSERT_EQ(fxt::Python("motion_ref.py", dir), 0);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ours[i].v, fxt::ReadImage(dir + "/" + std::to_string(100 + i) + ".out").v) << "case " << i;
  // With L = 1, v is 1, so the sole cell (0, 0) becomes (-1, -1). At 90 degrees the line runs
  // along row 1, outside the grid, and nothing is marked.
  EXPECT_EQ(Kernel(1, 45), (std::vector<std::pair<int, int>>{{-1, -1}}));
  EXPECT_TRUE(Kernel(1, 90).empty());
}

// Only the return code is checked here, not the pixels.
TEST(Motion, HugeValuesNeitherHangNorOverflow) {
  fxt::Host h("MotionHuge");
  for (auto [strength, angle] : {std::pair{100000, 45}, {-5, 10}, {0, 0}, {30, 270}, {30, 100000}, {300, -91}}) {
    Image im = fxt::Noise(8, 20, 10, 4);
    EXPECT_EQ(fxt::Run(h, "zk_motion", im,
                       [&](LVSITE *s, LVTOOLINSTANCE *t) {
                         fxt::Set(s, t, 0, angle);
                         fxt::Set(s, t, 1, strength);
                       }),
              0);
  }
}

}  // namespace
