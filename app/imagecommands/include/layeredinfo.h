// The header and image resources of a layered file (".PSD" and ".LVD" share the layout): size,
// pixel type and the resolution record (resource 1005). All numbers are big-endian. Header-only
// and window-free, so the libFuzzer target needs nothing else; every length read is checked
// against the bytes the source has left before anything is skipped or read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct LAYEREDFILEINFO {
  int32_t width = 0, height = 0;
  int pixelType = 0;  // WATYPE: 1 bitmap, 8 grey, 32 16-bit grey, 4 indexed, 16 RGB, 64 48-bit RGB
  float xRes = 0;
  int16_t xResUnit = 0, widthUnit = 0;  // 1 dots per inch, 2 dots per centimetre
  float yRes = 0;
  int16_t yResUnit = 0, heightUnit = 0;
  bool hasResolution = false;  // the file holds the record (else the four above stay 0)
};

// A source over bytes in memory.
class LayeredInfoMemory {
 public:
  LayeredInfoMemory(const void *data, size_t size) : p_(static_cast<const uint8_t *>(data)), left_(size) {}
  bool Read(void *out, size_t n) {
    if (n > left_) return false;
    if (n) std::memcpy(out, p_, n);
    p_ += n;
    left_ -= n;
    return true;
  }
  bool Skip(uint64_t n) {
    if (n > left_) return false;
    p_ += n;
    left_ -= size_t(n);
    return true;
  }
  uint64_t Left() const { return left_; }

 private:
  const uint8_t *p_;
  size_t left_;
};

namespace layeredinfo {

template <class Source>
bool Be(Source &s, uint32_t *v, int bytes) {
  uint8_t b[4] = {};
  if (!s.Read(b, size_t(bytes))) return false;
  uint32_t r = 0;
  for (int i = 0; i < bytes; ++i) r = (r << 8) | b[i];
  *v = r;
  return true;
}

}  // namespace layeredinfo

// Reads the header and the image resources section; false on any error (an unknown colour mode,
// a length beyond the rest of its section or of the file, a short read).
template <class Source>
bool ParseLayeredHeader(Source &s, LAYEREDFILEINFO *info) {
  using layeredinfo::Be;
  LAYEREDFILEINFO out;
  uint32_t v = 0, depth = 0, mode = 0;
  if (!s.Skip(4 + 2 + 6)) return false;    // signature, version, reserved
  if (!Be(s, &v, 2)) return false;          // channels
  if (!Be(s, &v, 4)) return false;
  out.height = int32_t(v);
  if (!Be(s, &v, 4)) return false;
  out.width = int32_t(v);
  if (!Be(s, &depth, 2) || !Be(s, &mode, 2)) return false;
  switch (mode) {
    case 0: out.pixelType = 1; break;
    case 1: out.pixelType = depth == 16 ? 32 : 8; break;
    case 2: out.pixelType = 4; break;
    case 3: out.pixelType = depth == 16 ? 64 : 16; break;
    default: return false;
  }
  if (!Be(s, &v, 4) || !s.Skip(v)) return false;   // colour mode data
  uint32_t section = 0;
  if (!Be(s, &section, 4) || section > s.Left()) return false;
  int64_t R = section;
  while (R != 0) {
    uint32_t id = 0, n = 0, size = 0;
    if (R < 6 || !s.Skip(4) || !Be(s, &id, 2)) return false;
    R -= 6;
    if (!Be(s, &n, 1) || int64_t(n) > R) return false;
    if (!s.Skip(n)) return false;
    int64_t nameSize = int64_t(n) + 1;
    if (nameSize & 1) {
      if (!s.Skip(1)) return false;
      ++nameSize;
    }
    R -= nameSize;
    if (R < 4 || !Be(s, &size, 4)) return false;
    int64_t padded = (int64_t(size) + 1) & ~int64_t(1);
    R -= 4;
    if (padded > R) return false;
    if (id == 1005 && padded == 16) {
      uint8_t b[16];
      if (!s.Read(b, 16)) return false;
      auto fixed = [&](int at) {
        const uint32_t f = (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
        return float(double(int32_t(f)) / 65536.0);
      };
      auto word = [&](int at) { return int16_t((b[at] << 8) | b[at + 1]); };
      out.xRes = fixed(0);
      out.xResUnit = word(4);
      out.widthUnit = word(6);
      out.yRes = fixed(8);
      out.yResUnit = word(12);
      out.heightUnit = word(14);
      out.hasResolution = true;
    } else if (!s.Skip(uint64_t(padded))) {
      return false;
    }
    R -= padded;
    if (R < 0) return false;
  }
  *info = out;
  return true;
}
