// Multiple-document frames: the main frame over the user layer's MDI client, and the
// child frames inside it (one a window of a document).
#include <win/afxwin.h>

#include <algorithm>
#include <vector>

// Connects the frame classes to the system's MDI client window, which keeps the list of children
// and decides which is active. The main frame asks the client for the active child whenever it
// needs it, and stores no copy. Commands go from the main frame to the active child, its view and
// then back to the frame itself. Activation messages make a child swap the main frame's menu and
// title. Window numbers are worked out afresh from a document's views, and the titles are rebuilt
// from them.
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

// ---------------------------------------------------------------------------------------
// The main frame

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
  ON_WM_DESTROY()
  ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_ARRANGE, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_CASCADE, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
END_MESSAGE_MAP()

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT cs, CCreateContext *) {
  return CreateClient(cs, GetWindowMenuPopup(cs ? cs->hMenu : nullptr));
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT, HMENU windowMenu) {
  // The client appends its list of open children to windowMenu and numbers their commands from
  // AFX_IDM_FIRST_MDICHILD.
  CLIENTCREATESTRUCT ccs{windowMenu, AFX_IDM_FIRST_MDICHILD};
  // scroll bars asked of the frame belong to the client, which shows them while children reach
  // beyond it
  const DWORD bars = GetStyle() & (WS_HSCROLL | WS_VSCROLL);
  if (bars) ModifyStyle(bars, 0, SWP_FRAMECHANGED);
  // Measured after the scroll bars are gone, so the client also fills the space they took.
  CRect r;
  GetClientRect(&r);
  m_hWndMDIClient = ::CreateWindowExA(WS_EX_CLIENTEDGE, "MDIClient", nullptr,
                                      WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | bars, 0, 0, r.Width(),
                                      r.Height(), m_hWnd, reinterpret_cast<HMENU>(UINT_PTR(AFX_IDW_PANE_FIRST)),
                                      AfxGetInstanceHandle(), &ccs);
  return m_hWndMDIClient != nullptr;
}

// Finds the Window popup by its commands, not its caption or place: the first popup from the right
// holding an id in the AFX_IDM_WINDOW range. Without one the result is null.
HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU menuBar) {
  if (!menuBar) return nullptr;
  for (int i = ::GetMenuItemCount(menuBar) - 1; i >= 0; --i) {
    HMENU popup = ::GetSubMenu(menuBar, i);
    if (!popup) continue;
    for (int j = 0, n = ::GetMenuItemCount(popup); j < n; ++j) {
      UINT id = ::GetMenuItemID(popup, j);
      if (id >= AFX_IDM_WINDOW_FIRST && id <= AFX_IDM_WINDOW_LAST) return popup;
    }
  }
  return nullptr;
}

// Returns null when there is no client or when the active window is not a CMDIChildWnd object;
// *maximized is then FALSE.
CMDIChildWnd *CMDIFrameWnd::MDIGetActive(BOOL *maximized) const {
  if (maximized) *maximized = FALSE;
  if (!m_hWndMDIClient) return nullptr;
  BOOL max = FALSE;
  HWND h = HWND(::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, LPARAM(&max)));
  CMDIChildWnd *child = dynamic_cast<CMDIChildWnd *>(CWnd::FromHandlePermanent(h));
  if (child && maximized) *maximized = max;
  return child;
}

void CMDIFrameWnd::MDIActivate(CWnd *wnd) {
  if (wnd) ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(wnd->m_hWnd), 0);
}
void CMDIFrameWnd::MDINext() { ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
// The same message as MDINext; the nonzero lParam turns the direction round.
void CMDIFrameWnd::MDIPrev() { ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 1); }
void CMDIFrameWnd::MDIMaximize(CWnd *wnd) {
  if (wnd) ::SendMessageA(m_hWndMDIClient, WM_MDIMAXIMIZE, WPARAM(wnd->m_hWnd), 0);
}
void CMDIFrameWnd::MDIRestore(CWnd *wnd) {
  if (wnd) ::SendMessageA(m_hWndMDIClient, WM_MDIRESTORE, WPARAM(wnd->m_hWnd), 0);
}
BOOL CMDIFrameWnd::MDICascade(int type) { return BOOL(::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, WPARAM(type), 0)); }
BOOL CMDIFrameWnd::MDITile(int type) { return BOOL(::SendMessageA(m_hWndMDIClient, WM_MDITILE, WPARAM(type), 0)); }
void CMDIFrameWnd::MDIIconArrange() { ::SendMessageA(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }

HMENU CMDIFrameWnd::MDISetMenu(HMENU frameMenu, HMENU windowMenu) {
  if (!m_hWndMDIClient) return nullptr;
  HMENU old = HMENU(::SendMessageA(m_hWndMDIClient, WM_MDISETMENU, WPARAM(frameMenu), LPARAM(windowMenu)));
  // WM_MDISETMENU does not repaint the menu bar by itself.
  DrawMenuBar();
  return old;
}

CFrameWnd *CMDIFrameWnd::GetActiveFrame() {
  CMDIChildWnd *child = MDIGetActive();
  return child ? static_cast<CFrameWnd *>(child) : this;
}

// With m_strTitle "App" and an active child titled "Plan:2" the result is "App - Plan:2". A
// maximised child is left out here, because the system's frame procedure adds its title to the
// frame's.
void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  if (!(GetStyle() & WS_CAPTION)) return;
  BOOL maximized = FALSE;
  CMDIChildWnd *child = MDIGetActive(&maximized);
  CString title = m_strTitle;
  if (addToTitle && child && !maximized && child->GetActiveDocument()) {
    CString childTitle;
    child->GetWindowText(childTitle);
    title = m_strTitle.IsEmpty() ? childTitle : m_strTitle + " - " + childTitle;
  }
  SetWindowText(title);
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *info) {
  // The Window menu's list and a maximised child's buttons are the client's: their state
  // is its own.
  if (code == int(CN_UPDATE_COMMAND_UI) && id >= 0xF000) return TRUE;
  // The active child gets the first chance at each command; the frame's own handlers run only if
  // it declines.
  if (CMDIChildWnd *child = MDIGetActive()) {
    if (child->OnCmdMsg(id, code, extra, info)) return TRUE;
  }
  return CFrameWnd::OnCmdMsg(id, code, extra, info);
}

// Commands from 0xF000 up, with no control behind them, go straight to the system's frame
// procedure, which picks a child from the window list or applies a system command to a maximised
// one.
BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (!lParam && LOWORD(wParam) >= 0xF000) {
    DefWindowProc(WM_COMMAND, wParam, lParam);
    return TRUE;
  }
  return CFrameWnd::OnCommand(wParam, lParam);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG *msg) {
  // The client's keys (Ctrl+F4, Ctrl+F6) first, then the frame's accelerators.
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hWndMDIClient &&
      ::TranslateMDISysAccel(m_hWndMDIClient, msg))
    return TRUE;
  return CFrameWnd::PreTranslateMessage(msg);
}

// DefFrameProc takes the place of the ordinary default procedure, as it needs the client's handle
// to handle menus, sizing and focus for the children.
LRESULT CMDIFrameWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::DefFrameProcA(m_hWnd, m_hWndMDIClient, msg, wParam, lParam);
}

// Opens a second frame on the active child's document through that document's template. Without an
// active child, a document or a template it does nothing.
void CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd *active = MDIGetActive();
  CDocument *doc = active ? active->GetActiveDocument() : nullptr;
  CDocTemplate *tmpl = doc ? doc->GetDocTemplate() : nullptr;
  if (!tmpl) return;
  CFrameWnd *frame = tmpl->CreateNewFrame(doc, active);
  if (!frame) {
    AfxMessageBox("Failed to create empty document.", MB_ICONEXCLAMATION);
    return;
  }
  tmpl->InitialUpdateFrame(frame, doc);
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT id) {
  switch (id) {
    case ID_WINDOW_ARRANGE: MDIIconArrange(); return TRUE;
    case ID_WINDOW_CASCADE: MDICascade(); return TRUE;
    case ID_WINDOW_TILE_HORZ: MDITile(MDITILE_HORIZONTAL); return TRUE;
    case ID_WINDOW_TILE_VERT: MDITile(MDITILE_VERTICAL); return TRUE;
  }
  // FALSE tells the ON_COMMAND_EX routing that the command was not handled, so it goes on.
  return FALSE;
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI *ui) { ui->Enable(MDIGetActive() != nullptr); }

// Windows destroys the menu attached to a window along with it, so the swap has to happen while
// the window still exists.
void CMDIFrameWnd::OnDestroy() {
  // The frame's own menu goes with it; a template's shared menu stays the template's.
  if (m_hWndMDIClient && m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault) MDISetMenu(m_hMenuDefault, nullptr);
  CFrameWnd::OnDestroy();
}

// ---------------------------------------------------------------------------------------
// Child frames

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_MESSAGE(WM_MDIACTIVATE, OnMDIActivateMessage)
END_MESSAGE_MAP()

CMDIFrameWnd *CMDIChildWnd::GetMDIFrame() const {
  // The child's direct parent is the client, so the frame is two levels up. Callers must expect
  // null, which also comes back before the window exists.
  HWND client = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  HWND frame = client ? ::GetParent(client) : nullptr;
  return dynamic_cast<CMDIFrameWnd *>(CWnd::FromHandlePermanent(frame));
}

BOOL CMDIChildWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT &r, CMDIFrameWnd *parent,
                          CCreateContext *context) {
  if (!parent) parent = dynamic_cast<CMDIFrameWnd *>(AfxGetMainWnd());
  if (!parent || !parent->m_hWndMDIClient) return FALSE;
  CREATESTRUCTA cs{};
  cs.lpszClass = className;
  cs.lpszName = title;
  cs.style = LONG(style | WS_CHILD);
  // CW_USEDEFAULT in the left edge leaves place and size to the client. Otherwise edges become a
  // size: left 10 and right 210 give a width of 200.
  if (r.left == CW_USEDEFAULT) {
    cs.x = cs.y = cs.cx = cs.cy = CW_USEDEFAULT;
  } else {
    cs.x = r.left;
    cs.y = r.top;
    cs.cx = r.right - r.left;
    cs.cy = r.bottom - r.top;
  }
  cs.hwndParent = parent->m_hWndMDIClient;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = context;
  if (!PreCreateWindow(cs)) {
    // No window was made, so no final window message will trigger this cleanup.
    PostNcDestroy();
    return FALSE;
  }
  // Filled from cs after PreCreateWindow, so its changes to class, style or place take effect. The
  // context travels in lParam, where OnCreate picks it up.
  MDICREATESTRUCTA mcs{cs.lpszClass, cs.lpszName, cs.hInstance, cs.x, cs.y, cs.cx, cs.cy, DWORD(cs.style),
                       LPARAM(context)};
  // The client creates the window inside WM_MDICREATE, so the hook must be in place around that
  // call to tie the new window to this object.
  AfxHookWindowCreate(this);
  HWND h = HWND(::SendMessageA(parent->m_hWndMDIClient, WM_MDICREATE, 0, LPARAM(&mcs)));
  AfxUnhookWindowCreate();
  return h != nullptr;
}

BOOL CMDIChildWnd::LoadFrame(UINT id, DWORD style, CWnd *parent, CCreateContext *context) {
  CMDIFrameWnd *frame = dynamic_cast<CMDIFrameWnd *>(parent ? parent : AfxGetMainWnd());
  if (!frame || !frame->m_hWndMDIClient) return FALSE;
  m_nIDHelp = id;
  CString title;
  title.LoadString(id);
  // Only the first line of the resource string is the title.
  int nl = title.Find('\n');
  if (nl >= 0) title = title.Left(nl);
  m_strTitle = title;
  HINSTANCE res = AfxGetResourceHandle();
  auto *tmpl = context ? dynamic_cast<CMultiDocTemplate *>(context->m_pNewDocTemplate) : nullptr;
  if (tmpl) {
    // The menu is loaded once per template and shared by its children. It must be set before
    // Create, since the new child can be activated during creation and OnMDIActivate reads it.
    if (!tmpl->m_hMenuShared && ::FindResourceA(res, MAKEINTRESOURCEA(id), RT_MENU))
      tmpl->m_hMenuShared = ::LoadMenuA(res, MAKEINTRESOURCEA(id));
    m_hMenuShared = tmpl->m_hMenuShared;
  }
  if (::FindResourceA(res, MAKEINTRESOURCEA(id), RT_ACCELERATOR)) LoadAccelTable(MAKEINTRESOURCEA(id));
  if (!Create(nullptr, title, style, rectDefault, frame, context)) return FALSE;
  if (style & FWS_ADDTOTITLE) OnUpdateFrameTitle(TRUE);
  return TRUE;
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCT cs) {
  // CFrameWnd::OnCreate is passed over, so the client area is created below with the unpacked
  // context.
  if (CWnd::OnCreate(cs) == -1) return -1;
  // The client hands on the MDI creation record; the frame's context is in it.
  auto *mcs = cs ? static_cast<MDICREATESTRUCTA *>(cs->lpCreateParams) : nullptr;
  CCreateContext *context = mcs ? reinterpret_cast<CCreateContext *>(mcs->lParam) : nullptr;
  return OnCreateClient(cs, context) ? 0 : -1;
}

void CMDIChildWnd::OnDestroy() {
  // Set before the recount so that AfxUpdateFrameCounts leaves this frame out: of "Plan:1" and
  // "Plan:2", the survivor becomes plain "Plan".
  m_bClosing = TRUE;
  // Fetched before the base class tears the frame down, while the active view can still name its
  // document.
  CDocument *doc = GetActiveDocument();
  CFrameWnd::OnDestroy();
  if (doc) AfxUpdateFrameCounts(doc);
}

void CMDIChildWnd::OnSize(UINT type, int cx, int cy) {
  CFrameWnd::OnSize(type, cx, cy);
  // Maximising or restoring the active child changes how the frame shows its title.
  CMDIFrameWnd *frame = GetMDIFrame();
  if (frame && frame->MDIGetActive() == this) frame->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::MDIDestroy() { DestroyWindow(); }
void CMDIChildWnd::MDIActivate() {
  if (CMDIFrameWnd *f = GetMDIFrame()) f->MDIActivate(this);
}
void CMDIChildWnd::MDIMaximize() {
  if (CMDIFrameWnd *f = GetMDIFrame()) f->MDIMaximize(this);
}
void CMDIChildWnd::MDIRestore() {
  if (CMDIFrameWnd *f = GetMDIFrame()) f->MDIRestore(this);
}

BOOL CMDIChildWnd::DestroyWindow() {
  // The handle is copied because no member may be touched after the message below.
  HWND h = m_hWnd;
  if (!h) return FALSE;
  // The client activates the next child first; the object may be gone afterwards.
  ::SendMessageA(::GetParent(h), WM_MDIDESTROY, WPARAM(h), 0);
  // Covers the case where the client did not destroy the window.
  if (::IsWindow(h)) ::DestroyWindow(h);
  return TRUE;
}

// A document's title replaces m_strTitle, and a window number above 0 is added: "Plan" with number
// 2 gives "Plan:2".
void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CDocument *doc = GetActiveDocument();
  CString title = m_strTitle;
  if (addToTitle && doc) {
    title = doc->GetTitle();
    if (m_nWindow > 0) {
      CString n;
      n.Format(":%d", m_nWindow);
      title += n;
    }
  }
  CString now;
  GetWindowText(now);
  // Setting an unchanged title would only repaint the caption.
  if (now != title) SetWindowText(title);
  // Comes last, since the main frame reads this window's text to build its own title.
  if (CMDIFrameWnd *frame = GetMDIFrame()) frame->OnUpdateFrameTitle(TRUE);
}

BOOL CMDIChildWnd::OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *info) {
  // Its view (and the view's document and template), then itself; the main frame routes
  // on to itself and the application.
  if (CView *view = GetActiveView()) {
    if (view->OnCmdMsg(id, code, extra, info)) return TRUE;
  }
  return CWnd::OnCmdMsg(id, code, extra, info);
}

BOOL CMDIChildWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  CMDIFrameWnd *frame = GetMDIFrame();
  // Menu and accelerator commands of the active child go through the main frame, whose OnCmdMsg
  // offers them to this child first. That path calls OnCmdMsg and not OnCommand, so it does not
  // loop. Control notifications, with a nonzero lParam, stay here.
  if (!lParam && frame && frame->MDIGetActive() == this) return frame->OnCommand(wParam, lParam);
  return CFrameWnd::OnCommand(wParam, lParam);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG *msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable) {
    CMDIFrameWnd *frame = GetMDIFrame();
    // The child's keys are translated for the main frame's window, so the resulting command takes
    // the same route as one from its menu.
    if (::TranslateAcceleratorA(frame ? frame->m_hWnd : m_hWnd, m_hAccelTable, msg)) return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

LRESULT CMDIChildWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::DefMDIChildProcA(m_hWnd, msg, wParam, lParam);
}

LRESULT CMDIChildWnd::OnMDIActivateMessage(WPARAM wParam, LPARAM lParam) {
  // The client sends this message to both the child losing activation and the one gaining it;
  // comparing the second handle with its own tells each which it is.
  HWND deactivated = HWND(wParam), activated = HWND(lParam);
  OnMDIActivate(activated == m_hWnd, activated ? CWnd::FromHandle(activated) : nullptr,
                deactivated ? CWnd::FromHandle(deactivated) : nullptr);
  return 0;
}

// When one child replaces another, the one that loses activation leaves menu and title alone and
// the newcomer sets them. With no newcomer, the leaving child restores the frame's own.
void CMDIChildWnd::OnMDIActivate(BOOL activate, CWnd *activated, CWnd *) {
  CMDIFrameWnd *frame = GetMDIFrame();
  if (!frame) return;
  if (activate) {
    // A child without a shared menu runs under the frame's default one.
    HMENU menu = m_hMenuShared ? m_hMenuShared : frame->m_hMenuDefault;
    if (menu && ::GetMenu(frame->m_hWnd) != menu) frame->MDISetMenu(menu, frame->GetWindowMenuPopup(menu));
  } else if (!activated && frame->m_hMenuDefault && ::GetMenu(frame->m_hWnd) != frame->m_hMenuDefault) {
    // The last child goes: the frame's own menu again.
    frame->MDISetMenu(frame->m_hMenuDefault, frame->GetWindowMenuPopup(frame->m_hMenuDefault));
  }
  if (CView *view = GetActiveView()) view->OnActivateView(activate, view, view);
  if (activate || !activated) frame->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::ActivateFrame(int cmdShow) {
  CMDIFrameWnd *frame = GetMDIFrame();
  if (!frame) {
    CFrameWnd::ActivateFrame(cmdShow);
    return;
  }
  switch (cmdShow) {
    // Hiding returns early, as the steps after the switch would show and activate the child again.
    case SW_HIDE: ShowWindow(SW_HIDE); return;
    case SW_SHOWMAXIMIZED: frame->MDIMaximize(this); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: SendMessage(WM_SYSCOMMAND, SC_MINIMIZE); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      // A child already at normal size needs no restoring. Values without a case skip the switch
      // and are just shown and activated.
      if (IsZoomed() || IsIconic()) frame->MDIRestore(this);
      break;
  }
  if (!IsWindowVisible()) ShowWindow(SW_SHOW);
  frame->MDIActivate(this);
}

void CDocument::UpdateFrameCounts() { AfxUpdateFrameCounts(this); }

// Collects the frames first, then numbers them, then refreshes the titles. A null document is
// ignored.
void AfxUpdateFrameCounts(CDocument *doc) {
  if (!doc) return;
  std::vector<CFrameWnd *> frames;
  POSITION pos = doc->GetFirstViewPosition();
  while (pos) {
    CFrameWnd *f = doc->GetNextView(pos)->GetParentFrame();
    // A split frame holds several views of the document but counts once.
    if (!f || std::find(frames.begin(), frames.end(), f) != frames.end()) continue;
    auto *child = dynamic_cast<CMDIChildWnd *>(f);
    if (child && child->m_bClosing) continue;
    frames.push_back(f);
  }
  // Numbers follow the order of the views: views in frames A, A, B give A 1 and B 2. A lone frame
  // gets 0, which shows no number.
  int n = 1;
  for (CFrameWnd *f : frames)
    if (auto *child = dynamic_cast<CMDIChildWnd *>(f)) child->m_nWindow = frames.size() > 1 ? n++ : 0;
  // A separate pass, so every number is final before a title is built from it.
  for (CFrameWnd *f : frames) f->OnUpdateFrameTitle(TRUE);
}
