// The files of a dropped list (text/uri-list) as local paths. No X calls here.
#include "x11_internal.h"

namespace lvx {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<std::string> dndLocalPaths(const std::string &list, const std::string &host) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;  // a comment
    if (line.compare(0, 5, "file:") != 0 || line.find('\0') != std::string::npos) continue;
    std::string rest = line.substr(5);
    if (rest.compare(0, 2, "//") == 0) {  // file://host/path: the host ours, or none
      size_t slash = rest.find('/', 2);
      if (slash == std::string::npos) continue;
      std::string h = rest.substr(2, slash - 2);
      if (!h.empty() && h != "localhost" && h != host) continue;
      rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') continue;
    std::string path;
    bool ok = true;
    for (size_t i = 0; i < rest.size() && ok; i++) {
      if (rest[i] != '%') {
        path.push_back(rest[i]);
        continue;
      }
      const int hi = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1, lo = hi >= 0 ? hexValue(rest[i + 2]) : -1;
      ok = lo >= 0 && (hi || lo);  // a broken escape, or a NUL: no path
      path.push_back(char(hi * 16 + lo));
      i += 2;
    }
    if (ok) out.push_back(path);
  }
  return out;
}

}  // namespace lvx
