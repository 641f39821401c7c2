// Filter files: reading and writing their 120 bytes.
#include "filfile.h"

#include <cstring>

namespace {

// Converts between a filter file's bytes and FilterValues, with the same offsets in both
// directions. Numbers go byte by byte, so the host's byte order and alignment don't matter.
const char kMagic[12] = {'L', 'V', 'F', 'i', 'l', 't', 'e', 'r', 'F', 'i', 'l', 'e'};

int32_t Le32(const unsigned char *p) {
  // Each byte is widened to unsigned first, because shifting a byte of 128 or more by 24 would
  // overflow int.
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
void PutLe32(unsigned char *p, int32_t v) {
  const uint32_t u = uint32_t(v);
  p[0] = u & 0xFF, p[1] = (u >> 8) & 0xFF, p[2] = (u >> 16) & 0xFF, p[3] = u >> 24;
}

}  // namespace

bool ParseFilterFile(const unsigned char *data, size_t size, FilterValues *out) {
  // The size test precedes memcmp, and both precede any write to out.
  if (!data || size < kFilterFileSize || memcmp(data, kMagic, sizeof kMagic) != 0) return false;
  for (int k = 0; k < 25; ++k) out->coef[k] = Le32(data + 12 + 4 * k);
  out->shift = Le32(data + 112);
  out->norm = Le32(data + 116);
  return true;
}

void FormatFilterFile(const FilterValues &v, unsigned char out[kFilterFileSize]) {
  memcpy(out, kMagic, sizeof kMagic);
  for (int k = 0; k < 25; ++k) PutLe32(out + 12 + 4 * k, v.coef[k]);
  PutLe32(out + 112, v.shift);
  PutLe32(out + 116, v.norm);
}
