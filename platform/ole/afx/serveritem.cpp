// The server item: delayed formats rendered through the item, its extent, and its copy to
// the clipboard with "Embed Source" and "Object Descriptor"; the target-device check.
#include <win/afxole.h>

#include <cstring>

IMPLEMENT_DYNAMIC(CDocItem, CCmdTarget)
IMPLEMENT_DYNAMIC(COleServerItem, CDocItem)

CLIPFORMAT LvEmbedSourceFormat() {
  static CLIPFORMAT cf = (CLIPFORMAT)RegisterClipboardFormatA("Embed Source");
  return cf;
}

CLIPFORMAT LvObjectDescriptorFormat() {
  static CLIPFORMAT cf = (CLIPFORMAT)RegisterClipboardFormatA("Object Descriptor");
  return cf;
}

namespace {

// A wide name at offset inside the record: it must end before the record does.
bool NameFits(const BYTE *base, DWORD size, WORD offset) {
  if (offset == 0) return true;
  if (offset < offsetof(DVTARGETDEVICE, tdData) || offset >= size) return false;
  for (DWORD at = offset; at + 2 <= size; at += 2) {
    WCHAR c;
    std::memcpy(&c, base + at, 2);
    if (c == 0) return true;
  }
  return false;
}

}  // namespace

BOOL LvCheckTargetDevice(const DVTARGETDEVICE *td, DVTARGETDEVICE **copy) {
  if (copy) *copy = nullptr;
  if (!td) return FALSE;
  DWORD size = td->tdSize;
  // The fixed part, and no more than a device record can sensibly hold.
  if (size < offsetof(DVTARGETDEVICE, tdData) || size > 0x10000) return FALSE;
  const BYTE *base = reinterpret_cast<const BYTE *>(td);
  if (!NameFits(base, size, td->tdDriverNameOffset) || !NameFits(base, size, td->tdDeviceNameOffset) ||
      !NameFits(base, size, td->tdPortNameOffset))
    return FALSE;
  if (WORD mode = td->tdExtDevmodeOffset) {
    // A wide device mode: its sizes (at 68 and 70 after its 32-character name) say how
    // far it reaches; all of it must be inside the record.
    if (mode < offsetof(DVTARGETDEVICE, tdData) || DWORD(mode) + 72 > size) return FALSE;
    WORD dmSize, dmExtra;
    std::memcpy(&dmSize, base + mode + 68, 2);
    std::memcpy(&dmExtra, base + mode + 70, 2);
    if (dmSize < 72 || DWORD(mode) + dmSize + dmExtra > size) return FALSE;
  }
  if (copy) {
    *copy = static_cast<DVTARGETDEVICE *>(CoTaskMemAlloc(size));
    if (!*copy) return FALSE;
    std::memcpy(*copy, td, size);
  }
  return TRUE;
}

// ---- the item's data source

BOOL COleServerItem::XItemDataSource::OnRenderGlobalData(LPFORMATETC fe, HGLOBAL *out) {
  return m_pItem && m_pItem->OnRenderGlobalData(fe, out);
}

BOOL COleServerItem::XItemDataSource::OnRenderFileData(LPFORMATETC fe, CFile *file) {
  return m_pItem && m_pItem->OnRenderFileData(fe, file);
}

BOOL COleServerItem::XItemDataSource::OnRenderData(LPFORMATETC fe, LPSTGMEDIUM medium) {
  COleServerItem *item = m_pItem;
  if (!item || !item->m_pDocument) return FALSE;
  // The request is passed on with a checked copy of its target device, never the
  // caller's record itself.
  FORMATETC want = *fe;
  DVTARGETDEVICE *td = nullptr;
  if (fe->ptd && !LvCheckTargetDevice(fe->ptd, &td)) return FALSE;
  want.ptd = td;
  if (item->m_ptd) CoTaskMemFree(item->m_ptd);
  item->m_ptd = td;
  BOOL ok = FALSE;
  try {
    if (want.cfFormat == LvEmbedSourceFormat()) {
      if (want.tymed == TYMED_ISTORAGE && !medium->pstg) {
        item->GetEmbedSourceData(medium);
        ok = TRUE;
      }
    } else if (want.cfFormat == LvObjectDescriptorFormat()) {
      if (want.tymed == TYMED_HGLOBAL) {
        item->GetObjectDescriptorData(nullptr, nullptr, medium);
        ok = TRUE;
      }
    } else {
      ok = item->OnRenderData(&want, medium);
    }
  } catch (CException *e) {
    e->Delete();
    ok = FALSE;
  }
  return ok;
}

// ---- the item

COleServerItem::COleServerItem(COleServerDoc *doc, BOOL autoDelete) : m_bAutoDelete(autoDelete), m_pDocument(doc) {
  m_dataSource.m_pItem = this;
  m_dataSource.ExternalAddRef();  // a member: its count never reaches zero
  if (doc) doc->m_items.push_back(this);
}

COleServerItem::~COleServerItem() {
  if (m_pDocument) {
    auto &v = m_pDocument->m_items;
    for (size_t i = 0; i < v.size(); i++)
      if (v[i] == this) {
        v.erase(v.begin() + i);
        break;
      }
    if (m_pDocument->m_pEmbeddedItem == this) m_pDocument->m_pEmbeddedItem = nullptr;
  }
  m_dataSource.m_pItem = nullptr;
  if (m_ptd) CoTaskMemFree(m_ptd);
}

void COleServerItem::OnFinalRelease() {
  if (m_bAutoDelete) delete this;
}

BOOL COleServerItem::IsConnected() const { return m_pDocument && m_pDocument->m_lpClientSite != nullptr; }

BOOL COleServerItem::OnDrawEx(CDC *dc, DVASPECT aspect, CSize &size) {
  if (aspect != DVASPECT_CONTENT) return FALSE;
  return OnDraw(dc, size);
}

BOOL COleServerItem::OnGetExtent(DVASPECT aspect, CSize &size) {
  if (aspect != DVASPECT_CONTENT || (m_sizeExtent.cx == 0 && m_sizeExtent.cy == 0)) return FALSE;
  size = m_sizeExtent;
  return TRUE;
}

BOOL COleServerItem::OnSetExtent(DVASPECT aspect, const CSize &size) {
  if (aspect != DVASPECT_CONTENT) return FALSE;
  m_sizeExtent = size;
  return TRUE;
}

BOOL COleServerItem::OnRenderData(LPFORMATETC fe, LPSTGMEDIUM medium) {
  // The data source's own road: global blocks and files through the overridables.
  return m_dataSource.COleDataSource::OnRenderData(fe, medium);
}

void COleServerItem::NotifyChanged(DVASPECT aspect) {
  if (!m_pDocument) return;
  for (LPADVISESINK s : m_pDocument->m_advises)
    if (s) s->OnViewChange(aspect, -1);
}

void COleServerItem::GetEmbedSourceData(LPSTGMEDIUM medium) {
  if (!m_pDocument) AfxThrowNotSupportedException();
  LPSTORAGE stg = nullptr;
  if (FAILED(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg)))
    AfxThrowMemoryException();
  // The item writes the "Contents" stream (for the embedded item, the document's own
  // serialization); the document's storage is the new one for the time of the save.
  LPSTORAGE saved = m_pDocument->m_lpRootStg;
  m_pDocument->m_lpRootStg = stg;
  try {
    m_pDocument->SaveToStorage(this);
  } catch (...) {
    m_pDocument->m_lpRootStg = saved;
    stg->Release();
    throw;
  }
  m_pDocument->m_lpRootStg = saved;
  std::memset(medium, 0, sizeof *medium);
  medium->tymed = TYMED_ISTORAGE;
  medium->pstg = stg;
}

void COleServerItem::GetObjectDescriptorData(LPPOINT offset, LPSIZE size, LPSTGMEDIUM medium) {
  // The document's full type name (the template's file-type name, else its document name).
  CString type;
  if (m_pDocument && m_pDocument->GetDocTemplate()) {
    CDocTemplate *t = m_pDocument->GetDocTemplate();
    if (!t->GetDocString(type, CDocTemplate::regFileTypeName)) t->GetDocString(type, CDocTemplate::docName);
  }
  CString source = m_pDocument ? m_pDocument->GetTitle() : CString();
  BSTR typeW = LvSysAllocStringA(type);
  BSTR sourceW = LvSysAllocStringA(source);
  UINT typeBytes = (SysStringLen(typeW) + 1) * 2, sourceBytes = (SysStringLen(sourceW) + 1) * 2;
  SIZE_T total = sizeof(OBJECTDESCRIPTOR) + typeBytes + sourceBytes;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, total);
  if (!h) {
    SysFreeString(typeW);
    SysFreeString(sourceW);
    AfxThrowMemoryException();
  }
  auto *bytes = static_cast<BYTE *>(GlobalLock(h));
  OBJECTDESCRIPTOR od{};
  od.cbSize = ULONG(total);
  if (m_pDocument && m_pDocument->m_pFactory) od.clsid = m_pDocument->m_pFactory->GetClassID();
  od.dwDrawAspect = DVASPECT_CONTENT;
  CSize extent;
  if (size)
    extent = *size;
  else
    OnGetExtent(DVASPECT_CONTENT, extent);
  od.sizel = {extent.cx, extent.cy};
  if (offset) od.pointl = {offset->x, offset->y};
  od.dwStatus = OLEMISC_RECOMPOSEONRESIZE;
  od.dwFullUserTypeName = sizeof(OBJECTDESCRIPTOR);
  od.dwSrcOfCopy = sizeof(OBJECTDESCRIPTOR) + typeBytes;
  std::memcpy(bytes, &od, sizeof od);
  std::memcpy(bytes + od.dwFullUserTypeName, typeW, typeBytes);
  std::memcpy(bytes + od.dwSrcOfCopy, sourceW, sourceBytes);
  GlobalUnlock(h);
  SysFreeString(typeW);
  SysFreeString(sourceW);
  std::memset(medium, 0, sizeof *medium);
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = h;
}

void COleServerItem::OnUpdate(COleServerItem *, LPARAM, CObject *, DVASPECT aspect) { NotifyChanged(aspect); }

void COleServerItem::AddOtherClipboardData(COleDataSource *source) {
  STGMEDIUM m{};
  GetEmbedSourceData(&m);
  FORMATETC embed{LvEmbedSourceFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
  source->CacheData(embed.cfFormat, &m, &embed);
  GetObjectDescriptorData(nullptr, nullptr, &m);
  source->CacheData(LvObjectDescriptorFormat(), &m);
}

void COleServerItem::GetClipboardData(COleDataSource *source, BOOL, LPPOINT, LPSIZE) {
  // "Embed Source" and "Object Descriptor" first, then the item's own formats. A source
  // that renders through this item gets them all delayed; any other gets them now.
  auto *own = dynamic_cast<XItemDataSource *>(source);
  bool delayed = own && own->m_pItem == this;
  if (delayed) {
    FORMATETC embed{LvEmbedSourceFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
    source->DelayRenderData(embed.cfFormat, &embed);
    source->DelayRenderData(LvObjectDescriptorFormat());
  } else {
    AddOtherClipboardData(source);
  }
  for (const auto &e : m_dataSource.Entries()) {
    FORMATETC fe = e.fe;
    fe.ptd = nullptr;
    if (!delayed || e.medium.tymed != TYMED_NULL) {
      STGMEDIUM copy{};
      if (SUCCEEDED(m_dataSource.GetDataObject(FALSE)->GetData(&fe, &copy))) source->CacheData(fe.cfFormat, &copy, &fe);
    } else if (e.file) {
      source->DelayRenderFileData(fe.cfFormat, &fe);
    } else {
      source->DelayRenderData(fe.cfFormat, &fe);
    }
  }
}

void COleServerItem::CopyToClipboard(BOOL includeLink) {
  auto *source = new XItemDataSource;
  source->m_pItem = this;
  source->m_pHolder = this;
  ExternalAddRef();  // the source keeps the item while the clipboard keeps the source
  try {
    GetClipboardData(source, includeLink);
  } catch (...) {
    source->ExternalRelease();
    throw;
  }
  source->SetClipboard();
}

void COleServerItem::XItemDataSource::CacheDelayed() {
  // Entry by entry, in their order; a format the item cannot give stays delayed.
  for (size_t i = 0; i < m_entries.size(); i++) {
    if (m_entries[i].medium.tymed != TYMED_NULL) continue;
    FORMATETC fe = m_entries[i].fe;
    STGMEDIUM m{};
    try {
      if (FAILED(m_xDataObject.GetData(&fe, &m))) continue;
    } catch (...) {
      continue;
    }
    if (m.pUnkForRelease || !m.hGlobal) {
      ReleaseStgMedium(&m);
      continue;
    }
    m_entries[i].medium = m;
  }
}

COleServerItem::XItemDataSource::~XItemDataSource() {
  if (m_pHolder) {
    COleServerItem *item = m_pHolder;
    m_pHolder = nullptr;
    item->ExternalRelease();
  }
}
