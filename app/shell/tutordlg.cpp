// The tutorial window: lessons played over the program's own windows.
#include <win/commctrl.h>

#include <doctexttool.h>
#include <hostapi.h>
#include <hostsel.h>
#include <langwnd.h>
#include <paintattr.h>

#include <algorithm>
#include <cstring>

#include "docopen.h"
#include "layerswiring.h"
#include "navwiring.h"
#include "shell.h"
#include "tutordlg.h"

#if LV_WEB_OUTPUT
#include <slicedlg.h>
#endif

// While nonzero, the lesson goes on by one step at the next idle moment. "Next" and a new lesson
// set it; the end of a step, the end of the script and the window's end clear it.
int CTutorDlg::s_step = 0;

namespace {

CTutorDlg *g_tdHookOwner = nullptr;

// Stays all zero when the window is gone; Highlight then draws nothing.
RECT TdWindowRect(HWND h) {
  RECT r{};
  ::GetWindowRect(h, &r);
  return r;
}

std::string TdClassName(HWND h) {
  char name[64] = {};
  ::GetClassNameA(h, name, sizeof name);
  return name;
}

// The n-th (from 0) child, in child order, of the tool pane dialog among the edit-like ones.
struct TdNthEdit {
  // Counted down during the enumeration, so the struct serves for one search.
  int n;
  HWND found;
};
BOOL CALLBACK TdNthEditProc(HWND h, LPARAM lp) {
  auto *s = reinterpret_cast<TdNthEdit *>(lp);
  const std::string cls = TdClassName(h);
  if (cls != "ZK_EDTINTUPDN32" && cls != "Edit") return TRUE;
  // For n = 2 the first match leaves 1, the second leaves 0, and the third is taken. FALSE ends
  // the enumeration there.
  if (s->n-- == 0) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

// UpdateWindow paints at once; left to the message queue, the change might not show before the
// following action sleeps or glides.
void TdRepaint(HWND h) {
  if (!h || !::IsWindow(h)) return;
  ::InvalidateRect(h, nullptr, TRUE);
  ::UpdateWindow(h);
}

// BM_SETCHECK and CB_SETCURSEL change a control without telling its parent, so the lesson gives
// the notice itself. It is sent, not posted: the parent has dealt with it before the next action
// starts.
void TdNotify(HWND control, UINT id, UINT code) {
  HWND parent = ::GetParent(control);
  if (parent) ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id & 0xFFFF, code), reinterpret_cast<LPARAM>(control));
}

}  // namespace

CTutorDlg::CTutorDlg() : CToolTipSuppDlg(IDD, nullptr) {}

CTutorDlg::~CTutorDlg() {
  if (m_hook) ::UnhookWindowsHookEx(m_hook);
  if (g_tdHookOwner == this) g_tdHookOwner = nullptr;
  // The explanation control uses this font but does not own it; the object outlives its window, so
  // the font goes here and not earlier.
  if (m_font) ::DeleteObject(m_font);
  // the menu show delay goes back with m_menuDelay
}

BOOL CTutorDlg::Make() { return Create(IDD, nullptr); }

BOOL CTutorDlg::OnInitDialog() {
  CToolTipSuppDlg::OnInitDialog();
  return TRUE;
}

// ---- start and lessons ---------------------------------------------------------------------

void CTutorDlg::StartTutorial() {
  CLvex40App &app = App();
  // the explanation's font
  LOGFONTA lf{};
  HDC dc = ::GetDC(m_hWnd);
  // A negative height asks for the character height: 12 points at 96 dots per inch give -16.
  lf.lfHeight = -MulDiv(12, dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96, 72);
  if (dc) ::ReleaseDC(m_hWnd, dc);
  lf.lfWeight = FW_NORMAL;
  strcpy(lf.lfFaceName, "MS Sans Serif");
  m_font = ::CreateFontIndirectA(&lf);
  if (m_font) ::SendDlgItemMessageA(m_hWnd, IDC_EXPLANATION, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
  // the lessons, the first selected
  m_folder = app.m_programFolder + "Tutor";
  HWND combo = ::GetDlgItem(m_hWnd, IDC_LESSON);
  ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (const std::string &name : Tutor::ListLessons(m_folder))
    ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
  char text[260] = {};
  // With no lesson in the folder the name stays as it was, and LoadLesson reports the failure.
  if (::GetWindowTextA(combo, text, sizeof text) > 0) m_lesson = text;
  // the bottom-right corner of the main window
  if (CWnd *main = app.m_pMainWnd) {
    // Lines up the right and bottom edges of the two windows: a main window ending at 1000 and a
    // dialog 300 wide give a left edge of 700.
    RECT mr = TdWindowRect(main->m_hWnd), own = TdWindowRect(m_hWnd);
    ::SetWindowPos(m_hWnd, nullptr, mr.right - (own.right - own.left), mr.bottom - (own.bottom - own.top), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Limited to this thread, it sees a message after the window has handled it, which
  // CallWndRetHook depends on.
  m_hook = ::SetWindowsHookExA(WH_CALLWNDPROCRET, CallWndRetHook, nullptr, ::GetCurrentThreadId());
  g_tdHookOwner = this;
  // The workspace is cleared before the script is loaded, so the first step meets closed tool
  // windows. That step is played directly; the later ones come from the idle moments.
  ResetWorkspace();
  LoadLesson();
  Step();
}

// When the lesson cannot be read, the error is shown and the player keeps the script it had.
BOOL CTutorDlg::LoadLesson() {
  std::string text;
  if (m_lesson.empty() || !Tutor::ReadLesson(m_folder, m_lesson, &text)) {
    std::string path = m_folder + "/" + m_lesson + ".lvt";
    // Made just for its ready message text; it is not thrown.
    CFileException e(CFileException::fileNotFound, -1, path.c_str());
    e.ReportError();
    return FALSE;
  }
  m_player.Load(std::move(text));
  // A lesson left between button down and button up would otherwise make the next one's pointer
  // moves count as dragging.
  m_buttonDown = FALSE;
  return TRUE;
}

void CTutorDlg::ResetWorkspace() {
  CLvex40App &app = App();
  CMainFrame *f = app.m_mainFrame;
  if (!f || !f->m_hWnd) return;
  f->SendMessage(WM_COMMAND, 32826, 0);  // "&Move"
  f->SendMessage(WM_COMMAND, 33066, 0);  // close all tool windows
  for (CLvex40Doc *d : docwin::Documents()) {
    // A user who declines to go on at the save question ends the closing of documents; the
    // remaining ones stay open, and the rest of the clean-up still runs.
    if (docwin::Modified(d) && !docwin::SaveModified(d)) break;
    docwin::Close(d);
  }
  if (app.m_drawingPin) f->SendMessage(WM_COMMAND, 33108, 0);  // tools pinned to the desktop
  // SC_CLOSE lets each window run its own closing code; hidden windows are left as they are.
  auto close = [](auto *w) {
    if (w && w->m_hWnd && ::IsWindowVisible(w->m_hWnd)) ::SendMessageA(w->m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  };
  close(f->m_layers);
  close(f->m_navigator);
  close(f->m_paintAttributes);
  if (f->m_scriptExists && f->m_script && f->m_script->m_hWnd)
    ::SendMessageA(f->m_script->m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
#if LV_WEB_OUTPUT
  CloseSliceDlg();
#endif
  if (app.m_siteBuilt) {
    HWND styles = LVGetStyleManagerDlg(&app.m_site);
    if (styles && ::IsWindow(styles)) ::SendMessageA(styles, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  CloseTextDialog();
  if (app.m_siteBuilt) {
    // Goes back to edge row 0 with width 0, which a TA_SETEDGE action of an earlier lesson may
    // have changed.
    GSEdgeStyle e{};
    if (LVGetGSStyleData(&app.m_site, 2, &e)) {
      e.row = 0;
      e.absolute[0] = 0;
      LVSetGSStyleData(&app.m_site, 2, &e);
    }
  }
}

// ---- playing ---------------------------------------------------------------------------------

void CTutorDlg::Step() {
  if (!m_hWnd) return;
  // At the end of the script the window stays open with "Next" disabled, until another lesson is
  // chosen or the tutorial is closed.
  if (m_player.Remaining().empty()) {
    DisableNext();
    s_step = 0;
    return;
  }
  // Set before the actions are played, because a TA_HOME among them clears it to wait for the
  // user.
  s_step = 1;
  std::vector<Tutor::TutorAction> actions;
  if (!m_player.Step(actions)) {
    DisableNext();
    s_step = 0;
    return;
  }
  for (const Tutor::TutorAction &a : actions) {
    if (!m_hWnd) return;  // a word ended the tutorial
    Play(a);
  }
  // a message for the loop running now (the program's, a dialog's or a message box's), so that
  // it comes to its idle state again for the next word
  if (s_step && m_hWnd) ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
}

void CTutorDlg::EnableButtons(BOOL enable) {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_NEXT), enable);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), enable);
  // With both buttons disabled there is nothing that could take the focus, so it is looked after
  // when they work again.
  if (enable) KeepFocus();
}

// The Cancel button is left alone, so KeepFocus can move the focus to it.
void CTutorDlg::DisableNext() {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_NEXT), FALSE);
  KeepFocus();
}

// A button disabled while it had the focus leaves the dialog with none, and Escape or Enter
// then reach no control: while the Tutor is the active window, the focus goes back to the
// first of its buttons that works.
void CTutorDlg::KeepFocus() {
  // While the user or the lesson works in another window, the focus must not be drawn away from
  // it.
  if (::GetActiveWindow() != m_hWnd) return;
  HWND f = ::GetFocus();
  if (f && ::IsChild(m_hWnd, f) && ::IsWindowEnabled(f)) return;
  for (int id : {int(IDC_NEXT), IDCANCEL}) {
    HWND b = ::GetDlgItem(m_hWnd, id);
    // WM_NEXTDLGCTL moves the default button mark along with the focus, which a bare SetFocus
    // would not do.
    if (b && ::IsWindowEnabled(b)) {
      ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(b), TRUE);
      return;
    }
  }
}

// Both buttons are disabled while the lesson moves the pointer, and they stay so until a TA_HOME
// action enables them.
void CTutorDlg::Glide(int x, int y) {
  EnableButtons(FALSE);
  Tutor::GlidePointer(x, y, m_speed);
}

void CTutorDlg::GlideToWindow(HWND h) {
  RECT r = TdWindowRect(h);
  Glide(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2);
}

// The rectangle flashes six times on the screen; the pixels under it come back afterwards.
void CTutorDlg::Highlight(const RECT &r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  // An empty rectangle, as from a window that no longer exists, is passed over without the waiting
  // time.
  if (w <= 0 || h <= 0) return;
  HDC screen = ::GetDC(nullptr);
  if (!screen) return;
  HDC mem = ::CreateCompatibleDC(screen);
  // Without a memory DC or bitmap the flashing still takes place, just without a copy to put back.
  HBITMAP saved = mem ? ::CreateCompatibleBitmap(screen, w, h) : nullptr;
  HGDIOBJ old = saved ? ::SelectObject(mem, saved) : nullptr;
  if (saved) ::BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // The count is even, so six inversions cancel out where nothing repaints in between. At m_speed
  // 10 a round sleeps 80 ms, about half a second in total.
  for (int i = 0; i < 6; ++i) {
    ::InvertRect(screen, &r);
    ::RedrawWindow(::GetDesktopWindow(), &r, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ::Sleep(8 * m_speed);
  }
  // The old bitmap is selected again first, since a bitmap cannot be deleted while a DC holds it.
  if (saved) {
    ::BitBlt(screen, r.left, r.top, w, h, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteObject(saved);
  }
  if (mem) ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
}

// A button's click as a lesson makes it: check boxes and radio buttons change their check, the
// parent hears the click.
void CTutorDlg::ClickButton(HWND h, uint32_t id) {
  const LONG style = ::GetWindowLongA(h, GWL_STYLE);
  // BS_PUSHBUTTON is 0 and BS_DEFPUSHBUTTON is 1, so plain buttons fail this test and just send
  // their click; BS_CHECKBOX is 2 and BS_RADIOBUTTON 4. An undetermined check becomes checked.
  if (style & 6) {
    const LRESULT checked = ::SendMessageA(h, BM_GETCHECK, 0, 0);
    ::SendMessageA(h, BM_SETCHECK, checked == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
  }
  TdNotify(h, id, BN_CLICKED);
}

// The lesson's number holds both a pane and a control in that pane. The panes of the active tool
// window are counted from 1 up to the wanted one, and its id shift gives the control's real id in
// the dialog.
HWND CTutorDlg::FindPaneControl(uint32_t n) {
  CLvex40App &app = App();
  if (!app.m_siteBuilt) return nullptr;
  LVSITE *site = &app.m_site;
  LVTOOLWND *w = LVGetActivePaneDialog(site);
  if (!w) return nullptr;
  HWND dlg = LVGetPaneDialogWindow(site, w);
  if (!dlg) return nullptr;
  unsigned count = 1;
  for (LVPANEGROUP *p = LVGetNextPane(site, w, nullptr); p; p = LVGetNextPane(site, w, p), ++count) {
    if (count != Tutor::PaneOfControl(n)) continue;
    HWND c = ::GetDlgItem(dlg, static_cast<int>(Tutor::PaneControlId(n, static_cast<uint32_t>(LVGetPaneIDShift(site, p)))));
    // Just one pane has the wanted number, so a missing control ends the search here.
    return c && ::IsWindow(c) ? c : nullptr;
  }
  return nullptr;
}

// Resolves the number set by TA_TARGET anew at each use, since the windows come and go. A closed
// window or an unknown number gives null, and the action is then skipped.
HWND CTutorDlg::TargetWindow() const {
  CLvex40App &app = App();
  CMainFrame *f = app.m_mainFrame;
  if (!f || !f->m_hWnd) return nullptr;
  switch (m_target) {
    case 0: return f->m_hWnd;
    case 1: {
      CMDIChildWnd *child = f->MDIGetActive();
      return child ? child->m_hWnd : nullptr;
    }
    case 2: {
      if (!app.m_siteBuilt) return nullptr;
      LVTOOLWND *w = LVGetActivePaneDialog(&app.m_site);
      return w ? LVGetPaneDialogWindow(&app.m_site, w) : nullptr;
    }
    case 3: return f->m_navigator ? f->m_navigator->m_hWnd : nullptr;
    case 4: return f->m_layers ? f->m_layers->m_hWnd : nullptr;
    case 5: return f->m_paintAttributes ? static_cast<CWnd *>(f->m_paintAttributes)->m_hWnd : nullptr;
  }
  return nullptr;
}

void CTutorDlg::Play(const Tutor::TutorAction &a) {
  using namespace Tutor;
  CLvex40App &app = App();
  HWND main = app.m_pMainWnd ? app.m_pMainWnd->m_hWnd : nullptr;
  // Recorded before it is tried, so the list also holds actions whose window or control was not
  // found.
  m_played.push_back(a);
  switch (a.kind) {
    case TA_TEXT:
      ::SetDlgItemTextA(m_hWnd, IDC_EXPLANATION, a.text.c_str());
      break;
    case TA_MENU:
      StartMenu(a.path);
      break;
    // The control actions share one pattern: find the control or skip the action, move the pointer
    // there, flash it, then change it and tell its parent.
    case TA_CLICK: {
      HWND h = FindScreenControl("Button", a.id);
      if (!h) break;
      GlideToWindow(h);
      Highlight(TdWindowRect(h));
      ClickButton(h, a.id);
      break;
    }
    // The pointer and the flash come in either mode; the click is given while m_clickToolCtl is 1,
    // which TA_CLICKTOOLCTL_MODE sets.
    case TA_CLICKTOOLCTL: {
      HWND h = FindPaneControl(a.id);
      if (!h) break;
      GlideToWindow(h);
      Highlight(TdWindowRect(h));
      // the parent hears the control's own id: a pane's controls are moved by its id shift
      if (m_clickToolCtl == 1) ClickButton(h, static_cast<uint32_t>(::GetDlgCtrlID(h)));
      break;
    }
    case TA_SETCHECK: {
      HWND h = FindScreenControl("Button", a.id);
      if (!h) break;
      GlideToWindow(h);
      Highlight(TdWindowRect(h));
      // A box that is already checked is left alone and its parent hears nothing, so the action
      // cannot switch it off.
      if (::SendMessageA(h, BM_GETCHECK, 0, 0) != BST_CHECKED) {
        if (::GetWindowLongA(h, GWL_STYLE) & 0xF) ::SendMessageA(h, BM_SETCHECK, BST_CHECKED, 0);
        TdNotify(h, a.id, BN_CLICKED);
      }
      break;
    }
    case TA_SETTOOLCHECK: {
      HWND h = FindPaneControl(a.id);
      if (!h) break;
      GlideToWindow(h);
      Highlight(TdWindowRect(h));
      // BM_CLICK makes the button change its check and notify its parent by itself, so no notice
      // is added.
      if (::SendMessageA(h, BM_GETCHECK, 0, 0) != BST_CHECKED) ::SendMessageA(h, BM_CLICK, 0, 0);
      break;
    }
    case TA_COMBO: {
      HWND h = FindScreenControl("ComboBox", a.id);
      if (!h) h = FindPaneControl(a.id);
      if (!h) break;
      GlideToWindow(h);
      Highlight(TdWindowRect(h));
      // Taken from the window and not from the lesson, because a control found in a pane has a
      // shifted id.
      const UINT id = static_cast<UINT>(::GetDlgCtrlID(h));
      // Compares the first nine characters, so longer class names with this beginning count too.
      // These controls get the selection and CBN_SELCHANGE; others first show their list for 20 *
      // m_speed ms and report CBN_SELENDOK.
      if (TdClassName(h).compare(0, 9, "ZK_CTLS32") == 0) {
        ::SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(a.number), 0);
        TdNotify(h, id, CBN_SELCHANGE);
      } else {
        ::SendMessageA(h, CB_SHOWDROPDOWN, TRUE, 0);
        ::Sleep(20 * m_speed);
        ::SendMessageA(h, CB_SHOWDROPDOWN, FALSE, 0);
        ::SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(a.number), 0);
        TdNotify(h, id, CBN_SELENDOK);
      }
      break;
    }
    case TA_EDIT: {
      HWND h = FindScreenControl("Edit", a.id);
      if (!h) break;
      const std::string text = EditText(a.text, app.m_programFolder);
      GlideToWindow(h);
      Highlight(TdWindowRect(h));
      ::SetWindowTextA(h, text.c_str());
      TdRepaint(h);
      TdNotify(h, a.id, EN_CHANGE);
      break;
    }
    case TA_SETVALUE: {
      // A negative number could not be counted down to 0 in TdNthEditProc.
      if (!app.m_siteBuilt || a.number < 0) break;
      LVTOOLWND *w = LVGetActivePaneDialog(&app.m_site);
      HWND dlg = w ? LVGetPaneDialogWindow(&app.m_site, w) : nullptr;
      if (!dlg) break;
      TdNthEdit s{a.number, nullptr};
      ::EnumChildWindows(dlg, TdNthEditProc, reinterpret_cast<LPARAM>(&s));
      if (!s.found) break;
      GlideToWindow(s.found);
      Highlight(TdWindowRect(s.found));
      ::SetWindowTextA(s.found, a.text.c_str());
      TdRepaint(s.found);
      TdNotify(s.found, static_cast<UINT>(::GetDlgCtrlID(s.found)), EN_CHANGE);
      break;
    }
    case TA_TARGET:
      m_target = static_cast<int>(a.id);
      break;
    case TA_POSITION: {
      HWND t = TargetWindow();
      if (!t || !main) break;
      RECT client{};
      ::GetClientRect(main, &client);
      // Place and size are worked out from the main window's client area, so they follow its
      // current size.
      POINT pos = WindowWordPoint(a.text, client.right, client.bottom);
      POINT size = WindowWordPoint(a.text2, client.right, client.bottom);
      UINT flags = SWP_NOZORDER | SWP_SHOWWINDOW;
      // A zero width or height means that the window is moved and keeps its size.
      if (size.x == 0 || size.y == 0) flags |= SWP_NOSIZE;
      ::SetWindowPos(t, nullptr, pos.x, pos.y, size.x, size.y, flags);
      ::RedrawWindow(t, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      break;
    }
    case TA_MINIMIZE:
    case TA_MAXIMIZE:
    case TA_RESTORE: {
      HWND t = TargetWindow();
      if (!t) break;
      // Frame and document window change by ShowWindow. The tool windows handle minimizing and
      // restoring through their system command, and maximizing is passed over for them.
      if (m_target <= 1) {
        ::ShowWindow(t, a.kind == TA_MINIMIZE ? SW_MINIMIZE : a.kind == TA_MAXIMIZE ? SW_MAXIMIZE : SW_RESTORE);
        ::RedrawWindow(t, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      } else if (a.kind != TA_MAXIMIZE) {
        ::SendMessageA(t, WM_SYSCOMMAND, a.kind == TA_MINIMIZE ? SC_MINIMIZE : SC_RESTORE, 0);
      }
      break;
    }
    case TA_ACTIVATETOOL: {
      HWND t = app.m_toolWindows.Find(a.text.c_str(), a.number);
      if (t && ::IsWindow(t)) ::SendMessageA(t, WM_ACTIVATE, WA_CLICKACTIVE, 0);
      break;
    }
    case TA_ACTIVATEIMAGE: {
      HWND view = app.m_imageWindows.Find(a.text.c_str(), a.number);
      CMainFrame *f = app.m_mainFrame;
      if (!view || !::IsWindow(view) || !f) break;
      // The view may lie several windows deep; the climb ends at the one directly under the MDI
      // client, which is what WM_MDIACTIVATE takes, or at null.
      HWND frame = ::GetParent(view);
      while (frame && ::GetParent(frame) != f->m_hWndMDIClient) frame = ::GetParent(frame);
      if (!frame) break;
      ::SendMessageA(f->m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(frame), 0);
      ::SendMessageA(frame, WM_ACTIVATE, WA_CLICKACTIVE, 0);
      break;
    }
    case TA_HOME: {
      HWND next = ::GetDlgItem(m_hWnd, IDC_NEXT);
      if (next) GlideToWindow(next);
      // Has to follow the glide, which disables both buttons. With s_step at 0 the lesson then
      // rests until "Next" is pressed.
      EnableButtons(TRUE);
      s_step = 0;
      break;
    }
    case TA_BUTTONDOWN:
    case TA_MOUSEMOVETO: {
      HWND view = app.m_activeImage;
      if (!view || !::IsWindow(view) || !IsImageViewWnd(view)) break;
      RECT client{};
      ::GetClientRect(view, &client);
      POINT p = ImageWordPoint(a.text, client.right, client.bottom);
      // p stays in client coordinates for the mouse messages; s is turned into screen coordinates
      // for the pointer.
      POINT s = p;
      ::ClientToScreen(view, &s);
      Glide(s.x, s.y);
      // Kept for TA_BUTTONUP, which brings no position: the release goes to the same view at the
      // last point, even if another image has become active.
      m_view = view;
      m_lastPos = p;
      if (a.kind == TA_BUTTONDOWN) {
        ::SendMessageA(view, WM_LBUTTONDOWN, 0, MAKELPARAM(p.x, p.y));
        m_buttonDown = TRUE;
      } else {
        ::SendMessageA(view, WM_MOUSEMOVE, m_buttonDown ? MK_LBUTTON : 0, MAKELPARAM(p.x, p.y));
      }
      TdRepaint(view);
      break;
    }
    case TA_BUTTONUP:
      if (!m_view || !::IsWindow(m_view) || !app.m_activeImage) break;
      ::SendMessageA(m_view, WM_LBUTTONUP, 0, MAKELPARAM(m_lastPos.x, m_lastPos.y));
      m_buttonDown = FALSE;
      TdRepaint(m_view);
      break;
    case TA_TOOLTIP: {
      POINT p{};
      ::GetCursorPos(&p);
      TheToolTipPopup().Show(AfxGetInstanceHandle(), p.x, p.y, a.text.c_str(), a.number);
      break;
    }
    case TA_WAIT:
      // Plain milliseconds, not scaled by m_speed. Negative numbers are left out, since as a DWORD
      // they would be a wait of weeks.
      if (a.number > 0) ::Sleep(static_cast<DWORD>(a.number));
      break;
    case TA_DELAY:
      // Every pause scaled by it follows: 0 takes the sleep out of the flashing, and negative
      // values count as 0.
      m_speed = static_cast<DWORD>(std::max(0, a.number));
      break;
    case TA_CLICKTOOLCTL_MODE:
      m_clickToolCtl = static_cast<int>(a.id);
      break;
    case TA_SETEDGE:
      if (app.m_siteBuilt) {
        GSEdgeStyle e{};
        // Read, changed and written back as a whole, so the other fields of the style keep their
        // values.
        if (LVGetGSStyleData(&app.m_site, 2, &e)) {
          // the host keeps a width for each of its four edge rows
          e.row = a.number;
          if (a.number < 4) e.absolute[a.number] = static_cast<WORD>(std::min(a.value, 0xFFFF));
          LVSetGSStyleData(&app.m_site, 2, &e);
        }
      }
      break;
    case TA_UNKNOWN:
      ::MessageBoxA(m_hWnd, a.text.c_str(), "Tutor", MB_OK);
      break;
  }
}

// ---- the menu animation ----------------------------------------------------------------------

void CTutorDlg::StartMenu(std::vector<int> path) {
  CLvex40App &app = App();
  HWND main = app.m_pMainWnd ? app.m_pMainWnd->m_hWnd : nullptr;
  if (path.empty() || !main) return;
  m_menuPath = std::move(path);
  // Paired with a Restore at the end of MenuStep; EndTutorial and WM_DESTROY also restore it in
  // case the window goes in the middle of a menu.
  m_menuDelay.Zero();
  // The main window is told of a menu loop and an opening menu as if the user had begun it, so its
  // handlers can prepare the items.
  m_menu = ::GetMenu(main);
  ::SendMessageA(main, WM_ENTERMENULOOP, FALSE, 0);
  ::SendMessageA(main, WM_INITMENU, reinterpret_cast<WPARAM>(m_menu), 0);
  m_menuLevel = 0;
  MenuStep();
}

// One position of the path: a pop-up opens (its next position follows from a timer while the
// pop-up's loop runs), the last one is chosen. When a pop-up's loop ends before the path does
// (the user closed it, or there is no screen to show it on), the rest of the path is walked at
// once, so the lesson's command is still given.
void CTutorDlg::MenuStep() {
  CLvex40App &app = App();
  HWND main = app.m_pMainWnd ? app.m_pMainWnd->m_hWnd : nullptr;
  while (!m_menuPath.empty() && main && m_hWnd) {
    int p = m_menuPath.front();
    // Taken off before a pop-up opens: the timer calls this method again inside the pop-up's loop,
    // and that call has to find just the rest of the path.
    m_menuPath.erase(m_menuPath.begin());
    // the lesson counts the menu bar's popups as the program has them
    if (m_menuLevel == 0 && p >= 0 && app.m_mainFrame && app.m_mainFrame->m_hWnd == main)
      p = app.m_mainFrame->MenuBarPosition(p);
    const bool last = m_menuPath.empty();
    RECT r{};
    if (m_menu) ::GetMenuItemRect(main, m_menu, static_cast<UINT>(p), &r);
    Glide(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2);
    if (last) {
      // The id is -1 for an item that opens a submenu and for a missing one; no command is posted
      // then.
      const UINT id = m_menu && p >= 0 ? ::GetMenuItemID(m_menu, p) : UINT(-1);
      ::SendMessageA(main, WM_MENUSELECT, MAKEWPARAM(id, MF_HILITE | MF_MOUSESELECT), reinterpret_cast<LPARAM>(m_menu));
      Highlight(r);
      ::SendMessageA(main, WM_EXITMENULOOP, FALSE, 0);
      ::SendMessageA(main, WM_CANCELMODE, 0, 0);
      // Ends the loop of the pop-up that an outer call of this method is still waiting in.
      if (m_tracking) ::EndMenu();
      // Posted, not sent, so the command runs after the pop-up loops have returned and not from
      // within them.
      if (p != -1 && id != UINT(-1)) ::PostMessageA(main, WM_COMMAND, MAKEWPARAM(id, 0), 0);
      m_menuDelay.Restore();
      m_menu = nullptr;
      return;
    }
    HMENU sub = m_menu ? ::GetSubMenu(m_menu, p) : nullptr;
    ::SendMessageA(main, WM_MENUSELECT, MAKEWPARAM(p, MF_POPUP | MF_HILITE | MF_MOUSESELECT),
                   reinterpret_cast<LPARAM>(m_menu));
    m_menu = sub;
    if (sub) ::SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(p, FALSE));
    Highlight(r);
    if (!sub) continue;  // not a pop-up: the path goes on in nothing, as the lesson wrote it
    // The level doubles as the timer's id. WindowProc accepts a timer only when its id equals
    // m_menuLevel, so a late one from a level already left does nothing.
    const int level = ++m_menuLevel;
    m_menuRect = r;
    if (m_tracking) {
      // inside an open pop-up: the next level opens from the running loop's timer
      ::SetTimer(m_hWnd, static_cast<UINT_PTR>(level), 30 * m_speed, nullptr);
      return;
    }
    ::SetTimer(m_hWnd, static_cast<UINT_PTR>(level), 30 * m_speed, nullptr);
    // Set before TrackPopupMenu, which does not return until the pop-up closes; a nested call sees
    // the flag, sets its own timer and returns instead of tracking a second pop-up.
    m_tracking = TRUE;
    // The first pop-up hangs below its bar item, deeper ones open to the right: an item from (40,
    // 20) to (90, 40) gives (40, 40) at level 1 and (90, 20) below that.
    const POINT at = level == 1 ? POINT{r.left, r.bottom} : POINT{r.right, r.top};
    ::TrackPopupMenu(sub, TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, main, nullptr);
    m_tracking = FALSE;
    if (!m_hWnd) return;
    ::KillTimer(m_hWnd, static_cast<UINT_PTR>(level));
    // the pop-up's loop is over: what is left of the path is walked here
  }
  // Covers a path that was finished by a nested call or that led into nothing.
  if (m_menuPath.empty() && m_menu == nullptr) m_menuDelay.Restore();
}

// ---- window ----------------------------------------------------------------------------------

void CTutorDlg::OnOK() {
  // "Next"
  s_step = 1;
}

void CTutorDlg::OnCancel() { EndTutorial(); }

// The hook and the menu delay are put back first, because DestroyWindow ends in PostNcDestroy,
// which deletes the object. No member may be used after that call.
void CTutorDlg::EndTutorial() {
  if (m_hook) {
    ::UnhookWindowsHookEx(m_hook);
    m_hook = nullptr;
  }
  m_menuDelay.Restore();
  DestroyWindow();
}

BOOL CTutorDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == IDC_NEXT && code == BN_CLICKED) {
    OnOK();
    return TRUE;
  }
  if (id == IDC_LESSON && code == CBN_SELCHANGE) {
    HWND combo = ::GetDlgItem(m_hWnd, IDC_LESSON);
    // The text is read from the list, since at CBN_SELCHANGE the combo box's own text may still be
    // the old one.
    const LRESULT sel = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (sel != CB_ERR) {
      const LRESULT len = ::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
      // One character more for the terminator, cut off again below; a failed length query of -1
      // counts as 0.
      std::string name(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, '\0');
      ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(name.data()));
      name.resize(strlen(name.c_str()));
      m_lesson = name;
    }
    // The same order as in StartTutorial, but the first step is left to the next idle moment,
    // after this command has returned.
    ResetWorkspace();
    LoadLesson();
    s_step = 1;
    return TRUE;
  }
  return CToolTipSuppDlg::OnCommand(wParam, lParam);
}

LRESULT CTutorDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ENTERIDLE:
      // A modal dialog sends this to its owner when it runs out of messages, and the lesson goes
      // on inside it. Idle menus are excluded: there MenuStep's timer does the work.
      if (wParam == MSGF_DIALOGBOX && s_step) Step();
      return 0;
    case WM_TIMER:
      // Timers of other ids go on to the base class.
      if (wParam >= 1 && static_cast<int>(wParam) == m_menuLevel) {
        ::KillTimer(m_hWnd, wParam);
        MenuStep();
        return 0;
      }
      break;
    case WM_CLOSE:
      EndTutorial();
      return 0;
    case WM_DESTROY:
      // Needed besides EndTutorial for a window destroyed by some other way; the null check makes
      // the second pass harmless.
      if (m_hook) {
        ::UnhookWindowsHookEx(m_hook);
        m_hook = nullptr;
      }
      m_menuDelay.Restore();
      // From here on the tutorial can be started again, and the idle step no longer reaches this
      // window.
      App().m_tutorialRunning = 0;
      if (App().m_tutorial == this) App().m_tutorial = nullptr;
      s_step = 0;
      break;
  }
  return CToolTipSuppDlg::WindowProc(msg, wParam, lParam);
}

// The last call the window makes, so the object must come from new and nobody else may delete it
// after its window existed.
void CTutorDlg::PostNcDestroy() { delete this; }

// Dialogs and message boxes a lesson opens let their owner see their idle state, so the lesson
// goes on inside them.
LRESULT CALLBACK CTutorDlg::CallWndRetHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && lParam) {
    const auto *r = reinterpret_cast<const CWPRETSTRUCT *>(lParam);
    if (r->message == WM_INITDIALOG && r->hwnd) {
      const LONG style = ::GetWindowLongA(r->hwnd, GWL_STYLE);
      // A dialog with DS_NOIDLEMSG sends no WM_ENTERIDLE, and the lesson would stand still in it.
      // The flag is taken off right after WM_INITDIALOG, before the dialog first waits for input,
      // and just for framed modal pop-ups without DS_SETFOREGROUND.
      if ((style & WS_POPUP) && (style & DS_MODALFRAME) && (style & DS_NOIDLEMSG) && !(style & DS_SETFOREGROUND))
        ::SetWindowLongA(r->hwnd, GWL_STYLE, style & ~DS_NOIDLEMSG);
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// ---- the application's command -----------------------------------------------------------------

void CLvex40App::OnTutorial() {
  if (m_tutorialRunning) return;
  // The lessons start without an open image, so the user is asked by a message and nothing is
  // changed.
  if (m_activeImage && ::IsWindow(m_activeImage)) {
    ResourceMessageBox(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, 10451, MB_OK | MB_ICONINFORMATION);
    return;
  }
  auto *dlg = new CTutorDlg();
  if (!dlg->Make()) {
    delete dlg;
    return;
  }
  // Pointer and flag are set before StartTutorial, whose closing of documents may open message
  // boxes and run idle steps that test them.
  m_tutorial = dlg;
  m_tutorialRunning = 1;
  dlg->ShowWindow(SW_SHOW);
  dlg->StartTutorial();
}

void CLvex40App::OnUpdateTutorial(CCmdUI *ui) {
  BOOL enabled = !m_tutorialRunning;
  // While a transform is in progress, the command must also be among those allowed during it.
  if (enabled && m_transform) enabled = IsCommandAllowedInTransform(32861);
  ui->Enable(enabled);
}

// The tutorial's idle step: while it runs, its window exists and the step flag is set.
void CLvex40App::TutorialIdleStep() {
  // Serves the program's own message loop; inside modal dialogs WM_ENTERIDLE does the same. A
  // resting lesson has its step flag at 0 and is not advanced.
  if (m_tutorialRunning && m_tutorial && m_tutorial->m_hWnd && CTutorDlg::s_step) m_tutorial->Step();
}
