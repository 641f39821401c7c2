// linearfx: twelve neighbourhood filters (hand drawing, scatter, facetted glass, mosaic,
// emboss, Graham filter, outlining, minimum, maximum, median, sharpening, heavy
// sharpening) sharing one instance block, one settings section and one row pipeline.
//
// The pipeline keeps a window of W x H source pixels round each output pixel: H window rows
// of n + W pixels (position p is image column outRect.x - W/2 + p; window row j of output
// row y is image row y - H/2 + j; the image's edges repeat), one row kernel computes a
// whole output row, and SetPoint only packs one pixel of it.
#pragma once

#include <hostapi.h>

#include <cstdint>

namespace linearfx {

struct LinearFilterData;
typedef int (*FetchRowFn)(LVSITE *, int y, void *dst, ZkWA2000::WA *src, int x0, int count, LVROWREADER *reader,
                          int imageWidth, int imageHeight);
typedef void (*KernelFn)(LinearFilterData *, int y);
// one packed output pixel of column x of the block's current row
typedef ULONGLONG (*OutputPixelFn)(const LinearFilterData *, int x);

// The instance block. The first fields sit at the offsets the parameter records declare.
struct LinearFilterData {
  ZkWA2000::WA *inputWA;  // parameter -4
  int filterWidth;        // parameter 0, W
  int filterHeight;       // parameter 1, H
  int channel;            // parameter 2: 0 composite, 1 red, 2 green, 3 blue, 4 hue, 5 value, 6 saturation
  int angle;              // parameter 3, emboss angle in degrees
  int storedWidth;        // "FilterX"
  int storedHeight;       // "FilterY"
  int maxWidth, maxHeight;
  BYTE updatingControls;
  DWORD backgroundColor;  // red in the low byte
  BYTE **ring;            // H + 1 row buffers: the window rows, then the output row
  BYTE *scratch;          // W x 24 bytes
  int imageWidth, imageHeight;
  LVRECT outRect;
  LVROWREADER *rowReader;
  ZkWA2000::WA *sourceWA;
  LVPANEGROUP *pane;
  HWND paneWindow;
  int filterCode;
  int isGrey;
  FetchRowFn fetchRow;
  KernelFn kernel;
  OutputPixelFn outputPixel;
  int cosAngle, sinAngle;
  int terminated;
  int angleGuard;
  // the colour of parameter 4 (its own place: a colour never reaches the stored size)
  COLORREF color;
  LVTOOLINSTANCE *copySlot;  // parameter 55's declared place; the value goes through the tool
  // the run: the window size it uses, the rows allocated, the next row expected, the
  // background value of each of the three channel places, the channel place of one-channel
  // converters
  int runWidth, runHeight;
  int ringRows;
  int nextRow;
  int background[3];
  int place;
};

// filter codes
enum {
  kHandDraw = 1, kTornado = 3, kFacetted = 4, kMosaic = 5, kEmboss = 6, kGraham = 7, kOutline = 8, kMinimum = 9,
  kMaximum = 10, kMedian = 11, kSharp = 12, kHeavySharp = 13
};

// the routines of a variant: suffix index 0 "8", 1 "16", 2 "24", 3..5 "24R/G/B", 6..8
// "24H/V/S", 9 "48", 10..12 "48R/G/B"
enum { kV8, kV16, kV24, kV24R, kV24G, kV24B, kV24H, kV24V, kV24S, kV48, kV48R, kV48G, kV48B, kVariants };
KernelFn ChooseKernel(int filterCode, int variant);

// frees what a run holds (the ring, the scratch, the row reader, the source reference)
void EndRun(LVSITE *s, LinearFilterData *d);

// C and S of an angle: trunc(4096 cos/sin(angle x 3.14 / 180))
void DirectionOf(int angle, int *c, int *s);

HINSTANCE ModuleInstance();
LinearFilterData *Data(LVSITE *s, LVTOOLINSTANCE *t);
// the size pane's limits texts and values after a new input (does nothing without a pane)
void UpdateSizePane(LVSITE *s, LinearFilterData *d);

}  // namespace linearfx
