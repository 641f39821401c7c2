// File types the desktop opens with the program, by the freedesktop conventions: the MIME
// package naming *.lvd and *.lvw, the program's .desktop entry (Exec with the quoted program
// path and %F), and the defaults of mimeapps.list, where releasing removes only the entries
// that name the program's .desktop file and every other entry is kept as it was.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace filetypes {

// The program's desktop file name.
inline constexpr const char *kDesktopFile = "lumivex.desktop";

// An Exec argument as the Desktop Entry rules ask: "%" doubled; an argument with a reserved
// character (space, tab, newline, quotes, backslash, > < ~ | & ; $ * ? # ( ) `) or an empty one
// in double quotes, with '"', '`', '$' and '\' escaped by a backslash; any other bare.
std::string QuoteExecArgument(const std::string &arg);
// The .desktop entry text.
std::string DesktopEntry(const std::string &programPath, const std::vector<std::string> &mimeTypes);
// The shared-mime-info package of the program's own types.
std::string MimePackage();
// mimeapps.list text after making the program the default of the types (set) or releasing it
// from them (release: an entry naming another program is kept).
std::string SetDefaults(const std::string &mimeapps, const std::vector<std::string> &types, bool set);

}  // namespace filetypes

namespace filetypes {

// The extensions the program reads, upper case without dot, in order: "LVD", "PSD", then
// every pattern of the import library, each once; at most 520 characters of NUL-separated text (further
// extensions are left out).
std::vector<std::string> ExtensionList();
// The MIME type the desktop knows an extension by; empty for one it does not know.
std::string MimeTypeOf(const std::string &extension);

// The freedesktop folders: $XDG_DATA_HOME (else ~/.local/share) and $XDG_CONFIG_HOME (else
// ~/.config); empty when neither they nor HOME are absolute.
std::string DataHome();
std::string ConfigHome();

// The program's MIME package and .desktop entry written to the user's data folder (the MIME
// database then brought up to date by update-mime-database when it is installed).
bool InstallDesktopFiles(const std::string &programPath);
// Whether mimeapps.list names the program's .desktop as the default of the extension's type.
bool IsExtensionAssociated(const std::string &extension);
// Flag 1: the program becomes the default of the extension's type; 0: releases it, only when
// the default names the program and no other extension of that type (BMP and DIB share
// image/bmp) is checked in the stored choices and still read. False for an empty or unknown
// extension or a failed write.
bool SetFileAssociation(const std::string &programPath, const std::string &extension, int flag);

// The stored choices: section "Opened files" of the settings file, key = extension, "0"/"1".
struct Choice {
  std::string extension;
  bool checked = false;
};
std::vector<Choice> ReadOpenedFiles();
void WriteOpenedFiles(const std::vector<Choice> &choices);
// At start: the stored choices applied again; a stored extension the program no longer reads
// is released (when it is the program's) and dropped.
void SyncFileAssociations(const std::string &programPath);

// The program's own path (the .desktop entry's Exec).
std::string ProgramPath();
// The dialog "Open with Lumivex" (template 104) over the extension list: an extension found in
// the locked text is shown checked and grey; the others are checked when the stored choices
// hold them and the desktop's default of their type is the program. OK stores the unlocked
// entries in "Opened files" and associates the checked ones, releasing the others; Cancel
// changes nothing. The second text is not used. False when the dialog cannot be made.
bool RunFileTypesDialog(HWND owner, const char *locked, const char *unused);

}  // namespace filetypes
