// Merging a layer into another, composing into a layer, a layer via copy and via cut.
#include <gtest/gtest.h>

#include <fraglib.h>

#include "layer.h"

using ZkWA2000::WA;

namespace {
unsigned MergePx(WA *wa, int x, int y, int k = 0) {
  WAPIX p(wa, 0);
  unsigned short v[3] = {};
  p.GetPixel(x, y, &v[0], &v[1], &v[2]);
  return v[k];
}
}  // namespace

TEST(LayerMerge, MergeAndCompose) {
  RECT a{0, 0, 4, 4}, b{2, 2, 6, 6};
  CLayer t(&a, nullptr, 16, FALSE), s(&b, nullptr, 16, FALSE), grey16(&b, nullptr, 32, FALSE);
  WORD tv[3] = {100, 100, 100}, sv[3] = {200, 50, 10};
  FillLayerRect(&t, &a, tv);
  FillLayerRect(&s, &b, sv);
  s.SetBlendMode(BLEND_MULTIPLY);
  EXPECT_EQ(t.MergeLayer(&grey16), &t);  // another type: nothing
  WA *img = t.GetImage();
  EXPECT_EQ(MergePx(img, 3, 3), 100u);
  img->Release();
  t.MergeLayer(&s);
  img = t.GetImage();
  EXPECT_EQ(MergePx(img, 3, 3, 0), 200u * 100 / 255);
  EXPECT_EQ(MergePx(img, 1, 1, 0), 100u);
  img->Release();

  // Merged from the snapshot when the source holds one.
  CLayer t2(&a, nullptr, 16, FALSE);
  FillLayerRect(&t2, &a, tv);
  WA *snap = s.GetImageSnapshot(&b);
  snap->Release();
  WORD later[3] = {0, 0, 0};
  FillLayerRect(&s, &b, later);
  s.SetBlendMode(BLEND_NORMAL);
  t2.MergeLayer(&s);
  img = t2.GetImage();
  EXPECT_EQ(MergePx(img, 2, 2, 0), 200u);
  img->Release();

  // Composing with the ignore flags leaves both range flags as they were.
  BYTE r[4] = {10, 20, 200, 250};
  s.SetRange(0, r);
  t2.SetRange(4, r);
  t2.ComposeLayer(&s, FALSE, FALSE, TRUE, TRUE);
  EXPECT_TRUE(s.RangesInUse());
  EXPECT_TRUE(t2.RangesInUse());
}

TEST(LayerMerge, ViaCopyAndCut) {
  RECT rc{0, 0, 8, 8};
  CLayer l(&rc, nullptr, 16, FALSE);
  WORD v[3] = {9, 9, 9};
  FillLayerRect(&l, &rc, v);
  LVRECT lr{2, 2, 2, 2};
  WA *m = NewWA(8, 2, 2, nullptr);
  {
    WAPIX p(m, 1);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) p.SetPixel(x, y, 128, 0, 0);
  }
  FRAGMENT *f = CreateMaskCopyWA(m, lr.x, lr.y);
  ASSERT_NE(f, nullptr);
  CLayer *n = l.CreateFromFragment(f, TRUE);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->Rect().left, 2);
  WA *nm = n->GetMask();
  EXPECT_EQ(MergePx(nm, 0, 0), 128u);
  nm->Release();
  WA *lm = l.GetMask();
  EXPECT_EQ(MergePx(lm, 2, 2), 127u);
  EXPECT_EQ(MergePx(lm, 6, 6), 255u);
  lm->Release();
  n->Release();

  // A fragment outside every opaque pixel gives null.
  CLayer empty(&rc, nullptr, 16, TRUE);  // fully transparent
  EXPECT_EQ(empty.CreateFromFragment(f, FALSE), nullptr);
  EXPECT_EQ(l.CreateFromFragment(nullptr, FALSE), nullptr);
  DeleteFragment(f);
  m->Release();
}
