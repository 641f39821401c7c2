// The loader's side of the converter interface: the table of a converter's exports and
// the band loops of reading and writing one image. Used by imgio and by converter tests.
#pragma once

#include "convapi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace convdrive {

// A converter's exports; missing ones are null.
struct Functions {
  PFN_ConvGetVersion ConvGetVersion = nullptr;
  PFN_ConvGetDllInfo ConvGetDllInfo = nullptr;
  PFN_ConvAbout ConvAbout = nullptr;
  PFN_ConvSetup ConvSetup = nullptr;
  PFN_ConvGetErrorString ConvGetErrorString = nullptr;
  PFN_RDCheckFile RDCheckFile = nullptr;
  PFN_RDGetImageCount RDGetImageCount = nullptr;
  PFN_RDGetImageInfo RDGetImageInfo = nullptr;
  PFN_RDShowDetails RDShowDetails = nullptr;
  PFN_RDReadHeader RDReadHeader = nullptr;
  PFN_RDSetupReading RDSetupReading = nullptr;
  PFN_RDReadBand RDReadBand = nullptr;
  PFN_RDCleanUp RDCleanUp = nullptr;
  PFN_WRSetupWriting WRSetupWriting = nullptr;
  PFN_WRWriteHeader WRWriteHeader = nullptr;
  PFN_WRWriteBand WRWriteBand = nullptr;
  PFN_WREndWriting WREndWriting = nullptr;
  PFN_WRCleanUp WRCleanUp = nullptr;

  bool CanRead() const { return RDReadHeader && RDSetupReading && RDReadBand && RDCleanUp; }
  bool CanWrite() const { return WRSetupWriting && WRWriteHeader && WRWriteBand && WREndWriting && WRCleanUp; }
};

// Fills the table through lookup(name) -> void*.
template <class Lookup>
void Resolve(Functions& f, Lookup lookup) {
#define CONVDRIVE_GET(n) f.n = reinterpret_cast<PFN_##n>(lookup(#n))
  CONVDRIVE_GET(ConvGetVersion);
  CONVDRIVE_GET(ConvGetDllInfo);
  CONVDRIVE_GET(ConvAbout);
  CONVDRIVE_GET(ConvSetup);
  CONVDRIVE_GET(ConvGetErrorString);
  CONVDRIVE_GET(RDCheckFile);
  CONVDRIVE_GET(RDGetImageCount);
  CONVDRIVE_GET(RDGetImageInfo);
  CONVDRIVE_GET(RDShowDetails);
  CONVDRIVE_GET(RDReadHeader);
  CONVDRIVE_GET(RDSetupReading);
  CONVDRIVE_GET(RDReadBand);
  CONVDRIVE_GET(RDCleanUp);
  CONVDRIVE_GET(WRSetupWriting);
  CONVDRIVE_GET(WRWriteHeader);
  CONVDRIVE_GET(WRWriteBand);
  CONVDRIVE_GET(WREndWriting);
  CONVDRIVE_GET(WRCleanUp);
#undef CONVDRIVE_GET
}

// Bytes of one image row in a band buffer: every plane row, plus the alpha plane row of
// a planar RGB-with-alpha image.
inline int64_t BandRowBytes(const ConvImageRecord& r) {
  int64_t planes = r.planes;
  if (r.colorType == CONV_RGB_ALPHA && r.planes == 3) planes = 4;
  return planes * r.bytesPerRow;
}

// Bytes one row needs at least, from the record's description; 0 when the description is
// not one the loader can handle.
inline int64_t NeededPlaneRowBytes(const ConvImageRecord& r) {
  const int64_t w = r.width;
  const int bits = r.bitsPerPixel;
  int samples;
  switch (r.colorType) {
    case CONV_GREY: case CONV_PALETTE: samples = 1; break;
    case CONV_RGB: samples = 3; break;
    case CONV_GREY_ALPHA: samples = 2; break;
    case CONV_RGB_ALPHA: samples = 4; break;
    default: return 0;
  }
  if (r.planes == 1) {
    int colour = (r.colorType == CONV_GREY_ALPHA || r.colorType == CONV_RGB_ALPHA) ? samples - 1 : samples;
    if (bits % colour) return 0;
    int64_t pixelBits = int64_t(bits) / colour * samples;
    return (w * pixelBits + 7) / 8;
  }
  int colour = r.colorType == CONV_GREY_ALPHA ? 1 : 3;
  if (r.planes != colour && r.planes != samples) return 0;
  if (bits % colour) return 0;
  return (w * (bits / colour) + 7) / 8;
}

// Limits of what a loader accepts from a converter.
inline bool RecordUsable(const ConvImageRecord& r) {
  if (r.width <= 0 || r.height <= 0 || r.bytesPerRow <= 0 || r.rowsPerBand <= 0) return false;
  if (r.planes < 1 || r.planes > 4) return false;
  int64_t need = NeededPlaneRowBytes(r);
  if (need == 0 || r.bytesPerRow < need) return false;
  if (BandRowBytes(r) > (int64_t(1) << 30)) return false;
  return true;
}

// Receives one image row (counted from the top) of the band buffer: plane rows one after
// another, bytesPerRow each. Returns false to stop.
using RowSink = std::function<bool(int row, const BYTE* data)>;
// Fills one image row in the converter's layout. Returns false to stop.
using RowSource = std::function<bool(int row, BYTE* data)>;
// Rows done of total; returns false when the user cancelled.
using Progress = std::function<bool(int done, int total)>;

// Reads the image of rec.file: the caller has set file, imageIndex, palette and
// settingsPath. afterHeader is called once the record is filled (may stop the read by
// returning false). Returns CONV_OK or the failure (CONV_FAILURE for a record the loader
// cannot use or a stop).
inline ConvResult Read(const Functions& f, ConvImageRecord& rec, const std::function<bool()>& afterHeader,
                       const RowSink& sink, const Progress& progress = nullptr) {
  if (!f.CanRead()) return CONV_NOT_SUPPORTED;
  ConvResult r = f.RDReadHeader(&rec, 0, 0);
  if (r == CONV_OK && !RecordUsable(rec)) r = CONV_FAILURE;
  if (r == CONV_OK && afterHeader && !afterHeader()) r = CONV_FAILURE;
  if (r != CONV_OK) {
    f.RDCleanUp(&rec);
    return r;
  }
  const int height = rec.height;
  const int offered = rec.accessOffered;
  const bool bandDown = rec.rowDirection != CONV_ROWS_BOTTOMUP;  // buffer rows go downwards
  bool orderDown = true;                                          // bands from the top
  switch (offered) {
    case CONV_ACCESS_CONVERTER: rec.accessInUse = CONV_ACCESS_CONVERTER; break;
    case CONV_ACCESS_TOPDOWN: rec.accessInUse = CONV_ACCESS_TOPDOWN; break;
    case CONV_ACCESS_BOTTOMUP: rec.accessInUse = CONV_ACCESS_BOTTOMUP; orderDown = false; break;
    default: rec.accessInUse = CONV_ACCESS_RANDOM; orderDown = bandDown; break;
  }
  r = f.RDSetupReading(&rec);
  std::vector<BYTE> band;
  const int64_t rowBytes = BandRowBytes(rec);
  const int maxRows = std::min(rec.rowsPerBand, height);
  if (r == CONV_OK) {
    try {
      band.resize(size_t(rowBytes * maxRows));
    } catch (...) {
      r = CONV_NO_MEMORY;
    }
  }
  std::vector<char> seen(r == CONV_OK ? size_t(height) : 0);
  int done = 0;
  while (r == CONV_OK && done < height) {
    int n = std::min(maxRows, height - done);
    if (rec.fixedBands) n = std::clamp(rec.rowCount, 1, maxRows);
    if (!rec.fixedBands && offered != CONV_ACCESS_CONVERTER) {
      int top = orderDown ? done : height - done - n;  // topmost image row of the band
      rec.firstRow = bandDown ? top : top + n - 1;
    }
    rec.rowCount = n;
    std::fill(band.begin(), band.end(), BYTE(0));
    int first = rec.firstRow;
    r = f.RDReadBand(&rec, band.data());
    if (r == CONV_NO_MORE_ROWS) { r = CONV_OK; break; }
    if (r != CONV_OK) break;
    if (offered == CONV_ACCESS_CONVERTER) first = rec.firstRow;
    for (int i = 0; i < n; ++i) {
      int row = bandDown ? first + i : first - i;
      if (row < 0 || row >= height) { r = CONV_FAILURE; break; }
      seen[size_t(row)] = 1;
      if (!sink(row, band.data() + rowBytes * i)) { r = CONV_FAILURE; break; }
    }
    done += n;
    if (r == CONV_OK && progress && !progress(done, height)) r = CONV_FAILURE;
  }
  f.RDCleanUp(&rec);
  return r;
}

// Writes an image into rec.file: the caller has set width, height, colorType,
// bitsPerPixel, palette, resolution, settingsPath, ownerWindow and file. afterSetup is
// called once the converter has filled its layout fields (may stop by returning false).
// The converter gets each band zero but for the rows the source filled. When *wholeRows
// (read after afterSetup) is true, the source writes every byte of each row it fills, so
// only the rows below a short band's last are cleared, not the whole band each time.
inline ConvResult Write(const Functions& f, ConvImageRecord& rec, ConvSectionBuffer* section, int showDialog,
                        const std::function<bool()>& afterSetup, const RowSource& source,
                        const Progress& progress = nullptr, const bool* wholeRows = nullptr) {
  if (!f.CanWrite()) return CONV_NOT_SUPPORTED;
  const int width = rec.width, height = rec.height;
  const WORD colorType = rec.colorType, bits = rec.bitsPerPixel;
  ConvResult r = f.WRSetupWriting(&rec, section, showDialog);
  // The converter may not change the image it was given.
  if (r == CONV_OK && (rec.width != width || rec.height != height || rec.colorType != colorType ||
                       rec.bitsPerPixel != bits || !RecordUsable(rec)))
    r = CONV_FAILURE;
  if (r == CONV_OK && afterSetup && !afterSetup()) r = CONV_FAILURE;
  if (r != CONV_OK) {
    f.WRCleanUp(&rec);
    return r;
  }
  const bool bandDown = rec.rowDirection != CONV_ROWS_BOTTOMUP;
  bool orderDown = true;
  switch (rec.accessOffered) {
    case CONV_ACCESS_CONVERTER: rec.accessInUse = CONV_ACCESS_CONVERTER; orderDown = bandDown; break;
    case CONV_ACCESS_TOPDOWN: rec.accessInUse = CONV_ACCESS_TOPDOWN; break;
    case CONV_ACCESS_BOTTOMUP: rec.accessInUse = CONV_ACCESS_BOTTOMUP; orderDown = false; break;
    default: rec.accessInUse = CONV_ACCESS_RANDOM; orderDown = bandDown; break;
  }
  r = f.WRWriteHeader(&rec);
  const bool whole = wholeRows && *wholeRows;
  const int64_t rowBytes = BandRowBytes(rec);
  const int maxRows = std::min(rec.rowsPerBand, height);
  std::vector<BYTE> band;
  if (r == CONV_OK) {
    try {
      band.resize(size_t(rowBytes * maxRows));
    } catch (...) {
      r = CONV_NO_MEMORY;
    }
  }
  int done = 0;
  while (r == CONV_OK && done < height) {
    int n = std::min(maxRows, height - done);
    if (rec.fixedBands) {
      n = std::clamp(rec.rowCount, 1, maxRows);
    } else {
      int top = orderDown ? done : height - done - n;
      rec.firstRow = bandDown ? top : top + n - 1;
    }
    rec.rowCount = n;
    const int first = rec.firstRow;
    if (whole) std::fill(band.begin() + rowBytes * n, band.end(), BYTE(0));
    else std::fill(band.begin(), band.end(), BYTE(0));
    for (int i = 0; i < n; ++i) {
      int row = bandDown ? first + i : first - i;
      if (row < 0 || row >= height || !source(row, band.data() + rowBytes * i)) { r = CONV_FAILURE; break; }
    }
    if (r != CONV_OK) break;
    r = f.WRWriteBand(&rec, band.data());
    done += n;
    if (r == CONV_OK && progress && !progress(done, height)) r = CONV_FAILURE;
  }
  if (r == CONV_OK) r = f.WREndWriting(&rec);
  f.WRCleanUp(&rec);
  return r;
}

}  // namespace convdrive
