// The geometric transformation engine and image resampling that the layer geometry uses:
// rotation by any angle and scaling with mirroring of a work-area rectangle (bilinear with
// 4-bit fractions for grey and colour, nearest neighbour for paletted and 1-bit pixels),
// and resampling to a new size by nearest neighbour, bilinear, bicubic or block averages.
//
// Work areas keep row 0 at the bottom of the picture; the engine works in work-area rows.
// Progress: after every output row the counter goes up by one and the callback gets
// (counter, user value) (the layer code passes the progress total as the user value);
// 0 from the callback stops the operation.
#pragma once

#include <windows.h>

#include <rastercore.h>

typedef int (*XformProgress)(int position, int total);

// The largest width or height the image commands make.
enum { XFORM_MAX_SIZE = 30000 };

// A quadrilateral: the points P0..P3 onto which the top-left, top-right, bottom-right and
// bottom-left corners of a rectangle go.
struct XFORMQUAD {
  int x0, y0, x1, y1, x2, y2, x3, y3;
};
static_assert(sizeof(XFORMQUAD) == 32);

// The new rectangle under the map that takes the old rectangle onto the quadrilateral; with
// relative set, the answer's corners are relative to the old rectangle's top-left corner.
// 0 when the old rectangle has no width or height.
int MapRectThroughQuad(const XFORMQUAD *quad, const RECT *oldRect, const RECT *newRect, XFORMQUAD *out, int relative);
// The square of side 2n + 1 centred on the point, right and bottom exclusive.
RECT GetHandleRect(POINT p, int n);
// A double cut toward zero into an int, NaN as 0, held to half the int range either way.
int XformToInt(double v);
// The corners of the rectangle (0, 0, A, B) skewed about its centre by the two angles (degrees).
void ComputeSkewCorners(double horizontal, double vertical, int A, int B, XFORMQUAD *out);
// The first "/S" of a command line (a slash and a capital S, anywhere), or null.
const char *FindCmdLineScriptSwitch(const char *commandLine);

// The bounding box of the rectangle turned about (cx, cy); quarter turns exact.
RECT GetRotatedBounds(int left, int top, int right, int bottom, int cx, int cy, double angle, int radians);
// A point turned about (cx, cy) by an angle in radians, rounded half away from zero.
POINT RotatePoint(int x, int y, int cx, int cy, double radians);

class Transform {
 public:
  Transform();
  virtual ~Transform();
  Transform(const Transform &) = delete;
  Transform &operator=(const Transform &) = delete;

  // Stores the source (a reference of its own; none keeps the one held), where its pixel
  // (0, 0) lies, the rectangle used (caller's coordinates), and the two modes.
  void SetSource(ZkWA2000::WA *src, int originX, int originY, int left, int top, int right, int bottom, int maskMode,
                 int fillMode);
  // |w| x |h| resampled from the rectangle; a negative size mirrors that direction.
  virtual int Scale(int w, int h, XformProgress cb, int user, int *counter, int *cancelled);
  // Positive angles turn counterclockwise as displayed (y grows upward).
  virtual int Rotate(double angle, int radians, XformProgress cb, int user, int *counter, int *cancelled);
  virtual int RotateByDegrees(int degrees, XformProgress cb, int user, int *counter, int *cancelled);
  // The whole source bilinearly onto the quadrilateral (grey and colour only); the result
  // covers its bounding box and the record is moved so that P0 is (0, 0). Pixels outside the
  // quadrilateral stay 0.
  virtual int MapQuad(XFORMQUAD *quad);
  // The result of the last operation, held by the engine.
  ZkWA2000::WA *Result() const { return m_result; }

 private:
  ZkWA2000::WA *m_source = nullptr;
  ZkWA2000::WA *m_result = nullptr;
  int m_originX = 0, m_originY = 0;
  RECT m_rect = {0, 0, 0, 0};
  int m_maskMode = 1;
  int m_fillMode = 1;
  bool ClipRect(RECT *out) const;
  bool NewResult(int w, int h);
};

// Resampling methods. The doubling zoom (3) enlarges in stages of pixel doubling, then block
// averages down to the size asked for.
enum { RESAMPLE_NEAREST = 0, RESAMPLE_BILINEAR = 1, RESAMPLE_BICUBIC = 2, RESAMPLE_AUGURAL = 3 };

// A new work area of the size resampled from src, or null (bad arguments, sizes outside
// 1..30000, memory, a row that cannot be had, a stop).
// The callback is used only with the progress flag; the counter goes up a row at a time.
ZkWA2000::WA *ResizeWA(ZkWA2000::WA *src, int width, int height, int method, int progressFlag, XformProgress cb,
                       int total, int *counter);
// Fills dst (its own size) from src; 1 done, 0 failed or stopped (*stop then 1). A source or
// destination row that cannot be had fails it.
int ResampleWA(ZkWA2000::WA *dst, ZkWA2000::WA *src, int method, XformProgress cb, int *counter, int *total,
               int *stop);
// The smallest r >= 1 with n / 2^r = 0, or = 1 without remainder.
int CeilLog2(int n);
