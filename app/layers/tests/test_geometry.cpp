// Layer geometry: one layer's bounds, crop and turns, the canvas-wide commands and the
// slices (the engine itself is tested with app/imagecommands).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fraglib.h>

#include "imagexform.h"
#include "layermgr.h"
#include "sliceset.h"

using ZkWA2000::WA;

namespace {

unsigned Px(WA *wa, int x, int y, int k = 0) {
  WAPIX p(wa, 0);
  unsigned short v[3] = {};
  p.GetPixel(x, y, &v[0], &v[1], &v[2]);
  return v[k];
}

}  // namespace

TEST(Geometry, ALayerGrownUpOrDownKeepsItsPixelsMaskAndCoverage) {
  RECT rc{10, 10, 30, 20};
  CLayer l(&rc, nullptr, 16, FALSE);
  ASSERT_EQ(l.AddCoveragePlane(FALSE), LAYER_OK);
  {
    WA *img = l.GetImage(), *cov = l.GetCoveragePlane();
    WAPIX(img, 1).SetPixel(3, 4, 10, 20, 30);
    WAPIX(cov, 1).SetPixel(3, 4, 77, 0, 0);
    img->Release();
    cov->Release();
  }
  // down by 10 rows and up by 20, then down again with the mask there: the width stays
  const RECT steps[] = {{10, 0, 30, 20}, {10, 0, 30, 40}, {10, -128, 30, 40}};
  for (const RECT &r : steps) {
    ASSERT_EQ(l.SetBounds(r), 1);
    EXPECT_EQ(std::memcmp(&l.Rect(), &r, sizeof r), 0);
    WA *img = l.GetImage(), *mask = l.GetMask(), *cov = l.GetCoveragePlane();
    ASSERT_TRUE(img && mask && cov);
    const int y = 14 - r.top;  // image row 14
    EXPECT_EQ(img->GetH(), r.bottom - r.top);
    EXPECT_EQ(Px(img, 3, y, 0), 10u);
    EXPECT_EQ(Px(img, 3, y, 2), 30u);
    EXPECT_EQ(Px(cov, 3, y), 77u);
    EXPECT_EQ(Px(mask, 3, y), 255u) << "the first area stays opaque";
    EXPECT_EQ(Px(mask, 3, 25 - r.top), 0u) << "new rows are transparent";
    EXPECT_EQ(Px(img, 3, 25 - r.top, 0), 0u);
    img->Release();
    mask->Release();
    cov->Release();
  }
}

TEST(Geometry, OneLayer) {
  // SetBounds inside changes nothing; overlapping makes a masked layer, old area opaque.
  RECT rc{10, 10, 30, 20};
  CLayer l(&rc, nullptr, 16, FALSE);
  WA *before = l.GetImage();
  EXPECT_EQ(l.SetBounds(RECT{12, 12, 20, 18}), 1);
  WA *same = l.GetImage();
  EXPECT_EQ(same, before);
  same->Release();
  before->Release();
  EXPECT_EQ(l.SetBounds(RECT{0, 0, 5, 5}), 0);   // does not meet
  EXPECT_EQ(l.SetBounds(RECT{0, 0, 0, 5}), 0);   // empty
  ASSERT_EQ(l.SetBounds(RECT{0, 10, 30, 25}), 1);
  EXPECT_TRUE(l.HasMask());
  EXPECT_FALSE(l.GetTransparencyLock());
  WA *m = l.GetMask();
  EXPECT_EQ(m->GetW(), 30);
  EXPECT_EQ(Px(m, 10, 0), 255u);   // the old area
  EXPECT_EQ(Px(m, 9, 0), 0u);      // new to the left
  EXPECT_EQ(Px(m, 15, 10), 0u);    // new above
  m->Release();
  // Cropping to a rectangle that misses sets the out flag and changes nothing.
  int out = 0;
  const unsigned fill[3] = {0, 0, 0};
  EXPECT_EQ(l.Crop(RECT{100, 100, 120, 120}, &out, fill), 1);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(l.Rect().right, 30);
  out = 0;
  EXPECT_EQ(l.Crop(RECT{5, 12, 50, 14}, &out, fill), 1);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(l.Rect().left, 5);
  EXPECT_EQ(l.Rect().bottom, 14);
  EXPECT_EQ(l.MaskRect().left, 5);
  // A quarter turn about a point: the rectangle is the rotated bounds, the mask follows.
  RECT before2 = l.Rect();
  ASSERT_EQ(l.Rotate(90, 0, 0, 0, 0, nullptr, nullptr), 1);
  RECT expect = GetRotatedBounds(before2.left, before2.top, before2.right, before2.bottom, 0, 0, 90, 0);
  EXPECT_EQ(l.Rect().left, expect.left);
  EXPECT_EQ(l.Rect().bottom, expect.bottom);
  EXPECT_EQ(l.MaskRect().right, l.Rect().right);
  // Conversions: 4 (paletted) is no target.
  EXPECT_EQ(ConvertLayerPixelType(&l, 4), 0);
  EXPECT_EQ(ConvertLayerPixelType(&l, 16), 1);
  EXPECT_EQ(ConvertLayerPixelType(nullptr, 16), 0);
  EXPECT_EQ(ConvertLayerPixelType(&l, 8), 1);
  EXPECT_EQ(l.PixelType(), 8);  // the layer's type follows its picture
  WA *img = l.GetImage();
  EXPECT_EQ(img->GetType(), 8);
  img->Release();
}

TEST(Geometry, CanvasWide) {
  // Flipping an image 100 wide moves a layer at 10..30 to 70..90; the slices follow.
  CLayersManager mgr(16, nullptr, 100, 50, 96 | (96u << 16), RGB(1, 2, 3), FALSE);
  WA *wa = NewWA(16, 20, 10, nullptr);
  ASSERT_EQ(mgr.AddLayerFromWA(wa, POINT{10, 5}, TRUE), 0);
  wa->Release();
  CLayer *l = mgr.GetLayerAt(1);
  ASSERT_NE(l, nullptr);
  mgr.Slices().push_back(new CSlice(10, 0, 40, 50));
  ASSERT_EQ(mgr.FlipAll(TRUE, FALSE), 1);
  EXPECT_EQ(l->Rect().left, 70);
  EXPECT_EQ(l->Rect().right, 90);
  bool found = false;
  for (CSlice *s : mgr.Slices()) found |= s->Data()->rect.left == 60 && s->Data()->rect.right == 90;
  EXPECT_TRUE(found);
  // Resampling to the same size touches nothing; to a new size scales layers and slices.
  WA *img0 = l->GetImage();
  EXPECT_EQ(mgr.ResampleAll(SIZE{100, 50}, RESAMPLE_BILINEAR), 1);
  WA *img1 = l->GetImage();
  EXPECT_EQ(img0, img1);
  img0->Release();
  img1->Release();
  EXPECT_EQ(mgr.ResampleAll(SIZE{0, 50}, RESAMPLE_BILINEAR), 0);
  ASSERT_EQ(mgr.ResampleAll(SIZE{200, 100}, RESAMPLE_BILINEAR), 1);
  EXPECT_EQ(mgr.Width(), 200);
  EXPECT_EQ(l->Rect().left, 140);
  EXPECT_EQ(l->Rect().right, 180);
  WA *comp = mgr.GetCompositeWA();
  ASSERT_NE(comp, nullptr);
  EXPECT_EQ(comp->GetW(), 200);
  comp->Release();
  // A quarter turn about the centre swaps width and height exactly.
  ASSERT_EQ(mgr.RotateAll(90, 0), 1);
  EXPECT_EQ(mgr.Width(), 100);
  EXPECT_EQ(mgr.Height(), 200);
  for (int i = 0; i < mgr.GetLayerCount(); ++i) {
    const RECT &r = mgr.GetLayerAt(i)->Rect();
    WA *im = mgr.GetLayerAt(i)->GetImage();
    EXPECT_EQ(r.right - r.left, im->GetW());
    EXPECT_EQ(r.bottom - r.top, im->GetH());
    im->Release();
  }
  EXPECT_EQ(mgr.GetLayerAt(0)->Rect().right, 100);
  EXPECT_EQ(mgr.GetLayerAt(0)->Rect().bottom, 200);
  // Canvas and crop: layers move by minus the corner; a missed layer stays as it was.
  ASSERT_EQ(mgr.SetCanvasRect(RECT{-10, -20, 110, 200}), 0);
  EXPECT_EQ(mgr.Width(), 120);
  EXPECT_EQ(mgr.GetLayerAt(0)->Rect().left, 10);
  const unsigned fill[3] = {0, 0, 0};
  EXPECT_EQ(mgr.CropToRect(RECT{0, 0, 0, 10}, fill), 0);
  ASSERT_EQ(mgr.CropToRect(RECT{10, 20, 60, 70}, fill), 1);
  EXPECT_EQ(mgr.Width(), 50);
  EXPECT_EQ(mgr.GetLayerAt(0)->Rect().left, 0);
  EXPECT_EQ(mgr.GetLayerAt(0)->Rect().right, 50);
  EXPECT_EQ(mgr.CountRows(FALSE), 50 + mgr.GetLayerAt(1)->Rect().bottom - mgr.GetLayerAt(1)->Rect().top);
  EXPECT_EQ(mgr.SetCanvasRect(RECT{0, 0, 0, 5}), LAYER_ERR_BAD);  // an empty canvas is refused
  EXPECT_EQ(mgr.Width(), 50);
  // Flipping both ways mirrors the slices both ways too.
  mgr.Slices().push_back(new CSlice(0, 0, 10, 5));
  ASSERT_EQ(mgr.FlipAll(TRUE, TRUE), 1);
  found = false;
  for (CSlice *s : mgr.Slices()) found |= s->Data()->rect.left == 40 && s->Data()->rect.top == 45;
  EXPECT_TRUE(found);
  // Guides past the list read as nothing.
  EXPECT_EQ(mgr.GetGuidePosition(3), 0);
  EXPECT_FALSE(mgr.IsGuideVertical(-1));
}

TEST(Geometry, SliceSets) {
  // Placing a slice in the middle of the whole-image slice cuts four pieces around it.
  std::vector<CSlice *> set{new CSlice(100, 100)};
  int at = PlaceUserSlice(new CSlice(20, 30, 60, 70), set);
  EXPECT_EQ(at, 4);
  ASSERT_EQ(set.size(), 5u);
  const RECT want[5] = {{20, 0, 60, 30}, {0, 0, 20, 70}, {60, 0, 100, 70}, {0, 70, 100, 100}, {20, 30, 60, 70}};
  for (size_t i = 0; i < 5; ++i) {
    const RECT &r = set[i]->Data()->rect;
    EXPECT_TRUE(r.left == want[i].left && r.top == want[i].top && r.right == want[i].right &&
                r.bottom == want[i].bottom)
        << i;
  }
  // Sorted from the top down (largest upper edge first, then the left) and numbered.
  SortSlices(set);
  EXPECT_EQ(set[0]->Data()->rect.top, 70);
  EXPECT_EQ(set[1]->Data()->rect.left, 0);
  EXPECT_EQ(set[1]->Data()->rect.bottom, 70);
  for (size_t i = 0; i < set.size(); ++i) EXPECT_EQ(set[i]->Data()->number, LONG(i + 1));
  for (CSlice *s : set) delete s;
  // Resizing drops a slice that scales to nothing (and the selection that pointed at it).
  CLayersManager mgr(16, nullptr, 100, 100, 96 | (96u << 16), 0, TRUE);
  mgr.Slices().push_back(new CSlice(0, 0, 1, 1));
  mgr.SetCurrentSlice(1);
  ResizeSlices(nullptr, &mgr, 10, 10, 100, 100);
  EXPECT_EQ(mgr.Slices().size(), 1u);
  EXPECT_EQ(mgr.CurrentSlice(), -1);
  EXPECT_EQ(mgr.Slices()[0]->Data()->rect.right, 10);
  // A quarter turn of the slices: the whole image turns, a strip on the left goes to the bottom.
  mgr.Slices().push_back(new CSlice(0, 0, 2, 10));
  RotateSlices(nullptr, &mgr, 10, 10, 10, 10, -90, 0);
  bool strip = false;
  for (CSlice *s : mgr.Slices()) {
    const RECT &r = s->Data()->rect;
    strip |= r.left == 0 && r.right == 10 && r.bottom - r.top == 2;
  }
  EXPECT_TRUE(strip);
}

TEST(Geometry, ReplacingAnImageOfAnotherSize) {
  // A masked layer takes a larger and then a smaller image: rectangle and mask follow.
  CLayersManager mgr(16, nullptr, 50, 50, 96 | (96u << 16), 0, FALSE);
  WA *wa = NewWA(16, 20, 10, nullptr);
  ASSERT_EQ(mgr.AddLayerFromWA(wa, POINT{5, 5}, TRUE), 0);
  wa->Release();
  CLayer *l = mgr.GetLayerAt(1);
  ASSERT_EQ(l->AddMask(TRUE), 0);
  for (SIZE sz : {SIZE{30, 12}, SIZE{8, 4}}) {
    WA *n = NewWA(16, sz.cx, sz.cy, nullptr);
    EXPECT_EQ(mgr.SetLayerImageWA(n, l), 0);
    n->Release();
    EXPECT_EQ(l->Rect().left, 5);
    EXPECT_EQ(l->Rect().right, 5 + sz.cx);
    EXPECT_EQ(l->Rect().bottom, 5 + sz.cy);
    WA *m = l->GetMask();
    EXPECT_EQ(m->GetW(), sz.cx);
    EXPECT_EQ(m->GetH(), sz.cy);
    m->Release();
  }
}

namespace {
std::string g_boxText;
int RecordBox(HWND, LPCSTR text, LPCSTR, UINT, void *) {
  g_boxText = text;
  return IDOK;
}
bool HasRect(const std::vector<CSlice *> &set, RECT r) {
  for (CSlice *s : set) {
    const RECT &q = s->Data()->rect;
    if (q.left == r.left && q.top == r.top && q.right == r.right && q.bottom == r.bottom) return true;
  }
  return false;
}
}  // namespace

TEST(Geometry, SplitCarveAndFlipSlices) {
  // 10 wide in 3 columns: widths 3, 4, 3 (the excess decides); the top-left cell selected.
  std::vector<CSlice *> set{new CSlice(0, 0, 10, 9)};
  CSlice *sel = nullptr;
  ASSERT_TRUE(SplitSlice(0, 2, 3, &set, &sel));
  ASSERT_EQ(set.size(), 6u);
  EXPECT_TRUE(HasRect(set, RECT{0, 0, 3, 4}));
  EXPECT_TRUE(HasRect(set, RECT{3, 0, 7, 4}));
  EXPECT_TRUE(HasRect(set, RECT{7, 0, 10, 4}));
  EXPECT_TRUE(HasRect(set, RECT{0, 4, 3, 9}));
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel->Data()->rect.bottom, 9);
  EXPECT_EQ(sel->Data()->rect.left, 0);
  EXPECT_EQ(FindSelectedSlice(&set), 5 - 3);  // made fourth, inserted at 0: index 2
  // Cells under a pixel: the message, nothing changed.
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(RecordBox, nullptr);
  EXPECT_FALSE(SplitSlice(0, 1, 4, &set, nullptr));
  LvSetMessageBoxHandler(old, nullptr);
  EXPECT_EQ(g_boxText, "This slice is too small to split further. Please select a new slice.");
  EXPECT_EQ(set.size(), 6u);
  // A vertical line at x = 5 cuts the two middle cells; the left pieces keep the selection.
  EXPECT_FALSE(CarveSlices(&set, 5, 5, 5, 5, nullptr));
  EXPECT_FALSE(CarveSlices(nullptr, 5, 0, 5, 9, nullptr));
  ASSERT_TRUE(CarveSlices(&set, 5, 0, 5, 9, &sel));
  EXPECT_EQ(set.size(), 8u);
  EXPECT_TRUE(HasRect(set, RECT{3, 0, 5, 4}));
  EXPECT_TRUE(HasRect(set, RECT{5, 4, 7, 9}));
  for (CSlice *s : set) delete s;
  EXPECT_EQ(FindSelectedSlice(nullptr), -1);
  // Flipping vertically and turning by 180: mirrored rectangles, the whole image kept.
  CLayersManager mgr(16, nullptr, 100, 50, 96 | (96u << 16), 0, TRUE);
  mgr.Slices().push_back(new CSlice(10, 0, 30, 20));
  FlipSlices(nullptr, &mgr, 100, 50, 100, 50, FALSE);
  EXPECT_TRUE(HasRect(mgr.Slices(), RECT{10, 30, 30, 50}));
  EXPECT_TRUE(HasRect(mgr.Slices(), RECT{0, 0, 100, 50}));
  RotateSlices(nullptr, &mgr, 100, 50, 100, 50, 180, 0);
  EXPECT_TRUE(HasRect(mgr.Slices(), RECT{70, 0, 90, 20}));
  RotateSlices(nullptr, &mgr, 100, 50, 100, 50, 0, 0);  // nothing
  EXPECT_TRUE(HasRect(mgr.Slices(), RECT{70, 0, 90, 20}));
}

namespace {
// An 8-bit paletted stack of w x h whose pixel (x, y) is index 1 + (x + 7 * y) % 250, with a
// palette of its own; the image the stack shows (its composite) with a new reference.
CLayersManager *PalettedStack(int w, int h) {
  WA *wa = NewWA(4, w, h, nullptr);
  PALETTEENTRY pe[256];
  for (int i = 0; i < 256; ++i) pe[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i * 3), 0};
  wa->SetPaletteEntries(0, 256, pe);
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
    for (int y = 0; y < h; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < w; ++x) row[x] = BYTE(1 + (x + 7 * y) % 250);
    }
  }
  wa->SetXRes(150);
  wa->SetYRes(75);
  CLayersManager *m = new CLayersManager(nullptr, wa);
  wa->Release();
  return m;
}

int PalIndex(WA *wa, int x, int y) {
  WAPIX p(wa, 0);
  return p.GetAccessToRow(y)[x];
}

// What the stack shows has the stack's size, its one layer covers it exactly, and the palette
// and resolution are the picture's.
void ExpectShownIsCanvas(CLayersManager &m, const char *what) {
  WA *shown = m.GetCompositeWA();
  ASSERT_NE(shown, nullptr) << what;
  EXPECT_EQ(shown->GetW(), m.Width()) << what;
  EXPECT_EQ(shown->GetH(), m.Height()) << what;
  const RECT &r = m.GetActiveLayer()->Rect();
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == m.Width() && r.bottom == m.Height())
      << what << ": the layer is at " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  PALETTEENTRY pe[256];
  shown->GetPaletteEntries(0, 256, pe);
  EXPECT_TRUE(pe[9].peRed == 9 && pe[9].peGreen == 246 && pe[200].peBlue == BYTE(600)) << what;
  EXPECT_EQ(shown->GetXRes(), 150) << what;
  EXPECT_EQ(shown->GetYRes(), 75) << what;
  shown->Release();
}
}  // namespace

TEST(Geometry, PalettedCanvasTakesTheNewSizeWithIndexZeroAround) {
  // A 6 x 4 picture on the canvases the nine anchors give when growing to 10 x 8 and shrinking
  // to 4 x 2, and on canvases that grow one way and shrink the other.
  const RECT canvases[] = {
      {-2, -2, 8, 6}, {0, 0, 10, 8},  {-4, -4, 6, 4}, {0, -2, 10, 6}, {-4, 0, 6, 8}, {-2, 0, 8, 8},
      {-2, -4, 8, 4}, {-4, -2, 6, 6}, {0, -4, 10, 4}, {1, 1, 5, 3},   {0, 0, 4, 2},  {2, 2, 6, 4},
      {-3, 1, 9, 3},  {1, -3, 5, 7},  {0, 0, 6, 4},
  };
  for (const RECT &c : canvases) {
    CLayersManager *m = PalettedStack(6, 4);
    ASSERT_TRUE(m->IsPaletted());
    std::string what = "canvas " + std::to_string(c.left) + "," + std::to_string(c.top) + "," +
                       std::to_string(c.right) + "," + std::to_string(c.bottom);
    ASSERT_EQ(m->SetCanvasRect(c), 0) << what;
    const int w = c.right - c.left, h = c.bottom - c.top;
    EXPECT_EQ(m->Width(), w) << what;
    EXPECT_EQ(m->Height(), h) << what;
    ExpectShownIsCanvas(*m, what.c_str());
    WA *shown = m->GetCompositeWA();
    for (int y = 0; y < h && shown->GetH() == h; ++y)
      for (int x = 0; x < w && shown->GetW() == w; ++x) {
        const int ox = x + c.left, oy = y + c.top;
        const bool old = ox >= 0 && ox < 6 && oy >= 0 && oy < 4;
        EXPECT_EQ(PalIndex(shown, x, y), old ? 1 + (ox + 7 * oy) % 250 : 0) << what << " at " << x << "," << y;
      }
    shown->Release();
    m->Release();
  }
}

TEST(Geometry, TurnedPalettedPictureFillsTheTurnedCanvas) {
  // The canvas of a turn is the same for a paletted and a colour picture, and the paletted one
  // shows an image of exactly that size (the engine's result may be a pixel smaller).
  const double angles[] = {-30, 30, 45, -17.5, 90, -90, 180, 123};
  for (double a : angles) {
    CLayersManager *m = PalettedStack(96, 64);
    CLayersManager colour(16, nullptr, 96, 64, 96 | (96u << 16), 0, TRUE);
    std::string what = "angle " + std::to_string(a);
    ASSERT_EQ(m->RotateAll(a, 0), 1) << what;
    ASSERT_EQ(colour.RotateAll(a, 0), 1) << what;
    EXPECT_EQ(m->Width(), colour.Width()) << what;
    EXPECT_EQ(m->Height(), colour.Height()) << what;
    ExpectShownIsCanvas(*m, what.c_str());
    // the corners the turn leaves are index 0; the middle keeps a picture's index
    WA *shown = m->GetCompositeWA();
    if (shown->GetW() == m->Width() && shown->GetH() == m->Height() && (a == -30 || a == 45)) {
      EXPECT_EQ(PalIndex(shown, 0, 0), 0) << what;
      EXPECT_EQ(PalIndex(shown, m->Width() - 1, m->Height() - 1), 0) << what;
      EXPECT_NE(PalIndex(shown, m->Width() / 2, m->Height() / 2), 0) << what;
    }
    shown->Release();
    m->Release();
  }
}
