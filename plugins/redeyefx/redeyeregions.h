// The red-eye analysis' regions (4-connected groups of on-pixels of a byte plane), their
// measures, and the plane routines of the analysis.
#pragma once

#include <cstdint>
#include <vector>

namespace redeye {

typedef unsigned char Byte;

struct Point {
  int32_t x, y;
};
// The points are plane coordinates, not relative to the box. width and height count pixels, so
// left + width is one past the last column.
struct RedEyeRegion {
  std::vector<Point> points;
  int32_t width = 0, height = 0, left = 0, top = 0;
};
typedef std::vector<RedEyeRegion> RegionList;

// on means any nonzero byte. stride is the distance between rows and must be at least width.
RegionList LabelRegions(const Byte *plane, int width, int height, int stride);
Point RegionCentre(const RedEyeRegion &r);
int32_t RegionPerimeter(const RedEyeRegion &r);
// Both results are at least 1 and minor does not exceed major.
void RegionExtents(const RedEyeRegion &r, double *minor, double *major);
void MarkRegion(const RedEyeRegion &r, Byte *plane, int width, int height, int stride);
void FillBox(Byte *plane, int stride, Byte value, int left, int top, int right, int bottom);
int32_t LargestRegionSide(const Byte *plane, int stride, int width, int height);
void KeepLargeBoxes(int t, Byte *plane, int stride, int width, int height);

void DownsampleBlocks(Byte *dst, const Byte *src, int width, int height, int stride, int b);
// Takes stride, height, width in this order; swapped sizes would compile unnoticed.
void BlockSobel(Byte *dst, const Byte *src, int stride, int height, int width);
// width is also the row distance in this routine and the two below it, so they need planes without
// padding.
void MedianContrast(Byte *dst, const Byte *src, int width, int height, int k);
void NeighbourSpread(Byte *plane, int width, int height);
void DensityThreshold(Byte *plane, int width, int height, int k, int low, int high);

}  // namespace redeye
