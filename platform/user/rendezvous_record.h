// The record a rendezvous peer sends: magic "LVRV", the data word, the byte count, the
// bytes; little-endian. The reader takes it as outside input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lvrv {

constexpr uint32_t kMagic = 0x5652564C;  // "LVRV"
constexpr size_t kHeader = 12;
constexpr uint32_t kMaxBytes = 64 * 1024;

inline uint32_t Get32(const unsigned char *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Put32(unsigned char *p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = (unsigned char)(v >> (8 * k));
}

// The header's byte count, or -1 when the header is no record's.
inline long ReadHeader(const unsigned char *h, uint32_t *dataWord) {
  if (Get32(h) != kMagic) return -1;
  uint32_t n = Get32(h + 8);
  if (n > kMaxBytes) return -1;
  *dataWord = Get32(h + 4);
  return long(n);
}

// A whole record in memory: true when it is exactly one record.
inline bool ReadRecord(const unsigned char *data, size_t size, uint32_t *dataWord, std::vector<unsigned char> *bytes) {
  if (size < kHeader) return false;
  long n = ReadHeader(data, dataWord);
  if (n < 0 || size != kHeader + size_t(n)) return false;
  bytes->assign(data + kHeader, data + size);
  return true;
}

inline std::vector<unsigned char> MakeRecord(uint32_t dataWord, const void *bytes, uint32_t count) {
  std::vector<unsigned char> out(kHeader + count);
  Put32(out.data(), kMagic);
  Put32(out.data() + 4, dataWord);
  Put32(out.data() + 8, count);
  if (count) memcpy(out.data() + kHeader, bytes, count);
  return out;
}

}  // namespace lvrv
