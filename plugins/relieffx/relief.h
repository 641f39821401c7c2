// The relief modules (grey relief and colour relief): one instance record, the cell rule,
// the relief value of a row's pixels, the pane.
#pragma once

#include <fxframe.h>

#include <cstdint>
#include <vector>

struct ReliefData {
  ZkWA2000::WA *src;  // -5
  ZkWA2000::WA *in;   // -4
  int contrast;       // 0
  int cellX, cellY;   // 1, 2: working cell sizes
  int type;           // the run's output type
  int limitX, limitY;
  HWND paneWnd;
  LVPANEGROUP *pane;
  int typedX, typedY;
  BYTE updating;
  BYTE wide;  // 16-bit channels
  LVROWINSERTER *inserter;
  void *row;
  int rowLength;
  LVRECT rect;
  WAPIX *px;
};

// What tells the two modules apart.
struct ReliefKind {
  bool colour;            // colour relief: scales the pixel's colour
  const DWORD *helpIds;   // three contexts: contrast, cell x, cell y
};

// An odd cell size of at least 3, at most the limit.
int CellRule(int v, int limit);
// The cell limit of a side: (side div 4) x 2 - 1; 32767 without an image.
int CellLimit(int side);

// The relief values of output row y (width of the rectangle), 0 .. 255 or 0 .. 65535; false
// when memory runs out.
bool ReliefValues(ReliefData &d, int y, std::vector<int> &v);

// The entries the two modules share.
int ReliefInit(LVSITE *s, ReliefData &d);
int ReliefTerminate(LVSITE *s, ReliefData &d);
int ReliefGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, void *value);
int ReliefSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value);
int ReliefBegin(LVSITE *s, LVTOOLINSTANCE *t, ReliefData &d);
int ReliefEnd(LVSITE *s, LVTOOLINSTANCE *t, ReliefData &d);
INT_PTR ReliefPane(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp, const DWORD *help);

extern const LVPARAMDEF *const kReliefParams[];
