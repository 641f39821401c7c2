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
