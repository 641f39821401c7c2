// The Gaussian blur's block kernel in every vector width the processor runs, lane by lane
// against the plain one-line filter: short lines (all boundary terms), the first interior
// positions, both ends of the radius range, both sample depths, clamping at 0 and the top.
#include <gtest/gtest.h>

#include <vector>

#include "../blurfx/blurfx.h"

namespace {

TEST(BlurKernel, EveryWidthAgreesWithThePlainLineFilter) {
  const struct {
    int radius, top;
  } kinds[] = {{0, 255}, {2500, 255}, {7, 65535}, {150, 65535}};
  const int lengths[] = {1, 2, 3, 4, 5, 6, 7, 11, 40};
  for (const auto &kind : kinds) {
    BlurData d{};
    ComputeBlurCoefficients(d.P, d.M, d.D, d.DA, d.BP, d.BM, BlurSigma(kind.radius));
    for (int L : lengths) {
      // lane l: noise, a step from 0 to the top (ringing below 0 and above the top), the top
      // throughout (the gain at radius 0 takes it above), or 0
      std::vector<int32_t> in(size_t(L) * kBlurLanes);
      unsigned seed = unsigned(L * 7919 + kind.radius);
      for (int k = 0; k < L; ++k)
        for (int l = 0; l < kBlurLanes; ++l) {
          seed = seed * 1103515245u + 12345u;
          const int v = l % 4 == 0 ? int(seed >> 8) % (kind.top + 1)
                        : l % 4 == 1 ? (2 * k < L ? 0 : kind.top)
                        : l % 4 == 2 ? kind.top
                                     : 0;
          in[size_t(k) * kBlurLanes + l] = v;
        }
      std::vector<int32_t> want(in.size()), line(L), out(L);
      for (int l = 0; l < kBlurLanes; ++l) {
        for (int k = 0; k < L; ++k) line[k] = in[size_t(k) * kBlurLanes + l];
        BlurLine(d, line.data(), L, kind.top, out.data());
        for (int k = 0; k < L; ++k) want[size_t(k) * kBlurLanes + l] = out[k];
      }
      BlurLines work{};
      ASSERT_TRUE(AllocBlurLines(work, L));
      for (int kernel = 0; kernel < 3; ++kernel) {
        std::copy(in.begin(), in.end(), work.lines);
        if (!BlurBlock(d, kernel, work.lines, work.x, work.yp, L, kind.top)) continue;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), work.lines))
            << "kernel " << kernel << ", radius " << kind.radius << ", length " << L;
      }
      FreeBlurLines(work);
    }
  }
}

}  // namespace
