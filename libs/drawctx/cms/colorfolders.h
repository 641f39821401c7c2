// The freedesktop colour folders the two colour-management modules look in, in order: the
// user's colour directory ($XDG_DATA_HOME/icc, by default ~/.local/share/icc), then
// ~/.color/icc, /usr/share/color/icc, /usr/local/share/color/icc, /var/lib/colord/icc and
// /var/lib/color/icc. A bare profile name is the first file of that name in them.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace lvcms {

inline std::string HomeFolder() {
  const char *h = std::getenv("HOME");
  return h ? h : "";
}

inline std::string ColorDirectory() {
  const char *x = std::getenv("XDG_DATA_HOME");
  if (x && *x) return std::string(x) + "/icc";
  return HomeFolder() + "/.local/share/icc";
}

// The folders after the colour directory.
inline std::vector<std::string> OtherColorFolders() {
  return {HomeFolder() + "/.color/icc", "/usr/share/color/icc", "/usr/local/share/color/icc", "/var/lib/colord/icc",
          "/var/lib/color/icc"};
}

}  // namespace lvcms
