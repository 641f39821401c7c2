// The container side: client items (objects embedded in a document of this program) and the
// document's list of them.
#include <win/afxole.h>

#include <algorithm>
#include <cstring>
#include <string>

IMPLEMENT_SERIAL(COleClientItem, CDocItem, 1)

BEGIN_INTERFACE_MAP(COleClientItem, CDocItem)
  INTERFACE_PART(COleClientItem, IID_IOleClientSite, OleClientSite)
  INTERFACE_PART(COleClientItem, IID_IOleWindow, OleIPSite)
  INTERFACE_PART(COleClientItem, IID_IOleInPlaceSite, OleIPSite)
  INTERFACE_PART(COleClientItem, IID_IOleInPlaceUIWindow, OleIPFrame)
  INTERFACE_PART(COleClientItem, IID_IOleInPlaceFrame, OleIPFrame)
  INTERFACE_PART(COleClientItem, IID_IAdviseSink, AdviseSink)
END_INTERFACE_MAP()

// ---- the document's items

COleDocument::~COleDocument() {
  // the items go with the document: their objects let go, nothing told of this document
  std::vector<COleClientItem *> items;
  items.swap(m_clientItems);
  for (COleClientItem *item : items) {
    item->m_pDocument = nullptr;
    delete item;
  }
}

void COleDocument::AddItem(COleClientItem *item) {
  if (!item || std::find(m_clientItems.begin(), m_clientItems.end(), item) != m_clientItems.end()) return;
  if (item->m_pDocument && item->m_pDocument != this) item->m_pDocument->RemoveItem(item);
  item->m_pDocument = this;
  m_clientItems.push_back(item);
}

void COleDocument::RemoveItem(COleClientItem *item) {
  auto it = std::find(m_clientItems.begin(), m_clientItems.end(), item);
  if (it == m_clientItems.end()) return;
  m_clientItems.erase(it);
  item->m_pDocument = nullptr;
}

COleClientItem *COleDocument::GetInPlaceActiveItem(CWnd *view) {
  for (COleClientItem *item : m_clientItems)
    if (item->IsInPlaceActive() && (!view || item->m_pView == view)) return item;
  return nullptr;
}

void COleDocument::SerializeItems(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << DWORD(m_clientItems.size());
    for (COleClientItem *item : m_clientItems) ar.WriteObject(item);
    return;
  }
  DWORD count = 0;
  ar >> count;
  for (DWORD k = 0; k < count; ++k) {
    CObject *o = ar.ReadObject(RUNTIME_CLASS(COleClientItem));
    if (!o) AfxThrowArchiveException(CArchiveException::badClass);
    auto *item = static_cast<COleClientItem *>(o);
    // an object the archive gave twice is one item
    if (std::find(m_clientItems.begin(), m_clientItems.end(), item) == m_clientItems.end()) AddItem(item);
  }
}

// ---- the item

COleClientItem::COleClientItem(COleDocument *container) {
  if (container) container->AddItem(this);
}

COleClientItem::~COleClientItem() {
  Release(OLECLOSE_NOSAVE);
  if (m_lpStorage) {
    m_lpStorage->Release();
    m_lpStorage = nullptr;
  }
  if (m_pDocument) m_pDocument->RemoveItem(this);
}

DWORD COleClientItem::GetMiscStatus(DVASPECT aspect) const {
  DWORD status = 0;
  if (!m_lpObject || FAILED(m_lpObject->GetMiscStatus(aspect, &status))) return 0;
  return status;
}

BOOL COleClientItem::Attach(LPOLEOBJECT object, BOOL fresh) {
  LPPERSISTSTORAGE ps = nullptr;
  if (FAILED(object->QueryInterface(IID_IPersistStorage, (void **)&ps)) || !ps) return FALSE;
  object->SetClientSite(&m_xOleClientSite);
  HRESULT hr = fresh ? ps->InitNew(m_lpStorage) : ps->Load(m_lpStorage);
  ps->Release();
  if (FAILED(hr)) {
    object->SetClientSite(nullptr);
    return FALSE;
  }
  m_lpObject = object;
  m_lpObject->AddRef();
  DWORD connection = 0;
  if (SUCCEEDED(m_lpObject->Advise(&m_xAdviseSink, &connection))) m_dwConnection = connection;
  BSTR app = LvSysAllocStringA(AfxGetAppName() ? AfxGetAppName() : "");
  BSTR title = LvSysAllocStringA(m_pDocument ? LPCSTR(m_pDocument->GetTitle()) : "");
  m_lpObject->SetHostNames(app, title);
  SysFreeString(app);
  SysFreeString(title);
  m_nItemState = loadedState;
  return TRUE;
}

BOOL COleClientItem::CreateNewItem(REFCLSID clsid) {
  if (m_lpObject) return FALSE;
  LPSTORAGE stg = nullptr;
  if (FAILED(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg))) return FALSE;
  LPOLEOBJECT object = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IOleObject, (void **)&object)) || !object) {
    stg->Release();
    return FALSE;
  }
  if (m_lpStorage) m_lpStorage->Release();
  m_lpStorage = stg;
  m_clsid = clsid;
  BOOL ok = Attach(object, TRUE);
  object->Release();
  return ok;
}

HWND COleClientItem::FrameWindow() const {
  if (!m_pView || !m_pView->m_hWnd) return nullptr;
  CFrameWnd *frame = m_pView->GetTopLevelFrame();
  return frame ? frame->m_hWnd : ::GetAncestor(m_pView->m_hWnd, GA_ROOT);
}

BOOL COleClientItem::DoVerb(LONG verb, CView *view, LPMSG msg) {
  if (!m_lpObject) return FALSE;
  if (view) m_pView = view;
  CRect pos;
  OnGetItemPosition(pos);
  HWND parent = m_pView ? m_pView->m_hWnd : nullptr;
  return SUCCEEDED(m_lpObject->DoVerb(verb, msg, &m_xOleClientSite, 0, parent, &pos));
}

void COleClientItem::Close(DWORD saveOption) {
  if (m_lpObject) m_lpObject->Close(saveOption);
  if (m_nItemState != emptyState) m_nItemState = m_lpObject ? loadedState : emptyState;
}

void COleClientItem::Deactivate() {
  if (!m_lpObject || !IsInPlaceActive()) return;
  LPOLEINPLACEOBJECT ip = nullptr;
  if (SUCCEEDED(m_lpObject->QueryInterface(IID_IOleInPlaceObject, (void **)&ip)) && ip) {
    ip->InPlaceDeactivate();
    ip->Release();
  }
}

void COleClientItem::DeactivateUI() {
  if (!m_lpObject || m_nItemState != activeUIState) return;
  LPOLEINPLACEOBJECT ip = nullptr;
  if (SUCCEEDED(m_lpObject->QueryInterface(IID_IOleInPlaceObject, (void **)&ip)) && ip) {
    ip->UIDeactivate();
    ip->Release();
  }
}

BOOL COleClientItem::SetItemRects(LPCRECT pos, LPCRECT clip) {
  if (!m_lpObject) return FALSE;
  CRect p, c;
  if (pos)
    p = *pos;
  else
    OnGetItemPosition(p);
  if (clip)
    c = *clip;
  else
    OnGetClipRect(c);
  LPOLEINPLACEOBJECT ip = nullptr;
  if (FAILED(m_lpObject->QueryInterface(IID_IOleInPlaceObject, (void **)&ip)) || !ip) return FALSE;
  HRESULT hr = ip->SetObjectRects(&p, &c);
  ip->Release();
  return SUCCEEDED(hr);
}

void COleClientItem::Release(DWORD saveOption) {
  if (LPOLEOBJECT object = m_lpObject) {
    Deactivate();
    object->Close(saveOption);
    if (m_dwConnection) object->Unadvise(m_dwConnection);
    m_dwConnection = 0;
    object->SetClientSite(nullptr);
    m_lpObject = nullptr;
    object->Release();
  }
  if (m_lpActiveObject) {
    m_lpActiveObject->Release();
    m_lpActiveObject = nullptr;
  }
  m_nItemState = emptyState;
  m_pView = nullptr;
}

void COleClientItem::Delete() {
  Release(OLECLOSE_NOSAVE);
  if (m_pDocument) m_pDocument->RemoveItem(this);
  delete this;
}

void COleClientItem::SaveObject() {
  if (!m_lpObject || !m_lpStorage) return;
  LPPERSISTSTORAGE ps = nullptr;
  if (FAILED(m_lpObject->QueryInterface(IID_IPersistStorage, (void **)&ps)) || !ps) return;
  if (SUCCEEDED(ps->Save(m_lpStorage, TRUE))) ps->SaveCompleted(nullptr);
  ps->Release();
}

// ---- overridables

void COleClientItem::OnChange(OLE_NOTIFICATION what, DWORD) {
  switch (what) {
    case OLE_CHANGED:
    case OLE_SAVED:
      if (m_pDocument && !m_bSaving) m_pDocument->SetModifiedFlag();
      break;
    case OLE_CLOSED:
      if (m_nItemState != emptyState) m_nItemState = loadedState;
      break;
    default:
      break;
  }
}

BOOL COleClientItem::OnChangeItemPosition(const CRect &pos) { return SetItemRects(&pos, nullptr); }

void COleClientItem::OnGetItemPosition(CRect &pos) { pos.SetRectEmpty(); }

void COleClientItem::OnGetClipRect(CRect &clip) {
  if (m_pView && m_pView->m_hWnd)
    m_pView->GetClientRect(&clip);
  else
    OnGetItemPosition(clip);
}

void COleClientItem::OnActivate() { m_nItemState = activeState; }
void COleClientItem::OnActivateUI() { m_nItemState = activeUIState; }
void COleClientItem::OnDeactivateUI(BOOL) {
  if (m_nItemState == activeUIState) m_nItemState = activeState;
}
void COleClientItem::OnDeactivate() {
  if (m_nItemState != emptyState) m_nItemState = loadedState;
}

BOOL COleClientItem::CanActivate() { return m_pView && m_pView->m_hWnd && ::IsWindow(m_pView->m_hWnd); }

// ---- the item in an archive: the class, then the storage's elements (kind 1 a stream: its
// name and bytes; kind 2 a storage: its name and elements; kind 0 ends a storage).

namespace {

const int kCiMaxDepth = 16;

void CiWriteName(CArchive &ar, const OLECHAR *name) {
  size_t n = name ? std::char_traits<OLECHAR>::length(name) : 0;
  if (n > 0xFFFF) AfxThrowArchiveException(CArchiveException::genericException);
  ar << WORD(n);
  for (size_t k = 0; k < n; ++k) ar << WORD(name[k]);
}

std::u16string CiReadName(CArchive &ar) {
  WORD n = 0;
  ar >> n;
  std::u16string s;
  for (WORD k = 0; k < n; ++k) {
    WORD c = 0;
    ar >> c;
    s += char16_t(c);
  }
  return s;
}

void CiWriteStorage(CArchive &ar, IStorage *stg, int depth) {
  if (depth > kCiMaxDepth) AfxThrowArchiveException(CArchiveException::genericException);
  IEnumSTATSTG *e = nullptr;
  if (FAILED(stg->EnumElements(0, nullptr, 0, &e)) || !e) AfxThrowArchiveException(CArchiveException::genericException);
  STATSTG st{};
  ULONG got = 0;
  try {
    while (e->Next(1, &st, &got) == S_OK && got == 1) {
      std::u16string name(st.pwcsName ? reinterpret_cast<const char16_t *>(st.pwcsName) : u"");
      CoTaskMemFree(st.pwcsName);
      if (st.type == STGTY_STREAM) {
        IStream *s = nullptr;
        if (FAILED(stg->OpenStream(reinterpret_cast<LPCOLESTR>(name.c_str()), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)))
          AfxThrowArchiveException(CArchiveException::genericException);
        std::string bytes;
        char buf[4096];
        ULONG n = 0;
        while (SUCCEEDED(s->Read(buf, sizeof buf, &n)) && n > 0) bytes.append(buf, n);
        s->Release();
        if (bytes.size() > 0x7FFFFFFF) AfxThrowArchiveException(CArchiveException::genericException);
        ar << BYTE(1);
        CiWriteName(ar, reinterpret_cast<const OLECHAR *>(name.c_str()));
        ar << DWORD(bytes.size());
        ar.Write(bytes.data(), UINT(bytes.size()));
      } else if (st.type == STGTY_STORAGE) {
        IStorage *sub = nullptr;
        if (FAILED(stg->OpenStorage(reinterpret_cast<LPCOLESTR>(name.c_str()), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                    nullptr, 0, &sub)))
          AfxThrowArchiveException(CArchiveException::genericException);
        ar << BYTE(2);
        CiWriteName(ar, reinterpret_cast<const OLECHAR *>(name.c_str()));
        try {
          CiWriteStorage(ar, sub, depth + 1);
        } catch (...) {
          sub->Release();
          throw;
        }
        sub->Release();
      }
    }
  } catch (...) {
    e->Release();
    throw;
  }
  e->Release();
  ar << BYTE(0);
}

void CiReadStorage(CArchive &ar, IStorage *stg, int depth) {
  if (depth > kCiMaxDepth) AfxThrowArchiveException(CArchiveException::badSchema);
  for (;;) {
    BYTE kind = 0;
    ar >> kind;
    if (kind == 0) return;
    std::u16string name = CiReadName(ar);
    const DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    if (kind == 1) {
      DWORD size = 0;
      ar >> size;
      IStream *s = nullptr;
      if (FAILED(stg->CreateStream(reinterpret_cast<LPCOLESTR>(name.c_str()), mode, 0, 0, &s)))
        AfxThrowArchiveException(CArchiveException::badSchema);
      // read in pieces: a size the archive does not hold fails at its end, not by a huge block
      char buf[4096];
      try {
        while (size > 0) {
          UINT want = UINT(std::min<DWORD>(size, sizeof buf));
          if (ar.Read(buf, want) != want) AfxThrowArchiveException(CArchiveException::endOfFile);
          s->Write(buf, want, nullptr);
          size -= want;
        }
      } catch (...) {
        s->Release();
        throw;
      }
      s->Release();
    } else if (kind == 2) {
      IStorage *sub = nullptr;
      if (FAILED(stg->CreateStorage(reinterpret_cast<LPCOLESTR>(name.c_str()), mode, 0, 0, &sub)))
        AfxThrowArchiveException(CArchiveException::badSchema);
      try {
        CiReadStorage(ar, sub, depth + 1);
      } catch (...) {
        sub->Release();
        throw;
      }
      sub->Release();
    } else {
      AfxThrowArchiveException(CArchiveException::badSchema);
    }
  }
}

}  // namespace

void COleClientItem::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << DWORD(m_nDrawAspect);
    ar.Write(&m_clsid, sizeof m_clsid);
    if (!m_lpStorage) {
      ar << BYTE(0);
      return;
    }
    m_bSaving = TRUE;
    SaveObject();
    m_bSaving = FALSE;
    CiWriteStorage(ar, m_lpStorage, 0);
    return;
  }
  if (m_lpObject) AfxThrowNotSupportedException();
  DWORD aspect = 0;
  ar >> aspect;
  CLSID clsid{};
  if (ar.Read(&clsid, sizeof clsid) != sizeof clsid) AfxThrowArchiveException(CArchiveException::endOfFile);
  LPSTORAGE stg = nullptr;
  if (FAILED(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg)))
    AfxThrowMemoryException();
  try {
    CiReadStorage(ar, stg, 0);
  } catch (...) {
    stg->Release();
    throw;
  }
  if (m_lpStorage) m_lpStorage->Release();
  m_lpStorage = stg;
  m_clsid = clsid;
  m_nDrawAspect = DVASPECT(aspect);
  // The object comes back when its class is here; otherwise the item keeps its storage.
  LPOLEOBJECT object = nullptr;
  if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IOleObject, (void **)&object)) && object) {
    Attach(object, FALSE);
    object->Release();
  }
}

// ---- the client site

HRESULT COleClientItem::XOleClientSite::SaveObject() {
  METHOD_PROLOGUE(COleClientItem, OleClientSite)
  if (!pThis->m_lpObject || !pThis->m_lpStorage) return E_FAIL;
  pThis->SaveObject();
  pThis->OnChange(OLE_SAVED, 0);
  return S_OK;
}

HRESULT COleClientItem::XOleClientSite::GetMoniker(DWORD, DWORD, IMoniker **out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT COleClientItem::XOleClientSite::GetContainer(IOleContainer **out) {
  if (out) *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT COleClientItem::XOleClientSite::OnShowWindow(BOOL show) {
  METHOD_PROLOGUE(COleClientItem, OleClientSite)
  if (pThis->m_nItemState != emptyState && !pThis->IsInPlaceActive())
    pThis->m_nItemState = show ? openState : loadedState;
  pThis->OnChange(OLE_CHANGED_STATE, show ? openState : loadedState);
  return S_OK;
}

// ---- the in-place site

HRESULT COleClientItem::XOleIPSite::GetWindow(HWND *out) {
  METHOD_PROLOGUE(COleClientItem, OleIPSite)
  if (!out) return E_POINTER;
  *out = pThis->m_pView ? pThis->m_pView->m_hWnd : nullptr;
  return *out ? S_OK : E_FAIL;
}

HRESULT COleClientItem::XOleIPSite::CanInPlaceActivate() {
  METHOD_PROLOGUE(COleClientItem, OleIPSite)
  return pThis->CanActivate() ? S_OK : S_FALSE;
}

HRESULT COleClientItem::XOleIPSite::OnInPlaceActivate() {
  METHOD_PROLOGUE(COleClientItem, OleIPSite)
  pThis->OnActivate();
  return S_OK;
}

HRESULT COleClientItem::XOleIPSite::OnUIActivate() {
  METHOD_PROLOGUE(COleClientItem, OleIPSite)
  pThis->OnActivateUI();
  return S_OK;
}

HRESULT COleClientItem::XOleIPSite::GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **doc,
                                                       LPRECT posRect, LPRECT clipRect, LPOLEINPLACEFRAMEINFO info) {
  METHOD_PROLOGUE(COleClientItem, OleIPSite)
  if (!frame || !doc || !posRect || !clipRect) return E_POINTER;
  *frame = &pThis->m_xOleIPFrame;
  (*frame)->AddRef();
  *doc = nullptr;
  CRect pos, clip;
  pThis->OnGetItemPosition(pos);
  pThis->OnGetClipRect(clip);
  *posRect = pos;
  *clipRect = clip;
  if (info) {
    info->fMDIApp = FALSE;
    info->hwndFrame = pThis->FrameWindow();
    info->haccel = nullptr;
    info->cAccelEntries = 0;
  }
  return S_OK;
}

HRESULT COleClientItem::XOleIPSite::OnUIDeactivate(BOOL undoable) {
  METHOD_PROLOGUE(COleClientItem, OleIPSite)
  pThis->OnDeactivateUI(undoable);
  return S_OK;
}

HRESULT COleClientItem::XOleIPSite::OnInPlaceDeactivate() {
  METHOD_PROLOGUE(COleClientItem, OleIPSite)
  pThis->OnDeactivate();
  return S_OK;
}

HRESULT COleClientItem::XOleIPSite::DeactivateAndUndo() {
  METHOD_PROLOGUE(COleClientItem, OleIPSite)
  pThis->Deactivate();
  return S_OK;
}

HRESULT COleClientItem::XOleIPSite::OnPosRectChange(LPCRECT posRect) {
  METHOD_PROLOGUE(COleClientItem, OleIPSite)
  if (!posRect) return E_INVALIDARG;
  return pThis->OnChangeItemPosition(CRect(*posRect)) ? S_OK : E_FAIL;
}

// ---- the frame the object sees

HRESULT COleClientItem::XOleIPFrame::GetWindow(HWND *out) {
  METHOD_PROLOGUE(COleClientItem, OleIPFrame)
  if (!out) return E_POINTER;
  *out = pThis->FrameWindow();
  return *out ? S_OK : E_FAIL;
}

HRESULT COleClientItem::XOleIPFrame::SetActiveObject(IOleInPlaceActiveObject *object, LPCOLESTR) {
  METHOD_PROLOGUE(COleClientItem, OleIPFrame)
  if (object) object->AddRef();
  if (pThis->m_lpActiveObject) pThis->m_lpActiveObject->Release();
  pThis->m_lpActiveObject = object;
  return S_OK;
}

// ---- the advise sink

void COleClientItem::XAdviseSink::OnViewChange(DWORD aspect, LONG) {
  METHOD_PROLOGUE(COleClientItem, AdviseSink)
  pThis->OnChange(OLE_CHANGED, aspect);
}

void COleClientItem::XAdviseSink::OnSave() {
  METHOD_PROLOGUE(COleClientItem, AdviseSink)
  pThis->OnChange(OLE_SAVED, 0);
}

void COleClientItem::XAdviseSink::OnClose() {
  METHOD_PROLOGUE(COleClientItem, AdviseSink)
  pThis->OnChange(OLE_CLOSED, 0);
}
