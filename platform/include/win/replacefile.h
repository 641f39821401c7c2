// Replacing a file whole (libwinkernel; include beside <windows.h> where a file is saved).
//
// A save never truncates the file it replaces: the new content goes to an empty file that
// Begin makes under a temporary name in the target's own folder (".~NAME.XXXXXX"), written
// there by whatever means the writer has (CreateFileA, _lcreat, CFile, stdio, a library)
// and closed; Commit then flushes it to the disk, gives it the target's permissions (a new
// file those the umask leaves of 0666) and renames it over the target in one step. Abort,
// or the destructor of an object that was not committed, removes the temporary file and
// leaves the target as it was. A target reached through symbolic links is replaced where
// the links point. A target that exists but is no regular file (a device, a pipe) is
// written directly: TempPath() is then the target itself and Commit only reports success.
//
// Begin fails (last error set) when the folder takes no new file or the target exists and
// may not be written (a read-only file stays read-only); Commit fails (last error set,
// temporary file removed, target untouched) when the flush, the permissions or the rename
// fail. SystemError() keeps the system's error number of the last failure (0 when the
// failure was not the system's), for a caller that shows the system's own words for it.
#pragma once

#include <windows.h>

// The last error of a save the user called off (an options dialog cancelled, progress stopped).
#ifndef ERROR_CANCELLED
#define ERROR_CANCELLED 1223L
#endif

class LvReplaceFile {
 public:
  LvReplaceFile() { m_temp[0] = m_target[0] = 0; }
  explicit LvReplaceFile(LPCSTR target) : LvReplaceFile() { Begin(target); }
  ~LvReplaceFile() { Abort(); }
  LvReplaceFile(const LvReplaceFile &) = delete;
  LvReplaceFile &operator=(const LvReplaceFile &) = delete;

  BOOL Begin(LPCSTR target);
  BOOL Commit();
  void Abort();

  // true between a successful Begin and its Commit or Abort
  BOOL Active() const { return m_state != 0; }
  // the file to write (the temporary one), "" when not active
  LPCSTR TempPath() const { return m_temp; }
  // the file it replaces, as found on this machine
  LPCSTR TargetPath() const { return m_target; }
  // the errno of the last failed Begin or Commit; 0 when it succeeded or the failure was not the system's
  int SystemError() const { return m_errno; }

 private:
  enum { kPathSize = 4096 + 32 };
  int m_state = 0;  // 0 idle, 1 temporary file made, 2 target written directly
  int m_errno = 0;
  unsigned m_newMode = 0;
  // strings: only the bytes up to the terminating zero count (an object on a saver's stack
  // need not clear 8 KB it never reads)
  char m_temp[kPathSize];
  char m_target[kPathSize];
};
