// File types by the freedesktop conventions (filetypes.h).
#include "filetypes.h"

#include <cstring>
#include <sstream>

namespace filetypes {

std::string QuoteExecArgument(const std::string &arg) {
  // a field code's "%" is doubled in any case; an argument holding a reserved character (or
  // none at all) is quoted whole, others stay bare (as desktop tools that do not unquote
  // read them)
  static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument has to be written as "" or it would vanish from the command line.
  bool quote = arg.empty();
  std::string bare;
  for (char c : arg) {
    if (c == '%') bare += '%';
    bare += c;
    quote = quote || std::strchr(kReserved, c) != nullptr;
  }
  // The undoubled-quote form ends here: "/opt/50%" has no reserved character and comes back as
  // "/opt/50%%".
  if (!quote) return bare;
  std::string out = "\"";
  for (char c : bare) {
    // Inside double quotes these four keep a special meaning and need a backslash. The pass below
    // doubles that backslash again: a$b becomes "a\$b" and finally "a\\$b".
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

// The " %F" is added after quoting, so its percent sign is not doubled and stays a field code for
// the files to open. Each type is followed by ";", the last one too.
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

// The two type names here must stay equal to those MimeTypeOf gives for "lvd" and "lvw", or the
// defaults would name types these patterns do not define.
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

// Rewrites the defaults for the given types and keeps the other lines in their order. The text is
// split into the lines before the defaults section, those in it and those after it. Setting
// image/png turns "image/png=viewer.desktop" into a line with kDesktopFile at the section's end;
// releasing it leaves the viewer's line alone.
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
        // The heading is not stored, because it is written once when the parts are joined; a
        // second section of the same name is thereby merged into the first.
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
  // A section that existed keeps its heading even when its last line went. A file that had none
  // gets one only when there is an entry to hold.
  if (!defaults.empty() || seenDefaults) {
    out += "[Default Applications]\n";
    for (const std::string &l : defaults) out += l + "\n";
  }
  for (const std::string &l : after) out += l + "\n";
  return out;
}

}  // namespace filetypes

// ---- the files on disk -------------------------------------------------------------------

#include <imgio.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/afxwin.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include "filedlgs.h"

extern char **environ;

namespace filetypes {

namespace {

std::string FtUpper(std::string s) {
  for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string FtLower(std::string s) {
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string XdgFolder(const char *variable, const char *fallback) {
  const char *v = std::getenv(variable);
  // A relative path is ignored as if the variable were not set. When HOME gives no absolute path
  // either, the result is empty and callers must not build a path from it.
  if (v && v[0] == '/') return v;
  const char *home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + fallback;
  return {};
}

// Creates each level in turn: "/a/b" makes "/a", then "/a/b" once no further slash is found.
// Results are not looked at, since an existing folder fails as well; a folder that is really
// absent shows when the file is written.
void MakeFolders(const std::string &dir) {
  for (size_t at = 1; at != std::string::npos && at <= dir.size();) {
    at = dir.find('/', at + 1);
    mkdir(dir.substr(0, at).c_str(), 0700);
  }
}

// The text goes to a neighbouring ".new" file that is then renamed over the target, so the old
// file stays in place until the rename. Being in the same folder keeps the rename within one file
// system.
bool WriteWhole(const std::string &path, const std::string &text) {
  const std::string tmp = path + ".new";
  {
    // The inner block closes the stream, and so flushes it, before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(text.data(), std::streamsize(text.size()))) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// A file that cannot be opened reads as empty text, so a first association starts from an empty
// mimeapps.list.
std::string ReadWhole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string MimeAppsPath() {
  const std::string c = ConfigHome();
  return c.empty() ? c : c + "/mimeapps.list";
}

}  // namespace

// Lists the readable extensions in upper case: the two layered formats first, then the import
// library's in its order. SyncFileAssociations and FtTypeKeptByOther compare against these, so
// they raise their own text to upper case first.
std::vector<std::string> ExtensionList() {
  std::vector<std::string> out{"LVD", "PSD"};
  // Counts each extension with one separator, so "LVD" and "PSD" start it at 8.
  size_t used = 4 + 4;
  for (const filedlgs::FilterEntry &e : filedlgs::ParseFilter(filedlgs::ImportFormatsList())) {
    size_t at = 0;
    while (at <= e.pattern.size()) {
      size_t end = e.pattern.find(';', at);
      std::string p = e.pattern.substr(at, end == std::string::npos ? std::string::npos : end - at);
      size_t dot = p.find('.');
      // A pattern without a dot, or with nothing after it, names no extension and is skipped.
      if (dot != std::string::npos && dot + 1 < p.size()) {
        std::string ext = FtUpper(p.substr(dot + 1));
        // an extension two formats read is listed once
        const bool listed = std::find(out.begin(), out.end(), ext) != out.end();
        // The first new extension that would pass 520 ends the whole list: at 517, a three-letter
        // one would make 521. At 516 it still fits.
        if (!listed && used + ext.size() + 1 > 520) return out;
        if (!listed) {
          out.push_back(ext);
          used += ext.size() + 1;
        }
      }
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  return out;
}

// Case does not matter. An extension outside the table gives an empty type, which the association
// functions refuse.
std::string MimeTypeOf(const std::string &extension) {
  static const std::pair<const char *, const char *> kTypes[] = {
      {"lvd", "application/x-lumivex-document"}, {"lvw", "application/x-lumivex-workspace"},
      {"psd", "image/vnd.adobe.photoshop"},      {"bmp", "image/bmp"},
      {"dib", "image/bmp"},                      {"png", "image/png"},
      {"jpg", "image/jpeg"},                     {"jpeg", "image/jpeg"},
      {"jpe", "image/jpeg"},                     {"jfif", "image/jpeg"},
      {"gif", "image/gif"},                      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},                    {"tga", "image/x-tga"},
      {"jp2", "image/jp2"},                      {"j2k", "image/x-jp2-codestream"},
      {"jpc", "image/x-jp2-codestream"},         {"j2c", "image/x-jp2-codestream"},
  };
  const std::string e = FtLower(extension);
  for (const auto &t : kTypes)
    if (e == t.first) return t.second;
  return {};
}

std::string DataHome() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }
std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

namespace {
// the types mimeapps.list gives the program as their default, in the file's order
std::vector<std::string> OwnTypes() {
  std::vector<std::string> out;
  const std::string path = MimeAppsPath();
  if (path.empty()) return out;
  std::istringstream in(ReadWhole(path));
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      section = line;
      continue;
    }
    size_t eq = line.find('=');
    if (section != "[Default Applications]" || eq == std::string::npos) continue;
    std::string v = line.substr(eq + 1);
    // Only the first program of a ";" list is the default; a line naming this program second does
    // not count.
    if (v.substr(0, v.find(';')) == kDesktopFile) out.push_back(line.substr(0, eq));
  }
  return out;
}
}  // namespace

bool InstallDesktopFiles(const std::string &programPath) {
  const std::string data = DataHome();
  if (data.empty()) return false;
  // the entry lists the checked types: those whose default is the program
  const std::vector<std::string> types = OwnTypes();
  MakeFolders(data + "/applications");
  MakeFolders(data + "/mime/packages");
  if (!WriteWhole(data + "/applications/" + kDesktopFile, DesktopEntry(programPath, types)) ||
      !WriteWhole(data + "/mime/packages/lumivex.xml", MimePackage()))
    return false;
  // the MIME database of the user's folder, when the tool is there (no shell in between)
  const std::string mime = data + "/mime";
  for (const char *tool : {"/usr/bin/update-mime-database", "/bin/update-mime-database"}) {
    // The first tool that can be executed is the only one tried; the loop ends after it even when
    // starting it fails.
    if (access(tool, X_OK) != 0) continue;
    char *argv[] = {const_cast<char *>(tool), const_cast<char *>(mime.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, tool, nullptr, nullptr, argv, environ) == 0) {
      int status = 0;
      // Waits so that the child is reaped and the database is done before returning. Its exit
      // status has no influence on the result, which depends on the two written files.
      waitpid(pid, &status, 0);
    }
    break;
  }
  return true;
}

// The first line for the type in the defaults section decides, and of its value only the program
// before the first ";". Unknown types and an absent configuration folder give false.
bool IsExtensionAssociated(const std::string &extension) {
  const std::string type = MimeTypeOf(extension), path = MimeAppsPath();
  if (type.empty() || path.empty()) return false;
  std::istringstream in(ReadWhole(path));
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      section = line;
      continue;
    }
    if (section != "[Default Applications]") continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos || line.substr(0, eq) != type) continue;
    std::string v = line.substr(eq + 1);
    size_t semi = v.find(';');
    return (semi == std::string::npos ? v : v.substr(0, semi)) == kDesktopFile;
  }
  return false;
}

namespace {
// Whether another extension of the same MIME type (DIB beside BMP, JPEG beside JPG) is among the
// stored choices, checked and still read: the desktop's default names the type, not the
// extension, so releasing one extension must leave the type to the program then.
bool FtTypeKeptByOther(const std::string &extension, const std::string &type) {
  const std::string self = FtUpper(extension);
  std::vector<std::string> listed;
  for (const Choice &c : ReadOpenedFiles()) {
    const std::string other = FtUpper(c.extension);
    // Releasing "JPG" while "JPEG" is stored as checked gets past this test, as both are
    // image/jpeg; the extension itself is left out by comparing in upper case.
    if (!c.checked || other == self || MimeTypeOf(other) != type) continue;
    // The list is asked of the import library only when a candidate turns up, and then once.
    if (listed.empty()) listed = ExtensionList();
    if (std::find(listed.begin(), listed.end(), other) != listed.end()) return true;
  }
  return false;
}
}  // namespace

// A non-zero flag makes the program the default for the extension's type, zero releases it. False
// means that nothing could be looked up or a file was not written.
bool SetFileAssociation(const std::string &programPath, const std::string &extension, int flag) {
  if (extension.empty()) return false;
  const std::string type = MimeTypeOf(extension), path = MimeAppsPath();
  if (type.empty() || path.empty()) return false;
  if (flag == 0) {
    // Nothing to release counts as success: the default belongs to another program, or another
    // checked extension still needs the type.
    if (!IsExtensionAssociated(extension) || FtTypeKeptByOther(extension, type)) return true;
    if (!WriteWhole(path, SetDefaults(ReadWhole(path), {type}, false))) return false;
    // Without a program path the entry cannot be written again, so the release ends with
    // mimeapps.list.
    return programPath.empty() || InstallDesktopFiles(programPath);
  }
  if (programPath.empty()) return false;
  // Needed only when setting; a release gets this far only if mimeapps.list was there to be read.
  MakeFolders(ConfigHome());
  return WriteWhole(path, SetDefaults(ReadWhole(path), {type}, true)) && InstallDesktopFiles(programPath);
}

std::vector<Choice> ReadOpenedFiles() {
  std::vector<Choice> out;
  CWinApp *app = AfxGetApp();
  if (!app || !app->m_pszProfileName) return out;
  char names[261] = {};
  // A null key asks for the names of all keys in the section, each ended by a NUL and the list by
  // an empty one.
  GetPrivateProfileStringA("Opened files", nullptr, "", names, sizeof names, app->m_pszProfileName);
  for (const char *n = names; *n; n += std::strlen(n) + 1) {
    // Room for one character and its NUL is enough, as only a leading '0' means unchecked.
    char v[2] = {};
    GetPrivateProfileStringA("Opened files", n, "0", v, sizeof v, app->m_pszProfileName);
    out.push_back({n, v[0] != '0'});
  }
  return out;
}

void WriteOpenedFiles(const std::vector<Choice> &choices) {
  CWinApp *app = AfxGetApp();
  if (!app || !app->m_pszProfileName) return;
  // A null key removes the whole section, so choices missing from the new list do not survive from
  // the old one.
  WritePrivateProfileStringA("Opened files", nullptr, nullptr, app->m_pszProfileName);
  for (const Choice &c : choices)
    WritePrivateProfileStringA("Opened files", c.extension.c_str(), c.checked ? "1" : "0", app->m_pszProfileName);
}

// Brings the desktop in line with the stored choices. The profile is rewritten only after the
// loop, so FtTypeKeptByOther sees the full old set of choices during each release.
void SyncFileAssociations(const std::string &programPath) {
  const std::vector<std::string> listed = ExtensionList();
  std::vector<Choice> kept;
  for (const Choice &c : ReadOpenedFiles()) {
    bool known = false;
    for (const std::string &e : listed) known = known || e.find(FtUpper(c.extension)) != std::string::npos;
    if (known) {
      // The result is not used: the choice stays stored even when the desktop's files could not be
      // changed.
      SetFileAssociation(programPath, c.extension, c.checked ? 1 : 0);
      kept.push_back(c);
    } else if (IsExtensionAssociated(c.extension)) {
      // An extension the program no longer reads gives up its default and is left out of kept, so
      // it disappears from the profile too.
      SetFileAssociation(programPath, c.extension, 0);
    }
  }
  WriteOpenedFiles(kept);
}

}  // namespace filetypes
