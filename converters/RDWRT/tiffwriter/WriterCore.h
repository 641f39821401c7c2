// The TIFF writer's internals: options, encoders, the predictor and the file
// layout. Failures raise WriterError carrying the converter result code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tiffwr {

enum : int {
  kOk = 0,
  kNoMemory = 2,
  kNotSupported = 5,
  kCancelled = 12,
  kOutputError = 13,
  kUnexpected = 15,
};

struct WriterError {
  int code;
};
[[noreturn]] void Raise(int code);

// ---- options ----

enum CompressionIndex { kCompNone, kCompFax3, kCompFaxT4, kCompPackBits, kCompLzw, kCompJpeg };
enum ResolutionIndex { kResNoChange, kResUnknown, kResFax, kResFaxFine, kResCustom };
enum OptionClass { kBilevel, kGreyPalette, kTrueColour };

struct Options {
  int32_t compression = 0;
  int32_t predictor = 0;
  int32_t jpegQuality = 75;
  int32_t resolution = 0;
  int32_t customX = 300, customY = 300;
  int32_t byteOrder = 0;
  int32_t oneStrip = 0;
  int32_t tiled = 0;
  int32_t planar = 0;
};

extern const char kSectionName[];

OptionClass ClassOf(int bitsPerPixel);
// Settings keys of a class, by field; null for a field the class lacks.
struct ClassKeys {
  const char *compression, *predictor, *jpegQuality, *resolution, *customX, *customY,
      *byteOrder, *oneStrip, *tiled, *planar;
};
const ClassKeys &KeysOf(OptionClass c);
void CorrectOptions(Options &o, OptionClass c);
// Reads a class's options: section buffer, then settings file, then defaults.
Options ReadOptions(char **sectionBuffer, const char *settingsPath, OptionClass c);
// Stores every key of the class into the section buffer; false when memory runs out.
bool StoreOptions(char **sectionBuffer, const Options &o, OptionClass c);
// Writes every key of the class into the settings file.
bool WriteOptions(const char *settingsPath, const Options &o, OptionClass c);

// ---- encoders ----

class Encoder {
public:
  virtual ~Encoder() = default;
  // Encodes one row; returns the bytes written. Raises 13 when the
  // destination cannot hold the row.
  virtual size_t EncodeRow(const uint8_t *src, uint8_t *dst, size_t rowBytes, uint32_t pixels,
                           size_t space) = 0;
  // Encodes rows as one block (LZW: one code stream).
  virtual size_t EncodeBlock(const uint8_t *src, uint8_t *dst, size_t rowBytes, uint32_t pixels,
                             uint32_t rows, size_t space);
  // Ends a code stream continued row by row; returns the bytes written.
  virtual size_t Finish(uint8_t *, size_t) { return 0; }
};

std::unique_ptr<Encoder> MakeEncoder(int tiffCompression);

// Horizontal differencing of one row in place (values in host order).
void ApplyPredictor(uint8_t *row, uint32_t pixels, unsigned bits, unsigned samples);

// Room an encoder may need for `rows` rows of `rowBytes` bytes.
size_t EncoderSpace(int tiffCompression, size_t rowBytes, uint32_t rows);

// ---- file layout ----

// Where the file goes: the module writes through the platform's file
// handle, the tests into memory.
class Sink {
public:
  virtual ~Sink() = default;
  virtual bool Seek(uint64_t pos) = 0;
  virtual bool Write(const void *data, size_t n) = 0;
  // The file's whole size, told before its bytes when it is known; a hint.
  virtual void Reserve(uint64_t) {}
};

class MemorySink : public Sink {
public:
  bool Seek(uint64_t pos) override {
    pos_ = pos;
    return true;
  }
  bool Write(const void *data, size_t n) override;
  std::vector<uint8_t> bytes;
  size_t failAfter = SIZE_MAX;  // a write reaching past this many bytes fails

private:
  uint64_t pos_ = 0;
};

// What the writer is given about the image (the record's fields).
struct ImageSpec {
  int32_t width = 0, height = 0;
  uint16_t colorType = 0, bitsPerPixel = 0;
  const uint8_t *palette = nullptr;
  uint16_t resolutionUnit = 0;
  int32_t xRes = 0, yRes = 0;
};

enum WriteMode { kUncompressedStrips, kCompressedStrips, kOneCompressedStrip, kTiles };

// What the writer offers the loader.
struct BandProtocol {
  int32_t bytesPerRow = 0;
  uint16_t accessOffered = 0;
  uint16_t fixedBands = 0;
  int32_t rowsPerBand = 1;
  int32_t rowCount = 1;
};

class TiffWriter {
public:
  // Bytes of output gathered into one write. A megabyte: each write hands the system a few
  // hundred pages at once (with a quarter of a megabyte, writing a file of blocks reserved
  // ahead cost the system about a quarter more), while the buffer still stays in the
  // processor's cache.
  static constexpr size_t kPendingMax = size_t(1) << 20;

  TiffWriter(const ImageSpec &image, const Options &opt);
  const BandProtocol &Protocol() const { return proto_; }
  WriteMode Mode() const { return mode_; }
  uint32_t RowsPerStrip() const { return rowsPerStrip_; }
  uint32_t TileWidth() const { return tileW_; }
  uint32_t TileLength() const { return tileL_; }
  uint32_t Units() const { return units_; }
  int TiffCompression() const { return tiffComp_; }

  void WriteHeader(Sink &out);
  // A band of rows from firstRow; for compressed strips the band is the next
  // strip and firstRow / rowCount are advanced as the loader expects.
  void WriteBand(Sink &out, uint8_t *band, int32_t &firstRow, int32_t &rowCount);
  void EndWriting(Sink &out);

private:
  void Put(Sink &out, const void *data, size_t n);
  void SeekTo(Sink &out, uint64_t pos);
  void Flush(Sink &out);
  void Prepare(uint8_t *row, uint32_t pixels);
  void WriteEncoded(Sink &out, const uint8_t *src, size_t rowBytes, uint32_t pixels, uint32_t rows,
                    uint32_t unit);
  void FlushTileRow(Sink &out);
  void Fix32(uint64_t pos, uint32_t v);  // into head_
  void RewriteHead(Sink &out);

  ImageSpec image_;
  bool big_ = false;
  uint16_t bits_ = 8, samples_ = 1, photometric_ = 1;
  int tiffComp_ = 1;
  bool predictor_ = false, tiled_ = false, oneStrip_ = false, fax4_ = false;
  uint16_t resUnit_ = 2;
  uint32_t xRes_ = 300, yRes_ = 300;
  bool haveRes_ = true;
  size_t rowBytes_ = 0;
  uint32_t rowsPerStrip_ = 1, strips_ = 1;
  uint32_t tileW_ = 0, tileL_ = 0, tilesAcross_ = 0, tilesDown_ = 0;
  size_t tileBytes_ = 0, tileRowBytes_ = 0;
  uint32_t units_ = 0;
  WriteMode mode_ = kUncompressedStrips;
  BandProtocol proto_;

  std::unique_ptr<Encoder> enc_;
  std::vector<uint32_t> offsets_, counts_;
  std::vector<uint8_t> outBuf_;
  std::vector<std::vector<uint8_t>> tileRows_;
  std::vector<uint8_t> rowBuf_;
  uint64_t pos_ = 0;                         // where the next byte goes
  bool seekKnown_ = false;                   // the file stands at pos_ (with pending_ written)
  std::vector<uint8_t> pending_;             // written bytes not yet handed to the sink
  std::vector<uint8_t> head_;                // header, directory and extra area (file start)
  uint64_t expectedSize_ = 0;                // the file's size when written uncompressed
  uint64_t dataStart_ = 0;
  uint64_t softwareEntry_ = 0;               // file position of the Software entry
  uint64_t offsetsAt_ = 0, countsAt_ = 0;     // where the offsets and counts go
  uint32_t nextUnit_ = 0;
  uint32_t rowsDone_ = 0;                    // image rows received
  uint32_t tileRowFill_ = 0;                 // rows in the tile-row buffers
  uint32_t tileRowIndex_ = 0;
  uint64_t stripStart_ = 0;
};

}  // namespace tiffwr
