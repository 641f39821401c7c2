// Layer names in layered files: the counted name in the legacy 8-bit code page (Windows-1252)
// that other programs read, and the UTF-16 name of the "luni" block. Our texts are UTF-8.
#pragma once

#include <string>

// The name as Windows-1252 bytes: '?' for each character (or byte that is not UTF-8) the code
// page lacks, at most `max` bytes.
std::string LayerNameToCp1252(const std::string &utf8, size_t max);
// True when the name holds anything but ASCII (it then needs the UTF-16 block).
bool LayerNameNeedsUnicode(const std::string &utf8);
// The name as UTF-16 units; bytes that are not UTF-8 become U+FFFD.
std::u16string LayerNameToUtf16(const std::string &utf8);
// UTF-16 units to UTF-8; unpaired surrogates become U+FFFD.
std::string LayerNameFromUtf16(const std::u16string &units);
// A counted name without a UTF-16 block: kept when it is UTF-8 (our older files), else read as
// Windows-1252.
std::string LayerNameFromCounted(const std::string &bytes);
// Windows-1252 bytes as UTF-8 (U+FFFD for the five bytes the code page leaves out).
std::string Cp1252ToUtf8(const std::string &bytes);
