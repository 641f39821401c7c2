// imgio's own converters, reached through the same converter interface as the modules.
#pragma once

#include <convapi.h>
#include <convdrive.h>

#include <cstring>

namespace imgio {

// Fills the export table and the capability record of one built-in converter.
void PngConverter(convdrive::Functions& f, ConvDllInfo& info);
void JpegConverter(convdrive::Functions& f, ConvDllInfo& info);
void GifConverter(convdrive::Functions& f, ConvDllInfo& info);

inline void SetText(char* field, size_t size, const char* text) {
  size_t n = strnlen(text, size - 1);
  memcpy(field, text, n);
  field[n] = 0;
}

// Largest image a built-in reader decodes into memory at once (bytes).
constexpr long long kMaxImageBytes = 1LL << 31;

}  // namespace imgio
