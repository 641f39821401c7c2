// dlgkit: the shared dialog library of the main program and the tool modules. Every export
// that serves the host's colour, style and palette interface takes the per-site record
// CDlgData first. Records that tools keep (the style records) have fixed sizes; records
// that hold pointers (CDlgData, PALEDITINFO) take their natural size.
#pragma once

#include <hostapi.h>
#include <windows.h>

// ---------------------------------------------------------------------------------------
// Style records (kinds 0..5), shared by the tools, the host and the style pages.
enum StyleKind { STYLE_PEN = 0, STYLE_LINE = 1, STYLE_EDGE = 2, STYLE_MAGICWAND = 3, STYLE_ARTTEXT = 4, STYLE_SMARTSEL = 5 };
#define STYLE_KINDS 6
#define STYLE_RECORD_MAX 60

struct PenStyleData {
  int customShape;     // "PenIsCustomShape"
  int stdShape;        // "PenStdShape" 0 square .. 5 dry
  int customWidth;     // "PenIsCustomWidth"
  int width;           // "PenWidth"
  int fading;          // "PenFading" 0..100
  int insertLogic;     // "InserlLogic" 0..10
  int smoothEdge;      // "DefUseSmoothEdge"
  int edgeUnits;       // "DefEdgeUnits" 0 percent, 1 pixel
  int densityLevel;    // "DefDensityValue" 0..3
  WORD pixelEdge[4];   // "PenPixelEdge%d"
  WORD percentEdge[4]; // "PenPercentEdge%d"
  WORD percentDensity[4];  // "PenPercentDensity%d", at most 100
};
struct LineStyleData {
  int shape;        // "LineShape" 0 solid .. 4 dash-dot-dot
  int hvOnly;       // "LineHV"
  int customWidth;  // "LineIsCustomWidth"
  int width;        // "LineWidth"
};
struct EdgeStyleData {
  int random;        // "EdgeRandom" 1 random, 0 transparent
  int insertLogic;   // "InserlLogic"
  int smoothEdge;    // "DefUseSmoothEdge"
  int edgeUnits;     // "DefEdgeUnits"
  int densityLevel;  // "DefDensityValue"
  WORD pixelEdge[4];
  WORD percentEdge[4];
  WORD percentDensity[4];
};
struct MagicWandStyleData {
  int unifold;     // "MagicUnifold"
  int tolerance;   // "MagicTolerance" 0..100
  int colorModel;  // "MagicColorModel" 0 RGB, 1 HSV
  int components;  // "MagicComponents" bits R 1, G 2, B 4, H 8, S 16, V 32
};
struct ArtTextStyleData {
  int style;  // "ArtTextStyle" 0..35
};
struct SmartSelStyleData {
  int radius;    // "SmartWidth" 2..20
  int contrast;  // "SmartContrast" 1..100
  int segment;   // "SmartFreg" 1..20
};
static_assert(sizeof(PenStyleData) == 60);
static_assert(sizeof(LineStyleData) == 16);
static_assert(sizeof(EdgeStyleData) == 44);
static_assert(sizeof(MagicWandStyleData) == 16);
static_assert(sizeof(ArtTextStyleData) == 4);
static_assert(sizeof(SmartSelStyleData) == 12);

// Messages of the style protocol.
#define WM_STYLE_SETDATA 1494
#define WM_STYLE_CHANGED 1495
#define WM_STYLE_RELEASE 1498
#define WM_STYLE_ACTIVATE 1499
#define WM_VIEW_SMOOTHEDGE 1258  // posted to the active image window after an edge change
#define WM_DLGHELPCONTEXT 870

struct StyleSlot {
  UINT openCount;
  HWND page;
  HWND master;
  HLVHOOK hook;
  int commonForAll;
  BYTE record[STYLE_RECORD_MAX];
};

struct StyleManager;
struct PalEditorData;

// The per-site record of the library.
struct CDlgData {
  LVSITE *site;
  UINT selColorOpen;
  HLVHOOK selColorHook;
  HWND selColorWnd;
  StyleSlot slots[STYLE_KINDS];
  StyleManager *styleManager;
  PalEditorData *palEditor;
};

// ---------------------------------------------------------------------------------------
// Palettes
struct PALEDITINFO {
  WORD count;
  PALETTEENTRY *entries;
  WORD first;
  WORD number;
};
struct PALEDITRANGE {
  int first;
  int number;
  PALETTEENTRY *entries;
};

#define PALEDIT_PALETTE 0x5D8
#define PALEDIT_ACTIVATED 0x5D9
// The Select Color protocol (colours are 0x00BBGGRR): the window shows the colour of
// SETCOLOR (lParam), writes the colour shown to the DWORD at GETCOLOR's lParam, sends later
// choices to SETOWNER's wParam, and sends its owner CHOSEN (lParam the colour) for every
// colour the user chooses.
#define SELCOLOR_SETCOLOR 0x5B8
#define SELCOLOR_GETCOLOR 0x5B9
#define SELCOLOR_SETOWNER 0x5BA
#define SELCOLOR_CHOSEN 0x5BC

#define PALEDITCTL_SETCOUNT 0x402
#define PALEDITCTL_SETENTRIES 0x403
#define PALEDITCTL_GETCURSEL 0x404
#define PALEDITCTL_SETCURSEL 0x405

#define PALCTL_SETIMAGE 0x5B8
#define PALCTL_GETIMAGE 0x5B9
#define PALCTL_GETCOLOR 0x5BA
#define PALCTL_SETCOLOR 0x5BB
#define PALCTL_PICKMODE 0x5BC
#define PALCTL_NOPICKMODE 0x5BD
#define PALCTL_GETDATA 0x5BE
#define PALCTL_SETDATA 0x5BF
#define PALCTL_SETEDITABLE 0x5C0
#define PALCTL_SETPALETTE 0x5C1
#define PALCTL_GETPALETTE 0x5C2
#define PALCTL_CHANGED 0x5C3
#define PALCTL_INDEX 0x5C4

#define DIBCTL_SETIMAGE 0x5B8
#define DIBCTL_GETIMAGE 0x5B9
#define DIBCTL_GETCOLOR 0x5BA
#define DIBCTL_SETCOLOR 0x5BB
#define DIBCTL_PICKMODE 0x5BC
#define DIBCTL_PAINTMODE 0x5BD
#define DIBCTL_GETRADIUS 0x5BE
#define DIBCTL_SETRADIUS 0x5BF
#define DIBCTL_LOCKPAINT 0x5C0
#define DIBCTL_SETDATA 0x5C1
#define DIBCTL_GETDATA 0x5C2

// "ZK_CTL_SCRL32", the colour scroll control (style bit 1: vertical). A range word holds the
// minimum in its low word and the maximum in its high word; positions are unsigned 16-bit.
// The parent gets WM_HSCROLL / WM_VSCROLL with SB_THUMBTRACK while dragging and
// SB_THUMBPOSITION on the release.
#define SCRL_SETRANGE 0x5B8      // lParam range word
#define SCRL_SETFROMCOLOR 0x5B9  // lParam COLORREF at the start of the gradient
#define SCRL_SETTOCOLOR 0x5BA    // lParam COLORREF at the end
#define SCRL_SETKIND 0x5BD       // wParam SCRL_KIND_*
#define SCRL_SETPOS 0x5BF        // wParam position (not clamped, no notification)
#define SCRL_GETPOS 0x5C0
#define SCRL_GETRANGE 0x5C1
enum ScrlKind { SCRL_KIND_RED = 0, SCRL_KIND_GREEN, SCRL_KIND_BLUE, SCRL_KIND_HUE, SCRL_KIND_VALUE, SCRL_KIND_SATURATION };

// Density options record edited by the "Density Options" dialog.
struct DensityOptions {
  int area;   // 1 edge, 0 density
  int units;  // 0 percent, 1 pixel
  int level;  // 0..3
  WORD pixelLevels[4];
  WORD edgeLevels[4];
  WORD densityLevels[4];
  LVSITE *site;
};

extern "C" {
// library and per-site data
LVEXPORT CDlgData *AllocCDlgData(LVSITE *site);
LVEXPORT void FreeCDlgData(CDlgData *data);
LVEXPORT void ControlBolvan(void);
LVEXPORT int BuildContentsHelpPath(char *buffer, LVSITE *site);
LVEXPORT BOOL RegisterNCDialogClass(HINSTANCE instance);
LVEXPORT void UnregisterNCDialogClass(HINSTANCE instance);
LVEXPORT LRESULT CALLBACK NCDialogWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// styles
LVEXPORT int LoadStyleData(CDlgData *p, int kind, void *record, const char *section);
LVEXPORT int SaveStyleData(CDlgData *p, int kind, void *record, const char *section);
LVEXPORT int OpenStyleDlg(CDlgData *p, int kind);
LVEXPORT int BindStyleDlg(CDlgData *p, int kind, HWND master, const void *record, DWORD reserved);
LVEXPORT int ShowStyleDlg(CDlgData *p, int kind);
LVEXPORT void CloseStyleDlg(CDlgData *p, int kind);
LVEXPORT HWND GetStyleMasterWnd(CDlgData *p, int kind);
LVEXPORT int SetStyleOwnerTool(CDlgData *p, int kind, int restricted);
// style manager
LVEXPORT int OpenStyleMngDlg(CDlgData *p);
LVEXPORT int IsStyleMngDlgOpen(CDlgData *p);
LVEXPORT HWND GetStyleMngDlg(CDlgData *p);
LVEXPORT int ShowStylePageDlg(CDlgData *p, int kind);
LVEXPORT void CloseStylePageDlg(CDlgData *p);

// Gadget dialog: 1 OK, 2 Cancel, -1 not created
LVEXPORT int OpenGadgetDialog(CDlgData *p, HWND owner, const char *caption, int mode, const char *folder,
                              const char *extension, char *path, int size, int reserved);

// palette editor
LVEXPORT int OpenPalEditor(CDlgData *p);
LVEXPORT int BindPalEditor(CDlgData *p, HWND owner, const PALEDITINFO *info);
LVEXPORT int ActivatePalEditor(CDlgData *p);
LVEXPORT int ShowPalEditor(CDlgData *p);
LVEXPORT int ClosePalEditor(CDlgData *p);

// palette files and clipboard
LVEXPORT int Pal_SavePalette(HWND owner, DWORD *count, PALETTEENTRY *entries);
LVEXPORT int Pal_LoadPalette(HWND owner, DWORD *count, PALETTEENTRY *entries);
LVEXPORT void Pal_CopyPalette(HWND owner, DWORD *count, PALETTEENTRY *entries);
LVEXPORT int Pal_PastePalette(HWND owner, DWORD *count, PALETTEENTRY *entries);

// density options
LVEXPORT void SetDensityOptionsSite(DensityOptions *record, LVSITE *site);
LVEXPORT int EditDensityOptions(DensityOptions *record);

// the colour dialogs' HSV model: hue 0..1535 (1536 means 0), saturation 0..256, value 0..255
LVEXPORT void HSVToRGB(int h, int s, int v, int *red, int *green, int *blue);
LVEXPORT void RGBToHSV(int red, int green, int blue, int *h, int *s, int *v);

// The Select Color window, one a process, kept open while the site's open count is above
// 0 (each Open matched by one Close). Open and Show return the window (for the platform's
// colour dialog its anchor window) or null.
LVEXPORT HWND OpenSelColorWindow(CDlgData *p, HWND parent, HWND owner, COLORREF color);
LVEXPORT HWND ShowSelColorWindow(CDlgData *p, HWND owner, COLORREF color);
LVEXPORT void CloseSelColorWindow(CDlgData *p);
LVEXPORT int IsSelColorWindowOpened(CDlgData *p);
LVEXPORT int IsSelColorWindowVisible(CDlgData *p);
// Colour management (paths cut to 259 characters, null for none) and monitor gamma in
// hundredths for the select-colour dialog's colour controls.
LVEXPORT void SetupICMSelColorWindow(CDlgData *p, const char *profile1, const char *profile2, int param1, int param2);
LVEXPORT void SetSelColorWindowGamma(CDlgData *p, int red, int green, int blue);
// Takes a colour from an image window (the average under a dragged square) or the screen;
// the capture window gets the mouse meanwhile. -1 when the user cancels (right button).
LVEXPORT COLORREF PickUpColor(CDlgData *p, HWND capture, HINSTANCE promptModule, UINT promptId);

// the colour scroll control's class (registered at start-up)
LVEXPORT BOOL RegisterScrollControl(HINSTANCE instance);
LVEXPORT void UnregisterScrollControl(HINSTANCE instance);
}
