// The outside libraries (the control and thumbnail libraries), bound by ordinal when they are
// there, started before the program's first window and ended after its last.
#include "shell.h"

namespace {
HMODULE g_ctlkit = nullptr, g_thumbkit = nullptr;
void CallOrdinal(HMODULE m, int ordinal) {
  if (!m) return;
  if (auto f = LvProc<int (*)()>(GetProcAddress(m, MAKEINTRESOURCEA(ordinal)))) f();
}
}  // namespace

void StartOutsideLibraries() {
  g_ctlkit = LoadLibraryA("ctlkit");
  g_thumbkit = LoadLibraryA("thumbkit");
  CallOrdinal(g_ctlkit, 1);
  CallOrdinal(g_thumbkit, 1);
}

void StopOutsideLibraries() {
  CallOrdinal(g_ctlkit, 2);
  CallOrdinal(g_thumbkit, 2);
  if (g_thumbkit) FreeLibrary(g_thumbkit);
  if (g_ctlkit) FreeLibrary(g_ctlkit);
  g_ctlkit = g_thumbkit = nullptr;
}

namespace {
// The program's second static object: the outside libraries run as long as the process.
struct OutsideLibraries {
  OutsideLibraries() { StartOutsideLibraries(); }
  ~OutsideLibraries() { StopOutsideLibraries(); }
} g_outside;
}  // namespace
