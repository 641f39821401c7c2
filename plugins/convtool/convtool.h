// convtool's instance record and the routines its run and its two panes share.
#pragma once

#include <ditherlib.h>
#include <hostapi.h>

#include "convkernels.h"

namespace convtool {

// a palette record: version, count and 256 entries (a LOGPALETTE with room)
struct PaletteRecord {
  WORD version;
  WORD count;
  PALETTEENTRY entries[256];
};
static_assert(sizeof(PaletteRecord) == 4 + 256 * 4);

// Instance data of every conversion tool (zero-filled by the host), in the order of the
// conversion's fields, at natural sizes.
struct ConvertData {
  ZkWA2000::WA *source;  // -5
  ZkWA2000::WA *input;   // -4, the image the panes look at
  ZkWA2000::WA *dest;    // -1
  int target;            // -19, a WATYPE code
  LVPANEGROUP *optionsPane;
  HWND paneWindow;
  int toolActive;
  LVTOOLINSTANCE *tool;
  // the run
  BYTE *processed;
  const BYTE *currentRow;
  BYTE *firstBuf;
  BYTE *ditherOut;
  int firstSize, ditherSize;
  int width;  // the source's width (pixels a kernel call)
  RowKernelProc first, packer;
  LVROWINSERTER *inserter;
  int outWidth;
  WAPIX *px;
  PALETTEENTRY *palCopy;
  BYTE *table;
  HDITHERROWS ditherer;
  HDITHEROBJ lookup;
  void *lookupRecord;
  PaletteRecord *destPal;
  // options
  int copyAsIs;
  int dither;       // 0..20
  int paletteType;  // 0 standard, 1 optimized, 2 custom
  int numColors;    // 2..256
  int ditherTo16;
  LVPANEGROUP *palettePane;
  DWORD customSize;  // 0..256
  PALETTEENTRY custom[256];
  HWND nextViewer;
  int pendingError;
  HWND paletteWindow;  // the tool window while the palette editor pane is attached
};

ConvertData *Data(LVSITE *s, LVTOOLINSTANCE *t);
void SetPending(ConvertData *d, int textId);
void ReleaseConversion(LVSITE *s, LVTOOLINSTANCE *t, ConvertData *d);
int UseCustomPalette(ConvertData *d, int n);
// an optimized palette of at most n colours of the work area into the record (sorted by
// red + green + blue); with both slots the colour lookup made for it stays there
int BuildOptimizedPalette(ZkWA2000::WA *src, int n, PaletteRecord *rec, HDITHEROBJ *ctxSlot, void **recSlot);
void UpdateOptionsPane(LVSITE *s, ConvertData *d, int reason);
void UpdatePalettePane(LVSITE *s, HWND window, ConvertData *d);

}  // namespace convtool
