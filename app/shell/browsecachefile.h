// The reader of "LVBRWS.TMP", the browse palette's thumbnail cache: the framework's archive of
// the map from full path to CPaletteItem (schema 1), read without trusting one byte of it.
// Header-only and free of the program's libraries, so that the fuzz target builds alone.
//
// Layout (little-endian): the entry count (16 bits, or 0xFFFF and 32 bits); each entry the key
// (length byte below 255, else 0xFF and 16 bits below 0xFFFE, else 0xFF 0xFFFF and 32 bits;
// then the bytes) and the item: the first one tagged 0xFFFF, schema 1, name length 12,
// "CPaletteItem"; later ones tagged 0x8000 | 1 (the class's index; 0x7FFF and 0x80000001 as
// the wide form); then time low, time high, width, height (32 bits each) and, when width and
// height are both non-zero, the 40-byte bitmap header and height x ((width x 3 + 3) / 4 x 4)
// bytes of rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace browsefile {

struct Entry {
  std::string key;
  uint32_t timeLow = 0, timeHigh = 0, width = 0, height = 0;
  std::vector<uint8_t> dib;  // header and rows; empty without a picture
};

constexpr uint32_t kMaxThumbW = 120, kMaxThumbH = 90, kMaxKey = 4096;

class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : m_p(data), m_left(size) {}
  bool Bytes(void *out, size_t n) {
    if (n > m_left) return false;
    if (n) std::memcpy(out, m_p, n);
    m_p += n;
    m_left -= n;
    return true;
  }
  bool U8(uint8_t &v) { return Bytes(&v, 1); }
  bool U16(uint16_t &v) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = uint16_t(b[0] | (b[1] << 8));
    return true;
  }
  bool U32(uint32_t &v) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
  }
  size_t Left() const { return m_left; }

 private:
  const uint8_t *m_p;
  size_t m_left;
};

// The entries of a cache file; false (and no entries) when anything does not hold.
inline bool Parse(const uint8_t *data, size_t size, std::vector<Entry> &out) {
  out.clear();
  Reader r(data, size);
  uint16_t c16 = 0;
  if (!r.U16(c16)) return false;
  uint32_t count = c16;
  if (c16 == 0xFFFF && !r.U32(count)) return false;
  // an entry takes at least a key byte, a two-byte tag and sixteen bytes of item
  if (count > r.Left() / 19) return false;
  std::set<std::string> keys;
  bool classSeen = false;
  std::vector<Entry> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    uint8_t b = 0;
    if (!r.U8(b)) return false;
    uint32_t len = b;
    if (b == 0xFF) {
      uint16_t w = 0;
      if (!r.U16(w)) return false;
      len = w;
      if (w == 0xFFFE) return false;  // wide texts are not written by this program
      if (w == 0xFFFF && !r.U32(len)) return false;
    }
    if (len == 0 || len > kMaxKey || len > r.Left()) return false;
    e.key.resize(len);
    if (!r.Bytes(e.key.data(), len)) return false;
    if (e.key.find('\0') != std::string::npos || !keys.insert(e.key).second) return false;
    // the object's tag: the class the first time, its index afterwards; an object named
    // again (a back reference) or none is not an entry of ours
    uint16_t tag = 0;
    if (!r.U16(tag)) return false;
    if (tag == 0xFFFF) {
      if (classSeen) return false;
      uint16_t schema = 0, nameLen = 0;
      char name[12];
      if (!r.U16(schema) || schema != 1 || !r.U16(nameLen) || nameLen != 12 || !r.Bytes(name, 12) ||
          std::memcmp(name, "CPaletteItem", 12) != 0)
        return false;
      classSeen = true;
    } else if (tag == 0x7FFF) {
      uint32_t wide = 0;
      if (!classSeen || !r.U32(wide) || wide != 0x80000001u) return false;
    } else if (tag != 0x8001 || !classSeen) {
      return false;
    }
    if (!r.U32(e.timeLow) || !r.U32(e.timeHigh) || !r.U32(e.width) || !r.U32(e.height)) return false;
    if (e.width > kMaxThumbW || e.height > kMaxThumbH) return false;
    if (e.width && e.height) {
      const size_t stride = ((size_t(e.width) * 3 + 3) / 4) * 4, bytes = 40 + size_t(e.height) * stride;
      if (bytes > r.Left()) return false;
      e.dib.resize(bytes);
      r.Bytes(e.dib.data(), bytes);
      auto u32 = [&e](size_t at) {
        return uint32_t(e.dib[at]) | (uint32_t(e.dib[at + 1]) << 8) | (uint32_t(e.dib[at + 2]) << 16) |
               (uint32_t(e.dib[at + 3]) << 24);
      };
      auto u16 = [&e](size_t at) { return uint32_t(e.dib[at]) | (uint32_t(e.dib[at + 1]) << 8); };
      // header: size 40, the same width and height (rows from the bottom), 1 plane, 24 bits,
      // no compression
      if (u32(0) != 40 || u32(4) != e.width || u32(8) != e.height || u16(12) != 1 || u16(14) != 24 || u32(16) != 0)
        return false;
    }
    entries.push_back(std::move(e));
  }
  out.swap(entries);
  return true;
}

}  // namespace browsefile
