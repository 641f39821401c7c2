// Tool parameters: the value types and their ownership, the standard parameters, get and set.
#include <cstdlib>
#include <cstring>

#include "hostint.h"

using ZkWA2000::WA;

namespace {

// Each tool parameter lives as a typed slot inside the tool instance's data block, and the code
// here builds the list of those slots and moves values in and out of them. MergeParameters joins a
// tool's own list with the standard parameters of its kinds and lays out room for the added ones.
// Later gets and sets look the id up in that list and go either to the tool's own entry or to the
// default path, which finds the slot and ends in StoreValue. For strings and the pointer types 10
// to 14, a slot owns its copy or reference, and Release gives it up.
const int kElemSize[15] = {4, 4, 4, 4, 4, 4, 4, 4, 8, 16, 4, 4, 4, 4, 4};
// every value is kept in a slot of pointer size for the types that hold pointers
int SlotSize(int type) { return (type == 6 || (type >= 10 && type <= 14)) ? int(sizeof(void *)) : kElemSize[type]; }

struct StdParam {
  int kinds;  // bit k: applies to kind k
  int id;
  int type;
  int count;
  DWORD flags;
};
const int K0 = 1, K1 = 2, K4 = 16, KALL = 31;
// MergeParameters marks rows by position, so its array of marks must keep the length of this
// table. Rows whose kinds are 0 are never appended to a tool, yet they still impose their type and
// minimum count when a tool lists the id itself: -20 listed with 4 elements becomes type 7 with
// 16.
StdParam g_std[28] = {
    {K0 | K1, -1, 11, 1, 0},  {K0, -2, 8, 1, 0},        {K0, -3, 10, 1, 0},       {K0 | K1, -4, 11, 1, 0},
    {K0 | K1, -5, 11, 1, 0},  {K0, -6, 10, 1, 0x18},    {K0, -7, 2, 1, 0},        {K0 | K1, -9, 0, 1, 0},
    {0, -8, 10, 1, 0x18},     {K4, -32, 12, 1, 0},      {KALL, -10, 13, 1, 0},    {0, -12, 0, 1, 0},
    {K0 | K1, -13, 1, 1, 0},  {K0 | K1, -14, 1, 1, 0},  {K0 | K1, -15, 10, 1, 0}, {0, -16, 0, 1, 0},
    {0, -17, 8, 1, 0},        {0, -18, 4, 1, 0},        {0, -19, 1, 1, 0},        {0, -20, 7, 16, 0},
    {K0 | K1, -21, 14, 1, 0}, {0, -22, 10, 1, 0x18},    {0, -23, 8, 2, 0},        {0, -24, 4, 1, 0},
    {K0 | K1, -25, 11, 1, 0}, {K0 | K1, -26, 11, 1, 0}, {K0 | K1, -27, 11, 1, 0}, {K0 | K1, -28, 0, 1, 0},
};

const StdParam *FindStd(int id) {
  for (const StdParam &p : g_std)
    if (p.id == id) return &p;
  return nullptr;
}

// Gives up what the slot owns and nulls it, so a second release of the same slot does nothing.
// Plain value types own nothing and keep their bytes.
void Release(LVSITE *s, void *slot, int type) {
  switch (type) {
    case 6: {
      char *&p = *static_cast<char **>(slot);
      LVDeleteString(s, p);
      p = nullptr;
      break;
    }
    case 10: {
      FRAGMENT *&f = *static_cast<FRAGMENT **>(slot);
      if (f) DeleteFragment(f);
      f = nullptr;
      break;
    }
    case 11: {
      WA *&w = *static_cast<WA **>(slot);
      if (w) w->Release();
      w = nullptr;
      break;
    }
    case 12: {
      LVTOOLINSTANCE *&t = *static_cast<LVTOOLINSTANCE **>(slot);
      if (t) LVDeleteTool(s, t);
      t = nullptr;
      break;
    }
    case 13: {
      LVTOOLWND *&w = *static_cast<LVTOOLWND **>(slot);
      if (w) LVReleaseToolWnd(w);
      w = nullptr;
      break;
    }
    case 14: {
      void *&d = *static_cast<void **>(slot);
      if (d) LVReleaseObj(s, d);
      d = nullptr;
      break;
    }
    default:
      break;
  }
}

// Sets def and elem only on success. The definition lies in the array that info.params points to,
// not in the local info, so the pointer stays usable after the return. Elements are spaced by
// SlotSize: index 1 of a type 8 parameter at offset 40 lies at byte 48.
int ElementAddress(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value, LVPARAMDEF **def, BYTE **elem) {
  LVTOOLINFO info;
  if (!t || !value || !GetInfoOf(s, t, &info)) return LVERR(s, LVE_BADARG);
  LVPARAMDEF *d = FindParam(&info, id);
  if (!d) return LVERR(s, LVE_NOPARAM);
  if (index < 0 || DWORD(index) >= d->count) return LVERR(s, LVE_INDEX);
  if (d->type > 14) return LVERR(s, LVE_PARAMTYPE);
  *def = d;
  *elem = static_cast<BYTE *>(LVGetDataAddress(s, t)) + d->offset + size_t(index) * SlotSize(int(d->type));
  return 0;
}

int SetToolWnd(LVSITE *s, LVTOOLINSTANCE *t, BYTE *elem, void *value) {
  LVTOOLWND *old = *reinterpret_cast<LVTOOLWND **>(elem);
  LVTOOLWND *nw = *static_cast<LVTOOLWND **>(value);
  // The new reference is taken before the old one is released, so storing the window already held
  // cannot drop its last reference.
  if (nw) LVAddToolWndRef(nw);
  *reinterpret_cast<LVTOOLWND **>(elem) = nw;
  // Detach comes before attach: when old and new are the same window, the reverse order would
  // leave it detached from the tool.
  if (old) {
    ToolWndDetach(old, t);
    LVReleaseToolWnd(old);
  }
  if (nw) ToolWndAttach(nw, t);
  (void)s;
  return 0;
}

int DefSet(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value, bool byRef) {
  LVPARAMDEF *d = nullptr;
  BYTE *elem = nullptr;
  if (int e = ElementAddress(s, t, id, index, value, &d, &elem)) return e;
  // The tool window also has to be attached to its tool, which StoreValue does not do.
  if (id == LVSP_TOOLWND) return SetToolWnd(s, t, elem, value);
  return StoreValue(s, elem, value, int(d->type), byRef || !(d->flags & LVPF_SETCOPY));
}

int DefGet(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value, bool byRef) {
  LVPARAMDEF *d = nullptr;
  BYTE *elem = nullptr;
  if (int e = ElementAddress(s, t, id, index, value, &d, &elem)) return e;
  // The caller's variable is the destination here, and StoreValue releases its former content. For
  // pointer types it must therefore start as null or hold a value the caller owns, never
  // uninitialised memory.
  return StoreValue(s, value, elem, int(d->type), byRef || !(d->flags & LVPF_GETCOPY));
}

int ViaTool(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value, bool set, bool byRef) {
  LVTOOLINFO info;
  if (!t || !value || !GetInfoOf(s, t, &info)) return LVERR(s, LVE_BADARG);
  LVPARAMDEF *d = FindParam(&info, id);
  if (!d) return LVERR(s, LVE_NOPARAM);
  // A tool that flags the parameter handles it in its own entry, which receives the index
  // unchecked and is not told about byRef.
  if (d->flags & (set ? LVPF_SET : LVPF_GET)) {
    auto fn = reinterpret_cast<LVTOOL_GETPARAM>(t->entry[set ? LVEP_SETPARAM : LVEP_GETPARAM]);
    if (!fn) return LVERR(s, LVE_NOENTRY);
    // The extra reference keeps the instance alive should the entry drop the caller's one; it is
    // given back only after ToolResult has used the tool.
    LVAddToolRef(s, t);
    int r = ToolResult(s, fn(s, t, id, index, value), t);
    LVDeleteTool(s, t);
    return r;
  }
  return set ? DefSet(s, t, id, index, value, byRef) : DefGet(s, t, id, index, value, byRef);
}

}  // namespace

int GetInfoOf(LVSITE *s, LVTOOLINSTANCE *t, LVTOOLINFO *out) {
  return t && LVGetRegToolInfo(s, reinterpret_cast<const void *>(uintptr_t(t->toolId)), 1, out);
}

LVPARAMDEF *FindParam(const LVTOOLINFO *info, int id) {
  // Searching from the end makes the last definition win when an id is listed twice.
  for (int i = info->paramCount - 1; i >= 0; --i)
    if (info->params[i].id == id) return &info->params[i];
  return nullptr;
}

int ParamListed(LVSITE *s, LVTOOLINSTANCE *t, int id) {
  LVTOOLINFO info;
  return GetInfoOf(s, t, &info) && FindParam(&info, id) != nullptr;
}

void ClearParam(LVSITE *s, LVTOOLINSTANCE *t, int id, int index) {
  // Sixteen zero bytes cover the largest element, type 9, and read as a null pointer for the
  // pointer types, so the set releases what the slot held. Errors are frozen because the tool may
  // lack the parameter.
  alignas(16) BYTE zero[16] = {};
  LVFreezeError(s);
  LVSetParameter(s, t, id, index, zero);
  LVUnfreezeError(s);
}

// Returns a bit set matching StdParam::kinds. The first capability word decides alone when its low
// three bits are 3, 4 or 5; otherwise all seven words are scanned, so words with modes 0 and 1
// together give 3.
int ToolKinds(const LVTOOLINFO *info) {
  DWORD m0 = info->capsFlags[0] & 7;
  if (m0 == 3) return 1 << 3;
  if (m0 == 4 || m0 == 5) return 1 << 4;
  int kinds = 0;
  for (int k = 0; k < 7; ++k) {
    DWORD m = info->capsFlags[k] & 7;
    if (m == 0) kinds |= 1;
    if (m == 1) kinds |= 2;
  }
  return kinds;
}

// Slots of the pointer types are pointer-sized here; a tool's own offsets are its own.
int MergeParameters(LVTOOLINFO *info, const LVPARAMDEF *const *list) {
  // On failure the result is 0 and params and paramCount stay as they were, though dataSize may
  // already have grown. On success info points to the new array.
  int kinds = ToolKinds(info);
  bool marked[28] = {};
  int own = 0, applicable = 0;
  for (const StdParam &p : g_std)
    if (p.kinds & kinds) ++applicable;
  int listed = 0;
  while (list && list[listed]) ++listed;
  for (int i = 0; i < listed; ++i) {
    const StdParam *p = FindStd(list[i]->id);
    if (!p || !(p->kinds & kinds)) ++own;
  }
  LVPARAMDEF *out = new (std::nothrow) LVPARAMDEF[own + applicable + listed + 1]();
  if (!out) return 0;
  int n = 0;
  for (int i = 0; i < listed; ++i) {
    const LVPARAMDEF &d = *list[i];
    const StdParam *p = FindStd(d.id);
    // An id outside the table, or a repeated standard id, is taken over exactly as the tool wrote
    // it.
    if (!p || marked[p - g_std]) {
      out[n++] = d;
      continue;
    }
    // The table's type replaces the tool's, the larger count wins and the flags are joined, while
    // the tool's offset stays: -23 listed with 1 element becomes 2, with 5 it stays 5. The range
    // check below then tests the widened entry.
    out[n] = {d.id, 0, DWORD(p->type), DWORD(p->count) > d.count ? DWORD(p->count) : d.count, p->flags | d.flags,
              d.offset, 0};
    ++n;
    marked[p - g_std] = true;
  }
  for (int k = 0; k < 28; ++k) {
    const StdParam &p = g_std[k];
    if (!(p.kinds & kinds) || marked[k]) continue;
    // appended behind the tool's data at the slot's own alignment, so a pointer slot is
    // never read from an odd address
    const unsigned align = SlotSize(p.type) >= 8 ? 8u : 4u;
    // Rounds the data size up to the alignment: with 18 bytes so far, an 8-byte slot goes to
    // offset 24 and the size becomes 32, while a 4-byte slot goes to 20 and gives 24.
    const unsigned at = (unsigned(info->dataSize) + align - 1) & ~(align - 1);
    unsigned size = at + unsigned(SlotSize(p.type) * p.count);
    // Offset and data size are stored as WORD, so anything larger would be cut off.
    if (size > 0xFFFF) {
      delete[] out;
      return 0;
    }
    out[n++] = {p.id, 0, DWORD(p.type), DWORD(p.count), p.flags, WORD(at), 0};
    info->dataSize = WORD(size);
  }
  // a tool's own parameter that reaches past its data would let a store write outside it
  for (int i = 0; i < n; ++i) {
    // The type is tested first because SlotSize uses it as a table index.
    if (out[i].type > 14 || out[i].count < 1 ||
        size_t(out[i].offset) + size_t(SlotSize(int(out[i].type))) * out[i].count > info->dataSize) {
      delete[] out;
      return 0;
    }
  }
  info->params = out;
  info->paramCount = n;
  return 1;
}

int StoreValue(LVSITE *s, void *dst, const void *src, int type, int byRef) {
  if (type < 0 || type > 14) return LVERR(s, LVE_PARAMTYPE);
  if (!dst || !src) return LVERR(s, LVE_BADARG);
  switch (type) {
    case 6: {
      const char *text = *static_cast<char *const *>(src);
      char *copy = nullptr;
      // The copy is made before the old string goes, so a failed allocation leaves dst unchanged
      // and copying a slot onto itself works. A null text is stored as null.
      if (text && !(copy = LVAllocString(s, text))) return LVERR(s, LVE_MEMORY);
      Release(s, dst, type);
      *static_cast<char **>(dst) = copy;
      return 0;
    }
    case 10: {
      FRAGMENT *f = *static_cast<FRAGMENT *const *>(src);
      FRAGMENT *v = nullptr;
      if (f) {
        if (byRef) {
          ShareFragment(f);
          v = f;
        } else if (!(v = CreateFragmentIndirect(f))) {
          return LVERR(s, LVE_MEMORY);
        }
      }
      Release(s, dst, type);  // the new value is held before the old one goes
      *static_cast<FRAGMENT **>(dst) = v;
      return 0;
    }
    case 11: {
      WA *w = *static_cast<WA *const *>(src);
      WA *v = nullptr;
      if (w) {
        if (byRef) {
          w->AddRef();
          v = w;
        } else if (!(v = NewWACopy(w))) {
          return LVERR(s, LVE_MEMORY);
        }
      }
      Release(s, dst, type);
      *static_cast<WA **>(dst) = v;
      return 0;
    }
    case 12: {
      LVTOOLINSTANCE *t = *static_cast<LVTOOLINSTANCE *const *>(src);
      // Types 12 to 14 are shared by reference whatever byRef says; only fragments and work areas
      // can be duplicated.
      if (t) LVAddToolRef(s, t);
      Release(s, dst, type);
      *static_cast<LVTOOLINSTANCE **>(dst) = t;
      return 0;
    }
    case 13: {
      LVTOOLWND *w = *static_cast<LVTOOLWND *const *>(src);
      if (w) LVAddToolWndRef(w);
      Release(s, dst, type);
      *static_cast<LVTOOLWND **>(dst) = w;
      return 0;
    }
    case 14: {
      void *d = *static_cast<void *const *>(src);
      if (d) LVAddRefObj(s, d);
      Release(s, dst, type);
      *static_cast<void **>(dst) = d;
      return 0;
    }
    default:
      // The source may be the destination itself, which memmove allows.
      memmove(dst, src, size_t(kElemSize[type]));
      return 0;
  }
}

extern "C" {

char *LVAllocString(LVSITE *, const char *text) {
  // Null yields an allocated empty string, so a null result means only that memory ran out.
  if (!text) text = "";
  size_t n = strlen(text) + 1;
  char *p = static_cast<char *>(LocalAlloc(LMEM_FIXED, n));
  if (p) memcpy(p, text, n);
  return p;
}
void LVDeleteString(LVSITE *, char *copy) {
  if (copy) LocalFree(copy);
}

int LVSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int i, void *v) { return ViaTool(s, t, id, i, v, true, false); }
int LVSetParameterByRef(LVSITE *s, LVTOOLINSTANCE *t, int id, int i, void *v) {
  return ViaTool(s, t, id, i, v, true, true);
}
int LVGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int i, void *v) { return ViaTool(s, t, id, i, v, false, false); }
int LVGetParameterByRef(LVSITE *s, LVTOOLINSTANCE *t, int id, int i, void *v) {
  return ViaTool(s, t, id, i, v, false, true);
}
// Skips the tool's own entry, so that entry can call this for default handling; LVSetParameter
// would lead straight back into it.
int LVDefSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int i, void *v) { return DefSet(s, t, id, i, v, false); }
int LVDefGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int i, void *v) { return DefGet(s, t, id, i, v, false); }

int LVCopyParameter(LVSITE *s, void *dst, const void *src, int type, int byRef) {
  // A null source empties the slot instead of failing; a null destination is then accepted too.
  if (!src) {
    if (type < 0 || type > 14) return LVERR(s, LVE_PARAMTYPE);
    if (dst) Release(s, dst, type);
    return 0;
  }
  return StoreValue(s, dst, src, type, byRef);
}

int LVDeleteParameter(LVSITE *s, void *slot, int type) {
  if (!slot || type < 0 || type > 14) return 0;
  LVFreezeError(s);
  Release(s, slot, type);
  LVUnfreezeError(s);
  return 0;
}

// Gives 0 both for an unknown tool and for a parameter it does not have.
int LVGetParamDimension(LVSITE *s, LVTOOLINSTANCE *t, int id) {
  LVTOOLINFO info;
  if (!GetInfoOf(s, t, &info)) return 0;
  LVPARAMDEF *d = FindParam(&info, id);
  return d ? int(d->count) : 0;
}

int LVCopyToolParams(LVSITE *s, LVTOOLINSTANCE *dst, LVTOOLINSTANCE *src) {
  if (!dst || !src) return 0;
  // The slot passed to the get starts out holding dst. The result is 1 on success, the reverse of
  // the get's own 0.
  LVTOOLINSTANCE *v = dst;
  return LVGetParameter(s, src, 55, 0, &v) == 0 ? 1 : 0;
}

}  // extern "C"
