// The painting tools: the brush base (strokes into a temporary stroke layer above the target,
// one undo step a stroke, the merge with the tool's opacity and mode, pen pressure, the
// selection as a smooth mask), the dab engine of the paint brush and the tools built on it,
// and the autoscroll object that scrolls the image window while a stroke leaves it.
//
// Image coordinates follow the layers': x from the left, y upward from the bottom row; a
// RECT's top is its lower y. Row r of a layer's work areas is image row rect.top + r. Dab
// masks are stored in the same row order (row 0 is the dab's lowest image row).
#pragma once

#include <windows.h>
#include <win/afx.h>

#include <map>
#include <vector>

#include <layer.h>
#include <rastercore.h>

class CLvex40View;
class CLvex40Doc;
struct FRAGMENT;

// The edge settings an option page hands to a brush with its width (and to the main frame's
// "Edge Options" request).
#ifndef LV_BRUSHEDGE_DEFINED
#define LV_BRUSHEDGE_DEFINED
struct BRUSHEDGE {
  int random;     // 0 transparent edge, 1 random (dithered)
  int inPixels;   // 1: widths in pixels, 0: in percent of the brush width
  int level;      // 0..3: None, Low, Medium, High
  WORD pixels[4];
  WORD percents[4];
};
#endif

// What the painting tools need of the application: its colours, the pen, the images of the
// program folder. The program installs its own; the default answers black and white, no pen.
class CPaintHost {
 public:
  virtual ~CPaintHost() {}
  virtual COLORREF ForegroundColor() { return RGB(0, 0, 0); }
  virtual COLORREF BackgroundColor() { return RGB(255, 255, 255); }
  // The pen pressure 0..255 and the width ratio num / den; 255 and 1 / 1 without a pen.
  virtual int GetTabletPressure(int *num, int *den);
  // An image file named relative to the program folder (a new reference), null when it
  // cannot be read.
  virtual ZkWA2000::WA *LoadImageFromProgramDir(const char *name);
  // The view of an image window, null when the window is none.
  virtual CLvex40View *GetViewOfImageWnd(HWND w);
  // The Layers palette row of a layer changed.
  virtual void RefreshLayerInPalette(CLayer *layer);
};
CPaintHost *PaintHost();
// The tool attributes window while it exists, or null.
HWND PaintAttributesWindowHandle();
void SetPaintHost(CPaintHost *host);  // null: the plain default

// The program's texts the tools show (string resources by id).
const char *PaintText(UINT id);

// Tool command ids.
enum : UINT {
  ID_TOOL_PAINTBRUSH = 32889,
  ID_TOOL_AIRBRUSH = 32835,
  ID_TOOL_CLONE = 32902,
  ID_TOOL_ERASER = 32896,
  ID_TOOL_LINE = 32891,
  ID_TOOL_CURVE = 32892,
  ID_TOOL_WATERBRUSH = 32903,
  ID_TOOL_STAMP = 33080,
  ID_TOOL_RECTANGLE = 32894,
  ID_TOOL_ELLIPSE = 32895,
  ID_TOOL_POLYGON = 32898,
  ID_REFRESH_DOCVIEWERS = 32935,
};

// Row access to a work area (one strip cached at a time).
typedef ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> WAPIXPTR;

class brush : public CObject {
  DECLARE_DYNAMIC(brush)

 public:
  brush();
  ~brush() override;

  // ---- the tool's operations, in their slot order
  virtual int ShowOptions();
  virtual HCURSOR GetCursor();
  virtual void OnActivateView(CLvex40View *view);
  virtual void DrawOverlay(CLvex40View *view, HDC dc);
  virtual void OnLButtonDown(UINT flags, int x, int y);
  virtual void OnMouseMove(UINT flags, int x, int y);
  virtual void OnLButtonUp(UINT flags, int x, int y);
  virtual void OnLButtonDblClk(UINT flags, int x, int y);
  virtual void OnKeyDown(UINT key, UINT keyData);
  virtual void OnKeyUp(UINT key, UINT keyData);
  virtual int SetSize(int width, const BRUSHEDGE *edge);
  virtual void SetOpacity(int percent);
  virtual void SetShape(int index, const char *name);
  virtual void SetPaper(int index, const char *name);
  virtual void SetMode(int mode);
  virtual int GetMode();
  virtual int LoadShape(const char *fileName);
  virtual int LoadPaper(const char *fileName);
  virtual int Prepare();
  virtual int PaintDab(int left, int top, int right, int bottom);
  virtual void CommitStroke();
  virtual int CanGrowLayer();
  virtual int GrowLayer(int left, int top, int right, int bottom);
  virtual void HideFeedback();
  virtual int BeginPaint();
  virtual void EndPaint();
  virtual void UpdateView(const RECT *rc);
  // Composes and shows what the dabs since the last call changed (once per message rather
  // than once per dab).
  void FlushViewUpdate();
  virtual void Reserved() {}
  virtual int GetMaskValue(POINT pt);
  virtual int GetMaskValueXY(int x, int y);
  virtual void PrepareMask(FRAGMENT *fragment, CLvex40View *view);
  virtual int IsModeAllowed();
  virtual int UpdateSize(int flag);
  virtual int HitTest(int x, int y);
  virtual int HitTestWindowPoint(int x, int y);

  // ---- used by the tool classes
  void PlaceDab(int x, int y, int update);
  void PlaceFirstDab(int x, int y);
  int PrepareStrokeLayer(const RECT &dab, int force);
  void MergeStrokeLayer(CLvex40View *view, CLayer *target, int discard);
  void ReleaseMask();
  int GetPressure(int *num, int *den);
  int ApplyPressureSize();
  // Maps a window client point of the bound view to image coordinates in place.
  void WindowToImage(POINT *pt) const;
  CLvex40Doc *Document() const;

  // ---- state (the option pages and the tests read and set these)
  HCURSOR m_hCursor = nullptr;
  HCURSOR m_hLockedCursor = nullptr;
  HCURSOR m_hPrevCursor = nullptr;
  COLORREF m_crFore = 0;
  COLORREF m_crBack = 0xFFFFFF;
  BYTE m_bLocked = 0;
  int m_nCommandID = 0;
  UINT m_nUndoNameID = 168;
  char m_szName[260] = {};
  CString m_strCaption;
  CLvex40View *m_pView = nullptr;
  int m_bConfined = 1;
  CLayer *m_pLayer = nullptr;
  LAYEROPTIONS m_layerOptions;
  int m_bPainting = 0;
  int m_nMode = 0;
  CLayer *m_pStrokeLayer = nullptr;
  // The rectangles the stroke layer was prepared for: all its paint lies inside them, and
  // the merge composes only the rows they cover.
  std::vector<RECT> m_strokeParts;
  ZkWA2000::WA *m_pEditWA = nullptr;
  ZkWA2000::WA *m_pStrokeWA = nullptr;
  ZkWA2000::WA *m_pLayerMaskWA = nullptr;
  ZkWA2000::WA *m_pStrokeAlphaWA = nullptr;
  WAPIXPTR m_pixEdit, m_pixStroke, m_pixLayerMask, m_pixStrokeAlpha;
  ZkWA2000::WA *m_pStrokeExtraWA = nullptr;
  WAPIXPTR m_pixStrokeExtra;
  FRAGMENT *m_pSelMask = nullptr;
  int m_bSelInverted = 0;
  RECT m_rcSelMask = {};
  ZkWA2000::WA *m_pSelMaskWA = nullptr;
  WAPIXPTR m_pixSelMask;
  RECT m_rcDab = {};
  int m_nEditW = 1000, m_nEditH = 1000;
  POINT m_ptLast = {};
  int m_bFirstDab = 0;
  int m_bDabAtPress = 1;
  POINT m_ptCur = {};
  POINT m_ptLastDab = {};
  int m_nDabW = 20, m_nDabH = 20;
  int m_nUpdateBatch = 30;
  int m_nUpdates = 0;
  // The dabs' rectangles not yet composed for the views: their bounds and their areas' sum.
  RECT m_rcPendingView = {0, 0, 0, 0};
  long long m_nPendingArea = 0;
  int m_nSpacing = 10;
  int m_nMinDist2 = 8;
  int m_nSize = 20;
  int m_nDefaultSize = 20;
  int m_nBaseSize = 20;
  int m_nOpacity = 255;
  int m_bEdgeRandom = 0;
  int m_nEdge = 0;  // edge width in pixels (200 % of 200 pixels fits)
  int m_nPaper = 0;
  CString m_strPaper;
  int m_bPaperStale = 1;
  ZkWA2000::WA *m_pPaperWA = nullptr;
  WAPIXPTR m_pixPaper;
  int m_nShape = 0;
  CString m_strShape;
  int m_bMasksStale = 1;
  BYTE *m_pShapeMask = nullptr;
  int m_nMaskW = 0, m_nMaskH = 0;
  int m_bUsePressure = 1;
  int m_bPressureStale = 1;
  int m_nPressure = 255;
  int m_nPressureNum = 1, m_nPressureDen = 1;
  // set when the stroke layer could not be made or grown for want of memory
  int m_bOutOfMemory = 0;

 protected:
  void DropStrokeLayer();
  void ReleaseStrokePlanes();
};

// The record RenderDab paints into (the brush property sheet's preview strokes).
struct DABTARGET {
  const RECT *target;            // the target's rectangle, image coordinates
  ZkWA2000::ReadWA::Access *src;  // the pixels the paint logic compares with
  ZkWA2000::ReadWA::Access *dst;  // the pixels painted
  const RECT *dab;               // the dab rectangle, image coordinates
  int type;                      // 8 or 16
  int r, g, b;
};

class CPaintBrush : public brush {
  DECLARE_DYNAMIC(CPaintBrush)

 public:
  CPaintBrush(const char *nameKey = "PAINTBRUSH", int commandId = ID_TOOL_PAINTBRUSH, int width = 10);
  ~CPaintBrush() override;

  int LoadShape(const char *fileName) override;
  int LoadPaper(const char *fileName) override;
  int Prepare() override;
  int PaintDab(int left, int top, int right, int bottom) override;
  int CanGrowLayer() override { return 1; }
  int GrowLayer(int left, int top, int right, int bottom) override;
  int UpdateSize(int flag) override;
  virtual int RenderDab(DABTARGET *t);
  virtual int BuildDabMasks();

  int PaintDabOnLayer(ZkWA2000::ReadWA::Access *source, const RECT &dab, int r, int g, int b);
  void RotateDabMask();
  // The rotation of a dab's mask for one angle (0..359) from the shape mask.
  void RotateMaskBy(int sinv, int cosv);

  // the six paint parameters, in the preset's order
  int m_bPressureOpacity = 1;
  int m_nHueVariation = 0;
  int m_nValueVariation = 0;
  int m_nSaturationVariation = 0;
  int m_nAngle = 0;
  int m_nAngleMode = 0;  // 0 fixed, 1 stroke direction, 2 random
  int m_nLogic = 0;      // 0 Normal, 1 If darker, 2 If lighter, 3 Color, 4 Value, 5 Hue, 6 Saturation
  int m_nCos = 4096, m_nSin = 0;
  BYTE *m_pDabMask = nullptr;
  int m_sinTable[361];
  int m_cosTable[360];
  // The rotated, undithered mask a random edge dithers from for each dab.
  BYTE *m_pRotMask = nullptr;
  // The spacing the tool had before a slash shape widened it for a stroke.
  int m_nPlainSpacing = 10;
  int m_bSlashSpacing = 0;

 protected:
  int AllocMasks(int w, int h);
  // One dab's colour after the random variations.
  void VaryColor(int *r, int *g, int *b);
  // The dab mask for this dab (per-dab rotation or dithering).
  void PrepareDabMaskForDab();
};

class CAirBrush : public CPaintBrush {
  DECLARE_DYNAMIC(CAirBrush)

 public:
  CAirBrush();
  int Prepare() override;
  int PaintDab(int left, int top, int right, int bottom) override;
  int Spray();
  int m_nDots = 1;
  int m_nDensity = 50;
};

// ---- the soft edge and dithering of dab masks
// Blurs a w x h byte mask in place with the recursive Gaussian whose tail reaches 1/255 at
// strength / 10 + 1 pixels (zero history beyond both ends); false without memory.
bool SoftenMask(int x0, int y0, int x1, int y1, BYTE *mask, int strength);
// Copies n bytes; values strictly between 0 and 255 become 255 when rand() & 255 <= v, else 0.
void DitherMask(int x0, int y0, int x1, int y1, BYTE *dst, const BYTE *src);

// ---- clone
class CClone : public CPaintBrush {
  DECLARE_DYNAMIC(CClone)

 public:
  CClone(const char *nameKey = "CLONEBRUSH", int commandId = ID_TOOL_CLONE, int width = 10);
  ~CClone() override;
  void DrawOverlay(CLvex40View *view, HDC dc) override;
  void OnLButtonDown(UINT flags, int x, int y) override;
  void OnMouseMove(UINT flags, int x, int y) override;
  int PaintDab(int left, int top, int right, int bottom) override;
  int GetMaskValue(POINT pt) override;
  int GetMaskValueXY(int x, int y) override;
  void DrawMark(int x, int y);
  void EraseMark();
  int RenderClone(const RECT &dab, const RECT &cut, ZkWA2000::ReadWA::Access *src);
  void ReleaseSource();
  // The views are kept as their windows and looked up again when used, so a closed window
  // is never reached through a stale pointer.
  CLvex40View *SourceView() const;
  CLvex40View *TargetView() const;

  int sourceSet = 0;
  int aligned = 0;
  int offsetX = 0, offsetY = 0;
  int windowDX = 0, windowDY = 0;
  POINT sourcePoint = {};
  POINT firstPoint = {};
  HWND targetWnd = nullptr;
  HWND sourceWnd = nullptr;
  ZkWA2000::WA *sourceImage = nullptr, *sourceMask = nullptr;
  RECT sourceRect = {};
  WAPIXPTR sourceImagePix, sourceMaskPix;
  int markShown = 0;
  POINT markPoint = {};
  int style = 0;  // 0 Common, 1 Artistic
};
// Whether a source work area can be painted into a target (the boxes 129 and 10136 refuse).
BOOL CheckCloneSource(ZkWA2000::WA *target, ZkWA2000::WA *source);

// ---- eraser
class CEraseBrush : public CPaintBrush {
  DECLARE_DYNAMIC(CEraseBrush)

 public:
  CEraseBrush();
  ~CEraseBrush() override;
  HCURSOR GetCursor() override;
  void SetMode(int) override {}
  int GetMode() override { return 0; }
  int Prepare() override;
  int PaintDab(int left, int top, int right, int bottom) override;
  void CommitStroke() override;
  int CanGrowLayer() override { return action == 1; }
  void ReleaseRestoreSource();
  int RestoreSegment(const RECT &dab);
  int RecolourSegment(const RECT &dab);
  // One pixel of the saved layer and of the target (colour 16-bit scaled for 8-bit types:
  // c holds the stored value, 8 or 16 bits), image coordinates.
  void GetSourcePixel(int x, int y, unsigned c[3], unsigned *opacity);
  void GetTargetPixel(int x, int y, unsigned c[3], unsigned *opacity);

  int action = 0;  // 0 Clear, 1 Last action, 2 To background, 3 To foreground, 4 Fg to bg, 5 Bg to fg
  COLORREF savedFore = 0, savedBack = 0xFFFFFF;
  int savedColours = 0;
  RECT startRect = {};
  CLayer *sourceLayer = nullptr;
  LAYEROPTIONS sourceOptions;
  ZkWA2000::WA *sourceImage = nullptr, *sourceMask = nullptr;
  WAPIXPTR sourceImagePix, sourceMaskPix;
  int maskMode = 0;
};
extern int g_restoring;

// ---- water brush
class CWaterBrush : public brush {
  DECLARE_DYNAMIC(CWaterBrush)

 public:
  CWaterBrush();
  ~CWaterBrush() override;
  void OnLButtonUp(UINT flags, int x, int y) override;
  void SetMode(int) override {}
  int GetMode() override { return 0; }
  int Prepare() override;
  int PaintDab(int left, int top, int right, int bottom) override;
  void CommitStroke() override;
  void SetSizeDirect(int size) { m_nSize = size; }
  // The strength held to 1..10.
  void SetStrength(int v) { strength = v < 1 ? 1 : (v > 10 ? 10 : v); }
  int SetupTarget();
  int BuildDrop();
  int WaterDrop(const RECT &dab);
  int SetupSmear();
  int Smear(int a, int b);
  void ReleaseTarget();

  int mode = 0;  // 0 Water drop, 1 Smear
  int strength = 7;
  std::vector<BYTE> dropMask;
  unsigned historyR[100] = {}, historyG[100] = {}, historyB[100] = {};
  int historyCount = 0;
  std::vector<BYTE> smearBuffer;
  std::vector<int> bumpX, bumpY;
  int smearDX = 0, smearDY = 0;
  int m_sinTable[361];
  int m_cosTable[360];
  // the edited work area (written), its snapshot at the stroke's start (read)
  ZkWA2000::WA *m_pTargetWA = nullptr, *m_pSnapshotWA = nullptr;
  WAPIXPTR m_pixTarget, m_pixSnapshot;
};

// ---- stamp brush
class CLayersManager;
class CStampBrush : public CPaintBrush {
  DECLARE_DYNAMIC(CStampBrush)

 public:
  CStampBrush();
  ~CStampBrush() override;
  void OnLButtonDown(UINT flags, int x, int y) override;
  void OnMouseMove(UINT flags, int x, int y) override;
  void SetShape(int index, const char *name) override;
  int Prepare() override;
  int PaintDab(int left, int top, int right, int bottom) override;
  int UpdateSize(int) override { return 1; }
  int BuildDabMasks() override {
    m_bMasksStale = 0;
    return 1;
  }
  virtual int StampDab(const RECT &dab);
  void PlaceStamp(int x, int y);
  void SetStampFile(const char *file, int index);
  CString GetStampFile() const { return stampFile; }
  void SelectStamp(int index);
  void SetScale(int percent) { scale = percent < 1 ? 1 : (percent > 300 ? 300 : percent); }
  // The dab size of a stamp of w x h at the scale and the pen's size ratio.
  void SizeForStamp(int w, int h);

  int gap2 = 2500;
  int style = 1;  // 0 Constant, 1 Incremental, 2 Random, 3 Angular
  int selectedStamp = -1;
  int currentStamp = -1;
  int scale = 100;
  CLayersManager *stamps = nullptr;
  CString stampFile;
  BYTE reloadStamps = 1;
  int m_nextStamp = 0;  // the Incremental sequence's position
};
// "brush\NAME.EXT" of a path (empty for an empty path).
CString RelativeStampPath(const char *path);
// The path of a stamp file: the "brush" folder beside the program, the path's name and extension.
CString FullStampPath(const char *path);
// A layered file read into a stack without a document (a new reference), null when it cannot be read.
CLayersManager *ReadStampFile(const char *path);

// ---- line, curve and shape tools
// The quarter ellipse from S = (x0, y0) to E = (x1, y1) with the corner C = (xc, yc): the
// points of O + (C - E) cos t + (C - S) sin t, t from 0 to about pi / 2 (O = S + E - C), each
// visited once in a row; g_arcBounds takes in every point.
void DrawQuarterArc(int x0, int y0, int xc, int yc, int x1, int y1, LINEDDAPROC callback, LPARAM data);
extern RECT g_arcBounds;
// The line walk's callback of these tools: a dab with the spacing test, no window update.
void CALLBACK OutlineDDAProc(int x, int y, LPARAM brushPtr);
// Repaints a 3-pixel band of the view window along a line between two image points.
void InvalidateLineBand(CLvex40View *view, int x0, int y0, int x1, int y1);
// The curve and polygon tools' test of the active layer (the transparency lock while its
// mask is painted shows 10449).
BOOL CanPaintActiveLayer(CLvex40View *view);

class CLine : public CPaintBrush {
  DECLARE_DYNAMIC(CLine)

 public:
  CLine(const char *nameKey = "LINEBRUSH", int commandId = ID_TOOL_LINE, int width = 3);
  void OnLButtonDown(UINT flags, int x, int y) override;
  void OnMouseMove(UINT flags, int x, int y) override;
  void OnLButtonUp(UINT flags, int x, int y) override;
  void HideFeedback() override;
  POINT m_ptEnd = {};
};

class CCurve : public CPaintBrush {
  DECLARE_DYNAMIC(CCurve)

 public:
  CCurve(const char *nameKey = "CURVEBRUSH", int commandId = ID_TOOL_CURVE, int width = 3);
  void OnLButtonDown(UINT flags, int x, int y) override;
  void OnMouseMove(UINT flags, int x, int y) override;
  void OnLButtonUp(UINT flags, int x, int y) override;
  void HideFeedback() override;
  POINT m_ptEnd = {};
  POINT m_ptFixedEnd = {};
  POINT m_ptControl = {};
  int m_bHaveEnd = 0;
  int m_bPressed = 0;
};

class CRectBrush : public CPaintBrush {
  DECLARE_DYNAMIC(CRectBrush)

 public:
  CRectBrush(const char *nameKey = "RECTBRUSH", int commandId = ID_TOOL_RECTANGLE, int width = 3);
  void OnLButtonDown(UINT flags, int x, int y) override;
  void OnMouseMove(UINT flags, int x, int y) override;
  void OnLButtonUp(UINT flags, int x, int y) override;
  void OnKeyDown(UINT key, UINT keyData) override;
  void OnKeyUp(UINT key, UINT keyData) override;
  void HideFeedback() override;
  virtual void DrawOutline(int x, int y, int constrain, int erase);
  virtual int PaintShape(int x0, int y0, int x1, int y1);
  // Fills the rectangle (image coordinates, right and bottom exclusive) into the stroke layer
  // where inside(layer x, layer y) holds; 0 for a pixel type it cannot fill.
  int FillRect(const RECT &rc, COLORREF colour, bool (*inside)(const CRectBrush *, int, int) = nullptr);
  POINT m_ptEnd = {};
  int m_nStyle = 0;  // 0 outlined, 1 filled by foreground, 2 filled by background
  int m_bShiftDown = 0;
  POINT m_ptMouse = {};
  UINT m_nShapeUndoID = 173;
  // the ellipse's corners (layer coordinates) and the polygon's mask while a fill runs
  int m_fill[4] = {};
  const BYTE *m_polyMask = nullptr;
  int m_polyStride = 0, m_polyLeft = 0, m_polyTop = 0, m_polyW = 0, m_polyH = 0;
};

class CEllipseBrush : public CRectBrush {
  DECLARE_DYNAMIC(CEllipseBrush)

 public:
  CEllipseBrush(const char *nameKey = "ELLIPSEBRUSH", int commandId = ID_TOOL_ELLIPSE, int width = 3);
  void HideFeedback() override;
  void DrawOutline(int x, int y, int constrain, int erase) override;
  int PaintShape(int x0, int y0, int x1, int y1) override;
  static bool IsInside(const CRectBrush *b, int x, int y);
};

class CPolygonBrush : public CRectBrush {
  DECLARE_DYNAMIC(CPolygonBrush)

 public:
  CPolygonBrush(const char *nameKey = "POLYBRUSH", int commandId = ID_TOOL_POLYGON, int width = 3);
  void OnLButtonDown(UINT flags, int x, int y) override;
  void OnMouseMove(UINT flags, int x, int y) override;
  void OnLButtonUp(UINT flags, int x, int y) override;
  void OnLButtonDblClk(UINT flags, int x, int y) override;
  void OnKeyDown(UINT, UINT) override {}
  void OnKeyUp(UINT, UINT) override {}
  int PaintShape(int x0, int y0, int x1, int y1) override;
  // The polygon's pixel bounds, held to the target layer when the stroke is confined (the
  // points themselves stay as clicked).
  RECT GetBounds() const;
  void DrawPolyline();
  std::vector<int> m_xs, m_ys;
};
extern POINT g_lastRubberPoint;

// ---- autoscroll while a stroke drags beyond the window
class CAutoScroll {
 public:
  virtual ~CAutoScroll() {}
  virtual void OnTimer(HWND hwnd, UINT message, UINT_PTR timerId, DWORD time);
  virtual void BeforeScroll(void *target) { (void)target; }
  void StartTimer(HWND hwnd, void *target);
  void StopTimer();
  static void CALLBACK TimerProc(HWND hwnd, UINT message, UINT_PTR timerId, DWORD time);

  HWND m_hWnd = nullptr;
  UINT_PTR m_nTimerID = 0;
  void *m_pTarget = nullptr;
};
class BrushAutoScroll : public CAutoScroll {
 public:
  void BeforeScroll(void *target) override;
};
extern BrushAutoScroll g_brushAutoScroll;

// Hands an image window's message to a tool as the tool attributes window does: the mouse
// and key messages and WM_SETCURSOR over the client area. True when the tool took it.
bool BrushWindowMessage(brush *tool, HWND w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result);
