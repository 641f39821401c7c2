// libwinframework, the window half: command targets and message maps, windows, command
// user-interface updates, threads and the application, dialogs with data exchange.
// See docs/framework.md.
#pragma once

#include "win/afx.h"

class CWnd;
class CCmdUI;
class CWinApp;
class CDataExchange;

// ---------------------------------------------------------------------------------------
// Small geometry wrappers

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  CPoint(POINT p) : POINT(p) {}
  explicit CPoint(LPARAM lp) : POINT{LONG(short(LOWORD(lp))), LONG(short(HIWORD(lp)))} {}
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  bool operator==(const POINT &p) const { return x == p.x && y == p.y; }
  bool operator!=(const POINT &p) const { return !(*this == p); }
  CPoint operator+(const POINT &p) const { return CPoint(x + p.x, y + p.y); }
  CPoint operator-(const POINT &p) const { return CPoint(x - p.x, y - p.y); }
};

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
  CSize(SIZE s) : SIZE(s) {}
  bool operator==(const SIZE &s) const { return cx == s.cx && cy == s.cy; }
  bool operator!=(const SIZE &s) const { return !(*this == s); }
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT &r) : RECT(r) {}
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
  BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
  void SetRectEmpty() { *this = CRect(); }
  void OffsetRect(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void InflateRect(int dx, int dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
  }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  bool operator==(const RECT &r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  bool operator!=(const RECT &r) const { return !(*this == r); }
};

// ---------------------------------------------------------------------------------------
// Command targets and message maps

class CCmdTarget;
typedef void (CCmdTarget::*AFX_PMSG)();

// How a handler is called (its signature).
enum AfxSig : UINT_PTR {
  AfxSig_end = 0,
  AfxSig_vv,          // void ()
  AfxSig_bv,          // BOOL ()
  AfxSig_is,          // int (LPCREATESTRUCT)
  AfxSig_vwii,        // void (UINT, int, int)
  AfxSig_vwp,         // void (UINT, CPoint)
  AfxSig_bwsp,        // BOOL (UINT, short, CPoint)
  AfxSig_vt,          // void (UINT_PTR)
  AfxSig_vwww,        // void (UINT, UINT, UINT)
  AfxSig_lwl,         // LRESULT (WPARAM, LPARAM)
  AfxSig_vW,          // void (CWnd *)
  AfxSig_vwwW,        // void (UINT, UINT, CWnd *)  scroll bars
  AfxSig_bWww,        // BOOL (CWnd *, UINT, UINT)  WM_SETCURSOR
  AfxSig_vbw,         // void (BOOL, UINT)          WM_SHOWWINDOW
  AfxSig_vWp,         // void (CWnd *, CPoint)      WM_CONTEXTMENU
  AfxSig_vMMI,        // void (MINMAXINFO *)
  AfxSig_vwWb,        // void (UINT, CWnd *, BOOL)  WM_ACTIVATE
  AfxSig_bD,          // BOOL (HDC)                 WM_ERASEBKGND
  AfxSig_vHmwb,       // void (HMENU, UINT, BOOL)   WM_INITMENUPOPUP
  AfxSig_vwwh,        // void (UINT, UINT, HMENU)   WM_MENUSELECT
  AfxSig_vwl,         // void (WPARAM, LPARAM)      plain
  AfxSig_vs,          // void (LPSTR)               WM_SETTINGCHANGE-like text
  AfxSig_iww,         // (unused slot)
  // command and notification handlers
  AfxSigCmd_v,        // void ()
  AfxSigCmd_b,        // BOOL (UINT)   ON_COMMAND_EX
  AfxSigCmd_RANGE,    // void (UINT)   ON_COMMAND_RANGE
  AfxSigCmdUI,        // void (CCmdUI *)
  AfxSigNotify_v,     // void (NMHDR *, LRESULT *)
  AfxSigNotify_RANGE  // void (UINT, NMHDR *, LRESULT *)
};

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;  // control or notification code
  UINT nID;
  UINT nLastID;
  UINT_PTR nSig;
  AFX_PMSG pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP *(*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY *lpEntries;
};

struct AFX_CMDHANDLERINFO {
  CCmdTarget *pTarget;
  AFX_PMSG pmf;
};

struct AFX_NOTIFY {
  LRESULT *pResult;
  NMHDR *pNMHDR;
};

#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))
#define CN_NOTIFY_FLAG 0x4E0000u  // high word WM_NOTIFY: OnCmdMsg's code is a notification
#define WM_KICKIDLE 0x036A
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_SETMESSAGESTRING 0x0362
#define WM_INITIALUPDATE 0x0364
#define WM_COMMANDHELP 0x0365
#define WM_HELPHITTEST 0x0366
#define WM_SIZEPARENT 0x0361
#define WM_RECALCPARENT 0x0368
#define WM_QUERYAFXWNDPROC 0x0360

#define DECLARE_MESSAGE_MAP()                     \
 protected:                                       \
  static const AFX_MSGMAP *GetThisMessageMap();   \
  const AFX_MSGMAP *GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
  const AFX_MSGMAP *theClass::GetMessageMap() const { return GetThisMessageMap(); }    \
  const AFX_MSGMAP *theClass::GetThisMessageMap() {                                    \
    typedef theClass ThisClass;                                                        \
    typedef baseClass TheBaseClass;                                                    \
    static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                              \
  { 0, 0, 0, 0, AfxSig_end, nullptr }                                                  \
  }                                                                                    \
  ;                                                                                    \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &entries[0]}; \
  return &messageMap;                                                                  \
  }

// A handler of type T taken as the map's generic member pointer.
template <class T>
inline AFX_PMSG lvMsgPtr(T pmf) {
  static_assert(sizeof(T) == sizeof(AFX_PMSG), "handlers are members of single-inheritance classes");
  AFX_PMSG generic;
  std::memcpy(&generic, &pmf, sizeof generic);
  return generic;
}
#define LV_ENTRY(msg, code, id, last, sig, type, fn) \
  {msg, UINT(code), UINT(id), UINT(last), sig, lvMsgPtr(static_cast<type>(&ThisClass::fn))},

#define ON_COMMAND(id, fn) LV_ENTRY(WM_COMMAND, CN_COMMAND, id, id, AfxSigCmd_v, void (CCmdTarget::*)(), fn)
#define ON_COMMAND_EX(id, fn) LV_ENTRY(WM_COMMAND, CN_COMMAND, id, id, AfxSigCmd_b, BOOL (CCmdTarget::*)(UINT), fn)
#define ON_COMMAND_RANGE(id, last, fn) \
  LV_ENTRY(WM_COMMAND, CN_COMMAND, id, last, AfxSigCmd_RANGE, void (CCmdTarget::*)(UINT), fn)
#define ON_COMMAND_EX_RANGE(id, last, fn) \
  LV_ENTRY(WM_COMMAND, CN_COMMAND, id, last, AfxSigCmd_b, BOOL (CCmdTarget::*)(UINT), fn)
#define ON_UPDATE_COMMAND_UI(id, fn) \
  LV_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id, AfxSigCmdUI, void (CCmdTarget::*)(CCmdUI *), fn)
#define ON_UPDATE_COMMAND_UI_RANGE(id, last, fn) \
  LV_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, last, AfxSigCmdUI, void (CCmdTarget::*)(CCmdUI *), fn)
#define ON_CONTROL(code, id, fn) LV_ENTRY(WM_COMMAND, code, id, id, AfxSigCmd_v, void (CCmdTarget::*)(), fn)
#define ON_CONTROL_RANGE(code, id, last, fn) \
  LV_ENTRY(WM_COMMAND, code, id, last, AfxSigCmd_RANGE, void (CCmdTarget::*)(UINT), fn)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_NOTIFY(code, id, fn) \
  LV_ENTRY(WM_NOTIFY, code, id, id, AfxSigNotify_v, void (CCmdTarget::*)(NMHDR *, LRESULT *), fn)
#define ON_NOTIFY_RANGE(code, id, last, fn) \
  LV_ENTRY(WM_NOTIFY, code, id, last, AfxSigNotify_RANGE, void (CCmdTarget::*)(UINT, NMHDR *, LRESULT *), fn)
#define ON_MESSAGE(msg, fn) LV_ENTRY(msg, 0, 0, 0, AfxSig_lwl, LRESULT (CWnd::*)(WPARAM, LPARAM), fn)

#define ON_WM_CREATE() LV_ENTRY(WM_CREATE, 0, 0, 0, AfxSig_is, int (CWnd::*)(LPCREATESTRUCT), OnCreate)
#define ON_WM_DESTROY() LV_ENTRY(WM_DESTROY, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), OnDestroy)
#define ON_WM_CLOSE() LV_ENTRY(WM_CLOSE, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), OnClose)
#define ON_WM_PAINT() LV_ENTRY(WM_PAINT, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), OnPaint)
#define ON_WM_SIZE() LV_ENTRY(WM_SIZE, 0, 0, 0, AfxSig_vwii, void (CWnd::*)(UINT, int, int), OnSize)
#define ON_WM_TIMER() LV_ENTRY(WM_TIMER, 0, 0, 0, AfxSig_vt, void (CWnd::*)(UINT_PTR), OnTimer)
#define ON_WM_ERASEBKGND() LV_ENTRY(WM_ERASEBKGND, 0, 0, 0, AfxSig_bD, BOOL (CWnd::*)(HDC), OnEraseBkgnd)
#define LV_MOUSE(msg, fn) LV_ENTRY(msg, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), fn)
#define ON_WM_LBUTTONDOWN() LV_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() LV_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() LV_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() LV_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() LV_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() LV_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_MOUSEWHEEL() \
  LV_ENTRY(WM_MOUSEWHEEL, 0, 0, 0, AfxSig_bwsp, BOOL (CWnd::*)(UINT, short, CPoint), OnMouseWheel)
#define LV_KEY(msg, fn) LV_ENTRY(msg, 0, 0, 0, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), fn)
#define ON_WM_KEYDOWN() LV_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() LV_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() LV_KEY(WM_CHAR, OnChar)
#define ON_WM_SETFOCUS() LV_ENTRY(WM_SETFOCUS, 0, 0, 0, AfxSig_vW, void (CWnd::*)(CWnd *), OnSetFocus)
#define ON_WM_KILLFOCUS() LV_ENTRY(WM_KILLFOCUS, 0, 0, 0, AfxSig_vW, void (CWnd::*)(CWnd *), OnKillFocus)
#define ON_WM_HSCROLL() LV_ENTRY(WM_HSCROLL, 0, 0, 0, AfxSig_vwwW, void (CWnd::*)(UINT, UINT, CWnd *), OnHScroll)
#define ON_WM_VSCROLL() LV_ENTRY(WM_VSCROLL, 0, 0, 0, AfxSig_vwwW, void (CWnd::*)(UINT, UINT, CWnd *), OnVScroll)
#define ON_WM_SETCURSOR() LV_ENTRY(WM_SETCURSOR, 0, 0, 0, AfxSig_bWww, BOOL (CWnd::*)(CWnd *, UINT, UINT), OnSetCursor)
#define ON_WM_SHOWWINDOW() LV_ENTRY(WM_SHOWWINDOW, 0, 0, 0, AfxSig_vbw, void (CWnd::*)(BOOL, UINT), OnShowWindow)
#define ON_WM_CONTEXTMENU() LV_ENTRY(WM_CONTEXTMENU, 0, 0, 0, AfxSig_vWp, void (CWnd::*)(CWnd *, CPoint), OnContextMenu)
#define ON_WM_GETMINMAXINFO() \
  LV_ENTRY(WM_GETMINMAXINFO, 0, 0, 0, AfxSig_vMMI, void (CWnd::*)(MINMAXINFO *), OnGetMinMaxInfo)
#define ON_WM_ACTIVATE() LV_ENTRY(WM_ACTIVATE, 0, 0, 0, AfxSig_vwWb, void (CWnd::*)(UINT, CWnd *, BOOL), OnActivate)
#define ON_WM_INITMENUPOPUP() \
  LV_ENTRY(WM_INITMENUPOPUP, 0, 0, 0, AfxSig_vHmwb, void (CWnd::*)(HMENU, UINT, BOOL), OnInitMenuPopup)
#define ON_WM_MENUSELECT() LV_ENTRY(WM_MENUSELECT, 0, 0, 0, AfxSig_vwwh, void (CWnd::*)(UINT, UINT, HMENU), OnMenuSelect)

struct AFX_DISPMAP;
struct AFX_INTERFACEMAP;
struct IUnknown;
struct IDispatch;
struct _GUID;

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  ~CCmdTarget() override { delete m_pOleState; }

  // The COM side (win/afxdisp.h; libwinole makes it): one reference count for all of the
  // object's interfaces, its IDispatch over its dispatch map once automation is enabled,
  // and the interfaces of its interface map. The last ExternalRelease calls
  // OnFinalRelease, which deletes the object.
  void EnableAutomation();
  IDispatch *GetIDispatch(BOOL addRef);
  static CCmdTarget *FromIDispatch(IDispatch *dispatch);
  IUnknown *GetInterface(const _GUID &iid);
  DWORD InternalAddRef() { return DWORD(++m_dwRef); }
  DWORD InternalRelease() {
    LONG n = --m_dwRef;
    if (n == 0) OnFinalRelease();
    return DWORD(n);
  }
  HRESULT InternalQueryInterface(const _GUID &iid, void **out);
  DWORD ExternalAddRef() { return InternalAddRef(); }
  DWORD ExternalRelease() { return InternalRelease(); }
  HRESULT ExternalQueryInterface(const _GUID &iid, void **out) { return InternalQueryInterface(iid, out); }
  virtual void OnFinalRelease() { delete this; }
  virtual const AFX_DISPMAP *GetDispatchMap() const { return nullptr; }
  virtual const AFX_INTERFACEMAP *GetInterfaceMap() const { return nullptr; }
  struct LvOleState {
    virtual ~LvOleState() = default;
  };
  LONG m_dwRef = 1;
  LvOleState *m_pOleState = nullptr;
  // Runs (or, with handlerInfo, only finds) the handler of a command, update or
  // notification in this object's map. TRUE when handled.
  virtual BOOL OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *handlerInfo);
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  virtual const AFX_MSGMAP *GetMessageMap() const;
  static const AFX_MSGMAP_ENTRY *FindMessageEntry(const AFX_MSGMAP_ENTRY *entries, UINT msg, UINT code, UINT id);
};

// The state of one menu item, bar button or status pane, asked of the command route.
class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE);
  virtual void SetText(LPCSTR text);
  // Asks the target; without an answer, an item with no command handler is greyed.
  BOOL DoUpdate(CCmdTarget *target, BOOL disableIfNoHandler);
  void ContinueRouting() { m_bContinueRouting = TRUE; }

  UINT m_nID = 0;
  UINT m_nIndex = 0;
  HMENU m_hMenu = nullptr;     // the menu holding the item, or null
  HMENU m_hSubMenu = nullptr;  // the item's popup, or null
  CWnd *m_pOther = nullptr;    // the bar holding the button or pane, or null
  UINT m_nIndexMax = 0;
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
};

// Puts up the wait cursor for its lifetime.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  void Restore();
};

// ---------------------------------------------------------------------------------------
// Windows

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  CWnd();
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The object tied to a window; FromHandle makes a temporary one for a window without,
  // which lives until the next idle pass.
  static CWnd *FromHandle(HWND hwnd);
  static CWnd *FromHandlePermanent(HWND hwnd);
  static void DeleteTempMap();
  BOOL Attach(HWND hwnd);
  HWND Detach();
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd *parent);
  HWND UnsubclassWindow();

  virtual BOOL Create(LPCSTR className, LPCSTR title, DWORD style, const RECT &rect, CWnd *parent, UINT id,
                      void *context = nullptr);
  virtual BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int cx, int cy,
                        HWND parent, HMENU menuOrId, LPVOID param = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, const RECT &rect, CWnd *parent, UINT id,
                LPVOID param = nullptr);
  virtual BOOL DestroyWindow();
  virtual BOOL PreCreateWindow(CREATESTRUCTA &cs);
  virtual BOOL PreTranslateMessage(MSG *msg);
  virtual void PostNcDestroy() {}
  virtual void PreSubclassWindow() {}
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result);
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result);
  virtual BOOL ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) != 0; }
  virtual void EndModalLoop(int result);
  // The message being handled, to the procedure this window had before.
  LRESULT Default();
  static const MSG *GetCurrentMessage();

  // Updates the command states of this window's child controls (bars), from target.
  virtual void OnUpdateCmdUI(class CFrameWnd *target, BOOL disableIfNoHandler) {
    (void)target;
    (void)disableIfNoHandler;
  }
  void SendMessageToDescendants(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE);
  CWnd *GetTopLevelParent() const;
  class CFrameWnd *GetParentFrame() const;
  class CFrameWnd *GetTopLevelFrame() const;

  // Thin calls of the user layer.
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  void SetWindowText(LPCSTR text);
  int GetWindowText(LPSTR buffer, int max) const;
  void GetWindowText(CString &text) const;
  int GetWindowTextLength() const;
  BOOL ShowWindow(int cmd);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd *after, int x, int y, int cx, int cy, UINT flags);
  void GetClientRect(LPRECT rect) const;
  void GetWindowRect(LPRECT rect) const;
  // A child in the middle of its parent's client area; a pop-up over its owner (or the given
  // window), over the screen when there is none or it is hidden or minimised, kept on the screen.
  void CenterWindow(CWnd *alternateOwner = nullptr);
  void ClientToScreen(LPPOINT p) const;
  void ClientToScreen(LPRECT r) const;
  void ScreenToClient(LPPOINT p) const;
  void ScreenToClient(LPRECT r) const;
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  void UpdateWindow();
  CWnd *GetParent() const;
  CWnd *SetParent(CWnd *parent);
  CWnd *GetOwner() const;
  void SetOwner(CWnd *owner) { m_hWndOwner = owner ? owner->m_hWnd : nullptr; }
  CWnd *GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  void SetDlgItemText(int id, LPCSTR text);
  int GetDlgItemText(int id, CString &text) const;
  UINT GetDlgItemInt(int id, BOOL *ok = nullptr, BOOL isSigned = TRUE) const;
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  CWnd *SetFocus();
  static CWnd *GetFocus();
  CWnd *SetCapture();
  static CWnd *GetCapture();
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
  BOOL KillTimer(UINT_PTR id);
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  HMENU GetMenu() const;
  BOOL SetMenu(HMENU menu);
  void DrawMenuBar();
  BOOL IsIconic() const;
  BOOL IsZoomed() const;
  BOOL IsChild(const CWnd *wnd) const;
  BOOL IsWindowEnabledAndVisible() const { return IsWindowEnabled() && IsWindowVisible(); }
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange *dx) { (void)dx; }
  virtual void CalcWindowRect(LPRECT clientRect, UINT adjustType = 0);
  // Help for this window: the help file at the context (a frame passes it on to the
  // application's file; a failure says help could not be started).
  virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);
  // Lays out the bars among the children with ids first..last (each takes its side of
  // what is left) and gives the rest to the child idLeftOver; reposQuery only measures
  // into rectParam, reposExtra shrinks the rest by rectParam's borders.
  enum RepositionFlags { reposDefault = 0, reposQuery = 1, reposExtra = 2 };
  void RepositionBars(UINT first, UINT last, UINT idLeftOver, UINT flag = reposDefault, LPRECT rectParam = nullptr,
                      LPCRECT rectClient = nullptr, BOOL stretch = TRUE);
  // A control's own drawing messages (WM_DRAWITEM, WM_MEASUREITEM, WM_COMPAREITEM,
  // WM_DELETEITEM) come back to its object from the parent; TRUE when it answered.
  virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result);

  // Default handlers the maps name (each passes the message on).
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnNcDestroy();
  void OnClose();
  void OnPaint();
  void OnSize(UINT type, int cx, int cy);
  void OnTimer(UINT_PTR id);
  BOOL OnEraseBkgnd(HDC dc);
  void OnLButtonDown(UINT flags, CPoint p);
  void OnLButtonUp(UINT flags, CPoint p);
  void OnLButtonDblClk(UINT flags, CPoint p);
  void OnRButtonDown(UINT flags, CPoint p);
  void OnRButtonUp(UINT flags, CPoint p);
  void OnMouseMove(UINT flags, CPoint p);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint p);
  void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnSetFocus(CWnd *old);
  void OnKillFocus(CWnd *next);
  void OnHScroll(UINT code, UINT pos, CWnd *bar);
  void OnVScroll(UINT code, UINT pos, CWnd *bar);
  BOOL OnSetCursor(CWnd *wnd, UINT hit, UINT msg);
  void OnShowWindow(BOOL show, UINT status);
  void OnContextMenu(CWnd *wnd, CPoint p);
  void OnGetMinMaxInfo(MINMAXINFO *mmi);
  void OnActivate(UINT state, CWnd *other, BOOL minimized);
  void OnInitMenuPopup(HMENU popup, UINT index, BOOL sysMenu);
  void OnMenuSelect(UINT item, UINT flags, HMENU menu);

  enum { WF_CONTINUEMODAL = 0x0001, WF_MODALLOOP = 0x0002, WF_TEMPORARY = 0x0004, WF_NOPOPMSG = 0x0040 };
  UINT m_nFlags = 0;
  int m_nModalResult = 0;

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
  WNDPROC *GetSuperWndProcAddr() { return &m_pfnSuper; }

  WNDPROC m_pfnSuper = nullptr;
  HWND m_hWndOwner = nullptr;

  friend LRESULT AfxCallWndProc(CWnd *wnd, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  friend LRESULT CALLBACK AfxCbtFilterHook(int code, WPARAM wParam, LPARAM lParam);
};

// The framework's window procedure: finds the object, calls WindowProc, stops exceptions.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT AfxCallWndProc(CWnd *wnd, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Reports an exception a handler let out (a framework one by its own message).
void AfxReportHandlerException(CException *e);
// Gives a parent's owner-draw message to the control it is about (its OnChildNotify).
BOOL AfxReflectOwnerDraw(CWnd *parent, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result);
LRESULT CALLBACK AfxCbtFilterHook(int code, WPARAM wParam, LPARAM lParam);
// Ties the next window this thread creates to wnd (through the creation hook).
void AfxHookWindowCreate(CWnd *wnd);
BOOL AfxUnhookWindowCreate();
// A window class name for these parameters, registered with the default procedure.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr, HICON icon = nullptr);

// ---------------------------------------------------------------------------------------
// Dialogs and data exchange

class CDataExchange {
 public:
  CDataExchange(CWnd *dlg, BOOL saveAndValidate);
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  [[noreturn]] void Fail();  // focuses the last control, throws CUserException

  BOOL m_bSaveAndValidate;
  CWnd *m_pDlgWnd;
  HWND m_hWndLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
};

void DDX_Text(CDataExchange *dx, int id, CString &value);
void DDX_Text(CDataExchange *dx, int id, int &value);
void DDX_Text(CDataExchange *dx, int id, UINT &value);
void DDX_Text(CDataExchange *dx, int id, BYTE &value);
void DDX_Text(CDataExchange *dx, int id, short &value);
void DDX_Text(CDataExchange *dx, int id, float &value);
void DDX_Text(CDataExchange *dx, int id, double &value);
void DDX_Check(CDataExchange *dx, int id, int &value);
void DDX_Radio(CDataExchange *dx, int id, int &value);
void DDX_CBIndex(CDataExchange *dx, int id, int &index);
void DDX_LBIndex(CDataExchange *dx, int id, int &index);
void DDX_CBString(CDataExchange *dx, int id, CString &value);
void DDX_Control(CDataExchange *dx, int id, CWnd &control);
void DDV_MinMaxInt(CDataExchange *dx, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange *dx, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange *dx, LONG value, LONG minVal, LONG maxVal);
void DDV_MinMaxDWord(CDataExchange *dx, DWORD value, DWORD minVal, DWORD maxVal);
void DDV_MinMaxByte(CDataExchange *dx, BYTE value, BYTE minVal, BYTE maxVal);
void DDV_MinMaxShort(CDataExchange *dx, short value, short minVal, short maxVal);
void DDV_MinMaxFloat(CDataExchange *dx, float value, float minVal, float maxVal);
void DDV_MinMaxDouble(CDataExchange *dx, double value, double minVal, double maxVal);
void DDV_MaxChars(CDataExchange *dx, const CString &value, int maxChars);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog();
  explicit CDialog(UINT templateId, CWnd *parent = nullptr);
  explicit CDialog(LPCSTR templateName, CWnd *parent = nullptr);
  virtual INT_PTR DoModal();
  using CWnd::Create;
  BOOL Create(UINT templateId, CWnd *parent = nullptr);
  BOOL Create(LPCSTR templateName, CWnd *parent = nullptr);
  BOOL CreateIndirect(LPCDLGTEMPLATEA tmpl, CWnd *parent = nullptr);
  BOOL InitModalIndirect(LPCDLGTEMPLATEA tmpl, CWnd *parent = nullptr);
  void EndDialog(int result);
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd *control);
  void SetDefID(UINT id);
  DWORD GetDefID() const;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG *msg) override;

  LPCSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  CWnd *m_pParentWnd = nullptr;
  LPCDLGTEMPLATEA m_lpDialogTemplate = nullptr;

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
  friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
};

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------
// Threads and the application

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWinThread();
  CWinThread(AFX_THREADPROC proc, LPVOID param);
  ~CWinThread() override;
  BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES sa = nullptr);
  DWORD ResumeThread();
  virtual BOOL InitInstance() { return FALSE; }
  virtual int Run();
  virtual int ExitInstance();
  virtual BOOL PreTranslateMessage(MSG *msg);
  virtual BOOL PumpMessage();
  virtual BOOL OnIdle(LONG count);
  // The count of the pass that follows pass count while no message comes: count + 1, unless
  // the passes between would find nothing to do.
  virtual LONG NextIdleCount(LONG count) { return count + 1; }
  virtual BOOL IsIdleMessage(MSG *msg);
  virtual CWnd *GetMainWnd() { return m_pMainWnd; }

  CWnd *m_pMainWnd = nullptr;
  CWnd *m_pActiveWnd = nullptr;
  BOOL m_bAutoDelete = TRUE;
  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  MSG m_msgCur{};

 protected:
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;
  friend DWORD WINAPI lvThreadEntry(LPVOID);
};

CWinThread *AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = 0, UINT stackSize = 0, DWORD flags = 0,
                           LPSECURITY_ATTRIBUTES sa = nullptr);
CWinThread *AfxBeginThread(CRuntimeClass *threadClass, int priority = 0, UINT stackSize = 0, DWORD flags = 0,
                           LPSECURITY_ATTRIBUTES sa = nullptr);
CWinThread *AfxGetThread();
BOOL AfxPumpMessage();

// What the command line asks for.
class CCommandLineInfo : public CObject {
 public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 };
  CCommandLineInfo() = default;
  // Called for each argument: param without its leading '/' or '-' when flag is TRUE.
  virtual void ParseParam(LPCSTR param, BOOL flag, BOOL last);

  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  int m_nShellCommand = FileNew;
  CString m_strFileName;
  CString m_strPrinterName;
  CString m_strDriverName;
  CString m_strPortName;
};

class CRecentFileList {
 public:
  CRecentFileList(UINT start, LPCSTR section, LPCSTR entryFormat, int size, int maxDisplayLength = 30);
  virtual ~CRecentFileList() = default;
  int GetSize() const { return int(m_names.size()); }
  CString &operator[](int i) { return m_names[size_t(i)]; }
  void Add(LPCSTR path);
  void Remove(int index);
  void ReadList();
  void WriteList();
  // Fills the menu from the item with id m_nStart (or the placeholder) on.
  virtual void UpdateMenu(CCmdUI *cmdUI);
  virtual BOOL GetDisplayName(CString &name, int index, LPCSTR currentDir, int currentDirLength,
                              BOOL atLeastName = TRUE) const;

  UINT m_nStart;
  CString m_strSectionName;
  CString m_strEntryFormat;
  int m_nMaxDisplayLength;
  std::vector<CString> m_names;
};

class CDocManager;

// The module state of the module whose code calls it (hidden: one per library or program).
// Exports of a library with its own application put
// AFX_MANAGE_STATE(AfxGetStaticModuleState()) first.
[[gnu::visibility("hidden")]] inline AFX_MODULE_STATE *AfxGetStaticModuleState() {
  static AFX_MODULE_STATE own{LvThisModule(), LvThisModule(), nullptr, nullptr, FALSE};
  return &own;
}

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // Inline so that the module constructing the application gives its own state; hidden so
  // that a copy another module exports (the program's, say) never stands in for the module's
  // own when the compiler leaves the call out of line.
  [[gnu::visibility("hidden")]] explicit CWinApp(LPCSTR appName = nullptr) {
    Construct(AfxGetStaticModuleState(), appName);
  }
  ~CWinApp() override;

  virtual BOOL InitApplication();
  BOOL InitInstance() override { return TRUE; }
  int ExitInstance() override;
  int Run() override;
  BOOL OnIdle(LONG count) override;
  virtual void ParseCommandLine(CCommandLineInfo &info);
  // Command line of this process (set by the program; tests set it).
  void SetCommandLine(LPCSTR commandLine) {
    m_lpCmdLine = commandLine;
    m_argumentCount = 0;
    m_arguments = nullptr;
  }
  // The arguments of this process one by one, as the system gave them (set by the program, after
  // the command line): ParseCommandLine then takes each as one word whole, whatever bytes it
  // holds, instead of splitting the command line.
  void SetCommandArguments(int count, char *const *arguments) {
    m_argumentCount = arguments ? count : 0;
    m_arguments = arguments;
  }
  virtual BOOL ProcessShellCommand(CCommandLineInfo &info);
  virtual int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId);
  virtual void DoWaitCursor(int code);  // 1 on, -1 off, 0 restore
  virtual void AddToRecentFileList(LPCSTR path);
  virtual class CDocument *OpenDocumentFile(LPCSTR fileName);
  virtual BOOL SaveAllModified();
  virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);

  UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue);
  BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
  CString GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
  BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);
  BOOL GetProfileBinary(LPCSTR section, LPCSTR entry, LPBYTE *data, UINT *bytes);
  BOOL WriteProfileBinary(LPCSTR section, LPCSTR entry, LPBYTE data, UINT bytes);
  void LoadStdProfileSettings(UINT maxRecent = 4);
  void SaveStdProfileSettings();
  HCURSOR LoadCursor(LPCSTR name) const;
  HCURSOR LoadCursor(UINT id) const;
  HCURSOR LoadStandardCursor(LPCSTR name) const;
  HICON LoadIcon(UINT id) const;
  HICON LoadStandardIcon(LPCSTR name) const;
  void AddDocTemplate(class CDocTemplate *tmpl);
  void EnableHtmlHelp() {}

  // The printer (platform/framework/printer.cpp): the device mode and names of the chosen
  // printer, the system's default printer until one is chosen; FALSE when there is none.
  BOOL GetPrinterDeviceDefaults(struct tagPDA *printDialog);
  void SelectPrinter(HGLOBAL devNames, HGLOBAL devMode, BOOL freeOld = TRUE);
  BOOL CreatePrinterDC(class CDC &dc);
  void UpdatePrinterSelection(BOOL forceDefaults);

  // Commands the application handles.
  void OnFileNew();
  void OnFileOpen();
  void OnAppExit();
  void OnUpdateRecentFileMenu(CCmdUI *cmdUI);
  BOOL OnOpenRecentFile(UINT id);
  void OnHelp();
  void OnHelpIndex();
  void OnHelpFinder();
  void OnHelpUsing();
  void OnContextHelp();  // the main frame's help mode

  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_pszExeName = nullptr;
  LPCSTR m_pszHelpFilePath = nullptr;
  LPCSTR m_pszProfileName = nullptr;
  LPCSTR m_pszRegistryKey = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPCSTR m_lpCmdLine = "";
  int m_argumentCount = 0;
  char *const *m_arguments = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  CRecentFileList *m_pRecentFileList = nullptr;
  CDocManager *m_pDocManager = nullptr;
  HGLOBAL m_hDevMode = nullptr;
  HGLOBAL m_hDevNames = nullptr;
  int m_nWaitCursorCount = 0;
  HCURSOR m_hcurWaitCursorRestore = nullptr;
  AFX_MODULE_STATE *m_pModuleState = nullptr;

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;

 private:
  void Construct(AFX_MODULE_STATE *state, LPCSTR appName);
  std::string m_appNameStore, m_exeNameStore, m_profileStore, m_helpStore;
};

// A DC for the printer of a device-names block and a device mode (either may be null).
HDC AfxCreateDC(HGLOBAL devNames, HGLOBAL devMode);
CWinApp *AfxGetApp();
CWnd *AfxGetMainWnd();
LPCSTR AfxGetAppName();
// The framework's message that help could not be started ("Unable to start Help."), as a
// request to the help file that failed shows it.
void LvHelpNotStarted();
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = UINT(-1));
// Copies a string resource with "%1" replaced.
void AfxFormatString1(CString &out, UINT id, LPCSTR s1);
void AfxFormatString2(CString &out, UINT id, LPCSTR s1, LPCSTR s2);
BOOL AfxFullPath(LPSTR pathOut, LPCSTR fileIn);

// Standard command ids.
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#define ID_FILE_PAGE_SETUP 0xE105
#define ID_FILE_PRINT_SETUP 0xE106
#define ID_FILE_PRINT 0xE107
#define ID_FILE_PRINT_DIRECT 0xE108
#define ID_FILE_PRINT_PREVIEW 0xE109
#define ID_FILE_MRU_FILE1 0xE110
#define ID_FILE_MRU_FILE4 0xE113
#define ID_FILE_MRU_FILE16 0xE11F
#define ID_FILE_MRU_FIRST ID_FILE_MRU_FILE1
#define ID_FILE_MRU_LAST ID_FILE_MRU_FILE16
#define ID_EDIT_CLEAR 0xE120
#define ID_EDIT_CLEAR_ALL 0xE121
#define ID_EDIT_COPY 0xE122
#define ID_EDIT_CUT 0xE123
#define ID_EDIT_FIND 0xE124
#define ID_EDIT_PASTE 0xE125
#define ID_EDIT_PASTE_LINK 0xE126
#define ID_EDIT_PASTE_SPECIAL 0xE127
#define ID_EDIT_REPEAT 0xE128
#define ID_EDIT_REPLACE 0xE129
#define ID_EDIT_SELECT_ALL 0xE12A
#define ID_EDIT_UNDO 0xE12B
#define ID_EDIT_REDO 0xE12C
#define ID_WINDOW_NEW 0xE130
#define ID_WINDOW_ARRANGE 0xE131
#define ID_WINDOW_CASCADE 0xE132
#define ID_WINDOW_TILE_HORZ 0xE133
#define ID_WINDOW_TILE_VERT 0xE134
#define ID_WINDOW_SPLIT 0xE135
#define AFX_IDM_WINDOW_FIRST 0xE130
#define AFX_IDM_WINDOW_LAST 0xE13F
#define AFX_IDM_FIRST_MDICHILD 0xFF00
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
#define ID_HELP_INDEX 0xE142
#define ID_HELP_FINDER 0xE143
#define ID_HELP_USING 0xE144
#define ID_CONTEXT_HELP 0xE145
#define ID_HELP 0xE146
#define ID_DEFAULT_HELP 0xE147
#define ID_NEXT_PANE 0xE150
#define ID_PREV_PANE 0xE151
#define ID_FORMAT_FONT 0xE160
#define ID_OLE_INSERT_NEW 0xE200
#define ID_OLE_EDIT_LINKS 0xE201
#define ID_OLE_EDIT_CONVERT 0xE202
#define ID_OLE_EDIT_CHANGE_ICON 0xE203
#define ID_OLE_EDIT_PROPERTIES 0xE204
#define ID_OLE_VERB_FIRST 0xE210
#define ID_VIEW_TOOLBAR 0xE800
#define ID_VIEW_STATUS_BAR 0xE801
#define ID_VIEW_REBAR 0xE804
#define ID_VIEW_AUTOARRANGE 0xE805
#define ID_RECORD_FIRST 0xE900
#define AFX_IDW_CONTROLBAR_FIRST 0xE800
#define AFX_IDW_CONTROLBAR_LAST 0xE8FF
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_STATUS_BAR 0xE801
#define AFX_IDW_PREVIEW_BAR 0xE802
#define AFX_IDW_RESIZE_BAR 0xE803
#define AFX_IDW_DOCKBAR_TOP 0xE81B
#define AFX_IDW_DOCKBAR_LEFT 0xE81C
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E
#define AFX_IDW_DOCKBAR_FLOAT 0xE81F
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDW_PANE_LAST 0xE9FF
#define AFX_IDW_HSCROLL_FIRST 0xEA00
#define AFX_IDW_SIZE_BOX 0xEA20
#define AFX_IDW_PANE_SAVE 0xEA21
#define ID_INDICATOR_EXT 0xE700
#define ID_INDICATOR_CAPS 0xE701
#define ID_INDICATOR_NUM 0xE702
#define ID_INDICATOR_SCRL 0xE703
#define ID_INDICATOR_OVR 0xE704
#define ID_INDICATOR_REC 0xE705
#define ID_INDICATOR_KANA 0xE706
#define ID_SEPARATOR 0
#define AFX_IDS_APP_TITLE 0xE000
#define AFX_IDS_IDLEMESSAGE 0xE001
#define AFX_IDS_HELPMODEMESSAGE 0xE002
#define AFX_IDS_UNTITLED 0xF000
#define AFX_IDP_ASK_TO_SAVE 0xF103
#define AFX_IDP_FAILED_TO_OPEN_DOC 0xF104
#define AFX_IDP_FAILED_TO_SAVE_DOC 0xF105
#define AFX_IDP_PARSE_INT 0xF110
#define AFX_IDP_PARSE_REAL 0xF111
#define AFX_IDP_PARSE_INT_RANGE 0xF112
#define AFX_IDP_PARSE_REAL_RANGE 0xF113
#define AFX_IDP_PARSE_STRING_SIZE 0xF114

#include "win/afxdoc.h"
#include "win/afxctrls.h"
