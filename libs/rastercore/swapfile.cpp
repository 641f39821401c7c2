// The swap file through the kernel's file calls.
#include "swapfile.h"

#include <cstdio>

namespace ZkWA2000::SwapFile {

// Opens a temporary file that lasts as long as its handle and moves blocks through that handle's
// single file pointer: Seek sets the position, and the next Read or Write starts there and
// advances it, so nothing else may use the handle between the two.
HANDLE Open(const char *folder, char *nameOut) {
  char path[MAX_PATH];
  if (folder) {
    std::snprintf(path, sizeof path, "%s", folder);
  } else {
    DWORD n = GetTempPathA(MAX_PATH, path);
    if (n == 0 || n > MAX_PATH) return INVALID_HANDLE_VALUE;
  }
  if (GetTempFileNameA(path, "lvex40", 0, nameOut) == 0) return INVALID_HANDLE_VALUE;
  // GetTempFileNameA, given 0 as its number, has already created an empty file of this name, so
  // CREATE_NEW would fail here.
  return CreateFileA(nameOut, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

bool Seek(HANDLE file, LONGLONG offset) {
  LARGE_INTEGER pos;
  pos.QuadPart = offset;
  return SetFilePointerEx(file, pos, nullptr, FILE_BEGIN) != FALSE;
}

bool Read(HANDLE file, void *buffer, DWORD bytes, DWORD *done) {
  *done = 0;
  // True does not mean a full buffer: at the end of the file ReadFile succeeds with a smaller
  // count in *done.
  return ReadFile(file, buffer, bytes, done, nullptr) != FALSE;
}

bool Write(HANDLE file, const void *buffer, DWORD bytes, DWORD *done) {
  *done = 0;
  return WriteFile(file, buffer, bytes, done, nullptr) != FALSE;
}

void Close(HANDLE file) {
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}


}  // namespace ZkWA2000::SwapFile
