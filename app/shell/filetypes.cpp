// File types by the freedesktop conventions (filetypes.h).
#include "filetypes.h"

#include <sstream>

namespace filetypes {

std::string QuoteExecArgument(const std::string &arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  // the key's value is a string: a backslash itself is written as two
  std::string escaped;
  for (char c : out) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string DesktopEntry(const std::string &programPath, const std::vector<std::string> &mimeTypes) {
  std::string types;
  for (const std::string &t : mimeTypes) types += t + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Lumivex 5.0 PRO\n"
         "Comment=Lumivex 5.0 PRO Image\n"
         "Exec=" + QuoteExecArgument(programPath) + " %F\n"
         "Terminal=false\n"
         "Categories=Graphics;2DGraphics;RasterGraphics;\n"
         "MimeType=" + types + "\n";
}

std::string MimePackage() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"application/x-lumivex-document\">\n"
         "    <comment>Lumivex 5.0 PRO Image</comment>\n"
         "    <glob pattern=\"*.lvd\"/>\n"
         "  </mime-type>\n"
         "  <mime-type type=\"application/x-lumivex-workspace\">\n"
         "    <comment>Lumivex 5.0 PRO Workspace</comment>\n"
         "    <glob pattern=\"*.lvw\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

std::string SetDefaults(const std::string &mimeapps, const std::vector<std::string> &types, bool set) {
  auto wanted = [&](const std::string &key) {
    for (const std::string &t : types)
      if (t == key) return true;
    return false;
  };
  std::istringstream in(mimeapps);
  std::vector<std::string> before, defaults, after;
  std::string line, section;
  bool seenDefaults = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      section = line;
      if (section == "[Default Applications]") {
        seenDefaults = true;
        continue;
      }
    }
    if (section == "[Default Applications]") {
      size_t eq = line.find('=');
      if (eq != std::string::npos && wanted(line.substr(0, eq))) {
        const std::string value = line.substr(eq + 1);
        // our own entry goes (set writes it again); another program's stays unless we set ours
        if (value == kDesktopFile || value == std::string(kDesktopFile) + ";") continue;
        if (set) continue;
      }
      defaults.push_back(line);
    } else {
      (seenDefaults ? after : before).push_back(line);
    }
  }
  if (set)
    for (const std::string &t : types) defaults.push_back(t + "=" + kDesktopFile);
  std::string out;
  for (const std::string &l : before) out += l + "\n";
  if (!defaults.empty() || seenDefaults) {
    out += "[Default Applications]\n";
    for (const std::string &l : defaults) out += l + "\n";
  }
  for (const std::string &l : after) out += l + "\n";
  return out;
}

}  // namespace filetypes
