// Least stand-ins of what later parts of the program build, all in this one file, and the
// outside libraries bound by ordinal when they are there.
#include <drawctx.h>
#include <xformlib.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include <lvex40doc.h>
#include <lvex40view.h>

#include "docopen.h"
#include "frame.h"
#include "shell.h"

namespace standin {

// ---- outside libraries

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

}  // namespace standin

namespace {
// The program's second static object: the outside libraries run as long as the process.
struct OutsideLibraries {
  OutsideLibraries() { standin::StartOutsideLibraries(); }
  ~OutsideLibraries() { standin::StopOutsideLibraries(); }
} g_outside;
}  // namespace

// ---- the scanner source manager ------------------------------------------------------------
namespace standin {


}  // namespace standin
