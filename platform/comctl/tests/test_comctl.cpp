// The library as a whole: it is found by its Windows name, its classes exist once it is
// loaded, initialisation is accepted and the version is the one callers check for.
#include "comctl_test_util.h"

// The font library keeps a block for the life of the process once text has been drawn;
// the leak checker is told so (this file is the one place for it in the test program).
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

TEST(ComctlLibrary, FoundByNameWithClassesRegistered) {
  HMODULE m = LoadLibraryA("comctl32.dll");
  ASSERT_TRUE(m);
  auto ver = LvProc<DLLGETVERSIONPROC>(GetProcAddress(m, "DllGetVersion"));
  ASSERT_TRUE(ver);
  DLLVERSIONINFO vi{};
  vi.cbSize = sizeof vi;
  EXPECT_EQ(ver(&vi), S_OK);
  EXPECT_EQ(vi.dwMajorVersion, 5u);
  EXPECT_EQ(vi.dwMinorVersion, 81u);
  DLLVERSIONINFO bad{};
  bad.cbSize = 3;
  EXPECT_EQ(ver(&bad), E_INVALIDARG);
  EXPECT_EQ(ver(nullptr), E_INVALIDARG);
  FreeLibrary(m);

  InitCommonControls();
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS};
  EXPECT_TRUE(InitCommonControlsEx(&icc));
  icc.dwSize = 4;
  EXPECT_FALSE(InitCommonControlsEx(&icc));

  for (const char *cls : {PROGRESS_CLASSA, UPDOWN_CLASSA, TOOLTIPS_CLASSA, TOOLBARCLASSNAMEA, STATUSCLASSNAMEA, WC_TABCONTROLA}) {
    WNDCLASSA wc{};
    EXPECT_TRUE(GetClassInfoA(nullptr, cls, &wc)) << cls;
  }
}

}  // namespace
