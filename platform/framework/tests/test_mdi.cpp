// A small multiple-document picture program, driven by keys, clicks and menu commands:
// two new documents, drawing by drags, a second window of one document (both repainted),
// cascading and tiling, the Window menu's list, Save As through the file dialog (bytes
// read by Python), closing with changes, reopening from the recent files; a scrolling view
// driven by its bars and the wheel; and a main frame made hidden at the default place, first
// shown maximised.
#include <gtest/gtest.h>
#include <win/afxwin.h>
#include <win/afxext.h>

#include <dlgscript.h>

#include "drawdoc.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern CWinApp theTestApp;

namespace {

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CStatusBar m_status;
  int OnCreate(LPCREATESTRUCT cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    static const UINT indicators[] = {ID_SEPARATOR};
    return m_status.Create(this) && m_status.SetIndicators(indicators, 1) ? 0 : -1;
  }
  void OnNew() { AfxGetApp()->OnFileNew(); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)
BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
  ON_WM_CREATE()
  ON_COMMAND(ID_FILE_NEW, OnNew)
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

// The program's own loop, until the queue is empty: keys go through the windows'
// PreTranslateMessage (accelerators, the MDI keys) first.
void pumpApp() {
  MSG m;
  while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) continue;
    if (theTestApp.PreTranslateMessage(&m)) continue;
    ::TranslateMessage(&m);
    ::DispatchMessageA(&m);
  }
}

CString text(CWnd *w) {
  CString s;
  w->GetWindowText(s);
  return s;
}

CDrawView *viewOf(CFrameWnd *f) { return static_cast<CDrawView *>(f->GetActiveView()); }

void drag(CWnd *view, POINT a, POINT b) {
  view->ClientToScreen(&a);
  view->ClientToScreen(&b);
  LvDriverDrag(a.x, a.y, b.x, b.y, 6);
  pumpApp();
}

COLORREF pixel(CWnd *view, int x, int y) {
  view->UpdateWindow();
  CClientDC dc(view);
  return dc.GetPixel(x, y);
}

UINT itemState(CMDIFrameWnd *frame, int popup, UINT id) {
  HMENU sub = ::GetSubMenu(::GetMenu(frame->m_hWnd), popup);
  frame->SendMessage(WM_INITMENUPOPUP, WPARAM(sub), popup);
  return ::GetMenuState(sub, id, MF_BYCOMMAND);
}

std::vector<std::string> windowList(CMDIFrameWnd *frame) {
  std::vector<std::string> out;
  HMENU w = frame->GetWindowMenuPopup(::GetMenu(frame->m_hWnd));
  for (int i = 0, n = ::GetMenuItemCount(w); i < n; ++i) {
    if (::GetMenuItemID(w, i) < AFX_IDM_FIRST_MDICHILD) continue;
    char buf[128] = "";
    ::GetMenuStringA(w, UINT(i), buf, sizeof buf, MF_BYPOSITION);
    out.push_back(std::string(buf) + ((::GetMenuState(w, UINT(i), MF_BYPOSITION) & MF_CHECKED) ? " *" : ""));
  }
  return out;
}

}  // namespace

TEST(Mdi, PictureProgram) {
  char dir[] = "/tmp/lvfwmdiXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string ini = std::string(dir) + "/test.INI";
  theTestApp.m_pszProfileName = ini.c_str();
  theTestApp.LoadStdProfileSettings(4);
  auto *tmpl = new CMultiDocTemplate(510, RUNTIME_CLASS(CDrawDoc), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CDrawView));
  theTestApp.AddDocTemplate(tmpl);
  ASSERT_TRUE(::IsMenu(tmpl->m_hMenuShared));  // loaded with the template, before any document
  auto *frame = new CMainFrame;
  ASSERT_TRUE(frame->LoadFrame(500));
  theTestApp.m_pMainWnd = frame;
  frame->MoveWindow(0, 0, 800, 600);
  frame->ShowWindow(SW_SHOW);
  HMENU ownMenu = ::GetMenu(frame->m_hWnd);
  EXPECT_EQ(text(frame), "MDI Test");
  ASSERT_NE(frame->m_hWndMDIClient, nullptr);
  // The client takes what the status bar leaves of the frame.
  CRect clientArea, frameClient, statusArea;
  ::GetWindowRect(frame->m_hWndMDIClient, &clientArea);
  frame->m_status.GetWindowRect(&statusArea);
  frame->GetClientRect(&frameClient);
  frame->ClientToScreen(&frameClient);
  EXPECT_GT(statusArea.Height(), 0);
  EXPECT_EQ(clientArea, CRect(frameClient.left, frameClient.top, frameClient.right, statusArea.top));
  EXPECT_EQ(statusArea.bottom, frameClient.bottom);

  // New twice by Ctrl+N: two untitled pictures, each a child frame in the client.
  frame->SetFocus();
  LvDriverKeyCombo(VK_CONTROL, 'N');
  pumpApp();
  LvDriverKeyCombo(VK_CONTROL, 'N');
  pumpApp();
  POSITION pos = tmpl->GetFirstDocPosition();
  ASSERT_NE(pos, nullptr);
  CDrawDoc *one = static_cast<CDrawDoc *>(tmpl->GetNextDoc(pos));
  ASSERT_NE(pos, nullptr);
  CDrawDoc *two = static_cast<CDrawDoc *>(tmpl->GetNextDoc(pos));
  EXPECT_EQ(one->GetTitle(), "Picture1");
  EXPECT_EQ(two->GetTitle(), "Picture2");
  BOOL maximized = TRUE;
  CMDIChildWnd *twoFrame = frame->MDIGetActive(&maximized);
  ASSERT_NE(twoFrame, nullptr);
  EXPECT_FALSE(maximized);
  EXPECT_EQ(twoFrame->GetActiveDocument(), two);
  EXPECT_EQ(::GetParent(twoFrame->m_hWnd), frame->m_hWndMDIClient);
  EXPECT_EQ(text(twoFrame), "Picture2");
  EXPECT_EQ(text(frame), "MDI Test - Picture2");
  EXPECT_EQ(::GetMenu(frame->m_hWnd), tmpl->m_hMenuShared);  // the documents' menu while one is active
  EXPECT_EQ(windowList(frame), (std::vector<std::string>{"&1 Picture1", "&2 Picture2 *"}));
  EXPECT_EQ(::GetFocus(), viewOf(twoFrame)->m_hWnd);
  EXPECT_EQ(itemState(frame, 0, ID_FILE_SAVE) & MF_GRAYED, UINT(MF_GRAYED));  // nothing to save yet
  EXPECT_EQ(itemState(frame, 1, ID_WINDOW_NEW) & MF_GRAYED, 0u);

  // Drawing by a drag in the second picture.
  CDrawView *twoView = viewOf(twoFrame);
  drag(twoView, POINT{10, 20}, POINT{40, 20});
  ASSERT_GE(two->m_points.GetSize(), 2);
  EXPECT_TRUE(two->IsModified());
  EXPECT_FALSE(one->IsModified());
  EXPECT_EQ(itemState(frame, 0, ID_FILE_SAVE) & MF_GRAYED, 0u);
  EXPECT_EQ(pixel(twoView, 10, 20), RGB(0, 0, 0));
  EXPECT_EQ(pixel(twoView, 40, 20), RGB(0, 0, 0));

  // New Window: a second window of the picture; the titles number them.
  frame->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
  CMDIChildWnd *twoFrame2 = frame->MDIGetActive();
  ASSERT_NE(twoFrame2, twoFrame);
  ASSERT_NE(twoFrame2, nullptr);
  EXPECT_EQ(twoFrame2->GetActiveDocument(), two);
  EXPECT_EQ(text(twoFrame), "Picture2:1");
  EXPECT_EQ(text(twoFrame2), "Picture2:2");
  EXPECT_EQ(text(frame), "MDI Test - Picture2:2");
  EXPECT_EQ(windowList(frame), (std::vector<std::string>{"&1 Picture1", "&2 Picture2:1", "&3 Picture2:2 *"}));
  // Both windows show what the other draws.
  frame->SendMessage(WM_COMMAND, ID_WINDOW_TILE_VERT);
  CDrawView *twoView2 = viewOf(twoFrame2);
  EXPECT_EQ(pixel(twoView2, 10, 20), RGB(0, 0, 0));
  drag(twoView2, POINT{15, 50}, POINT{45, 50});
  EXPECT_EQ(pixel(twoView, 15, 50), RGB(0, 0, 0));
  EXPECT_EQ(pixel(twoView, 45, 50), RGB(0, 0, 0));

  // Tiled side by side over the client, then cascaded with the active one in front.
  CRect c;
  ::GetClientRect(frame->m_hWndMDIClient, &c);
  CMDIChildWnd *oneFrame = nullptr;
  for (HWND h = ::GetWindow(frame->m_hWndMDIClient, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    auto *f = dynamic_cast<CMDIChildWnd *>(CWnd::FromHandlePermanent(h));
    if (f && f->GetActiveDocument() == one) oneFrame = f;
  }
  ASSERT_NE(oneFrame, nullptr);
  frame->SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ);
  CRect r;
  twoFrame2->GetWindowRect(&r);
  ::MapWindowPoints(nullptr, frame->m_hWndMDIClient, reinterpret_cast<POINT *>(&r), 2);
  EXPECT_EQ(r, CRect(0, 0, c.Width(), c.Height() / 3));
  frame->SendMessage(WM_COMMAND, ID_WINDOW_CASCADE);
  twoFrame2->GetWindowRect(&r);
  ::MapWindowPoints(nullptr, frame->m_hWndMDIClient, reinterpret_cast<POINT *>(&r), 2);
  int step = ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYFRAME) - 1;
  EXPECT_EQ(r, CRect(2 * step, 2 * step, c.Width(), c.Height()));

  // The Window menu's first entry activates the first picture; its menu state follows.
  frame->SendMessage(WM_COMMAND, AFX_IDM_FIRST_MDICHILD);
  EXPECT_EQ(frame->MDIGetActive(), oneFrame);
  EXPECT_EQ(text(frame), "MDI Test - Picture1");
  EXPECT_EQ(windowList(frame)[0], "&1 Picture1 *");
  EXPECT_EQ(itemState(frame, 0, ID_FILE_SAVE) & MF_GRAYED, UINT(MF_GRAYED));

  // Maximised, the frame shows the child's title in brackets; restored again.
  oneFrame->ActivateFrame(SW_SHOWMAXIMIZED);
  EXPECT_TRUE(oneFrame->IsZoomed());
  EXPECT_EQ(text(frame), "MDI Test - [Picture1]");
  oneFrame->ActivateFrame(SW_RESTORE);
  EXPECT_FALSE(oneFrame->IsZoomed());
  EXPECT_EQ(text(frame), "MDI Test - Picture1");

  // Save As from the second picture, through the file dialog's scripted user.
  frame->MDIActivate(twoFrame);
  std::string path = std::string(dir) + "/two.pic";
  {
    dlgscript::Script user({dlgscript::FileName(path)});
    frame->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS);
    EXPECT_EQ(user.Left(), 0u);
  }
  EXPECT_FALSE(two->IsModified());
  EXPECT_EQ(two->GetTitle(), "two.pic");
  EXPECT_EQ(text(twoFrame), "two.pic:1");
  std::string read = python("import struct; d=open(\"" + path +
                            "\",\"rb\").read(); n=struct.unpack_from(\"<H\",d)[0]; "
                            "p=struct.unpack_from(\"<%dI\" % n, d, 2); print(n, len(d), p[0] & 0xFFFF, p[0] >> 16)");
  CString expect;
  expect.Format("%d %d 10 20\n", int(two->m_points.GetSize()), int(2 + 4 * two->m_points.GetSize()));
  EXPECT_EQ(read, expect.str());
  INT_PTR saved = two->m_points.GetSize();

  // Ctrl+F4 closes one window of the saved picture without a question; the other is
  // numbered no more.
  LvClearMessageBoxes();
  HWND closing = twoFrame->m_hWnd;
  LvDriverKeyCombo(VK_CONTROL, VK_F4);
  pumpApp();
  EXPECT_EQ(LvGetMessageBoxCount(), 0);
  EXPECT_FALSE(::IsWindow(closing));
  EXPECT_EQ(text(twoFrame2), "two.pic");

  // Closing the first picture with changes asks; No lets it go unsaved.
  frame->MDIActivate(oneFrame);
  drag(viewOf(oneFrame), POINT{5, 5}, POINT{8, 5});
  EXPECT_TRUE(one->IsModified());
  LvScriptMessageBoxAnswer(IDNO);
  frame->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box{};
  LvGetMessageBox(0, &box);
  EXPECT_EQ(std::string(box.text), "Save changes to Picture1?");
  pos = tmpl->GetFirstDocPosition();
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(tmpl->GetNextDoc(pos), two);
  EXPECT_EQ(pos, nullptr);

  // The last window gone, the frame has its own menu and title again.
  frame->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  EXPECT_EQ(tmpl->GetFirstDocPosition(), nullptr);
  EXPECT_EQ(frame->MDIGetActive(), nullptr);
  EXPECT_EQ(::GetMenu(frame->m_hWnd), ownMenu);
  EXPECT_EQ(text(frame), "MDI Test");
  EXPECT_EQ(itemState(frame, 1, ID_WINDOW_CASCADE) & MF_GRAYED, UINT(MF_GRAYED));

  // Reopened from the recent files: the points as saved, in a child frame.
  EXPECT_EQ((*theTestApp.m_pRecentFileList)[0].Right(7), "two.pic");
  EXPECT_TRUE(theTestApp.OnCmdMsg(ID_FILE_MRU_FILE1, CN_COMMAND, nullptr, nullptr));
  pos = tmpl->GetFirstDocPosition();
  ASSERT_NE(pos, nullptr);
  auto *again = static_cast<CDrawDoc *>(tmpl->GetNextDoc(pos));
  EXPECT_EQ(again->m_points.GetSize(), saved);
  CMDIChildWnd *againFrame = frame->MDIGetActive();
  ASSERT_NE(againFrame, nullptr);
  EXPECT_EQ(text(againFrame), "two.pic");
  EXPECT_EQ(pixel(viewOf(againFrame), 10, 20), RGB(0, 0, 0));

  theTestApp.m_pDocManager->CloseAllDocuments(FALSE);
  frame->DestroyWindow();
  delete theTestApp.m_pDocManager;
  theTestApp.m_pDocManager = nullptr;
  theTestApp.LoadStdProfileSettings(0);
  theTestApp.m_pMainWnd = nullptr;
  CWnd::DeleteTempMap();
  MSG m;
  while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  unlink(path.c_str());
  unlink(ini.c_str());
  rmdir(dir);
}

namespace {

// A surface of 1000 x 800 pixels; each pixel's colour comes from where it lies.
class CBigView : public CScrollView {
  DECLARE_DYNCREATE(CBigView)
 public:
  void OnDraw(CDC *dc) override {
    CRect r(0, 0, 1000, 800);
    dc->FillSolidRect(&r, RGB(0, 0, 255));
    CRect mark(500, 400, 510, 410);
    dc->FillSolidRect(&mark, RGB(255, 0, 0));
  }
};
IMPLEMENT_DYNCREATE(CBigView, CScrollView)

}  // namespace

TEST(Mdi, ScrollViewBarsWheelAndOrigin) {
  auto *frame = new CFrameWnd;
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CBigView);
  ASSERT_TRUE(frame->Create(nullptr, "Scroll", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, nullptr,
                            0, &context));
  auto *view = static_cast<CBigView *>(frame->GetDlgItem(AFX_IDW_PANE_FIRST));
  ASSERT_NE(view, nullptr);
  view->SetScrollSizes(MM_TEXT, CSize(1000, 800), CSize(100, 80), CSize(10, 8));
  EXPECT_TRUE(view->GetStyle() & WS_HSCROLL);
  EXPECT_TRUE(view->GetStyle() & WS_VSCROLL);
  CRect client;
  view->GetClientRect(&client);
  EXPECT_EQ(view->GetScrollLimit(SB_HORZ), 1000 - client.Width());
  EXPECT_EQ(view->GetScrollLimit(SB_VERT), 800 - client.Height());

  // Scroll-bar codes, one table: code, bar, expected position after it.
  struct Case {
    UINT msg, code;
    CPoint expect;
  } cases[] = {
      {WM_HSCROLL, SB_LINEDOWN, {10, 0}},  {WM_HSCROLL, SB_PAGEDOWN, {110, 0}}, {WM_VSCROLL, SB_LINEDOWN, {110, 8}},
      {WM_VSCROLL, SB_PAGEUP, {110, 0}},   {WM_HSCROLL, SB_LINEUP, {100, 0}},   {WM_HSCROLL, SB_BOTTOM, {1000 - client.Width(), 0}},
      {WM_HSCROLL, SB_TOP, {0, 0}},        {WM_VSCROLL, SB_PAGEUP, {0, 0}},
  };
  for (const Case &k : cases) {
    view->SendMessage(k.msg, MAKEWPARAM(k.code, 0), 0);
    EXPECT_EQ(view->GetScrollPosition(), k.expect) << k.msg << " " << k.code;
  }
  // The wheel: three lines a notch, down for a turn towards the user.
  POINT centre = LvDriverCenter(view->m_hWnd);
  view->SetFocus();
  LvDriverWheel(-WHEEL_DELTA, centre.x, centre.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 24));
  // A click on the vertical bar's lower arrow: one line.
  POINT arrow{client.right + 8, client.bottom - 8};
  view->ClientToScreen(&arrow);
  LvDriverClick(arrow.x, arrow.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 32));

  // Drawn with the scroll origin: the mark at (500, 400) of the surface shows there.
  view->ScrollToPosition(CPoint(450, 380));
  EXPECT_EQ(view->GetScrollPosition(), CPoint(450, 380));
  view->Invalidate();
  view->UpdateWindow();
  {
    CClientDC dc(view);
    EXPECT_EQ(dc.GetPixel(55, 25), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(45, 25), RGB(0, 0, 255));
  }
  // Past the end is held at the limit; a surface that fits needs no bars.
  view->ScrollToPosition(CPoint(5000, 5000));
  EXPECT_EQ(view->GetScrollPosition(), CPoint(1000 - client.Width(), 800 - client.Height()));
  view->SetScrollSizes(MM_TEXT, CSize(100, 50));
  EXPECT_FALSE(view->GetStyle() & (WS_HSCROLL | WS_VSCROLL));
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
  frame->DestroyWindow();
}

// A frame's rectangle is its window's edges; the default rectangle leaves place and size to
// the system. A main frame made hidden at that default, with a picture window opened in it
// before it is first shown, then shown maximised, shows the picture, and restoring gives back
// the window it was made as.
TEST(Mdi, FrameMadeAtTheDefaultShownMaximisedShowsItsChildAndRestores) {
  auto *plain = new CFrameWnd;
  ASSERT_TRUE(plain->Create(nullptr, "Plain", WS_OVERLAPPEDWINDOW, CRect(30, 40, 330, 240)));
  CRect placed;
  plain->GetWindowRect(&placed);
  EXPECT_EQ(placed, CRect(30, 40, 330, 240));
  plain->DestroyWindow();

  auto *frame = new CMainFrame;
  ASSERT_TRUE(frame->LoadFrame(500));
  ASSERT_FALSE(frame->IsWindowVisible());
  CRect made;
  frame->GetWindowRect(&made);
  EXPECT_GE(made.Width(), 200);
  EXPECT_GE(made.Height(), 150);
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CBigView);
  auto *child = new CMDIChildWnd;
  ASSERT_TRUE(child->Create(nullptr, "Picture", WS_CHILD | WS_OVERLAPPEDWINDOW | WS_VISIBLE, CFrameWnd::rectDefault,
                            frame, &context));
  CWnd *view = child->GetDlgItem(AFX_IDW_PANE_FIRST);
  ASSERT_NE(view, nullptr);

  frame->ShowWindow(SW_SHOWMAXIMIZED);
  frame->UpdateWindow();
  EXPECT_TRUE(frame->IsZoomed());
  EXPECT_TRUE(child->IsWindowVisible());
  CRect shown;
  view->GetWindowRect(&shown);
  EXPECT_GE(shown.Width(), 100);
  EXPECT_GE(shown.Height(), 100);
  EXPECT_EQ(::WindowFromPoint(shown.CenterPoint()), view->m_hWnd);
  EXPECT_EQ(pixel(view, 5, 5), RGB(0, 0, 255));

  frame->ShowWindow(SW_RESTORE);
  EXPECT_FALSE(frame->IsZoomed());
  CRect restored;
  frame->GetWindowRect(&restored);
  EXPECT_EQ(restored, made);
  frame->DestroyWindow();
  CWnd::DeleteTempMap();
  MSG m;
  while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

namespace {
class CNotesView : public CCtrlView {
  DECLARE_DYNCREATE(CNotesView)
 public:
  CNotesView() : CCtrlView("Edit", ES_MULTILINE | WS_VSCROLL) {}
};
IMPLEMENT_DYNCREATE(CNotesView, CCtrlView)
}  // namespace

TEST(Mdi, ControlViewIsTheNamedControl) {
  auto *frame = new CFrameWnd;
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CNotesView);
  ASSERT_TRUE(frame->Create(nullptr, "Notes", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr,
                            nullptr, 0, &context));
  CWnd *view = frame->GetDlgItem(AFX_IDW_PANE_FIRST);
  ASSERT_NE(view, nullptr);
  char cls[32] = "";
  ::GetClassNameA(view->m_hWnd, cls, sizeof cls);
  EXPECT_STREQ(cls, "Edit");
  EXPECT_TRUE(view->GetStyle() & ES_MULTILINE);
  view->SetFocus();
  LvDriverType("hello");
  LvDriverPump(nullptr);
  EXPECT_EQ(text(view), "hello");
  frame->DestroyWindow();
}
