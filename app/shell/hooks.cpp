// The application's five host hooks (at the end of every chain: the default work), message
// pre-translation and idle processing.
#include <cstring>

#include <lvex40view.h>

#include "docopen.h"
#include "frame.h"
#include "shell.h"
#include "toolhold.h"
#include "twainacq.h"

namespace {

int ReturnFalse(LVSITE *, MSG *, DWORD, int *) { return 0; }

int MainFrameHookProc(LVSITE *, MSG *m, DWORD, int *value) {
  if (m->message == HOOKMSG_INSTALLED || m->message == HOOKMSG_REMOVED) return 1;
  CMainFrame *f = App().m_mainFrame;
  if (f && f->m_hWnd && m->hwnd == f->m_hWnd) *value = int(MainFrameOwnProcessing(f, m->message, m->wParam, m->lParam));
  return 1;
}

int ViewHookProc(LVSITE *, MSG *m, DWORD, int *value) {
  if (m->message == HOOKMSG_INSTALLED || m->message == HOOKMSG_REMOVED) return 1;
  // what no tool took goes to the image view's own handling
  if (CLvex40View *v = ViewOfWindow(m->hwnd)) *value = int(v->HandleViewMessage(m->message, m->wParam, m->lParam));
  else if (IsImageViewWnd(m->hwnd)) *value = int(DefWindowProcA(m->hwnd, m->message, m->wParam, m->lParam));
  return 1;
}

bool PaneHasColorButton(HWND w) {
  if (!LVIsPaneDlgWindow(GlobalSite(), w)) return false;
  for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[20] = "";
    GetClassNameA(c, cls, sizeof cls);
    if (strncmp(cls, "ZK_CTLS32", 19) == 0 && (GetWindowLongA(c, GWL_STYLE) & 0x60) == 0x40) return true;
  }
  return false;
}

void ReopenSelColor() {
  LVSITE *s = GlobalSite();
  COLORREF c = 0;
  if (ColorChoiceFlag()) App().GetForegroundColor(&c);
  else App().GetBackgroundColor(&c);
  HWND main = App().m_mainFrame ? App().m_mainFrame->m_hWnd : nullptr;
  // Show, not Open: re-targeting the open window takes no new open count that nobody closes.
  LVShowSelColorWindow(s, INT_PTR(main), INT_PTR(c));
}

void PaneStatusText(const char *text, int show) {
  ToolMenuMap *t = App().m_toolMenus;
  if (!t || !t->paneTextSource) return;
  if (show) App().m_statusSources.SetMessage(t->paneTextSource, text);
  else App().m_statusSources.DeleteMessage(t->paneTextSource, 0);
}

int PaneDlgHookProc(LVSITE *s, MSG *m, DWORD, int *value) {
  HWND w = m->hwnd;
  switch (m->message) {
    case WM_PANESHOWN:
      if (m->wParam) {
        LVWinMenu_AddWnd(s, w, 1, 0);
        LVWinMenu_SetActiveWnd(s, w);
        App().m_toolWindows.Add(w);
        if (LVIsSelColorWindowOpened(s) && !PaneHasColorButton(w)) ReopenSelColor();
      }
      break;
    case WM_DESTROY:
      LVWinMenu_DeleteWnd(s, w);
      App().m_toolWindows.Remove(w);
      // the tools the window showed are released once it is gone
      if (App().m_mainFrame && App().m_mainFrame->m_hWnd)
        ::PostMessageA(App().m_mainFrame->m_hWnd, SweepToolsMessage(), 0, 0);
      if (App().m_toolWindows.Items().empty() && LVIsSelColorWindowOpened(s)) ReopenSelColor();
      break;
    case WM_ACTIVATE:
      if (LOWORD(m->wParam)) {
        HWND main = App().m_mainFrame ? App().m_mainFrame->m_hWnd : nullptr;
        if (main && GetWindow(w, GW_OWNER) == main) SendMessageA(main, WM_PANEACTIVATED, 1, 0);
        if (LVIsSelColorWindowOpened(s) && PaneHasColorButton(w)) SendMessageA(w, WM_PANESHOWN, 1, 0);
      }
      break;
    case WM_SHOWWINDOW:
      if (m->wParam) LVWinMenu_AddWnd(s, w, 1, 0);
      else LVWinMenu_DeleteWnd(s, w);
      break;
    case WM_TOOLSTATUS_SET:
    case WM_TOOLSTATUS_CLEAR:
      PaneStatusText(reinterpret_cast<const char *>(m->lParam), m->message == WM_TOOLSTATUS_SET);
      break;
    case WM_MENUSELECT: {
      UINT flags = HIWORD(m->wParam);
      int kind = (flags == 0xFFFF || (flags & MF_SEPARATOR)) ? 0 : (flags & MF_POPUP) ? 5 : 6;
      RecordMenuSelection(kind, LOWORD(m->wParam), reinterpret_cast<HMENU>(m->lParam));
      ToolMenuMap *t = App().m_toolMenus;
      if (t && t->menuSource) {
        if (kind == 5 || kind == 6) {
          char b[256] = "";
          UINT id = kind == 5 ? 2700 : 2701 + (LOWORD(m->wParam) / 16) % 256;
          LoadStringA(AfxGetResourceHandle(), id, b, sizeof b);
          App().m_statusSources.SetMessage(t->menuSource, b);
        } else {
          App().m_statusSources.DeleteMessage(t->menuSource, 0);
        }
      }
      break;
    }
    case WM_ENTERIDLE:
      if (m->wParam == MSGF_MENU) App().m_statusSources.Flush();
      break;
  }
  if (m->message != HOOKMSG_INSTALLED && m->message != HOOKMSG_REMOVED)
    *value = int(LVPaneDlgProcInternal(s, w, m->message, m->wParam, m->lParam));
  return 1;
}

int CursorPosHookProc(LVSITE *, MSG *m, DWORD, int *value) {
  CLvex40App &a = App();
  auto clear = [&] {
    if (a.m_lastCursorPos.x != 0x7FFF || a.m_lastCursorPos.y != 0x7FFF) {
      a.m_statusSources.DeleteMessage(a.m_cursorPosSource, 0);
      a.m_lastCursorPos = {0x7FFF, 0x7FFF};
    }
  };
  switch (m->message) {
    case HOOKMSG_INSTALLED:
      a.m_cursorPosSource = a.m_statusSources.RegisterSource(1, 0, 1);
      *value = 0;
      return 1;
    case HOOKMSG_REMOVED: *value = 0; return 1;
    case WM_NCMOUSEMOVE: clear(); return 2;
    case WM_MOUSEMOVE: {
      void *doc = GetDocOfImageWnd(m->hwnd);
      ZkWA2000::WA *wa = doc && docwin::IsOpen(doc) ? docwin::Image(doc) : nullptr;
      if (!wa || IsIconic(m->hwnd)) {
        clear();
        return 2;
      }
      // the client point as the view maps it to the image (its zoom and scroll position),
      // kept on the image, shown as the view writes image positions
      CLvex40View *view = ViewOfWindow(m->hwnd);
      if (!view) {
        clear();
        return 2;
      }
      const POINT p = view->ClientToImage(POINT{short(LOWORD(m->lParam)), short(HIWORD(m->lParam))});
      const int x = p.x < 0 ? 0 : p.x >= wa->GetW() ? wa->GetW() - 1 : p.x;
      const int y = p.y < 0 ? 0 : p.y >= wa->GetH() ? wa->GetH() - 1 : p.y;
      if (x != a.m_lastCursorPos.x || y != a.m_lastCursorPos.y) {
        a.m_statusSources.SetMessage(a.m_cursorPosSource, view->FormatPointerCoords(x, y, TRUE).c_str());
        a.m_lastCursorPos = {x, y};
      }
      return 2;
    }
  }
  return 2;
}

}  // namespace

BOOL CLvex40App::InstallHooks() {
  struct {
    LVHOOKPROC proc;
    WORD mask;
  } const hooks[5] = {{ReturnFalse, 1}, {MainFrameHookProc, 2}, {ViewHookProc, 4}, {PaneDlgHookProc, 8},
                      {CursorPosHookProc, 1 | 0x1000}};
  for (int k = 0; k < 5; ++k) {
    LVHOOKDESC d = {hooks[k].proc, 0, hooks[k].mask, nullptr};
    m_hooks[k] = LVSetLVHook(&m_site, &d);
    if (!m_hooks[k]) return FALSE;
  }
  return TRUE;
}

void CLvex40App::RemoveHooks() {
  for (HLVHOOK &h : m_hooks) {
    if (h) LVRemoveLVHook(&m_site, h);
    h = nullptr;
  }
}

namespace {
bool DraggingInImageWindow() {
  HWND capture = ::GetCapture();
  return capture && IsImageViewWnd(capture) &&
         (::GetKeyState(VK_LBUTTON) < 0 || ::GetKeyState(VK_RBUTTON) < 0 || ::GetKeyState(VK_MBUTTON) < 0);
}

// Input that may bring an outline to animate: a selection is made, loaded or pasted, a tool
// window opens, a script starts, always through one of these.
bool hkWakesAnimation(UINT m) {
  return m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP ||
         m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_MOUSEMOVE || m == WM_MOUSEWHEEL ||
         m == WM_NCLBUTTONDOWN || m == WM_DROPFILES || m == WM_COPYDATA;
}
}  // namespace

BOOL CLvex40App::PreTranslateMessage(MSG *msg) {
  if (m_animationParked && hkWakesAnimation(msg->message)) StartAnimationTimer();
  BOOL handled = FALSE;
  // an open scanner source takes its own messages first
  if (m_mainFrame && ProcessTwainEvent(msg, m_mainFrame->m_hWnd)) return TRUE;
  UINT m = msg->message;
  CSplashWnd::OnApplicationInput(msg);  // the input that takes the splash away still does its work
  if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) {
    POINT pt;
    GetCursorPos(&pt);
    HWND under = WindowFromPoint(pt);
    if (under && SendMessageA(under, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)) == HTCLIENT)
      SendMessageA(under, WM_SETCURSOR, WPARAM(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  }
  if (m_site.priv && LVIsSomethingInterest(&m_site, msg, 1, nullptr)) handled = TRUE;
  if (handled) return TRUE;
  // While a button holds the mouse in an image window (a brush stroke, a shape, a move), the
  // shortcuts wait for its release: an Undo or a Close in the middle would take the layer from
  // under the stroke. The key itself still goes to the window.
  if (m >= WM_KEYFIRST && m <= WM_KEYLAST && DraggingInImageWindow()) return FALSE;
  return CWinApp::PreTranslateMessage(msg);
}

namespace {
// Whether anything moves with the outline timer: a selection in an open image, or a tool
// window (the measuring points' stripes step with it too).
bool hkAnythingAnimates() {
  if (HeldToolCount() > 0) return true;
  for (CLvex40Doc *d : docwin::Documents())
    if (d->SelectionRecord()->selection) return true;
  return false;
}

void hkAnimationStep(CLvex40App &app) {
  if (!app.m_animationFlag) return;
  if (app.m_mainFrame && app.m_mainFrame->m_hWnd) {
    app.m_mainFrame->SendMessage(WM_TIMER, ID_TIMER_ANIMATION, 0);
    // With nothing to animate the timer stops, so that an idle program sleeps instead of waking
    // a hundred times a second; the next input that may bring an outline starts it again.
    if (!hkAnythingAnimates()) {
      ::KillTimer(app.m_mainFrame->m_hWnd, ID_TIMER_ANIMATION);
      app.m_animationParked = true;
    }
  }
  app.m_animationFlag = 0;
}
}  // namespace

// An open menu's loop takes no idle steps, so no outline moves while it runs: the timer rests
// meanwhile (its ticks woke the loop a hundred times a second for nothing, about a tenth of a
// core) and starts again as the loop ends.
void CLvex40App::RestAnimationForMenu(bool entering) {
  if (!m_mainFrame || !m_mainFrame->m_hWnd) return;
  if (entering) {
    if (m_animationParked || m_animationMenuRest) return;
    ::KillTimer(m_mainFrame->m_hWnd, ID_TIMER_ANIMATION);
    m_animationParked = true;
    m_animationMenuRest = true;
  } else if (m_animationMenuRest) {
    m_animationMenuRest = false;
    StartAnimationTimer();
  }
}

BOOL CLvex40App::OnIdle(LONG count) {
  StartPrinting();  // once, when what start-up showed is painted
  m_statusSources.Flush();
  LVResetError(&m_site);
  hkAnimationStep(*this);
  BOOL more = CWinApp::OnIdle(count);
  if (count >= 1) {
    if (count >= 1000) TutorialIdleStep();
    more = count < 10000;
  }
  m_idlePassesOver = !more;
  return more;
}

// Passes 2 to 9999 do what pass 1 did, on the same state, unless a lesson plays (its steps are
// taken from pass 1000 on): what they flush, clear and step changes only through a message, or
// through work that ends in one, and a message that counts ends the passes and starts them again
// from 0. So without a lesson the passes go on to the last at once, instead of looking at the
// queue ten thousand times after every mouse move of a stroke.
LONG CLvex40App::NextIdleCount(LONG count) {
  if (count >= 1 && count < 10000 && !m_tutorialRunning) return 10000;
  return count + 1;
}

// The outline animation's timer (every 10 ms at the fastest speed) only raises the flag and
// changes nothing the idle passes show, so its tick does not start them again: each start
// costs 10000 passes, and a tick every 10 ms would keep them going for ever. A pass still to
// come takes the flag; once the passes have ended, the tick's step is taken here.
BOOL CLvex40App::IsIdleMessage(MSG *msg) {
  const bool tick = msg->message == WM_TIMER && msg->wParam == ID_TIMER_ANIMATION && msg->lParam && m_mainFrame &&
                    msg->hwnd == m_mainFrame->m_hWnd;
  if (!tick) return CWinApp::IsIdleMessage(msg);
  if (m_idlePassesOver) hkAnimationStep(*this);
  return FALSE;
}
