// Merge Down keeps the picture: the layer made of a layer and the one below it, composed
// alone, gives the composite the two gave (within the compositors' rounding), whatever the
// lower layer's mask, blend mode and opacity, whether the upper layer is text, and wherever
// the two lie (neither need start at the image's corner).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layermgr.h"
#include "textlayer.h"

using ZkWA2000::WA;

namespace {

const int kMkW = 160, kMkH = 100;

std::vector<CCharFormat> MkText(const char *s, int points) {
  std::vector<CCharFormat> v;
  for (const char *p = s; *p; ++p) {
    CHARFORMATA cf = {};
    cf.cbSize = sizeof cf;
    cf.yHeight = (points * 165 + 4) / 8;
    std::strcpy(cf.szFaceName, "Arial");
    v.push_back(CCharFormat(BYTE(*p), cf, 0));
  }
  return v;
}

// A 24-bit layer over rc whose colour varies with the position; with a mask when asked
// (whole, or a ramp along x so that coverage is partial).
CLayer *MkPlain(const RECT &rc, BYTE r, BYTE g, BYTE b, int mask) {
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  WA *wa = NewWA(16, w, h, nullptr);
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
    for (int y = 0; y < h; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < w; ++x) {
        row[3 * x] = BYTE(b + x);
        row[3 * x + 1] = BYTE(g + y);
        row[3 * x + 2] = r;
      }
    }
  }
  CLayer *l = new CLayer(wa, POINT{rc.left, rc.top}, FALSE, nullptr, 0);
  wa->Release();
  if (mask) {
    EXPECT_EQ(l->AddMask(TRUE), 0);
    if (mask == 2)
      for (int x = 0; x < w; ++x) {
        RECT col{rc.left + x, rc.top, rc.left + x + 1, rc.bottom};
        FillLayerMaskRect(l, &col, BYTE(40 + 215 * x / w), 12);
      }
  }
  return l;
}

// The picture the stack shows over white, and its coverage.
struct MkPicture {
  std::vector<BYTE> pixels, coverage;
};
MkPicture MkShow(CLayersManager &m) {
  RECT all{0, 0, kMkW, kMkH};
  m.ComposeRect(&all);
  MkPicture p;
  WA *pic = m.RenderRegion(TRUE, 255, 255, 255), *cov = m.GetCompositeMaskWA();
  EXPECT_TRUE(pic && cov);
  if (!pic || !cov) return p;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> pa = pic->GetReadAccess(), ca = cov->GetReadAccess();
  for (int y = 0; y < kMkH; ++y) {
    p.pixels.insert(p.pixels.end(), pa->GetReadRow(y), pa->GetReadRow(y) + 3 * kMkW);
    p.coverage.insert(p.coverage.end(), ca->GetReadRow(y), ca->GetReadRow(y) + kMkW);
  }
  pic->Release();
  cov->Release();
  return p;
}

// Samples further apart than the rounding allows (a partial cover over a partial cover over
// an opaque layer, composed at once or merged first, rounds apart by up to 2).
int MkDiffer(const std::vector<BYTE> &a, const std::vector<BYTE> &b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += std::abs(int(a[i]) - int(b[i])) > 2;
  return a.size() == b.size() ? n : -1;
}

}  // namespace

TEST(MergeDown, KeepsThePicture) {
  enum LowerMask { NO_MASK, WHOLE_MASK, HIDE_ALL_PATCH };
  struct Case {
    const char *name;
    bool background;  // an opaque white layer below the two (the lower then blends Normal)
    LowerMask lowerMask;
    int lowerMode, lowerOpacity;  // opacity 0-255
    bool text;                    // the upper layer: text, or plain with a partial mask
    int upperMode;
    bool upperMask;               // a plain upper layer's mask
  } cases[] = {
      // what a user met: Screen at 36 % with a Hide All mask showing a patch, text above
      {"screen, hide-all patch, text", false, HIDE_ALL_PATCH, BLEND_SCREEN, 92, true, BLEND_NORMAL, true},
      {"screen, hide-all patch, plain", false, HIDE_ALL_PATCH, BLEND_SCREEN, 92, false, BLEND_NORMAL, true},
      {"multiply, whole mask, text", false, WHOLE_MASK, BLEND_MULTIPLY, 255, true, BLEND_NORMAL, true},
      {"normal, patch, over background, text", true, HIDE_ALL_PATCH, BLEND_NORMAL, 200, true, BLEND_NORMAL, true},
      {"unmasked, text", true, NO_MASK, BLEND_NORMAL, 255, true, BLEND_NORMAL, true},
      {"unmasked, plain multiply", false, NO_MASK, BLEND_NORMAL, 255, false, BLEND_MULTIPLY, true},
      // neither has a mask: the union of the two has pixels that neither covers
      {"neither masked", true, NO_MASK, BLEND_NORMAL, 255, false, BLEND_NORMAL, false},
      {"neither masked, lower at half", false, NO_MASK, BLEND_NORMAL, 128, false, BLEND_NORMAL, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CLayersManager m(16, nullptr, kMkW, kMkH, 72 | (72 << 16), RGB(255, 255, 255), !c.background);
    const RECT lowerRect{12, 9, 100, 70};
    CLayer *lower = MkPlain(lowerRect, 200, 30, 20, c.lowerMask != NO_MASK);
    if (c.lowerMask == HIDE_ALL_PATCH) {
      RECT all = lowerRect, patch{30, 20, 70, 50};
      FillLayerMaskRect(lower, &all, 0, 12);
      FillLayerMaskRect(lower, &patch, 255, 12);
    }
    lower->SetBlendMode(c.lowerMode);
    lower->SetOpacity(c.lowerOpacity);
    lower->SetName("RedMult");
    ASSERT_EQ(m.AddLayer(lower), 0);
    lower->Release();
    CLayer *upper;
    if (c.text) {
      CLayerText *t = new CLayerText(16);
      t->SetText(MkText("Hello", 10));
      t->SetTextFrame(0, RGB(20, 40, 220), 0, 0, 0, 0, 1);
      ASSERT_EQ(t->Render(1), 0);
      // across the lower layer's patch and past its edge
      RECT r = t->Rect();
      t->Offset(50 - r.left, 35 - r.top);
      upper = t;
    } else {
      upper = MkPlain(RECT{55, 30, 130, 85}, 20, 40, 220, c.upperMask ? 2 : 0);
    }
    upper->SetBlendMode(c.upperMode);
    upper->SetName("Hello Lumivex");
    ASSERT_EQ(m.AddLayer(upper), 0);
    upper->Release();
    const MkPicture before = MkShow(m);

    // Merge Down as the Layer menu does it: the two unclipped into one above the lower
    CLayer *merged = m.MergeLayerList({lower, upper}, upper->GetName(), FALSE, nullptr);
    ASSERT_NE(merged, nullptr);
    ASSERT_TRUE(m.InsertLayerAbove(lower, merged));
    m.SetActiveLayer(merged);
    m.DeleteLayer(lower);
    m.DeleteLayer(upper);
    ASSERT_EQ(m.GetLayerCount(), c.background ? 2 : 1);
    EXPECT_EQ(std::string(merged->GetName()), "Hello Lumivex");
    const MkPicture after = MkShow(m);
    EXPECT_EQ(MkDiffer(before.pixels, after.pixels), 0);
    EXPECT_EQ(MkDiffer(before.coverage, after.coverage), 0);
  }
}
