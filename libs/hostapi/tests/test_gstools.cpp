// The host-wide selection tools on an image window: the test host's selection interface is
// the selection library's handler, its image-window interface keeps one selection fragment
// with a count of undo steps, and the pointer is driven through the platform's input.
// Results are read from the stored fragment (which pixels it holds).
#if LV_WITH_SELKIT
#include <gtest/gtest.h>
#include <hostsel.h>
#include <selkit.h>
#include <textfrag.h>

#include <dlgscript.h>
#include <drawctx.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testhost.h"

using ZkWA2000::WA;

namespace {

constexpr int W = 120, H = 90;   // image size
constexpr int OX = 40, OY = 30;  // screen position of the view

// Calls interface C's slots straight into the selection library (the interface pointer first).
template <auto F>
struct Drop;
// Takes the signature of F apart, so that Call has the same parameters behind one leading
// interface pointer, which it drops. The parameter types therefore follow the library function by
// themselves.
template <class R, class... A, R (*F)(A...)>
struct Drop<F> {
  static R Call(LVHOSTINTERFACE *, A... a) { return F(a...); }
};
template <auto F>
void *Slot() {
  return reinterpret_cast<void *>(&Drop<F>::Call);
}

// Carries one handler's site descriptor and interface pointer through the library's single LPARAM.
// CCreate allocates it and BRelease deletes it.
struct Bridge {
  LVSITESELHANDLERDESC d;
  LVHOSTINTERFACE *i;
};

// Turns a change reported by the draw context into a repaint of the view. The window is null until
// the View constructor has created it, and until then a notification does nothing.
struct Redraw : ZK_REDRAWNTF {
  HWND wnd = nullptr;
  int Notify(ZK_DRAWCONTEXT *, HRGN, HRGN, int) override {
    if (wnd) InvalidateRect(wnd, nullptr, FALSE);
    return 1;
  }
  int ColorsChanged(ZK_DRAWCONTEXT *) override { return 0; }
};

struct View;
// The window procedure, the hook and the interface functions are static and get no View pointer,
// so they find it here. This allows one View at a time.
View *g_view = nullptr;

struct View {
  TestHost host{"", {}};
  WA *image = nullptr;
  ZK_DRAWCONTEXT *dc = nullptr;
  Redraw redraw;
  HWND wnd = nullptr;
  HLVHOOK viewHook = nullptr;
  SfrgData *data = nullptr;
  // Holds one reference of its own, taken in ESet and given back by the next ESet or by the
  // destructor.
  FRAGMENT *sel = nullptr;  // the image's selection
  int paint[8] = {};
  // Counts the stores and clears made with mode 0; mode 2 changes the selection without a step.
  int undoSteps = 0;
  LVSITE *s = &host.site;

  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Each message is offered to the host's hooks first, and a hook that takes it also supplies
    // the result in r. The view passes 4 as the place of the call, where Pump passes 1 for queued
    // messages.
    if (g_view && g_view->host.site.priv) {
      MSG msg{w, m, wp, lp, 0, {0, 0}};
      int r = 0;
      if (LVIsSomethingInterest(&g_view->host.site, &msg, 4, &r)) return r;
    }
    // Reached when no hook has painted. BeginPaint validates the update region; without it the
    // system would go on sending WM_PAINT.
    if (m == WM_PAINT) {
      PAINTSTRUCT ps;
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
  }
  static int ViewHook(LVSITE *, MSG *m, DWORD, int *value) {
    View *v = g_view;
    // Answers 2 for whatever it does not handle: another place than 4, another window, or another
    // message than WM_PAINT. A finished paint answers 1 with the value set to 0.
    if (!v || *value != 4 || m->hwnd != v->wnd) return 2;
    if (m->message == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(m->hwnd, &ps);
      v->dc->Draw(hdc, nullptr, m->hwnd, 0, 0, nullptr);
      EndPaint(m->hwnd, &ps);
      *value = 0;
      return 1;
    }
    return 2;
  }

  // interface C over the selection library
  static void BChange(SelHandler *h, LPARAM c, FRAGMENT *f, int flag) {
    // The library hands back the LPARAM given in CCreate, which is the Bridge. The four callbacks
    // reorder their arguments into the site's form, interface pointer first, and skip a callback
    // the descriptor left null.
    auto *b = reinterpret_cast<Bridge *>(c);
    if (b->d.change) b->d.change(b->i, h, b->d.user, f, flag);
  }
  static int BQuery(SelHandler *h, LPARAM c, HWND w) {
    auto *b = reinterpret_cast<Bridge *>(c);
    return b->d.query ? b->d.query(b->i, h, b->d.user, w) : 0;
  }
  static void BFinish(SelHandler *h, LPARAM c) {
    auto *b = reinterpret_cast<Bridge *>(c);
    if (b->d.finish) b->d.finish(b->i, h, b->d.user);
  }
  // Ends the bridge's life. The delete has to follow the site's callback, which still reads the
  // interface and user value from it.
  static void BRelease(SelHandler *h, LPARAM c) {
    auto *b = reinterpret_cast<Bridge *>(c);
    if (b->d.release) b->d.release(b->i, h, b->d.user);
    delete b;
  }
  // The descriptor is copied into the bridge because the callbacks need it after this call has
  // returned. The library's descriptor names the B functions, with the bridge as their parameter.
  static SelHandler *CCreate(LVHOSTINTERFACE *i, const LVSITESELHANDLERDESC *d) {
    auto *b = new Bridge{*d, i};
    SelHandlerDesc sd{d->request, BChange, BQuery, BFinish, BRelease, reinterpret_cast<LPARAM>(b)};
    return SF_CreateSelHandler(g_view->data, &sd);
  }

  // interface E: one selection fragment, undo steps counted
  static INT_PTR EUpdate(LVHOSTINTERFACE *, HWND w) { return InvalidateRect(w, nullptr, FALSE); }
  static ZK_DRAWCONTEXT *EDrawContext(LVHOSTINTERFACE *, HWND w) {
    return g_view && w == g_view->wnd ? g_view->dc : nullptr;
  }
  static int *EPaint(LVHOSTINTERFACE *, HWND w, int) { return w == g_view->wnd ? g_view->paint : nullptr; }
  // The caller receives a reference of its own and has to delete it. Another window or a nonzero
  // flag yields null.
  static FRAGMENT *EGet(LVHOSTINTERFACE *, HWND w, int flag, int) {
    FRAGMENT *f = w == g_view->wnd && !flag ? g_view->sel : nullptr;
    if (f) ShareFragment(f);
    return f;
  }
  // Takes its own reference, so the caller keeps and must release the one it passed. Sharing the
  // new fragment before deleting the old one keeps it alive when both are the same fragment. Modes
  // other than 0 and 2 are ignored.
  static void ESet(LVHOSTINTERFACE *, HWND w, FRAGMENT *f, int mode) {
    if (w != g_view->wnd || (mode != 0 && mode != 2)) return;
    if (f) ShareFragment(f);
    if (g_view->sel) DeleteFragment(g_view->sel);
    g_view->sel = f;
    if (mode == 0) ++g_view->undoSteps;
  }
  // Clearing is a store of null, so with mode 0 it counts as an undo step even if nothing was
  // selected.
  static void EFree(LVHOSTINTERFACE *i, HWND w, int mode, int) { ESet(i, w, nullptr, mode); }
  static void EInvalidateRgn(LVHOSTINTERFACE *, HWND w, INT_PTR r) {
    InvalidateRgn(w, reinterpret_cast<HRGN>(r), FALSE);
  }
  static POINT EOrg(LVHOSTINTERFACE *, HWND) { return POINT{0, 0}; }
  // Passes the fragment through unchanged but with one more reference, so the result can be
  // released separately from the argument.
  static FRAGMENT *EProcess(LVHOSTINTERFACE *, HWND, FRAGMENT *f, int) {
    if (f) ShareFragment(f);
    return f;
  }

  // The order matters: the image and draw context come before the window, the window before the
  // tables' users, and the global selection last, when the interfaces it works through are in
  // place.
  View() {
    g_view = this;
    EXPECT_TRUE(host.Start());
    // a dark picture with a light block at x 20..59, y 20..49 (image rows counted upward)
    image = NewWA(16, W, H, nullptr);
    WAPIX *px = NewWAPIX(image, 1);
    for (int y = 0; y < H; ++y) {
      // Three equal bytes per pixel give a grey picture. The wide gap between 220 and 10 gives the
      // wand a block with clear borders, from which the tests expect the bound 20,20,40,30.
      BYTE *row = GetWAPIXRow(y, px);
      for (int x = 0; x < W; ++x) {
        bool block = x >= 20 && x < 60 && y >= 20 && y < 50;
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = block ? 220 : 10;
      }
    }
    delete px;
    host.SetImage(image);
    // The View's own reference, given back by the Release in the destructor.
    image->AddRef();
    host.doc.wa[2] = image;
    host.AddLayer(image, nullptr, POINT{0, 0});
    dc = WACreateDrawContext(image, &redraw);
    // The second rectangle has top and bottom swapped. Image rows count upward and window rows
    // downward, so image row 0 appears at window row 89.
    dc->SetXF(RECT{0, 0, W, H}, RECT{0, H, W, 0}, 0);
    WNDCLASSA wc{};
    // Without CS_DBLCLKS the window would get no double-click messages, and the polygon and smart
    // select tests end their shapes with one.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = Proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "GsToolsTestView";
    // The class outlives the window, so a later View finds it already registered; the result is
    // not checked for that reason.
    RegisterClassA(&wc);
    wnd = CreateWindowA("GsToolsTestView", "view", WS_POPUP | WS_VISIBLE, OX, OY, W, H, nullptr, nullptr, nullptr,
                        nullptr);
    redraw.wnd = wnd;
    host.imageWnd = wnd;
    // Replaces single slots of the host's interface E. Each index must match the slot's place in
    // the interface, because the casts remove any check of the signature.
    void **e = host.tables[LVIF_E];
    e[3] = reinterpret_cast<void *>(EUpdate), e[4] = reinterpret_cast<void *>(EDrawContext);
    e[5] = reinterpret_cast<void *>(EPaint), e[6] = reinterpret_cast<void *>(EGet);
    e[7] = reinterpret_cast<void *>(ESet), e[8] = reinterpret_cast<void *>(EFree);
    e[10] = reinterpret_cast<void *>(EInvalidateRgn), e[13] = reinterpret_cast<void *>(EOrg);
    e[14] = reinterpret_cast<void *>(EProcess);
    // Slot 0 needs CCreate to translate the descriptor. The other slots lead to the library's
    // functions directly, with the interface pointer dropped by Slot.
    void **c = host.tables[LVIF_C];
    c[0] = reinterpret_cast<void *>(CCreate);
    c[1] = Slot<SF_SetStatusBarSources>(), c[2] = Slot<SF_GetSelHandlerWnd>(), c[3] = Slot<SF_GetSelHandlerFrg>();
    c[4] = Slot<SF_SetSelHandlerWnd>(), c[5] = Slot<SF_SetSelHandlerFrg>(), c[6] = Slot<SF_GetFrgType>();
    c[7] = Slot<SF_GetFrgInversion>(), c[8] = Slot<SF_GetAspectMode>(), c[9] = Slot<SF_GetAspectValue>();
    c[10] = Slot<SF_GetTextFrgFont>(), c[11] = Slot<SF_GetTextFrgTextLength>(), c[12] = Slot<SF_GetTextFrgText>();
    c[13] = Slot<SF_GetLineFrgWidth>(), c[14] = Slot<SF_GetLineFrgStyle>(), c[15] = Slot<SF_GetLineFrgHV>();
    c[16] = Slot<SF_GetPolygonFrgFillMode>(), c[17] = Slot<SF_SetDefFrgType>(), c[18] = Slot<SF_SetDefFrgInversion>();
    c[19] = Slot<SF_SetAspect>(), c[20] = Slot<SF_SetDefTextFrgData>(), c[21] = Slot<SF_SetDefLineFrgData>();
    c[22] = Slot<SF_SetDefPolygonFrgData>(), c[23] = Slot<SF_BeginSelectFrg>(), c[24] = Slot<SF_EndSelectFrg>();
    c[25] = Slot<SF_DeleteSelHandler>(), c[26] = Slot<SF_InitAutoScroll>(), c[27] = Slot<SF_TerminateAutoScroll>();
    c[28] = Slot<SF_DNotMoveFrg>(), c[29] = Slot<SF_HideSelectionEdges>();
    LVHOOKDESC d{ViewHook, 0, 4 | 0x1000, nullptr};
    viewHook = LVSetLVHook(s, &d);
    // Has to exist before a handler is created, because CCreate passes it to the library.
    data = SF_AllocSfrgData(s);
    // Keyboard input goes to the focus window, and the tests press Shift, Ctrl, Alt and Esc.
    SetFocus(wnd);
    Pump();
    EXPECT_EQ(LVInitGlobalSelection(s), 1);
  }
  // Takes things down while what they depend on still exists: pending input first, then the tools,
  // the window, the handler data and the hook. g_view is cleared last, since window messages and
  // interface calls during the teardown still go through it.
  ~View() {
    LvDriverFlushInput();
    LVSetActiveSelection(s, "");
    LVSetSelectionMode(s, 0);
    LVRemoveGlobalSelection(s);
    SF_TerminateAutoScroll();
    // Null if a test has already destroyed the window itself.
    if (wnd) DestroyWindow(wnd);
    Pump();
    SF_FreeSfrgData(data);
    LVRemoveLVHook(s, viewHook);
    if (sel) DeleteFragment(sel);
    delete dc;
    image->Release();
    host.Stop();
    g_view = nullptr;
  }

  void Pump() {
    MSG m;
    // The count bounds the loop, so a window that keeps producing messages cannot hang the test.
    for (int guard = 0; guard < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
      int r = 0;
      if (host.site.priv && LVIsSomethingInterest(&host.site, &m, 1, &r)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  // the screen point of an image pixel
  static POINT Pixel(int x, int y) { return POINT{OX + x, OY + (H - 1 - y)}; }
  // a drag between two corners of a rectangle, from either end in turn (two presses at
  // one place in a short time would make a double click)
  void Drag(POINT a, POINT b) {
    // Counts on across tests and Views, so which end a drag starts from depends on the drags
    // before it. Expectations have to hold for both directions.
    static int turn = 0;
    if (turn++ & 1) std::swap(a, b);
    LvDriverDrag(a.x, a.y, b.x, b.y, 4);
    Pump();
  }
  void Click(POINT p) {
    LvDriverClick(p.x, p.y);
    Pump();
  }
  // holds the keys of the modifier bits (Shift 1, Ctrl 2, Alt 4) while f runs
  template <class F>
  void WithKeys(int bits, F f) {
    // Entry k belongs to bit 1 << k. The keys go down before f and come up after it in reverse
    // order, and the Pump calls let the window see each change before the next input.
    const UINT vk[3] = {VK_SHIFT, VK_CONTROL, VK_MENU};
    for (int k = 0; k < 3; ++k)
      if (bits & (1 << k)) LvDriverKey(vk[k], TRUE);
    Pump();
    f();
    for (int k = 2; k >= 0; --k)
      if (bits & (1 << k)) LvDriverKey(vk[k], FALSE);
    Pump();
  }
  // Sets up a selection as if from outside the tools: mode 2 counts no undo step. The caller's
  // reference is used up here, as ESet has taken its own. The update call then tells the tools of
  // the change; null clears the selection.
  void Select(FRAGMENT *f) {
    ESet(nullptr, wnd, f, 2);
    if (f) DeleteFragment(f);
    LVUpdateGSelection(s);
  }
  bool In(int x, int y) const {
    POINT p{x, y};
    return sel && PointInFragment(sel, &p) == 1;
  }
};

// Gives -1 in all four fields when there is no fragment, which cannot be mistaken for a real
// bound.
LVRECT Bound(FRAGMENT *f) {
  LVRECT r{-1, -1, -1, -1};
  if (f) GetFragmentBoundRect(f, &r);
  return r;
}

std::string Str(const LVRECT &r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

// Inside a, inside b, inside both, inside neither: which of the four the stored selection holds.
std::string Regions(View &v) {
  // a = 10..49 x 10..39, b = 30..79 x 25..64 (image pixels)
  const POINT probes[4] = {{15, 15}, {70, 55}, {40, 30}, {100, 80}};
  std::string r;
  for (const POINT &p : probes) r += v.In(p.x, p.y) ? '1' : '0';
  return r;
}

TEST(GSTools, CombineModesJoinTheNewRectangle) {
  // selection a, a new rectangle b drawn by a drag, joined by the mode or the keys held
  struct Case {
    // A digit is 1 where the result holds the probe. Mode 3 keeps the old rectangle less the new
    // one, "1000"; mode 5 keeps the new one less the old, "0100".
    int mode, keys;
    const char *want;  // a-only, b-only, both, neither
  } cases[] = {
      {2, 0, "1110"}, {3, 0, "1000"}, {4, 0, "0010"}, {5, 0, "0100"}, {6, 0, "1100"},
      {5, 1, "0100"},  // a mode wins over keys
      {0, 1, "1110"}, {0, 2, "1000"}, {0, 4, "0010"}, {0, 6, "0100"}, {0, 3, "1100"},
      {1, 3, "1100"},  // "New" with keys combines too
  };
  for (const Case &c : cases) {
    View v;
    ASSERT_EQ(LVSetActiveSelection(v.s, "Area_Rect"), 1);
    LVSetSelectionMode(v.s, c.mode);
    LVRECT a{10, 10, 40, 30};
    v.Select(CreateRectFrg(&a, 0));
    // Counts from here, so that just the steps of the drawing are checked.
    v.undoSteps = 0;
    // The drag spans 80 - 30 = 50 columns and 64 - 24 = 40 rows. The far column 80 and the lowest
    // row 24 are left out, which gives b = 30..79 x 25..64.
    v.WithKeys(c.keys, [&] { v.Drag(View::Pixel(30, 64), View::Pixel(80, 24)); });
    EXPECT_EQ(Regions(v), c.want) << "mode " << c.mode << " keys " << c.keys;
    EXPECT_EQ(v.undoSteps, 1) << "mode " << c.mode << " keys " << c.keys;
    EXPECT_EQ(GetFragmentType(v.sel), FRGT_COMBINED);
  }
}

TEST(GSTools, NewSelectionByEachTool) {
  // One View serves all the cases, so each tool has to replace the shape left by the tool before
  // it, the first one the small rectangle.
  View v;
  LVSetSelectionMode(v.s, 1);
  LVRECT old{0, 0, 5, 5};
  v.Select(CreateRectFrg(&old, 0));
  struct Case {
    const char *tool;
    int type;
    const char *bound;
    int steps;  // the drop and a drawn shape are one undo step; the wand stores its own
  } cases[] = {
      {"Area_Rect", FRGT_RECT, "30,25,50,40", 1},
      {"Area_Ellipse", FRGT_ELLIPSE, "30,25,50,40", 1},
      {"Area_Wand", FRGT_MASK, "20,20,40,30", 2},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(LVSetActiveSelection(v.s, c.tool), 1);
    v.undoSteps = 0;
    // The click lands in the light block, so the mask's bound is that of the block and not of a
    // drag.
    if (!strcmp(c.tool, "Area_Wand")) v.Click(View::Pixel(40, 30));
    else v.Drag(View::Pixel(30, 64), View::Pixel(80, 24));
    ASSERT_TRUE(v.sel) << c.tool;
    EXPECT_EQ(GetFragmentType(v.sel), c.type) << c.tool;
    EXPECT_EQ(Str(Bound(v.sel)), c.bound) << c.tool;
    EXPECT_EQ(v.undoSteps, c.steps) << c.tool;
  }
}

// How each tool draws a shape over the image's pixels 60..90 x 50..75 (the wand over the
// light block 20..59 x 20..49).
void DrawShape(View &v, const char *tool) {
  auto px = View::Pixel;
  std::string t = tool;
  if (t == "Area_Wand") {
    v.Click(px(40, 30));
  } else if (t == "Area_Poly" || t == "Area_SmartS") {
    // Three single clicks set corners, and the double click sets the fourth and closes the
    // outline. Pumping after each click lets the tool handle it before the pointer moves on.
    for (POINT p : {px(60, 50), px(90, 50), px(90, 75)}) {
      LvDriverMouseMove(p.x, p.y);
      LvDriverClick(p.x, p.y);
      v.Pump();
    }
    POINT last = px(60, 75);
    LvDriverMouseMove(last.x, last.y);
    LvDriverDoubleClick(last.x, last.y);
    v.Pump();
  } else if (t == "Area_Pen") {
    v.Drag(px(62, 60), px(88, 60));
  } else {
    v.Drag(px(60, 75), px(90, 50));
  }
}

TEST(GSTools, EveryDrawingToolCombines) {
  struct Case {
    const char *tool;
    // Must lie in the shape DrawShape makes. The line runs from (60, 75) to (90, 50) with its
    // middle at (75, 62.5), so (75, 62) is on it; the wand's pixel is in the light block.
    POINT inside;  // a pixel of the new shape
  } cases[] = {
      {"Area_Rect", {75, 62}}, {"Area_Ellipse", {75, 62}}, {"Area_Line", {75, 62}}, {"Area_Poly", {75, 62}},
      {"Area_Pen", {75, 60}},  {"Area_SmartS", {75, 62}},  {"Area_Wand", {25, 45}},
  };
  GSPenStyle pen{};
  pen.size = 8;
  GSLineStyle line{0, 0, 0, 9};
  for (const Case &c : cases) {
    View v;
    ASSERT_EQ(LVSetGSStyleData(v.s, 0, &pen), 1);
    ASSERT_EQ(LVSetGSStyleData(v.s, 1, &line), 1);
    ASSERT_EQ(LVSetActiveSelection(v.s, c.tool), 1);
    LVSetSelectionMode(v.s, 2);
    // Covers 5..14 in both directions, clear of every shape drawn, so pixel (8, 8) can come from
    // the old selection alone.
    LVRECT a{5, 5, 10, 10};
    v.Select(CreateRectFrg(&a, 0));
    v.undoSteps = 0;
    DrawShape(v, c.tool);
    ASSERT_TRUE(v.sel) << c.tool;
    EXPECT_EQ(GetFragmentType(v.sel), FRGT_COMBINED) << c.tool;
    EXPECT_TRUE(v.In(8, 8)) << c.tool << ": the old selection stays";
    EXPECT_TRUE(v.In(c.inside.x, c.inside.y)) << c.tool;
    EXPECT_FALSE(v.In(100, 85)) << c.tool;
    EXPECT_EQ(v.undoSteps, 1) << c.tool;
    // A tool that kept the mouse capture after its shape was done would swallow the clicks meant
    // for others.
    EXPECT_EQ(GetCapture(), nullptr) << c.tool;
  }
}

TEST(GSTools, TextAreaJoinsThroughTheSecondHandler) {
  View v;
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_Text"), 1);
  LVSetSelectionMode(v.s, 2);
  LVRECT a{5, 5, 10, 10};
  v.Select(CreateRectFrg(&a, 0));
  v.undoSteps = 0;
  {
    // The script must exist before the click, because the click opens the dialog and Pump does not
    // return until the dialog has closed.
    dlgscript::Script user({dlgscript::Type(1600, "WWW"), dlgscript::Ok()});
    v.Click(View::Pixel(40, 40));
    EXPECT_EQ(user.Overruns(), 0);
  }
  ASSERT_TRUE(v.sel);
  EXPECT_EQ(GetFragmentType(v.sel), FRGT_COMBINED);
  EXPECT_TRUE(v.In(8, 8));
  FRGITEM item{};
  ASSERT_EQ(GetComplexFrgItemNum(v.sel), 2);
  // Item 0 is the old rectangle and item 1 the part joined to it, whose table field holds the
  // combine code.
  ASSERT_EQ(GetComplexFrgItem(v.sel, 1, &item), 1);
  EXPECT_EQ(GetFragmentType(item.item), FRGT_TEXT);
  EXPECT_EQ(item.table, FRGC_ADD);
  EXPECT_EQ(v.undoSteps, 1);
}

TEST(GSTools, NewPolygonInModeNew) {
  View v;
  LVSetSelectionMode(v.s, 1);
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_Poly"), 1);
  LVRECT a{5, 5, 10, 10};
  v.Select(CreateRectFrg(&a, 0));
  v.undoSteps = 0;
  // The same clicks as in the combining test; in mode 1 without keys the result is the bare
  // polygon and not a combined fragment.
  DrawShape(v, "Area_Poly");
  ASSERT_TRUE(v.sel);
  EXPECT_EQ(GetFragmentType(v.sel), FRGT_POLYGON);
  EXPECT_TRUE(v.In(75, 62));
  EXPECT_FALSE(v.In(8, 8)) << "the old selection was dropped";
  EXPECT_EQ(v.undoSteps, 1) << "one step for the drop and the polygon";
}

// In mode "New" a polygon begun with Shift (add) or Ctrl (subtract) held on its first click
// only goes on combining to its last point: the clicks after it without keys add its points,
// they do not drop the selection for a new one.
TEST(GSTools, APolygonBegunWithAKeyHeldCombinesToItsEnd) {
  for (int keys : {1, 2}) {
    SCOPED_TRACE(keys == 1 ? "Shift" : "Ctrl");
    View v;
    LVSetSelectionMode(v.s, 1);
    ASSERT_EQ(LVSetActiveSelection(v.s, "Area_Poly"), 1);
    LVRECT a{50, 40, 60, 50};  // 50..109 x 40..89: the polygon's corner 60..90 x 50..75 lies in it
    v.Select(CreateRectFrg(&a, 0));
    v.undoSteps = 0;
    auto px = View::Pixel;
    POINT first = px(60, 50);
    LvDriverMouseMove(first.x, first.y);
    // The Pump inside makes the window handle the click while the key is still down. The key is up
    // again before the second corner.
    v.WithKeys(keys, [&] {
      LvDriverClick(first.x, first.y);
      v.Pump();
    });
    for (POINT p : {px(90, 50), px(90, 75)}) {
      LvDriverMouseMove(p.x, p.y);
      LvDriverClick(p.x, p.y);
      v.Pump();
    }
    POINT last = px(60, 75);
    LvDriverMouseMove(last.x, last.y);
    LvDriverDoubleClick(last.x, last.y);
    v.Pump();
    ASSERT_TRUE(v.sel);
    EXPECT_EQ(GetFragmentType(v.sel), FRGT_COMBINED);
    EXPECT_TRUE(v.In(100, 85)) << "the rectangle outside the polygon stays";
    // Pixel (80, 55) lies in both the rectangle and the polygon, so adding keeps it and
    // subtracting removes it.
    EXPECT_EQ(v.In(80, 55), keys == 1) << "the polygon is added, or cut out";
    EXPECT_EQ(v.undoSteps, 1);
  }
}

TEST(GSTools, DeleteInvertAndMoving) {
  View v;
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_Rect"), 1);
  LVRECT a{10, 10, 40, 30};
  v.Select(CreateRectFrg(&a, 0));
  // Inverting also sets entry 1 of the view's paint values, and pixel (20, 20) inside the
  // rectangle is then no longer selected.
  ASSERT_EQ(LVInvertSelection(v.s, 1), 1);
  EXPECT_EQ(IsFrgInverted(v.sel), 1);
  EXPECT_EQ(v.paint[1], 1);
  EXPECT_FALSE(v.In(20, 20));
  v.undoSteps = 0;
  ASSERT_EQ(LVDeleteGlobalSelection(v.s), 1);
  EXPECT_EQ(v.sel, nullptr);
  EXPECT_EQ(v.undoSteps, 1);

  // with moving enabled every click goes on to the handler: no tool draws
  EXPECT_EQ(LVEnableMovingSelection(v.s, 1), 0);
  EXPECT_EQ(LVGetMovingSelectionFlag(v.s), 1);
  LVSetSelectionMode(v.s, 1);
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_Wand"), 1);
  v.Click(View::Pixel(40, 30));
  EXPECT_EQ(v.sel, nullptr);
  EXPECT_EQ(LVEnableMovingSelection(v.s, 0), 1);
  // Another place than the click before, so that the two do not make a double click. It is still
  // in the light block, so the wand finds an area.
  v.Click(View::Pixel(50, 40));
  EXPECT_NE(v.sel, nullptr);
}

// Hidden edges come back with the next shape stored, the switch with them: a rectangle drawn,
// then the selection moved with moving enabled, each with the edges hidden before.
TEST(GSTools, AStoredShapeShowsItsEdgesAndClearsTheSwitch) {
  View v;
  LVSetSelectionMode(v.s, 1);
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_Rect"), 1);
  LVHideGSEdges(v.s, 1);
  v.Drag(View::Pixel(30, 64), View::Pixel(80, 24));
  ASSERT_TRUE(v.sel);
  EXPECT_EQ(LVIsGSEdgesHided(v.s), 0) << "a rectangle drawn";

  LVHideGSEdges(v.s, 1);
  // With no tool active the drag goes to the handler, which moves the selection while moving is
  // enabled.
  ASSERT_EQ(LVSetActiveSelection(v.s, ""), 1);
  LVEnableMovingSelection(v.s, 1);
  const std::string before = Str(Bound(v.sel));
  // Starts at (50, 40), inside the rectangle 30..79 x 25..64, which is needed to take hold of it.
  LvDriverDrag(View::Pixel(50, 40).x, View::Pixel(50, 40).y, View::Pixel(60, 40).x, View::Pixel(60, 40).y, 4);
  v.Pump();
  ASSERT_TRUE(v.sel);
  EXPECT_NE(Str(Bound(v.sel)), before) << "the selection was not moved";
  EXPECT_EQ(LVIsGSEdgesHided(v.s), 0) << "the selection moved";
  LVEnableMovingSelection(v.s, 0);
}

TEST(GSTools, ZeroSizedRectangleCommitsNothing) {
  View v;
  LVSetSelectionMode(v.s, 1);
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_Rect"), 1);
  // Both ends have y 40, so the rectangle has a width of 40 but no height.
  v.Drag(View::Pixel(30, 40), View::Pixel(70, 40));
  EXPECT_EQ(v.sel, nullptr);
}

TEST(GSTools, PlainClickInModeZeroGoesToTheHandler) {
  View v;
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_Rect"), 1);
  LVRECT a{10, 10, 40, 30};
  v.Select(CreateRectFrg(&a, 0));
  v.undoSteps = 0;
  // One end lies in the selection and the other outside it, and neither direction may draw or move
  // anything.
  v.Drag(View::Pixel(20, 20), View::Pixel(60, 50));
  EXPECT_EQ(v.undoSteps, 0) << "no combination without keys; the handler does not move the selection";
  EXPECT_EQ(Str(Bound(v.sel)), "10,10,40,30");
}

TEST(GSTools, WholeImageIsOneStepAndLeavesNoTool) {
  View v;
  v.undoSteps = 0;
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_Whole"), 1);
  ASSERT_TRUE(v.sel);
  // The whole image is stored as an empty fragment that is inverted, so it needs no size.
  EXPECT_EQ(GetFragmentType(v.sel), FRGT_EMPTY);
  EXPECT_EQ(IsFrgInverted(v.sel), 1);
  EXPECT_EQ(v.undoSteps, 1);
  EXPECT_EQ(v.paint[0], 3);
  // Filled beforehand, so the empty string below shows that the call wrote it.
  char name[20] = "x";
  LVGetActiveSelection(v.s, name, sizeof name);
  EXPECT_STREQ(name, "");
}

TEST(GSTools, PenStrokeIsOneStep) {
  View v;
  GSPenStyle pen{};
  pen.shape = 0;
  pen.size = 6;
  ASSERT_EQ(LVSetGSStyleData(v.s, 0, &pen), 1);
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_Pen"), 1);
  v.undoSteps = 0;
  v.Drag(View::Pixel(20, 30), View::Pixel(60, 30));
  ASSERT_TRUE(v.sel);
  EXPECT_EQ(v.undoSteps, 1);
  // The stroke runs along row 30 from x 20 to 60 with a pen of size 6. Its ends and middle are
  // selected, while points 10 pixels above it or past its end are not.
  for (int x : {20, 40, 60}) EXPECT_TRUE(v.In(x, 30)) << x;
  EXPECT_FALSE(v.In(40, 40));
  EXPECT_FALSE(v.In(70, 30));
}

TEST(GSTools, CursorFollowsToolModeAndKeys) {
  // The cursor's name is the tool's prefix plus the combination's suffix. The suffix needs a
  // selection to combine with, a mode wins over keys, and all three keys together count as Shift
  // with Ctrl.
  struct Case {
    const char *tool;
    int mode, keys;
    bool selection;
    const char *cursor;
  } cases[] = {
      {"Area_Rect", 0, 0, false, "RECT"},       {"Area_Rect", 2, 0, true, "RECT_ADD"},
      {"Area_Ellipse", 5, 1, true, "ELPS_RSUB"}, {"Area_Wand", 0, 3, true, "WAND_XOR"},
      {"Area_Wand", 0, 3, false, "WAND"},        {"Area_SmartS", 4, 0, true, "SS_CLIP"},
      {"Area_Poly", 0, 7, true, "POLY_XOR"},     {"Area_Pen", 0, 2, true, "PEN_SUB"},
  };
  // The expected cursors are resources of this library, so they are loaded through its module
  // handle.
  HMODULE lib = GetModuleHandleA("libhostapi.so");
  for (const Case &c : cases) {
    View v;
    ASSERT_EQ(LVSetActiveSelection(v.s, c.tool), 1);
    LVSetSelectionMode(v.s, c.mode);
    if (c.selection) {
      LVRECT a{10, 10, 40, 30};
      v.Select(CreateRectFrg(&a, 0));
    }
    POINT p = View::Pixel(20, 20);
    LvDriverMouseMove(p.x, p.y);
    v.Pump();
    // Clears the cursor so that one left from before cannot pass the check. SetCursor returns the
    // previous cursor, which is how the result is read further down.
    SetCursor(nullptr);
    v.WithKeys(c.keys, [&] {
      SendMessageA(v.wnd, WM_SETCURSOR, WPARAM(v.wnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    });
    HCURSOR want = LoadCursorA(lib, c.cursor);
    ASSERT_TRUE(want) << c.cursor;
    EXPECT_EQ(SetCursor(nullptr), want) << c.tool << " mode " << c.mode << " keys " << c.keys;
  }
}

TEST(GSTools, SmartSelectOutlineBecomesAPolygon) {
  View v;
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_SmartS"), 1);
  const POINT corners[4] = {View::Pixel(20, 20), View::Pixel(60, 20), View::Pixel(60, 50), View::Pixel(20, 50)};
  v.Click(corners[0]);
  for (int k = 1; k < 4; ++k) {
    // Passes one screen pixel beside the middle of the edge, so the pointer does not follow the
    // block's border exactly.
    LvDriverMouseMove((corners[k - 1].x + corners[k].x) / 2, (corners[k - 1].y + corners[k].y) / 2 + 1);
    LvDriverMouseMove(corners[k].x, corners[k].y);
    // The last corner gets no single click, as the double click below sets it and ends the
    // tracking.
    if (k < 3) LvDriverClick(corners[k].x, corners[k].y);
    v.Pump();
  }
  EXPECT_EQ(v.sel, nullptr) << "nothing is stored while tracking";
  LvDriverDoubleClick(corners[3].x, corners[3].y);
  v.Pump();
  ASSERT_TRUE(v.sel);
  EXPECT_EQ(GetFragmentType(v.sel), FRGT_POLYGON);
  EXPECT_TRUE(v.In(40, 35));
  EXPECT_FALSE(v.In(70, 35));
  EXPECT_FALSE(v.In(40, 60));
  EXPECT_EQ(GetCapture(), nullptr) << "tracking ended";

  // Esc right after the first click selects nothing
  LVSetSelectionMode(v.s, 1);
  v.Select(nullptr);
  v.Click(View::Pixel(90, 70));
  // The capture shows that the first click began tracking; otherwise the checks after Esc would
  // prove nothing.
  EXPECT_EQ(GetCapture(), v.wnd);
  LvDriverKeyPress(VK_ESCAPE);
  v.Pump();
  EXPECT_EQ(v.sel, nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
}

// interface B's style manager, recorded
std::vector<std::string> g_styleLog;
// Set by BOpen and read by BIsOpen, so the tools see the manager as open from the first tuner call
// on.
int g_managerOpen = 0;
int BBind(LVHOSTINTERFACE *, int kind, HWND, const void *, DWORD) {
  g_styleLog.push_back("bind " + std::to_string(kind));
  return 1;
}
int BOpen(LVHOSTINTERFACE *) { return g_managerOpen = 1; }
int BIsOpen(LVHOSTINTERFACE *) { return g_managerOpen; }
int BShow(LVHOSTINTERFACE *, int page) {
  g_styleLog.push_back("show " + std::to_string(page));
  return 1;
}
HWND BMaster(LVHOSTINTERFACE *, int) { return g_view ? g_view->host.mainWnd : nullptr; }
int BOwner(LVHOSTINTERFACE *, int kind, int restricted) {
  g_styleLog.push_back("owner " + std::to_string(kind) + " " + std::to_string(restricted));
  return 1;
}

TEST(GSTools, TunerPagesAndStyleManagerMessages) {
  View v;
  void **b = v.host.tables[LVIF_B];
  b[5] = reinterpret_cast<void *>(BBind), b[16] = reinterpret_cast<void *>(BOpen);
  b[17] = reinterpret_cast<void *>(BIsOpen), b[19] = reinterpret_cast<void *>(BShow);
  b[21] = reinterpret_cast<void *>(BMaster), b[22] = reinterpret_cast<void *>(BOwner);
  g_managerOpen = 0;
  // The page is the tool's style kind as in LVSetGSStyleData: 0 pen, 1 line, 2 edge, 3 wand, 4 art
  // text. Area_Rect and a null name both lead to the edge page.
  struct {
    const char *name;
    const char *page;
  } pages[] = {{"Area_Line", "show 1"}, {"Area_Wand", "show 3"}, {"Area_Pen", "show 0"},
               {"Area_NewText", "show 4"}, {"Area_SmartS", "show 5"}, {"Area_Rect", "show 2"}, {nullptr, "show 2"}};
  for (auto &p : pages) {
    g_styleLog.clear();
    ASSERT_EQ(LVOpenGSelectionTunerDlg(v.s, p.name), 1);
    // Each opening binds all six style kinds before it shows the page, and the comparison fixes
    // that order.
    EXPECT_EQ(g_styleLog, (std::vector<std::string>{"bind 0", "bind 1", "bind 2", "bind 3", "bind 4", "bind 5", p.page}));
  }
  EXPECT_EQ(LVIsGSelectionTunerDlgOpen(v.s), 1);
  // a new tool refreshes the open tuner on its page
  g_styleLog.clear();
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_Wand"), 1);
  EXPECT_EQ(g_styleLog.back(), "show 3");

  // the style manager's messages to the main window
  auto send = [&](UINT m, WPARAM wp, LPARAM lp) {
    MSG msg{v.host.mainWnd, m, wp, lp, 0, {0, 0}};
    int r = 0;
    LVIsSomethingInterest(v.s, &msg, 2, &r);
  };
  WandStyle wand{0, 77, 1, 8};
  // The wParam is the style kind and the lParam points to the new data, which must then read back
  // byte for byte.
  send(0x5D7, 3, reinterpret_cast<LPARAM>(&wand));
  WandStyle back{};
  ASSERT_EQ(LVGetGSStyleData(v.s, 3, &back), 1);
  EXPECT_EQ(memcmp(&back, &wand, sizeof wand), 0);
  g_styleLog.clear();
  // The log is compared after both messages, so their order counts too. Kinds 0 to 3 are bound
  // again here, not all six.
  send(0x5DA, 1, 0);
  send(0x5DB, 1, 0);
  EXPECT_EQ(g_styleLog,
            (std::vector<std::string>{"owner 0 0", "owner 0 1", "bind 0", "bind 1", "bind 2", "bind 3"}));
}

TEST(GSTools, SmoothEdgeRelativeToTheSelection) {
  View v;
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_Rect"), 1);
  GSEdgeStyle e{};
  // flagB without flagA makes the width a share of the selection's own size, here 50 percent from
  // row 1.
  e.flagB = 1;
  e.row = 1;
  e.percentShape[1] = 50;
  ASSERT_EQ(LVSetGSStyleData(v.s, 2, &e), 1);
  LOGFONTA lf{};
  lf.lfHeight = -24;
  strcpy(lf.lfFaceName, "Sans");
  // the text's font measured independently: its average character width on the display
  HFONT font = CreateFontIndirectA(&lf);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  LVRECT r{10, 10, 40, 21};
  struct {
    FRAGMENT *f;
    int width;
  } cases[] = {
      {nullptr, 0},
      {CreateRectFrg(&r, 0), (40 + 21) * 50 / 200},
      {CreateLineFrg(0, 0, 30, 30, 9, 0, 0), 9 * 50 / 100},
      {CreateTextFrg(5, 40, &lf, "Edge", 0), 50 * tm.tmAveCharWidth / 100},
  };
  for (auto &c : cases) {
    v.Select(c.f);
    int width = -1, mode = -1;
    ASSERT_EQ(LVGetGSSmoothEdge(v.s, &width, &mode), 1);
    EXPECT_EQ(width, c.width) << GetFragmentType(v.sel);
    EXPECT_EQ(mode, 0);
  }
  // At a character width of 1 the expected text width would round down to 0, the same as with no
  // selection.
  EXPECT_GT(tm.tmAveCharWidth, 1);
}

TEST(GSTools, WindowClosedWhileTracking) {
  View v;
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_SmartS"), 1);
  v.Click(View::Pixel(30, 30));
  ASSERT_EQ(GetCapture(), v.wnd);
  DestroyWindow(v.wnd);
  // Keeps the destructor from destroying the window a second time.
  v.wnd = nullptr;
  v.Pump();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(v.sel, nullptr);
  LvDriverKeyPress(VK_ESCAPE);  // nothing is tracking any more
  v.Pump();
}

TEST(GSTools, ArtTextFromTheFontDialog) {
  View v;
  LVSetSelectionMode(v.s, 1);
  int kind = 0;  // the plain text
  ASSERT_EQ(LVSetGSStyleData(v.s, 4, &kind), 1);
  ASSERT_EQ(LVSetActiveSelection(v.s, "Area_NewText"), 1);
  {
    dlgscript::Script user({dlgscript::Type(1600, "I"), dlgscript::Ok()});
    v.Click(View::Pixel(30, 60));
    EXPECT_EQ(user.Overruns(), 0);
  }
  ASSERT_TRUE(v.sel);
  EXPECT_EQ(GetFragmentType(v.sel), FRGT_MASK);
  LVRECT b = Bound(v.sel);
  EXPECT_GT(b.width, 0);
  // The text begins near the clicked column 30, with a little room for the letter's left margin.
  EXPECT_LE(b.x, 32) << Str(b);
  // cancelled, or OK with an empty text: the selection stays
  FRAGMENT *kept = v.sel;
  // In mode "New" a finished shape replaces the selection, so the unchanged pointer shows that
  // nothing is dropped before the dialog has delivered a text.
  for (auto last : {dlgscript::Cancel(), dlgscript::Ok()}) {
    dlgscript::Script user({dlgscript::Type(1600, ""), last});
    v.Click(View::Pixel(80, 20));
    EXPECT_EQ(user.Overruns(), 0);
    EXPECT_EQ(v.sel, kept);
  }
}

TEST(GSTools, ArtTextDialogKeepsTheWholeText) {
  View v;
  const std::string typed(200, 'w');
  char text[256] = "start";
  LOGFONTA font{};
  font.lfHeight = -16;
  strcpy(font.lfFaceName, "Sans");
  std::string shown;
  // The steps run in order: the look comes first, because typing replaces the text the dialog was
  // opened with.
  dlgscript::Script user({dlgscript::Look([&](HWND d) { shown = dlgscript::Text(d, 1600); }),
                          dlgscript::Type(1600, typed), dlgscript::Ok()});
  ASSERT_NE(LVArtTextFontDialog(v.s, text, sizeof text, &font), 0);
  EXPECT_EQ(shown, "start");
  EXPECT_EQ(std::string(text), typed) << "not cut to 128 characters";
  // Room for seven characters and the terminator, against the 200 typed.
  char small[8] = "";
  dlgscript::Script again({dlgscript::Type(1600, typed), dlgscript::Ok()});
  ASSERT_NE(LVArtTextFontDialog(v.s, small, sizeof small, &font), 0);
  EXPECT_STREQ(small, "wwwwwww") << "cut to the buffer, terminated";
}

}  // namespace
#endif
