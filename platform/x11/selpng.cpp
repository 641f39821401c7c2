// Pictures between our CF_DIB and another client's image/png: 1-, 4- and 8-bit paletted DIBs as
// paletted PNGs, 16-bit grey and 48-bit colour DIBs (16-bit words, blue first) as 16-bit PNGs,
// 24- and 32-bit DIBs as 8-bit RGB; and back, paletted PNGs as 8-bit paletted DIBs, all others
// (16-bit ones too: a program reads a 16-bit DIB as 5-5-5 colour and knows no 48-bit one) as
// 24-bit DIBs. Transparency goes over white on the stored values, (c * a + 255 * (255 - a)) / 255,
// as other programs show a picture over white.
// Everything read is checked: the DIB's sizes against its bytes, the PNG by libpng with limits.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "x11_internal.h"

namespace lvx {
namespace {
namespace selpng {  // its own names: the module may be built as one unit

constexpr long kMaxSide = 32767;
constexpr uint64_t kMaxPixels = kMaxPngPixels;

size_t dibStride(long w, int bits) { return (((size_t)w * bits + 31) / 32) * 4; }

inline unsigned char overWhite8(unsigned c, unsigned a) { return (unsigned char)((c * a + 255 * (255 - a) + 127) / 255); }

void silentWarning(png_structp, png_const_charp) {}
void failed(png_structp s, png_const_charp) { png_longjmp(s, 1); }

void appendOut(png_structp s, png_bytep p, size_t n) {
  static_cast<std::string *>(png_get_io_ptr(s))->append((const char *)p, n);
}
void noFlush(png_structp) {}

// Writes rows (PNG order, 16-bit samples as little-endian words) with libpng's own writer.
void writeRows(png_structp s, png_infop info, long w, long h, int depth, int colorType,
               const std::vector<png_color> &pal, std::vector<png_bytep> &ptrs) {
  png_set_IHDR(s, info, (png_uint_32)w, (png_uint_32)h, depth, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(s, info, pal.data(), (int)pal.size());
  png_write_info(s, info);
  if (depth == 16) png_set_swap(s);
  png_write_image(s, ptrs.data());
  png_write_end(s, nullptr);
}

bool writePng(std::string &png, long w, long h, int depth, int colorType, const std::vector<png_color> &pal,
              const std::vector<unsigned char> &rows, size_t rowBytes) {
  png_structp s = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, silentWarning);
  if (!s) return false;
  png_infop info = png_create_info_struct(s);
  std::vector<png_bytep> ptrs((size_t)h);
  for (long y = 0; y < h; y++) ptrs[(size_t)y] = const_cast<png_bytep>(rows.data()) + rowBytes * (size_t)y;
  png.clear();
  volatile bool ok = false;
  if (info && !setjmp(png_jmpbuf(s))) {
    png_set_write_fn(s, &png, appendOut, noFlush);
    writeRows(s, info, w, h, depth, colorType, pal, ptrs);
    ok = true;
  }
  png_destroy_write_struct(&s, &info);
  if (!ok) png.clear();
  return ok;
}

bool dibToPngSimple(const unsigned char *p, const BITMAPINFOHEADER &bh, size_t off, long w, long h,
                    std::string &png) {
  size_t bpp = bh.biBitCount / 8, stride = dibStride(w, bh.biBitCount);
  std::vector<unsigned char> rgb((size_t)w * h * 3);
  for (long y = 0; y < h; y++) {
    const unsigned char *row = p + off + stride * (size_t)(bh.biHeight < 0 ? y : h - 1 - y);
    unsigned char *o = &rgb[(size_t)y * w * 3];
    for (long x = 0; x < w; x++, o += 3) {
      o[0] = row[x * bpp + 2];
      o[1] = row[x * bpp + 1];
      o[2] = row[x * bpp];
    }
  }
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = (png_uint_32)w;
  img.height = (png_uint_32)h;
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgb.data(), 0, nullptr) || size == 0) return false;
  png.resize(size);
  if (!png_image_write_to_memory(&img, png.data(), &size, 0, rgb.data(), 0, nullptr)) return false;
  png.resize(size);
  return true;
}

struct Mem {
  const unsigned char *p;
  size_t n, at;
};

void readMem(png_structp s, png_bytep out, size_t len) {
  auto *m = static_cast<Mem *>(png_get_io_ptr(s));
  if (len > m->n - m->at) png_error(s, "short");
  memcpy(out, m->p + m->at, len);
  m->at += len;
}

// Paletted PNGs through libpng's reader; false when the PNG is broken.
// (libpng's errors jump out of here; what it fills lives in the caller)
void readRows(png_structp s, png_infop info, std::vector<unsigned char> &dib, std::vector<png_bytep> &ptrs) {
  png_set_user_limits(s, kMaxSide, kMaxSide);
  png_read_info(s, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, ct = 0;
  png_get_IHDR(s, info, &w, &h, &depth, &ct, nullptr, nullptr, nullptr);
  if (w == 0 || h == 0 || (uint64_t)w * h > kMaxPixels || ct != PNG_COLOR_TYPE_PALETTE) png_longjmp(s, 1);
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof bh;
  bh.biWidth = (LONG)w;
  bh.biHeight = (LONG)h;  // bottom-up
  bh.biPlanes = 1;
  bh.biCompression = BI_RGB;
  png_colorp pal = nullptr;
  int np = 0;
  if (!png_get_PLTE(s, info, &pal, &np) || np <= 0) png_longjmp(s, 1);
  np = std::min(np, 256);
  png_bytep trans = nullptr;
  int nt = 0;
  if (!png_get_tRNS(s, info, &trans, &nt, nullptr)) nt = 0;
  if (depth < 8) png_set_packing(s);
  png_set_interlace_handling(s);
  png_read_update_info(s, info);
  size_t stride = dibStride(w, 8);
  bh.biBitCount = 8;
  bh.biClrUsed = (DWORD)np;
  bh.biSizeImage = (DWORD)(stride * h);
  size_t head = sizeof bh + (size_t)np * 4;
  dib.assign(head + stride * h, 0);
  memcpy(dib.data(), &bh, sizeof bh);
  for (int i = 0; i < np; i++) {
    unsigned a = i < nt ? trans[i] : 255;
    unsigned char *q = &dib[sizeof bh + (size_t)i * 4];
    q[0] = overWhite8(pal[i].blue, a), q[1] = overWhite8(pal[i].green, a), q[2] = overWhite8(pal[i].red, a);
  }
  ptrs.resize(h);
  for (png_uint_32 y = 0; y < h; y++) ptrs[y] = dib.data() + head + stride * (h - 1 - y);
  png_read_image(s, ptrs.data());
  png_read_end(s, nullptr);
  for (size_t i = head; i < dib.size(); i++)
    if (dib[i] >= np) dib[i] = 0;  // an index past the palette
}

bool readPaletted(const unsigned char *p, size_t n, std::vector<unsigned char> &dib) {
  png_structp s = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, silentWarning);
  if (!s) return false;
  png_infop info = png_create_info_struct(s);
  Mem m{p, n, 0};
  std::vector<png_bytep> ptrs;
  dib.clear();
  volatile bool ok = false;
  if (info && !setjmp(png_jmpbuf(s))) {
    png_set_read_fn(s, &m, readMem);
    readRows(s, info, dib, ptrs);
    ok = true;
  }
  png_destroy_read_struct(&s, &info, nullptr);
  if (!ok) dib.clear();
  return ok;
}

// libpng's simplified reader gets the rows of interlaced 16-bit PNGs wrong (1.6.39: each pass's
// rows land in the wrong places), so such a PNG is first read whole by the row reader and
// written again without interlacing, its colour chunks with it: the simplified reader then
// takes it as it takes any other 16-bit PNG.
void copyInterlaced16(png_structp r, png_infop ri, png_structp w, png_infop wi, std::vector<unsigned char> &rows,
                      std::vector<png_bytep> &ptrs) {
  png_set_user_limits(r, kMaxSide, kMaxSide);
  png_read_info(r, ri);
  png_uint_32 width = 0, height = 0;
  int depth = 0, ct = 0;
  png_get_IHDR(r, ri, &width, &height, &depth, &ct, nullptr, nullptr, nullptr);
  if (width == 0 || height == 0 || (uint64_t)width * height > kMaxPixels || depth != 16) png_longjmp(r, 1);
  png_set_interlace_handling(r);
  png_read_update_info(r, ri);
  const size_t rowBytes = png_get_rowbytes(r, ri);
  rows.assign(rowBytes * height, 0);
  ptrs.resize(height);
  for (png_uint_32 y = 0; y < height; y++) ptrs[y] = rows.data() + rowBytes * y;
  png_read_image(r, ptrs.data());
  png_read_end(r, nullptr);
  png_set_IHDR(w, wi, width, height, 16, ct, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(w, 0);
  png_fixed_point g = 0;
  if (png_get_gAMA_fixed(r, ri, &g)) png_set_gAMA_fixed(w, wi, g);
  int intent = 0;
  if (png_get_sRGB(r, ri, &intent)) png_set_sRGB(w, wi, intent);
  png_fixed_point c[8] = {};
  if (png_get_cHRM_fixed(r, ri, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]))
    png_set_cHRM_fixed(w, wi, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLen = 0;
  if (png_get_iCCP(r, ri, &name, &compression, &profile, &profileLen))
    png_set_iCCP(w, wi, name, compression, profile, profileLen);
  png_bytep trans = nullptr;
  int nt = 0;
  png_color_16p colour = nullptr;
  if (png_get_tRNS(r, ri, &trans, &nt, &colour) && colour) png_set_tRNS(w, wi, nullptr, 0, colour);
  png_write_info(w, wi);
  png_write_image(w, ptrs.data());
  png_write_end(w, nullptr);
}

bool deinterlaced16(const unsigned char *p, size_t n, std::string &png) {
  png_structp r = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, silentWarning);
  if (!r) return false;
  png_infop ri = png_create_info_struct(r);
  png_structp w = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, silentWarning);
  png_infop wi = w ? png_create_info_struct(w) : nullptr;
  Mem m{p, n, 0};
  std::vector<unsigned char> rows;
  std::vector<png_bytep> ptrs;
  png.clear();
  volatile bool ok = false;
  // both structures jump to the same place: an error of either ends the copy
  if (ri && wi && !setjmp(png_jmpbuf(r)) && !setjmp(png_jmpbuf(w))) {
    png_set_read_fn(r, &m, readMem);
    png_set_write_fn(w, &png, appendOut, noFlush);
    copyInterlaced16(r, ri, w, wi, rows, ptrs);
    ok = true;
  }
  png_destroy_read_struct(&r, &ri, nullptr);
  if (w) png_destroy_write_struct(&w, &wi);
  if (!ok) png.clear();
  return ok;
}

}  // namespace selpng
}  // namespace
using namespace selpng;

bool dibToPng(const unsigned char *p, size_t n, std::string &png) {
  if (n < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER bh;
  memcpy(&bh, p, sizeof bh);
  if (bh.biSize < sizeof bh || bh.biSize > n || bh.biPlanes != 1 || bh.biCompression != BI_RGB) return false;
  int bits = bh.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 48) return false;
  long w = bh.biWidth, h = bh.biHeight < 0 ? -(long)bh.biHeight : bh.biHeight;
  if (w <= 0 || w > kMaxSide || h <= 0 || h > kMaxSide) return false;
  size_t stride = dibStride(w, bits);
  size_t colours = bits <= 8 ? (bh.biClrUsed && bh.biClrUsed < (1u << bits) ? bh.biClrUsed : 1u << bits)
                             : std::min<DWORD>(bh.biClrUsed, 256);
  size_t off = bh.biSize + colours * 4;
  if (off > n || (n - off) / stride < (size_t)h) return false;
  if (bits == 24 || bits == 32) return dibToPngSimple(p, bh, off, w, h, png);
  auto srcRow = [&](long y) { return p + off + stride * (size_t)(bh.biHeight < 0 ? y : h - 1 - y); };
  std::vector<png_color> pal;
  if (bits <= 8) {
    pal.resize(colours);
    for (size_t i = 0; i < colours; i++) {
      const unsigned char *q = p + bh.biSize + i * 4;
      pal[i] = png_color{q[2], q[1], q[0]};
    }
    std::vector<unsigned char> rows((size_t)w * h);
    unsigned mask = (1u << bits) - 1;
    for (long y = 0; y < h; y++) {
      const unsigned char *row = srcRow(y);
      for (long x = 0; x < w; x++) {
        size_t bit = (size_t)x * bits;
        unsigned v = row[bit / 8] >> (8 - bits - bit % 8) & mask;
        rows[(size_t)y * w + x] = (unsigned char)(v < colours ? v : 0);  // an index past the table
      }
    }
    return writePng(png, w, h, 8, PNG_COLOR_TYPE_PALETTE, pal, rows, (size_t)w);
  }
  // 16-bit grey or 48-bit colour words (blue, green, red) as 16-bit PNG samples
  int colours3 = bits == 16 ? 1 : 3;
  size_t rowBytes = (size_t)w * colours3 * 2;
  std::vector<unsigned char> rows(rowBytes * h);
  for (long y = 0; y < h; y++) {
    const unsigned char *row = srcRow(y);
    unsigned char *o = &rows[rowBytes * y];
    for (long x = 0; x < w; x++)
      for (int c = 0; c < colours3; c++)  // R, G, B from B, G, R
        memcpy(o + ((size_t)x * colours3 + c) * 2, row + ((size_t)x * colours3 + (colours3 - 1 - c)) * 2, 2);
  }
  return writePng(png, w, h, 16, bits == 16 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, pal, rows, rowBytes);
}

bool pngToDibBytes(const unsigned char *p, size_t n, std::vector<unsigned char> &dib) {
  dib.clear();
  // paletted PNGs keep their kind; the colour type is in the header
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const bool header = n >= 33 && !memcmp(p, sig, 8) && !memcmp(p + 12, "IHDR", 4);
  if (header && p[25] == 3) return readPaletted(p, n, dib);
  if (header && p[24] == 16 && p[28] == 1) {
    std::string flat;
    return deinterlaced16(p, n, flat) && pngToDibBytes(reinterpret_cast<const unsigned char *>(flat.data()),
                                                       flat.size(), dib);
  }
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, p, n)) return false;
  // 16-bit samples without a gamma of their own are sRGB, as other programs write them (libpng
  // would take them as linear light): each becomes the nearest 8-bit value
  img.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  if (img.width == 0 || img.height == 0 || img.width > kMaxSide || img.height > kMaxSide ||
      (uint64_t)img.width * img.height > kMaxPixels) {
    png_image_free(&img);
    return false;
  }
  // with alpha (an alpha channel or tRNS) the pixels are read with it and put over white here, on
  // the stored values as the paletted ones are: libpng would compose in linear light, lighter than
  // any other program shows the picture over white
  const bool alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  img.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  size_t stride = dibStride(img.width, 24), readStride = alpha ? (size_t)img.width * 4 : stride;
  dib.assign(sizeof(BITMAPINFOHEADER) + readStride * img.height, 0);
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof bh;
  bh.biWidth = (LONG)img.width;
  bh.biHeight = (LONG)img.height;
  bh.biPlanes = 1;
  bh.biBitCount = 24;
  bh.biCompression = BI_RGB;
  bh.biSizeImage = (DWORD)(stride * img.height);
  memcpy(dib.data(), &bh, sizeof bh);
  // a negative stride stores the rows bottom-up (libpng starts at the buffer's last row)
  if (!png_image_finish_read(&img, nullptr, dib.data() + sizeof bh, -(png_int_32)readStride, nullptr)) {
    dib.clear();
    return false;
  }
  if (alpha) {
    // the B, G, R, A rows become the DIB's padded B, G, R rows in the same bytes: no pixel lands
    // after its own, so each is read before anything is written over it
    unsigned char *bits = dib.data() + sizeof bh;
    for (size_t y = 0; y < img.height; y++) {
      const unsigned char *in = bits + readStride * y;
      unsigned char *out = bits + stride * y;
      for (size_t x = 0; x < img.width; x++, in += 4, out += 3) {
        const unsigned b = in[0], g = in[1], r = in[2], a = in[3];
        out[0] = overWhite8(b, a), out[1] = overWhite8(g, a), out[2] = overWhite8(r, a);
      }
      memset(out, 0, stride - (size_t)img.width * 3);  // the row's padding
    }
    dib.resize(sizeof bh + stride * img.height);
  }
  return true;
}

}  // namespace lvx
