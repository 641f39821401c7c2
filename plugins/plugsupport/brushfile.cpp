// The brush picture loaded from an image file (through imgio and the reader sink).
#include <cstdint>
#include <cstring>

#include "psbrush.h"
#include "psreadsink.h"
#include "psworkarea.h"

namespace plugsupport {

// Returns 1 only when the picture, its accessor and, for indexed types, its palette are in b. An
// empty path or a failed read returns 0 before b is touched, so an earlier picture survives.
int LoadBrushFile(BrushState *b, LVSITE *site) {
  char path[260];
  std::memcpy(path, b->filePath, sizeof path);
  path[sizeof path - 1] = 0;
  if (!path[0]) return 0;
  CReadFileWA sink;
  const int ok = ImExp_ReadFile(&sink, site ? LVGetActiveOLEFrameWnd(site) : nullptr, path, 0xFFFF, nullptr,
                                nullptr, 0);
  ZkWA2000::WA *img = ok ? sink.Image() : nullptr;
  if (!img) return 0;
  FreeBrushImage(b);
  // The brush holds its own reference, because sink ends with this function.
  img->AddRef();
  b->fileImage = img;
  b->fileAccess = plugsupport::NewWAPIX(img, 0);
  if (!b->fileAccess) {
    FreeBrushImage(b);
    return 0;
  }
  const int type = img->GetType();
  const int n = type == 1 ? 2 : type == 2 ? 16 : type == 4 ? 256 : 0;
  if (n) img->GetPaletteEntries(0, WORD(n), b->filePalette);
  return 1;
}

int FileBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int, BrushState *b) {
  (void)aspect;
  // The picture is loaded when the first value is asked for. If that fails, b turns into the
  // elliptic brush for later calls through b->value, and this point gets 0.
  if (!b->fileImage && !LoadBrushFile(b, nullptr)) {
    b->id = kBrushElliptic;
    b->value = EllipticBrushValue;
    return 0;
  }
  if (!b->fileImage || !b->fileAccess || size < 1) return 0;
  const int W = b->fileImage->GetW(), H = b->fileImage->GetH();
  const int M = W > H ? W : H;
  const int hh = size / 2, dx = x - hh, dy = y - hh;
  const int u = (dx * cosine + dy * sine) >> 7, v = (dx * sine - dy * cosine) >> 7;
  // The longer side M is stretched over the brush square and the shorter one centred in it. With
  // cosine 128, sine 0, size 20 and a 100 x 50 image, point (15, 10) gives bx 75 and by 50, then
  // 50 - 25 = 25.
  int bx = int(int64_t(u + hh) * M / size), by = int(int64_t(v + hh) * M / size);
  if (M == W)
    by -= (M - H) / 2;
  else
    bx -= (M - W) / 2;
  // Points beside the picture count as black, since values are 255 minus brightness.
  if (bx < 0 || bx >= W || by < 0 || by >= H) return 255;
  const BYTE *row = plugsupport::GetWAPIXRow(by, b->fileAccess);
  if (!row) return 0;
  auto fromPalette = [&](int index) {
    const PALETTEENTRY &e = b->filePalette[index & 255];
    return 255 - (e.peRed + e.peGreen + e.peBlue) / 3;
  };
  switch (b->fileImage->GetType()) {
    case 1: return fromPalette((row[bx >> 3] >> (7 - (bx & 7))) & 1);
    case 2: return fromPalette((bx & 1) ? row[bx >> 1] & 15 : row[bx >> 1] >> 4);
    case 4: return fromPalette(row[bx]);
    case 8: return 255 - row[bx];
    case 16: return 255 - (row[3 * bx] + row[3 * bx + 1] + row[3 * bx + 2]) / 3;
    case 32: {
      uint16_t g;
      std::memcpy(&g, row + 2 * bx, 2);
      return 255 - (g >> 8);
    }
    case 64: {
      uint16_t c[3];
      std::memcpy(c, row + 6 * bx, 6);
      return 255 - ((c[0] + c[1] + c[2]) / 3 >> 8);
    }
    default: return 0;
  }
}

}  // namespace plugsupport
