#include "kpath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace lvk {

std::string NormalizeSeparators(const char *path) {
  std::string s = path ? path : "";
  std::replace(s.begin(), s.end(), '\\', '/');
  if (s.size() >= 3 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':' &&
      s[2] == '/')
    s.erase(0, 2);
  return s;
}

static bool Exists(const std::string &p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// Case-insensitive match of name in folder dir; empty when none.
static std::string FindFolded(const std::string &dir, const std::string &name) {
  DIR *d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::vector<std::string> hits;
  while (dirent *e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) hits.emplace_back(e->d_name);
  }
  closedir(d);
  if (hits.empty()) return {};
  std::sort(hits.begin(), hits.end());
  return hits.front();
}

std::string LvHostPath(const char *path) {
  std::string s = NormalizeSeparators(path);
  if (s.empty() || Exists(s)) return s;
  // Most often the folder is there as written and only the last name is missing or spelt
  // otherwise: then only that name is looked for (every folder on the way exists as written,
  // which the walk below would keep).
  const size_t last = s.rfind('/');
  if (last != std::string::npos && last > 0 && last + 1 < s.size()) {
    const std::string folder = s.substr(0, last), name = s.substr(last + 1);
    if (name != "." && name != ".." && Exists(folder)) {
      std::string folded = FindFolded(folder, name);
      return folded.empty() ? s : folder + '/' + folded;
    }
  }
  // Walk the components, folding case where the written name is missing.
  std::string out;
  size_t pos = 0;
  if (s[0] == '/') {
    out.assign(1, '/');  // (a plain string assignment trips a false -Wrestrict warning)
    pos = 1;
  }
  bool lost = false;  // once a folder is missing, the rest is kept as written
  while (pos <= s.size()) {
    size_t next = s.find('/', pos);
    if (next == std::string::npos) next = s.size();
    std::string comp = s.substr(pos, next - pos);
    if (!comp.empty()) {
      std::string candidate = out + comp;
      if (!lost && comp != "." && comp != ".." && !Exists(candidate)) {
        std::string folded = FindFolded(out.empty() ? "." : out, comp);
        if (!folded.empty())
          candidate = out + folded;
        else
          lost = true;
      }
      out = candidate;
      if (next < s.size()) out += '/';
    }
    pos = next + 1;
  }
  return out;
}

const std::string &ProgramFolder() {
  static const std::string folder = [] {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string("./");
    std::string p(buf, (size_t)n);
    return p.substr(0, p.rfind('/') + 1);
  }();
  return folder;
}

}  // namespace lvk
