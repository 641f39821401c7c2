// Run-length coding of bitmap rows (RLE8, RLE4): each row ends with the end-of-line
// escape 0, 0; the caller adds the end-of-bitmap escape.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmprle {

// Codes n bytes as count/value pairs and literal runs. `unit` is the number of pixels one
// byte holds (1 for RLE8, 2 for RLE4); counts are written in pixels, so at most 255 / unit
// bytes go into one packet.
inline void EncodeBytes(const uint8_t* p, size_t n, int unit, std::vector<uint8_t>& out) {
  const size_t maxBytes = 255 / unit;
  size_t i = 0;
  while (i < n) {
    const size_t look = std::min(maxBytes, n - i);
    size_t same = 1;
    while (same < look && p[i + same] == p[i]) ++same;
    if (same < 3 && n - i >= 4 && look >= 4) {
      // literal run: up to three equal bytes in a row or the end of the look-ahead
      size_t len = 4;
      while (len < look && !(len + 2 < look && p[i + len] == p[i + len + 1] && p[i + len] == p[i + len + 2])) ++len;
      if (len & 1) len += (len == look) ? size_t(-1) : 1;   // even: no pad byte
      out.push_back(0);
      out.push_back(uint8_t(len * unit));
      out.insert(out.end(), p + i, p + i + len);
      i += len;
    } else {
      out.push_back(uint8_t(same * unit));
      out.push_back(p[i]);
      i += same;
    }
  }
}

// One row of width index bytes.
inline void EncodeRle8Row(const uint8_t* row, int width, std::vector<uint8_t>& out) {
  EncodeBytes(row, size_t(width), 1, out);
  out.push_back(0);
  out.push_back(0);
}

// One row of width 4-bit pixels (two a byte, the first in the high nibble).
inline void EncodeRle4Row(const uint8_t* row, int width, std::vector<uint8_t>& out) {
  EncodeBytes(row, size_t(width) / 2, 2, out);
  if (width & 1) {
    out.push_back(1);
    out.push_back(row[width / 2]);
  }
  out.push_back(0);
  out.push_back(0);
}

}  // namespace bmprle
