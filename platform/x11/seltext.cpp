// Text conversions between the program's clipboard text ("\r\n" line ends, ending at a NUL)
// and the bytes X clients exchange (UTF-8, or Latin-1 for STRING). A peer's bytes are
// untrusted: every length is checked and invalid UTF-8 becomes U+FFFD.
#include <string>

#include "x11_internal.h"

namespace lvx {

std::string programTextToUtf8(const char *p, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n && p[i]; i++) {
    if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') continue;  // "\r\n" -> "\n"
    out.push_back(p[i]);
  }
  return out;
}

std::string programTextToLatin1(const char *p, size_t n) {
  std::string out, u = programTextToUtf8(p, n);
  for (size_t i = 0; i < u.size();) {
    unsigned char c = (unsigned char)u[i];
    if (c < 0x80) {
      out.push_back((char)c);
      i++;
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < u.size() && ((unsigned char)u[i + 1] & 0xC0) == 0x80) {
      out.push_back((char)(((c & 0x1F) << 6) | ((unsigned char)u[i + 1] & 0x3F)));
      i += 2;
    } else {
      out.push_back('?');  // no Latin-1 form: one mark for the whole character
      i++;
      while (i < u.size() && ((unsigned char)u[i] & 0xC0) == 0x80) i++;
    }
  }
  return out;
}

// The length of the valid UTF-8 sequence at p (at most n bytes), 0 when it is not one.
static size_t utf8SequenceAt(const unsigned char *p, size_t n) {
  unsigned c = p[0];
  size_t len;
  unsigned cp;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
  else return 0;
  if (len > n) return 0;
  for (size_t i = 1; i < len; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return len;
}

std::string utf8ToProgramText(const unsigned char *p, size_t n, bool latin1) {
  std::string out;
  out.reserve(n + n / 16);
  for (size_t i = 0; i < n;) {
    unsigned c = p[i];
    if (c == 0) {  // the program's text ends at a NUL: dropped
      i++;
      continue;
    }
    if (c == '\r') {  // "\r\n" and a lone "\r" are both one line end
      out += "\r\n";
      i += (i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c == '\n') {
      out += "\r\n";
      i++;
      continue;
    }
    if (latin1) {
      char b[4];
      out.append(b, utf8Encode(c, b));
      i++;
      continue;
    }
    size_t len = utf8SequenceAt(p + i, n - i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";  // a byte that is not UTF-8: the replacement character
      i++;
      continue;
    }
    out.append((const char *)p + i, len);
    i += len;
  }
  return out;
}

}  // namespace lvx
