// Dispatch maps: a class's automation members as a static table chained to its base's,
// and an IDispatch over an object and its map. Members are numbered from 1 in map order
// (the class's own entries, then its base's); names are found without regard to case.
// The types of a member's C++ signature give its argument conversions (VariantChangeType);
// the VT_ and VTS_ arguments of the macros are kept for their shape only.
// Command targets (win/afxwin.h) reach their maps through GetDispatchMap and
// GetInterfaceMap; EnableAutomation gives one its IDispatch. Interface maps, object
// factories and the application's OLE lock are here too.
#pragma once

#include <win/afxwin.h>
#include <win/oleauto.h>

#include <atomic>
#include <string>
#include <tuple>
#include <type_traits>

typedef HRESULT (*AFX_DISPCALL)(void *object, WORD flags, DISPPARAMS *params, VARIANT *result, UINT *argErr);
struct AFX_DISPMAP_ENTRY {
  LPCSTR lpszName;
  AFX_DISPCALL pfnCall;
};
struct AFX_DISPMAP {
  const AFX_DISPMAP *pBaseMap;
  const AFX_DISPMAP_ENTRY *lpEntries;  // ends with a null name
};

namespace lvdisp {
HRESULT ToArg(const VARIANT &v, VARTYPE vt, VARIANT &out);  // VariantChangeType, BYREF read through
std::string Narrow(BSTR b);                                  // UTF-8
std::string NarrowN(const OLECHAR *s, size_t n);
BSTR Wide(const char *utf8);

template <class T> struct Conv;
#define LV_DISP_CONV(T, VT, field)                                  \
  template <> struct Conv<T> {                                      \
    static constexpr VARTYPE vt = VT;                               \
    static T from(const VARIANT &v) { return (T)v.field; }          \
    static void to(T x, VARIANT &v) { v.vt = VT; v.field = x; }     \
  };
LV_DISP_CONV(short, VT_I2, iVal)
LV_DISP_CONV(int, VT_I4, lVal)
LV_DISP_CONV(BYTE, VT_UI1, bVal)
LV_DISP_CONV(float, VT_R4, fltVal)
LV_DISP_CONV(double, VT_R8, dblVal)
#undef LV_DISP_CONV
template <> struct Conv<bool> {
  static constexpr VARTYPE vt = VT_BOOL;
  static bool from(const VARIANT &v) { return v.boolVal != 0; }
  static void to(bool x, VARIANT &v) { v.vt = VT_BOOL; v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; }
};
template <> struct Conv<std::string> {
  static constexpr VARTYPE vt = VT_BSTR;
  static std::string from(const VARIANT &v) { return Narrow(v.bstrVal); }
  static void to(const std::string &x, VARIANT &v) { v.vt = VT_BSTR; v.bstrVal = Wide(x.c_str()); }
};
template <> struct Conv<LPCSTR> {  // arguments only: valid during the call
  static constexpr VARTYPE vt = VT_BSTR;
};

template <class T> using Plain = std::remove_cvref_t<T>;

// Converts the arguments, last first in the array, into a tuple of the member's types.
template <class... A, size_t... I>
HRESULT Gather(DISPPARAMS *p, UINT first, std::tuple<Plain<A>...> &out, std::string (&texts)[sizeof...(A) + 1],
               UINT *argErr, std::index_sequence<I...>) {
  HRESULT hr = S_OK;
  auto one = [&](auto &slot, UINT pos, std::string &text) {
    if (FAILED(hr)) return;
    using T = Plain<decltype(slot)>;
    const VARIANT &src = p->rgvarg[p->cArgs - 1 - pos - first];
    VARIANT v;
    VariantInit(&v);
    hr = ToArg(src, Conv<T>::vt, v);
    if (FAILED(hr)) {
      if (argErr) *argErr = p->cArgs - 1 - pos - first;
      return;
    }
    if constexpr (std::is_same_v<T, LPCSTR>) {
      text = Narrow(v.bstrVal);
      slot = text.c_str();
    } else {
      slot = Conv<T>::from(v);
    }
    VariantClear(&v);
  };
  (void)one;  // no arguments: nothing to convert
  (one(std::get<I>(out), (UINT)I, texts[I]), ...);
  return hr;
}

template <auto F> struct Method;
template <class C, class R, class... A, R (C::*F)(A...)> struct Method<F> {
  static HRESULT Call(void *object, WORD flags, DISPPARAMS *p, VARIANT *result, UINT *argErr) {
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
    if (!p || (p->cArgs && !p->rgvarg)) return E_INVALIDARG;
    if (p->cNamedArgs) return DISP_E_NONAMEDARGS;
    if (p->cArgs != sizeof...(A)) return DISP_E_BADPARAMCOUNT;
    std::tuple<Plain<A>...> args{};
    std::string texts[sizeof...(A) + 1];
    HRESULT hr = Gather<A...>(p, 0, args, texts, argErr, std::index_sequence_for<A...>{});
    if (FAILED(hr)) return hr;
    C *self = static_cast<C *>(object);
    if constexpr (std::is_void_v<R>) {
      std::apply([&](auto &...a) { (self->*F)(a...); }, args);
      if (result) VariantInit(result);
    } else {
      R r = std::apply([&](auto &...a) { return (self->*F)(a...); }, args);
      if (result) {
        VariantClear(result);
        Conv<Plain<R>>::to(r, *result);
      }
    }
    return S_OK;
  }
};

template <auto Get, auto Set> struct Property;
template <class C, class T, T (C::*Get)(), void (C::*Set)(T)> struct Property<Get, Set> {
  static HRESULT Call(void *object, WORD flags, DISPPARAMS *p, VARIANT *result, UINT *argErr) {
    if (!p || (p->cArgs && !p->rgvarg)) return E_INVALIDARG;
    C *self = static_cast<C *>(object);
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (p->cArgs != 1) return DISP_E_BADPARAMCOUNT;
      if (p->cNamedArgs > 1 || (p->cNamedArgs == 1 && (!p->rgdispidNamedArgs || p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
        return DISP_E_NONAMEDARGS;
      std::tuple<Plain<T>> arg{};
      std::string texts[2];
      DISPPARAMS one{p->rgvarg, nullptr, 1, 0};
      HRESULT hr = Gather<T>(&one, 0, arg, texts, argErr, std::index_sequence_for<T>{});
      if (FAILED(hr)) return hr;
      (self->*Set)(std::get<0>(arg));
      return S_OK;
    }
    if (flags & DISPATCH_PROPERTYGET) {
      if (p->cArgs) return DISP_E_BADPARAMCOUNT;
      if (result) {
        VariantClear(result);
        Conv<Plain<T>>::to((self->*Get)(), *result);
      }
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
};

template <class T> const AFX_DISPMAP *BaseMapOf() {
  if constexpr (requires { T::GetThisDispatchMap(); })
    return T::GetThisDispatchMap();
  else
    return nullptr;
}
}  // namespace lvdisp

// A command target's map is also found through its virtual GetDispatchMap (which plain
// classes with a map get as well).
#define DECLARE_DISPATCH_MAP()                     \
 public:                                          \
  static const AFX_DISPMAP *GetThisDispatchMap(); \
  virtual const AFX_DISPMAP *GetDispatchMap() const;

#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                        \
  const AFX_DISPMAP *theClass::GetDispatchMap() const { return GetThisDispatchMap(); } \
  const AFX_DISPMAP *theClass::GetThisDispatchMap() {                                  \
    using LvDispBase = baseClass;                                                      \
    static const AFX_DISPMAP_ENTRY lvEntries[] = {
#define END_DISPATCH_MAP()                                                      \
  {nullptr, nullptr}};                                                          \
  static const AFX_DISPMAP lvMap{lvdisp::BaseMapOf<LvDispBase>(), lvEntries};    \
  return &lvMap;                                                                \
  }

#define VTS_NONE ""
#define DISP_FUNCTION(theClass, name, member, vtResult, vtsParams) {name, &lvdisp::Method<&theClass::member>::Call},
#define DISP_PROPERTY_EX(theClass, name, getter, setter, vtProp) \
  {name, &lvdisp::Property<&theClass::getter, &theClass::setter>::Call},

namespace lvdisp {
// GetIDsOfNames and Invoke over a map, for any object the map's entries are members of
// (single inheritance: the object's address is its classes' address).
HRESULT GetIDs(const AFX_DISPMAP *map, REFIID riid, LPOLESTR *names, UINT count, DISPID *ids);
HRESULT InvokeMap(void *object, const AFX_DISPMAP *map, DISPID id, REFIID riid, WORD flags, DISPPARAMS *params,
                  VARIANT *result, UINT *argErr);
}  // namespace lvdisp

// The IDispatch of an object through its map: counted on its own; the object must outlive it.
class COleDispatchImpl final : public IDispatch {
 public:
  COleDispatchImpl(void *object, const AFX_DISPMAP *map) : m_object(object), m_map(map) {}
  HRESULT QueryInterface(REFIID riid, void **out) override;
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override;
  HRESULT GetTypeInfoCount(UINT *count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **out) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                 UINT *argErr) override;

 private:
  std::atomic<ULONG> m_refs{1};
  void *m_object;
  const AFX_DISPMAP *m_map;
};

// ---------------------------------------------------------------------------------------
// Interface maps: the COM interfaces of a command target, each a nested object
// (BEGIN_INTERFACE_PART ... END_INTERFACE_PART) sharing the target's reference count.
// ExternalQueryInterface finds them in map order, the class's own before its base's, and
// then the IDispatch that EnableAutomation made (so a part of the map may answer
// IDispatch itself, using lvdisp::GetIDs and lvdisp::InvokeMap for the map's members);
// IUnknown is the first interface found.

struct AFX_INTERFACEMAP_ENTRY {
  const IID *piid;  // null ends the table
  IUnknown *(*pfnGet)(CCmdTarget *target);
};
struct AFX_INTERFACEMAP {
  const AFX_INTERFACEMAP *pBaseMap;
  const AFX_INTERFACEMAP_ENTRY *pEntries;
};

namespace lvdisp {
template <class T> const AFX_INTERFACEMAP *BaseInterfaceMapOf() {
  if constexpr (requires { T::GetThisInterfaceMap(); })
    return T::GetThisInterfaceMap();
  else
    return nullptr;
}
}  // namespace lvdisp

#define DECLARE_INTERFACE_MAP()                       \
 public:                                              \
  static const AFX_INTERFACEMAP *GetThisInterfaceMap(); \
  const AFX_INTERFACEMAP *GetInterfaceMap() const override;

#define BEGIN_INTERFACE_MAP(theClass, baseClass)                                             \
  const AFX_INTERFACEMAP *theClass::GetInterfaceMap() const { return GetThisInterfaceMap(); } \
  const AFX_INTERFACEMAP *theClass::GetThisInterfaceMap() {                                  \
    using LvIfThis = theClass;                                                               \
    using LvIfBase = baseClass;                                                              \
    static const AFX_INTERFACEMAP_ENTRY lvEntries[] = {
#define INTERFACE_PART(theClass, iid, localClass) \
  {&iid, [](CCmdTarget *t) -> IUnknown * { return &static_cast<LvIfThis *>(t)->m_x##localClass; }},
#define END_INTERFACE_MAP()                                                                \
  {nullptr, nullptr}};                                                                     \
  static const AFX_INTERFACEMAP lvMap{lvdisp::BaseInterfaceMapOf<LvIfBase>(), lvEntries};  \
  return &lvMap;                                                                           \
  }

// The nested object knows its target; METHOD_PROLOGUE gives its methods `pThis`.
#define BEGIN_INTERFACE_PART(localClass, baseInterface)                      \
  class X##localClass : public baseInterface {                               \
   public:                                                                   \
    explicit X##localClass(CCmdTarget *outer) : m_pOuter(outer) {}           \
    CCmdTarget *m_pOuter;                                                    \
    HRESULT QueryInterface(REFIID riid, void **out) override {               \
      return m_pOuter->ExternalQueryInterface(riid, out);                    \
    }                                                                        \
    ULONG AddRef() override { return m_pOuter->ExternalAddRef(); }           \
    ULONG Release() override { return m_pOuter->ExternalRelease(); }
#define END_INTERFACE_PART(localClass) \
  }                                    \
  m_x##localClass{this};               \
  friend class X##localClass;
#define METHOD_PROLOGUE(theClass, localClass)              \
  theClass *pThis = static_cast<theClass *>(m_pOuter);     \
  (void)pThis;

// ---------------------------------------------------------------------------------------
// Object factories: a class object per creatable class, registered in this process only.
// Registration succeeds and writes nothing anywhere (there is no object broker), so
// UpdateRegistry only answers TRUE. Objects are made by their run-time class.

class COleObjectFactory : public CCmdTarget {
  DECLARE_DYNAMIC(COleObjectFactory)
 public:
  COleObjectFactory(REFCLSID clsid, CRuntimeClass *runtimeClass, BOOL multiInstance, LPCSTR progID);
  ~COleObjectFactory() override;

  BOOL IsRegistered() const { return m_dwRegister != 0; }
  REFCLSID GetClassID() const { return m_clsid; }
  LPCSTR GetProgID() const { return m_lpszProgID; }
  virtual BOOL Register();
  void Revoke();
  virtual BOOL UpdateRegistry(BOOL reg = TRUE);
  void UpdateRegistry(LPCSTR fileTypeName) { (void)fileTypeName; }
  // Every factory of the process, registered, revoked or "written to the registry".
  static BOOL RegisterAll();
  static void RevokeAll();
  static BOOL UpdateRegistryAll(BOOL reg = TRUE);
  // The factory of a class identifier, or null.
  static COleObjectFactory *FindFactory(REFCLSID clsid);

  // A new object of the class; its creation reference is the caller's.
  virtual CCmdTarget *OnCreateObject();
  // A factory is static: its count never deletes it.
  void OnFinalRelease() override {}
  // Counts objects made and class objects handed out (LockServer).
  int m_nObjectsCreated = 0;

  CLSID m_clsid;
  CRuntimeClass *m_pRuntimeClass;
  BOOL m_bMultiInstance;
  LPCSTR m_lpszProgID;
  DWORD m_dwRegister = 0;
  COleObjectFactory *m_pNextFactory = nullptr;

 protected:
  BEGIN_INTERFACE_PART(ClassFactory, IClassFactory)
    HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **out) override;
    HRESULT LockServer(BOOL lock) override;
  END_INTERFACE_PART(ClassFactory)
  DECLARE_INTERFACE_MAP()
};

// A creatable class: DECLARE_OLECREATE in the class, IMPLEMENT_OLECREATE beside its
// IMPLEMENT_DYNCREATE with the programmatic identifier and the class identifier's parts.
#define DECLARE_OLECREATE(className)   \
 public:                               \
  static COleObjectFactory factory;    \
  static const GUID guid;
#define IMPLEMENT_OLECREATE(className, externalName, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)   \
  const GUID className::guid = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};                     \
  COleObjectFactory className::factory(className::guid, RUNTIME_CLASS(className), FALSE, externalName);

// The application's OLE state: initialisation, the lock that keeps it running while
// objects live, and user control. A program started with "/Embedding" or "/Automation"
// is not under the user's control: when the last lock goes, its main window is closed
// (or, without one, the thread's loop is told to quit).
BOOL AfxOleInit();
void AfxOleTerm(BOOL justRevoke = FALSE);
void AfxOleLockApp();
void AfxOleUnlockApp();
BOOL AfxOleCanExitApp();
long AfxOleGetLockCount();
void AfxOleSetUserCtrl(BOOL userCtrl);
BOOL AfxOleGetUserCtrl();
