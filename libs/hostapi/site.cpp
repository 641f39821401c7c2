// The site's private data and what the library does when it is loaded and unloaded.
#include <cstring>

#include "hostint.h"

// Starts the control library and registers the tool windows' class when the module loads, and
// undoes both at unload, through the constructor and destructor of one static object. A site's
// private data can be created once that start has succeeded, which g_ready records. Creation
// builds hooks, errors, window menu, database and window list in turn; freeing takes them down in
// the reverse order and copes with data that was built in part.
HMODULE g_hostModule = nullptr;
int g_screenDpiX = 96, g_screenDpiY = 96;

namespace {

typedef BOOL (*CtlStartFn)(HINSTANCE);
typedef void (*CtlStopFn)(void);

HMODULE g_ctlkit = nullptr;
// Set as the last step of loading, so a failure at an earlier step leaves it false and sites are
// refused.
bool g_ready = false;

const char kPaneClass[] = "ZK_PANEDLGCLASS32";

typedef LRESULT(CALLBACK *CtlDlgProcFn)(HWND, UINT, WPARAM, LPARAM);
typedef void (*CtlPaintCaptionFn)(HWND, BOOL);

// The tool windows' class: caption painting (1239, which the panes hear too), titles (1255, 1567 passed on as 1254)
// and activation, then the control library's custom dialog procedure.
LRESULT CALLBACK PaneDlgWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case 1239:  // painted, then on to the panes (through the dialog procedure)
      if (auto paint = LvProc<CtlPaintCaptionFn>(CtlProc(36))) paint(w, wp != 0);
      break;
    case 1255:
      ToolWndSetTitle(w, reinterpret_cast<const char *>(lp), wp != 0);
      return 0;
    case 1567:
      return SendMessageA(w, 1254, wp, lp);
    case WM_ACTIVATE:
      // The high word of wParam carries the minimized state, so the low word alone is compared.
      ToolWndActivated(w, LOWORD(wp) != WA_INACTIVE);
      break;
    case WM_DESTROY:
      ToolWndDestroyed(w);
      break;
  }
  auto proc = LvProc<CtlDlgProcFn>(CtlProc(32));
  // The system's dialog procedure steps in when the control library lacks its own.
  return proc ? proc(w, m, wp, lp) : DefDlgProcA(w, m, wp, lp);
}

struct LibraryLife {
  LibraryLife() {
    g_hostModule = LvThisModule();
    g_ctlkit = LoadLibraryA("ctlkit");
    auto start = g_ctlkit ? LvProc<CtlStartFn>(GetProcAddress(g_ctlkit, MAKEINTRESOURCEA(1))) : nullptr;
    if (!start || !start(g_hostModule)) {
      if (g_ctlkit) FreeLibrary(g_ctlkit);
      g_ctlkit = nullptr;
      return;
    }
    // the custom dialog frame's class again, with the host's procedure and module
    WNDCLASSA wc = {};
    if (!GetClassInfoA(g_ctlkit, "ZK_CNCDLGCLASS32", &wc)) {
      Stop();
      return;
    }
    // Three fields are replaced; the rest of the class, such as its extra window bytes, stays as
    // the control library's dialog procedure expects it.
    wc.lpfnWndProc = PaneDlgWndProc;
    wc.hInstance = g_hostModule;
    wc.lpszClassName = kPaneClass;
    if (!RegisterClassA(&wc)) {
      Stop();
      return;
    }
    // If no context can be had, the resolution stays at 96.
    if (HDC dc = CreateICA("display", nullptr, nullptr, nullptr)) {
      g_screenDpiX = GetDeviceCaps(dc, LOGPIXELSX);
      g_screenDpiY = GetDeviceCaps(dc, LOGPIXELSY);
      DeleteDC(dc);
    }
    g_ready = true;
  }
  ~LibraryLife() {
    // When loading failed, the constructor has already cleaned up.
    if (!g_ready) return;
    UnregisterClassA(kPaneClass, g_hostModule);
    Stop();
  }
  static void Stop() {
    if (!g_ctlkit) return;
    // Must run before FreeLibrary, since the function's code lies in that library.
    if (auto stop = LvProc<CtlStopFn>(GetProcAddress(g_ctlkit, MAKEINTRESOURCEA(2)))) stop();
    FreeLibrary(g_ctlkit);
    g_ctlkit = nullptr;
  }
} g_life;

}  // namespace

FARPROC CtlProc(int ordinal) { return g_ctlkit ? GetProcAddress(g_ctlkit, MAKEINTRESOURCEA(ordinal)) : nullptr; }

extern "C" {

int LVInitSitePrivateData(LVSITE *s) {
  if (!s || !g_ready) return 0;
  SitePrivateData *p = new (std::nothrow) SitePrivateData{};
  if (!p) return 0;
  // Attached before the parts are built: after a 0 return LVFreeSitePrivateData can still find and
  // free what exists.
  s->priv = p;
  if (!(p->hooks = new (std::nothrow) HookChain)) return 0;
  if (!(p->errors = ErrorCreate(s))) return 0;
  int pane = 0, priority = 0;
  LVGetErrorBoxRange(s, &pane, &priority);
  p->errors->sbSource = LVRegisterSBSource(s, pane, priority, 1);
  p->winMenu = WinMenuCreate(reinterpret_cast<HMENU>(LVGetWinMenuValue1(s)), UINT(LVGetWinMenuValue2(s)),
                             int(LVGetWinMenuValue3(s)));
  if (!p->winMenu) return 0;
  p->db = new (std::nothrow) ToolDatabase;
  if (!p->db) return 0;
  p->db->site = s;
  if (!DbLoadAtStart(p->db)) {
    // Destroyed and nulled here, so the later cleanup does not pass a database that failed to load
    // to DbWriteIfRebuilt.
    DbDestroy(p->db);
    p->db = nullptr;
    return 0;
  }
  if (!(p->toolWindows = new (std::nothrow) ToolWindowList)) return 0;
  return 1;
}

void LVFreeSitePrivateData(LVSITE *s) {
  SitePrivateData *p = Priv(s);
  if (!p) return;
  if (p->toolWindows) {
    ToolWindowListDestroy(p->toolWindows);
    p->toolWindows = nullptr;
  }
  if (p->db) {
    DbWriteIfRebuilt(p->db);
    DbDestroy(p->db);
    p->db = nullptr;
  }
  if (p->winMenu) {
    WinMenuDestroy(p->winMenu);
    p->winMenu = nullptr;
  }
  if (p->errors) {
    ErrorDestroy(p->errors);
    p->errors = nullptr;
  }
  if (p->hooks) {
    for (HookRecord *r = p->hooks->head; r;) {
      // Read before the record is deleted.
      HookRecord *n = r->next;
      if (r->extraRef) FreeLibrary(r->extraRef);
      delete r;
      r = n;
    }
    delete p->hooks;
  }
  delete p;
  s->priv = nullptr;
}

}  // extern "C"
