// tiffreader: the TIFF import converter. Reads one image of a TIFF file
// (both byte orders, strips or tiles, chunky or planar, uncompressed, PackBits,
// LZW with the horizontal predictor, CCITT modified Huffman and one-dimensional
// T.4) and hands it over top-down in bands.
#include <convapi.h>
#include <convio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "TiffCore.h"
#include "TiffReaderUi.h"

CONV_DECLARE_EXPORTS

using namespace tiffrd;

namespace {

enum {
  IDS_FILETYPE = 1, IDS_PATTERN = 2, IDS_NAME = 3, IDS_ABOUT_TITLE = 4,
};

const char *Text(int id) {
  switch (id) {
    case IDS_FILETYPE: return "TIFF Files";
    case IDS_PATTERN: return "*.TIF";
    case IDS_NAME: return "TIFF Import Filter";
    case IDS_ABOUT_TITLE: return "About tiffreader";
  }
  return "";
}

// Cuts the text to fit and always ends it with a zero. The size must be at least 1, since size - 1
// would wrap at 0. "TIFF Files" in 4 bytes becomes "TIF", and 3 is returned, the length without
// the zero.
int CopyText(const char *t, char *out, size_t size) {
  size_t n = strnlen(t, size - 1);
  std::memcpy(out, t, n);
  out[n] = 0;
  return int(n);
}

// Error texts by result code (16 to 33).
const char *ErrorText(int code) {
  // The position in the list is the code minus 16, so the order must not change. The entries for
  // 26 and 27 hold format specifiers that ConvGetErrorString fills in.
  static const char *const texts[] = {
      "Unknown TIFF Reader Error",
      "Unexpected EOF reading TIFF file",
      "Invalid Image Directory Structure",
      "Different BitsPerSample unsupported",
      "Unsupported BitsPerSample / SamplesPerPixel combination",
      "Extra Samples with BitsPerSample other than 8 unsupported",
      "CCITT compression requires bilevel image",
      "LSB FillOrder supported only for CCITT compression",
      "CCITT 2-D compression mode unsupported",
      "Width and Height are not integer multiplies of YCbCrSubSampling factors",
      "Bad or Missing TIFF Tag %s",
      "Unsupported %s value %u (%04Xh)",
      "PackBits Decompressor Error",
      "Bad LZW code encountered",
      "Bad CCITT code encountered",
      "JPEG-in-TIFF not yet implemented",
      "L*a*b* TIFF not yet implemented",
      "CMYK TIFF not yet implemented",
  };
  if (code < 16 || code > 33) code = 16;
  return texts[code - 16];
}

// The file of the current call, read through the record's handle. Reads of a few bytes
// (the header, the directories and their values) come from a window of the file read at
// once, so a directory costs a read or two instead of a seek and three reads an entry;
// reads as large as the window go straight to the caller. The handle is moved only when
// a read from the file needs it.
class HandleSource : public Source {
public:
  explicit HandleSource(INT file) : file_(file) {}
  bool Seek(uint64_t pos) override {
    // Positions later go to convio as a long, so anything beyond 2 GB - 1 is refused. The file is
    // not touched here, so a position past its end shows only when a read comes up short.
    if (pos > 0x7FFFFFFF) return false;
    pos_ = pos;
    return true;
  }
  size_t Read(void *dst, size_t n) override {
    uint8_t *out = static_cast<uint8_t *>(dst);
    size_t done = 0;
    // Takes what the window already holds; a request that runs over its end continues from the
    // file below.
    if (pos_ >= winAt_ && pos_ < winAt_ + winLen_) {
      done = size_t(std::min<uint64_t>(n, winAt_ + winLen_ - pos_));
      std::memcpy(out, win_ + (pos_ - winAt_), done);
      pos_ += done;
    }
    const size_t left = n - done;
    if (left == 0) return n;
    // The window is left as it was and stays valid for its own range.
    if (left >= sizeof win_) return done + Direct(out + done, left);
    const size_t got = Direct(win_, sizeof win_);
    // Direct has moved pos_ past the block, so the window start is found by going back. From
    // position 8 a full window ends at 4104 and winAt_ is 8 again. After a failed read the window
    // is simply empty.
    winAt_ = pos_ - got;
    winLen_ = got;
    pos_ = winAt_;
    const size_t k = std::min(left, got);
    std::memcpy(out + done, win_, k);
    pos_ += k;
    return done + k;
  }
  uint64_t Size() override {
    // The size is asked for once and kept. A failure reports 0 and leaves size_ negative, so the
    // next call tries again.
    if (size_ < 0) size_ = convio::Size(file_);
    return size_ < 0 ? 0 : uint64_t(size_);
  }

private:
  // Reads at pos_ from the file itself and moves pos_ past what was read.
  size_t Direct(uint8_t *dst, size_t n) {
    if (filePos_ != pos_) {
      if (convio::Seek(file_, long(pos_), 0) != long(pos_)) {
        // After a failed seek the handle may be anywhere. This value matches no position that Seek
        // accepts, so the next read seeks again.
        filePos_ = UINT64_MAX;
        return 0;
      }
      filePos_ = pos_;
    }
    size_t done = 0;
    while (done < n) {
      // Keeps a single request within the range of both UINT and the long result.
      UINT chunk = UINT(std::min<size_t>(n - done, 0x40000000));
      long r = convio::Read(file_, dst + done, chunk);
      if (r <= 0) break;
      done += size_t(r);
      // A short read is taken as the end of the file, which saves one more call that would return
      // nothing.
      if (size_t(r) < chunk) break;
    }
    pos_ += done;
    filePos_ += done;
    return done;
  }

  INT file_;
  long size_ = -1;
  uint64_t pos_ = 0;                // where the next read starts
  uint64_t filePos_ = UINT64_MAX;   // where the handle is, when known
  uint64_t winAt_ = 0;
  size_t winLen_ = 0;
  uint8_t win_[4096];
};

// The reader's per-file state, kept in privateState.
struct ReaderState {
  explicit ReaderState(INT file) : src(file), reader(src) {}
  HandleSource src;
  FileReader reader;
  ImageDesc desc;
  std::unique_ptr<BandReader> bands;
};

// Turns exceptions into result codes, because none may leave the C entry points. A TiffError
// passes its own code on, which ConvGetErrorString can then put into words.
template <class F>
ConvResult Guard(F &&f) {
  try {
    f();
    return CONV_OK;
  } catch (const TiffError &e) {
    return e.code;
  } catch (const std::bad_alloc &) {
    return CONV_NO_MEMORY;
  } catch (...) {
    return CONV_FAILURE;
  }
}

}  // namespace

LVAPI_C DWORD ConvGetVersion() { return CONV_VERSION_1; }

// Returns the length of the file pattern, 5 for "*.TIF", or 0 without a record.
LVAPI_C int ConvGetDllInfo(ConvDllInfo *info, DWORD) {
  if (!info) return 0;
  info->capabilities = CONV_CAN_READ | CONV_HAS_ABOUT | CONV_HAS_CHECKFILE | CONV_MULTI_IMAGE;
  CopyText(Text(IDS_NAME), info->name, sizeof info->name);
  CopyText(Text(IDS_FILETYPE), info->fileTypeText, sizeof info->fileTypeText);
  return CopyText(Text(IDS_PATTERN), info->filePattern, sizeof info->filePattern);
}

LVAPI_C int ConvAbout(HWND owner) { return tiffui::ShowAbout(owner, Text(IDS_ABOUT_TITLE), Text(IDS_NAME)); }

// The tag and value in the text come from the most recent failure that named a tag, so this should
// be called before another file operation fails. The return value is the length of the text, cut
// to the buffer.
LVAPI_C int ConvGetErrorString(int code, LPCSTR extraText, DWORD bufferSize, LPSTR out) {
  if (!out || bufferSize == 0) return 0;
  if (code < 16 || code > 33) code = 16;
  char text[128];
  CopyText(ErrorText(code), text, sizeof text);
  char msg[512];
  if (code == kErrBadTag || code == kErrBadValue) {
    const char *name = TagName(LastErrorTag());
    char fallback[16];
    // Tags missing from the name table are shown by number, for example #700.
    if (!name) {
      snprintf(fallback, sizeof fallback, "#%u", LastErrorTag());
      name = fallback;
    }
    // Here the text itself is the format. Tag 292 with value 8 gives "Unsupported T4Options value
    // 8 (0008h)"; the hexadecimal part shows only the low 16 bits.
    if (code == kErrBadTag) snprintf(msg, sizeof msg, text, name);
    else snprintf(msg, sizeof msg, text, name, LastErrorValue(), LastErrorValue() & 0xFFFF);
  } else {
    snprintf(msg, sizeof msg, "%s", text);
  }
  std::string all = msg;
  all += "\r";
  if (extraText) all += extraText;
  return CopyText(all.c_str(), out, bufferSize);
}

// Looks at the eight header bytes only. A file accepted here can still be refused by RDReadHeader.
LVAPI_C int RDCheckFile(INT file, DWORD) {
  HandleSource src(file);
  FileReader f(src);
  try {
    ReadFileHeader(f);
    return 1;
  } catch (...) {
    return 0;
  }
}

LVAPI_C ConvResult RDGetImageCount(INT file, DWORD, int *count, int *second) {
  HandleSource src(file);
  FileReader f(src);
  int n = 0;
  ConvResult r = Guard([&] { n = CountDirectories(f, ReadFileHeader(f)); });
  // The outputs are written only on success, and either pointer may be null.
  if (r == CONV_OK) {
    if (count) *count = n;
    if (second) *second = 0;
  }
  return r;
}

LVAPI_C ConvResult RDGetImageInfo(INT file, int imageIndex, DWORD, ConvImageInfo *info) {
  if (!info) return CONV_FAILURE;
  HandleSource src(file);
  FileReader f(src);
  return Guard([&] {
    // Uses SummariseDirectory instead of ParseDirectory, so images that the reader cannot decode
    // can still be described.
    uint32_t dir = SelectDirectory(f, ReadFileHeader(f), uint32_t(imageIndex));
    ImageSummary s = SummariseDirectory(f, dir);
    CopyText("TIFF", info->formatText, sizeof info->formatText);
    CopyText(s.compressionText, info->compressionText, sizeof info->compressionText);
    // The summary does not check the dimensions, so they are capped to keep them from turning
    // negative as INT.
    info->width = INT(std::min<uint32_t>(s.width, INT32_MAX));
    info->height = INT(std::min<uint32_t>(s.height, INT32_MAX));
    info->colorClass = s.colorClass;
    info->bitsPerPixel = s.bitsPerPixel;
    info->resolutionUnit = s.resolutionUnit;
    info->xResolution = INT(s.xRes);
    info->yResolution = INT(s.yRes);
    info->infoFlag = 1;
  });
}

LVAPI_C int RDShowDetails(HWND owner, INT file, DWORD, LPCSTR path) {
  try {
    HandleSource src(file);
    FileReader f(src);
    std::string text = ListTags(f, path);
    // An empty listing opens no window. Errors end quietly, as the call returns 0 in every case.
    if (!text.empty()) tiffui::ShowDetails(owner, text);
  } catch (...) {
  }
  return 0;
}

LVAPI_C ConvResult RDReadHeader(ConvImageRecord *rec, DWORD, DWORD) {
  if (!rec) return CONV_FAILURE;
  ReaderState *st = new (std::nothrow) ReaderState(rec->file);
  if (!st) return CONV_NO_MEMORY;
  // The state is attached before parsing starts, so RDCleanUp can free it even when the header
  // turns out to be unreadable.
  rec->privateState = st;
  return Guard([&] {
    FileReader &f = st->reader;
    uint32_t dir = SelectDirectory(f, ReadFileHeader(f), uint32_t(rec->imageIndex));
    ImageDesc &d = st->desc;
    ParseDirectory(f, dir, d);
    // 768 bytes are three blocks of 256: all reds, then all greens, then all blues.
    if (d.hasPalette && rec->palette) std::memcpy(rec->palette, d.palette, 768);
    rec->width = INT(d.width);
    rec->height = INT(d.height);
    rec->colorType = d.colorType;
    rec->bitsPerPixel = d.outBitsPerPixel;
    rec->planes = 1;
    rec->bytesPerRow = INT(d.outRowBytes);
    rec->layoutFlag1 = 1;
    rec->layoutFlag2 = 0;
    rec->bgrOrder = 0;
    rec->fileBitsPerPixel = d.fileBitsPerPixel;
    rec->resolutionUnit = d.resolutionUnit;
    rec->xResolution = INT(d.xRes);
    rec->yResolution = INT(d.yRes);
    rec->accessOffered = CONV_ACCESS_TOPDOWN;
    rec->rowDirection = CONV_ROWS_TOPDOWN;
    rec->fixedBands = 0;
    rec->rowsPerBand = INT(d.rowsPerBand);
  });
}

// Needs the description that a successful RDReadHeader has filled in, and must itself come before
// the first RDReadBand.
LVAPI_C ConvResult RDSetupReading(ConvImageRecord *rec) {
  if (!rec || !rec->privateState) return CONV_FAILURE;
  ReaderState *st = static_cast<ReaderState *>(rec->privateState);
  return Guard([&] {
    st->bands = std::make_unique<BandReader>(st->desc, st->reader);
    st->bands->Setup();
  });
}

LVAPI_C ConvResult RDReadBand(ConvImageRecord *rec, BYTE *band) {
  if (!rec || !rec->privateState || !band) return CONV_FAILURE;
  ReaderState *st = static_cast<ReaderState *>(rec->privateState);
  // Negative rows are refused here, because the casts below would turn them into huge unsigned
  // numbers.
  if (!st->bands || rec->firstRow < 0 || rec->rowCount < 0) return CONV_FAILURE;
  return Guard([&] { st->bands->ReadBand(band, uint32_t(rec->firstRow), uint32_t(rec->rowCount)); });
}

LVAPI_C void RDCleanUp(ConvImageRecord *rec) {
  if (!rec || !rec->privateState) return;
  delete static_cast<ReaderState *>(rec->privateState);
  // With the pointer cleared, a second call does nothing.
  rec->privateState = nullptr;
}
