// GP_INI: the masked output library of the deformation modules. A tool computes, for each
// entry of an output row, where in the source the pixel comes from (relative to the affected
// rectangle's top-left corner, in whole pixels or sixteenths), and the library samples the
// source there, keeps only what lies inside the selection and writes a processed-row entry
// (32-bit entries for 8-bit grey and 24-bit colour, 64-bit ones for the 16-bit types).
#pragma once

#include <fraglib.h>
#include <hostapi.h>

struct GP_CONTEXT {
  LVRECT work;      // the part of the source that may be sampled (rebased onto a private copy)
  LVRECT affected;  // the selection's rectangle in image coordinates
  LVRECT out;       // the output fragment's rectangle over the output work area
  RECT bounds;      // the working rectangle in image coordinates, right and bottom exclusive
  int areaKind;     // 1, 2 or 4
  int selKind;      // FRGTYPE of the selection, an inverted rectangle counted as 0
  WAINFO info;      // the source's description
  FRAGMENT *selection;
  FRAGMENT *mask;
  ZkWA2000::WA *source;
  WAPIX *srcPix;
  LVROWINSERTER *inserter;
  LVTOOLINSTANCE *tool;
  BYTE *row;  // 8-byte cells
  int originX;
  int originY;
  LVSITE *site;
  WAPIX *maskPix;
  WAPIX *layerMaskPix;
  // kept beside the module-wide fill value, so a run reads the value its own set-up wrote
  DWORD fill;
  ULONGLONG fill16;
  int inverted;       // the caller's selection is inverted
  LVRECT maskRect;    // the mask fragment's rectangle
  int rowCells;       // cells in the row buffer
  int srcWidth;       // widths of the source and layer-mask source read (a private copy's)
  int maskWidth;
};

// The product table, entry 16 a + b = a b; a module fills it once when it is loaded.
void GP_InitMulTable();

int GP_BeginIndirect(LVSITE *site, LVTOOLINSTANCE *tool, GP_CONTEXT *c, int areaKind, FRAGMENT *selection,
                     int *offsets, LVRECT *rect, int affectedFlag);
int GP_Begin(LVSITE *site, LVTOOLINSTANCE *tool, GP_CONTEXT *c, int areaKind, FRAGMENT *selection, int *offsets,
             LVRECT *rect);
int GP_End(GP_CONTEXT *c);
int GP_GetAffectedRect(LVSITE *site, LVTOOLINSTANCE *tool, FRAGMENT *f, ZkWA2000::WA *wa, LVRECT *out, int clip);

void GP_GetPixSub(GP_CONTEXT *c, int i, int x, int y);
void GP_GetPixSubX(GP_CONTEXT *c, int i, int x, int y);
void GP_GetPixSubY(GP_CONTEXT *c, int i, int x, int y);
void GP_GetPix(GP_CONTEXT *c, int i, int x, int y);
void GP_GetPixSub16(GP_CONTEXT *c, int i, int x, int y);
void GP_GetPixSubX16(GP_CONTEXT *c, int i, int x, int y);
void GP_GetPixSubY16(GP_CONTEXT *c, int i, int x, int y);
void GP_GetPix16(GP_CONTEXT *c, int i, int x, int y);
DWORD GP_ReadSrcPixel(GP_CONTEXT *c, int x, int y);
ULONGLONG GP_ReadSrcPixel16(GP_CONTEXT *c, int x, int y);
