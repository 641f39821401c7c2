// Readers of "PiPL" and "_8BFM"/"PiMI" resources.
#include "pipl.h"

#include <pifilter.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace filterhost {

namespace {

// Little-endian reads, byte by byte, so the address needs no alignment; the caller must have
// checked that the bytes exist.
uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A length-prefixed text inside `size` bytes, at most `limit` characters, cut at a zero.
std::string Pascal(const uint8_t *p, size_t size, size_t limit) {
  if (size == 0) return {};
  // The length byte is only an upper bound: with size 5, a length byte of 200 and limit 127, 4
  // characters are taken.
  size_t n = std::min<size_t>({p[0], size - 1, limit});
  std::string s(reinterpret_cast<const char *>(p + 1), n);
  return s.substr(0, s.find('\0'));
}

// A zero-terminated text inside `size` bytes.
std::string CText(const uint8_t *p, size_t size, size_t limit) {
  size_t n = 0;
  while (n < size && n < limit && p[n]) ++n;
  return std::string(reinterpret_cast<const char *>(p), n);
}

// Mode byte of "mode" and "PiMI": bit 7 bitmap ... bit 0 multichannel.
uint16_t ModesOfByte(uint8_t b) {
  uint16_t m = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (0x80 >> i)) m |= uint16_t(1u << i);
  return m;
}

}  // namespace

// Doesn't evaluate the expression, only collects the mode names in its first image-mode list. "in
// (PSHOP_ImageMode, RGBMode, GrayScaleMode)" gives kModeRGB | kModeGray. Names must match exactly,
// including case; unknown ones are ignored, and 0 means none was found.
uint16_t ModesOfEnablingExpression(const std::string &text) {
  std::string t;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') t += c;
  static const char kHead[] = "in(PSHOP_ImageMode";
  size_t at = t.find(kHead);
  if (at == std::string::npos) return 0;
  // Now at the comma after the head, so the first name cut out is empty and matches nothing.
  at += sizeof kHead - 1;
  size_t end = t.find(')', at);
  if (end == std::string::npos) end = t.size();
  static const struct {
    const char *name;
    uint16_t bit;
  } kNames[] = {{"RGBMode", kModeRGB},         {"GrayScaleMode", kModeGray}, {"Gray16Mode", kModeGray16},
                {"RGB48Mode", kModeRGB48},     {"BitmapMode", kModeBitmap},  {"IndexedMode", kModeIndexed},
                {"CMYKMode", kModeCMYK},       {"HSLMode", kModeHSL},        {"HSBMode", kModeHSB},
                {"MultichannelMode", kModeMultichannel}, {"DuotoneMode", kModeDuotone}, {"LabMode", kModeLab}};
  uint16_t modes = 0;
  size_t p = at;
  while (p < end) {
    size_t comma = t.find(',', p);
    // A comma beyond the closing bracket belongs to later text, so the last name is cut at the
    // bracket.
    if (comma == std::string::npos || comma > end) comma = end;
    const std::string name = t.substr(p, comma - p);
    for (const auto &n : kNames)
      if (name == n.name) modes |= n.bit;
    p = comma + 1;
  }
  return modes;
}

// The output is reset first and filled as properties are read, so after a result other than Entry
// it may be partly filled. A list that breaks off still gives Entry with what was read up to
// there.
PiplResult ReadPiPL(const uint8_t *data, size_t size, FilterDecl &out) {
  out = FilterDecl();
  if (!data || size < 10 || U16(data) != 1) return PiplResult::Skipped;
  if (U32(data + 2) != 0) return PiplResult::EndModule;
  uint32_t count = U32(data + 6);
  size_t at = 10;
  for (uint32_t i = 0; i < count; ++i) {
    // at never exceeds size, so the subtraction can't wrap. Each round uses at least 16 bytes, so
    // a huge count ends with the data.
    if (size - at < 16) break;
    const uint32_t vendor = U32(data + at), key = U32(data + at + 4), length = U32(data + at + 12);
    at += 16;
    const size_t avail = size - at;
    const size_t have = std::min<size_t>(length, avail);
    if (vendor == PI_FOURCC('8', 'B', 'I', 'M')) {
      // Zeroed and filled with at most 519 bytes, so the fixed-size reads of "kind", "mode" and
      // "fici" see zeros where the data is short.
      uint8_t buf[520] = {};
      memcpy(buf, data + at, std::min<size_t>(have, sizeof buf - 1));
      const size_t n = std::min<size_t>(have, sizeof buf - 1);
      switch (key) {
        case PI_FOURCC('c', 'a', 't', 'g'): out.category = Pascal(buf, n, 127); break;
        case PI_FOURCC('n', 'a', 'm', 'e'): out.name = Pascal(buf, n, 127); break;
        case PI_FOURCC('k', 'i', 'n', 'd'): {
          std::string k(reinterpret_cast<const char *>(buf), 4);
          for (char &c : k) c = char(toupper(static_cast<unsigned char>(c)));
          // Codes are stored with their bytes reversed, so "8BFM" reads as "MFB8" here. Any other
          // kind ends the reading at once.
          if (k != "MFB8") return PiplResult::EndModule;
          break;
        }
        // Modes from this byte and from "enbl" are added together, whichever comes first.
        case PI_FOURCC('m', 'o', 'd', 'e'): out.modes |= ModesOfByte(buf[0]); break;
        case PI_FOURCC('e', 'n', 'b', 'l'): out.modes |= ModesOfEnablingExpression(CText(buf, n, n)); break;
        case PI_FOURCC('f', 'i', 'c', 'i'):
          memcpy(out.caseInfo, buf, sizeof out.caseInfo);
          out.hasCaseInfo = true;
          break;
        case PI_FOURCC('w', 'x', '8', '6'): out.entry = CText(buf, n, 259); break;
        default: break;
      }
    }
    // each property's data is padded to a multiple of 4
    if (length > avail) break;
    // Length 5 advances by 8. Widening to size_t before adding 3 keeps a length near the 32-bit
    // limit from wrapping to 0 in a 64-bit build.
    const size_t padded = (size_t(length) + 3) & ~size_t(3);
    if (padded > avail) break;
    at += padded;
  }
  return PiplResult::Entry;
}

// The "PiMI" part is checked first and ends the module if it doesn't fit; a bad name part only
// skips this pair. Name and category may already be set when Skipped is returned.
PiplResult ReadPiMI(const uint8_t *name, size_t nameSize, const uint8_t *pimi, size_t pimiSize, FilterDecl &out) {
  out = FilterDecl();
  if (!pimi || pimiSize < 2 || U16(pimi) != 3) return PiplResult::EndModule;
  if (!name || nameSize < 2 || U16(name) != 3) return PiplResult::Skipped;
  out.name = CText(name + 2, nameSize - 2, 255);
  size_t at = 2;
  out.category = CText(pimi + at, pimiSize - at, 127);
  // the text and its zero
  while (at < pimiSize && pimi[at]) ++at;
  if (at >= pimiSize) return PiplResult::Skipped;
  ++at;
  if (pimiSize - at < 16) return PiplResult::Skipped;
  const uint8_t *w = pimi + at;
  if (U16(w) != 4 || U16(w + 2) != 0 || U16(w + 6) != 16 || U16(w + 8) > 1) return PiplResult::Skipped;
  out.modes = ModesOfByte(uint8_t(U16(w + 10) & 0xFF));
  // Read as little-endian, so the four letters stand reversed in the resource; only four spaces or
  // this host's code pass.
  const uint32_t host = U32(w + 12);
  if (host != PI_FOURCC(' ', ' ', ' ', ' ') && host != PI_FOURCC('L', 'V', 'E', 'X')) return PiplResult::Skipped;
  return PiplResult::Entry;
}

}  // namespace filterhost
