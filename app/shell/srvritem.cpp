// The image document's server item (srvritem.h).
#include "srvritem.h"

#include <docclip.h>
#include <drawctx.h>
#include <layermgr.h>
#include <selstore.h>

#include <cstring>

#include "dochosthooks.h"
#include "renderings.h"
#include "shell.h"

// Serves one image to OLE in two roles, chosen when the item is built: embedded in a container, or
// held by the clipboard after a copy. The constructor only announces formats; pixels are produced
// when a request reaches OnRenderData, which picks the matching rendering. Size, drawing and both
// bitmap renderings take their layers from OutputLayers, so the role is decided there, while
// Serialize redirects the document's own writing through the host's shared transfer pointer.
// CopyToClipboardOf creates the copy item and hands it to the clipboard.
IMPLEMENT_DYNAMIC(CLvex40SrvrItem, COleServerItem)

CLIPFORMAT LayerClipFormat() {
  // Registered on the first call and kept; Windows returns the same number for the same name in
  // every process of the session.
  static CLIPFORMAT cf = CLIPFORMAT(RegisterClipboardFormatA("LVex40 W32 Layer"));
  return cf;
}

// The product is formed in 64 bits because a large width times 2540 can exceed an int. 640 pixels
// at 96 dpi give 1625600 / 96 = 16933, the fraction dropped. A resolution still not positive after
// the screen fallback leaves that side 0.
SIZE ItemExtent(int w, int h, DWORD resolution, int screenX, int screenY) {
  int dx = int(LOWORD(resolution)), dy = int(HIWORD(resolution));
  if (dx == 0) dx = screenX;
  if (dy == 0) dy = screenY;
  SIZE s{0, 0};
  if (dx > 0) s.cx = LONG(int64_t(w) * 2540 / dx);
  if (dy > 0) s.cy = LONG(int64_t(h) * 2540 / dy);
  return s;
}

namespace {

// Everything a drawing of the item holds, given back on every way out.
struct SiHeld {
  // The destructor deletes the draw context before releasing the work areas it was created on, so
  // it never outlives them.
  ZK_DRAWCONTEXT *dc = nullptr;
  ZkWA2000::WA *composite = nullptr, *mask = nullptr;
  HRGN region = nullptr;
  SiHeld() = default;
  SiHeld(const SiHeld &) = delete;
  SiHeld &operator=(const SiHeld &) = delete;
  ~SiHeld() {
    if (region) ::DeleteObject(region);
    delete dc;
    if (composite) composite->Release();
    if (mask) mask->Release();
  }
};

// The wait cursor for the time of a rendering.
struct SiWait {
  SiWait() { DocHost()->WaitCursor(TRUE); }
  ~SiWait() { DocHost()->WaitCursor(FALSE); }
  SiWait(const SiWait &) = delete;
  SiWait &operator=(const SiWait &) = delete;
};

void SiAnnounce(COleDataSource *s, CLIPFORMAT cf, DWORD tymed) {
  // Index -1 asks for the whole content; OnRenderData refuses any other index.
  FORMATETC fe{cf, nullptr, DVASPECT_CONTENT, -1, tymed};
  s->DelayRenderData(cf, &fe);
}

int SiScreenDpi(int index) {
  if (CLvex40App *a = static_cast<CLvex40App *>(AfxGetApp())) return index == LOGPIXELSX ? a->m_ppiX : a->m_ppiY;
  return 96;
}

}  // namespace

CLvex40SrvrItem::CLvex40SrvrItem(CLvex40Doc *doc, BOOL forCopy) : COleServerItem(doc, TRUE), m_forCopy(forCopy) {
  COleDataSource *s = GetDataSource();
  SiAnnounce(s, CF_DIB, TYMED_HGLOBAL);
  SiAnnounce(s, CF_BITMAP, TYMED_GDI);
  SiAnnounce(s, CF_PALETTE, TYMED_GDI);
  SiAnnounce(s, MaskClipFormat(), TYMED_HGLOBAL);
  SiAnnounce(s, MarkerClipFormat(), TYMED_HGLOBAL);
  SiAnnounce(s, LayerClipFormat(), TYMED_ISTREAM);
}

// Callers must not release the result. A copy's stack is recomposed over its full area on each
// call, so renderings read current pixels; an empty stack is still returned, which is why drawing
// callers check the size themselves.
CLayersManager *CLvex40SrvrItem::OutputLayers() {
  CLvex40Doc *doc = GetDoc();
  if (!doc) return nullptr;
  if (m_forCopy) {
    CLayersManager *m = doc->ClipLayers();
    if (m && m->Width() > 0 && m->Height() > 0) {
      const RECT all{0, 0, m->Width(), m->Height()};
      m->ComposeRect(&all);
    }
    return m;
  }
  return doc->HasLayers() ? doc->GetServedLayers() : nullptr;
}

void CLvex40SrvrItem::Serialize(CArchive &ar) {
  CLvex40Doc *doc = GetDoc();
  // A linked item writes nothing here, since its data stays in the linked file.
  if (!doc || IsLinkedItem()) return;
  if (!m_forCopy || !ar.IsStoring()) {
    doc->Serialize(ar);
    return;
  }
  // the copy's stack is what the document writes
  CLayersManager *m = doc->ClipLayers();
  // Thrown before the host is touched, so nothing needs restoring on this path.
  if (!m) AfxThrowNotSupportedException();
  CDocHost *host = DocHost();
  CLayersManager *was = host->transfer;
  // The extra reference keeps the stack alive while the host points to it. Archive errors arrive
  // as exceptions, so the catch block must put the former pointer back too, or later
  // serializations would use this copy's layers.
  m->AddRef();
  host->transfer = m;
  try {
    doc->Serialize(ar);
  } catch (...) {
    host->transfer = was;
    m->Release();
    throw;
  }
  host->transfer = was;
  m->Release();
}

BOOL CLvex40SrvrItem::OnGetExtent(DVASPECT aspect, CSize &size) {
  if (aspect != DVASPECT_CONTENT) return COleServerItem::OnGetExtent(aspect, size);
  CLayersManager *m = OutputLayers();
  if (!m) return FALSE;
  const SIZE s = ItemExtent(m->Width(), m->Height(), m->Resolution(), SiScreenDpi(LOGPIXELSX), SiScreenDpi(LOGPIXELSY));
  size = CSize(s.cx, s.cy);
  return TRUE;
}

BOOL CLvex40SrvrItem::DrawImage(CLayersManager *m, HDC dc, HPALETTE *palette) {
  SiHeld held;
  held.composite = m->GetCompositeWA();
  if (!held.composite) return FALSE;
  held.dc = WACreateDrawContext(held.composite, nullptr);
  if (!held.dc) return FALSE;
  // The mask is optional: without one the composite is drawn unmasked.
  held.mask = m->GetCompositeMaskWA();
  if (held.mask) held.dc->SetDrawContextMask(held.mask);
  const LONG W = held.composite->GetW(), H = held.composite->GetH();
  // window x 0..W to image x 0..W, window y 0..H to image y H..0
  held.dc->SetXF(ZKXFORM(XFFACT(0, W, 0, W), XFFACT(0, H, H, 0)), 1);
  held.region = ::CreateRectRgn(0, 0, W, H);
  held.dc->Draw(dc, held.region, nullptr, 1, 1, palette);
  return TRUE;
}

BOOL CLvex40SrvrItem::OnDraw(CDC *dc, CSize &) {
  if (!dc || !dc->m_hDC) return FALSE;
  // Set before OutputLayers so that composing a copy also shows the wait cursor.
  SiWait wait;
  CLayersManager *m = OutputLayers();
  if (!m || m->Width() <= 0 || m->Height() <= 0) return FALSE;
  // window origin 0, 0; the device contexts here map one unit to a pixel, so the window
  // extent is the image's W x H as it stands
  ::SetWindowOrgEx(dc->m_hDC, 0, 0, nullptr);
  return DrawImage(m, dc->m_hDC, nullptr);
}

HGLOBAL CLvex40SrvrItem::RenderPackedBitmap() {
  CLayersManager *m = OutputLayers();
  if (!m) return nullptr;
  ZkWA2000::WA *flat = nullptr;
  try {
    // A failure while flattening is turned into a null result, so no C++ exception leaves through
    // the OLE request.
    flat = m->RenderRegion(TRUE, 255, 255, 255);
  } catch (...) {
    flat = nullptr;
  }
  if (!flat) return nullptr;
  HGLOBAL g = PackedDibOfWA(flat);
  flat->Release();
  return g;
}

HBITMAP CLvex40SrvrItem::RenderBitmap(HPALETTE *palette) {
  if (palette) *palette = nullptr;
  CLayersManager *m = OutputLayers();
  if (!m || m->Width() <= 0 || m->Height() <= 0) return nullptr;
  HDC display = ::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (!display) return nullptr;
  HDC memory = ::CreateCompatibleDC(display);
  // Made from the display context, because a new memory context holds a monochrome bitmap and
  // would yield a monochrome result.
  HBITMAP bitmap = memory ? ::CreateCompatibleBitmap(display, m->Width(), m->Height()) : nullptr;
  ::DeleteDC(display);
  if (!bitmap) {
    if (memory) ::DeleteDC(memory);
    return nullptr;
  }
  // The bitmap has to be selected out again before it is deleted or handed on, as GDI does not
  // delete a selected bitmap.
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  HPALETTE drawn = nullptr;
  const BOOL ok = DrawImage(m, memory, &drawn);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  if (!ok) {
    ::DeleteObject(bitmap);
    if (drawn) ::DeleteObject(drawn);
    return nullptr;
  }
  // The caller owns the palette if it asked for one; otherwise it is deleted here.
  if (palette)
    *palette = drawn;
  else if (drawn)
    ::DeleteObject(drawn);
  return bitmap;
}

// Reads the document's copied selection in both roles, without regard to m_forCopy.
HGLOBAL CLvex40SrvrItem::RenderSelection() {
  CLvex40Doc *doc = GetDoc();
  if (!doc) return nullptr;
  SiWait wait;
  // no copied selection: the store holds an empty fragment
  return MakeMaskPayload(doc->ClipSelection(), doc->ImageWidth(), doc->ImageHeight());
}

HGLOBAL CLvex40SrvrItem::RenderMarker() {
  HGLOBAL g = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 4);
  if (!g) return nullptr;
  void *p = ::GlobalLock(g);
  if (!p) {
    ::GlobalFree(g);
    return nullptr;
  }
  // Four characters without a terminating null, filling the block exactly.
  std::memcpy(p, "LVEX", 4);
  ::GlobalUnlock(g);
  return g;
}

BOOL CLvex40SrvrItem::OnRenderData(LPFORMATETC fe, LPSTGMEDIUM medium) {
  if (!fe || !medium || fe->lindex != -1) return FALSE;
  // a request that brings a handle of its own is refused
  if (medium->tymed != TYMED_NULL && medium->hGlobal) return FALSE;
  const CLIPFORMAT cf = fe->cfFormat;
  const bool content = fe->dwAspect == DVASPECT_CONTENT;
  // A null release pointer makes the receiver free the handle. When the rendering failed, the
  // medium is left untouched.
  auto global = [&](HGLOBAL g) {
    if (!g) return FALSE;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = g;
    medium->pUnkForRelease = nullptr;
    return TRUE;
  };
  // The framework records the metafile by calling OnDraw.
  if (cf == CF_METAFILEPICT) return COleServerItem::OnRenderData(fe, medium);
  // The medium field is a bit mask, since a request may accept several kinds at once.
  if (cf == CF_DIB) return (fe->tymed & TYMED_HGLOBAL) && content ? global(RenderPackedBitmap()) : FALSE;
  if (cf == MaskClipFormat()) return (fe->tymed & TYMED_HGLOBAL) ? global(RenderSelection()) : FALSE;
  if (cf == MarkerClipFormat()) return (fe->tymed & TYMED_HGLOBAL) ? global(RenderMarker()) : FALSE;
  if (cf == CF_BITMAP || cf == CF_PALETTE) {
    if (!(fe->tymed & TYMED_GDI) || (cf == CF_BITMAP && !content)) return FALSE;
    SiWait wait;
    HPALETTE palette = nullptr;
    // A palette only results from drawing, so a palette request runs the whole rendering and
    // discards the bitmap.
    HBITMAP bitmap = RenderBitmap(cf == CF_PALETTE ? &palette : nullptr);
    if (!bitmap) return FALSE;
    medium->tymed = TYMED_GDI;
    medium->pUnkForRelease = nullptr;
    if (cf == CF_BITMAP) {
      medium->hBitmap = bitmap;
    } else {
      // a display without a palette draws with none: an empty palette handle
      ::DeleteObject(bitmap);
      medium->hBitmap = reinterpret_cast<HBITMAP>(palette);
    }
    return TRUE;
  }
  return FALSE;
}

BOOL CLvex40SrvrItem::CopyToClipboardOf(CLvex40Doc *doc) {
  if (!doc || !doc->ClipLayers()) return FALSE;
  auto *item = new CLvex40SrvrItem(doc, TRUE);
  BOOL ok = TRUE;
  // Exceptions stop here so that the release below runs on failure too and the item is not leaked.
  try {
    item->CopyToClipboard(FALSE);
  } catch (CException *e) {
    e->Delete();
    ok = FALSE;
  } catch (...) {
    ok = FALSE;
  }
  // the clipboard's source holds the item from now on
  item->ExternalRelease();
  return ok;
}

// ---- the program's document host: the copy and the embedded item go through the item

BOOL CShellDocHostHooks::PutDocumentOnClipboard(CLvex40Doc *doc, BOOL pictureOnly) {
  // a paletted copy carries the picture alone
  if (pictureOnly) return CDocHost::PutDocumentOnClipboard(doc, pictureOnly);
  return CLvex40SrvrItem::CopyToClipboardOf(doc);
}

COleServerItem *CShellDocHostHooks::MakeServerItem(CLvex40Doc *doc) { return doc ? new CLvex40SrvrItem(doc) : nullptr; }
