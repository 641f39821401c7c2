// Layer thumbnails: area averages when reducing, bilinear 4-bit fractions when enlarging,
// blended through the layer's mask onto the destination.
#include <algorithm>
#include <cstring>
#include <vector>

#include "layer.h"
#include "layerthumbs.h"
#include "maskfilter.h"

using ZkWA2000::WA;

namespace {

// In Draw an empty one stands for no mask, and the pixels are then written opaque.
typedef ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> ReadAcc;

// One sample of channel ch of pixel x in a row of the given layout (1, 2, 3, 6).
inline unsigned Sample(const BYTE *row, int layout, int x, int ch) {
  // The layout number is the bytes in a pixel. 16-bit samples are stored low byte first: 0x34,
  // 0x12 reads as 0x1234.
  switch (layout) {
    case 1: return row[x];
    case 2: return unsigned(row[x * 2] | row[x * 2 + 1] << 8);
    case 3: return row[x * 3 + ch];
    default: return unsigned(row[x * 6 + ch * 2] | row[x * 6 + ch * 2 + 1] << 8);
  }
}

// Adds the samples of one source row to each output pixel's box sums (4 a pixel, channel
// `at` first): the box of width kx around each source column in sxs, edges repeated.
void BoxRowSums(const BYTE *row, int layout, int channels, int W, int kx, const std::vector<int> &sxs,
                unsigned long long *sums, int at) {
  // kx must be odd: 5 gives two columns on each side and five in all. An even 4 would also sum
  // five, yet the area used for the division would count four.
  const int half = kx / 2;
  for (size_t i = 0; i < sxs.size(); ++i) {
    unsigned long long *s = sums + i * 4 + at;
    const int x0 = sxs[i] - half, x1 = sxs[i] + half;
    // A box wholly inside the row needs no clamping, so the two 8-bit layouts get direct loops.
    if (x0 >= 0 && x1 < W && layout == 3) {
      unsigned long long a = 0, b = 0, c = 0;
      for (const BYTE *p = row + x0 * 3, *e = row + (x1 + 1) * 3; p < e; p += 3) {
        a += p[0];
        b += p[1];
        c += p[2];
      }
      s[0] += a;
      s[1] += b;
      s[2] += c;
    } else if (x0 >= 0 && x1 < W && layout == 1) {
      unsigned long long a = 0;
      for (const BYTE *p = row + x0, *e = row + x1 + 1; p < e; ++p) a += *p;
      s[0] += a;
    } else {
      // Boxes over an edge, and the 16-bit layouts, come here. At column 0 with kx 5, column 0 is
      // read three times and columns 1 and 2 once, so the box still has five samples.
      for (int c = 0; c < channels; ++c)
        for (int xx = x0; xx <= x1; ++xx) s[c] += Sample(row, layout, std::clamp(xx, 0, W - 1), c);
    }
  }
}

// One destination pixel of dch channels from the values v (held to 255), through the mask's
// value a onto what the pixel holds when there is a mask.
inline void Put(BYTE *d, int dch, const unsigned v[3], unsigned a, bool masked) {
  for (int c = 0; c < dch; ++c) {
    const unsigned s = std::min(v[c], 255u);
    // For a = 128, s = 200 and an old value of 100 the result is (25600 + 12700) / 255 = 150. A
    // mask of 255 gives s exactly and 0 keeps the old value.
    d[c] = masked ? BYTE((a * s + (255 - a) * d[c]) / 255) : BYTE(s);
  }
}

// The two mask kinds make the mask the source and write it opaque; the others take the image and
// blend.
enum Kind { COLOUR, GREY, GREY_RGB, COLOUR_MASK, GREY_MASK };

int Draw(const WA *image, const WA *mask, Kind kind, WA *dst, const RECT *R) {
  if (!dst || !R || !image) return 0;
  RECT D{0, 0, dst->GetW(), dst->GetH()}, C;
  // C limits what is written, while the scale and positions below keep using R, so a clipped
  // thumbnail shows the right part at the right size.
  if (!IntersectImageRect(&C, *R, D)) return 0;
  const WA *src = (kind == COLOUR_MASK || kind == GREY_MASK) ? mask : image;
  if (!src) return 0;
  int W = src->GetW(), H = src->GetH(), Rw = R->right - R->left, Rh = R->bottom - R->top;
  int st = src->GetType();
  int layout = st == 8 ? 1 : st == 32 ? 2 : st == 16 ? 3 : 6;
  bool wide = layout == 2 || layout == 6;
  int channels = (layout == 3 || layout == 6) ? 3 : 1;
  int dch = (kind == GREY || kind == GREY_MASK) ? 1 : 3;
  // Source pixels for each output pixel; 0 means that direction is enlarged. R must not be empty,
  // which DrawLayerThumbnail checks first.
  int kx = W / Rw, ky = H / Rh;
  if (kx && !(kx & 1)) ++kx;
  if (ky && !(ky & 1)) ++ky;
  // Both directions must shrink or stay equal; if either is enlarged, both are interpolated. At
  // equal size the boxes are 1 by 1 and the pixels are copied.
  bool reduce = kx && ky;
  // The interpolation further down reads GP_MulTable, so this has to come first.
  GP_InitMulTable();
  ReadAcc sacc = src->GetReadAccess();
  ReadAcc macc;
  if (mask && kind != COLOUR_MASK && kind != GREY_MASK) macc = mask->GetReadAccess();
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> dacc = dst->GetAccess();
  if (reduce) {
    // Area averages: each source row of an output row's boxes is read once, its samples
    // summed into every box it crosses (the sums, and so the averages, are AverageColorBlock's)
    const int n = C.right - C.left;
    std::vector<int> sxs(size_t(n), 0);
    // The source columns are the same for every output row, so they are worked out once.
    for (int x = C.left; x < C.right; ++x) sxs[size_t(x - C.left)] = int((long long)W * (x - R->left) / Rw);
    std::vector<unsigned long long> sums(size_t(n) * 4);
    const unsigned long long area = (unsigned long long)std::max<long long>(1, (long long)kx * ky);
    for (int y = C.top; y < C.bottom; ++y) {
      const int sy = int((long long)H * (y - R->top) * 16 / Rh / 16);
      // The sums belong to one output row and must start from zero for the next.
      std::fill(sums.begin(), sums.end(), 0ull);
      for (int yy = sy - ky / 2; yy <= sy + ky / 2; ++yy) {
        // Rows past the top or bottom repeat the edge row, so the number of samples stays kx * ky
        // and the division by the area holds.
        const int ry = std::clamp(yy, 0, H - 1);
        if (const BYTE *row = sacc->GetReadRow(ry)) BoxRowSums(row, layout, channels, W, kx, sxs, sums.data(), 0);
        // The mask is read at the image's own rows and columns, so it must have the image's size.
        // Its sums use the fourth slot, beside the colours.
        if (macc)
          if (const BYTE *row = macc->GetReadRow(ry)) BoxRowSums(row, 1, 1, W, kx, sxs, sums.data(), 3);
      }
      BYTE *drow = dacc->GetWriteRow(y);
      for (int x = C.left; x < C.right; ++x) {
        const unsigned long long *sum = &sums[size_t(x - C.left) * 4];
        unsigned v[3] = {0, 0, 0};
        // 16-bit sums are brought to 8 bits before the division: nine samples of 65535 make
        // 589815, then 2303, then 255.
        for (int c = 0; c < channels; ++c) v[c] = unsigned((wide ? sum[c] >> 8 : sum[c]) / area);
        if (channels == 1) v[1] = v[2] = v[0];
        Put(drow + x * dch, dch, v, macc ? unsigned(sum[3] / area) : 255, bool(macc));
      }
    }
    return 0;
  }
  for (int y = C.top; y < C.bottom; ++y) {
    // The position is in sixteenths of a source row: row 199 of 200 over 100 source rows gives
    // 1592, which is row 99 and fraction 8.
    long long t = (long long)H * (y - R->top) * 16 / Rh;
    int sy = int(t / 16), fy = int(t % 16), sy1 = sy + 1;
    // The last row has no successor, so it is paired with itself, which avoids a read past the
    // image.
    if (sy1 >= H) sy1 = sy, fy = 0;
    BYTE *drow = dacc->GetWriteRow(y);
    for (int x = C.left; x < C.right; ++x) {
      unsigned v[3] = {0, 0, 0}, a = 255;
      // Interpolates one channel from the four pixels around the position. Image and mask both go
      // through it, so their samples stay aligned.
      auto value = [&](const ZkWA2000::ReadWA::Access *acc, int lay, int ch, bool w16) -> unsigned {
        long long u = (long long)W * (x - R->left) * 16 / Rw;
        int sx = int(u / 16), fx = int(u % 16), sx1 = sx + 1;
        if (sx1 >= W) sx1 = sx, fx = 0;
        const BYTE *r0 = acc->GetReadRow(sy);
        unsigned p00 = Sample(r0, lay, sx, ch), p10 = Sample(r0, lay, sx1, ch);
        const BYTE *r1 = acc->GetReadRow(sy1);
        unsigned p01 = Sample(r1, lay, sx, ch), p11 = Sample(r1, lay, sx1, ch);
        // Each direction's weights add up to 15, so the four add up to 225 and a uniform area
        // keeps its value. With fx 8 and fy 0, a 0 beside a 255 gives 120 * 255 / 225 = 136.
        unsigned long long s = (unsigned long long)GP_MulTable[15 - fx][15 - fy] * p00 +
                               (unsigned long long)GP_MulTable[fx][15 - fy] * p10 +
                               (unsigned long long)GP_MulTable[15 - fx][fy] * p01 +
                               (unsigned long long)GP_MulTable[fx][fy] * p11;
        unsigned r = unsigned(s / 225);
        return w16 ? r >> 8 : r;
      };
      for (int c = 0; c < channels; ++c) v[c] = value(sacc.get(), layout, c, wide);
      if (channels == 1) v[1] = v[2] = v[0];
      if (macc) a = value(macc.get(), 1, 0, false);
      Put(drow + x * dch, dch, v, a, bool(macc));
    }
  }
  return 0;
}

int Nearest(const WA *image, WA *dst, const RECT *R) {
  // Indices and bits are copied without conversion, so both sides must be of one type.
  if (!dst || !image || dst->GetType() != image->GetType()) return LAYER_ERR_BAD;
  RECT D{0, 0, dst->GetW(), dst->GetH()}, C;
  if (!IntersectImageRect(&C, *R, D)) return 0;
  int W = image->GetW(), H = image->GetH(), Rw = R->right - R->left, Rh = R->bottom - R->top, t = image->GetType();
  ReadAcc sacc = image->GetReadAccess();
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> dacc = dst->GetAccess();
  for (int y = C.top; y < C.bottom; ++y) {
    const BYTE *s = sacc->GetReadRow(int((long long)(y - R->top) * H / Rh));
    BYTE *d = dacc->GetWriteRow(y);
    for (int x = C.left; x < C.right; ++x) {
      int sx = int((long long)(x - R->left) * W / Rw);
      if (t == 4) {
        d[x] = s[sx];
      } else if (t == 2) {
        // Two pixels share a byte, the even one in the high half.
        int v = (sx & 1) ? s[sx >> 1] & 15 : s[sx >> 1] >> 4;
        // The other half of the byte belongs to the neighbouring pixel and must be kept.
        d[x >> 1] = BYTE((x & 1) ? (d[x >> 1] & 0xF0) | v : (d[x >> 1] & 0x0F) | (v << 4));
      } else {
        // The leftmost pixel is the highest bit: pixel 10 is bit 5 of byte 1.
        int v = (s[sx >> 3] >> (7 - (sx & 7))) & 1;
        BYTE bit = BYTE(0x80 >> (x & 7));
        d[x >> 3] = BYTE(v ? d[x >> 3] | bit : d[x >> 3] & ~bit);
      }
    }
  }
  return 0;
}

}  // namespace

int DrawLayerThumbnail(CLayer *l, WA *dst, const RECT *R, ThumbKind kind) {
  // An empty or inverted rectangle ends here with 0; Draw and Nearest both divide by its width and
  // height.
  if (!l || !R || R->right <= R->left || R->bottom <= R->top) return 0;
  WA *img = l->GetImage(), *mask = l->GetMask();
  int r = 0;
  switch (kind) {
    case THUMB_COLOUR:
      // A disabled mask is passed as null, so the image is drawn opaque.
      r = Draw(img, l->IsMaskEnabled() ? mask : nullptr, COLOUR, dst, R);
      break;
    case THUMB_GREY: r = Draw(img, l->IsMaskEnabled() ? mask : nullptr, GREY, dst, R); break;
    case THUMB_GREY_RGB:
      // Three bytes are written for each pixel, so a destination that is not 24-bit is left
      // untouched, with the answer 0.
      r = dst && dst->GetType() == 16 ? Draw(img, l->IsMaskEnabled() ? mask : nullptr, GREY_RGB, dst, R) : 0;
      break;
    // A disabled mask is still shown, since these two kinds ask only whether there is one.
    case THUMB_COLOUR_MASK: r = mask ? Draw(img, mask, COLOUR_MASK, dst, R) : LAYER_ERR_PALETTED; break;
    case THUMB_GREY_MASK: r = mask ? Draw(img, mask, GREY_MASK, dst, R) : LAYER_ERR_PALETTED; break;
    default: r = Nearest(img, dst, R); break;
  }
  // Each case falls through to here, so both references are released whatever the result; a return
  // inside the switch would leak them.
  if (img) img->Release();
  if (mask) mask->Release();
  return r;
}
