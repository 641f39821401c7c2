// The conversion's row kernels: first-stage converters (a source row into a byte row or a
// B,G,R colour row) and packers (a row into processed 32-bit or 64-bit words). Every kernel
// takes (input row, output row, pixel count, palette, byte table); those that need no palette
// or table ignore them. A count of 0 or less writes nothing.
#pragma once

#include <windows.h>

namespace convtool {

using RowKernelProc = void (*)(const BYTE *in, BYTE *out, int count, const PALETTEENTRY *pal, const BYTE *tab);

// first stage
void CvtRow_1_To_24(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void CvtRow_4_To_8_Table(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void CvtRow_4_To_24_Pal(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void CvtRow_8_To_8_Table(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void CvtRow_16g_To_8(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void CvtRow_48_To_8g(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void CvtRow_8_To_24_Pal(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void CvtRow_16g_To_24(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void CvtRow_48_To_24(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
// packers (P32 unless named 64)
void PackRow_1_Index(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_1_Grey(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow64_1_Grey(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_1_RGB(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow64_1_RGB(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_4_Index(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_4_Table(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow64_4_Table(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_4_Pal(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow64_4_Pal(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_8_Table(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow64_8_Table(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_8_Pal(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow64_8_Pal(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_16g_RGB(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow64_8g_RGB(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow64_16g_RGB(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow64_24_Grey(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow64_48_Grey(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow64_24_RGB(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_48_RGB(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_16g_Grey(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_24_Grey(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_48_Grey(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_8_Direct(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow_24_RGB(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow64_16g_Grey(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);
void PackRow64_48_RGB(const BYTE *, BYTE *, int, const PALETTEENTRY *, const BYTE *);

// The expansions of the optimized palette's reading: a source row into B,G,R bytes.
void ExpandRow_1(BYTE *bgr, const BYTE *src, int count);
void ExpandRow_4(BYTE *bgr, const BYTE *src, int count, const PALETTEENTRY *pal);
void ExpandRow_8(BYTE *bgr, const BYTE *src, int count, const PALETTEENTRY *pal);
void ExpandRow_8g(BYTE *bgr, const BYTE *src, int count);
void ExpandRow_16g(BYTE *bgr, const BYTE *src, int count);
void ExpandRow_48(BYTE *bgr, const BYTE *src, int count);

}  // namespace convtool
