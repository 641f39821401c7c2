// File access of converters and their loader over the record's file handle: positioned
// reads, writes and seeks. Uses the platform's _lopen family where it exists.
#pragma once

#include <windows.h>

#include <climits>
#include <cstdint>

#if !__has_include("win/files.h")
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace convio {

// Bytes read (0 at the end of the file), or -1 on an error.
inline long Read(INT file, void* buf, UINT count) {
#if __has_include("win/files.h")
  UINT n = _lread(HFILE(file), buf, count);
  return n == UINT(HFILE_ERROR) ? -1 : long(n);
#else
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(file, static_cast<char*>(buf) + done, count - done);
    if (n < 0) return done ? long(done) : -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return long(done);
#endif
}

// True when all bytes were read.
inline bool ReadAll(INT file, void* buf, UINT count) { return Read(file, buf, count) == long(count); }

// True when all bytes were written.
inline bool WriteAll(INT file, const void* buf, UINT count) {
  if (count == 0) return true;
#if __has_include("win/files.h")
  return _lwrite(HFILE(file), static_cast<LPCSTR>(buf), count) == count;
#else
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(file, static_cast<const char*>(buf) + done, count - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
#endif
}

// New position, or -1. origin: 0 start, 1 current, 2 end.
inline long Seek(INT file, long offset, int origin) {
  if (offset > LONG_MAX || offset < -long(INT_MAX)) return -1;
#if __has_include("win/files.h")
  LONG r = _llseek(HFILE(file), LONG(offset), origin);
  return r == LONG(HFILE_ERROR) ? -1 : long(r);
#else
  off_t r = ::lseek(file, off_t(offset), origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
  return r < 0 ? -1 : long(r);
#endif
}

// Size of the file (the position is kept), or -1. A regular file's size is asked for
// directly; other files are measured by seeking to their end and back.
inline long Size(INT file) {
#if __has_include("win/files.h")
  LARGE_INTEGER size;
  if (GetFileSizeEx(HANDLE(INT_PTR(file)), &size) && size.QuadPart > 0 && size.QuadPart <= 0x7FFFFFFF)
    return long(size.QuadPart);
#else
  struct stat st;
  if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= LONG_MAX)
    return long(st.st_size);
#endif
  long cur = Seek(file, 0, 1);
  if (cur < 0) return -1;
  long end = Seek(file, 0, 2);
  if (Seek(file, cur, 0) < 0) return -1;
  return end;
}

// Room for a file about to be written to `bytes` bytes, reserved at once; the file's size
// stays what it is. A hint: where nothing can be reserved the writes take their room as
// they come. Only for a size at least the file's.
inline bool Reserve(INT file, uint64_t bytes) {
#if __has_include("win/files.h")
  FILE_ALLOCATION_INFO info;
  info.AllocationSize.QuadPart = LONGLONG(bytes);
  return SetFileInformationByHandle(HANDLE(INT_PTR(file)), FileAllocationInfo, &info, sizeof info) != FALSE;
#elif defined(FALLOC_FL_KEEP_SIZE)
  return ::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes)) == 0;
#else
  (void)file;
  (void)bytes;
  return false;
#endif
}

// Opens an existing file for reading; -1 on failure.
inline INT OpenRead(LPCSTR path) {
#if __has_include("win/files.h")
  return INT(_lopen(path, 0 /* OF_READ */));
#else
  return ::open(path, O_RDONLY | O_CLOEXEC);
#endif
}

// Creates (or empties) a file for writing; -1 on failure.
inline INT Create(LPCSTR path) {
#if __has_include("win/files.h")
  return INT(_lcreat(path, 0));
#else
  return ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
}

// Closes; false when the close failed (data not saved).
inline bool Close(INT file) {
#if __has_include("win/files.h")
  return _lclose(HFILE(file)) != HFILE_ERROR;
#else
  return ::close(file) == 0;
#endif
}

}  // namespace convio
