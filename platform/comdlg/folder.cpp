// Folder listings and paths of the file dialogs and the folder browser.
#include "comdlg_internal.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <strings.h>

#include <win/lvutf8.h>

namespace cdlg {

bool ValidUtf8(const std::string &s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string ShownName(const std::string &s) { return LvUtf8WithLatin1(s); }

namespace {
int Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
bool NameLess(const std::string &a, const std::string &b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = Fold(static_cast<unsigned char>(a[i])), y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// The collation of the user's language (LC_ALL, LC_COLLATE or LANG), or null for the C and
// POSIX ones, whose code-point order would put "ä" after "z" and "B" before "a".
locale_t UserCollation() {
  locale_t loc = newlocale(LC_COLLATE_MASK, "", static_cast<locale_t>(nullptr));
  if (!loc) return nullptr;
  const char *name = getenv("LC_ALL");
  if (!name || !*name) name = getenv("LC_COLLATE");
  if (!name || !*name) name = getenv("LANG");
  std::string n = name ? name : "";
  n = n.substr(0, n.find('.'));
  if (n.empty() || n == "C" || n == "POSIX") {
    freelocale(loc);
    return nullptr;
  }
  return loc;
}

std::string CollationKey(const std::string &shown, locale_t loc) {
  std::string key(shown.size() * 4 + 16, '\0');
  size_t n = strxfrm_l(key.data(), shown.c_str(), key.size(), loc);
  if (n >= key.size()) {
    key.assign(n + 1, '\0');
    n = strxfrm_l(key.data(), shown.c_str(), key.size(), loc);
  }
  key.resize(n);
  return key;
}
}  // namespace

void SortEntries(std::vector<Entry> &entries) {
  locale_t loc = UserCollation();
  if (!loc) {
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
      if (a.folder != b.folder) return a.folder;
      return NameLess(a.name, b.name);
    });
    return;
  }
  // each name's key once, from the name as the list shows it; equal keys by the old order
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) keys.emplace_back(CollationKey(ShownName(entries[i].name), loc), i);
  freelocale(loc);
  std::sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
    const Entry &x = entries[a.second], &y = entries[b.second];
    if (x.folder != y.folder) return x.folder;
    if (a.first != b.first) return a.first < b.first;
    return NameLess(x.name, y.name);
  });
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  for (auto &k : keys) sorted.push_back(std::move(entries[k.second]));
  entries.swap(sorted);
}

bool ListFolder(const std::string &folder, bool foldersOnly, bool hidden, std::vector<Entry> &out) {
  out.clear();
  DIR *d = opendir(folder.empty() ? "/" : folder.c_str());
  if (!d) return false;
  int fd = dirfd(d);
  while (dirent *e = readdir(d)) {
    const char *n = e->d_name;
    if (!std::strcmp(n, ".") || !std::strcmp(n, "..")) continue;
    if (!hidden && n[0] == '.') continue;
    std::string name(n);
    bool isFolder;
    if (e->d_type == DT_DIR) {
      isFolder = true;
    } else if (e->d_type == DT_REG) {
      isFolder = false;
    } else {
      // links and unknown kinds are looked at through the link; a loop or a vanished
      // entry fails and is left out
      struct stat st;
      if (fstatat(fd, n, &st, 0) != 0) continue;
      isFolder = S_ISDIR(st.st_mode);
      if (!isFolder && !S_ISREG(st.st_mode)) continue;
    }
    if (foldersOnly && !isFolder) continue;
    out.push_back(Entry{std::move(name), isFolder});
  }
  closedir(d);
  SortEntries(out);
  return true;
}

std::string Join(const std::string &folder, const std::string &name) {
  if (folder.empty() || folder == "/") return "/" + name;
  return folder + "/" + name;
}

std::string Parent(const std::string &path) {
  size_t s = path.find_last_of('/');
  if (s == std::string::npos || s == 0) return "/";
  return path.substr(0, s);
}

std::string Normalize(const std::string &path) {
  std::string p = path;
  for (char &c : p)
    if (c == '\\') c = '/';
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) p.erase(0, 2);
  std::string full;
  if (!p.empty()) {
    // the kernel layer's full path: relative to the current folder, components found
    // without regard to case
    DWORD n = GetFullPathNameA(p.c_str(), 0, nullptr, nullptr);
    if (n > 0) {
      std::string buf(n + 1, '\0');
      DWORD got = GetFullPathNameA(p.c_str(), n + 1, buf.data(), nullptr);
      if (got > 0 && got <= n) {
        buf.resize(got);
        full = buf;
      }
    }
  }
  if (full.empty()) full = p;
  for (char &c : full)
    if (c == '\\') c = '/';
  // "." and ".." components and doubled separators go
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string c = full.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  // a component that does not exist as written is found without regard to case, else as the
  // lists show a name that is no UTF-8 (its bytes taken as Latin-1): the name typed as it is
  // shown reaches the entry's own bytes
  std::string out;
  for (auto &c : parts) {
    std::string next = out + "/" + c;
    struct stat st;
    if (lstat(next.c_str(), &st) != 0) {
      if (DIR *d = opendir(out.empty() ? "/" : out.c_str())) {
        std::string shown;
        bool found = false;
        while (dirent *e = readdir(d)) {
          if (strcasecmp(e->d_name, c.c_str()) == 0) {
            next = out + "/" + e->d_name;
            found = true;
            break;
          }
          if (shown.empty() && !ValidUtf8(e->d_name) && strcasecmp(ShownName(e->d_name).c_str(), c.c_str()) == 0)
            shown = e->d_name;
        }
        if (!found && !shown.empty()) next = out + "/" + shown;
        closedir(d);
      }
    }
    out = next;
  }
  if (out.empty()) out.push_back('/');
  return out;
}

bool IsFolder(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace cdlg
