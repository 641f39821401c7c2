// The IDispatch over a dispatch map, and the argument conversions the map's entries use.
#include <win/afxdisp.h>

#include <cstring>

namespace lvdisp {

// Serves IDispatch calls from a chain of dispatch maps and converts strings and variants for the
// map's entries. A member's DISPID is its position, from 1, counted through the object's own map
// and then its base maps; no number is stored. GetIDs and EntryOf must therefore walk the chain in
// the same order, or a name would resolve to one member and Invoke would call another. InvokeMap
// hands the call to the function of the entry found.
HRESULT ToArg(const VARIANT &v, VARTYPE vt, VARIANT &out) {
  return VariantChangeType(&out, const_cast<VARIANT *>(&v), 0, vt);
}

std::string NarrowN(const OLECHAR *b, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) {
    unsigned c = b[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && b[i + 1] >= 0xDC00 && b[i + 1] < 0xE000) {
      // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
      // = 0x1F600, written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (b[i + 1] - 0xDC00);
      i++;
    }
    if (c < 0x80) {
      s += (char)c;
    } else if (c < 0x800) {
      s += (char)(0xC0 | c >> 6);
      s += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += (char)(0xE0 | c >> 12);
      s += (char)(0x80 | ((c >> 6) & 0x3F));
      s += (char)(0x80 | (c & 0x3F));
    } else {
      s += (char)(0xF0 | c >> 18);
      s += (char)(0x80 | ((c >> 12) & 0x3F));
      s += (char)(0x80 | ((c >> 6) & 0x3F));
      s += (char)(0x80 | (c & 0x3F));
    }
  }
  return s;
}

// SysStringLen is 0 for a null BSTR, which so becomes an empty string; nulls inside the text are
// kept.
std::string Narrow(BSTR b) { return NarrowN(b, SysStringLen(b)); }

BSTR Wide(const char *utf8) { return LvSysAllocStringA(utf8 ? utf8 : ""); }

}  // namespace lvdisp

HRESULT COleDispatchImpl::QueryInterface(REFIID riid, void **out) {
  if (!out) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *out = static_cast<IDispatch *>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG COleDispatchImpl::Release() {
  // The count is kept in a local because m_refs is gone after the delete.
  ULONG n = --m_refs;
  if (!n) delete this;
  return n;
}

HRESULT COleDispatchImpl::GetTypeInfoCount(UINT *count) {
  if (!count) return E_INVALIDARG;
  *count = 0;
  return S_OK;
}

HRESULT COleDispatchImpl::GetTypeInfo(UINT, LCID, ITypeInfo **out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

namespace lvdisp {

static const AFX_DISPMAP_ENTRY *EntryOf(const AFX_DISPMAP *map, DISPID id) {
  if (id < 1) return nullptr;
  DISPID n = 1;
  // With three entries in the object's own map, id 4 is the first entry of its base map. Inserting
  // an entry shifts the ids of those behind it.
  for (const AFX_DISPMAP *m = map; m; m = m->pBaseMap)
    for (const AFX_DISPMAP_ENTRY *e = m->lpEntries; e && e->lpszName; e++, n++)
      if (n == id) return e;
  return nullptr;
}

HRESULT GetIDs(const AFX_DISPMAP *map, REFIID riid, LPOLESTR *names, UINT count, DISPID *ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (count && (!names || !ids)) return E_INVALIDARG;
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; i++) {
    ids[i] = DISPID_UNKNOWN;
    if (!names[i]) {
      hr = DISP_E_UNKNOWNNAME;
      continue;
    }
    size_t len = 0;
    while (names[i][len]) len++;  // a name is a plain string, not a BSTR
    std::string want = NarrowN(names[i], len);
    // later names are argument names, which map members do not have
    if (i > 0) {
      // The call as a whole then fails, though ids[0] may hold a good id.
      hr = DISP_E_UNKNOWNNAME;
      continue;
    }
    DISPID n = 1;
    // The walk stops at the first match, so a member hides one of the same name in a base map.
    for (const AFX_DISPMAP *m = map; m && ids[i] == DISPID_UNKNOWN; m = m->pBaseMap)
      for (const AFX_DISPMAP_ENTRY *e = m->lpEntries; e && e->lpszName; e++, n++)
        if (strcasecmp(e->lpszName, want.c_str()) == 0) {
          ids[i] = n;
          break;
        }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT InvokeMap(void *object, const AFX_DISPMAP *map, DISPID id, REFIID riid, WORD flags, DISPPARAMS *params,
                  VARIANT *result, UINT *argErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const AFX_DISPMAP_ENTRY *e = EntryOf(map, id);
  if (!e) return DISP_E_MEMBERNOTFOUND;
  // Stands in for null params, so an entry's function gets a valid, empty argument list.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return e->pfnCall(object, flags, params ? params : &none, result, argErr);
}

}  // namespace lvdisp

HRESULT COleDispatchImpl::GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID, DISPID *ids) {
  return lvdisp::GetIDs(m_map, riid, names, count, ids);
}

HRESULT COleDispatchImpl::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                                 EXCEPINFO *, UINT *argErr) {
  return lvdisp::InvokeMap(m_object, m_map, id, riid, flags, params, result, argErr);
}
