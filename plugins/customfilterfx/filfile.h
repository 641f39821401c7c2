// Filter files ("FIL"): 120 bytes, the magic "LVFilterFile", 25 little-endian signed 32-bit
// coefficients row by row, the shift at 112 and the norm at 116.
#pragma once

#include <cstddef>
#include <cstdint>

struct FilterValues {
  int32_t coef[25];
  int32_t norm;
  int32_t shift;
};

constexpr size_t kFilterFileSize = 120;

// Reads a file's bytes: false for a wrong magic or fewer than 120 bytes (values untouched).
bool ParseFilterFile(const unsigned char *data, size_t size, FilterValues *out);
// The 120 bytes of a file holding the values.
void FormatFilterFile(const FilterValues &v, unsigned char out[kFilterFileSize]);
