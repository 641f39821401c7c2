// File types the desktop opens with the program, by the freedesktop conventions: the MIME
// package naming *.lvd and *.lvw, the program's .desktop entry (Exec with the quoted program
// path and %F), and the defaults of mimeapps.list, where releasing removes only the entries
// that name the program's .desktop file and every other entry is kept as it was.
#pragma once

#include <string>
#include <vector>

namespace filetypes {

// The program's desktop file name.
inline constexpr const char *kDesktopFile = "lumivex.desktop";

// An Exec argument quoted as the Desktop Entry rules ask: in double quotes, with '"', '`', '$'
// and '\' escaped by a backslash.
std::string QuoteExecArgument(const std::string &arg);
// The .desktop entry text.
std::string DesktopEntry(const std::string &programPath, const std::vector<std::string> &mimeTypes);
// The shared-mime-info package of the program's own types.
std::string MimePackage();
// mimeapps.list text after making the program the default of the types (set) or releasing it
// from them (release: an entry naming another program is kept).
std::string SetDefaults(const std::string &mimeapps, const std::vector<std::string> &types, bool set);

}  // namespace filetypes
