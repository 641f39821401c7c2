// LvReplaceFile: a file replaced only when its new content is whole (win/replacefile.h).
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "khandle.h"
#include "kpath.h"
#include "win/replacefile.h"

namespace {

bool RfCopy(char *dst, size_t size, const std::string &src) {
  if (src.size() + 1 > size) return false;
  memcpy(dst, src.c_str(), src.size() + 1);
  return true;
}

// A name part of at most max bytes, cut before a UTF-8 continuation byte.
std::string RfCut(const std::string &name, size_t max) {
  if (name.size() <= max) return name;
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

// Flushes a folder's entries (a rename is durable only then); failures are of no matter.
void RfSyncFolder(const std::string &folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

std::atomic<unsigned> g_rfCounter{0};

}  // namespace

BOOL LvReplaceFile::Begin(LPCSTR target) {
  Abort();
  m_errno = 0;
  if (!target || !*target) {
    SetLastError(target ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string host = lvk::LvHostPath(target);
  struct stat st;
  if (lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // a link is kept: the file it leads to is the one replaced
    if (char *real = realpath(host.c_str(), nullptr)) {
      host = real;
      free(real);
    }
  }
  const bool exists = stat(host.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    m_errno = EISDIR;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (exists && access(host.c_str(), W_OK) != 0) {
    m_errno = errno;
    lvk::SetErrnoError(m_errno);
    return FALSE;
  }
  // a file nobody may write is read-only, for the superuser too, whom access() lets through
  if (exists && S_ISREG(st.st_mode) && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
    m_errno = EACCES;
    lvk::SetErrnoError(m_errno);
    return FALSE;
  }
  if (!RfCopy(m_target, sizeof m_target, host)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // a device or a pipe takes the data itself
    RfCopy(m_temp, sizeof m_temp, host);
    m_state = 2;
    return TRUE;
  }
  const size_t slash = host.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  const std::string stem = folder + ".~" + RfCut(name, 200) + ".";
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long v = (unsigned long long)now.tv_nsec * 2654435761u ^ (unsigned long long)getpid() << 20 ^
                           g_rfCounter.fetch_add(1) * 40503u;
    std::string candidate = stem;
    for (int i = 0; i < 6; ++i) {
      candidate.push_back(kChars[v % 62]);
      v /= 62;
    }
    int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      const int err = errno;
      m_errno = err;
      SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : lvk::ErrnoToError(err));
      m_target[0] = 0;
      return FALSE;
    }
    // the mode a new file gets (the umask applied to 0666); the target's when it exists
    struct stat made;
    m_newMode = fstat(fd, &made) == 0 ? made.st_mode & 07777 : 0644;
    if (exists) {
      m_newMode = st.st_mode & 07777;
      // the target's owner and group; a writer that may not give the file away (anyone but the
      // superuser) keeps at least its group
      if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) && fchown(fd, st.st_uid, st.st_gid) != 0 &&
          made.st_gid != st.st_gid)
        (void)fchown(fd, uid_t(-1), st.st_gid);
    }
    (void)fchmod(fd, 0600);  // the writer's alone until it is whole
    close(fd);
    if (!RfCopy(m_temp, sizeof m_temp, candidate)) {
      unlink(candidate.c_str());
      m_target[0] = 0;
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return FALSE;
    }
    m_state = 1;
    return TRUE;
  }
  m_target[0] = 0;
  SetLastError(ERROR_FILE_EXISTS);
  return FALSE;
}

BOOL LvReplaceFile::Commit() {
  m_errno = 0;
  if (m_state == 2) {
    m_state = 0;
    m_temp[0] = m_target[0] = 0;
    return TRUE;
  }
  if (m_state != 1) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int err = 0;
  int fd = open(m_temp, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
  } else {
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
    if (!err && fchmod(fd, m_newMode) != 0) err = errno;
    close(fd);
  }
  if (!err && rename(m_temp, m_target) != 0) err = errno;
  m_errno = err;
  if (err) {
    Abort();
    lvk::SetErrnoError(err);
    return FALSE;
  }
  std::string target = m_target;
  const size_t slash = target.find_last_of('/');
  RfSyncFolder(slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : target.substr(0, slash));
  m_state = 0;
  m_temp[0] = m_target[0] = 0;
  return TRUE;
}

void LvReplaceFile::Abort() {
  if (m_state == 1) {
    const int saved = errno;
    unlink(m_temp);
    errno = saved;
  }
  m_state = 0;
  m_temp[0] = m_target[0] = 0;
}
