// The settings file beside the program: made from the settings the program carries when it is
// missing, so a program folder without one starts with the shipped tool modules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell.h"

std::string DefaultSettings() {
  HMODULE self = ::GetModuleHandleA(nullptr);
  HRSRC r = ::FindResourceA(self, MAKEINTRESOURCEA(IDR_DEFAULTSETTINGS), MAKEINTRESOURCEA(10));  // RT_RCDATA
  HGLOBAL g = r ? ::LoadResource(self, r) : nullptr;
  const char *p = g ? static_cast<const char *>(::LockResource(g)) : nullptr;
  DWORD n = r ? ::SizeofResource(self, r) : 0;
  return p && n ? std::string(p, n) : std::string();
}

namespace {

bool SfWriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t k = write(fd, text.data() + done, text.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    done += size_t(k);
  }
  return true;
}

}  // namespace

bool EnsureSettingsFile(const std::string &path, std::string *why) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return true;  // the user's own (or a link to it): kept
  if (errno != ENOENT) {
    if (why) *why = "the settings file " + path + " cannot be read: " + strerror(errno);
    return false;
  }
  const std::string text = DefaultSettings();
  if (text.empty()) {
    if (why) *why = "the settings file " + path + " is missing and the program carries no settings";
    return false;
  }
  // written whole beside it first; it takes the name only when nothing has taken it meanwhile
  const std::string part = path + ".new-" + std::to_string(getpid());
  int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (why) *why = "the settings file " + path + " is missing and cannot be made: " + strerror(errno);
    return false;
  }
  bool ok = SfWriteAll(fd, text) && fsync(fd) == 0;
  int err = errno;
  ok = close(fd) == 0 && ok;
  if (ok && link(part.c_str(), path.c_str()) != 0) {
    err = errno;
    // a file system without hard links: renamed unless the name was taken meanwhile
    if (err != EEXIST && renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (err != EEXIST && errno == EEXIST) err = EEXIST;
    ok = err == EEXIST;  // another copy made it first: that one is used
  }
  unlink(part.c_str());
  if (!ok && why) *why = "the settings file " + path + " is missing and cannot be made: " + strerror(err);
  return ok;
}

void CLvex40App::StartupFailed(const std::string &why, bool box) {
  m_startFailed = TRUE;
  fprintf(stderr, "lvex50: cannot start: %s\n", why.c_str());
  if (!box) return;
  char caption[260] = "";
  LoadStringA(AfxGetResourceHandle(), IDS_PRODUCT, caption, sizeof caption);
  std::string text = "Lumivex cannot start:\n" + why;
  MessageBoxA(nullptr, text.c_str(), caption, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
