// Files, folders, searches, temporary files and the _lopen family.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "khandle.h"
#include "kpath.h"
#include "ktime.h"

using lvk::Kind;

namespace {

// ---- sharing between the handles of this process ---------------------------------------------

enum : DWORD { kRead = 1, kWrite = 2, kDelete = 4 };

struct FileKey {
  dev_t dev;
  ino_t ino;
  bool operator<(const FileKey &o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

struct Opener {
  const void *owner;
  DWORD access;  // kRead | kWrite | kDelete
  DWORD share;   // FILE_SHARE_*
};

struct ShareTable {
  std::mutex lock;
  std::map<FileKey, std::vector<Opener>> open;
};

ShareTable &shares() {
  static ShareTable *t = new ShareTable;
  return *t;
}

bool Compatible(const Opener &a, DWORD access, DWORD share) {
  if ((access & kRead) && !(a.share & FILE_SHARE_READ)) return false;
  if ((access & kWrite) && !(a.share & FILE_SHARE_WRITE)) return false;
  if ((access & kDelete) && !(a.share & FILE_SHARE_DELETE)) return false;
  if ((a.access & kRead) && !(share & FILE_SHARE_READ)) return false;
  if ((a.access & kWrite) && !(share & FILE_SHARE_WRITE)) return false;
  if ((a.access & kDelete) && !(share & FILE_SHARE_DELETE)) return false;
  return true;
}

// Registers an opener; false when an open handle's sharing forbids it.
bool ShareOpen(const FileKey &k, const void *owner, DWORD access, DWORD share) {
  ShareTable &t = shares();
  std::lock_guard<std::mutex> g(t.lock);
  auto &v = t.open[k];
  for (const Opener &o : v)
    if (!Compatible(o, access, share)) {
      if (v.empty()) t.open.erase(k);
      return false;
    }
  v.push_back({owner, access, share});
  return true;
}

void ShareClose(const FileKey &k, const void *owner) {
  ShareTable &t = shares();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.open.find(k);
  if (it == t.open.end()) return;
  auto &v = it->second;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const Opener &o) { return o.owner == owner; }), v.end());
  if (v.empty()) t.open.erase(it);
}

// Whether the file may be deleted or renamed: every open handle must share deleting.
bool ShareAllowsDelete(const struct stat &st) {
  ShareTable &t = shares();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.open.find(FileKey{st.st_dev, st.st_ino});
  if (it == t.open.end()) return true;
  for (const Opener &o : it->second)
    if (!(o.share & FILE_SHARE_DELETE)) return false;
  return true;
}

// ---- file objects ------------------------------------------------------------------------

struct FileObj : LvKernelObject {
  FileObj() : LvKernelObject(Kind::File) {}
  ~FileObj() override {
    if (registered) ShareClose(key, this);
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  DWORD access = 0;  // kRead | kWrite | kDelete
  FileKey key{};
  bool registered = false;
};

struct FindObj : LvKernelObject {
  FindObj() : LvKernelObject(Kind::Find) {}
  std::string dir;  // host folder with a trailing '/'
  std::vector<std::string> names;
  size_t next = 0;
};

std::shared_ptr<FileObj> FileOf(HANDLE h) { return lvk::LookupAs<FileObj>(h, Kind::File); }

// ERROR_PATH_NOT_FOUND when the folder of a missing file is missing too.
DWORD NotFound(const std::string &host) {
  size_t slash = host.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st;
  std::string dir = host.substr(0, slash);
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

void SetPathError(int err, const std::string &host) {
  SetLastError(err == ENOENT ? NotFound(host) : lvk::ErrnoToError(err));
}

bool ValidName(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(name ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

std::string BaseName(const std::string &p) {
  size_t e = p.size();
  while (e > 1 && p[e - 1] == '/') --e;
  size_t s = p.find_last_of('/', e - 1);
  return p.substr(s == std::string::npos ? 0 : s + 1, e - (s == std::string::npos ? 0 : s + 1));
}

void TimesOf(const char *path, const struct stat &st, FILETIME *creation, FILETIME *access, FILETIME *write) {
  auto set = [](FILETIME *ft, int64_t sec, int64_t nsec) {
    if (!ft) return;
    ULONGLONG v = lvk::UnixToFileTime(sec, nsec);
    ft->dwLowDateTime = (DWORD)v;
    ft->dwHighDateTime = (DWORD)(v >> 32);
  };
  set(access, st.st_atim.tv_sec, st.st_atim.tv_nsec);
  set(write, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (creation) {
    // the birth time where the file system keeps one, else the last change
    int64_t sec = st.st_mtim.tv_sec, nsec = st.st_mtim.tv_nsec;
#ifdef STATX_BTIME
    struct statx sx;
    if (path && statx(AT_FDCWD, path, 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
      sec = sx.stx_btime.tv_sec;
      nsec = sx.stx_btime.tv_nsec;
    }
#else
    (void)path;
#endif
    if (st.st_ctim.tv_sec < sec) sec = st.st_ctim.tv_sec, nsec = st.st_ctim.tv_nsec;
    set(creation, sec, nsec);
  }
}

DWORD AttributesOf(const std::string &name, const struct stat &st) {
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  return a;
}

DWORD AccessBits(DWORD access) {
  DWORD b = 0;
  if (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) b |= kRead;
  if (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) b |= kWrite;
  if (access & (DELETE | GENERIC_ALL)) b |= kDelete;
  return b;
}

}  // namespace

extern "C" {

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flags, HANDLE) {
  if (!ValidName(name)) return INVALID_HANDLE_VALUE;
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string host = lvk::LvHostPath(name);
  DWORD bits = AccessBits(access);
  if (flags & FILE_FLAG_DELETE_ON_CLOSE) bits |= kDelete;
  if (disposition == TRUNCATE_EXISTING && !(bits & kWrite)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }

  struct stat before;
  const bool existed = stat(host.c_str(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) {
    // a folder opens only for its times and attributes, and only when asked for that way
    if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || disposition == CREATE_NEW || disposition == CREATE_ALWAYS ||
        disposition == TRUNCATE_EXISTING || (bits & kWrite)) {
      SetLastError(disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  int oflags = O_CLOEXEC;
  if ((bits & kRead) && (bits & kWrite))
    oflags |= O_RDWR;
  else if (bits & kWrite)
    oflags |= O_WRONLY;
  else
    oflags |= O_RDONLY;
  if ((access & FILE_APPEND_DATA) && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA))) oflags |= O_APPEND;
  switch (disposition) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    default: break;
  }
  if (flags & FILE_FLAG_WRITE_THROUGH) oflags |= O_DSYNC;
  const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // opened without waiting: a named pipe no program writes to (or reads from) would hold the
  // caller until one came; read, it then ends at once, as an empty file
  int fd = open(host.c_str(), oflags | O_NONBLOCK, mode);
  if (fd >= 0) {
    const int fl = fcntl(fd, F_GETFL);
    if (fl != -1) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  if (fd < 0 && errno == EACCES && !(bits & (kRead | kWrite))) fd = open(host.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == EEXIST) SetLastError(ERROR_FILE_EXISTS);
    else SetPathError(err, host);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  fstat(fd, &st);
  auto f = std::make_shared<FileObj>();
  f->fd = fd;
  f->access = bits;
  f->key = FileKey{st.st_dev, st.st_ino};
  if (!ShareOpen(f->key, f.get(), bits, share)) {
    // the file was made by this call: take it away again
    if (!existed) unlink(host.c_str());
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;  // f closes the descriptor
  }
  f->registered = true;
  if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (ftruncate(fd, 0) != 0) {
      lvk::SetErrnoError(errno);
      return INVALID_HANDLE_VALUE;
    }
  }
  // Deleted at once: the name goes now, the file itself when its last handle closes (also
  // when the process ends without closing it).
  if (flags & FILE_FLAG_DELETE_ON_CLOSE) unlink(host.c_str());
  HANDLE h = lvk::InsertHandle(f);
  if (!h) return INVALID_HANDLE_VALUE;
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  return h;
}

// The file of a ReadFile or WriteFile, checked for a buffer and for the access the transfer
// needs. Null, with the error set, when the transfer cannot start.
static std::shared_ptr<FileObj> TransferFile(HANDLE file, const void *buffer, DWORD bytes, DWORD access) {
  auto f = FileOf(file);
  if (!f) return nullptr;
  if (!buffer && bytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!(f->access & access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return f;
}

// The offset an overlapped transfer starts at; -1 for a transfer at the file position.
static off_t TransferStart(const OVERLAPPED *overlapped) {
  return overlapped ? (off_t)(((uint64_t)overlapped->OffsetHigh << 32) | overlapped->Offset) : -1;
}

// After an overlapped transfer the file position follows it, and the count and event are set.
static void FinishOverlapped(const FileObj &f, LPOVERLAPPED overlapped, off_t at, DWORD done) {
  if (!overlapped) return;
  lseek(f.fd, at + done, SEEK_SET);
  overlapped->InternalHigh = done;
  if (overlapped->hEvent) SetEvent(overlapped->hEvent);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto f = TransferFile(file, buffer, toRead, kRead);
  if (!f) return FALSE;
  off_t at = TransferStart(overlapped);
  DWORD done = 0;
  while (done < toRead) {
    ssize_t n = overlapped ? pread(f->fd, (BYTE *)buffer + done, toRead - done, at + done)
                           : ::read(f->fd, (BYTE *)buffer + done, toRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      lvk::SetErrnoError(errno == EISDIR ? EACCES : errno);
      if (read) *read = done;
      return FALSE;
    }
    if (n == 0) break;  // end of the file
    done += (DWORD)n;
  }
  FinishOverlapped(*f, overlapped, at, done);
  if (read) *read = done;
  return TRUE;
}

// A write that stores fewer bytes than asked (a full disk) fails with ERROR_DISK_FULL;
// *written tells how many bytes went out.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto f = TransferFile(file, buffer, toWrite, kWrite);
  if (!f) return FALSE;
  off_t at = TransferStart(overlapped);
  DWORD done = 0;
  while (done < toWrite) {
    ssize_t n = overlapped ? pwrite(f->fd, (const BYTE *)buffer + done, toWrite - done, at + done)
                           : ::write(f->fd, (const BYTE *)buffer + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      lvk::SetErrnoError(n == 0 ? ENOSPC : errno);
      if (written) *written = done;
      return FALSE;
    }
    done += (DWORD)n;
  }
  FinishOverlapped(*f, overlapped, at, done);
  if (written) *written = done;
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  int whence;
  switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  if (whence == SEEK_SET && distance.QuadPart < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return FALSE;
  }
  // One call moves the pointer; the system refuses a position before the start (or one
  // past its largest) and leaves the pointer where it was.
  off_t r = lseek(f->fd, (off_t)distance.QuadPart, whence);
  if (r < 0) {
    if (errno == EINVAL && whence != SEEK_SET) SetLastError(ERROR_NEGATIVE_SEEK);
    else lvk::SetErrnoError(errno);
    return FALSE;
  }
  if (newPosition) newPosition->QuadPart = r;
  return TRUE;
}

namespace {

// Moves the pointer as SetFilePointerEx does, but refuses a new position beyond limit
// (the caller's result cannot tell it) and leaves the pointer where it was. Only a refused
// move needs the old position: it is the new one less the distance, or, from the end, asked
// for before moving. (The callers' distances from the start never pass their limits.)
BOOL SeekWithin(HANDLE file, LONGLONG distance, DWORD method, LONGLONG limit, LONGLONG *newPosition) {
  LARGE_INTEGER d, pos, old;
  d.QuadPart = distance;
  old.QuadPart = 0;
  if (method == FILE_END) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(file, zero, &old, FILE_CURRENT)) return FALSE;
  }
  if (!SetFilePointerEx(file, d, &pos, method)) return FALSE;
  if (pos.QuadPart > limit) {
    if (method == FILE_CURRENT) old.QuadPart = pos.QuadPart - distance;
    SetFilePointerEx(file, old, nullptr, FILE_BEGIN);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *newPosition = pos.QuadPart;
  return TRUE;
}

}  // namespace

// With distanceHigh the distance is the 64-bit value high:low and *distanceHigh receives the
// high part of the new position; without it the distance is the signed 32-bit value.
// INVALID_SET_FILE_POINTER is also a valid low part: the last error tells (ERROR_SUCCESS).
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  const LONGLONG d = distanceHigh ? (LONGLONG)(((ULONGLONG)(DWORD)*distanceHigh << 32) | (DWORD)distance)
                                  : (LONGLONG)distance;
  // without distanceHigh a position that does not fit the result is refused
  LARGE_INTEGER pos;
  if (!SeekWithin(file, d, method, distanceHigh ? LLONG_MAX : 0xFFFFFFFFLL, &pos.QuadPart))
    return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = pos.HighPart;
  SetLastError(ERROR_SUCCESS);
  return pos.LowPart;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    lvk::SetErrnoError(errno);
    return FALSE;
  }
  if (size) size->QuadPart = S_ISREG(st.st_mode) ? st.st_size : 0;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(file, &s)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = (DWORD)s.HighPart;
  SetLastError(ERROR_SUCCESS);
  return s.LowPart;
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  if (!(f->access & kWrite)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) {
    lvk::SetErrnoError(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  if (fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) {
    lvk::SetErrnoError(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD size) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  if (infoClass != FileAllocationInfo || !info || size < sizeof(FILE_ALLOCATION_INFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(f->access & kWrite)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const LONGLONG want = static_cast<const FILE_ALLOCATION_INFO *>(info)->AllocationSize.QuadPart;
  struct stat st;
  if (want < 0 || fstat(f->fd, &st) != 0) {
    lvk::SetErrnoError(want < 0 ? EINVAL : errno);
    return FALSE;
  }
  if (!S_ISREG(st.st_mode) || want == st.st_size) return TRUE;
  if (want < st.st_size) {
    if (ftruncate(f->fd, (off_t)want) != 0) {
      lvk::SetErrnoError(errno);
      return FALSE;
    }
    return TRUE;
  }
  // A file in memory would have its pages made (and cleared) now, only to be written over.
  struct statfs fs;
  if (fstatfs(f->fd, &fs) == 0 && (fs.f_type == 0x01021994 /* tmpfs */ || fs.f_type == 0x858458F6 /* ramfs */))
    return TRUE;
  // The blocks of the whole file at once: the writes that follow then find them allocated
  // instead of reserving and allocating them page by page.
  if (fallocate(f->fd, FALLOC_FL_KEEP_SIZE, 0, (off_t)want) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
    lvk::SetErrnoError(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    lvk::SetErrnoError(errno);
    return FALSE;
  }
  std::string self = "/proc/self/fd/" + std::to_string(f->fd);
  TimesOf(self.c_str(), st, creation, lastAccess, lastWrite);
  return TRUE;
}

// The creation time cannot be set on this system and is left as it is.
BOOL SetFileTime(HANDLE file, const FILETIME *, const FILETIME *lastAccess, const FILETIME *lastWrite) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  timespec ts[2];
  const FILETIME *src[2] = {lastAccess, lastWrite};
  for (int i = 0; i < 2; ++i) {
    if (!src[i] || (src[i]->dwLowDateTime == 0 && src[i]->dwHighDateTime == 0) ||
        (src[i]->dwLowDateTime == 0xFFFFFFFF && src[i]->dwHighDateTime == 0xFFFFFFFF)) {
      ts[i].tv_sec = 0;
      ts[i].tv_nsec = UTIME_OMIT;
    } else {
      int64_t sec, nsec;
      lvk::FileTimeToUnix(src[i], &sec, &nsec);
      ts[i].tv_sec = (time_t)sec;
      ts[i].tv_nsec = (long)nsec;
    }
  }
  if (futimens(f->fd, ts) != 0) {
    lvk::SetErrnoError(errno);
    return FALSE;
  }
  return TRUE;
}

// ---- names ---------------------------------------------------------------------------------

BOOL GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (level != GetFileExInfoStandard || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ValidName(name)) return FALSE;
  std::string host = lvk::LvHostPath(name);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    SetPathError(errno, host);
    return FALSE;
  }
  auto *d = static_cast<WIN32_FILE_ATTRIBUTE_DATA *>(info);
  d->dwFileAttributes = AttributesOf(BaseName(host), st);
  TimesOf(host.c_str(), st, &d->ftCreationTime, &d->ftLastAccessTime, &d->ftLastWriteTime);
  ULONGLONG size = S_ISREG(st.st_mode) ? (ULONGLONG)st.st_size : 0;
  d->nFileSizeHigh = (DWORD)(size >> 32);
  d->nFileSizeLow = (DWORD)size;
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExA(name, GetFileExInfoStandard, &d)) return INVALID_FILE_ATTRIBUTES;
  return d.dwFileAttributes;
}

BOOL DeleteFileA(LPCSTR name) {
  if (!ValidName(name)) return FALSE;
  std::string host = lvk::LvHostPath(name);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) {
    SetPathError(errno, host);
    return FALSE;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!ShareAllowsDelete(st)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (unlink(host.c_str()) != 0) {
    SetPathError(errno, host);
    return FALSE;
  }
  return TRUE;
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  HANDLE src = CreateFileA(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (src == INVALID_HANDLE_VALUE) return FALSE;
  auto s = FileOf(src);
  struct stat st;
  fstat(s->fd, &st);
  if (S_ISDIR(st.st_mode)) {
    CloseHandle(src);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  HANDLE dst = CreateFileA(to, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                           (st.st_mode & S_IWUSR) ? 0 : FILE_ATTRIBUTE_READONLY, nullptr);
  if (dst == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    CloseHandle(src);
    SetLastError(e);
    return FALSE;
  }
  auto d = FileOf(dst);
  std::vector<char> buf(1 << 16);
  BOOL ok = TRUE;
  for (;;) {
    ssize_t n = ::read(s->fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      lvk::SetErrnoError(errno);
      ok = FALSE;
      break;
    }
    if (n == 0) break;
    DWORD w;
    if (!WriteFile(dst, buf.data(), (DWORD)n, &w, nullptr)) {
      ok = FALSE;
      break;
    }
  }
  if (ok) {
    // the copy keeps the last-write time, as on Windows
    timespec ts[2] = {st.st_atim, st.st_mtim};
    futimens(d->fd, ts);
  }
  DWORD e = GetLastError();
  CloseHandle(dst);
  CloseHandle(src);
  if (!ok) {
    DeleteFileA(to);
    SetLastError(e);
  }
  return ok;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  if (!ValidName(from) || !ValidName(to)) return FALSE;
  std::string src = lvk::LvHostPath(from);
  std::string dst = lvk::LvHostPath(to);
  struct stat ss, ds;
  if (lstat(src.c_str(), &ss) != 0) {
    SetPathError(errno, src);
    return FALSE;
  }
  if (!ShareAllowsDelete(ss)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (lstat(dst.c_str(), &ds) == 0) {
    if (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) {
      // the same file under another letter case: rename it to the case written
      std::string written = lvk::NormalizeSeparators(to);
      size_t slash = dst.find_last_of('/');
      dst = (slash == std::string::npos ? std::string() : dst.substr(0, slash + 1)) + BaseName(written);
    } else if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    } else if (S_ISDIR(ds.st_mode) || !ShareAllowsDelete(ds)) {
      SetLastError(S_ISDIR(ds.st_mode) ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION);
      return FALSE;
    }
  }
  if (rename(src.c_str(), dst.c_str()) == 0) return TRUE;
  if (errno == EXDEV && !S_ISDIR(ss.st_mode)) {
    if (!(flags & MOVEFILE_COPY_ALLOWED)) {
      SetLastError(ERROR_NOT_SAME_DEVICE);
      return FALSE;
    }
    if (!CopyFileA(from, to, (flags & MOVEFILE_REPLACE_EXISTING) ? FALSE : TRUE)) return FALSE;
    return DeleteFileA(from);
  }
  SetPathError(errno, dst);
  return FALSE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  if (!ValidName(path)) return FALSE;
  std::string host = lvk::LvHostPath(path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  if (mkdir(host.c_str(), 0777) != 0) {
    int err = errno;
    SetLastError(err == EEXIST ? ERROR_ALREADY_EXISTS : err == ENOENT ? ERROR_PATH_NOT_FOUND : lvk::ErrnoToError(err));
    return FALSE;
  }
  return TRUE;
}

// Runs a host call on a folder; a path that is no folder fails with ERROR_DIRECTORY.
static BOOL OnFolder(LPCSTR path, int (*call)(const char *)) {
  if (!ValidName(path)) return FALSE;
  std::string host = lvk::LvHostPath(path);
  if (call(host.c_str()) != 0) {
    int err = errno;
    SetLastError(err == ENOTDIR ? ERROR_DIRECTORY : err == ENOENT ? NotFound(host) : lvk::ErrnoToError(err));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) { return OnFolder(path, rmdir); }

// ---- searches ------------------------------------------------------------------------------

}  // extern "C"

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// Windows' name patterns, case-insensitive: '*' matches any run, '?' one character (or
// none at the end of the name or before a dot, when only '?' stand between it and a dot or
// the end of the pattern), "*.*" matches every name, and a pattern ending in '.' matches
// only names without a dot (and "." and "..").
bool MatchPattern(const std::string &pattern, const std::string &name) {
  std::string p = pattern;
  if (p == "*.*") p = "*";
  if (p.size() > 1 && p.back() == '.' && p != "..") {
    if (name.find('.') != std::string::npos && name != "." && name != "..") return false;
    while (!p.empty() && p.back() == '.') p.pop_back();
  }
  const size_t P = p.size(), N = name.size();
  // ok[j] after processing i pattern characters: the first j name characters are matched
  std::vector<char> ok(N + 1, 0), nx(N + 1, 0);
  ok[0] = 1;
  for (size_t i = 0; i < P; ++i) {
    std::fill(nx.begin(), nx.end(), 0);
    const char pc = p[i];
    if (pc == '*') {
      char any = 0;
      for (size_t j = 0; j <= N; ++j) {
        any |= ok[j];
        nx[j] = any;
      }
    } else if (pc == '?') {
      size_t k = i + 1;
      while (k < P && p[k] == '?') ++k;
      const bool mayBeEmpty = k == P || p[k] == '.';
      for (size_t j = 0; j <= N; ++j) {
        if (!ok[j]) continue;
        if (j < N) nx[j + 1] = 1;
        if (mayBeEmpty && (j == N || name[j] == '.')) nx[j] = 1;
      }
    } else {
      for (size_t j = 0; j < N; ++j)
        if (ok[j] && Fold(name[j]) == Fold(pc)) nx[j + 1] = 1;
    }
    ok.swap(nx);
  }
  return ok[N] != 0;
}

bool FillFindData(FindObj &f, LPWIN32_FIND_DATAA data) {
  while (f.next < f.names.size()) {
    const std::string &n = f.names[f.next++];
    std::string full = f.dir + n;
    struct stat st;
    if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;  // vanished
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = AttributesOf(n, st);
    TimesOf(full.c_str(), st, &data->ftCreationTime, &data->ftLastAccessTime, &data->ftLastWriteTime);
    ULONGLONG size = S_ISREG(st.st_mode) ? (ULONGLONG)st.st_size : 0;
    data->nFileSizeHigh = (DWORD)(size >> 32);
    data->nFileSizeLow = (DWORD)size;
    std::memcpy(data->cFileName, n.c_str(), n.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (!ValidName(pattern)) return INVALID_HANDLE_VALUE;
  std::string norm = lvk::NormalizeSeparators(pattern);
  size_t slash = norm.find_last_of('/');
  std::string dirPart = slash == std::string::npos ? std::string() : norm.substr(0, slash + 1);
  std::string namePart = slash == std::string::npos ? norm : norm.substr(slash + 1);
  if (namePart.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string dir = dirPart.empty() ? std::string() : lvk::LvHostPath(dirPart.c_str());
  if (!dir.empty() && dir.back() != '/') dir += '/';
  DIR *d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto f = std::make_shared<FindObj>();
  f->dir = dir;
  while (dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() >= MAX_PATH) continue;  // cannot be reported
    if (MatchPattern(namePart, n)) f->names.push_back(n);
  }
  closedir(d);
  // "." and ".." first, then by name regardless of case
  std::sort(f->names.begin(), f->names.end(), [](const std::string &a, const std::string &b) {
    auto rank = [](const std::string &s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  if (!FillFindData(*f, data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = lvk::InsertHandle(f);
  if (!h) return INVALID_HANDLE_VALUE;
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
  auto f = lvk::LookupAs<FindObj>(find, Kind::Find);
  if (!f) return FALSE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!FillFindData(*f, data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE find) { return lvk::RemoveHandleOf(find, Kind::Find) ? TRUE : FALSE; }

// ---- folders and temporary files ----------------------------------------------------------

// Copies text into a caller's buffer: its length when it fits (terminator not counted),
// else the size needed (terminator counted) and the buffer untouched.
static DWORD GiveText(const std::string &text, DWORD size, LPSTR buffer) {
  if (!buffer || size <= text.size()) return (DWORD)text.size() + 1;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return (DWORD)text.size();
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  std::string dir;
  const char *env = getenv("TMPDIR");
  struct stat st;
  if (env && *env && stat(env, &st) == 0 && S_ISDIR(st.st_mode))
    dir = env;
  else
    dir = "/tmp";
  if (dir.back() != '/') dir += '/';
  return GiveText(dir, size, buffer);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  std::string dir = lvk::ProgramFolder();
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return GiveText(dir, size, buffer);
}

// The name is path + up to three characters of the prefix + the number in hexadecimal +
// ".TMP". With unique 0 the layer picks a number that names no file yet and creates the
// file (empty), so that the name stays taken; the number is returned. With any other
// unique the name is only made (the low 16 bits of the number are used).
UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
  if (!path || !tempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string base = path;
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  if (prefix) base.append(prefix, strnlen(prefix, 3));
  if (base.size() + 4 + 4 >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  auto make = [&](UINT n) {
    char num[16];
    snprintf(num, sizeof num, "%X.TMP", n & 0xFFFF);
    return base + num;
  };
  if (unique != 0) {
    std::string name = make(unique);
    std::memcpy(tempFileName, name.c_str(), name.size() + 1);
    return unique & 0xFFFF;
  }
  std::string hostDir = lvk::LvHostPath(path);
  struct stat st;
  if (stat(hostDir.empty() ? "." : hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  static std::atomic<UINT> counter{0};
  UINT start = ((UINT)GetTickCount() + counter.fetch_add(1) * 7919u + (UINT)getpid()) & 0xFFFF;
  for (UINT i = 0; i < 0x10000; ++i) {
    UINT n = (start + i) & 0xFFFF;
    if (n == 0) continue;
    std::string name = make(n);
    std::string host = lvk::LvHostPath(name.c_str());
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      std::memcpy(tempFileName, name.c_str(), name.size() + 1);
      return n;
    }
    if (errno != EEXIST) {
      SetPathError(errno, host);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

// Made from the current folder and the name alone ("." and ".." folded away); the file
// system is not asked.
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR *filePart) {
  if (filePart) *filePart = nullptr;
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string p = lvk::NormalizeSeparators(name);
  if (p[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
      lvk::SetErrnoError(errno);
      return 0;
    }
    p = std::string(cwd) + "/" + p;
  }
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t next = p.find('/', pos);
    if (next == std::string::npos) next = p.size();
    std::string c = p.substr(pos, next - pos);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    pos = next + 1;
  }
  std::string out;
  for (auto &c : parts) out += "/" + c;
  const bool trailing = p.back() == '/';
  if (out.empty() || trailing) out += "/";
  DWORD r = GiveText(out, size, buffer);
  if (r < size && filePart && !trailing && !parts.empty()) *filePart = buffer + out.size() - parts.back().size();
  return r;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) {
    lvk::SetErrnoError(errno);
    return 0;
  }
  return GiveText(cwd, size, buffer);
}

BOOL SetCurrentDirectoryA(LPCSTR path) { return OnFolder(path, chdir); }

// ---- free space ----------------------------------------------------------------------------

BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFree) {
  std::string host = lvk::LvHostPath(directory && *directory ? directory : ".");
  struct statvfs v;
  if (statvfs(host.c_str(), &v) != 0) {
    SetPathError(errno, host);
    return FALSE;
  }
  if (freeToCaller) freeToCaller->QuadPart = (ULONGLONG)v.f_bavail * v.f_frsize;
  if (totalBytes) totalBytes->QuadPart = (ULONGLONG)v.f_blocks * v.f_frsize;
  if (totalFree) totalFree->QuadPart = (ULONGLONG)v.f_bfree * v.f_frsize;
  return TRUE;
}

BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                       LPDWORD totalClusters) {
  ULARGE_INTEGER avail, total;
  if (!GetDiskFreeSpaceExA(root, &avail, &total, nullptr)) return FALSE;
  const ULONGLONG sector = 512;
  ULONGLONG cluster = sector;
  while (total.QuadPart / cluster > 0xFFFFFFFFull) cluster *= 2;
  if (sectorsPerCluster) *sectorsPerCluster = (DWORD)(cluster / sector);
  if (bytesPerSector) *bytesPerSector = (DWORD)sector;
  if (freeClusters) *freeClusters = (DWORD)(avail.QuadPart / cluster);
  if (totalClusters) *totalClusters = (DWORD)(total.QuadPart / cluster);
  return TRUE;
}

}  // extern "C"

// ---- named sections ----------------------------------------------------------------------------

namespace {

struct MappingObj : LvKernelObject {
  MappingObj() : LvKernelObject(Kind::Mapping) {}
  ~MappingObj() override {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  bool writable = false;
};

struct Views {
  std::mutex lock;
  std::map<const void *, size_t> sizes;
};

Views &views() {
  static Views *v = new Views;
  return *v;
}

}  // namespace

extern "C" {

HANDLE OpenFileMappingA(DWORD access, BOOL, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string shm = "/";
  for (const char *c = name; *c; ++c) shm += (*c == '/' || *c == '\\') ? '_' : *c;
  const bool writable = (access & FILE_MAP_WRITE) != 0;
  int fd = shm_open(shm.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
  if (fd < 0) {
    lvk::SetErrnoError(errno);
    return nullptr;
  }
  auto m = std::make_shared<MappingObj>();
  m->fd = fd;
  m->writable = writable;
  return lvk::InsertHandle(m);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  auto m = lvk::LookupAs<MappingObj>(mapping, Kind::Mapping);
  if (!m) return nullptr;
  // FILE_MAP_COPY alone asks for a private copy; its bit is also part of FILE_MAP_ALL_ACCESS
  const bool copy = access == FILE_MAP_COPY;
  const bool write = copy || (access & FILE_MAP_WRITE) != 0;
  if (write && !copy && !m->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t offset = ((uint64_t)offsetHigh << 32) | offsetLow;
  struct stat st;
  if (fstat(m->fd, &st) != 0) {
    lvk::SetErrnoError(errno);
    return nullptr;
  }
  if (offset % (uint64_t)sysconf(_SC_PAGESIZE) != 0 || offset > (uint64_t)st.st_size ||
      (bytes && bytes > (uint64_t)st.st_size - offset) || (!bytes && offset == (uint64_t)st.st_size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t len = bytes ? bytes : (size_t)((uint64_t)st.st_size - offset);
  int prot = PROT_READ | (write ? PROT_WRITE : 0);
  void *p = mmap(nullptr, len, prot, copy ? MAP_PRIVATE : MAP_SHARED, m->fd, (off_t)offset);
  if (p == MAP_FAILED) {
    lvk::SetErrnoError(errno);
    return nullptr;
  }
  Views &v = views();
  std::lock_guard<std::mutex> g(v.lock);
  v.sizes[p] = len;
  return p;
}

BOOL UnmapViewOfFile(LPCVOID address) {
  Views &v = views();
  size_t len;
  {
    std::lock_guard<std::mutex> g(v.lock);
    auto it = v.sizes.find(address);
    if (it == v.sizes.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    len = it->second;
    v.sizes.erase(it);
  }
  munmap(const_cast<void *>(address), len);
  return TRUE;
}

// ---- the _lopen family --------------------------------------------------------------------

static HANDLE FromHfile(HFILE f) { return (HANDLE)(INT_PTR)f; }

HFILE _lopen(LPCSTR path, int mode) {
  DWORD access;
  switch (mode & 3) {
    case OF_WRITE: access = GENERIC_WRITE; break;
    case OF_READWRITE: access = GENERIC_READ | GENERIC_WRITE; break;
    default: access = GENERIC_READ; break;
  }
  DWORD share;
  switch (mode & 0x70) {
    case OF_SHARE_EXCLUSIVE: share = 0; break;
    case OF_SHARE_DENY_WRITE: share = FILE_SHARE_READ; break;
    case OF_SHARE_DENY_READ: share = FILE_SHARE_WRITE; break;
    default: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;  // compatibility and deny-none
  }
  HANDLE h = CreateFileA(path, access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : (HFILE)(INT_PTR)h;
}

// Creates or empties the file and opens it for reading and writing; attribute 1 makes it
// read-only for later opens.
HFILE _lcreat(LPCSTR path, int attribute) {
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         CREATE_ALWAYS, (attribute & 1) ? FILE_ATTRIBUTE_READONLY : 0, nullptr);
  return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : (HFILE)(INT_PTR)h;
}

UINT _lread(HFILE file, LPVOID buffer, UINT bytes) {
  DWORD n = 0;
  if (!ReadFile(FromHfile(file), buffer, bytes, &n, nullptr)) return (UINT)HFILE_ERROR;
  return n;
}

UINT _lwrite(HFILE file, LPCCH buffer, UINT bytes) {
  DWORD n = 0;
  if (!WriteFile(FromHfile(file), buffer, bytes, &n, nullptr)) return (UINT)HFILE_ERROR;
  return n;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  // beyond what the result can tell: refused, the file stays where it was
  LONGLONG pos;
  if (!SeekWithin(FromHfile(file), offset, (DWORD)origin, 0x7FFFFFFF, &pos)) return HFILE_ERROR;
  return (LONG)pos;
}

HFILE _lclose(HFILE file) {
  if (!lvk::RemoveHandleOf(FromHfile(file), Kind::File)) return HFILE_ERROR;
  return 0;
}

}  // extern "C"
