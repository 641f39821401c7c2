// libwinframework: device-context wrappers, frames, documents, views and templates.
// Included by win/afxwin.h.
#pragma once

class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;

// ---------------------------------------------------------------------------------------
// Device contexts

class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  CDC() = default;
  ~CDC() override = default;
  static CDC *FromHandle(HDC dc);  // a temporary object, until the next idle pass
  static void DeleteTempMap();
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL Attach(HDC dc) {
    m_hDC = dc;
    return dc != nullptr;
  }
  HDC Detach() {
    HDC d = m_hDC;
    m_hDC = nullptr;
    return d;
  }
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  void FillSolidRect(LPCRECT r, COLORREF c);
  int FillRect(LPCRECT r, HBRUSH b) { return ::FillRect(m_hDC, r, b); }
  BOOL TextOut(int x, int y, LPCSTR text, int length) { return ::TextOutA(m_hDC, x, y, text, length); }
  BOOL TextOut(int x, int y, const CString &s) { return TextOut(x, y, s, s.GetLength()); }
  HGDIOBJ SelectObject(HGDIOBJ o) { return ::SelectObject(m_hDC, o); }
  HGDIOBJ SelectStockObject(int i) { return ::SelectObject(m_hDC, ::GetStockObject(i)); }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  int SetBkMode(int m) { return ::SetBkMode(m_hDC, m); }
  BOOL BitBlt(int x, int y, int cx, int cy, CDC *src, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, cx, cy, src ? src->m_hDC : nullptr, sx, sy, rop);
  }
  CPoint SetViewportOrg(int x, int y);
  CPoint GetViewportOrg() const;
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
  BOOL IsPrinting() const { return m_bPrinting; }

  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;
  BOOL m_bPrinting = FALSE;
};

class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  explicit CPaintDC(CWnd *wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd;
};

class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  explicit CClientDC(CWnd *wnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd;
};

// ---------------------------------------------------------------------------------------
// Creation context: what a new frame makes inside itself.

struct CCreateContext {
  CRuntimeClass *m_pNewViewClass = nullptr;
  CDocument *m_pCurrentDoc = nullptr;
  CDocTemplate *m_pNewDocTemplate = nullptr;
  CView *m_pLastView = nullptr;
  CFrameWnd *m_pCurrentFrame = nullptr;
};

// ---------------------------------------------------------------------------------------
// Documents

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  CDocument();
  ~CDocument() override;

  const CString &GetTitle() const { return m_strTitle; }
  virtual void SetTitle(LPCSTR title);
  const CString &GetPathName() const { return m_strPathName; }
  virtual void SetPathName(LPCSTR path, BOOL addToRecent = TRUE);
  CDocTemplate *GetDocTemplate() const { return m_pDocTemplate; }
  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

  void AddView(CView *view);
  void RemoveView(CView *view);
  POSITION GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }
  CView *GetNextView(POSITION &pos) const { return static_cast<CView *>(m_viewList.GetNext(pos)); }
  void UpdateAllViews(CView *sender, LPARAM hint = 0, CObject *hintObject = nullptr);

  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(LPCSTR path);
  virtual BOOL OnSaveDocument(LPCSTR path);
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  virtual BOOL SaveModified();  // asks "Save changes to ...?"; FALSE when cancelled
  virtual BOOL CanCloseFrame(CFrameWnd *frame);
  virtual void PreCloseFrame(CFrameWnd *) {}
  virtual void ReportSaveLoadException(LPCSTR path, CException *e, BOOL saving, UINT defaultId);
  virtual BOOL DoSave(LPCSTR path, BOOL replace = TRUE);
  virtual BOOL DoFileSave();
  virtual void OnChangedViewList();
  // Numbers the document's frames when it has several ("Title:1", "Title:2") and retitles them.
  void UpdateFrameCounts();
  BOOL OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *handlerInfo) override;

  void OnFileClose();
  void OnFileSave();
  void OnFileSaveAs();
  void OnUpdateFileSave(CCmdUI *ui);

  CString m_strTitle;
  CString m_strPathName;
  CDocTemplate *m_pDocTemplate = nullptr;
  CPtrList m_viewList;
  BOOL m_bModified = FALSE;
  BOOL m_bAutoDelete = TRUE;
  BOOL m_bEmbedded = FALSE;

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
};

// ---------------------------------------------------------------------------------------
// Views

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CView() = default;
  ~CView() override;
  CDocument *GetDocument() const { return m_pDocument; }
  virtual void OnDraw(CDC *dc) = 0;
  virtual void OnPrepareDC(CDC *dc, void *info = nullptr) {
    (void)dc;
    (void)info;
  }
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView *sender, LPARAM hint, CObject *hintObject);
  virtual void OnActivateView(BOOL activate, CView *activated, CView *deactivated);
  virtual void OnActivateFrame(UINT, CFrameWnd *) {}
  BOOL PreCreateWindow(CREATESTRUCTA &cs) override;
  BOOL OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *handlerInfo) override;
  void PostNcDestroy() override { delete this; }

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnPaint();
  LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);

  CDocument *m_pDocument = nullptr;

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
};

// ---------------------------------------------------------------------------------------
// Frames

#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00004000L
#define FWS_SNAPTOBARS 0x00002000L

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  CFrameWnd() = default;
  ~CFrameWnd() override;

  static const CRect rectDefault;
  using CWnd::Create;
  BOOL Create(LPCSTR className, LPCSTR title, DWORD style = WS_OVERLAPPEDWINDOW, const RECT &rect = rectDefault,
              CWnd *parent = nullptr, LPCSTR menuName = nullptr, DWORD exStyle = 0,
              CCreateContext *context = nullptr);
  // The frame of resource id: title from the string (its part before the first line
  // break), menu of the same id.
  virtual BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd *parent = nullptr,
                         CCreateContext *context = nullptr);
  CView *GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView *view, BOOL notify = TRUE);
  virtual CDocument *GetActiveDocument();
  virtual CFrameWnd *GetActiveFrame() { return this; }
  CWnd *CreateView(CCreateContext *context, UINT id = AFX_IDW_PANE_FIRST);
  void InitialUpdateFrame(CDocument *doc, BOOL makeVisible);
  // Shows the frame (-1: as it was, a minimised one restored); an MDI child also becomes
  // the active child, maximised or restored as asked.
  virtual void ActivateFrame(int cmdShow = -1);
  virtual void OnUpdateFrameTitle(BOOL addToTitle);
  virtual void RecalcLayout(BOOL notify = TRUE);
  virtual void SetMessageText(LPCSTR text);
  void SetMessageText(UINT id);
  BOOL OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *handlerInfo) override;
  BOOL PreCreateWindow(CREATESTRUCTA &cs) override;
  void PostNcDestroy() override { delete this; }

  int OnCreate(LPCREATESTRUCT cs);
  void OnClose();
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  void OnSetFocus(CWnd *old);

  BOOL PreTranslateMessage(MSG *msg) override;
  BOOL LoadAccelTable(LPCSTR name);

  UINT m_nIDHelp = 0;
  HMENU m_hMenuDefault = nullptr;
  HACCEL m_hAccelTable = nullptr;
  CString m_strTitle;
  BOOL m_bAutoMenuEnable = TRUE;
  CView *m_pViewActive = nullptr;

  // ---- control bars, status prompts and help mode (bars.cpp, framebars.cpp, help.cpp)
  // Dock bars on these sides (CBRS_ALIGN_*), created now as children of the frame.
  void EnableDocking(DWORD dockStyle);
  // Docks bar on the dock bar of that id (0: the first side both allow), in the row at
  // rect (screen) or a new row.
  void DockControlBar(class CControlBar *bar, UINT dockBarId = 0, LPCRECT rect = nullptr);
  void DockControlBar(class CControlBar *bar, class CDockBar *dockBar, LPCRECT rect = nullptr);
  // Floats bar in a mini frame whose top-left is point (screen).
  void FloatControlBar(class CControlBar *bar, CPoint point, DWORD style = 0x2000L /* CBRS_ALIGN_TOP */);
  void ShowControlBar(class CControlBar *bar, BOOL show, BOOL delay);
  class CControlBar *GetControlBar(UINT id);
  // Bar state in the settings file, sections named after prefix (our layout, see
  // docs/framework.md); loading checks every value and skips what does not fit.
  void SaveBarState(LPCSTR prefix) const;
  void LoadBarState(LPCSTR prefix);
  void DelayRecalcLayout(BOOL notify = TRUE);
  // The status prompt of a command: its string up to the first line break.
  virtual void GetMessageString(UINT id, CString &message) const;
  // The window showing the prompts: the status bar (AFX_IDW_STATUS_BAR), or null.
  virtual CWnd *GetMessageBar();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void ExitHelpMode();
  BOOL IsTracking() const { return m_nIDTracking != 0 && m_nIDTracking != AFX_IDS_IDLEMESSAGE; }

  LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
  LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
  void OnMenuSelect(UINT item, UINT flags, HMENU menu);
  BOOL OnBarCheck(UINT id);
  void OnUpdateControlBarMenu(CCmdUI *ui);
  void OnUpdateKeyIndicator(CCmdUI *ui);
  void OnToolTipText(UINT id, NMHDR *hdr, LRESULT *result);
  void OnContextHelp();
  void OnHelp();

  CPtrList m_listControlBars;     // every bar of this frame, docked, floating or plain
  DWORD m_dwDockStyle = 0;        // sides with dock bars
  UINT m_nIDTracking = 0;         // the command whose prompt the status bar shows
  UINT m_nIDLastMessage = 0;
  BOOL m_bHelpMode = FALSE;       // waiting for the click that picks a help topic
  UINT m_nIdleFlags = 0;          // idleLayout: lay out at the next idle pass
  enum { idleMenu = 1, idleTitle = 2, idleNotify = 4, idleLayout = 8 };
  BOOL m_bInRecalcLayout = FALSE;
  CString m_strIdlePrompt;        // the status text when nothing is tracked

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
  // The bar and help entries of the frame's map, between CWnd's and the frame's own.
  static const AFX_MSGMAP *GetBarMessageMap();
  virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext *context);
};

// ---------------------------------------------------------------------------------------
// Templates and the document manager

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };

  CDocTemplate(UINT id, CRuntimeClass *docClass, CRuntimeClass *frameClass, CRuntimeClass *viewClass);
  virtual BOOL GetDocString(CString &out, DocStringIndex index) const;
  virtual POSITION GetFirstDocPosition() const = 0;
  virtual CDocument *GetNextDoc(POSITION &pos) const = 0;
  virtual void AddDocument(CDocument *doc);
  virtual void RemoveDocument(CDocument *doc);
  virtual CDocument *CreateNewDocument();
  virtual CFrameWnd *CreateNewFrame(CDocument *doc, CFrameWnd *other);
  virtual void InitialUpdateFrame(CFrameWnd *frame, CDocument *doc, BOOL makeVisible = TRUE);
  virtual CDocument *OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) = 0;
  virtual void SetDefaultTitle(CDocument *doc) = 0;
  virtual Confidence MatchDocType(LPCSTR path, CDocument *&match);
  virtual BOOL SaveAllModified();
  virtual void CloseAllDocuments(BOOL endSession);
  // Loads what the template shares (its strings; a multiple-document template its menu);
  // the document manager calls it when the template is added.
  virtual void LoadTemplate();
  // What the template's documents use when they are embedded (win/afxole.h): the menu
  // resources of the embedded and the in-place document, and the in-place frame's class.
  void SetServerInfo(UINT embeddingId, UINT inPlaceId = 0, CRuntimeClass *inPlaceFrameClass = nullptr,
                     CRuntimeClass *serverViewClass = nullptr) {
    m_nIDEmbeddingResource = embeddingId;
    m_nIDInPlaceResource = inPlaceId;
    m_pIPFrameClass = inPlaceFrameClass;
    m_pServerViewClass = serverViewClass;
  }

  UINT m_nIDEmbeddingResource = 0;
  UINT m_nIDInPlaceResource = 0;
  CRuntimeClass *m_pIPFrameClass = nullptr;
  CRuntimeClass *m_pServerViewClass = nullptr;
  UINT m_nIDResource;
  CRuntimeClass *m_pDocClass;
  CRuntimeClass *m_pFrameClass;
  CRuntimeClass *m_pViewClass;
  CString m_strDocStrings;
};

class CSingleDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CSingleDocTemplate)
 public:
  using CDocTemplate::CDocTemplate;
  ~CSingleDocTemplate() override;
  POSITION GetFirstDocPosition() const override;
  CDocument *GetNextDoc(POSITION &pos) const override;
  void AddDocument(CDocument *doc) override;
  void RemoveDocument(CDocument *doc) override;
  CDocument *OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) override;
  void SetDefaultTitle(CDocument *doc) override;
  CDocument *m_pOnlyDoc = nullptr;
};

class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)
 public:
  using CDocTemplate::CDocTemplate;
  ~CMultiDocTemplate() override;
  POSITION GetFirstDocPosition() const override { return m_docList.GetHeadPosition(); }
  CDocument *GetNextDoc(POSITION &pos) const override { return static_cast<CDocument *>(m_docList.GetNext(pos)); }
  void AddDocument(CDocument *doc) override;
  void RemoveDocument(CDocument *doc) override;
  CDocument *OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) override;
  // Untitled documents are named after the template's document name and the counter
  // plus one; the counter goes up when an untitled document is made.
  void SetDefaultTitle(CDocument *doc) override;
  void LoadTemplate() override;
  CPtrList m_docList;
  UINT m_nUntitledCount = 0;
  HMENU m_hMenuShared = nullptr;  // the menu of the template's id, shared by its MDI child frames
};

class CDocManager : public CObject {
  DECLARE_DYNAMIC(CDocManager)
 public:
  CDocManager() = default;
  ~CDocManager() override;
  virtual void AddDocTemplate(CDocTemplate *tmpl);
  POSITION GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }
  CDocTemplate *GetNextDocTemplate(POSITION &pos) const {
    return static_cast<CDocTemplate *>(m_templateList.GetNext(pos));
  }
  virtual CDocument *OpenDocumentFile(LPCSTR path);
  virtual BOOL SaveAllModified();
  virtual void CloseAllDocuments(BOOL endSession);
  virtual void OnFileNew();
  virtual void OnFileOpen();
  // Asks for a file name with the open or save dialog; FALSE when cancelled.
  virtual BOOL DoPromptFileName(CString &fileName, UINT titleId, DWORD flags, BOOL openFileDialog, CDocTemplate *tmpl);
  int GetOpenDocumentCount();
  CPtrList m_templateList;
};

// ---------------------------------------------------------------------------------------
// Multiple-document frames (framework/mdi.cpp): the main frame holds the user layer's MDI
// client as its pane (AFX_IDW_PANE_FIRST), so RecalcLayout gives the client what the bars
// leave; each document window is a CMDIChildWnd inside it.

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWnd)
 public:
  CMDIFrameWnd() = default;
  // Makes the MDI client (WS_EX_CLIENTEDGE, id AFX_IDW_PANE_FIRST) listing the children in
  // windowMenu from AFX_IDM_FIRST_MDICHILD on.
  virtual BOOL CreateClient(LPCREATESTRUCT cs, HMENU windowMenu);
  // The popup of the menu bar holding a Window command (ids 0xE130 to 0xE13F), or null.
  virtual HMENU GetWindowMenuPopup(HMENU menuBar);
  CMDIChildWnd *MDIGetActive(BOOL *maximized = nullptr) const;
  void MDIActivate(CWnd *wnd);
  void MDINext();
  void MDIPrev();
  void MDIMaximize(CWnd *wnd);
  void MDIRestore(CWnd *wnd);
  BOOL MDICascade(int type = 0);
  BOOL MDITile(int type = MDITILE_HORIZONTAL);
  void MDIIconArrange();
  HMENU MDISetMenu(HMENU frameMenu, HMENU windowMenu);
  CFrameWnd *GetActiveFrame() override;
  // "Frame - Document" while a restored child is active; the frame's own title otherwise
  // (a maximised child's title is added by the client as " - [Child]").
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  BOOL OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *handlerInfo) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG *msg) override;
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  void OnWindowNew();
  BOOL OnMDIWindowCmd(UINT id);
  void OnUpdateMDIWindowCmd(CCmdUI *ui);
  void OnDestroy();

  HWND m_hWndMDIClient = nullptr;

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
  BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext *context) override;
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)
 public:
  CMDIChildWnd() = default;
  using CWnd::Create;
  // Made through the client's WM_MDICREATE; parent null: the application's main window.
  virtual BOOL Create(LPCSTR className, LPCSTR title, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                      const RECT &rect = rectDefault, CMDIFrameWnd *parent = nullptr, CCreateContext *context = nullptr);
  // Title from the string of id, accelerators of id; the menu of id is the template's
  // shared menu, put in the frame's menu bar while this child is active.
  BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd *parent = nullptr,
                 CCreateContext *context = nullptr) override;
  CMDIFrameWnd *GetMDIFrame() const;
  void MDIDestroy();
  void MDIActivate();
  void MDIMaximize();
  void MDIRestore();
  BOOL DestroyWindow() override;
  // "Document", or "Document:n" for the n-th of several windows of one document.
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  BOOL OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *handlerInfo) override;
  // Menu and accelerator commands of the active child take the frame's route.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG *msg) override;
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // WM_MDIACTIVATE: swaps the frame's menu, tells the active view, updates the titles.
  virtual void OnMDIActivate(BOOL activate, CWnd *activated, CWnd *deactivated);
  void ActivateFrame(int cmdShow = -1) override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  LRESULT OnMDIActivateMessage(WPARAM wParam, LPARAM lParam);

  HMENU m_hMenuShared = nullptr;
  int m_nWindow = 0;  // this window's number among its document's windows, 0 when alone

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
  BOOL m_bClosing = FALSE;
  friend void AfxUpdateFrameCounts(CDocument *doc);
};

// Numbers the windows of a document (1, 2, ... when there are several) and retitles them.
void AfxUpdateFrameCounts(CDocument *doc);

// ---------------------------------------------------------------------------------------
// Scrolling views and views of a control (framework/scrollview.cpp)

#ifndef MM_LOMETRIC
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
#endif
#define MM_SCALETOFIT (-1)

// A view over a surface of m_totalLog logical units: scroll bars appear when the client is
// smaller, positions are kept in device units, and OnPrepareDC moves the viewport origin
// by the scroll position (MM_TEXT and the metric modes), or scales the surface to the
// client (SetScaleToFitSize).
class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)
 public:
  static const SIZE sizeDefault;
  CScrollView() = default;
  // page and line default to a tenth and a hundredth of the total.
  void SetScrollSizes(int mapMode, SIZE total, const SIZE &page = sizeDefault, const SIZE &line = sizeDefault);
  void SetScaleToFitSize(SIZE total);
  CPoint GetScrollPosition() const;        // logical units
  CPoint GetDeviceScrollPosition() const;  // device units
  void GetDeviceScrollSizes(int &mapMode, SIZE &total, SIZE &page, SIZE &line) const;
  CSize GetTotalSize() const { return m_totalLog; }
  void ScrollToPosition(POINT logical);
  void ScrollToDevicePosition(POINT device);
  void CenterOnPoint(CPoint client);
  void FillOutsideRect(CDC *dc, HBRUSH brush);
  void ResizeParentToFit(BOOL shrinkOnly = TRUE);
  int GetScrollLimit(int bar);
  CWnd *GetScrollBarCtrl(int) const { return nullptr; }
  void UpdateBars();
  BOOL GetTrueClientSize(CSize &size, CSize &sizeSb);
  void GetScrollBarSizes(CSize &sizeSb);

  // code: low byte the horizontal scroll code, high byte the vertical one (0xFF: none).
  virtual BOOL OnScroll(UINT code, UINT pos, BOOL doScroll = TRUE);
  virtual BOOL OnScrollBy(CSize size, BOOL doScroll = TRUE);
  void OnPrepareDC(CDC *dc, void *info = nullptr) override;

  void OnSize(UINT type, int cx, int cy);
  void OnHScroll(UINT code, UINT pos, CWnd *bar);
  void OnVScroll(UINT code, UINT pos, CWnd *bar);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint p);

  int m_nMapMode = 0;  // 0 until SetScrollSizes
  CSize m_totalLog, m_totalDev, m_pageDev, m_lineDev;
  BOOL m_bCenter = FALSE;
  BOOL m_bInsideUpdate = FALSE;

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
};

// A view that is a control of a named window class (an edit, a list box, ...).
class CCtrlView : public CView {
  DECLARE_DYNAMIC(CCtrlView)
 public:
  CCtrlView(LPCSTR className, DWORD style);
  BOOL PreCreateWindow(CREATESTRUCTA &cs) override;
  void OnDraw(CDC *) override {}
  void OnPaint();  // the control paints itself

  CString m_strClass;
  DWORD m_dwDefaultStyle;

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
};
