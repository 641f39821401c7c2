// tunefx: Equalize and Expand (a table from the luminance histogram inside the selection)
// and Calibrate (colour pairs). Each tool has its own instance record.
#pragma once

#include <hostapi.h>
#include <psanimate.h>

enum TuneKind { TUNE_EQUALIZE = 0, TUNE_EXPAND = 1 };

struct TuneData {
  int pixelType;
  LVRECT outRect;
  WAPIX *px;
  LVROWINSERTER *inserter;
  BYTE *rowBuffer;  // 8 bytes a pixel of the row width
  int rowWidth;
  LVPANEGROUP *pane;
  int kind;
  DWORD histogram[256];
  int table[256];  // 8-bit values, shifted left by 8 for 16-bit images
  int noProgress;
  LVSITE *site;
  plugsupport::AnimationArea anim;
  LVTOOLINSTANCE *copySlot;
};

struct CalibrateData {
  int count;
  COLORREF source[256];
  COLORREF target[256];
  LVPANEGROUP *pane;
  HWND paneWindow;
  HWND colourWindow;
  int editedWell;  // 111 source, 112 target
  LVROWINSERTER *inserter;
  BYTE *rowBuffer;
  WAPIX *px;
  int current;
  LVRECT outRect;
  LVSITE *site;
  int is48;
  int runCount;  // the pair count of the run, held to 0..254
  LVTOOLINSTANCE *copySlot;
};

// The luminance index of a pixel: the value of grey, (59 g + 11 b + 30 r + 50) / 100 of
// colour (high bytes for 16-bit data).
int LuminanceIndex(int type, const BYTE *row, int x);
void EqualizeTable(const DWORD *hist, int *table, int shift);
void ExpandTable(const DWORD *hist, int *table, int shift);
// A settings colour "r,g,b" read leniently: black unless it has two commas with something after the first.
COLORREF ParsePairColour(const char *text);
