// The Dust Cleaner's plane routines: the sliding 7 x 7 median, the cluster rejection and the
// mask growth.
#include "dustengine.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace dust {

namespace {
// Repeats the edge pixel: with n = 10, index -2 reads 0 and 12 reads 9.
inline int ClampIndex(int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; }
inline int MirrorIndex(int v, int n) {
  // -k reads k, n - 1 + k reads n - 1 - k (windows never reach beyond one reflection)
  if (v < 0) v = -v;
  // With n = 15, index 17 reads 28 - 17 = 11; the closing clamp keeps the result inside the plane
  // when it is too short for one reflection.
  if (v >= n) v = 2 * (n - 1) - v;
  return ClampIndex(v, n);
}
}  // namespace

bool Median7(const BYTE *plane, int w, int h, BYTE *out, const std::function<bool(int)> &rowDone) {
  int hist[256];
  for (int r = 0; r < h; ++r) {
    memset(hist, 0, sizeof hist);
    for (int j = -3; j <= 3; ++j) {
      const BYTE *row = plane + size_t(ClampIndex(r + j, h)) * w;
      for (int i = -3; i <= 3; ++i) ++hist[row[ClampIndex(i, w)]];
    }
    for (int c = 0; c < w; ++c) {
      if (c > 0) {
        // Moving from c - 1 to c drops column c - 4 and takes in c + 3. Both are clamped just as
        // in the first fill, so the histogram keeps exactly 49 entries at the borders too.
        const int o = ClampIndex(c - 4, w), n = ClampIndex(c + 3, w);
        for (int j = -3; j <= 3; ++j) {
          const BYTE *row = plane + size_t(ClampIndex(r + j, h)) * w;
          --hist[row[o]];
          ++hist[row[n]];
        }
      }
      // The 25th of 49 sorted values is the median. As the bins add up to 49, the walk ends at or
      // before k = 255.
      int k = 0, seen = hist[0];
      while (seen < 25) seen += hist[++k];
      out[size_t(r) * w + c] = BYTE(k);
    }
    if (rowDone && rowDone(r)) return false;
  }
  return true;
}

bool RejectDustClusters(BYTE *mask, int w, int h, int size, int lowest, int highest) {
  // One leading row and column of zeros let the window formula work at the top left without a
  // special case.
  const int half = size / 2, pw = w + 2 * half + 1, ph = h + 2 * half + 1;
  // prefix sums of the speck pixels over the mirrored plane
  std::vector<int> sum;
  try {
    sum.assign(size_t(pw) * ph, 0);
  } catch (...) {
    return false;
  }
  for (int y = 1; y < ph; ++y) {
    const BYTE *row = mask + size_t(MirrorIndex(y - 1 - half, h)) * w;
    int run = 0;
    for (int x = 1; x < pw; ++x) {
      run += row[MirrorIndex(x - 1 - half, w)] == 0;
      sum[size_t(y) * pw + x] = sum[size_t(y - 1) * pw + x] + run;
    }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE &m = mask[size_t(y) * w + x];
      if (m != 0) continue;
      // Sum column x ends at image column x - 1 - half, so the difference between x + size and x
      // covers x - half to x + half for an odd size.
      const int x0 = x, y0 = y, x1 = x + size, y1 = y + size;  // padded coordinates
      const int n = sum[size_t(y1) * pw + x1] - sum[size_t(y0) * pw + x1] - sum[size_t(y1) * pw + x0] +
                    sum[size_t(y0) * pw + x0];
      // The count includes the pixel itself and comes from sums finished before the first change,
      // so clearing one speck does not alter the verdict on the next.
      if (n < lowest || n > highest) m = 255;
    }
  return true;
}

bool GrowDustMask(BYTE *mask, int w, int h, int mark) {
  if (w < 3 || h < 3) return true;
  std::vector<BYTE> was;
  try {
    // Neighbours are read from this snapshot; reading the mask being written would let the mark
    // run on across the plane in scan order.
    was.assign(mask, mask + size_t(w) * h);
  } catch (...) {
    return false;
  }
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      if (was[size_t(y) * w + x] != 255) continue;
      bool near = false;
      for (int j = -1; j <= 1 && !near; ++j)
        for (int i = -1; i <= 1; ++i)
          if ((i || j) && was[size_t(y + j) * w + x + i] == BYTE(mark)) {
            near = true;
            break;
          }
      if (near) mask[size_t(y) * w + x] = BYTE(mark);
    }
  return true;
}

}  // namespace dust
