// Inside the separation library.
#pragma once

#include "cmykkit.h"

#include <string>

namespace cmyk {

// Replaces invalid or unset inks and unset table entries, then recomputes the derived fields.
void Derive(CmykContext *ctx);

// Fixed-point inverse of a 3 x 3 matrix of 12-bit numbers.
void Invert(const int m[3][3], INT out[3][3]);

// Settings file of a context: the given path, or "CMYKCONV.INI" beside the library.
std::string SettingsPath(const char *path);

// The library's own module handle (for the default settings path and the dialogs).
HINSTANCE Module();

}  // namespace cmyk
