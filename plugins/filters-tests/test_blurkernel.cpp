// The Gaussian blur's block kernel in every vector width the processor runs, lane by lane
// against the plain one-line filter: short lines (all boundary terms), the first interior
// positions, lines across the kernel's windows of positions, both ends of the radius range,
// both sample depths, clamping at 0 and the top, and coefficients whose first terms are not
// the zeros the kernel may leave out. The column pass over pixel rows (in place, lanes of
// several pixels' channels, a last group of fewer columns) against the same filter; the row
// pass from a work area's rows (every width across the vectors' steps of positions, a last
// group of fewer rows, a rectangle reaching past the source's right edge) against it too.
#include <gtest/gtest.h>

#include <fraglib.h>

#include <vector>

#include "../blurfx/blurfx.h"

namespace {

TEST(BlurKernel, EveryWidthAgreesWithThePlainLineFilter) {
  const struct {
    int radius, top;
  } kinds[] = {{0, 255}, {2500, 255}, {7, 65535}, {150, 65535}};
  const int lengths[] = {1, 2, 3, 4, 5, 6, 7, 11, 36, 37, 38, 40, 41, 69, 70};
  // the coefficients as computed, then with nonzero first anti-causal and second-order terms
  // and a negative first causal one (the sums then keep every term)
  for (const bool computed : {true, false})
  for (const auto &kind : kinds) {
    SCOPED_TRACE(computed ? "computed coefficients" : "full sums");
    BlurData d{};
    ComputeBlurCoefficients(d.P, d.M, d.D, d.DA, d.BP, d.BM, BlurSigma(kind.radius));
    if (!computed) d.M[0] = 0.25, d.P[0] = -d.P[0], d.D[0] = d.DA[0] = 0.5, d.P[4] = 0.125;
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

// Lines of `pixelBytes` pixels (1 grey, 2 16-bit grey, 3 colour, 6 48-bit colour) of a w x h
// picture, each column's channel filtered alone by the plain filter.
std::vector<uint32_t> ColumnsByTheLineFilter(const BlurData &d, const std::vector<uint32_t> &in, int w, int h, int channels,
                                             int top) {
  std::vector<uint32_t> out(in.size());
  std::vector<int32_t> line(h), res(h);
  for (int x = 0; x < w * channels; ++x) {
    for (int y = 0; y < h; ++y) line[y] = int32_t(in[size_t(y) * w * channels + x]);
    BlurLine(d, line.data(), h, top, res.data());
    for (int y = 0; y < h; ++y) out[size_t(y) * w * channels + x] = uint32_t(res[y]);
  }
  return out;
}

TEST(BlurKernel, ColumnPassAgreesWithThePlainLineFilter) {
  const struct {
    int pixelBytes, w, h, radius, first, count;
  } cases[] = {
      {3, 19, 75, 10, 0, 19}, {3, 9, 38, 400, 3, 6}, {1, 50, 33, 25, 0, 50}, {1, 30, 6, 7, 5, 20},
      {2, 27, 71, 60, 0, 27}, {6, 11, 37, 15, 1, 10}, {3, 8, 2, 30, 0, 8},   {6, 3, 1, 30, 0, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixelBytes << " bytes a pixel, " << c.w << " x " << c.h << ", radius "
                                    << c.radius << ", columns " << c.first << " + " << c.count);
    const int channels = c.pixelBytes % 3 == 0 ? 3 : 1, wide = c.pixelBytes == 2 || c.pixelBytes == 6;
    const int top = wide ? 65535 : 255;
    BlurData d{};
    d.rect = {0, 0, c.w, c.h};
    ComputeBlurCoefficients(d.P, d.M, d.D, d.DA, d.BP, d.BM, BlurSigma(c.radius));
    const size_t n = size_t(c.w) * c.h * channels;
    std::vector<uint32_t> in(n);
    unsigned seed = unsigned(c.w * 31 + c.h);
    for (size_t k = 0; k < n; ++k) {
      seed = seed * 1103515245u + 12345u;
      const int x = int(k / channels) % c.w, y = int(k / (size_t(c.w) * channels));
      in[k] = (x + y) % 5 == 0 ? uint32_t(top) * ((x / 3) % 2) : (seed >> 8) % uint32_t(top + 1);
    }
    std::vector<uint32_t> want = ColumnsByTheLineFilter(d, in, c.w, c.h, channels, top);
    for (size_t k = 0; k < n; ++k) {  // columns outside the range stay
      const int x = int(k / channels) % c.w;
      if (x < c.first || x >= c.first + c.count) want[k] = in[k];
    }
    std::vector<BYTE> bytes(n * (wide ? 2 : 1));
    for (size_t k = 0; k < n; ++k) {
      if (wide) reinterpret_cast<WORD *>(bytes.data())[k] = WORD(in[k]);
      else bytes[k] = BYTE(in[k]);
    }
    std::vector<BYTE *> rows(c.h);
    for (int y = 0; y < c.h; ++y) rows[y] = bytes.data() + size_t(y) * c.w * c.pixelBytes;
    BlurLines work{};
    ASSERT_TRUE(AllocBlurLines(work, std::max(c.w, c.h)));
    BlurColumnRange(d, c.pixelBytes, rows.data(), c.first, c.count, work);
    FreeBlurLines(work);
    std::vector<uint32_t> got(n);
    for (size_t k = 0; k < n; ++k) got[k] = wide ? reinterpret_cast<const WORD *>(bytes.data())[k] : bytes[k];
    EXPECT_EQ(got, want);
  }
}

// The row pass of a w x h rectangle at (x0, y0) of a source of sw x sh pixels: each row's
// channel filtered alone by the plain filter, the source's samples past its right edge 0;
// nothing written outside the rectangle's rows.
TEST(BlurKernel, RowPassAgreesWithThePlainLineFilter) {
  struct Case {
    int pixelBytes, sw, sh, x0, y0, w, h, radius, first, count;
  };
  std::vector<Case> cases;
  for (int w : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 64,
                65, 66, 67, 68, 69, 70, 71, 100, 131})
    cases.push_back({3, w, 19, 0, 0, w, 19, 12, 0, 19});
  cases.push_back({3, 70, 30, 3, 2, 67, 25, 40, 1, 24});   // the rectangle inside the source
  cases.push_back({3, 60, 20, 20, 1, 45, 17, 25, 0, 17});  // 5 columns past the right edge
  cases.push_back({3, 41, 9, 0, 0, 41, 9, 2500, 0, 9});
  cases.push_back({1, 53, 30, 1, 0, 50, 30, 15, 0, 30});
  cases.push_back({6, 39, 11, 0, 0, 39, 11, 30, 2, 9});
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixelBytes << " bytes a pixel, source " << c.sw << " x " << c.sh
                                    << ", rectangle " << c.w << " x " << c.h << " at " << c.x0 << ", " << c.y0
                                    << ", radius " << c.radius << ", rows " << c.first << " + " << c.count);
    const int channels = c.pixelBytes % 3 == 0 ? 3 : 1, wide = c.pixelBytes == 2 || c.pixelBytes == 6;
    const int top = wide ? 65535 : 255, type = c.pixelBytes == 1 ? 8 : c.pixelBytes == 3 ? 16 : 64;
    ZkWA2000::WA *src = NewWA(type, c.sw, c.sh, nullptr);
    ASSERT_TRUE(src);
    std::vector<uint32_t> in(size_t(c.sw) * c.sh * channels);
    unsigned seed = unsigned(c.sw * 131 + c.sh * 7 + c.x0);
    {
      ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = src->GetAccess();
      for (int y = 0; y < c.sh; ++y) {
        BYTE *row = acc->GetWriteRow(y);
        for (int k = 0; k < c.sw * channels; ++k) {
          seed = seed * 1103515245u + 12345u;
          const int x = k / channels;
          const uint32_t v = (x + y) % 7 == 0 ? uint32_t(top) * ((x / 2) % 2) : (seed >> 8) % uint32_t(top + 1);
          in[size_t(y) * c.sw * channels + k] = v;
          if (wide) reinterpret_cast<WORD *>(row)[k] = WORD(v);
          else row[k] = BYTE(v);
        }
      }
    }
    BlurData d{};
    d.src = src;
    d.rect = {c.x0, c.y0, c.w, c.h};
    ComputeBlurCoefficients(d.P, d.M, d.D, d.DA, d.BP, d.BM, BlurSigma(c.radius));
    // the rectangle's rows with guard bytes either side
    const int guard = 64, rowBytes = c.w * c.pixelBytes;
    std::vector<BYTE> buffer(size_t(c.h) * (rowBytes + 2 * guard), BYTE(0x5A));
    std::vector<BYTE *> rows(c.h);
    for (int r = 0; r < c.h; ++r) rows[r] = buffer.data() + size_t(r) * (rowBytes + 2 * guard) + guard;
    const std::vector<BYTE> before = buffer;
    WAPIX *px = NewWAPIX(src, 0);
    ASSERT_TRUE(px);
    BlurLines work{};
    ASSERT_TRUE(AllocBlurLines(work, std::max(c.w, c.h)));
    BlurRowRange(d, c.pixelBytes, px, rows.data(), c.first, c.count, work);
    FreeBlurLines(work);
    fx::DeleteAccessor(px);
    std::vector<int32_t> line(c.w), res(c.w);
    for (int r = 0; r < c.h; ++r) {
      BYTE *const row = rows[r];
      const bool done = r >= c.first && r < c.first + c.count;
      for (int ch = 0; ch < channels; ++ch) {
        for (int k = 0; k < c.w; ++k) {
          const int x = c.x0 + k;
          line[k] = x < c.sw ? int32_t(in[(size_t(c.y0 + r) * c.sw + x) * channels + ch]) : 0;
        }
        BlurLine(d, line.data(), c.w, top, res.data());
        for (int k = 0; k < c.w; ++k) {
          const size_t at = size_t(k) * channels + ch;
          const int got = wide ? reinterpret_cast<const WORD *>(row)[at] : row[at];
          const int want = done ? res[k] : (wide ? 0x5A5A : 0x5A);
          ASSERT_EQ(got, want) << "row " << r << ", pixel " << k << ", channel " << ch;
        }
      }
      for (int g = 0; g < guard; ++g) {
        ASSERT_EQ(row[-1 - g], 0x5A) << "row " << r;
        ASSERT_EQ(row[rowBytes + g], 0x5A) << "row " << r;
      }
    }
    src->Release();
  }
}

}  // namespace
