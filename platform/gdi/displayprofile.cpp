// The display's colour profile. A display hands the GDI the ICC profile it offers (the X
// presenter: the root window's _ICC_PROFILE); GetICMProfile names a file, so the bytes are
// written once to the user's cache folder, under a name made from their digest, and the
// display's DCs answer that path. Processes on different displays thus never overwrite each
// other's profile, and a file that is there already with the same bytes is taken as it is.
#include "gdi_internal.h"

#include <win/replacefile.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace lvgdi {

namespace {

std::vector<BYTE> g_profile;  // the display's profile bytes (empty: none); under the GDI lock
std::string g_written;        // the file holding them, once written

std::string CacheFolder() {
  const char *x = std::getenv("XDG_CACHE_HOME");
  if (x && x[0] == '/') return std::string(x) + "/lumivex";
  const char *home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/lumivex";
  return {};
}

bool SameBytes(const std::string &path, const std::vector<BYTE> &bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::vector<char> have((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return have.size() == bytes.size() && std::memcmp(have.data(), bytes.data(), bytes.size()) == 0;
}

}  // namespace

bool DisplayProfilePath(std::string &path) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  if (g_profile.empty()) return false;
  if (!g_written.empty() && SameBytes(g_written, g_profile)) {
    path = g_written;
    return true;
  }
  const std::string folder = CacheFolder();
  if (folder.empty()) return false;
  // the folder is the user's alone (its parent too, when this makes it)
  const std::string parent = folder.substr(0, folder.rfind('/'));
  ::mkdir(parent.c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (BYTE b : g_profile) h = (h ^ b) * 1099511628211ull;
  char name[48];
  std::snprintf(name, sizeof name, "/display-%016llx.icc", (unsigned long long)h);
  const std::string file = folder + name;
  if (!SameBytes(file, g_profile)) {
    LvReplaceFile out;
    if (!out.Begin(file.c_str())) return false;
    FILE *f = std::fopen(out.TempPath(), "wb");
    bool ok = f && std::fwrite(g_profile.data(), 1, g_profile.size(), f) == g_profile.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok || !out.Commit()) return false;
  }
  g_written = file;
  path = file;
  return true;
}

}  // namespace lvgdi

extern "C" void LvSetDisplayProfile(const void *icc, DWORD size) {
  std::lock_guard<std::recursive_mutex> g(lvgdi::GdiLock());
  const BYTE *p = static_cast<const BYTE *>(icc);
  std::vector<BYTE> bytes = p && size ? std::vector<BYTE>(p, p + size) : std::vector<BYTE>();
  if (bytes == lvgdi::g_profile) return;
  lvgdi::g_profile.swap(bytes);
  lvgdi::g_written.clear();
}
