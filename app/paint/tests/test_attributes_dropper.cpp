// The colour dropper: picks over an image view average the composite's opaque pixels, a
// right-button pick elsewhere takes the screen pixel, Esc ends without a colour.
#include "painttest.h"

#include <dropper.h>

namespace {

struct DropperTestHost : CDropperHost {
  // COLORREF(-1) serves as "nothing set": RGB() leaves the top byte zero, so no picked colour can
  // equal it.
  COLORREF fore = COLORREF(-1), back = COLORREF(-1);
  std::string pane1, pane2;
  int reopened = 0;
  BOOL selOpen = FALSE;
  void SetForegroundColor(COLORREF c) override { fore = c; }
  void SetBackgroundColor(COLORREF c) override { back = c; }
  BOOL IsSelColorWindowOpen() override { return selOpen; }
  void ReopenSelColorWindow(COLORREF) override { ++reopened; }
  // A null text clears the pane and is stored as an empty string; any pane number other than 1
  // lands in pane2.
  void SetStatusText(int pane, LPCSTR text) override { (pane == 1 ? pane1 : pane2) = text ? text : ""; }
};

struct DropperFixture : PaintFixture {
  DropperTestHost host;
  void SetUp() override {
    PaintFixture::SetUp();
    SetDropperHost(&host);
  }
  // Undoes SetUp in reverse: the dropper lets go of its host before the base fixture destroys the
  // windows and documents.
  void TearDown() override {
    SetDropperHost(nullptr);
    PaintFixture::TearDown();
  }
  // A 24-bit picture whose pixel (x, y) has red 10 x, green 20 y and blue 7.
  static ZkWA2000::WA *Ramp(int w, int h) {
    // Type 16 stores three bytes a pixel in the order blue, green, red. Values wrap at 256, so the
    // ramp stays distinct only up to x = 25 and y = 12.
    ZkWA2000::WA *wa = new ZkWA2000::WA(16, w, h, nullptr, true);
    auto acc = wa->GetAccess();
    for (int y = 0; y < h; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < w; ++x) row[3 * x] = 7, row[3 * x + 1] = BYTE(20 * y), row[3 * x + 2] = BYTE(10 * x);
    }
    return wa;
  }
  // Packs the client point into lParam as a real mouse message does, so a test can feed the
  // dropper directly without the message queue.
  static MSG Msg(HWND w, UINT m, POINT client) {
    MSG msg = {};
    msg.hwnd = w;
    msg.message = m;
    msg.lParam = MAKELPARAM(client.x, client.y);
    return msg;
  }
};

}  // namespace

TEST_F(DropperFixture, ADragOverAnImageAveragesItsPixelsAndALeftPickSetsTheForeground) {
  CLvex40View *v = View(Doc(Ramp(8, 6)), 40, 30);
  CColorDropper d;
  ASSERT_TRUE(d.Start(32945, nullptr));
  EXPECT_TRUE(d.IsActive());
  // press at (1, 1), drag to (3, 2): x 1..3, y 1..2
  EXPECT_TRUE(d.Feed(Msg(v->m_hWnd, WM_LBUTTONDOWN, Win(v, 1, 1))));
  EXPECT_TRUE(d.m_bImage);
  // Comparing rfind at position 0 with 0 tests for a prefix. Pixel (1, 1) alone has red 10 x 1.
  EXPECT_EQ(host.pane2.rfind("R=10,", 0), 0u) << host.pane2;
  EXPECT_NE(host.pane2.find("Opacity=255"), std::string::npos) << host.pane2;
  EXPECT_TRUE(d.Feed(Msg(v->m_hWnd, WM_MOUSEMOVE, Win(v, 3, 2))));
  // Set before the button goes up, because the release delivers the colour and asks whether the
  // window is open.
  host.selOpen = TRUE;
  EXPECT_TRUE(d.Feed(Msg(v->m_hWnd, WM_LBUTTONUP, Win(v, 3, 2))));
  EXPECT_FALSE(d.IsActive());
  // Both corners count, giving 3 x 2 pixels; the end pixel alone would be (30, 40, 7).
  EXPECT_EQ(host.fore, RGB(20, 30, 7)) << "mean red (10+20+30)/3, green (20+40)/2";
  EXPECT_EQ(SelColorTarget, 1);
  EXPECT_EQ(host.reopened, 1) << "the open Select Color window shows the pick";
  EXPECT_EQ(host.pane2, "") << "the status source goes with the hook";

  // Esc during a drag ends the dropper and sets nothing
  host.fore = COLORREF(-1);
  ASSERT_TRUE(d.Start(32945, nullptr));
  d.Feed(Msg(v->m_hWnd, WM_LBUTTONDOWN, Win(v, 5, 5)));
  MSG esc = {};
  esc.message = WM_KEYDOWN;
  // An ordinary key goes first, to show that it is consumed without ending the pick.
  esc.wParam = 'A';
  EXPECT_TRUE(d.Feed(esc)) << "every key is swallowed";
  EXPECT_TRUE(d.IsActive());
  esc.wParam = VK_ESCAPE;
  d.Feed(esc);
  EXPECT_FALSE(d.IsActive());
  EXPECT_EQ(host.fore, COLORREF(-1));
}

TEST_F(DropperFixture, ARightPickElsewhereTakesTheScreenPixelAsBackground) {
  HWND f = Frame(30, 30);
  HDC screen = ::GetDC(nullptr);
  ::SetPixel(screen, 12, 9, RGB(1, 2, 3));
  // The expected colour is read back instead of assumed, so the test doesn't depend on the screen
  // storing RGB(1, 2, 3) exactly.
  const COLORREF expected = ::GetPixel(screen, 12, 9);
  ::ReleaseDC(nullptr, screen);
  CColorDropper d;
  ASSERT_TRUE(d.Start(32945, nullptr));
  // The point starts in screen coordinates and is converted, since mouse messages carry client
  // ones; the dropper has to arrive at the same screen pixel again.
  POINT c = {12, 9};
  ::ScreenToClient(f, &c);
  d.Feed(Msg(f, WM_RBUTTONDOWN, c));
  EXPECT_FALSE(d.m_bImage);
  d.Feed(Msg(f, WM_RBUTTONUP, c));
  EXPECT_EQ(host.back, expected);
  // A right pick leaves 0 here where the left pick left 1, and the foreground must stay untouched.
  EXPECT_EQ(SelColorTarget, 0);
  EXPECT_EQ(host.fore, COLORREF(-1));
}

TEST_F(DropperFixture, StatusColumnsKeepTheirWidth) {
  const std::string one = CColorDropper::FormatChannel(7, true), three = CColorDropper::FormatChannel(255, true);
  EXPECT_EQ(one.rfind("7,", 0), 0u);
  EXPECT_EQ(three, "255,");
  EXPECT_GT(one.size(), 2u) << "blanks make up the width of \"255,\"";
  // 0x1FF is 511, whose low byte is 255; the higher bits must not reach the text.
  EXPECT_EQ(CColorDropper::FormatChannel(0x1FF, false).rfind("255", 0), 0u) << "the low byte";
}
