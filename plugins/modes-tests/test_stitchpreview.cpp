// The stitch preview window through the pane's button and mouse input: its opening reduction,
// zooming out, what its surface shows, dragging the second image and the markers.
#include <gtest/gtest.h>
#include <stitchfx/stitchdata.h>

#include <string>

#include "modestest.h"

using stitchfx::StitchData;
using ZkWA2000::WA;

namespace {

std::string Title(HWND w) {
  char b[128] = {};
  GetWindowTextA(w, b, sizeof b);
  return b;
}

// A client point of the preview as a screen point, for the driver.
POINT Screen(HWND w, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(w, &p);
  return p;
}

// A client pixel as the window's surface holds it (the surface includes the frame).
COLORREF Pixel(HWND w, int x, int y) {
  RECT outer;
  GetWindowRect(w, &outer);
  const POINT p = Screen(w, x, y);
  return LvGetWindowSurfacePixel(w, p.x - outer.left, p.y - outer.top);
}

void Click(HWND w, int x, int y, bool shift = false) {
  const POINT p = Screen(w, x, y);
  if (shift) LvDriverKey(VK_SHIFT, TRUE);
  LvDriverClick(p.x, p.y);
  if (shift) LvDriverKey(VK_SHIFT, FALSE);
  LvDriverPump(nullptr);
}

// Both images are the host's one 1000 x 400 image: the frame is 3000 x 1200, which opens at
// 1:3 on the 1024 x 768 screen and zooms out to 1:5.
struct Preview : ::testing::Test {
  modes::Host h{"modes_stitch_preview"};
  WA *img = nullptr;
  plugtest::Pane *p = nullptr;
  StitchData *d = nullptr;
  void SetUp() override {
    img = modes::NewImage(16, 1000, 400);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 1000; ++x) modes::Put(img, x, y, 200, 30, 60);
    h.host->SetImage(img);
    p = new plugtest::Pane(h, "lv_stitch");
    d = static_cast<StitchData *>(LVGetDataAddress(p->s, p->tool));
    d->second = LVGetImageObj(h.s, h.host->imageWnd);
    SendMessageA(p->Item(103), CB_SETCURSEL, 1, 0);
    p->Command(103, CBN_SELCHANGE);
    const POINT b = LvDriverCenter(p->Item(108));
    LvDriverClick(b.x, b.y);
    LvDriverPump(nullptr);
  }
  void TearDown() override {
    delete p;
    h.host->SetImage(nullptr);
    img->Release();
  }
  void ZoomOut() {
    SendMessageA(d->preview, WM_COMMAND, 102, 0);
    LvDriverPump(nullptr);
  }
};

TEST_F(Preview, OpensReducedZoomsOutAndShowsTheFrame) {
  ASSERT_TRUE(d->preview);
  EXPECT_EQ(Title(d->preview), "Stitch Preview 1:3");
  // the pane's button again gives the open window the focus, no second window
  HWND first = d->preview;
  p->Command(108, BN_CLICKED);
  EXPECT_EQ(d->preview, first);

  ZoomOut();
  EXPECT_EQ(Title(d->preview), "Stitch Preview 1:5");
  // at 1:5 the frame is 600 x 240 window pixels: the first image at columns 200..400 and
  // rows 80..160 (frame rows count from the bottom), the second right of it
  EXPECT_EQ(d->rect1.left, 200);
  EXPECT_EQ(d->rect1.top, 80);
  EXPECT_EQ(d->rect2.left, 400);
  EXPECT_EQ(d->rect2.bottom, 160);
  const COLORREF image = RGB(200, 30, 60), black = RGB(0, 0, 0);
  EXPECT_EQ(Pixel(d->preview, 300, 120), image);
  EXPECT_EQ(Pixel(d->preview, 500, 120), image);
  EXPECT_EQ(Pixel(d->preview, 300, 40), black);   // the frame around the images: the background colour
  EXPECT_EQ(Pixel(d->preview, 100, 200), black);

  // zoomed out as far as it goes: 1:33, beyond the limit nothing is done
  for (int i = 0; i < 20; ++i) ZoomOut();
  EXPECT_EQ(Title(d->preview), "Stitch Preview 1:33");
  // Zoom In arms; the next click applies 1:31 around the clicked point
  SendMessageA(d->preview, WM_COMMAND, 101, 0);
  EXPECT_EQ(Title(d->preview), "Stitch Preview 1:33");
  Click(d->preview, 20, 10);
  EXPECT_EQ(Title(d->preview), "Stitch Preview 1:31");
  EXPECT_EQ(d->zoomArmed, 0);

  // the menu's Close
  SendMessageA(d->preview, WM_COMMAND, 100, 0);
  LvDriverPump(nullptr);
  EXPECT_FALSE(d->preview);
  EXPECT_FALSE(d->dc1);
}

TEST_F(Preview, DraggingFallsBackToShifts) {
  ASSERT_TRUE(d->preview);
  ZoomOut();
  // 50 window pixels left at 1:5: 250 frame columns
  const POINT a = Screen(d->preview, 500, 120), b = Screen(d->preview, 450, 120);
  LvDriverDrag(a.x, a.y, b.x, b.y, 5);
  LvDriverPump(nullptr);
  EXPECT_EQ(d->x2, 1750);
  EXPECT_EQ(d->y2, 400);
  EXPECT_EQ(d->edgeMode, 0);
  EXPECT_EQ(SendMessageA(p->Item(103), CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(p->Text(105), "750");
  EXPECT_EQ(d->rect2.left, 350);
  EXPECT_EQ(Pixel(d->preview, 580, 120), RGB(0, 0, 0));  // where the second image was
}

TEST_F(Preview, MarkersUseTheFrameAsShown) {
  ASSERT_TRUE(d->preview);
  ZoomOut();
  // at 1:5 the frame ends at window column 600; a Shift+click right of it is on no image
  // (the frame's own size, 3000 x 1200, would have taken it)
  Click(d->preview, 700, 100, true);
  EXPECT_EQ(d->markerSet[0], 0);
  EXPECT_EQ(d->markerSet[1], 0);
  // a marker on the first image, one on the second 200 columns and 20 rows further: the
  // second image moves by 1000 frame columns left and 100 rows up
  Click(d->preview, 250, 100, true);
  EXPECT_EQ(d->markerSet[0], 1);
  Click(d->preview, 450, 120, true);
  EXPECT_EQ(d->markerSet[0] + d->markerSet[1], 0);  // aligned and cleared
  EXPECT_EQ(d->x2, 1000);
  EXPECT_EQ(d->y2, 500);
  EXPECT_EQ(d->edgeMode, 0);
  EXPECT_EQ(p->Text(105), "0");
  EXPECT_EQ(p->Text(107), "-100");
}

}  // namespace
