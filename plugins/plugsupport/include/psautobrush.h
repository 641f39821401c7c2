// The three automatic brush tools (oil paint, automatic brush, patches): one design, the
// differences picked by the tool's kind. Each module registers its descriptor and exports
// its entries as thin calls of these.
#pragma once

#include <hostapi.h>

#include "psartbrush.h"
#include "psbrush.h"

namespace plugsupport {

enum ArtKind : int { kArtOilPaint = 0, kArtAutoBrush = 1, kArtPatchwork = 2 };

struct ArtBrushData {
  ZkWA2000::WA *source;  // -5: the colours are taken from it
  ZkWA2000::WA *target;  // -4: the run starts from its rectangle
  FRAGMENT *fragment;    // -6: the host's
  int size, stepX, stepY, random, angle, aspect;
  int edge;  // soft edge in tenths; the patchwork's relief depth
  int brush, autoAngle;
  void *copySlot;  // 55 (answered by the tool itself)
  int depth;       // the oil paint's relief depth
  int kind;
  LVSITE *site;
  int brushW, brushH;
  ArtRun *run;
  LVPANEGROUP *pane;
  HWND paneWindow;
  HMENU menu;
  int cosine, sine;  // the pane's rotation
  int quiet;
  BrushState brushState;
};

const LVTOOLDESC *ArtToolDescriptor(int kind);

int ArtInit(int kind, LVSITE *s, LVTOOLINSTANCE *t);
int ArtTerminate(LVSITE *s, LVTOOLINSTANCE *t);
int ArtSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value);
int ArtGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value);
int ArtProcessBegin(LVSITE *s, LVTOOLINSTANCE *t);
int ArtProcessEnd(LVSITE *s, LVTOOLINSTANCE *t);
int ArtHelp(int kind, LVSITE *s);
INT_PTR ArtDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace plugsupport
