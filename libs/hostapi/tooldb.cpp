// Tool registration, the tool database and its file, tool queries and module locking.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "hostint.h"

namespace {

const int kMinGroups = 34;

bool FileTimeOf(const char *path, FILETIME *out) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BOOL ok = GetFileTime(h, nullptr, nullptr, out);
  CloseHandle(h);
  return ok != FALSE;
}

bool SameTime(const FILETIME &a, const FILETIME &b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

void ProgramPath(LVSITE *s, char *out, int size) {
  out[0] = 0;
  if (!GetModuleFileNameA(LVGetInstance(s), out, size)) out[0] = 0;
}

// A value with a drive letter (or an absolute path) stays; others go into the program folder.
void ResolvePath(LVSITE *s, const char *value, char *out, size_t size) {
  bool absolute = value[0] == '/' || value[0] == '\\' ||
                  (((value[0] | 32) >= 'a' && (value[0] | 32) <= 'z') && value[1] == ':');
  if (absolute) {
    snprintf(out, size, "%s", value);
    return;
  }
  char prog[MAX_PATH];
  ProgramPath(s, prog, sizeof prog);
  char *cut = nullptr;
  for (char *p = prog; *p; ++p)
    if (*p == '/' || *p == '\\') cut = p;
  if (cut) cut[1] = 0;
  else prog[0] = 0;
  snprintf(out, size, "%s%s", prog, value);
}

int LoadText(HMODULE m, UINT id, char *buf, int size) {
  int n = m ? LoadStringA(m, id, buf, size) : 0;
  if (n <= 0) buf[0] = 0;
  return n > 0 ? n : 0;
}

bool SameGroup(const char *a, const char *b) {
  for (;;) {
    while (*a == '&') ++a;
    while (*b == '&') ++b;
    if (*a != *b) return false;
    if (!*a) return true;
    ++a, ++b;
  }
}

void Copy(char *dst, size_t size, const char *src) { snprintf(dst, size, "%s", src ? src : ""); }

int CopyOut(const char *text, char *buf, int length) {
  if (!buf || length < 1) return -1;
  snprintf(buf, size_t(length), "%s", text);
  return int(strlen(buf)) + 1;
}

void FreeTool(ToolRecord &t) {
  while (t.lockCount) DbUnlock(&t);
  delete[] t.info.params;
  delete[] t.info.panes;
  t.info.params = nullptr;
  t.info.panes = nullptr;
}

void Clear(ToolDatabase *db) {
  for (ToolRecord &t : db->tools) FreeTool(t);
  db->tools.clear();
  db->toolCount = 0;
  db->groups.clear();
  db->groupCount = 0;
  db->modules.clear();
}

int AddToGroup(ToolDatabase *db, const ToolRecord &t) {
  for (size_t i = 0; i < db->groups.size(); ++i) {
    GroupRecord &g = db->groups[i];
    if (g.tools && SameGroup(g.name, t.group)) {
      ++g.tools;
      if (t.typeFlags & 1) ++g.moduleTools;
      if (t.typeFlags & 4) ++g.areaTools;
      if (t.typeFlags & 8) ++g.otherTools;
      return int(i) + 1;
    }
  }
  if (db->groups.empty()) db->groups.assign(kMinGroups, GroupRecord{});
  for (size_t i = 0; i < db->groups.size(); ++i) {
    GroupRecord &g = db->groups[i];
    if (g.tools) continue;
    Copy(g.name, 80, t.group);
    g.tools = 1;
    g.moduleTools = t.typeFlags & 1 ? 1 : 0;
    g.areaTools = t.typeFlags & 4 ? 1 : 0;
    g.otherTools = t.typeFlags & 8 ? 1 : 0;
    ++db->groupCount;
    return int(i) + 1;
  }
  return 0;
}

bool IsCheckedModule(ToolDatabase *db, const char *path) {
  for (const ModuleRecord &m : db->modules)
    if (strncmp(m.path, path, sizeof m.path) == 0) return true;
  return false;
}

// Registers one module listed in the settings.
void RegisterModule(ToolDatabase *db, const char *path) {
  LVSITE *s = db->site;
  HMODULE m = LoadLibraryA(path);
  if (!m) {
    LVRegisterErrorHandler(s, LVE_LOADDLL, path);
    return;
  }
  auto entry = LvProc<LVTOOL_ENTRYPOINT>(GetProcAddress(m, "ToolEntryPoint"));
  if (!entry) {
    LVRegisterErrorHandler(s, LVE_LOADDLL_S, path);
    FreeLibrary(m);
    return;
  }
  db->regPath = path;
  db->regModule = m;
  int r = entry(s);
  db->regPath = nullptr;
  db->regModule = nullptr;
  if (r != 0) LVRegisterErrorHandler(s, LVE_CREATETOOL, path);
  FreeLibrary(m);
}

// The count of "TOOL" keys to walk for a TOOLNUMBER of n: n, or fewer when the section lists
// no key at or past some index (every key past the last one listed reads as empty and is
// skipped), so that a count far beyond the list does not read billions of missing keys.
int ListedToolCount(LVSITE *s, int n) {
  if (n <= 0) return n;
  std::vector<char> keys(size_t(1) << 16);
  for (;;) {
    const int got = LVGetProfileString(s, "TOOLS", nullptr, "", keys.data(), int(keys.size()));
    if (got < int(keys.size()) - 2 || keys.size() >= (size_t(1) << 26)) {
      keys.resize(size_t(std::max(got, 0)) + 2);
      keys[keys.size() - 2] = keys[keys.size() - 1] = 0;
      break;
    }
    keys.resize(keys.size() * 2);
  }
  long long top = -1;
  for (const char *k = keys.data(); *k; k += strlen(k) + 1) {
    if (strncasecmp(k, "TOOL", 4) != 0) continue;
    const char *d = k + 4;
    const size_t len = strlen(d);
    // the key as the walk spells it: digits without a leading zero
    if (len == 0 || len > 10 || strspn(d, "0123456789") != len || (d[0] == '0' && len > 1)) continue;
    const long long i = atoll(d);
    if (i < n) top = std::max(top, i);
  }
  return int(top + 1);
}

int Rebuild(ToolDatabase *db) {
  LVSITE *s = db->site;
  Clear(db);
  db->rebuilt = 1;
  db->version = 769;
  char prog[MAX_PATH];
  ProgramPath(s, prog, sizeof prog);
  db->programTime = {};
  FileTimeOf(prog, &db->programTime);
  int n = LVGetProfileInt(s, "TOOLS", "TOOLNUMBER", -1);
  if (n == -1) {
    char text[260], title[128];
    LoadText(g_hostModule, 110, text, sizeof text);
    LoadText(g_hostModule, 111, title, sizeof title);
    MessageBoxA(LVGetMainWnd(s), text, title, MB_OK | MB_ICONWARNING);
    return 0;
  }
  n = ListedToolCount(s, n);
  for (int i = 0; i < n; ++i) {
    char key[32], value[MAX_PATH];
    snprintf(key, sizeof key, "TOOL%d", i);
    value[0] = 0;
    LVGetProfileString(s, "TOOLS", key, "", value, sizeof value);
    if (!value[0]) continue;
    ModuleRecord mr = {};
    ResolvePath(s, value, mr.path, sizeof mr.path);
    if (!FileTimeOf(mr.path, &mr.time)) continue;
    db->modules.push_back(mr);
    RegisterModule(db, mr.path);
  }
  return 1;
}

bool Check(ToolDatabase *db) {
  LVSITE *s = db->site;
  if (db->version != 769) return false;
  char prog[MAX_PATH];
  ProgramPath(s, prog, sizeof prog);
  FILETIME now;
  if (!FileTimeOf(prog, &now) || !SameTime(now, db->programTime)) return false;
  int n = LVGetProfileInt(s, "TOOLS", "TOOLNUMBER", -1);
  if (n == -1) return false;
  n = ListedToolCount(s, n);
  size_t matched = 0;
  for (int i = 0; i < n; ++i) {
    char key[32], value[MAX_PATH], path[260];
    snprintf(key, sizeof key, "TOOL%d", i);
    value[0] = 0;
    LVGetProfileString(s, "TOOLS", key, "", value, sizeof value);
    if (!value[0]) continue;
    ResolvePath(s, value, path, sizeof path);
    if (matched >= db->modules.size()) return false;
    const ModuleRecord &m = db->modules[matched];
    if (strncmp(m.path, path, sizeof m.path) != 0) return false;
    if (!FileTimeOf(path, &now) || !SameTime(now, m.time)) return false;
    ++matched;
  }
  return matched != 0 && matched == db->modules.size();
}

// Bounded little-endian reader over the file's bytes.
struct Reader {
  const BYTE *p;
  size_t left;
  bool Get(void *out, size_t n) {
    if (n > left) return false;
    memcpy(out, p, n);
    p += n;
    left -= n;
    return true;
  }
  template <class T>
  bool Val(T &v) {
    return Get(&v, sizeof v);
  }
  bool Str(char *out, size_t n) {
    if (!Get(out, n)) return false;
    out[n - 1] = 0;
    return true;
  }
};

const int kElemSize[15] = {4, 4, 4, 4, 4, 4, 4, 4, 8, 16, 4, 4, 4, 4, 4};

bool ReadTool(Reader &r, ToolRecord &t) {
  if (!r.Str(t.group, 80) || !r.Str(t.idName, 20) || !r.Str(t.menuName, 50) || !r.Str(t.modulePath, 260) ||
      !r.Str(t.iconName, 32) || !r.Val(t.typeFlags))
    return false;
  WORD version;
  LVTOOLINFO &i = t.info;
  if (!r.Val(version) || !r.Val(i.textBase) || !r.Val(i.iconTextId) || !r.Val(i.entryBase) || !r.Val(i.dataSize) ||
      !r.Val(i.pixelTypes) || !r.Get(i.fragmentFlags, 28) || !r.Get(i.methodFlags, 28) || !r.Get(i.capsFlags, 28))
    return false;
  i.version = version;
  DWORD p;
  if (!r.Val(p) || p > r.left / sizeof(LVPARAMDEF)) return false;
  i.paramCount = int(p);
  i.params = new (std::nothrow) LVPARAMDEF[p ? p : 1];
  if (!i.params || !r.Get(i.params, p * sizeof(LVPARAMDEF))) return false;
  // every element of every parameter must lie inside the instance data
  for (DWORD k = 0; k < p; ++k) {
    const LVPARAMDEF &d = i.params[k];
    if (d.type > 14 || d.count < 1 || d.count > 0x10000) return false;
    size_t slot = (d.type == 6 || d.type >= 10) ? sizeof(void *) : size_t(kElemSize[d.type]);
    if (size_t(d.offset) + slot * d.count > i.dataSize) return false;
  }
  DWORD q;
  if (!r.Val(q) || q > r.left / sizeof(LVPANEDEF)) return false;
  i.paneCount = int(q);
  i.panes = new (std::nothrow) LVPANEDEF[q ? q : 1];
  if (!i.panes || !r.Get(i.panes, q * sizeof(LVPANEDEF))) return false;
  return true;
}

bool LoadFile(ToolDatabase *db) {
  HANDLE h = CreateFileA(db->site->dbPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD size = GetFileSize(h, &high);
  std::vector<BYTE> data;
  bool ok = high == 0 && size != INVALID_FILE_SIZE && size < (64u << 20);
  if (ok) {
    data.resize(size);
    DWORD got = 0;
    ok = size == 0 || (ReadFile(h, data.data(), size, &got, nullptr) && got == size);
  }
  CloseHandle(h);
  return ok && ParseDatabase(db, data.data(), data.size());
}

void Put(std::vector<BYTE> &out, const void *p, size_t n) {
  const BYTE *b = static_cast<const BYTE *>(p);
  out.insert(out.end(), b, b + n);
}
template <class T>
void PutV(std::vector<BYTE> &out, T v) {
  Put(out, &v, sizeof v);
}

}  // namespace

int ParseDatabase(ToolDatabase *db, const BYTE *data, size_t size) {
  Clear(db);
  Reader r{data, size};
  WORD version;
  DWORD m, g, t;
  if (!r.Val(version) || !r.Val(db->programTime)) return 0;
  db->version = version;
  if (!r.Val(m) || m > r.left / sizeof(ModuleRecord)) return 0;
  db->modules.resize(m);
  for (ModuleRecord &rec : db->modules) {
    if (!r.Get(&rec, sizeof rec)) return 0;
    rec.path[259] = 0;
  }
  if (!r.Val(g) || g > r.left / sizeof(GroupRecord)) return 0;
  db->groups.assign(g > DWORD(kMinGroups) ? g : kMinGroups, GroupRecord{});
  for (DWORD k = 0; k < g; ++k) {
    if (!r.Get(&db->groups[k], sizeof(GroupRecord))) return 0;
    db->groups[k].name[79] = 0;
    if (db->groups[k].tools) ++db->groupCount;
  }
  if (!r.Val(t) || t > r.left / 4 || t > 0xFFFF) return 0;
  db->tools.assign(t, ToolRecord{});
  for (ToolRecord &rec : db->tools) {
    if (!r.Val(rec.used)) return 0;
    if (!rec.used) continue;
    if (!ReadTool(r, rec)) return 0;
    ++db->toolCount;
  }
  return 1;
}

int DbLoadAtStart(ToolDatabase *db) {
  if (LoadFile(db) && Check(db)) return 1;
  return Rebuild(db);
}

void DbWriteIfRebuilt(ToolDatabase *db) {
  if (!db->rebuilt) return;
  std::vector<BYTE> out;
  PutV(out, WORD(769));
  PutV(out, db->programTime);
  PutV(out, DWORD(db->modules.size()));
  for (const ModuleRecord &m : db->modules) Put(out, &m, sizeof m);
  PutV(out, DWORD(db->groups.size()));
  for (const GroupRecord &g : db->groups) Put(out, &g, sizeof g);
  PutV(out, DWORD(db->tools.size()));
  for (const ToolRecord &t : db->tools) {
    PutV(out, t.used);
    if (!t.used) continue;
    Put(out, t.group, 80);
    Put(out, t.idName, 20);
    Put(out, t.menuName, 50);
    Put(out, t.modulePath, 260);
    Put(out, t.iconName, 32);
    PutV(out, t.typeFlags);
    const LVTOOLINFO &i = t.info;
    PutV(out, WORD(i.version));
    PutV(out, i.textBase);
    PutV(out, i.iconTextId);
    PutV(out, i.entryBase);
    PutV(out, i.dataSize);
    PutV(out, i.pixelTypes);
    Put(out, i.fragmentFlags, 28);
    Put(out, i.methodFlags, 28);
    Put(out, i.capsFlags, 28);
    PutV(out, DWORD(i.paramCount));
    Put(out, i.params, sizeof(LVPARAMDEF) * i.paramCount);
    PutV(out, DWORD(i.paneCount));
    Put(out, i.panes, sizeof(LVPANEDEF) * i.paneCount);
  }
  const char *path = db->site->dbPath;
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  bool ok = true;
  for (size_t at = 0; ok && at < out.size(); at += 2048) {
    DWORD n = DWORD(out.size() - at < 2048 ? out.size() - at : 2048), put = 0;
    ok = WriteFile(h, out.data() + at, n, &put, nullptr) && put == n;
  }
  CloseHandle(h);
  if (!ok) DeleteFileA(path);
}

void DbDestroy(ToolDatabase *db) {
  if (!db) return;
  Clear(db);
  delete db;
}

ToolRecord *DbFind(ToolDatabase *db, const void *key, int mode) {
  if (!db) return nullptr;
  if (mode == 1) {
    uintptr_t id = reinterpret_cast<uintptr_t>(key);
    if (id < 1 || id > db->tools.size()) return nullptr;
    ToolRecord &t = db->tools[id - 1];
    return t.used ? &t : nullptr;
  }
  if (mode == 0 && key) {
    const char *name = static_cast<const char *>(key);
    for (ToolRecord &t : db->tools)
      if (t.used && strncmp(t.idName, name, sizeof t.idName) == 0 && strlen(name) < sizeof t.idName) return &t;
  }
  return nullptr;
}

int DbLock(LVSITE *s, ToolRecord *t) {
  if (!(t->typeFlags & 1)) return 1;
  if (t->lockCount == 0) {
    ToolDatabase *db = Db(s);
    HMODULE m = db && IsCheckedModule(db, t->modulePath) ? LoadLibraryA(t->modulePath) : nullptr;
    if (!m) {
      LVSetErrorString(s, 0, t->modulePath);
      LVERR(s, LVE_LOADDLL_S);
      return 0;
    }
    void *entries[LVEP_COUNT] = {};
    for (int k = 0; k < LVEP_COUNT; ++k) {
      char name[50];
      if (!LoadText(m, t->info.entryBase + k, name, sizeof name)) continue;
      entries[k] = reinterpret_cast<void *>(GetProcAddress(m, name));
      if (!entries[k]) {
        LVSetErrorString(s, 0, t->modulePath);
        LVERR(s, LVE_LOADDLL_S);
        FreeLibrary(m);
        return 0;
      }
    }
    t->module = m;
    memcpy(t->entry, entries, sizeof entries);
  }
  ++t->lockCount;
  return 1;
}

void DbUnlock(ToolRecord *t) {
  if (t->lockCount == 0) return;
  if (--t->lockCount == 0 && t->module) {
    FreeLibrary(t->module);
    t->module = nullptr;
    memset(t->entry, 0, sizeof t->entry);
  }
}

void DisplayName(LVSITE *s, WORD toolId, LVTOOLINSTANCE *inst, char *out, int size) {
  out[0] = 0;
  ToolRecord *t = DbFind(Db(s), reinterpret_cast<const void *>(uintptr_t(toolId)), 1);
  if (!t) return;
  const char *menu = t->menuName;
  if (inst && strcmp(t->idName, "#Insert_Tool") == 0) {
    int other = 0;
    LVFreezeError(s);
    if (LVGetParameter(s, inst, 2, 0, &other) == 0 && other) {
      if (ToolRecord *o = DbFind(Db(s), reinterpret_cast<const void *>(uintptr_t(WORD(other))), 1)) menu = o->menuName;
    }
    LVUnfreezeError(s);
  }
  int n = 0;
  for (const char *p = menu; *p && n < size - 1; ++p)
    if (*p != '&') out[n++] = *p;
  out[n] = 0;
}

extern "C" {

int LVParseToolDatabaseImage(const void *data, size_t size) {
  ToolDatabase db;
  int r = ParseDatabase(&db, static_cast<const BYTE *>(data), size);
  Clear(&db);
  return r;
}

int LVRegisterTool(LVSITE *s, const LVTOOLDESC *d) {
  ToolDatabase *db = Db(s);
  if (!db) return LVE_INTERNAL;
  if (!db->regModule || !d) return LVE_NOTREBUILD;
  HMODULE m = db->regModule;
  ToolRecord t = {};
  if (!LoadText(m, d->textBase, t.idName, sizeof t.idName)) return LVE_NONAME;
  if (!LoadText(m, d->textBase + 2, t.menuName, sizeof t.menuName)) Copy(t.menuName, 50, t.idName);
  LoadText(m, d->textBase + 1, t.group, sizeof t.group);
  if (DbFind(db, t.idName, 0)) return 0;
  Copy(t.modulePath, 260, db->regPath);
  t.typeFlags = 1;
  LVTOOLINFO &i = t.info;
  i.version = d->version;
  i.textBase = d->textBase;
  i.iconTextId = d->iconTextId;
  i.entryBase = d->entryBase;
  i.dataSize = d->dataSize;
  i.pixelTypes = d->pixelTypes;
  int entries = (d->pixelTypes & (32 | 64)) ? 7 : 5;
  for (int k = 0; k < entries; ++k) {
    i.fragmentFlags[k] = d->fragmentFlags ? d->fragmentFlags[k] : 0;
    i.methodFlags[k] = d->methodFlags ? d->methodFlags[k] : 0;
    i.capsFlags[k] = d->capsFlags ? d->capsFlags[k] : 0;
  }
  if (!MergeParameters(&i, d->params)) return LVE_MEMORY;
  int q = 0;
  while (d->panes && d->panes[q]) ++q;
  i.panes = new (std::nothrow) LVPANEDEF[q ? q : 1];
  if (!i.panes) {
    delete[] i.params;
    return LVE_MEMORY;
  }
  for (int k = 0; k < q; ++k) i.panes[k] = *d->panes[k];
  i.paneCount = q;
  DWORD method = i.capsFlags[0] & 7;
  t.typeFlags |= (method == 4 || method == 5) ? 4 : 8;
  if (!AddToGroup(db, t)) {
    delete[] i.params;
    delete[] i.panes;
    return LVE_GROUP;
  }
  LoadText(m, d->iconTextId, t.iconName, sizeof t.iconName);
  t.used = 1;
  size_t slot = 0;
  while (slot < db->tools.size() && db->tools[slot].used) ++slot;
  if (slot == db->tools.size()) {
    if (db->tools.size() + 16 > 0xFFFF) {
      delete[] i.params;
      delete[] i.panes;
      return LVE_NOROOM;
    }
    db->tools.resize(db->tools.size() + 16, ToolRecord{});
  }
  db->tools[slot] = t;
  ++db->toolCount;
  return 0;
}

int LVGetGroupNumber(LVSITE *s) { return Db(s) ? Db(s)->groupCount : 0; }
int LVGetRegToolNumber(LVSITE *s) { return Db(s) ? Db(s)->toolCount : 0; }

WORD LVGetGroup(LVSITE *s, WORD prev) {
  ToolDatabase *db = Db(s);
  if (!db) return 0;
  for (size_t i = prev; i < db->groups.size(); ++i)
    if (db->groups[i].tools) return WORD(i + 1);
  return 0;
}

WORD LVGetRegToolItem(LVSITE *s, WORD prev) {
  ToolDatabase *db = Db(s);
  if (!db) return 0;
  for (size_t i = prev; i < db->tools.size(); ++i)
    if (db->tools[i].used) return WORD(i + 1);
  return 0;
}

int LVGetGroupIDName(LVSITE *s, WORD g, char *buf, int len) {
  ToolDatabase *db = Db(s);
  if (!db || g == 0 || g > db->groups.size() || !db->groups[g - 1].tools) return -1;
  return CopyOut(db->groups[g - 1].name, buf, len);
}

WORD LVGetGroupIDNumber(LVSITE *s, const char *name) {
  ToolDatabase *db = Db(s);
  if (!db || !name) return 0;
  for (size_t i = 0; i < db->groups.size(); ++i)
    if (db->groups[i].tools && SameGroup(db->groups[i].name, name)) return WORD(i + 1);
  return 0;
}

int LVGetGroupType(LVSITE *s, WORD g) {
  ToolDatabase *db = Db(s);
  if (!db || g == 0 || g > db->groups.size() || !db->groups[g - 1].tools) return 0;
  const GroupRecord &r = db->groups[g - 1];
  return (r.moduleTools ? 1 : 0) | (r.moduleTools != r.tools ? 2 : 0) | (r.areaTools ? 4 : 0) |
         (r.otherTools ? 8 : 0);
}

WORD LVGetRegToolIDNumber(LVSITE *s, const char *name) {
  ToolDatabase *db = Db(s);
  ToolRecord *t = DbFind(db, name, 0);
  return t ? WORD(t - db->tools.data() + 1) : 0;
}

int LVGetRegToolIDName(LVSITE *s, WORD id, char *buf, int len) {
  ToolRecord *t = DbFind(Db(s), reinterpret_cast<const void *>(uintptr_t(id)), 1);
  return t ? CopyOut(t->idName, buf, len) : -1;
}
int LVGetRegToolGroupName(LVSITE *s, const void *key, int mode, char *buf, int len) {
  ToolRecord *t = DbFind(Db(s), key, mode);
  return t ? CopyOut(t->group, buf, len) : -1;
}
int LVGetRegToolMenuName(LVSITE *s, const void *key, int mode, char *buf, int len) {
  ToolRecord *t = DbFind(Db(s), key, mode);
  return t ? CopyOut(t->menuName, buf, len) : -1;
}
int LVGetRegToolDLLName(LVSITE *s, const void *key, int mode, char *buf, int len) {
  ToolRecord *t = DbFind(Db(s), key, mode);
  return t ? CopyOut(t->modulePath, buf, len) : -1;
}
DWORD LVGetRegToolType(LVSITE *s, const void *key, int mode) {
  ToolRecord *t = DbFind(Db(s), key, mode);
  return t ? t->typeFlags : 0;
}
int LVGetRegToolInfo(LVSITE *s, const void *key, int mode, LVTOOLINFO *out) {
  ToolRecord *t = DbFind(Db(s), key, mode);
  if (!t || !out) return 0;
  *out = t->info;
  return 1;
}
int LVGetRegToolIconBitmap(LVSITE *s, const void *key, int mode, char *buf, int len) {
  if (!Db(s)) return 0;
  ToolRecord *t = DbFind(Db(s), key, mode);
  if (!t) return LVERR(s, LVE_NOTOOL), 0;
  if (!buf || len < 1) return LVERR(s, LVE_BADARG), 0;
  CopyOut(t->iconName, buf, len);
  return 1;
}
int LVLockRegToolLibrary(LVSITE *s, const void *key, int mode) {
  if (!Db(s)) return 0;
  ToolRecord *t = DbFind(Db(s), key, mode);
  if (!t) return LVERR(s, LVE_NOTOOL), 0;
  return DbLock(s, t);
}
void LVUnlockRegToolLibrary(LVSITE *s, const void *key, int mode) {
  if (ToolRecord *t = DbFind(Db(s), key, mode)) DbUnlock(t);
}
HMODULE LVGetRegToolModule(LVSITE *s, const void *key, int mode) {
  if (!Db(s)) return nullptr;
  ToolRecord *t = DbFind(Db(s), key, mode);
  if (!t) return LVERR(s, LVE_NOTOOL), nullptr;
  if (!t->lockCount) return LVERR(s, LVE_NOTLOCKED), nullptr;
  return t->module;
}
int LVGetRegToolInterface(LVSITE *s, const void *key, int mode, void **entries) {
  if (!Db(s)) return 0;
  if (!entries) return LVERR(s, LVE_INTERNAL), 0;
  ToolRecord *t = DbFind(Db(s), key, mode);
  if (!t) return LVERR(s, LVE_NOTOOL), 0;
  if (!t->lockCount) return LVERR(s, LVE_NOTLOCKED), 0;
  memcpy(entries, t->entry, sizeof t->entry);
  return 1;
}

int LVGetToolInfo(LVSITE *s, LVTOOLINSTANCE *tool, LVTOOLINFO *out) {
  if (!tool) return LVERR(s, LVE_BADARG), 0;
  return LVGetRegToolInfo(s, reinterpret_cast<const void *>(uintptr_t(tool->toolId)), 1, out);
}
int LVGetWAFlags(LVSITE *s, LVTOOLINSTANCE *tool) {
  LVTOOLINFO i;
  return tool && LVGetRegToolInfo(s, reinterpret_cast<const void *>(uintptr_t(tool->toolId)), 1, &i) ? i.pixelTypes
                                                                                                     : 0;
}
static DWORD FlagOf(LVSITE *s, LVTOOLINSTANCE *tool, int index, int which) {
  LVTOOLINFO i;
  if (!tool || index < 0 || index > 6) return 0;
  if (!LVGetRegToolInfo(s, reinterpret_cast<const void *>(uintptr_t(tool->toolId)), 1, &i)) return 0;
  return which == 0 ? i.fragmentFlags[index] : which == 1 ? i.methodFlags[index] : i.capsFlags[index];
}
DWORD LVGetFragmentFlags(LVSITE *s, LVTOOLINSTANCE *t, int i) { return FlagOf(s, t, i, 0); }
DWORD LVGetMethodFlags(LVSITE *s, LVTOOLINSTANCE *t, int i) { return FlagOf(s, t, i, 1); }
DWORD LVGetCapsFlags(LVSITE *s, LVTOOLINSTANCE *t, int i) { return FlagOf(s, t, i, 2); }

int LVGetToolText(LVSITE *s, LVTOOLINSTANCE *tool, int index, char *buf, int len) {
  if (!tool) return LVERR(s, LVE_BADARG), 0;
  ToolRecord *t = DbFind(Db(s), reinterpret_cast<const void *>(uintptr_t(tool->toolId)), 1);
  if (!t || !t->lockCount || !t->module) return LVERR(s, LVE_NOTLOCKED), -1;
  if (index < 0 || index > 4 || !buf || len < 1) return LVERR(s, LVE_BADARG), -1;
  int n = LoadText(t->module, t->info.textBase + index, buf, len);
  if (!n) return LVERR(s, LVE_NOTEXT), -1;
  return n;
}

}  // extern "C"
