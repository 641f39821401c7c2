// Draw contexts: class choice, options, drawing against a nearest-neighbour reference, the
// tile cache, palette displays, grid and guides, layers, colour management against
// LittleCMS's transicc, the picture control and the two option dialogs.
#include <gtest/gtest.h>

#include "dcinternal.h"

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using ZkWA2000::WA;

namespace {

// Tests draw contexts by drawing small work areas with known pixels into memory surfaces or
// windows and comparing the bytes with values worked out separately. The display description is
// shared by the whole process, so a Display changes it for one scope and then puts back 24-bit
// true colour, which the tests without a Display count on. A Recorder or Counter declared before
// its Holder outlives the context that calls it. Work areas are reference counted and released by
// hand, often while the context still exists. Dialog tests queue their key strokes first, because
// the dialog call returns only once the dialog has closed.
struct Display {
  Display(int bits, BOOL pal) {
    LvSetDisplayDescription(bits, pal, 96, 96, 1024, 768);
    dc::RereadScreenCaps();
  }
  ~Display() {
    LvSetDisplayDescription(24, FALSE, 96, 96, 1024, 768);
    dc::RereadScreenCaps();
  }
};

// A 24-bit work area of random pixels; `pix` gets them top-down as R, G, B.
WA *RandomImage(int w, int h, unsigned seed, std::vector<BYTE> *pix = nullptr) {
  WA *wa = new WA(16, w, h, nullptr, true);
  // A fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 rng(seed);
  auto acc = wa->GetAccess();
  if (pix) pix->assign(size_t(w) * h * 3, 0);
  for (int y = 0; y < h; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    for (int x = 0; x < w; ++x) {
      BYTE b = (BYTE)rng(), g = (BYTE)rng(), r = (BYTE)rng();
      row[x * 3] = b;
      row[x * 3 + 1] = g;
      row[x * 3 + 2] = r;
      if (pix) {
        // Work-area row 0 is the bottom one, so the rows are turned over: with h = 60, row 59 goes
        // to the start of `pix`.
        BYTE *p = &(*pix)[(size_t(h - 1 - y) * w + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
      }
    }
  }
  // The caller holds the one reference and must release it.
  return wa;
}

// A bitmap with 4 bytes a pixel, blue first, together with a device context on it. The tests read
// `bits` directly, so what they see has not passed through another drawing call.
struct Surface {
  HBITMAP bmp;
  HDC dc;
  BYTE *bits = nullptr;
  int stride = 0, w, h;
  Surface(int cw, int ch) : w(cw), h(ch) {
    void *b = nullptr;
    bmp = LvCreateSurface(cw, ch, &b);
    int sw, sh;
    // Only the stride and the bits address are used; the size that comes back is dropped, since w
    // and h hold the requested one.
    LvGetSurfaceInfo(bmp, &sw, &sh, &b, &stride);
    bits = (BYTE *)b;
    dc = LvCreateSurfaceDC(bmp, 0, 0, nullptr, nullptr);
  }
  ~Surface() {
    // The device context goes before the bitmap it draws on.
    LvReleaseSurfaceDC(dc);
    LvDestroySurface(bmp);
  }
  // R, G, B of a pixel.
  void At(int x, int y, BYTE *rgb) const {
    const BYTE *p = bits + size_t(y) * stride + size_t(x) * 4;
    rgb[0] = p[2];
    rgb[1] = p[1];
    rgb[2] = p[0];
  }
};

// Plays the owner of a draw context and notes each repaint request. `last` is the bounding box of
// the first region and keeps its earlier value when a request comes with a null region; the second
// region is ignored.
struct Recorder : ZK_REDRAWNTF {
  int notes = 0;
  RECT last{};
  bool whole = false;
  int Notify(ZK_DRAWCONTEXT *, HRGN a, HRGN, int) override {
    ++notes;
    whole = a == nullptr;
    if (a) GetRgnBox(a, &last);
    return 1;
  }
  int ColorsChanged(ZK_DRAWCONTEXT *) override { return 0; }
};

// Counts rendered rectangles: the true-colour display calls Begin once for each.
struct Counter : ZK_CORRECTCOLORS {
  int begins = 0;
  void Begin() override { ++begins; }
};

// Deletes the context at the end of the scope, also when an ASSERT leaves the test early. Locals
// die in reverse order, so a Display or hook declared earlier is still there while the context is
// deleted.
struct Holder {
  ZK_DRAWCONTEXT *d;
  explicit Holder(ZK_DRAWCONTEXT *p) : d(p) {}
  ~Holder() { delete d; }
  ZK_DRAWCONTEXT *operator->() { return d; }
};

}  // namespace

TEST(DrawContext, ClassFollowsTheDisplay) {
  // `cls` is the number dc::ClassOf gives: 1 for a palette display, 2 for true colour, 3 for the
  // low-colour displays, which support no gamma.
  struct Case {
    int bits;
    BOOL pal;
    int cls;
  } cases[] = {{8, TRUE, 1}, {4, FALSE, 3}, {1, FALSE, 3}, {16, FALSE, 2}, {24, FALSE, 2}, {32, FALSE, 2}};
  WA *wa = RandomImage(4, 4, 1);
  for (const Case &c : cases) {
    // Declared before the Holder, so the display is still the described one when the context is
    // deleted.
    Display d(c.bits, c.pal);
    Holder h(WACreateDrawContext(wa, nullptr));
    ASSERT_NE(h.d, nullptr);
    EXPECT_EQ(dc::ClassOf(h.d), c.cls) << c.bits;
    if (c.cls == 1) {
      auto *p = dynamic_cast<dc::PalImpl *>(h.d);
      EXPECT_EQ(p->m_palSize, 256);
      EXPECT_EQ(p->m_reserved, 20);
    }
    EXPECT_EQ(h->IsGammaSupported(), c.cls != 3);
    EXPECT_EQ(h->IsPaletteOrTrueColor(), c.cls != 3);
  }
  wa->Release();
  // A null image is refused with a null context, not with a crash.
  EXPECT_EQ(WACreateDrawContext(nullptr, nullptr), nullptr);
}

// The program describes the display when it opens it, after this library is loaded: draw
// contexts made then, and the option rules, follow the display as it is described now.
TEST(DrawContext, ClassFollowsADisplayDescribedAfterLoading) {
  struct Case {
    int bits;
    BOOL pal;
    int cls;
    int direct;  // whether true colour shows as it is
  } cases[] = {{8, TRUE, 1, 0}, {24, FALSE, 2, 1}, {4, FALSE, 3, 0}, {8, TRUE, 1, 0}};
  WA *wa = RandomImage(4, 4, 1);
  for (const Case &c : cases) {
    // RereadScreenCaps is not called here: creating the context has to notice the new description
    // by itself. The last case repeats the first, so a change back to an earlier display is
    // followed as well.
    LvSetDisplayDescription(c.bits, c.pal, 96, 96, 1024, 768);
    Holder h(WACreateDrawContext(wa, nullptr));
    ASSERT_NE(h.d, nullptr);
    EXPECT_EQ(dc::ClassOf(h.d), c.cls) << c.bits;
    // Neither 0 nor 1, so a call that leaves `direct` unset fails the comparison below.
    int direct = -1;
    EXPECT_EQ(IsOptionAvailable(16, ZK_CDOPT(1, 0, 16777216, 1), direct), 1) << c.bits;
    EXPECT_EQ(direct, c.direct) << c.bits;
    // True-colour options have a faster replacement on the palette display only; on the 24-bit and
    // the 4-bit display the answer is 0.
    EXPECT_EQ(IsFastDrawAllowed(16, ZK_CDOPT(1, 0, 16777216, 1)), c.cls == 1) << c.bits;
  }
  LvSetDisplayDescription(24, FALSE, 96, 96, 1024, 768);
  wa->Release();
}

TEST(DrawContext, NativeOptionsAndValueClasses) {
  // The fields are colour, own palette, number of colours, kind with dither, and fast view. So {1,
  // 1, 256, 3, 1} for type 4 means colour through the image's own 256 entries, undithered, with
  // fast view on.
  struct Case {
    int type;
    ZK_CDOPTFV want;
  } cases[] = {{1, {0, 1, 2, 2, 1}},        {2, {1, 1, 16, 3, 1}},  {4, {1, 1, 256, 3, 1}},
               {8, {0, 0, 256, 0, 1}},      {32, {0, 0, 256, 0, 1}}, {16, {1, 0, 16777216, 1, 1}},
               {64, {1, 0, 16777216, 1, 1}}};
  for (const Case &c : cases) {
    WA *wa = new WA(c.type, 3, 2, nullptr, true);
    Holder h(WACreateDrawContext(wa, nullptr));
    EXPECT_TRUE(h->GetDrawOptions() == c.want) << c.type;
    EXPECT_EQ(h->GetNumberOfLayers(), 0);
    // In an empty list the first layer is the end mark -2 and the last layer is the start mark -1;
    // a walk in either direction stops at once.
    EXPECT_EQ(h->GetFirstLayer(), -2);
    EXPECT_EQ(h->GetLastLayer(), -1);
    wa->Release();
  }
  EXPECT_TRUE(ZK_CDOPTFV() == ZK_CDOPTFV(ZK_CDOPT(), 1));
  EXPECT_TRUE(ZK_CDOPTFV(1, 0, 256, 7, 1) != ZK_CDOPTFV(1, 0, 256, 7, 0));
}

TEST(DrawContext, MaskMustBeGreyOfTheImageSize) {
  WA *wa = RandomImage(10, 8, 2);
  WA *good = new WA(8, 10, 8, nullptr, true), *narrow = new WA(8, 9, 8, nullptr, true),
     *colour = new WA(16, 10, 8, nullptr, true);
  Holder h(WACreateDrawContext(wa, nullptr));
  EXPECT_EQ(h->IsMaskAllowed(), 0);
  EXPECT_EQ(h->SetDrawContextMask(good), 1);
  // A refused mask leaves the one set before in place, which is why IsMaskAllowed still answers 1
  // after both refusals.
  EXPECT_EQ(h->SetDrawContextMask(narrow), 0);
  EXPECT_EQ(h->SetDrawContextMask(colour), 0);
  EXPECT_EQ(h->IsMaskAllowed(), 1);
  // Null is accepted and takes the mask away.
  EXPECT_EQ(h->SetDrawContextMask(nullptr), 1);
  EXPECT_EQ(h->IsMaskAllowed(), 0);
  for (WA *w : {wa, good, narrow, colour}) w->Release();
}

// At one image pixel a window pixel, rows wide enough to lie in several strips of the work
// area, partly scrolled out and upright or upside down, show the image's own pixels.
TEST(DrawContext, UnzoomedRowsAcrossStrips) {
  const int W = 1400, H = 50;
  std::vector<BYTE> pix;
  WA *wa = RandomImage(W, H, 5, &pix);
  struct Case {
    int ox, oy;
    bool flipped;  // the image's bottom row at the window's top
  } cases[] = {{5, 7, false}, {-300, -9, false}, {-17, 3, true}};
  for (const Case &c : cases) {
    for (int flags : {0, 1}) {
      Surface s(1200, 60);
      Holder h(WACreateDrawContext(wa, nullptr));
      // The second rectangle is in work-area coordinates, where rows count upwards. A top of H
      // therefore puts the picture's top row at the window's top, and a top of 0 puts the bottom
      // row there.
      h->SetXF(RECT{c.ox, c.oy, c.ox + W, c.oy + H}, c.flipped ? RECT{0, 0, W, H} : RECT{0, H, W, 0}, 0);
      h->Draw(s.dc, nullptr, nullptr, 0, flags, nullptr);
      int bad = 0;
      // Only the part of the image that lies on the surface is compared. For an origin of -300 the
      // columns run from 0 to 1099, because 1400 - 300 is less than the surface's 1200.
      for (int y = std::max(0, c.oy); y < std::min(s.h, c.oy + H); ++y)
        for (int x = std::max(0, c.ox); x < std::min(s.w, c.ox + W); ++x) {
          // `pix` is stored top-down. In the flipped case with oy = 3, window row 3 shows row 49
          // of `pix`, the bottom one.
          int row = c.flipped ? H - 1 - (y - c.oy) : y - c.oy;
          BYTE got[3];
          s.At(x, y, got);
          // `bad` counts mismatches and holds the messages to three a case, so a broken path does
          // not flood the log.
          if (std::memcmp(got, &pix[(size_t(row) * W + (x - c.ox)) * 3], 3) != 0 && bad++ < 3)
            ADD_FAILURE() << "origin " << c.ox << "," << c.oy << " flipped " << c.flipped << " flags " << flags
                          << " at " << x << "," << y;
        }
    }
  }
  wa->Release();
}

// Every zoom draws the pixel a nearest-neighbour reference puts there: window pixel (x, y)
// shows image column floor((x + 0.5) / z) and top-down row floor((y + 0.5) / z).
TEST(DrawContext, ZoomMatchesNearestNeighbour) {
  const int W = 96, H = 60;
  std::vector<BYTE> pix;
  WA *wa = RandomImage(W, H, 3, &pix);
  struct Zoom {
    int num, den;  // window pixels per image pixel
  } zooms[] = {{1, 1}, {1, 3}, {3, 1}, {16, 1}};
  for (const Zoom &z : zooms) {
    for (int flags : {0, 1}) {
      Surface s(200, 150);
      Holder h(WACreateDrawContext(wa, nullptr));
      // At 1:3 the 96 x 60 image covers 32 x 20 window pixels, with no remainder in either
      // direction; at 16:1 it is far larger than the surface and gets cut off.
      int zw = W * z.num / z.den, zh = H * z.num / z.den;
      const int ox = 5, oy = 7;  // image origin in the window
      h->SetXF(RECT{ox, oy, ox + zw, oy + zh}, RECT{0, H, W, 0}, 0);
      h->Draw(s.dc, nullptr, nullptr, 0, flags, nullptr);
      // The second draw must give the same pixels although it finds the tiles already rendered.
      if (flags == 0) h->Draw(s.dc, nullptr, nullptr, 0, 0, nullptr);  // from the cached tiles
      int bad = 0;
      for (int y = oy; y < std::min(s.h, oy + zh); ++y)
        for (int x = ox; x < std::min(s.w, ox + zw); ++x) {
          // The 0.5 samples at the pixel's centre. At zoom 3, offset 4 gives floor(4.5 / 3) = 1;
          // at 1:3, offset 1 gives floor(1.5 * 3) = 4, the middle of the image columns 3 to 5 that
          // it covers.
          int col = (int)std::floor((x - ox + 0.5) * z.den / z.num), row = (int)std::floor((y - oy + 0.5) * z.den / z.num);
          BYTE got[3];
          s.At(x, y, got);
          if (std::memcmp(got, &pix[(size_t(row) * W + col) * 3], 3) != 0 && bad++ < 3)
            ADD_FAILURE() << "zoom " << z.num << "/" << z.den << " flags " << flags << " at " << x << "," << y;
        }
      EXPECT_EQ(bad, 0);
      BYTE out[3];
      s.At(ox - 1, oy, out);  // nothing drawn outside the image
      EXPECT_EQ(out[0] | out[1] | out[2], 0);
    }
  }
  wa->Release();
}

TEST(DrawContext, TileCacheRepaintsOnlyWhatChanged) {
  WA *wa = RandomImage(300, 300, 4);
  Surface s(300, 300);
  Recorder rec;
  Counter count;
  // No transform is set in this test, so the expected values below also fix the default one: one
  // window pixel for each image pixel, upright, with the corner at 0, 0.
  Holder h(WACreateDrawContext(wa, &rec));
  h->SetColorCorrection(&count);
  h->Draw(s.dc, nullptr, nullptr, 0, 0, nullptr);
  EXPECT_EQ(count.begins, 9);  // 3 x 3 tiles, each rendered once
  count.begins = 0;
  h->Draw(s.dc, nullptr, nullptr, 0, 0, nullptr);
  EXPECT_EQ(count.begins, 0);  // only copied from the tiles
  RECT one{200, 10, 201, 11};  // work-area coordinates (row 0 at the bottom)
  h->InvalidateImageBits(&one);
  EXPECT_FALSE(rec.whole);
  EXPECT_EQ(rec.last.left, 200);
  // Rows are turned over on the way to the window: work-area rows 10 to 11 become window rows 289
  // to 290.
  EXPECT_EQ(rec.last.top, 300 - 11);
  count.begins = 0;
  h->Draw(s.dc, nullptr, nullptr, 0, 0, nullptr);
  // The changed pixel lies inside a single tile, so one of the nine is rendered again and the
  // other eight are copied.
  EXPECT_EQ(count.begins, 1);
  // A paint whose clip misses the image renders nothing.
  HRGN away = CreateRectRgn(400, 400, 500, 500);
  count.begins = 0;
  h->Draw(s.dc, away, nullptr, 0, 0, nullptr);
  DeleteObject(away);
  EXPECT_EQ(count.begins, 0);
  h->SetColorCorrection(nullptr);
  wa->Release();
}

TEST(DrawContext, ZoomedInvalidationAndScrollMoveTheDirtyRegion) {
  WA *wa = RandomImage(64, 64, 5);
  Recorder rec;
  Holder h(WACreateDrawContext(wa, &rec));
  h->SetXF(RECT{0, 0, 256, 256}, RECT{0, 64, 64, 0}, 0);  // zoom 4
  auto *impl = dynamic_cast<dc::Impl *>(h.d);
  Surface s(256, 256);
  // Drawing everything first means that the dirty region read below comes from the invalidation
  // that follows.
  h->Draw(s.dc, nullptr, nullptr, 0, 0, nullptr);
  // At zoom 4, column 3 starts at window pixel 12, and row 60 of 64, counted from the bottom,
  // starts at (64 - 61) * 4 = 12 from the top. The box is 4 x 4, one enlarged pixel.
  RECT one{3, 60, 4, 61};
  h->InvalidateImageBits(&one);
  EXPECT_EQ(rec.last.right - rec.last.left, 4);
  EXPECT_EQ(rec.last.bottom - rec.last.top, 4);
  RECT box;
  GetRgnBox(impl->m_dirty, &box);
  EXPECT_EQ(box.left, 12);
  EXPECT_EQ(box.top, 12);
  // At zoom 2, scrolling by 3 work-area pixels moves the dirty region by 6.
  h->SetXF(RECT{0, 0, 128, 128}, RECT{0, 64, 64, 0}, 0);
  h->Draw(s.dc, nullptr, nullptr, 0, 0, nullptr);
  h->InvalidateImageBits(&one);
  GetRgnBox(impl->m_dirty, &box);
  RECT before = box;
  // The scale stays at 2 and only the origin moves, so the region is shifted and not thrown away:
  // its left edge goes from 3 * 2 = 6 to 0.
  h->SetXF(RECT{-6, 0, 122, 128}, RECT{0, 64, 64, 0}, 0);
  GetRgnBox(impl->m_dirty, &box);
  EXPECT_EQ(box.left, before.left - 6);
  EXPECT_EQ(box.top, before.top);
  wa->Release();
}

TEST(DrawContext, GammaTables) {
  WA *wa = RandomImage(4, 4, 6);
  Holder h(WACreateDrawContext(wa, nullptr));
  auto *impl = dynamic_cast<dc::Impl *>(h.d);
  h->SetMonitorGamma(200, 50, 100);
  // A table entry is 255 * (v / 255) ^ (gamma / 100), rounded. Gamma 2.0 takes 128 to 64.25 and so
  // to 64; gamma 0.5 takes 64 to 127.7 and so to 128; gamma 1.0 leaves 77 as it is.
  EXPECT_EQ(impl->m_gammaR[128], 64);
  EXPECT_EQ(impl->m_gammaG[64], 128);
  EXPECT_EQ(impl->m_gammaB[77], 77);
  wa->Release();
  // The low-colour class only stores the gamma.
  Display d(4, FALSE);
  WA *wa2 = RandomImage(4, 4, 7);
  Recorder rec;
  Holder low(WACreateDrawContext(wa2, &rec));
  // Clears what creation may have reported, so the count below belongs to SetMonitorGamma alone.
  rec.notes = 0;
  low->SetMonitorGamma(150, 150, 150);
  EXPECT_EQ(rec.notes, 0);
  EXPECT_TRUE(low->GetMonitorGamma() == ZK_MG(150, 150, 150));
  wa2->Release();
}

// A palette display: the image is drawn with a realised palette and every pixel is one of
// its colours; the mean colour of a flat area survives the dithering.
TEST(DrawContext, PaletteDisplayDithersToItsPalette) {
  Display disp(8, TRUE);
  const int W = 64, H = 64;
  WA *wa = new WA(16, W, H, nullptr, true);
  {
    // The inner scope ends the write access before any context draws the work area.
    auto acc = wa->GetAccess();
    for (int y = 0; y < H; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < W; ++x) {
        // Blue is constant in each half, 40 on the left and 200 on the right, while green and red
        // are ramps. The left half thus gives a flat channel whose mean can be checked.
        row[x * 3] = (BYTE)(x < 32 ? 40 : 200);
        row[x * 3 + 1] = (BYTE)(y * 4);
        row[x * 3 + 2] = (BYTE)(x * 4);
      }
    }
  }
  for (int fast : {0, 1}) {
    Holder h(WACreateDrawContext(wa, nullptr));
    h->SetDrawOptions(1, 0, 16777216, 1, fast);
    Surface s(W, H);
    HPALETTE copy = nullptr;
    // The last argument receives a copy of the palette used for drawing; the test owns it and
    // deletes it at the end of the pass.
    h->Draw(s.dc, nullptr, nullptr, 0, 1, &copy);
    ASSERT_NE(copy, nullptr);
    PALETTEENTRY e[256];
    UINT n = GetPaletteEntries(copy, 0, 256, e);
    // Fast view draws with the uniform palette of 6 x 6 x 6 = 216 colours. Without it the palette
    // may be fitted to the image but must stay within 235 entries.
    if (fast) EXPECT_EQ(n, 216u);
    else EXPECT_LE(n, 235u);
    std::set<DWORD> colours;
    for (UINT i = 0; i < n; ++i) colours.insert(RGB(e[i].peRed, e[i].peGreen, e[i].peBlue));
    int outside = 0;
    double sum = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        BYTE p[3];
        s.At(x, y, p);
        // Adds 1 for a pixel whose colour is not in the palette, so a single undithered or wrongly
        // mapped pixel shows up in the sum.
        outside += !colours.count(RGB(p[0], p[1], p[2]));
        if (x < 32) sum += p[2];
      }
    EXPECT_EQ(outside, 0) << "fast view " << fast;
    // The mean is taken over the 32 * 64 = 2048 pixels of the left half. Single pixels may be far
    // from 40; their average may not be off by more than 6.
    EXPECT_NEAR(sum / (32 * H), 40, 6) << "fast view " << fast;
    DeleteObject(copy);
  }
  wa->Release();
}

TEST(DrawContext, EffectiveOptionsUseTheImagesOwnPalette) {
  PALETTEENTRY pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{(BYTE)i, (BYTE)(255 - i), 7, 0};
  WA *wa = new WA(4, 8, 8, pal, true);
  Holder h(WACreateDrawContext(wa, nullptr));
  auto *impl = dynamic_cast<dc::Impl *>(h.d);
  // An optimized palette of 256 colours is asked for, but the image has just 256 of its own, so
  // the request settles on those: own palette 1 and kind 3.
  h->SetDrawOptions(1, 0, 256, 7, 0);
  impl->SettleEffectiveOptions();
  EXPECT_TRUE(impl->m_effective == ZK_CDOPT(1, 1, 256, 3));
  EXPECT_EQ(h->IsFastDrawAllowed(ZK_CDOPT(1, 0, 256, 7)), 1);
  EXPECT_EQ(h->IsFastDrawAllowed(ZK_CDOPT(1, 0, 256, 5)), 0);
  wa->Release();
}

TEST(DrawContext, OptionAvailability) {
  // Starts at a value that is no valid answer, so the first check proves that it was written.
  int direct = 5;
  EXPECT_EQ(IsOptionAvailable(16, ZK_CDOPT(1, 0, 16777216, 1), direct), 1);
  EXPECT_EQ(direct, 1);
  Display d(4, FALSE);
  EXPECT_EQ(IsOptionAvailable(16, ZK_CDOPT(1, 0, 256, 5), direct), 1);
  EXPECT_EQ(direct, 0);
  // Four grey levels count as direct on the 16-colour display, while the uniform 256-colour
  // palette above is valid there but is not shown as it is.
  EXPECT_EQ(IsOptionAvailable(8, ZK_CDOPT(0, 0, 4, 0), direct), 1);
  EXPECT_EQ(direct, 1);
}

TEST(DrawContext, GridFittingAndRefusedSteps) {
  WA *wa = RandomImage(150, 150, 8);
  Holder h(WACreateDrawContext(wa, nullptr));
  h->setGridResolution(5);
  float x = 0, y = 0;
  int n = 0;
  h->GetGridStep(&x, &y);
  EXPECT_FLOAT_EQ(x, 100);
  h->GetGridSubDivision(x, y, &n);
  EXPECT_EQ(n, 10);
  h->SetXF(RECT{0, 0, 38, 38}, RECT{0, 150, 150, 0}, 0);  // about 1:4
  // 150 window pixels now span 600 work-area units, more than the image has: the transform may
  // reach past the image.
  h->SetXF(RECT{0, 0, 150, 150}, RECT{0, 600, 600, 0}, 0);
  // 1:4 exactly: a = 4
  WA *big = RandomImage(600, 600, 9);
  Holder q(WACreateDrawContext(big, nullptr));
  q->SetXF(RECT{0, 0, 150, 150}, RECT{0, 600, 600, 0}, 0);
  q->GetGridStep(&x, &y);
  EXPECT_FLOAT_EQ(y, 100);
  q->GetGridSubDivision(x, y, &n);
  // At 4 units a window pixel, ten parts of a 100 step would lie 2.5 pixels apart. Five parts lie
  // 20 units, or 5 pixels, apart.
  EXPECT_EQ(n, 5);
  // 1:64 on an image 150 high: the step becomes 150.
  h->SetXF(RECT{0, 0, 3, 3}, RECT{0, 192, 192, 0}, 0);
  h->GetGridStep(&x, &y);
  EXPECT_FLOAT_EQ(y, 150);
  // Steps that are not positive finite numbers are refused and nothing hangs.
  for (float bad : {0.0f, -3.0f, NAN, INFINITY}) {
    h->setGridParams(RGB(1, 2, 3), 0, bad, 10, 4);
    unsigned long c;
    int st, sub;
    float sx, sy;
    h->getGridParams(c, st, sx, sy, sub);
    // A refused call changes nothing at all: the valid step of 10 and the subdivision of 4 passed
    // along with the bad step are not taken over either.
    EXPECT_FLOAT_EQ(sx, 100);
    EXPECT_EQ(sub, 10);
  }
  // A subdivision of 1 means no lines between the steps, and the fitted answer stays 1 even for
  // tiny steps.
  h->setGridParams(0, 0, 100, 100, 1);
  h->GetGridSubDivision(1, 1, &n);
  EXPECT_EQ(n, 1);
  wa->Release();
  big->Release();
}

namespace {
// Paints nothing of its own, so what a test draws into the window stays there to be read.
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
HWND PlainWindow(int w, int h) {
  // The class is registered once for the process and shared by the tests that call this;
  // registering the same name again would fail.
  static bool reg = false;
  if (!reg) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "DCTestPlain";
    RegisterClassA(&wc);
    reg = true;
  }
  // A popup without a border or caption has a client area of exactly w x h, so window pixels can
  // be checked with client coordinates.
  HWND hw = CreateWindowExA(0, "DCTestPlain", "", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr,
                            nullptr);
  return hw;
}
}  // namespace

TEST(DrawContext, GuidesAndGridLines) {
  WA *wa = new WA(16, 40, 40, nullptr, true);  // black
  HWND win = PlainWindow(160, 160);
  ASSERT_NE(win, nullptr);
  Holder h(WACreateDrawContext(wa, nullptr));
  h->SetXF(RECT{0, 0, 160, 160}, RECT{0, 40, 40, 0}, 0);  // zoom 4: a = 0.25
  h->showGuides(1);
  h->setGuideParams(RGB(255, 0, 0), 0);
  EXPECT_EQ(h->addGuide(48, 1), 1);
  // The same guide is added twice and removed once, and the red row below must still be there.
  EXPECT_EQ(h->addGuide(48, 1), 1);
  h->removeGuide(48, 1);
  h->removeGuide(12345, 1);  // never added: nothing changes
  HDC hdc = GetDC(win);
  h->Draw(hdc, nullptr, win, 0, 1, nullptr);
  ReleaseDC(win, hdc);
  // Window rows 4 to 7 are the four rows of one image row at zoom 4, and just one of them may be
  // red. Position 48 lands on window row 6, which is 1.5 image pixels, so 32 position units make
  // one pixel.
  for (int y = 4; y <= 7; ++y) {
    COLORREF c = LvGetWindowSurfacePixel(win, 20, y);
    EXPECT_EQ(c == RGB(255, 0, 0), y == 6) << y;
  }
  // The grid: style 2 draws dots only.
  h->showGuides(0);
  h->showGrid(1);
  // A step of 10 image pixels is 40 window pixels at zoom 4, so a dot belongs at 40, 40 and its
  // right neighbour must keep the image's colour.
  h->setGridParams(RGB(0, 255, 0), 2, 10, 10, 1);
  hdc = GetDC(win);
  h->Draw(hdc, nullptr, win, 0, 1, nullptr);
  ReleaseDC(win, hdc);
  EXPECT_EQ(LvGetWindowSurfacePixel(win, 40, 40), RGB(0, 255, 0));
  EXPECT_NE(LvGetWindowSurfacePixel(win, 41, 40), RGB(0, 255, 0));
  DestroyWindow(win);
  wa->Release();
}

TEST(DrawContext, LayerList) {
  WA *img = RandomImage(8, 8, 10);
  WA *mask = new WA(8, 8, 8, nullptr, true), *colourMask = new WA(16, 8, 8, nullptr, true);
  Recorder rec;
  Holder h(WACreateDrawContext(img, &rec));
  long a = h->AddLayer(img, mask, ZKXFORM(), 1);
  long b = h->AddLayer(img, mask, ZKXFORM(), 1);
  // A new layer goes to the front of the list, which puts `a`, added first, at position 1 counted
  // from 0.
  EXPECT_EQ(h->GetFirstLayer(), b);
  long pos = -9;
  EXPECT_EQ(h->GetLayerZPos(a, pos), 1);
  EXPECT_EQ(pos, 1);
  // A colour mask is refused with id 0, and the list keeps its two layers.
  EXPECT_EQ(h->AddLayer(img, colourMask, ZKXFORM(), 1), 0);
  EXPECT_EQ(h->GetNumberOfLayers(), 2);
  EXPECT_EQ(h->ChangeLayer(b, -3, nullptr, 1), 1);  // first: stays
  EXPECT_EQ(h->ChangeLayer(a, -4, nullptr, 1), 1);  // last: stays
  EXPECT_EQ(h->GetFirstLayer(), b);
  EXPECT_EQ(h->MoveLayerAfter(b, a), 1);
  EXPECT_EQ(h->GetFirstLayer(), a);
  EXPECT_EQ(h->GetLastLayer(), b);
  rec.notes = 0;
  int prev = -1;
  // Setting the visibility a layer already has asks for no repaint.
  h->ShowLayer(a, 1, &prev);
  EXPECT_EQ(prev, 1);
  EXPECT_EQ(rec.notes, 0);
  // 2 differs from the stored 1, so one repaint is requested. IsLayerVisible answers the stored
  // number, not just 0 or 1. The null pointer shows that the previous value is optional.
  h->ShowLayer(a, 2, nullptr);
  EXPECT_EQ(rec.notes, 1);
  EXPECT_EQ(h->IsLayerVisible(a), 2);
  EXPECT_EQ(h->DeleteLayer(b), 1);
  EXPECT_EQ(h->AddLayer(img, mask, ZKXFORM(), 0), b);  // the record comes back with its id
  // GetLayerWA hands out a reference, hence the Release.
  WA *got = h->GetLayerWA(a);
  EXPECT_EQ(got, img);
  got->Release();
  h->DeleteLayer(a);
  h->DeleteLayer(b);
  long next = 0;
  // -1 stands for the place before the first layer. Its next layer in an empty list is the end
  // mark -2, and unwanted answers may be null.
  h->QueryLayer(-1, nullptr, nullptr, &next, nullptr);
  EXPECT_EQ(next, -2);
  for (WA *w : {img, mask, colourMask}) w->Release();
}

// A layer over the image: each pixel is mixed by its mask byte, the first layer uppermost.
TEST(DrawContext, LayersAreComposedOverTheImage) {
  WA *img = new WA(16, 4, 1, nullptr, true), *lay = new WA(16, 4, 1, nullptr, true),
     *mask = new WA(8, 4, 1, nullptr, true);
  {
    auto a = img->GetAccess(), b = lay->GetAccess(), m = mask->GetAccess();
    BYTE *ri = a->GetWriteRow(0), *rl = b->GetWriteRow(0), *rm = m->GetWriteRow(0);
    for (int x = 0; x < 4; ++x) {
      ri[x * 3] = ri[x * 3 + 1] = ri[x * 3 + 2] = 100;
      rl[x * 3] = rl[x * 3 + 1] = rl[x * 3 + 2] = 200;
      // The mask runs through 0, 85, 170 and 255: from fully transparent over two mixtures to
      // fully opaque.
      rm[x] = (BYTE)(x * 85);
    }
  }
  Holder h(WACreateDrawContext(img, nullptr));
  // A default transform lays the layer over the image pixel by pixel.
  long id = h->AddLayer(lay, mask, ZKXFORM(), 1);
  Surface s(4, 1);
  h->Draw(s.dc, nullptr, nullptr, 0, 0, nullptr);
  for (int x = 0; x < 4; ++x) {
    BYTE p[3];
    s.At(x, 0, p);
    int m = x * 85;
    // The division cuts off the fraction: for x = 1 it is (100 * 170 + 200 * 85) / 255 = 34000 /
    // 255, which gives 133.
    EXPECT_EQ(p[0], (100 * (255 - m) + 200 * m) / 255) << x;
  }
  h->DeleteLayer(id);
  for (WA *w : {img, lay, mask}) w->Release();
}

TEST(DrawContext, MaskOverWhite) {
  WA *img = new WA(16, 3, 1, nullptr, true), *mask = new WA(8, 3, 1, nullptr, true);
  {
    auto a = img->GetAccess(), m = mask->GetAccess();
    BYTE *ri = a->GetWriteRow(0), *rm = m->GetWriteRow(0);
    // Three pixels of three bytes.
    for (int x = 0; x < 9; ++x) ri[x] = 100;
    rm[0] = 0;
    rm[1] = 255;
    rm[2] = 128;
  }
  Holder h(WACreateDrawContext(img, nullptr));
  h->SetDrawContextMask(mask);
  Surface s(3, 1);
  h->Draw(s.dc, nullptr, nullptr, 0, 1, nullptr);
  BYTE p[3];
  s.At(0, 0, p);
  EXPECT_EQ(p[0], 255);
  s.At(1, 0, p);
  EXPECT_EQ(p[0], 100);
  s.At(2, 0, p);
  // White shows through where the mask is not full: (100 * 128 + 255 * 127) / 255 = 45185 / 255,
  // cut to 177.
  EXPECT_EQ(p[0], 177);
  h->SetDrawContextMask(nullptr);
  img->Release();
  mask->Release();
}

TEST(DrawContext, TrueColourAnimationBeginFailsWithoutThrowing) {
  WA *wa = RandomImage(8, 8, 11);
  Holder h(WACreateDrawContext(wa, nullptr));
  PALETTEENTRY e[4];
  // There is no window to animate, so the call answers 0, and the two calls after it must cope
  // with an animation that never began.
  EXPECT_EQ(h->AnimationBegin(nullptr, 0, 4, e), 0);
  EXPECT_EQ(h->AnimateWAPalette(nullptr, 0, 4, e), 0);  // no animation is active
  h->AnimationEnd(nullptr);
  wa->Release();
}

// ---- colour management ----

namespace {

std::filesystem::path TempDir(const char *tag) {
  // The process id keeps test programs running side by side out of each other's folders.
  auto p = std::filesystem::temp_directory_path() / (std::string("drawctx_") + tag + "_" + std::to_string(getpid()));
  std::filesystem::create_directories(p);
  return p;
}

// A display profile made by LittleCMS: wide primaries and gamma 1.8.
void WriteMonitorProfile(const std::string &path) {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE prim = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve *g = cmsBuildGamma(nullptr, 1.8);
  // One curve serves the three channels, so it is freed once, after the profile has been saved and
  // closed.
  cmsToneCurve *curves[3] = {g, g, g};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &prim, curves);
  cmsSaveProfileToFile(p, path.c_str());
  cmsCloseProfile(p);
  cmsFreeToneCurve(g);
}

}  // namespace

TEST(ColourManagement, MatchesTransicc) {
  auto dir = TempDir("icc");
  std::filesystem::create_directories(dir / "icc");
  // Must come before SetColorProfiles, which looks up a bare profile name in the colour folder
  // below this directory.
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  WriteMonitorProfile((dir / "icc" / "monitor.icc").string());
  std::vector<BYTE> pix;
  const int W = 16, H = 8;
  WA *wa = RandomImage(W, H, 12, &pix);
  // Releases the work area when an ASSERT ends the test early. It is declared before the context
  // and so runs after the context is gone.
  struct Release {
    WA *w;
    ~Release() { w->Release(); }
  } release{wa};
  Holder h(WACreateDrawContext(wa, nullptr));
  ASSERT_NE(h->SetColorProfiles("monitor.icc", nullptr, 4, 4), nullptr);  // a bare name: the colour folder
  Surface s(W, H);
  h->Draw(s.dc, nullptr, nullptr, 0, 1, nullptr);
  std::string in = (dir / "in.txt").string(), out = (dir / "out.txt").string();
  {
    std::ofstream f(in);
    for (size_t i = 0; i < pix.size(); i += 3) f << int(pix[i]) << " " << int(pix[i + 1]) << " " << int(pix[i + 2]) << "\n";
  }
  // LittleCMS's command-line tool converts the same pixels from its built-in sRGB to the monitor
  // profile with the perceptual intent, one line of text for each pixel. It serves as the
  // independent reference.
  std::string cmd = "transicc -i'*sRGB' -o'" + (dir / "icc" / "monitor.icc").string() + "' -t0 < " + in + " > " + out +
                    " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(out);
  std::string line;
  std::vector<double> vals;
  while (std::getline(f, line)) {
    // The channel labels are blanked out with the same number of spaces, so that the three numbers
    // can be read; lines without three numbers are skipped.
    for (const char *tag : {"R=", "G=", "B="})
      if (auto at = line.find(tag); at != std::string::npos) line.replace(at, 2, "  ");
    std::istringstream ls(line);
    double a, b, c;
    if (ls >> a >> b >> c) vals.insert(vals.end(), {a, b, c});
  }
  // Guards the indexing below: one reference value for each channel of each pixel.
  ASSERT_EQ(vals.size(), pix.size());
  int far = 0, changed = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      BYTE p[3];
      s.At(x, y, p);
      for (int c = 0; c < 3; ++c) {
        double want = vals[(size_t(y) * W + x) * 3 + c];
        // The reference has fractions while the surface holds whole bytes, so a difference of up
        // to 1 is accepted.
        far += std::fabs(p[c] - want) > 1.0;
        changed += p[c] != pix[(size_t(y) * W + x) * 3 + c];
      }
    }
  EXPECT_EQ(far, 0);
  // Without this, a transform that does nothing could pass if the reference stayed close to the
  // input.
  EXPECT_GT(changed, 0);
  // A path, and a profile that does not exist: no transform.
  EXPECT_NE(h->SetColorProfiles((dir / "icc" / "monitor.icc").c_str(), nullptr, 4, 4), nullptr);
  EXPECT_EQ(h->SetColorProfiles("missing.icc", nullptr, 4, 4), nullptr);
  // Monitor intent 8 with a target makes a single transform (proofing).
  EXPECT_NE(h->SetColorProfiles("monitor.icc", "sRGB Color Space Profile.icm", 8, 4), nullptr);
  EXPECT_NE(h->SetColorProfiles("monitor.icc", "sRGB Color Space Profile.icm", 4, 4), nullptr);
  // A missing target profile makes the whole call fail, although the monitor profile exists.
  EXPECT_EQ(h->SetColorProfiles("monitor.icc", "absent.icm", 4, 4), nullptr);
  std::filesystem::remove_all(dir);
}

// ---- the picture control ----

TEST(Thumbnail, FitsThePictureAndReportsClicks) {
  ASSERT_EQ(dc::RegisterThumbClass(), 1);
  HWND parent = PlainWindow(200, 200);
  HWND t = CreateWindowExA(0, "ZK_WATMB", "", WS_CHILD | WS_VISIBLE, 0, 0, 104, 104, parent, (HMENU)77, nullptr,
                           nullptr);
  ASSERT_NE(t, nullptr);
  // Before a work area is set, the control answers null.
  EXPECT_EQ(SendMessageA(t, WM_ZKWATMB_GETWA, 0, 0), 0);
  WA *wa = RandomImage(200, 100, 13);
  SendMessageA(t, WM_ZKWATMB_SETWA, (WPARAM)wa, 0);
  auto *d = (ZK_DRAWCONTEXT *)GetWindowLongPtrA(t, 16);
  ASSERT_NE(d, nullptr);
  RECT r{0, 0, 200, 100};
  d->WAToClientRect(r, XF_COVER);
  // The 200 x 100 picture fills the width of 104 - 4 = 100, which makes it 50 high, and (104 - 50)
  // / 2 = 27 centres it: rows 27 to 77.
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 27);
  EXPECT_EQ(r.right, 102);
  EXPECT_EQ(r.bottom, 77);
  SendMessageA(t, WM_ZKWATMB_SETWA, (WPARAM)wa, 0);  // the same work area again stays alive
  WA *got = (WA *)SendMessageA(t, WM_ZKWATMB_GETWA, 0, 0);
  EXPECT_EQ(got, wa);
  got->Release();
  EXPECT_EQ(SendMessageA(t, WM_GETDLGCODE, 0, 0), DLGC_BUTTON);
  // Destroying the parent destroys the control too, whose WM_DESTROY gives back its reference and
  // deletes its context. The class can be unregistered only after that.
  DestroyWindow(parent);
  wa->Release();
  dc::UnregisterThumbClass();
}

// ---- the dialogs ----

namespace {
// The callbacks are plain functions that receive no more than a number, so the tests count through
// variables at file level.
int g_changes = 0;
void OnChange(long) { ++g_changes; }
int g_applies = 0;
void OnApply(long) { ++g_applies; }
int Slow(long, int type, const ZK_CDOPT &o) { return IsFastDrawAllowed(type, o); }
int Avail(long, int type, const ZK_CDOPT &o, int &direct) { return IsOptionAvailable(type, o, direct); }

void ReplaceField(const char *text) {
  LvDriverKeyPress(VK_END);
  // Eight backspaces from the end clear any text of up to eight characters, more than the numbers
  // these fields hold here.
  for (int i = 0; i < 8; ++i) LvDriverKeyPress(VK_BACK);
  LvDriverType(text);
  // Leaving the field makes the dialog take over or refuse the typed text.
  LvDriverKeyPress(VK_TAB);
}
}  // namespace

TEST(Dialogs, GammaFields) {
  HWND owner = PlainWindow(100, 100);
  // Typing 3 keeps the old value; 0.25 stores 25; OK reports the change.
  ZK_MG g(100, 150, 200);
  g_changes = 0;
  // Drops keys left from an earlier dialog. The keys that follow wait in the queue until
  // SelectGamma opens its dialog and reads them.
  LvDriverFlushInput();
  // Alt+R goes to the red bar, and Tab moves on from there to its number field.
  LvDriverKeyCombo(VK_MENU, 'R');
  LvDriverKeyPress(VK_TAB);
  ReplaceField("3");
  LvDriverKeyCombo(VK_MENU, 'G');
  LvDriverKeyPress(VK_TAB);
  ReplaceField("0.25");
  LvDriverKeyPress(VK_RETURN);
  EXPECT_EQ(SelectGamma(owner, g, OnChange, nullptr, 0), 1);
  EXPECT_EQ(g.red, 100);
  EXPECT_EQ(g.green, 25);
  EXPECT_EQ(g.blue, 200);
  EXPECT_GE(g_changes, 2);
  // Cancel after moving a bar restores the values and calls back once more.
  g_changes = 0;
  LvDriverFlushInput();
  LvDriverKeyCombo(VK_MENU, 'B');
  LvDriverKeyPress(VK_LEFT);
  LvDriverKeyPress(VK_ESCAPE);
  // Copied before the call, since the dialog writes its current values into `g` while it is open.
  ZK_MG before = g;
  EXPECT_EQ(SelectGamma(owner, g, OnChange, nullptr, 0), 0);
  EXPECT_TRUE(g == before);
  // One call for the moved bar and one for putting the old values back.
  EXPECT_EQ(g_changes, 2);
  DestroyWindow(owner);
}

TEST(Dialogs, ColourOptionsCancelAndApply) {
  HWND owner = PlainWindow(100, 100);
  ZK_CDOPTFV o(1, 0, 16777216, 1, 1);
  g_applies = 0;
  LvDriverFlushInput();
  LvDriverKeyPress(VK_ESCAPE);
  SelectColorDitherOptions(owner, 16, o, Slow, Avail, OnApply, nullptr, 0);
  EXPECT_TRUE(o == ZK_CDOPTFV(1, 0, 16777216, 1, 1));
  EXPECT_EQ(g_applies, 0);
  // "Optimized palette": 300 colours are refused, 100 accepted.
  ZK_CDOPTFV opt(1, 0, 64, 7, 1);
  LvDriverFlushInput();
  LvDriverKeyCombo(VK_MENU, 'N');
  ReplaceField("300");
  LvDriverKeyCombo(VK_MENU, 'O');
  SelectColorDitherOptions(owner, 16, opt, Slow, Avail, OnApply, nullptr, 0);
  // The refused number leaves the old one in force, and the dialog still closes with OK.
  EXPECT_EQ(opt.colours, 64u);
  LvDriverFlushInput();
  LvDriverKeyCombo(VK_MENU, 'N');
  ReplaceField("100");
  LvDriverKeyCombo(VK_MENU, 'O');
  // Cleared between the two dialogs, so that the count below covers the accepted change alone.
  g_applies = 0;
  SelectColorDitherOptions(owner, 16, opt, Slow, Avail, OnApply, nullptr, 0);
  EXPECT_EQ(opt.colours, 100u);
  EXPECT_EQ(g_applies, 1);
  DestroyWindow(owner);
}

// Every class draws every pixel type through every path: a flat mid-grey image comes out
// as a grey close to it (dithering keeps the mean).
TEST(DrawContext, EveryClassDrawsEveryType) {
  struct Disp {
    int bits;
    BOOL pal;
  } displays[] = {{8, TRUE}, {4, FALSE}, {16, FALSE}, {32, FALSE}};
  int types[] = {1, 2, 4, 8, 16, 32, 64};
  for (const Disp &dp : displays) {
    Display d(dp.bits, dp.pal);
    for (int t : types) {
      PALETTEENTRY pal[256];
      for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{(BYTE)i, (BYTE)i, (BYTE)i, 0};
      // The grey ramp gives entry 1 the value 1, almost black; a two-colour image needs white
      // there to have a mid-grey mean.
      if (t == 1) pal[1] = PALETTEENTRY{255, 255, 255, 0};
      WA *wa = new WA(t, 24, 16, pal, true);
      {
        auto acc = wa->GetAccess();
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 24; ++x) {
            // Each type gets the value that means mid-grey to it: a checkerboard of 0 and 1 for
            // type 1, a palette index or byte of 128, and 0x8080 for 16-bit samples, whose high
            // byte is 128. Type 2 cannot hold 128, so it uses index 8, which the ramp makes grey
            // 8.
            WORD v = t == 1 ? WORD((x + y) & 1) : t == 2 ? 8 : t == 32 || t == 64 ? 0x8080 : 128;
            acc->SetPixel(x, y, v, v, v);
          }
      }
      for (int flags : {0, 1}) {
        Holder h(WACreateDrawContext(wa, nullptr));
        h->SetXF(RECT{0, 0, 48, 32}, RECT{0, 16, 24, 0}, 0);
        Surface s(48, 32);
        h->Draw(s.dc, nullptr, nullptr, 0, flags, nullptr);
        double sum = 0;
        for (int y = 0; y < 32; ++y)
          for (int x = 0; x < 48; ++x) {
            BYTE p[3];
            s.At(x, y, p);
            sum += (p[0] + p[1] + p[2]) / 3.0;
          }
        double want = t == 2 ? 8 : 128;
        // The wide tolerance leaves room for displays with few colours; a black, white or
        // unpainted surface would still miss a mean of 128.
        EXPECT_NEAR(sum / (48 * 32), want, 40) << "display " << dp.bits << " type " << t << " flags " << flags;
      }
      wa->Release();
    }
  }
}

TEST(DrawContext, PaletteReduction) {
  Display disp(8, TRUE);
  WA *wa = RandomImage(4, 4, 14);
  Holder h(WACreateDrawContext(wa, nullptr));
  auto *p = dynamic_cast<dc::PalImpl *>(h.d);
  ASSERT_NE(p, nullptr);
  LOGPALETTE *lp = dc::NewLogPalette();
  for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = PALETTEENTRY{(BYTE)i, (BYTE)i, (BYTE)i, 0};
  ASSERT_EQ(p->Reduce(lp, 235), 1);
  EXPECT_EQ(lp->palNumEntries, 235);
  // The ramp's entries are all 3 apart: merging runs along the chain of nearest entries, so
  // greys 0 to 21 end in one entry with their rounded average, and the rest keep their own.
  for (int i = 0; i < 256; ++i) {
    // m_remap leads from an old palette index to the new one. Going from 256 to 235 entries takes
    // 21 merges, which joins the 22 greys 0 to 21; their average of 10.5 is rounded to 11.
    int e = p->m_remap[i];
    ASSERT_LT(e, 235);
    EXPECT_EQ(lp->palPalEntry[e].peRed, i <= 21 ? 11 : i) << i;
  }
  // Nothing to reduce: the palette stays.
  lp->palNumEntries = 10;
  EXPECT_EQ(p->Reduce(lp, 235), 0);
  // Three entries, 0 and 20 equally far from 10: the merge takes the rounded average.
  lp->palNumEntries = 3;
  lp->palPalEntry[0] = PALETTEENTRY{0, 0, 0, 0};
  lp->palPalEntry[1] = PALETTEENTRY{10, 10, 10, 0};
  lp->palPalEntry[2] = PALETTEENTRY{21, 21, 21, 0};
  ASSERT_EQ(p->Reduce(lp, 2), 1);
  EXPECT_EQ(lp->palNumEntries, 2);
  EXPECT_EQ(p->m_remap[0], p->m_remap[1]);
  EXPECT_EQ(lp->palPalEntry[p->m_remap[0]].peRed, 5);
  dc::FreeLogPalette(lp);
  wa->Release();
}

TEST(DrawContext, LowColourOptions) {
  Display disp(4, FALSE);
  WA *wa = RandomImage(4, 4, 15);
  Holder h(WACreateDrawContext(wa, nullptr));
  auto *impl = dynamic_cast<dc::Impl *>(h.d);
  // `want` shows the fitting to 16 colours: the uniform palette of 256 becomes 16 colours with
  // Bayer dithering (0x15 is 5 + 16), and grey requests become four greys with Bayer (0x12). A
  // request for 8 colours already fits and is left alone.
  struct Case {
    ZK_CDOPT req, want;
  } cases[] = {{{1, 0, 256, 5}, {1, 0, 16, 0x15}},
               {{1, 0, 256, 0x12}, {0, 0, 4, 0x12}},
               {{0, 0, 256, 0}, {0, 0, 4, 0x12}},
               {{1, 0, 8, 5}, {1, 0, 8, 5}}};
  for (const Case &c : cases) {
    h->SetDrawOptions(ZK_CDOPTFV(c.req, 1));
    // The preparation steps are called directly, so the settled options can be read without
    // drawing anything.
    impl->SettleEffectiveOptions();
    impl->PreparePalette();
    EXPECT_TRUE(impl->m_effective == c.want) << c.req.colours << " " << c.req.kindDither;
  }
  wa->Release();
}

namespace {
// The context PaintProc draws with. While it is null, painting is left to DefWindowProc.
ZK_DRAWCONTEXT *g_painted = nullptr;
LRESULT CALLBACK PaintProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT && g_painted) {
    // Has to be fetched before BeginPaint, which empties the window's update region.
    HRGN upd = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(h, upd, FALSE);
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(h, &ps);
    g_painted->Draw(hdc, upd, h, 0, 0, nullptr);
    EndPaint(h, &ps);
    DeleteObject(upd);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}
}  // namespace

TEST(DrawContext, PaletteAnimation) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PaintProc;
  wc.lpszClassName = "DCTestPaint";
  RegisterClassA(&wc);
  for (BOOL pal : {FALSE, TRUE}) {
    Display disp(pal ? 8 : 24, pal);
    WA *wa = RandomImage(32, 32, 16);
    HWND win = CreateWindowExA(0, "DCTestPaint", "", WS_POPUP | WS_VISIBLE, 0, 0, 32, 32, nullptr, nullptr, nullptr,
                               nullptr);
    Holder h(WACreateDrawContext(wa, nullptr));
    g_painted = h.d;
    // Makes the window paint now, so that on the palette display the context has drawn once before
    // the animation begins.
    if (pal) UpdateWindow(win);
    PALETTEENTRY e[4] = {};
    // The answer is the number of entries that can be animated, here the four asked for.
    EXPECT_EQ(h->AnimationBegin(win, 0, 4, e), 4) << pal;
    EXPECT_EQ(h->AnimationBegin(win, 0, 4, e), 0) << pal;  // already active
    PALETTEENTRY red[1] = {{255, 0, 0, 0}};
    EXPECT_EQ(h->AnimateWAPalette(win, 0, 1, red), 1);
    h->AnimationEnd(win);
    EXPECT_EQ(h->AnimateWAPalette(win, 0, 1, red), 0);
    // Cleared before the window is destroyed and before the Holder deletes the context at the end
    // of the pass, so that no later paint message can reach a deleted context.
    g_painted = nullptr;
    DestroyWindow(win);
    wa->Release();
  }
  UnregisterClassA("DCTestPaint", nullptr);
}

namespace {
std::vector<std::string> g_redTexts;
void ReadRedField(long) {
  char t[32] = {};
  // The callback is not given the dialog's handle, so it finds the open dialog by its title and
  // reads the text of the red field.
  GetDlgItemTextA(FindWindowA(nullptr, "Monitor gamma"), 104, t, sizeof t);
  g_redTexts.push_back(t);
}
int g_numberEnabled = -1, g_ditherCount = -1;
// Serves as the dialog's availability test, and so runs while the dialog is open. It notes the
// state of the controls and then gives the library's real answer. The -1 above remains if it was
// never asked.
int Inspect(long, int type, const ZK_CDOPT &o, int &direct) {
  HWND dlg = FindWindowA(nullptr, "Color/dither options");
  g_numberEnabled = IsWindowEnabled(GetDlgItem(dlg, 105)) ? 1 : 0;
  g_ditherCount = (int)SendDlgItemMessageA(dlg, 103, CB_GETCOUNT, 0, 0);
  return IsOptionAvailable(type, o, direct);
}
}  // namespace

TEST(Dialogs, GammaTextsAndOptionChoices) {
  HWND owner = PlainWindow(100, 100);
  ZK_MG g(101, 100, 100);
  g_redTexts.clear();
  LvDriverFlushInput();
  LvDriverKeyCombo(VK_MENU, 'R');
  LvDriverKeyPress(VK_TAB);
  ReplaceField("3");
  LvDriverKeyPress(VK_ESCAPE);
  SelectGamma(owner, g, ReadRedField, nullptr, 0);
  ASSERT_FALSE(g_redTexts.empty());
  // Red is held as 101 hundredths. By the first callback the field shows that value again instead
  // of the refused 3.
  EXPECT_EQ(g_redTexts[0], "1.01");
  // "16.7M truecolor" has no number to enter.
  ZK_CDOPTFV o(1, 0, 16777216, 1, 1);
  LvDriverFlushInput();
  // Escape is enough: the dialog asks for the availability when it opens, and that call does the
  // inspecting.
  LvDriverKeyPress(VK_ESCAPE);
  SelectColorDitherOptions(owner, 16, o, Slow, Inspect, nullptr, nullptr, 0);
  EXPECT_EQ(g_numberEnabled, 0);
  ZK_CDOPTFV optimized(1, 0, 64, 7, 1);
  LvDriverFlushInput();
  LvDriverKeyPress(VK_ESCAPE);
  SelectColorDitherOptions(owner, 16, optimized, Slow, Inspect, nullptr, nullptr, 0);
  EXPECT_EQ(g_numberEnabled, 1);
  // A 4-bit image through its own 16-colour palette: no dithering is offered.
  ZK_CDOPTFV own(1, 1, 16, 3, 1);
  LvDriverFlushInput();
  LvDriverKeyPress(VK_ESCAPE);
  SelectColorDitherOptions(owner, 2, own, Slow, Inspect, nullptr, nullptr, 0);
  // The single entry left in the dither list is the one for no dithering.
  EXPECT_EQ(g_ditherCount, 1);
  DestroyWindow(owner);
}

namespace {
// What the verdict box shows each time the dialog asks about the options; the answers given
// are the test's own.
std::vector<HICON> g_verdictIcons;
int g_valid, g_direct, g_slow;
int VerdictAvail(long, int, const ZK_CDOPT &, int &direct) {
  HWND dlg = FindWindowA(nullptr, "Color/dither options");
  g_verdictIcons.push_back((HICON)SendDlgItemMessageA(dlg, 1004, STM_GETICON, 0, 0));
  direct = g_direct;
  return g_valid;
}
int VerdictSlow(long, int, const ZK_CDOPT &) { return g_slow; }
}  // namespace

TEST(Dialogs, ColourOptionsVerdictIcon) {
  HWND owner = PlainWindow(100, 100);
  // Invalid options give the failure icon whatever else holds. Valid ones get the OK icon when
  // they are shown directly and are not slow; either drawback alone is enough for the attention
  // icon.
  struct Case {
    int valid, direct, slow;
    const char *icon;
  } cases[] = {
      {1, 1, 0, "IDI_RESULTOK"},
      {1, 1, 1, "IDI_RESULTATTENTION"},
      {1, 0, 0, "IDI_RESULTATTENTION"},
      {0, 1, 0, "IDI_RESULTFAIL"},
  };
  for (const Case &c : cases) {
    g_valid = c.valid, g_direct = c.direct, g_slow = c.slow;
    g_verdictIcons.clear();
    ZK_CDOPTFV o(1, 0, 16777216, 1, 1);
    // another colour depth and back asks again: the icon of the verdict before is shown by then
    LvDriverFlushInput();
    LvDriverKeyCombo(VK_MENU, 'L');
    LvDriverKeyPress(VK_UP);
    LvDriverKeyPress(VK_DOWN);
    LvDriverKeyPress(VK_ESCAPE);
    SelectColorDitherOptions(owner, 16, o, VerdictSlow, VerdictAvail, nullptr, nullptr, 0);
    ASSERT_GE(g_verdictIcons.size(), 2u) << c.icon;
    // LoadIcon hands out a shared handle for the same resource, so comparing handles tells whether
    // it is the same icon.
    HICON want = LoadIconA(dc::ThisModule(), c.icon);
    ASSERT_TRUE(want) << c.icon;
    EXPECT_EQ(g_verdictIcons.back(), want) << c.icon;
  }
  DestroyWindow(owner);
}

// The colour-correction hook sees the work-area position of each pixel; monitor gamma goes
// through the tables after it.
TEST(DrawContext, CorrectionHookAndGammaOnTrueColour) {
  struct Hook : ZK_CORRECTCOLORS {
    std::vector<std::pair<int, int>> seen;
    // Notes the position and leaves the colour alone, so the final pixel shows the effect of the
    // gamma only.
    void CorrectPixel(int, unsigned char *, unsigned char *, unsigned char *, int c, int r) override {
      seen.push_back({c, r});
    }
  } hook;
  WA *wa = new WA(16, 4, 4, nullptr, true);
  {
    auto acc = wa->GetAccess();
    for (int y = 0; y < 4; ++y) std::memset(acc->GetWriteRow(y), 128, 12);
  }
  Holder h(WACreateDrawContext(wa, nullptr));
  h->SetXF(RECT{0, 0, 8, 8}, RECT{0, 4, 4, 0}, 0);
  h->SetColorCorrection(&hook);
  h->SetMonitorGamma(200, 100, 50);
  Surface s(8, 8);
  h->Draw(s.dc, nullptr, nullptr, 0, 1, nullptr);
  // The hook runs for each of the 8 * 8 window pixels, not for the 16 image pixels, so each image
  // position is seen four times.
  ASSERT_EQ(hook.seen.size(), 64u);
  for (size_t i = 0; i < hook.seen.size(); ++i) {
    // Call 0 is window pixel (0, 7), which is work-area row 3 - 7 / 2 = 0, the bottom one.
    int x = int(i % 8), y = 7 - int(i / 8);  // rows arrive bottom first
    EXPECT_EQ(hook.seen[i].first, x / 2);
    EXPECT_EQ(hook.seen[i].second, 3 - y / 2);
  }
  BYTE p[3];
  s.At(3, 3, p);
  // From 128 the gammas 2.0, 1.0 and 0.5 give 64, 128 and 255 * sqrt(128 / 255) = 180.7, rounded
  // to 181.
  EXPECT_EQ(p[0], 64);
  EXPECT_EQ(p[1], 128);
  EXPECT_EQ(p[2], 181);
  h->SetColorCorrection(nullptr);
  wa->Release();
}

// Without the colour-management module beside the program, colour management is off: the
// profiles are stored but no transform is made. Run in a copy of this program in a folder
// that lacks mscms.so.
TEST(ColourManagement, OffWithoutTheModule) {
  // The variable is set in the child run started further down; that run does the real check and
  // returns before it could start another child.
  if (std::getenv("DRAWCTX_NO_MSCMS")) {
    EXPECT_FALSE(dc::cms::Available());
    auto dir = TempDir("off");
    WriteMonitorProfile((dir / "monitor.icc").string());
    WA *wa = RandomImage(4, 4, 17);
    {
      Holder h(WACreateDrawContext(wa, nullptr));
      EXPECT_EQ(h->SetColorProfiles((dir / "monitor.icc").c_str(), nullptr, 4, 4), nullptr);
    }
    wa->Release();
    std::filesystem::remove_all(dir);
    return;
  }
  EXPECT_TRUE(dc::cms::Available());
  char self[4096] = {};
  // readlink adds no terminating zero; the cleared buffer and the byte held back supply it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::filesystem::path exe(self), bin = exe.parent_path();
  auto dir = TempDir("nomscms");
  for (const auto &e : std::filesystem::directory_iterator(bin)) {
    std::string name = e.path().filename().string();
    // Everything beside the program is linked into the new folder except the module itself and the
    // test and benchmark programs, so that the module is the one thing the child lacks.
    if (name == "mscms.so" || name.rfind("test_", 0) == 0 || name.rfind("bench_", 0) == 0) continue;
    std::filesystem::create_symlink(e.path(), dir / name);
  }
  // Copied and not linked, since a link would lead back to the original folder, where the module
  // lies.
  std::filesystem::copy_file(exe, dir / exe.filename());
  std::string cmd = "DRAWCTX_NO_MSCMS=1 '" + (dir / exe.filename()).string() +
                    "' --gtest_filter=ColourManagement.OffWithoutTheModule > '" + (dir / "log.txt").string() +
                    "' 2>&1";
  int rc = std::system(cmd.c_str());
  std::ifstream log(dir / "log.txt");
  std::stringstream all;
  all << log.rdbuf();
  EXPECT_EQ(rc, 0) << all.str();
  // An exit code of 0 is not enough: a filter that matches no test succeeds too.
  EXPECT_NE(all.str().find("[  PASSED  ] 1 test"), std::string::npos) << all.str();
  std::filesystem::remove_all(dir);
}

// On a palette display the palette is matched to the monitor instead of the pixels: the
// uniform palette's entries come out as transicc gives them.
TEST(ColourManagement, PaletteDisplayMatchesItsPalette) {
  Display disp(8, TRUE);
  auto dir = TempDir("palicc");
  std::string icc = (dir / "monitor.icc").string();
  WriteMonitorProfile(icc);
  WA *wa = RandomImage(16, 16, 18);
  Holder h(WACreateDrawContext(wa, nullptr));
  // 0x15 is the uniform palette (5) with Bayer dithering (16), so the palette does not depend on
  // the random image.
  h->SetDrawOptions(1, 0, 216, 0x15, 1);
  ASSERT_NE(h->SetColorProfiles(icc.c_str(), nullptr, 4, 4), nullptr);
  Surface s(16, 16);
  HPALETTE copy = nullptr;
  h->Draw(s.dc, nullptr, nullptr, 0, 1, &copy);
  ASSERT_NE(copy, nullptr);
  PALETTEENTRY got[256];
  UINT n = GetPaletteEntries(copy, 0, 256, got);
  DeleteObject(copy);
  ASSERT_EQ(n, 216u);
  // The cube before matching, as ditherlib writes it.
  LOGPALETTE *lp = dc::NewLogPalette();
  // Builds the palette for the same options without any colour management, so entry i here is the
  // source of entry i in `got`.
  ASSERT_EQ(dc::FillOptionPalette(ZK_CDOPT(1, 0, 216, 0x15), lp), 1);
  std::string in = (dir / "in.txt").string(), out = (dir / "out.txt").string();
  {
    std::ofstream f(in);
    for (int i = 0; i < 216; ++i)
      f << int(lp->palPalEntry[i].peRed) << " " << int(lp->palPalEntry[i].peGreen) << " "
        << int(lp->palPalEntry[i].peBlue) << "\n";
  }
  dc::FreeLogPalette(lp);
  std::string cmd = "transicc -i'*sRGB' -o'" + icc + "' -t0 < " + in + " > " + out + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(out);
  std::string line;
  std::vector<double> vals;
  while (std::getline(f, line)) {
    for (const char *tag : {"R=", "G=", "B="})
      if (auto at = line.find(tag); at != std::string::npos) line.replace(at, 2, "  ");
    std::istringstream ls(line);
    double a, b, c;
    if (ls >> a >> b >> c) vals.insert(vals.end(), {a, b, c});
  }
  ASSERT_EQ(vals.size(), 216u * 3);
  int far = 0;
  for (int i = 0; i < 216; ++i) {
    far += std::fabs(got[i].peRed - vals[i * 3]) > 1.0;
    far += std::fabs(got[i].peGreen - vals[i * 3 + 1]) > 1.0;
    far += std::fabs(got[i].peBlue - vals[i * 3 + 2]) > 1.0;
  }
  EXPECT_EQ(far, 0);
  wa->Release();
  std::filesystem::remove_all(dir);
}

// A pure scroll keeps the cached tiles: only the newly exposed tiles are rendered.
TEST(DrawContext, ScrollKeepsTheTiles) {
  WA *wa = RandomImage(512, 256, 19);
  Surface s(256, 256);
  Counter count;
  Holder h(WACreateDrawContext(wa, nullptr));
  h->SetColorCorrection(&count);
  // Limits drawing to the 256 x 256 surface, since the image is twice as wide; four tiles of 128 x
  // 128 cover it.
  HRGN clip = CreateRectRgn(0, 0, 256, 256);
  h->Draw(s.dc, clip, nullptr, 0, 0, nullptr);
  EXPECT_EQ(count.begins, 4);
  count.begins = 0;
  // Scrolling by 128 pixels, one tile width, exposes a single new column of two tiles.
  h->SetXF(RECT{-128, 0, 384, 256}, RECT{0, 256, 512, 0}, 0);
  h->Draw(s.dc, clip, nullptr, 0, 0, nullptr);
  EXPECT_EQ(count.begins, 2);
  count.begins = 0;
  h->SetXF(RECT{0, 0, 512, 256}, RECT{0, 256, 512, 0}, 0);
  h->Draw(s.dc, clip, nullptr, 0, 0, nullptr);
  // Scrolling back renders nothing, so tiles that leave the window are kept and not dropped.
  EXPECT_EQ(count.begins, 0);
  DeleteObject(clip);
  h->SetColorCorrection(nullptr);
  wa->Release();
}

// The renderer's sampling gives what xformlib's stretcher gives over the image planes, for
// every pixel type, mode, edge rule and a few transforms reaching past the edges.
TEST(ImagePlanes, SamplingMatchesTheStretcher) {
  PALETTEENTRY pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{(BYTE)(i * 7), (BYTE)(255 - i), (BYTE)(i * 3), 0};
  std::mt19937 rng(20);
  for (int t : {1, 2, 4, 8, 16, 32, 64}) {
    WA *wa = new WA(t, 13, 9, pal, true);
    {
      auto acc = wa->GetAccess();
      for (int y = 0; y < 9; ++y) {
        // Raw random bytes are written whatever the type is, so that any index or sample value can
        // turn up.
        BYTE *row = acc->GetWriteRow(y);
        for (int i = 0; i < wa->GetBPLine(); ++i) row[i] = (BYTE)rng();
      }
    }
    // The image is 13 x 9. The first rectangle covers it exactly, the second reaches 2 to 3 pixels
    // past each edge, and the third stays inside.
    RECT tos[] = {{0, 9, 13, 0}, {-3, 12, 16, -2}, {2, 7, 9, 1}};
    for (const RECT &to : tos) {
      ZKXFORM xf(RECT{0, 0, 40, 30}, to);
      for (int mode : {1, 2, 3}) {
        if (mode == 3 && (t == 16 || t == 64)) continue;
        for (bool extend : {true, false}) {
          dc::ImageStretcher mine(wa, xf, mode, extend);
          dc::ImagePlaneSite site(wa, mode, extend);
          ZKXFSTR str(xf, &site, 0);
          // Mode 1 gives three bytes a pixel, the other modes one.
          int bpp = mode == 1 ? 3 : 1;
          // Rows -2 to 31 and columns -2 to 41 also go past the 40 x 30 window rectangle, where
          // the edge rule decides the result; 44 is the number of columns from -2 up to 42.
          for (int y = -2; y < 32; ++y) {
            std::vector<BYTE> a(44 * bpp), b(44 * bpp);
            mine.Stretch(a.data(), -2, 42, y);
            dc::RowBufferSite dest(b.data(), y, -2, 42, bpp * 8);
            RECT rc{-2, y, 42, y + 1};
            ASSERT_EQ(str.Stretch(&dest, &rc, nullptr), 1);
            ASSERT_EQ(a, b) << "type " << t << " mode " << mode << " extend " << extend << " row " << y;
          }
        }
      }
    }
    wa->Release();
  }
}

TEST(ImagePlanes, RowData) {
  WA *grey = new WA(8, 5, 3, nullptr, true);
  dc::ImagePlaneSite gs(grey, 2, true);
  dc::ImageRowData d(&gs, 0, 1);
  WAPIX pix(grey, 0);
  // Comparing addresses proves that a grey row is passed on without a copy.
  EXPECT_EQ(d.GetBits(), pix.GetAccessToRow(1));  // the work area's own row
  WA *deep = new WA(64, 2, 1, nullptr, true);
  deep->GetAccess()->SetPixel(0, 0, 0x1234, 0x5678, 0x9ABC);
  dc::ImagePlaneSite ds(deep, 1, false);
  dc::ImageRowData e(&ds, 0, 0);
  WORD w[3];
  // The 16-bit samples are read in the order in which they are stored, so the check does not
  // depend on which channel comes first.
  std::memcpy(w, deep->GetReadAccess()->GetReadRow(0), 6);
  const BYTE *b = (const BYTE *)e.GetBits();
  // The reduction to 8 bits takes the high byte; the low one is dropped without rounding.
  EXPECT_EQ(b[0], w[0] >> 8);
  EXPECT_EQ(b[1], w[1] >> 8);
  EXPECT_EQ(b[2], w[2] >> 8);
  dc::ImageRowData outside(&ds, -1, 0);  // without extension: zero bytes
  const BYTE *z = (const BYTE *)outside.GetBits();
  EXPECT_EQ(z[0] | z[1] | z[2], 0);
  grey->Release();
  deep->Release();
}
