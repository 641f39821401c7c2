// The tests' shared rig.
#include "rig.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace fht {

// Cuts the program's path at its last slash, so /a/b/test gives /a/b.
std::string ProgramDir() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p = path;
  return p.substr(0, p.find_last_of('/'));
}

// Script and args reach the shell unquoted, so a space in args separates two arguments. Callers
// test the result against 0.
int Python(const std::string &script, const std::string &args) {
  const char *py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  return system((std::string(py) + " " + ProgramDir() + "/" + script + " " + args).c_str());
}

std::string FiltersPath() { return ProgramDir() + "/testmodules/lvtestfilters.8bf"; }

// If the module does not load, the pointers stay null; the reset at the end clears the module's
// state before a test steers it.
Filters::Filters() {
  m = LoadLibraryA(FiltersPath().c_str());
  if (!m) return;
  set = LvProc<void (*)(const char *, long)>(GetProcAddress(m, "TfSet"));
  reset = LvProc<void (*)()>(GetProcAddress(m, "TfReset"));
  log = LvProc<const char *(*)()>(GetProcAddress(m, "TfLog"));
  data = LvProc<const uint8_t *(*)(int, size_t *)>(GetProcAddress(m, "TfData"));
  if (reset) reset();
}

Filters::~Filters() {
  if (m) FreeLibrary(m);
}

// The tf member is built before this body, so the module is already loaded and reset when the
// catalogue reads it. The global holds one instance, so one rig may live at a time.
Rig::Rig() {
  filterhost::g_instance = &inst;
  inst.catalogue = &cat;
  inst.SetConstantFields();
  FILETIME t = {};
  cat.AddModule(FiltersPath().c_str(), t);
}

Rig::~Rig() { filterhost::g_instance = nullptr; }

// Matches the whole name, dots included; 0 means no such entry.
int Rig::Id(const char *name) {
  for (const filterhost::CatalogueEntry &e : cat.Entries())
    if (strcmp(e.name, name) == 0) return e.id;
  return 0;
}

unsigned Sample(ZkWA2000::WA *wa, int x, int y, int c) {
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = wa->GetReadAccess();
  const BYTE *row = a->GetReadRow(y);
  const int type = wa->GetType();
  const int ch = (type == 16 || type == 64) ? 3 : 1;
  if (type == 32 || type == 64) return reinterpret_cast<const uint16_t *>(row)[x * ch + c];
  return row[x * ch + c];
}

}  // namespace fht
