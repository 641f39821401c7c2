// pentool: the selection-area tool "Area_Pen" that paints its effect onto the image: every
// button-down and every move with the button held runs the effect once on a dab, a square or
// a disc of the pen's width at the pointer, scaled and weakened by tablet pressure. The right
// button paints with the tool "#Erase_Tool" the same way.
#pragma once

#include <hostapi.h>
#include <fraglib.h>

// The pen style record (kind 0 of the host's style records), section "Pen Tool".
struct PenStyleData {
  int customShape;  // "PenIsCustomShape" (not used by the pen)
  int stdShape;     // "PenStdShape" 0..5
  int customWidth;  // "PenIsCustomWidth" (not used by the pen)
  int width;        // "PenWidth" in image pixels
  int fading;       // "PenFading" percent lost a dab, 0..100
  int insertMode;   // "InserlLogic" 0..10 (0 after Init)
  int smoothEdge;   // "DefUseSmoothEdge"
  int edgeUnits;    // "DefEdgeUnits" 1 pixels, 0 percent
  int edgePreset;   // "DefDensityValue" 0..3
  short pixelEdge[4];       // "PenPixelEdge%d"
  short percentEdge[4];     // "PenPercentEdge%d"
  short percentDensity[4];  // "PenPercentDensity%d"
};
static_assert(sizeof(PenStyleData) == 60);

struct PenTool {
  LVTOOLINSTANCE *effectTool;  // parameter -32
  LVTOOLINSTANCE *eraseTool;   // "#Erase_Tool", or null
  LVPANEGROUP *pane;
  HWND paneWindow;
  HWND strokeWindow;
  int running;
  int hooked;
  int active;
  int leftStroke, rightStroke;
  int sourceKept;
  int pendingMessage;
  PenStyleData style;
  int fade;
  HLVHOOK hook;
  int spare;
  // the site the instance lives in and the number its hook is known by
  LVSITE *site;
  DWORD hookId;
};

extern HMODULE g_penModule;

// Pen dabs (pendab.cpp)
int PenCanRunTool(LVSITE *s, LVTOOLINSTANCE *tool, int pixelType);
int PenCanRunOnWindow(LVSITE *s, LVTOOLINSTANCE *tool, HWND window);
int PenPrepareEffect(LVSITE *s, LVTOOLINSTANCE *tool);
int PenDab(LVSITE *s, PenTool *d, HWND window, POINT point, int paint, int first);
// the style record held to the ranges the dabs rely on
PenStyleData PenClampedStyle(const PenStyleData &in);
