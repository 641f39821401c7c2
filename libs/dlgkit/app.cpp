// The library's application object and start-up, the per-site record, the custom
// non-client dialog class and the contents help path.
#include <win/afxwin.h>

#include <cstdio>
#include <new>
#include <string>

#include "internal.h"
#include "selcolordlg.h"

namespace dlgkit {

HINSTANCE g_resModule = nullptr;

namespace {

// Non-null only while ctlkit is loaded and started. The three pointers below may be null even
// then, so their users test them and fall back to the plain Windows call.
HMODULE g_ctlkit = nullptr;
CtlDlgProcFn g_ctlDlgProc = nullptr;
CtlNcInitFn g_ctlNcInit = nullptr;
CtlIsIconicFn g_ctlIsIconic = nullptr;
const char kNcClass[] = "ZK_CUSTOMNCDLG32";

// Ordinal 1 must succeed before the other entry points are looked up. On failure the library is
// released and the handle cleared, so CtlModule() then gives null.
BOOL StartCtlKit() {
  typedef BOOL (*StartFn)(HINSTANCE);
  g_ctlkit = LoadLibraryA("ctlkit");
  auto start = g_ctlkit ? LvProc<StartFn>(GetProcAddress(g_ctlkit, MAKEINTRESOURCEA(1))) : nullptr;
  if (!start || !start(g_resModule)) {
    if (g_ctlkit) FreeLibrary(g_ctlkit);
    g_ctlkit = nullptr;
    return FALSE;
  }
  g_ctlDlgProc = LvProc<CtlDlgProcFn>(GetProcAddress(g_ctlkit, MAKEINTRESOURCEA(32)));
  g_ctlNcInit = LvProc<CtlNcInitFn>(GetProcAddress(g_ctlkit, MAKEINTRESOURCEA(35)));
  g_ctlIsIconic = LvProc<CtlIsIconicFn>(GetProcAddress(g_ctlkit, MAKEINTRESOURCEA(38)));
  return TRUE;
}

void StopCtlKit() {
  if (!g_ctlkit) return;
  typedef void (*StopFn)(void);
  if (auto stop = LvProc<StopFn>(GetProcAddress(g_ctlkit, MAKEINTRESOURCEA(2)))) stop();
  FreeLibrary(g_ctlkit);
  g_ctlkit = nullptr;
  // These pointers lead into the module just released, so they are cleared with it; later calls
  // then take the fallbacks.
  g_ctlDlgProc = nullptr;
  g_ctlNcInit = nullptr;
  g_ctlIsIconic = nullptr;
}

}  // namespace

HMODULE CtlModule() { return g_ctlkit; }
BOOL CtlIsRolledUp(HWND w) { return g_ctlIsIconic ? g_ctlIsIconic(w) : IsIconic(w); }

std::string LoadText(UINT id) {
  char buf[512] = {};
  // A missing string leaves the zeroed buffer as it is, so the result is empty; text beyond 511
  // bytes is cut.
  LoadStringA(g_resModule, id, buf, sizeof buf);
  return buf;
}

// Keeps a window's left or top edge at least 10 pixels inside the far side of the screen. With a
// width of 1024, 1020 becomes 1014 and -5 becomes 0; a screen under 10 pixels gives 0 for any
// position past its limit.
int ClampToScreen(int v, int screen) {
  if (v < 0) return 0;
  return v > screen - 10 ? (screen - 10 > 0 ? screen - 10 : 0) : v;
}

void PlaceFromSettings(LVSITE *site, HWND w, const char *section, const char *keyX, const char *keyY) {
  const int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
  int x = LVGetProfileInt(site, section, keyX, 0);
  // With nothing stored, the window goes to the left edge, halfway down the screen.
  int y = LVGetProfileInt(site, section, keyY, sy / 2);
  SetWindowPos(w, nullptr, ClampToScreen(x, sx), ClampToScreen(y, sy), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CALLBACK DialogMessageHookProc(LVSITE *, MSG *msg, DWORD user, int *) {
  if (!msg || msg->message == HOOKMSG_INSTALLED || msg->message == HOOKMSG_REMOVED) return 1;
  // The handle arrives as the 32-bit user value that InstallDialogHook stored. The window may be
  // gone while the hook is still installed, hence the IsWindow test.
  HWND w = reinterpret_cast<HWND>(UINT_PTR(user));
  if (!IsWindow(w)) return 1;
  return IsDialogMessageA(w, msg) ? 1 : 2;
}

HLVHOOK InstallDialogHook(LVSITE *site, HWND w) {
  LVHOOKDESC d = {};
  d.proc = DialogMessageHookProc;
  d.user = DWORD(reinterpret_cast<UINT_PTR>(w));
  d.mask = 0x1001;
  d.module = nullptr;
  return LVSetLVHook(site, &d);
}

}  // namespace dlgkit

using namespace dlgkit;

// ---------------------------------------------------------------------------------------
// The application object

class CDlgKitApp : public CWinApp {
 public:
  CDlgKitApp() : CWinApp(nullptr) {}
  ~CDlgKitApp() override {}
  BOOL InitInstance() override;
  int ExitInstance() override;

  CSelColorDlg m_selColorDlg;  // the one select-colour dialog; a window only while open
  LVSITE *m_site = nullptr;    // the site last handed to the Select Color window
  int m_gamma[3] = {100, 100, 100};
  char m_profile1[260] = {};
  char m_profile2[260] = {};
  int m_icmParam1 = 4;
  int m_icmParam2 = 4;
};

// The resource module is set first because ctlkit's start and every registration receive it.
// ctlkit must be running before RegisterNCDialogClass, which copies one of its classes.
// Registration failures do not change the result, which depends only on ctlkit and the base class.
BOOL CDlgKitApp::InitInstance() {
  g_resModule = m_hInstance ? m_hInstance : LvThisModule();
  if (!StartCtlKit()) return FALSE;
  // In this order, stopping at the first failure.
  if (RegisterDibCtl(g_resModule) && RegisterScrollControl(g_resModule) && RegisterNCDialogClass(g_resModule) &&
      RegisterPalEditCtl(g_resModule))
    RegisterPalCtl(g_resModule);
  return CWinApp::InitInstance();
}

int CDlgKitApp::ExitInstance() {
  UnregisterScrollControl(g_resModule);
  UnregisterNCDialogClass(g_resModule);
  UnregisterPalEditCtl(g_resModule);
  UnregisterDibCtl(g_resModule);
  UnregisterPalCtl(g_resModule);
  // Stopped only after the classes are unregistered, since NCDialogWndProc forwards its messages
  // into ctlkit.
  StopCtlKit();
  return CWinApp::ExitInstance();
}

namespace {

CDlgKitApp theDlgKitApp;

}  // namespace

dlgkit::DisplaySettings dlgkit::AppDisplaySettings() {
  const CDlgKitApp &a = theDlgKitApp;
  return {ZK_MG(a.m_gamma[0], a.m_gamma[1], a.m_gamma[2]), a.m_profile1, a.m_profile2, a.m_icmParam1, a.m_icmParam2};
}

CSelColorDlg &dlgkit::AppSelColorDlg() { return theDlgKitApp.m_selColorDlg; }
LVSITE *dlgkit::AppSite() { return theDlgKitApp.m_site; }
void dlgkit::SetAppSite(LVSITE *site) { theDlgKitApp.m_site = site; }

void dlgkit::SetAppGamma(int red, int green, int blue) {
  CDlgKitApp &a = theDlgKitApp;
  a.m_gamma[0] = red, a.m_gamma[1] = green, a.m_gamma[2] = blue;
  const ZK_MG g(red, green, blue);
  a.m_selColorDlg.ApplyGamma(&g);
}

void dlgkit::SetAppProfiles(const char *first, const char *second, int param1, int param2) {
  CDlgKitApp &a = theDlgKitApp;
  // A null name is stored as an empty string, and a longer one is cut to 259 characters. The
  // fields are filled before ApplyColorManagement, which gets no arguments, so that
  // AppDisplaySettings already returns the new values.
  snprintf(a.m_profile1, sizeof a.m_profile1, "%s", first ? first : "");
  snprintf(a.m_profile2, sizeof a.m_profile2, "%s", second ? second : "");
  a.m_icmParam1 = param1, a.m_icmParam2 = param2;
  a.m_selColorDlg.ApplyColorManagement();
}

namespace {

// The library starts with its static objects: linked at build time it gets no attach call,
// loaded at run time the answer below decides whether the load succeeds.
struct LibraryLife {
  bool ok = false;
  // theDlgKitApp is defined earlier in this same source, so it is constructed before this object
  // and destroyed after it. Both start-up and ExitInstance therefore run on a live application
  // object. The instance handle is filled in first because InitInstance reads it.
  LibraryLife() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!theDlgKitApp.m_hInstance) theDlgKitApp.m_hInstance = LvThisModule();
    ok = theDlgKitApp.InitInstance() != FALSE;
  }
  ~LibraryLife() {
    // A start that failed is not followed by ExitInstance.
    if (!ok) return;
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    theDlgKitApp.ExitInstance();
  }
} g_life;

}  // namespace

extern "C" {

LVAPI_C BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  return reason == DLL_PROCESS_ATTACH ? (g_life.ok ? TRUE : FALSE) : TRUE;
}

void ControlBolvan(void) {}

// Clones ctlkit's dialog class, replacing only the procedure, instance and name, so its style and
// extra window bytes carry over. Returns FALSE when ctlkit is not loaded or its class cannot be
// found.
BOOL RegisterNCDialogClass(HINSTANCE instance) {
  HMODULE ctl = CtlModule();
  if (!ctl) return FALSE;
  WNDCLASSA wc = {};
  if (!GetClassInfoA(ctl, "ZK_CNCDLGCLASS32", &wc)) return FALSE;
  wc.lpfnWndProc = NCDialogWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = kNcClass;
  return RegisterClassA(&wc) != 0;
}

void UnregisterNCDialogClass(HINSTANCE instance) { UnregisterClassA(kNcClass, instance); }

LRESULT CALLBACK NCDialogWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The ctlkit set-up runs before the creation message itself is forwarded, and is skipped for a
  // window created minimized.
  if (m == WM_NCCREATE && !IsIconic(w) && g_ctlNcInit) g_ctlNcInit(w);
  if (CtlDlgProcFn proc = g_ctlDlgProc) return proc(w, m, wp, lp);
  return DefDlgProcA(w, m, wp, lp);
}

// Builds the help file's path from the directory of the module that owns the site's main window.
// Without a buffer, main window or instance it returns 0 and writes nothing.
int BuildContentsHelpPath(char *buffer, LVSITE *site) {
  if (!buffer) return 0;
  HWND main = LVGetMainWnd(site);
  HINSTANCE inst = main ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(main, GWLP_HINSTANCE)) : nullptr;
  if (!inst) return 0;
  char path[128] = {};
  GetModuleFileNameA(inst, path, sizeof path);
  path[sizeof path - 1] = 0;
  char *cut = nullptr;
  for (char *c = path; *c; ++c)
    if (*c == '\\' || *c == '/') cut = c;  // the layer's paths use either separator
  if (cut) cut[1] = 0;
  else path[0] = 0;
  std::string full = std::string(path) + "LVcnt.HLP";
  const size_t n = full.size() < 127 ? full.size() : 127;  // the caller's buffer holds 128
  memcpy(buffer, full.data(), n);
  buffer[n] = 0;
  return 1;
}

// Returns either a complete record or null. The site is set before the two parts are made because
// both receive the record, and the palette editor is not attempted once the style manager has
// failed.
CDlgData *AllocCDlgData(LVSITE *site) {
  if (!site) return nullptr;
  CDlgData *p = new (std::nothrow) CDlgData{};
  if (!p) return nullptr;
  p->site = site;
  p->styleManager = NewStyleManager(p);
  p->palEditor = p->styleManager ? NewPalEditorData(p) : nullptr;
  if (!p->styleManager || !p->palEditor) {
    FreeStyleManager(p->styleManager);
    delete p;
    return nullptr;
  }
  return p;
}

void FreeCDlgData(CDlgData *p) {
  if (!p) return;
  // Released in the reverse order of creation, before the record that both parts were given.
  FreePalEditorData(p->palEditor);
  FreeStyleManager(p->styleManager);
  delete p;
}

}  // extern "C"
