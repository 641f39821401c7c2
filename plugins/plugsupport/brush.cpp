// The brush shapes: computed shapes, built-in pictures and the brush mask.
#include "psbrush.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "psworkarea.h"

namespace plugsupport {

namespace {

// h is half the brush size; u and v are a pixel's offsets from the centre along the turned axes of
// the brush.
struct Axes {
  int h, u, v;
};

// Cosine and sine are scaled by 128 and the shift by 7 takes that out again. With size 20 at 45
// degrees both are 90, so pixel (15, 10) has dx = 5, dy = 0 and gives u = v = 450 >> 7 = 3.
Axes Rotate(int x, int y, int size, int cosine, int sine) {
  const int h = size / 2, dx = x - h, dy = y - h;
  return {h, (dx * cosine + dy * sine) >> 7, (dx * sine - dy * cosine) >> 7};
}

// r of the ellipse: below 0 outside. An aspect below 1 counts as 1 (no division by zero).
int EllipseDepth(int u, int v, int size, int aspect) {
  // Stretching v narrows the ellipse: at aspect 30 and size 20, v = 3 counts as 10, the full
  // radius, and the depth is 100 - 100 = 0.
  const int vv = v * 100 / (aspect < 1 ? 1 : aspect);
  return size * size / 4 - vv * vv - u * u;
}

// Shape values run from 0, full paint, to 255, no paint; BuildBrushMask inverts them.
int EllipseValue(int x, int y, int size, int aspect, int cosine, int sine, int edge, bool hard) {
  const Axes a = Rotate(x, y, size, cosine, sine);
  const int r = EllipseDepth(a.u, a.v, size, aspect);
  if (r < 0) return 255;
  if (hard || edge <= 0) return 0;
  // The rim fades over depths up to q. Size 20 with edge 3 gives t = 6 and q = 36, so a depth of
  // 18 yields 255 - 127 = 128. On tiny brushes q can be 0, and the test then avoids a division by
  // zero.
  const int t = size * edge / 10, q = t * t;
  if (q > 0 && r <= q) return 255 - r * 255 / q;
  return 0;
}

int RectValue(int x, int y, int size, int aspect, int cosine, int sine, int edge, bool hard) {
  const Axes a = Rotate(x, y, size, cosine, sine);
  const int u = a.u + a.h, v = a.v + a.h;
  // Margins of the rectangle: size 20 gives m = 4 across v, and at aspect 30 k = 1 along u. A
  // smaller aspect thus makes it longer, not thinner.
  const int m = size * 11 / 50, k = m * aspect / 100;
  const int ra = std::min(u - k, size - k - u);
  if (ra < 0) return 255;
  const int rb = std::min(v - m, size - m - v);
  if (rb < 0) return 255;
  if (hard || edge <= 0) return 0;
  const int r = std::min(ra, rb), t = size * edge / 10;
  if (t > 0 && r <= t) return 255 - r * 255 / t;
  return 0;
}

// Indexed by id minus kBrushThick, so the order must follow the brush ids up to kBrushStar.
const char *const kPictureNames[] = {"THICK", "FINGER", "RADIANT", "FIVE", "RANDOM", "WAVE", "STAR"};

}  // namespace

// Results are truncated towards zero, not rounded: 45 degrees gives 90 for both, and 90 degrees
// gives a sine of 127, not 128.
void BrushRotation(int degrees, int *cosine, int *sine) {
  const double a = degrees * 0.01745277777777778;
  *cosine = int(std::trunc(std::cos(a) * 128));
  *sine = int(std::trunc(std::sin(a) * 128));
}

int EllipticBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int edge, BrushState *) {
  return EllipseValue(x, y, size, aspect, cosine, sine, edge, false);
}

int DoubleEllipticBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int edge, BrushState *) {
  const unsigned a = unsigned(EllipseValue(x, y, size, aspect, cosine, sine, edge, false));
  // Passing -sine and cosine turns the second ellipse by 90 degrees. The smaller value is the
  // stronger paint, so the result is the union of both.
  const unsigned b = unsigned(EllipseValue(x, y, size, aspect, -sine, cosine, edge, false));
  return int(a < b ? a : b);
}

int RectangularBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int edge, BrushState *) {
  return RectValue(x, y, size, aspect, cosine, sine, edge, false);
}

int HardEllipticBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int, BrushState *) {
  return EllipseValue(x, y, size, aspect, cosine, sine, 0, true);
}

int HardDoubleEllipticBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int, BrushState *) {
  const int a = EllipseValue(x, y, size, aspect, cosine, sine, 0, true);
  const int b = EllipseValue(x, y, size, aspect, -sine, cosine, 0, true);
  return std::min(a, b);
}

int HardRectangularBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int, BrushState *) {
  return RectValue(x, y, size, aspect, cosine, sine, 0, true);
}

const char *BrushPictureName(int id) {
  if (id < kBrushThick || id > kBrushStar) return nullptr;
  return kPictureNames[id - kBrushThick];
}

void FreeBrushPicture(BrushState *b) {
  std::free(b->picture);
  b->picture = nullptr;
}

// On failure b->picture is left as it was. The old copy is freed once the new one is complete.
void LoadBrushBitmap(BrushState *b) {
  const char *name = BrushPictureName(b->id);
  if (!name) return;
  HRSRC r = FindResourceA(b->module, name, RT_BITMAP);
  if (!r) return;
  HGLOBAL g = LoadResource(b->module, r);
  const BYTE *p = g ? static_cast<const BYTE *>(LockResource(g)) : nullptr;
  const DWORD have = SizeofResource(b->module, r);
  if (!p || have < sizeof(BITMAPINFOHEADER)) return;
  BITMAPINFOHEADER hd;
  std::memcpy(&hd, p, sizeof hd);
  if (hd.biWidth < 1 || hd.biHeight < 1 || hd.biBitCount == 0) return;
  size_t colours = hd.biClrUsed ? hd.biClrUsed : (hd.biBitCount <= 8 ? size_t(1) << hd.biBitCount : 0);
  size_t image = hd.biSizeImage;
  // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which become 8 words or 32
  // bytes.
  if (image == 0) image = (size_t(hd.biBitCount) * size_t(hd.biWidth) + 31) / 32 * size_t(hd.biHeight) * 4;
  const size_t total = 40 + 4 * colours + image;
  // a resource shorter than its header says is not a picture this brush can read
  if (total > have) return;
  BYTE *copy = static_cast<BYTE *>(std::malloc(total));
  if (!copy) return;
  std::memcpy(copy, p, total);
  FreeBrushPicture(b);
  b->picture = copy;
}

int BitmapBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int, BrushState *b) {
  (void)aspect;
  // Loaded on first use and kept until FreeBrushPicture. If loading fails, 0 is returned and the
  // brush paints a full square.
  if (!b->picture) LoadBrushBitmap(b);
  if (!b->picture || size < 1) return 0;
  BITMAPINFOHEADER hd;
  std::memcpy(&hd, b->picture, sizeof hd);
  // only 24-bit pictures are supplied; another depth paints fully
  if (hd.biBitCount != 24) return 0;
  const int W = hd.biWidth, H = hd.biHeight;
  const Axes a = Rotate(x, y, size, cosine, sine);
  // Scales brush coordinates to the picture: at size 20 and width 64, position 10 reads column 32.
  // Corners turned out of the picture give no paint.
  const int bx = (a.u + a.h) * W / size, by = (a.v + a.h) * H / size;
  if (bx < 0 || bx >= W || by < 0 || by >= H) return 255;
  const size_t colours = hd.biClrUsed;
  const size_t stride = (24 * size_t(W) + 31) / 32 * 4;
  const BYTE *q = b->picture + 40 + 4 * colours + size_t(by) * stride + 3 * size_t(bx);
  // Bright pixels paint: an average of 200 returns 55, which becomes 200 in the mask.
  return 255 - (q[0] + q[1] + q[2]) / 3;
}

void FreeBrushImage(BrushState *b) {
  // The accessor was made from the image, so it goes before the image is released.
  if (b->fileAccess) plugsupport::DeleteWAPIX(b->fileAccess);
  b->fileAccess = nullptr;
  if (b->fileImage) b->fileImage->Release();
  b->fileImage = nullptr;
}

BrushValueFn BrushValueFor(const BrushState *b, bool hard) {
  switch (b->id) {
    case kBrushElliptic: return hard ? HardEllipticBrushValue : EllipticBrushValue;
    case kBrushDoubleElliptic: return hard ? HardDoubleEllipticBrushValue : DoubleEllipticBrushValue;
    case kBrushRectangular: return hard ? HardRectangularBrushValue : RectangularBrushValue;
    default: break;
  }
  // Must stay ahead of the picture test, because fileId can equal the id of a built-in picture.
  if (b->id == b->fileId) return FileBrushValue;
  if (BrushPictureName(b->id)) return BitmapBrushValue;
  return hard ? HardEllipticBrushValue : EllipticBrushValue;
}

// The caller supplies mask with size * size bytes, stored row by row.
void BuildBrushMask(BrushState *b, int size, int aspect, int cosine, int sine, int edge, BYTE *mask) {
  for (int x = 0; x < size; ++x)
    for (int y = 0; y < size; ++y) {
      // Looked up again for each pixel because the function receives b and may change its value
      // pointer on the way.
      BrushValueFn f = b->value ? b->value : EllipticBrushValue;
      mask[y * size + x] = BYTE(255 - f(x, y, size, aspect, cosine, sine, edge, b));
    }
}

}  // namespace plugsupport
