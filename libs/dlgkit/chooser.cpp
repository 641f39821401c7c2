// The Select Color window's kind 2: the platform's colour dialog, run modal on a thread of
// its own under a hidden anchor window of the user-interface thread. The two threads meet
// only through sent messages: the dialog's hook sends the anchor what must be kept or
// stored (its window, the colour applied and the custom colours), so the shared fields
// and the settings are written on the user-interface thread only; the dialog is ended by
// its own thread when the anchor asks, and the thread is joined before the anchor goes.
#include <win/commdlg.h>

#include <cstdio>
#include <new>

#include "selcolorwnd.h"

namespace dlgkit {

namespace {

const char kAnchorClass[] = "SELCOLORBOLVAN";
const char kSection[] = "COMMONCHOSECOLOR";
enum : UINT {
  kStart = 0x2F67,       // posted to the anchor: start the chooser
  kDialogStarted,        // hook -> anchor: wParam the dialog window
  kApplied,              // hook -> anchor: wParam the colour, lParam the custom colours
  kEnd,                  // anchor -> dialog: end the dialog
};

struct Request {
  CHOOSECOLORA cc;
  COLORREF custom[16];
  COLORREF start;
};

// Written on the user-interface thread only.
HWND g_anchor = nullptr;
HWND g_dialog = nullptr;
HWND g_owner = nullptr;
COLORREF g_start = 0;
CDlgData *g_opener = nullptr;
HANDLE g_thread = nullptr;

void ReadCustomColors(COLORREF *custom) {
  for (int i = 0; i < 15; ++i) {
    char key[24];
    snprintf(key, sizeof key, "CUSTCOLOR%d", i);
    custom[i] = COLORREF(LVGetProfileInt(g_opener ? g_opener->site : nullptr, kSection, key, 16777215)) & 0xFFFFFF;
  }
  custom[15] = RGB(255, 255, 255);
}

void WriteCustomColors(const COLORREF *custom) {
  for (int i = 0; i < 15; ++i) {
    char key[24];
    snprintf(key, sizeof key, "CUSTCOLOR%d", i);
    LVWriteProfileInt(g_opener ? g_opener->site : nullptr, kSection, key, int(custom[i] & 0xFFFFFF));
  }
}

// ---- on the dialog's thread ----

UINT_PTR CALLBACK ChooserHookProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  static thread_local UINT okMessage = 0;
  static thread_local Request *request = nullptr;
  if (m == WM_INITDIALOG) {
    request = reinterpret_cast<Request *>(lp);
    okMessage = RegisterWindowMessageA("commdlg_ColorOK");
    SetDlgItemTextA(dlg, IDOK, "Apply");
    SetDlgItemTextA(dlg, IDCANCEL, "Close");
    SendMessageA(request->cc.hwndOwner, kDialogStarted, reinterpret_cast<WPARAM>(dlg), 0);
    SendMessageA(dlg, SELCOLOR_SETCOLOR, 0, LPARAM(request->start));
    return 0;
  }
  if (okMessage && m == okMessage) {
    const CHOOSECOLORA *cc = reinterpret_cast<const CHOOSECOLORA *>(lp);
    SendMessageA(cc->hwndOwner, kApplied, WPARAM(cc->rgbResult), reinterpret_cast<LPARAM>(cc->lpCustColors));
    return 1;  // "Apply" keeps the dialog
  }
  switch (m) {
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) {
        ShowWindow(dlg, SW_HIDE);
        return 1;
      }
      return 0;
    case kEnd:
      EndDialog(dlg, IDCANCEL);
      return 1;
    case SELCOLOR_SETCOLOR:
      if (UINT set = RegisterWindowMessageA("commdlg_SetRGBColor")) SendMessageA(dlg, set, 0, lp & 0xFFFFFF);
      return 1;
    case SELCOLOR_GETCOLOR:
      if (lp) {
        DWORD c = 0;
        for (int i = 0; i < 3; ++i) {
          BOOL ok = FALSE;
          c |= (GetDlgItemInt(dlg, 706 + i, &ok, FALSE) & 0xFF) << (8 * i);
        }
        *reinterpret_cast<DWORD *>(lp) = c;
      }
      return 1;
    default: return 0;
  }
}

DWORD WINAPI ChooserThread(LPVOID param) {
  Request *r = static_cast<Request *>(param);
  ChooseColorA(&r->cc);
  delete r;
  return 0;
}

// ---- on the user-interface thread ----

void StartChooser(HWND anchor) {
  Request *r = new (std::nothrow) Request{};
  if (!r) return;
  ReadCustomColors(r->custom);
  r->start = g_start;
  r->cc.lStructSize = 36;
  r->cc.hwndOwner = anchor;
  r->cc.hInstance = reinterpret_cast<HWND>(g_resModule);
  r->cc.rgbResult = 0;
  r->cc.lpCustColors = r->custom;
  r->cc.Flags = CC_RGBINIT | CC_ENABLEHOOK;
  r->cc.lpfnHook = ChooserHookProc;
  g_thread = CreateThread(nullptr, 0, ChooserThread, r, 0, nullptr);
  if (!g_thread) delete r;
}

LRESULT CALLBACK AnchorProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case kStart:
      if (!g_thread) StartChooser(w);
      return 0;
    case kDialogStarted:
      g_dialog = reinterpret_cast<HWND>(wp);
      return 0;
    case kApplied: {
      if (g_owner && IsWindow(g_owner)) SendMessageA(g_owner, SELCOLOR_CHOSEN, 0, LPARAM(COLORREF(wp) & 0xFFFFFF));
      if (lp) WriteCustomColors(reinterpret_cast<const COLORREF *>(lp));
      return 0;
    }
    case SELCOLOR_SETOWNER:
      g_owner = reinterpret_cast<HWND>(wp);
      return 0;
    case SELCOLOR_SETCOLOR:
    case SELCOLOR_GETCOLOR:
      if (g_dialog) SendMessageA(g_dialog, m, wp, lp);
      return 0;
    case WM_CREATE: return 0;
    default: return DefWindowProcA(w, m, wp, lp);
  }
}

// Waits for the dialog's thread while answering what it sends this thread.
void JoinThread() {
  if (!g_thread) return;
  while (MsgWaitForMultipleObjects(1, &g_thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // answers sent messages
  }
  CloseHandle(g_thread);
  g_thread = nullptr;
}

}  // namespace

HWND OpenChooser(CDlgData *p, HWND owner, COLORREF color) {
  g_owner = owner;
  g_opener = p;
  if (p->selColorOpen != 0) {
    if (g_dialog) {
      ShowWindow(g_dialog, SW_SHOW);
      SetActiveWindow(g_dialog);
    }
    ++p->selColorOpen;
    return p->selColorWnd;
  }
  WNDCLASSA wc = {};
  wc.lpfnWndProc = AnchorProc;
  wc.hInstance = g_resModule;
  wc.lpszClassName = kAnchorClass;
  if (!RegisterClassA(&wc)) return nullptr;
  HWND anchor = CreateWindowExA(0, kAnchorClass, "Select Color", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0,
                                LVGetActiveOLEFrameWnd(p->site), nullptr, g_resModule, nullptr);
  if (!anchor) {
    UnregisterClassA(kAnchorClass, g_resModule);
    return nullptr;
  }
  g_anchor = anchor;
  g_dialog = nullptr;
  p->selColorWnd = anchor;
  PostMessageA(anchor, kStart, 0, 0);
  g_start = color;
  ++p->selColorOpen;
  return anchor;
}

HWND ShowChooser(CDlgData *p, HWND owner, COLORREF color) {
  if (g_dialog) ShowWindow(g_dialog, SW_SHOW);
  g_owner = owner;
  if (g_dialog) SendMessageA(g_dialog, SELCOLOR_SETCOLOR, 0, LPARAM(color));
  return p->selColorWnd;
}

void CloseChooser(CDlgData *p) {
  if (g_thread) {
    // the dialog may still be starting: wait until it has told the anchor its window
    while (!g_dialog && WaitForSingleObject(g_thread, 0) == WAIT_TIMEOUT) {
      MsgWaitForMultipleObjects(1, &g_thread, FALSE, 20, QS_ALLINPUT);
      MSG msg;
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    if (g_dialog) SendMessageA(g_dialog, kEnd, 0, 0);
    JoinThread();
  }
  if (g_anchor) DestroyWindow(g_anchor);
  UnregisterClassA(kAnchorClass, g_resModule);
  g_anchor = g_dialog = nullptr;
  p->selColorOpen = 0;
  p->selColorWnd = nullptr;
}

HWND ChooserDialogOf(HWND anchor) { return anchor && anchor == g_anchor ? g_dialog : nullptr; }

}  // namespace dlgkit
