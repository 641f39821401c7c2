// UTF-8 as the platform's text drawing reads it (kept out of <windows.h>): a byte that begins
// no whole sequence stands for itself, the Latin-1 character of its value, as the bytes of a
// file name that is no UTF-8 do. The edit control's caret, the file dialogs' lists and the
// window titles take the text the same way.
#pragma once

#include <cstddef>
#include <string>

// The length of the whole UTF-8 sequence at s[i]; 0 for a byte that begins none.
inline size_t LvUtf8SequenceAt(const std::string &s, size_t i) {
  const unsigned char c = (unsigned char)s[i];
  const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (!n || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if (((unsigned char)s[i + k] & 0xC0) != 0x80) return 0;
  return n;
}

// The text in UTF-8, each byte that begins no whole sequence taken as Latin-1.
inline std::string LvUtf8WithLatin1(const std::string &s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (const size_t n = LvUtf8SequenceAt(s, i)) {
      out.append(s, i, n);
      i += n;
      continue;
    }
    const unsigned char c = (unsigned char)s[i++];
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
  return out;
}
