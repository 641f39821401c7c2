// Media, format enumerators and the OLE clipboard. The clipboard holds the data object
// that was set and offers its formats on the clipboard of the user layer, rendered when
// someone asks for them; OleGetClipboard answers a data object over whatever the
// clipboard holds (the set object itself while it is there, else the user layer's data).
#include "ole_internal.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

// ---- media and format records ----

extern "C" void ReleaseStgMedium(LPSTGMEDIUM m) {
  if (!m) return;
  // When an owner object is given, releasing it is the whole cleanup; freeing the handle as well
  // would free it twice.
  if (m->pUnkForRelease) {
    m->pUnkForRelease->Release();
  } else {
    switch (m->tymed) {
      case TYMED_HGLOBAL:
        if (m->hGlobal) GlobalFree(m->hGlobal);
        break;
      case TYMED_ISTREAM:
        if (m->pstm) m->pstm->Release();
        break;
      case TYMED_ISTORAGE:
        if (m->pstg) m->pstg->Release();
        break;
      case TYMED_GDI:
        if (m->hBitmap) DeleteObject(m->hBitmap);
        break;
      case TYMED_FILE:
        // Only the name string is freed; the file itself stays on disk.
        CoTaskMemFree(m->lpszFileName);
        break;
      default:
        break;
    }
  }
  // Zeroing leaves the medium empty, so releasing it a second time does nothing.
  std::memset(m, 0, sizeof *m);
}

extern "C" HANDLE OleDuplicateData(HANDLE src, CLIPFORMAT cf, UINT flags) {
  if (!src) return nullptr;
  if (cf == CF_BITMAP) {
    BITMAP bm{};
    if (!GetObjectA(src, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
    HDC s = CreateCompatibleDC(nullptr), d = CreateCompatibleDC(nullptr);
    HGDIOBJ os = SelectObject(s, src);
    // The source must already be selected into s: a fresh memory DC holds a monochrome bitmap, and
    // a copy made compatible with that would lose its colours.
    HBITMAP copy = CreateCompatibleBitmap(s, bm.bmWidth, bm.bmHeight);
    if (copy) {
      HGDIOBJ od = SelectObject(d, copy);
      BitBlt(d, 0, 0, bm.bmWidth, bm.bmHeight, s, 0, 0, SRCCOPY);
      // The copy is deselected before it is returned, because a bitmap still selected into a DC
      // cannot be selected elsewhere or deleted.
      SelectObject(d, od);
    }
    SelectObject(s, os);
    DeleteDC(s);
    DeleteDC(d);
    return copy;
  }
  if (cf == CF_PALETTE) {
    UINT n = GetPaletteEntries((HPALETTE)src, 0, 0, nullptr);
    if (!n || n > 256) return nullptr;
    // LOGPALETTE already includes one entry, so the buffer has room for one more than is needed.
    std::vector<BYTE> buf(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
    auto *lp = reinterpret_cast<LOGPALETTE *>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = (WORD)n;
    GetPaletteEntries((HPALETTE)src, 0, n, lp->palPalEntry);
    return CreatePalette(lp);
  }
  SIZE_T n = GlobalSize(src);
  if (GlobalFlags(src) == GMEM_INVALID_HANDLE) return nullptr;
  HGLOBAL h = GlobalAlloc(flags ? flags : GMEM_MOVEABLE, n);
  if (!h) return nullptr;
  void *from = GlobalLock(src), *to = GlobalLock(h);
  // A failed lock matters only when there are bytes to copy; an empty block may lock to null and
  // still be duplicated.
  if (n && (!from || !to)) {
    if (from) GlobalUnlock(src);
    if (to) GlobalUnlock(h);
    GlobalFree(h);
    return nullptr;
  }
  if (n) std::memcpy(to, from, n);
  GlobalUnlock(src);
  GlobalUnlock(h);
  return h;
}

namespace lvole {
static const size_t kTdFixed = offsetof(DVTARGETDEVICE, tdData);

// Makes a deep copy whose target device belongs to the receiver, to be freed with freeFormat.
bool copyFormat(const FORMATETC &from, FORMATETC &to) {
  to = from;
  // Cleared before any check, so a failed copy never leaves the caller's pointer in a record that
  // will later be freed.
  to.ptd = nullptr;
  if (!from.ptd) return true;
  DWORD n = from.ptd->tdSize;
  if (n < kTdFixed || n > 0x10000) return false;
  to.ptd = static_cast<DVTARGETDEVICE *>(CoTaskMemAlloc(n));
  if (!to.ptd) return false;
  std::memcpy(to.ptd, from.ptd, n);
  return true;
}

void freeFormat(FORMATETC &f) {
  CoTaskMemFree(f.ptd);
  f.ptd = nullptr;
}

bool sameTargetDevice(const DVTARGETDEVICE *a, const DVTARGETDEVICE *b) {
  if (!a || !b) return a == b;
  // Sizes are compared first, so memcmp never reads past the shorter record.
  return a->tdSize == b->tdSize && std::memcmp(a, b, a->tdSize) == 0;
}
}  // namespace lvole

namespace {

// Holds its own copies of the formats and a cursor; each record handed out is a further copy that
// the caller must free.
class FormatEnum final : public lvole::ComObject<FormatEnum, IEnumFORMATETC, IID_IEnumFORMATETC> {
 public:
  FormatEnum() = default;
  ~FormatEnum() {
    for (auto &f : items_) lvole::freeFormat(f);
  }
  bool add(const FORMATETC &f) {
    FORMATETC c;
    if (!lvole::copyFormat(f, c)) return false;
    items_.push_back(c);
    return true;
  }
  HRESULT Next(ULONG count, FORMATETC *out, ULONG *fetched) override {
    if (fetched) *fetched = 0;
    if (!out) return E_POINTER;
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && at_ < items_.size()) {
      // A failed copy ends the batch without moving the cursor, so the same entry comes next time.
      // With 3 entries, Next(2) answers S_OK and a second Next(2) fetches 1 with S_FALSE.
      if (!lvole::copyFormat(items_[at_], out[n])) break;
      at_++;
      n++;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    size_t left = items_.size() - at_;
    // The cursor stops at the end: skipping 5 with 3 left moves by 3 and answers S_FALSE.
    at_ += std::min<size_t>(left, count);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumFORMATETC **out) override {
    if (!out) return E_POINTER;
    auto *e = new FormatEnum;
    for (auto &f : items_) e->add(f);
    // The clone carries on from the same position and then moves independently.
    e->at_ = at_;
    *out = e;
    return S_OK;
  }

 private:
  std::vector<FORMATETC> items_;
  size_t at_ = 0;
};

}  // namespace

extern "C" HRESULT CreateFormatEnumerator(UINT count, const FORMATETC *formats, IEnumFORMATETC **out) {
  if (!out || (count && !formats)) return E_INVALIDARG;
  *out = nullptr;
  auto *e = new FormatEnum;
  for (UINT i = 0; i < count; i++)
    if (!e->add(formats[i])) {
      // Releasing the half-filled enumerator also frees the records it has already copied.
      e->Release();
      return E_INVALIDARG;
    }
  *out = e;
  return S_OK;
}

// ---- the clipboard ----

namespace {

// Recursive because clipWindow holds it while creating the window, which calls ClipWndProc on the
// same thread.
std::recursive_mutex g_mx;
IDataObject *g_src = nullptr;      // the object set, held while it owns the clipboard
std::vector<FORMATETC> g_offered;  // its formats put on the user layer's clipboard
HWND g_wnd = nullptr;              // the clipboard's owner window
const char kWndClass[] = "LvOleClipboard";

void dropSource() {
  IDataObject *src;
  {
    std::lock_guard lk(g_mx);
    src = g_src;
    g_src = nullptr;
    for (auto &f : g_offered) lvole::freeFormat(f);
    g_offered.clear();
  }
  // Released outside the lock, since a final release runs the source's own code, which may call
  // back into the clipboard.
  if (src) src->Release();
}

// The source held while the user layer's clipboard is still ours, with a reference.
IDataObject *currentSource() {
  std::lock_guard lk(g_mx);
  if (!g_src || !g_wnd || GetClipboardOwner() != g_wnd) return nullptr;
  // The reference is taken under the lock, so dropSource on another thread cannot release the
  // object between the test and its use.
  g_src->AddRef();
  return g_src;
}

// The bytes of a stream from a data object, read from its start to its end into a new
// global block. The stream is input: its answers are checked, its size is not trusted.
HGLOBAL streamToGlobal(IStream *s) {
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::vector<BYTE> all;
  BYTE buf[65536];
  for (;;) {
    ULONG n = 0;
    HRESULT hr = s->Read(buf, sizeof buf, &n);
    if (FAILED(hr)) return nullptr;
    if (n > sizeof buf) return nullptr;  // a stream that claims more than it was asked for
    // Only a read of zero bytes ends the loop; a short read just goes round again.
    if (!n) break;
    if (all.size() + n > 0x40000000u) return nullptr;
    all.insert(all.end(), buf, buf + n);
  }
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, all.size());
  if (!h) return nullptr;
  if (!all.empty()) {
    void *p = GlobalLock(h);
    if (!p) {
      GlobalFree(h);
      return nullptr;
    }
    std::memcpy(p, all.data(), all.size());
    GlobalUnlock(h);
  }
  return h;
}

// A handle the user layer's clipboard can own, made from a medium (which is released).
HANDLE handleFromMedium(CLIPFORMAT cf, STGMEDIUM &m) {
  HANDLE h = nullptr;
  switch (m.tymed) {
    case TYMED_HGLOBAL:
      // The clipboard will own the handle it is given. A block with a separate owner must
      // therefore be copied, while an unshared one is handed over as it is.
      if (m.pUnkForRelease || !m.hGlobal) {
        h = OleDuplicateData(m.hGlobal, cf, GMEM_MOVEABLE);
      } else {
        h = m.hGlobal;
        // Cleared so that ReleaseStgMedium below does not free the block just handed over.
        m.hGlobal = nullptr;
      }
      break;
    case TYMED_ISTREAM:
      if (m.pstm) h = streamToGlobal(m.pstm);
      break;
    case TYMED_GDI:
      if ((cf == CF_BITMAP && GetObjectType(m.hBitmap) == OBJ_BITMAP) ||
          (cf == CF_PALETTE && GetObjectType(m.hBitmap) == OBJ_PAL)) {
        if (m.pUnkForRelease) {
          h = OleDuplicateData(m.hBitmap, cf, 0);
        } else {
          h = m.hBitmap;
          m.hBitmap = nullptr;
        }
      }
      break;
  }
  ReleaseStgMedium(&m);
  return h;
}

// Renders one offered format onto the user layer's clipboard (which is open).
void renderFormat(UINT cf) {
  IDataObject *src = currentSource();
  if (!src) return;
  FORMATETC fe{};
  bool found = false;
  {
    std::lock_guard lk(g_mx);
    for (auto &f : g_offered)
      if (f.cfFormat == cf) {
        fe = f;
        // The target device still belongs to g_offered, which may free it once the lock is gone,
        // so the copied record must not keep the pointer.
        fe.ptd = nullptr;
        fe.tymed = f.tymed & (TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_GDI);
        found = true;
        break;
      }
  }
  if (found) {
    // Media are asked for one at a time, so the source gets no choice. For an offer of global
    // memory and stream, the stream is tried only if global memory fails or gives no handle.
    for (DWORD t : {TYMED_HGLOBAL, TYMED_GDI, TYMED_ISTREAM}) {
      if (!(fe.tymed & t)) continue;
      FORMATETC one = fe;
      one.tymed = t;
      STGMEDIUM m{};
      if (FAILED(src->GetData(&one, &m))) continue;
      HANDLE h = handleFromMedium((CLIPFORMAT)cf, m);
      if (h) {
        SetClipboardData(cf, h);
        break;
      }
    }
  }
  src->Release();
}

LRESULT CALLBACK ClipWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_RENDERFORMAT:
      // Whoever asked for the format already has the clipboard open, so the rendering must not
      // open it again.
      renderFormat((UINT)wp);
      return 0;
    case WM_RENDERALLFORMATS:
      return 0;
    case WM_DESTROYCLIPBOARD:
      // someone else emptied the clipboard: the object set is let go
      dropSource();
      return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

HWND clipWindow() {
  std::lock_guard lk(g_mx);
  // The handle is checked because a window is destroyed along with the thread that created it.
  if (g_wnd && IsWindow(g_wnd)) return g_wnd;
  WNDCLASSA wc{};
  wc.lpfnWndProc = ClipWndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kWndClass;
  // The result is ignored: if an earlier window already registered the class, this call fails and
  // the creation below still works.
  RegisterClassA(&wc);
  g_wnd = CreateWindowExA(0, kWndClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  return g_wnd;
}

bool isGdiFormat(CLIPFORMAT cf) { return cf == CF_BITMAP || cf == CF_PALETTE; }

// The data object OleGetClipboard answers.
class ClipboardObject final : public lvole::ComObject<ClipboardObject, IDataObject, IID_IDataObject> {
 public:
  HRESULT GetData(FORMATETC *fe, STGMEDIUM *m) override {
    if (!fe || !m) return E_INVALIDARG;
    std::memset(m, 0, sizeof *m);
    // While our source owns the clipboard it is asked directly, so media that the user layer
    // cannot carry, such as storages, remain available.
    if (IDataObject *src = currentSource()) {
      HRESULT hr = src->GetData(fe, m);
      src->Release();
      return hr;
    }
    if (fe->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
    HANDLE h = IsClipboardFormatAvailable(fe->cfFormat) ? GetClipboardData(fe->cfFormat) : nullptr;
    HRESULT hr = DV_E_FORMATETC;
    if (h) {
      if (isGdiFormat(fe->cfFormat)) {
        if (fe->tymed & TYMED_GDI) {
          // The clipboard keeps its own handle, which may be used only until it is closed, so the
          // caller receives a duplicate.
          m->hBitmap = (HBITMAP)OleDuplicateData(h, fe->cfFormat, 0);
          m->tymed = TYMED_GDI;
          hr = m->hBitmap ? S_OK : E_OUTOFMEMORY;
        } else {
          hr = DV_E_TYMED;
        }
      } else if (fe->tymed & (TYMED_HGLOBAL | TYMED_ISTREAM)) {
        HGLOBAL copy = OleDuplicateData(h, fe->cfFormat, GMEM_MOVEABLE);
        if (!copy) {
          hr = E_OUTOFMEMORY;
        } else if (fe->tymed & TYMED_HGLOBAL) {
          m->tymed = TYMED_HGLOBAL;
          m->hGlobal = copy;
          hr = S_OK;
        } else {
          // TRUE makes the stream own the block and free it on its last release; if no stream is
          // made, the block is freed here instead.
          hr = CreateStreamOnHGlobal(copy, TRUE, &m->pstm);
          if (SUCCEEDED(hr))
            m->tymed = TYMED_ISTREAM;
          else
            GlobalFree(copy);
        }
      } else {
        hr = DV_E_TYMED;
      }
    }
    CloseClipboard();
    return hr;
  }
  HRESULT GetDataHere(FORMATETC *fe, STGMEDIUM *m) override {
    if (IDataObject *src = currentSource()) {
      HRESULT hr = src->GetDataHere(fe, m);
      src->Release();
      return hr;
    }
    return E_NOTIMPL;
  }
  HRESULT QueryGetData(FORMATETC *fe) override {
    if (!fe) return E_INVALIDARG;
    if (IDataObject *src = currentSource()) {
      HRESULT hr = src->QueryGetData(fe);
      src->Release();
      return hr;
    }
    if (fe->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!IsClipboardFormatAvailable(fe->cfFormat)) return DV_E_FORMATETC;
    // Must match the media GetData can produce, or a caller would be promised something it then
    // cannot get.
    DWORD ok = isGdiFormat(fe->cfFormat) ? TYMED_GDI : TYMED_HGLOBAL | TYMED_ISTREAM;
    return fe->tymed & ok ? S_OK : DV_E_TYMED;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) override {
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD dir, IEnumFORMATETC **out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (dir != DATADIR_GET) return E_NOTIMPL;
    if (IDataObject *src = currentSource()) {
      HRESULT hr = src->EnumFormatEtc(dir, out);
      src->Release();
      return hr;
    }
    std::vector<FORMATETC> list;
    if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
    // Format 0 both starts and ends the listing, and the clipboard has to stay open throughout.
    for (UINT cf = EnumClipboardFormats(0); cf; cf = EnumClipboardFormats(cf))
      list.push_back({(CLIPFORMAT)cf, nullptr, DVASPECT_CONTENT, -1,
                      isGdiFormat((CLIPFORMAT)cf) ? (DWORD)TYMED_GDI : (DWORD)(TYMED_HGLOBAL | TYMED_ISTREAM)});
    CloseClipboard();
    return CreateFormatEnumerator((UINT)list.size(), list.data(), out);
  }
  HRESULT DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
};

}  // namespace

namespace lvole {
void clipboardShutdown() {
  dropSource();
  HWND w;
  {
    std::lock_guard lk(g_mx);
    w = g_wnd;
    // Cleared before the window is destroyed, so currentSource finds no owner, and the messages
    // sent on destruction arrive with the lock free.
    g_wnd = nullptr;
  }
  if (w && IsWindow(w)) DestroyWindow(w);
}
}  // namespace lvole

extern "C" HRESULT OleSetClipboard(LPDATAOBJECT data) {
  if (!lvole::oleInitialized()) return CO_E_NOTINITIALIZED;
  HWND w = clipWindow();
  if (!w) return CLIPBRD_E_CANT_OPEN;
  // Opening with this window makes it the owner once the clipboard is emptied, which is what
  // currentSource later checks.
  if (!OpenClipboard(w)) return CLIPBRD_E_CANT_OPEN;
  // emptying tells the old owner (this window too) to let its data go
  if (!EmptyClipboard()) {
    CloseClipboard();
    return CLIPBRD_E_CANT_EMPTY;
  }
  // Does nothing if WM_DESTROYCLIPBOARD already reached this window. With null data the function
  // ends here with an emptied clipboard and S_OK.
  dropSource();
  HRESULT hr = S_OK;
  if (data) {
    IEnumFORMATETC *e = nullptr;
    std::vector<FORMATETC> offered;
    if (SUCCEEDED(data->EnumFormatEtc(DATADIR_GET, &e)) && e) {
      FORMATETC f;
      ULONG got = 0;
      while (e->Next(1, &f, &got) == S_OK && got == 1) {
        // The user layer keeps one entry per format number, so the first record wins and a later
        // one with another aspect or medium is freed.
        bool dup = std::any_of(offered.begin(), offered.end(), [&](const FORMATETC &o) { return o.cfFormat == f.cfFormat; });
        // A format offered only as a storage is left out here but can still be had from the source
        // through OleGetClipboard.
        if (f.cfFormat && !dup && (f.tymed & (TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_GDI)) &&
            (!isGdiFormat(f.cfFormat) || (f.tymed & TYMED_GDI))) {
          offered.push_back(f);
          SetClipboardData(f.cfFormat, nullptr);  // rendered when asked for
        } else {
          lvole::freeFormat(f);
        }
      }
      e->Release();
    } else {
      hr = CLIPBRD_E_CANT_SET;
    }
    if (SUCCEEDED(hr)) {
      data->AddRef();
      std::lock_guard lk(g_mx);
      g_src = data;
      // Swaps in the new records and takes back the list dropSource emptied, so the loop below
      // does not free what was just published. This happens before the clipboard closes, so no
      // other program can ask for a format while the source is unset.
      g_offered.swap(offered);
    }
    for (auto &f : offered) lvole::freeFormat(f);
  }
  CloseClipboard();
  return hr;
}

extern "C" HRESULT OleGetClipboard(LPDATAOBJECT *out) {
  if (!out) return E_INVALIDARG;
  *out = new ClipboardObject;
  return S_OK;
}

extern "C" HRESULT OleIsCurrentClipboard(LPDATAOBJECT data) {
  if (!data) return S_FALSE;
  IDataObject *src = currentSource();
  // Compares the pointers as given; with no current source, src is null and the answer is S_FALSE.
  HRESULT hr = src == data ? S_OK : S_FALSE;
  if (src) src->Release();
  return hr;
}

extern "C" HRESULT OleFlushClipboard(void) {
  IDataObject *src = currentSource();
  if (!src) return S_OK;
  src->Release();
  HWND w = clipWindow();
  if (!OpenClipboard(w)) return CLIPBRD_E_CANT_OPEN;
  std::vector<UINT> formats;
  {
    std::lock_guard lk(g_mx);
    // The numbers are copied out so that the lock is not held while the source renders its data.
    for (auto &f : g_offered) formats.push_back(f.cfFormat);
  }
  for (UINT cf : formats) GetClipboardData(cf);  // asks this window to render it
  // Must follow the rendering, which needs the source. Afterwards data objects read the rendered
  // handles from the user layer.
  dropSource();
  CloseClipboard();
  return S_OK;
}

namespace {
// The formats a data object offers, as numbers; false when it cannot say.
bool offeredFormats(IDataObject *d, std::vector<CLIPFORMAT> &out) {
  IEnumFORMATETC *e = nullptr;
  if (FAILED(d->EnumFormatEtc(DATADIR_GET, &e)) || !e) return false;
  FORMATETC f;
  ULONG got = 0;
  // The cap stops an enumerator that never reports its end.
  while (out.size() < 4096 && e->Next(1, &f, &got) == S_OK && got == 1) {
    out.push_back(f.cfFormat);
    lvole::freeFormat(f);
  }
  e->Release();
  return true;
}
bool has(const std::vector<CLIPFORMAT> &v, UINT cf) { return std::find(v.begin(), v.end(), cf) != v.end(); }
}  // namespace

extern "C" HRESULT OleQueryCreateFromData(LPDATAOBJECT data) {
  if (!data) return E_INVALIDARG;
  std::vector<CLIPFORMAT> v;
  if (!offeredFormats(data, v)) return S_FALSE;
  // Embeddable formats are looked for before pictures: "Embed Source" with CF_DIB answers S_OK,
  // CF_DIB alone answers OLE_S_STATIC.
  for (const char *n : {"Embedded Object", "Embed Source", "FileName", "FileNameW"})
    if (has(v, RegisterClipboardFormatA(n))) return S_OK;
  for (UINT cf : {(UINT)CF_METAFILEPICT, (UINT)CF_ENHMETAFILE, (UINT)CF_DIB, (UINT)CF_BITMAP})
    if (has(v, cf)) return OLE_S_STATIC;
  return S_FALSE;
}

extern "C" HRESULT OleQueryLinkFromData(LPDATAOBJECT data) {
  if (!data) return E_INVALIDARG;
  std::vector<CLIPFORMAT> v;
  if (!offeredFormats(data, v)) return S_FALSE;
  // Registering the same name again returns the same number, so the result can be compared with
  // what the source registered.
  return has(v, RegisterClipboardFormatA("Link Source")) ? S_OK : S_FALSE;
}
