// Whole files through the platform's file functions (so paths are taken as the rest of the
// program takes them: either separator, case-insensitive lookup).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace uifiles {

// The size of a file, false when it cannot be opened.
inline bool Size(const std::string &path, uint64_t &size) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER n{};
  bool ok = GetFileSizeEx(h, &n) != 0;
  CloseHandle(h);
  size = ok ? uint64_t(n.QuadPart) : 0;
  return ok;
}

// Reads a whole file of 1 to maxBytes bytes.
inline bool Read(const std::string &path, std::vector<uint8_t> &out, uint64_t maxBytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER n{};
  bool ok = GetFileSizeEx(h, &n) && n.QuadPart > 0 && uint64_t(n.QuadPart) <= maxBytes;
  if (ok) {
    out.resize(size_t(n.QuadPart));
    DWORD got = 0;
    ok = ReadFile(h, out.data(), DWORD(out.size()), &got, nullptr) && got == out.size();
  }
  CloseHandle(h);
  return ok;
}

// Creates (truncating) and writes a whole file.
inline bool Write(const std::string &path, const std::vector<uint8_t> &bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = bytes.empty() || (WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size());
  ok = CloseHandle(h) && ok;
  return ok;
}

}  // namespace uifiles
