// Regions of the red-eye analysis and its plane routines.
#include "redeyeregions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace redeye {

// Fills each region run by run: a seed is widened to its whole horizontal run, which then seeds
// the rows above and below. The plane is not changed, as visited pixels are noted in seen. Regions
// come in the order in which a row-by-row scan first meets them, and each has at least one point.
RegionList LabelRegions(const Byte *plane, int width, int height, int stride) {
  RegionList list;
  std::vector<Byte> seen(size_t(height) * stride, 0);
  auto on = [&](int x, int y) { return plane[size_t(y) * stride + x] && !seen[size_t(y) * stride + x]; };
  std::vector<Point> stack;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!on(x, y)) continue;
      list.emplace_back();
      RedEyeRegion &r = list.back();
      stack.assign(1, Point{x, y});
      while (!stack.empty()) {
        const Point p = stack.back();
        stack.pop_back();
        // A seed may have been covered by another run since it was pushed; without this test its
        // pixels would be added twice.
        if (!on(p.x, p.y)) continue;
        int a = p.x, b = p.x;
        while (a > 0 && on(a - 1, p.y)) --a;
        while (b < width - 1 && on(b + 1, p.y)) ++b;
        for (int i = a; i <= b; ++i) {
          seen[size_t(p.y) * stride + i] = 1;
          r.points.push_back(Point{i, p.y});
        }
        for (int ny : {p.y - 1, p.y + 1}) {
          if (ny < 0 || ny >= height) continue;
          // One seed for each stretch of unvisited pixels touching the run is enough, since
          // widening it finds the rest, including parts beyond a and b.
          for (int i = a; i <= b; ++i)
            if (on(i, ny) && (i == a || !on(i - 1, ny))) stack.push_back(Point{i, ny});
        }
      }
      int x0 = r.points[0].x, x1 = x0, y0 = r.points[0].y, y1 = y0;
      for (const Point &p : r.points) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      r.left = x0, r.top = y0, r.width = x1 - x0 + 1, r.height = y1 - y0 + 1;
    }
  return list;
}

// The middle of the bounding box, not the centre of mass, so for a curved region it can lie
// outside the region. Left 10 and width 4 give 12.
Point RegionCentre(const RedEyeRegion &r) { return Point{r.left + r.width / 2, r.top + r.height / 2}; }

// Counts the pixel sides that face an off pixel, including those of inner holes: 4 for a single
// pixel, 12 for a 3 x 3 block.
int32_t RegionPerimeter(const RedEyeRegion &r) {
  // The empty border of one pixel lets the neighbour reads below go one step past the region
  // without leaving the box.
  std::vector<Byte> box(size_t(r.width + 2) * (r.height + 2), 0);
  const int bw = r.width + 2;
  for (const Point &p : r.points) box[size_t(p.y - r.top + 1) * bw + p.x - r.left + 1] = 1;
  int32_t n = 0;
  for (const Point &p : r.points) {
    const size_t at = size_t(p.y - r.top + 1) * bw + p.x - r.left + 1;
    n += !box[at - 1] + !box[at + 1] + !box[at - bw] + !box[at + bw];
  }
  return n;
}

// Fits a least-squares line of y over x, turns the points to that direction and measures their
// spread along and across it. The region must have points, as the means divide by their number.
void RegionExtents(const RedEyeRegion &r, double *minor, double *major) {
  const double n = double(r.points.size());
  double Sx = 0, Sy = 0, Sxy = 0, Sxx = 0;
  for (const Point &p : r.points) Sx += p.x, Sy += p.y, Sxy += double(p.x) * p.y, Sxx += double(p.x) * p.x;
  const double d = Sx * Sx - n * Sxx;
  double sn = 0, cs = 1;
  // d is 0 when all points share one x, where no slope exists; the axes then stay as they are.
  // Otherwise d is negative and the angle comes out half a turn away, which does not alter the
  // spreads.
  if (d != 0) {
    const double a = std::atan2(Sx * Sy - n * Sxy, d);
    sn = std::sin(a), cs = std::cos(a);
  }
  const double mx = Sx / n, my = Sy / n;
  double u0 = 999999.0, u1 = -999999.0, v0 = 999999.0, v1 = -999999.0;
  for (const Point &p : r.points) {
    const double dx = p.x - mx, dy = p.y - my, u = dx * cs + dy * sn, v = dy * cs - dx * sn;
    u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
  }
  // Spreads run between pixel centres, so a row of 10 pixels measures 9. The floor of 1 keeps
  // callers from dividing by zero when they take minor / major.
  const double ru = std::max(u1 - u0, 1.0), rv = std::max(v1 - v0, 1.0);
  *minor = std::min(ru, rv);
  *major = std::max(ru, rv);
}

// Sets the region's pixels and leaves the others alone, so several regions can be collected in one
// plane.
void MarkRegion(const RedEyeRegion &r, Byte *plane, int width, int height, int stride) {
  for (const Point &p : r.points)
    if (p.x >= 0 && p.x < width && p.y >= 0 && p.y < height) plane[size_t(p.y) * stride + p.x] = 255;
}

// right and bottom are exclusive. There is no clipping here: the caller must pass a box inside the
// plane, as FaceMask does by limiting its box first.
void FillBox(Byte *plane, int stride, Byte value, int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) plane[size_t(y) * stride + x] = value;
}

// Returns 1/25 of the longest side, rounded down: 200 gives 8, and anything under 25 gives 0. -1
// means there was no region at all.
int32_t LargestRegionSide(const Byte *plane, int stride, int width, int height) {
  int32_t best = -1;
  for (const RedEyeRegion &r : LabelRegions(plane, width, height, stride)) best = std::max(best, std::max(r.width, r.height) / 25);
  return best;
}

// Replaces each region whose longer side exceeds 10 * t by its filled box and erases the rest. The
// regions are listed before the plane is cleared, because the same plane is both input and output.
void KeepLargeBoxes(int t, Byte *plane, int stride, int width, int height) {
  const RegionList list = LabelRegions(plane, width, height, stride);
  for (int y = 0; y < height; ++y) memset(plane + size_t(y) * stride, 0, size_t(width));
  for (const RedEyeRegion &r : list)
    if (std::max(r.width, r.height) > 10 * t) FillBox(plane, stride, 255, r.left, r.top, r.left + r.width, r.top + r.height);
}

// Averages b x b blocks into a plane of width / b by height / b. An incomplete block at the right
// or bottom is left out: with b = 2, a width of 5 gives 2 columns.
void DownsampleBlocks(Byte *dst, const Byte *src, int width, int height, int stride, int b) {
  for (int r = 0; r <= height - b; r += b)
    for (int c = 0; c <= width - b; c += b) {
      int sum = 0;
      for (int j = 0; j < b; ++j)
        for (int i = 0; i < b; ++i) sum += src[size_t(r + j) * stride + c + i];
      dst[size_t(r / b) * (width / b) + c / b] = Byte(sum / b / b);
    }
}

// A Sobel filter whose nine cells are means of 2 x 2 pixels, two pixels apart. It reads from 2
// before to 3 after the pixel, hence the loop limits. The margin is not written, so the caller has
// to supply a cleared dst.
void BlockSobel(Byte *dst, const Byte *src, int stride, int height, int width) {
  if (height < 6 || width < 6) return;
  for (int y = 2; y <= height - 4; ++y)
    for (int x = 2; x <= width - 4; ++x) {
      auto c = [&](int i, int j) {
        const Byte *p = src + size_t(y + 2 * i) * stride + x + 2 * j;
        return (p[0] + p[1] + p[stride] + p[stride + 1]) / 4;
      };
      const int gx = c(-1, -1) + 2 * c(0, -1) + c(1, -1) - c(-1, 1) - 2 * c(0, 1) - c(1, 1);
      const int gy = c(-1, -1) + 2 * c(-1, 0) + c(-1, 1) - c(1, -1) - 2 * c(1, 0) - c(1, 1);
      dst[size_t(y) * stride + x] = Byte(std::min(255, int(std::sqrt(double(gx * gx + gy * gy)))));
    }
}

// Writes twice the distance of each pixel from the median of its k x k window, capped at 255:
// value 90 over a median of 40 gives 100. Edge pixels are repeated beyond the border. src is read
// again for later rows, so dst must be a different plane.
void MedianContrast(Byte *dst, const Byte *src, int width, int height, int k) {
  int hist[256];
  const int lo = -(k / 2), hi = k - 1 - k / 2, target = k * k / 2;
  auto cl = [](int v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
  for (int y = 0; y < height; ++y) {
    memset(hist, 0, sizeof hist);
    for (int j = lo; j <= hi; ++j) {
      const Byte *row = src + size_t(cl(y + j, height)) * width;
      for (int i = lo; i <= hi; ++i) ++hist[row[cl(i, width)]];
    }
    for (int x = 0; x < width; ++x) {
      if (x > 0) {
        // The window moves by swapping one column of the histogram. Both columns are clamped as in
        // the initial fill, so a repeated edge column is removed exactly as often as it was added.
        const int out = cl(x - 1 + lo, width), in = cl(x + hi, width);
        for (int j = lo; j <= hi; ++j) {
          const Byte *row = src + size_t(cl(y + j, height)) * width;
          --hist[row[out]];
          ++hist[row[in]];
        }
      }
      // The median is the first level at which the running count reaches half the window, 312 of
      // 625 for k = 25.
      int v = 0, seen = hist[0];
      while (seen < target && v < 255) seen += hist[++v];
      dst[size_t(y) * width + x] = Byte(std::min(255, 2 * std::abs(src[size_t(y) * width + x] - v)));
    }
  }
}

// Sets each inner pixel to the sum of its eight neighbours over 6, ignoring its own value. A lone
// 255 vanishes and leaves 42 around it, while a pixel beside a straight edge of 255s gets 127. The
// outermost rows and columns stay unchanged.
void NeighbourSpread(Byte *plane, int width, int height) {
  if (width < 3 || height < 3) return;
  std::vector<Byte> was(plane, plane + size_t(width) * height);
  for (int y = 1; y < height - 1; ++y)
    for (int x = 1; x < width - 1; ++x) {
      int s = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
          if (i || j) s += was[size_t(y + j) * width + x + i];
      plane[size_t(y) * width + x] = Byte(std::min(255, s / 6));
    }
}

// Compares the k x k sum around each nonzero pixel with percentages of a full window. Sums below
// low clear it, sums above high make it 255, and those between leave it alone. Zero pixels stay
// zero, so marked areas do not grow. All sums come from a copy, so results do not affect each
// other.
void DensityThreshold(Byte *plane, int width, int height, int k, int low, int high) {
  std::vector<Byte> was(plane, plane + size_t(width) * height);
  const int lo = -(k / 2), hi = k - 1 - k / 2;
  auto mir = [](int i, int n) {
    // Mirrors at the edge without repeating the edge pixel: -1 becomes 1 and n becomes n - 2. The
    // last clamp covers planes smaller than the window.
    if (i < 0) i = -i;
    if (i >= n) i = 2 * n - i - 2;
    return i < 0 ? 0 : i >= n ? n - 1 : i;
  };
  // For k = 11 and high = 75 the limit is 121 * 255 * 75 / 100 = 23141.
  const long lowSum = long(k) * k * 255 * low / 100, highSum = long(k) * k * 255 * high / 100;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!was[size_t(y) * width + x]) continue;
      long S = 0;
      for (int j = lo; j <= hi; ++j) {
        const Byte *row = was.data() + size_t(mir(y + j, height)) * width;
        for (int i = lo; i <= hi; ++i) S += row[mir(x + i, width)];
      }
      if (S < lowSum) plane[size_t(y) * width + x] = 0;
      else if (S > highSum) plane[size_t(y) * width + x] = 255;
    }
}

}  // namespace redeye
