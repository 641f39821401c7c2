// RGB <-> CMYK separation. Plain functions, also bound by ordinal (see cmykkit.def).
#pragma once

#include <windows.h>

// The separation context: plain data that may be copied whole and back. Callers keep it
// opaque; its layout is given here so that the options dialogs and tests can copy it.
struct CmykContext {
  INT inks[7][3];          // C, M, Y, C+M, C+Y, M+Y, C+M+Y as R, G, B; R = -1 unset
  INT paperWhite[3];       // always 255, 255, 255
  INT blackFromMax;        // non-zero: black from the maximum of R, G, B
  INT maxBlackTable[256];  // -1 = computed default
  INT minBlackTable[256];
  INT suppressNoise;       // never saved
  INT separationMethod;    // 0 precise (iterative), 1 approximate (direct)
  INT maxBlack12[256];     // derived: tables in 12-bit fixed point
  INT minBlack12[256];
  INT coefficients[7][3];  // derived: a_c, a_m, a_y, a_cm, a_cy, a_my, a_cmy per channel R, G, B
  INT linearMatrix[3][3];  // derived
  INT inverseMatrix[3][3]; // derived
  INT nonIdealInks;        // derived
};

extern "C" {
LVEXPORT CmykContext *InitCMYK(const char *settingsPath);
LVEXPORT int SetCMYKOptions(HWND owner, int full, CmykContext *ctx);
LVEXPORT BYTE *PixelRGB2CMYK(const BYTE *rgb, BYTE *cmyk, CmykContext *ctx);
LVEXPORT BYTE *PixelCMYK2RGB(const BYTE *cmyk, BYTE *rgb, CmykContext *ctx);
LVEXPORT void RowRGB2CMYK(const BYTE *bgr, BYTE *c, BYTE *m, BYTE *y, BYTE *k, int count, int invert,
                          CmykContext *ctx);
LVEXPORT void RowCMYK2RGB(BYTE *bgr, const BYTE *c, const BYTE *m, const BYTE *y, const BYTE *k, int count,
                          int invert, CmykContext *ctx);
LVEXPORT void RowRGB2CMYK_Ext(const BYTE *bgr, BYTE *plane, int channel, int count, int invert,
                              CmykContext *ctx);
LVEXPORT void TermCMYK(CmykContext *ctx, int save, const char *settingsPath);
LVEXPORT BYTE *PixelRGB2CMYK16bit(const WORD *rgb, BYTE *cmyk, CmykContext *ctx);
LVEXPORT BYTE *PixelCMYK2RGB16bit(const WORD *cmyk, BYTE *rgb, CmykContext *ctx);
LVEXPORT void RowRGB2CMYK16bit(const WORD *bgr, WORD *c, WORD *m, WORD *y, WORD *k, int count, int invert,
                               CmykContext *ctx);
// Registers the spin-arrow control class "ARROWCTL32" (done when the library is loaded).
LVEXPORT BOOL RegisterArrowControl(HINSTANCE inst);
LVEXPORT void RowCMYK2RGB16bit(WORD *bgr, const WORD *c, const WORD *m, const WORD *y, const WORD *k,
                               int count, int invert, CmykContext *ctx);
}
