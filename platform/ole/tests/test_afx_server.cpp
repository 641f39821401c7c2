// The server document and its item: the document saved into and loaded from a storage
// byte for byte ("Contents"), damaged contents refused; the item on the clipboard with
// "Embed Source" and "Object Descriptor" rendered when asked for, and kept as the document
// closes; target-device records checked before the item sees them.
#include "ole_test_util.h"

#include <win/afxole.h>

#include <algorithm>
#include <set>

// Rectangles printed by their sides when a check fails.
inline void PrintTo(const CRect &r, std::ostream *os) {
  *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

class CServerTestDoc : public COleServerDoc {
  DECLARE_DYNCREATE(CServerTestDoc)
 public:
  CServerTestDoc() { EnableAutomation(); }
  int dummyCalls = 0;
  void DummyMethod1() { dummyCalls++; }
  DECLARE_DISPATCH_MAP()
  CString name = "empty";
  std::vector<int> values;
  void Serialize(CArchive &ar) override {
    if (ar.IsStoring()) {
      ar << name << int(values.size());
      for (int v : values) ar << v;
    } else {
      int n = 0;
      ar >> name >> n;
      if (n < 0 || n > 1000) AfxThrowArchiveException(CArchiveException::badIndex);
      values.assign(size_t(n), 0);
      for (int &v : values) ar >> v;
    }
  }
  BOOL OnNewDocument() override {
    if (!COleServerDoc::OnNewDocument()) return FALSE;
    name = "new";
    values = {1, 2};
    return TRUE;
  }
  COleServerItem *OnGetEmbeddedItem() override;
};
IMPLEMENT_DYNCREATE(CServerTestDoc, COleServerDoc)
BEGIN_DISPATCH_MAP(CServerTestDoc, COleServerDoc)
  DISP_FUNCTION(CServerTestDoc, "DummyMethod1", DummyMethod1, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()

class CServerTestItem : public COleServerItem {
 public:
  explicit CServerTestItem(CServerTestDoc *doc) : COleServerItem(doc, TRUE) {
    GetDataSource()->DelayRenderData(CF_TEXT);
    m_sizeExtent = CSize(2540, 1270);
  }
  BOOL OnDraw(CDC *, CSize &) override { return TRUE; }
  BOOL OnRenderGlobalData(LPFORMATETC fe, HGLOBAL *out) override {
    renders++;
    seenTd.assign(reinterpret_cast<const char *>(fe->ptd), fe->ptd ? fe->ptd->tdSize : 0);
    if (fe->cfFormat != CF_TEXT) return FALSE;
    auto *doc = static_cast<CServerTestDoc *>(GetDocument());
    *out = olet::GlobalOf(std::string(LPCSTR(doc->name)) + '\0');
    return TRUE;
  }
  void Serialize(CArchive &ar) override {
    serializes++;
    GetDocument()->Serialize(ar);
  }
  int renders = 0, serializes = 0;
  std::string seenTd;
};

COleServerItem *CServerTestDoc::OnGetEmbeddedItem() { return new CServerTestItem(this); }

// What the archive writes for the test document, built by hand: a string is its length
// byte and bytes, numbers are 4 bytes little-endian.
std::string ContentsOf(const std::string &name, const std::vector<int> &values) {
  std::string s(1, char(name.size()));
  s += name;
  auto put = [&](int v) {
    for (int i = 0; i < 4; i++) s += char((unsigned(v) >> (8 * i)) & 0xFF);
  };
  put(int(values.size()));
  for (int v : values) put(v);
  return s;
}

std::string StreamOf(IStorage *stg, const char16_t *name) {
  IStream *s = nullptr;
  if (FAILED(stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s))) return "<none>";
  std::string bytes = olet::ReadAll(s);
  s->Release();
  return bytes;
}

// The formats a data object offers, in order, and those of an item's copy: the embedding's,
// then the item's own.
std::vector<std::pair<CLIPFORMAT, DWORD>> FormatsOf(LPDATAOBJECT data) {
  std::vector<std::pair<CLIPFORMAT, DWORD>> formats;
  IEnumFORMATETC *e = nullptr;
  if (data->EnumFormatEtc(DATADIR_GET, &e) != S_OK) return formats;
  FORMATETC fe;
  while (e->Next(1, &fe, nullptr) == S_OK) formats.push_back({fe.cfFormat, fe.tymed});
  e->Release();
  return formats;
}

std::vector<std::pair<CLIPFORMAT, DWORD>> CopyFormats() {
  return {{LvEmbedSourceFormat(), DWORD(TYMED_ISTORAGE)},
          {LvObjectDescriptorFormat(), DWORD(TYMED_HGLOBAL)},
          {CLIPFORMAT(CF_TEXT), DWORD(TYMED_HGLOBAL)}};
}

IStorage *NewStorage() {
  IStorage *stg = nullptr;
  EXPECT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg), S_OK);
  return stg;
}

template <class I>
I *Query(CCmdTarget *t, REFIID iid) {
  I *out = nullptr;
  EXPECT_EQ(t->ExternalQueryInterface(iid, (void **)&out), S_OK);
  return out;
}

TEST(AfxServerDoc, OneObjectBehindItsInterfaces) {
  olet::OleScope ole;
  auto *doc = new CServerTestDoc;
  // Every interface leads to every other and to one IUnknown; the dispatch map is the
  // document's.
  const IID *iids[] = {&IID_IDispatch, &IID_IOleObject, &IID_IPersistStorage, &IID_IDataObject, &IID_IOleInPlaceObject};
  IUnknown *identity = Query<IUnknown>(doc, IID_IUnknown);
  for (const IID *from : iids) {
    IUnknown *f = Query<IUnknown>(doc, *from);
    for (const IID *to : iids) {
      IUnknown *t = nullptr;
      EXPECT_EQ(f->QueryInterface(*to, (void **)&t), S_OK);
      if (t) t->Release();
    }
    IUnknown *u = nullptr;
    EXPECT_EQ(f->QueryInterface(IID_IUnknown, (void **)&u), S_OK);
    EXPECT_EQ(u, identity);
    u->Release();
    f->Release();
  }
  IDispatch *d = doc->GetIDispatch(FALSE);
  LPOLESTR name = const_cast<LPOLESTR>(u"dummymethod1");
  DISPID id = 0;
  ASSERT_EQ(d->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 1);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(doc->dummyCalls, 1);
  identity->Release();
  EXPECT_EQ(doc->m_dwRef, 1);
  delete doc;
}

TEST(AfxServerDoc, EmbeddingRoundTripsThroughItsStorage) {
  olet::OleScope ole;
  auto *doc = new CServerTestDoc;
  doc->name = "sky";
  doc->values = {7, -1, 0x12345678};
  auto *ps = Query<IPersistStorage>(doc, IID_IPersistStorage);
  IStorage *stg = NewStorage();
  ASSERT_EQ(ps->Save(stg, FALSE), S_OK);
  EXPECT_EQ(ps->SaveCompleted(nullptr), S_OK);
  const std::string expected = ContentsOf("sky", {7, -1, 0x12345678});
  EXPECT_EQ(StreamOf(stg, u"Contents"), expected);
  ps->Release();

  // Loaded into another document and saved again: the same bytes.
  auto *copy = new CServerTestDoc;
  auto *ps2 = Query<IPersistStorage>(copy, IID_IPersistStorage);
  ASSERT_EQ(ps2->Load(stg), S_OK);
  EXPECT_EQ(copy->name, CString("sky"));
  EXPECT_EQ(copy->values, (std::vector<int>{7, -1, 0x12345678}));
  EXPECT_TRUE(copy->IsEmbedded());
  EXPECT_EQ(ps2->IsDirty(), S_FALSE);
  IStorage *again = NewStorage();
  ASSERT_EQ(ps2->Save(again, FALSE), S_OK);
  EXPECT_EQ(StreamOf(again, u"Contents"), expected);
  again->Release();

  // A new embedding starts from a new document.
  IStorage *fresh = NewStorage();
  ASSERT_EQ(ps2->InitNew(fresh), S_OK);
  EXPECT_EQ(copy->name, CString("new"));
  EXPECT_EQ(copy->values, (std::vector<int>{1, 2}));
  fresh->Release();

  // Damaged contents: every truncation, a count out of range and a missing stream are
  // refused without taking the process down.
  struct Damage {
    std::string bytes;
    bool stream;
  };
  std::vector<Damage> damages;
  for (size_t n = 0; n < expected.size(); n++) damages.push_back({expected.substr(0, n), true});
  damages.push_back({ContentsOf("x", {}).substr(0, 2) + std::string("\xff\xff\xff\x7f", 4), true});
  damages.push_back({"", false});
  for (auto &d : damages) {
    IStorage *bad = NewStorage();
    if (d.stream) {
      IStream *s = nullptr;
      ASSERT_EQ(bad->CreateStream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
      s->Write(d.bytes.data(), ULONG(d.bytes.size()), nullptr);
      s->Release();
    }
    EXPECT_TRUE(FAILED(ps2->Load(bad))) << d.bytes.size();
    ps2->HandsOffStorage();
    bad->Release();
  }
  ps2->Release();
  stg->Release();
  delete copy;
  delete doc;
}

DVTARGETDEVICE *Device(std::vector<BYTE> &buf, DWORD size, WORD driver, WORD device, WORD port, WORD mode) {
  buf.assign(std::max<size_t>(size, 16) + 256, 0);
  auto *td = reinterpret_cast<DVTARGETDEVICE *>(buf.data());
  td->tdSize = size;
  td->tdDriverNameOffset = driver;
  td->tdDeviceNameOffset = device;
  td->tdPortNameOffset = port;
  td->tdExtDevmodeOffset = mode;
  // "ab" at 12, "c" at 18, then a device mode at 24 (72 bytes, no extra)
  const char16_t names[] = u"ab\0c";
  std::memcpy(buf.data() + 12, names, sizeof names);
  WORD dmSize = 72;
  std::memcpy(buf.data() + 24 + 68, &dmSize, 2);
  return td;
}

TEST(AfxServerItem, ClipboardCopyRendersWhenAsked) {
  olet::OleScope ole;
  auto *doc = new CServerTestDoc;
  doc->name = "lake";
  doc->values = {5};
  doc->SetTitle("Lake1");
  auto *item = static_cast<CServerTestItem *>(doc->GetEmbeddedItem());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(doc->GetEmbeddedItem(), item);
  item->CopyToClipboard();
  EXPECT_EQ(item->serializes, 0);
  EXPECT_EQ(item->renders, 0);

  LPDATAOBJECT data = nullptr;
  ASSERT_EQ(OleGetClipboard(&data), S_OK);
  EXPECT_EQ(OleQueryCreateFromData(data), S_OK);
  // The formats, in order: the embedding's, then the item's own.
  EXPECT_EQ(FormatsOf(data), CopyFormats());

  // "Embed Source": a storage whose "Contents" the item writes (the document's bytes).
  FORMATETC embed{LvEmbedSourceFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
  STGMEDIUM m{};
  ASSERT_EQ(data->GetData(&embed, &m), S_OK);
  ASSERT_EQ(m.tymed, DWORD(TYMED_ISTORAGE));
  EXPECT_EQ(StreamOf(m.pstg, u"Contents"), ContentsOf("lake", {5}));
  EXPECT_EQ(item->serializes, 1);
  ReleaseStgMedium(&m);

  // "Object Descriptor": the fixed part, the extent, and the two texts where it says.
  FORMATETC desc{LvObjectDescriptorFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  ASSERT_EQ(data->GetData(&desc, &m), S_OK);
  std::string od = olet::BytesOf(m.hGlobal);
  ReleaseStgMedium(&m);
  ASSERT_GE(od.size(), sizeof(OBJECTDESCRIPTOR));
  OBJECTDESCRIPTOR head;
  std::memcpy(&head, od.data(), sizeof head);
  EXPECT_EQ(head.cbSize, od.size());
  EXPECT_EQ(head.dwDrawAspect, DWORD(DVASPECT_CONTENT));
  EXPECT_EQ(head.sizel.cx, 2540);
  EXPECT_EQ(head.sizel.cy, 1270);
  ASSERT_LT(head.dwSrcOfCopy, od.size());
  std::u16string source(reinterpret_cast<const char16_t *>(od.data() + head.dwSrcOfCopy));
  EXPECT_EQ(source, u"Lake1");

  // The item's own format, with and without a target device. A record is passed on as
  // a copy of its declared size; one whose offsets leave it, or whose names do not end
  // inside it, is refused before the item sees it.
  struct Td {
    DWORD size;
    WORD driver, device, port, mode;
    bool ok;
  } tds[] = {
      {0, 0, 0, 0, 0, true},        // no record
      {96, 12, 18, 18, 24, true},   // names and a device mode inside
      {24, 12, 18, 0, 0, true},     // only names
      {8, 0, 0, 0, 0, false},       // shorter than its fixed part
      {24, 12, 30, 0, 0, false},    // device name past the end
      {16, 12, 0, 0, 0, false},     // driver name cut off before its end
      {24, 4, 0, 0, 0, false},      // a name inside the fixed part
      {90, 12, 0, 0, 24, false},    // device mode reaching past the end
  };
  for (auto &t : tds) {
    std::vector<BYTE> buf;
    DVTARGETDEVICE *td = t.size ? Device(buf, t.size, t.driver, t.device, t.port, t.mode) : nullptr;
    FORMATETC text{CF_TEXT, td, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    int before = item->renders;
    item->seenTd = "untouched";
    HRESULT hr = data->GetData(&text, &m);
    EXPECT_EQ(SUCCEEDED(hr), t.ok) << t.size << " " << t.driver;
    if (!t.ok) {
      EXPECT_EQ(item->renders, before);
      continue;
    }
    EXPECT_EQ(olet::BytesOf(m.hGlobal), std::string("lake", 5));
    ReleaseStgMedium(&m);
    EXPECT_EQ(item->seenTd, std::string(reinterpret_cast<const char *>(buf.data()), t.size));
  }

  // The item's own offer also reaches the user clipboard, rendered on demand.
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(CF_TEXT);
  EXPECT_EQ(h ? olet::BytesOf(h) : std::string(), std::string("lake", 5));
  CloseClipboard();

  // Into a source of another kind, everything is rendered at once.
  auto *plain = new COleDataSource;
  int serialized = item->serializes, rendered = item->renders;
  item->GetClipboardData(plain);
  EXPECT_EQ(item->serializes, serialized + 1);
  EXPECT_EQ(item->renders, rendered + 1);
  ASSERT_EQ(plain->GetDataObject(FALSE)->GetData(&embed, &m), S_OK);
  EXPECT_EQ(StreamOf(m.pstg, u"Contents"), ContentsOf("lake", {5}));
  ReleaseStgMedium(&m);
  FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  ASSERT_EQ(plain->GetDataObject(FALSE)->GetData(&text, &m), S_OK);
  EXPECT_EQ(olet::BytesOf(m.hGlobal), std::string("lake", 5));
  ReleaseStgMedium(&m);
  EXPECT_EQ(item->renders, rendered + 1);
  plain->ExternalRelease();

  // With the document gone the copy renders nothing, and goes with the clipboard.
  delete doc;
  EXPECT_TRUE(FAILED(data->GetData(&embed, &m)));
  data->Release();
  OleSetClipboard(nullptr);
}

TEST(AfxServerItem, ClipboardCopyOutlivesItsDocumentsClose) {
  olet::OleScope ole;
  auto *doc = new CServerTestDoc;
  doc->name = "pond";
  doc->values = {7, 8};
  doc->SetTitle("Pond2");
  auto *item = static_cast<CServerTestItem *>(doc->GetEmbeddedItem());
  ASSERT_NE(item, nullptr);
  item->CopyToClipboard();
  LPDATAOBJECT data = nullptr;
  ASSERT_EQ(OleGetClipboard(&data), S_OK);

  // Nothing was asked for before the document closed (and went: it deletes itself).
  doc->OnCloseDocument();

  // The same formats in the same order, each giving what the document held.
  EXPECT_EQ(FormatsOf(data), CopyFormats());
  EXPECT_EQ(OleQueryCreateFromData(data), S_OK);

  FORMATETC embed{LvEmbedSourceFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
  STGMEDIUM m{};
  ASSERT_EQ(data->GetData(&embed, &m), S_OK);
  ASSERT_EQ(m.tymed, DWORD(TYMED_ISTORAGE));
  EXPECT_EQ(StreamOf(m.pstg, u"Contents"), ContentsOf("pond", {7, 8}));
  ReleaseStgMedium(&m);
  // asked again, the same storage contents
  ASSERT_EQ(data->GetData(&embed, &m), S_OK);
  EXPECT_EQ(StreamOf(m.pstg, u"Contents"), ContentsOf("pond", {7, 8}));
  ReleaseStgMedium(&m);

  FORMATETC desc{LvObjectDescriptorFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  ASSERT_EQ(data->GetData(&desc, &m), S_OK);
  std::string od = olet::BytesOf(m.hGlobal);
  ReleaseStgMedium(&m);
  ASSERT_GE(od.size(), sizeof(OBJECTDESCRIPTOR));
  OBJECTDESCRIPTOR head;
  std::memcpy(&head, od.data(), sizeof head);
  ASSERT_LT(head.dwSrcOfCopy, od.size());
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(od.data() + head.dwSrcOfCopy)), u"Pond2");

  FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  ASSERT_EQ(data->GetData(&text, &m), S_OK);
  EXPECT_EQ(olet::BytesOf(m.hGlobal), std::string("pond", 5));
  ReleaseStgMedium(&m);

  // and the user clipboard, rendered only now
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(CF_TEXT);
  EXPECT_EQ(h ? olet::BytesOf(h) : std::string(), std::string("pond", 5));
  CloseClipboard();
  data->Release();
  OleSetClipboard(nullptr);
}

}  // namespace

// ---- in-place activation in a container made of frame classes

extern CWinApp theOleTestApp;

namespace {

int g_barsCalls = 0;
BOOL g_barsMade = TRUE;
CFrameWnd *g_barsFrame = nullptr;

class CTestIPFrame : public COleIPFrameWnd {
  DECLARE_DYNCREATE(CTestIPFrame)
 public:
  COleResizeBar m_wndResizeBar;
  int OnCreate(LPCREATESTRUCT cs) {
    if (COleIPFrameWnd::OnCreate(cs) == -1) return -1;
    if (!m_wndResizeBar.Create(this, WS_CHILD | WS_VISIBLE, AFX_IDW_RESIZE_BAR)) return -1;
    return 0;
  }
  using COleIPFrameWnd::OnCreateControlBars;
  BOOL OnCreateControlBars(CFrameWnd *frameWnd, CFrameWnd *) override {
    g_barsCalls++;
    g_barsFrame = frameWnd;
    return g_barsMade;
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestIPFrame, COleIPFrameWnd)
BEGIN_MESSAGE_MAP(CTestIPFrame, COleIPFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

class CTestIPView : public CView {
  DECLARE_DYNCREATE(CTestIPView)
 public:
  void OnDraw(CDC *dc) override {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, RGB(0, 0, 255));
  }
};
IMPLEMENT_DYNCREATE(CTestIPView, CView)

struct ContainerFrameUI final : IOleInPlaceFrame {
  HWND hwnd = nullptr;
  IOleInPlaceActiveObject *active = nullptr;
  HRESULT QueryInterface(REFIID riid, void **out) override {
    if (riid == IID_IUnknown || riid == IID_IOleWindow || riid == IID_IOleInPlaceUIWindow ||
        riid == IID_IOleInPlaceFrame) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }  // lives on the test's stack
  ULONG Release() override { return 1; }
  HRESULT GetWindow(HWND *out) override {
    *out = hwnd;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
  HRESULT GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  HRESULT SetActiveObject(IOleInPlaceActiveObject *object, LPCOLESTR) override {
    active = object;
    return S_OK;
  }
  HRESULT InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  HRESULT SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT RemoveMenus(HMENU) override { return S_OK; }
  HRESULT SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return S_OK; }
  HRESULT TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }
};

// The container's site: it places the object where the object asks to be, and sets its
// extent to the new size.
struct ContainerSite final : IOleClientSite, IOleInPlaceSite {
  HWND window = nullptr;
  ContainerFrameUI *ui = nullptr;
  IOleObject *object = nullptr;
  CRect pos{20, 20, 220, 120};
  std::vector<std::string> calls;
  HRESULT QueryInterface(REFIID riid, void **out) override {
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite *>(this);
      return S_OK;
    }
    if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) {
      *out = static_cast<IOleInPlaceSite *>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SaveObject() override {
    calls.push_back("save");
    return S_OK;
  }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker **out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetContainer(IOleContainer **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  HRESULT GetWindow(HWND *out) override {
    *out = window;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
  bool inPlace = true;
  HRESULT CanInPlaceActivate() override { return inPlace ? S_OK : S_FALSE; }
  HRESULT OnInPlaceActivate() override {
    calls.push_back("activate");
    return S_OK;
  }
  HRESULT OnUIActivate() override {
    calls.push_back("ui");
    return S_OK;
  }
  HRESULT GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **doc, LPRECT posRect, LPRECT clipRect,
                           LPOLEINPLACEFRAMEINFO info) override {
    *frame = ui;
    *doc = nullptr;
    *posRect = pos;
    ::GetClientRect(window, clipRect);
    info->fMDIApp = FALSE;
    info->hwndFrame = ui->hwnd;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  HRESULT Scroll(SIZE) override { return S_OK; }
  HRESULT OnUIDeactivate(BOOL) override {
    calls.push_back("ui off");
    return S_OK;
  }
  HRESULT OnInPlaceDeactivate() override {
    calls.push_back("deactivate");
    return S_OK;
  }
  HRESULT DiscardUndoState() override { return S_OK; }
  HRESULT DeactivateAndUndo() override { return S_OK; }
  bool grant = true;  // whether the container gives the object the position it asks for
  HRESULT OnPosRectChange(LPCRECT r) override {
    calls.push_back("position");
    if (!grant) return S_OK;
    pos = *r;
    IOleInPlaceObject *ip = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IOleInPlaceObject, (void **)&ip))) {
      RECT clip;
      ::GetClientRect(window, &clip);
      ip->SetObjectRects(&pos, &clip);
      ip->Release();
    }
    SIZEL extent = {LONG(HimetricOf(pos.Width())), LONG(HimetricOf(pos.Height()))};
    object->SetExtent(DVASPECT_CONTENT, &extent);
    return S_OK;
  }
  static int HimetricOf(int pixels) {
    HDC dc = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
    ::ReleaseDC(nullptr, dc);
    return ::MulDiv(pixels, 2540, dpi);
  }
};

const CLSID kDocClass = {0x3c7f2a10, 0x6b1d, 0x4e85, {0xa4, 0x0c, 0x19, 0x2e, 0x5b, 0x77, 0x81, 0x6d}};

CRect InSite(CWnd *wnd, HWND site) {
  CRect r;
  wnd->GetWindowRect(&r);
  ::ScreenToClient(site, reinterpret_cast<POINT *>(&r.left));
  ::ScreenToClient(site, reinterpret_cast<POINT *>(&r.right));
  return r;
}

TEST(AfxInPlace, ActivatedInAContainerResizedByItsBarAndDeactivated) {
  olet::OleScope ole;
  auto *container = new CFrameWnd;
  ASSERT_TRUE(container->Create(nullptr, "Container", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 420, 320)));
  theOleTestApp.m_pMainWnd = container;
  CWnd siteWnd;
  ASSERT_TRUE(siteWnd.CreateEx(0, AfxRegisterWndClass(0, nullptr, HBRUSH(::GetStockObject(WHITE_BRUSH))), nullptr,
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(10, 10, 400, 290), container, 1));

  CMultiDocTemplate tmpl(0x7A31, RUNTIME_CLASS(CServerTestDoc), RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CTestIPView));
  tmpl.SetServerInfo(0, 0, RUNTIME_CLASS(CTestIPFrame));
  COleTemplateServer server;
  server.ConnectTemplate(kDocClass, &tmpl, FALSE);
  ASSERT_TRUE(server.Register());

  // The container makes the object through the template's class object.
  IOleObject *object = nullptr;
  ASSERT_EQ(CoCreateInstance(kDocClass, nullptr, CLSCTX_ALL, IID_IOleObject, (void **)&object), S_OK);
  POSITION dp = tmpl.GetFirstDocPosition();
  ASSERT_NE(dp, nullptr);
  auto *doc = dynamic_cast<CServerTestDoc *>(tmpl.GetNextDoc(dp));
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IsEmbedded());
  IPersistStorage *ps = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IPersistStorage, (void **)&ps), S_OK);
  IStorage *stg = NewStorage();
  ASSERT_EQ(ps->InitNew(stg), S_OK);

  ContainerFrameUI ui;
  ui.hwnd = container->m_hWnd;
  ContainerSite site;
  site.window = siteWnd.m_hWnd;
  site.ui = &ui;
  site.object = object;
  ASSERT_EQ(object->SetClientSite(&site), S_OK);
  g_barsCalls = 0;
  ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, siteWnd.m_hWnd, &site.pos), S_OK);

  // The in-place frame is a child of the container's window, its view where the site
  // says, the resize bar's border around it; the bars went to the container's frame.
  COleIPFrameWnd *frame = doc->GetInPlaceFrame();
  ASSERT_NE(frame, nullptr);
  HWND frameHwnd = frame->m_hWnd;
  EXPECT_EQ(::GetParent(frameHwnd), siteWnd.m_hWnd);
  EXPECT_EQ(InSite(frame, siteWnd.m_hWnd), CRect(14, 14, 226, 126));
  COleResizeBar *bar = frame->GetResizeBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetDlgCtrlID(), 59395);
  EXPECT_TRUE(bar->IsWindowVisible());
  CView *view = frame->GetActiveView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetDocument(), doc);
  EXPECT_EQ(InSite(view, siteWnd.m_hWnd), site.pos);
  EXPECT_EQ(g_barsCalls, 1);
  EXPECT_EQ(g_barsFrame, container);
  EXPECT_EQ(site.calls, (std::vector<std::string>{"activate", "ui"}));
  EXPECT_NE(ui.active, nullptr);

  // UI deactivation keeps the frame; the verb brings the user interface back.
  {
    IOleInPlaceObject *ip = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IOleInPlaceObject, (void **)&ip), S_OK);
    EXPECT_EQ(ip->UIDeactivate(), S_OK);
    ip->Release();
    EXPECT_EQ(site.calls.back(), "ui off");
    EXPECT_EQ(ui.active, nullptr);
    EXPECT_TRUE(::IsWindow(frameHwnd));
    EXPECT_EQ(object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &site, 0, siteWnd.m_hWnd, &site.pos), S_OK);
    EXPECT_EQ(site.calls.back(), "ui");
    EXPECT_NE(ui.active, nullptr);
    EXPECT_EQ(doc->GetInPlaceFrame(), frame);
  }

  // On screen: the handles are black, the view shows its blue.
  ::RedrawWindow(siteWnd.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  {
    // Read through the container frame, which does not clip its children away.
    struct Px {
      int x, y;  // in the site window
      COLORREF c;
    } pixels[] = {
        {226 - 3, 126 - 3, RGB(0, 0, 0)},    // bottom-right handle
        {14 + 2, 70, RGB(0, 0, 0)},          // left middle handle
        {120, 70, RGB(0, 0, 255)},           // the view
        {300, 200, RGB(255, 255, 255)},      // the container's own
    };
    HDC dc = ::GetDC(container->m_hWnd);
    for (auto &px : pixels) {
      POINT p{px.x, px.y};
      ::MapWindowPoints(siteWnd.m_hWnd, container->m_hWnd, &p, 1);
      EXPECT_EQ(::GetPixel(dc, p.x, p.y), px.c) << px.x << "," << px.y;
    }
    // The border between the handles is hatched: black and white along it.
    std::set<COLORREF> band;
    for (int x = 30; x < 60; x++) {
      POINT p{x, 16};
      ::MapWindowPoints(siteWnd.m_hWnd, container->m_hWnd, &p, 1);
      band.insert(::GetPixel(dc, p.x, p.y));
    }
    EXPECT_EQ(band, (std::set<COLORREF>{RGB(0, 0, 0), RGB(255, 255, 255)}));
    ::ReleaseDC(container->m_hWnd, dc);
  }

  // Dragging handles: the document asks the site, the site places it and sets its
  // extent. The object never gets smaller than one pixel.
  struct Drag {
    int handleX, handleY;  // in the site window
    int dx, dy;
    CRect pos;
    LPCSTR cursor;  // over the handle
  } drags[] = {
      {226 - 3, 126 - 3, 40, 30, CRect(20, 20, 260, 150), IDC_SIZENWSE},   // bottom-right
      {14 + 3, 14 + 3, -10, -5, CRect(10, 15, 260, 150), IDC_SIZENWSE},    // top-left
      {135, 153, 0, 20, CRect(10, 15, 260, 170), IDC_SIZENS},              // bottom middle
      {266 - 3, 176 - 3, -500, -500, CRect(10, 15, 11, 16), IDC_SIZENWSE}, // bottom-right, too far
  };
  for (auto &d : drags) {
    POINT p{d.handleX, d.handleY};
    ::ClientToScreen(siteWnd.m_hWnd, &p);
    LvDriverMouseMove(p.x, p.y);
    LvDriverPump(nullptr);
    EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, d.cursor));
    LvDriverDrag(p.x, p.y, p.x + d.dx, p.y + d.dy, 4);
    LvDriverPump(nullptr);
    EXPECT_EQ(site.pos, d.pos) << d.handleX << "," << d.handleY;
    EXPECT_EQ(doc->m_rectPos, d.pos);
    CRect framePos = d.pos;
    framePos.InflateRect(6, 6);
    EXPECT_EQ(InSite(frame, siteWnd.m_hWnd), framePos);
    EXPECT_EQ(InSite(view, siteWnd.m_hWnd), d.pos);
    SIZEL extent{};
    EXPECT_EQ(object->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    EXPECT_EQ(extent.cx, ContainerSite::HimetricOf(d.pos.Width()));
    EXPECT_EQ(extent.cy, ContainerSite::HimetricOf(d.pos.Height()));
  }
  // While the button is held the frame follows the pointer; a container that keeps the
  // object where it was has it back there on release.
  site.grant = false;
  {
    POINT p{17 - 3, 22 - 3};  // the bottom-right handle of (4,9,17,22)
    ::ClientToScreen(siteWnd.m_hWnd, &p);
    LvDriverMouseMove(p.x, p.y);
    LvDriverMouseButton(0, TRUE, p.x, p.y);
    LvDriverMouseMove(p.x + 25, p.y + 15);
    LvDriverMouseMove(p.x + 50, p.y + 30);
    LvDriverPump(nullptr);
    EXPECT_EQ(InSite(frame, siteWnd.m_hWnd), CRect(4, 9, 67, 52));
    EXPECT_EQ(site.pos, CRect(10, 15, 11, 16));
    LvDriverMouseButton(0, FALSE, p.x + 50, p.y + 30);
    LvDriverPump(nullptr);
    EXPECT_EQ(site.calls.back(), "position");
    EXPECT_EQ(InSite(frame, siteWnd.m_hWnd), CRect(4, 9, 17, 22));
    EXPECT_EQ(doc->m_rectPos, CRect(10, 15, 11, 16));
  }
  site.grant = true;
  EXPECT_EQ(std::count(site.calls.begin(), site.calls.end(), "position"), 5);

  // Positions a container may not give are refused, the object left where it is.
  IOleInPlaceObject *ip = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IOleInPlaceObject, (void **)&ip), S_OK);
  RECT bad[] = {{50, 50, 40, 60}, {0, 0, 0x7FFFFFFF, 10}, {-0x7FFFFFFF - 1, 0, 10, 10}};
  for (RECT &r : bad) EXPECT_EQ(ip->SetObjectRects(&r, nullptr), OLE_E_INVALIDRECT);
  EXPECT_EQ(doc->m_rectPos, CRect(10, 15, 11, 16));

  // Partly outside the clip rectangle: the frame shows only the part inside, the view
  // and the border keep their places.
  RECT partly{300, 200, 420, 320}, clip{0, 0, 390, 280};
  EXPECT_EQ(ip->SetObjectRects(&partly, &clip), S_OK);
  EXPECT_EQ(InSite(frame, siteWnd.m_hWnd), CRect(294, 194, 390, 280));
  EXPECT_EQ(InSite(view, siteWnd.m_hWnd), CRect(partly));
  EXPECT_EQ(InSite(bar, siteWnd.m_hWnd), CRect(294, 194, 426, 326));

  // Deactivation takes the frame away and leaves the document embedded.
  EXPECT_EQ(ip->InPlaceDeactivate(), S_OK);
  ip->Release();
  EXPECT_FALSE(::IsWindow(frameHwnd));
  EXPECT_FALSE(doc->IsInPlaceActive());
  EXPECT_EQ(ui.active, nullptr);
  EXPECT_EQ(site.calls.back(), "deactivate");
  EXPECT_EQ(site.calls[site.calls.size() - 2], "ui off");
  dp = tmpl.GetFirstDocPosition();
  EXPECT_EQ(dp ? tmpl.GetNextDoc(dp) : nullptr, doc);

  // Changes reach the advise sinks until they unadvise; saving goes through the site.
  struct Sink final : IAdviseSink {
    int data = 0, view = 0, saved = 0, closed = 0;
    HRESULT QueryInterface(REFIID, void **out) override {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    void OnDataChange(FORMATETC *, STGMEDIUM *) override { data++; }
    void OnViewChange(DWORD, LONG) override { view++; }
    void OnRename(IMoniker *) override {}
    void OnSave() override { saved++; }
    void OnClose() override { closed++; }
  } sink;
  DWORD connection = 0;
  ASSERT_EQ(object->Advise(&sink, &connection), S_OK);
  doc->NotifyChanged();
  doc->UpdateAllItems(nullptr);  // the embedded item tells of a new view
  doc->SaveEmbedding();
  EXPECT_EQ(site.calls.back(), "save");
  EXPECT_EQ(object->Unadvise(connection), S_OK);
  EXPECT_EQ(object->Unadvise(connection), OLE_E_NOCONNECTION);
  doc->NotifyChanged();
  EXPECT_EQ(sink.data, 1);
  EXPECT_EQ(sink.view, 2);
  EXPECT_EQ(sink.saved, 1);

  // A site that refuses in-place activation: the in-place verb fails, showing opens the
  // document's own frame, hiding hides it.
  site.inPlace = false;
  EXPECT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, siteWnd.m_hWnd, &site.pos), E_FAIL);
  EXPECT_FALSE(doc->IsInPlaceActive());
  dp = doc->GetFirstViewPosition();
  ASSERT_NE(dp, nullptr);
  CFrameWnd *own = doc->GetNextView(dp)->GetParentFrame();
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(own->IsWindowVisible());
  EXPECT_EQ(object->DoVerb(OLEIVERB_SHOW, nullptr, &site, 0, siteWnd.m_hWnd, &site.pos), S_OK);
  EXPECT_TRUE(own->IsWindowVisible());
  EXPECT_EQ(object->DoVerb(OLEIVERB_HIDE, nullptr, &site, 0, siteWnd.m_hWnd, &site.pos), S_OK);
  EXPECT_FALSE(own->IsWindowVisible());

  // Bars that cannot be made abandon the activation: the frame goes, the site is told.
  site.inPlace = true;
  g_barsMade = FALSE;
  site.calls.clear();
  EXPECT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, siteWnd.m_hWnd, &site.pos), E_FAIL);
  g_barsMade = TRUE;
  EXPECT_FALSE(doc->IsInPlaceActive());
  EXPECT_EQ(site.calls, (std::vector<std::string>{"activate", "deactivate"}));
  HWND child = ::GetWindow(siteWnd.m_hWnd, GW_CHILD);
  EXPECT_EQ(child, nullptr);

  // The container lets it go: the document closes with its last reference.
  EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
  EXPECT_EQ(object->SetClientSite(nullptr), S_OK);
  ps->Release();
  object->Release();
  EXPECT_EQ(tmpl.GetFirstDocPosition(), nullptr);
  stg->Release();

  server.Revoke();
  theOleTestApp.m_pMainWnd = nullptr;
  siteWnd.DestroyWindow();
  container->DestroyWindow();
  MSG m;
  while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&m);
}

}  // namespace

// ---- the container side: an object of a template of this process embedded in a document,
// activated in place in its view, told of changes, saved with the document and made again
// from the archive by the item's run-time class

namespace {

class CCtrTestDoc : public COleDocument {
  DECLARE_DYNCREATE(CCtrTestDoc)
};
IMPLEMENT_DYNCREATE(CCtrTestDoc, COleDocument)

std::vector<std::string> g_ctrCalls;

}  // namespace

// (outside the unnamed namespace: its archive reader is a free function the archive never
// calls by name)
class CCtrTestItem : public COleClientItem {
  DECLARE_SERIAL(CCtrTestItem)
 public:
  explicit CCtrTestItem(COleDocument *doc = nullptr) : COleClientItem(doc) {}
  void OnGetItemPosition(CRect &pos) override { pos.SetRect(20, 20, 220, 120); }
  void OnChange(OLE_NOTIFICATION what, DWORD param) override {
    g_ctrCalls.push_back("change " + std::to_string(int(what)));
    COleClientItem::OnChange(what, param);
  }
};
IMPLEMENT_SERIAL(CCtrTestItem, COleClientItem, 1)

namespace {

std::string CtrArchiveOf(COleDocument *doc) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    doc->SerializeItems(ar);
    ar.Close();
  }
  return std::string(reinterpret_cast<const char *>(file.GetData()), size_t(file.GetLength()));
}

// Loads the bytes into doc; false when the archive refused them.
bool CtrLoad(COleDocument *doc, const std::string &bytes) {
  CMemFile file(reinterpret_cast<BYTE *>(const_cast<char *>(bytes.data())), UINT(bytes.size()));
  try {
    CArchive ar(&file, CArchive::load);
    doc->SerializeItems(ar);
    ar.Close();
    return true;
  } catch (CException *e) {
    e->Delete();
    return false;
  }
}

int CtrDocCount(CDocTemplate &tmpl) {
  int n = 0;
  for (POSITION p = tmpl.GetFirstDocPosition(); p; tmpl.GetNextDoc(p)) n++;
  return n;
}

TEST(AfxContainer, ItemEmbedsActivatesAndSavesAnObject) {
  olet::OleScope ole;
  auto *container = new CFrameWnd;
  ASSERT_TRUE(container->Create(nullptr, "Container", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 420, 320)));
  theOleTestApp.m_pMainWnd = container;
  auto *view = new CTestIPView;
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(10, 10, 400, 290), container,
                           AFX_IDW_PANE_FIRST));

  CMultiDocTemplate tmpl(0x7A32, RUNTIME_CLASS(CServerTestDoc), RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CTestIPView));
  tmpl.SetServerInfo(0, 0, RUNTIME_CLASS(CTestIPFrame));
  COleTemplateServer server;
  server.ConnectTemplate(kDocClass, &tmpl, FALSE);
  ASSERT_TRUE(server.Register());

  auto *doc = new CCtrTestDoc;
  doc->SetTitle("Holder");
  auto *item = new CCtrTestItem(doc);
  EXPECT_EQ(item->GetItemState(), UINT(COleClientItem::emptyState));
  const CLSID unknown = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  EXPECT_FALSE(item->CreateNewItem(unknown));  // no class object here
  ASSERT_TRUE(item->CreateNewItem(kDocClass));
  EXPECT_EQ(item->GetItemState(), UINT(COleClientItem::loadedState));
  ASSERT_EQ(CtrDocCount(tmpl), 1);
  POSITION dp = tmpl.GetFirstDocPosition();
  auto *object = dynamic_cast<CServerTestDoc *>(tmpl.GetNextDoc(dp));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->name, CString("new"));
  EXPECT_EQ(object->m_strHostObj, CString("Holder"));

  // Shown in place in the view: the object's frame where the item says, inside the view.
  g_ctrCalls.clear();
  g_barsCalls = 0;
  ASSERT_TRUE(item->DoVerb(OLEIVERB_SHOW, view));
  EXPECT_EQ(item->GetItemState(), UINT(COleClientItem::activeUIState));
  EXPECT_EQ(doc->GetInPlaceActiveItem(view), item);
  EXPECT_EQ(doc->GetInPlaceActiveItem(container), nullptr);
  COleIPFrameWnd *frame = object->GetInPlaceFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(::GetParent(frame->m_hWnd), view->m_hWnd);
  EXPECT_EQ(InSite(frame, view->m_hWnd), CRect(14, 14, 226, 126));
  EXPECT_EQ(g_barsFrame, container);  // the bars went to the view's frame

  // The object asks for another place: the item grants it.
  CRect moved(30, 40, 130, 90);
  object->RequestPositionChange(&moved);
  EXPECT_EQ(object->m_rectPos, moved);
  EXPECT_EQ(InSite(object->GetInPlaceFrame()->GetActiveView(), view->m_hWnd), moved);

  // A change of the object reaches the item and marks the holder changed.
  EXPECT_FALSE(doc->IsModified());
  object->NotifyChanged();
  EXPECT_EQ(g_ctrCalls, (std::vector<std::string>{"change 0"}));
  EXPECT_TRUE(doc->IsModified());
  doc->SetModifiedFlag(FALSE);

  // User interface off, then in-place activation off: the frame goes, the item is loaded.
  item->DeactivateUI();
  EXPECT_EQ(item->GetItemState(), UINT(COleClientItem::activeState));
  HWND frameHwnd = frame->m_hWnd;
  item->Deactivate();
  EXPECT_EQ(item->GetItemState(), UINT(COleClientItem::loadedState));
  EXPECT_FALSE(::IsWindow(frameHwnd));
  EXPECT_EQ(doc->GetInPlaceActiveItem(nullptr), nullptr);

  // Saved with the holder and made again from the archive by the item's class: the object
  // comes back with what it held.
  object->name = "sky";
  object->values = {7, -1};
  object->SetModifiedFlag();
  const std::string saved = CtrArchiveOf(doc);
  EXPECT_FALSE(doc->IsModified());  // saving the object into its storage is no change
  auto *again = new CCtrTestDoc;
  ASSERT_TRUE(CtrLoad(again, saved));
  ASSERT_EQ(again->ClientItems().size(), 1u);
  COleClientItem *loaded = again->ClientItems()[0];
  EXPECT_EQ(loaded->GetRuntimeClass(), RUNTIME_CLASS(CCtrTestItem));
  EXPECT_EQ(loaded->GetDocument(), again);
  EXPECT_EQ(loaded->GetItemState(), UINT(COleClientItem::loadedState));
  ASSERT_EQ(CtrDocCount(tmpl), 2);
  dp = tmpl.GetFirstDocPosition();
  tmpl.GetNextDoc(dp);
  auto *copy = dynamic_cast<CServerTestDoc *>(tmpl.GetNextDoc(dp));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name, CString("sky"));
  EXPECT_EQ(copy->values, (std::vector<int>{7, -1}));
  EXPECT_EQ(CtrArchiveOf(again), saved);

  // Every truncation is refused, and leaves no item behind.
  for (size_t n = 0; n < saved.size(); n++) {
    CCtrTestDoc broken;
    EXPECT_FALSE(CtrLoad(&broken, saved.substr(0, n))) << n;
    EXPECT_TRUE(broken.ClientItems().empty()) << n;
  }

  // Without the class here the item keeps the object's storage and writes it back as it came.
  server.Revoke();
  {
    CCtrTestDoc orphan;
    ASSERT_TRUE(CtrLoad(&orphan, saved));
    ASSERT_EQ(orphan.ClientItems().size(), 1u);
    EXPECT_EQ(orphan.ClientItems()[0]->m_lpObject, nullptr);
    EXPECT_EQ(CtrArchiveOf(&orphan), saved);
  }

  // Deleting an item lets its object go; the holder's end takes the rest.
  item->Delete();
  EXPECT_TRUE(doc->ClientItems().empty());
  EXPECT_EQ(CtrDocCount(tmpl), 1);
  delete again;
  EXPECT_EQ(CtrDocCount(tmpl), 0);
  delete doc;

  theOleTestApp.m_pMainWnd = nullptr;
  container->DestroyWindow();
  MSG m;
  while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&m);
}

}  // namespace
