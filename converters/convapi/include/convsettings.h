// Section-buffer routines compiled into every converter with options: options of one save
// are looked up in the caller's section buffer first, the settings file second, the
// converter's default last. See ConvSectionBuffer in convapi.h for the buffer's layout.
#pragma once

#include "convapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace convsettings {

// Profile access of the settings file. Until the platform's profile functions are
// available these give the default and writes fail.
inline int ProfileRead(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, int size, LPCSTR file) {
#if __has_include("win/profile.h")
  return int(GetPrivateProfileStringA(section, key, def, out, DWORD(size), file));
#else
  (void)section; (void)key; (void)file;
  if (!out || size <= 0) return 0;
  size_t n = strnlen(def ? def : "", size_t(size - 1));
  memcpy(out, def ? def : "", n);
  out[n] = 0;
  return int(n);
#endif
}
inline BOOL ProfileWrite(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
#if __has_include("win/profile.h")
  return WritePrivateProfileStringA(section, key, value, file);
#else
  (void)section; (void)key; (void)value; (void)file;
  return FALSE;
#endif
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Size in bytes of the buffer's entries plus the closing zero (0 for a null buffer).
inline size_t SectionSize(const char* buf) {
  if (!buf) return 0;
  const char* p = buf;
  while (*p) p += strlen(p) + 1;
  return size_t(p - buf) + 1;
}

// Value of key (after "=" and blanks) or null.
inline const char* FindSectionValue(const char* buf, const char* key) {
  if (!buf || !key || !*key || !*buf) return nullptr;
  for (const char* e = buf; *e; e += strlen(e) + 1) {
    const char* p = e;
    while (IsBlank(*p)) ++p;
    const char* k = key;
    while (*k && *p && Upper(*k) == Upper(*p)) { ++k; ++p; }
    if (*k) continue;
    while (IsBlank(*p)) ++p;
    if (*p != '=') continue;
    ++p;
    while (IsBlank(*p)) ++p;
    return p;
  }
  return nullptr;
}

inline int ReadSectionString(ConvSectionBuffer* cursor, const char* key, const char* section,
                             const char* def, const char* file, char* out, int size) {
  if (!out || size <= 0) return 0;
  const char* v = FindSectionValue(cursor ? *cursor : nullptr, key);
  if (!v && section && file) return ProfileRead(section, key, def ? def : "", out, size, file);
  if (!v) v = def ? def : "";
  size_t n = strnlen(v, size_t(size - 1));
  memcpy(out, v, n);
  out[n] = 0;
  return int(n);
}

inline int ReadSectionInt(ConvSectionBuffer* cursor, const char* key, const char* section, int def,
                          const char* file) {
  char text[40];
  if (ReadSectionString(cursor, key, section, "", file, text, sizeof text) == 0) return def;
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool neg = false;
  if (*p == '-') { neg = true; ++p; }
  if (*p < '0' || *p > '9') return def;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;   // clamp: a long digit string does not overflow
  }
  return int(neg ? -v : v);
}

// Removes key's entry and, for a non-null value, appends "key=value". A null key frees the
// whole block. 1 on success, 0 when memory runs out, the block would reach 64 KB or the
// cursor is null.
inline int SetSectionValue(ConvSectionBuffer* cursor, const char* key, const char* value) {
  if (!cursor) return 0;
  if (!key) {
    free(*cursor);
    *cursor = nullptr;
    return 1;
  }
  char* buf = *cursor;
  if (buf) {
    char* e = buf;
    while (*e) {
      size_t len = strlen(e) + 1;
      const char* p = e;
      while (IsBlank(*p)) ++p;
      const char* k = key;
      while (*k && *p && Upper(*k) == Upper(*p)) { ++k; ++p; }
      while (!*k && IsBlank(*p)) ++p;
      if (!*k && *p == '=') {
        size_t total = SectionSize(buf);
        memmove(e, e + len, total - size_t(e - buf) - len);
        continue;
      }
      e += len;
    }
  }
  if (!value) return 1;
  size_t used = buf ? SectionSize(buf) : 1;   // closing zero included
  size_t add = strlen(key) + 1 + strlen(value) + 1;
  if (used + add >= size_t(CONV_SECTION_MAX)) return 0;
  char* nb = static_cast<char*>(realloc(buf, used + add));
  if (!nb) return 0;
  if (!buf) nb[0] = 0;
  char* end = nb + used - 1;   // the closing zero
  snprintf(end, add, "%s=%s", key, value);
  end[add] = 0;
  *cursor = nb;
  return 1;
}

inline int WriteSectionString(ConvSectionBuffer* cursor, const char* key, const char* section,
                              const char* value, const char* file) {
  if (!SetSectionValue(cursor, key, value)) return 0;
  if (section && file) return ProfileWrite(section, key, value, file);
  return 1;
}

inline int SetSectionInt(ConvSectionBuffer* cursor, const char* key, int value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return SetSectionValue(cursor, key, text);
}

inline int WriteSectionInt(ConvSectionBuffer* cursor, const char* key, const char* section, int value,
                           const char* file) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return WriteSectionString(cursor, key, section, text, file);
}

}  // namespace convsettings
