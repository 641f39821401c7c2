// The COM side of command targets: the IDispatch over the dispatch map, interface maps,
// object factories and the application's OLE lock.
#include <win/afxdisp.h>

namespace {

// The IDispatch a command target gets from EnableAutomation: counted with the target.
struct XDispatch final : IDispatch {
  CCmdTarget *owner;
  explicit XDispatch(CCmdTarget *o) : owner(o) {}
  HRESULT QueryInterface(REFIID riid, void **out) override { return owner->ExternalQueryInterface(riid, out); }
  ULONG AddRef() override { return owner->ExternalAddRef(); }
  ULONG Release() override { return owner->ExternalRelease(); }
  HRESULT GetTypeInfoCount(UINT *count) override {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
    return lvdisp::GetIDs(owner->GetDispatchMap(), riid, names, count, ids);
  }
  // Runs the member through the dispatch map. A CException must not cross the COM boundary, so it
  // is deleted here and becomes DISP_E_EXCEPTION, with a zeroed EXCEPINFO if the caller passed
  // one.
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                 UINT *argErr) override {
    // Keeps the target alive through a member that releases it.
    owner->ExternalAddRef();
    HRESULT hr;
    try {
      hr = lvdisp::InvokeMap(owner, owner->GetDispatchMap(), id, riid, flags, params, result, argErr);
    } catch (CException *e) {
      e->Delete();
      if (excep) *excep = EXCEPINFO{};
      hr = DISP_E_EXCEPTION;
    }
    // This may drop the last reference, and this object belongs to the target; hr is a local, so
    // neither is touched afterwards.
    owner->ExternalRelease();
    return hr;
  }
};

struct OleState final : CCmdTarget::LvOleState {
  XDispatch dispatch;
  explicit OleState(CCmdTarget *t) : dispatch(t) {}
};

long g_lockCount = 0;
// Starts as TRUE, so dropping the last lock does not close a program the user started.
BOOL g_userCtrl = TRUE;
bool g_oleInitialized = false;
COleObjectFactory *g_firstFactory = nullptr;

}  // namespace

// ---- command targets

void CCmdTarget::EnableAutomation() {
  if (!m_pOleState) m_pOleState = new OleState(this);
}

// Null until EnableAutomation has run. With addRef FALSE the pointer is borrowed, and the caller
// must not release it.
IDispatch *CCmdTarget::GetIDispatch(BOOL addRef) {
  auto *state = static_cast<OleState *>(m_pOleState);
  if (!state) return nullptr;
  if (addRef) ExternalAddRef();
  return &state->dispatch;
}

CCmdTarget *CCmdTarget::FromIDispatch(IDispatch *dispatch) {
  auto *x = dynamic_cast<XDispatch *>(dispatch);
  return x ? x->owner : nullptr;
}

// Adds no reference. The most derived map is searched first, and a request for IUnknown takes the
// very first entry found, so one object answers it from the same entry each time, as COM identity
// requires.
IUnknown *CCmdTarget::GetInterface(const _GUID &iid) {
  // The interface map first, so that a class may answer IDispatch with a part of its own;
  // then the IDispatch over the dispatch map.
  for (const AFX_INTERFACEMAP *m = GetInterfaceMap(); m; m = m->pBaseMap)
    for (const AFX_INTERFACEMAP_ENTRY *e = m->pEntries; e && e->piid; e++)
      if (iid == IID_IUnknown || *e->piid == iid) return e->pfnGet(this);
  if (iid == IID_IDispatch || iid == IID_IUnknown) return GetIDispatch(FALSE);
  return nullptr;
}

HRESULT CCmdTarget::InternalQueryInterface(const _GUID &iid, void **out) {
  if (!out) return E_POINTER;
  IUnknown *u = GetInterface(iid);
  *out = u;
  if (!u) return E_NOINTERFACE;
  // GetInterface returns a borrowed pointer; the count that the caller will release is added here.
  ExternalAddRef();
  return S_OK;
}

// ---- object factories

IMPLEMENT_DYNAMIC(COleObjectFactory, CCmdTarget)

BEGIN_INTERFACE_MAP(COleObjectFactory, CCmdTarget)
  INTERFACE_PART(COleObjectFactory, IID_IClassFactory, ClassFactory)
END_INTERFACE_MAP()

COleObjectFactory::COleObjectFactory(REFCLSID clsid, CRuntimeClass *runtimeClass, BOOL multiInstance, LPCSTR progID)
    : m_clsid(clsid), m_pRuntimeClass(runtimeClass), m_bMultiInstance(multiInstance), m_lpszProgID(progID) {
  m_pNextFactory = g_firstFactory;
  g_firstFactory = this;
}

// Revokes first, so that COM no longer hands out the factory, then unlinks it by walking the
// addresses of the links, which needs no special case for the head.
COleObjectFactory::~COleObjectFactory() {
  Revoke();
  for (COleObjectFactory **p = &g_firstFactory; *p; p = &(*p)->m_pNextFactory)
    if (*p == this) {
      *p = m_pNextFactory;
      break;
    }
}

BOOL COleObjectFactory::Register() {
  if (m_dwRegister) return TRUE;
  // The class object lives as long as the factory: the registration's reference is an
  // extra one that never reaches zero while registered.
  IUnknown *cf = GetInterface(IID_IClassFactory);
  DWORD cookie = 0;
  // SINGLEUSE lets one client connect to the class object, so for the next one COM starts another
  // instance of a local server; MULTIPLEUSE serves them from this one.
  HRESULT hr = CoRegisterClassObject(m_clsid, cf, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                                     m_bMultiInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE, &cookie);
  if (FAILED(hr)) return FALSE;
  m_dwRegister = cookie;
  return TRUE;
}

void COleObjectFactory::Revoke() {
  if (!m_dwRegister) return;
  // The cookie is cleared before the call, so a nested Revoke during it finds nothing to do.
  DWORD cookie = m_dwRegister;
  m_dwRegister = 0;
  CoRevokeClassObject(cookie);
}

BOOL COleObjectFactory::UpdateRegistry(BOOL) { return TRUE; }

BOOL COleObjectFactory::RegisterAll() {
  BOOL ok = TRUE;
  // A failure does not stop the walk: the other factories still get registered, and FALSE reports
  // that at least one failed.
  for (COleObjectFactory *f = g_firstFactory; f; f = f->m_pNextFactory)
    if (!f->Register()) ok = FALSE;
  return ok;
}

void COleObjectFactory::RevokeAll() {
  for (COleObjectFactory *f = g_firstFactory; f; f = f->m_pNextFactory) f->Revoke();
}

BOOL COleObjectFactory::UpdateRegistryAll(BOOL reg) {
  BOOL ok = TRUE;
  for (COleObjectFactory *f = g_firstFactory; f; f = f->m_pNextFactory)
    if (!f->UpdateRegistry(reg)) ok = FALSE;
  return ok;
}

COleObjectFactory *COleObjectFactory::FindFactory(REFCLSID clsid) {
  for (COleObjectFactory *f = g_firstFactory; f; f = f->m_pNextFactory)
    if (f->m_clsid == clsid) return f;
  return nullptr;
}

CCmdTarget *COleObjectFactory::OnCreateObject() {
  if (!m_pRuntimeClass) return nullptr;
  CObject *o = m_pRuntimeClass->CreateObject();
  if (!o) return nullptr;
  // The runtime class may create some other CObject; one that is no command target cannot be
  // counted or queried, so it is deleted and the result is null.
  if (!o->IsKindOf(RUNTIME_CLASS(CCmdTarget))) {
    delete o;
    return nullptr;
  }
  return static_cast<CCmdTarget *>(o);
}

HRESULT COleObjectFactory::XClassFactory::CreateInstance(IUnknown *outer, REFIID riid, void **out) {
  METHOD_PROLOGUE(COleObjectFactory, ClassFactory)
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  CCmdTarget *object = nullptr;
  try {
    object = pThis->OnCreateObject();
  } catch (CException *e) {
    e->Delete();
    return E_OUTOFMEMORY;
  }
  if (!object) return E_OUTOFMEMORY;
  pThis->m_nObjectsCreated++;
  // For a new object with a count of 1, a successful query makes 2 and the release leaves the
  // client's 1; a failed query leaves 1 and the release makes 0.
  HRESULT hr = object->ExternalQueryInterface(riid, out);
  object->InternalRelease();  // the creation reference; the object goes if nothing was found
  return hr;
}

HRESULT COleObjectFactory::XClassFactory::LockServer(BOOL lock) {
  if (lock)
    AfxOleLockApp();
  else
    AfxOleUnlockApp();
  return S_OK;
}

// ---- the application's OLE state

BOOL AfxOleInit() {
  // A second call skips OleInitialize, so the one OleUninitialize in AfxOleTerm balances it. The
  // command line is read again each time.
  if (!g_oleInitialized) {
    if (FAILED(OleInitialize(nullptr))) return FALSE;
    g_oleInitialized = true;
  }
  // Started by a client, the program answers to it rather than to the user.
  if (CWinApp *app = AfxGetApp()) {
    CCommandLineInfo info;
    app->ParseCommandLine(info);
    if (info.m_bRunEmbedded || info.m_bRunAutomated) g_userCtrl = FALSE;
  }
  return TRUE;
}

void AfxOleTerm(BOOL justRevoke) {
  COleObjectFactory::RevokeAll();
  // With justRevoke the factories go but OLE stays up, so a later AfxOleTerm can still finish the
  // job.
  if (justRevoke || !g_oleInitialized) return;
  g_oleInitialized = false;
  OleUninitialize();
}

void AfxOleLockApp() { ++g_lockCount; }

void AfxOleUnlockApp() {
  // A surplus unlock is ignored; with a count of -1 the next lock would reach 0 instead of 1.
  if (g_lockCount <= 0) return;
  // The last unlock ends a program that runs for its clients only. The close is posted, so the
  // current call, perhaps a client's LockServer, returns first.
  if (--g_lockCount == 0 && AfxOleCanExitApp()) {
    CWnd *main = AfxGetMainWnd();
    if (main && main->m_hWnd)
      main->PostMessage(WM_CLOSE);
    else
      PostQuitMessage(0);
  }
}

BOOL AfxOleCanExitApp() { return g_lockCount == 0 && !g_userCtrl; }
long AfxOleGetLockCount() { return g_lockCount; }
void AfxOleSetUserCtrl(BOOL userCtrl) { g_userCtrl = userCtrl; }
BOOL AfxOleGetUserCtrl() { return g_userCtrl; }
