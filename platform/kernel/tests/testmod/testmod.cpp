// A module for the kernel's module and resource tests. It reports its attach and detach
// calls to the test program through the program's exported TestModuleEvent, which can
// also refuse the attach.
#include <windows.h>

#include <dlfcn.h>

namespace {

HINSTANCE g_self;
HINSTANCE g_early = LvThisModule();  // asked while the module is still being loaded

int Report(const char *event) {
  auto hook = (int (*)(const char *))dlsym(RTLD_DEFAULT, "TestModuleEvent");
  return hook ? hook(event) : TRUE;
}

}  // namespace

LVAPI_C BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_self = instance;
    return Report("attach");
  }
  if (reason == DLL_PROCESS_DETACH) Report("detach");
  return TRUE;
}

// Exported by name.
LVAPI_C int TestModAdd(int a, int b) { return a + b; }
LVAPI_C HINSTANCE TestModSelf() { return g_self; }
LVAPI_C HINSTANCE TestModThis() { return LvThisModule(); }
LVAPI_C HINSTANCE TestModEarly() { return g_early; }
LVAPI_C int TestModLoadString(UINT id, char *buffer, int size) {
  return LoadStringA(LvThisModule(), id, buffer, size);
}

// Not exported by the linker: reachable only through the ordinal export table.
extern "C" int TestModNamed() { return 7; }
extern "C" int TestModOrdinalOnly() { return 42; }
