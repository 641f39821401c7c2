// The live animation: over a 24-bit image with a mask selection the screen shows the
// applied result blended by the mask while the work area stays unchanged; a hidden layer is
// left as it is; ending the animation takes the correction away again.
#include <drawctx.h>

#include <cstring>

#include "colourtest.h"

namespace {

// Answers both notifications with 1 and does nothing else. The draw context is given its address,
// so the object must stay alive until g_dc is deleted.
struct NoRedraw : ZK_REDRAWNTF {
  int Notify(ZK_DRAWCONTEXT *, HRGN, HRGN, int) override { return 1; }
  int ColorsChanged(ZK_DRAWCONTEXT *) override { return 1; }
};

// A file-level variable because DrawContextOf is installed as a bare function pointer and has no
// other way to reach the test's context. Each test fills it before starting an animation and
// resets it to null after the delete.
ZK_DRAWCONTEXT *g_dc = nullptr;
ZK_DRAWCONTEXT *DrawContextOf(LVHOSTINTERFACE *, HWND) { return g_dc; }
// Reports the same 8 x 8 rectangle for whichever layer is asked about. It matches the size of the
// test images, so layer and image coordinates coincide.
int LayerRect(LVHOSTINTERFACE *, void *, int, RECT *r) {
  *r = RECT{0, 0, 8, 8};
  return 1;
}

template <class F>
F Export(const char *module, const char *name) {
  // GetModuleHandleA finds only a module that is already loaded and takes no reference to it, so
  // both tests create their tools first. The step through void * avoids the compiler's warning
  // about casting between unlike function types.
  return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA(module), name)));
}

}  // namespace

using Animation = ColourHost;

TEST_F(Animation, ShowsTheResultBlendedByTheMaskAndLeavesTheImage) {
  std::vector<int> pixels;
  for (int i = 0; i < 64; ++i) pixels.insert(pixels.end(), {i * 4, 255 - i * 3, (i * 37) % 256});
  WA *wa = MakeWA(16, 8, 8, pixels);
  host->SetImage(wa);
  host->AddLayer(wa, nullptr, POINT{0, 0});
  NoRedraw target;
  g_dc = WACreateDrawContext(wa, &target);
  ASSERT_NE(g_dc, nullptr);
  // Both host functions must be in place before start runs. This slot is emptied again before g_dc
  // is deleted.
  host->tables[LVIF_E][4] = reinterpret_cast<void *>(&DrawContextOf);
  host->tables[LVIF_F][25] = reinterpret_cast<void *>(&LayerRect);

  LVTOOLINSTANCE *t = Create("adjust_levels");
  ASSERT_NE(t, nullptr);
  SetInt(t, 2, 255);  // inverted output
  SetInt(t, 3, 0);
  LVSetParameter(s, t, LVSP_INWA, 0, &wa);
  // the selection: a mask, 255 in the left half, 128 in the right half, nothing in the top rows
  LVRECT r = {0, 0, 8, 8};
  FRAGMENT *mask = CreateEmptyMask(&r);
  WA *m = GetMaskWA(mask);
  {
    // The inner block ends the pixel access before the mask's work area is released below.
    WAPIX px(m, 1);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) px.GetAccessToRow(y)[x] = BYTE(y >= 6 ? 0 : x < 4 ? 255 : 128);
  }
  m->Release();
  auto start = Export<int (*)(LVSITE *, LVTOOLINSTANCE *, HWND, FRAGMENT *)>("coloradjustfx.so", "StartTunemAnimation");
  auto end = Export<int (*)(LVSITE *, LVTOOLINSTANCE *, int)>("coloradjustfx.so", "EndTunemAnimation");
  ASSERT_TRUE(start && end);
  const std::vector<int> before = Samples(wa);
  ASSERT_EQ(start(s, t, host->imageWnd, mask), 0);
  ZK_CORRECTCOLORS *c = g_dc->GetColorCorrection();
  ASSERT_NE(c, nullptr);
  c->Begin();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const size_t i = 3 * size_t(y * 8 + x);
      unsigned char rgb[3] = {BYTE(before[i]), BYTE(before[i + 1]), BYTE(before[i + 2])};
      // The pixel is corrected in place through the three pointers. The position is passed as
      // well, since the result depends on the mask at x, y and not on the colour alone.
      c->CorrectPixel(24, &rgb[0], &rgb[1], &rgb[2], x, y);
      // Must stay the same expression as the one that filled the mask.
      const int cover = y >= 6 ? 0 : x < 4 ? 255 : 128;
      for (int k = 0; k < 3; ++k) {
        const int v = before[i + size_t(k)];
        // For example, the red sample at x 4, y 0 is 16 and its cover is 128: (128 x 239 + 127 x
        // 16) / 255 = 127 after truncation. A cover of 0 gives v back.
        const int want = cover == 255 ? 255 - v : (cover * (255 - v) + (255 - cover) * v) / 255;
        EXPECT_EQ(rgb[k], want) << x << "," << y << " channel " << k;
      }
    }
  c->End();
  EXPECT_EQ(Samples(wa), before) << "the animation never changes the image data";
  // a hidden active layer is left as it is
  host->doc.layers[0].psdFlags = 2;
  c->Begin();
  unsigned char rgb[3] = {10, 20, 30};
  c->CorrectPixel(24, &rgb[0], &rgb[1], &rgb[2], 1, 1);
  // At 1,1 the mask is 255, so a visible layer would have given 245 here.
  EXPECT_EQ(rgb[0], 10);
  c->End();
  EXPECT_EQ(end(s, t, 1), 0);
  EXPECT_EQ(g_dc->GetColorCorrection(), nullptr) << "the screen shows the image as it is again";

  // Takes the input away from the tool before the tool is deleted and the work area released.
  WA *none = nullptr;
  LVSetParameter(s, t, LVSP_INWA, 0, &none);
  LVDeleteTool(s, t);
  DeleteFragment(mask);
  host->tables[LVIF_E][4] = nullptr;
  delete g_dc;
  g_dc = nullptr;
  host->ClearLayers();
  host->SetImage(nullptr);
  wa->Release();
}

// tunefx animates Expand from the histogram of what the screen shows, and is asked to
// animate Calibrate too, whose instance it leaves alone.
TEST_F(Animation, ExpandAnimatesAndCalibrateIsLeftAlone) {
  std::vector<int> pixels;
  // Just two levels, 50 and 200, so the histogram's ends are known exactly.
  for (int i = 0; i < 64; ++i) {
    const int v = i % 2 ? 200 : 50;
    pixels.insert(pixels.end(), {v, v, v});
  }
  WA *wa = MakeWA(16, 8, 8, pixels);
  host->SetImage(wa);
  host->AddLayer(wa, nullptr, POINT{0, 0});
  NoRedraw target;
  g_dc = WACreateDrawContext(wa, &target);
  ASSERT_NE(g_dc, nullptr);
  host->tables[LVIF_E][4] = reinterpret_cast<void *>(&DrawContextOf);
  host->tables[LVIF_F][25] = reinterpret_cast<void *>(&LayerRect);
  LVTOOLINSTANCE *expand = Create("Tune_Exp"), *cal = Create("Calibrate");
  auto start = Export<int (*)(LVSITE *, LVTOOLINSTANCE *, HWND, FRAGMENT *)>("tunefx.so", "StartTunemAnimation");
  auto end = Export<int (*)(LVSITE *, LVTOOLINSTANCE *, int)>("tunefx.so", "EndTunemAnimation");
  ASSERT_TRUE(start && end && expand && cal);
  const COLORREF src = RGB(1, 2, 3);
  SetInt(cal, 0, 1);
  LVSetParameter(s, cal, 1, 0, (void *)&src);
  // Snapshot of the first 64 bytes of the instance data, which must be at least that long. It
  // stays empty if there is no data.
  std::vector<BYTE> before(LVGetDataAddress(s, cal) ? 64 : 0);
  std::memcpy(before.data(), LVGetDataAddress(s, cal), before.size());
  // The return value is 0 here just as for a tool that does animate, so only the missing
  // correction on the next line tells the two apart.
  EXPECT_EQ(start(s, cal, host->imageWnd, nullptr), 0);
  EXPECT_EQ(g_dc->GetColorCorrection(), nullptr) << "Calibrate does not animate";
  EXPECT_EQ(std::memcmp(before.data(), LVGetDataAddress(s, cal), before.size()), 0);

  ASSERT_EQ(start(s, expand, host->imageWnd, nullptr), 0);
  ZK_CORRECTCOLORS *c = g_dc->GetColorCorrection();
  ASSERT_NE(c, nullptr);
  c->Begin();
  // The stretch takes 50 to 0 and 200 to 255. The middle value gives (125 - 50) x 255 / 150 =
  // 127.5, expected as 127.
  unsigned char lo[3] = {50, 50, 50}, hi[3] = {200, 200, 200}, mid[3] = {125, 125, 125};
  c->CorrectPixel(24, &lo[0], &lo[1], &lo[2], 0, 0);
  c->CorrectPixel(24, &hi[0], &hi[1], &hi[2], 1, 0);
  c->CorrectPixel(24, &mid[0], &mid[1], &mid[2], 2, 0);
  c->End();
  EXPECT_EQ(lo[0], 0);
  EXPECT_EQ(hi[1], 255);
  EXPECT_EQ(mid[2], 127);
  EXPECT_EQ(end(s, expand, 1), 0);
  EXPECT_EQ(g_dc->GetColorCorrection(), nullptr);
  EXPECT_EQ(Samples(wa), pixels);

  LVDeleteTool(s, expand);
  LVDeleteTool(s, cal);
  host->tables[LVIF_E][4] = nullptr;
  delete g_dc;
  g_dc = nullptr;
  host->ClearLayers();
  host->SetImage(nullptr);
  wa->Release();
}
