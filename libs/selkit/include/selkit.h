// selkit: the selection handler. A handler is attached to one image window, holds at most
// one fragment and turns the window's mouse and key messages into edits of it: drawing a
// rectangle, ellipse, line, polygon or text shape, dragging its handles, moving it, nudging
// it with the arrow keys. It sees the window through one hook in the host's hook chain
// (classes 1, 2 and 4 with the pass-on bit), draws the shape's outline with fraglib's outline
// painting, reports every change to its owner through the procedures of its description and
// writes the shape's position to a status-bar source.
//
// One SfrgData a site keeps the last text, line and polygon settings any handler of that
// site used, so that a new handler starts with what the user chose last.
//
// Everything runs on the user-interface thread. Records that hold pointers take their
// natural size; the field order is the system's.
#pragma once

#include <windows.h>

#include <fraglib.h>
#include <hostapi.h>
#include <outline.h>

// Sent down the hook chain with a region in wParam: every hook that draws marks on the
// window adds their window area to it; the image view empties it first.
#define WM_QUERYVIEWRGN 0x4F0
// The main window's outline animation timer.
#define SF_ANIMATION_TIMER 1331

struct SelHandler;

// the owner's procedures; context is word 6 of the description
typedef void (*SFCHANGEPROC)(SelHandler *handler, LPARAM context, FRAGMENT *fragment, int dragging);
typedef int (*SFQUERYPROC)(SelHandler *handler, LPARAM context, HWND window);
typedef void (*SFFINISHPROC)(SelHandler *handler, LPARAM context);
typedef void (*SFRELEASEPROC)(SelHandler *handler, LPARAM context);

struct SelHandlerDesc {
  DWORD request;         // non-zero: the query procedure is used
  SFCHANGEPROC change;   // after every change of the fragment (flag 1 while dragging)
  SFQUERYPROC query;     // may the shape cursor be set over this window?
  SFFINISHPROC finish;   // a line finished, or a double-click on a held shape
  SFRELEASEPROC release; // once, when the handler is deleted
  LPARAM context;
};

// Per-site defaults.
struct SfrgData {
  LVSITE *site;
  int textValid;
  char *text;  // owned, may be null
  LOGFONTA textFont;
  int lineValid;
  int lineWidth;
  int lineStyle;
  int lineHV;
  int polygonValid;
  int polygonFillMode;
};

extern "C" {

LVEXPORT SfrgData *SF_AllocSfrgData(LVSITE *site);
LVEXPORT void SF_FreeSfrgData(SfrgData *data);

LVEXPORT SelHandler *SF_CreateSelHandler(SfrgData *data, const SelHandlerDesc *desc);
LVEXPORT void SF_DeleteSelHandler(SelHandler *h);
LVEXPORT int SF_SetStatusBarSources(SelHandler *h, int first, int second);
LVEXPORT HWND SF_GetSelHandlerWnd(SelHandler *h);
LVEXPORT int SF_SetSelHandlerWnd(SelHandler *h, HWND window);
LVEXPORT FRAGMENT *SF_GetSelHandlerFrg(SelHandler *h);
LVEXPORT int SF_SetSelHandlerFrg(SelHandler *h, FRAGMENT *fragment, HRGN region);
LVEXPORT int SF_GetFrgType(SelHandler *h);
LVEXPORT int SF_GetFrgInversion(SelHandler *h);
LVEXPORT int SF_GetAspectMode(SelHandler *h);
LVEXPORT DWORD SF_GetAspectValue(SelHandler *h);
LVEXPORT int SF_GetTextFrgFont(SelHandler *h, LOGFONTA *font);
LVEXPORT int SF_GetTextFrgTextLength(SelHandler *h);
LVEXPORT int SF_GetTextFrgText(SelHandler *h, char *buffer, int size);
LVEXPORT int SF_GetLineFrgWidth(SelHandler *h);
LVEXPORT int SF_GetLineFrgStyle(SelHandler *h);
LVEXPORT int SF_GetLineFrgHV(SelHandler *h);
LVEXPORT int SF_GetPolygonFrgFillMode(SelHandler *h);
LVEXPORT int SF_SetDefFrgType(SelHandler *h, int type);
LVEXPORT int SF_SetDefFrgInversion(SelHandler *h, int inversion);
LVEXPORT int SF_SetAspect(SelHandler *h, int mode, DWORD value);
LVEXPORT int SF_SetDefTextFrgData(SelHandler *h, const LOGFONTA *font, const char *text);
LVEXPORT int SF_SetDefLineFrgData(SelHandler *h, int width, int style, int hv);
LVEXPORT int SF_SetDefPolygonFrgData(SelHandler *h, int fillMode);
LVEXPORT int SF_BeginSelectFrg(SelHandler *h, MSG *message, int *result);
LVEXPORT int SF_EndSelectFrg(SelHandler *h);
LVEXPORT int SF_DNotMoveFrg(SelHandler *h, int lock);
LVEXPORT int SF_HideSelectionEdges(SelHandler *h, int hide);

// Autoscroll while dragging: one a process.
LVEXPORT UINT_PTR SF_InitAutoScroll(HWND window);
LVEXPORT BOOL SF_TerminateAutoScroll(void);

}  // extern "C"
