// PNG through libpng: reads every PNG (palette images with transparency become RGB with
// alpha, grey below 8 bits becomes 8-bit grey, 16-bit samples stay 16-bit) and writes
// palette (1, 4, 8 bits), grey and RGB images of 8 and 16 bits, with or without alpha.
#include <convio.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "builtin.h"

namespace imgio {
namespace {

// A PNG's pixels per metre as whole dots per inch, rounded: 2835 is 72 (per centimetre, 28,
// it would be 71).
int DotsPerInch(png_uint_32 perMetre) { return int((uint64_t(perMetre) * 254 + 5000) / 10000); }

// Holds one open read or write between the converter calls; the record's privateState points to it
// until CleanUp. The file handle is used here but not closed.
struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  bool writing = false;
  INT file = -1;
  // Set before png_error, so the writing functions can tell a failed file (CONV_OUTPUT_ERROR) from
  // a libpng error (CONV_FAILURE) after the jump.
  bool ioFailed = false;
  bool interlaced = false;
  png_bytep image = nullptr;     // whole image of an interlaced file
  size_t rowBytes = 0;
  // Rows delivered or written so far, which is also the index of the next row.
  int rowsDone = 0;
  int height = 0;
  // The file's bytes pass through this buffer: libpng asks for and gives a chunk's parts
  // (length, type, data, check) one by one, a system call each without it.
  BYTE io[64 * 1024];
  size_t ioPos = 0, ioEnd = 0;   // reading: unread bytes are io[ioPos, ioEnd); writing: io[0, ioEnd)
};

// Writes the buffered bytes to the file.
bool FlushOut(PngState* s) {
  // The count is cleared before the write, so the same bytes are not sent again after a failure.
  const size_t n = s->ioEnd;
  s->ioEnd = 0;
  return convio::WriteAll(s->file, s->io, UINT(n));
}

// libpng requires that an error handler does not return. The jump lands at the setjmp armed last,
// which is why each function that calls into libpng for rows or headers arms its own.
void ErrorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Passing an empty handler keeps libpng from printing warnings itself.
void WarningFn(png_structp, png_const_charp) {}

// Must deliver exactly length bytes or raise an error. With 30 bytes buffered and 100 asked for,
// it copies 30, refills the buffer and copies the other 70.
void ReadFn(png_structp png, png_bytep data, png_size_t length) {
  PngState* s = static_cast<PngState*>(png_get_io_ptr(png));
  while (length > 0) {
    if (s->ioPos == s->ioEnd) {
      // a large request goes straight to the caller's memory
      if (length >= sizeof s->io) {
        // Reached only with an empty buffer, so no earlier bytes are skipped. Leaving the loop
        // here keeps length above 0, which leads to the error below.
        if (length > 0x7FFFFFFF || !convio::ReadAll(s->file, data, UINT(length))) break;
        return;
      }
      const long n = convio::Read(s->file, s->io, sizeof s->io);
      // The end of the file counts as a failure too, because libpng still expects bytes.
      if (n <= 0) break;
      s->ioPos = 0;
      s->ioEnd = size_t(n);
    }
    const size_t n = std::min(length, s->ioEnd - s->ioPos);
    memcpy(data, s->io + s->ioPos, n);
    s->ioPos += n;
    data += n;
    length -= n;
  }
  if (length > 0) {
    s->ioFailed = true;
    png_error(png, "read");
  }
}

void WriteFn(png_structp png, png_bytep data, png_size_t length) {
  PngState* s = static_cast<PngState*>(png_get_io_ptr(png));
  bool ok = true;
  // If the new bytes do not fit, the older ones go out first, which keeps the file in order.
  if (length > sizeof s->io - s->ioEnd) ok = FlushOut(s);
  // The buffer is empty by now: a block this large fits beside nothing, so any waiting bytes were
  // just flushed.
  if (ok && length >= sizeof s->io) {
    ok = length <= 0x7FFFFFFF && convio::WriteAll(s->file, data, UINT(length));
  } else if (ok) {
    memcpy(s->io + s->ioEnd, data, length);
    s->ioEnd += length;
  }
  if (!ok) {
    s->ioFailed = true;
    png_error(png, "write");
  }
}

void FlushFn(png_structp png) {
  PngState* s = static_cast<PngState*>(png_get_io_ptr(png));
  if (!FlushOut(s)) {
    s->ioFailed = true;
    png_error(png, "write");
  }
}

// Also takes a half-built state from NewReader or SetupWriting, with png or info still null. The
// writing flag picks the matching libpng function, so it must be set before the struct is created.
void Destroy(PngState* s) {
  if (!s) return;
  if (s->writing) png_destroy_write_struct(&s->png, &s->info);
  else png_destroy_read_struct(&s->png, &s->info, nullptr);
  free(s->image);
  delete s;
}

// The caller owns the result and must pass it to Destroy, directly or through CleanUp. Null means
// that memory ran out.
PngState* NewReader(INT file) {
  PngState* s = new (std::nothrow) PngState;
  if (!s) return nullptr;
  s->file = file;
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
  if (s->png) s->info = png_create_info_struct(s->png);
  if (!s->png || !s->info) {
    Destroy(s);
    return nullptr;
  }
  png_set_read_fn(s->png, s, ReadFn);
  // a decompression bomb is refused early
  png_set_user_limits(s->png, 0x7FFFFFFF, 0x7FFFFFFF);
  // One chunk may take at most 64 MiB of memory. The limits above keep width and height within an
  // int, as the casts in GetImageInfo and ReadHeader need.
  png_set_chunk_malloc_max(s->png, 64u << 20);
  return s;
}

int CheckFile(INT file, DWORD) {
  BYTE sig[8];
  // A file shorter than 8 bytes is simply not a PNG. The file position is left moved, so the other
  // readers seek to the start themselves.
  if (convio::Seek(file, 0, 0) != 0 || !convio::ReadAll(file, sig, 8)) return 0;
  return png_sig_cmp(sig, 0, 8) == 0;
}

// Describes the file as stored, before the changes ReadHeader asks for: a 4-bit palette image is
// reported with 4 bits here but is delivered with 8. The state is temporary and is destroyed on
// each way out.
ConvResult GetImageInfo(INT file, int, DWORD, ConvImageInfo* info) {
  if (!info) return CONV_FAILURE;
  if (convio::Seek(file, 0, 0) != 0) return CONV_READ_ERROR;
  PngState* s = NewReader(file);
  if (!s) return CONV_NO_MEMORY;
  // s is set before setjmp and not changed after it, so its value still holds after a jump.
  if (setjmp(png_jmpbuf(s->png))) {
    Destroy(s);
    return CONV_READ_ERROR;
  }
  png_read_info(s->png, s->info);
  const int ct = png_get_color_type(s->png, s->info);
  const int depth = png_get_bit_depth(s->png, s->info);
  info->width = int(png_get_image_width(s->png, s->info));
  info->height = int(png_get_image_height(s->png, s->info));
  SetText(info->formatText, sizeof info->formatText, "PNG");
  SetText(info->compressionText, sizeof info->compressionText, "Deflate");
  switch (ct) {
    case PNG_COLOR_TYPE_GRAY: info->colorClass = CONV_GREY; info->bitsPerPixel = WORD(depth); break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: info->colorClass = CONV_GREY_ALPHA; info->bitsPerPixel = WORD(depth); break;
    case PNG_COLOR_TYPE_PALETTE: info->colorClass = CONV_PALETTE; info->bitsPerPixel = WORD(depth); break;
    // Alpha is left out of the count: 8-bit RGB with alpha gives 24.
    case PNG_COLOR_TYPE_RGB_ALPHA: info->colorClass = CONV_RGB_ALPHA; info->bitsPerPixel = WORD(3 * depth); break;
    default: info->colorClass = CONV_RGB; info->bitsPerPixel = WORD(3 * depth); break;
  }
  png_uint_32 rx, ry;
  int unit;
  // Without the metre unit, pHYs states only the shape of a pixel, so no resolution is reported.
  if (png_get_pHYs(s->png, s->info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
    info->resolutionUnit = CONV_RES_INCH;
    info->xResolution = DotsPerInch(rx);
    info->yResolution = DotsPerInch(ry);
  } else {
    info->resolutionUnit = CONV_RES_NONE;
  }
  Destroy(s);
  return CONV_OK;
}

ConvResult ReadHeader(ConvImageRecord* rec, DWORD, DWORD) {
  if (!rec) return CONV_FAILURE;
  if (convio::Seek(rec->file, 0, 0) != 0) return CONV_READ_ERROR;
  PngState* s = NewReader(rec->file);
  if (!s) return CONV_NO_MEMORY;
  // Stored before anything else can fail, so the error returns below need not free it; the caller
  // must run CleanUp even after a failure.
  rec->privateState = s;
  if (setjmp(png_jmpbuf(s->png))) return CONV_READ_ERROR;
  png_structp png = s->png;
  png_infop info = s->info;
  png_read_info(png, info);
  int ct = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS);
  if (ct == PNG_COLOR_TYPE_PALETTE) {
    if (trns) {
      // Turns indexes into RGB and the palette's transparency into a fourth sample, so the image
      // comes out as RGB with alpha.
      png_set_palette_to_rgb(png);
      png_set_tRNS_to_alpha(png);
    } else {
      // Unpacks 1, 2 and 4-bit indexes to one byte each, which is why bitsPerPixel is set to 8 for
      // palettes below.
      png_set_packing(png);
    }
  } else {
    if (ct == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (trns) png_set_tRNS_to_alpha(png);
  }
  // PNG stores 16-bit samples high byte first, while the row conversion reads them low byte first.
  if (depth == 16) png_set_swap(png);
  s->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  if (s->interlaced) png_set_interlace_handling(png);
  // From here on the libpng getters describe the converted rows, so colour type, depth and row
  // size are asked for after this call, and every transformation must be requested before it.
  png_read_update_info(png, info);
  ct = png_get_color_type(png, info);
  const int outDepth = png_get_bit_depth(png, info);
  rec->width = int(png_get_image_width(png, info));
  rec->height = int(png_get_image_height(png, info));
  s->height = rec->height;
  s->rowBytes = png_get_rowbytes(png, info);
  // The bound on the row size also lets it fit the int bytesPerRow.
  if (rec->width <= 0 || rec->height <= 0 || s->rowBytes > 0x3FFFFFFF) return CONV_NOT_SUPPORTED;
  switch (ct) {
    case PNG_COLOR_TYPE_GRAY: rec->colorType = CONV_GREY; rec->bitsPerPixel = WORD(outDepth); break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: rec->colorType = CONV_GREY_ALPHA; rec->bitsPerPixel = WORD(outDepth); break;
    case PNG_COLOR_TYPE_PALETTE: rec->colorType = CONV_PALETTE; rec->bitsPerPixel = 8; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: rec->colorType = CONV_RGB_ALPHA; rec->bitsPerPixel = WORD(3 * outDepth); break;
    default: rec->colorType = CONV_RGB; rec->bitsPerPixel = WORD(3 * outDepth); break;
  }
  if (ct == PNG_COLOR_TYPE_PALETTE && rec->palette) {
    png_colorp pal;
    int n = 0;
    // Entries beyond the file's palette stay black instead of holding old contents.
    memset(rec->palette, 0, 768);
    if (png_get_PLTE(png, info, &pal, &n))
      for (int i = 0; i < n && i < 256; ++i) {
        rec->palette[i] = pal[i].red;
        rec->palette[256 + i] = pal[i].green;
        rec->palette[512 + i] = pal[i].blue;
      }
  }
  rec->fileBitsPerPixel = WORD(depth * png_get_channels(png, info));
  png_uint_32 rx, ry;
  int unit;
  // A density of 0 in either direction counts as no resolution.
  if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER && rx && ry) {
    rec->resolutionUnit = CONV_RES_INCH;
    rec->xResolution = DotsPerInch(rx);
    rec->yResolution = DotsPerInch(ry);
  } else {
    rec->resolutionUnit = CONV_RES_NONE;
  }
  rec->planes = 1;
  rec->bytesPerRow = int(s->rowBytes);
  rec->layoutFlag1 = rec->layoutFlag2 = rec->bgrOrder = 0;
  rec->accessOffered = CONV_ACCESS_TOPDOWN;
  rec->rowDirection = CONV_ROWS_TOPDOWN;
  rec->fixedBands = 0;
  rec->rowsPerBand = 1;
  // Interlaced rows are complete only after the last pass, so the whole image is decoded here and
  // ReadBand just copies rows out of it.
  if (s->interlaced) {
    // Multiplied as double, so a huge size cannot wrap round before the comparison.
    if (double(s->rowBytes) * rec->height > double(kMaxImageBytes)) return CONV_NOT_SUPPORTED;
    s->image = static_cast<png_bytep>(malloc(s->rowBytes * size_t(rec->height)));
    if (!s->image) return CONV_NO_MEMORY;
    png_bytep* rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * size_t(rec->height)));
    if (!rows) return CONV_NO_MEMORY;
    for (int y = 0; y < rec->height; ++y) rows[y] = s->image + s->rowBytes * size_t(y);
    png_bytep* const local = rows;   // not changed after setjmp: safe to use after a longjmp
    // Armed again so that an error during decoding also frees the row table. The image itself
    // belongs to the state and is freed by Destroy.
    if (setjmp(png_jmpbuf(png))) {
      free(local);
      return CONV_READ_ERROR;
    }
    png_read_image(png, local);
    free(local);
  }
  return CONV_OK;
}

ConvResult SetupReading(ConvImageRecord*) { return CONV_OK; }

// Delivers one row a call, from the top down, and relies on ReadHeader having succeeded.
ConvResult ReadBand(ConvImageRecord* rec, BYTE* band) {
  if (!rec || !band || !rec->privateState) return CONV_FAILURE;
  PngState* s = static_cast<PngState*>(rec->privateState);
  if (s->rowsDone >= s->height) return CONV_NO_MORE_ROWS;
  if (s->interlaced) {
    memcpy(band, s->image + s->rowBytes * size_t(s->rowsDone), s->rowBytes);
  } else {
    // ReadHeader has returned, so its jump target is no longer valid and a new one is needed
    // before the row is read.
    if (setjmp(png_jmpbuf(s->png))) return CONV_READ_ERROR;
    png_read_row(s->png, band, nullptr);
  }
  // Reports the index of the row just delivered, then advances; a failed read leaves the count as
  // it was.
  rec->firstRow = s->rowsDone++;
  return CONV_OK;
}

// Serves reading and writing alike. Clearing privateState makes a second call do nothing.
void CleanUp(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return;
  Destroy(static_cast<PngState*>(rec->privateState));
  rec->privateState = nullptr;
}

// Checks the layout before allocating anything, then creates the libpng writer and fills in the
// row layout the caller must follow. Nothing is written to the file until WriteHeader.
ConvResult SetupWriting(ConvImageRecord* rec, ConvSectionBuffer*, int) {
  if (!rec) return CONV_FAILURE;
  volatile int ct, depth;   // live across setjmp below
  switch (rec->colorType) {
    case CONV_PALETTE:
      if (rec->bitsPerPixel != 1 && rec->bitsPerPixel != 4 && rec->bitsPerPixel != 8) return CONV_NOT_SUPPORTED;
      if (!rec->palette) return CONV_NOT_SUPPORTED;
      ct = PNG_COLOR_TYPE_PALETTE; depth = rec->bitsPerPixel; break;
    case CONV_GREY:
      if (rec->bitsPerPixel != 8 && rec->bitsPerPixel != 16) return CONV_NOT_SUPPORTED;
      ct = PNG_COLOR_TYPE_GRAY; depth = rec->bitsPerPixel; break;
    case CONV_GREY_ALPHA:
      if (rec->bitsPerPixel != 8 && rec->bitsPerPixel != 16) return CONV_NOT_SUPPORTED;
      ct = PNG_COLOR_TYPE_GRAY_ALPHA; depth = rec->bitsPerPixel; break;
    case CONV_RGB:
      if (rec->bitsPerPixel != 24 && rec->bitsPerPixel != 48) return CONV_NOT_SUPPORTED;
      // bitsPerPixel covers three colour samples, so 48 means a PNG depth of 16; alpha below is
      // likewise not counted.
      ct = PNG_COLOR_TYPE_RGB; depth = rec->bitsPerPixel / 3; break;
    case CONV_RGB_ALPHA:
      if (rec->bitsPerPixel != 24 && rec->bitsPerPixel != 48) return CONV_NOT_SUPPORTED;
      ct = PNG_COLOR_TYPE_RGB_ALPHA; depth = rec->bitsPerPixel / 3; break;
    default:
      return CONV_NOT_SUPPORTED;
  }
  if (rec->width <= 0 || rec->height <= 0) return CONV_NOT_SUPPORTED;
  PngState* s = new (std::nothrow) PngState;
  if (!s) return CONV_NO_MEMORY;
  s->writing = true;
  s->file = rec->file;
  s->height = rec->height;
  s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
  if (s->png) s->info = png_create_info_struct(s->png);
  if (!s->png || !s->info) {
    Destroy(s);
    return CONV_NO_MEMORY;
  }
  // Until this point a failure destroys the state here; from now on CleanUp does it.
  rec->privateState = s;
  if (setjmp(png_jmpbuf(s->png))) return s->ioFailed ? CONV_OUTPUT_ERROR : CONV_FAILURE;
  png_set_write_fn(s->png, s, WriteFn, FlushFn);
  png_set_IHDR(s->png, s->info, png_uint_32(rec->width), png_uint_32(rec->height), depth, ct, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (ct == PNG_COLOR_TYPE_PALETTE) {
    png_color pal[256];
    // Takes the full table for the depth, 16 entries at 4 bits, whether or not the image uses them
    // all.
    const int n = 1 << depth;
    for (int i = 0; i < n; ++i) {
      pal[i].red = rec->palette[i];
      pal[i].green = rec->palette[256 + i];
      pal[i].blue = rec->palette[512 + i];
    }
    png_set_PLTE(s->png, s->info, pal, n);
  }
  if (rec->xResolution > 0 && rec->yResolution > 0 &&
      (rec->resolutionUnit == CONV_RES_CM || rec->resolutionUnit == CONV_RES_INCH)) {
    // PNG wants dots per metre: 100 for each dot per centimetre, about 39.37 for each dot per
    // inch. 72 per inch becomes 2835, which DotsPerInch turns back into 72.
    double f = rec->resolutionUnit == CONV_RES_CM ? 100.0 : 10000.0 / 254.0;
    png_set_pHYs(s->png, s->info, png_uint_32(rec->xResolution * f + 0.5), png_uint_32(rec->yResolution * f + 0.5),
                 PNG_RESOLUTION_METER);
  }
  rec->planes = 1;
  // Rows are packed without further padding: 10 pixels at 1 bit take 2 bytes.
  rec->bytesPerRow = int(png_get_rowbytes(s->png, s->info));
  rec->layoutFlag1 = rec->layoutFlag2 = rec->bgrOrder = 0;
  rec->accessOffered = CONV_ACCESS_TOPDOWN;
  rec->rowDirection = CONV_ROWS_TOPDOWN;
  rec->fixedBands = 0;
  rec->rowsPerBand = 1;
  rec->firstRow = 0;
  rec->rowCount = 1;
  return CONV_OK;
}

ConvResult WriteHeader(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return CONV_FAILURE;
  PngState* s = static_cast<PngState*>(rec->privateState);
  if (setjmp(png_jmpbuf(s->png))) return s->ioFailed ? CONV_OUTPUT_ERROR : CONV_FAILURE;
  png_write_info(s->png, s->info);
  // Only 16-bit samples give these two values, as SetupWriting admits no others. Rows arrive low
  // byte first and PNG needs the high byte first; the swap is set once the header is out and
  // before the first row.
  if (rec->bitsPerPixel == 16 || rec->bitsPerPixel == 48) png_set_swap(s->png);
  return CONV_OK;
}

ConvResult WriteBand(ConvImageRecord* rec, BYTE* band) {
  if (!rec || !band || !rec->privateState) return CONV_FAILURE;
  PngState* s = static_cast<PngState*>(rec->privateState);
  // A band after the last row is an error, while one that merely runs past the end is cut off by
  // the loop below.
  if (s->rowsDone >= s->height) return CONV_FAILURE;
  if (setjmp(png_jmpbuf(s->png))) return s->ioFailed ? CONV_OUTPUT_ERROR : CONV_FAILURE;
  // rowsDone advances only after a row is written, so it stays exact if libpng jumps out halfway
  // through a band.
  for (int i = 0; i < rec->rowCount && s->rowsDone < s->height; ++i, ++s->rowsDone)
    png_write_row(s->png, band + size_t(i) * size_t(rec->bytesPerRow));
  return CONV_OK;
}

ConvResult EndWriting(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return CONV_FAILURE;
  PngState* s = static_cast<PngState*>(rec->privateState);
  // An image with rows still to come cannot be finished.
  if (s->rowsDone != s->height) return CONV_FAILURE;
  if (setjmp(png_jmpbuf(s->png))) return s->ioFailed ? CONV_OUTPUT_ERROR : CONV_FAILURE;
  png_write_end(s->png, s->info);
  // The closing chunk may still lie in the buffer, so without this flush the end of the file would
  // be lost. It runs outside libpng, so failure is returned directly.
  if (!FlushOut(s)) return CONV_OUTPUT_ERROR;
  return CONV_OK;
}

DWORD GetVersion() { return CONV_VERSION_3; }

}  // namespace

// Fills the function table and the description for the built-in PNG converter. Both clean-up
// entries share one function, since the state itself knows whether it reads or writes.
void PngConverter(convdrive::Functions& f, ConvDllInfo& info) {
  f = convdrive::Functions{};
  f.ConvGetVersion = GetVersion;
  f.RDCheckFile = CheckFile;
  f.RDGetImageInfo = GetImageInfo;
  f.RDReadHeader = ReadHeader;
  f.RDSetupReading = SetupReading;
  f.RDReadBand = ReadBand;
  f.RDCleanUp = CleanUp;
  f.WRSetupWriting = SetupWriting;
  f.WRWriteHeader = WriteHeader;
  f.WRWriteBand = WriteBand;
  f.WREndWriting = EndWriting;
  f.WRCleanUp = CleanUp;
  info.capabilities = CONV_CAN_READ | CONV_CAN_WRITE | CONV_HAS_CHECKFILE;
  // Lists the layouts SetupWriting accepts; WriteLayouts offers only what is in such a mask, so
  // the two must change together.
  info.formatMask = CONV_FMT_BW1 | CONV_FMT_PAL4 | CONV_FMT_PAL8 | CONV_FMT_GREY8 | CONV_FMT_GREY16 |
                    CONV_FMT_RGB24 | CONV_FMT_RGB48 | CONV_FMT_GREYA8 | CONV_FMT_GREYA16 | CONV_FMT_RGBA24 |
                    CONV_FMT_RGBA48;
  info.formatId = CONV_ID_PNG;
  SetText(info.name, sizeof info.name, "PNG");
  SetText(info.fileTypeText, sizeof info.fileTypeText, "PNG Files (*.PNG)");
  SetText(info.filePattern, sizeof info.filePattern, "*.PNG");
}

}  // namespace imgio
