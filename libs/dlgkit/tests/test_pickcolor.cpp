// The eyedropper on the test host's image window (a real window whose composite picture
// the host hands out; client and image coordinates are the same there) and on the screen.
#include <drawctx.h>

#include "dlgtest.h"

using ZkWA2000::WA;

namespace {

struct PickSite : Site {
  HWND image = nullptr, capture = nullptr;
  explicit PickSite(const char *name) : Site(name) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DlgKitPickImage";
    RegisterClassA(&wc);
    image = CreateWindowA("DlgKitPickImage", "image", WS_POPUP | WS_VISIBLE, 300, 200, 60, 60, nullptr, nullptr,
                          nullptr, nullptr);
    capture = CreateWindowA("DlgKitPickImage", "pane", WS_POPUP | WS_VISIBLE, 400, 200, 30, 30, nullptr, nullptr,
                            nullptr, nullptr);
    host.imageWnd = image;
    Pump();
  }
  ~PickSite() {
    for (WA *&w : host.doc.wa)
      if (w) w->Release(), w = nullptr;
    DestroyWindow(image);
    DestroyWindow(capture);
  }
  void SetComposite(WA *wa) { host.doc.wa[2] = wa; }  // the site keeps the reference
  POINT At(int x, int y) {
    POINT p = {x, y};
    ClientToScreen(image, &p);
    return p;
  }
  // Queues a press, moves and a release at image points, then picks.
  COLORREF Drag(std::initializer_list<POINT> points) {
    const POINT first = At(points.begin()->x, points.begin()->y);
    LvDriverMouseButton(0, TRUE, first.x, first.y);
    POINT last = first;
    for (const POINT &p : points) {
      last = At(p.x, p.y);
      LvDriverMouseMove(last.x, last.y);
    }
    LvDriverMouseButton(0, FALSE, last.x, last.y);
    return PickUpColor(data, capture, nullptr, 0);
  }
};

}  // namespace

TEST(PickUpColor, AveragesPerPixelType) {
  struct Case {
    const char *name;
    int type;
    std::vector<std::array<WORD, 3>> pixels;  // (0,0), (1,0), (0,1), (1,1)
    POINT to;
    COLORREF expect;
  } cases[] = {
      {"24-bit", 16, {{10, 20, 30}, {20, 40, 60}}, {1, 0}, RGB(15, 30, 45)},
      {"1-bit", 1, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {1, 1}, RGB(127, 127, 127)},
      {"16-bit grey", 32, {{0x1280, 0, 0}, {0x34FF, 0, 0}}, {1, 0}, RGB(0x23, 0x23, 0x23)},
      {"48-bit", 64, {{0x0A00, 0x14FF, 0x1E00}, {0x1400, 0x2800, 0x3CFF}}, {1, 0}, RGB(15, 30, 45)},
      {"8-bit paletted", 4, {{1, 0, 0}, {2, 0, 0}}, {1, 0}, RGB(50, 60, 70)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PickSite s("pickavg");
    PALETTEENTRY pal[256] = {};
    pal[1] = {40, 50, 60, 0}, pal[2] = {60, 70, 80, 0};
    WA *wa = c.type == 4 ? new WA(c.type, 4, 4, pal, true) : new WA(c.type, 4, 4, nullptr, true);
    {
      WAPIX pix(wa, 1);
      for (size_t i = 0; i < c.pixels.size(); ++i)
        pix.SetPixel(int(i % 2), int(i / 2), c.pixels[i][0], c.pixels[i][1], c.pixels[i][2]);
    }
    s.SetComposite(wa);
    EXPECT_EQ(s.Drag({{0, 0}, c.to}), c.expect);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST(PickUpColor, RightButtonCancelsAndRestoresEverything) {
  PickSite s("pickcancel");
  s.SetComposite(new WA(16, 100, 100, nullptr, true));
  HCURSOR before = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(before);
  RECT full;
  GetClipCursor(&full);
  const POINT p = s.At(5, 0);
  LvDriverMouseMove(p.x, p.y);
  LvDriverMouseButton(0, TRUE, p.x, p.y);
  LvDriverMouseButton(1, TRUE, p.x, p.y);
  LvDriverMouseButton(1, FALSE, p.x, p.y);
  LvDriverMouseButton(0, FALSE, p.x, p.y);
  HMODULE self = GetModuleHandleA(nullptr);
  EXPECT_EQ(PickUpColor(s.data, s.capture, self, 0x70000 + 424242), COLORREF(-1));
  Pump();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetCursor(), before);
  RECT clip;
  GetClipCursor(&clip);
  EXPECT_TRUE(EqualRect(&clip, &full));
  // the prompt (a string that does not exist: empty) is deleted; the position shows the
  // row counted from the top of a 100-row image
  const size_t n = s.host.sbTexts.size();  // the picker's two sources come last
  ASSERT_GE(n, 2u);
  EXPECT_EQ(s.host.sbPanes[n - 2], 1);
  EXPECT_EQ(s.host.sbTexts[n - 2], "");
  EXPECT_EQ(s.host.sbPanes[n - 1], 0);
  EXPECT_EQ(s.host.sbTexts[n - 1], "(5,99)");
}

TEST(PickUpColor, QuitEndsThePickAndStaysForTheOuterLoop) {
  PickSite s("pickquit");
  PostQuitMessage(7);
  EXPECT_EQ(PickUpColor(s.data, s.capture, nullptr, 0), COLORREF(-1));
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(PickUpColor, ClickOutsideImagesTakesTheScreenPixel) {
  PickSite s("pickscreen");
  const int x = GetSystemMetrics(SM_CXSCREEN) - 3, y = GetSystemMetrics(SM_CYSCREEN) - 3;
  HDC screen = GetDC(nullptr);
  SetPixel(screen, x, y, RGB(12, 34, 56));
  ReleaseDC(nullptr, screen);
  LvDriverMouseButton(0, TRUE, x, y);
  LvDriverMouseButton(0, FALSE, x, y);
  EXPECT_EQ(PickUpColor(s.data, s.capture, nullptr, 0), RGB(12, 34, 56));
}

// The pipette cursor of the image and palette controls is the library's own "PIPE", even
// though the classes are registered while the library starts.
TEST(PickUpColor, ControlClassesCarryThePipetteCursor) {
  HCURSOR pipe = LoadCursorA(GetModuleHandleA("libdlgkit.so"), "PIPE");
  ASSERT_TRUE(pipe);
  for (const char *cls : {"ZK_CTL_DIB32", "ZK_CTL_PAL32"}) {
    HWND w = CreateWindowA(cls, "", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w) << cls;
    EXPECT_TRUE(GetClassLongPtrA(w, GCLP_HCURSOR)) << cls;
    DestroyWindow(w);
  }
  DestroyCursor(pipe);
}
