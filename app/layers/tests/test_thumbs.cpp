// Layer thumbnails.
#include <gtest/gtest.h>

#include <fraglib.h>

#include "layer.h"
#include "layerthumbs.h"

using ZkWA2000::WA;

namespace {
// k picks the value: 0 is red, 1 green and 2 blue for the colour work areas, and a 1-bit work area
// gives its bit at 0.
unsigned ThumbPx(WA *wa, int x, int y, int k = 0) {
  WAPIX p(wa, 0);
  unsigned short v[3] = {};
  p.GetPixel(x, y, &v[0], &v[1], &v[2]);
  return v[k];
}
}  // namespace

TEST(Thumbnails, ReduceEnlargeAndMasks) {
  RECT rc{0, 0, 100, 100};
  CLayer l(&rc, nullptr, 16, FALSE);
  // Left half red 200, right half blue 100.
  RECT left{0, 0, 50, 100}, right{50, 0, 100, 100};
  WORD red[3] = {200, 0, 0}, blue[3] = {0, 0, 100};
  FillLayerRect(&l, &left, red);
  FillLayerRect(&l, &right, blue);
  // From 100 pixels, size 10 averages 11 by 11 boxes (10 made odd), size 50 averages 3 by 3 boxes,
  // and size 200 takes the bilinear path because 100 / 200 is 0. The corners lie far enough from
  // the colour change at column 50 to stay pure in all three.
  for (int size : {10, 50, 200}) {
    WA *dst = NewWA(16, size, size, nullptr);
    RECT R{0, 0, size, size};
    EXPECT_EQ(DrawLayerThumbnail(&l, dst, &R, THUMB_COLOUR), 0);
    EXPECT_EQ(ThumbPx(dst, 0, 0, 0), 200u) << size;
    EXPECT_EQ(ThumbPx(dst, size - 1, size - 1, 2), 100u) << size;  // the last column reused, no read past
    dst->Release();
  }
  // A white mask gives a white mask thumbnail reduced and enlarged; no mask answers 25.
  WA *dst = NewWA(16, 30, 30, nullptr);
  RECT R{0, 0, 30, 30};
  // The missing mask is reported before anything is drawn, so the same destination serves for the
  // next call.
  EXPECT_EQ(DrawLayerThumbnail(&l, dst, &R, THUMB_COLOUR_MASK), LAYER_ERR_PALETTED);
  l.AddMask(TRUE);
  // 100 / 30 gives 3 by 3 boxes here, while the 300-pixel destination below is interpolated; both
  // must keep a uniform 255 exactly, with no rounding loss.
  EXPECT_EQ(DrawLayerThumbnail(&l, dst, &R, THUMB_COLOUR_MASK), 0);
  EXPECT_EQ(ThumbPx(dst, 29, 0, 1), 255u);
  RECT big{0, 0, 300, 300};
  WA *large = NewWA(16, 300, 300, nullptr);
  EXPECT_EQ(DrawLayerThumbnail(&l, large, &big, THUMB_COLOUR_MASK), 0);
  EXPECT_EQ(ThumbPx(large, 299, 299, 2), 255u);
  large->Release();
  // Through a half mask onto what is there.
  FillLayerMaskRect(&l, &rc, 51, 12);
  WA *grey = NewWA(16, 10, 10, nullptr);
  {
    WAPIX p(grey, 1);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) p.SetPixel(x, y, 100, 100, 100);
  }
  RECT r10{0, 0, 10, 10};
  DrawLayerThumbnail(&l, grey, &r10, THUMB_COLOUR);
  // The mask value 51 weighs the layer's 200 against the 100 already there: (10200 + 20400) / 255
  // = 120.
  EXPECT_EQ(ThumbPx(grey, 0, 0, 0), (51u * 200 + 204 * 100) / 255);
  // A rectangle larger than the destination is clipped and scaled as a whole.
  RECT wide{-10, 0, 10, 10};
  DrawLayerThumbnail(&l, grey, &wide, THUMB_COLOUR);
  grey->Release();
  dst->Release();
}

TEST(Thumbnails, NearestForBitmaps) {
  WA *bits = NewWA(1, 8, 2, nullptr);
  {
    WAPIX p(bits, 1);
    // Row 0 becomes the bits 10101010, so an even source column reads 1 and an odd one 0.
    for (int x = 0; x < 8; x += 2) p.SetPixel(x, 0, 1, 0, 0);
  }
  CLayer l(bits, POINT{0, 0}, FALSE, nullptr, 0);
  WA *dst = NewWA(1, 13, 2, nullptr), *wrong = NewWA(8, 13, 2, nullptr);
  RECT R{0, 0, 13, 2};
  EXPECT_EQ(DrawLayerThumbnail(&l, dst, &R, THUMB_NEAREST), 0);
  // Nearest copies raw pixel values, so a destination of another type is refused and not
  // converted.
  EXPECT_EQ(DrawLayerThumbnail(&l, wrong, &R, THUMB_NEAREST), LAYER_ERR_BAD);
  // Destination column 4 reads source column 32 / 13 = 2 and gives 1; column 5 reads 40 / 13 = 3
  // and gives 0.
  for (int x = 0; x < 13; ++x) EXPECT_EQ(ThumbPx(dst, x, 0), unsigned(((x * 8 / 13) % 2) == 0)) << x;
  for (WA *w : {bits, dst, wrong}) w->Release();
}

// Reduced thumbnails of every sample layout, through a mask and onto what the destination
// holds, against the area average of each box taken alone (AverageColorBlock), with boxes
// crossing every edge and rectangles reaching past the destination.
TEST(Thumbnails, ReducedBoxesAreTheAreaAverages) {
  unsigned seed = 7;
  // Fills the pixel bytes of each row with a repeatable pseudo-random sequence. The seed is shared
  // by reference, so each call carries on where the last one ended unless the seed is set back.
  auto fill = [&seed](WA *wa) {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
    // The type number is not the pixel depth: type 16 holds 24 bits a pixel, 32 holds 16, and 64
    // holds 48.
    const int t = wa->GetType(), bits = t == 8 ? 8 : t == 16 ? 24 : t == 32 ? 16 : 48;
    const int64_t bytes = int64_t(wa->GetW()) * bits / 8;
    for (int y = 0; y < wa->GetH(); ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int64_t i = 0; i < bytes; ++i) row[i] = BYTE((seed = seed * 1103515245u + 12345u) >> 16);
    }
  };
  // Each rectangle is smaller than its image in both directions, so all the cases take the
  // averaging path. In the second, 150 / 33 = 4 rows become 5.
  const struct {
    int type, w, h, dstType;
    ThumbKind kind;
    bool mask;
    RECT r;
  } cases[] = {
      {16, 203, 151, 16, THUMB_COLOUR, true, {0, 0, 40, 30}},     // 24-bit, odd boxes
      {16, 200, 150, 16, THUMB_COLOUR, false, {-3, -2, 37, 31}},  // even boxes made odd, clipped
      {8, 131, 97, 8, THUMB_GREY, true, {0, 0, 13, 9}},           // 8-bit grey
      {8, 64, 40, 16, THUMB_GREY_RGB, false, {1, 1, 30, 19}},     // grey into 24-bit
      {32, 90, 61, 8, THUMB_GREY, true, {0, 0, 17, 12}},          // 16-bit grey
      {64, 77, 55, 16, THUMB_COLOUR, true, {0, 0, 25, 20}},       // 48-bit
      {16, 120, 80, 16, THUMB_COLOUR_MASK, true, {0, 0, 23, 15}},  // the mask itself
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << k.type << " kind " << k.kind);
    WA *img = NewWA(k.type, k.w, k.h, nullptr);
    fill(img);
    CLayer l(img, POINT{0, 0}, FALSE, nullptr, 0);
    if (k.mask) {
      ASSERT_EQ(l.AddMask(TRUE), 0);
      // GetMask hands out a reference that has to be released, here and for the sources below.
      WA *m = l.GetMask();
      fill(m);
      m->Release();
    }
    const int dw = 36, dh = 28;
    WA *dst = NewWA(k.dstType, dw, dh, nullptr), *before = NewWA(k.dstType, dw, dh, nullptr);
    // Setting the seed back gives dst and before the same bytes, so before still shows what lay
    // under the thumbnail once dst has been drawn on.
    const unsigned at = seed;
    fill(dst);
    seed = at;
    fill(before);
    ASSERT_EQ(DrawLayerThumbnail(&l, dst, &k.r, k.kind), 0);
    // the expected pixels, box by box
    const bool ofMask = k.kind == THUMB_COLOUR_MASK;
    WA *src = ofMask ? l.GetMask() : l.GetImage();
    // When the mask itself is the picture it is drawn opaque, so no mask takes part in the
    // expected value.
    WA *mask = !ofMask && k.mask ? l.GetMask() : nullptr;
    const int W = src->GetW(), H = src->GetH(), st = src->GetType(), Rw = k.r.right - k.r.left,
              Rh = k.r.bottom - k.r.top;
    const int layout = st == 8 ? 1 : st == 32 ? 2 : st == 16 ? 3 : 6, channels = layout == 3 || layout == 6 ? 3 : 1;
    const int dch = k.dstType == 8 ? 1 : 3;
    // The box size is worked out again as the drawing does it, with even sizes raised by one so
    // that the box has a centre pixel.
    int kx = W / Rw, ky = H / Rh;
    if (!(kx & 1)) ++kx;
    if (!(ky & 1)) ++ky;
    auto sacc = src->GetReadAccess();
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> macc;
    if (mask) macc = mask->GetReadAccess();
    auto dacc = dst->GetReadAccess(), bacc = before->GetReadAccess();
    int wrong = 0;
    for (int y = std::max<int>(0, k.r.top); y < std::min<int>(dh, k.r.bottom); ++y) {
      // Positions are measured from the rectangle's own top, even when that lies above the
      // destination, so clipping does not shift the picture.
      const int sy = int((long long)H * (y - k.r.top) / Rh);
      const BYTE *got = dacc->GetReadRow(y), *old = bacc->GetReadRow(y);
      for (int x = std::max<int>(0, k.r.left); x < std::min<int>(dw, k.r.right); ++x) {
        const int sx = int((long long)W * (x - k.r.left) / Rw);
        unsigned v[3];
        for (int c = 0; c < 3; ++c)
          v[c] = AverageColorBlock(sacc.get(), layout, sx, sy, W, H, kx, ky, c < channels ? c : 0,
                                   layout == 2 || layout == 6);
        const unsigned a = macc ? AverageColorBlock(macc.get(), 1, sx, sy, W, H, kx, ky, 0, false) : 255;
        for (int c = 0; c < dch; ++c) {
          const unsigned s = std::min(v[c], 255u);
          // The weighted sum is divided once, at the end; rounding each term separately could
          // differ by one from the drawn pixel.
          const unsigned want = macc ? (a * s + (255 - a) * old[x * dch + c]) / 255 : s;
          // Mismatches are counted so that a failing case reports one number instead of a message
          // for each sample.
          wrong += got[x * dch + c] != want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    src->Release();
    if (mask) mask->Release();
    for (WA *w : {img, dst, before}) w->Release();
  }
}
