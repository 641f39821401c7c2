// inserttool: the hidden tool "#Insert_Tool" that pastes an image, under its 8-bit coverage
// mask, onto a target rectangle of a tool run's output: scaled (point sampling, or bilinear
// in sixteenths when enlarging), converted to the output's pixel type (dithered onto the
// output's palette when it has one) and handed back through the host's row inserter.
#pragma once

#include <hostapi.h>
#include <ditherlib.h>
#include <fraglib.h>

#include <cstddef>

struct InsertData;

// One row kernel: (old output row, image row sy, image row sy1 or null, fy, data). Writes the
// processed row, or the dither input row for paletted outputs.
typedef void (*InsertRowKernel)(const BYTE *outRow, const BYTE *row0, const BYTE *row1, int fy, InsertData *d);

struct InsertData {
  // the parameters, in the order of the parameter table
  ZkWA2000::WA *work;        // -5 (not read)
  ZkWA2000::WA *input;       // -4 the work area being edited
  ZkWA2000::WA *image;       // 0 the image to insert
  ZkWA2000::WA *mask;        // 1 its coverage, 8-bit grey
  FRAGMENT *target;          // -6 the target rectangle
  FRAGMENT *outFrg;          // -8 made at every run
  int noPreview;             // -16
  int noProgress;            // -9
  ZkWA2000::WA *layerMaskSrc;  // 51
  int ignoreTransparency;    // -28 (read by the host's inserter)
  int layerFlags;            // 59 (read by the host's inserter)
  int toolId;                // 2 the tool the insertion runs for
  // the pane
  LVPANEGROUP *pane;
  HWND paneWindow;
  // the recorded preview
  ZkWA2000::WA *prevImage;
  HWND prevWindow;
  ZkWA2000::WA *prevMask;
  RECT prevRect;
  int hookActive;
  // the dithering combo's last fill
  int comboFilled, comboHadInput, comboInputType;
  // the run
  LVROWINSERTER *inserter;
  BYTE *processed;
  int outWidth;
  WAPIX *pxOut, *pxImage, *pxImage1, *pxMask, *pxMask1;
  const BYTE *covRow, *covRow1;
  BYTE *ditherIn, *ditherOut;
  HDITHERROWS ditherer;
  HDITHEROBJ ditherWork;
  void *ditherWorkAddress;
  int *colMap;
  BYTE *colFrac;
  int interpolate;  // the setting
  BYTE outPalette[256][4];
  BYTE srcPalette[256][4];  // red, green, blue; or srcPalette[i][0] the grey for grey outputs
  InsertRowKernel plainKernel, ditherKernel;
  int interpolating;
  int ditherMethod;  // the setting, 0..20
  LVRECT targetRect, outRect;
  int previewOn;
  long overlayId;
  int noLayerMask;
  WAPIX *pxLayerSrc, *pxLayerSrc1;
  // kept for the run: the image's size and the output's type
  int srcW, srcH, outType;
  LVSITE *site;
};

extern HMODULE g_insertModule;

// the run (insertrun.cpp)
int CheckInsertSources(LVSITE *s, InsertData *d, int running);
int BeginInsert(LVSITE *s, LVTOOLINSTANCE *t, InsertData *d);
int InsertRow(LVSITE *s, LVTOOLINSTANCE *t, InsertData *d, int y);
void FreeInsertRun(LVSITE *s, LVTOOLINSTANCE *t, InsertData *d);
// the row map: source row and its fraction in sixteenths for target row dy
void InsertRowMap(const InsertData *d, int dy, int *sy, int *fy);
// the column map of a target width (srcW, dstW): c and fx for every x
void InsertColumnMap(int srcW, int dstW, int interpolating, int *c, BYTE *fx);

// the kernels (insertkernels.cpp): the plain (or dithering) kernel of an (output, image)
// pair of pixel types; null when there is none.
InsertRowKernel FindInsertKernel(int outType, int imageType);

// the pane and the live preview (insertpane.cpp)
void UpdateInsertPreview(LVSITE *s, InsertData *d);
void UpdateInsertThumbnail(LVSITE *s, InsertData *d);
void FillDitheringCombo(LVSITE *s, InsertData *d);
void HideInsertPreview(LVSITE *s, InsertData *d, HWND window);
void ClearInsertPreviewRecord(InsertData *d);
void ForgetInsertHooks(InsertData *d);
InsertData *InsertDataOf(LVSITE *s, LVTOOLINSTANCE *t);
void RegisterInsertInstance(LVTOOLINSTANCE *t);
void UnregisterInsertInstance(LVTOOLINSTANCE *t);
