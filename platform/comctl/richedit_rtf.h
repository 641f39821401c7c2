// Rich text (RTF) of the rich edit control: formatted runs written out and read back.
// The reader takes outside input: whatever it is given, it returns what can be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lvrich {

// One character format, as the rich edit keeps it.
struct Format {
  uint32_t effects = 0;  // CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT, CFE_PROTECTED, CFE_AUTOCOLOR
  int32_t height = 200;  // twips
  int32_t offset = 0;    // twips, positive raises
  uint32_t color = 0;    // COLORREF
  uint8_t charset = 1;
  uint8_t pitch = 0;
  std::string face = "Arial";
  bool operator==(const Format &o) const {
    return effects == o.effects && height == o.height && offset == o.offset && color == o.color &&
           charset == o.charset && pitch == o.pitch && face == o.face;
  }
  bool operator!=(const Format &o) const { return !(*this == o); }
};

struct Run {
  std::string text;  // UTF-8; paragraphs end with "\r\n"
  Format format;
};

// Writes runs as RTF. Characters outside ASCII go out as \uN (UTF-16 units).
std::string writeRtf(const std::vector<Run> &runs);

// Reads RTF; text that does not start with "{\rtf" is taken as plain text in `base`.
// Runs with the same format next to each other are merged.
std::vector<Run> readRtf(const char *data, size_t size, const Format &base);

}  // namespace lvrich
