// Runtime random numbers, MulDiv, lstr functions, wsprintf and text conversions.
#include <windows.h>

#include <climits>
#include <cstring>
#include <string>

// ---- random numbers -------------------------------------------------------------------------

namespace {
// Each thread has its own state, so seeding one thread leaves the sequences of the others alone. A
// thread that never seeds runs as if seeded with 1.
thread_local uint32_t t_randState = 1;
}

extern "C" int lv_rand(void) {
  // The unsigned product wraps modulo 2^32, which the generator relies on. From state 1 the next
  // state is 2745024, and its bits 16 to 30 give 41.
  t_randState = t_randState * 214013u + 2531011u;
  return (int)((t_randState >> 16) & 0x7FFF);
}

extern "C" void lv_srand(unsigned int seed) { t_randState = seed; }

// ---- MulDiv -----------------------------------------------------------------------------------

extern "C" int MulDiv(int a, int b, int c) {
  // A zero divisor gives -1, the same value as an overflow, so a caller cannot tell either from a
  // true result of -1.
  if (c == 0) return -1;
  const int64_t p = (int64_t)a * b;
  // Rounding works on magnitudes, so that both signs round alike: for -7 * 1 / 2, mp is 7 and mc
  // is 2, q is (7 + 1) / 2 = 4, and the result is -4.
  const uint64_t mp = p < 0 ? (uint64_t)(-(p + 1)) + 1 : (uint64_t)p;
  const uint64_t mc = c < 0 ? (uint64_t)(-(int64_t)c) : (uint64_t)c;
  const uint64_t q = (mp + mc / 2) / mc;  // halves round away from zero
  const bool negative = (p < 0) != (c < 0) && q != 0;
  // A negative result may have magnitude 2^31 (INT_MIN), one more than a positive one may.
  if (negative ? q > (uint64_t)INT_MAX + 1 : q > (uint64_t)INT_MAX) return -1;
  return negative ? (int)(-(int64_t)q) : (int)q;
}

// Drives count from 1 for A, so this reports C whatever the current folder is.
extern "C" int _getdrive(void) { return 3; }

// ---- lstr functions ---------------------------------------------------------------------------

extern "C" {

int lstrlenA(LPCSTR s) { return s ? (int)strlen(s) : 0; }

LPSTR lstrcpyA(LPSTR dst, LPCSTR src) {
  if (!dst || !src) return nullptr;
  return strcpy(dst, src);
}

LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int max) {
  // max counts the terminator: "hello" with max 4 stores "hel" and a zero. With max 0 or less not
  // even the terminator is written.
  if (!dst || max <= 0) return dst;
  if (!src) src = "";
  int i = 0;
  for (; i < max - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

LPSTR lstrcatA(LPSTR dst, LPCSTR src) {
  if (!dst || !src) return nullptr;
  return strcat(dst, src);
}

}  // extern "C"

namespace {

// These characters are skipped by the first two passes of Compare and count only in its last one.
bool Ignorable(unsigned char c) { return c == '-' || c == '\''; }

// Sort class and weight of one byte at the first level: symbols, then digits, then letters
// (without regard to case), then everything outside ASCII by its byte value.
int Weight(unsigned char c) {
  // Upper case is folded onto lower, so 'A' and 'a' both weigh 0x361. The class bases lie far
  // enough apart that the classes cannot overlap.
  if (c >= 'A' && c <= 'Z') return 0x300 + (c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') return 0x300 + c;
  if (c >= '0' && c <= '9') return 0x200 + c;
  if (c < 0x80) return 0x100 + c;
  return 0x400 + c;
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The first level that finds a difference decides. "co-op" sorts before "coos" because p comes
// before s, but after "coop", which matches it until the hyphen counts in the last pass.
int Compare(LPCSTR a, LPCSTR b, bool caseSensitive) {
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
  // first level: without case, hyphens and apostrophes
  for (size_t i = 0, j = 0;;) {
    while (x[i] && Ignorable(x[i])) ++i;
    while (y[j] && Ignorable(y[j])) ++j;
    if (!x[i] || !y[j]) {
      // One text ran out first, and the longer one sorts after it. Trailing hyphens and
      // apostrophes were skipped above, so they do not count as length here.
      if (x[i] || y[j]) return x[i] ? 1 : -1;
      break;
    }
    int d = Weight(x[i]) - Weight(y[j]);
    if (d) return Sign(d);
    ++i, ++j;
  }
  // second level: case, lower before upper
  if (caseSensitive) {
    // Both texts hold the same letters at this point, so the two indexes stay in step even where
    // the ignored characters stand in different places.
    for (size_t i = 0, j = 0;;) {
      while (x[i] && Ignorable(x[i])) ++i;
      while (y[j] && Ignorable(y[j])) ++j;
      if (!x[i] || !y[j]) break;
      bool ux = x[i] >= 'A' && x[i] <= 'Z', uy = y[j] >= 'A' && y[j] <= 'Z';
      if (ux != uy) return ux ? 1 : -1;
      ++i, ++j;
    }
  }
  // last: the ignored characters; a text with more of them sorts after
  const size_t lx = strlen(a), ly = strlen(b);
  // All other characters matched in number, so a difference in length can come only from the
  // ignored ones.
  if (lx != ly) return lx < ly ? -1 : 1;
  for (size_t i = 0;; ++i) {
    int cx = x[i], cy = y[i];
    // The first level passed over case, so it must be folded again here, or lstrcmpiA would find
    // "A" and "a" different.
    if (!caseSensitive) {
      if (cx >= 'A' && cx <= 'Z') cx += 'a' - 'A';
      if (cy >= 'A' && cy <= 'Z') cy += 'a' - 'A';
    }
    if (cx != cy) return cx < cy ? -1 : 1;
    if (!cx) return 0;
  }
}

}  // namespace

extern "C" int lstrcmpA(LPCSTR a, LPCSTR b) { return Compare(a, b, true); }
extern "C" int lstrcmpiA(LPCSTR a, LPCSTR b) { return Compare(a, b, false); }

// ---- text conversions ---------------------------------------------------------------------

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The ANSI, OEM and thread code pages are all treated as UTF-8; the conversions refuse any other
// code page.
bool Utf8CodePage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_UTF8; }

// Decodes one UTF-8 sequence at s[i..n); advances i. Malformed input gives kReplacement
// with bad set and consumes one byte.
char32_t DecodeUtf8(const unsigned char *s, size_t n, size_t &i, bool &bad) {
  unsigned char c = s[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len;
  // min is the smallest code point that needs this length; the check after the loop uses it to
  // refuse overlong forms such as C0 80.
  char32_t cp, min;
  if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
  else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
  else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
  else {
    // A stray continuation byte or an impossible lead byte ends here. Stepping by just one byte
    // lets the next be decoded afresh: E2 41 42 gives U+FFFD, then "AB".
    ++i;
    bad = true;
    return kReplacement;
  }
  // This must come before the loop, which reads up to s[i + len - 1].
  if (i + len > n) {
    ++i;
    bad = true;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) {
      ++i;
      bad = true;
      return kReplacement;
    }
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    bad = true;
    return kReplacement;
  }
  // Example: E2 82 AC starts with cp 2, becomes 0x82, then 0x20AC, and i moves on by 3.
  i += len;
  return cp;
}

// The code point is not checked here; WideToUtf8 replaces surrogates before calling. Example: 0xE9
// gives C3 A9.
void EncodeUtf8(char32_t cp, std::string &out) {
  if (cp < 0x80) {
    out += (char)cp;
  } else if (cp < 0x800) {
    out += (char)(0xC0 | (cp >> 6));
    out += (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += (char)(0xE0 | (cp >> 12));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  } else {
    out += (char)(0xF0 | (cp >> 18));
    out += (char)(0x80 | ((cp >> 12) & 0x3F));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  }
}

// UTF-16 to UTF-8; lone surrogates become U+FFFD with bad set.
std::string WideToUtf8(const WCHAR *s, size_t n, bool &bad) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i skips the
      // second half of the pair.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
      bad = true;
    }
    EncodeUtf8(c, out);
  }
  return out;
}

size_t WideLength(const WCHAR *s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Hands a converted text to the caller of a conversion: refused when `refuse` (characters without
// a form the caller did not accept) or when too long to count; only its length when dstLength is 0.
template <class Text>
int GiveConverted(const Text &out, bool refuse, void *dst, int dstLength) {
  // Tested before the length query, so refused text fails even when the caller asks only for the
  // size.
  if (refuse) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (out.size() > (size_t)INT_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dstLength == 0) return (int)out.size();
  // Text that does not fit is not cut: dst stays untouched.
  if (out.size() > (size_t)dstLength) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // No terminator is added; the text has one only if the source length included it.
  std::memcpy(dst, out.data(), out.size() * sizeof(out[0]));
  return (int)out.size();
}

}  // namespace

extern "C" int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLength, LPWSTR dst,
                                   int dstLength) {
  if (!src || srcLength == 0 || srcLength < -1 || dstLength < 0 || (dstLength > 0 && !dst) ||
      (const void *)src == (const void *)dst) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!Utf8CodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted too, so "ab" gives 3. An explicit length takes
  // exactly that many bytes.
  const size_t n = srcLength == -1 ? strlen(src) + 1 : (size_t)srcLength;
  const unsigned char *s = (const unsigned char *)src;
  std::u16string out;
  out.reserve(n);
  bool bad = false;
  for (size_t i = 0; i < n;) {
    char32_t cp = DecodeUtf8(s, n, i, bad);
    if (cp >= 0x10000) {
      // Example: 0x1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten
      // bits 0x200 give DE00.
      cp -= 0x10000;
      out += (char16_t)(0xD800 + (cp >> 10));
      out += (char16_t)(0xDC00 + (cp & 0x3FF));
    } else {
      out += (char16_t)cp;
    }
  }
  // Malformed input fails only when the caller set the flag; otherwise it arrives as U+FFFD.
  return GiveConverted(out, bad && (flags & MB_ERR_INVALID_CHARS), dst, dstLength);
}

extern "C" int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLength, LPSTR dst,
                                   int dstLength, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  // CP_UTF8 refuses the two default-character arguments. The other accepted code pages allow them,
  // but defaultChar is never used.
  if (!src || srcLength == 0 || srcLength < -1 || dstLength < 0 || (dstLength > 0 && !dst) ||
      (const void *)src == (const void *)dst || !Utf8CodePage(codePage) ||
      (codePage == CP_UTF8 && (defaultChar || usedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t n = srcLength == -1 ? WideLength(src) + 1 : (size_t)srcLength;
  bool bad = false;
  std::string out = WideToUtf8(src, n, bad);
  if (usedDefaultChar) *usedDefaultChar = FALSE;  // every character has a UTF-8 form
  return GiveConverted(out, bad && (flags & WC_ERR_INVALID_CHARS), dst, dstLength);
}

// ---- wsprintf -------------------------------------------------------------------------------

namespace {

constexpr size_t kWsprintfMax = 1024;  // output including the terminator

void Pad(std::string &out, int width, bool left, char fill, const std::string &body,
         const std::string &sign = {}) {
  size_t total = sign.size() + body.size();
  // Tested before subtracting, because the unsigned difference would wrap when the text is wider
  // than the field.
  size_t pad = width > 0 && (size_t)width > total ? (size_t)width - total : 0;
  // Left alignment wins over zero fill, as zeros after a number would change its value. Zeros
  // otherwise go between sign and digits: width 6 with "-" and "42" gives "-00042".
  if (left) {
    out += sign;
    out += body;
    out.append(pad, ' ');
  } else if (fill == '0') {
    out += sign;
    out.append(pad, '0');
    out += body;
  } else {
    out.append(pad, ' ');
    out += sign;
    out += body;
  }
}

}  // namespace

// The buffer's size is not known here, so the caller must provide room for the output, up to
// kWsprintfMax bytes. The result does not count the terminator.
extern "C" int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) {
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!format) format = "";
  std::string out;
  va_list ap;
  // Arguments are taken from a copy, so the caller's list is not advanced.
  va_copy(ap, args);
  // One field can still carry the text past the limit within a pass; the cut after the loop deals
  // with that.
  for (const char *f = format; *f && out.size() < kWsprintfMax;) {
    if (*f != '%') {
      out += *f++;
      continue;
    }
    ++f;
    if (*f == '%') {
      out += '%';
      ++f;
      continue;
    }
    bool left = false, alt = false;
    char fill = ' ';
    for (;; ++f) {
      if (*f == '-') left = true;
      else if (*f == '#') alt = true;
      else if (*f == '0') fill = '0';
      else break;
    }
    int width = 0;
    // widths and precisions beyond the output limit mean nothing more
    while (*f >= '0' && *f <= '9') {
      int d = *f++ - '0';
      // Further digits are consumed but no longer added, which keeps width from overflowing.
      if (width < 100000) width = width * 10 + d;
    }
    int precision = -1;
    if (*f == '.') {
      ++f;
      precision = 0;
      while (*f >= '0' && *f <= '9') {
        int d = *f++ - '0';
        if (precision < 100000) precision = precision * 10 + d;
      }
    }
    enum { kNone, kShort, kLong, kI64 } size = kNone;
    if (*f == 'h') size = kShort, ++f;
    else if (*f == 'l') size = kLong, ++f;
    else if (f[0] == 'I' && f[1] == '6' && f[2] == '4') size = kI64, f += 3;
    const char type = *f;
    // A format that ends inside a specification stops here: "50%" writes "50".
    if (!type) break;
    ++f;
    switch (type) {
      case 'c':
      case 'C': {
        int v = va_arg(ap, int);
        // C and S are wide unless h is given; c and s are wide only with l.
        bool wide = (type == 'C' && size != kShort) || size == kLong;
        std::string body;
        if (wide) {
          WCHAR w = (WCHAR)v;
          bool bad = false;
          body = WideToUtf8(&w, 1, bad);
        } else {
          body.assign(1, (char)v);
        }
        if (!body.empty() && body[0] == 0) body.clear();  // a zero character writes nothing
        Pad(out, width, left, ' ', body);
        break;
      }
      case 's':
      case 'S': {
        bool wide = (type == 'S' && size != kShort) || size == kLong;
        std::string body;
        if (wide) {
          const WCHAR *w = va_arg(ap, const WCHAR *);
          if (!w) {
            body = "(null)";
          } else {
            size_t n = 0;
            while (w[n] && (precision < 0 || n < (size_t)precision)) ++n;
            bool bad = false;
            body = WideToUtf8(w, n, bad);
          }
        } else {
          const char *s = va_arg(ap, const char *);
          if (!s) s = "(null)";
          // strnlen stops at the precision, so with one the text needs no terminator.
          body = precision >= 0 ? std::string(s, strnlen(s, (size_t)precision)) : std::string(s);
        }
        Pad(out, width, left, ' ', body);
        break;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X': {
        uint64_t mag;
        bool neg = false;
        if (size == kI64) {
          int64_t v = va_arg(ap, int64_t);
          if ((type == 'd' || type == 'i') && v < 0) neg = true, mag = (uint64_t)0 - (uint64_t)v;
          else mag = (uint64_t)v;
        } else {
          // Without I64 the argument is read as 32 bits, even with l, since a Windows long has
          // that size.
          int v = va_arg(ap, int);
          // Only the low 16 bits count: 65535 prints as -1 with %hd and as 65535 with %hu.
          if (size == kShort) v = (type == 'd' || type == 'i') ? (int)(short)v : (int)(unsigned short)v;
          if ((type == 'd' || type == 'i') && v < 0) neg = true, mag = (uint64_t)(-(int64_t)v);
          else mag = (uint64_t)(unsigned)v;
        }
        std::string digits;
        const char *set = type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        unsigned base = (type == 'x' || type == 'X') ? 16 : 10;
        // The body runs at least once, so zero prints as "0".
        do {
          digits.insert(digits.begin(), set[mag % base]);
          mag /= base;
        } while (mag);
        if (precision >= 0 && digits.size() < (size_t)precision)
          digits.insert(0, (size_t)precision - digits.size(), '0');
        std::string sign = neg ? "-" : "";
        if (alt && base == 16) sign += type == 'X' ? "0X" : "0x";
        // A precision turns zero fill off: "%08.3d" of 5 gives five spaces and "005".
        Pad(out, width, left, precision >= 0 ? ' ' : fill, digits, sign);
        break;
      }
      default:
        // No argument is consumed here, so later specifications still match theirs.
        out += type;  // not a format type: the character itself
        break;
    }
  }
  va_end(ap);
  if (out.size() > kWsprintfMax - 1) out.resize(kWsprintfMax - 1);
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return (int)out.size();
}

extern "C" int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = wvsprintfA(buffer, format, ap);
  va_end(ap);
  return n;
}
