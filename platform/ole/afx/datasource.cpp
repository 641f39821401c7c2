// COleDataSource and COleDataObject.
#include <win/afxole.h>

#include <cstring>
#include <memory>

// Offers data to other programs through the clipboard or drag and drop, and reads what they offer.
// Add stores entries that hold either a finished medium or a promise to render; Find matches a
// request to an entry, and XDataObject answers it from the cached medium or calls OnRenderData at
// that moment. The source owns its cached media until Empty or a replacement frees them. On the
// reading side, COleDataObject wraps an IDataObject and its enumerator, and turns received media
// into handles or files for the caller.
IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)

namespace {
COleDataSource *g_clipboardOwner = nullptr;  // the source last handed to the clipboard

// A given fe keeps its own medium kinds, and tymed is then ignored; it counts only for the
// default, which is the content aspect with lindex -1 and no target device.
FORMATETC FormatFor(CLIPFORMAT cf, LPFORMATETC fe, DWORD tymed) {
  if (fe) {
    FORMATETC f = *fe;
    f.cfFormat = cf;
    return f;
  }
  return FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, tymed};
}

// A medium the caller may keep: global blocks and GDI objects copied, interfaces counted.
HRESULT CopyMedium(CLIPFORMAT cf, const STGMEDIUM &from, STGMEDIUM &to) {
  std::memset(&to, 0, sizeof to);
  to.tymed = from.tymed;
  switch (from.tymed) {
    case TYMED_HGLOBAL:
      // The receiver frees what it gets, so it must have its own block; the cached one stays for
      // the next request.
      to.hGlobal = OleDuplicateData(from.hGlobal, cf, GMEM_MOVEABLE);
      return to.hGlobal ? S_OK : E_OUTOFMEMORY;
    case TYMED_GDI:
      to.hBitmap = (HBITMAP)OleDuplicateData(from.hBitmap, cf, 0);
      return to.hBitmap ? S_OK : E_OUTOFMEMORY;
    case TYMED_ISTREAM:
      to.pstm = from.pstm;
      if (to.pstm) {
        to.pstm->AddRef();
        // The stream is shared, not copied, so it is wound back in case an earlier reader left it
        // at the end.
        LARGE_INTEGER zero{};
        to.pstm->Seek(zero, STREAM_SEEK_SET, nullptr);
      }
      return S_OK;
    case TYMED_ISTORAGE:
      to.pstg = from.pstg;
      if (to.pstg) to.pstg->AddRef();
      return S_OK;
  }
  return DV_E_TYMED;
}
}  // namespace

COleDataSource::COleDataSource() { m_xDataObject.self = this; }

COleDataSource::~COleDataSource() {
  if (g_clipboardOwner == this) g_clipboardOwner = nullptr;
  Empty();
}

LPDATAOBJECT COleDataSource::GetDataObject(BOOL addRef) {
  if (addRef) ExternalAddRef();
  return &m_xDataObject;
}

// Stores a finished medium or, with a null m, a promise to render, marked by medium.tymed staying
// TYMED_NULL. The handle itself is kept, not a copy, so from here on the source owns it.
void COleDataSource::Add(CLIPFORMAT cf, LPFORMATETC fe, DWORD tymed, const STGMEDIUM *m, bool file) {
  Entry e{};
  FORMATETC f = FormatFor(cf, fe, tymed);
  e.fe = f;
  e.fe.ptd = nullptr;
  // The target device is a variable-length block of tdSize bytes, so it is copied whole. If the
  // size is below the fixed header or above 0x10000 (65536), the entry is stored without a device.
  if (f.ptd && f.ptd->tdSize >= offsetof(DVTARGETDEVICE, tdData) && f.ptd->tdSize <= 0x10000) {
    e.fe.ptd = static_cast<DVTARGETDEVICE *>(CoTaskMemAlloc(f.ptd->tdSize));
    if (e.fe.ptd) std::memcpy(e.fe.ptd, f.ptd, f.ptd->tdSize);
  }
  if (m) e.medium = *m;
  e.file = file;
  // a format given again replaces the earlier one
  for (auto &old : m_entries)
    if (old.fe.cfFormat == cf && old.fe.dwAspect == e.fe.dwAspect && old.fe.lindex == e.fe.lindex) {
      // The old device and medium are freed before the struct copy overwrites the entry's handles
      // to them.
      CoTaskMemFree(old.fe.ptd);
      ReleaseStgMedium(&old.medium);
      old = e;
      return;
    }
  m_entries.push_back(e);
}

void COleDataSource::CacheGlobalData(CLIPFORMAT cf, HGLOBAL h, LPFORMATETC fe) {
  STGMEDIUM m{};
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = h;
  Add(cf, fe, TYMED_HGLOBAL, &m, false);
}

void COleDataSource::CacheData(CLIPFORMAT cf, LPSTGMEDIUM medium, LPFORMATETC fe) {
  if (!medium) AfxThrowInvalidArgException();
  Add(cf, fe, medium->tymed, medium, false);
}

void COleDataSource::DelayRenderData(CLIPFORMAT cf, LPFORMATETC fe) { Add(cf, fe, TYMED_HGLOBAL, nullptr, false); }

void COleDataSource::DelayRenderFileData(CLIPFORMAT cf, LPFORMATETC fe) {
  Add(cf, fe, TYMED_ISTREAM | TYMED_HGLOBAL, nullptr, true);
}

void COleDataSource::Empty() {
  for (auto &e : m_entries) {
    CoTaskMemFree(e.fe.ptd);
    ReleaseStgMedium(&e.medium);
  }
  m_entries.clear();
}

void COleDataSource::SetClipboard() {
  HRESULT hr = OleSetClipboard(&m_xDataObject);
  if (FAILED(hr)) {
    // The caller's reference is given up on failure too, so the caller must not release the source
    // again after the exception.
    ExternalRelease();
    AfxThrowNotSupportedException();
  }
  // Set before the release: should that destroy the source, the destructor clears the pointer,
  // while setting it afterwards would leave it dangling.
  g_clipboardOwner = this;
  ExternalRelease();  // the clipboard holds it now
}

void COleDataSource::FlushClipboard() { OleFlushClipboard(); }

COleDataSource *COleDataSource::GetClipboardOwner() {
  if (!g_clipboardOwner) return nullptr;
  // Another program may have taken the clipboard since, so OLE is asked whether this data object
  // is still there.
  if (OleIsCurrentClipboard(&g_clipboardOwner->m_xDataObject) != S_OK) return nullptr;
  return g_clipboardOwner;
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD effects, LPCRECT startRect, COleDropSource *source) {
  COleDropSource own;
  COleDropSource *s = source ? source : &own;
  if (startRect) {
    s->m_rectStartDrag = *startRect;
  } else {
    POINT p;
    ::GetCursorPos(&p);
    // The right and bottom edges lie outside a CRect, hence the + 1: with the cursor at x = 100
    // and cx = 4 the rectangle runs from 96 to 105, and 96 to 104 count as inside.
    int cx = ::GetSystemMetrics(SM_CXDRAG), cy = ::GetSystemMetrics(SM_CYDRAG);
    s->m_rectStartDrag = CRect(p.x - cx, p.y - cy, p.x + cx + 1, p.y + cy + 1);
  }
  s->m_bDragStarted = FALSE;
  if (!s->OnBeginDrag(CWnd::GetCapture())) return DROPEFFECT_NONE;
  s->m_bDragStarted = TRUE;
  DWORD effect = DROPEFFECT_NONE;
  HRESULT hr = ::DoDragDrop(&m_xDataObject, &s->m_xDropSource, effects, &effect);
  return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

BOOL COleDataSource::OnRenderGlobalData(LPFORMATETC, HGLOBAL *) { return FALSE; }
BOOL COleDataSource::OnRenderFileData(LPFORMATETC, CFile *) { return FALSE; }

// The wanted kind comes in as m->tymed, which GetData has set to a single bit. Global data comes
// straight from OnRenderGlobalData, a file entry is first written to memory by OnRenderFileData,
// and other kinds fail here.
BOOL COleDataSource::OnRenderData(LPFORMATETC fe, LPSTGMEDIUM m) {
  const Entry *e = nullptr;
  for (auto &x : m_entries)
    if (x.fe.cfFormat == fe->cfFormat) e = &x;
  bool file = e && e->file;
  if (m->tymed == TYMED_HGLOBAL) {
    HGLOBAL h = nullptr;
    if (!file) {
      if (!OnRenderGlobalData(fe, &h) || !h) return FALSE;
      m->hGlobal = h;
      return TRUE;
    }
  }
  if (!file || (m->tymed != TYMED_HGLOBAL && m->tymed != TYMED_ISTREAM)) return FALSE;
  // a file rendered into a stream over memory, handed over as the stream or its block
  COleStreamFile f;
  if (!f.CreateMemoryStream()) return FALSE;
  BOOL ok = FALSE;
  try {
    ok = OnRenderFileData(fe, &f);
  } catch (CException *ex) {
    ex->Delete();
    ok = FALSE;
  }
  if (!ok) return FALSE;
  LPSTREAM s = f.Detach();
  if (m->tymed == TYMED_ISTREAM) {
    // Rendering can leave the position after the last byte written, but the receiver must start
    // reading at 0.
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    m->pstm = s;
    return TRUE;
  }
  HGLOBAL h = nullptr;
  GetHGlobalFromStream(s, &h);
  // The block belongs to the stream and may go with its Release, so the receiver gets a duplicate
  // made before that.
  m->hGlobal = h ? OleDuplicateData(h, fe->cfFormat, GMEM_MOVEABLE) : nullptr;
  s->Release();
  return m->hGlobal != nullptr;
}

// Returns the first entry that shares format, aspect, index and a medium kind with the request; -1
// asks for any index. One kind is picked from the overlap in the order listed below: TYMED_ISTREAM
// | TYMED_HGLOBAL on both sides yields TYMED_HGLOBAL.
COleDataSource::Entry *COleDataSource::Find(const FORMATETC &fe, DWORD *tymed) {
  for (auto &e : m_entries) {
    if (e.fe.cfFormat != fe.cfFormat || e.fe.dwAspect != fe.dwAspect) continue;
    if (fe.lindex != -1 && e.fe.lindex != fe.lindex) continue;
    // A cached entry can offer just the medium it holds, whatever its FORMATETC says; a promise
    // offers the kinds it was registered with.
    DWORD offered = e.medium.tymed != TYMED_NULL ? e.medium.tymed : e.fe.tymed;
    DWORD both = offered & fe.tymed;
    if (!both) continue;
    for (DWORD t : {TYMED_HGLOBAL, TYMED_ISTREAM, TYMED_ISTORAGE, TYMED_GDI, TYMED_FILE})
      if (both & t) {
        *tymed = t;
        return &e;
      }
  }
  return nullptr;
}

HRESULT COleDataSource::XDataObject::QueryInterface(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDataObject) {
    *out = this;
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT COleDataSource::XDataObject::GetData(FORMATETC *fe, STGMEDIUM *m) {
  if (!fe || !m) return E_INVALIDARG;
  std::memset(m, 0, sizeof *m);
  DWORD tymed = 0;
  Entry *e = self->Find(*fe, &tymed);
  if (!e) return DV_E_FORMATETC;
  if (e->medium.tymed != TYMED_NULL) return CopyMedium(fe->cfFormat, e->medium, *m);
  FORMATETC want = *fe;
  want.tymed = tymed;
  m->tymed = tymed;
  if (!self->OnRenderData(&want, m)) {
    std::memset(m, 0, sizeof *m);
    return DV_E_FORMATETC;
  }
  return S_OK;
}

HRESULT COleDataSource::XDataObject::GetDataHere(FORMATETC *fe, STGMEDIUM *m) {
  if (!fe || !m) return E_INVALIDARG;
  if (m->tymed != TYMED_ISTORAGE || !m->pstg) return DV_E_TYMED;
  DWORD tymed = 0;
  Entry *e = self->Find(*fe, &tymed);
  if (!e || tymed != TYMED_ISTORAGE) return DV_E_FORMATETC;
  if (e->medium.tymed == TYMED_ISTORAGE) return e->medium.pstg->CopyTo(0, nullptr, nullptr, m->pstg);
  FORMATETC want = *fe;
  want.tymed = TYMED_ISTORAGE;
  return self->OnRenderData(&want, m) ? S_OK : DV_E_FORMATETC;
}

HRESULT COleDataSource::XDataObject::QueryGetData(FORMATETC *fe) {
  if (!fe) return E_INVALIDARG;
  DWORD tymed = 0;
  return self->Find(*fe, &tymed) ? S_OK : DV_E_FORMATETC;
}

HRESULT COleDataSource::XDataObject::GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) {
  if (out) out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

HRESULT COleDataSource::XDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  std::vector<FORMATETC> list;
  for (auto &e : self->m_entries) {
    FORMATETC f = e.fe;
    if (e.medium.tymed != TYMED_NULL) f.tymed = e.medium.tymed;
    list.push_back(f);
  }
  return CreateFormatEnumerator((UINT)list.size(), list.data(), out);
}

// ---- COleDataObject ----

void COleDataObject::Attach(LPDATAOBJECT data, BOOL autoRelease) {
  Release();
  // With autoRelease TRUE the caller's reference passes to this object, which adds none itself;
  // with FALSE the caller must keep the data object alive while it is attached.
  m_lpDataObject = data;
  m_bAutoRelease = autoRelease;
}

LPDATAOBJECT COleDataObject::Detach() {
  if (m_lpEnumerator) m_lpEnumerator->Release();
  m_lpEnumerator = nullptr;
  // The data object is not released: a reference held through autoRelease goes to the caller.
  LPDATAOBJECT d = m_lpDataObject;
  m_lpDataObject = nullptr;
  return d;
}

void COleDataObject::Release() {
  if (m_lpEnumerator) m_lpEnumerator->Release();
  m_lpEnumerator = nullptr;
  if (m_lpDataObject && m_bAutoRelease) m_lpDataObject->Release();
  m_lpDataObject = nullptr;
}

BOOL COleDataObject::AttachClipboard() {
  LPDATAOBJECT d = nullptr;
  if (FAILED(OleGetClipboard(&d))) return FALSE;
  Attach(d, TRUE);
  return TRUE;
}

LPDATAOBJECT COleDataObject::GetIDataObject(BOOL addRef) {
  if (addRef && m_lpDataObject) m_lpDataObject->AddRef();
  return m_lpDataObject;
}

void COleDataObject::BeginEnumFormats() {
  if (m_lpEnumerator) m_lpEnumerator->Release();
  m_lpEnumerator = nullptr;
  if (m_lpDataObject) m_lpDataObject->EnumFormatEtc(DATADIR_GET, &m_lpEnumerator);
}

BOOL COleDataObject::GetNextFormat(LPFORMATETC fe) {
  if (!m_lpEnumerator || !fe) return FALSE;
  ULONG got = 0;
  return m_lpEnumerator->Next(1, fe, &got) == S_OK && got == 1;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cf, LPFORMATETC fe) {
  if (!m_lpDataObject) return FALSE;
  FORMATETC f = FormatFor(cf, fe, TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_ISTORAGE | TYMED_GDI);
  return m_lpDataObject->QueryGetData(&f) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT cf, LPSTGMEDIUM m, LPFORMATETC fe) {
  if (!m_lpDataObject || !m) return FALSE;
  FORMATETC f = FormatFor(cf, fe, TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_ISTORAGE | TYMED_GDI);
  return SUCCEEDED(m_lpDataObject->GetData(&f, m));
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cf, LPFORMATETC fe) {
  FORMATETC f = FormatFor(cf, fe, TYMED_HGLOBAL);
  // Overrides the kinds in a given fe, since the result can only be a global handle.
  f.tymed = TYMED_HGLOBAL;
  STGMEDIUM m{};
  if (!m_lpDataObject || FAILED(m_lpDataObject->GetData(&f, &m))) return nullptr;
  if (m.tymed != TYMED_HGLOBAL) {
    ReleaseStgMedium(&m);
    return nullptr;
  }
  // Without pUnkForRelease the handle is the receiver's own and goes to the caller as it is.
  // Otherwise its release is up to the provider's object, so a copy is returned and the original
  // given back.
  if (!m.pUnkForRelease) return m.hGlobal;
  HGLOBAL copy = OleDuplicateData(m.hGlobal, cf, GMEM_MOVEABLE);
  ReleaseStgMedium(&m);
  return copy;
}

CFile *COleDataObject::GetFileData(CLIPFORMAT cf, LPFORMATETC fe) {
  FORMATETC f = FormatFor(cf, fe, TYMED_ISTREAM | TYMED_HGLOBAL);
  f.tymed = TYMED_ISTREAM | TYMED_HGLOBAL;
  STGMEDIUM m{};
  if (!m_lpDataObject || FAILED(m_lpDataObject->GetData(&f, &m))) return nullptr;
  LPSTREAM s = nullptr;
  if (m.tymed == TYMED_ISTREAM && m.pstm) {
    s = m.pstm;
    // ReleaseStgMedium below drops the medium's reference; this one stays with s.
    s->AddRef();
  } else if (m.tymed == TYMED_HGLOBAL && m.hGlobal) {
    HGLOBAL copy = OleDuplicateData(m.hGlobal, cf, GMEM_MOVEABLE);
    // TRUE hands the copy to the stream, which frees it at its last release. If no stream comes
    // out, the copy must be freed here.
    if (copy && FAILED(CreateStreamOnHGlobal(copy, TRUE, &s))) GlobalFree(copy);
  }
  ReleaseStgMedium(&m);
  if (!s) return nullptr;
  return new COleStreamFile(s);
}
