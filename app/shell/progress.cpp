// The program-wide progress indicator: a small modeless dialog over the active image (or a
// status-line text and an animated cursor), stepped by long operations; Esc cancels.
#include <win/commctrl.h>

#include "shell.h"

namespace {

struct Progress {
  HWND dialog = nullptr;
  std::string text;
  int pumping = 1;
  int shown = 0;
  int source = 0;
  HWND owner = nullptr;
};
Progress *g_progress = nullptr;
UINT g_textId = 0;

INT_PTR CALLBACK ProgressProc(HWND d, UINT m, WPARAM, LPARAM) {
  if (m == WM_INITDIALOG) {
    HWND bar = GetDlgItem(d, IDC_PROGRESS_BAR);
    SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageA(bar, PBM_SETSTEP, 1, 0);
    SendMessageA(bar, PBM_SETPOS, 0, 0);
    return 1;
  }
  return 0;
}

void Destroy() {
  Progress *p = g_progress;
  if (!p) return;
  g_progress = nullptr;
  HWND main = App().m_mainFrame ? App().m_mainFrame->m_hWnd : nullptr;
  if (p->shown && p->dialog) SetClassLongPtrA(p->dialog, GCLP_HCURSOR, LONG_PTR(LoadCursorA(nullptr, IDC_ARROW)));
  EnableMainWindows(p->dialog, TRUE);
  if (p->dialog) DestroyWindow(p->dialog);
  if (p->source) App().m_statusSources.DeleteMessage(p->source, 0);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(arrow);
  if (main) SetClassLongPtrA(main, GCLP_HCURSOR, LONG_PTR(arrow));
  delete p;
}

HWND Create(const char *text) {
  auto *p = new Progress;
  p->text = text ? text : "";
  p->shown = App().m_showProgress;
  p->owner = GetActiveImageTopWnd();
  p->dialog = CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDD_PROGRESS), p->owner, ProgressProc, 0);
  if (!p->dialog) {
    delete p;
    return nullptr;
  }
  g_progress = p;
  HWND main = App().m_mainFrame ? App().m_mainFrame->m_hWnd : nullptr;
  if (p->shown && p->owner && IsWindowVisible(p->owner)) {
    RECT o, r;
    GetWindowRect(p->owner, &o);
    GetWindowRect(p->dialog, &r);
    SetWindowPos(p->dialog, nullptr, (o.left + o.right - (r.right - r.left)) / 2,
                 (o.top + o.bottom - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(p->dialog, SW_SHOW);
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    SetClassLongPtrA(p->dialog, GCLP_HCURSOR, LONG_PTR(wait));
    if (main) SetClassLongPtrA(main, GCLP_HCURSOR, LONG_PTR(wait));
    SetCursor(wait);
    SetFocus(p->dialog);
  }
  EnableMainWindows(p->dialog, FALSE);
  if (p->shown) {
    SetDlgItemTextA(p->dialog, IDC_PROGRESS_TEXT, p->text.c_str());
  } else {
    if (!p->source) p->source = App().m_statusSources.RegisterSource(0, 100, 0);
    App().m_statusSources.SetMessage(p->source, p->text.c_str());
  }
  return p->dialog;
}

// Esc let go. With no window to take the keys (the indicator not shown, the window that had the
// focus disabled with the others) keys come to the active window as system keys, without Alt's
// context bit; a release of Esc with Alt down is no cancel.
bool EscReleased(const MSG &m) {
  if (m.wParam != VK_ESCAPE) return false;
  return m.message == WM_KEYUP || (m.message == WM_SYSKEYUP && !(m.lParam & (LPARAM(1) << 29)));
}

// Takes up to 17 messages of [first, last] (0, 0: any) off the queue and handles them; answers
// 1 when Esc was released, -1 when pumping must end (the program quits, or the indicator went
// meanwhile), else 0.
int PumpRange(Progress *p, UINT first, UINT last) {
  MSG m;
  for (int k = 0; k < 17 && PeekMessageA(&m, nullptr, first, last, PM_REMOVE); ++k) {
    if (EscReleased(m)) return 1;
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      return -1;
    }
    if (!p->shown || !IsDialogMessageA(p->dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (g_progress != p) return -1;
  }
  return 0;
}

// The messages of one step; 1 when Esc was released. Posted messages come before input and
// painting, and another thread may post steadily while the work runs (the document's composer
// posts one a finished cell after a change of the whole image): the 17 taken can then all be
// posts, step after step, leaving the windows unpainted and Esc unheard for the whole run. So
// the keys and the painting waiting behind them get a bounded turn of their own.
int Pump(Progress *p) {
  static const UINT kRanges[][2] = {{0, 0}, {WM_KEYFIRST, WM_KEYLAST}, {WM_PAINT, WM_PAINT}};
  for (const auto &r : kRanges) {
    const int got = PumpRange(p, r[0], r[1]);
    if (got) return got > 0;
  }
  return 0;
}

int Step(Progress *p, int position, int total) {
  if (p->shown) {
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    SendDlgItemMessageA(p->dialog, IDC_PROGRESS_BAR, PBM_SETPOS, WPARAM(ProgressPercent(position, total)), 0);
    return p->pumping ? Pump(p) : 0;
  }
  HWND active = GetActiveWindow();
  if (!p->pumping || (active && GetWindowThreadProcessId(active, nullptr) == GetCurrentThreadId()))
    SetCursor(App().m_cursors[ProgressCursorIndex(position, total)]);
  return p->pumping ? Pump(p) : 0;
}

}  // namespace

// A total of 0 (or less) shows 0 % and the first cursor.
int ProgressPercent(int position, int total) {
  if (total <= 0) return 0;
  long long v = (long long)position * 100 / total;
  return int(v < 0 ? 0 : v > 100 ? 100 : v);
}
int ProgressCursorIndex(int position, int total) {
  if (total <= 0) return 0;
  long long v = (long long)position * 13 / total;
  return int(v < 0 ? 0 : v > 12 ? 12 : v);
}

void SetProgressTextId(UINT id) {
  Destroy();
  g_textId = id;
}
HWND OpenProgressIndicator() {
  Destroy();
  char b[256] = "";
  if (g_textId) LoadStringA(AfxGetResourceHandle(), g_textId, b, sizeof b);
  return Create(b);
}
HWND OpenProgressIndicatorText(const char *text) {
  Destroy();
  return Create(text);
}
void CloseProgressIndicator() { Destroy(); }
HWND CurrentProgressDialog() { return g_progress ? g_progress->dialog : nullptr; }

int ProgressIndicatorCallback(int position, int total) {
  if (position == -1) {
    OpenProgressIndicator();
    return 1;
  }
  if (position == -2) {
    CloseProgressIndicator();
    return 1;
  }
  if (!g_progress) return 1;
  return Step(g_progress, position, total) ? 0 : 1;
}

int SetProgressIndicatorFlag(HWND dialog, int value) {
  if (!g_progress || g_progress->dialog != dialog) return 1;
  int old = g_progress->pumping;
  g_progress->pumping = value;
  return old;
}
