// The image document's container item, over objects of a class registered in this process for
// the test (they log what the item asks of them): its fixed place, one object active in place
// a view (the other closed and saved), the inside-out object hidden with its user interface,
// no activation while the document is edited in place elsewhere, a repaint of the views when
// the object changes, and the item made again by its run-time class from an archive.
#include <lvex40doc.h>

#include "cntritem.h"
#include "shelltest.h"

namespace {

// An object that activates in place through its site as the framework's server does.
struct CiObject final : IOleObject, IOleInPlaceObject, IPersistStorage {
  std::vector<std::string> log;
  DWORD misc = 0;
  bool dirty = false, active = false, ui = false;
  IOleClientSite *site = nullptr;
  IOleInPlaceSite *ipSite = nullptr;
  IAdviseSink *sink = nullptr;
  RECT verbPos{}, contextPos{}, objectRects{};

  HRESULT QueryInterface(REFIID riid, void **out) override {
    if (riid == IID_IUnknown || riid == IID_IOleObject)
      *out = static_cast<IOleObject *>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject)
      *out = static_cast<IOleInPlaceObject *>(this);
    else if (riid == IID_IPersist || riid == IID_IPersistStorage)
      *out = static_cast<IPersistStorage *>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG AddRef() override { return 2; }  // lives in the test
  ULONG Release() override { return 1; }

  // (each state is left before the site hears of it, as the framework's server does)
  void GoInactive() {
    IOleInPlaceSite *ip = ipSite;
    bool wasUi = ui, wasActive = active;
    ui = active = false;
    ipSite = nullptr;
    if (wasUi && ip) ip->OnUIDeactivate(FALSE);
    if (wasActive && ip) ip->OnInPlaceDeactivate();
    if (ip) ip->Release();
  }
  // IOleObject
  HRESULT SetClientSite(IOleClientSite *s) override {
    site = s;
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite **out) override {
    *out = site;
    return S_OK;
  }
  HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT Close(DWORD option) override {
    log.push_back("close " + std::to_string(option));
    if (option == OLECLOSE_SAVEIFDIRTY && dirty && site) site->SaveObject();
    GoInactive();
    return S_OK;
  }
  HRESULT SetMoniker(DWORD, IMoniker *) override { return E_NOTIMPL; }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker **) override { return E_NOTIMPL; }
  HRESULT InitFromData(IDataObject *, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT GetClipboardData(DWORD, IDataObject **) override { return E_NOTIMPL; }
  HRESULT DoVerb(LONG verb, LPMSG, IOleClientSite *s, LONG, HWND, LPCRECT pos) override {
    log.push_back("verb " + std::to_string(verb));
    if (pos) verbPos = *pos;
    if (verb == OLEIVERB_HIDE) {
      GoInactive();
      return S_OK;
    }
    if (active) {
      if (!ui && ipSite) ipSite->OnUIActivate();
      ui = true;
      return S_OK;
    }
    IOleInPlaceSite *ip = nullptr;
    if (!s || FAILED(s->QueryInterface(IID_IOleInPlaceSite, (void **)&ip)) || !ip) return E_FAIL;
    if (ip->CanInPlaceActivate() != S_OK) {
      log.push_back("refused");
      ip->Release();
      return E_FAIL;
    }
    ipSite = ip;
    ip->OnInPlaceActivate();
    active = true;
    IOleInPlaceFrame *frame = nullptr;
    IOleInPlaceUIWindow *doc = nullptr;
    RECT clip{};
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof info;
    if (SUCCEEDED(ip->GetWindowContext(&frame, &doc, &contextPos, &clip, &info)) && frame) frame->Release();
    ip->OnUIActivate();
    ui = true;
    return S_OK;
  }
  HRESULT EnumVerbs(IEnumOLEVERB **) override { return E_NOTIMPL; }
  HRESULT Update() override { return S_OK; }
  HRESULT IsUpToDate() override { return S_OK; }
  HRESULT GetUserClassID(CLSID *) override { return E_NOTIMPL; }
  HRESULT GetUserType(DWORD, LPOLESTR *) override { return E_NOTIMPL; }
  HRESULT SetExtent(DWORD, SIZEL *) override { return S_OK; }
  HRESULT GetExtent(DWORD, SIZEL *) override { return E_NOTIMPL; }
  HRESULT Advise(IAdviseSink *s, DWORD *connection) override {
    sink = s;
    *connection = 1;
    return S_OK;
  }
  HRESULT Unadvise(DWORD) override {
    sink = nullptr;
    return S_OK;
  }
  HRESULT EnumAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }
  HRESULT GetMiscStatus(DWORD, DWORD *status) override {
    *status = misc;
    return S_OK;
  }
  HRESULT SetColorScheme(LOGPALETTE *) override { return S_OK; }
  // IOleInPlaceObject
  HRESULT GetWindow(HWND *out) override {
    *out = nullptr;
    return E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
  HRESULT InPlaceDeactivate() override {
    GoInactive();
    return S_OK;
  }
  HRESULT UIDeactivate() override {
    bool wasUi = ui;
    ui = false;
    if (wasUi && ipSite) ipSite->OnUIDeactivate(FALSE);
    return S_OK;
  }
  HRESULT SetObjectRects(LPCRECT pos, LPCRECT) override {
    objectRects = *pos;
    return S_OK;
  }
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
  // IPersistStorage
  HRESULT GetClassID(CLSID *) override { return E_NOTIMPL; }
  HRESULT IsDirty() override { return dirty ? S_OK : S_FALSE; }
  HRESULT InitNew(IStorage *) override { return S_OK; }
  HRESULT Load(IStorage *) override { return S_OK; }
  HRESULT Save(IStorage *stg, BOOL) override {
    log.push_back("save");
    IStream *s = nullptr;
    if (FAILED(stg->CreateStream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s))) return E_FAIL;
    s->Write("fake", 4, nullptr);
    s->Release();
    dirty = false;
    return S_OK;
  }
  HRESULT SaveCompleted(IStorage *) override { return S_OK; }
  HRESULT HandsOffStorage() override { return S_OK; }
};

// Hands out the test's objects in turn.
struct CiFactory final : IClassFactory {
  std::vector<CiObject *> objects;
  size_t next = 0;
  HRESULT QueryInterface(REFIID riid, void **out) override {
    *out = riid == IID_IUnknown || riid == IID_IClassFactory ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown *, REFIID riid, void **out) override {
    if (next >= objects.size()) return E_OUTOFMEMORY;
    return objects[next++]->QueryInterface(riid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

const CLSID kCiClass = {0x5d0c4e21, 0x9a77, 0x4b1e, {0x8f, 0x10, 0x42, 0x6c, 0x0d, 0x35, 0x9e, 0x12}};

bool CiUpdatePending(HWND w) {
  RECT r{};
  return GetUpdateRect(w, &r, FALSE) && !IsRectEmpty(&r);
}

}  // namespace

// (in the server item's group: one start of the shell serves both items)
TEST(ServerItem, ContainerItemHoldsObjectsInAnImageDocument) {
  WA *wa = NewWA(16, 300, 260, nullptr);
  void *d = App().CreateNewImage("holder", 0, wa, 0, 1);
  wa->Release();
  ShellTest::Pump();
  ASSERT_TRUE(d);
  auto *doc = static_cast<CLvex40Doc *>(d);
  POSITION vp = doc->GetFirstViewPosition();
  CView *view = vp ? doc->GetNextView(vp) : nullptr;
  ASSERT_NE(view, nullptr);

  CiObject first, second, third;
  CiFactory factory;
  factory.objects = {&first, &second, &third};
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kCiClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);

  auto *one = new CLvex40CntrItem(doc);
  auto *two = new CLvex40CntrItem(doc);
  ASSERT_TRUE(one->CreateNewItem(kCiClass));
  ASSERT_TRUE(two->CreateNewItem(kCiClass));

  // Always at 10, 10, 210, 210, whatever was set last.
  CRect moved(50, 60, 70, 80);
  ASSERT_TRUE(one->DoVerb(OLEIVERB_SHOW, view));
  EXPECT_EQ(one->GetItemState(), UINT(COleClientItem::activeUIState));
  EXPECT_TRUE(one->OnChangeItemPosition(moved));
  EXPECT_EQ(CRect(first.objectRects), moved);
  CRect pos(1, 2, 3, 4);
  one->OnGetItemPosition(pos);
  EXPECT_EQ(pos, CRect(10, 10, 210, 210));
  EXPECT_EQ(CRect(first.verbPos), CRect(10, 10, 210, 210));
  EXPECT_EQ(CRect(first.contextPos), CRect(10, 10, 210, 210));

  // A change of the object repaints every view of the document and marks it changed.
  view->UpdateWindow();
  ASSERT_FALSE(CiUpdatePending(view->m_hWnd));
  doc->SetModifiedFlag(FALSE);
  ASSERT_NE(first.sink, nullptr);
  first.sink->OnViewChange(DVASPECT_CONTENT, -1);
  EXPECT_TRUE(CiUpdatePending(view->m_hWnd));
  EXPECT_TRUE(doc->IsModified());
  ShellTest::Pump();

  // Another object activated in the same view closes the first, saved since it changed.
  first.dirty = true;
  first.log.clear();
  ASSERT_TRUE(two->DoVerb(OLEIVERB_SHOW, view));
  EXPECT_EQ(first.log, (std::vector<std::string>{"close 0", "save"}));
  EXPECT_EQ(one->GetItemState(), UINT(COleClientItem::loadedState));
  EXPECT_EQ(two->GetItemState(), UINT(COleClientItem::activeUIState));
  EXPECT_EQ(doc->GetInPlaceActiveItem(view), two);

  // Its user interface going: an inside-out object is told to hide, another one is not.
  struct Case {
    DWORD misc;
    std::vector<std::string> log;
    UINT state;
  } cases[] = {
      {0, {}, COleClientItem::activeState},
      {OLEMISC_INSIDEOUT, {"verb " + std::to_string(OLEIVERB_HIDE)}, COleClientItem::loadedState},
  };
  for (const Case &c : cases) {
    second.misc = c.misc;
    ASSERT_TRUE(two->DoVerb(OLEIVERB_UIACTIVATE, view));
    second.log.clear();
    two->DeactivateUI();
    EXPECT_EQ(second.log, c.log) << c.misc;
    EXPECT_EQ(two->GetItemState(), c.state) << c.misc;
  }

  // While the document is itself edited in place elsewhere, nothing activates in it.
  COleIPFrameWnd elsewhere;
  doc->m_pInPlaceFrame = &elsewhere;
  first.log.clear();
  EXPECT_FALSE(one->DoVerb(OLEIVERB_SHOW, view));
  EXPECT_EQ(first.log.back(), "refused");
  doc->m_pInPlaceFrame = nullptr;
  EXPECT_TRUE(one->DoVerb(OLEIVERB_SHOW, view));

  // Kept in an archive, the items come back as items of this class.
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    doc->SerializeItems(ar);
    ar.Close();
  }
  one->Delete();
  two->Delete();
  EXPECT_TRUE(doc->ClientItems().empty());
  file.SeekToBegin();
  {
    CArchive ar(&file, CArchive::load);
    doc->SerializeItems(ar);
    ar.Close();
  }
  ASSERT_EQ(doc->ClientItems().size(), 2u);
  for (COleClientItem *item : doc->ClientItems()) EXPECT_TRUE(item->IsKindOf(RUNTIME_CLASS(CLvex40CntrItem)));
  EXPECT_NE(doc->ClientItems()[0]->m_lpObject, nullptr);  // the third object; none left for the other
  CoRevokeClassObject(cookie);
  App().CloseDocument(d);
  ShellTest::Pump();
}
