// A module with an application object of its own: its exports switch to its module state
// and so load their strings from its own resources. Built twice (fwmodule_a, fwmodule_b)
// with different resource files holding the same string id; B with everything exported.
#include <win/afxwin.h>

namespace {
class CModuleApp : public CWinApp {
 public:
  CModuleApp() : CWinApp(nullptr) {}
};
CModuleApp theModuleApp;
}  // namespace

// Copies string 61697 of whatever module the current state names, and the application
// name the module's application took from its own title string.
LVAPI_C int FwModuleLoadString(char *out, int size) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CString s;
  if (!s.LoadString(61697)) return 0;
  CString app = AfxGetApp() ? AfxGetApp()->m_pszAppName : "";
  std::snprintf(out, size_t(size), "%s|%s", LPCSTR(s), LPCSTR(app));
  return 1;
}

// The instance handle the module's application took when it was made.
LVAPI_C HINSTANCE FwModuleAppInstance() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxGetApp() ? AfxGetApp()->m_hInstance : nullptr;
}

// A window of the module's own, made under its state. Asked with WM_APP + 7 (buffer size,
// buffer) it writes whose application it answers with and whether the resources are the
// module's: "name|1".
namespace {
const UINT kWhoseState = WM_APP + 7;

class CModuleWnd : public CWnd {
 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != kWhoseState) return CWnd::WindowProc(message, wParam, lParam);
    CString app = AfxGetApp() ? AfxGetApp()->m_pszAppName : "";
    std::snprintf(reinterpret_cast<char *>(lParam), size_t(wParam), "%s|%d", LPCSTR(app),
                  AfxGetResourceHandle() == theModuleApp.m_hInstance ? 1 : 0);
    return 1;
  }
};
CModuleWnd g_moduleWnd;
}  // namespace

LVAPI_C HWND FwModuleMakeWindow() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!g_moduleWnd.m_hWnd)
    g_moduleWnd.CreateEx(0, nullptr, "module", WS_OVERLAPPEDWINDOW, 0, 0, 100, 50, nullptr, nullptr);
  return g_moduleWnd.m_hWnd;
}

LVAPI_C void FwModuleDestroyWindow() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (g_moduleWnd.m_hWnd) g_moduleWnd.DestroyWindow();
}

// Sends a message from inside the module (its state current), as its modal dialogs' loops
// hand the program's windows their messages.
LVAPI_C LRESULT FwModuleSend(HWND to, UINT message, WPARAM wParam, LPARAM lParam) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return ::SendMessageA(to, message, wParam, lParam);
}
