// Readers of a filter module's declarations: "PiPL" property lists and the old "_8BFM" /
// "PiMI" pair. Both stay inside the resource's bytes (counts, lengths and strings are
// checked against its size).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace filterhost {

// Supported-modes bits of a catalogue entry.
enum : uint16_t {
  kModeBitmap = 1 << 0,
  kModeGray = 1 << 1,
  kModeIndexed = 1 << 2,
  kModeRGB = 1 << 3,
  kModeCMYK = 1 << 4,
  kModeHSL = 1 << 5,
  kModeHSB = 1 << 6,
  kModeMultichannel = 1 << 7,
  kModeDuotone = 1 << 8,
  kModeLab = 1 << 9,
  kModeGray16 = 1 << 10,
  kModeRGB48 = 1 << 11,
};

// What one resource declares.
struct FilterDecl {
  std::string category;  // empty: "Other"
  std::string name;
  std::string entry;  // the last "wx86" of the resource
  uint16_t modes = 0;
  uint8_t caseInfo[28] = {};
  bool hasCaseInfo = false;
};

enum class PiplResult {
  Skipped,     // not a property list of this form: the next resource is read
  EndModule,   // a version other than 0, or a kind other than a filter: the module adds nothing more
  Entry,       // one filter
};

// Reads one "PiPL" resource of `size` bytes.
PiplResult ReadPiPL(const uint8_t *data, size_t size, FilterDecl &out);

// The modes named by an enabling expression ("in(PSHOP_ImageMode, RGBMode, ...)").
uint16_t ModesOfEnablingExpression(const std::string &text);

// Reads "_8BFM" (name) and "PiMI" (category, modes) of one id; `name` may be null when the
// module has no "_8BFM" of that id (the id is then skipped). Entry, Skipped, or EndModule
// when "PiMI" does not start with the word 3.
PiplResult ReadPiMI(const uint8_t *name, size_t nameSize, const uint8_t *pimi, size_t pimiSize, FilterDecl &out);

}  // namespace filterhost
