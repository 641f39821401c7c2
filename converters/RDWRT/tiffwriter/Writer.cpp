// tiffwriter: the TIFF export converter. Writes one image a file, chunky,
// uncompressed or with PackBits, LZW (optionally with the horizontal
// predictor), modified Huffman or one-dimensional T.4 fax coding, in strips or
// tiles, in either byte order.
#include <convapi.h>
#include <convio.h>
#include <convsettings.h>

#include <cstring>
#include <new>

#include "WriterCore.h"
#include "WriterUi.h"

// Exposes the TIFF writer through the converter's C entry points and translates between the host's
// image record and TiffWriter. WRSetupWriting builds a WriterState and hangs it on the record's
// privateState; the header, band and end calls fetch it from there and write through a short-lived
// HandleSink on the record's file. WRCleanUp deletes the state, so it comes last, and before the
// same record is set up again.
CONV_DECLARE_EXPORTS

using namespace tiffwr;

namespace {

enum { IDS_NAME = 1, IDS_FILETYPE = 2, IDS_PATTERN = 3 };

const char *Text(int id) {
  switch (id) {
    case IDS_NAME: return kSectionName;
    case IDS_FILETYPE: return "TIFF Files (*.TIF)";
    case IDS_PATTERN: return "*.TIF";
  }
  return "";
}

// Cuts text that does not fit and ends it with a zero in either case; size must be at least 1. The
// result is the length without the zero, 5 for "*.TIF".
int CopyText(const char *t, char *out, size_t size) {
  size_t n = strnlen(t, size - 1);
  std::memcpy(out, t, n);
  out[n] = 0;
  return int(n);
}

// Writes through the record's file handle.
class HandleSink : public Sink {
public:
  explicit HandleSink(INT file) : file_(file) {}
  bool Seek(uint64_t pos) override {
    // The platform's long has 32 bits, so a position past 0x7FFFFFFF would turn negative in the
    // cast; it is refused before that.
    return pos <= 0x7FFFFFFF && convio::Seek(file_, long(pos), 0) == long(pos);
  }
  bool Write(const void *data, size_t n) override {
    const char *p = static_cast<const char *>(data);
    while (n) {
      // Keeps the count within a UINT: 2.5 GiB goes out as two pieces of 1 GiB and one of half
      // that. With n at 0 nothing is written and the result is true.
      UINT chunk = UINT(std::min<size_t>(n, 0x40000000));
      if (!convio::WriteAll(file_, p, chunk)) return false;
      p += chunk;
      n -= chunk;
    }
    return true;
  }
  void Reserve(uint64_t size) override { convio::Reserve(file_, size); }

private:
  INT file_;
};

struct WriterState {
  WriterState(const ImageSpec &s, const Options &o) : writer(s, o) {}
  TiffWriter writer;
};

// Runs the body of an entry point and turns exceptions into result codes, because none may cross
// the C interface. The code in a WriterError is returned unchanged, so Raise must be given a
// converter result code.
template <class F>
ConvResult Guard(F &&f) {
  try {
    f();
    return CONV_OK;
  } catch (const WriterError &e) {
    return e.code;
  } catch (const std::bad_alloc &) {
    return CONV_NO_MEMORY;
  } catch (...) {
    return CONV_FAILURE;
  }
}

WriterState *StateOf(ConvImageRecord *rec) {
  return rec ? static_cast<WriterState *>(rec->privateState) : nullptr;
}

}  // namespace

LVAPI_C DWORD ConvGetVersion() { return CONV_VERSION_2; }

LVAPI_C int ConvGetDllInfo(ConvDllInfo *info, DWORD) {
  if (!info) return 0;
  info->capabilities = CONV_CAN_WRITE | CONV_HAS_ABOUT | CONV_HAS_SETUP;
  info->formatMask = 0x78E37;
  info->formatId = CONV_ID_TIFF;
  CopyText(Text(IDS_NAME), info->name, sizeof info->name);
  CopyText(Text(IDS_FILETYPE), info->fileTypeText, sizeof info->fileTypeText);
  return CopyText(Text(IDS_PATTERN), info->filePattern, sizeof info->filePattern);
}

LVAPI_C int ConvAbout(HWND owner) { return tiffwrui::ShowAbout(owner); }

LVAPI_C int ConvSetup(HWND owner, LPCSTR settingsPath) { return tiffwrui::SetupAll(owner, settingsPath); }

LVAPI_C ConvResult WRSetupWriting(ConvImageRecord *rec, ConvSectionBuffer *section, int showDialog) {
  if (!rec) return CONV_FAILURE;
  return Guard([&] {
    const OptionClass cls = ClassOf(rec->bitsPerPixel);
    Options opt = ReadOptions(section, rec->settingsPath, cls);
    CorrectOptions(opt, cls);
    // Cancelling raises before the section is stored and before a state exists, so the section and
    // privateState stay as they were.
    if (showDialog && !tiffwrui::EditOptions(rec->ownerWindow, cls, opt)) Raise(kCancelled);
    if (section && !StoreOptions(section, opt, cls)) Raise(kNoMemory);
    ImageSpec image;
    image.width = rec->width;
    image.height = rec->height;
    image.colorType = rec->colorType;
    image.bitsPerPixel = rec->bitsPerPixel;
    image.palette = rec->palette;
    image.resolutionUnit = rec->resolutionUnit;
    image.xRes = rec->xResolution;
    image.yRes = rec->yResolution;
    // Built before it is assigned: if the constructor throws, privateState keeps its former value.
    WriterState *st = new WriterState(image, opt);
    rec->privateState = st;
    const BandProtocol &p = st->writer.Protocol();
    rec->planes = 1;
    rec->bytesPerRow = p.bytesPerRow;
    rec->layoutFlag1 = 1;
    rec->layoutFlag2 = 0;
    rec->bgrOrder = 0;
    rec->accessOffered = p.accessOffered;
    rec->rowDirection = CONV_ROWS_TOPDOWN;
    rec->fixedBands = p.fixedBands;
    rec->rowsPerBand = p.rowsPerBand;
    rec->firstRow = 0;
    rec->rowCount = p.rowCount;
  });
}

LVAPI_C ConvResult WRWriteHeader(ConvImageRecord *rec) {
  WriterState *st = StateOf(rec);
  if (!st) return CONV_FAILURE;
  return Guard([&] {
    HandleSink out(rec->file);
    st->writer.WriteHeader(out);
  });
}

LVAPI_C ConvResult WRWriteBand(ConvImageRecord *rec, BYTE *band) {
  WriterState *st = StateOf(rec);
  if (!st || !band) return CONV_FAILURE;
  return Guard([&] {
    HandleSink out(rec->file);
    // firstRow and rowCount go by reference, so the writer's changes to them reach the host
    // through the record.
    st->writer.WriteBand(out, band, rec->firstRow, rec->rowCount);
  });
}

LVAPI_C ConvResult WREndWriting(ConvImageRecord *rec) {
  WriterState *st = StateOf(rec);
  if (!st) return CONV_FAILURE;
  return Guard([&] {
    HandleSink out(rec->file);
    st->writer.EndWriting(out);
  });
}

LVAPI_C void WRCleanUp(ConvImageRecord *rec) {
  WriterState *st = StateOf(rec);
  if (!st) return;
  delete st;
  // Clearing the pointer makes a second cleanup do nothing and later write calls return
  // CONV_FAILURE.
  rec->privateState = nullptr;
}
