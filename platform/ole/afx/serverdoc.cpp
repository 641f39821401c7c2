// OLE documents and the server document: embedding through the container's storage, the
// object a container talks to, and in-place activation.
#include <win/afxole.h>

#include <cstring>

// Lets a document live inside a container's storage and be edited in the container's window. The
// container calls the nested interface objects, which recover the document through METHOD_PROLOGUE
// and mostly hand the work to its own methods. Persistence calls set m_lpRootStg, and the contents
// pass through one stream in that storage. Activation builds up the in-place site, the container's
// frame pointers and the frame window in that order, and OnDeactivate takes down whatever part of
// them exists. Advise sinks hear of changes, saves and closing.
IMPLEMENT_DYNAMIC(COleDocument, CDocument)
IMPLEMENT_DYNAMIC(COleLinkingDoc, COleDocument)
IMPLEMENT_DYNAMIC(COleServerDoc, COleLinkingDoc)

namespace {
// A position a container may give: ordered, and far enough from the limits of a
// coordinate that the frame's border and layout cannot overflow it.
bool SaneRect(const RECT &r) {
  // The limit is 1073741823, so the sum or difference of two accepted coordinates is at most
  // 2147483646 in size and still fits a LONG.
  const LONG limit = 0x3FFFFFFF;
  for (LONG v : {r.left, r.top, r.right, r.bottom})
    if (v < -limit || v > limit) return false;
  // Equal edges pass, so an empty rectangle is accepted; only a reversed one is refused.
  return r.left <= r.right && r.top <= r.bottom;
}
}  // namespace

// ---- OLE documents

void COleDocument::SaveToStorage(CObject *obj) {
  if (!m_lpRootStg) AfxThrowNotSupportedException();
  COleStreamFile file;
  CFileException error;
  // modeCreate replaces a "Contents" stream left by an earlier save, so no old bytes remain behind
  // shorter new data.
  if (!file.CreateStream(m_lpRootStg, "Contents", CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate,
                         &error))
    AfxThrowFileException(error.m_cause, error.m_lOsError, "Contents");
  CArchive ar(&file, CArchive::store);
  (obj ? obj : this)->Serialize(ar);
  // Closing the archive pushes its buffered bytes into the stream, so it must come before the file
  // is closed and the storage committed.
  ar.Close();
  file.Close();
  m_lpRootStg->Commit(STGC_DEFAULT);
}

void COleDocument::LoadFromStorage() {
  if (!m_lpRootStg) AfxThrowNotSupportedException();
  COleStreamFile file;
  CFileException error;
  // The name must match the one SaveToStorage writes. A storage without that stream throws a file
  // exception, which Guarded later turns into E_FAIL.
  if (!file.OpenStream(m_lpRootStg, "Contents", CFile::modeRead | CFile::shareExclusive, &error))
    AfxThrowFileException(error.m_cause, error.m_lOsError, "Contents");
  CArchive ar(&file, CArchive::load);
  Serialize(ar);
  ar.Close();
  file.Close();
}

BOOL COleLinkingDoc::Register(COleObjectFactory *factory, LPCSTR) {
  // The factory is kept because GetClassID takes the document's class from it.
  m_pFactory = factory;
  return TRUE;
}

void COleLinkingDoc::Revoke() {}

// ---- the server document

BEGIN_INTERFACE_MAP(COleServerDoc, COleLinkingDoc)
  INTERFACE_PART(COleServerDoc, IID_IPersistStorage, PersistStorage)
  INTERFACE_PART(COleServerDoc, IID_IOleObject, OleObject)
  INTERFACE_PART(COleServerDoc, IID_IDataObject, DataObject)
  INTERFACE_PART(COleServerDoc, IID_IOleWindow, OleInPlaceObject)
  INTERFACE_PART(COleServerDoc, IID_IOleInPlaceObject, OleInPlaceObject)
  INTERFACE_PART(COleServerDoc, IID_IOleInPlaceActiveObject, OleInPlaceActiveObject)
END_INTERFACE_MAP()

BEGIN_MESSAGE_MAP(COleServerDoc, COleLinkingDoc)
  ON_COMMAND(ID_FILE_UPDATE, OnFileUpdate)
END_MESSAGE_MAP()

COleServerDoc::COleServerDoc() = default;

// Deactivation comes first because it still needs the in-place site and frames. Sinks hear of the
// closing before their references are dropped. Overrides in a derived class are no longer reached
// from here.
COleServerDoc::~COleServerDoc() {
  DeactivateInPlace();
  NotifyClosed();
  for (LPADVISESINK &s : m_advises)
    if (s) {
      s->Release();
      s = nullptr;
    }
  if (m_lpClientSite) {
    m_lpClientSite->Release();
    m_lpClientSite = nullptr;
  }
  // Items outlive the document only as long as something (the clipboard) holds them; they
  // render nothing once it is gone.
  std::vector<COleServerItem *> items;
  items.swap(m_items);
  for (COleServerItem *item : items) item->m_pDocument = nullptr;
  if (COleServerItem *embedded = m_pEmbeddedItem) {
    // The member is cleared before the release, so nothing that runs during it can find the item
    // through the document.
    m_pEmbeddedItem = nullptr;
    embedded->InternalRelease();
  }
}

// The item is asked for on first use and then kept; while OnGetEmbeddedItem returns null, each
// call asks again. The destructor releases the reference held here.
COleServerItem *COleServerDoc::GetEmbeddedItem() {
  if (!m_pEmbeddedItem) m_pEmbeddedItem = OnGetEmbeddedItem();
  return m_pEmbeddedItem;
}

void COleServerDoc::SaveEmbedding() {
  // SaveObject only asks the container to save. The container is expected to come back through
  // IPersistStorage::Save, which reaches OnSaveEmbedding.
  if (m_lpClientSite) m_lpClientSite->SaveObject();
  NotifySaved();
}

void COleServerDoc::UpdateAllItems(COleServerItem *sender, LPARAM hint, CObject *hintObject, DVASPECT aspect) {
  std::vector<COleServerItem *> items = m_items;  // an item may go while it is told
  for (COleServerItem *item : items)
    if (item != sender) item->OnUpdate(sender, hint, hintObject, aspect);
}

void COleServerDoc::NotifyChanged() {
  // Unadvise leaves null slots in the list, hence the test before each call. The sinks get no data
  // with the notice, and the index -1 means the whole view.
  for (LPADVISESINK s : m_advises)
    if (s) {
      s->OnDataChange(nullptr, nullptr);
      s->OnViewChange(DVASPECT_CONTENT, -1);
    }
}

void COleServerDoc::NotifySaved() {
  for (LPADVISESINK s : m_advises)
    if (s) s->OnSave();
}

void COleServerDoc::NotifyClosed() {
  for (LPADVISESINK s : m_advises)
    if (s) s->OnClose();
}

void COleServerDoc::OnNewEmbedding(LPSTORAGE storage) {
  DeleteContents();
  m_lpRootStg = storage;
  m_bEmbedded = TRUE;
  // A refusal by OnNewDocument is raised as a memory exception, so InitNew answers E_OUTOFMEMORY.
  if (!OnNewDocument()) AfxThrowMemoryException();
  SetModifiedFlag(FALSE);
}

void COleServerDoc::OnOpenEmbedding(LPSTORAGE storage) {
  DeleteContents();
  m_lpRootStg = storage;
  m_bEmbedded = TRUE;
  LoadFromStorage();
  // Cleared after loading, so changes flagged by the load itself do not make a fresh document look
  // modified.
  SetModifiedFlag(FALSE);
}

// SaveToStorage writes to m_lpRootStg, so that member points at the target while it runs. If the
// save throws, the earlier storage is put back and the document stays modified.
void COleServerDoc::OnSaveEmbedding(LPSTORAGE storage) {
  LPSTORAGE saved = m_lpRootStg;
  m_lpRootStg = storage;
  try {
    SaveToStorage();
  } catch (...) {
    m_lpRootStg = saved;
    throw;
  }
  // A save to the document's own storage keeps it as the root and clears the modified flag. A save
  // of a copy elsewhere returns to the former root and leaves the flag alone, since the original
  // is still unsaved.
  if (m_bSameAsLoad)
    SetModifiedFlag(FALSE);
  else
    m_lpRootStg = saved;
}

BOOL COleServerDoc::OnUpdateDocument() {
  if (!m_bEmbedded) return FALSE;
  SaveEmbedding();
  return TRUE;
}

void COleServerDoc::OnFinalRelease() {
  // The last container let the document go.
  OnCloseDocument();
}

void COleServerDoc::OnFileUpdate() {
  if (m_bEmbedded)
    OnUpdateDocument();
  else
    DoFileSave();
}

BOOL COleServerDoc::SaveModified() {
  // An embedded document is saved into its container, without asking.
  if (m_bEmbedded) {
    if (IsModified()) OnUpdateDocument();
    return TRUE;
  }
  return COleLinkingDoc::SaveModified();
}

void COleServerDoc::OnChangedViewList() {
  // The in-place view comes and goes with activation; the embedding keeps the document.
  if (m_bEmbedded || m_lpClientSite) return;
  COleLinkingDoc::OnChangedViewList();
}

void COleServerDoc::RenderClipboardCopy() {
  // Formats promised to the clipboard are rendered now, while the item still has its document. The
  // cast gives null for an empty clipboard or another kind of owner, and a copy from another
  // document is left alone.
  if (auto *copy = dynamic_cast<COleServerItem::XItemDataSource *>(COleDataSource::GetClipboardOwner()))
    if (copy->m_pItem && copy->m_pItem->m_pDocument == this) copy->CacheDelayed();
}

// The base call comes last because it may delete the document; the steps before it still use its
// members.
void COleServerDoc::OnCloseDocument() {
  RenderClipboardCopy();
  DeactivateInPlace();
  NotifyClosed();
  COleLinkingDoc::OnCloseDocument();
}

void COleServerDoc::OnShowDocument(BOOL show) {
  // Opened in a window of its own: the first view's frame is shown or hidden.
  POSITION pos = GetFirstViewPosition();
  CView *view = pos ? GetNextView(pos) : nullptr;
  CFrameWnd *frame = view ? view->GetParentFrame() : nullptr;
  // The in-place frame is left out: its visibility follows activation, not this call.
  if (frame && frame != m_pInPlaceFrame) {
    frame->ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (show) frame->UpdateWindow();
  }
  if (m_lpClientSite) m_lpClientSite->OnShowWindow(show);
}

// Saving comes before the in-place state is torn down. The document object itself stays alive
// until its last reference goes.
void COleServerDoc::OnClose(DWORD saveOption) {
  if (saveOption == OLECLOSE_SAVEIFDIRTY && IsModified()) SaveEmbedding();
  DeactivateInPlace();
  OnShowDocument(FALSE);
}

void COleServerDoc::OnFrameWindowActivate(BOOL) {}
void COleServerDoc::OnDocWindowActivate(BOOL) {}

void COleServerDoc::OnDeactivateUI(BOOL undoable) {
  if (!m_bUIActive) return;
  // The flag drops before the container is called, so a call back into this method returns at
  // once. The frames lose their active object before the site hears that the interface is gone.
  m_bUIActive = FALSE;
  if (m_pInPlaceFrame) m_pInPlaceFrame->m_bUIActive = FALSE;
  if (m_lpInPlaceFrame) m_lpInPlaceFrame->SetActiveObject(nullptr, nullptr);
  if (m_lpDocFrame) m_lpDocFrame->SetActiveObject(nullptr, nullptr);
  if (m_lpInPlaceSite) m_lpInPlaceSite->OnUIDeactivate(undoable);
}

// Each part is tested on its own, so this also cleans up after an activation that stopped halfway.
void COleServerDoc::OnDeactivate() {
  if (COleIPFrameWnd *frame = m_pInPlaceFrame) {
    // Cleared before the window is destroyed, so a nested deactivation cannot destroy it twice and
    // the frame's destructor finds nothing to reset.
    m_pInPlaceFrame = nullptr;
    DestroyInPlaceFrame(frame);
  }
  if (m_lpInPlaceFrame) {
    m_lpInPlaceFrame->Release();
    m_lpInPlaceFrame = nullptr;
  }
  if (m_lpDocFrame) {
    m_lpDocFrame->Release();
    m_lpDocFrame = nullptr;
  }
  if (LPOLEINPLACESITE site = m_lpInPlaceSite) {
    // With the site already cleared, a container that answers this notice by deactivating again
    // finds nothing left to do. The local pointer keeps the reference until the final release.
    m_lpInPlaceSite = nullptr;
    site->OnInPlaceDeactivate();
    site->Release();
  }
}

void COleServerDoc::OnSetItemRects(LPCRECT posRect, LPCRECT clipRect) {
  m_rectPos = *posRect;
  m_rectClip = clipRect ? *clipRect : *posRect;
  if (m_pInPlaceFrame) m_pInPlaceFrame->RepositionFrame(m_rectPos, m_rectClip);
}

// With a site, this only asks: the container answers through SetObjectRects, which ends in
// OnSetItemRects. The resize bar relies on this, reading m_rectPos back after the request to place
// the frame. Without a site, the rectangle takes effect directly.
void COleServerDoc::RequestPositionChange(LPCRECT posRect) {
  if (m_lpInPlaceSite)
    m_lpInPlaceSite->OnPosRectChange(posRect);
  else
    OnSetItemRects(posRect, posRect);
}

COleIPFrameWnd *COleServerDoc::CreateInPlaceFrame(CWnd *parent) {
  CDocTemplate *tmpl = GetDocTemplate();
  CRuntimeClass *frameClass = tmpl && tmpl->m_pIPFrameClass ? tmpl->m_pIPFrameClass : RUNTIME_CLASS(COleIPFrameWnd);
  CObject *o = frameClass->CreateObject();
  auto *frame = dynamic_cast<COleIPFrameWnd *>(o);
  // A template may name a class that is not an in-place frame; such an object is deleted and
  // activation fails.
  if (!frame) {
    delete o;
    return nullptr;
  }
  // Set before the window exists, so code that runs during creation can already reach the
  // document.
  frame->m_pServerDoc = this;
  CCreateContext context;
  context.m_pCurrentDoc = this;
  context.m_pNewDocTemplate = tmpl;
  // The view class meant for in-place use wins over the template's ordinary one; without a
  // template there is no class to name.
  context.m_pNewViewClass = tmpl ? (tmpl->m_pServerViewClass ? tmpl->m_pServerViewClass : tmpl->m_pViewClass) : nullptr;
  if (!frame->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                       parent ? parent->m_hWnd : nullptr, nullptr, &context)) {
    // A frame whose window never came is deleted here; one whose creation failed later
    // deleted itself when its window went.
    return nullptr;
  }
  POSITION pos = GetFirstViewPosition();
  // The document may also have views in other frames, so the one inside this frame is searched
  // for. FALSE makes it active without notifying it.
  while (pos) {
    CView *v = GetNextView(pos);
    if (v->GetParentFrame() == frame) {
      frame->SetActiveView(v, FALSE);
      break;
    }
  }
  return frame;
}

void COleServerDoc::DestroyInPlaceFrame(COleIPFrameWnd *frame) {
  // Destroying the window is enough, since a frame window deletes its own object when the window
  // goes.
  if (frame && frame->m_hWnd) frame->DestroyWindow();
}

void COleServerDoc::ActivateUI() {
  // Needs both a frame and a site, so it does nothing before ActivateInPlace has built them, and
  // nothing when the interface is already active.
  if (m_bUIActive || !m_pInPlaceFrame || !m_lpInPlaceSite) return;
  // The container is told, and its frames get the active object.
  m_lpInPlaceSite->OnUIActivate();
  m_bUIActive = TRUE;
  m_pInPlaceFrame->m_bUIActive = TRUE;
  // The string belongs to this method: both frames only borrow it during their calls, and it is
  // freed after them.
  BSTR name = LvSysAllocStringA(GetTitle());
  if (m_lpInPlaceFrame) m_lpInPlaceFrame->SetActiveObject(&m_xOleInPlaceActiveObject, name);
  if (m_lpDocFrame) m_lpDocFrame->SetActiveObject(&m_xOleInPlaceActiveObject, name);
  SysFreeString(name);
}

// Returns TRUE once the object is active in the container's window. FALSE leaves no in-place state
// behind, so DoVerb can fall back to opening a separate window.
BOOL COleServerDoc::ActivateInPlace() {
  // Already in place: only the user interface may need to come back, as after UIDeactivate.
  if (m_pInPlaceFrame) {
    ActivateUI();
    return TRUE;
  }
  if (!m_lpClientSite) return FALSE;
  LPOLEINPLACESITE site = nullptr;
  if (FAILED(m_lpClientSite->QueryInterface(IID_IOleInPlaceSite, (void **)&site)) || !site) return FALSE;
  // The refusal is S_FALSE, which is a success code, so a FAILED test would miss it.
  if (site->CanInPlaceActivate() != S_OK) {
    site->Release();
    return FALSE;
  }
  site->OnInPlaceActivate();
  // From here on the document owns the site's reference, and each failure below goes through
  // OnDeactivate. That pairs the OnInPlaceActivate just sent with an OnInPlaceDeactivate and
  // releases any frame pointers already received.
  m_lpInPlaceSite = site;

  HWND container = nullptr;
  OLEINPLACEFRAMEINFO info{};
  // The container reads the size to know which structure it is filling, so it is set before the
  // call.
  info.cb = sizeof info;
  RECT pos{}, clip{};
  if (FAILED(site->GetWindow(&container)) ||
      FAILED(site->GetWindowContext(&m_lpInPlaceFrame, &m_lpDocFrame, &pos, &clip, &info)) || !container ||
      !SaneRect(pos) || !SaneRect(clip)) {
    OnDeactivate();
    return FALSE;
  }
  m_rectPos = pos;
  m_rectClip = clip;
  COleIPFrameWnd *frame = CreateInPlaceFrame(CWnd::FromHandle(container));
  if (!frame) {
    OnDeactivate();
    return FALSE;
  }
  // Stored before the bars are made, so a failure there lets OnDeactivate find and destroy the
  // frame.
  m_pInPlaceFrame = frame;

  // The bars go into the container's frames when they are frames of this program.
  HWND frameWnd = info.hwndFrame, docWnd = nullptr;
  if (m_lpDocFrame) m_lpDocFrame->GetWindow(&docWnd);
  // Only windows already wrapped by this program are found, so a container in another process
  // gives null for both frames, and OnCreateControlBars must accept that.
  frame->m_pMainFrame = dynamic_cast<CFrameWnd *>(CWnd::FromHandlePermanent(frameWnd));
  frame->m_pDocFrame = docWnd ? dynamic_cast<CFrameWnd *>(CWnd::FromHandlePermanent(docWnd)) : nullptr;
  if (!frame->OnCreateControlBars(frame->m_pMainFrame, frame->m_pDocFrame)) {
    OnDeactivate();
    return FALSE;
  }
  // The frame was created hidden with no size, so it gets its place before it is shown.
  frame->RepositionFrame(m_rectPos, m_rectClip);
  frame->InitialUpdateFrame(this, FALSE);
  // SW_SHOWNA shows the frame without activating it, leaving activation with the container's
  // window.
  frame->ShowWindow(SW_SHOWNA);

  ActivateUI();
  OnShowViews(TRUE);
  return TRUE;
}

void COleServerDoc::DeactivateInPlace() {
  if (!m_lpInPlaceSite && !m_pInPlaceFrame) return;
  // The interface goes first: OnDeactivateUI still needs the frame and site pointers that
  // OnDeactivate releases.
  OnDeactivateUI(FALSE);
  OnDeactivate();
}


// ---- IPersistStorage

HRESULT COleServerDoc::XPersistStorage::GetClassID(CLSID *out) {
  METHOD_PROLOGUE(COleServerDoc, PersistStorage)
  if (!out) return E_POINTER;
  *out = pThis->m_pFactory ? pThis->m_pFactory->GetClassID() : CLSID_NULL;
  return S_OK;
}

HRESULT COleServerDoc::XPersistStorage::IsDirty() {
  // Both answers are success codes, so a caller has to compare with S_OK.
  METHOD_PROLOGUE(COleServerDoc, PersistStorage)
  return pThis->IsModified() ? S_OK : S_FALSE;
}

namespace {
// Runs f and turns framework exceptions into HRESULTs, because a COM caller cannot handle them.
// The specific types stand before CException, their base, which would otherwise catch them first.
// File exceptions have no case of their own and become E_FAIL.
template <class F>
HRESULT Guarded(F &&f) {
  try {
    f();
    return S_OK;
  } catch (CMemoryException *e) {
    e->Delete();
    return E_OUTOFMEMORY;
  } catch (CArchiveException *e) {
    e->Delete();
    return STG_E_READFAULT;
  } catch (CException *e) {
    e->Delete();
    return E_FAIL;
  }
}
}  // namespace

HRESULT COleServerDoc::XPersistStorage::InitNew(IStorage *storage) {
  METHOD_PROLOGUE(COleServerDoc, PersistStorage)
  if (!storage) return E_INVALIDARG;
  return Guarded([&] { pThis->OnNewEmbedding(storage); });
}

HRESULT COleServerDoc::XPersistStorage::Load(IStorage *storage) {
  METHOD_PROLOGUE(COleServerDoc, PersistStorage)
  if (!storage) return E_INVALIDARG;
  return Guarded([&] { pThis->OnOpenEmbedding(storage); });
}

HRESULT COleServerDoc::XPersistStorage::Save(IStorage *storage, BOOL sameAsLoad) {
  METHOD_PROLOGUE(COleServerDoc, PersistStorage)
  if (!storage) return E_INVALIDARG;
  // OnSaveEmbedding takes only the storage, so the flag travels in a member. It goes back to TRUE
  // after success and failure alike, which keeps one save of a copy from affecting the next save.
  pThis->m_bSameAsLoad = sameAsLoad;
  HRESULT hr = Guarded([&] { pThis->OnSaveEmbedding(storage); });
  pThis->m_bSameAsLoad = TRUE;
  return hr;
}

// Ends the container's save: a storage passed here becomes the root, while null keeps the present
// one.
HRESULT COleServerDoc::XPersistStorage::SaveCompleted(IStorage *storage) {
  METHOD_PROLOGUE(COleServerDoc, PersistStorage)
  if (storage) pThis->m_lpRootStg = storage;
  pThis->NotifySaved();
  return S_OK;
}

// After this the document has no storage, and a direct SaveToStorage or LoadFromStorage throws
// until a later call supplies one.
HRESULT COleServerDoc::XPersistStorage::HandsOffStorage() {
  METHOD_PROLOGUE(COleServerDoc, PersistStorage)
  pThis->m_lpRootStg = nullptr;
  return S_OK;
}

// ---- IOleObject

HRESULT COleServerDoc::XOleObject::SetClientSite(IOleClientSite *site) {
  METHOD_PROLOGUE(COleServerDoc, OleObject)
  if (site) site->AddRef();
  // The new site was referenced first, so setting the same site again cannot drop its last
  // reference.
  if (pThis->m_lpClientSite) pThis->m_lpClientSite->Release();
  pThis->m_lpClientSite = site;
  // A null site does not undo this: once embedded, the document stays so.
  if (site) pThis->m_bEmbedded = TRUE;
  return S_OK;
}

HRESULT COleServerDoc::XOleObject::GetClientSite(IOleClientSite **out) {
  METHOD_PROLOGUE(COleServerDoc, OleObject)
  if (!out) return E_POINTER;
  *out = pThis->m_lpClientSite;
  // The caller gets a reference of its own. Without a site the answer is null with S_OK.
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT COleServerDoc::XOleObject::SetHostNames(LPCOLESTR, LPCOLESTR containerObject) {
  // Only the object's name is kept, in narrow characters; the container application's name is
  // ignored, and null clears the stored one.
  METHOD_PROLOGUE(COleServerDoc, OleObject)
  pThis->m_strHostObj = containerObject ? lvdisp::NarrowN(containerObject, std::char_traits<OLECHAR>::length(containerObject)).c_str()
                                        : "";
  return S_OK;
}

HRESULT COleServerDoc::XOleObject::Close(DWORD saveOption) {
  METHOD_PROLOGUE(COleServerDoc, OleObject)
  return Guarded([&] { pThis->OnClose(saveOption); });
}

HRESULT COleServerDoc::XOleObject::GetMoniker(DWORD, DWORD, IMoniker **out) {
  // The output is cleared even though the call fails, so the caller never reads a stale pointer.
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT COleServerDoc::XOleObject::GetClipboardData(DWORD, IDataObject **out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

// Hiding ends both kinds of display. The showing verbs first try to activate in place, and the
// primary and show verbs fall back to a window of their own.
HRESULT COleServerDoc::XOleObject::DoVerb(LONG verb, LPMSG, IOleClientSite *site, LONG, HWND, LPCRECT posRect) {
  METHOD_PROLOGUE(COleServerDoc, OleObject)
  if (site && site != pThis->m_lpClientSite) SetClientSite(site);
  if (posRect) pThis->m_rectPos = *posRect;
  switch (verb) {
    case OLEIVERB_HIDE:
      pThis->DeactivateInPlace();
      pThis->OnShowDocument(FALSE);
      return S_OK;
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
      if (pThis->ActivateInPlace()) return S_OK;
      // These two verbs ask for in-place activation by name, so a separate window would not
      // satisfy them.
      if (verb == OLEIVERB_INPLACEACTIVATE || verb == OLEIVERB_UIACTIVATE) return E_FAIL;
      [[fallthrough]];
    case OLEIVERB_OPEN:
      pThis->OnShowDocument(TRUE);
      return S_OK;
    case OLEIVERB_DISCARDUNDOSTATE:
      return S_OK;
  }
  // Unknown negative verbs fail as not implemented. Unknown positive ones, such as 1, get
  // OLEOBJ_S_INVALIDVERB, which is still a success code.
  return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
}

HRESULT COleServerDoc::XOleObject::EnumVerbs(IEnumOLEVERB **out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;  // the container uses the standard verbs
}

HRESULT COleServerDoc::XOleObject::Update() {
  METHOD_PROLOGUE(COleServerDoc, OleObject)
  pThis->NotifyChanged();
  return S_OK;
}

HRESULT COleServerDoc::XOleObject::GetUserClassID(CLSID *out) {
  METHOD_PROLOGUE(COleServerDoc, OleObject)
  return pThis->m_xPersistStorage.GetClassID(out);
}

HRESULT COleServerDoc::XOleObject::GetUserType(DWORD, LPOLESTR *out) {
  METHOD_PROLOGUE(COleServerDoc, OleObject)
  if (!out) return E_POINTER;
  CString type;
  // The registered file type name is preferred and the document name is second; without a template
  // the result is an empty string.
  if (CDocTemplate *t = pThis->GetDocTemplate())
    if (!t->GetDocString(type, CDocTemplate::regFileTypeName)) t->GetDocString(type, CDocTemplate::docName);
  BSTR w = LvSysAllocStringA(type);
  // The length excludes the terminator, hence n + 1 below: "Chart" has n = 5 and needs 6
  // characters. The caller frees the copy with CoTaskMemFree.
  UINT n = SysStringLen(w);
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc((n + 1) * sizeof(OLECHAR)));
  if (*out) std::memcpy(*out, w, (n + 1) * sizeof(OLECHAR));
  SysFreeString(w);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT COleServerDoc::XOleObject::SetExtent(DWORD aspect, SIZEL *size) {
  METHOD_PROLOGUE(COleServerDoc, OleObject)
  if (!size) return E_INVALIDARG;
  if (size->cx < 0 || size->cy < 0) return E_INVALIDARG;
  COleServerItem *item = pThis->GetEmbeddedItem();
  if (!item) return E_FAIL;
  return item->OnSetExtent(DVASPECT(aspect), CSize(size->cx, size->cy)) ? S_OK : E_FAIL;
}

HRESULT COleServerDoc::XOleObject::GetExtent(DWORD aspect, SIZEL *size) {
  METHOD_PROLOGUE(COleServerDoc, OleObject)
  if (!size) return E_INVALIDARG;
  COleServerItem *item = pThis->GetEmbeddedItem();
  CSize s;
  // The caller's size is written only after the item has answered, so a failure leaves it
  // unchanged.
  if (!item || !item->OnGetExtent(DVASPECT(aspect), s)) return E_FAIL;
  size->cx = s.cx;
  size->cy = s.cy;
  return S_OK;
}

HRESULT COleServerDoc::XOleObject::Advise(IAdviseSink *sink, DWORD *connection) {
  METHOD_PROLOGUE(COleServerDoc, OleObject)
  if (!sink || !connection) return E_INVALIDARG;
  sink->AddRef();
  // The connection number is the slot's index plus one: the first sink gets 1, and 0 is never a
  // valid connection.
  pThis->m_advises.push_back(sink);
  *connection = DWORD(pThis->m_advises.size());
  return S_OK;
}

HRESULT COleServerDoc::XOleObject::Unadvise(DWORD connection) {
  METHOD_PROLOGUE(COleServerDoc, OleObject)
  if (connection == 0 || connection > pThis->m_advises.size() || !pThis->m_advises[connection - 1])
    return OLE_E_NOCONNECTION;
  LPADVISESINK s = pThis->m_advises[connection - 1];
  // The slot is emptied, not erased, so other numbers stay valid. With three sinks, dropping 2
  // leaves 3 working, and the next Advise returns 4.
  pThis->m_advises[connection - 1] = nullptr;
  s->Release();
  return S_OK;
}

HRESULT COleServerDoc::XOleObject::EnumAdvise(IEnumSTATDATA **out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT COleServerDoc::XOleObject::GetMiscStatus(DWORD, DWORD *status) {
  if (!status) return E_POINTER;
  *status = OLEMISC_RECOMPOSEONRESIZE;
  return S_OK;
}

HRESULT COleServerDoc::XOleObject::SetColorScheme(LOGPALETTE *palette) {
  METHOD_PROLOGUE(COleServerDoc, OleObject)
  if (COleServerItem *item = pThis->GetEmbeddedItem()) item->OnSetColorScheme(palette);
  return S_OK;
}

// ---- in-place object

HRESULT COleServerDoc::XOleInPlaceObject::GetWindow(HWND *out) {
  // The window exists only while the object is active in place; otherwise the caller gets null and
  // E_FAIL.
  METHOD_PROLOGUE(COleServerDoc, OleInPlaceObject)
  if (!out) return E_POINTER;
  *out = pThis->m_pInPlaceFrame ? pThis->m_pInPlaceFrame->m_hWnd : nullptr;
  return *out ? S_OK : E_FAIL;
}

HRESULT COleServerDoc::XOleInPlaceObject::InPlaceDeactivate() {
  METHOD_PROLOGUE(COleServerDoc, OleInPlaceObject)
  pThis->DeactivateInPlace();
  return S_OK;
}

HRESULT COleServerDoc::XOleInPlaceObject::UIDeactivate() {
  // Only the interface goes: the frame and site stay, so ActivateInPlace can bring it back through
  // ActivateUI.
  METHOD_PROLOGUE(COleServerDoc, OleInPlaceObject)
  pThis->OnDeactivateUI(FALSE);
  return S_OK;
}

HRESULT COleServerDoc::XOleInPlaceObject::SetObjectRects(LPCRECT posRect, LPCRECT clipRect) {
  METHOD_PROLOGUE(COleServerDoc, OleInPlaceObject)
  if (!posRect) return E_INVALIDARG;
  // The same limits as at activation apply here, because RepositionFrame adds the border to these
  // numbers.
  if (!SaneRect(*posRect) || (clipRect && !SaneRect(*clipRect))) return OLE_E_INVALIDRECT;
  pThis->OnSetItemRects(posRect, clipRect ? clipRect : posRect);
  return S_OK;
}

HRESULT COleServerDoc::XOleInPlaceObject::ReactivateAndUndo() {
  METHOD_PROLOGUE(COleServerDoc, OleInPlaceObject)
  return pThis->OnReactivateAndUndo() ? S_OK : E_FAIL;
}

HRESULT COleServerDoc::XOleInPlaceActiveObject::GetWindow(HWND *out) {
  METHOD_PROLOGUE(COleServerDoc, OleInPlaceActiveObject)
  return pThis->m_xOleInPlaceObject.GetWindow(out);
}

HRESULT COleServerDoc::XOleInPlaceActiveObject::TranslateAccelerator(LPMSG msg) {
  // S_OK tells the container the key was used here; S_FALSE, also the answer without a frame, lets
  // it handle the message itself.
  METHOD_PROLOGUE(COleServerDoc, OleInPlaceActiveObject)
  if (!msg || !pThis->m_pInPlaceFrame) return S_FALSE;
  return pThis->m_pInPlaceFrame->PreTranslateMessage(msg) ? S_OK : S_FALSE;
}

HRESULT COleServerDoc::XOleInPlaceActiveObject::OnFrameWindowActivate(BOOL activate) {
  METHOD_PROLOGUE(COleServerDoc, OleInPlaceActiveObject)
  pThis->OnFrameWindowActivate(activate);
  return S_OK;
}

HRESULT COleServerDoc::XOleInPlaceActiveObject::OnDocWindowActivate(BOOL activate) {
  METHOD_PROLOGUE(COleServerDoc, OleInPlaceActiveObject)
  pThis->OnDocWindowActivate(activate);
  return S_OK;
}

// ---- the document's data: the embedded item's

HRESULT COleServerDoc::XDataObject::GetData(FORMATETC *fe, STGMEDIUM *m) {
  // The document keeps no data formats of its own. This and the calls below pass to the embedded
  // item's data source, creating the item if needed, and fail with E_FAIL when there is none.
  METHOD_PROLOGUE(COleServerDoc, DataObject)
  COleServerItem *item = pThis->GetEmbeddedItem();
  return item ? item->GetDataSource()->GetDataObject(FALSE)->GetData(fe, m) : E_FAIL;
}

HRESULT COleServerDoc::XDataObject::GetDataHere(FORMATETC *fe, STGMEDIUM *m) {
  METHOD_PROLOGUE(COleServerDoc, DataObject)
  COleServerItem *item = pThis->GetEmbeddedItem();
  return item ? item->GetDataSource()->GetDataObject(FALSE)->GetDataHere(fe, m) : E_FAIL;
}

HRESULT COleServerDoc::XDataObject::QueryGetData(FORMATETC *fe) {
  METHOD_PROLOGUE(COleServerDoc, DataObject)
  COleServerItem *item = pThis->GetEmbeddedItem();
  return item ? item->GetDataSource()->GetDataObject(FALSE)->QueryGetData(fe) : E_FAIL;
}

HRESULT COleServerDoc::XDataObject::GetCanonicalFormatEtc(FORMATETC *in, FORMATETC *out) {
  METHOD_PROLOGUE(COleServerDoc, DataObject)
  COleServerItem *item = pThis->GetEmbeddedItem();
  return item ? item->GetDataSource()->GetDataObject(FALSE)->GetCanonicalFormatEtc(in, out) : E_FAIL;
}

HRESULT COleServerDoc::XDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) {
  // The direction goes through unchecked, so the item's data object decides which directions it
  // supports.
  METHOD_PROLOGUE(COleServerDoc, DataObject)
  COleServerItem *item = pThis->GetEmbeddedItem();
  return item ? item->GetDataSource()->GetDataObject(FALSE)->EnumFormatEtc(direction, out) : E_FAIL;
}
