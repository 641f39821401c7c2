// Device contexts, documents, views, frames, templates and the document manager.
#include <win/afxwin.h>
#include <win/commdlg.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

// Implements the document/view side of a window framework: wrappers for device contexts, and the
// objects that open, show, save and close a document. CDocManager asks its templates which one
// fits a path; the chosen template makes a document, then a frame whose creation makes the view,
// and a CCreateContext passed through window creation ties them together. Commands travel from
// frame to active view, document and template, then back to the frame and on to the application. A
// document holds a list of its views, and with m_bAutoDelete set it closes and deletes itself when
// the last one leaves. Pointers between template, document, view and frame run both ways, so each
// destructor clears the one that points back at it.
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)
IMPLEMENT_DYNAMIC(CDocManager, CObject)

// ---------------------------------------------------------------------------------------
// Device contexts

namespace {
// Allocated once and not freed, like the map below, so both can still be used while other static
// objects are being destroyed at exit.
std::mutex &dcLock() {
  static auto *m = new std::mutex;
  return *m;
}
std::map<HDC, CDC *> &dcTemps() {
  static auto *m = new std::map<HDC, CDC *>;
  return *m;
}
// Set under the lock when a temporary object is made, cleared when the map is emptied: the
// idle passes find an empty map without the lock.
std::atomic<bool> g_dcTempsMade{false};
}  // namespace

// Returns one shared wrapper per handle: a second call with the same handle gives the same object
// until DeleteTempMap runs. The map owns it, so callers must neither delete it nor keep it across
// idle time. A null handle gives null and makes no entry.
CDC *CDC::FromHandle(HDC dc) {
  if (!dc) return nullptr;
  std::lock_guard<std::mutex> g(dcLock());
  // operator[] inserts a null pointer for an unknown handle, and the reference lets the new object
  // be stored without a second lookup.
  CDC *&slot = dcTemps()[dc];
  if (!slot) {
    slot = new CDC;
    slot->m_hDC = slot->m_hAttribDC = dc;
    g_dcTempsMade.store(true, std::memory_order_release);
  }
  return slot;
}

void CDC::DeleteTempMap() {
  if (!g_dcTempsMade.load(std::memory_order_acquire)) return;  // one made meanwhile goes next time
  std::map<HDC, CDC *> temps;
  {
    // The lock is held just for the swap, so the deletes below run without it and other threads
    // can go on calling FromHandle, which fills the now empty map.
    std::lock_guard<std::mutex> g(dcLock());
    temps.swap(dcTemps());
    g_dcTempsMade.store(false, std::memory_order_relaxed);
  }
  for (auto &[h, dc] : temps) delete dc;
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old{0, 0};
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}

// ExtTextOut with ETO_OPAQUE and no text paints the rectangle in the background colour, so no
// brush has to be made. The previous background colour is put back afterwards.
void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
  COLORREF old = ::SetBkColor(m_hDC, c);
  ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

CPoint CDC::SetViewportOrg(int x, int y) {
  POINT old{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}

CPoint CDC::GetViewportOrg() const {
  POINT p{0, 0};
  ::GetViewportOrgEx(m_hDC, &p);
  return p;
}

CPaintDC::CPaintDC(CWnd *wnd) : m_hWnd(wnd->m_hWnd) {
  m_hDC = m_hAttribDC = ::BeginPaint(m_hWnd, &m_ps);
  // When a constructor throws, its destructor does not run, so EndPaint is not called for a
  // BeginPaint that failed.
  if (!m_hDC) AfxThrowResourceException();
}
CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }

// A null window gives a context for the whole screen, as GetDC does with a null handle. The handle
// is kept because ReleaseDC needs the same one again.
CClientDC::CClientDC(CWnd *wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
  m_hDC = m_hAttribDC = ::GetDC(m_hWnd);
  if (!m_hDC) AfxThrowResourceException();
}
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, m_hDC); }

// ---------------------------------------------------------------------------------------
// Documents

const AFX_MSGMAP *CDocument::GetThisMessageMap() {
  typedef CDocument ThisClass;
  static const AFX_MSGMAP_ENTRY entries[] = {
      ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
      ON_COMMAND(ID_FILE_SAVE, OnFileSave)
      ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
      {0, 0, 0, 0, AfxSig_end, nullptr}};
  // The first member leads to the base class map, which is searched when no entry here matches;
  // the zero entry ends the table.
  static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
  return &map;
}
const AFX_MSGMAP *CDocument::GetMessageMap() const { return GetThisMessageMap(); }

CDocument::CDocument() = default;

// Takes the document out of its template's records. A template that dies first sets m_pDocTemplate
// to null, so either may go before the other.
CDocument::~CDocument() {
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

// Refreshes the caption of each view's frame, as captions are built from the document title. A
// frame holding two views is refreshed twice, with the same result.
void CDocument::SetTitle(LPCSTR title) {
  m_strTitle = title;
  POSITION pos = GetFirstViewPosition();
  while (pos) {
    CView *v = GetNextView(pos);
    if (CFrameWnd *f = v->GetParentFrame()) f->OnUpdateFrameTitle(TRUE);
  }
}

void CDocument::SetPathName(LPCSTR path, BOOL addToRecent) {
  char full[MAX_PATH];
  AfxFullPath(full, path);
  m_strPathName = full;
  CString name = m_strPathName;
  // The title is what follows the last separator of either kind. For C:\docs\a.txt the searches
  // give -1 and 7, so Mid(8) is a.txt; with no separator both give -1 and Mid(0) keeps the whole
  // name.
  int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
  SetTitle(name.Mid(slash + 1));
  if (addToRecent) {
    if (CWinApp *app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
  }
}

void CDocument::AddView(CView *view) {
  m_viewList.AddTail(view);
  view->m_pDocument = this;
  OnChangedViewList();
}

// May delete this document: when the last view leaves and m_bAutoDelete is set, OnChangedViewList
// ends in delete this. A caller must not touch the document afterwards unless it has cleared that
// flag, as OnCloseDocument does. A view that is not in the list is ignored.
void CDocument::RemoveView(CView *view) {
  POSITION pos = m_viewList.Find(view);
  if (!pos) return;
  m_viewList.RemoveAt(pos);
  // Cleared before the call below, which may destroy the document; otherwise the view's destructor
  // would call RemoveView on a dead object.
  view->m_pDocument = nullptr;
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {
  if (m_viewList.IsEmpty() && m_bAutoDelete) OnCloseDocument();
}

// The sender is skipped because it has normally shown its own change already; a null sender
// reaches every view.
void CDocument::UpdateAllViews(CView *sender, LPARAM hint, CObject *hintObject) {
  POSITION pos = GetFirstViewPosition();
  while (pos) {
    CView *v = GetNextView(pos);
    if (v != sender) v->OnUpdate(sender, hint, hintObject);
  }
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

// A CUserException is passed over silently, being the library's way to stop an operation the user
// has already been told about. Otherwise the exception's own text is shown, or a general one if it
// has none.
void CDocument::ReportSaveLoadException(LPCSTR path, CException *e, BOOL saving, UINT) {
  if (e && e->IsKindOf(RUNTIME_CLASS(CUserException))) return;
  char text[600];
  if (e && e->GetErrorMessage(text, sizeof text)) {
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    return;
  }
  CString s;
  s.Format(saving ? "Failed to save document %s." : "Failed to open document %s.", path ? path : "");
  AfxMessageBox(s, MB_ICONEXCLAMATION);
}

BOOL CDocument::OnOpenDocument(LPCSTR path) {
  CFileException fe;
  CFile file;
  // Opening comes before DeleteContents, so a file that cannot be opened leaves the present
  // contents as they were.
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
    ReportSaveLoadException(path, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  DeleteContents();
  SetModifiedFlag(TRUE);  // dirty while it is being read
  try {
    CWaitCursor wait;
    // With bNoFlushOnDelete, an archive destroyed by an exception does not try to write or flush
    // again; the normal path therefore has to call Close itself.
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    ar.m_pDocument = this;
    Serialize(ar);
    ar.Close();
  } catch (CException *e) {
    file.Abort();
    // Serialize may have read part of the file, so whatever it built is dropped before the error
    // is shown.
    DeleteContents();
    ReportSaveLoadException(path, e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    e->Delete();
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCSTR path) {
  // Written to a new file beside the old one, which it replaces only when complete.
  CString temp = CString(path) + ".lvtmp";
  CFileException fe;
  CFile file;
  if (!file.Open(temp, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &fe)) {
    // The error names the file the user chose instead of the temporary one.
    fe.m_strFileName = path;
    ReportSaveLoadException(path, &fe, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    return FALSE;
  }
  try {
    CWaitCursor wait;
    CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    ar.m_pDocument = this;
    Serialize(ar);
    ar.Close();
    // The file was opened with shareExclusive, so it must be closed before it can be renamed. A
    // failed rename is thrown as an exception to reach the same clean-up as a failed write, and
    // the old file stays in place.
    file.Close();
    if (!::MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING)) CFileException::ThrowOsError(LONG(::GetLastError()), path);
  } catch (CException *e) {
    file.Abort();
    ::DeleteFileA(temp);
    ReportSaveLoadException(path, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    e->Delete();
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

// Ends with delete this when m_bAutoDelete is set, so callers must not use the document afterwards
// unless they know it stays.
void CDocument::OnCloseDocument() {
  // Frames of the views go first (each takes its views with it).
  BOOL autoDelete = m_bAutoDelete;
  // Switched off during the loop, since removing the last view would otherwise call
  // OnCloseDocument again from OnChangedViewList and delete the document while this call is still
  // running.
  m_bAutoDelete = FALSE;
  while (!m_viewList.IsEmpty()) {
    CView *v = static_cast<CView *>(m_viewList.GetHead());
    CFrameWnd *f = v->GetParentFrame();
    if (f) {
      PreCloseFrame(f);
      f->DestroyWindow();
    } else {
      v->DestroyWindow();
    }
    // Guarantees progress: each pass takes at least the head view off the list, so the loop ends
    // even if a window refuses to go. After DestroyWindow v may be gone, so it is compared with
    // the head before it is used.
    if (!m_viewList.IsEmpty() && m_viewList.GetHead() == v) RemoveView(v);  // a view that did not go
  }
  m_bAutoDelete = autoDelete;
  DeleteContents();
  if (m_bAutoDelete) delete this;
}

// TRUE means the caller may go on: nothing was modified, the user chose No, or the save succeeded.
// FALSE means Cancel or a save that failed or was called off, and the document must stay open.
BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
  int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
  name = name.Mid(slash + 1);
  CString prompt;
  prompt.Format("Save changes to %s?", LPCSTR(name));
  switch (AfxMessageBox(prompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
  }
}

// Only when no other frame shows the document is the user asked about changes. With two frames,
// closing the first returns TRUE at once and closing the second leads to SaveModified.
BOOL CDocument::CanCloseFrame(CFrameWnd *frame) {
  // Another frame showing this document keeps it open.
  POSITION pos = GetFirstViewPosition();
  while (pos) {
    CView *v = GetNextView(pos);
    CFrameWnd *f = v->GetParentFrame();
    if (f && f != frame) return TRUE;
  }
  return SaveModified();
}

BOOL CDocument::DoFileSave() {
  DWORD attributes = ::GetFileAttributesA(m_strPathName);
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a path that does not exist
  // yet would look read-only. A document with no path, or a read-only file, makes DoSave ask for a
  // name.
  if (m_strPathName.IsEmpty() || (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)))
    return DoSave(nullptr);
  return DoSave(m_strPathName);
}

// A null or empty path means ask the user. With replace the document takes on the name it was
// saved under; without it, the result is a copy and the document keeps its own path.
BOOL CDocument::DoSave(LPCSTR path, BOOL replace) {
  CString name = path ? path : "";
  if (name.IsEmpty()) {
    name = m_strPathName;
    if (replace && name.IsEmpty()) {
      name = m_strTitle;
      // Builds a suggestion for a document that was never saved: the title My Doc with the
      // extension .txt becomes MyDoc.txt.
      name.Remove(' ');
      CString ext;
      if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty()) name += ext;
    }
    CDocManager *mgr = AfxGetApp() ? AfxGetApp()->m_pDocManager : nullptr;
    // Stands in when there is no application or manager. This works because DoPromptFileName uses
    // no state of the manager, just its arguments and the main window.
    CDocManager fallback;
    if (!(mgr ? mgr : &fallback)->DoPromptFileName(name, 0, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, FALSE, m_pDocTemplate))
      return FALSE;
  }
  if (!OnSaveDocument(name)) return FALSE;
  // Done after the save has succeeded, so a failed save changes neither the path, the title nor
  // the recent file list.
  if (replace) SetPathName(name);
  return TRUE;
}

// The document's own handlers have precedence over the template's. CView::OnCmdMsg calls this
// after the view has declined the command.
BOOL CDocument::OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *info) {
  if (CCmdTarget::OnCmdMsg(id, code, extra, info)) return TRUE;
  return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(id, code, extra, info);
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}
void CDocument::OnFileSave() { DoFileSave(); }
void CDocument::OnFileSaveAs() { DoSave(nullptr); }
void CDocument::OnUpdateFileSave(CCmdUI *ui) { ui->Enable(IsModified()); }

// ---------------------------------------------------------------------------------------
// Views

const AFX_MSGMAP *CView::GetThisMessageMap() {
  typedef CView ThisClass;
  static const AFX_MSGMAP_ENTRY entries[] = {
      ON_WM_CREATE()
      ON_WM_DESTROY()
      ON_WM_PAINT()
      ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
      {0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {&CWnd::GetThisMessageMap, entries};
  return &map;
}
const AFX_MSGMAP *CView::GetMessageMap() const { return GetThisMessageMap(); }

// Leaving the document here can also close and delete it, if this was its last view and
// m_bAutoDelete is set.
CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

// Supplies a class if the creator named none, as CFrameWnd::CreateView does. The redraw styles
// repaint the whole view whenever its size changes.
BOOL CView::PreCreateWindow(CREATESTRUCTA &cs) {
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorA(nullptr, IDC_ARROW),
                                       HBRUSH(::GetStockObject(WHITE_BRUSH)));
  return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // The context is the one CDocTemplate::CreateNewFrame filled in, handed down as the creation
  // parameter. Joining the document here means the view already has it when the first OnUpdate
  // arrives. A view made without a context simply has no document.
  CCreateContext *context = static_cast<CCreateContext *>(cs->lpCreateParams);
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  if (CFrameWnd *f = GetParentFrame()) {
    // Otherwise the frame would keep a pointer to a view that is about to vanish. No notification
    // is sent, so OnActivateView does not run on a window being destroyed.
    if (f->GetActiveView() == this) f->SetActiveView(nullptr, FALSE);
  }
  CWnd::OnDestroy();
}

void CView::OnPaint() {
  CPaintDC dc(this);
  // Lets a derived view set mapping mode and origin before it draws. The context lives until the
  // end of this method, where its destructor calls EndPaint.
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

// Receives the message CFrameWnd::InitialUpdateFrame sends to all its descendants, and turns it
// into the virtual call.
LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
  OnInitialUpdate();
  return 0;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
void CView::OnUpdate(CView *, LPARAM, CObject *) { Invalidate(TRUE); }
void CView::OnActivateView(BOOL activate, CView *, CView *) {
  // The test avoids a needless round of focus messages when the view already has the focus.
  if (activate && ::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
}

BOOL CView::OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *info) {
  if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(id, code, extra, info);
}

// The search starts at the parent, so a frame asking for its own parent frame does not get itself.
// Windows without a permanent object are passed over and the climb goes on; null means there is no
// frame above.
CFrameWnd *CWnd::GetParentFrame() const {
  for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
    CWnd *w = FromHandlePermanent(h);
    if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd *>(w);
  }
  return nullptr;
}

// Climbs from frame to frame until one has no frame above it. For a view in a child frame inside a
// main frame it returns the main frame; called on a lone frame it returns that frame.
CFrameWnd *CWnd::GetTopLevelFrame() const {
  CFrameWnd *f = IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? const_cast<CFrameWnd *>(static_cast<const CFrameWnd *>(this))
                                                    : GetParentFrame();
  while (f) {
    CFrameWnd *up = f->GetParentFrame();
    if (!up) break;
    f = up;
  }
  return f;
}

// ---------------------------------------------------------------------------------------
// Frames

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

const AFX_MSGMAP *CFrameWnd::GetThisMessageMap() {
  typedef CFrameWnd ThisClass;
  static const AFX_MSGMAP_ENTRY entries[] = {
      ON_WM_CREATE()
      ON_WM_CLOSE()
      ON_WM_DESTROY()
      ON_WM_SIZE()
      ON_WM_SETFOCUS()
      {0, 0, 0, 0, AfxSig_end, nullptr}};
  // The chain goes to the control bar handlers first instead of straight to CWnd's map.
  static const AFX_MSGMAP map = {&CFrameWnd::GetBarMessageMap, entries};
  return &map;
}
const AFX_MSGMAP *CFrameWnd::GetMessageMap() const { return GetThisMessageMap(); }

CFrameWnd::~CFrameWnd() {
  if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
  if (CWinApp *app = AfxGetApp()) {
    // The application must not keep a pointer to a deleted main window; openIn also relies on null
    // here to adopt a new one.
    if (app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
  }
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTA &cs) {
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW), HBRUSH(COLOR_WINDOW + 1));
  // These bits have meaning to the framework alone and are removed before Windows sees the style.
  // LoadFrame can still test FWS_ADDTOTITLE afterwards, because it looks at its own argument.
  cs.style &= ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE | FWS_SNAPTOBARS);
  return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT &r, CWnd *parent, LPCSTR menuName,
                       DWORD exStyle, CCreateContext *context) {
  HMENU menu = menuName ? ::LoadMenuA(AfxGetResourceHandle(), menuName) : nullptr;
  m_strTitle = title ? title : "";
  // the rectangle is the window's edges; the default one leaves place and size to the system
  const bool byDefault = r.left == CW_USEDEFAULT;
  // A rectangle of 10, 20, 110, 220 gives a width of 100 and a height of 200. For rectDefault the
  // subtraction would be 0 - CW_USEDEFAULT, which does not fit in an int, so the default is passed
  // on as it is.
  const int cx = byDefault ? CW_USEDEFAULT : r.right - r.left, cy = byDefault ? CW_USEDEFAULT : r.bottom - r.top;
  if (!CreateEx(exStyle, className, title, style, r.left, r.top, cx, cy, parent ? parent->m_hWnd : nullptr, menu,
                context)) {
    // No window took the menu over, so it has to be freed here. After success the window destroys
    // it along with itself.
    if (menu) ::DestroyMenu(menu);
    return FALSE;
  }
  return TRUE;
}

// One id serves for the string, menu and accelerator table. Menu and accelerators are optional and
// looked up first, so a missing one is no error. The view, if the context names one, already
// exists when Create returns.
BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd *parent, CCreateContext *context) {
  m_nIDHelp = id;
  CString title;
  title.LoadString(id);
  int nl = title.Find('\n');
  // Just the first line of the string is the frame title; the lines after it are the parts read by
  // CDocTemplate::GetDocString.
  if (nl >= 0) title = title.Left(nl);
  m_strTitle = title;
  LPCSTR menuName = ::FindResourceA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), RT_MENU) ? MAKEINTRESOURCEA(id) : nullptr;
  if (!Create(nullptr, title, style, rectDefault, parent, menuName, 0, context)) return FALSE;
  m_hMenuDefault = ::GetMenu(m_hWnd);
  if (::FindResourceA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), RT_ACCELERATOR)) LoadAccelTable(MAKEINTRESOURCEA(id));
  if (style & FWS_ADDTOTITLE) OnUpdateFrameTitle(TRUE);
  return TRUE;
}

BOOL CFrameWnd::LoadAccelTable(LPCSTR name) {
  // A table can be loaded once; a later call fails and leaves the first in force.
  if (m_hAccelTable) return FALSE;
  m_hAccelTable = ::LoadAcceleratorsA(AfxGetResourceHandle(), name);
  return m_hAccelTable != nullptr;
}

BOOL CFrameWnd::PreTranslateMessage(MSG *msg) {
  // Only keyboard messages can be accelerators. One that matches is sent to the frame as a
  // command, and TRUE stops it from also being handled as an ordinary key.
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable &&
      ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, msg))
    return TRUE;
  return CWnd::PreTranslateMessage(msg);
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // Runs inside the window's creation, so a client that cannot be made returns -1 and the whole
  // frame creation fails.
  return OnCreateClient(cs, static_cast<CCreateContext *>(cs->lpCreateParams)) ? 0 : -1;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext *context) {
  if (context && context->m_pNewViewClass) return CreateView(context) != nullptr;
  return TRUE;
}

CWnd *CFrameWnd::CreateView(CCreateContext *context, UINT id) {
  // The class is known only at run time, so the object is made through its CRuntimeClass and then
  // checked; one that is not a window is deleted.
  CObject *o = context->m_pNewViewClass->CreateObject();
  CWnd *view = dynamic_cast<CWnd *>(o);
  if (!view) {
    delete o;
    return nullptr;
  }
  CRect client;
  GetClientRect(&client);
  if (!view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, this, id, context)) return nullptr;
  return view;
}

void CFrameWnd::SetActiveView(CView *view, BOOL notify) {
  CView *old = m_pViewActive;
  if (view == old) return;
  // Set before the notifications, so that a handler asking the frame for its active view gets the
  // new one. The old view is told first, then the new one. Either may be null, and setting the
  // same view again does nothing.
  m_pViewActive = view;
  if (notify && old) old->OnActivateView(FALSE, view, old);
  if (notify && view) view->OnActivateView(TRUE, view, old);
}

CDocument *CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

// Called once the document has its contents. Each view gets its first update before the frame is
// shown, so the first painting already has data. The title comes last, since it depends on the
// active view's document.
void CFrameWnd::InitialUpdateFrame(CDocument *doc, BOOL makeVisible) {
  CView *view = m_pViewActive;
  if (!view) {
    CWnd *pane = GetDlgItem(AFX_IDW_PANE_FIRST);
    if (pane && pane->IsKindOf(RUNTIME_CLASS(CView))) {
      view = static_cast<CView *>(pane);
      // No notification yet, because the view has not had its initial update; it is activated
      // below if the frame is to be visible.
      SetActiveView(view, FALSE);
    }
  }
  SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
  if (makeVisible) {
    if (view) view->OnActivateView(TRUE, view, view);
    ActivateFrame();
    UpdateWindow();
  }
  if (doc) doc->UpdateFrameCounts();
  OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int cmdShow) {
  // -1 means choose: a minimised frame is restored, any other is just shown.
  if (cmdShow == -1) cmdShow = IsIconic() ? SW_RESTORE : SW_SHOW;
  ShowWindow(cmdShow);
}

// With a document titled Report and a frame title of Editor the caption becomes Report - Editor.
// Without a document, or with addToTitle false, it is the frame title alone.
void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  if (!(::GetWindowLongA(m_hWnd, GWL_STYLE) & WS_CAPTION)) return;
  CDocument *doc = GetActiveDocument();
  if (!addToTitle || !doc) {
    SetWindowText(m_strTitle);
    return;
  }
  CString title = m_strTitle.IsEmpty() ? doc->GetTitle() : doc->GetTitle() + " - " + m_strTitle;
  SetWindowText(title);
}

// The bars take their sides first; the pane (view or MDI client) gets what is left.
void CFrameWnd::RecalcLayout(BOOL) {
  // Moving the bars and the pane can cause size messages that lead back here; the flag turns such
  // nested calls into nothing.
  if (m_bInRecalcLayout) return;
  m_bInRecalcLayout = TRUE;
  // This call does the layout that may have been put off until idle time, so the request is
  // cleared.
  m_nIdleFlags &= ~idleLayout;
  RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, AFX_IDW_PANE_FIRST);
  m_bInRecalcLayout = FALSE;
}

void CFrameWnd::SetMessageText(LPCSTR text) {
  if (CWnd *bar = GetDlgItem(AFX_IDW_STATUS_BAR)) bar->SetWindowText(text);
}

void CFrameWnd::SetMessageText(UINT id) {
  CString s;
  // Id 0 leaves the string empty and so clears the status bar. Of a string with several lines only
  // the first is shown.
  if (id) s.LoadString(id);
  int nl = s.Find('\n');
  if (nl >= 0) s = s.Left(nl);
  SetMessageText(s);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *info) {
  // The active view (and its document and template) first, then the frame, then the
  // application.
  if (CView *view = GetActiveView()) {
    if (view->OnCmdMsg(id, code, extra, info)) return TRUE;
  }
  if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
  CWinApp *app = AfxGetApp();
  return app && app->OnCmdMsg(id, code, extra, info);
}

void CFrameWnd::OnClose() {
  CDocument *doc = GetActiveDocument();
  // FALSE means the user cancelled or a save failed, so the frame stays.
  if (doc && !doc->CanCloseFrame(this)) return;
  CWinApp *app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    // For the main window the whole application is closing, so all documents are asked before the
    // first is closed; one refusal leaves everything open.
    if (!app->SaveAllModified()) return;
    if (app->m_pDocManager) app->m_pDocManager->CloseAllDocuments(FALSE);
    // Closing the documents destroys the frames of their views, and this frame may have been one
    // of them.
    if (!::IsWindow(m_hWnd)) return;
  }
  if (doc) doc->PreCloseFrame(this);
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  CWinApp *app = AfxGetApp();
  // Destroying the main window ends the message loop; other frames go without ending the program.
  if (app && app->m_pMainWnd == this) ::PostQuitMessage(0);
  CWnd::OnDestroy();
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // A minimised frame has no client area worth dividing, so the layout waits for the next size.
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd *old) {
  // The frame passes the focus on, so that keys reach the view when the user returns to the
  // window.
  if (m_pViewActive)
    m_pViewActive->SetFocus();
  else
    CWnd::OnSetFocus(old);
}

// ---------------------------------------------------------------------------------------
// Templates

CDocTemplate::CDocTemplate(UINT id, CRuntimeClass *docClass, CRuntimeClass *frameClass, CRuntimeClass *viewClass)
    : m_nIDResource(id), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {
  m_strDocStrings.LoadString(id);
}

// The resource string holds the parts separated by line breaks.
BOOL CDocTemplate::GetDocString(CString &out, DocStringIndex index) const {
  // Drops one line per index, then cuts at the next break. For Main, Doc, Text on three lines and
  // index 1, the loop leaves Doc and Text, and Doc is returned. An empty part and a missing one
  // both give FALSE and an empty string.
  CString rest = m_strDocStrings;
  for (int i = 0; i < int(index); ++i) {
    int nl = rest.Find('\n');
    if (nl < 0) {
      out.Empty();
      return FALSE;
    }
    rest = rest.Mid(nl + 1);
  }
  int nl = rest.Find('\n');
  out = nl >= 0 ? rest.Left(nl) : rest;
  return !out.IsEmpty();
}

// The base methods set just the link back to the template; the derived classes call them and keep
// the record of documents themselves.
void CDocTemplate::AddDocument(CDocument *doc) { doc->m_pDocTemplate = this; }
void CDocTemplate::RemoveDocument(CDocument *doc) { doc->m_pDocTemplate = nullptr; }

CDocument *CDocTemplate::CreateNewDocument() {
  CObject *o = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  CDocument *doc = dynamic_cast<CDocument *>(o);
  if (!doc) {
    delete o;
    return nullptr;
  }
  // Virtual, so the derived template records the document at once, before it has a frame or a
  // view.
  AddDocument(doc);
  return doc;
}

CFrameWnd *CDocTemplate::CreateNewFrame(CDocument *doc, CFrameWnd *other) {
  // Lives on the stack, so its pointer is good only during LoadFrame. Frame and view read it while
  // they are being created and must not keep it.
  CCreateContext context;
  context.m_pCurrentFrame = other;
  context.m_pCurrentDoc = doc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  CObject *o = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  CFrameWnd *frame = dynamic_cast<CFrameWnd *>(o);
  if (!frame) {
    delete o;
    return nullptr;
  }
  // Creates the frame window, its view and the link from view to document in one call.
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) return nullptr;
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd *frame, CDocument *doc, BOOL makeVisible) {
  frame->InitialUpdateFrame(doc, makeVisible);
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCSTR path, CDocument *&match) {
  match = nullptr;
  POSITION pos = GetFirstDocPosition();
  while (pos) {
    CDocument *doc = GetNextDoc(pos);
    if (doc->GetPathName().CompareNoCase(path) == 0) {
      match = doc;
      return yesAlreadyOpen;
    }
  }
  CString ext;
  if (GetDocString(ext, filterExt) && !ext.IsEmpty()) {
    CString p(path);
    if (p.GetLength() >= ext.GetLength() && p.Right(ext.GetLength()).CompareNoCase(ext) == 0) return yesAttemptNative;
  }
  return yesAttemptForeign;
}

BOOL CDocTemplate::SaveAllModified() {
  POSITION pos = GetFirstDocPosition();
  while (pos)
    if (!GetNextDoc(pos)->SaveModified()) return FALSE;
  return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  // Starts from the front each time, because closing a document may delete it and make any saved
  // position invalid.
  for (;;) {
    POSITION pos = GetFirstDocPosition();
    if (!pos) break;
    CDocument *doc = GetNextDoc(pos);
    doc->OnCloseDocument();
    POSITION again = GetFirstDocPosition();
    // Without this a document that is not auto-deleted would stay first and the loop would not
    // end. The pointer is only compared, and used again only if the template still lists it.
    if (again && GetNextDoc(again) == doc) RemoveDocument(doc);  // a document that stays (not auto-deleted)
  }
}

namespace {
// The frame and view exist before the contents are loaded, so destroying the frame is the clean-up
// when loading fails: the view goes with it, and an auto-deleted document follows its last view. A
// null path means a new document. Returns null after any failure.
CDocument *openIn(CDocTemplate *tmpl, CDocument *doc, LPCSTR path, BOOL makeVisible) {
  CFrameWnd *frame = tmpl->CreateNewFrame(doc, nullptr);
  if (!frame) {
    AfxMessageBox("Failed to create empty document.", MB_ICONEXCLAMATION);
    delete doc;
    return nullptr;
  }
  if (!path) {
    tmpl->SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      frame->DestroyWindow();
      return nullptr;
    }
  } else {
    CWaitCursor wait;
    if (!doc->OnOpenDocument(path)) {
      frame->DestroyWindow();
      return nullptr;
    }
    // Set after loading has worked, so a file that fails to open does not reach the title or the
    // recent file list.
    doc->SetPathName(path);
  }
  CWinApp *app = AfxGetApp();
  // The first frame opened becomes the main window if the program has none; closing it then ends
  // the program.
  if (app && !app->m_pMainWnd) app->m_pMainWnd = frame;
  tmpl->InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}
}  // namespace

CSingleDocTemplate::~CSingleDocTemplate() {
  // A document that outlives the template must not call back into it from its destructor.
  if (m_pOnlyDoc) m_pOnlyDoc->m_pDocTemplate = nullptr;
}
// There is no list here, so the constant serves as a marker for the one document. GetNextDoc turns
// it into the pointer and sets the position to null, so the usual loop runs once, or not at all
// without a document.
POSITION CSingleDocTemplate::GetFirstDocPosition() const { return m_pOnlyDoc ? BEFORE_START_POSITION : nullptr; }
CDocument *CSingleDocTemplate::GetNextDoc(POSITION &pos) const {
  CDocument *d = pos == BEFORE_START_POSITION ? m_pOnlyDoc : nullptr;
  pos = nullptr;
  return d;
}
void CSingleDocTemplate::AddDocument(CDocument *doc) {
  CDocTemplate::AddDocument(doc);
  m_pOnlyDoc = doc;
}
void CSingleDocTemplate::RemoveDocument(CDocument *doc) {
  CDocTemplate::RemoveDocument(doc);
  if (m_pOnlyDoc == doc) m_pOnlyDoc = nullptr;
}
CDocument *CSingleDocTemplate::OpenDocumentFile(LPCSTR path, BOOL makeVisible) {
  if (m_pOnlyDoc) {
    // The current document has to agree first; if the user cancels, it stays and null is returned.
    // It is closed before the new one is made, because AddDocument overwrites m_pOnlyDoc.
    if (!m_pOnlyDoc->SaveModified()) return nullptr;
    m_pOnlyDoc->OnCloseDocument();
  }
  CDocument *doc = CreateNewDocument();
  return doc ? openIn(this, doc, path, makeVisible) : nullptr;
}
void CSingleDocTemplate::SetDefaultTitle(CDocument *doc) {
  CString name;
  if (!GetDocString(name, docName) || name.IsEmpty()) name = "Untitled";
  doc->SetTitle(name);
}

CMultiDocTemplate::~CMultiDocTemplate() {
  // Clears the links directly instead of through RemoveDocument, which would alter the list during
  // the walk.
  POSITION pos = GetFirstDocPosition();
  while (pos) GetNextDoc(pos)->m_pDocTemplate = nullptr;
  if (m_hMenuShared) ::DestroyMenu(m_hMenuShared);
}
void CDocTemplate::LoadTemplate() {
  // The constructor tries to load the string too; this second attempt, made when the template is
  // added to the manager, serves templates built before the resources were available.
  if (m_strDocStrings.IsEmpty()) m_strDocStrings.LoadString(m_nIDResource);
}
void CMultiDocTemplate::LoadTemplate() {
  CDocTemplate::LoadTemplate();
  HINSTANCE res = AfxGetResourceHandle();
  // Loaded at most once and freed in the destructor. A template without a menu resource keeps a
  // null handle.
  if (!m_hMenuShared && ::FindResourceA(res, MAKEINTRESOURCEA(m_nIDResource), RT_MENU))
    m_hMenuShared = ::LoadMenuA(res, MAKEINTRESOURCEA(m_nIDResource));
}
void CMultiDocTemplate::AddDocument(CDocument *doc) {
  CDocTemplate::AddDocument(doc);
  m_docList.AddTail(doc);
}
void CMultiDocTemplate::RemoveDocument(CDocument *doc) {
  CDocTemplate::RemoveDocument(doc);
  if (POSITION pos = m_docList.Find(doc)) m_docList.RemoveAt(pos);
}
CDocument *CMultiDocTemplate::OpenDocumentFile(LPCSTR path, BOOL makeVisible) {
  CDocument *doc = CreateNewDocument();
  if (!doc) return nullptr;
  CDocument *r = openIn(this, doc, path, makeVisible);
  // Counts new documents that really opened, not files. A failed attempt leaves the number free
  // for the next one.
  if (r && !path) ++m_nUntitledCount;
  return r;
}
void CMultiDocTemplate::SetDefaultTitle(CDocument *doc) {
  CString name;
  if (!GetDocString(name, docName) || name.IsEmpty()) name = "Untitled";
  CString title;
  // The count is raised only after opening, hence the + 1: with no name in the resource, the first
  // two new documents are Untitled1 and Untitled2.
  title.Format("%s%u", LPCSTR(name), m_nUntitledCount + 1);
  doc->SetTitle(title);
}

// ---------------------------------------------------------------------------------------
// The document manager

CDocManager::~CDocManager() {
  while (!m_templateList.IsEmpty()) delete static_cast<CDocTemplate *>(m_templateList.RemoveHead());
}

// The manager takes ownership and deletes its templates in the destructor, so they must come from
// new. A template added twice is ignored, as it would otherwise be deleted twice.
void CDocManager::AddDocTemplate(CDocTemplate *tmpl) {
  if (!tmpl || m_templateList.Find(tmpl)) return;
  tmpl->LoadTemplate();
  m_templateList.AddTail(tmpl);
}

CDocument *CDocManager::OpenDocumentFile(LPCSTR path) {
  if (!path || !*path) return nullptr;
  CDocTemplate *best = nullptr;
  CDocTemplate::Confidence bestConfidence = CDocTemplate::noAttempt;
  CDocument *open = nullptr;
  POSITION pos = GetFirstDocTemplatePosition();
  while (pos) {
    CDocTemplate *t = GetNextDocTemplate(pos);
    CDocument *match = nullptr;
    CDocTemplate::Confidence c = t->MatchDocType(path, match);
    // Strictly greater, so among equal matches the template added first wins. This relies on the
    // Confidence values rising with the quality of the match, from noAttempt up to yesAlreadyOpen.
    if (c > bestConfidence) {
      bestConfidence = c;
      best = t;
      open = match;
    }
  }
  if (bestConfidence == CDocTemplate::yesAlreadyOpen && open) {
    POSITION v = open->GetFirstViewPosition();
    if (v) {
      CView *view = open->GetNextView(v);
      // The file is not read again; the frame of the first view is shown and the open document
      // returned.
      if (CFrameWnd *f = view->GetParentFrame()) f->ShowWindow(SW_SHOW);
    }
    return open;
  }
  if (!best) return nullptr;
  char full[MAX_PATH];
  AfxFullPath(full, path);
  // Checked before the template is called, so a missing file gives a message without a frame being
  // made and destroyed.
  if (::GetFileAttributesA(full) == INVALID_FILE_ATTRIBUTES) {
    CFileException fe(CFileException::fileNotFound, ERROR_FILE_NOT_FOUND, full);
    char text[600];
    fe.GetErrorMessage(text, sizeof text);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    return nullptr;
  }
  return best->OpenDocumentFile(full);
}

// Stops at the first refusal. Nothing is closed here, so documents saved up to that point simply
// stay open.
BOOL CDocManager::SaveAllModified() {
  POSITION pos = GetFirstDocTemplatePosition();
  while (pos)
    if (!GetNextDocTemplate(pos)->SaveAllModified()) return FALSE;
  return TRUE;
}

void CDocManager::CloseAllDocuments(BOOL endSession) {
  POSITION pos = GetFirstDocTemplatePosition();
  while (pos) GetNextDocTemplate(pos)->CloseAllDocuments(endSession);
}

void CDocManager::OnFileNew() {
  if (m_templateList.IsEmpty()) return;
  // Several templates: the first one that has a file-new name (the choice dialog is the
  // program's own).
  CDocTemplate *t = static_cast<CDocTemplate *>(m_templateList.GetHead());
  // The null path makes openIn create an empty document with a default title.
  t->OpenDocumentFile(nullptr);
}

void CDocManager::OnFileOpen() {
  CString name;
  // No template is given, so the dialog offers all files, and the template is chosen later from
  // the path. The application opens the file, as it would for any other request.
  if (!DoPromptFileName(name, 0, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr)) return;
  if (CWinApp *app = AfxGetApp()) app->OpenDocumentFile(name);
}

BOOL CDocManager::DoPromptFileName(CString &fileName, UINT, DWORD flags, BOOL openDialog, CDocTemplate *tmpl) {
  char buffer[MAX_PATH];
  std::snprintf(buffer, sizeof buffer, "%s", LPCSTR(fileName));
  std::string filter;
  CString ext;
  if (tmpl && tmpl->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty()) {
    CString filterName;
    tmpl->GetDocString(filterName, CDocTemplate::filterName);
    // The dialog wants pairs of label and pattern, each ended by a zero, with one more zero at the
    // end. The extension .txt labelled Text gives Text, *.txt, All Files (*.*), *.*. The zeros are
    // added as single characters because a C string would stop at them.
    filter += std::string(filterName.IsEmpty() ? LPCSTR(ext) : LPCSTR(filterName)) + '\0' + "*" + LPCSTR(ext) + '\0';
  }
  filter += std::string("All Files (*.*)") + '\0' + "*.*" + '\0' + '\0';
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  CWnd *main = AfxGetMainWnd();
  ofn.hwndOwner = main ? main->m_hWnd : nullptr;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof buffer;
  // When saving, the dialog itself asks before an existing file is chosen.
  ofn.Flags = flags | OFN_EXPLORER | (openDialog ? 0 : OFN_OVERWRITEPROMPT);
  // The dialog expects the extension without its dot, so .txt becomes txt. The string is a local
  // variable because ofn keeps a pointer into it until the dialog returns.
  std::string defExt = ext.IsEmpty() ? std::string() : std::string(LPCSTR(ext) + (ext[0] == '.' ? 1 : 0));
  ofn.lpstrDefExt = defExt.empty() ? nullptr : defExt.c_str();
  BOOL ok = openDialog ? ::GetOpenFileNameA(&ofn) : ::GetSaveFileNameA(&ofn);
  // On Cancel the caller's name is left unchanged.
  if (ok) fileName = buffer;
  return ok;
}

int CDocManager::GetOpenDocumentCount() {
  int n = 0;
  POSITION pos = GetFirstDocTemplatePosition();
  while (pos) {
    CDocTemplate *t = GetNextDocTemplate(pos);
    POSITION d = t->GetFirstDocPosition();
    while (d) {
      // Called just to move the position on; the document itself is not needed.
      t->GetNextDoc(d);
      ++n;
    }
  }
  return n;
}
