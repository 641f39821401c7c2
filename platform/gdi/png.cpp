// Writing what was drawn to PNG files, for tests and for looking.
#include "gdi_internal.h"

#include <png.h>

#include <cstdio>

using namespace lvgdi;

static BOOL SavePNG(const Bitmap &b, const char *path) {
  if (!path) return FALSE;
  FILE *f = std::fopen(path, "wb");
  if (!f) return FALSE;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // The order matters: png_jmpbuf needs a valid png. After setjmp, an error inside libpng jumps
  // back here, and this branch frees both structures and closes the file.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return FALSE;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, (png_uint_32)b.width, (png_uint_32)b.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One row of 8-bit red, green and blue, used again for each row.
  std::vector<png_byte> row((size_t)b.width * 3);
  for (int y = 0; y < b.height; y++) {
    for (int x = 0; x < b.width; x++) {
      // GetPix gives the raw pixel value, which PixToRgb turns into a colour using the bitmap.
      COLORREF c = PixToRgb(b, GetPix(b, x, y));
      row[3 * x] = GetRValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetBValue(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may be written only now, so a failing close means a failed save.
  return std::fclose(f) == 0;
}

extern "C" {

BOOL LvSaveBitmapPNG(HBITMAP hbm, const char *path) {
  // Held until the file is written, so DeleteObject cannot free the bitmap meanwhile.
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto *b = LookupAs<Bitmap>(hbm, OBJ_BITMAP);
  return b ? SavePNG(*b, path) : FALSE;
}

BOOL LvSaveDCPNG(HDC hdc, const char *path) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  // A DC may have no bitmap to draw on, which gives FALSE.
  Bitmap *b = dc ? dc->Target() : nullptr;
  return b ? SavePNG(*b, path) : FALSE;
}

}  // extern "C"
