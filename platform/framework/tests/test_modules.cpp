// Two libraries' application objects each find their own resources of one id.
#include <gtest/gtest.h>
#include <win/afxwin.h>

#include <string>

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
