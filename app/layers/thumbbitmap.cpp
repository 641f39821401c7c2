// Thumbnail bitmaps of the Layers palette and the transparency pattern.
#include <windows.h>

#include <cstring>

#include "layermgr.h"
#include "layerthumbs.h"
#include "pixelhelp.h"

using ZkWA2000::WA;

namespace {

// Packed bitmaps lie in locked global memory and are passed around by pointer. The handle is
// recovered from the pointer, unlocked and then freed; null is accepted.
void FreePacked(BITMAPINFOHEADER *p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(p);
  GlobalUnlock(h);
  GlobalFree(h);
}

// The rectangle clipped to the work area (null: all of it); FALSE when empty.
BOOL ClipToWA(WA *wa, const RECT *rc, RECT *out) {
  // Callers loop over the result without further bounds checks, so they must stop when this
  // answers FALSE.
  RECT all{0, 0, wa->GetW(), wa->GetH()};
  if (!rc) {
    *out = all;
    return all.right > 0 && all.bottom > 0;
  }
  return IntersectImageRect(out, *rc, all);
}

// A bitmap of the size compatible with the screen, selected into a new memory DC.
struct ThumbCanvas {
  HDC dc = nullptr;
  // The destructor leaves the bitmap alone: it is either handed to the caller or deleted by the
  // function that finds Ok() false.
  HBITMAP bitmap = nullptr;
  // What the DC held at first. Putting it back deselects the bitmap, which the receiver could
  // otherwise neither select into another DC nor delete.
  HGDIOBJ old = nullptr;
  ThumbCanvas(int w, int h) {
    HWND desk = GetDesktopWindow();
    HDC screen = GetDC(desk);
    // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap, and
    // one compatible with that would lose the colours.
    bitmap = screen ? CreateCompatibleBitmap(screen, w, h) : nullptr;
    dc = screen ? CreateCompatibleDC(screen) : nullptr;
    if (screen) ReleaseDC(desk, screen);
    if (dc && bitmap) old = SelectObject(dc, bitmap);
  }
  ~ThumbCanvas() {
    if (dc) {
      if (old) SelectObject(dc, old);
      DeleteDC(dc);
    }
  }
  bool Ok() const { return dc && bitmap; }
  // The picture at 1,1 and a one-pixel frame around it; black on any failure.
  void Show(WA *pic, int w, int h, HPEN pen) {
    RECT all{0, 0, pic ? pic->GetW() : 0, pic ? pic->GetH() : 0};
    BITMAPINFOHEADER *dib = pic ? WAToPackedDIB(pic, &all) : nullptr;
    // No picture or a failed conversion blackens the whole area, without a frame.
    if (!dib) {
      PatBlt(dc, 0, 0, w, h, BLACKNESS);
      return;
    }
    // A biClrUsed of 0 means a full colour table. For 8 bits that is 256 entries, so the pixels
    // start at 40 + 1024 = 1064; a 24-bit picture has no table and they start at 40.
    int entries = dib->biBitCount <= 8 ? (dib->biClrUsed ? int(dib->biClrUsed) : 1 << dib->biBitCount) : 0;
    const BYTE *bits = reinterpret_cast<const BYTE *>(dib) + 40 + 4 * entries;
    SetDIBitsToDevice(dc, 1, 1, DWORD(dib->biWidth), DWORD(dib->biHeight), 0, 0, 0, UINT(dib->biHeight), bits,
                      reinterpret_cast<const BITMAPINFO *>(dib), DIB_RGB_COLORS);
    // The pixels lie inside this block, so it can go only after they have been drawn.
    FreePacked(dib);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // With the null brush Rectangle draws just the outline; another brush would paint over the
    // picture.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // Rectangle leaves out its right and bottom coordinates, so a width of 40 puts the frame on
    // columns 0 and 39.
    Rectangle(dc, 0, 0, w, h);
    // The caller deletes its pen after this call, so the pen must not stay selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
  }
};

// The layer's rectangle in the picture (integer division, as the picture shrinks the image).
RECT MapIntoPicture(const RECT &r, int pw, int ph, int W, int H) {
  // W and H must not be 0; the callers have already returned when ThumbnailSize found an empty
  // image. Division truncates toward zero: in a picture 38 wide for an image of 400, a layer from
  // -50 to 150 maps to -4 and 14.
  return RECT{LONG((long long)pw * r.left / W), LONG((long long)ph * r.top / H), LONG((long long)pw * r.right / W),
              LONG((long long)ph * r.bottom / H)};
}

}  // namespace

// The longer side takes the full box side and the other follows in proportion, rounded down: 400
// by 100 in a 40 box gives 40 by 10. A very narrow image can round to 0, as 1000 by 10 does, and
// the callers then draw nothing.
SIZE ThumbnailSize(int W, int H, int w, int h) {
  if (W <= 0 || H <= 0) return SIZE{0, 0};
  if (H < W) return SIZE{w, LONG((long long)H * w / W)};
  return SIZE{LONG((long long)h * W / H), h};
}

void FillWARectColor(WA *wa, COLORREF colour, const RECT *rc) {
  RECT r;
  if (!wa || (wa->GetType() != 16 && wa->GetType() != 64) || !ClipToWA(wa, rc, &r)) return;
  // Pixels are stored blue first, while a COLORREF has red in its low byte.
  BYTE bgr[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
  bool wide = wa->GetType() == 64;
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
  for (int y = r.top; y < r.bottom; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    if (!row) continue;
    for (int x = r.left; x < r.right; ++x)
      for (int c = 0; c < 3; ++c) {
        // 48-bit samples take the byte as their high half, so 255 becomes 65280.
        if (wide)
          reinterpret_cast<WORD *>(row)[x * 3 + c] = WORD(bgr[c] * 256);
        else
          row[x * 3 + c] = bgr[c];
      }
  }
}

void TileTransparencyPattern(WA *wa, const BITMAPINFOHEADER *pat, COLORREF colour, const RECT *rc, int scale) {
  if (!wa) return;
  // Only an uncompressed 24-bit layout can be read below; without such a pattern the area gets the
  // plain colour.
  if (!pat || pat->biBitCount != 24 || pat->biWidth <= 0 || pat->biHeight <= 0) {
    FillWARectColor(wa, colour, rc);
    return;
  }
  RECT r;
  if ((wa->GetType() != 16 && wa->GetType() != 64) || !ClipToWA(wa, rc, &r)) return;
  if (scale <= 0) scale = 1;
  int pw = pat->biWidth, ph = pat->biHeight;
  // The scale is a percentage and the tile side is rounded to an even number, so that both squares
  // of the checkerboard are equally wide: 60 percent of 16 is 9, which becomes 10, two squares of
  // 5.
  int tw = 2 * int(((long long)scale * pw / 100 + 1) / 2), th = 2 * int(((long long)scale * ph / 100 + 1) / 2);
  if (tw < 2) tw = 2;
  if (th < 2) th = 2;
  // Bitmap rows are padded to four bytes: 16 pixels of 24 bits take 48.
  size_t stride = size_t((24 * pw + 31) / 32) * 4;
  const BYTE *bits = reinterpret_cast<const BYTE *>(pat) + pat->biSize;
  bool wide = wa->GetType() == 64;
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
  // The phase counts from the work area's origin and not from the rectangle, so areas filled in
  // separate calls join without a seam.
  int ty = r.top % th;
  for (int y = r.top; y < r.bottom; ++y, ty = (ty + 1) % th) {
    BYTE *row = acc->GetWriteRow(y);
    if (!row) continue;
    const BYTE *prow = bits + stride * size_t((long long)ph * ty / th);
    int tx = r.left % tw;
    for (int x = r.left; x < r.right; ++x, tx = (tx + 1) % tw) {
      // With a tile of 10, column 4 reads pattern column 6 and column 5 reads column 8, where the
      // other square begins.
      const BYTE *p = prow + 3 * size_t((long long)tx * pw / tw);
      for (int c = 0; c < 3; ++c) {
        if (wide)
          reinterpret_cast<WORD *>(row)[x * 3 + c] = WORD(p[c] << 8);
        else
          row[x * 3 + c] = p[c];
      }
    }
  }
}

// The result is a packed bitmap in global memory that the caller owns; a null work area or a
// failed load gives null.
BITMAPINFOHEADER *LoadTransparencyPattern(WA *wa) {
  if (!wa) return nullptr;
  HBITMAP bmp = LoadBitmap(GetModuleHandle(nullptr), MAKEINTRESOURCE(322));
  if (!bmp) {
    // The program carries no bitmap 322: the same checkerboard, drawn here. Rows bottom-up;
    // the lower-left and upper-right squares are white.
    BYTE pixels[16 * 16 * 3];
    // A row is 48 bytes, already a multiple of four, so the array needs no padding.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) std::memset(pixels + (y * 16 + x) * 3, ((x < 8) == (y < 8)) ? 255 : 192, 3);
    BITMAPINFOHEADER h;
    std::memset(&h, 0, sizeof h);
    h.biSize = 40;
    h.biWidth = 16;
    h.biHeight = 16;
    h.biPlanes = 1;
    h.biBitCount = 24;
    HDC screen = GetDC(nullptr);
    if (screen) {
      // The bare header can pass as a BITMAPINFO because a 24-bit bitmap has no colour table to
      // read.
      bmp = CreateDIBitmap(screen, &h, CBM_INIT, pixels, reinterpret_cast<const BITMAPINFO *>(&h), DIB_RGB_COLORS);
      ReleaseDC(nullptr, screen);
    }
  }
  if (!bmp) return nullptr;
  BITMAPINFOHEADER *dib = BitmapToPackedDIB(bmp);
  DeleteObject(bmp);
  return dib;
}

const BITMAPINFOHEADER *CLayersManager::TransparencyPattern() {
  // Loaded on first use and kept. A failed load leaves null, so the next call tries again.
  if (!m_pattern) {
    WA *probe = NewWorkArea(16, 1, 1, nullptr);
    m_pattern = LoadTransparencyPattern(probe);
    if (probe) probe->Release();
  }
  return m_pattern;
}

void CLayersManager::DrawLayerThumbnail(const RECT *target, HBITMAP *bitmap, CLayer *l, COLORREF background,
                                        COLORREF frame) {
  // A bitmap already held is not replaced, which would lose its handle; the caller sets the
  // pointer to null to get a new one, and then owns it.
  if (!target || !bitmap || *bitmap || !l || Find(l) < 0) return;
  SIZE ts = ThumbnailSize(m_width, m_height, target->right - target->left, target->bottom - target->top);
  if (ts.cx < 1 || ts.cy < 1) return;
  ThumbCanvas canvas(ts.cx, ts.cy);
  if (!canvas.Ok()) {
    if (canvas.bitmap) DeleteObject(canvas.bitmap);
    return;
  }
  WA *img = l->GetImage();
  int type = img ? img->GetType() : 0;
  bool paletted = type == 1 || type == 2 || type == 4;
  WA *pic = nullptr;
  if (img) {
    if (paletted) {
      PALETTEENTRY pe[256];
      int n = type == 1 ? 2 : type == 2 ? 16 : 256;
      // The picture has the image's own type and palette because the nearest-pixel drawing copies
      // palette indices. The 2 leaves one pixel for the frame on each side.
      pic = NewWorkArea(type, ts.cx - 2, ts.cy - 2, nullptr);
      if (pic) {
        img->GetPaletteEntries(0, WORD(n), pe);
        pic->SetPaletteEntries(0, WORD(n), pe);
      }
    } else {
      pic = NewWorkArea(16, ts.cx - 2, ts.cy - 2, nullptr);
      // The checkerboard goes in first, so it shows through the mask and wherever the layer does
      // not reach.
      if (pic) TileTransparencyPattern(pic, TransparencyPattern(), background, nullptr, 60);
    }
  }
  bool drawn = false;
  if (pic) {
    RECT r = MapIntoPicture(l->Rect(), pic->GetW(), pic->GetH(), m_width, m_height);
    ThumbKind kind = (type == 8 || type == 32) ? THUMB_GREY_RGB : paletted ? THUMB_NEAREST : THUMB_COLOUR;
    // The result is also 0 when the layer lies outside the picture, and the checkerboard alone is
    // then shown.
    drawn = ::DrawLayerThumbnail(l, pic, &r, kind) == 0;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, frame);
  if (drawn)
    canvas.Show(pic, ts.cx, ts.cy, pen);
  else
    PatBlt(canvas.dc, 0, 0, ts.cx, ts.cy, BLACKNESS);
  DeleteObject(pen);
  if (pic) pic->Release();
  if (img) img->Release();
  *bitmap = canvas.bitmap;
}

void CLayersManager::DrawMaskThumbnail(const RECT *target, HBITMAP *bitmap, CLayer *l) {
  if (!target || !bitmap || *bitmap || !l || Find(l) < 0) return;
  SIZE ts = ThumbnailSize(m_width, m_height, target->right - target->left, target->bottom - target->top);
  if (ts.cx < 1 || ts.cy < 1) return;
  ThumbCanvas canvas(ts.cx, ts.cy);
  if (!canvas.Ok()) {
    if (canvas.bitmap) DeleteObject(canvas.bitmap);
    return;
  }
  WA *img = l->GetImage();
  int type = img ? img->GetType() : 0;
  // The mask picture follows the image: one channel for grey images, 24-bit for others, paletted
  // ones included.
  bool grey = type == 8 || type == 32;
  WA *pic = img ? NewWorkArea(grey ? 8 : 16, ts.cx - 2, ts.cy - 2, nullptr) : nullptr;
  bool ok = pic != nullptr;
  // With no mask the new picture is shown as it was created, so the absence of a mask does not
  // count as a failure.
  if (pic && l->HasMask()) {
    RECT r = MapIntoPicture(l->Rect(), pic->GetW(), pic->GetH(), m_width, m_height);
    ok = ::DrawLayerThumbnail(l, pic, &r, grey ? THUMB_GREY_MASK : THUMB_COLOUR_MASK) == 0;
  }
  if (ok)
    canvas.Show(pic, ts.cx, ts.cy, static_cast<HPEN>(GetStockObject(BLACK_PEN)));
  else
    PatBlt(canvas.dc, 0, 0, ts.cx, ts.cy, BLACKNESS);
  if (pic) pic->Release();
  if (img) img->Release();
  *bitmap = canvas.bitmap;
}
