// Dispatch maps: a class's automation members as a static table chained to its base's,
// and an IDispatch over an object and its map. Members are numbered from 1 in map order
// (the class's own entries, then its base's); names are found without regard to case.
// The types of a member's C++ signature give its argument conversions (VariantChangeType);
// the VT_ and VTS_ arguments of the macros are kept for their shape only.
#pragma once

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

#define DECLARE_DISPATCH_MAP() \
 public:                       \
  static const AFX_DISPMAP *GetThisDispatchMap();

#define BEGIN_DISPATCH_MAP(theClass, baseClass)     \
  const AFX_DISPMAP *theClass::GetThisDispatchMap() { \
    using LvDispBase = baseClass;                   \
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
  const AFX_DISPMAP_ENTRY *Entry(DISPID id) const;
  std::atomic<ULONG> m_refs{1};
  void *m_object;
  const AFX_DISPMAP *m_map;
};
