// Layer names between UTF-8, Windows-1252 and UTF-16.
#include "layername.h"

#include <cstdint>

namespace {

// Windows-1252 bytes 0x80 to 0x9F (0 where the code page has no character).
const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Lies above 0x10FFFF, so no decoded character can equal it.
constexpr char32_t kBad = 0xFFFFFFFF;

// Decodes the character at s[i] and moves i past it; kBad for a byte that starts no valid
// UTF-8 sequence (i then moves by one byte).
char32_t NextChar(const std::string &s, size_t &i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // Number of continuation bytes the lead byte asks for. 0x80 to 0xBF cannot start a character,
  // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 would pass 0x10FFFF, so
  // all of these give 0.
  const int n = c >= 0xF0 ? (c <= 0xF4 ? 3 : 0) : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
  // Needs i < s.size(). The whole sequence takes n + 1 bytes, so exactly n remaining bytes are
  // still too few.
  if (n == 0 || s.size() - i <= size_t(n)) {
    ++i;
    return kBad;
  }
  // Keeps the payload bits of the lead byte. E2 82 AC has n = 2: 0xE2 & 0x0F is 2, then 0x82, then
  // 0x20AC.
  char32_t v = c & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    if ((b(i + size_t(k)) & 0xC0) != 0x80) {
      ++i;
      return kBad;
    }
    v = v << 6 | (b(i + size_t(k)) & 0x3F);
  }
  // The smallest value that needs each length; anything lower is an overlong form and is refused,
  // as are surrogates.
  static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
    ++i;
    return kBad;
  }
  i += size_t(n) + 1;
  return v;
}

void PutUtf8(std::string &out, char32_t v) {
  if (v < 0x80) {
    out += char(v);
  } else if (v < 0x800) {
    out += char(0xC0 | v >> 6);
    out += char(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    out += char(0xE0 | v >> 12);
    out += char(0x80 | (v >> 6 & 0x3F));
    out += char(0x80 | (v & 0x3F));
  } else {
    out += char(0xF0 | v >> 18);
    out += char(0x80 | (v >> 12 & 0x3F));
    out += char(0x80 | (v >> 6 & 0x3F));
    out += char(0x80 | (v & 0x3F));
  }
}

}  // namespace

// Each character gives one byte, so the cut at max cannot split a character.
std::string LayerNameToCp1252(const std::string &utf8, size_t max) {
  std::string out;
  for (size_t i = 0; i < utf8.size() && out.size() < max;) {
    const char32_t v = NextChar(utf8, i);
    char c = '?';
    // These ranges have the same numbers in both sets. kBad falls through to the table, matches
    // nothing there and stays '?'.
    if (v < 0x80 || (v >= 0xA0 && v <= 0xFF)) {
      c = char(v);
    } else {
      for (int k = 0; k < 32; ++k)
        if (kHigh[k] && kHigh[k] == v) c = char(0x80 + k);
    }
    out += c;
  }
  return out;
}

bool LayerNameNeedsUnicode(const std::string &utf8) {
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

std::u16string LayerNameToUtf16(const std::string &utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    char32_t v = NextChar(utf8, i);
    if (v == kBad) v = 0xFFFD;
    if (v >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper ten bits give 0xD83D and its lower ten 0xDE00.
      out += char16_t(0xD800 + ((v - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((v - 0x10000) & 0x3FF));
    } else {
      out += char16_t(v);
    }
  }
  return out;
}

std::string LayerNameFromUtf16(const std::u16string &units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t v = units[i];
    // A high surrogate as the last unit fails the length test and is replaced below like any other
    // unpaired one.
    if (v >= 0xD800 && v <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      v = 0x10000 + ((v - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (v >= 0xD800 && v <= 0xDFFF) {
      v = 0xFFFD;
    }
    PutUtf8(out, v);
  }
  return out;
}

// One bad sequence turns the whole text over to Windows-1252. A lone E9 is read as that code
// page's character, while C3 A9 is kept as it is.
std::string LayerNameFromCounted(const std::string &bytes) {
  bool utf8 = true;
  for (size_t i = 0; i < bytes.size() && utf8;) utf8 = NextChar(bytes, i) != kBad;
  return utf8 ? bytes : Cp1252ToUtf8(bytes);
}

std::string Cp1252ToUtf8(const std::string &bytes) {
  std::string out;
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    char32_t v = c;
    if (c >= 0x80 && c < 0xA0) v = kHigh[c - 0x80] ? kHigh[c - 0x80] : 0xFFFD;
    PutUtf8(out, v);
  }
  return out;
}
