// A frame with a toolbar and a status bar, headless, driven by the pointer: layout, greying
// without a handler, fly-by prompts, tips, show/hide by the bars' ids, floating by a drag and
// docking again, bar state written (read back by Python's configparser) and restored,
// damaged state ignored, context help.
#include <gtest/gtest.h>
#include <win/afxext.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

extern CWinApp theTestApp;

namespace {

constexpr UINT kFrameId = 400;

class CBarFrame : public CFrameWnd {
 public:
  CToolBar m_bar;
  CStatusBar m_status;
  CWnd m_pane;
  int m_news = 0;
  int OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    if (!m_bar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP) || !m_bar.LoadToolBar(kFrameId)) return -1;
    m_bar.SetBarStyle(m_bar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    m_bar.SetWindowText("Toolbar");
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM};
    if (!m_status.Create(this) || !m_status.SetIndicators(indicators, 3)) return -1;
    m_pane.CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this,
                    AFX_IDW_PANE_FIRST);
    m_bar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_bar);
    return 0;
  }
  void OnNew() { ++m_news; }
  void OnSave() {}
  void OnUpdateSave(CCmdUI *ui) { ui->SetCheck(1); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBarFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_COMMAND(ID_FILE_NEW, OnNew)
  ON_COMMAND(ID_FILE_SAVE, OnSave)
  ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, OnUpdateSave)
END_MESSAGE_MAP()

std::string python(const std::string &script) {
  std::string cmd = "python3 -c '" + script + "'";
  FILE *p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

// A frame of 600 x 400 at (50, 40), its bars laid out.
CBarFrame *makeFrame() {
  auto *f = new CBarFrame;
  if (!f->LoadFrame(kFrameId, WS_OVERLAPPEDWINDOW)) return nullptr;
  f->MoveWindow(50, 40, 600, 400);
  f->ShowWindow(SW_SHOW);
  f->RecalcLayout();
  return f;
}

// What the application's idle pass does for the main window.
void idle(CFrameWnd *f) {
  CWnd *old = theTestApp.m_pMainWnd;
  theTestApp.m_pMainWnd = f;
  theTestApp.OnIdle(0);
  theTestApp.m_pMainWnd = old;
}

CRect screenRect(CWnd *w) {
  CRect r;
  w->GetWindowRect(&r);
  return r;
}

POINT buttonCenter(CToolBar &bar, int index) {
  CRect r;
  bar.GetItemRect(index, &r);
  POINT p = r.CenterPoint();
  bar.ClientToScreen(&p);
  return p;
}

BYTE buttonState(CToolBar &bar, UINT id) {
  TBBUTTON b{};
  ::SendMessageA(bar.m_hWnd, TB_GETBUTTON, WPARAM(bar.CommandToIndex(id)), LPARAM(&b));
  return b.fsState;
}

UINT menuState(CFrameWnd *f, UINT id) {
  HMENU view = ::GetSubMenu(::GetMenu(f->m_hWnd), 0);
  f->SendMessage(WM_INITMENUPOPUP, WPARAM(view), 0);
  return ::GetMenuState(view, id, MF_BYCOMMAND);
}

CString tipOf(CToolBar &bar, UINT id) {
  NMTTDISPINFOA tt{};
  tt.hdr.hwndFrom = HWND(::SendMessageA(bar.m_hWnd, TB_GETTOOLTIPS, 0, 0));
  tt.hdr.idFrom = id;
  tt.hdr.code = TTN_NEEDTEXTA;
  ::SendMessageA(bar.m_hWnd, WM_NOTIFY, 0, LPARAM(&tt));
  return CString(tt.lpszText && tt.lpszText != LPSTR_TEXTCALLBACKA ? tt.lpszText : "");
}

}  // namespace

TEST(Bars, LayoutGreyingFlybyTipsAndCommands) {
  CBarFrame *f = makeFrame();
  ASSERT_NE(f, nullptr);
  CToolBar &bar = f->m_bar;
  EXPECT_EQ(bar.GetButtonCount(), 4);
  EXPECT_EQ(bar.GetItemID(2), UINT(ID_SEPARATOR));
  EXPECT_EQ(bar.m_sizeButton, CSize(23, 22));

  // The top dock bar holds the toolbar; the status bar the bottom; the pane the rest.
  CRect client, top, status, pane;
  f->GetClientRect(&client);
  f->ClientToScreen(&client);
  top = screenRect(f->GetControlBar(AFX_IDW_DOCKBAR_TOP));
  status = screenRect(&f->m_status);
  pane = screenRect(&f->m_pane);
  EXPECT_EQ(top.top, client.top);
  EXPECT_EQ(top.Height(), 22);
  EXPECT_EQ(status.bottom, client.bottom);
  EXPECT_EQ(pane.top, top.bottom);
  EXPECT_EQ(pane.bottom, status.top);
  EXPECT_EQ(pane.Width(), client.Width());
  EXPECT_EQ(::GetParent(bar.m_hWnd), f->GetControlBar(AFX_IDW_DOCKBAR_TOP)->m_hWnd);

  // Idle: New has a handler, Open none (greyed), Save is checked by its update handler.
  idle(f);
  EXPECT_TRUE(buttonState(bar, ID_FILE_NEW) & TBSTATE_ENABLED);
  EXPECT_FALSE(buttonState(bar, ID_FILE_OPEN) & TBSTATE_ENABLED);
  EXPECT_TRUE(buttonState(bar, ID_FILE_SAVE) & TBSTATE_CHECKED);

  // Fly-by: the prompt while the pointer is over a button, the idle text after.
  POINT p = buttonCenter(bar, 0);
  LvDriverMouseMove(p.x, p.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(f->m_status.GetPaneText(0), "Create a new document");
  p = buttonCenter(bar, 3);
  LvDriverMouseMove(p.x, p.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(f->m_status.GetPaneText(0), "Save the document");
  CPoint grip(3, 5);
  bar.ClientToScreen(&grip);
  LvDriverMouseMove(grip.x, grip.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(f->m_status.GetPaneText(0), "Ready");

  // Tips: the text after the line break, cut to 79 bytes; none without CBRS_TOOLTIPS.
  EXPECT_EQ(tipOf(bar, ID_FILE_NEW), "New");
  EXPECT_EQ(tipOf(bar, ID_FILE_SAVE), CString(std::string(79, 'T')));
  bar.SetBarStyle(bar.GetBarStyle() & ~CBRS_TOOLTIPS);
  EXPECT_EQ(tipOf(bar, ID_FILE_NEW), "");
  bar.SetBarStyle(bar.GetBarStyle() | CBRS_TOOLTIPS);

  // A click on New runs its command; a click on the greyed Open does nothing.
  p = buttonCenter(bar, 0);
  LvDriverClick(p.x, p.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(f->m_news, 1);

  // The bars' ids hide and show them, the menu items checked while shown; the pane grows.
  EXPECT_EQ(menuState(f, ID_VIEW_TOOLBAR) & MF_CHECKED, UINT(MF_CHECKED));
  EXPECT_EQ(menuState(f, 0xE80A) & MF_GRAYED, UINT(MF_GRAYED));  // no such bar
  f->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR, 0);
  EXPECT_FALSE(bar.IsVisible());
  EXPECT_EQ(menuState(f, ID_VIEW_TOOLBAR) & MF_CHECKED, 0u);
  EXPECT_EQ(screenRect(&f->m_pane).top, client.top);
  f->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
  EXPECT_EQ(screenRect(&f->m_pane).bottom, client.bottom);
  f->SendMessage(WM_COMMAND, ID_VIEW_TOOLBAR, 0);
  f->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
  EXPECT_TRUE(bar.IsVisible());
  EXPECT_EQ(screenRect(&f->m_pane), pane);

  // A delayed hide waits for the idle pass.
  f->ShowControlBar(&f->m_status, FALSE, TRUE);
  EXPECT_TRUE(f->m_status.IsWindowVisible());
  idle(f);
  EXPECT_FALSE(f->m_status.IsWindowVisible());
  EXPECT_EQ(screenRect(&f->m_pane).bottom, client.bottom);

  // Menus show the prompt of the item under selection, and the idle text when they close.
  f->SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_FILE_OPEN, 0), LPARAM(::GetMenu(f->m_hWnd)));
  f->ShowControlBar(&f->m_status, TRUE, FALSE);
  f->SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_FILE_OPEN, 0), LPARAM(::GetMenu(f->m_hWnd)));
  EXPECT_EQ(f->m_status.GetPaneText(0), "Open a document");
  f->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(f->m_status.GetPaneText(0), "Ready");

  // Panes: the indicator's text while its key is toggled on, none while off; widths as set.
  LvDriverKeyPress(VK_CAPITAL);
  LvDriverPump(nullptr);
  BOOL caps = (::GetKeyState(VK_CAPITAL) & 1) != 0;
  EXPECT_TRUE(caps);  // the driver toggles Caps Lock
  idle(f);
  char text[16] = "";
  ::SendMessageA(f->m_status.m_hWnd, SB_GETTEXTA, 1, LPARAM(text));
  EXPECT_STREQ(text, caps ? "CAP" : "");
  ::SendMessageA(f->m_status.m_hWnd, SB_GETTEXTA, 2, LPARAM(text));
  EXPECT_STREQ(text, "");  // Num Lock stays off
  if (caps) {
    LvDriverKeyPress(VK_CAPITAL);
    LvDriverPump(nullptr);
  }
  f->m_status.SetPaneInfo(0, ID_SEPARATOR, SBPS_NOBORDERS, 300);
  f->m_status.SetPaneInfo(1, ID_INDICATOR_CAPS, SBPS_NORMAL, 100);
  f->m_status.SetPaneInfo(2, ID_INDICATOR_NUM, SBPS_NORMAL, 50);
  int edges[3] = {0, 0, 0};
  EXPECT_EQ(::SendMessageA(f->m_status.m_hWnd, SB_GETPARTS, 3, LPARAM(edges)), 3);
  EXPECT_EQ(edges[0], 300);
  EXPECT_EQ(edges[1], 400);
  EXPECT_EQ(edges[2], 450);
  // The message pane is the bar's window text, cut to the buffer at a whole character.
  f->SetMessageText("Gr\xC3\xB6\xC3\x9F" "e");
  char cut[4];
  EXPECT_EQ(f->m_status.GetWindowText(cut, sizeof cut), 2);
  EXPECT_STREQ(cut, "Gr");
  f->DestroyWindow();
}

// A bar owned by another frame (as an in-place frame owns bars in its container's frame)
// sends its commands there and asks that frame for its states.
TEST(Bars, OwnedByAnotherFrame) {
  CBarFrame *f = makeFrame();
  CBarFrame *owner = makeFrame();
  ASSERT_TRUE(f && owner);
  owner->MoveWindow(660, 40, 300, 300);  // beside f, not over it
  CToolBar extra;
  extra.SetOwner(owner);
  ASSERT_TRUE(extra.Create(f, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 0xE80B));
  ASSERT_TRUE(extra.LoadToolBar(kFrameId));
  extra.EnableDocking(CBRS_ALIGN_ANY);
  f->DockControlBar(&extra, AFX_IDW_DOCKBAR_BOTTOM);
  EXPECT_EQ(extra.GetOwner(), owner);
  extra.SendMessage(WM_IDLEUPDATECMDUI, TRUE);
  EXPECT_TRUE(buttonState(extra, ID_FILE_SAVE) & TBSTATE_CHECKED);
  POINT p = buttonCenter(extra, 0);
  LvDriverClick(p.x, p.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(owner->m_news, 1);
  EXPECT_EQ(f->m_news, 0);
  extra.DestroyWindow();
  owner->DestroyWindow();
  f->DestroyWindow();
}

// The pointer going straight from a button of one bar to a button of another: the bar it left
// notices that at its next check and must not put the idle text over the other bar's prompt.
TEST(Bars, FlybyPromptOfTheBarMovedTo) {
  CBarFrame *f = makeFrame();
  ASSERT_NE(f, nullptr);
  CToolBar other;
  ASSERT_TRUE(other.Create(f, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 0xE80B));
  ASSERT_TRUE(other.LoadToolBar(kFrameId));
  other.SetBarStyle(other.GetBarStyle() | CBRS_FLYBY);
  other.EnableDocking(CBRS_ALIGN_ANY);
  f->DockControlBar(&other, AFX_IDW_DOCKBAR_BOTTOM);
  const UINT_PTR flybyCheck = 0xE000;

  POINT p = buttonCenter(f->m_bar, 3);
  LvDriverMouseMove(p.x, p.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(f->m_status.GetPaneText(0), "Save the document");
  p = buttonCenter(other, 0);
  LvDriverMouseMove(p.x, p.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(f->m_status.GetPaneText(0), "Create a new document");
  f->m_bar.SendMessage(WM_TIMER, flybyCheck, 0);  // the bar left finds the pointer gone
  EXPECT_EQ(f->m_status.GetPaneText(0), "Create a new document");

  // off every bar: the bar last under the pointer puts the idle text back
  CPoint middle = screenRect(&f->m_pane).CenterPoint();
  LvDriverMouseMove(middle.x, middle.y);
  LvDriverPump(nullptr);
  other.SendMessage(WM_TIMER, flybyCheck, 0);
  EXPECT_EQ(f->m_status.GetPaneText(0), "Ready");
  other.DestroyWindow();
  f->DestroyWindow();
}

// Rows: docked on a side a button a row (the separator a gap of two thirds of its
// width), floating wrapped to the width asked for, which it keeps.
TEST(Bars, WrappedLayouts) {
  CBarFrame *f = makeFrame();
  ASSERT_NE(f, nullptr);
  CToolBar &bar = f->m_bar;
  EXPECT_EQ(bar.CalcFixedLayout(FALSE, TRUE), CSize(8 + 23 * 3 + 8, 22));
  f->DockControlBar(&bar, AFX_IDW_DOCKBAR_LEFT);
  EXPECT_EQ(screenRect(&bar).Size(), CSize(8 + 23, 22 + 22 + 5 + 22));
  EXPECT_EQ(screenRect(f->GetControlBar(AFX_IDW_DOCKBAR_LEFT)).Width(), 31);
  CRect b3;
  bar.GetItemRect(3, &b3);
  EXPECT_EQ(b3.TopLeft(), CPoint(8, 49));
  f->FloatControlBar(&bar, CPoint(200, 200));
  EXPECT_EQ(bar.CalcDynamicLayout(60, LM_HORZ | LM_COMMIT), CSize(46, 49));
  EXPECT_EQ(bar.m_nMRUWidth, 46);
  CWnd *mini = bar.m_pDockBar->GetParent();
  static_cast<CMiniDockFrameWnd *>(mini)->RecalcLayout();
  CRect client;
  mini->GetClientRect(&client);
  EXPECT_EQ(client.Size(), CSize(46, 49));
  f->DestroyWindow();
}

TEST(Bars, FloatByDragAndDockAgain) {
  CBarFrame *f = makeFrame();
  ASSERT_NE(f, nullptr);
  CToolBar &bar = f->m_bar;
  CRect pane = screenRect(&f->m_pane);
  CPoint grip(3, 5);
  bar.ClientToScreen(&grip);
  CPoint drop = pane.CenterPoint();
  LvDriverDrag(grip.x, grip.y, drop.x, drop.y, 5);
  LvDriverPump(nullptr);
  ASSERT_TRUE(bar.IsFloating());
  CWnd *mini = bar.m_pDockBar->GetParent();
  ASSERT_TRUE(mini && mini->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd)));
  EXPECT_TRUE(mini->IsWindowVisible());
  CRect mr = screenRect(mini);
  EXPECT_EQ(mr.TopLeft(), drop - CPoint(3, 5));
  EXPECT_EQ(screenRect(&f->m_pane).top, pane.top - 22);  // the top dock bar is empty now
  // its commands still reach the frame
  POINT p = buttonCenter(bar, 0);
  LvDriverClick(p.x, p.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(f->m_news, 1);

  // Back by its caption onto the top edge of the frame's client.
  CPoint clientTop(0, 0);
  mini->ClientToScreen(&clientTop);
  CPoint caption(mr.left + 10, (mr.top + clientTop.y) / 2);
  CRect client;
  f->GetClientRect(&client);
  f->ClientToScreen(&client);
  LvDriverDrag(caption.x, caption.y, client.left + 40, client.top + 4, 5);
  LvDriverPump(nullptr);
  EXPECT_FALSE(bar.IsFloating());
  EXPECT_EQ(::GetParent(bar.m_hWnd), f->GetControlBar(AFX_IDW_DOCKBAR_TOP)->m_hWnd);
  EXPECT_EQ(screenRect(&f->m_pane), pane);

  // Escape during a drag leaves it where it was.
  bar.ClientToScreen(&(grip = CPoint(3, 5)));
  LvDriverMouseButton(0, TRUE, grip.x, grip.y);
  LvDriverMouseMove(drop.x, drop.y);
  LvDriverKeyPress(VK_ESCAPE);
  LvDriverMouseButton(0, FALSE, drop.x, drop.y);
  LvDriverPump(nullptr);
  EXPECT_FALSE(bar.IsFloating());
  f->DestroyWindow();
}

TEST(Bars, StateSavedReadByConfigparserAndRestored) {
  char dir[] = "/tmp/lvbarsXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string ini = std::string(dir) + "/bars.INI";
  LPCSTR oldProfile = theTestApp.m_pszProfileName;
  theTestApp.m_pszProfileName = ini.c_str();

  CBarFrame *f = makeFrame();
  ASSERT_NE(f, nullptr);
  f->FloatControlBar(&f->m_bar, CPoint(300, 250));
  f->ShowControlBar(&f->m_status, FALSE, FALSE);
  f->SaveBarState("Lv");
  std::string read = python(
      "import configparser; c=configparser.ConfigParser(); c.optionxform=str; c.read(\"" + ini +
      "\"); b={c[s][\"ID\"]: c[s] for s in c.sections() if s.startswith(\"Lv-Bar\")}; "
      "t=b[\"59392\"]; s=b[\"59393\"]; print(c[\"Lv-Summary\"][\"Bars\"], t[\"Dock\"], t[\"FloatX\"], t[\"FloatY\"], "
      "t[\"Visible\"], s[\"Visible\"], s[\"Dock\"])");
  EXPECT_EQ(read, "2 59423 300 250 1 0 0\n");

  // Docked and shown again, then restored from the file.
  f->DockControlBar(&f->m_bar, AFX_IDW_DOCKBAR_LEFT);
  f->ShowControlBar(&f->m_status, TRUE, FALSE);
  EXPECT_FALSE(f->m_bar.IsFloating());
  f->LoadBarState("Lv");
  ASSERT_TRUE(f->m_bar.IsFloating());
  EXPECT_EQ(screenRect(f->m_bar.m_pDockBar->GetParent()).TopLeft(), CPoint(300, 250));
  EXPECT_FALSE(f->m_status.IsVisible());

  // Docked on the left, second row of the left dock bar kept as its offset.
  f->DockControlBar(&f->m_bar, AFX_IDW_DOCKBAR_LEFT);
  f->SaveBarState("Lv2");
  f->DockControlBar(&f->m_bar, AFX_IDW_DOCKBAR_TOP);
  f->LoadBarState("Lv2");
  EXPECT_EQ(::GetParent(f->m_bar.m_hWnd), f->GetControlBar(AFX_IDW_DOCKBAR_LEFT)->m_hWnd);
  f->DestroyWindow();
  theTestApp.m_pszProfileName = oldProfile;
}

// Damaged states written by Python: nothing crashes, unknown and repeated ids are skipped,
// counts are bounded, off-screen frames come back onto the screen.
TEST(Bars, DamagedStateIgnored) {
  char dir[] = "/tmp/lvbarsXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string ini = std::string(dir) + "/bad.INI";
  LPCSTR oldProfile = theTestApp.m_pszProfileName;
  theTestApp.m_pszProfileName = ini.c_str();
  struct Case {
    const char *name;
    const char *sections;  // Python dict literal of sections
    bool floating;         // the toolbar floats afterwards
  } cases[] = {
      {"unknown ids", "{\"B-Summary\":{\"Bars\":\"3\"},\"B-Bar0\":{\"ID\":\"1234\",\"Dock\":\"59423\"},"
                      "\"B-Bar1\":{\"ID\":\"59647\",\"Dock\":\"59423\"},\"B-Bar2\":{\"ID\":\"59420\",\"Dock\":\"59423\"}}",
       false},
      {"huge count, junk numbers", "{\"B-Summary\":{\"Bars\":\"99999999999999\"},\"B-Bar0\":{\"ID\":\"59392\","
                                   "\"Dock\":\"x\",\"Row\":\"-7\",\"Pos\":\"1e9\",\"Visible\":\"\"}}",
       false},
      {"far off screen", "{\"B-Summary\":{\"Bars\":\"1\"},\"B-Bar0\":{\"ID\":\"59392\",\"Dock\":\"59423\","
                         "\"FloatX\":\"-50000\",\"FloatY\":\"2147483647999\",\"MRUWidth\":\"0\"}}",
       true},
      {"unknown dock bar", "{\"B-Summary\":{\"Bars\":\"1\"},\"B-Bar0\":{\"ID\":\"59392\",\"Dock\":\"59424\"}}",
       false},
      {"repeated id", "{\"B-Summary\":{\"Bars\":\"2\"},\"B-Bar0\":{\"ID\":\"59392\",\"Dock\":\"59423\"},"
                      "\"B-Bar1\":{\"ID\":\"59392\",\"Dock\":\"59420\"}}",
       true},
  };
  // every case's file written by one run of Python: bad.INI0, bad.INI1, ...
  std::string script = "import configparser\ndef w(n, d):\n c=configparser.ConfigParser(); c.optionxform=str; "
                       "c.read_dict(d); c.write(open(\"" + ini + "%d\" % n,\"w\"), space_around_delimiters=False)\n";
  for (size_t i = 0; i < std::size(cases); ++i) script += "w(" + std::to_string(i) + ", " + cases[i].sections + ")\n";
  python(script);
  int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.name);
    std::string file = ini + std::to_string(i);
    theTestApp.m_pszProfileName = file.c_str();
    CBarFrame *f = makeFrame();
    ASSERT_NE(f, nullptr);
    f->LoadBarState("B");
    EXPECT_EQ(f->m_bar.IsFloating(), c.floating);
    EXPECT_TRUE(f->m_bar.IsVisible());
    if (f->m_bar.IsFloating()) {
      CRect r = screenRect(f->m_bar.m_pDockBar->GetParent());
      EXPECT_GE(r.left, 0);
      EXPECT_GE(r.top, 0);
      EXPECT_LT(r.left, cx);
      EXPECT_LT(r.top, cy);
    }
    f->DestroyWindow();
  }
  theTestApp.m_pszProfileName = oldProfile;
}

namespace {
BOOL CALLBACK helpOk(HWND, LPCSTR, UINT, ULONG_PTR, void *) { return TRUE; }

LVHELPRECORD lastHelp() {
  LVHELPRECORD r{};
  int n = LvGetHelpRequestCount();
  if (n > 0) LvGetHelpRequest(n - 1, &r);
  return r;
}
}  // namespace

// Shift+F1 mode: the next click names the topic (a button's command, or the frame); Esc
// gives none; a command chosen in the mode gives its topic; F1 the frame's; a help file
// that cannot be opened is reported.
TEST(Bars, ContextHelp) {
  CBarFrame *f = makeFrame();
  ASSERT_NE(f, nullptr);
  LvSetHelpHandler(helpOk, nullptr);
  struct Case {
    const char *name;
    std::function<void()> input;
    int requests;
    ULONG_PTR data;
  } cases[] = {
      {"button", [&] { POINT p = buttonCenter(f->m_bar, 3); LvDriverClick(p.x, p.y); }, 1, 0x10000 + ID_FILE_SAVE},
      {"pane", [&] { POINT p = screenRect(&f->m_pane).CenterPoint(); LvDriverClick(p.x, p.y); }, 1, 0x20000 + kFrameId},
      {"escape", [] { LvDriverKeyPress(VK_ESCAPE); }, 0, 0},
      {"menu command", [&] { f->PostMessage(WM_COMMAND, ID_FILE_NEW, 0); }, 1, 0x10000 + ID_FILE_NEW},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LvClearHelpRequests();
    c.input();
    f->SendMessage(WM_COMMAND, ID_CONTEXT_HELP, 0);
    EXPECT_FALSE(f->m_bHelpMode);
    ASSERT_EQ(LvGetHelpRequestCount(), c.requests);
    if (c.requests) {
      EXPECT_EQ(lastHelp().command, UINT(HELP_CONTEXT));
      EXPECT_EQ(lastHelp().data, c.data);
    }
    LvDriverPump(nullptr);
  }
  EXPECT_EQ(f->m_news, 0);  // help on New did not run it

  // F1: the frame's topic.
  LvClearHelpRequests();
  f->SendMessage(WM_COMMAND, ID_HELP, 0);
  EXPECT_EQ(lastHelp().data, ULONG_PTR(0x20000 + kFrameId));

  // The F1 key, on the frame or on a window in it: the help request reaches the main window,
  // which answers with the same topic.
  CWnd *oldMain = theTestApp.m_pMainWnd;
  theTestApp.m_pMainWnd = f;
  for (HWND focus : {f->m_hWnd, f->m_pane.m_hWnd}) {
    LvClearHelpRequests();
    ::SetFocus(focus);
    LvDriverKeyPress(VK_F1);
    LvDriverPump(nullptr);
    ASSERT_EQ(LvGetHelpRequestCount(), 1) << (focus == f->m_hWnd ? "frame" : "pane");
    EXPECT_EQ(lastHelp().data, ULONG_PTR(0x20000 + kFrameId));
  }
  theTestApp.m_pMainWnd = oldMain;

  // The default handler: no help file, so the failure is shown.
  LvSetHelpHandler(nullptr, nullptr);
  LvClearMessageBoxes();
  f->SendMessage(WM_COMMAND, ID_HELP, 0);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box{};
  LvGetMessageBox(0, &box);
  EXPECT_STREQ(box.text, "Unable to start Help.");
  LvClearMessageBoxes();
  f->DestroyWindow();
}
