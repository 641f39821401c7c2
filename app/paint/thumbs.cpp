// The pictures of the option pages' shape lists: the tip shapes laid on the button face, the
// registered shapes' thumbnails and the four-frame strips the picture list draws.
#include <algorithm>
#include <cstring>
#include <vector>

#include "paintattr.h"

namespace {

// A 24-bit bottom-up bitmap filled with one colour, its bits and row length.
HBITMAP ThNewBitmap(int w, int h, COLORREF fill, BYTE **bits, int *stride) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void *p = nullptr;
  HBITMAP b = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  // On failure the caller gets null and the two outputs stay unset, so the bitmap has to be tested
  // before bits or stride is used.
  if (!b || !p) {
    if (b) ::DeleteObject(b);
    return nullptr;
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and the next row starts at
  // 16.
  const int s = (w * 3 + 3) & ~3;
  auto *row = static_cast<BYTE *>(p);
  for (int y = 0; y < h; ++y, row += s)
    for (int x = 0; x < w; ++x) {
      row[3 * x] = GetBValue(fill);
      row[3 * x + 1] = GetGValue(fill);
      row[3 * x + 2] = GetRValue(fill);
    }
  if (bits) *bits = static_cast<BYTE *>(p);
  if (stride) *stride = s;
  return b;
}

SIZE ThSize(HBITMAP b) {
  BITMAP bm = {};
  // A null or unreadable handle counts as 0 x 0, which MakeButtonFaceBitmap then refuses by its
  // size check.
  if (!b || !::GetObjectA(b, sizeof bm, &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

// Copies (or combines) the whole source into the target at x, y.
void ThBlit(HBITMAP target, int x, int y, HBITMAP source, DWORD rop) {
  const SIZE s = ThSize(source);
  HDC dd = ::CreateCompatibleDC(nullptr), sd = ::CreateCompatibleDC(nullptr);
  // The old objects are kept and selected back at the end, since a bitmap still selected into a
  // context cannot be deleted.
  HGDIOBJ od = ::SelectObject(dd, target), os = ::SelectObject(sd, source);
  ::BitBlt(dd, x, y, s.cx, s.cy, sd, 0, 0, rop);
  ::SelectObject(dd, od);
  ::SelectObject(sd, os);
  ::DeleteDC(dd);
  ::DeleteDC(sd);
}

}  // namespace

// The AND leaves black as it is and turns white into the face colour, so a black shape on white
// seems to lie on the page. The caller owns the new bitmap.
HBITMAP MakeButtonFaceBitmap(HBITMAP bitmap) {
  const SIZE s = ThSize(bitmap);
  if (s.cx <= 0 || s.cy <= 0) return nullptr;
  HBITMAP b = ThNewBitmap(s.cx, s.cy, ::GetSysColor(COLOR_BTNFACE), nullptr, nullptr);
  if (b) ThBlit(b, 0, 0, bitmap, SRCAND);
  return b;
}

HBITMAP MakeComboImageStrip(HBITMAP bitmap, int width, int height) {
  if (!bitmap || width <= 0 || height <= 0) return nullptr;
  const SIZE s = ThSize(bitmap);
  HBITMAP b = ThNewBitmap(4 * width, height, ::GetSysColor(COLOR_BTNFACE), nullptr, nullptr);
  if (!b) return nullptr;
  // Centres the picture in each frame: 30 pixels in a width of 40 start at 5, 45, 85 and 125. A
  // picture larger than the frame starts at the frame's corner.
  const int dx = std::max<int>((width - s.cx) / 2, 0), dy = std::max<int>((height - s.cy) / 2, 0);
  for (int k = 0; k < 4; ++k) ThBlit(b, k * width + dx, dy, bitmap, SRCCOPY);
  return b;
}

// The shape's bytes scale the face colour: 255 leaves the plain face, 0 gives black, and invert
// swaps the two. Null comes back for a file whose pixel type is not 8. The height must exceed 12,
// because the shape is fitted to height - 12.
HBITMAP RenderShapeThumbnail(const FMItem *item, int size, int height, BOOL invert) {
  if (!item || size <= 0 || height <= 12) return nullptr;
  ZkWA2000::WA *wa = LoadImageFromProgramDir(item->file);
  if (!wa) return nullptr;
  if (wa->GetType() != 8) {
    wa->Release();
    return nullptr;
  }
  const int W = wa->GetW(), H = wa->GetH();
  std::vector<BYTE> px(size_t(W) * size_t(H));
  {
    // The block ends the accessor's life before the image is released.
    auto acc = wa->GetAccess();
    for (int y = 0; y < H; ++y) std::memcpy(&px[size_t(y) * size_t(W)], acc->GetReadRow(y), size_t(W));
  }
  wa->Release();
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  BYTE *bits = nullptr;
  int stride = 0;
  HBITMAP b = ThNewBitmap(size, size, face, &bits, &stride);
  if (!b) return nullptr;
  // the inner square: the longer side gets height - 12 pixels
  const int inner = height - 12;
  // Keeps the proportions: 64 x 32 at height 60 becomes 48 x 24. The floor of 1 keeps a very thin
  // shape from giving a zero divisor below.
  const int iw = W >= H ? inner : std::max(1, W * inner / H);
  const int ih = W >= H ? std::max(1, H * inner / W) : inner;
  // Positions beyond the border repeat the nearest edge pixel; the boxes and the x0 + 1 and y0 + 1
  // neighbours rely on it.
  auto at = [&](int x, int y) { return int(px[size_t(std::clamp(y, 0, H - 1)) * size_t(W) + size_t(std::clamp(x, 0, W - 1))]); };
  // box averages of the shape, the box odd-sized around the sample
  int bw = std::max(W / iw, 1), bh = std::max(H / ih, 1);
  // With an odd side the loops visit exactly bw x bh pixels, which is the divisor. 100 pixels
  // shown as 48 give 2, raised to 3.
  if (bw % 2 == 0) ++bw;
  if (bh % 2 == 0) ++bh;
  auto box = [&](int x, int y) {
    int sum = 0;
    for (int j = -bh / 2; j <= bh / 2; ++j)
      for (int i = -bw / 2; i <= bw / 2; ++i) sum += at(x + i, y + j);
    return sum / (bw * bh);
  };
  const bool copy = iw == W && ih == H;
  for (int j = 0; j < ih; ++j) {
    const int by = 6 + j;  // rows from the bottom, the shape's first row first
    if (by >= size) break;
    BYTE *row = bits + size_t(by) * size_t(stride);
    for (int i = 0; i < iw; ++i) {
      const int bx = 6 + i;
      if (bx >= size) break;
      int v;
      if (copy) {
        v = at(i, j);
      } else {
        // Positions count sixteenths of a source pixel: i = 5 of 48 over 100 pixels gives 166, so
        // x0 = 10 and fx = 6. Each pair of weights adds up to 15, hence the division by 225.
        const int sx = i * W * 16 / iw, sy = j * H * 16 / ih;
        const int x0 = sx >> 4, y0 = sy >> 4, fx = sx & 15, fy = sy & 15;
        v = ((15 - fx) * (15 - fy) * box(x0, y0) + fx * (15 - fy) * box(x0 + 1, y0) + (15 - fx) * fy * box(x0, y0 + 1) +
             fx * fy * box(x0 + 1, y0 + 1)) /
            225;
      }
      if (invert) v = 255 - v;
      row[3 * bx] = BYTE(GetBValue(face) * v / 255);
      row[3 * bx + 1] = BYTE(GetGValue(face) * v / 255);
      row[3 * bx + 2] = BYTE(GetRValue(face) * v / 255);
    }
  }
  return b;
}
