// The TIFF reader's internals: file access, image directory parsing and
// validation, the strip and tile decoders and the band assembly.
//
// Everything here raises TiffError carrying the converter result code; the
// exported functions catch it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tiffrd {

// Result codes of the reader.
enum : int {
  kOk = 0,
  kNoMemory = 2,
  kNotTiff = 3,
  kReadError = 4,
  kNotSupported = 5,
  kUnexpected = 15,
  kErrUnknown = 16,
  kErrEof = 17,
  kErrDirectory = 18,
  kErrDifferentBits = 19,
  kErrBitsCombination = 20,
  kErrExtraSamples = 21,
  kErrCcittBilevel = 22,
  kErrFillOrder = 23,
  kErrCcitt2D = 24,
  kErrSubsampling = 25,
  kErrBadTag = 26,
  kErrBadValue = 27,
  kErrPackBits = 28,
  kErrLzw = 29,
  kErrCcitt = 30,
  kErrJpeg = 31,
  kErrLab = 32,
  kErrCmyk = 33,
};

struct TiffError {
  int code;
};

[[noreturn]] void Raise(int code);
// Error 26 naming a tag; remembered for the error text.
[[noreturn]] void RaiseTag(uint16_t tag);
// Error 27 naming a tag and its value; remembered for the error text.
[[noreturn]] void RaiseValue(uint16_t tag, uint32_t value);
uint16_t LastErrorTag();
uint32_t LastErrorValue();

// The name of a tag from the tag-name table, or null.
const char *TagName(uint16_t tag);

// Where the bytes of a file come from. The module reads through the platform's
// file handle; tests and the fuzz target read from memory.
class Source {
public:
  virtual ~Source() = default;
  virtual bool Seek(uint64_t pos) = 0;
  // Reads up to n bytes at the current position; returns the count read.
  virtual size_t Read(void *dst, size_t n) = 0;
  virtual uint64_t Size() = 0;
};

class MemorySource : public Source {
public:
  MemorySource(const void *data, size_t size)
      : data_(static_cast<const uint8_t *>(data)), size_(size) {}
  bool Seek(uint64_t pos) override;
  size_t Read(void *dst, size_t n) override;
  uint64_t Size() override { return size_; }
  unsigned seeks = 0, reads = 0;

private:
  const uint8_t *data_;
  size_t size_;
  uint64_t pos_ = 0;
};

// Reads through a source in the file's byte order; a short read or a failed
// seek raises 17.
class FileReader {
public:
  explicit FileReader(Source &src) : src_(&src) {}
  Source &source() { return *src_; }
  void SetBigEndian(bool big) { big_ = big; }
  bool BigEndian() const { return big_; }
  uint64_t Size() { return src_->Size(); }
  void Seek(uint64_t pos);
  void ReadBytes(void *dst, size_t n);
  uint8_t ReadByte();
  uint16_t Read16();
  uint32_t Read32();
  uint16_t Swap16(uint16_t v) const { return big_ ? uint16_t(v >> 8 | v << 8) : v; }
  uint32_t Swap32(uint32_t v) const { return big_ ? __builtin_bswap32(v) : v; }

private:
  Source *src_;
  bool big_ = false;
};

// TIFF field types.
enum FieldType : uint16_t {
  kByte = 1, kAscii, kShort, kLong, kRational, kSByte, kUndefined, kSShort, kSLong,
  kSRational, kFloat, kDouble
};
unsigned TypeSize(uint16_t type);  // 0 for unknown types

// Reads the file header and sets the byte order; returns the offset of the
// first image directory. Raises 3 when the file is not TIFF, 17 when short.
uint32_t ReadFileHeader(FileReader &f);

// Offset of the directory of the given image (16-bit index, 0xFFFF = first).
uint32_t SelectDirectory(FileReader &f, uint32_t first, uint32_t index);

// The number of directories in the chain.
int CountDirectories(FileReader &f, uint32_t first);

enum Compression : uint16_t {
  kNone = 1, kModHuffman = 2, kT4 = 3, kT6 = 4, kLzw = 5, kPackBits = 32773
};

enum BandMode {
  kDirectContiguous,
  kDirectByStrip,
  kStripsChunky,
  kStripsPlanar,
  kTilesChunky,
  kTilesPlanar,
  kStripsConverting,
  kTilesConverting,
};

enum SampleConv {
  kConvNone,
  kConvExtraSamples,  // take the first outSamples of each pixel
  kConvPlanar,        // interleave planes
  kConvCmyk,          // CMYK to RGB, chunky or planar
};

// The per-file state of the reader: everything the directory says about one
// image and what the band assembly derived from it.
struct ImageDesc {
  bool bigEndian = false;
  uint32_t width = 0, height = 0;
  uint16_t photometric = 1;
  uint16_t bits = 1;
  uint16_t samples = 1;
  uint16_t colorSamples = 1;
  uint16_t outSamples = 1;         // samples of an output pixel (alpha included)
  uint32_t colorBits = 0;          // colour samples x bits
  uint32_t storedBits = 0;         // samples x bits
  uint32_t outBits = 0;            // output bits a pixel (24 for CMYK)
  bool planar = false;
  uint16_t planes = 1;
  uint16_t compression = 1;
  bool predictor = false;
  bool lsbFirst = false;
  bool t4Uncompressed = false, t4ByteAligned = false;
  bool tiled = false;
  uint32_t tileWidth = 0, tileLength = 0;
  uint32_t across = 1, down = 1;
  uint32_t paddedWidth = 0;
  uint32_t lastStripRows = 0;
  uint32_t units = 0;
  uint16_t subX = 1, subY = 1;
  size_t unitRowBytes = 0;         // one decoded row of a unit
  size_t outRowBytes = 0;          // one output row
  std::vector<uint32_t> offsets;
  uint16_t resolutionUnit = 0;
  uint32_t xRes = 0, yRes = 0;
  uint16_t colorType = 0;          // ConvColorType
  uint16_t outBitsPerPixel = 0;    // the record's bitsPerPixel
  uint16_t fileBitsPerPixel = 0;
  BandMode mode = kStripsChunky;
  SampleConv conv = kConvNone;
  bool invert = false;
  bool ycbcr = false;
  bool lab = false;
  int kR = 0, kB = 0, kY = 0, kRG = 0, kBG = 0;
  uint32_t rowsPerBand = 1;
  uint8_t palette[768] = {};
  bool hasPalette = false;
};

// Parses and validates the directory at the given offset into d.
void ParseDirectory(FileReader &f, uint32_t dirOffset, ImageDesc &d);

// What the file list shows of one image.
struct ImageSummary {
  uint32_t width = 0, height = 0;
  uint16_t colorClass = 0;
  uint16_t bitsPerPixel = 0;
  uint16_t resolutionUnit = 0;
  uint32_t xRes = 0, yRes = 0;
  const char *compressionText = "";
};
ImageSummary SummariseDirectory(FileReader &f, uint32_t dirOffset);

// ---- decoders ----

// Decodes the rows of one strip or tile in order. One decoder serves one
// plane and tile column; it is started again at the top of each unit.
class RowDecoder {
public:
  virtual ~RowDecoder() = default;
  virtual void Start(uint64_t offset) = 0;
  // One decoded row: `bytes` bytes (CCITT: `pixels` bits rounded up).
  virtual void DecodeRow(uint8_t *dst, uint32_t pixels, size_t bytes) = 0;
};

std::unique_ptr<RowDecoder> MakeDecoder(const ImageDesc &d, FileReader &f);

// Undoes horizontal differencing over one decoded row in the file's byte order.
void UndoPredictor(uint8_t *row, uint32_t pixels, unsigned bits, unsigned samples,
                   bool bigEndian);

// ---- band assembly ----

class BandReader {
public:
  BandReader(ImageDesc &d, FileReader &f);
  // Allocates buffers and decoder states; positions the file for the direct
  // contiguous mode.
  void Setup();
  // Rows firstRow .. firstRow + rowCount - 1, outRowBytes each.
  void ReadBand(uint8_t *dst, uint32_t firstRow, uint32_t rowCount);

private:
  void ReadUnitRows(uint8_t *dst, uint32_t firstRow, uint32_t rows, size_t spacing,
                    unsigned plane, unsigned column);
  void ReadChunk(uint8_t *dst, uint32_t firstRow, uint32_t rows);
  void Convert(const uint8_t *const *src, size_t srcStride, uint8_t *dst, uint32_t rows);
  void ColourConvert(uint8_t *dst, uint32_t rows);
  void SwapRow(uint8_t *row, size_t bytes);
  void DecodeOne(RowDecoder &dec, uint8_t *dst);

  ImageDesc &d_;
  FileReader &f_;
  std::vector<std::unique_ptr<RowDecoder>> dec_;
  std::vector<std::vector<uint8_t>> planeBuf_;
  std::vector<uint8_t> stage_;
  std::vector<uint8_t> scratch_;
  std::vector<uint32_t> expected_;  // the next row each decoder is at
  uint64_t pos_ = 0;                // file position of the direct contiguous mode
  // Read-ahead of the direct contiguous mode: file bytes aheadAt_ .. + aheadLen_.
  void ReadAhead(uint8_t *dst, uint64_t at, size_t n);
  std::vector<uint8_t> ahead_;
  uint64_t aheadAt_ = 0;
  size_t aheadLen_ = 0;
};

// Chooses the band mode and the converters and computes the record's values.
void ChooseLayout(ImageDesc &d);

// ---- tag listing ----

// The text the details dialog shows for a file; empty when the header cannot
// be read.
std::string ListTags(FileReader &f, const char *path);

}  // namespace tiffrd
