// jpegkit: JPEG compression and decompression through streams the caller derives, over
// libjpeg-turbo. Failures are thrown as VkExcept (corebase); the streams' own exceptions
// pass through the library to the caller unchanged.
#pragma once

#include <windows.h>

#include <corebase.h>

#include <cstddef>

// Output stream: the compressor hands its bytes to Write and calls Flush at the end.
class LVEXPORT VkJOStream : public VkMemObject {
 public:
  VkJOStream();
  virtual ~VkJOStream();
  virtual void Write(const void *bytes, unsigned count) = 0;
  virtual void Flush() = 0;
};

// Input stream: Read answers the number of bytes copied (0 at the end); Clone gives a new
// stream (from VkOperatorNew) reading on from the same position, which the caller deletes.
class LVEXPORT VkJIStream : public VkMemObject {
 public:
  VkJIStream();
  virtual ~VkJIStream();
  virtual VkJIStream *Clone() const = 0;
  virtual unsigned Read(void *dest, unsigned count) = 0;
};

// The header values of a compression.
class LVEXPORT VkJCInfoHeader {
 public:
  // Unit of the resolution written into the file.
  enum ResolutionUnits { kNoUnit = 0, kPerCentimetre = 1, kPerInch = 2 };
};

struct VkJSampling {
  int horizontal, vertical;
};

class VkJCompressorImpl;

class LVEXPORT VkJCompressor : public VkMemObject {
 public:
  // Colour models and scan modes of OutputParams.
  enum { kGrey = 1, kRGB = 2 };
  enum { kSequential = 0, kProgressive = 2 };
  struct OutputParams {
    int bitsPerSample;       // 8
    int width, height;       // 1..65500
    int components;          // 3 colour, 1 grey
    int colorModel;          // kRGB or kGrey (the rows handed over)
    int scanMode;            // kSequential or kProgressive
    int dctMethod;           // 0 fast integer, 1 exact integer, 2 float
    int optimize;            // non-zero: optimized Huffman tables
    WORD restartInterval;    // rows of MCUs between restart markers, 0 none
    const VkJSampling *sampling;  // one pair per component (up to 4), or null for 1 x 1 each
    int smoothing;           // 0..100
  };
  // Progress of an optimisation pass (pass, passes, row, rows); may be null.
  typedef void (*OptimizationPassProgressIndicator)(int pass, int passes, long row, long rows);

  // Writes the header at once. quality 0..100 (0 is taken as 1, the lowest). writeJfif:
  // non-zero writes the JFIF marker with the resolution.
  VkJCompressor(VkJOStream &out, const OutputParams &params, int quality, VkJCInfoHeader::ResolutionUnits unit,
                WORD xResolution, WORD yResolution, OptimizationPassProgressIndicator indicator, int writeJfif);
  ~VkJCompressor();
  VkJCompressor(const VkJCompressor &) = delete;
  VkJCompressor &operator=(const VkJCompressor &) = delete;

  // The next row, top row first: components bytes a pixel (R, G, B or grey). The last row
  // completes the stream and flushes it. Rows beyond the height throw VkRangeExcept.
  void PutNextImageRow(const BYTE *row);
  long RowsWritten() const;

 private:
  VkJCompressorImpl *m_impl;
};

class VkJDecompressorImpl;

// The header of a JPEG stream.
class LVEXPORT VkJDInfoHeader : public VkMemObject {
 public:
  VkJDInfoHeader();
  // Reads the header from the stream (fromClone non-zero: from a clone, the stream itself
  // does not move). Throws VkExcept when it is not a JPEG header.
  void OverrideFromStream(VkJIStream &in, int fromClone);
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int Components() const { return m_components; }
  bool Progressive() const { return m_progressive; }
  int DensityUnit() const { return m_unit; }  // as ResolutionUnits
  int XDensity() const { return m_xDensity; }
  int YDensity() const { return m_yDensity; }

 private:
  int m_width = 0, m_height = 0, m_components = 0, m_unit = 0, m_xDensity = 0, m_yDensity = 0;
  bool m_progressive = false;
};

class LVEXPORT VkJDecompressor : public VkMemObject {
 public:
  struct InpParams {
    int scale;          // 0 full size, 1 half, 2 quarter, 3 eighth
    int dctMethod;      // as the compressor's
    int convertColor;   // non-zero: deliver outputModel
    int outputModel;    // VkJCompressor::kRGB or kGrey
  };
  struct Size {
    int width, height;
  };
  // Prepares decoding of the stream; header: read before (or null). fancyUpsampling
  // non-zero smooths chroma. outSize, when given, receives the output size.
  VkJDecompressor(VkJIStream &in, const InpParams &params, const VkJDInfoHeader *header, int fancyUpsampling,
                  Size *outSize);
  ~VkJDecompressor();
  VkJDecompressor(const VkJDecompressor &) = delete;
  VkJDecompressor &operator=(const VkJDecompressor &) = delete;

  int Width() const;
  int Height() const;
  int Components() const;  // of the rows delivered
  // The next decoded row (valid until the next call), top row first; throws VkExcept on
  // damaged data and VkRangeExcept past the last row.
  const BYTE *GetNextImageRow();

 private:
  VkJDecompressorImpl *m_impl;
};
