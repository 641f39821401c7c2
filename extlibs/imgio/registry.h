// What imgio knows of each converter before loading it, in the fixed order its searches ask
// them: the module, what the converter announces (reading, writing, a signature test, its
// format number and file patterns, as its ConvGetDllInfo fills them), for a converter with a
// signature test, the first bytes of every file that test can accept, and for a writer with
// options, the section of the settings file it keeps them in.
//
// A search loads a converter only when its entry here says it may answer yes; the loaded
// converter's own record and test then decide. So a search finds what it would find with
// every module loaded, while a TIFF conversion maps the TIFF modules alone (not the BMP and
// TGA modules asked before them). The tests hold every entry to the converter's own record
// and signature test.
#pragma once

#include <convapi.h>

#include <cstddef>
#include <cstring>

#include "builtin.h"

namespace imgio {

// The first bytes a converter's signature test needs to see (at most 8 of them).
struct Signature {
  unsigned char size;
  unsigned char bytes[8];
};

struct Registration {
  const char* module;    // the converter module's file name, or kBuiltinModule
  int builtinIndex;      // the built-in converter's index in kBuiltinModule; -1 for a module
  DWORD capabilities;    // its CONV_CAN_READ, CONV_CAN_WRITE and CONV_HAS_CHECKFILE bits
  WORD formatId;         // its format number (0: it announces none)
  const char* filePattern;
  Signature signatures[2];  // a file its test accepts begins with one of these
  // The writer's section of the settings file, which the options of its last save are
  // written to (writers sharing a section share their options); null: it has none.
  const char* settingsSection = nullptr;

  bool Reads() const { return (capabilities & CONV_CAN_READ) != 0; }
  bool Writes() const { return (capabilities & CONV_CAN_WRITE) != 0; }
  // True when the signature test may accept a file beginning with these n bytes.
  bool MayAccept(const BYTE* head, size_t n) const {
    if (!Reads() || !(capabilities & CONV_HAS_CHECKFILE)) return false;
    for (const Signature& s : signatures)
      if (s.size && n >= s.size && memcmp(head, s.bytes, s.size) == 0) return true;
    return false;
  }
};

// The capability bits an entry carries (the others do not steer a search).
constexpr DWORD kRegisteredCapabilities = CONV_CAN_READ | CONV_CAN_WRITE | CONV_HAS_CHECKFILE;

// The converters in search order: the modules, then the built-in converters.
inline constexpr Registration kRegistry[] = {
    {"bmpcodec", -1, CONV_CAN_READ | CONV_CAN_WRITE | CONV_HAS_CHECKFILE, CONV_ID_BMP, "*.BMP;*.DIB;*.RLE",
     {{2, {'B', 'M'}}}, "Windows Bitmap Filter"},
    {"tgacodec", -1, CONV_CAN_READ | CONV_CAN_WRITE, CONV_ID_TGA, "*.TGA", {}, "TrueVision tgacodec"},
    {"tiffreader", -1, CONV_CAN_READ | CONV_HAS_CHECKFILE, 0, "*.TIF", {{4, {'I', 'I', 42, 0}}, {4, {'M', 'M', 0, 42}}}},
    {"tiffwriter", -1, CONV_CAN_WRITE, CONV_ID_TIFF, "*.TIF", {}, "Lumivex TIFF Writer v3.00"},
    {"j2kreader", -1, CONV_CAN_READ, CONV_ID_JPC, "*.JPC;*.JP2", {}},
    {"jp2writer", -1, CONV_CAN_WRITE, CONV_ID_JP2, "*.jp2", {}, "JPEG 2000 Compressor"},
    {"jpcwriter", -1, CONV_CAN_WRITE, CONV_ID_JPC, "*.jpc", {}, "JPEG 2000 Compressor"},
    {kBuiltinModule, 0, CONV_CAN_READ | CONV_CAN_WRITE | CONV_HAS_CHECKFILE, CONV_ID_PNG, "*.PNG",
     {{8, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}}}},
    {kBuiltinModule, 1, CONV_CAN_READ | CONV_CAN_WRITE | CONV_HAS_CHECKFILE, CONV_ID_JPEG, "*.JPG;*.JPEG;*.JPE;*.JFIF",
     {{3, {0xFF, 0xD8, 0xFF}}}, "JPEG"},
    {kBuiltinModule, 2, CONV_CAN_READ | CONV_HAS_CHECKFILE, CONV_ID_GIF, "*.GIF", {{6, {'G', 'I', 'F', '8', '7', 'a'}}, {6, {'G', 'I', 'F', '8', '9', 'a'}}}},
};

}  // namespace imgio
