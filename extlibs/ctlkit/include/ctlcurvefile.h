// ctlkit's curve files (".LVC"): the four tone curves of the Curves tool, composite, red,
// green and blue, 256 bytes each. The layout is ours:
//
//   offset 0     4 bytes  "LVC1"
//   offset 4   256 bytes  composite curve (output level of each input level 0..255)
//   offset 260 256 bytes  red curve
//   offset 516 256 bytes  green curve
//   offset 772 256 bytes  blue curve          (1028 bytes in all)
//
// Ordinal 3 reads a file into the curves, ordinal 4 writes them; both take (path, owner
// window, path, number of curves (4), curves, 0) and answer non-zero on success. Anything
// but the 1028-byte layout is refused and leaves the curves as they were.
#pragma once

#include <windows.h>

#include <cstddef>

#define CTLKIT_CURVEFILE_SIZE 1028

extern "C" {
LVEXPORT int CtlReadCurveFile(const char *path, HWND owner, const char *path2, int count, BYTE *curves,
                              int reserved);  // @3
LVEXPORT int CtlWriteCurveFile(const char *path, HWND owner, const char *path2, int count, const BYTE *curves,
                               int reserved);  // @4
// The reader's check of a file's bytes: 1 and `count` curves (1..4) copied when the bytes
// have the layout, else 0 with the curves untouched.
LVEXPORT int CtlParseCurveFile(const void *data, size_t size, BYTE *curves, int count);
}
