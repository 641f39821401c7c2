// Settings ("INI" profile) files.
//
// A file is parsed into sections of entries and kept in a cache keyed by its path and
// stamped with its identity, size and modification time, so repeated reads of an
// unchanged file cost one stat. Every call runs under one process-wide lock. A write
// builds the whole new file beside the old one and renames it over the old one: a failed
// write leaves the old file as it was. A thread may gather its writes (LvBeginProfileBatch):
// they show to every read at once and reach the file in one write when the batch ends.
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "khandle.h"
#include "kpath.h"
#include "win/profilebatch.h"
#include "win/replacefile.h"

namespace {

struct Entry {
  std::string key;    // whole line for comments and lines without '='
  std::string value;  // stored trimmed, quotes kept
  bool hasValue = false;
  bool comment = false;
};

struct Section {
  std::string name;
  std::vector<Entry> entries;
};

struct Profile {
  std::vector<std::string> preamble;  // lines before the first section, kept as they are
  std::vector<Section> sections;
};

struct Stamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  bool operator==(const Stamp &o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
  }
};

struct Cached {
  Stamp stamp;
  Profile profile;
};

std::mutex g_lock;
std::unordered_map<std::string, Cached> g_cache;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) b++;
  while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r')) e--;
  return s.substr(b, e - b);
}

// Names in a call are compared without their surrounding blanks, as the file's are.
bool SameName(const std::string &a, const char *b) {
  while (IsBlank(*b)) b++;
  size_t n = strlen(b);
  while (n > 0 && IsBlank(b[n - 1])) n--;
  return a.size() == n && strncasecmp(a.c_str(), b, n) == 0;
}

Stamp StampFrom(const struct stat &st) {
  Stamp s;
  if (!S_ISREG(st.st_mode)) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

Stamp StampOf(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Stamp();
  return StampFrom(st);
}

Profile Parse(const std::string &text) {
  Profile p;
  Section *cur = nullptr;
  size_t pos = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;  // UTF-8 byte-order mark
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = Trim(text.substr(pos, nl - pos));
    pos = nl + 1;
    if (line.empty()) continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      p.sections.push_back({Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
      cur = &p.sections.back();
      continue;
    }
    if (!cur) {
      p.preamble.push_back(line);
      continue;
    }
    Entry e;
    if (line[0] == ';') {
      e.key = line;
      e.comment = true;
    } else if (size_t eq = line.find('='); eq != std::string::npos) {
      e.key = Trim(line.substr(0, eq));
      e.value = Trim(line.substr(eq + 1));
      e.hasValue = true;
    } else {
      e.key = line;
    }
    cur->entries.push_back(std::move(e));
  }
  return p;
}

std::string Serialize(const Profile &p) {
  std::string out;
  for (const std::string &l : p.preamble) out += l + "\r\n";
  bool first = p.preamble.empty();
  for (const Section &s : p.sections) {
    if (!first) out += "\r\n";
    first = false;
    out += "[" + s.name + "]\r\n";
    for (const Entry &e : s.entries) {
      out += e.key;
      if (e.hasValue) out += "=" + e.value;
      out += "\r\n";
    }
  }
  return out;
}

// The parsed file, from the cache when the file is unchanged (st is the file's stamp now).
// Caller holds g_lock.
const Profile &Load(const std::string &path, const Stamp &st) {
  auto it = g_cache.find(path);
  if (it != g_cache.end() && it->second.stamp == st) return it->second.profile;
  Cached c;
  c.stamp = st;
  if (st.exists) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      // straight into the text, the whole file in one read as a rule (a buffer on the stack
      // would take the deeper calls of a save onto pages the process never touched)
      std::string text;
      size_t want = st.size > 0 ? (size_t)st.size + 1 : 4096;
      for (;;) {
        const size_t have = text.size();
        text.resize(have + want);
        const ssize_t n = read(fd, &text[have], want);
        text.resize(have + (n > 0 ? (size_t)n : 0));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        want = 4096;
      }
      close(fd);
      c.profile = Parse(text);
    }
  }
  Cached &slot = g_cache[path];
  slot = std::move(c);
  return slot.profile;
}

const Profile &Load(const std::string &path) { return Load(path, StampOf(path)); }

bool MakeFolders(const std::string &folder) {
  std::string cur;
  size_t pos = 0;
  while (pos <= folder.size()) {
    size_t next = folder.find('/', pos);
    if (next == std::string::npos) next = folder.size();
    cur = folder.substr(0, next);
    if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
    pos = next + 1;
  }
  return true;
}

// Writes the profile as the file's new content. Caller holds g_lock.
bool Store(const std::string &path, const Profile &p) {
  std::string text = Serialize(p);
  // the new text goes to a file beside the old one, which it replaces only when whole (a
  // file reached through a symbolic link is replaced where the link points)
  LvReplaceFile out;
  if (!out.Begin(path.c_str())) return false;
  int fd = open(out.TempPath(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  int err = fd >= 0 ? 0 : errno;  // the system's reason, for the caller's message
  bool ok = fd >= 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      err = n < 0 ? errno : 0;
    } else {
      done += (size_t)n;
    }
  }
  if (fd >= 0 && close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    out.Abort();
    SetLastError(err ? lvk::ErrnoToError(err) : ERROR_WRITE_FAULT);
    return false;
  }
  if (!out.Commit()) return false;
  Cached &slot = g_cache[path];
  slot.stamp = StampOf(path);
  slot.profile = p;
  return true;
}

const Section *FindSection(const Profile &p, const char *name) {
  for (const Section &s : p.sections)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}

Section *FindSection(Profile &p, const char *name) {
  return const_cast<Section *>(FindSection(static_cast<const Profile &>(p), name));
}

Entry *FindKey(Section &s, const char *key) {
  for (Entry &e : s.entries)
    if (!e.comment && SameName(e.key, key)) return &e;
  return nullptr;
}

// A stored value as the caller sees it: one pair of surrounding quotes removed.
std::string Unquote(const std::string &v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

DWORD CopyText(const std::string &s, LPSTR buf, DWORD size) {
  size_t n = s.size() < size - 1 ? s.size() : size - 1;
  memcpy(buf, s.data(), n);
  buf[n] = '\0';
  return (DWORD)n;
}

// A list of texts each ended by a zero, and one more zero. A list that does not fit is
// cut, ends in two zeros and gives size - 2 (as does a list that only just fits).
DWORD CopyList(const std::vector<std::string> &items, LPSTR buf, DWORD size) {
  if (size == 1) {
    buf[0] = '\0';
    return 0;
  }
  size_t pos = 0;
  for (const std::string &it : items) {
    size_t need = it.size() + 1;
    if (pos + need >= size - 1) {
      size_t n = size - 2 - pos;
      memcpy(buf + pos, it.data(), n);
      buf[size - 2] = '\0';
      buf[size - 1] = '\0';
      return size - 2;
    }
    memcpy(buf + pos, it.c_str(), need);
    pos += need;
  }
  buf[pos] = '\0';
  return (DWORD)pos;
}

std::string UserProfilePath() {
  const char *xdg = getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/lumivex/win.ini";
  const char *home = getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.config/lumivex/win.ini";
  return lvk::ProgramFolder() + "win.ini";
}

// A file name as written, with separators made the host's; a bare name lies in the program's
// folder. fileName is not empty.
std::string WrittenPath(LPCSTR fileName) {
  if (!strchr(fileName, '/') && !strchr(fileName, '\\') && fileName[1] != ':')
    return lvk::NormalizeSeparators((lvk::ProgramFolder() + fileName).c_str());
  return lvk::NormalizeSeparators(fileName);
}

std::string ResolvePath(LPCSTR fileName) {
  if (!fileName || !fileName[0]) return UserProfilePath();
  return lvk::LvHostPath(WrittenPath(fileName).c_str());
}

// The file's path and its stamp for a read. A name that lies on disk as written costs one
// stat, which gives the stamp too; only a name that is not there walks its folders for one
// spelt in another case.
std::string ResolveForRead(LPCSTR fileName, Stamp *stamp) {
  if (fileName && fileName[0]) {
    const std::string written = WrittenPath(fileName);
    struct stat st;
    if (!written.empty() && stat(written.c_str(), &st) == 0) {
      *stamp = StampFrom(st);
      return written;
    }
  }
  std::string path = ResolvePath(fileName);
  *stamp = StampOf(path);
  return path;
}

bool IsUserProfile(const std::string &path) { return path == UserProfilePath(); }

// Other processes write the same files: a change reads, changes and writes the file under
// an exclusive lock on its folder, so no process's change is lost between another's read and
// write (the file itself is replaced by a rename, so it cannot carry the lock).
class FolderLock {
 public:
  explicit FolderLock(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd >= 0)
      while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderLock() {
    if (m_fd >= 0) close(m_fd);
  }
  FolderLock(const FolderLock &) = delete;
  FolderLock &operator=(const FolderLock &) = delete;

 private:
  int m_fd = -1;
};

using Change = std::function<bool(Profile &)>;

// The writes a thread gathers: how deep its batches nest, and each change with its file, in order.
thread_local int t_batchDepth = 0;
thread_local std::vector<std::pair<std::string, Change>> t_pending;

// Applies a change to the file's profile and writes it when anything changed. In a batch the
// changed profile only takes the cache's place (the file's stamp kept, so reads see it while
// the file is unchanged) and the change waits for the batch's end.
BOOL Modify(LPCSTR fileName, Change change) {
  std::string path = ResolvePath(fileName);
  std::lock_guard<std::mutex> g(g_lock);
  if (t_batchDepth > 0) {
    Profile p = Load(path);
    if (!change(p)) return TRUE;
    g_cache[path].profile = std::move(p);
    t_pending.emplace_back(path, std::move(change));
    return TRUE;
  }
  FolderLock folder(path);
  Profile p = Load(path);
  if (!change(p)) return TRUE;
  if (IsUserProfile(path)) MakeFolders(path.substr(0, path.rfind('/')));
  return Store(path, p) ? TRUE : FALSE;
}

// Writes the changes gathered for each file as one write: the changes are made again, in
// order, on the file as it is now, so what another process wrote meanwhile stays.
void FlushPending() {
  std::vector<std::pair<std::string, Change>> pending;
  pending.swap(t_pending);
  std::vector<std::string> paths;
  for (auto &c : pending)
    if (std::find(paths.begin(), paths.end(), c.first) == paths.end()) paths.push_back(c.first);
  std::lock_guard<std::mutex> g(g_lock);
  for (const std::string &path : paths) {
    FolderLock folder(path);
    g_cache.erase(path);
    Profile p = Load(path);
    bool changed = false;
    for (auto &c : pending)
      if (c.first == path) changed = c.second(p) || changed;
    if (!changed) continue;
    if (IsUserProfile(path)) MakeFolders(path.substr(0, path.rfind('/')));
    if (!Store(path, p)) g_cache.erase(path);  // reads see the file as it stayed
  }
}

}  // namespace

extern "C" {

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
  if (!buffer || size == 0) return 0;
  std::string def = defaultValue ? defaultValue : "";
  while (!def.empty() && def.back() == ' ') def.pop_back();
  Stamp stamp;
  std::string path = ResolveForRead(fileName, &stamp);
  std::lock_guard<std::mutex> g(g_lock);
  const Profile &p = Load(path, stamp);
  if (!section) {
    std::vector<std::string> names;
    for (const Section &s : p.sections)
      if (!s.name.empty()) names.push_back(s.name);
    return CopyList(names, buffer, size);
  }
  const Section *s = FindSection(p, section);
  if (!key) {
    std::vector<std::string> keys;
    if (s)
      for (const Entry &e : s->entries)
        if (e.hasValue && !e.key.empty()) keys.push_back(e.key);
    if (keys.empty()) return CopyText(def, buffer, size);
    return CopyList(keys, buffer, size);
  }
  if (s) {
    for (const Entry &e : s->entries)
      if (!e.comment && SameName(e.key, key)) {
        if (e.hasValue) return CopyText(Unquote(e.value), buffer, size);
        break;
      }
  }
  return CopyText(def, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  char buf[32];
  if (GetPrivateProfileStringA(section, key, "", buf, sizeof buf, fileName) == 0) return (UINT)defaultValue;
  const char *p = buf;
  while (*p && (unsigned char)*p <= ' ') p++;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  unsigned base = 10;
  bool digits = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) base = 16;
  else if (p[0] == '0' && (p[1] == 'o' || p[1] == 'O')) base = 8;
  else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) base = 2;
  if (base != 10) {
    p += 2;
    digits = true;  // the leading zero
  }
  UINT v = 0;
  for (;; p++) {
    unsigned d;
    if (*p >= '0' && *p <= '9') d = (unsigned)(*p - '0');
    else if (*p >= 'a' && *p <= 'f') d = (unsigned)(*p - 'a' + 10);
    else if (*p >= 'A' && *p <= 'F') d = (unsigned)(*p - 'A' + 10);
    else break;
    if (d >= base) break;
    v = v * base + d;  // wraps as on Windows
    digits = true;
  }
  if (!digits) return (UINT)defaultValue;
  return neg ? 0u - v : v;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section) return FALSE;
  // the texts are copied: a change made again at a batch's end outlives the call
  const std::string sectionText = section, keyText = key ? key : "", valueText = value ? value : "";
  const bool hasKey = key != nullptr, hasValue = value != nullptr;
  return Modify(fileName, [sectionText, keyText, valueText, hasKey, hasValue](Profile &p) {
    const char *section = sectionText.c_str(), *key = hasKey ? keyText.c_str() : nullptr;
    const char *value = hasValue ? valueText.c_str() : nullptr;
    if (!key) {
      for (size_t i = 0; i < p.sections.size(); i++)
        if (SameName(p.sections[i].name, section)) {
          p.sections.erase(p.sections.begin() + (long)i);
          return true;
        }
      return false;
    }
    Section *s = FindSection(p, section);
    if (!value) {
      if (!s) return false;
      for (size_t i = 0; i < s->entries.size(); i++)
        if (!s->entries[i].comment && SameName(s->entries[i].key, key)) {
          s->entries.erase(s->entries.begin() + (long)i);
          return true;
        }
      return false;
    }
    std::string v = Trim(value);
    if (!s) {
      p.sections.push_back({Trim(section), {}});
      s = &p.sections.back();
    }
    if (Entry *e = FindKey(*s, key)) {
      if (e->hasValue && e->value == v) return false;
      e->value = v;
      e->hasValue = true;
      return true;
    }
    Entry e;
    e.key = Trim(key);
    e.value = v;
    e.hasValue = true;
    s->entries.push_back(std::move(e));
    return true;
  });
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName) {
  if (!buffer || size == 0) return 0;
  if (!section) {
    buffer[0] = '\0';
    return 0;
  }
  Stamp stamp;
  std::string path = ResolveForRead(fileName, &stamp);
  std::lock_guard<std::mutex> g(g_lock);
  const Profile &p = Load(path, stamp);
  std::vector<std::string> items;
  if (const Section *s = FindSection(p, section))
    for (const Entry &e : s->entries) {
      if (e.comment || e.key.empty()) continue;
      items.push_back(e.hasValue ? e.key + "=" + Unquote(e.value) : e.key);
    }
  if (items.empty() && size > 1) buffer[1] = '\0';
  return CopyList(items, buffer, size);
}

BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR entries, LPCSTR fileName) {
  if (!section) return FALSE;
  const std::string sectionText = section;
  std::string entryList;  // the entries with their ending zeros, copied for a batch's end
  if (entries) {
    const char *q = entries;
    while (*q) q += strlen(q) + 1;
    entryList.assign(entries, size_t(q - entries) + 1);
  }
  const bool hasEntries = entries != nullptr;
  return Modify(fileName, [sectionText, entryList, hasEntries](Profile &p) {
    const char *section = sectionText.c_str(), *entries = hasEntries ? entryList.c_str() : nullptr;
    Section *s = FindSection(p, section);
    if (!entries) {
      if (!s) return false;
      p.sections.erase(p.sections.begin() + (s - p.sections.data()));
      return true;
    }
    if (!s) {
      p.sections.push_back({Trim(section), {}});
      s = &p.sections.back();
    }
    // Comments of the old section stay; its entries are replaced.
    std::vector<Entry> kept;
    for (Entry &e : s->entries)
      if (e.comment) kept.push_back(std::move(e));
    s->entries = std::move(kept);
    for (const char *q = entries; *q; q += strlen(q) + 1) {
      const char *eq = strchr(q, '=');
      if (!eq) continue;
      Entry e;
      e.key = Trim(std::string(q, (size_t)(eq - q)));
      e.value = Trim(eq + 1);
      e.hasValue = true;
      s->entries.push_back(std::move(e));
    }
    return true;
  });
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName) {
  if (!buffer || size == 0) return 0;
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, size, fileName);
}

void LvBeginProfileBatch(void) { t_batchDepth++; }

void LvEndProfileBatch(void) {
  if (t_batchDepth <= 0 || --t_batchDepth > 0) return;
  FlushPending();
}

static std::atomic<LvDefaultDeviceProvider> g_deviceProvider{nullptr};

void LvSetDefaultDeviceProvider(LvDefaultDeviceProvider provider) { g_deviceProvider = provider; }

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size) {
  LvDefaultDeviceProvider provider = g_deviceProvider;
  if (provider && buffer && size > 0 && section && key && strcasecmp(section, "windows") == 0 &&
      strcasecmp(key, "device") == 0) {
    char answer[512] = "";
    DWORD n = provider(answer, sizeof answer);
    if (n > 0 && n < sizeof answer) {
      answer[n] = 0;
      DWORD len = std::min<DWORD>(n, size - 1);
      std::memcpy(buffer, answer, len);
      buffer[len] = 0;
      return len;
    }
  }
  return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, nullptr);
}

UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue) {
  return GetPrivateProfileIntA(section, key, defaultValue, nullptr);
}

BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value) {
  return WritePrivateProfileStringA(section, key, value, nullptr);
}

DWORD GetProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size) {
  return GetPrivateProfileSectionA(section, buffer, size, nullptr);
}

BOOL WriteProfileSectionA(LPCSTR section, LPCSTR entries) {
  return WritePrivateProfileSectionA(section, entries, nullptr);
}

}  // extern "C"
