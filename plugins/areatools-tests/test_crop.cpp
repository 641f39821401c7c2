// The crop tool: its registration, the frame dragged by input on an image view, the crop the
// host makes (against ImageMagick's -crop of the same picture), its refusals, and the
// marching ants stepped by the test clock.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "areatest.h"

using areatest::AreaHost;
using areatest::ToolWindow;
using ZkWA2000::WA;

namespace crop_test {

namespace {

LVSITE *g_site = nullptr;

// an image view: every message goes down the host's hook chain first
LRESULT CALLBACK ViewProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (g_site && g_site->priv && m != WM_NCCREATE && m != WM_CREATE) {
    MSG msg = {};
    msg.hwnd = w, msg.message = m, msg.wParam = wp, msg.lParam = lp;
    int result = 4;
    if (LVIsSomethingInterest(g_site, &msg, 4, &result) == 1) return result;
  }
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

struct Crop : AreaHost {
  HWND view = nullptr;
  std::vector<std::string> Modules() const override { return {"areakit.so", "cropfx.so"}; }
  void SetUp() override {
    AreaHost::SetUp();
    g_site = s;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ViewProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "LvCropTestView";
    RegisterClassA(&wc);
    view = CreateWindowA("LvCropTestView", "view", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 160, nullptr,
                         nullptr, wc.hInstance, nullptr);
    host->imageWnd = view;
    SetImage(16, 40, 30);
    host->profile["Select Wnd Tool/NewWnd"] = "0";
  }
  void TearDown() override {
    g_site = nullptr;
    if (view) DestroyWindow(view);
    AreaHost::TearDown();
  }
  int Data(LVTOOLINSTANCE *t, int i) { return static_cast<int *>(LVGetDataAddress(s, t))[i]; }
  void SetNumbers(LVTOOLINSTANCE *t, int l, int tp, int w, int h) {
    const int v[4] = {l, tp, w, h};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(LVSetParameter(s, t, i, 0, const_cast<int *>(&v[i])), 0);
  }
  POINT Screen(int x, int y) {
    POINT p = {x, y};
    ClientToScreen(view, &p);
    return p;
  }
  void Press(int x, int y) {
    POINT p = Screen(x, y);
    LvDriverMouseButton(0, TRUE, p.x, p.y);
    LvDriverPump(nullptr);
  }
  void Move(int x, int y) {
    POINT p = Screen(x, y);
    LvDriverMouseMove(p.x, p.y);
    LvDriverPump(nullptr);
  }
  void Release(int x, int y) {
    POINT p = Screen(x, y);
    LvDriverMouseButton(0, FALSE, p.x, p.y);
    LvDriverPump(nullptr);
  }
  void Apply(ToolWindow &tw) {
    for (LVPANEGROUP *g : tw.panes)
      if (LVGetPaneData(s, g)->tool == tw.effect) {
        HWND b = GetDlgItem(tw.window, 105 + LVGetPaneIDShift(s, g));
        SendMessageA(tw.window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(b), BN_CLICKED), reinterpret_cast<LPARAM>(b));
      }
  }
};

TEST_F(Crop, RegistersTheHiddenCropTool) {
  LVTOOLINFO info = {};
  ASSERT_TRUE(LVGetRegToolInfo(s, "Crop_Tool", 0, &info));
  EXPECT_EQ(info.version, 0x300u);
  EXPECT_EQ(info.capsFlags[0], 0x10003u);
  EXPECT_EQ(info.pixelTypes, 0);
  ASSERT_EQ(info.paneCount, 1);
  EXPECT_EQ(info.panes[0].templateId, 100u);
  char menu[64] = {}, group[64] = {};
  LVGetRegToolMenuName(s, "Crop_Tool", 0, menu, sizeof menu);
  LVGetRegToolGroupName(s, "Crop_Tool", 0, group, sizeof group);
  EXPECT_STREQ(menu, "&Crop");
  for (int id = 0; id < 5; ++id) {
    const LVPARAMDEF *p = nullptr;
    for (int i = 0; i < info.paramCount; ++i)
      if (info.params[i].id == id) p = &info.params[i];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->offset, id * 4);
    EXPECT_EQ(p->type, id == 4 ? 0u : 1u);
  }
}

// Top counts from the image's top edge: the host gets (left, H - top - height, left + width,
// H - top), and its cut equals ImageMagick's -crop WxH+L+T of the same picture.
TEST_F(Crop, ApplyCutsTheRectangleAsImageMagickCrop) {
  const int W = 40, H = 30;
  {
    // the picture as a top-down PPM: work-area row 0 is the bottom row
    std::ofstream f(dir + "/in.ppm", std::ios::binary);
    f << "P6\n" << W << " " << H << "\n255\n";
    WAPIX px(image, 0);
    for (int y = H - 1; y >= 0; --y) {
      const BYTE *r = px.GetAccessToRow(y);
      for (int x = 0; x < W; ++x) f.put(char(r[x * 3 + 2])).put(char(r[x * 3 + 1])).put(char(r[x * 3]));
    }
  }
  ToolWindow tw(s, Id("Crop_Tool"));
  ASSERT_NE(tw.effect, nullptr);
  SetNumbers(tw.effect, 5, 4, 20, 10);
  host->profile["Select Wnd Tool/NewWnd"] = "0";
  Apply(tw);
  ASSERT_EQ(host->cropCalls, 1);
  EXPECT_EQ(host->cropRect.left, 5);
  EXPECT_EQ(host->cropRect.top, H - 4 - 10);
  EXPECT_EQ(host->cropRect.right, 25);
  EXPECT_EQ(host->cropRect.bottom, H - 4);
  EXPECT_EQ(host->cropNewWindow, 0);
  EXPECT_EQ(host->cropFlatten, 0);
  EXPECT_TRUE(boxes.empty());

  const std::string cmd = "convert " + dir + "/in.ppm -crop 20x10+5+4 +repage " + dir + "/out.ppm";
  ASSERT_EQ(system(cmd.c_str()), 0);
  std::ifstream f(dir + "/out.ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  f >> magic >> w >> h >> maxv;
  f.get();
  ASSERT_EQ(magic, "P6");
  ASSERT_EQ(w, 20);
  ASSERT_EQ(h, 10);
  std::vector<BYTE> ref(size_t(w) * h * 3);
  f.read(reinterpret_cast<char *>(ref.data()), std::streamsize(ref.size()));
  WA *cut = host->doc.wa[0];
  ASSERT_EQ(cut->GetW(), 20);
  ASSERT_EQ(cut->GetH(), 10);
  WAPIX px(cut, 0);
  int differ = 0;
  for (int y = 0; y < h; ++y) {
    const BYTE *r = px.GetAccessToRow(h - 1 - y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) differ += r[x * 3 + 2 - c] != ref[(size_t(y) * w + x) * 3 + c];
  }
  EXPECT_EQ(differ, 0);
}

// Refusals: an empty rectangle, one outside the image, and a crop the host could not make
// (reported, never shown as done).
TEST_F(Crop, RefusalsAndAFailedCrop) {
  struct Case {
    int l, t, w, h, fails;
    const char *text;
    int calls;
  } cases[] = {
      {5, 5, 0, 10, 0, "Can't crop image because the affected area is empty.", 0},
      {5, 5, 10, -3, 0, "Can't crop image because the affected area is empty.", 0},
      {100, 5, 10, 10, 0, "Can't crop image because the affected area does not overlap image area.", 0},
      {5, -40, 10, 10, 0, "Can't crop image because the affected area does not overlap image area.", 0},
      {INT32_MAX, 0, INT32_MAX, 10, 0, "Can't crop image because the affected area does not overlap image area.", 0},
      {5, 5, 10, 10, 1, nullptr, 1},
  };
  for (const Case &c : cases) {
    boxes.clear();
    host->cropCalls = 0;
    host->cropFails = c.fails;
    ToolWindow tw(s, Id("Crop_Tool"));
    ASSERT_NE(tw.effect, nullptr);
    SetNumbers(tw.effect, c.l, c.t, c.w, c.h);
    Apply(tw);
    EXPECT_EQ(host->cropCalls, c.calls);
    ASSERT_EQ(boxes.size(), 1u) << c.l << " " << c.t << " " << c.w << " " << c.h;
    if (c.text) {
      EXPECT_EQ(boxes[0].text, c.text);
      EXPECT_EQ(boxes[0].caption, "Crop Tool");
    }
    EXPECT_EQ(host->doc.wa[0]->GetW(), 40) << "nothing cut";
  }
}

// The frame dragged by its handles: an edge past the opposite one flips the rectangle, Shift
// keeps a corner on the frame's diagonal, the inside moves the whole frame.
TEST_F(Crop, HandleDragsByInput) {
  struct Case {
    int x0, y0, x1, y1;
    bool shift;
    int left, top, width, height;  // the numbers afterwards (top from the image's top edge)
  } cases[] = {
      // frame (10, 15)-(30, 25) in image coordinates on a 30-row image: numbers 10, 5, 20, 10
      {20, 15, 20, 35, false, 10, -5, 20, 10},  // edge P0-P1 dragged past P2-P3
      {30, 20, 36, 20, false, 10, 5, 26, 10},   // edge P1-P2 to the right
      {30, 25, 40, 25, true, 10, 1, 28, 14},    // corner P2 with Shift: along the diagonal
      {30, 25, 34, 28, false, 10, 2, 24, 13},   // corner P2 freely
      {20, 20, 23, 18, false, 13, 7, 20, 10},   // the inside moves the frame
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0));
    ToolWindow tw(s, Id("Crop_Tool"));
    ASSERT_NE(tw.effect, nullptr);
    SetNumbers(tw.effect, 10, 5, 20, 10);
    // a window change rebuilds the frame from the numbers
    SendMessageA(view, 0x4DC, 0, 0);
    SendMessageA(view, 0x4DC, 1, 0);
    if (c.shift) SendMessageA(view, WM_KEYDOWN, VK_SHIFT, 0);
    Press(c.x0, c.y0);
    Move((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2);
    Move(c.x1, c.y1);
    Release(c.x1, c.y1);
    if (c.shift) SendMessageA(view, WM_KEYUP, VK_SHIFT, 0);
    EXPECT_EQ(Data(tw.effect, 0), c.left);
    EXPECT_EQ(Data(tw.effect, 1), c.top);
    EXPECT_EQ(Data(tw.effect, 2), c.width);
    EXPECT_EQ(Data(tw.effect, 3), c.height);
    EXPECT_GE(Data(tw.effect, 2), 0);
    EXPECT_GE(Data(tw.effect, 3), 0);
  }
}

// The outline's marching ants: each tick of the host loop's timer draws them one step on.
TEST_F(Crop, AntsStepWithTheTestClock) {
  ToolWindow tw(s, Id("Crop_Tool"));
  ASSERT_NE(tw.effect, nullptr);
  SetNumbers(tw.effect, 10, 5, 20, 10);
  SendMessageA(view, 0x4DC, 0, 0);
  SendMessageA(view, 0x4DC, 1, 0);
  LvSetTestClock(TRUE, 1000);
  SetTimer(view, 7, 50, nullptr);
  // the top edge of the frame (image row 15 is client row 15 here), between the handles
  auto row = [&] {
    std::vector<COLORREF> v;
    HDC dc = GetDC(view);
    for (int x = 13; x < 17; ++x) v.push_back(GetPixel(dc, x, 15));
    ReleaseDC(view, dc);
    return v;
  };
  auto tick = [&] {
    LvAdvanceTestClock(60);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      int result = 1;
      if (m.message == WM_TIMER && LVIsSomethingInterest(s, &m, 1, &result) == 1) continue;
      DispatchMessageA(&m);
    }
  };
  tick();
  const std::vector<COLORREF> a = row();
  tick();
  const std::vector<COLORREF> b = row();
  tick();
  tick();
  tick();
  tick();
  const std::vector<COLORREF> c = row();
  KillTimer(view, 7);
  LvSetTestClock(FALSE, 0);
  // two colours in stripes two pixels wide; a step moves them one pixel; four steps invert them
  EXPECT_NE(a, b);
  EXPECT_EQ(a[1], b[2]);
  EXPECT_EQ(a[0], b[1]);
  EXPECT_NE(a[0], a[2]);
  EXPECT_EQ(a[0], a[1]);
  EXPECT_EQ(c[0], a[2]) << "after four more steps the stripes are swapped";
}

}  // namespace

namespace {

// Typed numbers: the same value changes nothing; a width of 0 empties the frame, disables
// Apply and New and lets the selection handler draw a new rectangle, whose finished shape
// becomes the numbers.
TEST_F(Crop, TypedNumbersAndANewRectangleFromTheHandler) {
  ToolWindow tw(s, Id("Crop_Tool"));
  ASSERT_NE(tw.effect, nullptr);
  SetNumbers(tw.effect, 10, 5, 20, 10);
  SendMessageA(view, 0x4DC, 0, 0);
  SendMessageA(view, 0x4DC, 1, 0);
  int shift = 0;
  for (LVPANEGROUP *g : tw.panes)
    if (LVGetPaneData(s, g)->tool == tw.effect) shift = LVGetPaneIDShift(s, g);
  HWND width = GetDlgItem(tw.window, 1002 + shift), apply = GetDlgItem(tw.window, 105 + shift);
  ASSERT_NE(width, nullptr);
  char text[16] = {};
  GetWindowTextA(width, text, sizeof text);
  EXPECT_STREQ(text, "20");
  EXPECT_TRUE(IsWindowEnabled(apply));
  // the spin steps the number
  SendMessageA(GetDlgItem(tw.window, 1000 + shift), WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(Data(tw.effect, 0), 11);
  host->selCalls.clear();
  SetWindowTextA(width, "20");
  EXPECT_TRUE(host->selCalls.empty()) << "the same value changes nothing";
  SetWindowTextA(width, "0");
  EXPECT_EQ(Data(tw.effect, 2), 0);
  EXPECT_FALSE(IsWindowEnabled(apply));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(tw.window, 107 + shift)));
  ASSERT_FALSE(host->selCalls.empty());
  EXPECT_EQ(host->selCalls[0], "create 1");
  // the handler reports a finished rectangle (image coordinates): rows 10..20 of 30
  ASSERT_NE(host->selDesc.change, nullptr);
  LVRECT r = {4, 10, 12, 10};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  host->selDesc.change(&host->ifs[LVIF_C], reinterpret_cast<SelHandler *>(&host->selDesc), host->selDesc.user, f, 0);
  DeleteFragment(f);
  EXPECT_EQ(Data(tw.effect, 0), 4);
  EXPECT_EQ(Data(tw.effect, 1), 30 - 10 - 10);
  EXPECT_EQ(Data(tw.effect, 2), 12);
  EXPECT_EQ(Data(tw.effect, 3), 10);
  EXPECT_TRUE(IsWindowEnabled(apply));
  GetWindowTextA(width, text, sizeof text);
  EXPECT_STREQ(text, "12");
  // a negative height is kept but shown as 0
  SetNumbers(tw.effect, 1, 1, 5, -7);
  SendMessageA(view, 0x4DC, 0, 0);
  SendMessageA(view, 0x4DC, 1, 0);
  GetWindowTextA(GetDlgItem(tw.window, 1003 + shift), text, sizeof text);
  EXPECT_STREQ(text, "0");
  EXPECT_EQ(Data(tw.effect, 3), -7);
}

}  // namespace

namespace {

// The frame's hints over its parts: edges, corners, inside, outside.
TEST_F(Crop, HintsOverTheFrame) {
  ToolWindow tw(s, Id("Crop_Tool"));
  ASSERT_NE(tw.effect, nullptr);
  SetNumbers(tw.effect, 10, 5, 20, 10);
  SendMessageA(view, 0x4DC, 0, 0);
  SendMessageA(view, 0x4DC, 1, 0);
  int hint = -1;
  for (size_t i = 0; i < host->sbPanes.size(); ++i)
    if (host->sbPanes[i] == 0) hint = int(i);
  ASSERT_GE(hint, 0);
  struct Case {
    int x, y;
    const char *text;
  } cases[] = {
      {20, 15, "Click and drag to scale from the side."},   {30, 21, "Click and drag to scale from the side."},
      {10, 15, "Click and drag to scale from the corner."}, {30, 25, "Click and drag to scale from the corner."},
      {20, 20, "Click and drag to move."},                  {60, 60, ""},
  };
  for (const Case &c : cases) {
    POINT p = Screen(c.x, c.y);
    LvDriverMouseMove(p.x, p.y);
    LvDriverPump(nullptr);
    SendMessageA(view, WM_SETCURSOR, reinterpret_cast<WPARAM>(view), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(host->sbTexts[size_t(hint)], c.text) << c.x << "," << c.y;
  }
}

}  // namespace

}  // namespace crop_test
