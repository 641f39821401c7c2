// The least of the main frame: the frame of class "ZK_LVMAINFRAME40" from resource 180 with
// its menu, MDI client and status bar; its messages go down the host hook chain (class 2)
// first; it takes paths other copies hand over, the tool-status texts, the tablet's
// messages and the outline animation's timer.
#include <wintab.h>

#include "shell.h"

int CMainFrame::s_frames = 0;

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)
BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
  ON_WM_CREATE()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_WM_MENUSELECT()
  ON_WM_SHOWWINDOW()
  ON_WM_ACTIVATE()
  ON_WM_SIZE()
  ON_MESSAGE(WM_ACTIVATEAPP, OnActivateApp)
  ON_MESSAGE(WM_MOVE, OnMoveFrame)
  ON_UPDATE_COMMAND_UI(59143, OnUpdateIndicator)
  ON_UPDATE_COMMAND_UI(59144, OnUpdateIndicator)
  ON_MESSAGE(WM_COPYDATA, OnCopyData)
  ON_MESSAGE(WM_TOOLSTATUS_SET, OnToolStatus)
  ON_MESSAGE(WM_TOOLSTATUS_CLEAR, OnToolStatus)
  ON_MESSAGE(HOSTMSG_TOOLEXECUTE, OnToolExecute)
  ON_MESSAGE(WT_PROXIMITY, OnTabletMessage)
  ON_MESSAGE(WT_INFOCHANGE, OnTabletMessage)
  ON_MESSAGE(WT_CSRCHANGE, OnTabletMessage)
  ON_COMMAND(ID_COLOR_CONTROLS, OnColorControls)
  ON_COMMAND_RANGE(ID_LAYER_MOVE, ID_LAYER_MOVE, OnToolCommand)
  ON_COMMAND_RANGE(ID_TOOL_ERASER, ID_TOOL_ERASER, OnToolCommand)
  ON_COMMAND_RANGE(AREA_COMMAND_FIRST, AREA_COMMAND_FIRST + 19, OnToolCommand)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() { ++s_frames; }
CMainFrame::~CMainFrame() {
  --s_frames;
  if (App().m_mainFrame == this) App().m_mainFrame = nullptr;
}

// The remembered rectangle; a second main frame is refused.
BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA &cs) {
  if (s_frames > 1) return FALSE;
  if (!CMDIFrameWnd::PreCreateWindow(cs)) return FALSE;
  const RECT &r = App().m_frameRect;
  if (r.right > r.left && r.bottom > r.top) {
    cs.x = r.left;
    cs.y = r.top;
    cs.cx = r.right - r.left;
    cs.cy = r.bottom - r.top;
  }
  cs.lpszClass = App().m_frameClass.c_str();
  // the scroll bars asked for belong to the MDI client (which scrolls nothing here), not to the frame
  cs.style &= ~(WS_HSCROLL | WS_VSCROLL);
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
  return 0;
}

void CMainFrame::CreateBars() {
  static const UINT indicators[] = {ID_SEPARATOR, 59143, 59144};
  if (!m_statusBar.m_hWnd && m_statusBar.Create(this)) m_statusBar.SetIndicators(indicators, 3);
  RecalcLayout();
}

// Messages go to the host hook chain with class 2 first; the application's own hook at the
// chain's end gives them to the frame's own processing, whose whole answer comes back here.
namespace {
struct FrameAnswer {
  LRESULT value = 0;
  bool set = false;
};
FrameAnswer *g_answer = nullptr;
}  // namespace

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  CLvex40App &a = App();
  if (!a.m_hooksInstalled || !a.m_site.priv || a.m_mainFrame != this) return OwnWindowProc(message, wParam, lParam);
  MSG m = {};
  m.hwnd = m_hWnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  FrameAnswer answer, *outer = g_answer;
  g_answer = &answer;
  int value = 2;
  int handled = LVIsSomethingInterest(&a.m_site, &m, 2, &value);
  g_answer = outer;
  if (!handled) return OwnWindowProc(message, wParam, lParam);
  return answer.set && int(answer.value) == value ? answer.value : LRESULT(value);
}

// called by the application's class-2 hook
LRESULT MainFrameOwnProcessing(CMainFrame *f, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = f->OwnWindowProc(message, wParam, lParam);
  if (g_answer) g_answer->value = r, g_answer->set = true;
  return r;
}

void CMainFrame::OnClose() {
  CLvex40App &a = App();
  if (!IsIconic() && !IsZoomed()) {
    RECT r;
    GetWindowRect(&r);
    a.m_frameRect = r;
  }
  a.m_frameMaximized = IsZoomed() ? 1 : 0;
  CMDIFrameWnd::OnClose();
}

void CMainFrame::OnDestroy() {
  KillTimer(ID_TIMER_ANIMATION);
  EndWndEnum(m_imageSource);
  m_imageSource = nullptr;
  LvRendezvousStop(App().m_frameClass.c_str());
  CFrameWnd::OnDestroy();
}

void CMainFrame::OnTimer(UINT_PTR id) {
  if (id == ID_TIMER_ANIMATION) ++m_animationSteps;
}

// A path handed over by another copy: only the hand-over's data word with at most 260
// bytes holding a terminator is taken; anything else is answered 0.
LRESULT CMainFrame::OnCopyData(WPARAM, LPARAM lParam) {
  std::string path;
  if (!ReadHandOver(reinterpret_cast<const COPYDATASTRUCT *>(lParam), &path)) return 0;
  m_handedOver.push_back(path);
  App().Step(("took " + path).c_str());
  App().OpenDocumentFile(path.c_str());
  return 1;
}

LRESULT CMainFrame::OnToolStatus(WPARAM, LPARAM lParam) {
  ToolMenuMap *t = App().m_toolMenus;
  if (!t || !t->frameTextSource) return 0;
  const MSG *cur = GetCurrentMessage();
  if (cur && cur->message == WM_TOOLSTATUS_SET) App().m_statusSources.SetMessage(t->frameTextSource, reinterpret_cast<const char *>(lParam));
  else App().m_statusSources.DeleteMessage(t->frameTextSource, 0);
  return 0;
}

LRESULT CMainFrame::OnToolExecute(WPARAM, LPARAM) { return 0; }

void CMainFrame::OnToolCommand(UINT id) {
  m_currentTool = id;
  App().m_currentToolCommand = id;
}

LRESULT CMainFrame::OnTabletMessage(WPARAM wParam, LPARAM lParam) {
  const MSG *cur = GetCurrentMessage();
  UINT msg = cur ? cur->message : 0;
  if (msg == WT_PROXIMITY) {
    TabletProximity(reinterpret_cast<HANDLE>(wParam), LOWORD(lParam) != 0);
  } else if (msg == WT_INFOCHANGE) {
    ReadCursorPressureData(0xFFFFFFFF);  // the next packet reads its cursor's description again
    return 1;
  } else if (msg == WT_CSRCHANGE) {
    OnTabletCursorChange(UINT(wParam), reinterpret_cast<HANDLE>(lParam));
  }
  return 0;
}

void CMainFrame::OnActivate(UINT state, CWnd *other, BOOL minimized) {
  CMDIFrameWnd::OnActivate(state, other, minimized);
  if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
    SendMessage(WM_PANEACTIVATED, 1, 0);
    if (TabletContext()) TabletOverlap(TabletContext(), TRUE);
  }
}

LRESULT CMainFrame::OnActivateApp(WPARAM wParam, LPARAM lParam) {
  LRESULT r = Default();
  if (!wParam) SendMessage(WM_PANEACTIVATED, 0, 0);
  (void)lParam;
  return r;
}

// The remembered rectangle follows the frame while it is neither maximised nor minimised.
LRESULT CMainFrame::OnMoveFrame(WPARAM, LPARAM) {
  LRESULT r = Default();
  if (!IsZoomed() && !IsIconic()) GetWindowRect(&App().m_frameRect);
  return r;
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
  CMDIFrameWnd::OnSize(type, cx, cy);
  if (type == SIZE_MAXIMIZED) {
    App().m_frameMaximized = 1;
  } else if (type == SIZE_RESTORED) {
    App().m_frameMaximized = 0;
    GetWindowRect(&App().m_frameRect);
  }
  if (TabletContext()) TabletEnable(TabletContext(), (type & 1) == 0);
}

// The selection combination mode (0 taken as 1): kept, told to the host and written.
void CMainFrame::SetSelectionLogic(int mode) {
  if (mode == 0) mode = 1;
  m_selectionLogic = mode;
  LVSetSelectionMode(&App().m_site, mode);
  App().WriteProfileInt("Selection Tool", "logic", mode);
}

void CMainFrame::CloseAllImages(int) {
  int mode = App().m_closeAllMode;
  for (standin::Doc *d : standin::Documents()) {
    if (mode == 2 && standin::Modified(d)) {
      int answer = ::MessageBoxA(m_hWnd, standin::Title(d), App().m_pszAppName, MB_YESNOCANCEL | MB_ICONQUESTION);
      if (answer == IDCANCEL) return;
      if (answer == IDYES) continue;  // saving is the document part's; the image stays
    }
    standin::CloseDocument(d);
  }
}

// The selection in the frame's menus, for F1 help: closed or a separator 0, the system
// menu's popups 1 and commands 2, popups 7 and commands 8 (9 and 10 while an image window is
// active: the image's own menu selection).
void CMainFrame::OnMenuSelect(UINT item, UINT flags, HMENU menu) {
  CFrameWnd::OnMenuSelect(item, flags, menu);
  int kind;
  if ((flags == 0xFFFF && !menu) || (flags & MF_SEPARATOR)) kind = 0;
  else if (flags & 0x2000 /* the system menu */) kind = (flags & MF_POPUP) ? 1 : 2;
  else kind = (flags & MF_POPUP) ? 7 : 8;
  if ((kind == 7 || kind == 8) && IsImageViewWnd(App().m_activeImage)) kind += 2;
  RecordMenuSelection(kind, kind == 7 || kind == 9 ? 0 : item, (flags & MF_POPUP) ? GetSubMenu(menu, int(item)) : menu);
}

// While the frame is shown its images are the current source of active images.
void CMainFrame::OnShowWindow(BOOL show, UINT status) {
  CMDIFrameWnd::OnShowWindow(show, status);
  if (show && !m_imageSource) {
    m_imageSource = BeginImageWndEnum();
  } else if (!show && m_imageSource) {
    EndWndEnum(m_imageSource);
    m_imageSource = nullptr;
  }
}

// The indicators show the status-bar buffer's panes 1 (cursor position) and 2 (image
// description; string 59144 while it is empty).
void CMainFrame::OnUpdateIndicator(CCmdUI *ui) {
  const std::string &text = App().m_statusSources.PaneText(ui->m_nID == 59143 ? 1 : 2);
  if (ui->m_nID == 59144 && text.empty()) {
    char b[128] = "";
    LoadStringA(AfxGetResourceHandle(), 59144, b, sizeof b);
    ui->SetText(b);
  } else {
    ui->SetText(text.c_str());
  }
  ui->Enable(TRUE);
}
