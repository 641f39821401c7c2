// The image-file reader sinks.
#include "psreadsink.h"

#include <cstring>

#include "psworkarea.h"

namespace plugsupport {

int ReadSinkRowBytes(int type, int width) {
  int b;
  switch (type) {
    case 1: b = 1; break;
    case 2: b = 4; break;
    case 4: case 8: b = 8; break;
    case 16: b = 24; break;
    case 32: b = 16; break;
    case 64: b = 48; break;
    default: return 0;
  }
  if (width < 1) return 0;
  return int((int64_t(width) * b + 31) / 32 * 4);
}

namespace {

// The shared work of both sinks' PutRow: the image made on the first row (through the
// work-area allocator, exceptions caught), then the row copied through a writable accessor.
int SinkPutRow(ZkWA2000::WA *&image, WAPIX *&access, int &rowBytes, int type, int width, int height,
               const PALETTEENTRY *palette, int row, const void *data) {
  if (!image) {
    if (width < 1 || height < 1) return 1;
    ZkWA2000::WA *wa = CreateWA(type, width, height, palette);
    if (!wa) return 1;
    WAPIX *px = NewWAPIX(wa, 1);
    if (!px) {
      wa->Release();
      return 1;
    }
    image = wa;
    access = px;
    // The made work area's own stride: a type outside the seven codes is made 24-bit.
    rowBytes = wa->GetBPLine();
  }
  if (!access || !data || row < 0 || row >= image->GetH()) return 1;
  BYTE *dst = plugsupport::GetWAPIXRow(row, access);
  if (!dst) return 1;
  memcpy(dst, data, size_t(rowBytes));
  return 0;
}

void SinkRelease(ZkWA2000::WA *&image, WAPIX *&access) {
  // The accessor holds references on the image's accesses: go first.
  if (access) DeleteWAPIX(access);
  access = nullptr;
  if (image) image->Release();
  image = nullptr;
}

int SinkPalette(PALETTEENTRY *palette, const PALETTEENTRY *entries, int count) {
  if (!entries || count <= 0) return 0;
  if (count > 256) count = 256;
  memcpy(palette, entries, sizeof(PALETTEENTRY) * size_t(count));
  return 0;
}

}  // namespace

CReadFileWA::CReadFileWA() = default;
CReadFileWA::~CReadFileWA() { SinkRelease(image_, access_); }

int CReadFileWA::SetSize(int, int, int width, int height) {
  width_ = width;
  height_ = height;
  return 0;
}
int CReadFileWA::SetType(int, int, int type) {
  type_ = type;
  return 0;
}
int CReadFileWA::SetPalette(int, int, const PALETTEENTRY *entries, int count) {
  return SinkPalette(palette_, entries, count);
}
int CReadFileWA::SetResolution(int, int, int x, int y) {
  xres_ = x;
  yres_ = y;
  return 0;
}
int CReadFileWA::PutRow(int, int, int row, const void *data) {
  return SinkPutRow(image_, access_, rowBytes_, type_, width_, height_, palette_, row, data);
}

CReadImageWA::CReadImageWA() = default;
CReadImageWA::~CReadImageWA() { SinkRelease(image_, access_); }

int CReadImageWA::SetSize(int, int, int width, int height) {
  width_ = width;
  height_ = height;
  return 0;
}
int CReadImageWA::SetType(int, int, int type) {
  type_ = type;
  return 0;
}
int CReadImageWA::SetPalette(int, int, const PALETTEENTRY *entries, int count) {
  return SinkPalette(palette_, entries, count);
}
int CReadImageWA::SetResolution(int, int, int x, int y) {
  xres_ = x;
  yres_ = y;
  return 0;
}
int CReadImageWA::PutRow(int, int, int row, const void *data) {
  return SinkPutRow(image_, access_, rowBytes_, type_, width_, height_, palette_, row, data);
}

}  // namespace plugsupport
