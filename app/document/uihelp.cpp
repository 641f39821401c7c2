// Bitmaps to packed DIBs and two measurements for combo boxes and toolbars.
#include <windows.h>

#include <cstring>
#include <vector>

#include "maskfilter.h"
#include "pixelhelp.h"

// Returns a 24-bit packed DIB, header and pixels in one movable global block, or null on failure.
// On success the block stays locked and belongs to the caller, who unlocks and frees it.
BITMAPINFOHEADER *BitmapToPackedDIB(HBITMAP bitmap) {
  if (!bitmap) return nullptr;
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC mem = screen ? CreateCompatibleDC(screen) : nullptr;
  BITMAPINFOHEADER *out = nullptr;
  HGLOBAL hg = nullptr;
  if (mem) {
    BITMAPINFO bi;
    std::memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = 40;
    // With no buffer and a bit count of zero, GetDIBits just fills in the header, which supplies
    // the size.
    if (GetDIBits(mem, bitmap, 0, 0, nullptr, &bi, DIB_RGB_COLORS) && bi.bmiHeader.biWidth > 0) {
      LONG w = bi.bmiHeader.biWidth, h = bi.bmiHeader.biHeight < 0 ? -bi.bmiHeader.biHeight : bi.bmiHeader.biHeight;
      // Rows are padded to 32 bits: 5 pixels are 120 bits, rounded up to 4 words or 16 bytes.
      SIZE_T size = SIZE_T((w * 24 + 31) / 32) * SIZE_T(h) * 4 + 40;
      hg = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
      BYTE *block = hg ? static_cast<BYTE *>(GlobalLock(hg)) : nullptr;
      if (block) {
        BITMAPINFOHEADER hdr = bi.bmiHeader;
        hdr.biBitCount = 24;
        hdr.biCompression = 0;
        // A positive height makes GetDIBits deliver the rows bottom-up.
        hdr.biHeight = h;
        hdr.biClrUsed = hdr.biClrImportant = 0;
        hdr.biSizeImage = DWORD(size - 40);
        std::memcpy(block, &hdr, 40);
        if (GetDIBits(mem, bitmap, 0, UINT(h), block + 40, reinterpret_cast<BITMAPINFO *>(block), DIB_RGB_COLORS))
          out = reinterpret_cast<BITMAPINFOHEADER *>(block);
      }
      // Reached with a block only when locking or the second GetDIBits failed.
      if (!out && hg) {
        if (block) GlobalUnlock(hg);
        GlobalFree(hg);
      }
    }
  }
  if (mem) DeleteDC(mem);
  if (screen) DeleteDC(screen);
  return out;
}

// Gives the widest entry, measured in the system font, plus extra and 10; an empty combo or a
// missing DC gives 200.
int GetComboTextWidth(HWND combo, int extra) {
  int n = combo ? int(SendMessage(combo, CB_GETCOUNT, 0, 0)) : 0;
  if (n <= 0) return 200;
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  if (!dc) return 200;
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  int widest = 0;
  for (int i = 0; i < n; ++i) {
    LRESULT len = SendMessage(combo, CB_GETLBTEXTLEN, WPARAM(i), 0);
    if (len < 0) continue;
    // Room for the two blanks appended below and the terminating zero.
    std::vector<char> text(size_t(len) + 3, 0);
    SendMessage(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text.data()));
    std::strcat(text.data(), "  ");
    SIZE sz = {0, 0};
    GetTextExtentPoint32(dc, text.data(), int(std::strlen(text.data())), &sz);
    if (sz.cx > widest) widest = sz.cx;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return widest + extra + 10;
}

int ToolbarHitTest(HWND toolbar, int first, int count, POINT pt) {
  if (!toolbar) return -1;
  int n = int(SendMessage(toolbar, 1048, 0, 0));  // the button count
  if (n <= 0) return -1;
  if (first < 0) first = 0;
  if (first > n - 1) first = n - 1;
  // Added in 64 bits, so a huge count can't overflow; a negative count leaves nothing to search
  // and gives -1.
  long long end = (long long)first + (count < 0 ? 0 : count);
  if (end > n) end = n;
  for (int i = first; i < end; ++i) {
    RECT r = {0, 0, 0, 0};
    if (SendMessage(toolbar, 1053, WPARAM(i), LPARAM(&r)) && PtInRect(&r, pt)) return i;
  }
  return -1;
}

BITMAPINFOHEADER *CopyPackedDib(const BITMAPINFOHEADER *dib) {
  if (!dib || dib->biSize != 40 || dib->biWidth <= 0 || dib->biHeight == 0 || dib->biBitCount == 0 ||
      dib->biBitCount > 32)
    return nullptr;
  long long entries = dib->biBitCount <= 8 ? (1LL << dib->biBitCount) : 0;
  long long h = dib->biHeight < 0 ? -(long long)dib->biHeight : dib->biHeight;
  // An 8-bit image of 10 by 3 takes 40 + 1024 + 3 * 12 = 1100 bytes. The 64-bit arithmetic lets
  // the limit below catch sizes that would wrap in 32 bits.
  long long size = 40 + 4 * entries + h * (((long long)dib->biBitCount * dib->biWidth + 31) / 32) * 4;
  size &= ~3LL;
  if (size > (1LL << 31)) return nullptr;
  HGLOBAL hg = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(size));
  void *p = hg ? GlobalLock(hg) : nullptr;
  if (!p) {
    if (hg) GlobalFree(hg);
    return nullptr;
  }
  std::memcpy(p, dib, size_t(size));
  return static_cast<BITMAPINFOHEADER *>(p);
}
