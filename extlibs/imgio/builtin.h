// imgio's own converters, reached through the same converter interface as the modules.
// They live in the module imgiocodecs (codecs.cpp), which imgio loads only when a search
// asks one of them (registry.h), so their libraries are mapped only for their files.
#pragma once

#include <convapi.h>
#include <convdrive.h>

#include <cstring>

namespace imgio {

// The module of the built-in converters and its one export: fills the export table and the
// capability record of converter `index` (0 PNG, 1 JPEG, 2 GIF); FALSE past the last one.
constexpr const char* kBuiltinModule = "imgiocodecs";
constexpr const char* kBuiltinEntry = "ImgioBuiltinConverter";
using PFN_ImgioBuiltinConverter = BOOL (*)(int index, convdrive::Functions* f, ConvDllInfo* info);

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
