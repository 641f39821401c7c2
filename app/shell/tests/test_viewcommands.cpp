// The View menu's commands sent to the main frame reach the active image view (main frame,
// active child frame, view), and their item states follow that view: zoom, grid, guides,
// rulers and slices, narrowed while a free transform runs; their keys pressed in the view.
#include <lvex40doc.h>
#include <lvex40view.h>
#include <dialogscript.h>
#include <dlgscript.h>

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

#include "docopen.h"
#include "frame.h"
#include "layerswiring.h"
#include "shelltest.h"

namespace {

using ZkWA2000::WA;

// the keys of "=+", "-_", ";:" and "'\""
constexpr UINT kVcPlusKey = 0xBB, kVcMinusKey = 0xBD, kVcSemicolonKey = 0xBA, kVcQuoteKey = 0xDE;

// a new 24-bit image window of w x h holding a gradient; its document
void *VcNewImage(const char *name, int w, int h) {
  WA *wa = new WA(16, w, h, nullptr, true);
  {
    WAPIX px(wa, 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px.SetPixel(x, y, BYTE(x * 5), BYTE(y * 7), 90);
  }
  void *doc = App().CreateNewImage(name, 0, wa, 0, 1);
  wa->Release();
  return doc;
}

// what the route answers for an item: enabled, checked (-1 untouched) and a new text
struct VcState : CCmdUI {
  int enabled = -1, checked = -1;
  std::string text;
  void Enable(BOOL on) override {
    enabled = on ? 1 : 0;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int c) override { checked = c; }
  void SetText(LPCSTR t) override { text = t ? t : ""; }
};

VcState VcAsk(CMainFrame *m, UINT id) {
  VcState s;
  s.m_nID = id;
  s.DoUpdate(m, TRUE);
  return s;
}

// The frame's View menu as it is about to drop down: the item's text and state.
struct VcItem {
  std::string text;
  UINT state = UINT(-1);
};
VcItem VcMenuItem(CMainFrame *m, UINT id) {
  VcItem out;
  HMENU bar = ::GetMenu(m->m_hWnd);
  HMENU view = nullptr;
  int index = -1;
  for (int i = 0; bar && i < ::GetMenuItemCount(bar); ++i) {
    char t[64] = "";
    ::GetMenuStringA(bar, UINT(i), t, sizeof t, MF_BYPOSITION);
    if (std::string(t) == "&View") view = ::GetSubMenu(bar, i), index = i;
  }
  if (!view) return out;
  m->SendMessage(WM_INITMENUPOPUP, WPARAM(view), MAKELPARAM(index, FALSE));
  char t[128] = "";
  ::GetMenuStringA(view, id, t, sizeof t, MF_BYCOMMAND);
  out.text = t;
  out.state = ::GetMenuState(view, id, MF_BYCOMMAND);
  return out;
}

// the image window in front, as a click on it makes it
CLvex40View *VcFront(CMainFrame *m, void *doc) {
  CLvex40View *v = docwin::View(doc);
  if (!v) return nullptr;
  ::SendMessageA(m->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(::GetParent(v->m_hWnd)), 0);
  ShellTest::Pump();
  ::SetFocus(v->m_hWnd);
  return v;
}

}  // namespace

TEST(ViewCommands, CommandsToTheMainFrameReachTheActiveViewAndItsStatesFollowIt) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  void *first = VcNewImage("route-a", 40, 30);
  void *second = VcNewImage("route-b", 24, 20);
  ASSERT_TRUE(first && second);
  CLvex40View *va = VcFront(m, first);
  ASSERT_TRUE(va);
  ASSERT_EQ(App().m_activeImage, va->m_hWnd);
  va->ZoomToPercent(100);
  // zoom: in, out, a fixed ratio and back to the original size, each through the frame
  struct Step {
    UINT command;
    double percent;
  } const zooms[] = {{ID_VIEW_ZOOMIN, lvzoom::NextStep(100, true)}, {ID_VIEW_ZOOMOUT, 100},
                     {32987, 200},  // 2:1
                     {ID_VIEW_ORIGINAL, 100}, {32985, 50}, {ID_VIEW_ORIGINAL2, 100}};
  for (const Step &s : zooms) {
    m->SendMessage(WM_COMMAND, s.command, 0);
    EXPECT_EQ(va->Percent(), s.percent) << s.command;
  }
  // the states at 100 %: original size greyed and checked; zoom in and out open; 1:1 checked
  VcState original = VcAsk(m, ID_VIEW_ORIGINAL);
  EXPECT_EQ(original.enabled, 0);
  EXPECT_EQ(original.checked, 1);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ORIGINAL2).enabled, 0);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ZOOMIN).enabled, 1);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ZOOMOUT).enabled, 1);
  EXPECT_EQ(VcAsk(m, 32986).checked, 1);
  EXPECT_EQ(VcAsk(m, 32987).checked, 0);
  // at the ends of the ladder zoom in (and out) is greyed and does nothing through the frame
  m->SendMessage(WM_COMMAND, 32992, 0);  // 32:1
  EXPECT_EQ(va->Percent(), 3200.0);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ZOOMIN).enabled, 0);
  EXPECT_TRUE(VcMenuItem(m, ID_VIEW_ZOOMIN).state & MF_GRAYED);
  EXPECT_EQ(VcAsk(m, 32992).checked, 1);
  m->SendMessage(WM_COMMAND, ID_VIEW_ZOOMIN, 0);
  EXPECT_EQ(va->Percent(), 3200.0);
  va->ZoomToPercent(1);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ZOOMOUT).enabled, 0);
  m->SendMessage(WM_COMMAND, ID_VIEW_ZOOMOUT, 0);
  EXPECT_EQ(va->Percent(), 1.0);
  m->SendMessage(WM_COMMAND, 32987, 0);
  ASSERT_EQ(va->Percent(), 200.0);

  // grid and guides: the texts follow the switches, snapping and locking need them shown
  if (va->m_showGrid) m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGRID, 0);
  if (va->m_showGuides) m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGUIDES, 0);
  if (va->m_snapGrid) va->m_snapGrid = 0;
  EXPECT_EQ(VcMenuItem(m, ID_VIEW_SHOWGRID).text, "&Show Grid");
  EXPECT_EQ(VcAsk(m, ID_VIEW_SNAPGRID).enabled, 0);
  EXPECT_EQ(VcMenuItem(m, ID_VIEW_SHOWGUIDES).text, "Show Guides");
  EXPECT_TRUE(VcMenuItem(m, ID_VIEW_LOCKGUIDES).state & MF_GRAYED);
  for (UINT id : {ID_VIEW_SNAPGUIDES, ID_VIEW_LOCKGUIDES, ID_VIEW_CLEARGUIDES}) EXPECT_EQ(VcAsk(m, id).enabled, 0) << id;
  m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGRID, 0);
  m->SendMessage(WM_COMMAND, ID_VIEW_SNAPGRID, 0);
  m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGUIDES, 0);
  m->SendMessage(WM_COMMAND, ID_VIEW_LOCKGUIDES, 0);
  EXPECT_EQ(va->m_showGrid, 1);
  EXPECT_EQ(va->m_snapGrid, 1);
  EXPECT_EQ(va->m_showGuides, 1);
  EXPECT_EQ(va->m_lockGuides, 1);
  EXPECT_EQ(VcMenuItem(m, ID_VIEW_SHOWGRID).text, "&Hide Grid");
  VcState snap = VcAsk(m, ID_VIEW_SNAPGRID);
  EXPECT_EQ(snap.enabled, 1);
  EXPECT_EQ(snap.checked, 1);
  EXPECT_EQ(VcMenuItem(m, ID_VIEW_SHOWGUIDES).text, "Hide Guides");
  const VcItem lock = VcMenuItem(m, ID_VIEW_LOCKGUIDES);
  EXPECT_FALSE(lock.state & MF_GRAYED);
  EXPECT_TRUE(lock.state & MF_CHECKED);
  EXPECT_EQ(VcAsk(m, ID_VIEW_LOCKGUIDES).checked, 1);
  EXPECT_EQ(VcAsk(m, ID_VIEW_CLEARGUIDES).enabled, 1);
  const int rulers = va->m_showRulers;
  m->SendMessage(WM_COMMAND, ID_VIEW_SHOWRULERS, 0);
  EXPECT_EQ(va->m_showRulers, !rulers);
  EXPECT_EQ(VcMenuItem(m, ID_VIEW_SHOWRULERS).text, va->m_showRulers ? "&Hide Rulers" : "&Show Rulers");
  EXPECT_EQ(VcAsk(m, ID_VIEW_REPAINT).enabled, 1);
  EXPECT_EQ(VcAsk(m, ID_VIEW_DISPLAYOPTIONS).enabled, 1);

  // the other window in front: the states are its view's (at 100 %, its guides unlocked)
  CLvex40View *vb = VcFront(m, second);
  ASSERT_TRUE(vb);
  ASSERT_EQ(App().m_activeImage, vb->m_hWnd);
  vb->ZoomToPercent(100);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ORIGINAL).checked, 1);
  EXPECT_EQ(VcAsk(m, 32987).checked, 0);
  EXPECT_EQ(VcAsk(m, ID_VIEW_LOCKGUIDES).checked, vb->m_lockGuides);
  EXPECT_TRUE(VcMenuItem(m, ID_VIEW_ORIGINAL).state & MF_CHECKED);
  m->SendMessage(WM_COMMAND, ID_VIEW_ZOOMIN, 0);
  EXPECT_EQ(vb->Percent(), lvzoom::NextStep(100, true));
  EXPECT_EQ(va->Percent(), 200.0);
  ASSERT_EQ(VcFront(m, first), va);
  EXPECT_EQ(VcAsk(m, 32987).checked, 1);
  EXPECT_EQ(VcAsk(m, ID_VIEW_ORIGINAL).checked, 0);
  App().CloseDocument(second);
  App().CloseDocument(first);
  ShellTest::Pump();
}

TEST(ViewCommands, WhileATransformRunsOnlyTheDisplayCommandsStayOpen) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  void *doc = VcNewImage("route-xform", 40, 30);
  ASSERT_TRUE(doc);
  CLvex40View *v = VcFront(m, doc);
  ASSERT_TRUE(v);
  v->ZoomToPercent(100);
  if (!v->m_showGrid) m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGRID, 0);
  m->SendMessage(WM_COMMAND, 32881, 0);  // Scale
  ASSERT_TRUE(v->IsTransformActive());
  EXPECT_EQ(VcAsk(m, ID_VIEW_ZOOMIN).enabled, 0);
  EXPECT_EQ(VcAsk(m, 32987).enabled, 0);
  m->SendMessage(WM_COMMAND, ID_VIEW_ZOOMIN, 0);
  EXPECT_EQ(v->Percent(), 100.0);
  // Import from File would swap the layers under the transform: greyed, and no file dialog
  // when it is sent
  EXPECT_EQ(VcAsk(m, 33101).enabled, 0);
  {
    dialogscript::Script none({});
    m->SendMessage(WM_COMMAND, 33101, 0);
    ShellTest::Pump();
    EXPECT_EQ(none.Overruns(), 0);
  }
  // grid, guides and rulers stay open and act
  for (UINT id : {ID_VIEW_SHOWGRID, ID_VIEW_SNAPGRID, ID_VIEW_SHOWRULERS, ID_VIEW_SHOWSLICES, ID_VIEW_REPAINT})
    EXPECT_EQ(VcAsk(m, id).enabled, 1) << id;
  m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGRID, 0);
  EXPECT_EQ(v->m_showGrid, 0);
  LvDriverKeyPress(VK_ESCAPE);
  ShellTest::Pump();
  ASSERT_FALSE(v->IsTransformActive());
  EXPECT_EQ(VcAsk(m, ID_VIEW_ZOOMIN).enabled, 1);
  App().CloseDocument(doc);
  ShellTest::Pump();
}

// The View menu's keys pressed while the image window has the focus reach its view through the
// child frame's accelerators: "+" and "-" from either the main keys or the numeric pad, Ctrl+1,
// Shift+W, the grid and guide switches on the quote and semicolon keys, F5 and Ctrl+L.
TEST(ViewCommands, TheViewMenusKeysReachTheActiveView) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  m->ShowWindow(SW_SHOWNORMAL);
  void *doc = VcNewImage("route-keys", 40, 30);
  ASSERT_TRUE(doc);
  CLvex40View *v = VcFront(m, doc);
  ASSERT_TRUE(v);
  ::SetForegroundWindow(m->m_hWnd);
  ::SetFocus(v->m_hWnd);
  ASSERT_EQ(::GetFocus(), v->m_hWnd);
  LvDriverFlushInput();
  auto press = [](std::initializer_list<UINT> mods, UINT vk) {
    for (UINT k : mods) LvDriverKey(k, TRUE);
    LvDriverKeyPress(vk);
    for (auto k = std::rbegin(mods); k != std::rend(mods); ++k) LvDriverKey(*k, FALSE);
    ShellTest::Pump();
  };
  // zoom in and out, and back to the original size; the menu seen at the ladder's end (zoom in
  // greyed) does not keep the key from zooming in once the view can again
  v->ZoomToPercent(100);
  const double up = lvzoom::NextStep(100, true);
  press({VK_SHIFT}, kVcPlusKey);
  EXPECT_EQ(v->Percent(), up) << "Shift+= is +";
  press({}, VK_SUBTRACT);
  EXPECT_EQ(v->Percent(), 100.0) << "the numeric pad's minus";
  press({}, VK_ADD);
  EXPECT_EQ(v->Percent(), up) << "the numeric pad's plus";
  press({}, kVcMinusKey);
  EXPECT_EQ(v->Percent(), 100.0);
  m->SendMessage(WM_COMMAND, 32987, 0);  // 2:1
  press({VK_CONTROL}, '1');
  EXPECT_EQ(v->Percent(), 100.0) << "Ctrl+1";
  v->ZoomToPercent(3200);
  EXPECT_TRUE(VcMenuItem(m, ID_VIEW_ZOOMIN).state & MF_GRAYED);
  press({}, VK_ADD);
  EXPECT_EQ(v->Percent(), 3200.0);
  v->ZoomToPercent(100);
  ::SetFocus(v->m_hWnd);
  press({}, VK_ADD);
  EXPECT_EQ(v->Percent(), up) << "a state the menu showed earlier";
  v->ZoomToPercent(100);
  // Shift+W fits the frame to the image
  HWND frame = ::GetParent(v->m_hWnd);
  ::SetWindowPos(frame, nullptr, 0, 0, 300, 260, SWP_NOZORDER | SWP_NOACTIVATE);
  ShellTest::Pump();
  ::SetFocus(v->m_hWnd);
  press({VK_SHIFT}, 'W');
  RECT fitted = {};
  ::GetWindowRect(frame, &fitted);
  EXPECT_LT(fitted.right - fitted.left, 300) << "Shift+W";
  EXPECT_LT(fitted.bottom - fitted.top, 260);
  EXPECT_EQ(v->Percent(), 100.0);
  // grid and guides
  if (v->m_showGrid) m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGRID, 0);
  if (v->m_showGuides) m->SendMessage(WM_COMMAND, ID_VIEW_SHOWGUIDES, 0);
  v->m_snapGrid = v->m_snapGuides = v->m_lockGuides = 0;
  ::SetFocus(v->m_hWnd);
  struct Key {
    std::initializer_list<UINT> mods;
    UINT vk;
    int CLvex40View::*field;
    const char *name;
  } const keys[] = {
      {{VK_CONTROL, VK_MENU}, kVcQuoteKey, &CLvex40View::m_showGrid, "Alt+Ctrl+'"},
      {{VK_CONTROL, VK_SHIFT}, kVcSemicolonKey, &CLvex40View::m_snapGrid, "Ctrl+:"},
      {{VK_CONTROL}, kVcQuoteKey, &CLvex40View::m_showGuides, "Ctrl+'"},
      {{VK_CONTROL}, kVcSemicolonKey, &CLvex40View::m_snapGuides, "Ctrl+;"},
      {{VK_CONTROL, VK_MENU}, kVcSemicolonKey, &CLvex40View::m_lockGuides, "Alt+Ctrl+;"},
  };
  for (const Key &k : keys) {
    press(k.mods, k.vk);
    EXPECT_EQ(v->*k.field, 1) << k.name;
    EXPECT_EQ(::GetFocus(), v->m_hWnd) << k.name;
  }
  for (const Key &k : keys) {
    if (k.field == &CLvex40View::m_showGrid || k.field == &CLvex40View::m_showGuides) continue;
    press(k.mods, k.vk);
    EXPECT_EQ(v->*k.field, 0) << k.name << " again";
  }
  press({VK_CONTROL, VK_MENU}, kVcQuoteKey);
  EXPECT_EQ(v->m_showGrid, 0);
  press({VK_CONTROL}, kVcQuoteKey);
  EXPECT_EQ(v->m_showGuides, 0);
  // F5 recomposes the image: pixels changed behind the document's back show after it
  CLvex40Doc *d = ImageDocument(doc);
  ASSERT_TRUE(d && d->GetActiveLayer());
  auto shown = [&] {
    if (d->Redraw()) d->Redraw()->FinishNow();
    ShellTest::Pump();
    ::RedrawWindow(v->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT w = {}, c = {};
    ::GetWindowRect(v->m_hWnd, &w);
    ::GetClientRect(v->m_hWnd, &c);
    POINT p = {c.right / 2, c.bottom / 2};  // a picture narrower than the least window is centred in it
    ::ClientToScreen(v->m_hWnd, &p);
    return LvGetWindowSurfacePixel(v->m_hWnd, p.x - w.left, p.y - w.top);
  };
  const COLORREF before = shown();
  WA *image = d->GetActiveLayer()->GetImage();
  ASSERT_TRUE(image);
  {
    WAPIX px(image, 1);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) px.SetPixel(x, y, 0, 200, 0);
  }
  image->Release();
  EXPECT_EQ(shown(), before) << "nothing told the document";
  ::SetFocus(v->m_hWnd);
  press({}, VK_F5);
  EXPECT_EQ(shown(), RGB(0, 200, 0)) << "F5";
  // Ctrl+L shows and hides the Layers palette
  ASSERT_TRUE(m->m_layers && m->m_layers->m_hWnd);
  const BOOL palette = m->m_layers->IsWindowVisible();
  ::SetFocus(v->m_hWnd);
  press({VK_CONTROL}, 'L');
  EXPECT_EQ(m->m_layers->IsWindowVisible(), !palette) << "Ctrl+L";
  ::SetFocus(v->m_hWnd);
  press({VK_CONTROL}, 'L');
  EXPECT_EQ(m->m_layers->IsWindowVisible(), palette);
  App().CloseDocument(doc);
  ShellTest::Pump();
}

// The colour and dither dialog's Help button opens the help file's topic of the command, over the
// image's top-level window.
TEST(ViewCommands, TheColorAndDitherDialogsHelpOpensItsTopic) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  void *doc = VcNewImage("route-help", 20, 10);
  ASSERT_TRUE(doc);
  CLvex40View *v = VcFront(m, doc);
  ASSERT_TRUE(v);
  const int before = LvGetHelpRequestCount();
  int helpShown = 0;
  dialogscript::Script script({[&](HWND dlg) {
                                 HWND help = ::GetDlgItem(dlg, 108);
                                 helpShown = help && ::IsWindowVisible(help);
                                 const POINT c = LvDriverCenter(help);
                                 LvDriverClick(c.x, c.y);
                               },
                               [](HWND dlg) { ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
  m->SendMessage(WM_COMMAND, ID_VIEW_DISPLAYOPTIONS, 0);
  ShellTest::Pump();
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(script.Overruns(), 0);
  EXPECT_TRUE(helpShown);
  ASSERT_EQ(LvGetHelpRequestCount(), before + 1);
  LVHELPRECORD r{};
  ASSERT_TRUE(LvGetHelpRequest(before, &r));
  EXPECT_EQ(r.command, UINT(HELP_CONTEXT));
  EXPECT_EQ(r.data, ULONG_PTR(0x10000 + ID_VIEW_DISPLAYOPTIONS));
  const std::string file = r.file;
  EXPECT_EQ(file.substr(file.size() >= 8 ? file.size() - 8 : 0), "LVEX.HLP");
  EXPECT_EQ(r.window, m->m_hWnd);
  App().CloseDocument(doc);
  ShellTest::Pump();
}

// The Guides and Grid preferences reach the open views: the grid step in its unit at the image's
// horizontal resolution, and the guides' colour.
TEST(ViewCommands, ThePreferencesGridAndGuidesReachTheOpenViews) {
  CLvex40App &app = App();
  CMainFrame *m = app.m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  void *doc = VcNewImage("route-grid", 20, 10);
  ASSERT_TRUE(doc);
  CLvex40View *v = VcFront(m, doc);
  ASSERT_TRUE(v && v->m_dc);
  ImageDocument(doc)->Layers()->SetResolution(0x0048012C);  // 300 dpi across
  const double step = app.m_gridStep;
  const int unit = app.m_gridUnit;
  const COLORREF guides = app.m_guidesColor;
  app.m_gridStep = 0.5, app.m_gridUnit = 1;  // half an inch
  app.m_guidesColor = RGB(1, 2, 3);
  dialogscript::Script script({[](HWND dlg) { ::PostMessageA(dlg, WM_COMMAND, IDOK, 0); }});
  m->SendMessage(WM_COMMAND, 32938, 0);  // Guides and Grid...
  ShellTest::Pump();
  EXPECT_EQ(script.Left(), 0u);
  float sx = 0, sy = 0;
  v->m_dc->GetGridStep(&sx, &sy);
  EXPECT_FLOAT_EQ(sx, 150.0f);
  EXPECT_FLOAT_EQ(sy, 150.0f);
  unsigned long colour = 0;
  int style = -1;
  v->m_dc->getGuideParams(colour, style);
  EXPECT_EQ(colour, RGB(1, 2, 3));
  app.m_gridStep = step, app.m_gridUnit = unit, app.m_guidesColor = guides;
  App().CloseDocument(doc);
  ShellTest::Pump();
}

// The keys the image windows' menus show reach their commands through the child frame's table,
// and those of the main frame's menu through its own, with or without an image; a key whose item
// is greyed does nothing.
TEST(ViewCommands, TheMenusKeysReachTheirCommands) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  m->ShowWindow(SW_SHOWNORMAL);
  void *doc = VcNewImage("menu-keys", 40, 30);
  ASSERT_TRUE(doc);
  CLvex40View *v = VcFront(m, doc);
  ASSERT_TRUE(v);
  CLvex40Doc *d = ImageDocument(doc);
  ASSERT_TRUE(d && d->GetActiveLayer());
  ::SetForegroundWindow(m->m_hWnd);
  LvDriverFlushInput();
  auto press = [](HWND focus, std::initializer_list<UINT> mods, UINT vk) {
    ::SetFocus(focus);
    for (UINT k : mods) LvDriverKey(k, TRUE);
    LvDriverKeyPress(vk);
    for (auto k = std::rbegin(mods); k != std::rend(mods); ++k) LvDriverKey(*k, FALSE);
    ShellTest::Pump();
  };
  auto selected = [&] {
    FRAGMENT *sel = d->GetSelection();
    if (sel) DeleteFragment(sel);
    return sel != nullptr;
  };
  auto dibOnClipboard = [&] { return ::IsClipboardFormatAvailable(CF_DIB) != FALSE; };
  ASSERT_TRUE(::OpenClipboard(m->m_hWnd));
  ::EmptyClipboard();
  ::CloseClipboard();
  ASSERT_FALSE(selected());
  ASSERT_FALSE(d->IsModified());
  // greyed: nothing to clear without a selection, nothing to save unmodified, nothing to copy
  // merged with one layer
  const int before = d->Backups().UndoCount();
  press(v->m_hWnd, {}, VK_DELETE);
  EXPECT_EQ(d->Backups().UndoCount(), before) << "Del without a selection";
  const std::string saved = ::testing::TempDir() + "menukeys.LVD";
  auto savedExists = [&] { return ::GetFileAttributesA(saved.c_str()) != INVALID_FILE_ATTRIBUTES; };
  std::remove(saved.c_str());
  d->SetPathName(saved.c_str(), FALSE);
  press(v->m_hWnd, {VK_CONTROL}, 'S');
  EXPECT_FALSE(savedExists()) << "Ctrl+S unmodified";
  press(v->m_hWnd, {VK_SHIFT, VK_CONTROL}, 'C');
  EXPECT_FALSE(dibOnClipboard()) << "Shift+Ctrl+C with one layer";
  // select all, copy, clear, undo, redo, deselect
  press(v->m_hWnd, {VK_CONTROL}, 'A');
  EXPECT_TRUE(selected()) << "Ctrl+A";
  press(v->m_hWnd, {VK_CONTROL}, 'C');
  EXPECT_TRUE(dibOnClipboard()) << "Ctrl+C";
  // Del clears the selection (one step), Ctrl+Z takes it back, Ctrl+Y does it again
  CBackupList &steps = d->Backups();
  const int undo = steps.UndoCount();
  press(v->m_hWnd, {}, VK_DELETE);
  EXPECT_EQ(steps.UndoCount(), undo + 1) << "Del";
  press(v->m_hWnd, {VK_CONTROL}, 'Z');
  EXPECT_EQ(steps.UndoCount(), undo) << "Ctrl+Z";
  EXPECT_EQ(steps.RedoCount(), 1);
  press(v->m_hWnd, {VK_CONTROL}, 'Y');
  EXPECT_EQ(steps.UndoCount(), undo + 1) << "Ctrl+Y";
  EXPECT_EQ(steps.RedoCount(), 0);
  press(v->m_hWnd, {VK_CONTROL}, 'D');
  EXPECT_FALSE(selected()) << "Ctrl+D";
  // keys whose commands open a dialog, answered Cancel: with the image, then without
  struct DialogKey {
    std::initializer_list<UINT> mods;
    UINT vk;
    const char *name;
  };
  auto opens = [&](HWND focus, const DialogKey &k) {
    std::string caption;
    dialogscript::Script script({[&](HWND dlg) {
      char t[128] = "";
      ::GetWindowTextA(dlg, t, sizeof t);
      caption = t;
      ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    }});
    press(focus, k.mods, k.vk);
    EXPECT_EQ(script.Left(), 0u) << k.name;
    EXPECT_EQ(script.Overruns(), 0) << k.name;
    return caption;
  };
  const DialogKey withImage[] = {
      {{VK_CONTROL}, 'N', "Ctrl+N"},
      {{VK_SHIFT, VK_CONTROL}, 'Z', "Shift+Ctrl+Z"},
      {{VK_CONTROL}, 'K', "Ctrl+K"},
  };
  // Ctrl+S saves the modified image to its file
  ASSERT_TRUE(d->IsModified());
  press(v->m_hWnd, {VK_CONTROL}, 'S');
  EXPECT_FALSE(d->IsModified()) << "Ctrl+S";
  EXPECT_TRUE(savedExists()) << "Ctrl+S";
  std::remove(saved.c_str());
  const char *const withImageCaptions[] = {"New image", "Image history", "Preferences"};
  for (size_t i = 0; i < std::size(withImage); ++i) EXPECT_EQ(opens(v->m_hWnd, withImage[i]), withImageCaptions[i]);
  EXPECT_TRUE(docwin::IsOpen(doc));
  App().CloseDocument(doc);
  ShellTest::Pump();
  const DialogKey withoutImage[] = {
      {{VK_CONTROL}, 'N', "Ctrl+N"},
      {{VK_CONTROL}, 'O', "Ctrl+O"},
  };
  EXPECT_EQ(opens(m->m_hWnd, withoutImage[0]), "New image");
  EXPECT_EQ(opens(m->m_hWnd, withoutImage[1]), "Open");
  // the New dialog answered OK makes the image, untitled and unmodified
  ASSERT_EQ(App().m_openDocuments, 0);
  {
    dialogscript::Script script({[](HWND dlg) { ::PostMessageA(dlg, WM_COMMAND, IDOK, 0); }});
    press(m->m_hWnd, {VK_CONTROL}, 'N');
    EXPECT_EQ(script.Left(), 0u);
  }
  EXPECT_EQ(App().m_openDocuments, 1) << "Ctrl+N, OK";
  if (HWND made = App().m_activeImage) {
    void *fresh = GetDocOfImageWnd(made);
    CLvex40Doc *nd = ImageDocument(fresh);
    ASSERT_TRUE(nd);
    EXPECT_EQ(std::string(nd->GetTitle()).rfind("UNTITLED", 0), 0u);
    App().CloseDocument(fresh);
    ShellTest::Pump();
  }
  // Ctrl+L shows and hides the Layers palette without an image too
  ASSERT_TRUE(m->m_layers && m->m_layers->m_hWnd);
  const BOOL palette = m->m_layers->IsWindowVisible();
  press(m->m_hWnd, {VK_CONTROL}, 'L');
  EXPECT_EQ(m->m_layers->IsWindowVisible(), !palette) << "Ctrl+L";
  press(m->m_hWnd, {VK_CONTROL}, 'L');
  EXPECT_EQ(m->m_layers->IsWindowVisible(), palette);
}

namespace {

// The popup of the frame's menu bar named `name`, and its position.
HMENU VcBarPopup(CMainFrame *m, const char *name, int *index) {
  HMENU bar = ::GetMenu(m->m_hWnd);
  for (int i = 0; bar && i < ::GetMenuItemCount(bar); ++i) {
    char t[64] = "";
    ::GetMenuStringA(bar, UINT(i), t, sizeof t, MF_BYPOSITION);
    if (std::string(t) == name) {
      *index = i;
      return ::GetSubMenu(bar, i);
    }
  }
  return nullptr;
}

// The menu (the popup or one of its submenus) that holds the item `id`.
HMENU VcHolder(HMENU popup, UINT id) {
  for (int i = 0; popup && i < ::GetMenuItemCount(popup); ++i) {
    if (HMENU sub = ::GetSubMenu(popup, i)) {
      if (HMENU in = VcHolder(sub, id)) return in;
    } else if (::GetMenuItemID(popup, i) == id) {
      return popup;
    }
  }
  return nullptr;
}

// The popup as it drops down, its submenus opened as well.
void VcOpen(CMainFrame *m, HMENU popup, int index) {
  m->SendMessage(WM_INITMENUPOPUP, WPARAM(popup), MAKELPARAM(index, FALSE));
  for (int i = 0; i < ::GetMenuItemCount(popup); ++i)
    if (HMENU sub = ::GetSubMenu(popup, i)) VcOpen(m, sub, i);
}

}  // namespace

TEST(ViewCommands, TheImageMenusCarryTheirCommandsInTheirStates) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  m->ShowWindow(SW_SHOWNORMAL);
  void *doc = VcNewImage("menu-items", 40, 30);
  ASSERT_TRUE(doc);
  CLvex40View *v = VcFront(m, doc);
  ASSERT_TRUE(v);
  CLvex40Doc *d = ImageDocument(doc);
  ASSERT_TRUE(d && d->GetActiveLayer());
  ASSERT_TRUE(::OpenClipboard(m->m_hWnd));
  ::EmptyClipboard();
  ::CloseClipboard();
  int index = -1;
  // each item: its popup, its text, and whether it is enabled on one layer without a
  // selection, with a rectangle selected and with the whole image selected (-1: not looked at)
  struct Item {
    const char *popup;
    UINT id;
    const char *text;
    int bare, selected, whole = -1;
  } items[] = {
      {"&File", 57607, "&Print...\tCtrl+P", 1, 1},
      {"&File", 32915, "&Marks...", 1, 1, 1},
      {"&File", 33101, "&Import from File...", 1, 1, 1},
      {"&File", 32883, "To &JPEG...", 1, 1, 1},
      {"&File", 32884, "To &GIF...", 1, 1, 1},
      {"&File", 32885, "To &PNG...", 1, 1, 1},
      {"&Image", 33102, "&Duplicate...", 1, 1, 1},
      {"&Image", 33109, "Image &Size...", 1, 1, 1},
      {"&Image", 33110, "Ca&nvas Size...", 1, 1, 1},
      {"&Image", 33111, "&Crop...", 0, 0, 0},  // these tests' modules have no crop tool
      // an inverted empty selection crops only layers that reach past the image
      {"&Image", 32950, "Crop S&election", 0, 1, 0},
      {"&Image", 32951, "Rotate &180", 1, 1, 1},
      {"&Image", 32952, "Rotate 90 &CW", 1, 1, 1},
      {"&Image", 32953, "Rotate 90 CC&W", 1, 1, 1},
      {"&Image", 32954, "Rotate &Numeric...", 1, 1, 1},
      {"&Image", 32955, "Flip &Horizontal", 1, 1, 1},
      {"&Image", 32956, "Flip &Vertical", 1, 1, 1},
      {"&Image", 32862, "A&pply Image...", 1, 1, 1},
      {"&Image", 32940, "&Mixing...", 1, 1, 1},
      {"&Options", 33094, "Moni&tor Gamma...", 1, 1, 1},
      {"&Edit", 32944, "&History...\tShift+Ctrl+Z", -1, -1},
      {"&Edit", 57634, "&Copy\tCtrl+C", 1, 1},
      {"&Edit", 57635, "Cu&t\tCtrl+X", 0, 1},
      {"&Edit", 32860, "Copy &Merged\tShift+Ctrl+C", 0, 0},
      {"&Edit", 57632, "Cl&ear\tDel", 0, 1},
      {"&Edit", 57637, "&Paste\tCtrl+V", 0, 0},
      {"&Edit", 247, "Paste &Special...\tShift+Ctrl+V", 0, 0},
      {"&Edit", 248, "Paste from &File...", 1, 1},
      {"&Edit", 32882, "&Free Transform\tCtrl+T", 1, 1},
      {"&Edit", 32877, "&Distort", 1, 1},
      {"&Edit", 32878, "&Perspective", 1, 1},
      {"&Edit", 32879, "&Skew", 1, 1},
      {"&Edit", 32880, "&Rotate", 1, 1},
      {"&Edit", 32881, "S&cale", 1, 1},
      {"&Selection", 32864, "&All\tCtrl+A", 1, 1},
      // the whole image selected is an empty selection, inverted: nothing to invert, border,
      // smooth, expand or contract, but something to deselect and to show
      {"&Selection", 32865, "&Deselect\tCtrl+D", 0, 1, 1},
      {"&Selection", 32863, "&Invert\tShift+Ctrl+I", 0, 1, 0},
      {"&Selection", 33037, "&Border...", 0, 1, 0},
      {"&Selection", 32871, "&Smooth...", 0, 1, 0},
      {"&Selection", 32872, "&Expand...", 0, 1, 0},
      {"&Selection", 32873, "&Contract...", 0, 1, 0},
      {"&Selection", 33085, "Show Selection &Edges\tCtrl+H", 0, 1, 1},
      {"&Selection", 32876, "&Transform", 0, 1},
      {"&Selection", 32924, "&Numeric Transform...", 0, 1},
      {"&Selection", 244, "&Paste", 0, 0},
      {"&Selection", 254, "Pa&ste as New Image", 0, 0},
      {"&Selection", 33098, "Sa&ve As...", 0, 1},
      {"&Selection", 33099, "L&oad From...", 1, 1},
      {"&Layer", 32836, "New Layer", 1, 1},
      {"&Layer", 32837, "Layer Via Copy", 0, 1},
      {"&Layer", 32838, "Layer Via Cut", 0, 1},
      {"&Layer", 32887, "&WEB Link...", -1, -1},
      {"&Layer", 32916, "&Numeric Transform...", -1, -1},
      {"&Layer", 32888, "Ed&ges...", -1, -1},
      {"&Layer", 32890, "&Frames...", -1, -1},
      {"&Layer", 32946, "&Render Layer", 0, 0},
      {"&Layer", 32839, "Reveal All", 1, 1},
      {"&Layer", 32840, "Hide All", 1, 1},
      {"&Layer", 32841, "Reveal Selection", 0, 1},
      {"&Layer", 32842, "Hide Selection", 0, 1},
      {"&Layer", 32843, "Remove Layer Mask", 0, 0},
      {"&Layer", 32844, "Bring To Front", 0, 0},
      {"&Layer", 32847, "Send To Back", 0, 0},
      {"&Layer", 32828, "Group With Previous", -1, -1},
      {"&Layer", 32829, "Ungroup", 0, 0},
      {"&Layer", 33137, "&Save as Image... ", 1, 1},
  };
  auto check = [&](int phase) {
    const char *const phases[] = {" without a selection", " with a rectangle", " with the whole image"};
    for (const Item &it : items) {
      int index = -1;
      HMENU popup = VcBarPopup(m, it.popup, &index);
      ASSERT_TRUE(popup) << it.popup;
      HMENU holder = VcHolder(popup, it.id);
      ASSERT_TRUE(holder) << it.popup << " " << it.id;
      VcOpen(m, popup, index);
      char t[128] = "";
      ::GetMenuStringA(holder, it.id, t, sizeof t, MF_BYCOMMAND);
      EXPECT_EQ(std::string(t), it.text) << it.id;
      const int want = phase == 0 ? it.bare : phase == 1 ? it.selected : it.whole;
      if (want < 0) continue;
      const bool on = !(::GetMenuState(holder, it.id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED));
      EXPECT_EQ(on, want == 1) << it.id << phases[phase];
    }
  };
  check(0);
  LVRECT r = {4, 4, 20, 16};
  d->SetSelection(CreateRectFrg(&r, 0), FALSE);
  ShellTest::Pump();
  check(1);
  m->SendMessage(WM_COMMAND, 32864, 0);  // Selection, All
  ShellTest::Pump();
  {
    FRAGMENT *all = d->GetSelection();
    ASSERT_TRUE(all);
    EXPECT_EQ(GetFragmentType(all), 7);
    EXPECT_TRUE(IsFrgInverted(all));
    DeleteFragment(all);
  }
  check(2);
  // the Image menu's tool popups stay where the tool menus fill them
  HMENU image = VcBarPopup(m, "&Image", &index);
  ASSERT_EQ(index, 3);
  EXPECT_TRUE(::GetSubMenu(image, 0) && ::GetSubMenu(image, 2));
  EXPECT_EQ(::GetMenuItemID(image, 1), 33102u);
  // the Layer menu's submenus stay where the document enables them by position
  HMENU layer = VcBarPopup(m, "&Layer", &index);
  ASSERT_EQ(index, 4);
  const struct {
    int pos;
    UINT first;
  } subs[] = {{0, 32836}, {7, 32921}, {12, 32946}, {14, 32839}, {21, 32844}, {22, 33070}, {23, 32848}, {24, 32854}};
  for (const auto &s : subs) {
    HMENU sub = ::GetSubMenu(layer, s.pos);
    ASSERT_TRUE(sub) << s.pos;
    EXPECT_EQ(::GetMenuItemID(sub, 0), s.first) << s.pos;
  }
  App().CloseDocument(doc);
  ShellTest::Pump();
}

namespace {

// A menu bar popup opened with Alt and its letter, then the keys of the items' letters, in the
// image window in front.
void VcMenuKeys(CLvex40View *v, char bar, const char *keys) {
  ::SetForegroundWindow(App().m_mainFrame->m_hWnd);
  ::SetFocus(v->m_hWnd);
  LvDriverKeyCombo(VK_MENU, UINT(bar));
  LvDriverType(keys);
  ShellTest::Pump();
}

// The red and green of the composite's pixel (x, y from the bottom row).
std::pair<int, int> VcRedGreen(CLvex40Doc *d, int x, int y) {
  WA *c = d->GetCompositeWA();
  if (!c) return {-1, -1};
  unsigned short r = 0, g = 0, b = 0;
  {
    WAPIX px(c, 0);
    px.GetPixel(x, y, &r, &g, &b);
  }
  c->Release();
  return {r, g};
}

}  // namespace

// The Image, File and Options items run from the menus by the keys: the dialogs open over the
// image and Cancel leaves it as it was; the turns and the crop change it at once; Import from
// File takes the chosen file's picture; the monitor gamma's Help opens its topic.
TEST(ViewCommands, TheImageMenusItemsRunFromTheMenusByTheKeys) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  m->ShowWindow(SW_SHOWNORMAL);
  void *doc = VcNewImage("menu-run", 40, 30);
  ASSERT_TRUE(doc);
  CLvex40View *v = VcFront(m, doc);
  ASSERT_TRUE(v);
  CLvex40Doc *d = ImageDocument(doc);
  ASSERT_TRUE(d);
  CBackupList &steps = d->Backups();

  // dialogs answered Cancel: the caption they showed; no step, no change
  struct Cancelled {
    char bar;
    const char *keys, *caption;
  } const dialogs[] = {
      {'I', "s", "Image Size"},   {'I', "n", "Canvas size"},  {'I', "rn", "Rotate"},
      {'I', "p", "Apply Image"},  {'I', "m", "Mixing"},       {'F', "x\nj", "Prepare JPEG"},
      {'F', "x\ng", "Prepare GIF"}, {'F', "x\np", "Prepare PNG"}, {'F', "i", "Open"},
      {'F', "m", "Print Marks"},
  };
  for (const Cancelled &c : dialogs) {
    const int undo = steps.UndoCount();
    std::string caption;
    {
      dialogscript::Script user({[&](HWND dlg) {
        char t[128] = "";
        ::GetWindowTextA(dlg, t, sizeof t);
        caption = t;
        ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
      }});
      VcMenuKeys(v, c.bar, c.keys);
      EXPECT_EQ(user.Left(), 0u) << c.keys;
      EXPECT_EQ(user.Overruns(), 0) << c.keys;
    }
    EXPECT_EQ(caption, c.caption) << c.keys;
    EXPECT_EQ(steps.UndoCount(), undo) << c.keys;
    EXPECT_EQ(d->ImageWidth(), 40) << c.keys;
    EXPECT_EQ(d->ImageHeight(), 30) << c.keys;
  }
  EXPECT_EQ(VcRedGreen(d, 0, 0), std::make_pair(0, 0));

  // the turns: Rotate 180 brings the far corner to the origin, Flip Horizontal takes it back
  // to the row's other end; each is one step
  int undo = steps.UndoCount();
  VcMenuKeys(v, 'I', "r1");
  EXPECT_EQ(steps.UndoCount(), undo + 1);
  EXPECT_EQ(VcRedGreen(d, 0, 0), std::make_pair(39 * 5, 29 * 7));
  VcMenuKeys(v, 'I', "rh");
  EXPECT_EQ(steps.UndoCount(), undo + 2);
  EXPECT_EQ(VcRedGreen(d, 0, 0), std::make_pair(0, 29 * 7));

  // Crop Selection: the image becomes the selected rectangle
  LVRECT r = {4, 4, 20, 16};
  d->SetSelection(CreateRectFrg(&r, 0), FALSE);
  ShellTest::Pump();
  VcMenuKeys(v, 'I', "e");
  EXPECT_EQ(d->ImageWidth(), 20);
  EXPECT_EQ(d->ImageHeight(), 16);

  // Import from File answered with a picture: the image is the file's, one step
  const std::string picture = ::testing::TempDir() + "menu-import.png";
  ASSERT_EQ(ShellTest::Run("convert -size 12x8 'xc:rgb(10,200,30)' 'PNG24:" + picture + "' && echo ok"), "ok");
  undo = steps.UndoCount();
  {
    dlgscript::Script user({dlgscript::FileName(picture)});
    VcMenuKeys(v, 'F', "i");
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_EQ(user.Overruns(), 0);
  }
  EXPECT_EQ(d->ImageWidth(), 12);
  EXPECT_EQ(d->ImageHeight(), 8);
  EXPECT_EQ(VcRedGreen(d, 5, 5), std::make_pair(10, 200));
  EXPECT_EQ(steps.UndoCount(), undo + 1);
  EXPECT_TRUE(d->IsModified());
  std::remove(picture.c_str());

  // Options, Monitor Gamma: its Help opens the topic of the command over the image's top window
  const int before = LvGetHelpRequestCount();
  {
    dialogscript::Script user({dlgscript::Click(107), [](HWND dlg) { ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
    VcMenuKeys(v, 'O', "t\n");
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_EQ(user.Overruns(), 0);
  }
  ASSERT_EQ(LvGetHelpRequestCount(), before + 1);
  LVHELPRECORD h{};
  ASSERT_TRUE(LvGetHelpRequest(before, &h));
  EXPECT_EQ(h.command, UINT(HELP_CONTEXT));
  EXPECT_EQ(h.data, ULONG_PTR(0x10000 + 33094));
  const std::string file = h.file;
  EXPECT_EQ(file.substr(file.size() >= 8 ? file.size() - 8 : 0), "LVEX.HLP");
  EXPECT_EQ(h.window, m->m_hWnd);

  d->SetModifiedFlag(FALSE);
  App().CloseDocument(doc);
  ShellTest::Pump();
}
