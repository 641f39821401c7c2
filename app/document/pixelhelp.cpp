// Byte order, fixed point, PackBits and packed DIBs.
#include "pixelhelp.h"

#include <cstring>

WORD *SwapShortBE(WORD *v) {
  *v = static_cast<WORD>((*v >> 8) | (*v << 8));
  return v;
}

DWORD *SwapLongBE(DWORD *v) {
  DWORD x = *v;
  *v = (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
  return v;
}

// The bits are read as unsigned, so results run from 0 to just under 65536: 0x00018000 gives 0.5 +
// 1 = 1.5.
double Fixed16ToFloat(LONG v) {
  DWORD u = static_cast<DWORD>(v);
  return static_cast<double>(u & 0xFFFF) / 65536.0 + static_cast<double>(u >> 16);
}

// Returns the number of source bytes consumed, which lets a caller step to the next packed row.
// Both counts are checked per byte, so a packet that overruns either buffer is cut short.
int PackBitsDecode(BYTE *dst, const BYTE *src, int srcCount, int outCount) {
  int in = 0, out = 0;
  while (out < outCount && in < srcCount) {
    int h = src[in++];
    if (h < 128) {
      int n = h + 1;
      for (int k = 0; k < n && out < outCount && in < srcCount; ++k) dst[out++] = src[in++];
    } else if (h > 128) {
      if (in >= srcCount) break;
      BYTE b = src[in++];
      // A header of 254 repeats the next byte 3 times; 128 matches neither branch and is skipped.
      int n = 257 - h;
      for (int k = 0; k < n && out < outCount; ++k) dst[out++] = b;
    }
  }
  // Input that ends early leaves the rest of the row zero rather than stale.
  if (out < outCount) std::memset(dst + out, 0, static_cast<size_t>(outCount - out));
  return in;
}

// Returns the bytes written. dst is not bounds-checked and can need more than count bytes, since
// each literal packet adds a header.
int PackBitsEncode(const BYTE *src, BYTE *dst, int count) {
  int pos = 0, w = 0;
  while (count - pos >= 2) {
    int n = count - pos;
    if (n > 128) n = 128;
    const BYTE *p = src + pos;
    if (p[0] == p[1]) {
      int run = 2;
      while (run < n && p[run] == p[0]) ++run;
      dst[w++] = static_cast<BYTE>(257 - run);
      dst[w++] = p[0];
      pos += run;
    } else {
      int lit = n, rep = 0;
      for (int i = 2; i < n; ++i) {
        if (p[i] == p[i - 1]) {
          if (++rep == 2) {
            // Three equal bytes end the literal just before them: for A B C C C, i is 4 and lit is
            // 2, so the C's become a run.
            lit = i - 2;
            break;
          }
        } else {
          rep = 0;
        }
      }
      if (lit == n && p[n - 1] == p[n - 2]) lit = n - 1;
      dst[w++] = static_cast<BYTE>(lit - 1);
      std::memcpy(dst + w, p, static_cast<size_t>(lit));
      w += lit;
      pos += lit;
    }
  }
  // The loop compares two bytes, so a lone last one is written here as a literal of length 1.
  if (count - pos == 1) {
    dst[w++] = 0;
    dst[w++] = src[pos];
  }
  return w;
}

// On success the global block is returned still locked, and the caller owns it.
BITMAPINFOHEADER *WAToPackedDIB(ZkWA2000::ReadWA *wa, const RECT *rc) {
  if (!wa || !rc) return nullptr;
  int type = wa->GetType();
  int bits, entries;
  switch (type) {
    case 1: bits = 1; entries = 2; break;
    case 2: bits = 4; entries = 16; break;
    case 4: case 8: case 32: bits = 8; entries = 256; break;
    case 16: case 64: bits = 24; entries = 0; break;
    default: return nullptr;
  }
  // Only the part of the rectangle inside the work area is read.
  RECT r = *rc;
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > wa->GetW()) r.right = wa->GetW();
  if (r.bottom > wa->GetH()) r.bottom = wa->GetH();
  long long width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return nullptr;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, giving 16 bytes.
  long long stride = ((width * bits + 31) / 32) * 4;
  long long image = stride * height;
  long long total = 40 + 4LL * entries + image;
  if (total > 0x7FFFFFFFLL) return nullptr;
  HGLOBAL hg = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, static_cast<SIZE_T>(total));
  if (!hg) return nullptr;
  BYTE *base = static_cast<BYTE *>(GlobalLock(hg));
  if (!base) {
    GlobalFree(hg);
    return nullptr;
  }
  try {
    auto *bi = reinterpret_cast<BITMAPINFOHEADER *>(base);
    bi->biSize = 40;
    bi->biWidth = static_cast<LONG>(width);
    bi->biHeight = static_cast<LONG>(height);
    bi->biPlanes = 1;
    bi->biBitCount = static_cast<WORD>(bits);
    bi->biCompression = 0;
    bi->biSizeImage = static_cast<DWORD>(image);
    // Inches per metre, rounded: 300 becomes 11811.
    bi->biXPelsPerMeter = static_cast<LONG>(wa->GetXRes() * 39.37007874015748 + 0.5);
    bi->biYPelsPerMeter = static_cast<LONG>(wa->GetYRes() * 39.37007874015748 + 0.5);
    bi->biClrUsed = static_cast<DWORD>(entries);
    bi->biClrImportant = static_cast<DWORD>(entries);
    BYTE *pal = base + 40;
    // These types get a grey ramp; the fourth byte of each entry stays zero from GMEM_ZEROINIT.
    if (type == 8 || type == 32) {
      for (int i = 0; i < 256; ++i) pal[i * 4] = pal[i * 4 + 1] = pal[i * 4 + 2] = static_cast<BYTE>(i);
    } else if (entries) {
      PALETTEENTRY pe[256] = {};
      wa->GetPaletteEntries(0, static_cast<WORD>(entries), pe);
      for (int i = 0; i < entries; ++i) {
        pal[i * 4] = pe[i].peBlue;
        pal[i * 4 + 1] = pe[i].peGreen;
        pal[i * 4 + 2] = pe[i].peRed;
      }
    }
    BYTE *bitsOut = pal + 4 * entries;
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = wa->GetReadAccess();
    for (long long y = 0; y < height; ++y) {
      const BYTE *row = acc->GetReadRow(static_cast<int>(r.top + y));
      BYTE *o = bitsOut + y * stride;
      if (type == 32) {
        const BYTE *p = row + r.left * 2;
        // Samples take two bytes here; only the second, the high one in little-endian order, is
        // kept.
        for (long long x = 0; x < width; ++x) o[x] = p[x * 2 + 1];
      } else if (type == 64) {
        const BYTE *p = row + r.left * 6;
        for (long long x = 0; x < width * 3; ++x) o[x] = p[x * 2 + 1];
      } else {
        long long startBit = static_cast<long long>(r.left) * bits;
        long long n = (width * bits + 7) / 8;
        std::memcpy(o, row + startBit / 8, static_cast<size_t>(n));
      }
    }
  } catch (...) {
    // An exception while filling must not leak the block, so it is unlocked and freed here.
    GlobalUnlock(hg);
    GlobalFree(hg);
    return nullptr;
  }
  return reinterpret_cast<BITMAPINFOHEADER *>(base);
}

ZkWA2000::WA *NewWorkArea(int type, int width, int height, const char *planes) {
  if (width <= 0 || height <= 0) return nullptr;
  try {
    return new ZkWA2000::WA(type, width, height, planes, true);  // null when the heap is exhausted
  } catch (...) {
    return nullptr;
  }
}
