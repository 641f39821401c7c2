// A work area as a source of xformlib's stretcher, converted to a plane mode (1 colour
// B,G,R; 2 grey; 3 palette index), and a row buffer as its destination.
#include "dcinternal.h"

#include <cstdlib>
#include <cstring>

namespace dc {

// Feeds work-area rows to xformlib's stretcher and gives it a memory row to write to. A site
// creates a plane, and the plane creates a data object for each position asked for; for images
// that object converts the row to the site's mode or points straight into the work area. Sites
// must outlive their planes and data, which keep plain pointers to them.
ZKXFPLANE *ImagePlaneSite::CreatePlane(int) { return new ImagePlane(this); }

ZKXFROWFMT ImagePlane::GetRowFormat() const {
  int b = site->mode == 1 ? 3 : 1;
  return ZKXFROWFMT{b, 1, b};
}

ZKXFREADPLANEDATA *ImagePlane::CreateData(LONG x, LONG y) { return new ImageRowData(site, x, y); }

// Inside the image the data covers the entire row from column 0; outside it covers a single pixel.
// With W = 100, x = 120 gives count 1 and first 99, the right edge pixel, while rect still reports
// the position asked for.
ImageRowData::ImageRowData(ImagePlaneSite *s, LONG x, LONG y) : site(s), px(x), py(y), pix(s->wa, 0) {
  ZkWA2000::WA *wa = s->wa;
  int W = wa->GetW(), H = wa->GetH(), t = wa->GetType(), m = s->mode;
  int row = y < 0 ? 0 : y >= H ? H - 1 : y;
  bool whole = x >= 0 && x < W;
  rect = whole ? RECT{0, y, W, y + 1} : RECT{x, y, x + 1, y + 1};
  int count = whole ? W : 1, first = whole ? 0 : (x < 0 ? 0 : W - 1);
  const BYTE *src = pix.GetAccessToRow(row);
  // Outside the rows a site without edge extension gives zero bytes, whatever the type.
  if (whole && src && (s->extend || y == row) && ((m == 3 && (t == 4 || t == 8)) || (m == 2 && t == 8) || (m == 1 && t == 16))) {
    // No copy is made: bits points into the row held by pix and must only be read. buffer stays
    // null, so the destructor frees nothing.
    bits = const_cast<BYTE *>(src);
    return;
  }
  int bpp = m == 1 ? 3 : 1;
  buffer = (BYTE *)std::calloc(size_t(count) * bpp, 1);
  bits = buffer;
  // The buffer is zeroed already, so leaving here yields black or index 0 for positions outside
  // the image without edge extension.
  if (!buffer || !src || (!s->extend && (!whole || y != row))) return;
  PALETTEENTRY pal[256] = {};
  if (t == 1 || t == 2 || t == 4) wa->GetPaletteEntries(0, 256, pal);
  BYTE *o = buffer;
  switch (t) {
    case 1:
      // Types below 8 bits pass first to the converter, because a pixel may start inside a byte;
      // the wider types advance src by whole pixels.
      if (m == 1) WA_Conv_1_To_RGB(src, first, count, o);
      else if (m == 2) WA_Conv_1_To_Gray(src, first, count, o);
      else WA_Conv_1_To_8(src, first, count, o);
      break;
    case 2:
      if (m == 1) WA_Conv_4_To_RGB(src, first, count, o, pal);
      else if (m == 2) WA_Conv_4_To_Gray(src, first, count, o, pal);
      else WA_Conv_4_To_8(src, first, count, o);
      break;
    case 4:
      if (m == 1) WA_Conv_8_To_RGB(src + first, 0, count, o, pal);
      else if (m == 2) WA_Conv_8_To_Gray(src + first, 0, count, o, pal);
      else std::memcpy(o, src + first, size_t(count));
      break;
    case 8:
      if (m == 1) WA_Conv_Gray_To_RGB(src + first, 0, count, o);
      else std::memcpy(o, src + first, size_t(count));
      break;
    case 32:
      if (m == 1) WA_Conv_16Gray_To_RGB(src + size_t(first) * 2, 0, count, o);
      else WA_Conv_16Gray_To_Gray(src + size_t(first) * 2, 0, count, o);
      break;
    case 16:
      if (m == 1) std::memcpy(o, src + size_t(first) * 3, size_t(count) * 3);
      else WA_Conv_RGB_To_Gray(src + size_t(first) * 3, 0, count, o);
      break;
    case 64:
      if (m == 1) WA_Conv_48RGB_To_RGB(src + size_t(first) * 6, 0, count, o);
      else WA_Conv_48RGB_To_Gray(src + size_t(first) * 6, 0, count, o);
      break;
  }
}

ImageRowData::~ImageRowData() { std::free(buffer); }

// A buffer marked external belongs to someone else and is left alone.
RowBufferSite::~RowBufferSite() {
  if (!external) std::free(buffer);
}

BYTE *RowBufferSite::Buffer() {
  // Allocated on first use, so left, right and bits must be set before. The extra byte covers a
  // partial last one: 10 pixels of 1 bit need 10 / 8 + 1 = 2 bytes.
  if (!buffer) buffer = (BYTE *)std::calloc(size_t(right - left) * bits / 8 + 1, 1);
  return buffer;
}

ZKXFPLANE *RowBufferSite::CreatePlane(int) { return new RowBufferPlane(this); }

ZKXFREADPLANEDATA *RowBufferPlane::CreateData(LONG, LONG) { return new RowBufferData(site); }

}  // namespace dc
