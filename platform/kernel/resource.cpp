// Resources of modules.
//
// The resource compiler's generated source registers its table when the module's static
// data is set up and withdraws it when the module goes; tables are kept per loaded
// object. A resource handle (HRSRC) is the address of a table entry and is checked
// against the registered tables before use; the data handle is the data's address.
#include <windows.h>

#include <link.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kmodule.h"
#include "win/resdata.h"

namespace {

// Guards g_tables. It is not recursive: ForEachEntry and IsRegisteredEntry expect the caller to
// hold it, while Checked, AddResourceTable and LvUnregisterResources take it themselves and must
// be called without it.
std::mutex g_resLock;
// Holds pointers only, so a table must stay in memory until it is unregistered.
// LvUnregisterResources drops a key together with its last table.
std::map<const void *, std::vector<const LvResTable *>> g_tables;

// A resource type or name as given by the caller: a number (MAKEINTRESOURCE or "#123")
// or a text.
struct Key {
  // Decides which of the other two fields counts: id when true, text when false.
  bool isId = false;
  WORD id = 0;
  std::string text;
};

// A null s would pass as number 0, so callers reject null first. "#123" becomes id 123, while
// "#70000" (above 0xFFFF), "#12x" and a lone "#" stay texts.
Key KeyOf(LPCSTR s) {
  Key k;
  if (IS_INTRESOURCE(s)) {
    k.isId = true;
    k.id = (WORD)(ULONG_PTR)s;
  } else if (s[0] == '#' && s[1]) {
    char *end = nullptr;
    unsigned long v = strtoul(s + 1, &end, 10);
    if (*end == '\0' && v <= 0xFFFF) {
      k.isId = true;
      k.id = (WORD)v;
    } else {
      k.text = s;
    }
  } else {
    k.text = s;
  }
  return k;
}

// A number matches only entries without a text, so a leftover id in a named entry cannot match.
// Texts are compared without regard to case.
bool Matches(const Key &k, const char *text, WORD id) {
  if (k.isId) return !text && id == k.id;
  return text && strcasecmp(text, k.text.c_str()) == 0;
}

// Visits the module's entries in registration order until f returns false; a module without tables
// is simply not visited. The caller holds g_resLock.
template <class F>
void ForEachEntry(const void *lm, F f) {
  auto it = g_tables.find(lm);
  if (it == g_tables.end()) return;
  for (const LvResTable *t : it->second)
    for (DWORD i = 0; i < t->count; i++)
      if (!f(t->entries[i])) return;
}

// Compares addresses only and never reads through e, so a stale or foreign handle can be tested.
bool IsRegisteredEntry(const LvResEntry *e) {
  for (auto &kv : g_tables)
    for (const LvResTable *t : kv.second)
      if (e >= t->entries && e < t->entries + t->count) return true;
  return false;
}

// Finds a resource; language: exact, then the primary language (neutral, then any
// region), then neutral, then American English, then any.
const LvResEntry *Find(HMODULE module, LPCSTR type, LPCSTR name, int lang) {
  if (!type || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const void *lm = lvk::ResourceKeyOfModule(module);
  if (!lm) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Key tk = KeyOf(type), nk = KeyOf(name);
  std::lock_guard<std::mutex> g(g_resLock);
  std::vector<const LvResEntry *> hits;
  // Lets the error tell a missing type from a missing name within a known type.
  bool typeSeen = false;
  ForEachEntry(lm, [&](const LvResEntry &e) {
    if (!Matches(tk, e.typeName, e.typeId)) return true;
    typeSeen = true;
    if (Matches(nk, e.name, e.nameId)) hits.push_back(&e);
    return true;
  });
  if (hits.empty()) {
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  std::vector<int> order;
  // FindResourceA passes -1 for no preference, which leaves only the two fallbacks below. For
  // 0x0407 the order is 0x0407, 0x0007, 0x0000, 0x0409.
  if (lang >= 0) {
    order.push_back(lang);
    order.push_back(MAKELANGID(PRIMARYLANGID(lang), SUBLANG_NEUTRAL));
  }
  order.push_back(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  order.push_back(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  for (size_t i = 0; i < order.size(); i++) {
    for (const LvResEntry *e : hits)
      if (e->lang == order[i]) return e;
    // With a language given, index 1 is its neutral form, so this runs before the general
    // fallbacks: a request for 0x0407 accepts 0x0807, since both have primary language 7.
    if (i == 1)  // the same language in another region
      for (const LvResEntry *e : hits)
        if (PRIMARYLANGID(e->lang) == PRIMARYLANGID(lang)) return e;
  }
  return hits.front();
}

const LvResEntry *Checked(HRSRC r) {
  auto *e = (const LvResEntry *)r;
  std::lock_guard<std::mutex> g(g_resLock);
  if (!e || !IsRegisteredEntry(e)) return nullptr;
  return e;
}

// Appends one UTF-16 code point as UTF-8 when the whole sequence fits.
bool PutUtf8(char32_t c, std::string &out, size_t limit) {
  char b[4];
  size_t n;
  if (c < 0x80) {
    b[0] = (char)c;
    n = 1;
  } else if (c < 0x800) {
    // For example, U+00E9 gives 0xC3 0xA9.
    b[0] = (char)(0xC0 | (c >> 6));
    b[1] = (char)(0x80 | (c & 0x3F));
    n = 2;
  } else if (c < 0x10000) {
    b[0] = (char)(0xE0 | (c >> 12));
    b[1] = (char)(0x80 | ((c >> 6) & 0x3F));
    b[2] = (char)(0x80 | (c & 0x3F));
    n = 3;
  } else {
    b[0] = (char)(0xF0 | (c >> 18));
    b[1] = (char)(0x80 | ((c >> 12) & 0x3F));
    b[2] = (char)(0x80 | ((c >> 6) & 0x3F));
    b[3] = (char)(0x80 | (c & 0x3F));
    n = 4;
  }
  // Checked before appending, so out never ends in a partial sequence.
  if (out.size() + n > limit) return false;
  out.append(b, n);
  return true;
}

// Hands each collected name, then each number, once and in order to `call`; FALSE as soon as
// `call` stops the enumeration.
template <class Call>
BOOL EnumSorted(std::vector<std::string> &names, std::vector<WORD> &ids, Call call) {
  // std::unique removes only adjacent duplicates, hence the sort. Duplicates are normal here, as
  // one type has many names and one name may exist in several languages.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // The callback gets a writable pointer into the collected copy, not into the module's table; it
  // is valid only during the enumeration.
  for (std::string &n : names)
    if (!call(n.data())) return FALSE;
  for (WORD id : ids)
    if (!call(MAKEINTRESOURCE(id))) return FALSE;
  return TRUE;
}

}  // namespace

void lvk::AddResourceTable(const void *key, const LvResTable *table) {
  std::lock_guard<std::mutex> g(g_resLock);
  g_tables[key].push_back(table);
}

void lvk::RemoveResourceTable(const LvResTable *table) { LvUnregisterResources(table); }

extern "C" {

// A table of another version is ignored without an error, since its layout could not be relied on.
// The lock is left to AddResourceTable.
void LvRegisterResources(const LvResTable *table) {
  if (!table || table->version != LV_RES_TABLE_VERSION) return;
  link_map *lm = lvk::LinkMapOf(table);
  if (!lm) return;
  lvk::AddResourceTable(lm, table);
}

// Searches under every key, so the caller needs only the table's address. An unknown table is a
// no-op.
void LvUnregisterResources(const LvResTable *table) {
  std::lock_guard<std::mutex> g(g_resLock);
  for (auto it = g_tables.begin(); it != g_tables.end(); ++it) {
    auto &v = it->second;
    auto pos = std::find(v.begin(), v.end(), table);
    if (pos == v.end()) continue;
    v.erase(pos);
    // Erasing invalidates the iterator, so the return that follows must stay ahead of the loop's
    // increment.
    if (v.empty()) g_tables.erase(it);
    return;
  }
}

// Looks only in the table that contains beside and takes the first match whatever its language.
// Failure gives null without setting the last error.
HRSRC LvFindResourceBeside(HRSRC beside, LPCSTR type, LPCSTR name) {
  if (!beside || !type || !name) return nullptr;
  auto *b = (const LvResEntry *)beside;
  Key tk = KeyOf(type), nk = KeyOf(name);
  std::lock_guard<std::mutex> g(g_resLock);
  for (auto &kv : g_tables)
    for (const LvResTable *t : kv.second) {
      // The owning table is recognised by its address range.
      if (b < t->entries || b >= t->entries + t->count) continue;
      for (DWORD i = 0; i < t->count; i++) {
        const LvResEntry &e = t->entries[i];
        if (Matches(tk, e.typeName, e.typeId) && Matches(nk, e.name, e.nameId)) return (HRSRC)&e;
      }
      return nullptr;
    }
  return nullptr;
}

// Name and type come in the opposite order to FindResourceExA and Find.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) { return (HRSRC)Find(module, type, name, -1); }

HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
  return (HRSRC)Find(module, type, name, language);
}

// Hands out the address of the data inside the table, with no copy made; the module argument plays
// no part.
HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  const LvResEntry *e = Checked(resource);
  if (!e) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return (HGLOBAL)e->data;
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
  const LvResEntry *e = Checked(resource);
  if (!e) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return e->size;
}

// LoadResource allocates nothing, so there is nothing to release; FALSE is the Win32 value for
// success here.
BOOL FreeResource(HGLOBAL) { return FALSE; }

// Returns the number of bytes written without the terminator; 0 stands for a missing string as
// well as an empty one.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  WORD wid = (WORD)id;
  // Strings are stored in blocks of sixteen, numbered from 1. Id 100 is in block 7 (100 >> 4 is 6,
  // plus 1) at index 4 (100 & 15).
  HRSRC r = FindResourceA(instance, MAKEINTRESOURCE((wid >> 4) + 1), RT_STRING);
  if (!r) return 0;
  const LvResEntry *e = Checked(r);
  if (!e) return 0;
  // Sixteen counted UTF-16 strings; a block that is too short counts as missing strings.
  auto *p = (const BYTE *)e->data;
  size_t words = e->size / 2, pos = 0;
  // Built from single bytes, low byte first, so neither the data's alignment nor the host's byte
  // order matters.
  auto word = [&](size_t i) { return (char16_t)(p[2 * i] | (p[2 * i + 1] << 8)); };
  for (unsigned k = 0; k < (wid & 15u); k++) {
    if (pos >= words) return 0;
    // Skips the length word and its characters: with lengths 0 and 3, pos goes from 0 to 1 to 5.
    pos += 1 + word(pos);
  }
  if (pos >= words) return 0;
  size_t len = word(pos);
  // Cuts a length that runs past the block: with 10 words, pos 6 and length 8, only 3 characters
  // remain.
  if (pos + 1 + len > words) len = words - pos - 1;
  std::string out;
  // Keeps one byte for the terminator.
  size_t limit = (size_t)size - 1;
  for (size_t i = 0; i < len; i++) {
    char32_t c = word(pos + 1 + i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < len) {
      char32_t lo = word(pos + 2 + i);
      if (lo >= 0xDC00 && lo < 0xE000) {
        // For example, 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra increment
        // skips the low half just used.
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        i++;
      } else {
        // Only the unpaired high half is replaced; the unit after it is handled on its own in the
        // next round.
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    // Stops at the first character that does not fit, so shortened text still ends on a whole one.
    if (!PutUtf8(c, out, limit)) break;
  }
  memcpy(buffer, out.data(), out.size());
  buffer[out.size()] = '\0';
  return (int)out.size();
}

BOOL EnumResourceTypesA(HMODULE module, ENUMRESTYPEPROCA proc, LONG_PTR param) {
  const void *lm = lvk::ResourceKeyOfModule(module);
  if (!lm || !proc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::vector<std::string> names;
  std::vector<WORD> ids;
  {
    // Held only while collecting. The callback runs after release, so it may call FindResourceA or
    // LoadResource, which take the same lock.
    std::lock_guard<std::mutex> g(g_resLock);
    ForEachEntry(lm, [&](const LvResEntry &e) {
      if (e.typeName) names.push_back(e.typeName);
      else ids.push_back(e.typeId);
      return true;
    });
  }
  if (names.empty() && ids.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  return EnumSorted(names, ids, [&](LPSTR n) { return proc(module, n, param); });
}

BOOL EnumResourceNamesA(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR param) {
  const void *lm = lvk::ResourceKeyOfModule(module);
  if (!lm || !proc || !type) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The type is converted once, before the lock, and then selects the entries whose names are
  // collected.
  Key tk = KeyOf(type);
  std::vector<std::string> names;
  std::vector<WORD> ids;
  {
    std::lock_guard<std::mutex> g(g_resLock);
    ForEachEntry(lm, [&](const LvResEntry &e) {
      if (!Matches(tk, e.typeName, e.typeId)) return true;
      if (e.name) names.push_back(e.name);
      else ids.push_back(e.nameId);
      return true;
    });
  }
  // Every matching entry adds a name or a number, so two empty lists mean that the module has no
  // such type.
  if (names.empty() && ids.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  return EnumSorted(names, ids, [&](LPSTR n) { return proc(module, type, n, param); });
}

}  // extern "C"
