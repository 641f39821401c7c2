// JPEG through libjpeg(-turbo): reads grey, colour and CMYK files (CMYK is turned into RGB)
// and writes 8-bit grey and 24-bit colour (quality from the option "Quality", default 90).
#include <convio.h>
#include <convsettings.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

// INT32 is the platform's own type: keep libjpeg from declaring its own
#define XMD_H
#include <jpeglib.h>

#include "builtin.h"

namespace imgio {
namespace {

// Two call sequences share one heap-held JpegState kept in the record's privateState. Reading goes
// ReadHeader, SetupReading, ReadBand once a row, ReadCleanUp; writing goes SetupWriting,
// WriteHeader, WriteBand, EndWriting, WriteCleanUp. libjpeg pulls and pushes file bytes through
// the callbacks here, which find the state again through client_data. A fatal libjpeg error jumps
// back into whichever entry point is running, which turns it into a ConvResult.
constexpr int kBufSize = 65536;

// Must stay at one address while in use: client_data, src and dst all point into it. Only one of d
// and c is ever created, and Destroy doesn't close the file.
struct JpegState {
  jpeg_error_mgr err;
  jmp_buf jump;
  bool writing = false;
  // Set by the I/O callbacks and never cleared, so the entry points can tell a file error from a
  // complaint about the data.
  bool ioFailed = false;
  bool started = false;
  INT file = -1;
  jpeg_decompress_struct d;
  jpeg_compress_struct c;
  jpeg_source_mgr src;
  jpeg_destination_mgr dst;
  // Input buffer when reading, output buffer when writing.
  JOCTET buf[kBufSize];
  bool cmyk = false;
  bool inverted = false;   // Adobe CMYK: stored inverted
  std::vector<JSAMPLE> row;
};

// libjpeg requires that error_exit never returns. The jump lands in the latest setjmp, so each
// entry point sets its own before calling into libjpeg: a jump into a function that has already
// returned is undefined.
void ErrorExit(j_common_ptr cinfo) {
  JpegState* s = static_cast<JpegState*>(cinfo->client_data);
  longjmp(s->jump, 1);
}
// Replaces libjpeg's default output of warnings; decoding goes on after them.
void OutputMessage(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}
// Always returns TRUE, so libjpeg never suspends and a scanline call doesn't come back
// empty-handed for lack of input.
boolean FillInput(j_decompress_ptr d) {
  JpegState* s = static_cast<JpegState*>(d->client_data);
  long n = convio::Read(s->file, s->buf, kBufSize);
  if (n <= 0) {
    // a cut file ends with an end-of-image marker, as libjpeg's own sources do; the
    // decoder then warns and fills the rest grey
    if (n < 0) s->ioFailed = true;
    s->buf[0] = 0xFF;
    s->buf[1] = JPEG_EOI;
    n = 2;
  }
  s->src.next_input_byte = s->buf;
  s->src.bytes_in_buffer = size_t(n);
  return TRUE;
}
// Skips may exceed what is buffered. With 1000 bytes left and a count of 70000, 69000 remain after
// the first pass, a full refill leaves 3464, and the next refill covers those. Past the end of the
// file each refill still yields two bytes, so the loop ends. A count of zero or less does nothing.
void SkipInput(j_decompress_ptr d, long count) {
  JpegState* s = static_cast<JpegState*>(d->client_data);
  while (count > 0) {
    if (long(s->src.bytes_in_buffer) >= count) {
      s->src.next_input_byte += count;
      s->src.bytes_in_buffer -= size_t(count);
      return;
    }
    count -= long(s->src.bytes_in_buffer);
    s->src.bytes_in_buffer = 0;
    FillInput(d);
  }
}
void TermSource(j_decompress_ptr) {}

void InitDest(j_compress_ptr c) {
  JpegState* s = static_cast<JpegState*>(c->client_data);
  s->dst.next_output_byte = s->buf;
  s->dst.free_in_buffer = kBufSize;
}
// libjpeg calls this when the buffer is full, and the whole buffer has to be written whatever
// free_in_buffer says.
boolean EmptyOutput(j_compress_ptr c) {
  JpegState* s = static_cast<JpegState*>(c->client_data);
  if (!convio::WriteAll(s->file, s->buf, kBufSize)) {
    s->ioFailed = true;
    longjmp(s->jump, 1);
  }
  s->dst.next_output_byte = s->buf;
  s->dst.free_in_buffer = kBufSize;
  return TRUE;
}
// Runs from jpeg_finish_compress and writes the part-filled buffer: with 65000 bytes free, the
// last 536 go out. Destroying the compressor doesn't call it, so an abandoned write loses this
// tail.
void TermDest(j_compress_ptr c) {
  JpegState* s = static_cast<JpegState*>(c->client_data);
  size_t n = kBufSize - s->dst.free_in_buffer;
  if (n && !convio::WriteAll(s->file, s->buf, UINT(n))) {
    s->ioFailed = true;
    longjmp(s->jump, 1);
  }
}

JpegState* NewReader(INT file) {
  JpegState* s = new (std::nothrow) JpegState;
  if (!s) return nullptr;
  s->file = file;
  s->d.err = jpeg_std_error(&s->err);
  s->err.error_exit = ErrorExit;
  s->err.output_message = OutputMessage;
  s->d.client_data = s;
  // Creation zeroes the structure except err and client_data, so those two are set before it and
  // src after it.
  jpeg_create_decompress(&s->d);
  s->src.init_source = InitSource;
  s->src.fill_input_buffer = FillInput;
  s->src.skip_input_data = SkipInput;
  s->src.resync_to_restart = jpeg_resync_to_restart;
  s->src.term_source = TermSource;
  // An empty buffer makes libjpeg call FillInput for its first byte, which is why InitSource has
  // nothing to do.
  s->src.bytes_in_buffer = 0;
  s->src.next_input_byte = nullptr;
  s->d.src = &s->src;
  return s;
}

void Destroy(JpegState* s) {
  if (!s) return;
  // The structure not chosen was never initialised, so writing must be set before a compressor's
  // state can reach this point.
  if (s->writing) jpeg_destroy_compress(&s->c);
  else jpeg_destroy_decompress(&s->d);
  delete s;
}

int CheckFile(INT file, DWORD) {
  BYTE sig[3];
  if (convio::Seek(file, 0, 0) != 0 || !convio::ReadAll(file, sig, 3)) return 0;
  // The start-of-image marker plus the 0xFF that opens the next marker.
  return sig[0] == 0xFF && sig[1] == 0xD8 && sig[2] == 0xFF;
}

// Uses a state of its own, freed on both paths, and leaves no trace in a record. Only the header
// is parsed, and the colour figures describe the file: CMYK is reported as 32 bits here, though
// ReadHeader announces 24.
ConvResult GetImageInfo(INT file, int, DWORD, ConvImageInfo* info) {
  if (!info) return CONV_FAILURE;
  if (convio::Seek(file, 0, 0) != 0) return CONV_READ_ERROR;
  JpegState* s = NewReader(file);
  if (!s) return CONV_NO_MEMORY;
  if (setjmp(s->jump)) {
    Destroy(s);
    return CONV_READ_ERROR;
  }
  jpeg_read_header(&s->d, TRUE);
  info->width = int(s->d.image_width);
  info->height = int(s->d.image_height);
  SetText(info->formatText, sizeof info->formatText, "JPEG");
  SetText(info->compressionText, sizeof info->compressionText, s->d.progressive_mode ? "Progressive JPEG" : "Baseline JPEG");
  switch (s->d.jpeg_color_space) {
    case JCS_GRAYSCALE: info->colorClass = CONV_GREY; info->bitsPerPixel = 8; break;
    case JCS_CMYK: case JCS_YCCK: info->colorClass = CONV_CMYK; info->bitsPerPixel = 32; break;
    case JCS_YCbCr: info->colorClass = CONV_YCBCR; info->bitsPerPixel = 24; break;
    default: info->colorClass = CONV_RGB; info->bitsPerPixel = 24; break;
  }
  info->resolutionUnit = s->d.density_unit == 1 ? CONV_RES_INCH : s->d.density_unit == 2 ? CONV_RES_CM : CONV_RES_NONE;
  info->xResolution = s->d.X_density;
  info->yResolution = s->d.Y_density;
  Destroy(s);
  return CONV_OK;
}

// Huffman coding spends at least one bit on every 8 x 8 block of the first component (the code
// of its DC difference), so a file has at least as many bits as that component has blocks. A
// header that claims more (a 33 KB file of 60000 x 60000 pixels) describes no picture the file
// holds: decoding it would fill gigabytes with the grey of the missing data. A file cut short
// keeps opening as far as it goes, unless it lost nearly all of its data.
bool HoldsItsBlocks(const jpeg_decompress_struct& d, INT file) {
  // Arithmetic coding can spend less than a bit on a block, so the bound doesn't hold for it.
  if (d.arith_code || d.num_components < 1) return true;
  const long size = convio::Size(file);
  if (size < 0) return true;
  // Doubles avoid integer overflow. For 60000 x 60000 pixels this is 7500 x 7500 = 56,250,000
  // blocks, against about 270,000 bits in 33 KB.
  const double blocks = double(d.comp_info[0].width_in_blocks) * double(d.comp_info[0].height_in_blocks);
  return blocks <= double(size) * 8.0;
}

ConvResult ReadHeader(ConvImageRecord* rec, DWORD, DWORD) {
  if (!rec) return CONV_FAILURE;
  if (convio::Seek(rec->file, 0, 0) != 0) return CONV_READ_ERROR;
  JpegState* s = NewReader(rec->file);
  if (!s) return CONV_NO_MEMORY;
  // Stored before anything can fail: the error returns below free nothing and leave the state to
  // ReadCleanUp.
  rec->privateState = s;
  if (setjmp(s->jump)) return CONV_READ_ERROR;
  jpeg_read_header(&s->d, TRUE);
  // Has to precede jpeg_start_decompress, which for a progressive file allocates storage for the
  // whole picture and takes in all its scans.
  if (!HoldsItsBlocks(s->d, rec->file)) return CONV_READ_ERROR;
  // The output colour space can be chosen only between reading the header and starting
  // decompression. libjpeg turns YCCK into CMYK but not into RGB, so ReadBand does that last step.
  switch (s->d.jpeg_color_space) {
    case JCS_GRAYSCALE: s->d.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK: case JCS_YCCK:
      s->d.out_color_space = JCS_CMYK;
      s->cmyk = true;
      s->inverted = s->d.saw_Adobe_marker;
      break;
    default: s->d.out_color_space = JCS_RGB; break;
  }
  jpeg_start_decompress(&s->d);
  s->started = true;
  rec->width = int(s->d.output_width);
  rec->height = int(s->d.output_height);
  if (rec->width <= 0 || rec->height <= 0) return CONV_READ_ERROR;
  const bool grey = s->d.out_color_space == JCS_GRAYSCALE;
  rec->colorType = grey ? CONV_GREY : CONV_RGB;
  rec->bitsPerPixel = grey ? 8 : 24;
  rec->fileBitsPerPixel = WORD(8 * s->d.num_components);
  rec->planes = 1;
  // Rows are packed without padding: 101 colour pixels take 303 bytes.
  rec->bytesPerRow = rec->width * (grey ? 1 : 3);
  rec->layoutFlag1 = rec->layoutFlag2 = rec->bgrOrder = 0;
  rec->resolutionUnit = s->d.density_unit == 1 ? CONV_RES_INCH : s->d.density_unit == 2 ? CONV_RES_CM : CONV_RES_NONE;
  rec->xResolution = s->d.X_density;
  rec->yResolution = s->d.Y_density;
  rec->accessOffered = CONV_ACCESS_TOPDOWN;
  rec->rowDirection = CONV_ROWS_TOPDOWN;
  rec->fixedBands = 0;
  rec->rowsPerBand = 1;
  if (s->cmyk) {
    try {
      s->row.resize(size_t(rec->width) * 4);
    } catch (...) {
      return CONV_NO_MEMORY;
    }
  }
  return CONV_OK;
}

// Nothing is left to do, as ReadHeader has already started the decompressor.
ConvResult SetupReading(ConvImageRecord*) { return CONV_OK; }

// Delivers one row a call, top row first; libjpeg's own scanline counter keeps the position.
ConvResult ReadBand(ConvImageRecord* rec, BYTE* band) {
  if (!rec || !band || !rec->privateState) return CONV_FAILURE;
  JpegState* s = static_cast<JpegState*>(rec->privateState);
  if (s->d.output_scanline >= s->d.output_height) return CONV_NO_MORE_ROWS;
  if (setjmp(s->jump)) return CONV_READ_ERROR;
  rec->firstRow = int(s->d.output_scanline);
  if (!s->cmyk) {
    JSAMPROW row = band;
    jpeg_read_scanlines(&s->d, &row, 1);
  } else {
    // CMYK needs four bytes a pixel and the band has room for three, so the row is decoded into
    // the side buffer first.
    JSAMPROW row = s->row.data();
    jpeg_read_scanlines(&s->d, &row, 1);
    const int w = rec->width;
    for (int x = 0; x < w; ++x) {
      int c = row[4 * x], m = row[4 * x + 1], y = row[4 * x + 2], k = row[4 * x + 3];
      // From here on 255 means no ink, as in the inverted Adobe form.
      if (!s->inverted) { c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k; }
      // Each colour is the product of its ink's and black's remaining light, rounded to nearest: c
      // = 50 and k = 100 give 5127 / 255 = 20, where plain truncation would give 19.
      band[3 * x] = BYTE((c * k + 127) / 255);
      band[3 * x + 1] = BYTE((m * k + 127) / 255);
      band[3 * x + 2] = BYTE((y * k + 127) / 255);
    }
  }
  // After a failed read FillInput supplies an end marker and decoding seems to succeed; this check
  // still reports the failure. A file that is merely short passes.
  return s->ioFailed ? CONV_READ_ERROR : CONV_OK;
}

void ReadCleanUp(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return;
  Destroy(static_cast<JpegState*>(rec->privateState));
  rec->privateState = nullptr;
}

ConvResult SetupWriting(ConvImageRecord* rec, ConvSectionBuffer* section, int) {
  if (!rec) return CONV_FAILURE;
  const bool grey = rec->colorType == CONV_GREY && rec->bitsPerPixel == 8;
  const bool rgb = rec->colorType == CONV_RGB && rec->bitsPerPixel == 24;
  // 65500 is libjpeg's own limit on either side. Refusing here, before any allocation, leaves the
  // record without a state.
  if ((!grey && !rgb) || rec->width <= 0 || rec->height <= 0 || rec->width > 65500 || rec->height > 65500)
    return CONV_NOT_SUPPORTED;
  int quality = convsettings::ReadSectionInt(section, "Quality", "JPEG", 90, rec->settingsPath);
  quality = std::clamp(quality, 1, 100);
  // The clamped value goes back into the section, so a quality of 150 is kept as 100.
  convsettings::SetSectionInt(section, "Quality", quality);
  JpegState* s = new (std::nothrow) JpegState;
  if (!s) return CONV_NO_MEMORY;
  s->writing = true;
  s->file = rec->file;
  s->c.err = jpeg_std_error(&s->err);
  s->err.error_exit = ErrorExit;
  s->err.output_message = OutputMessage;
  s->c.client_data = s;
  jpeg_create_compress(&s->c);
  // From here WriteCleanUp owns the release, on failure too.
  rec->privateState = s;
  if (setjmp(s->jump)) return s->ioFailed ? CONV_OUTPUT_ERROR : CONV_FAILURE;
  s->dst.init_destination = InitDest;
  s->dst.empty_output_buffer = EmptyOutput;
  s->dst.term_destination = TermDest;
  s->c.dest = &s->dst;
  s->c.image_width = JDIMENSION(rec->width);
  s->c.image_height = JDIMENSION(rec->height);
  s->c.input_components = grey ? 1 : 3;
  s->c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // Needs in_color_space already set, and resets quality and density, so both are set after it.
  jpeg_set_defaults(&s->c);
  jpeg_set_quality(&s->c, quality, TRUE);
  // The density fields hold 16 bits. A resolution outside 1 to 65535, or without a unit, leaves
  // libjpeg's default of no unit.
  if ((rec->resolutionUnit == CONV_RES_INCH || rec->resolutionUnit == CONV_RES_CM) && rec->xResolution > 0 &&
      rec->yResolution > 0 && rec->xResolution <= 0xFFFF && rec->yResolution <= 0xFFFF) {
    s->c.density_unit = rec->resolutionUnit == CONV_RES_INCH ? 1 : 2;
    s->c.X_density = UINT16(rec->xResolution);
    s->c.Y_density = UINT16(rec->yResolution);
  }
  rec->planes = 1;
  rec->bytesPerRow = rec->width * (grey ? 1 : 3);
  rec->layoutFlag1 = rec->layoutFlag2 = rec->bgrOrder = 0;
  rec->accessOffered = CONV_ACCESS_TOPDOWN;
  rec->rowDirection = CONV_ROWS_TOPDOWN;
  rec->fixedBands = 0;
  // As many rows as fit the budget, but no more than the picture has. A row larger than the budget
  // makes the division 0, which is raised to 1.
  rec->rowsPerBand = std::max(1, std::min(rec->height, CONV_BAND_BUDGET / rec->bytesPerRow));
  rec->firstRow = 0;
  rec->rowCount = rec->rowsPerBand;
  return CONV_OK;
}

ConvResult WriteHeader(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return CONV_FAILURE;
  JpegState* s = static_cast<JpegState*>(rec->privateState);
  if (setjmp(s->jump)) return s->ioFailed ? CONV_OUTPUT_ERROR : CONV_FAILURE;
  jpeg_start_compress(&s->c, TRUE);
  // Set only once the start has succeeded; WriteBand and EndWriting refuse to run without it.
  s->started = true;
  return CONV_OK;
}

ConvResult WriteBand(ConvImageRecord* rec, BYTE* band) {
  if (!rec || !band || !rec->privateState) return CONV_FAILURE;
  JpegState* s = static_cast<JpegState*>(rec->privateState);
  if (!s->started) return CONV_FAILURE;
  if (setjmp(s->jump)) return s->ioFailed ? CONV_OUTPUT_ERROR : CONV_FAILURE;
  // The height check trims a last band that is announced too long: with 100 rows in bands of 64,
  // the second call writes 36.
  for (int i = 0; i < rec->rowCount && s->c.next_scanline < s->c.image_height; ++i) {
    JSAMPROW row = band + size_t(i) * size_t(rec->bytesPerRow);
    jpeg_write_scanlines(&s->c, &row, 1);
  }
  return CONV_OK;
}

ConvResult EndWriting(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return CONV_FAILURE;
  JpegState* s = static_cast<JpegState*>(rec->privateState);
  // libjpeg treats finishing with rows missing as a fatal error, so an incomplete picture is
  // refused first.
  if (!s->started || s->c.next_scanline != s->c.image_height) return CONV_FAILURE;
  if (setjmp(s->jump)) return s->ioFailed ? CONV_OUTPUT_ERROR : CONV_FAILURE;
  jpeg_finish_compress(&s->c);
  return CONV_OK;
}

void WriteCleanUp(ConvImageRecord* rec) {
  if (!rec || !rec->privateState) return;
  Destroy(static_cast<JpegState*>(rec->privateState));
  rec->privateState = nullptr;
}

DWORD GetVersion() { return CONV_VERSION_3; }

}  // namespace

void JpegConverter(convdrive::Functions& f, ConvDllInfo& info) {
  f = convdrive::Functions{};
  f.ConvGetVersion = GetVersion;
  f.RDCheckFile = CheckFile;
  f.RDGetImageInfo = GetImageInfo;
  f.RDReadHeader = ReadHeader;
  f.RDSetupReading = SetupReading;
  f.RDReadBand = ReadBand;
  f.RDCleanUp = ReadCleanUp;
  f.WRSetupWriting = SetupWriting;
  f.WRWriteHeader = WriteHeader;
  f.WRWriteBand = WriteBand;
  f.WREndWriting = EndWriting;
  f.WRCleanUp = WriteCleanUp;
  info.capabilities = CONV_CAN_READ | CONV_CAN_WRITE | CONV_HAS_CHECKFILE;
  // The same two pixel layouts that SetupWriting accepts.
  info.formatMask = CONV_FMT_GREY8 | CONV_FMT_RGB24;
  info.formatId = CONV_ID_JPEG;
  SetText(info.name, sizeof info.name, "JPEG");
  SetText(info.fileTypeText, sizeof info.fileTypeText, "JPEG Files (*.JPG)");
  SetText(info.filePattern, sizeof info.filePattern, "*.JPG;*.JPEG;*.JPE;*.JFIF");
}

}  // namespace imgio
