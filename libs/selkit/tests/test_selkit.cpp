// The selection handler on the test host: an image window of its own whose procedure hands
// its messages to the hook chain with class 4 (as the image view does), a view hook at the
// bottom of the chain that paints the image through a draw context at zoom 1 or 2, and
// input through the platform's driver. Results are read through the change procedure,
// SF_Get* and the window's pixels.
#include <gtest/gtest.h>

#include <dlgscript.h>
#include <drawctx.h>

#include <cstring>
#include <string>
#include <vector>

#include "selkitint.h"
#include "testhost.h"

using ZkWA2000::WA;

namespace {

constexpr int W = 120, H = 90;  // image size
constexpr int OX = 40, OY = 30;  // screen position of the view

struct Change {
  int type;
  LVRECT bound;
  int flag;
  std::string status;  // the status text at the time of the call
};

struct Redraw : ZK_REDRAWNTF {
  HWND wnd = nullptr;
  int Notify(ZK_DRAWCONTEXT *, HRGN first, HRGN second, int erase) override {
    if (!wnd) return 0;
    if (!first && !second) InvalidateRect(wnd, nullptr, erase);
    if (first) InvalidateRgn(wnd, first, erase);
    if (second) InvalidateRgn(wnd, second, erase);
    return 1;
  }
  int ColorsChanged(ZK_DRAWCONTEXT *) override { return 0; }
};

struct View;
View *g_view = nullptr;

std::string DbPath() {
  static const std::string dir = TestTempDir("selkit");
  return dir + "/LVEXDB.DAT";
}

struct View {
  TestHost host{DbPath(), {}};
  WA *image = nullptr;
  ZK_DRAWCONTEXT *dc = nullptr;
  Redraw redraw;
  HWND wnd = nullptr;
  HLVHOOK viewHook = nullptr;
  int zoom = 1;
  SfrgData *data = nullptr;
  std::vector<Change> changes;
  int finished = 0, released = 0, queried = 0;
  int queryAnswer = 1;
  int source = 0;

  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (g_view && g_view->host.site.priv) {
      MSG msg{w, m, wp, lp, 0, {0, 0}};
      int r = 0;
      if (LVIsSomethingInterest(&g_view->host.site, &msg, 4, &r)) return r;
    }
    if (m == WM_PAINT) {
      PAINTSTRUCT ps;
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
  }

  // the image view at the bottom of the chain: paints the image, answers the region query
  static int ViewHook(LVSITE *, MSG *m, DWORD, int *value) {
    View *v = g_view;
    if (!v || *value != 4 || m->hwnd != v->wnd) return 2;
    if (m->message == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(m->hwnd, &ps);
      v->dc->Draw(hdc, nullptr, m->hwnd, 0, 0, nullptr);
      EndPaint(m->hwnd, &ps);
      *value = 0;
      return 1;
    }
    if (m->message == WM_QUERYVIEWRGN) {
      if (m->wParam) SetRectRgn(reinterpret_cast<HRGN>(m->wParam), 0, 0, 0, 0);
      *value = 1;
      return 1;
    }
    return 2;
  }

  // interface E of the host for this view
  static INT_PTR EUpdate(LVHOSTINTERFACE *, HWND w) {
    return RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
  static ZK_DRAWCONTEXT *EDrawContext(LVHOSTINTERFACE *, HWND w) {
    return g_view && w == g_view->wnd ? g_view->dc : nullptr;
  }
  static void EInvalidateRgn(LVHOSTINTERFACE *, HWND w, INT_PTR r) { InvalidateRgn(w, reinterpret_cast<HRGN>(r), FALSE); }

  explicit View(int z) : zoom(z) {
    g_view = this;
    EXPECT_TRUE(host.Start());
    image = NewWA(16, W, H, nullptr);
    // a gradient, so that every pixel of the window has its own colour
    WAPIX *px = NewWAPIX(image, 1);
    for (int y = 0; y < H; ++y) {
      BYTE *row = GetWAPIXRow(y, px);
      for (int x = 0; x < W; ++x) row[3 * x] = BYTE(x * 2), row[3 * x + 1] = BYTE(y * 2), row[3 * x + 2] = 90;
    }
    delete px;
    host.SetImage(image);
    image->AddRef();
    host.doc.wa[2] = image;
    dc = WACreateDrawContext(image, &redraw);
    dc->SetXF(RECT{0, 0, W * zoom, H * zoom}, RECT{0, H, W, 0}, 0);
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = Proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "SelkitTestView";
    RegisterClassA(&wc);
    wnd = CreateWindowA("SelkitTestView", "view", WS_POPUP | WS_VISIBLE, OX, OY, W * zoom, H * zoom, nullptr, nullptr,
                        nullptr, nullptr);
    redraw.wnd = wnd;
    host.imageWnd = wnd;
    host.tables[LVIF_E][3] = reinterpret_cast<void *>(EUpdate);
    host.tables[LVIF_E][4] = reinterpret_cast<void *>(EDrawContext);
    host.tables[LVIF_E][10] = reinterpret_cast<void *>(EInvalidateRgn);
    LVHOOKDESC d{ViewHook, 0, 4 | 0x1000, nullptr};
    viewHook = LVSetLVHook(&host.site, &d);
    data = SF_AllocSfrgData(&host.site);
    source = LVRegisterSBSource(&host.site, 0, 1, 0);
    SetFocus(wnd);
    Pump();
  }
  ~View() {
    LvDriverFlushInput();
    SF_TerminateAutoScroll();
    if (wnd) DestroyWindow(wnd);
    Pump();
    SF_FreeSfrgData(data);
    LVRemoveLVHook(&host.site, viewHook);
    delete dc;
    image->Release();
    host.Stop();
    g_view = nullptr;
  }

  static void OnChange(SelHandler *, LPARAM ctx, FRAGMENT *f, int flag) {
    auto *v = reinterpret_cast<View *>(ctx);
    Change c{f ? GetFragmentType(f) : -1, {}, flag, {}};
    if (f) GetFragmentBoundRect(f, &c.bound);
    if (v->source) c.status = v->host.sbTexts[size_t(v->source - 1)];
    v->changes.push_back(c);
  }
  static int OnQuery(SelHandler *, LPARAM ctx, HWND) {
    auto *v = reinterpret_cast<View *>(ctx);
    ++v->queried;
    return v->queryAnswer;
  }
  static void OnFinish(SelHandler *, LPARAM ctx) { ++reinterpret_cast<View *>(ctx)->finished; }
  static void OnRelease(SelHandler *, LPARAM ctx) { ++reinterpret_cast<View *>(ctx)->released; }

  SelHandler *Handler(int type, DWORD request = 1) {
    SelHandlerDesc d{request, OnChange, OnQuery, OnFinish, OnRelease, reinterpret_cast<LPARAM>(this)};
    SelHandler *h = SF_CreateSelHandler(data, &d);
    SF_SetStatusBarSources(h, 0, source);
    SF_BeginSelectFrg(h, nullptr, nullptr);
    SF_SetDefFrgType(h, type);
    SF_SetSelHandlerWnd(h, wnd);
    return h;
  }

  // The main loop: class 1 before a queued message is dispatched.
  void Pump() {
    MSG m;
    for (int guard = 0; guard < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
      int r = 0;
      if (host.site.priv && LVIsSomethingInterest(&host.site, &m, 1, &r)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }

  // screen point of an image corner position (the anchor mapping) and of an image pixel
  POINT Corner(int x, int y) const { return POINT{OX + x * zoom, OY + (H - y) * zoom}; }
  POINT Pixel(int x, int y) const { return POINT{OX + x * zoom, OY + (H - 1 - y) * zoom}; }

  void Drag(POINT a, POINT b, int steps = 4) {
    LvDriverDrag(a.x, a.y, b.x, b.y, steps);
    Pump();
  }
  void Click(POINT p) {
    LvDriverClick(p.x, p.y);
    Pump();
  }
  // the window's pixels
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> v;
    for (int y = 0; y < H * zoom; ++y)
      for (int x = 0; x < W * zoom; ++x) v.push_back(LvGetWindowSurfacePixel(wnd, x, y));
    return v;
  }
  void Repaint() {
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
  }
};

LVRECT Bound(FRAGMENT *f) {
  LVRECT r{-1, -1, -1, -1};
  if (f) GetFragmentBoundRect(f, &r);
  return r;
}

FRAGMENT *RectFrg(const LVRECT &r, int inverted) { return CreateRectFrg(&r, inverted); }

bool Eq(const LVRECT &a, const LVRECT &b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

std::string Str(const LVRECT &r) {
  return "{" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height) + "}";
}

HMODULE Selkit() { return GetModuleHandleA("libselkit.so"); }

class Selection : public ::testing::TestWithParam<int> {};

// ---- records and settings ------------------------------------------------------------------

TEST(Settings, ResolutionFromHandlerThenSiteThenDefault) {
  View v(1);
  SelHandler *a = v.Handler(-1), *b = v.Handler(-1);
  // nothing anywhere: width 11, the others -1
  EXPECT_EQ(SF_GetLineFrgWidth(a), 11);
  EXPECT_EQ(SF_GetLineFrgStyle(a), -1);
  EXPECT_EQ(SF_GetLineFrgHV(a), -1);
  EXPECT_EQ(SF_GetPolygonFrgFillMode(a), -1);
  LOGFONTA f;
  EXPECT_EQ(SF_GetTextFrgFont(a, &f), 0);
  EXPECT_EQ(SF_GetTextFrgTextLength(a), 0);

  // a's choice becomes the site's; b takes it over once its type is set
  EXPECT_EQ(SF_SetDefLineFrgData(a, 5, 2, 1), 1);
  EXPECT_EQ(SF_SetDefPolygonFrgData(a, 2), 1);
  struct Row {
    SelHandler *h;
    int width, style, hv, fill;
  } rows[] = {{a, 5, 2, 1, 2}, {b, 5, 2, 1, 2}};
  for (const Row &r : rows) {
    EXPECT_EQ(SF_GetLineFrgWidth(r.h), r.width);
    EXPECT_EQ(SF_GetLineFrgStyle(r.h), r.style);
    EXPECT_EQ(SF_GetLineFrgHV(r.h), r.hv);
    EXPECT_EQ(SF_GetPolygonFrgFillMode(r.h), r.fill);
  }
  SF_SetDefFrgType(b, FRGT_LINE);
  SF_SetDefLineFrgData(a, 7, 0, 0);  // the site changes, b keeps its own copy
  EXPECT_EQ(SF_GetLineFrgWidth(b), 5);
  EXPECT_EQ(SF_GetLineFrgWidth(a), 7);

  // text: a font whose face is not terminated is copied terminated; long texts are cut
  LOGFONTA lf;
  std::memset(&lf, 'A', sizeof lf);
  lf.lfHeight = -20;
  std::string text(300, 'x');
  EXPECT_EQ(SF_SetDefTextFrgData(a, &lf, text.c_str()), 1);
  ASSERT_EQ(SF_GetTextFrgFont(b, &f), 1);
  EXPECT_EQ(std::strlen(f.lfFaceName), size_t(LF_FACESIZE - 1));
  EXPECT_EQ(SF_GetTextFrgTextLength(b), 300);
  char buf[8];
  EXPECT_EQ(SF_GetTextFrgText(b, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "xxxxxxx");
  EXPECT_EQ(SF_GetTextFrgText(b, buf, 0), 0);

  // aspect: a mode outside 0 .. 2 is stored as 0 with the value
  EXPECT_EQ(SF_SetAspect(a, 5, 0x00010002), 1);
  EXPECT_EQ(SF_GetAspectMode(a), 0);
  EXPECT_EQ(SF_GetAspectValue(a), 0x00010002u);

  // while a fragment of the kind is held the setters answer 1 and change nothing
  FRAGMENT *line = CreateLineFrg(0, 0, 10, 0, 3, 0, 0);
  SF_SetSelHandlerFrg(a, line, nullptr);
  DeleteFragment(line);
  EXPECT_EQ(SF_GetLineFrgWidth(a), 3);  // taken from the fragment
  EXPECT_EQ(SF_SetDefLineFrgData(a, 9, 0, 0), 1);
  EXPECT_EQ(SF_GetLineFrgWidth(a), 3);
  EXPECT_EQ(SF_SetDefFrgType(a, FRGT_RECT), 1);
  EXPECT_EQ(SF_GetFrgType(a), FRGT_LINE);
  EXPECT_EQ(SF_SetDefFrgInversion(a, 1), 1);
  EXPECT_EQ(SF_GetFrgInversion(a), 0);
  // the fragment already held stays held
  SF_SetSelHandlerFrg(a, SF_GetSelHandlerFrg(a), nullptr);
  EXPECT_EQ(GetFragmentType(SF_GetSelHandlerFrg(a)), FRGT_LINE);

  SF_DeleteSelHandler(a);
  SF_DeleteSelHandler(b);
  EXPECT_EQ(v.released, 2);
}

TEST(Settings, NullHandlersAndDetaching) {
  struct Row {
    const char *what;
    int got, want;
  } rows[] = {
      {"type", SF_GetFrgType(nullptr), -1},
      {"width", SF_GetLineFrgWidth(nullptr), -1},
      {"style", SF_GetLineFrgStyle(nullptr), -1},
      {"hv", SF_GetLineFrgHV(nullptr), -1},
      {"fill", SF_GetPolygonFrgFillMode(nullptr), -1},
      {"set type", SF_SetDefFrgType(nullptr, 1), 0},
      {"sources", SF_SetStatusBarSources(nullptr, 1, 2), 0},
      {"window", SF_SetSelHandlerWnd(nullptr, nullptr), 0},
      {"begin without message", SF_BeginSelectFrg(nullptr, nullptr, nullptr), 0},
      {"end", SF_EndSelectFrg(nullptr), 0},
      {"lock", SF_DNotMoveFrg(nullptr, 1), 0},
      {"terminate without timer", SF_TerminateAutoScroll(), 0},
  };
  for (const Row &r : rows) EXPECT_EQ(r.got, r.want) << r.what;
  MSG m{};
  EXPECT_EQ(SF_BeginSelectFrg(nullptr, &m, nullptr), 2);
  EXPECT_EQ(SF_CreateSelHandler(nullptr, nullptr), nullptr);
  EXPECT_EQ(SF_AllocSfrgData(nullptr), nullptr);

  View v(1);
  SelHandler *h = v.Handler(FRGT_RECT);
  EXPECT_EQ(SF_GetSelHandlerWnd(h), v.wnd);
  EXPECT_EQ(SF_DNotMoveFrg(h, 1), 0);
  EXPECT_EQ(SF_DNotMoveFrg(h, 0), 16);
  // a window that is no image window detaches the handler
  SF_SetSelHandlerWnd(h, v.host.mainWnd);
  EXPECT_EQ(SF_GetSelHandlerWnd(h), nullptr);
  SF_SetSelHandlerWnd(h, v.wnd);
  // a destroyed window detaches it too
  DestroyWindow(v.wnd);
  v.wnd = nullptr;
  EXPECT_EQ(SF_GetSelHandlerWnd(h), nullptr);
  SF_DeleteSelHandler(h);
}

// ---- dispatch ----------------------------------------------------------------------------

TEST(Dispatch, AnswersByClassMessageAndActivity) {
  View v(1);
  SelHandler *h = v.Handler(-1);  // shapes off
  HWND other = v.host.mainWnd;
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  struct Row {
    int cls;
    UINT msg;
    bool own;
    bool active;
    WPARAM wp;
    int answer;
  } rows[] = {
      {0, HOOKMSG_INSTALLED, false, false, 0, 1},
      {0, HOOKMSG_REMOVED, false, true, 0, 1},
      {4, WM_PAINT, false, true, 0, 2},
      {4, WM_PAINT, true, true, 0, 2},  // type outside 0 .. 7
      {4, WM_SETCURSOR, true, true, 0, 2},
      {4, WM_QUERYVIEWRGN, true, true, 0, 2},
      {4, WM_LBUTTONDOWN, true, true, 0, 1},  // consumed even with shapes off
      {4, WM_LBUTTONDOWN, true, false, 0, 2},
      {4, WM_MOUSEMOVE, false, true, 0, 2},
      {4, WM_DESTROY, false, true, 0, 2},
      {2, WM_TIMER, false, true, SF_ANIMATION_TIMER, 1},
      {2, WM_TIMER, false, true, 99, 2},
      {2, WM_TIMER, false, false, SF_ANIMATION_TIMER, 2},
      {1, WM_KEYDOWN, false, true, VK_ESCAPE, 2},  // no fragment
      {1, WM_SYSKEYDOWN, false, true, VK_MENU, 2},
      {1, WM_KEYUP, false, true, VK_MENU, 2},
      {8, WM_PAINT, true, true, 0, 2},
  };
  for (const Row &r : rows) {
    if (r.active) SF_BeginSelectFrg(h, nullptr, nullptr);
    else SF_EndSelectFrg(h);
    MSG m{r.own ? v.wnd : other, r.msg, r.wp, 0, 0, {0, 0}};
    if (r.msg == WM_QUERYVIEWRGN) m.wParam = reinterpret_cast<WPARAM>(rgn);
    int value = r.cls;
    EXPECT_EQ(sk::HookProc(&v.host.site, &m, h->id, &value), r.answer) << r.cls << " " << r.msg;
  }
  // key presses hold the animation, releases let it go
  SF_BeginSelectFrg(h, nullptr, nullptr);
  MSG down{v.wnd, WM_KEYDOWN, 'A', 0, 0, {0, 0}}, up{v.wnd, WM_KEYUP, 'A', 0, 0, {0, 0}};
  int value = 1;
  sk::HookProc(&v.host.site, &down, h->id, &value);
  EXPECT_EQ(h->hold, 1);
  value = 1;
  sk::HookProc(&v.host.site, &up, h->id, &value);
  EXPECT_EQ(h->hold, 0);
  DeleteObject(rgn);
  SF_DeleteSelHandler(h);
}

TEST(Dispatch, CursorAndHoldForEachHitCode) {
  HMODULE m = Selkit();
  ASSERT_NE(m, nullptr);
  auto own = [m](const char *n) { return LoadCursorA(m, n); };
  HCURSOR nesw = LoadCursorA(nullptr, IDC_SIZENESW), nwse = LoadCursorA(nullptr, IDC_SIZENWSE);
  HCURSOR we = LoadCursorA(nullptr, IDC_SIZEWE), ns = LoadCursorA(nullptr, IDC_SIZENS);
  struct Row {
    int hit, inverted;
    bool pressed;
    HCURSOR cursor;
    int hold;
  } rows[] = {
      {1 | 16 | 64, 0, false, nesw, 1},   {2 | 32 | 128, 0, false, nesw, 1}, {1 | 16 | 128, 0, false, nwse, 1},
      {1 | 32 | 64, 0, false, nwse, 1},   {1 | 16, 0, false, we, 1},         {2 | 32, 0, false, we, 1},
      {1 | 64, 0, false, ns, 1},          {1 | 128, 0, false, ns, 1},        {1 | 16 | 64, 0, true, own("FINGER"), 1},
      {1 | 128, 0, true, own("FINGER"), 1}, {1, 0, false, own("MOVE"), 0},   {1, 0, true, own("HAND"), 1},
      {2, 1, false, own("MOVE"), 0},      {2, 0, false, nullptr, 0},         {1, 1, true, nullptr, 1},
  };
  for (const Row &r : rows) {
    HCURSOR c = reinterpret_cast<HCURSOR>(1);
    EXPECT_EQ(sk::HitCursor(r.hit, r.inverted, r.pressed, &c), r.hold) << r.hit;
    EXPECT_EQ(c, r.cursor) << r.hit << " " << r.pressed;
  }
}

TEST(Dispatch, PolygonCursorWithAndWithoutCtrl) {
  View v(1);
  SelHandler *h = v.Handler(FRGT_POLYGON);
  POINT pts[] = {{20, 20}, {80, 20}, {80, 60}};
  FRAGMENT *f = CreatePolygonFrg(pts, 3, 1, 0);
  SF_SetSelHandlerFrg(h, f, nullptr);
  DeleteFragment(f);
  HMODULE m = Selkit();
  BYTE keys[256] = {};
  struct Row {
    POINT at;  // image pixel
    bool ctrl, pressed;
    const char *cursor;
    int hold;
  } rows[] = {
      {{20, 20}, false, false, "MOVE1", 1},  {{20, 20}, false, true, "FINGER", 1}, {{50, 20}, true, false, "MOVE1", 1},
      {{50, 20}, false, false, "MOVE", 0},   {{70, 30}, false, true, "HAND", 1},    {{10, 80}, false, false, nullptr, -1},
  };
  for (const Row &r : rows) {
    keys[VK_CONTROL] = r.ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
    POINT s = v.Pixel(r.at.x, r.at.y);
    SetCursorPos(s.x, s.y);
    SetCursor(nullptr);
    EXPECT_EQ(sk::PolyCursor(h, v.wnd, r.pressed), r.hold) << r.at.x << "," << r.at.y;
    if (r.cursor) {
      EXPECT_EQ(GetCursor(), LoadCursorA(m, r.cursor)) << r.cursor;
    }
  }
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  SF_DeleteSelHandler(h);
}

TEST(Dispatch, QueryProcedureOnlyWithRequestWord) {
  View v(1);
  for (DWORD request : {0u, 1u}) {
    v.queried = 0;
    SelHandler *h = v.Handler(FRGT_RECT, request);
    SetCursor(nullptr);
    SendMessageA(v.wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(v.wnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(v.queried, int(request));
    EXPECT_EQ(GetCursor() == LoadCursorA(Selkit(), "RECT"), request != 0);
    SF_DeleteSelHandler(h);
  }
}

// ---- rectangles and ellipses ---------------------------------------------------------------

TEST_P(Selection, AspectModeOneFitsTheBoxFromTheAnchor) {
  View v(GetParam());
  for (int type : {FRGT_RECT, FRGT_ELLIPSE}) {
    SelHandler *h = v.Handler(type);
    SF_SetAspect(h, 1, MAKELONG(2, 1));
    LvDriverKey(VK_SHIFT, TRUE);
    v.Drag(v.Corner(20, 20), v.Corner(30, 30));
    LvDriverKey(VK_SHIFT, FALSE);
    v.Pump();
    EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{20, 20, 20, 10})) << Str(Bound(SF_GetSelHandlerFrg(h)));
    // dragged towards smaller values the anchor corner stays too
    SF_SetSelHandlerFrg(h, nullptr, nullptr);
    LvDriverKey(VK_SHIFT, TRUE);
    v.Drag(v.Corner(60, 60), v.Corner(50, 40));
    LvDriverKey(VK_SHIFT, FALSE);
    v.Pump();
    EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{20, 40, 40, 20})) << Str(Bound(SF_GetSelHandlerFrg(h)));
    SF_DeleteSelHandler(h);
  }
}

TEST(Rect, AspectArithmeticCases) {
  View v(1);
  SelHandler *h = v.Handler(FRGT_RECT);
  struct Row {
    int mode;
    DWORD value;
    int hit;  // handle held
    RECT in;  // left, min-y, right, max-y
    POINT p;
    WPARAM keys;
    RECT out;
    int hitAfter;
  } rows[] = {
      // plain edge drags, and the edge crossing the opposite one
      {2, 0, 1 | 16, {10, 10, 30, 20}, {15, 0}, MK_SHIFT, {15, 10, 30, 20}, 1 | 16},
      {2, 0, 1 | 16, {10, 10, 30, 20}, {40, 0}, 0, {30, 10, 40, 20}, 1 | 32},
      {2, 0, 1 | 128, {10, 10, 30, 20}, {0, 4}, 0, {10, 4, 30, 10}, 1 | 64},
      {2, 0, 1 | 16 | 64, {10, 10, 30, 20}, {40, 30}, 0, {30, 20, 40, 30}, 1 | 32 | 128},
      // corner with Shift, ratio 2: the short side grows
      {1, MAKELONG(2, 1), 1 | 32 | 128, {0, 0, 10, 10}, {20, 4}, MK_SHIFT, {0, 0, 20, 10}, 1 | 32 | 128},
      {1, MAKELONG(2, 1), 1 | 32 | 128, {0, 0, 10, 10}, {4, 20}, MK_SHIFT, {0, 0, 40, 20}, 1 | 32 | 128},
      // edge 64 with Shift: the width follows the height
      {1, MAKELONG(3, 1), 1 | 64, {0, 0, 10, 10}, {0, 4}, MK_SHIFT, {0, 4, 18, 10}, 1 | 64},
      // a ratio of 2147483647 (height word 0) saturates instead of overflowing
      {1, 0x0000FFFF, 1 | 32 | 128, {0, 0, 10, 10}, {20, 20}, MK_SHIFT, {0, 0, INT32_MAX, 20}, 1 | 32 | 128},
      {1, 0x0000FFFF, 1 | 64, {0, 0, 10, 10}, {0, 5}, MK_SHIFT, {0, 5, INT32_MAX, 10}, 1 | 64},
      // width word 0: ratio 0
      {1, 0x00010000, 1 | 16, {0, 0, 10, 10}, {5, 0}, MK_SHIFT, {5, 0, 10, INT32_MAX}, 1 | 16},
  };
  for (const Row &r : rows) {
    SF_SetAspect(h, r.mode, r.value);
    h->aspectRatio = r.mode == 1 ? (HIWORD(r.value) ? double(LOWORD(r.value)) / HIWORD(r.value)
                                                     : (LOWORD(r.value) ? 2147483647.0 : 1.0))
                                 : 1.0;
    h->hit = r.hit;
    RECT rc = r.in;
    bool moved = false;
    EXPECT_EQ(sk::ApplyDragToRect(h, r.keys, rc, r.p, moved), 1);
    EXPECT_TRUE(rc.left == r.out.left && rc.top == r.out.top && rc.right == r.out.right && rc.bottom == r.out.bottom)
        << r.hit << " -> " << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
    EXPECT_EQ(h->hit, r.hitAfter);
  }
  SF_DeleteSelHandler(h);
}

TEST_P(Selection, HandleDragCrossesTheOppositeEdge) {
  View v(GetParam());
  SelHandler *h = v.Handler(FRGT_RECT);
  FRAGMENT *f = RectFrg(LVRECT{20, 20, 20, 20}, 0);
  SF_SetSelHandlerFrg(h, f, nullptr);
  DeleteFragment(f);
  v.changes.clear();
  // the min-x edge, at mid height, dragged past the max-x edge
  v.Drag(v.Corner(20, 30), v.Corner(60, 30), 8);
  EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{40, 20, 20, 20})) << Str(Bound(SF_GetSelHandlerFrg(h)));
  ASSERT_FALSE(v.changes.empty());
  EXPECT_EQ(v.changes.front().flag, 1);
  EXPECT_EQ(v.changes.back().flag, 0);
  SF_DeleteSelHandler(h);
}

TEST(Rect, PressesMovesAndKeys) {
  View v(1);
  SelHandler *h = v.Handler(FRGT_RECT);
  FRAGMENT *f = RectFrg(LVRECT{20, 20, 20, 20}, 0);
  SF_SetSelHandlerFrg(h, f, nullptr);
  DeleteFragment(f);
  // a press outside and away from the handles does nothing
  v.changes.clear();
  v.Drag(v.Corner(80, 70), v.Corner(90, 80));
  EXPECT_TRUE(v.changes.empty());
  EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{20, 20, 20, 20}));
  // inside: the point grabbed (the corner 30, 30) stays under the pointer
  v.Drag(v.Corner(30, 30), v.Corner(35, 28));
  EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{25, 18, 20, 20})) << Str(Bound(SF_GetSelHandlerFrg(h)));
  // a double-click outside inverts it; a handle drag keeps it inverted
  v.finished = 0;
  LvDriverDoubleClick(v.Pixel(80, 70).x, v.Pixel(80, 70).y);
  v.Pump();
  EXPECT_EQ(IsFrgInverted(SF_GetSelHandlerFrg(h)), 1);
  EXPECT_EQ(v.finished, 1);
  v.Drag(v.Corner(45, 28), v.Corner(50, 28));
  EXPECT_EQ(IsFrgInverted(SF_GetSelHandlerFrg(h)), 1);
  EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{25, 18, 25, 20})) << Str(Bound(SF_GetSelHandlerFrg(h)));
  // with an inverted shape a press inside the shape moves it
  v.Drag(v.Corner(30, 25), v.Corner(31, 25));
  EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{26, 18, 25, 20})) << Str(Bound(SF_GetSelHandlerFrg(h)));

  // arrows: 10, or 1 with Ctrl; up adds to y
  SF_SetSelHandlerFrg(h, nullptr, nullptr);
  f = RectFrg(LVRECT{10, 10, 30, 4}, 0);
  SF_SetSelHandlerFrg(h, f, nullptr);
  DeleteFragment(f);
  struct Key {
    UINT mod, vk;
    LVRECT after;
  } keys[] = {
      {0, VK_RIGHT, {20, 10, 30, 4}},        {VK_CONTROL, VK_UP, {20, 11, 30, 4}}, {0, VK_DOWN, {20, 1, 30, 4}},
      {VK_SHIFT, VK_UP, {20, 5, 30, 0}},     {VK_SHIFT, VK_DOWN, {20, -5, 30, 10}}, {VK_SHIFT, VK_LEFT, {20, -5, 20, 10}},
      {VK_SHIFT, VK_RIGHT, {20, -5, 30, 10}},
  };
  for (const Key &k : keys) {
    if (k.mod) LvDriverKeyCombo(k.mod, k.vk);
    else LvDriverKeyPress(k.vk);
    v.Pump();
    EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), k.after)) << k.vk << " " << Str(Bound(SF_GetSelHandlerFrg(h)));
  }
  // moving locked: presses and plain arrows do nothing, Shift and an arrow still resizes
  SF_DNotMoveFrg(h, 1);
  v.Drag(v.Corner(30, 0), v.Corner(40, 0));
  LvDriverKeyPress(VK_LEFT);
  v.Pump();
  EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{20, -5, 30, 10}));
  LvDriverKeyCombo(VK_SHIFT, VK_RIGHT);
  v.Pump();
  EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{20, -5, 40, 10}));
  SF_DNotMoveFrg(h, 0);
  // Escape while moving (not creating) passes on; while creating the new shape goes
  MSG esc{v.wnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  int value = 1;
  EXPECT_EQ(sk::HookProc(&v.host.site, &esc, h->id, &value), 2);
  SF_SetSelHandlerFrg(h, nullptr, nullptr);
  LvDriverMouseButton(0, TRUE, v.Corner(10, 10).x, v.Corner(10, 10).y);
  LvDriverMouseMove(v.Corner(30, 30).x, v.Corner(30, 30).y);
  LvDriverKeyPress(VK_ESCAPE);
  LvDriverMouseButton(0, FALSE, v.Corner(30, 30).x, v.Corner(30, 30).y);
  v.Pump();
  EXPECT_EQ(SF_GetSelHandlerFrg(h), nullptr);
  EXPECT_EQ(v.changes.back().type, -1);
  SF_DeleteSelHandler(h);
}

// a view that snaps to a grid of 10: client points, and moved rectangles in image units
int Snap10(long v) { return int((v >= 0 ? v + 5 : v - 5) / 10 * 10); }
void ESnapPoint(LVHOSTINTERFACE *, HWND, POINT *p) {
  p->x = Snap10(p->x);
  p->y = Snap10(p->y);
}
int ESnapRect(LVHOSTINTERFACE *, HWND, INT_PTR rect, RECT *out, int flag) {
  const RECT *r = reinterpret_cast<const RECT *>(rect);
  if (!r || !out || flag != 1) return 0;
  out->left = Snap10(r->left + out->left) - r->left;
  out->top = Snap10(r->top + out->top) - r->top;
  return 1;
}

TEST(Rect, SnappingToTheViewsGrid) {
  View v(1);
  v.host.tables[LVIF_E][15] = reinterpret_cast<void *>(ESnapPoint);
  v.host.tables[LVIF_E][16] = reinterpret_cast<void *>(ESnapRect);
  LvSetTestClock(TRUE, 1000);
  SelHandler *h = v.Handler(FRGT_RECT);
  // a new shape: both points snapped in the window (image y 23 is client row 67 -> 70)
  v.Drag(v.Corner(23, 23), v.Corner(47, 46));
  EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{20, 20, 30, 30})) << Str(Bound(SF_GetSelHandlerFrg(h)));
  LvAdvanceTestClock(2000);
  // a move: the press is snapped (the last press hit nothing) to (30, 30), grabbing that
  // corner; the moves inside are not, but the moved rectangle is: x 36 -> 40, y 21 -> 20
  v.Drag(v.Corner(33, 33), v.Corner(46, 31));
  EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{40, 20, 30, 30})) << Str(Bound(SF_GetSelHandlerFrg(h)));
  LvAdvanceTestClock(2000);
  // now the last press was inside: this press is not snapped either; 42 -> 40, 22 -> 20
  v.Drag(v.Corner(45, 33), v.Corner(47, 35));
  EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{40, 20, 30, 30})) << Str(Bound(SF_GetSelHandlerFrg(h)));
  LvAdvanceTestClock(2000);
  v.Drag(v.Corner(45, 33), v.Corner(53, 33));
  EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{50, 20, 30, 30})) << Str(Bound(SF_GetSelHandlerFrg(h)));
  SF_DeleteSelHandler(h);
  LvSetTestClock(FALSE, 0);
}

TEST(Rect, SecondPressWhileDraggingAndDoubleClickInside) {
  View v(1);
  SelHandler *h = v.Handler(FRGT_ELLIPSE);
  const LVRECT e{20, 20, 40, 30};
  FRAGMENT *f = CreateEllipticFrg(&e, 0);
  SF_SetSelHandlerFrg(h, f, nullptr);
  DeleteFragment(f);
  // a double-click in the selected area changes nothing but calls the finish procedure
  v.finished = 0;
  v.changes.clear();
  LvDriverDoubleClick(v.Pixel(40, 35).x, v.Pixel(40, 35).y);
  v.Pump();
  EXPECT_EQ(IsFrgInverted(SF_GetSelHandlerFrg(h)), 0);
  EXPECT_EQ(v.finished, 1);
  EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), e));
  // a second press while one is followed is taken and ignored
  const POINT in = v.Corner(40, 35);
  LvDriverMouseButton(0, TRUE, in.x, in.y);
  v.Pump();
  ASSERT_EQ(h->state & SFS_DRAGGING, SFS_DRAGGING);
  const int hit = h->hit;
  MSG press{v.wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5), 0, {0, 0}};
  int value = 4;
  EXPECT_EQ(sk::HookProc(&v.host.site, &press, h->id, &value), 1);
  EXPECT_EQ(h->hit, hit);
  EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), e));
  LvDriverMouseButton(0, FALSE, in.x, in.y);
  v.Pump();
  EXPECT_EQ(h->state & SFS_DRAGGING, 0);
  SF_DeleteSelHandler(h);
}

// A held rectangle, and the same rectangle as a combined shape (what the image's selection
// is while it is moved), go where the pointer takes them: a sideways drag keeps the rows,
// again and again, and a drag down moves them by its own rows only.
TEST_P(Selection, MovesGoExactlyByThePointersSteps) {
  View v(GetParam());
  LvSetTestClock(TRUE, 1000);
  for (int type : {FRGT_RECT, FRGT_COMBINED}) {
    SCOPED_TRACE(type);
    SelHandler *h = v.Handler(type);
    const LVRECT r{20, 30, 30, 20};
    FRAGMENT *f = RectFrg(r, 0);
    if (type == FRGT_COMBINED) {
      FRGITEM item{FRGC_ADD, f};
      FRAGMENT *c = CreateComplexFrg(1, &item);
      DeleteFragment(f);
      f = c;
    }
    SF_SetSelHandlerFrg(h, f, nullptr);
    DeleteFragment(f);
    ASSERT_EQ(GetFragmentType(SF_GetSelHandlerFrg(h)), type);
    auto drag = [&](int x0, int y0, int x1, int y1) {
      v.Drag(v.Corner(x0, y0), v.Corner(x1, y1));
      LvAdvanceTestClock(2000);  // no double-click
    };
    drag(30, 40, 40, 40);
    EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{30, 30, 30, 20})) << Str(Bound(SF_GetSelHandlerFrg(h)));
    drag(45, 35, 55, 35);
    EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{40, 30, 30, 20})) << Str(Bound(SF_GetSelHandlerFrg(h)));
    drag(50, 45, 50, 40);
    EXPECT_TRUE(Eq(Bound(SF_GetSelHandlerFrg(h)), LVRECT{40, 25, 30, 20})) << Str(Bound(SF_GetSelHandlerFrg(h)));
    SF_DeleteSelHandler(h);
  }
  LvSetTestClock(FALSE, 0);
}

// ---- lines, polygons, text -----------------------------------------------------------------

TEST_P(Selection, HorizontalVerticalLines) {
  View v(GetParam());
  LvSetTestClock(TRUE, 1000);
  SelHandler *h = v.Handler(FRGT_LINE);
  SF_SetDefLineFrgData(h, 3, 0, 1);
  struct Row {
    POINT to;
    POINT end;
  } rows[] = {{{25, 23}, {25, 20}}, {{23, 23}, {20, 23}}, {{15, 22}, {15, 20}}};
  for (const Row &r : rows) {
    v.finished = 0;
    LvAdvanceTestClock(2000);  // presses at one point, but no double-click
    v.Drag(v.Pixel(20, 20), v.Pixel(r.to.x, r.to.y));
    POINT b{}, e{};
    ASSERT_TRUE(GetLineBeginPoint(SF_GetSelHandlerFrg(h), &b));
    GetLineEndPoint(SF_GetSelHandlerFrg(h), &e);
    EXPECT_EQ(b.x, 20);
    EXPECT_EQ(b.y, 20);
    EXPECT_EQ(e.x, r.end.x) << r.to.x << "," << r.to.y;
    EXPECT_EQ(e.y, r.end.y) << r.to.x << "," << r.to.y;
    EXPECT_EQ(v.finished, 1);
  }
  SF_DeleteSelHandler(h);
  LvSetTestClock(FALSE, 0);
}

std::vector<POINT> PolyPoints(FRAGMENT *f) {
  std::vector<POINT> v;
  if (f && GetPolygonFrgSize(f) > 0) v.assign(GetPolygonFrgArray(f), GetPolygonFrgArray(f) + GetPolygonFrgSize(f));
  return v;
}

TEST_P(Selection, PolygonDrawnClickByClick) {
  View v(GetParam());
  LvSetTestClock(TRUE, 1000);
  v.Repaint();
  const std::vector<COLORREF> pristine = v.Pixels();
  SelHandler *h = v.Handler(FRGT_POLYGON);
  auto click = [&](int x, int y) {
    v.Click(v.Corner(x, y));
    LvAdvanceTestClock(2000);  // no double-click
  };
  click(10, 10);
  click(50, 10);
  click(50, 40);
  EXPECT_EQ(h->state & SFS_CREATING, SFS_CREATING);
  EXPECT_EQ(PolyPoints(SF_GetSelHandlerFrg(h)).size(), 4u);  // three and the rubber band
  // a click on the last fixed vertex adds none
  click(50, 40);
  EXPECT_EQ(PolyPoints(SF_GetSelHandlerFrg(h)).size(), 4u);
  // the XOR polyline is on the window along the fixed edges
  v.Pump();
  const int z = v.zoom;
  EXPECT_NE(LvGetWindowSurfacePixel(v.wnd, 30 * z, (H - 10) * z), pristine[size_t((H - 10) * z * W * z + 30 * z)]);
  EXPECT_NE(LvGetWindowSurfacePixel(v.wnd, 50 * z, (H - 25) * z), pristine[size_t((H - 25) * z * W * z + 50 * z)]);
  // Backspace with three points leaves two
  LvDriverKeyPress(VK_BACK);
  v.Pump();
  EXPECT_EQ(PolyPoints(SF_GetSelHandlerFrg(h)).size(), 3u);
  LvDriverKeyPress(VK_BACK);
  v.Pump();
  EXPECT_EQ(PolyPoints(SF_GetSelHandlerFrg(h)).size(), 2u);
  LvDriverKeyPress(VK_BACK);  // two points: dropped
  v.Pump();
  EXPECT_EQ(SF_GetSelHandlerFrg(h), nullptr);
  EXPECT_EQ(h->state & SFS_CREATING, 0);
  v.Pump();
  EXPECT_EQ(v.Pixels(), pristine);  // every line drawn again is gone

  // three vertices and a double-click on the third: exactly those three
  click(10, 10);
  click(50, 10);
  LvDriverDoubleClick(v.Corner(50, 40).x, v.Corner(50, 40).y);
  v.Pump();
  std::vector<POINT> p = PolyPoints(SF_GetSelHandlerFrg(h));
  ASSERT_EQ(p.size(), 3u);
  EXPECT_TRUE(p[0].x == 10 && p[0].y == 10 && p[1].x == 50 && p[1].y == 10 && p[2].x == 50 && p[2].y == 40);
  EXPECT_EQ(h->state & SFS_CREATING, 0);
  EXPECT_EQ(h->drawnPolygon, nullptr);
  EXPECT_EQ(v.changes.back().flag, 0);
  LvAdvanceTestClock(2000);

  // Ctrl on the edge 0-1 inserts a vertex after 0, and the drag moves it
  LvDriverKey(VK_CONTROL, TRUE);
  v.Drag(v.Corner(30, 10), v.Corner(30, 2));
  LvDriverKey(VK_CONTROL, FALSE);
  v.Pump();
  p = PolyPoints(SF_GetSelHandlerFrg(h));
  ASSERT_EQ(p.size(), 4u);
  EXPECT_TRUE(p[1].x == 30 && p[1].y == 2) << p[1].x << "," << p[1].y;
  EXPECT_TRUE(p[2].x == 50 && p[2].y == 10);
  LvAdvanceTestClock(2000);
  // dragging inside keeps the grabbed point under the pointer
  v.Drag(v.Corner(40, 20), v.Corner(45, 25));
  p = PolyPoints(SF_GetSelHandlerFrg(h));
  EXPECT_TRUE(p[0].x == 15 && p[0].y == 15) << p[0].x << "," << p[0].y;
  SF_DeleteSelHandler(h);
  LvSetTestClock(FALSE, 0);
}

TEST(Polygon, XorPolylineDrawnTwiceIsGone) {
  View v(1);
  v.Repaint();
  const std::vector<COLORREF> before = v.Pixels();
  SelHandler *h = v.Handler(FRGT_POLYGON);
  std::vector<POINT> pts = {{10, 10}, {60, 10}, {60, 50}};
  HDC dc = GetDC(v.wnd);
  // through the handler's own drawing: the polyline twice
  for (int k = 0; k < 2; ++k) {
    FRAGMENT *f = CreatePolygonFrg(pts.data(), 3, 1, 0);
    h->drawnPolygon = f;
    h->fragment = nullptr;
    h->state |= SFS_CREATING;
    MSG paint{v.wnd, WM_PAINT, 0, 0, 0, {0, 0}};
    int value = 4;
    // the paint erases the drawn copy's polyline: the first round draws it (inverting),
    // the second takes it away again
    sk::PolyPaint(h, &paint, &value);
    if (k == 0) {
      EXPECT_NE(v.Pixels(), before);
    }
  }
  EXPECT_EQ(v.Pixels(), before);
  ReleaseDC(v.wnd, dc);
  h->state &= WORD(~SFS_CREATING);
  SF_DeleteSelHandler(h);
}

TEST(Polygon, ReplacedWhileDrawnLeavesNoPolyline) {
  View v(1);
  LvSetTestClock(TRUE, 1000);
  v.Repaint();
  const std::vector<COLORREF> pristine = v.Pixels();
  SelHandler *h = v.Handler(FRGT_POLYGON);
  for (POINT p : {POINT{10, 10}, POINT{60, 10}, POINT{60, 50}}) {
    v.Click(v.Corner(p.x, p.y));
    LvAdvanceTestClock(2000);
  }
  EXPECT_NE(v.Pixels(), pristine);
  // the owner takes the fragment away: drawing ends and the polyline is repainted away
  SF_SetSelHandlerFrg(h, nullptr, nullptr);
  v.Pump();
  EXPECT_EQ(h->state & SFS_CREATING, 0);
  EXPECT_EQ(v.Pixels(), pristine);
  SF_DeleteSelHandler(h);
  LvSetTestClock(FALSE, 0);
}

// Between the clicks of a polygon the view holds the mouse; a press beside the view (a toolbar
// button, a palette) adds no vertex at the image's edge: the mouse is let go and the press goes
// to the window under the pointer, whose release follows there.
TEST(Polygon, APressBesideTheViewGoesToTheWindowThere) {
  View v(1);
  LvSetTestClock(TRUE, 1000);
  static std::vector<UINT> got;
  got.clear();
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP) got.push_back(m);
    return DefWindowProcA(w, m, wp, lp);
  };
  wc.lpszClassName = "SelkitTestBeside";
  RegisterClassA(&wc);
  HWND beside = CreateWindowA("SelkitTestBeside", "beside", WS_POPUP | WS_VISIBLE, OX + W + 20, OY, 40, 40, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(beside);
  SelHandler *h = v.Handler(FRGT_POLYGON);
  for (POINT p : {POINT{10, 10}, POINT{60, 10}}) {
    v.Click(v.Corner(p.x, p.y));
    LvAdvanceTestClock(2000);
  }
  ASSERT_EQ(GetCapture(), v.wnd);
  const std::vector<POINT> before = PolyPoints(SF_GetSelHandlerFrg(h));
  v.Click(POINT{OX + W + 40, OY + 20});
  const std::vector<POINT> after = PolyPoints(SF_GetSelHandlerFrg(h));
  EXPECT_EQ(after.size(), before.size());
  EXPECT_NE(GetCapture(), v.wnd);
  EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  SF_DeleteSelHandler(h);
  DestroyWindow(beside);
  LvSetTestClock(FALSE, 0);
}

TEST(Text, FontDialogMakesTheShapeAtThePress) {
  View v(1);
  SelHandler *h = v.Handler(FRGT_TEXT);
  SF_SetDefFrgInversion(h, 1);
  {
    dlgscript::Script user({dlgscript::Type(1600, "Hi"), dlgscript::Ok()});
    v.Click(v.Corner(30, 40));
    EXPECT_EQ(user.Left(), 0u);
  }
  FRAGMENT *f = SF_GetSelHandlerFrg(h);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(GetFragmentType(f), FRGT_TEXT);
  EXPECT_EQ(IsFrgInverted(f), 0);  // never inverted
  FRGTEXTREC *t = reinterpret_cast<FRGTEXTREC *>(f);
  EXPECT_EQ(t->x, 30);
  EXPECT_EQ(t->y, 40);
  char text[16];
  SF_GetTextFrgText(h, text, sizeof text);
  EXPECT_STREQ(text, "Hi");
  LOGFONTA font;
  ASSERT_EQ(SF_GetTextFrgFont(h, &font), 1);
  HDC screen = CreateDCA("display", nullptr, nullptr, nullptr);
  EXPECT_EQ(font.lfHeight, -(GetDeviceCaps(screen, LOGPIXELSY) / 3));
  DeleteDC(screen);
  EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");

  // the dialog opens with the last text; Cancel and an empty text make none
  SF_SetSelHandlerFrg(h, nullptr, nullptr);
  std::string seen;
  {
    dlgscript::Script user({dlgscript::Look([&](HWND d) { seen = dlgscript::Text(d, 1600); }),
                            dlgscript::Key(VK_ESCAPE)});
    v.Click(v.Corner(10, 10));
  }
  EXPECT_EQ(seen, "Hi");
  EXPECT_EQ(SF_GetSelHandlerFrg(h), nullptr);
  {
    dlgscript::Script user({dlgscript::Type(1600, ""), dlgscript::Ok()});
    v.Click(v.Corner(10, 10));
  }
  EXPECT_EQ(SF_GetSelHandlerFrg(h), nullptr);
  SF_DeleteSelHandler(h);
}

INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST(Text, FontTemplateInTheProgramsLanguageAndInRussian) {
  HMODULE m = Selkit();
  struct Variant {
    WORD lang;
    const char *caption, *cancel;
  } variants[] = {{MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), "Text", "Cancel"},
                  {MAKELANGID(0x19, SUBLANG_DEFAULT), "Текст", "Отменить"}};  // 0x19 Russian
  std::vector<std::vector<std::pair<int, RECT>>> layouts;
  for (const Variant &v : variants) {
    HRSRC r = FindResourceExA(m, RT_DIALOG, "MYSELECTFONT", v.lang);
    ASSERT_NE(r, nullptr);
    auto *t = static_cast<const DLGTEMPLATE *>(LockResource(LoadResource(m, r)));
    HWND d = CreateDialogIndirectParamA(m, t, nullptr, QuietDialog, 0);
    ASSERT_NE(d, nullptr);
    char text[64];
    GetWindowTextA(d, text, sizeof text);
    EXPECT_STREQ(text, v.caption);
    GetDlgItemTextA(d, IDCANCEL, text, sizeof text);
    EXPECT_STREQ(text, v.cancel);
    std::vector<std::pair<int, RECT>> items;
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT rc;
      GetWindowRect(c, &rc);
      items.emplace_back(GetDlgCtrlID(c), rc);
    }
    layouts.push_back(items);
    DestroyWindow(d);
  }
  // the same controls with the same ids at the same places
  ASSERT_EQ(layouts[0].size(), layouts[1].size());
  ASSERT_EQ(layouts[0].size(), 19u);
  for (size_t i = 0; i < layouts[0].size(); ++i) {
    EXPECT_EQ(layouts[0][i].first, layouts[1][i].first);
    EXPECT_TRUE(EqualRect(&layouts[0][i].second, &layouts[1][i].second)) << layouts[0][i].first;
  }
  // the type names and the status format
  char name[20];
  const char *names[] = {"Combined", "Rect", "Ellipse", "Polygon", "Text", "Line", "Bitmask", "Empty"};
  for (int t = 0; t < 8; ++t) {
    LoadStringA(m, UINT(100 + t), name, sizeof name);
    EXPECT_STREQ(name, names[t]);
  }
}

TEST(Outline, RegionQueryAddsTheOutlineAreasBelowTheView) {
  View v(1);
  SelHandler *h = v.Handler(FRGT_RECT);
  FRAGMENT *f = RectFrg(LVRECT{20, 20, 40, 30}, 0);
  SF_SetSelHandlerFrg(h, f, nullptr);  // the paint region waits for the next paint
  DeleteFragment(f);
  HRGN rgn = CreateRectRgn(500, 500, 505, 505);  // outside the window
  MSG q{v.wnd, WM_QUERYVIEWRGN, reinterpret_cast<WPARAM>(rgn), 0, 0, {0, 0}};
  int r = 4;
  // down the chain the view empties it first; then the handler adds its areas
  EXPECT_EQ(LVIsSomethingInterest(&v.host.site, &q, 4, &r), 1);
  RECT box;
  ASSERT_NE(GetRgnBox(rgn, &box), NULLREGION);
  EXPECT_FALSE(PtInRegion(rgn, 502, 502));
  EXPECT_TRUE(PtInRegion(rgn, 20, H - 50));
  v.Pump();  // painted: nothing left to add
  SetRectRgn(rgn, 0, 0, 0, 0);
  LVIsSomethingInterest(&v.host.site, &q, 4, &r);
  EXPECT_EQ(GetRgnBox(rgn, &box), NULLREGION);
  DeleteObject(rgn);
  SF_DeleteSelHandler(h);
}

// ---- outline, animation, status --------------------------------------------------------------

TEST_P(Selection, OutlineOnThePixelsAndErased) {
  View v(GetParam());
  v.Repaint();
  const std::vector<COLORREF> before = v.Pixels();
  SelHandler *h = v.Handler(FRGT_RECT);
  const int z = v.zoom;
  auto at = [&](const std::vector<COLORREF> &px, int cx, int cy) { return px[size_t(cy * W * z + cx)]; };
  // the outline runs along the rectangle's edge (exclusive-or while the button is down);
  // inside and outside are untouched
  auto check = [&](const char *when) {
    const std::vector<COLORREF> shown = v.Pixels();
    ASSERT_EQ(shown.size(), before.size());
    int changedOnEdge = 0;
    for (int x = 20 * z; x < 60 * z; ++x) changedOnEdge += at(shown, x, (H - 50) * z) != at(before, x, (H - 50) * z);
    EXPECT_GT(changedOnEdge, 10 * z) << when;
    EXPECT_EQ(at(shown, 40 * z, (H - 35) * z), at(before, 40 * z, (H - 35) * z)) << when;
    EXPECT_EQ(at(shown, 5 * z, 5 * z), at(before, 5 * z, 5 * z)) << when;
  };
  const POINT a = v.Corner(20, 20), b = v.Corner(60, 50);
  LvDriverMouseMove(a.x, a.y);
  LvDriverMouseButton(0, TRUE, a.x, a.y);
  LvDriverMouseMove(b.x, b.y);
  v.Pump();
  EXPECT_EQ(h->outline.flags & FRGB_XOR, FRGB_XOR);
  check("dragging");
  LvDriverMouseButton(0, FALSE, b.x, b.y);
  v.Pump();
  EXPECT_EQ(h->outline.flags & FRGB_XOR, 0);
  check("released");
  // erasing restores every pixel
  SF_SetSelHandlerFrg(h, nullptr, nullptr);
  v.Pump();
  EXPECT_EQ(v.Pixels(), before);
  // hidden: a paint passes untouched
  FRAGMENT *f = RectFrg(LVRECT{20, 20, 40, 30}, 0);
  SF_HideSelectionEdges(h, 1);
  SF_SetSelHandlerFrg(h, f, nullptr);
  DeleteFragment(f);
  v.Repaint();
  EXPECT_EQ(v.Pixels(), before);
  SF_HideSelectionEdges(h, 0);
  v.Repaint();
  EXPECT_NE(v.Pixels(), before);
  SF_DeleteSelHandler(h);
  v.Pump();
  EXPECT_EQ(v.Pixels(), before);
}

TEST(Outline, AnimationStepsOnlyWhileNoKeyIsHeld) {
  View v(1);
  SelHandler *h = v.Handler(FRGT_RECT);
  FRAGMENT *f = RectFrg(LVRECT{20, 20, 40, 30}, 0);
  SF_SetSelHandlerFrg(h, f, nullptr);
  DeleteFragment(f);
  v.Pump();
  auto tick = [&] {
    MSG m{v.host.mainWnd, WM_TIMER, SF_ANIMATION_TIMER, 0, 0, {0, 0}};
    int r = 0;
    return LVIsSomethingInterest(&v.host.site, &m, 2, &r);
  };
  const int phase = h->outline.phase;
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(h->outline.phase, phase + 1);
  const std::vector<COLORREF> a = v.Pixels();
  v.Pump();
  EXPECT_NE(v.Pixels(), a);  // the stripes moved
  LvDriverKey(VK_SHIFT, TRUE);
  v.Pump();
  EXPECT_EQ(tick(), 1);  // consumed, but held
  EXPECT_EQ(h->outline.phase, phase + 1);
  LvDriverKey(VK_SHIFT, FALSE);
  v.Pump();
  tick();
  EXPECT_EQ(h->outline.phase, phase + 2);
  SF_EndSelectFrg(h);
  EXPECT_EQ(tick(), 0);  // inactive: the timer goes on to the main window
  SF_DeleteSelHandler(h);
}

// With nothing selected an animation tick has nothing to show: after the first refresh the
// window is not repainted at every tick (a handler of no shape type does not paint outlines).
TEST(Outline, TicksWithoutASelectionRepaintNothing) {
  for (int type : {-1, int(FRGT_RECT)}) {
    SCOPED_TRACE(type);
    View v(1);
    SelHandler *h = v.Handler(type);
    auto tick = [&] {
      MSG m{v.host.mainWnd, WM_TIMER, SF_ANIMATION_TIMER, 0, 0, {0, 0}};
      int r = 0;
      LVIsSomethingInterest(&v.host.site, &m, 2, &r);
    };
    tick();
    v.Pump();
    for (int k = 0; k < 3; ++k) {
      tick();
      EXPECT_FALSE(GetUpdateRect(v.wnd, nullptr, FALSE)) << "tick " << k;
      v.Pump();
    }
    SF_DeleteSelHandler(h);
  }
}

TEST(Status, TextDuringADragOnlyWithASource) {
  View v(1);
  SelHandler *h = v.Handler(FRGT_RECT);
  v.Drag(v.Corner(20, 20), v.Corner(50, 40), 2);
  ASSERT_GE(v.changes.size(), 2u);
  // y counts from the top of the image: 90 - 20 - 20
  EXPECT_EQ(v.changes[v.changes.size() - 2].status, "Rect: x=20, y=50, w=30, h=20");
  EXPECT_EQ(v.changes.back().flag, 0);
  EXPECT_EQ(v.host.sbTexts[size_t(v.source - 1)], "");
  SF_SetStatusBarSources(h, 0, 0);
  SF_SetSelHandlerFrg(h, nullptr, nullptr);
  v.changes.clear();
  v.Drag(v.Corner(25, 20), v.Corner(50, 40), 2);  // not a double-click
  EXPECT_FALSE(v.changes.empty());
  for (const Change &c : v.changes) EXPECT_EQ(c.status, "");
  SF_DeleteSelHandler(h);
}

// ---- autoscroll --------------------------------------------------------------------------------

struct ScrollLog {
  std::vector<std::string> got;
};
ScrollLog *g_log = nullptr;

LRESULT CALLBACK ScrollProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (g_log && m == WM_HSCROLL) g_log->got.push_back("H" + std::to_string(LOWORD(wp)));
  if (g_log && m == WM_VSCROLL) g_log->got.push_back("V" + std::to_string(LOWORD(wp)));
  if (g_log && m == WM_MOUSEMOVE)
    g_log->got.push_back("M" + std::to_string(short(LOWORD(lp))) + "," + std::to_string(short(HIWORD(lp))));
  return DefWindowProcA(w, m, wp, lp);
}

TEST(AutoScroll, PointerAgainstTheScrollRanges) {
  LvSetTestClock(TRUE, 5000);
  WNDCLASSA wc{};
  wc.lpfnWndProc = ScrollProc;
  wc.lpszClassName = "SelkitScroll";
  RegisterClassA(&wc);
  struct Row {
    DWORD style;
    int hpos, vpos;  // ranges 0 .. 100
    POINT pointer;   // client
    const char *log;
  } rows[] = {
      {WS_HSCROLL | WS_VSCROLL, 50, 50, {50, 50}, ""},                      // inside
      {WS_HSCROLL | WS_VSCROLL, 50, 50, {-5, 50}, "H0 M-5,50"},             // left
      {WS_HSCROLL | WS_VSCROLL, 0, 50, {-5, 50}, ""},                       // left at the minimum
      {WS_HSCROLL | WS_VSCROLL, 50, 50, {100, 50}, "H1 MR,50"},             // the right edge is outside
      {WS_HSCROLL | WS_VSCROLL, 100, 50, {100, 50}, ""},                    // at the maximum
      {WS_HSCROLL | WS_VSCROLL, 50, 50, {-5, -5}, "H0 V0 M-5,-5"},          // a corner: both, one move
      {WS_HSCROLL | WS_VSCROLL, 50, 0, {120, -5}, "H1 M120,-5"},
      {WS_HSCROLL | WS_VSCROLL, 50, 50, {50, 80}, "V1 M50,B"},
      {WS_VSCROLL, 50, 50, {-5, 50}, ""},                                   // no horizontal bar
      {0, 50, 50, {-5, -5}, ""},                                            // no bars at all
  };
  for (const Row &r : rows) {
    HWND w = CreateWindowA("SelkitScroll", "", WS_POPUP | WS_VISIBLE | r.style, 200, 200, 100, 80, nullptr, nullptr,
                           nullptr, nullptr);
    RECT c;
    GetClientRect(w, &c);
    if (r.style & WS_HSCROLL) SetScrollRange(w, SB_HORZ, 0, 100, FALSE), SetScrollPos(w, SB_HORZ, r.hpos, FALSE);
    if (r.style & WS_VSCROLL) SetScrollRange(w, SB_VERT, 0, 100, FALSE), SetScrollPos(w, SB_VERT, r.vpos, FALSE);
    POINT p = r.pointer;
    // 100 and 80 stand for the client's right and bottom edges
    if (p.x == 100) p.x = c.right;
    if (p.y == 80) p.y = c.bottom;
    // R and B in the expected log stand for the client's right and bottom edges
    std::string want;
    for (const char *q = r.log; *q; ++q)
      want += *q == 'R' ? std::to_string(c.right) : *q == 'B' ? std::to_string(c.bottom) : std::string(1, *q);
    ClientToScreen(w, &p);
    SetCursorPos(p.x, p.y);
    ScrollLog log;
    g_log = &log;
    UINT_PTR id = SF_InitAutoScroll(w);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetCapture(), w);
    LvAdvanceTestClock(50);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    std::string got;
    for (const std::string &s : log.got) got += (got.empty() ? "" : " ") + s;
    EXPECT_EQ(got, want) << r.pointer.x << "," << r.pointer.y;
    EXPECT_NE(SF_TerminateAutoScroll(), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    g_log = nullptr;
    DestroyWindow(w);
  }
  // a second start keeps the first window and its timer
  HWND a = CreateWindowA("SelkitScroll", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowA("SelkitScroll", "", WS_POPUP | WS_VISIBLE, 20, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  UINT_PTR first = SF_InitAutoScroll(a);
  EXPECT_EQ(SF_InitAutoScroll(b), first);
  EXPECT_EQ(GetCapture(), a);
  EXPECT_NE(SF_TerminateAutoScroll(), 0);
  EXPECT_EQ(SF_TerminateAutoScroll(), 0);
  DestroyWindow(a);
  DestroyWindow(b);
  LvSetTestClock(FALSE, 0);
}

INSTANTIATE_TEST_SUITE_P(Zoom, Selection, ::testing::Values(1, 2));

}  // namespace
