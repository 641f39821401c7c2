// imgiocodecs: imgio's own PNG, JPEG and GIF converters, in a module of their own so that
// libpng, libjpeg and giflib are mapped only when a search reaches them (after the last
// converter module) or the converters are listed; a TIFF or BMP conversion never loads them.
#include <windows.h>

#include "builtin.h"

// Fills the export table and the capability record of built-in converter `index` (0 PNG,
// 1 JPEG, 2 GIF); FALSE past the last one.
LVAPI_C BOOL ImgioBuiltinConverter(int index, convdrive::Functions* f, ConvDllInfo* info) {
  void (*const fill[])(convdrive::Functions&, ConvDllInfo&) = {imgio::PngConverter, imgio::JpegConverter,
                                                               imgio::GifConverter};
  if (!f || !info || index < 0 || index >= int(sizeof fill / sizeof fill[0])) return FALSE;
  fill[index](*f, *info);
  return TRUE;
}
