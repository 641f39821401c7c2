// Modules: loading by name, reference counts, attach and detach calls, entry points.
//
// Every module the system sees has a slot in one table: the program itself, the shared
// libraries it was linked with (added when first asked for) and the modules loaded with
// LoadLibrary. A module handle names a slot and the slot's generation, so a stale or
// forged handle is refused instead of being used as a pointer. The table is guarded by
// one recursive lock (the loader lock): DllMain runs under it and may load modules itself.
#include <windows.h>

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kpath.h"
#include "kmodule.h"
#include "peres.h"
#include "win/resdata.h"

namespace {

struct Module {
  bool used = false;
  uint32_t gen = 0;
  link_map *lm = nullptr;
  void *dl = nullptr;  // dlopen handle owned by the slot
  std::string path;
  int refs = 0;
  bool pinned = false;    // the program or a library linked at build time: never unloaded
  bool dataOnly = false;  // loaded for its resources only
  bool exportsLooked = false;
  const LvExportTable *exports = nullptr;
  std::shared_ptr<lvk::PeDataModule> pe;  // a Windows executable opened as data (no lm, no dl)
};

std::recursive_mutex g_loader;
std::vector<Module> g_modules;

constexpr uintptr_t kTag = (uintptr_t)0x4C56 << 48;

HMODULE HandleOf(size_t slot) {
  return (HMODULE)(kTag | ((uintptr_t)g_modules[slot].gen << 16) | (uintptr_t)(slot + 1));
}

// The slot a handle names, or -1. Caller holds g_loader.
long SlotOf(HMODULE h) {
  uintptr_t v = (uintptr_t)h;
  if ((v & ((uintptr_t)0xFFFF << 48)) != kTag) return -1;
  size_t slot = (v & 0xFFFF);
  if (slot == 0 || slot > g_modules.size()) return -1;
  slot--;
  const Module &m = g_modules[slot];
  if (!m.used || m.gen != (uint32_t)((v >> 16) & 0xFFFFFFFF)) return -1;
  return (long)slot;
}

link_map *LinkMapOfHandle(void *dl) {
  link_map *lm = nullptr;
  if (!dl || dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0) return nullptr;
  return lm;
}

link_map *ProgramLinkMap() {
  static link_map *lm = LinkMapOfHandle(dlopen(nullptr, RTLD_NOW));
  return lm;
}

// The objects in the process's namespace, program first.
std::vector<link_map *> LoadedLinkMaps() {
  std::vector<link_map *> all;
  link_map *lm = ProgramLinkMap();
  while (lm && lm->l_prev) lm = lm->l_prev;
  for (; lm; lm = lm->l_next) all.push_back(lm);
  return all;
}

const std::string &ProgramPath() {
  static const std::string path = [] {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, (size_t)n) : std::string();
  }();
  return path;
}

std::string AbsolutePath(const std::string &p) {
  if (p.empty() || p[0] == '/') return p;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return p;
  std::string out = cwd;
  if (p.compare(0, 2, "./") == 0) return out + p.substr(1);
  return out + "/" + p;
}

long FindSlotByLinkMap(link_map *lm) {
  if (!lm) return -1;  // never a data-only Windows executable's slot
  for (size_t i = 0; i < g_modules.size(); i++)
    if (g_modules[i].used && g_modules[i].lm == lm) return (long)i;
  return -1;
}

size_t NewSlot() {
  for (size_t i = 0; i < g_modules.size(); i++)
    if (!g_modules[i].used) return i;
  g_modules.emplace_back();
  return g_modules.size() - 1;
}

// A pinned slot for a module already in the process. Caller holds g_loader.
size_t PinnedSlot(link_map *lm) {
  long found = FindSlotByLinkMap(lm);
  if (found >= 0) return (size_t)found;
  size_t slot = NewSlot();
  Module &m = g_modules[slot];
  uint32_t gen = m.gen;
  m = Module();
  m.gen = gen;
  m.used = true;
  m.lm = lm;
  m.pinned = true;
  if (lm == ProgramLinkMap()) {
    m.dl = dlopen(nullptr, RTLD_NOW);
    m.path = ProgramPath();
  } else {
    m.path = lm->l_name ? lm->l_name : "";
    m.dl = dlopen(m.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  }
  return slot;
}

long ProgramSlot() { return ProgramLinkMap() ? (long)PinnedSlot(ProgramLinkMap()) : -1; }

// The slot of a handle, null meaning the program. Caller holds g_loader.
long SlotOrProgram(HMODULE h) { return h ? SlotOf(h) : ProgramSlot(); }

// A symbol of the module itself (not of a library it depends on).
void *OwnSymbol(const Module &m, const char *name) {
  if (!m.dl) return nullptr;
  void *p = dlsym(m.dl, name);
  if (!p) return nullptr;
  return lvk::LinkMapOf(p) == m.lm ? p : nullptr;
}

const LvExportTable *ExportsOf(Module &m) {
  if (!m.exportsLooked) {
    m.exportsLooked = true;
    auto table = (const LvExportTable *(*)())OwnSymbol(m, LV_EXPORT_TABLE_SYMBOL);
    const LvExportTable *t = table ? table() : nullptr;
    m.exports = t && t->version == LV_EXPORT_TABLE_VERSION ? t : nullptr;
  }
  return m.exports;
}

typedef BOOL (*DllMainProc)(HINSTANCE, DWORD, LPVOID);

bool EndsWithNoCase(const std::string &s, const char *tail) {
  size_t n = strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Splits a module name into the places to look and the file stem.
void SplitName(const char *name, std::vector<std::string> &folders, std::string &stem) {
  std::string n = lvk::NormalizeSeparators(name);
  if (EndsWithNoCase(n, ".dll") || EndsWithNoCase(n, ".drv")) n.resize(n.size() - 4);
  size_t slash = n.rfind('/');
  if (slash == std::string::npos) {
    folders = {lvk::ProgramFolder(), ""};
    stem = n;
  } else {
    folders = {n.substr(0, slash + 1)};
    stem = n.substr(slash + 1);
  }
}

std::vector<std::string> Candidates(const std::string &stem) {
  return {stem, stem + ".so", "lib" + stem + ".so"};
}

bool IsFile(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file to open for a module name; empty when none. A bare name that is not in the
// program folder is handed to the system's library search as it is; a library found
// that way is already opened into *opened.
std::string LocateModule(const char *name, bool &systemSearch, void **opened) {
  std::vector<std::string> folders;
  std::string stem;
  SplitName(name, folders, stem);
  systemSearch = false;
  if (stem.empty()) return {};
  for (const std::string &folder : folders) {
    // The names as given first: a module that is there costs a look-up, not a listing of
    // its folder for a name in another case.
    if (!folder.empty())
      for (const std::string &c : Candidates(stem))
        if (IsFile(folder + c)) return AbsolutePath(folder + c);
    for (const std::string &c : Candidates(stem)) {
      if (folder.empty()) {
        void *probe = dlopen(c.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (probe) {
          dlclose(probe);
          systemSearch = true;
          return c;
        }
        continue;
      }
      std::string p = lvk::LvHostPath((folder + c).c_str());
      if (IsFile(p)) return AbsolutePath(p);
    }
  }
  // Last resort: the system search path for names without a folder.
  if (folders.size() > 1) {
    for (const std::string &c : Candidates(stem)) {
      if (void *dl = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        *opened = dl;
        systemSearch = true;
        return c;
      }
    }
  }
  return {};
}

std::string BaseName(const std::string &p) {
  size_t s = p.rfind('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

bool NameMatches(const std::string &path, const std::vector<std::string> &candidates) {
  std::string base = BaseName(path);
  for (const std::string &c : candidates)
    if (strcasecmp(base.c_str(), c.c_str()) == 0) return true;
  return false;
}

struct PhdrSearch {
  const std::vector<std::string> *candidates;
  std::string found;
};

int PhdrVisit(dl_phdr_info *info, size_t, void *data) {
  auto *s = (PhdrSearch *)data;
  if (info->dlpi_name && info->dlpi_name[0] && NameMatches(info->dlpi_name, *s->candidates)) {
    s->found = info->dlpi_name;
    return 1;
  }
  return 0;
}

// A Windows executable for LoadLibraryEx: as data, a slot holding its resources (one more
// reference when that file is open as data already); otherwise ERROR_BAD_EXE_FORMAT.
// Caller holds g_loader.
HMODULE OpenWindowsExecutable(const std::string &path, DWORD flags) {
  if (!(flags & LOAD_LIBRARY_AS_DATAFILE)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  for (size_t i = 0; i < g_modules.size(); i++)
    if (g_modules[i].used && g_modules[i].pe && g_modules[i].path == path) {
      g_modules[i].refs++;
      return HandleOf(i);
    }
  uint32_t error = 0;
  std::shared_ptr<lvk::PeDataModule> pe = lvk::OpenPeDataModule(path.c_str(), &error);
  if (!pe) {
    SetLastError(error);
    return nullptr;
  }
  size_t slot = NewSlot();
  Module &m = g_modules[slot];
  uint32_t gen = m.gen;
  m = Module();
  m.gen = gen;
  m.used = true;
  m.path = path;
  m.refs = 1;
  m.dataOnly = true;
  m.pe = pe;
  lvk::AddResourceTable(&pe->table, &pe->table);
  return HandleOf(slot);
}

}  // namespace

namespace lvk {

link_map *LinkMapOf(const void *address) {
  Dl_info info;
  link_map *lm = nullptr;
  if (!address || !dladdr1(address, &info, (void **)&lm, RTLD_DL_LINKMAP)) return nullptr;
  return lm;
}

const void *ResourceKeyOfModule(HMODULE module) {
  std::lock_guard<std::recursive_mutex> g(g_loader);
  long slot = SlotOrProgram(module);
  if (slot < 0) return nullptr;
  const Module &m = g_modules[(size_t)slot];
  return m.pe ? (const void *)&m.pe->table : (const void *)m.lm;
}

}  // namespace lvk

extern "C" {

HMODULE LoadLibraryExA(LPCSTR name, HANDLE, DWORD flags) {
  if (!name || !name[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> g(g_loader);
  bool systemSearch = false;
  void *dl = nullptr;
  std::string path = LocateModule(name, systemSearch, &dl);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The file is opened once: dlopen itself tells a library already in the process (the
  // objects there before it are noted), and only a file it refuses is looked at for a
  // Windows executable.
  void *present = nullptr;
  if (!dl) {
    std::vector<link_map *> before = LoadedLinkMaps();
    dl = dlopen(path.c_str(), ((flags & LOAD_LIBRARY_AS_DATAFILE) ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL);
    if (!dl) {
      present = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    } else if (std::find(before.begin(), before.end(), LinkMapOfHandle(dl)) != before.end()) {
      present = dl;
      dl = nullptr;
    }
  }
  // Already in the process: one more reference to a loaded module, or the handle of a
  // library that is there for good.
  if (present) {
    link_map *lm = LinkMapOfHandle(present);
    dlclose(present);
    long slot = FindSlotByLinkMap(lm);
    if (slot >= 0 && !g_modules[(size_t)slot].pinned) {
      Module &m = g_modules[(size_t)slot];
      m.refs++;
      HMODULE h = HandleOf((size_t)slot);
      // Held for its resources until now: it is attached with this load.
      if (m.dataOnly && !(flags & LOAD_LIBRARY_AS_DATAFILE)) {
        m.dataOnly = false;
        auto entry = (DllMainProc)OwnSymbol(m, "DllMain");
        if (entry && !entry((HINSTANCE)h, DLL_PROCESS_ATTACH, nullptr)) {
          entry((HINSTANCE)h, DLL_PROCESS_DETACH, nullptr);
          Module &mm = g_modules[(size_t)slot];
          mm.dataOnly = true;
          mm.refs--;
          SetLastError(ERROR_DLL_INIT_FAILED);
          return nullptr;
        }
      }
      return h;
    }
    return HandleOf(PinnedSlot(lm));
  }
  // A Windows executable cannot run here; opened as data, its resources are read. (A
  // module used for its resources only need not resolve all its references: RTLD_LAZY.)
  if (!dl && !systemSearch && lvk::IsWindowsExecutable(path.c_str()))
    return OpenWindowsExecutable(path, flags);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  link_map *lm = LinkMapOfHandle(dl);
  // The module's own start-up code may already have asked for its handle.
  long found = FindSlotByLinkMap(lm);
  size_t slot = found >= 0 ? (size_t)found : NewSlot();
  Module &m = g_modules[slot];
  if (found < 0) {
    uint32_t gen = m.gen;
    m = Module();
    m.gen = gen;
  } else if (m.dl) {
    dlclose(m.dl);
  }
  m.used = true;
  m.lm = lm;
  m.dl = dl;
  m.path = systemSearch ? std::string(lm && lm->l_name ? lm->l_name : path) : path;
  m.refs = 1;
  m.pinned = false;
  m.dataOnly = (flags & LOAD_LIBRARY_AS_DATAFILE) != 0;
  HMODULE h = HandleOf(slot);
  if (!m.dataOnly) {
    if (auto entry = (DllMainProc)OwnSymbol(m, "DllMain")) {
      if (!entry((HINSTANCE)h, DLL_PROCESS_ATTACH, nullptr)) {
        entry((HINSTANCE)h, DLL_PROCESS_DETACH, nullptr);
        Module &mm = g_modules[slot];  // the table may have grown meanwhile
        dlclose(mm.dl);
        uint32_t gen = mm.gen + 1;
        mm = Module();
        mm.gen = gen;
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
      }
    }
  }
  return h;
}

HMODULE LoadLibraryA(LPCSTR name) { return LoadLibraryExA(name, nullptr, 0); }

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard<std::recursive_mutex> g(g_loader);
  long slot = SlotOf(module);
  if (slot < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Module &m = g_modules[(size_t)slot];
  if (m.pinned) return TRUE;
  if (--m.refs > 0) return TRUE;
  if (!m.dataOnly) {
    if (auto entry = (DllMainProc)OwnSymbol(m, "DllMain")) entry((HINSTANCE)module, DLL_PROCESS_DETACH, nullptr);
  }
  Module &mm = g_modules[(size_t)slot];
  void *dl = mm.dl;
  if (mm.pe) lvk::RemoveResourceTable(&mm.pe->table);
  uint32_t gen = mm.gen + 1;
  mm = Module();
  mm.gen = gen;
  if (dl) dlclose(dl);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  std::lock_guard<std::recursive_mutex> g(g_loader);
  long slot = SlotOrProgram(module);
  if (slot < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Module &m = g_modules[(size_t)slot];
  if (!name || m.dataOnly) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  const LvExportTable *t = ExportsOf(m);
  if (IS_INTRESOURCE(name)) {
    WORD ordinal = (WORD)(ULONG_PTR)name;
    if (t)
      for (DWORD i = 0; i < t->count; i++)
        if (t->entries[i].ordinal == ordinal) return (FARPROC)t->entries[i].proc;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (t)
    for (DWORD i = 0; i < t->count; i++)
      if (t->entries[i].name && strcmp(t->entries[i].name, name) == 0) return (FARPROC)t->entries[i].proc;
  if (void *p = OwnSymbol(m, name)) return (FARPROC)p;
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  std::lock_guard<std::recursive_mutex> g(g_loader);
  if (!name) {
    long slot = ProgramSlot();
    return slot < 0 ? nullptr : HandleOf((size_t)slot);
  }
  std::vector<std::string> folders;
  std::string stem;
  SplitName(name, folders, stem);
  std::vector<std::string> candidates = Candidates(stem);
  for (size_t i = 0; i < g_modules.size(); i++)
    if (g_modules[i].used && NameMatches(g_modules[i].path, candidates)) return HandleOf(i);
  PhdrSearch search{&candidates, {}};
  dl_iterate_phdr(PhdrVisit, &search);
  if (!search.found.empty()) {
    if (void *dl = dlopen(search.found.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
      link_map *lm = LinkMapOfHandle(dl);
      dlclose(dl);
      if (lm) return HandleOf(PinnedSlot(lm));
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  std::string path;
  {
    std::lock_guard<std::recursive_mutex> g(g_loader);
    long slot = module ? SlotOf(module) : -2;
    if (slot == -1) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    path = slot == -2 ? ProgramPath() : g_modules[(size_t)slot].path;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(buffer, path.c_str(), path.size() + 1);
  return (DWORD)path.size();
}

BOOL DisableThreadLibraryCalls(HMODULE module) {
  std::lock_guard<std::recursive_mutex> g(g_loader);
  if (SlotOf(module) < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HMODULE LvModuleFromAddress(const void *address) {
  link_map *lm = lvk::LinkMapOf(address);
  if (!lm) return nullptr;
  std::lock_guard<std::recursive_mutex> g(g_loader);
  return HandleOf(PinnedSlot(lm));
}

}  // extern "C"
