// Two libraries' application objects each find their own resources of one id.
#include <gtest/gtest.h>
#include <win/afxwin.h>

#include <string>
#include <vector>

extern CWinApp theTestApp;

TEST(ModuleState, EachLibraryFindsItsOwnResources) {
  HMODULE a = LoadLibraryA("fwmodule_a.dll");
  HMODULE b = LoadLibraryA("fwmodule_b.dll");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  using Fn = int (*)(char *, int);
  Fn loadA = LvProc<Fn>(GetProcAddress(a, "FwModuleLoadString"));
  Fn loadB = LvProc<Fn>(GetProcAddress(b, "FwModuleLoadString"));
  ASSERT_TRUE(loadA && loadB);
  char text[64];
  ASSERT_TRUE(loadA(text, sizeof text));
  EXPECT_STREQ(text, "from A|fwmodule_a");  // the module's own application, named after its file
  ASSERT_TRUE(loadB(text, sizeof text));
  EXPECT_STREQ(text, "from B|fwmodule_b");
  // Each application belongs to its own module, though the program exports a copy of the
  // application's constructor too (this test program exports its symbols as lvex50 does).
  using InstanceFn = HINSTANCE (*)();
  InstanceFn instA = LvProc<InstanceFn>(GetProcAddress(a, "FwModuleAppInstance"));
  InstanceFn instB = LvProc<InstanceFn>(GetProcAddress(b, "FwModuleAppInstance"));
  ASSERT_TRUE(instA && instB);
  EXPECT_EQ(instA(), a);
  EXPECT_EQ(instB(), b);
  // The program keeps its own application and resources.
  EXPECT_EQ(AfxGetApp(), &theTestApp);
  EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandleA(nullptr));
  FreeLibrary(b);
  FreeLibrary(a);
}

namespace {
const UINT kWhoseState = WM_APP + 7;  // the modules' windows answer it the same way

// A window of the program: writes whose application it answers with and whether the
// resources are the program's ("name|1").
class CProgramStateWnd : public CWnd {
 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != kWhoseState) return CWnd::WindowProc(message, wParam, lParam);
    CString app = AfxGetApp() ? AfxGetApp()->m_pszAppName : "";
    std::snprintf(reinterpret_cast<char *>(lParam), size_t(wParam), "%s|%d", LPCSTR(app),
                  AfxGetResourceHandle() == GetModuleHandleA(nullptr) ? 1 : 0);
    return 1;
  }
};
}  // namespace

// A window's messages are handled in the state of the module that made it, whoever's code
// hands them over: the program's window answers as the program while a library's export (its
// modal loop) runs, and a library's window answers as the library when the program sends.
TEST(ModuleState, WindowsAnswerInTheirOwnModulesState) {
  HMODULE a = LoadLibraryA("fwmodule_a.dll");
  ASSERT_NE(a, nullptr);
  using MakeFn = HWND (*)();
  using DestroyFn = void (*)();
  using SendFn = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
  MakeFn make = LvProc<MakeFn>(GetProcAddress(a, "FwModuleMakeWindow"));
  DestroyFn destroy = LvProc<DestroyFn>(GetProcAddress(a, "FwModuleDestroyWindow"));
  SendFn sendInModule = LvProc<SendFn>(GetProcAddress(a, "FwModuleSend"));
  ASSERT_TRUE(make && destroy && sendInModule);
  CProgramStateWnd program;
  ASSERT_TRUE(program.CreateEx(0, nullptr, "program", WS_OVERLAPPEDWINDOW, 0, 0, 100, 50, nullptr, nullptr));
  HWND module = make();
  ASSERT_NE(module, nullptr);
  struct Case {
    const char *what;
    HWND to;
    bool fromModule;
    const char *answer;
  };
  const std::vector<Case> cases = {
      {"the program's window, sent from the program", program.m_hWnd, false, "Framework Test|1"},
      {"the program's window, sent from inside the module", program.m_hWnd, true, "Framework Test|1"},
      {"the module's window, sent from inside the module", module, true, "fwmodule_a|1"},
      {"the module's window, sent from the program", module, false, "fwmodule_a|1"},
  };
  for (const Case &c : cases) {
    char text[64] = "";
    LRESULT r = c.fromModule ? sendInModule(c.to, kWhoseState, sizeof text, LPARAM(text))
                             : SendMessageA(c.to, kWhoseState, sizeof text, LPARAM(text));
    EXPECT_EQ(r, 1) << c.what;
    EXPECT_STREQ(text, c.answer) << c.what;
  }
  // the program's own state is back after each
  EXPECT_EQ(AfxGetApp(), &theTestApp);
  EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandleA(nullptr));
  destroy();
  program.DestroyWindow();
  FreeLibrary(a);
}
