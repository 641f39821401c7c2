// BSTR strings and VARIANT values.
#include "ole_internal.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {
// A BSTR block: the 32-bit byte length, the characters, a terminator of two zero bytes.
BSTR allocBytes(const void *src, UINT bytes) {
  // The cap keeps the seven bytes added below from wrapping where size_t has 32 bits: 0x7FFFFFF0 +
  // 7 still fits.
  if (bytes > 0x7FFFFFF0u) return nullptr;
  // The spare byte serves odd lengths. With 3 bytes of data, offsets 3, 4 and 5 are zeroed, so a
  // reader stepping by wide characters still meets a whole zero character at offset 4.
  auto *p = static_cast<BYTE *>(std::malloc(sizeof(DWORD) + bytes + sizeof(OLECHAR) + 1));
  if (!p) return nullptr;
  DWORD n = bytes;
  std::memcpy(p, &n, sizeof n);
  // A null source gives a zeroed block of the requested length, so a caller can allocate first and
  // fill in the characters later.
  if (src)
    std::memcpy(p + sizeof n, src, bytes);
  else
    std::memset(p + sizeof n, 0, bytes);
  std::memset(p + sizeof n + bytes, 0, sizeof(OLECHAR) + 1);
  // Callers get a pointer just past the length prefix, so it must go back through SysFreeString
  // and never straight to free.
  return reinterpret_cast<BSTR>(p + sizeof n);
}
// Steps back to the start of the malloc block. The argument must be non-null and come from
// allocBytes; callers test for null first.
BYTE *blockOf(BSTR b) { return reinterpret_cast<BYTE *>(b) - sizeof(DWORD); }
size_t wlen(LPCOLESTR s) {
  size_t n = 0;
  while (s[n]) n++;
  return n;
}
}  // namespace

extern "C" BSTR SysAllocStringLen(LPCOLESTR s, UINT length) {
  // Tested before the doubling below, which would otherwise be cut to 32 bits: a length of
  // 0x80000001 would ask for just 2 bytes.
  if (length > 0x3FFFFFF0u) return nullptr;
  return allocBytes(s, length * sizeof(OLECHAR));
}
extern "C" BSTR SysAllocString(LPCOLESTR s) { return s ? SysAllocStringLen(s, (UINT)wlen(s)) : nullptr; }
extern "C" BSTR SysAllocStringByteLen(LPCSTR s, UINT bytes) { return allocBytes(s, bytes); }

extern "C" BSTR LvSysAllocStringA(LPCSTR utf8) {
  if (!utf8) return nullptr;
  std::u16string w;
  const auto *p = reinterpret_cast<const unsigned char *>(utf8);
  while (*p) {
    unsigned c = *p++;
    // The lead byte tells how many continuation bytes follow, and the mask then strips its marker
    // bits. For C3 A9, more is 1, c becomes 3, and the loop yields 3 << 6 | 0x29 = 0xE9.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3F >> more;
    // The terminating zero is not a continuation byte, so a sequence cut off by the end of the
    // string stops here without reading past it.
    for (; more && (*p & 0xC0) == 0x80; more--) c = c << 6 | (*p++ & 0x3F);
    if (more) c = 0xFFFD;  // cut short
    // Values above 16 bits become a surrogate pair. 0x1F600 less 0x10000 is 0xF600, which gives
    // D83D (0x3D in the high part) and DE00 (0x200 in the low part).
    if (c >= 0x10000) {
      c -= 0x10000;
      w += (char16_t)(0xD800 + (c >> 10));
      w += (char16_t)(0xDC00 + (c & 0x3FF));
    } else {
      w += (char16_t)c;
    }
  }
  // An empty input gives an empty BSTR, not null; null comes back only for null input or a failed
  // allocation.
  return SysAllocStringLen(w.data(), (UINT)w.size());
}

extern "C" void SysFreeString(BSTR b) {
  if (b) std::free(blockOf(b));
}
extern "C" UINT SysStringByteLen(BSTR b) {
  if (!b) return 0;
  DWORD n;
  std::memcpy(&n, blockOf(b), sizeof n);
  return n;
}
// An odd last byte is not counted: a 5-byte string has length 2.
extern "C" UINT SysStringLen(BSTR b) { return SysStringByteLen(b) / sizeof(OLECHAR); }

extern "C" INT SysReAllocStringLen(BSTR *b, LPCOLESTR s, UINT length) {
  if (!b) return FALSE;
  // The new string is made before the old one is freed, so s may point into *b, and a failed
  // allocation leaves *b as it was.
  BSTR n = SysAllocStringLen(s, length);
  if (!n) return FALSE;
  SysFreeString(*b);
  *b = n;
  return TRUE;
}
extern "C" INT SysReAllocString(BSTR *b, LPCOLESTR s) { return SysReAllocStringLen(b, s, s ? (UINT)wlen(s) : 0); }

// ---- VARIANT ----

namespace {
// Decides which types the functions below accept. Any flag other than VT_BYREF, such as VT_ARRAY,
// makes the type unknown, and VT_VARIANT is accepted only by reference.
bool knownType(VARTYPE vt) {
  switch (vt & ~VT_BYREF) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    case VT_VARIANT:
      return (vt & VT_BYREF) != 0;
  }
  return false;
}

// The value of a numeric or boolean variant as a double (exact for every 32-bit type),
// and as a 64-bit integer for the 64-bit types.
bool numberOf(const VARIANT &v, long double &out) {
  switch (v.vt) {
    case VT_I1: out = v.cVal; return true;
    case VT_UI1: out = v.bVal; return true;
    case VT_I2: out = v.iVal; return true;
    case VT_UI2: out = v.uiVal; return true;
    case VT_I4: case VT_INT: out = v.lVal; return true;
    case VT_UI4: case VT_UINT: out = v.ulVal; return true;
    case VT_I8: out = v.llVal; return true;
    case VT_UI8: out = v.ullVal; return true;
    case VT_R4: out = v.fltVal; return true;
    case VT_R8: case VT_DATE: out = v.dblVal; return true;
    // Currency is an integer count of ten-thousandths: 12500 becomes 1.25.
    case VT_CY: out = (long double)v.cyVal.int64 / 10000; return true;
    // True counts as -1, so changing a true VT_BOOL to VT_I4 gives -1, while an unsigned target
    // overflows.
    case VT_BOOL: out = v.boolVal ? -1 : 0; return true;
    case VT_EMPTY: out = 0; return true;
  }
  return false;
}

std::string narrow(BSTR b) {
  std::string s;
  UINT n = SysStringLen(b);
  // Characters outside ASCII become '?', which no number contains, so such text fails to parse
  // instead of being misread.
  for (UINT i = 0; i < n; i++) s += b[i] < 0x80 ? (char)b[i] : '?';
  return s;
}

HRESULT fromString(BSTR b, VARTYPE vt, VARIANT &out) {
  std::string s = narrow(b);
  size_t a = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  s = a == std::string::npos ? std::string() : s.substr(a, e - a + 1);
  // Text outside these spellings falls through to the number path, so "2" becomes true and "yes"
  // is a type mismatch.
  if (vt == VT_BOOL) {
    if (s == "True" || s == "true" || s == "TRUE") { out.vt = VT_BOOL; out.boolVal = VARIANT_TRUE; return S_OK; }
    if (s == "False" || s == "false" || s == "FALSE") { out.vt = VT_BOOL; out.boolVal = VARIANT_FALSE; return S_OK; }
  }
  if (s.empty()) return DISP_E_TYPEMISMATCH;
  char *end = nullptr;
  errno = 0;
  long double d = std::strtold(s.c_str(), &end);
  if (*end || !std::isfinite(d)) return DISP_E_TYPEMISMATCH;
  // Where long double is wider than double, "1e400" parses as a finite value and is turned away
  // here.
  if (errno == ERANGE || std::fabs(d) > std::numeric_limits<double>::max()) return DISP_E_OVERFLOW;
  VARIANT t{};
  t.vt = VT_R8;
  t.dblVal = (double)d;
  if (vt == VT_R8) { out = t; return S_OK; }
  // integers keep every digit
  if (vt == VT_I8 || vt == VT_UI8) {
    // The text is parsed again as an integer because a double holds 53 bits: "9007199254740993"
    // would come out ending in 2. The whole text must be digits, so "12.5" is a mismatch here.
    errno = 0;
    if (vt == VT_I8) {
      long long v = std::strtoll(s.c_str(), &end, 10);
      if (*end) return DISP_E_TYPEMISMATCH;
      if (errno == ERANGE) return DISP_E_OVERFLOW;
      out.vt = VT_I8; out.llVal = v; return S_OK;
    }
    // strtoull accepts a minus sign and wraps the result, so "-1" would otherwise become the
    // largest unsigned value.
    if (s[0] == '-') return DISP_E_OVERFLOW;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (*end) return DISP_E_TYPEMISMATCH;
    if (errno == ERANGE) return DISP_E_OVERFLOW;
    out.vt = VT_UI8; out.ullVal = v; return S_OK;
  }
  // The source is now VT_R8, so this call takes the numeric branch and cannot come back here.
  // Clearing out is harmless, as it holds only zeros under a number type.
  return VariantChangeType(&out, &t, 0, vt);
}

template <class T> HRESULT fitInt(long double d, T &out) {
  long double r = std::nearbyintl(d);  // banker's rounding, as automation rounds
  // The range is tested after rounding. For an unsigned byte 255.4 rounds to 255 and fits, while
  // 255.5 rounds to the even 256 and overflows; 2.5 gives 2 and 3.5 gives 4.
  if (r < (long double)std::numeric_limits<T>::min() || r > (long double)std::numeric_limits<T>::max())
    return DISP_E_OVERFLOW;
  out = (T)r;
  return S_OK;
}
}  // namespace

extern "C" void VariantInit(VARIANTARG *v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

extern "C" HRESULT VariantClear(VARIANTARG *v) {
  if (!v) return E_INVALIDARG;
  if (!knownType(v->vt)) return DISP_E_BADVARTYPE;
  // A by-reference variant only borrows what it points to, so nothing is freed for it and just the
  // variant itself is reset.
  if (!(v->vt & VT_BYREF)) {
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) v->punkVal->Release();
  }
  VariantInit(v);
  return S_OK;
}

extern "C" HRESULT VariantCopy(VARIANTARG *dest, const VARIANTARG *src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!knownType(src->vt)) return DISP_E_BADVARTYPE;
  if (dest == src) return S_OK;
  // The copy is completed in t before dest is touched, so running out of memory leaves dest
  // unchanged.
  VARIANT t = *src;
  if (t.vt == VT_BSTR && src->bstrVal) {
    // Copying by byte length keeps embedded zeros and odd lengths, which a copy up to the
    // terminator would lose.
    t.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal), SysStringByteLen(src->bstrVal));
    if (!t.bstrVal) return E_OUTOFMEMORY;
  }
  // The reference is taken before dest is cleared; if dest held the last one to the same object,
  // clearing first would destroy it.
  if ((t.vt == VT_UNKNOWN || t.vt == VT_DISPATCH) && t.punkVal) t.punkVal->AddRef();
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    // Dest had an unknown type and was not changed, so the string or reference just taken for the
    // copy is given back.
    VARIANT undo = t;
    VariantClear(&undo);
    return hr;
  }
  *dest = t;
  return S_OK;
}

extern "C" HRESULT VariantChangeType(VARIANTARG *dest, const VARIANTARG *src, USHORT, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if (!knownType(src->vt) || !knownType(vt) || (vt & VT_BYREF)) return DISP_E_BADVARTYPE;
  // Working from a local copy lets dest and src be the same variant.
  VARIANT s = *src;
  if (s.vt & VT_BYREF) {
    if (!s.byref) return E_INVALIDARG;
    VARTYPE base = s.vt & ~VT_BYREF;
    if (base == VT_VARIANT) return VariantChangeType(dest, s.pvarVal, 0, vt);
    VARIANT t{};
    t.vt = base;
    // The width copied follows the pointed-to type, since reading 8 bytes from a 2-byte variable
    // would run past it.
    switch (base) {
      case VT_I1: case VT_UI1: std::memcpy(&t.bVal, s.byref, 1); break;
      case VT_I2: case VT_UI2: case VT_BOOL: std::memcpy(&t.iVal, s.byref, 2); break;
      case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: std::memcpy(&t.lVal, s.byref, 4); break;
      default: std::memcpy(&t.llVal, s.byref, 8); break;
    }
    return VariantChangeType(dest, &t, 0, vt);  // the copy shares a BSTR or interface: copied below
  }
  VARIANT out{};
  out.vt = vt;
  HRESULT hr = S_OK;
  if (vt == s.vt) return VariantCopy(dest, &s);
  if (s.vt == VT_NULL || vt == VT_NULL || s.vt == VT_ERROR || vt == VT_ERROR || s.vt == VT_UNKNOWN ||
      s.vt == VT_DISPATCH || vt == VT_UNKNOWN || vt == VT_DISPATCH)
    return DISP_E_TYPEMISMATCH;
  if (vt == VT_EMPTY) {
    out.vt = VT_EMPTY;
  } else if (s.vt == VT_BSTR) {
    hr = fromString(s.bstrVal, vt, out);
  } else if (vt == VT_BSTR) {
    long double d;
    if (!numberOf(s, d)) return DISP_E_TYPEMISMATCH;
    char buf[64];
    // Each source type gets its own precision. A float 0.1 prints as 0.1 with 7 digits but would
    // show its rounding error with 15, and 64-bit integers would lose their last digits in %.15G.
    if (s.vt == VT_BOOL)
      snprintf(buf, sizeof buf, "%s", s.boolVal ? "True" : "False");
    else if (s.vt == VT_I8)
      snprintf(buf, sizeof buf, "%lld", (long long)s.llVal);
    else if (s.vt == VT_UI8)
      snprintf(buf, sizeof buf, "%llu", (unsigned long long)s.ullVal);
    else if (s.vt == VT_R4)
      snprintf(buf, sizeof buf, "%.7G", (double)s.fltVal);
    else
      snprintf(buf, sizeof buf, "%.15G", (double)d);
    out.bstrVal = LvSysAllocStringA(buf);
    if (!out.bstrVal) return E_OUTOFMEMORY;
  } else {
    long double d;
    if (!numberOf(s, d)) return DISP_E_TYPEMISMATCH;
    switch (vt) {
      case VT_I1: hr = fitInt(d, out.cVal); break;
      case VT_UI1: hr = fitInt(d, out.bVal); break;
      case VT_I2: hr = fitInt(d, out.iVal); break;
      case VT_UI2: hr = fitInt(d, out.uiVal); break;
      case VT_I4: case VT_INT: hr = fitInt(d, out.lVal); break;
      case VT_UI4: case VT_UINT: hr = fitInt(d, out.ulVal); break;
      case VT_I8:
        // Between the two 64-bit types the integers are compared directly, so nothing is rounded
        // where long double is no wider than double.
        if (s.vt == VT_UI8) { if (s.ullVal > (ULONGLONG)INT64_MAX) hr = DISP_E_OVERFLOW; else out.llVal = (LONGLONG)s.ullVal; }
        else hr = fitInt(d, out.llVal);
        break;
      case VT_UI8:
        if (s.vt == VT_I8) { if (s.llVal < 0) hr = DISP_E_OVERFLOW; else out.ullVal = (ULONGLONG)s.llVal; }
        else hr = fitInt(d, out.ullVal);
        break;
      case VT_R4:
        if (std::fabs(d) > std::numeric_limits<float>::max()) hr = DISP_E_OVERFLOW;
        else out.fltVal = (float)d;
        break;
      case VT_R8: case VT_DATE: out.dblVal = (double)d; break;
      case VT_CY:
        // The largest scaled value is 922337203685477.5807, so this whole-number limit keeps the
        // product inside 64 bits. 1.23456 is stored as 12346, that is 1.2346.
        if (std::fabs(d) > 922337203685477.0L) hr = DISP_E_OVERFLOW;
        else out.cyVal.int64 = (LONGLONG)std::nearbyintl(d * 10000);
        break;
      case VT_BOOL: out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
      default: hr = DISP_E_TYPEMISMATCH; break;
    }
  }
  if (FAILED(hr)) return hr;
  // Dest is cleared only once the result is complete: a failed conversion leaves it intact, and in
  // an in-place change the source string has been read by now.
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&out);
    return hr;
  }
  *dest = out;
  return S_OK;
}

extern "C" HRESULT DispGetParam(DISPPARAMS *p, UINT position, VARTYPE vt, VARIANT *result, UINT *argErr) {
  if (!p || !result) return E_INVALIDARG;
  if (p->cArgs && !p->rgvarg) return E_INVALIDARG;
  if (p->cNamedArgs > p->cArgs || (p->cNamedArgs && !p->rgdispidNamedArgs)) return E_INVALIDARG;
  UINT index = UINT_MAX;
  for (UINT i = 0; i < p->cNamedArgs; i++)
    if (p->rgdispidNamedArgs[i] == (DISPID)position) index = i;
  if (index == UINT_MAX) {
    // Named arguments sit first in rgvarg and positional ones follow in reverse. With 3 arguments,
    // 1 of them named, position 0 is index 2, position 1 is index 1, and position 2 is not found.
    UINT positional = p->cArgs - p->cNamedArgs;
    if (position >= positional) return DISP_E_PARAMNOTFOUND;
    index = p->cArgs - 1 - position;
  }
  // Result is treated as raw memory: a string or interface it held before is not released, so the
  // caller must clear it first.
  VariantInit(result);
  HRESULT hr = VariantChangeType(result, &p->rgvarg[index], 0, vt);
  // The error index refers to rgvarg, not to the position asked for, and is left unwritten when
  // the parameter is missing.
  if (FAILED(hr) && argErr) *argErr = index;
  return hr;
}
