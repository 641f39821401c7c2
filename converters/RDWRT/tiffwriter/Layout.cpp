// What the TIFF writer puts into the file and in which order: header, one
// image directory with its extra area, the strips or tiles, the trailing
// Software text, and the fix-ups at the end.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "WriterCore.h"

namespace tiffwr {

// A write that would pass failAfter fails whole and leaves the bytes and position untouched.
// Otherwise the buffer grows only as far as the write reaches, so after a seek back existing bytes
// are overwritten and those beyond stay. The copy is skipped for n of 0, where data may be null.
bool MemorySink::Write(const void *data, size_t n) {
  if (pos_ + n > failAfter) return false;
  if (bytes.size() < pos_ + n) bytes.resize(pos_ + n);
  if (n) std::memcpy(bytes.data() + pos_, data, n);
  pos_ += n;
  return true;
}

namespace {

constexpr char kSoftware[] = "Lumivex";
constexpr char kTail[] = "\r\n\r\n";  // before the Software text
// What follows the image data: the tail and the Software text with its terminator.
constexpr uint64_t kTrailerBytes = (sizeof kTail - 1) + sizeof kSoftware;

// One directory entry before it is placed. count is the number of values, not of bytes: a rational
// has count 1 and 8 bytes of data.
struct DirEntry {
  uint16_t tag, type;
  uint32_t count;
  std::vector<uint8_t> data;  // values in the file's byte order
};

// Appends integers to a byte vector in the file's byte order, whatever the order of the host. U16
// keeps only the low 16 bits of x.
class Bytes {
public:
  explicit Bytes(bool big) : big_(big) {}
  void U16(std::vector<uint8_t> &v, uint32_t x) const {
    if (big_) {
      v.push_back(uint8_t(x >> 8));
      v.push_back(uint8_t(x));
    } else {
      v.push_back(uint8_t(x));
      v.push_back(uint8_t(x >> 8));
    }
  }
  void U32(std::vector<uint8_t> &v, uint32_t x) const {
    if (big_) {
      U16(v, x >> 16);
      U16(v, x & 0xFFFF);
    } else {
      U16(v, x & 0xFFFF);
      U16(v, x >> 16);
    }
  }

private:
  bool big_;
};

// The whole pages of a new output buffer made present in one call: the megabyte's pages
// taken one fault at a time, as the copies first touch them, cost a millisecond or more.
void Populate(uint8_t *p, size_t n) {
#ifdef MADV_POPULATE_WRITE
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  // The start rounds up and the end rounds down, so no page shared with other memory is touched.
  // With 4096-byte pages, a buffer at 0x1010 of 0x3000 bytes gives 0x2000 to 0x4000. The result of
  // madvise is ignored because a refusal only means that the pages fault in later.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) / page * page;
  if (end > first) madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace

// Settles the whole layout from the image and the options: sample format, compression, strips or
// tiles, and the bands proposed to the caller. Nothing is written here, and WriteHeader and
// WriteBand rely on these values staying unchanged.
TiffWriter::TiffWriter(const ImageSpec &image, const Options &opt) : image_(image) {
  if (image.width <= 0 || image.height <= 0) Raise(kUnexpected);
  const int bpp = image.bitsPerPixel;
  bool ok;
  switch (image.colorType) {
    case 0: ok = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16; break;
    case 2: ok = bpp == 1 || bpp == 4 || bpp == 8; break;
    case 3: case 5: ok = bpp == 24 || bpp == 48; break;
    case 4: ok = bpp == 8 || bpp == 16; break;
    default: ok = false;
  }
  if (!ok) Raise(kNotSupported);
  if (image.colorType == 2 && !image.palette) Raise(kUnexpected);

  big_ = opt.byteOrder != 0;
  if (bpp == 48) {
    bits_ = 16;
    samples_ = 3;
  } else if (bpp == 24) {
    bits_ = 8;
    samples_ = 3;
  } else {
    bits_ = uint16_t(bpp);
    samples_ = 1;
  }
  // Alpha counts as one more sample of the same width, so colour type 4 at 8 bits has 2 samples
  // and 16 bits a pixel.
  if (image.colorType == 4 || image.colorType == 5) ++samples_;

  int comp = opt.compression;
  // The fax codes exist only for 1-bit pixels, so other images fall back to no compression instead
  // of failing.
  if ((comp == kCompFax3 || comp == kCompFaxT4) && bits_ != 1) comp = kCompNone;
  if (comp == kCompJpeg && (bits_ != 8 || image.colorType == 2)) comp = kCompNone;
  switch (comp) {
    case kCompNone: tiffComp_ = 1; break;
    case kCompFax3: tiffComp_ = 2; break;
    case kCompFaxT4: tiffComp_ = 3; break;
    case kCompPackBits: tiffComp_ = 32773; break;
    case kCompLzw: tiffComp_ = 5; break;
    default: Raise(kNotSupported);  // JPEG is not written
  }
  fax4_ = tiffComp_ == 3;
  // Photometric 0 means that zero is white, 1 that zero is black. The fax encoders code runs of 1
  // bits as white, and a fax decoder delivers white as 0, so a 1 bit in the source shows as white
  // in both cases.
  if (bits_ == 1) photometric_ = (tiffComp_ == 2 || tiffComp_ == 3) ? 0 : 1;
  else if (image.colorType == 2) photometric_ = 3;
  else if (image.colorType == 0 || image.colorType == 4) photometric_ = 1;
  else photometric_ = 2;
  // Horizontal differencing is defined by libtiff for 8- and 16-bit samples
  // only; narrower samples are written without it so that the file stays
  // readable everywhere.
  predictor_ = tiffComp_ == 5 && opt.predictor && bits_ >= 8;

  switch (opt.resolution) {
    case kResNoChange:
      // Without a valid unit the image's own numbers mean nothing, and 300 per inch stands in. A
      // negative resolution becomes 0, which drops the resolution entries below.
      if (image.resolutionUnit >= 1 && image.resolutionUnit <= 3) {
        resUnit_ = image.resolutionUnit;
        xRes_ = uint32_t(std::max(image.xRes, 0));
        yRes_ = uint32_t(std::max(image.yRes, 0));
      } else {
        resUnit_ = 2;
        xRes_ = yRes_ = 300;
      }
      break;
    case kResUnknown: resUnit_ = 0; xRes_ = yRes_ = 0; break;
    case kResFax: resUnit_ = 2; xRes_ = 196; yRes_ = 98; break;
    case kResFaxFine: resUnit_ = 2; xRes_ = yRes_ = 196; break;
    default: resUnit_ = 2; xRes_ = uint32_t(opt.customX); yRes_ = uint32_t(opt.customY); break;
  }
  // libtiff refuses a file whose resolution is 0 or whose unit is 0: an
  // unknown resolution leaves the three entries out instead.
  haveRes_ = resUnit_ != 0 && xRes_ != 0 && yRes_ != 0;
  tiled_ = opt.tiled != 0;
  // T.4 data goes into a single strip even when the option is off; tiling takes precedence over
  // both.
  oneStrip_ = (fax4_ || opt.oneStrip) && !tiled_;

  const uint32_t w = uint32_t(image.width), h = uint32_t(image.height);
  const uint32_t pixelBits = uint32_t(bits_) * samples_;
  // Rows are padded to whole bytes: 10 pixels of 1 bit take 2 bytes.
  rowBytes_ = (size_t(pixelBits) * w + 7) / 8;
  if (tiled_) {
    uint32_t maxAcross, maxDown;
    if (pixelBits == 1) maxAcross = maxDown = 16;
    else if (pixelBits == 4) maxAcross = maxDown = 8;
    else if (pixelBits == 8) { maxAcross = 8; maxDown = 4; }
    else maxAcross = maxDown = 4;
    // Tiles are sized in blocks of 16 pixels, since TIFF wants tile sides in multiples of 16. The
    // limit fixes the number of tiles, then the blocks are spread evenly over them. A 1-bit image
    // 300 wide has 19 blocks and a limit of 16, so it gets 2 tiles of 10 blocks, 160 pixels each,
    // instead of one of 256 and a narrow rest.
    uint32_t blocksAcross = (w + 15) / 16, blocksDown = (h + 15) / 16;
    tilesAcross_ = (blocksAcross - 1) / maxAcross + 1;
    tileW_ = ((blocksAcross - 1) / tilesAcross_ + 1) * 16;
    tilesDown_ = (blocksDown - 1) / maxDown + 1;
    tileL_ = ((blocksDown - 1) / tilesDown_ + 1) * 16;
    // Exact without rounding up, because tileW_ is a multiple of 16.
    tileRowBytes_ = size_t(tileW_) * pixelBits / 8;
    tileBytes_ = tileRowBytes_ * tileL_;
    units_ = tilesAcross_ * tilesDown_;
    mode_ = kTiles;
  } else {
    if (oneStrip_) rowsPerStrip_ = h;
    else rowsPerStrip_ = uint32_t(std::clamp<size_t>(8196 / rowBytes_, 1, h));
    // Rounds up, so the last strip may be shorter. Rows of 300 bytes give 27 rows a strip, and a
    // height of 100 gives 4 strips, the last with 19 rows.
    strips_ = (h + rowsPerStrip_ - 1) / rowsPerStrip_;
    units_ = strips_;
    // Tested before oneStrip_: without compression the place of each row follows from its number,
    // so a single strip needs no special handling.
    if (tiffComp_ == 1) mode_ = kUncompressedStrips;
    else if (oneStrip_) mode_ = kOneCompressedStrip;
    else mode_ = kCompressedStrips;
  }
  // Offsets are 32 bits. Uncompressed, the size is known now and can be refused before any output;
  // compressed output is checked in Put as it grows.
  if (uint64_t(rowBytes_) * h > 0xFFFFFFF0u && tiffComp_ == 1) Raise(kNotSupported);

  proto_.bytesPerRow = int32_t(std::min<size_t>(rowBytes_, INT32_MAX));
  switch (mode_) {
    case kUncompressedStrips:
      proto_.accessOffered = 3;
      proto_.fixedBands = 0;
      proto_.rowsPerBand = int32_t(std::max<size_t>(32512 / rowBytes_, 1));
      break;
    case kCompressedStrips:
      proto_.accessOffered = 1;
      // The band must be exactly one strip, because WriteBand encodes a whole strip per call.
      proto_.fixedBands = 1;
      proto_.rowsPerBand = int32_t(rowsPerStrip_);
      break;
    default:
      proto_.accessOffered = 1;
      proto_.fixedBands = 0;
      proto_.rowsPerBand = 1;
      break;
  }
  proto_.rowCount = proto_.rowsPerBand;
}

// Output goes through a buffer of kPendingMax bytes: bands of a few rows become large
// writes, and a seek to where the file already stands costs nothing.
void TiffWriter::Put(Sink &out, const void *data, size_t n) {
  // pos_ counts the pending bytes too, so the sink itself stands at pos_ - pending_.size().
  if (pos_ + n > 0xFFFFFFFFu) Raise(kOutputError);  // offsets are 32 bits
  if (pending_.size() + n > kPendingMax) Flush(out);
  // Large data bypasses the buffer. Order is kept because pending bytes, if there were any, have
  // just been flushed by the test above.
  if (n >= kPendingMax) {
    if (!out.Write(data, n)) Raise(kOutputError);
  } else {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // as much as the file is expected to need (a small file takes a small buffer)
    if (pending_.capacity() < pending_.size() + n) {
      // Doubling covers output that outgrows the estimate. The cap is still enough, since the
      // flush above leaves room for n within kPendingMax. Flush keeps the capacity, so the buffer
      // is not allocated again for each batch.
      const uint64_t want = std::max<uint64_t>(expectedSize_, 2 * (pending_.size() + n));
      pending_.reserve(size_t(std::min<uint64_t>(kPendingMax, want)));
      Populate(pending_.data(), pending_.capacity());
    }
    pending_.insert(pending_.end(), p, p + n);
  }
  pos_ += n;
}

void TiffWriter::Flush(Sink &out) {
  if (pending_.empty()) return;
  const bool ok = out.Write(pending_.data(), pending_.size());
  // Cleared before the error is raised, so that a later Flush does not send the same bytes again.
  pending_.clear();
  if (!ok) Raise(kOutputError);
}

void TiffWriter::SeekTo(Sink &out, uint64_t pos) {
  // While seekKnown_ is unset, even a seek to pos_ reaches the sink.
  if (seekKnown_ && pos == pos_) return;
  // The pending bytes belong at the old position and must go out before the sink moves.
  Flush(out);
  if (!out.Seek(pos)) Raise(kOutputError);
  pos_ = pos;
  seekKnown_ = true;
}

// Overwrites four bytes of the kept header block. pos is a file offset and serves as an index as
// well, because head_ starts at offset 0. It needs head_ as WriteHeader left it.
void TiffWriter::Fix32(uint64_t pos, uint32_t v) {
  std::vector<uint8_t> b;
  Bytes(big_).U32(b, v);
  std::memcpy(head_.data() + pos, b.data(), 4);
}

// The header and directory block with its fix-ups goes out once more, as the last write:
// into the pending bytes when they still hold it (a small file is then a single write),
// else by a seek to the start of the file and one write.
void TiffWriter::RewriteHead(Sink &out) {
  // File offset of the first pending byte; 0 means that nothing has been flushed since the header
  // was put.
  const uint64_t pendingAt = pos_ - pending_.size();
  if (pendingAt == 0 && pending_.size() >= head_.size()) {
    std::memcpy(pending_.data(), head_.data(), head_.size());
    return;
  }
  SeekTo(out, 0);
  Put(out, head_.data(), head_.size());
}

// Allocates the buffers for the chosen mode, builds the directory and puts the header block at
// offset 0. It must run before WriteBand and EndWriting, which use the encoder, the offset arrays
// and the positions recorded here.
void TiffWriter::WriteHeader(Sink &out) {
  enc_ = MakeEncoder(tiffComp_);
  try {
    offsets_.assign(units_, 0);
    counts_.assign(units_, 0);
    switch (mode_) {
      case kCompressedStrips: outBuf_.resize(EncoderSpace(tiffComp_, rowBytes_, rowsPerStrip_)); break;
      case kOneCompressedStrip: outBuf_.resize(EncoderSpace(tiffComp_, rowBytes_, 1)); break;
      case kTiles:
        outBuf_.resize(EncoderSpace(tiffComp_, tileRowBytes_, tileL_));
        // One buffer per tile column, since an image row crosses the whole row of tiles and they
        // fill together.
        tileRows_.assign(tilesAcross_, std::vector<uint8_t>(tileBytes_, 0));
        break;
      default: break;
    }
  } catch (const std::bad_alloc &) {
    Raise(kNoMemory);
  }
  const Bytes B(big_);
  std::vector<DirEntry> e;
  // Type 3 values are stored as 16 bits, the others as 32 bits. The count is the number of
  // integers passed, which the rationals correct afterwards.
  auto add = [&](uint16_t tag, uint16_t type, std::vector<uint32_t> v) {
    DirEntry d{tag, type, uint32_t(v.size()), {}};
    for (uint32_t x : v) {
      if (type == 3) B.U16(d.data, x);
      else B.U32(d.data, x);
    }
    e.push_back(std::move(d));
  };
  const bool strips = mode_ != kTiles;
  // TIFF wants the entries in ascending tag order, so a new tag has to be added at its place in
  // this sequence.
  add(254, 4, {fax4_ ? 2u : 0u});
  add(256, 4, {uint32_t(image_.width)});
  add(257, 4, {uint32_t(image_.height)});
  add(258, 3, std::vector<uint32_t>(samples_, bits_));
  add(259, 3, {uint32_t(tiffComp_)});
  add(262, 3, {photometric_});
  if (fax4_) add(266, 3, {1});
  // The zeros reserve the right size, so that the real values can later be filled in without
  // moving anything.
  if (strips) add(273, 4, std::vector<uint32_t>(strips_, 0));
  add(277, 3, {samples_});
  if (strips) add(278, rowsPerStrip_ > 65535 ? 4 : 3, {rowsPerStrip_});
  if (strips) add(279, 4, std::vector<uint32_t>(strips_, 0));
  if (haveRes_) {
    add(282, 5, {xRes_, 1});
    // A rational is two integers, numerator and denominator, but counts as one value.
    e.back().count = 1;
    add(283, 5, {yRes_, 1});
    e.back().count = 1;
  }
  if (samples_ >= 2) add(284, 3, {1});
  // Value 4 says that fill bits make each EOL end on a byte boundary, as T4Encoder writes them.
  if (fax4_) add(292, 4, {4});
  if (haveRes_) add(296, 3, {resUnit_});
  if (fax4_) add(297, 3, {0, 1});
  // Left empty here: the text follows the image data, so EndWriting fills in its count and offset.
  add(305, 2, {});
  if (fax4_) {
    char when[32];
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    snprintf(when, sizeof when, "%04d:%02d:%02d %02d:%02d:%02d", (tmv.tm_year + 1900) % 10000,
             tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    // A TIFF date is 19 characters and a terminator, 20 bytes in all.
    DirEntry d{306, 2, 20, std::vector<uint8_t>(when, when + 20)};
    d.data[19] = 0;
    e.push_back(d);
  }
  if (tiffComp_ == 5) add(317, 3, {predictor_ ? 2u : 1u});
  if (photometric_ == 3) {
    // The map holds all reds, then all greens, then all blues. The palette's planes lie 256
    // entries apart even when a 4-bit image uses just 16 of each. The factor 257 widens 8 bits to
    // 16 exactly: 255 becomes 65535.
    std::vector<uint32_t> map;
    const uint32_t n = 1u << bits_;
    for (unsigned c = 0; c < 3; ++c)
      for (uint32_t i = 0; i < n; ++i) map.push_back(image_.palette[c * 256 + i] * 257u);
    add(320, 3, map);
  }
  if (!strips) {
    add(322, 4, {tileW_});
    add(323, 4, {tileL_});
    add(324, 4, std::vector<uint32_t>(units_, 0));
    add(325, 4, std::vector<uint32_t>(units_, 0));
  }
  if (image_.colorType == 4 || image_.colorType == 5) add(338, 3, {2});  // unassociated (straight) alpha

  // The extra area follows the directory; then the image data.
  const uint64_t dirAt = 8;
  // 8 bytes of header, 2 for the entry count, 12 per entry and 4 for the next directory's offset:
  // with 14 entries the extra area starts at 182.
  const uint64_t extraAt = dirAt + 2 + 12 * e.size() + 4;
  uint64_t extraSize = 0;
  // The limit of 4 bytes must match the one used when the entries are written below, or the
  // offsets no longer fit the data.
  for (const DirEntry &d : e)
    if (d.data.size() > 4) extraSize += d.data.size();
  dataStart_ = extraAt + extraSize;
  if (mode_ == kUncompressedStrips) {
    for (uint32_t i = 0; i < strips_; ++i) {
      // With data at 200 and strips of 27 rows of 300 bytes, strip 1 starts at 8300.
      offsets_[i] = uint32_t(dataStart_ + uint64_t(i) * rowsPerStrip_ * rowBytes_);
      uint32_t rows = std::min(rowsPerStrip_, uint32_t(image_.height) - i * rowsPerStrip_);
      counts_[i] = uint32_t(rows * rowBytes_);
    }
    for (DirEntry &d : e) {
      if (d.tag != 273 && d.tag != 279) continue;
      // The new values take as many bytes as the zeros did, so extraSize and dataStart_ stay
      // valid.
      d.data.clear();
      for (uint32_t v : d.tag == 273 ? offsets_ : counts_) B.U32(d.data, v);
    }
  }

  std::vector<uint8_t> file;
  file.push_back(big_ ? 'M' : 'I');
  file.push_back(big_ ? 'M' : 'I');
  B.U16(file, 42);
  B.U32(file, uint32_t(dirAt));
  B.U16(file, uint32_t(e.size()));
  std::vector<uint8_t> extra;
  for (const DirEntry &d : e) {
    const uint64_t entryAt = file.size();
    B.U16(file, d.tag);
    B.U16(file, d.type);
    B.U32(file, d.count);
    uint64_t valueAt;
    // Values of up to 4 bytes sit in the entry itself, at its start and padded with zeros; longer
    // ones go to the extra area and the entry holds their offset.
    if (d.data.size() <= 4) {
      valueAt = entryAt + 8;
      std::vector<uint8_t> v = d.data;
      v.resize(4, 0);
      file.insert(file.end(), v.begin(), v.end());
    } else {
      valueAt = extraAt + extra.size();
      B.U32(file, uint32_t(valueAt));
      extra.insert(extra.end(), d.data.begin(), d.data.end());
    }
    if (d.tag == 305) softwareEntry_ = entryAt;
    // Points into the entry for a single strip or tile and into the extra area for several, so
    // EndWriting need not tell them apart.
    if (d.tag == 273 || d.tag == 324) offsetsAt_ = valueAt;
    if (d.tag == 279 || d.tag == 325) countsAt_ = valueAt;
  }
  // Offset 0 ends the chain: there is no further directory.
  B.U32(file, 0);
  file.insert(file.end(), extra.begin(), extra.end());
  // Only an estimate that sizes the output buffer; compressed data may turn out longer or shorter.
  expectedSize_ = dataStart_ + uint64_t(rowBytes_) * uint32_t(image_.height) + 16;
  // Uncompressed, the file's size is known before its first byte: the file system is told,
  // and takes the room of the whole file at once.
  if (mode_ == kUncompressedStrips) out.Reserve(dataStart_ + uint64_t(rowBytes_) * uint32_t(image_.height) + kTrailerBytes);
  SeekTo(out, 0);
  Put(out, file.data(), file.size());
  head_ = std::move(file);  // EndWriting fills in what only the end knows
}

// Turns a row of pixels into file form in place, so each row may pass through only once.
// Differences are taken before the bytes are swapped, because the subtraction needs samples in
// host order.
void TiffWriter::Prepare(uint8_t *row, uint32_t pixels) {
  if (predictor_) ApplyPredictor(row, pixels, bits_, samples_);
  if (big_ && bits_ == 16) {
    size_t n = size_t(pixels) * samples_ * 2;
    for (size_t i = 0; i + 1 < n; i += 2) std::swap(row[i], row[i + 1]);
  }
}

// Encodes one complete strip or tile that can be decoded by itself. The offset is taken before Put
// moves pos_.
void TiffWriter::WriteEncoded(Sink &out, const uint8_t *src, size_t rowBytes, uint32_t pixels,
                              uint32_t rows, uint32_t unit) {
  size_t n = enc_->EncodeBlock(src, outBuf_.data(), rowBytes, pixels, rows, outBuf_.size());
  offsets_[unit] = uint32_t(pos_);
  counts_[unit] = uint32_t(n);
  Put(out, outBuf_.data(), n);
}

namespace {

// Pixel x of a row of sub-byte pixels.
unsigned GetSmall(const uint8_t *row, uint32_t x, unsigned bits) {
  // Pixel 0 is the highest bit, or the high half of the byte: at 4 bits, pixel 5 is the low half
  // of byte 2.
  if (bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
}
void SetSmall(uint8_t *row, uint32_t x, unsigned bits, unsigned v) {
  if (bits == 1) {
    uint8_t m = uint8_t(0x80 >> (x & 7));
    row[x >> 3] = v ? (row[x >> 3] | m) : (row[x >> 3] & ~m);
  } else {
    unsigned shift = (x & 1) ? 0 : 4;
    row[x >> 1] = uint8_t((row[x >> 1] & ~(15u << shift)) | (v << shift));
  }
}

}  // namespace

// Completes, encodes and writes one row of tiles. At least one row must be filled, because the
// padding copies row tileRowFill_ - 1; WriteBand calls it right after counting a row. Padding
// copies raw pixels and so has to come before Prepare.
void TiffWriter::FlushTileRow(Sink &out) {
  // The last image row repeats until the tile row is complete.
  for (auto &buf : tileRows_)
    for (uint32_t r = tileRowFill_; r < tileL_; ++r)
      std::memcpy(buf.data() + r * tileRowBytes_, buf.data() + (tileRowFill_ - 1) * tileRowBytes_, tileRowBytes_);
  for (uint32_t c = 0; c < tilesAcross_; ++c) {
    uint8_t *buf = tileRows_[c].data();
    for (uint32_t r = 0; r < tileL_; ++r) Prepare(buf + r * tileRowBytes_, tileW_);
    // Tiles are numbered from left to right, then down.
    WriteEncoded(out, buf, tileRowBytes_, tileW_, tileL_, tileRowIndex_ * tilesAcross_ + c);
  }
  ++tileRowIndex_;
  // The buffers need no clearing: new rows or the padding overwrite every byte before the next
  // flush.
  tileRowFill_ = 0;
}

// Takes the next rows from the caller and changes them in place, except for tiles, where they are
// copied first. Only compressed strips write back firstRow and rowCount, to announce the next
// band.
void TiffWriter::WriteBand(Sink &out, uint8_t *band, int32_t &firstRow, int32_t &rowCount) {
  const uint32_t h = uint32_t(image_.height), w = uint32_t(image_.width);
  switch (mode_) {
    case kUncompressedStrips: {
      if (firstRow < 0 || rowCount < 0 || uint64_t(firstRow) + uint32_t(rowCount) > h) Raise(kUnexpected);
      for (int32_t r = 0; r < rowCount; ++r) Prepare(band + r * rowBytes_, w);
      // Bands may come in any order, as each goes to the place of its first row; in sequence the
      // seek costs nothing.
      SeekTo(out, dataStart_ + uint64_t(firstRow) * rowBytes_);
      Put(out, band, rowBytes_ * uint32_t(rowCount));
      rowsDone_ += uint32_t(rowCount);
      return;
    }
    case kCompressedStrips: {
      if (nextUnit_ >= strips_) Raise(kUnexpected);
      // The caller's rowCount is not consulted: the band must hold a full strip, or the remaining
      // rows for the last one.
      uint32_t rows = std::min(rowsPerStrip_, h - rowsDone_);
      for (uint32_t r = 0; r < rows; ++r) Prepare(band + r * rowBytes_, w);
      WriteEncoded(out, band, rowBytes_, w, rows, nextUnit_++);
      rowsDone_ += rows;
      firstRow = int32_t(rowsDone_);
      // Becomes 0 after the last strip.
      rowCount = int32_t(std::min(rowsPerStrip_, h - rowsDone_));
      return;
    }
    case kOneCompressedStrip: {
      if (rowCount < 0 || rowsDone_ + uint32_t(rowCount) > h) Raise(kUnexpected);
      if (rowsDone_ == 0) stripStart_ = pos_;
      // The rows form one code stream. LZW carries its table and leftover bits from row to row, so
      // they must come in order and no other strip can start in between.
      for (int32_t r = 0; r < rowCount; ++r) {
        uint8_t *row = band + r * rowBytes_;
        Prepare(row, w);
        size_t n = enc_->EncodeRow(row, outBuf_.data(), rowBytes_, w, outBuf_.size());
        Put(out, outBuf_.data(), n);
      }
      rowsDone_ += uint32_t(rowCount);
      return;
    }
    case kTiles: {
      if (rowCount < 0 || rowsDone_ + uint32_t(rowCount) > h) Raise(kUnexpected);
      const unsigned pixelBits = unsigned(bits_) * samples_;
      for (int32_t r = 0; r < rowCount; ++r) {
        const uint8_t *row = band + r * rowBytes_;
        for (uint32_t c = 0; c < tilesAcross_; ++c) {
          uint8_t *dst = tileRows_[c].data() + tileRowFill_ * tileRowBytes_;
          const uint32_t x0 = c * tileW_;
          // Number of image columns in this tile. For a width of 300 and tiles of 160, the second
          // tile has 140, and its other 20 columns repeat pixel 299.
          const uint32_t n = x0 < w ? std::min(tileW_, w - x0) : 0;
          if (pixelBits >= 8) {
            const size_t pb = pixelBits / 8;
            std::memcpy(dst, row + x0 * pb, n * pb);
            for (uint32_t x = n; x < tileW_; ++x)
              std::memcpy(dst + x * pb, row + (w - 1) * pb, pb);  // the last pixel, alpha included
          } else {
            for (uint32_t x = 0; x < tileW_; ++x)
              SetSmall(dst, x, pixelBits, GetSmall(row, x < n ? x0 + x : w - 1, pixelBits));
          }
        }
        ++tileRowFill_;
        ++rowsDone_;
        // The last row of tiles is flushed at the image's end even when it is not full.
        if (tileRowFill_ == tileL_ || rowsDone_ == h) FlushTileRow(out);
      }
      return;
    }
  }
}

// Closes the code stream, appends the trailing text and writes the header block again with its
// final values. Call it once, after the last band.
void TiffWriter::EndWriting(Sink &out) {
  const uint32_t h = uint32_t(image_.height);
  uint64_t end = pos_;
  if (mode_ == kOneCompressedStrip) {
    // LZW still holds its last string and the end code; they belong to the strip and must be put
    // before its length is taken.
    size_t n = enc_->Finish(outBuf_.data(), outBuf_.size());
    Put(out, outBuf_.data(), n);
    offsets_[0] = uint32_t(stripStart_);
    counts_[0] = uint32_t(pos_ - stripStart_);
    end = pos_;
  } else if (mode_ == kUncompressedStrips) {
    // Computed instead of taken from pos_, because the band written last need not be the lowest in
    // the image.
    end = dataStart_ + uint64_t(h) * rowBytes_;
  }
  SeekTo(out, end);
  Put(out, kTail, sizeof kTail - 1);
  const uint64_t softwareAt = pos_;
  Put(out, kSoftware, sizeof kSoftware);
  // In a directory entry the count lies at byte 4 and the value at byte 8. The text with its
  // terminator is longer than 4 bytes, so the value is an offset.
  Fix32(softwareEntry_ + 4, uint32_t(sizeof kSoftware));
  Fix32(softwareEntry_ + 8, uint32_t(softwareAt));
  std::vector<uint8_t> b;
  const Bytes B(big_);
  for (uint32_t v : offsets_) B.U32(b, v);
  for (uint32_t v : counts_) B.U32(b, v);
  // The arrays replace the reserved zeros byte for byte. Uncompressed, they repeat what
  // WriteHeader already stored.
  std::memcpy(head_.data() + offsetsAt_, b.data(), 4 * offsets_.size());
  std::memcpy(head_.data() + countsAt_, b.data() + 4 * offsets_.size(), 4 * counts_.size());
  RewriteHead(out);
  // RewriteHead may leave its bytes pending, so without this flush the final header might never
  // reach the sink.
  Flush(out);
}

}  // namespace tiffwr
