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

// The options dialogs (templates 101, 102, 103); the context comes as the init parameter.
INT_PTR CALLBACK OptionsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK InksProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK BlackProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

// Runs one of them modally on ctx: confirmed, the context is derived again; cancelled, it
// is restored bit for bit. Returns the dialog's result (0 when cancelled or not shown).
INT_PTR RunEditing(HWND parent, int templ, DLGPROC proc, CmykContext *ctx);

}  // namespace cmyk
