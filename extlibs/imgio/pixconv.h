// Conversion between converter rows (ConvImageRecord layouts) and work-area rows
// (WATYPE pixel types).
#pragma once

#include <convapi.h>

#include <cstdint>
#include <vector>

namespace imgio {

// Bits a pixel of a work-area type; 0 for an unknown type.
int WaBits(int type);
// Bytes of one work-area row.
inline int64_t WaStride(int type, int width) { return (int64_t(width) * WaBits(type) + 31) / 32 * 4; }
// True for the 16-bit types (32, 64): transparency rows of 16-bit values.
inline bool Wa16(int type) { return type == 32 || type == 64; }

// Reading: what the sink receives for a record filled by RDReadHeader.
struct ReadPlan {
  int type = 0;            // WATYPE
  bool alpha = false;      // transparency rows follow
  int paletteCount = 0;    // entries for SetPalette (types 1, 2, 4)
  PALETTEENTRY palette[256] = {};
};

// Chooses the work-area type; false for a layout that cannot be taken.
bool PlanRead(const ConvImageRecord& rec, const BYTE* palette768, ReadPlan& plan);
// Turns one image row of the band buffer (plane rows of bytesPerRow bytes) into a
// work-area row and, when the plan has transparency, a transparency row.
void ConvertReadRow(const ConvImageRecord& rec, const ReadPlan& plan, const BYTE* src, BYTE* waRow, BYTE* alphaRow);
// The bytes ConvertReadRow copies unchanged from the front of the row (the layout already
// is the work area's), or 0 when it converts the row.
int64_t ReadRowCopyBytes(const ConvImageRecord& rec, const ReadPlan& plan);

// Writing: a layout of the converter's mask chosen for a work-area type.
struct WriteLayout {
  WORD colorType = 0;
  WORD bits = 0;
};

// Layouts in order of preference for a type (and transparency); only those in the mask.
std::vector<WriteLayout> WriteLayouts(int type, bool alpha, DWORD mask);

// Fills the 768-byte palette planes for a layout from the work area's palette.
void FillWritePalette(int type, const PALETTEENTRY* waPalette, const WriteLayout& layout, BYTE* palette768);

// Turns a work-area row (and transparency row, or null) into one image row of the
// converter's layout (planes, bytesPerRow and bgrOrder as WRSetupWriting set them).
void ConvertWriteRow(int type, const PALETTEENTRY* waPalette, const ConvImageRecord& rec, const BYTE* waRow,
                     const BYTE* alphaRow, BYTE* dst);
// The bytes ConvertWriteRow copies unchanged from the front of the work-area row, or 0
// when it converts the row.
int64_t WriteRowCopyBytes(int type, const ConvImageRecord& rec);
// The bytes at the front of the converter's row that ConvertWriteRow writes whatever the rows
// hold (a copy, or 8-bit colour with red and blue exchanged), or 0 when it may leave bytes
// of the row as they were.
int64_t WriteRowFillBytes(int type, const ConvImageRecord& rec);

}  // namespace imgio
