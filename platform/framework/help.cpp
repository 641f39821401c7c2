// Help: F1 help for the active frame, Shift+F1 context-help mode (the next click picks the
// topic: a bar button's command, or the window's frame or dialog), and the requests to
// the help file. A command's context is HID_BASE_COMMAND + id, a window's
// HID_BASE_RESOURCE + its resource id.
#include <win/afxext.h>

namespace {

CString loadOr(UINT id, LPCSTR fallback) {
  CString s;
  if (!s.LoadString(id)) s = fallback;
  return s;
}

// The help context of what is at the point (screen): the first window from the one under
// the point up to its top-level window that answers WM_HELPHITTEST, else the nearest frame
// or dialog with a help id.
DWORD contextAt(POINT screen) {
  HWND h = ::WindowFromPoint(screen);
  for (; h; h = ::GetParent(h)) {
    POINT client = screen;
    ::ScreenToClient(h, &client);
    LRESULT r = ::SendMessageA(h, WM_HELPHITTEST, 0, MAKELPARAM(short(client.x), short(client.y)));
    if (r) return DWORD(r);
    CWnd *w = CWnd::FromHandlePermanent(h);
    if (w && w->IsKindOf(RUNTIME_CLASS(CDialog)) && static_cast<CDialog *>(w)->m_nIDHelp)
      return DWORD(HID_BASE_RESOURCE + static_cast<CDialog *>(w)->m_nIDHelp);
    if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
      CFrameWnd *f = static_cast<CFrameWnd *>(w);
      if (CMiniDockFrameWnd *m = dynamic_cast<CMiniDockFrameWnd *>(f)) f = m->m_pDockSite;
      if (f && f->m_nIDHelp) return DWORD(HID_BASE_RESOURCE + f->m_nIDHelp);
    }
  }
  return 0;
}

}  // namespace

// ---- the help file

void CWnd::WinHelp(DWORD_PTR data, UINT command) {
  CWinApp *app = AfxGetApp();
  if (CFrameWnd *frame = GetTopLevelFrame()) frame->ExitHelpMode();
  CWnd *top = GetTopLevelParent();
  HWND owner = top ? top->m_hWnd : m_hWnd;
  if (!::WinHelpA(owner, app ? app->m_pszHelpFilePath : nullptr, command, data)) LvHelpNotStarted();
}

void LvHelpNotStarted() { AfxMessageBox(loadOr(AFX_IDP_FAILED_TO_LAUNCH_HELP, "Unable to start Help."), MB_ICONEXCLAMATION); }

void CWinApp::OnHelp() {
  CWnd *main = AfxGetMainWnd();
  if (CFrameWnd *frame = main ? dynamic_cast<CFrameWnd *>(main) : nullptr) frame->OnHelp();
  else WinHelp(0, HELP_CONTENTS);
}
void CWinApp::OnHelpUsing() { WinHelp(0, HELP_HELPONHELP); }
void CWinApp::OnContextHelp() {
  CWnd *main = AfxGetMainWnd();
  if (CFrameWnd *frame = main ? dynamic_cast<CFrameWnd *>(main) : nullptr) frame->OnContextHelp();
}

// ---- F1: the active frame answers with its topic

void CFrameWnd::OnHelp() {
  if (m_bHelpMode) return;
  CFrameWnd *active = GetActiveFrame();
  if (!active) active = this;
  if (active->SendMessage(WM_COMMANDHELP, 0, 0)) return;
  if (active != this && SendMessage(WM_COMMANDHELP, 0, 0)) return;
  // a frame within another (an image's child frame) without a topic of its own: the outer
  // frame's help, which names its own topic or says that help could not be started
  if (CFrameWnd *outer = GetParentFrame()) outer->OnHelp();
}

// lParam the context, or 0 for the frame's own topic (the command whose prompt shows
// while a menu is tracked).
LRESULT CFrameWnd::OnCommandHelp(WPARAM, LPARAM lParam) {
  DWORD context = DWORD(lParam);
  if (!context) {
    if (IsTracking())
      context = DWORD(HID_BASE_COMMAND + m_nIDTracking);
    else if (m_nIDHelp)
      context = DWORD(HID_BASE_RESOURCE + m_nIDHelp);
  }
  if (!context) return FALSE;
  // through the main window, which may take help requests over
  CWnd *main = AfxGetMainWnd();
  (main && main->m_hWnd ? main : this)->WinHelp(context, HELP_CONTEXT);
  return TRUE;
}

LRESULT CFrameWnd::OnHelpHitTest(WPARAM, LPARAM) { return m_nIDHelp ? LRESULT(HID_BASE_RESOURCE + m_nIDHelp) : 0; }

// ---- Shift+F1: help mode until the next click (Esc, a right click or running out of
// queued input ends it without help)

void CFrameWnd::ExitHelpMode() {
  if (!m_bHelpMode) return;
  m_bHelpMode = FALSE;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void CFrameWnd::OnContextHelp() {
  if (m_bHelpMode) return;
  m_bHelpMode = TRUE;
  SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
  HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_HELP));
  ::SetCapture(m_hWnd);
  DWORD context = 0;
  UINT command = 0;
  while (m_bHelpMode) {
    MSG m;
    if (!::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (LvDisplayRunning()) {
        ::WaitMessage();
        continue;
      }
      break;
    }
    if (m.message == WM_LBUTTONDOWN || m.message == WM_NCLBUTTONDOWN) {
      context = contextAt(m.pt);
      break;
    }
    if (m.message == WM_RBUTTONDOWN || m.message == WM_NCRBUTTONDOWN ||
        (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE))
      break;
    if (m.message == WM_COMMAND && !m.lParam) {
      command = LOWORD(m.wParam);  // a menu item or accelerator: its command's topic
      break;
    }
    if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) || m.message == WM_NCMOUSEMOVE) {
      ::SetCursor(::LoadCursorA(nullptr, IDC_HELP));
      continue;
    }
    if (m.message == WM_KEYUP || m.message == WM_CHAR) continue;
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      // accelerators still choose commands
      if (!PreTranslateMessage(&m)) continue;
      continue;
    }
    ::DispatchMessageA(&m);
  }
  BOOL stillMode = m_bHelpMode;
  ExitHelpMode();
  ::SetCursor(old);
  SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
  if (!stillMode && !context && !command) return;  // left from outside (WinHelp, a command)
  if (command) context = DWORD(HID_BASE_COMMAND + command);
  if (context) SendMessage(WM_COMMANDHELP, 0, LPARAM(context));
}

// A command chosen in help mode gives its topic instead of running.
BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (m_bHelpMode && !lParam && LOWORD(wParam) != ID_CONTEXT_HELP) {
    ExitHelpMode();
    SendMessage(WM_COMMANDHELP, 0, LPARAM(HID_BASE_COMMAND + LOWORD(wParam)));
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}
