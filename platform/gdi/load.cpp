// Bitmaps from module resources and from .bmp files.
#include "gdi_internal.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace lvgdi;

namespace {

// Size of the header and colour table of a packed DIB, or 0 when it is not one.
size_t BitsOffset(const BYTE *p, size_t size) {
  // The first four bytes give the header's own size, which tells the old core header from the
  // later ones, so fewer cannot be judged.
  if (size < 4) return 0;
  DWORD hs;
  std::memcpy(&hs, p, 4);
  if (hs == sizeof(BITMAPCOREHEADER)) {
    if (size < hs) return 0;
    BITMAPCOREHEADER h;
    std::memcpy(&h, p, sizeof h);
    // Core headers have no used-colours field, so the table is always full, with 3-byte entries: 8
    // bits gives 12 + 3 * 256 = 780.
    size_t n = h.bcBitCount <= 8 ? (size_t)1 << h.bcBitCount : 0;
    return hs + 3 * n;
  }
  if (hs < sizeof(BITMAPINFOHEADER) || hs > 124 || size < hs) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(&h, p, sizeof h);
  size_t n = 0;
  // A count of zero, or one not below the depth's maximum, means a full table: at 4 bits, 10 gives
  // 10 entries but 0 or 200 gives 16.
  if (h.biBitCount <= 8) n = h.biClrUsed && h.biClrUsed < (1u << h.biBitCount) ? h.biClrUsed : (size_t)1 << h.biBitCount;
  else n = h.biClrUsed > 256 ? 0 : h.biClrUsed;
  size_t off = hs + 4 * n;
  // Only the 40-byte header has its three masks after it, putting the bits at 52 when there is no
  // table; longer headers hold the masks inside and must not be counted twice.
  if (h.biCompression == BI_BITFIELDS && hs == sizeof(BITMAPINFOHEADER)) off += 12;
  return off;
}

// Makes a bitmap from a packed DIB: a DIB section when asked, else a device-dependent
// bitmap (monochrome for 1 bit, the display's format otherwise). cx, cy: 0 keeps the size.
HBITMAP FromPacked(const BYTE *p, size_t size, bool dibSection, int cx, int cy) {
  size_t off = BitsOffset(p, size);
  // BitsOffset checks that the header fits but not the colour table, so this must come before
  // anything uses p + off.
  if (!off || off > size) return nullptr;
  auto *bmi = (const BITMAPINFO *)p;
  auto view = DibView(bmi, DIB_RGB_COLORS, p + off, nullptr);
  if (!view) return nullptr;
  if ((size_t)view->stride * view->height > size - off) return nullptr;  // truncated bits
  // Each side falls back on its own: cx 32 and cy 0 on a 64 x 64 image give 32 x 64, without
  // keeping proportions.
  int w = cx > 0 ? cx : view->width, h = cy > 0 ? cy : view->height;
  HBITMAP out;
  if (dibSection) {
    std::vector<BYTE> hdr(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) + 12);
    auto *bi = (BITMAPINFO *)hdr.data();
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi->bmiHeader.biWidth = w;
    // A negative height marks a top-down DIB, so the section keeps the row order of the source.
    bi->bmiHeader.biHeight = view->topDown ? -h : h;
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = (WORD)view->bpp;
    bi->bmiHeader.biCompression = view->compression;
    if (view->bpp <= 8) {
      bi->bmiHeader.biClrUsed = (DWORD)view->colors.size();
      std::memcpy(bi->bmiColors, view->colors.data(), sizeof(RGBQUAD) * view->colors.size());
    } else if (view->compression == BI_BITFIELDS) {
      // With BI_BITFIELDS the three masks sit where the colour table would start.
      std::memcpy(bi->bmiColors, view->masks, 12);
    }
    out = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, nullptr, nullptr, 0);
  } else if (view->bpp == 1) {
    out = CreateBitmap(w, h, 1, 1, nullptr);
  } else {
    // The screen context only supplies the pixel format; a fresh memory DC would give a monochrome
    // bitmap.
    HDC screen = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    out = CreateCompatibleBitmap(screen, w, h);
    DeleteDC(screen);
  }
  if (!out) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, out);
  StretchDIBits(dc, 0, 0, w, h, 0, 0, view->width, view->height, p + off, bmi, DIB_RGB_COLORS, SRCCOPY);
  // The bitmap has to leave the DC before it is handed out, as it can be selected into only one DC
  // at a time.
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

HBITMAP FromResource(HINSTANCE inst, LPCSTR name, bool dibSection, int cx, int cy) {
  HRSRC r = FindResourceA((HMODULE)inst, name, RT_BITMAP);
  if (!r) return nullptr;
  HGLOBAL g = LoadResource((HMODULE)inst, r);
  const BYTE *p = g ? (const BYTE *)LockResource(g) : nullptr;
  if (!p) return nullptr;
  // A bitmap resource is stored without the file header, so its data is already a packed DIB.
  return FromPacked(p, SizeofResource((HMODULE)inst, r), dibSection, cx, cy);
}

HBITMAP FromFile(LPCSTR path, bool dibSection, int cx, int cy) {
  FILE *f = std::fopen(path, "rb");
  if (!f) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::vector<BYTE> data;
  BYTE buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    data.insert(data.end(), buf, buf + n);
    if (data.size() > ((size_t)1 << 31)) break;
  }
  std::fclose(f);
  // The least accepted is 26 bytes: the 14-byte file header and a 12-byte core header.
  if (data.size() < sizeof(BITMAPFILEHEADER) + 12 || data[0] != 'B' || data[1] != 'M') return nullptr;
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, data.data(), sizeof fh);
  const BYTE *p = data.data() + sizeof fh;
  size_t size = data.size() - sizeof fh;
  // the bits may lie anywhere after the header: repack them right after the colour table
  size_t off = BitsOffset(p, size);
  // bfOffBits counts from the start of the file, off from after the file header: with off 1064 it
  // must be at least 1078. Both tests together also keep the header copy below inside the data.
  if (!off || fh.bfOffBits < sizeof fh + off || fh.bfOffBits > data.size()) return nullptr;
  std::vector<BYTE> packed(p, p + off);
  packed.insert(packed.end(), data.begin() + fh.bfOffBits, data.end());
  return FromPacked(packed.data(), packed.size(), dibSection, cx, cy);
}

}  // namespace

extern "C" {

HBITMAP LoadBitmapA(HINSTANCE inst, LPCSTR name) {
  if (!name) return nullptr;
  return FromResource(inst, name, false, 0, 0);
}

// Only bitmaps are handled; icons and cursors give null. With LR_LOADFROMFILE the name is a path
// and inst is ignored.
HANDLE LoadImageA(HINSTANCE inst, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_BITMAP || !name || cx < 0 || cy < 0 || cx > 65535 || cy > 65535) return nullptr;
  bool dib = (flags & LR_CREATEDIBSECTION) != 0;
  if (flags & LR_LOADFROMFILE) return FromFile(name, dib, cx, cy);
  return FromResource(inst, name, dib, cx, cy);
}

}  // extern "C"
