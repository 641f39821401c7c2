// libwinframework, the bar half: control bars (toolbar over the common-controls toolbar,
// status bar over the common-controls status bar), dock bars, floating mini
// frames and the saved bar state. See docs/framework.md, "Control bars".
#pragma once

#include "win/afxwin.h"
#include <commctrl.h>

#include <vector>

class CControlBar;
class CDockBar;
class CMiniDockFrameWnd;

// ---------------------------------------------------------------------------------------
// Bar styles (the bar's own style word, kept apart from the window style)

#define CBRS_NOALIGN 0x00000000L
#define CBRS_FLOATING 0x00000001L
#define CBRS_SIZE_FIXED 0x00000002L
#define CBRS_SIZE_DYNAMIC 0x00000004L
#define CBRS_HIDE_INPLACE 0x00000008L
#define CBRS_TOOLTIPS 0x00000010L
#define CBRS_FLYBY 0x00000020L
#define CBRS_FLOAT_MULTI 0x00000040L
#define CBRS_BORDER_3D 0x00000080L
#define CBRS_BORDER_LEFT 0x00000100L
#define CBRS_BORDER_TOP 0x00000200L
#define CBRS_BORDER_RIGHT 0x00000400L
#define CBRS_BORDER_BOTTOM 0x00000800L
#define CBRS_BORDER_ANY 0x00000F00L
#define CBRS_ALIGN_LEFT 0x00001000L
#define CBRS_ALIGN_TOP 0x00002000L
#define CBRS_ALIGN_RIGHT 0x00004000L
#define CBRS_ALIGN_BOTTOM 0x00008000L
#define CBRS_ALIGN_ANY 0x0000F000L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_ORIENT_ANY (CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT)
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#define CBRS_ALL 0x0040FFFFL
// The bar bits of a style word given to Create (the rest is the window style).
#define LV_CBRS_BITS (0x0000FFFFL | CBRS_GRIPPER)

// Dynamic layout modes (CalcDynamicLayout).
#define LM_STRETCH 0x01
#define LM_HORZ 0x02
#define LM_MRUWIDTH 0x04
#define LM_HORZDOCK 0x08
#define LM_VERTDOCK 0x10
#define LM_LENGTHY 0x20
#define LM_COMMIT 0x40

// Status pane styles.
#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS SBT_NOBORDERS
#define SBPS_POPOUT SBT_POPOUT
#define SBPS_OWNERDRAW SBT_OWNERDRAW
#define SBPS_DISABLED 0x04000000
#define SBPS_STRETCH 0x08000000

// Help context bases: a command's help is its id plus HID_BASE_COMMAND, a window's (a
// frame's or dialog's resource id) plus HID_BASE_RESOURCE.
#define HID_BASE_COMMAND 0x00010000UL
#define HID_BASE_RESOURCE 0x00020000UL
#define HID_BASE_PROMPT 0x00030000UL
#define HID_BASE_NCAREAS 0x00040000UL
#define HID_BASE_CONTROL 0x00050000UL
#define AFX_IDP_FAILED_TO_LAUNCH_HELP 0xF107

// What a child is told when its parent lays out its bars (WM_SIZEPARENT's lParam): the
// rectangle still free, which the bar reduces by what it takes.
struct AFX_SIZEPARENTPARAMS {
  RECT rect;
  SIZE sizeTotal;
  BOOL bStretch;
  BOOL bQuery;  // only measure: nothing moves
};

// ---------------------------------------------------------------------------------------
// Control bars

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
 public:
  CControlBar();
  ~CControlBar() override;

  void SetBarStyle(DWORD style);
  DWORD GetBarStyle() const { return m_dwStyle; }
  // Sides this bar may dock on (CBRS_ALIGN_*); 0 keeps it where it is.
  void EnableDocking(DWORD dockStyle);
  BOOL IsFloating() const;
  BOOL IsHorz() const;
  BOOL IsVisible() const;
  CFrameWnd *GetDockingFrame() const;
  int GetCount() const { return m_nCount; }
  // Shows or hides at the next layout (the frame lays out at idle).
  void DelayShow(BOOL show);

  // The bar's size: fixed (docked full length when stretch) or for a given length.
  virtual CSize CalcFixedLayout(BOOL stretch, BOOL horz);
  virtual CSize CalcDynamicLayout(int length, DWORD mode);
  void OnUpdateCmdUI(CFrameWnd *target, BOOL disableIfNoHandler) override = 0;
  virtual void DoPaint(CDC *dc) { (void)dc; }
  // The status prompt for a command id (or the idle message for 0), as fly-by does.
  BOOL SetStatusText(int id);
  // Commands, tips and updates go to the owner set before (an in-place frame owning bars
  // in its container's frame), else to frame.
  void RouteTo(CWnd *frame);

  LRESULT OnSizeParent(WPARAM, LPARAM);
  LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
  void OnLButtonDown(UINT flags, CPoint p);
  void PostNcDestroy() override;
  BOOL PreCreateWindow(CREATESTRUCTA &cs) override;

  DWORD m_dwStyle = 0;
  DWORD m_dwDockStyle = 0;
  CFrameWnd *m_pDockSite = nullptr;  // the frame whose dock bars may hold this bar
  CDockBar *m_pDockBar = nullptr;    // where it is now (docked or floating)
  BOOL m_bAutoDelete = FALSE;
  int m_nCount = 0;
  int m_nMRUWidth = 32767;       // the width it had when last floating
  CPoint m_ptFloat{0, 0};        // the floating frame's last screen position
  int m_nStateFlags = 0;         // delayShow / delayHide
  enum { delayHide = 1, delayShow = 2 };
  int m_nFlybyID = -1;           // the command whose prompt fly-by shows

 protected:
  // Splits a Create style into the bar's style and the window's; a frame parent lists the bar.
  DWORD TakeStyle(DWORD style, CWnd *parent);
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
  friend class CFrameWnd;
  friend class CDockBar;
};

class CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)
 public:
  CToolBar();
  ~CToolBar() override;
  using CWnd::Create;
  using CWnd::CreateEx;
  BOOL Create(CWnd *parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
  BOOL CreateEx(CWnd *parent, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);
  // The toolbar resource (type 241) of this id and its bitmap.
  BOOL LoadToolBar(UINT id);
  BOOL LoadToolBar(LPCSTR name);
  BOOL LoadBitmap(UINT id);
  BOOL LoadBitmap(LPCSTR name);
  BOOL SetBitmap(HBITMAP bitmap);
  // Buttons of these command ids (ID_SEPARATOR for a separator); images in order.
  BOOL SetButtons(const UINT *ids, int count);
  void SetSizes(SIZE button, SIZE image);
  void SetHeight(int height);

  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;
  void GetItemRect(int index, LPRECT rect) const;
  UINT GetButtonStyle(int index) const;  // style in the low word, state in the high word
  void SetButtonStyle(int index, UINT style);
  void GetButtonInfo(int index, UINT &id, UINT &style, int &image) const;
  void SetButtonInfo(int index, UINT id, UINT style, int image);
  BOOL SetButtonText(int index, LPCSTR text);
  CString GetButtonText(int index) const;
  int GetButtonCount() const;
  HWND GetToolBarCtrl() const { return m_hWnd; }

  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
  CSize CalcDynamicLayout(int length, DWORD mode) override;
  void OnUpdateCmdUI(CFrameWnd *target, BOOL disableIfNoHandler) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  CSize m_sizeButton{23, 22};
  CSize m_sizeImage{16, 15};
  HBITMAP m_hbmImageWell = nullptr;
  HRSRC m_hRsrcImageWell = nullptr;
  HINSTANCE m_hInstImageWell = nullptr;
  BOOL m_bDelayedButtonLayout = TRUE;

 protected:
  // Lays the buttons out in rows no wider than width (wraps marked); answers the size.
  CSize WrapTo(int width, BOOL commit);
  CSize CalcLayout(DWORD mode, int length);
  void ApplyIndent();
  int m_nGripper = 8;  // the space at the start of a docked bar that drags it
};

class CStatusBar : public CControlBar {
  DECLARE_DYNAMIC(CStatusBar)
 public:
  CStatusBar();
  ~CStatusBar() override;
  using CWnd::Create;
  using CWnd::CreateEx;
  BOOL Create(CWnd *parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
  BOOL CreateEx(CWnd *parent, DWORD ctrlStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT id = AFX_IDW_STATUS_BAR);
  // One pane a command id; a pane's width is its string's text width, ID_SEPARATOR's 0.
  BOOL SetIndicators(const UINT *ids, int count);
  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;
  void GetItemRect(int index, LPRECT rect) const;
  void GetPaneInfo(int index, UINT &id, UINT &style, int &width) const;
  void SetPaneInfo(int index, UINT id, UINT style, int width);
  UINT GetPaneStyle(int index) const;
  void SetPaneStyle(int index, UINT style);
  CString GetPaneText(int index) const;
  void GetPaneText(int index, CString &text) const;
  BOOL SetPaneText(int index, LPCSTR text, BOOL update = TRUE);
  HWND GetStatusBarCtrl() const { return m_hWnd; }

  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
  void OnUpdateCmdUI(CFrameWnd *target, BOOL disableIfNoHandler) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  struct Pane {
    UINT id;
    UINT style;
    int width;
    CString text;
  };
  std::vector<Pane> m_panes;
  void UpdateParts();
  void ShowPane(int index);
};

// The bar holding docked (or floating) bars, in rows. Ids AFX_IDW_DOCKBAR_TOP, _LEFT,
// _RIGHT, _BOTTOM (children of the frame) and _FLOAT (the child of a floating frame).
class CDockBar : public CControlBar {
  DECLARE_DYNAMIC(CDockBar)
 public:
  explicit CDockBar(BOOL floating = FALSE);
  ~CDockBar() override;
  using CWnd::Create;
  BOOL Create(CWnd *parent, DWORD style, UINT id);
  // Adds bar in the row containing the point (screen) or a new row past the last; a bar
  // already here moves.
  void DockControlBar(CControlBar *bar, LPCRECT rect = nullptr);
  BOOL RemoveControlBar(CControlBar *bar);
  int GetDockedVisibleCount() const;
  int GetDockedCount() const;
  BOOL Holds(const CControlBar *bar) const;
  // Row and position along the row of a bar here (-1 when not here).
  int RowOf(const CControlBar *bar) const;
  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
  void OnUpdateCmdUI(CFrameWnd *, BOOL) override {}
  LRESULT OnSizeParent(WPARAM, LPARAM);
  void Place(int row, int pos, CControlBar *bar);
  CSize LayoutRows(int length, BOOL commit);

  struct Slot {
    CControlBar *bar;
    int row;
    int pos;  // offset along the row
  };
  std::vector<Slot> m_slots;
  BOOL m_bFloating;

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
};

// ---------------------------------------------------------------------------------------
// Small frames with a tool caption: floating palettes, and the frame of a floating bar.

#define MFS_SYNCACTIVE 0x00000100L
#define MFS_4THICKFRAME 0x00000200L
#define MFS_THICKFRAME 0x00000400L
#define MFS_MOVEFRAME 0x00000800L
#define MFS_BLOCKSYSMENU 0x00001000L

class CMiniFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMiniFrameWnd)
 public:
  CMiniFrameWnd();
  ~CMiniFrameWnd() override;
  using CFrameWnd::Create;
  BOOL Create(LPCSTR className, LPCSTR title, DWORD style, const RECT &rect, CWnd *parent = nullptr, UINT id = 0);
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, const RECT &rect, CWnd *parent = nullptr,
                UINT id = 0);
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int cx, int cy, HWND parent,
                HMENU menuOrId, LPVOID param = nullptr) override {
    return CFrameWnd::CreateEx(exStyle, className, title, style, x, y, cx, cy, parent, menuOrId, param);
  }
  BOOL PreCreateWindow(CREATESTRUCTA &cs) override;
};

// The floating frame of docking bars: a tool caption around a floating dock bar.
class CMiniDockFrameWnd : public CMiniFrameWnd {
  DECLARE_DYNCREATE(CMiniDockFrameWnd)
 public:
  CMiniDockFrameWnd();
  ~CMiniDockFrameWnd() override;
  using CMiniFrameWnd::Create;
  BOOL Create(CFrameWnd *dockSite, DWORD barStyle);
  void RecalcLayout(BOOL notify = TRUE) override;
  void OnClose();
  void OnNcLButtonDown(UINT hit, CPoint p);
  LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
  BOOL OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *info) override;

  CDockBar m_wndDockBar{TRUE};
  CFrameWnd *m_pDockSite = nullptr;

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
};

// Moves a bar by the mouse from the button-down at start (screen) until the button is
// released: dropped over a dock zone of its frame it docks there, elsewhere it floats.
// Escape (or input running out) leaves it where it was. TRUE when it moved.
BOOL AfxTrackControlBar(CControlBar *bar, CPoint start);

#include "win/afxdlgs.h"
