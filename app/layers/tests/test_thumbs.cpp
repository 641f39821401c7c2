// Layer thumbnails.
#include <gtest/gtest.h>

#include <fraglib.h>

#include "layer.h"
#include "layerthumbs.h"

using ZkWA2000::WA;

namespace {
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
  EXPECT_EQ(DrawLayerThumbnail(&l, dst, &R, THUMB_COLOUR_MASK), LAYER_ERR_PALETTED);
  l.AddMask(TRUE);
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
    for (int x = 0; x < 8; x += 2) p.SetPixel(x, 0, 1, 0, 0);
  }
  CLayer l(bits, POINT{0, 0}, FALSE, nullptr, 0);
  WA *dst = NewWA(1, 13, 2, nullptr), *wrong = NewWA(8, 13, 2, nullptr);
  RECT R{0, 0, 13, 2};
  EXPECT_EQ(DrawLayerThumbnail(&l, dst, &R, THUMB_NEAREST), 0);
  EXPECT_EQ(DrawLayerThumbnail(&l, wrong, &R, THUMB_NEAREST), LAYER_ERR_BAD);
  for (int x = 0; x < 13; ++x) EXPECT_EQ(ThumbPx(dst, x, 0), unsigned(((x * 8 / 13) % 2) == 0)) << x;
  for (WA *w : {bits, dst, wrong}) w->Release();
}
