// The component object core: initialisation, interface identifiers, task memory beyond
// what the shell functions give, and the class objects this process registers.
#include "ole_internal.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

// Defines the interface identifiers and keeps two pieces of process-wide state: a count of OLE
// initialisations and a table of class factories. CoRegisterClassObject puts a factory in the
// table; CoCreateInstance reaches it through CoGetClassObject, has it make the object and lets it
// go again. The table owns one reference on each factory until CoRevokeClassObject removes the
// entry. A single non-recursive mutex guards count and table, so it is let go before a factory's
// QueryInterface or Release runs and before the clipboard is flushed.
#define LV_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  extern "C" const GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// A const at namespace scope has internal linkage in C++, so without the macro's extern other
// source files could not link to these.
LV_DEFINE_GUID(GUID_NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
LV_DEFINE_GUID(IID_NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
LV_DEFINE_GUID(CLSID_NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
// The classic OLE identifiers differ only in the first field and share the tail; this one prints
// as {00000000-0000-0000-C000-000000000046}.
LV_DEFINE_GUID(IID_IUnknown, 0x00000000, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IClassFactory, 0x00000001, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IStream, 0x0000000C, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IStorage, 0x0000000B, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IEnumSTATSTG, 0x0000000D, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IDataObject, 0x0000010E, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IEnumFORMATETC, 0x00000103, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IDropSource, 0x00000121, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IDropTarget, 0x00000122, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IDispatch, 0x00020400, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IPersist, 0x0000010C, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IPersistStorage, 0x0000010A, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IOleObject, 0x00000112, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IOleInPlaceObject, 0x00000113, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IOleWindow, 0x00000114, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IOleInPlaceUIWindow, 0x00000115, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IOleInPlaceFrame, 0x00000116, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IOleInPlaceActiveObject, 0x00000117, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IOleClientSite, 0x00000118, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IOleInPlaceSite, 0x00000119, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_IAdviseSink, 0x0000010F, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
LV_DEFINE_GUID(IID_ISequentialStream, 0x0C733A30, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);

namespace {
std::mutex g_mx;
int g_oleInits = 0;
struct ClassReg {
  DWORD cookie;
  CLSID clsid;
  IUnknown *factory;
  DWORD flags;
  // Set at the first hand-out, but bars further ones only for a REGCLS_SINGLEUSE entry, which
  // stays listed until revoked.
  bool used;
};
std::vector<ClassReg> g_classes;
DWORD g_nextCookie = 1;
}  // namespace

namespace lvole {
bool oleInitialized() {
  std::lock_guard lk(g_mx);
  return g_oleInits > 0;
}

bool sameName(const std::u16string &a, const std::u16string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char16_t x = a[i], y = b[i];
    // Only a to z are folded, so the result does not hang on the locale: 'a' (97) becomes 'A'
    // (65), while accented letters must match exactly.
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

std::u16string wideOf(LPCOLESTR s) { return s ? std::u16string(s) : std::u16string(); }

LPOLESTR taskString(const std::u16string &s) {
  auto *p = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
  if (!p) return nullptr;
  // The extra unit is the terminator that c_str() supplies, so "abc" takes 4 units.
  std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(OLECHAR));
  return p;
}
}  // namespace lvole

// Ignores both arguments and counts nothing, so CoUninitialize has nothing to undo and class
// registrations outlive it.
extern "C" HRESULT CoInitializeEx(LPVOID, DWORD) { return S_OK; }
extern "C" HRESULT CoInitialize(LPVOID r) { return CoInitializeEx(r, COINIT_APARTMENTTHREADED); }
extern "C" void CoUninitialize(void) {}

extern "C" HRESULT OleInitialize(LPVOID) {
  std::lock_guard lk(g_mx);
  // Repeat calls are counted too: S_FALSE is a success code and needs its own OleUninitialize.
  return g_oleInits++ ? S_FALSE : S_OK;
}

extern "C" void OleUninitialize(void) {
  bool last;
  {
    std::lock_guard lk(g_mx);
    // A surplus call is ignored; a count below zero would make the next OleInitialize answer
    // S_FALSE.
    if (g_oleInits == 0) return;
    last = --g_oleInits == 0;
  }
  // Decided under the lock but acted on outside it, since oleInitialized takes the same mutex and
  // would deadlock if the flush came to ask it.
  if (last) {
    // what the clipboard still holds is rendered before the object goes
    OleFlushClipboard();
    lvole::clipboardShutdown();
  }
}

extern "C" LPVOID CoTaskMemRealloc(LPVOID mem, SIZE_T bytes) {
  // task memory is the C heap (CoTaskMemAlloc and CoTaskMemFree of the shell functions)
  if (!mem) return CoTaskMemAlloc(bytes);
  // Zero bytes are asked for as one, because realloc with size 0 may free the block and return
  // null. If it fails, null comes back and the old block still belongs to the caller.
  return std::realloc(mem, bytes ? bytes : 1);
}

extern "C" HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown *factory, DWORD, DWORD flags, LPDWORD cookie) {
  if (!factory || !cookie) return E_INVALIDARG;
  factory->AddRef();
  std::lock_guard lk(g_mx);
  *cookie = g_nextCookie++;
  g_classes.push_back({*cookie, clsid, factory, flags, false});
  return S_OK;
}

extern "C" HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown *f = nullptr;
  {
    std::lock_guard lk(g_mx);
    for (size_t i = 0; i < g_classes.size(); i++)
      if (g_classes[i].cookie == cookie) {
        f = g_classes[i].factory;
        g_classes.erase(g_classes.begin() + i);
        break;
      }
  }
  if (!f) return E_INVALIDARG;
  // May be the last reference, and a destructor run under the lock could not call back into these
  // functions.
  f->Release();
  return S_OK;
}

extern "C" HRESULT CoGetClassObject(REFCLSID clsid, DWORD, LPVOID, REFIID riid, LPVOID *out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IUnknown *f = nullptr;
  {
    std::lock_guard lk(g_mx);
    // Entries are tried in registration order, so the oldest usable one wins when a class is
    // registered twice.
    for (auto &c : g_classes)
      if (c.clsid == clsid && !(c.flags == REGCLS_SINGLEUSE && c.used)) {
        f = c.factory;
        c.used = true;
        // Taken while the lock is held; otherwise a revoke on another thread could destroy the
        // factory before QueryInterface below.
        f->AddRef();
        break;
      }
  }
  if (!f) return REGDB_E_CLASSNOTREG;
  HRESULT hr = f->QueryInterface(riid, out);
  f->Release();
  return hr;
}

extern "C" HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD ctx, REFIID riid, LPVOID *out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IClassFactory *cf = nullptr;
  HRESULT hr = CoGetClassObject(clsid, ctx, nullptr, IID_IClassFactory, reinterpret_cast<void **>(&cf));
  if (FAILED(hr)) return hr;
  hr = cf->CreateInstance(outer, riid, out);
  // Drops only the reference CoGetClassObject gave; the table keeps its own.
  cf->Release();
  return hr;
}

extern "C" HRESULT CoCreateGuid(GUID *out) {
  if (!out) return E_POINTER;
  static std::mutex mx;
  static std::random_device rd;
  // Concurrent calls on one random_device are not guaranteed to work, so the four draws run under
  // a lock.
  std::lock_guard lk(mx);
  BYTE b[16];
  for (int i = 0; i < 16; i += 4) {
    unsigned v = rd();
    std::memcpy(b + i, &v, 4);
  }
  b[6] = (b[6] & 0x0F) | 0x40;  // version 4
  b[8] = (b[8] & 0x3F) | 0x80;  // variant
  std::memcpy(&out->Data1, b, 4);
  std::memcpy(&out->Data2, b + 4, 2);
  std::memcpy(&out->Data3, b + 6, 2);
  std::memcpy(out->Data4, b + 8, 8);
  return S_OK;
}

extern "C" int StringFromGUID2(REFGUID g, LPOLESTR out, int size) {
  char s[40];
  snprintf(s, sizeof s, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned)g.Data1, g.Data2, g.Data3,
           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  // The text is 38 characters plus the terminator, and size counts characters, not bytes; a
  // smaller buffer is left untouched.
  if (!out || size < 39) return 0;
  for (int i = 0; i < 39; i++) out[i] = (OLECHAR)s[i];
  return 39;
}

extern "C" HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out) {
  if (!out) return E_INVALIDARG;
  *out = CLSID_NULL;
  if (!text) return S_OK;
  // Index in the text of the first hex digit of each byte, skipping the brace and dashes: byte 4
  // starts at 10, just after the dash at 9.
  static const int pos[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
  std::u16string t(text);
  if (t.size() != 38 || t[0] != '{' || t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-' || t[37] != '}')
    return CO_E_CLASSSTRING;
  BYTE b[16];
  for (int i = 0; i < 16; i++) {
    int v = 0;
    for (int k = 0; k < 2; k++) {
      char16_t c = t[pos[i] + k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      // The output already holds CLSID_NULL, so text that fails here leaves no half-read
      // identifier behind.
      if (d < 0) return CO_E_CLASSSTRING;
      v = v * 16 + d;
    }
    b[i] = (BYTE)v;
  }
  // Bytes are in reading order, highest first, so shifts give the same value on either byte order:
  // "0002040A" yields 0x0002040A.
  out->Data1 = (DWORD)b[0] << 24 | (DWORD)b[1] << 16 | (DWORD)b[2] << 8 | b[3];
  out->Data2 = (WORD)(b[4] << 8 | b[5]);
  out->Data3 = (WORD)(b[6] << 8 | b[7]);
  std::memcpy(out->Data4, b + 8, 8);
  return S_OK;
}
