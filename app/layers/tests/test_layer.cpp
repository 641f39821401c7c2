// Layer objects, masks and tables.
#include <gtest/gtest.h>

#include <cstring>

#include <fraglib.h>

#include "layer.h"

using ZkWA2000::WA;

namespace {

// Takes x and y from the mask's own top-left corner, not from the canvas. The layer must have a
// mask, since GetMask answers null without one, and the reference it hands out is released here.
BYTE MaskAt(CLayer &l, int x, int y) {
  WA *m = l.GetMask();
  WAPIX px(m, 0);
  unsigned short a = 0, b, c;
  px.GetPixel(x, y, &a, &b, &c);
  m->Release();
  return static_cast<BYTE>(a);
}

// Fills three values, so v needs room for three even when the image has one channel; the caller
// keeps its reference to wa.
void Pixel(WA *wa, int x, int y, unsigned short *v) {
  WAPIX px(wa, 0);
  px.GetPixel(x, y, &v[0], &v[1], &v[2]);
}

}  // namespace

TEST(LayerOptions, PercentAndByte) {
  // The fraction is cut off: 128 * 100 / 255 = 50.2 gives 50, and 3 gives 1.
  struct { int byte, percent; } toPercent[] = {{255, 100}, {0, 0}, {128, 50}, {1, 0}, {3, 1}};
  for (auto c : toPercent) EXPECT_EQ(ByteToPercent(c.byte), c.percent) << c.byte;
  // This direction rounds 127.5 up to 128, so 50 percent survives the trip to a byte and back.
  // Values outside 0..100 are clamped.
  struct { int percent, byte; } toByte[] = {{100, 255}, {50, 128}, {0, 0}, {101, 255}, {1000, 255}, {-5, 0}};
  for (auto c : toByte) EXPECT_EQ(PercentToByte(c.percent), c.byte) << c.percent;

  RECT rc{0, 0, 4, 4};
  LAYEROPTIONS o;
  o.name = "kept";
  InitLayerOptions(&o);
  EXPECT_STREQ(o.name, "kept");
  o.opacity = 250;  // from a script: clamped
  CLayer l(&rc, &o, 16, FALSE);
  EXPECT_EQ(l.GetOpacity(), 255);
  EXPECT_EQ(l.GetOptions().opacity, 100);
}

// The record puts this layer's channel 1 at index 2 and underlying channel 0 at index 1, while the
// layer answers them as Range(1) and Range(4). Reading the options back must restore the record's
// order byte for byte.
TEST(LayerOptions, RangesAreReorderedBetweenRecordAndLayer) {
  RECT rc{0, 0, 2, 2};
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  BYTE own1[4] = {10, 20, 200, 210}, under0[4] = {5, 6, 7, 8};
  std::memcpy(o.ranges[2], own1, 4);    // this layer's channel 1
  std::memcpy(o.ranges[1], under0, 4);  // underlying channel 0
  CLayer l(&rc, &o, 8, FALSE);
  EXPECT_EQ(0, std::memcmp(l.Range(1), own1, 4));
  EXPECT_EQ(0, std::memcmp(l.Range(4), under0, 4));
  EXPECT_TRUE(l.RangesInUse());
  LAYEROPTIONS back = l.GetOptions();
  EXPECT_EQ(0, std::memcmp(back.ranges, o.ranges, sizeof o.ranges));
}

TEST(LayerObjects, ConstructionAndIds) {
  RECT rc{3, 4, 13, 9};
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  // Asking for a mask at construction starts it at 0, fully transparent. The rectangle is 10 x 5,
  // so (9, 4) below is its last pixel.
  CLayer filled(&rc, &o, 16, TRUE);
  EXPECT_TRUE(filled.HasMask());
  EXPECT_FALSE(filled.GetTransparencyLock());
  EXPECT_EQ(MaskAt(filled, 0, 0), 0);
  EXPECT_EQ(MaskAt(filled, 9, 4), 0);

  CLayer plain(&rc, &o, 16, FALSE);
  EXPECT_FALSE(plain.HasMask());
  EXPECT_TRUE(plain.GetTransparencyLock());
  // Without a mask the lock cannot be switched off: the call answers 0 and the lock stays on.
  EXPECT_EQ(plain.SetTransparencyLock(FALSE), 0);
  EXPECT_TRUE(plain.GetTransparencyLock());
  EXPECT_GT(plain.UniqueId(), filled.UniqueId());

  // A copy keeps its source's id; only newly built layers draw a higher one.
  CLayer copy(filled);
  EXPECT_EQ(copy.UniqueId(), filled.UniqueId());
  CLayer later;
  EXPECT_GT(later.UniqueId(), plain.UniqueId());

  RECT bad[] = {{0, 0, 0, 5}, {0, 0, 5, 0}, {5, 5, 4, 6}};
  for (auto &b : bad) EXPECT_THROW(CLayer(&b, &o, 16, FALSE), layer_err_params);
  // Type 4 is refused here, although a layer can be built around an existing paletted image, as
  // the AddSetRemoveAndFlags test does.
  for (int t : {0, 1, 2, 4, 24, 128}) EXPECT_THROW(CLayer(&rc, &o, t, FALSE), layer_err_params) << t;
  EXPECT_THROW(CLayer(nullptr, &o, 16, FALSE), layer_err_params);
  EXPECT_THROW(CLayer(nullptr, POINT{0, 0}, FALSE, nullptr, 0), layer_err_params);
}

TEST(LayerObjects, SetImageAndBlendCallback) {
  RECT rc{0, 0, 4, 4};
  CLayer l(&rc, nullptr, 16, FALSE);
  WA *img = l.GetImage();
  BlendFunction before = l.GetBlendCallback();
  EXPECT_EQ(l.SetImage(img), 0);
  EXPECT_EQ(l.GetBlendCallback(), before);
  img->Release();

  // Mode numbers without a function of their own, here 19, -1 and 400, fall back to BlendNormal.
  struct { int mode; BlendFunction f; } modes[] = {
      {0, BlendNormal}, {9, BlendDissolve}, {18, BlendSubtract}, {19, BlendNormal}, {-1, BlendNormal}, {400, BlendNormal}};
  for (auto m : modes) {
    l.SetBlendMode(m.mode);
    EXPECT_EQ(l.GetBlendCallback(), m.f) << m.mode;
  }
}

TEST(LayerObjects, AssignWithoutMaskDropsTargetMask) {
  RECT rc{0, 0, 5, 5};
  CLayer masked(&rc, nullptr, 8, TRUE), plain(&rc, nullptr, 8, FALSE);
  masked.Assign(&plain);
  EXPECT_FALSE(masked.HasMask());
  EXPECT_EQ(masked.GetMask(), nullptr);
  masked.Assign(&masked);  // self: nothing
  EXPECT_EQ(masked.UniqueId(), plain.UniqueId());
}

TEST(LayerObjects, AssignSharesPixelsCopyOnWrite) {
  RECT rc{0, 0, 3, 3};
  CLayer a(&rc, nullptr, 16, FALSE);
  WORD red[3] = {200, 10, 20};
  ASSERT_EQ(FillLayerRect(&a, &rc, red), 1);
  CLayer b(a);
  WORD blue[3] = {0, 0, 255};
  // b must get pixels of its own before this write; if it still shared them with a, the first
  // channel of a would read 0 instead of 200.
  FillLayerRect(&b, &rc, blue);
  WA *ia = a.GetImage(), *ib = b.GetImage();
  unsigned short va[3], vb[3];
  Pixel(ia, 1, 1, va);
  Pixel(ib, 1, 1, vb);
  EXPECT_EQ(va[0], 200);
  EXPECT_EQ(vb[2], 255);
  ia->Release();
  ib->Release();
}

TEST(LayerObjects, ToneParamsClamped) {
  RECT rc{0, 0, 1, 1};
  CLayer l(&rc, nullptr, 16, FALSE);
  // The scale sits in the high 16 bits and the offset in the low 16. Scales are held to
  // 10000..20000 and offsets to -255..255, so -300 becomes -255, stored as 0xFF01.
  struct { int scale, offset; uint32_t add; } cases[] = {
      {0, 0, 10000u << 16},
      {30000, 256, (20000u << 16) | 255},
      {15000, -300, (15000u << 16) | 0xFF01},
      {-1, 12, (20000u << 16) | 12},  // taken as 16-bit unsigned: 65535
  };
  for (auto c : cases) {
    l.SetToneParams(c.scale, c.offset);
    EXPECT_EQ(l.ToneParam(0), c.add) << c.scale << " " << c.offset;
  }
  // Mode 18 answers this second pair from BlendParam, with -7 stored as 0xFFF9; mode 3 answers 255
  // instead.
  l.SetToneParams2(12345, -7);
  l.SetBlendMode(18);
  EXPECT_EQ(l.BlendParam(), (12345u << 16) | 0xFFF9);
  l.SetBlendMode(3);
  EXPECT_EQ(l.BlendParam(), 255u);
}

TEST(LayerMasks, Tables) {
  BYTE T[256];
  BYTE def[4] = {0, 0, 255, 255};
  BuildRangeTable(def, T);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(T[i], 255) << i;
  // Rises from 0 to 128 and falls from there to 255. Index 64 gives 64 * 255 / 128 = 127.5, kept
  // as 127, while index 192 gives 126.5 and is expected as 127, so the two slopes do not round
  // alike.
  BYTE r[4] = {0, 128, 128, 255};
  BuildRangeTable(r, T);
  struct { int i, v; } cases[] = {{0, 0}, {64, 127}, {128, 255}, {192, 127}, {255, 0}};
  for (auto c : cases) EXPECT_EQ(T[c.i], c.v) << c.i;
  BYTE hidden[4] = {0, 0, 100, 100};
  BuildRangeTable(hidden, T);
  EXPECT_EQ(T[100], 255);  // hides what lies above 100
  EXPECT_EQ(T[101], 0);
  EXPECT_EQ(T[0], 255);

  RECT rc{0, 0, 1, 1};
  CLayer l(&rc, nullptr, 8, FALSE);
  EXPECT_FALSE(l.RangesInUse());
  for (int o : {0, 128, 255}) {
    l.SetOpacity(o);
    // Integer division cuts off: at opacity 128, entry 100 is 50 and entry 1 is 0.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(l.OpacityTable()[i], i * o / 255);
    EXPECT_EQ(l.OpacityTable()[255], o);
  }
}

TEST(LayerMasks, AddSetRemoveAndFlags) {
  RECT rc{10, 20, 14, 23};
  CLayer l(&rc, nullptr, 16, FALSE);
  EXPECT_EQ(l.SetMaskEnabled(FALSE), 1);  // no mask: answers the state, changes nothing
  EXPECT_TRUE(l.MaskFlags() == 0);
  EXPECT_EQ(l.RemoveMask(FALSE), LAYER_ERR_BAD);
  EXPECT_EQ(l.AddMask(TRUE), 0);
  EXPECT_EQ(MaskAt(l, 3, 2), 255);
  // The fill takes canvas coordinates, so the layer's own rectangle covers the whole mask; its
  // last pixel, canvas (13, 22), is (3, 2) to MaskAt.
  FillLayerMaskRect(&l, &rc, 7, 12);
  EXPECT_EQ(l.AddMask(TRUE), 0);  // already there: unchanged
  EXPECT_EQ(MaskAt(l, 3, 2), 7);
  // The setters answer the state before the call, hence 1 here and 0 when switching back on.
  EXPECT_EQ(l.SetMaskEnabled(FALSE), 1);
  EXPECT_FALSE(l.IsMaskEnabled());
  EXPECT_EQ(l.SetMaskEnabled(TRUE), 0);

  EXPECT_EQ(l.SetMaskEditing(TRUE), 0);
  EXPECT_EQ(l.SetMaskOption(TRUE), 0);
  // Once editing ends, HideLayerChannels must be false too, even though SetMaskOption(TRUE) was
  // called before.
  EXPECT_EQ(l.SetMaskEditing(FALSE), 1);
  EXPECT_FALSE(l.MaskEditing());
  EXPECT_FALSE(l.HideLayerChannels());

  // Removing the mask clears its flags and turns the transparency lock back on; a later request to
  // edit the mask is not stored.
  EXPECT_EQ(l.RemoveMask(FALSE), 0);
  EXPECT_TRUE(l.GetTransparencyLock());
  EXPECT_EQ(l.MaskFlags(), 0);
  EXPECT_EQ(l.SetMaskEditing(TRUE), 0);
  EXPECT_FALSE(l.MaskEditing());

  // A paletted image has no mask.
  WA *pal = NewWA(4, 3, 3, nullptr);
  CLayer p(pal, POINT{0, 0}, FALSE, nullptr, 0);
  pal->Release();
  EXPECT_EQ(p.AddMask(TRUE), LAYER_ERR_PALETTED);
  EXPECT_EQ(p.AddCoveragePlane(TRUE), LAYER_ERR_PALETTED);
}

TEST(LayerMasks, ApplyMask) {
  RECT rc{0, 0, 2, 1};
  // Applying a mask mixes the pixel with white: in * m / 255 + max * (255 - m) / 255, cut off at
  // the end. For 40 under mask 128 that is 20.08 + 127 = 147. The maximum is 255 for types 8 and
  // 16, 65535 for 32 and 64, and the inverted flag swaps m for 255 - m.
  struct { int type; BYTE flags; BYTE mask; unsigned short in, out; } cases[] = {
      {16, 0, 0, 40, 255},      {16, 0, 255, 40, 40},      {16, MASKF_INVERTED, 0, 40, 40},
      {16, 0, 128, 40, 147},    {64, 0, 0, 1000, 65535},   {64, 0, 128, 1000, 33140},
      {8, 0, 100, 10, 158},     {32, MASKF_INVERTED, 255, 5, 65535},
  };
  for (auto c : cases) {
    CLayer l(&rc, nullptr, c.type, FALSE);
    WORD v[3] = {c.in, c.in, c.in};
    FillLayerRect(&l, &rc, v);
    l.AddMask(TRUE);
    FillLayerMaskRect(&l, &rc, c.mask, 12);
    if (c.flags & MASKF_INVERTED) l.SetMaskFileFlags(l.MaskFlags() | MASKF_INVERTED);
    EXPECT_EQ(l.RemoveMask(TRUE), 0);
    WA *img = l.GetImage();
    unsigned short px[3];
    Pixel(img, 1, 0, px);
    img->Release();
    EXPECT_EQ(px[0], c.out) << c.type << " mask " << int(c.mask);
  }
}

TEST(LayerMasks, Fills) {
  RECT rc{0, 0, 4, 4};
  CLayer l(&rc, nullptr, 8, TRUE);
  // The first rectangle reaches past the layer and is clipped, the second misses it and makes a
  // fill answer 0. Right and bottom edges are exclusive, so the third covers pixel (2, 2) alone.
  RECT all{-10, -10, 10, 10}, none{5, 5, 9, 9}, part{2, 2, 3, 3};
  EXPECT_EQ(FillLayerMaskRect(&l, &all, 200, 12), 1);
  // Operation 12 stores the value, while 8 multiplies it into the mask: 200 * 255 / 255 stays 200,
  // and 200 * 128 / 255 gives 100. Operation 4 is refused with 0.
  EXPECT_EQ(FillLayerMaskRect(&l, &all, 255, 8), 1);
  EXPECT_EQ(MaskAt(l, 0, 0), 200);
  EXPECT_EQ(FillLayerMaskRect(&l, &part, 128, 8), 1);
  EXPECT_EQ(MaskAt(l, 2, 2), 100);
  EXPECT_EQ(MaskAt(l, 3, 3), 200);
  EXPECT_EQ(FillLayerMaskRect(&l, &all, 0, 8), 1);
  EXPECT_EQ(MaskAt(l, 3, 3), 0);
  EXPECT_EQ(FillLayerMaskRect(&l, &none, 9, 12), 0);
  EXPECT_EQ(FillLayerMaskRect(&l, &all, 9, 4), 0);
  WORD v[3] = {1, 2, 3};
  EXPECT_EQ(FillLayerRect(&l, &none, v), 0);
  CLayer noMask(&rc, nullptr, 8, FALSE);
  EXPECT_EQ(FillLayerMaskRect(&noMask, &all, 9, 12), 0);

  CLayer colour(&rc, nullptr, 16, FALSE);
  WORD c[3] = {0x1234, 0x56, 0x78};  // 24-bit takes the low bytes
  FillLayerRect(&colour, &part, c);
  WA *img = colour.GetImage();
  WAPIX px(img, 0);
  const BYTE *row = px.GetAccessToRow(2);
  // Pixel 2 starts at byte 2 * 3 = 6, and bytes run blue, green, red, so the third value of c
  // comes first.
  EXPECT_EQ(row[6], 0x78);
  EXPECT_EQ(row[7], 0x56);
  EXPECT_EQ(row[8], 0x34);
  img->Release();
}

TEST(LayerMasks, ContentBoundsAndCentre) {
  RECT rc{100, 50, 110, 60};
  CLayer l(&rc, nullptr, 8, FALSE);
  RECT b;
  POINT p;
  // Without a mask the whole layer counts as content.
  l.GetContentBounds(&b, 128);
  EXPECT_EQ(b.left, 100);
  EXPECT_EQ(b.bottom, 60);
  l.GetContentCenter(&p);
  EXPECT_EQ(p.x, 105);
  EXPECT_EQ(p.y, 55);
  // The new mask is all 0, so there is no content and the bounds become an all-zero rectangle, not
  // the layer's.
  l.AddMask(FALSE);
  l.GetContentBounds(&b, 128);
  EXPECT_TRUE(b.left == 0 && b.top == 0 && b.right == 0 && b.bottom == 0);
  RECT spot{102, 53, 105, 55};
  FillLayerMaskRect(&l, &spot, 200, 12);
  // At 50 this spot lies below the threshold 128 but above 1, so only the second query reaches
  // right edge 108.
  RECT faint{106, 56, 108, 57};
  FillLayerMaskRect(&l, &faint, 50, 12);
  l.GetContentBounds(&b, 128);
  EXPECT_EQ(b.left, 102);
  EXPECT_EQ(b.top, 53);
  EXPECT_EQ(b.right, 105);
  EXPECT_EQ(b.bottom, 55);
  l.GetContentBounds(&b, 1);
  EXPECT_EQ(b.right, 108);
  // (102 + 108) / 2 = 105 and (53 + 57) / 2 = 55, so the faint spot fits the result; the strong
  // spot alone would centre near (103, 54).
  l.GetContentCenter(&p);
  EXPECT_EQ(p.x, 105);
  EXPECT_EQ(p.y, 55);
}

TEST(LayerObjects, SnapshotsFollowTheImage) {
  RECT rc{0, 0, 4, 4};
  CLayer l(&rc, nullptr, 8, FALSE);
  WORD v1[3] = {10, 0, 0}, v2[3] = {99, 0, 0};
  FillLayerRect(&l, &rc, v1);
  WA *s = l.GetImageSnapshot(&rc);
  ASSERT_NE(s, nullptr);
  s->Release();
  RECT part{1, 1, 2, 2};
  FillLayerRect(&l, &rc, v2);
  // The layer keeps its snapshot between calls and refreshes only the rectangle asked for, so
  // pixels outside it still show the earlier fill.
  s = l.GetImageSnapshot(&part);
  unsigned short px[3];
  Pixel(s, 1, 1, px);
  EXPECT_EQ(px[0], 99);
  Pixel(s, 3, 3, px);
  EXPECT_EQ(px[0], 10);  // outside the refreshed rectangle
  s->Release();
  EXPECT_EQ(l.GetMaskSnapshot(&rc), nullptr);
}

TEST(LayerObjects, StrokeLayer) {
  STROKELAYER s{16, {0, 0, 8, 8}, 128, TRUE, FALSE, 7};
  CLayer *l = CreateStrokeLayer(&s);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->IsPaint());
  EXPECT_FALSE(l->IsMask());
  EXPECT_EQ(l->GetOptions().opacity, 50);  // 128 x 100 / 255 = 50 percent
  EXPECT_EQ(l->GetBlendMode(), 7);
  EXPECT_TRUE(l->GetTransparencyLock());
  l->Release();
  // A mask stroke gets an 8-bit layer whatever type the record asks for, here 16.
  s.maskStroke = TRUE;
  l = CreateStrokeLayer(&s);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->IsMask());
  EXPECT_EQ(l->PixelType(), 8);
  l->Release();
  // An empty rectangle yields null here, where the CLayer constructor throws.
  s.rect = RECT{0, 0, 0, 0};
  EXPECT_EQ(CreateStrokeLayer(&s), nullptr);
}
