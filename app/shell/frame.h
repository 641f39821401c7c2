// The main window's other windows: the splash window, image child frames with their rulers,
// the scroll-view base, the in-place frame, the property frame and the target-device context.
#pragma once

#include <windows.h>
#include <win/afxext.h>
#include <win/afxole.h>
#include <win/afxwin.h>

#include <uiframework.h>
#include <zelkoscroll.h>

#include <functional>
#include <string>
#include <vector>

#include "framecalc.h"

class CMainFrame;
class CLayer;
class brush;
class CPBrushPage;
class CPBrushPropertySheet;

// ---- splash --------------------------------------------------------------------------------
class CSplashWnd : public CWnd {
 public:
  ~CSplashWnd() override;
  static void SetShowSwitch(BOOL on);
  static void ShowOverFrame(CWnd *frame);
  static BOOL OnApplicationInput(const MSG *msg);
  static void BringToFront();
  static CSplashWnd *Current();
  BOOL CreateFromBitmap(CWnd *frame);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override { delete this; }
  HBITMAP m_picture = nullptr;
  SIZE m_size{};
};

// ---- image child frames and rulers ---------------------------------------------------------
class CZelkoChildFrm : public CMDIChildWnd {
  DECLARE_DYNCREATE(CZelkoChildFrm)
 public:
  CZelkoChildFrm();
  ~CZelkoChildFrm() override;
  BOOL InitRulers(int width, int height, DWORD resolution, int units, double scale, int scrollX, int scrollY);
  void ShowRulers(BOOL show);
  void SetRulerUnits(int units);
  void SetRulerOrigin(int x, int y, BOOL redraw);
  void SetRulerOffsets(int x, int y);
  void SetRulerScale(double scale);
  void InvalidateRulers();
  void TrackRulerMarks(int x, int y);
  int HitTestRulers(int x, int y) const;
  void GetViewMargins(HWND view, RECT *out) const;
  HWND FindView() const;
  // the strips' geometry (tests read the ticks the strips are drawn from)
  framecalc::RulerGeometry StripGeometry(bool vertical) const;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int m_shown = 0, m_reserved = 0, m_units = 0, m_thickness = 15, m_minTick = 5, m_minLabel = 30, m_inset = 0;
  int m_textHeight = 12, m_labelTick = 15, m_tick[5] = {8, 6, 5, 4, 3};
  HFONT m_font = nullptr;
  int m_imageW = 0, m_imageH = 0;
  DWORD m_resolution = 0;
  double m_scale = 1.0;
  int m_originX = 0, m_originY = 0, m_scrollX = 0, m_scrollY = 0;
  HBITMAP m_strip[2] = {};
  std::string m_face = "Arial";
  HBRUSH m_background = nullptr;
  HPEN m_pen = nullptr;
  HBITMAP m_pattern = nullptr;
  int m_markX = -1, m_markY = -1;

 protected:
  void DrawStrips();
  void DrawStrip(HDC dc, bool vertical, int w, int h);
  void LayoutView();
  void DrawMark(bool vertical, int at);
};

class CChildFrame : public CZelkoChildFrm {
  DECLARE_DYNCREATE(CChildFrame)
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  void OnMDIActivate(BOOL activate, CWnd *activated, CWnd *deactivated) override;
  // the caption state: bit 0 drawn active, bit 1 shows the current image view
  int m_caption = 0;
  int m_rulerDrag = 0;
  int m_dragHit = 3;
  HCURSOR m_keptCursor = nullptr;
  int m_titleSets = 0;  // times the window text was changed (tests)
  std::vector<POINT> m_dragPoints;  // the points handed to the view's drag (tests)
  std::function<void(framecalc::TitleParts &)> m_titleSource;  // fills the title's parts (the view's)
  void DrawCurrentMark();
  // a point of the frame's client area in the view's client coordinates
  POINT RulerPointInView(int x, int y) const;
  static RECT CurrentMarkRect(int windowWidth);
  static RECT s_placement;  // where new child frames go when not empty
};

// ---- in-place frame ------------------------------------------------------------------------
class CInPlaceFrame : public COleIPFrameWnd {
  DECLARE_DYNCREATE(CInPlaceFrame)
 public:
  CInPlaceFrame();
  ~CInPlaceFrame() override;
  BOOL OnCreateControlBars(CFrameWnd *frameWnd, CFrameWnd *docWnd) override;
  BOOL OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *handlerInfo) override;
  BOOL DestroyWindow() override;
  void GetMessageString(UINT id, CString &message) const override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  CLVToolBar *m_standardBar, *m_paintBar;
  CToolsBar *m_toolsBar;
  CSelectBar *m_selectBar;
  CStatusBar m_statusBar;
  COleDropTarget m_dropTarget;
  COleResizeBar m_resizeBar;
  int m_paneWidths[3] = {};
  int m_layersOffer = 0;
  CFrameWnd *m_container = nullptr;
};

// A device context for a container's target device: the screen's without a record or when
// the record does not hold what it says.
HDC CreateTargetDeviceDC(const DVTARGETDEVICE *target);

// ---- the main frame's drop target ---------------------------------------------------------
// A layer dragged from the Layers palette and dropped on the frame or its MDI client opens as
// a new image.
class CDropTargetFrame : public CLvDropTarget {
 public:
  CWnd *m_frame = nullptr;
  DROPEFFECT OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  BOOL OnDrop(CWnd *wnd, COleDataObject *data, DROPEFFECT effect, CPoint point) override;
  int m_drops = 0, m_opened = 0;  // drops taken and images they opened (tests)
};
// The dragged-layer stream: the resolution word (96 x 96 when fewer than 4 bytes), then the
// layer reference. A copy of the referenced layer, or null (a failure while reading is
// swallowed).
CLayer *ReadDroppedLayer(CFile *file, DWORD *resolution);

// ---- property frame ------------------------------------------------------------------------
class CPropertyFrame : public CMiniFrameWnd {
  DECLARE_DYNCREATE(CPropertyFrame)
 public:
  ~CPropertyFrame() override;
  // The brush for the sheet's pages (deleted when owned and replaced) and its option page.
  void SetBrush(brush *tool, BOOL owns, CPBrushPage *page);
  BOOL Make(CWnd *owner, brush *tool, BOOL owns);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  CWnd *m_owner = nullptr;
  BOOL m_owns = FALSE;
  brush *m_brush = nullptr;
  CPBrushPage *m_page = nullptr;
  CPBrushPropertySheet *m_sheet = nullptr;  // the brush property sheet, made and owned by the frame
  static int s_deleted;     // brushes the frame deleted (tests)
};

// The one-line text prompt: caption from a string, the edit (1043) showing and returning the text.
class CPrompter : public CDialog {
 public:
  CPrompter(UINT captionId, CWnd *parent);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  CString m_text;
  CString m_caption;
};
