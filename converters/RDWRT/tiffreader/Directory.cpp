// File header, image directories and the checks that decide whether and how
// an image can be read.
#include "TiffCore.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tiffrd {

namespace {
// One pair for the whole process, not one per file: the next RaiseTag or RaiseValue overwrites it,
// whichever file it concerns.
uint16_t g_errTag = 0;
uint32_t g_errValue = 0;

// The table must stay sorted by tag, because TagName finds entries by binary search.
struct TagNameEntry {
  uint16_t tag;
  const char *name;
};
// Names as the details listing and the error texts show them.
const TagNameEntry kTagNames[] = {
    {254, "NewSubfileType"}, {255, "SubfileType"}, {256, "ImageWidth"},
    {257, "ImageLength"}, {258, "BitsPerSample"}, {259, "Compression"},
    {262, "PhotometricInterpretation"}, {263, "Treshholding"}, {264, "CellWidth"},
    {265, "CellLength"}, {266, "FillOrder"}, {269, "DocumentName"},
    {270, "ImageDescription"}, {271, "Make"}, {272, "Model"}, {273, "StripOffsets"},
    {274, "Orientation"}, {277, "SamplesPerPixel"}, {278, "RowsPerStrip"},
    {279, "StripByteCounts"}, {280, "MinSampleValue"}, {281, "MaxSampleValue"},
    {282, "XResolution"}, {283, "YResolution"}, {284, "PlanarConfiguration"},
    {285, "PageName"}, {286, "XPosition"}, {287, "YPosition"}, {288, "FreeOffsets"},
    {289, "FreeByteCounts"}, {290, "GrayResponceUnit"}, {291, "GrayResponceCurve"},
    {292, "T4Options"}, {293, "T6Options"}, {296, "ResolutionUnit"},
    {297, "PageNumber"}, {301, "TransferFunction"}, {305, "Software"},
    {306, "DateTime"}, {315, "Artist"}, {316, "HostComputer"}, {317, "Predictor"},
    {318, "WhitePoint"}, {319, "PrimaryChromaticities"}, {320, "ColorMap"},
    {321, "HalftoneHints"}, {322, "TileWidth"}, {323, "TileLength"},
    {324, "TileOffsets"}, {325, "TileByteCounts"}, {326, "BadFaxLines"},
    {327, "CleanFaxData"}, {328, "ConsecutiveBadFaxLines"}, {332, "InkSet"},
    {333, "InkNames"}, {334, "NumberOfInks"}, {336, "DotRange"},
    {337, "TargetPrinter"}, {338, "ExtraSamples"}, {339, "SampleFormat"},
    {340, "SMinSampleValue"}, {341, "SMaxSampleValue"}, {342, "TransferRange"},
    {512, "JPEGProc"}, {513, "JPEGInterchangeFormat"},
    {514, "JPEGInterchangeFormatLngth"}, {515, "JPEGRestartIntreval"},
    {517, "JPEGLosslessPredictors"}, {518, "JPEGPointTransforms"},
    {519, "JPEGQTables"}, {520, "JPEGDCTables"}, {521, "JPEGACTables"},
    {529, "YCbCrCoefficients"}, {530, "YCbCrSubSampling"},
    {531, "YCbCrPositioning"}, {532, "ReferenceBlackWhite"}, {33432, "Copyright"},
};
// Adding or removing a name means changing this number too.
static_assert(sizeof(kTagNames) / sizeof(kTagNames[0]) == 77);

constexpr unsigned kMaxEntries = 200;
constexpr uint32_t kMaxSide = 32752;
// Tiles wider or longer than this cannot be buffered sensibly.
constexpr uint32_t kMaxTileSide = 32768;

// One captured directory entry.
struct Entry {
  // While present is false the other fields mean nothing, and ParseDirectory uses a default for
  // the tag.
  bool present = false;
  uint16_t type = 0;
  uint32_t count = 0;
  uint64_t pos = 0;  // file position of the values
};

}  // namespace

[[noreturn]] void Raise(int code) { throw TiffError{code}; }
// Leaves the stored value alone, as the text for this error names only the tag.
[[noreturn]] void RaiseTag(uint16_t tag) {
  g_errTag = tag;
  throw TiffError{kErrBadTag};
}
[[noreturn]] void RaiseValue(uint16_t tag, uint32_t value) {
  g_errTag = tag;
  g_errValue = value;
  throw TiffError{kErrBadValue};
}
uint16_t LastErrorTag() { return g_errTag; }
uint32_t LastErrorValue() { return g_errValue; }

const char *TagName(uint16_t tag) {
  auto it = std::lower_bound(std::begin(kTagNames), std::end(kTagNames), tag,
                             [](const TagNameEntry &e, uint16_t t) { return e.tag < t; });
  // lower_bound gives the first entry not below the tag, which may be a different one: 260 lands
  // on 262. Hence the second comparison; an unlisted tag gives null.
  return it != std::end(kTagNames) && it->tag == tag ? it->name : nullptr;
}

bool MemorySource::Seek(uint64_t pos) {
  ++seeks;
  // The position just past the last byte is allowed, and a read there returns 0. As pos_ never
  // exceeds size_, the subtraction in Read cannot wrap.
  if (pos > size_) return false;
  pos_ = pos;
  return true;
}

size_t MemorySource::Read(void *dst, size_t n) {
  ++reads;
  size_t avail = size_ - pos_;
  if (n > avail) n = avail;
  if (n) std::memcpy(dst, data_ + pos_, n);
  pos_ += n;
  return n;
}

void FileReader::Seek(uint64_t pos) {
  if (!src_->Seek(pos)) Raise(kErrEof);
}
void FileReader::ReadBytes(void *dst, size_t n) {
  // Anything short of n bytes is an error here; callers that can live with less use source()
  // directly. A request for 0 bytes never reaches the source.
  if (n && src_->Read(dst, n) != n) Raise(kErrEof);
}
uint8_t FileReader::ReadByte() {
  uint8_t b;
  ReadBytes(&b, 1);
  return b;
}
uint16_t FileReader::Read16() {
  uint16_t v;
  ReadBytes(&v, 2);
  // The swap follows the byte order set by SetBigEndian, so ReadFileHeader has to run before any
  // number is read.
  return Swap16(v);
}
uint32_t FileReader::Read32() {
  uint32_t v;
  ReadBytes(&v, 4);
  return Swap32(v);
}

// Size in bytes of one value; 0 marks a type this reader does not know.
unsigned TypeSize(uint16_t type) {
  switch (type) {
    case kByte: case kAscii: case kSByte: case kUndefined: return 1;
    case kShort: case kSShort: return 2;
    case kLong: case kSLong: case kFloat: return 4;
    case kRational: case kSRational: case kDouble: return 8;
    default: return 0;
  }
}

uint32_t ReadFileHeader(FileReader &f) {
  uint8_t h[8];
  f.Seek(0);
  // Read through the source rather than ReadBytes, so that a file shorter than 8 bytes is reported
  // as no TIFF instead of an unexpected end.
  if (f.source().Read(h, 8) != 8) Raise(kNotTiff);
  if (h[0] == 'I' && h[1] == 'I') f.SetBigEndian(false);
  else if (h[0] == 'M' && h[1] == 'M') f.SetBigEndian(true);
  else Raise(kNotTiff);
  uint16_t ver;
  uint32_t off;
  std::memcpy(&ver, h + 2, 2);
  std::memcpy(&off, h + 4, 4);
  // The byte order is already set at this point, which the test needs: 42 is stored as 2A 00 after
  // II and as 00 2A after MM.
  if (f.Swap16(ver) != 42) Raise(kNotTiff);
  return f.Swap32(off);
}

// Follows the chain of directories from the first one. Every directory passed on the way has its
// entry count checked, including the one returned.
uint32_t SelectDirectory(FileReader &f, uint32_t first, uint32_t index) {
  // Only the low 16 bits count, and 0xFFFF, which -1 turns into, asks for the first image.
  index &= 0xFFFF;
  if (index == 0xFFFF) index = 0;
  uint32_t off = first;
  for (;;) {
    f.Seek(off);
    uint16_t n = f.Read16();
    if (n > kMaxEntries) Raise(kErrDirectory);
    if (index == 0) return off;
    // The link to the next directory follows the 2-byte count and the 12-byte entries: at offset 8
    // with 10 entries it is at 130.
    f.Seek(uint64_t(off) + 2 + 12u * n);
    off = f.Read32();
    // The chain ended before the requested image was reached.
    if (off == 0) Raise(kErrEof);
    --index;
  }
}

int CountDirectories(FileReader &f, uint32_t first) {
  int count = 0;
  uint32_t off = first;
  // A chain can loop back on itself; a file cannot hold more directories than
  // it has room for.
  uint64_t limit = f.Size() / 6 + 1;
  // The smallest directory takes 6 bytes, a count and a link, so a file of 600 bytes gives a limit
  // of 101. A looping chain stops there, and the limit is returned as the count without an error.
  while (off != 0 && uint64_t(count) < limit) {
    f.Seek(off);
    uint16_t n = f.Read16();
    ++count;
    f.Seek(uint64_t(off) + 2 + 12u * n);
    off = f.Read32();
  }
  return count;
}

namespace {

// Value i of an entry as the reader keeps it: BYTE, ASCII and UNDEFINED
// unsigned bytes, SBYTE signed, SHORT and LONG as stored; other types give 0.
uint32_t EntryValue(FileReader &f, const Entry &e, uint32_t i = 0) {
  // A value the entry does not have reads as 0, so a tag that is present with count 0 gives 0 and
  // not the tag's default.
  if (i >= e.count) return 0;
  unsigned sz = TypeSize(e.type);
  f.Seek(e.pos + uint64_t(i) * sz);
  switch (e.type) {
    case kByte: case kAscii: case kUndefined: return f.ReadByte();
    // Sign-extended to 32 bits: FF becomes FFFFFFFF.
    case kSByte: return uint32_t(int32_t(int8_t(f.ReadByte())));
    case kShort: return f.Read16();
    case kSShort: return uint32_t(int32_t(int16_t(f.Read16())));
    case kLong: case kSLong: return f.Read32();
    default: return 0;
  }
}

// Numerator / denominator of a rational entry (denominator 0 counts as 1);
// the plain value for other types.
uint32_t ResolutionValue(FileReader &f, const Entry &e) {
  if (e.type == kRational || e.type == kSRational) {
    f.Seek(e.pos);
    uint32_t num = f.Read32(), den = f.Read32();
    if (den == 0) den = 1;
    // Whole-number division drops the fraction: 720000 / 10000 gives 72, and 1 / 2 gives 0.
    return num / den;
  }
  return EntryValue(f, e);
}

// Slots of the tags the reader captures.
int Slot(uint16_t tag) {
  switch (tag) {
    case 256: return 0;
    case 257: return 1;
    case 258: return 2;
    case 259: return 3;
    case 262: return 4;
    case 266: return 5;
    case 273: return 6;
    case 277: return 7;
    case 278: return 8;
    case 282: return 9;
    case 283: return 10;
    case 284: return 11;
    case 292: return 12;
    case 296: return 13;
    case 317: return 14;
    case 320: return 15;
    case 322: return 16;
    case 323: return 17;
    case 324: return 18;
    case 529: return 19;
    case 530: return 20;
    case 279: return 21;
    case 325: return 22;
    case 338: return 23;
    default: return -1;
  }
}
constexpr int kSlots = 24;

// Records where the values of each known tag lie without reading them; EntryValue fetches them
// later. If a tag occurs twice, the later entry replaces the earlier one.
void ReadEntries(FileReader &f, uint32_t dirOffset, Entry *slots, bool skipUnknownTypes) {
  f.Seek(dirOffset);
  uint16_t n = f.Read16();
  if (n > kMaxEntries) Raise(kErrDirectory);
  uint64_t size = f.Size();
  for (unsigned i = 0; i < n; ++i) {
    // Computed anew for each entry, because the number of bytes read from an entry varies: 2
    // header fields and a count, with or without the offset.
    uint64_t at = uint64_t(dirOffset) + 2 + 12u * i;
    f.Seek(at);
    uint16_t tag = f.Read16();
    uint16_t type = f.Read16();
    uint32_t count = f.Read32();
    int s = Slot(tag);
    if (s < 0) continue;
    unsigned sz = TypeSize(type);
    if (sz == 0) {
      // The summary treats such an entry as absent. For ParseDirectory it counts as present with
      // 1-byte values, and EntryValue then gives 0, so an ImageWidth of unknown type fails the
      // size check.
      if (skipUnknownTypes) continue;
      sz = 1;
    }
    Entry e;
    e.present = true;
    e.type = type;
    e.count = count;
    uint64_t bytes = uint64_t(count) * sz;
    // Up to 4 bytes of values sit in the entry itself, 8 bytes in: two SHORTs do, while three take
    // 6 bytes and are reached through an offset.
    if (bytes <= 4) {
      e.pos = at + 8;
    } else {
      e.pos = f.Read32();
      // The values must lie inside the file.
      if (e.pos + bytes > size) Raise(kErrEof);
    }
    slots[s] = e;
  }
}

}  // namespace

// Reads all single values first, with defaults for missing tags, then checks them in numbered
// steps. The steps build on each other, and their order decides which error is reported for a file
// with several problems. After an exception d is only partly filled.
void ParseDirectory(FileReader &f, uint32_t dirOffset, ImageDesc &d) {
  Entry s[kSlots];
  ReadEntries(f, dirOffset, s, false);
  const Entry &eWidth = s[0], &eLength = s[1], &eBits = s[2], &eComp = s[3],
              &ePhoto = s[4], &eFill = s[5], &eStripOff = s[6], &eSpp = s[7],
              &eRps = s[8], &eXRes = s[9], &eYRes = s[10], &ePlanar = s[11],
              &eT4 = s[12], &eUnit = s[13], &ePred = s[14], &eCmap = s[15],
              &eTileW = s[16], &eTileL = s[17], &eTileOff = s[18], &eCoef = s[19],
              &eSub = s[20], &eStripCnt = s[21], &eTileCnt = s[22];

  d.bigEndian = f.BigEndian();
  d.width = eWidth.present ? EntryValue(f, eWidth) : 0;
  d.height = eLength.present ? EntryValue(f, eLength) : 0;
  uint32_t bits = eBits.present ? EntryValue(f, eBits) : 1;
  bool bitsDiffer = false;
  if (eBits.present) {
    // Compares at most the first 1024 values, which bounds the work for an entry with a huge
    // count.
    uint32_t n = std::min<uint32_t>(eBits.count, 1024);
    for (uint32_t i = 1; i < n; ++i)
      if (EntryValue(f, eBits, i) != bits) bitsDiffer = true;
  }
  uint32_t comp = eComp.present ? EntryValue(f, eComp) : 1;
  uint32_t photo = ePhoto.present ? EntryValue(f, ePhoto) : 1;
  uint32_t fill = eFill.present ? EntryValue(f, eFill) : 1;
  uint32_t spp = eSpp.present ? EntryValue(f, eSpp) : 1;
  // The default is above the largest height accepted below, so an image without RowsPerStrip is
  // one single strip once rps is cut to the height.
  uint32_t rps = eRps.present ? EntryValue(f, eRps) : 65535;
  uint32_t planarCfg = ePlanar.present ? EntryValue(f, ePlanar) : 1;
  uint32_t t4 = eT4.present ? EntryValue(f, eT4) : 0;
  uint32_t unit = eUnit.present ? EntryValue(f, eUnit) : 0;
  uint32_t pred = ePred.present ? EntryValue(f, ePred) : 1;
  uint32_t tileW = eTileW.present ? EntryValue(f, eTileW) : 0;
  uint32_t tileL = eTileL.present ? EntryValue(f, eTileL) : 0;
  uint32_t subX = 2, subY = 2;
  if (eSub.present) {
    subX = EntryValue(f, eSub, 0);
    subY = EntryValue(f, eSub, 1);
  }
  d.xRes = eXRes.present ? ResolutionValue(f, eXRes) : 0;
  d.yRes = eYRes.present ? ResolutionValue(f, eYRes) : 0;
  d.xRes = std::min<uint32_t>(d.xRes, INT32_MAX);
  d.yRes = std::min<uint32_t>(d.yRes, INT32_MAX);

  // 1. size
  if (d.width < 1 || d.width > kMaxSide) RaiseTag(256);
  if (d.height < 1 || d.height > kMaxSide) RaiseTag(257);
  // 2. bits per sample
  if (bitsDiffer) Raise(kErrDifferentBits);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16) RaiseValue(258, bits);
  d.bits = uint16_t(bits);
  bool deep = bits == 8 || bits == 16;
  // 3. photometric interpretation
  unsigned colour = 1;
  switch (photo) {
    case 0: case 1: case 4: colour = 1; break;
    case 3:
      colour = 1;
      if (!eCmap.present) RaiseTag(320);
      break;
    case 2: case 6: case 8:
      colour = 3;
      if (!deep) Raise(kErrBitsCombination);
      break;
    case 5:
      colour = 4;
      if (!deep) Raise(kErrBitsCombination);
      break;
    default: RaiseValue(262, photo);
  }
  d.photometric = uint16_t(photo);
  // A palette block holds 256 entries of 8 bits: deeper palettes cannot be had.
  if (photo == 3 && bits > 8) Raise(kErrBitsCombination);
  // 4. samples
  if (spp < colour) RaiseTag(277);
  // Extra samples need 8 or 16 bits: RGB with a fourth sample passes, while a 1-bit image with two
  // samples does not.
  if (spp > colour && !deep) Raise(kErrExtraSamples);
  if (spp > 64) RaiseTag(277);
  d.samples = uint16_t(spp);
  d.colorSamples = uint16_t(colour);
  // 5. layout
  d.planar = false;
  // With a single sample both layouts are the same, so PlanarConfiguration is not even checked and
  // the image counts as chunky.
  if (spp >= 2) {
    if (planarCfg != 1 && planarCfg != 2) RaiseTag(284);
    d.planar = planarCfg == 2;
  }
  // 6. compression
  switch (comp) {
    case kNone: case kLzw: case kPackBits: break;
    case kModHuffman: case kT4:
      // The product is 1 only for one sample of one bit, the only pixel these codes can describe.
      if (bits * spp != 1) Raise(kErrCcittBilevel);
      break;
    case kT6: Raise(kErrCcitt2D);
    case 7: Raise(kErrJpeg);
    default: RaiseValue(259, comp);
  }
  d.compression = uint16_t(comp);
  // 7. fill order
  if (fill == 2) {
    if (comp != kModHuffman && comp != kT4) Raise(kErrFillOrder);
  } else if (fill != 1) {
    RaiseValue(266, fill);
  }
  d.lsbFirst = fill == 2;
  // 8. T.4 options
  if (comp == kT4) {
    if (t4 & 1) Raise(kErrCcitt2D);
    // Once bit 0 is ruled out, only the bits 2 and 4 are known. A value of 6 passes and 8 is
    // refused.
    if (t4 & ~6u) RaiseValue(292, t4);
    d.t4Uncompressed = (t4 & 2) != 0;
    d.t4ByteAligned = (t4 & 4) != 0;
  }
  // 9. predictor
  d.predictor = false;
  // The Predictor tag is looked at for LZW only; with other compressions any value is ignored.
  if (comp == kLzw) {
    if (pred != 1 && pred != 2) RaiseTag(317);
    d.predictor = pred == 2;
  }
  // 10. subsampling
  d.ycbcr = photo == 6;
  d.lab = photo == 8;
  // Factors of 1 for everything else let the divisibility tests of step 12 pass without a special
  // case.
  if (!d.ycbcr) subX = subY = 1;
  auto okSub = [](uint32_t v) { return v == 1 || v == 2 || v == 4; };
  if (d.ycbcr && (!okSub(subX) || !okSub(subY))) RaiseTag(530);
  d.subX = uint16_t(subX);
  d.subY = uint16_t(subY);
  // 11. geometry
  d.planes = d.planar ? d.samples : 1;
  uint16_t offTag;
  const Entry *offEntry, *cntEntry;
  // Strips win when a file has both kinds of offsets. A strip is described as a tile of the full
  // image width, so the code after this needs no separate case for it.
  if (eStripOff.present) {
    if (rps == 0) RaiseTag(278);
    if (rps > d.height) rps = d.height;
    d.tiled = false;
    d.tileWidth = d.width;
    d.tileLength = rps;
    d.across = 1;
    // Rows in the last strip: a height of 100 in strips of 32 leaves 99 % 32 + 1 = 4, and a height
    // of 96 gives a full 32 rather than 0.
    d.lastStripRows = (d.height - 1) % rps + 1;
    offTag = 273;
    offEntry = &eStripOff;
    cntEntry = &eStripCnt;
  } else if (eTileOff.present) {
    if (tileW == 0 || tileW > kMaxTileSide) RaiseTag(322);
    if (tileL == 0 || tileL > kMaxTileSide) RaiseTag(323);
    d.tiled = true;
    d.tileWidth = tileW;
    d.tileLength = tileL;
    // Rounded up, so a width of 100 takes 4 tiles of 32. Together they cover 128 pixels, which
    // becomes paddedWidth.
    d.across = (d.width + tileW - 1) / tileW;
    // Tiles at the bottom edge are stored at full length, unlike the last strip.
    d.lastStripRows = tileL;
    offTag = 324;
    offEntry = &eTileOff;
    cntEntry = &eTileCnt;
  } else {
    RaiseTag(273);
  }
  // The same rounding up written another way: 100 rows in units of 32 give 99 / 32 + 1 = 4.
  d.down = (d.height - 1) / d.tileLength + 1;
  d.units = d.across * d.down * d.planes;
  d.paddedWidth = d.across * d.tileWidth;
  // 12. subsampling against the geometry
  if (d.tileWidth % d.subX || d.tileLength % d.subY || d.lastStripRows % d.subY)
    Raise(kErrSubsampling);
  // 13. the offsets array: one value a unit, inside the file
  if (offEntry->type != kShort && offEntry->type != kLong) RaiseTag(offTag);
  // A longer array is accepted and its surplus ignored. A shorter one would leave units without
  // data.
  if (offEntry->count < d.units) RaiseTag(offTag);
  uint64_t fileSize = f.Size();
  {
    unsigned sz = TypeSize(offEntry->type);
    // The array is read in one piece and swapped in memory, instead of one seek and read a value
    // through EntryValue.
    std::vector<uint8_t> raw(size_t(d.units) * sz);
    f.Seek(offEntry->pos);
    f.ReadBytes(raw.data(), raw.size());
    d.offsets.resize(d.units);
    for (uint32_t i = 0; i < d.units; ++i) {
      if (sz == 2) {
        uint16_t v;
        std::memcpy(&v, &raw[i * 2], 2);
        d.offsets[i] = f.Swap16(v);
      } else {
        uint32_t v;
        std::memcpy(&v, &raw[i * 4], 4);
        d.offsets[i] = f.Swap32(v);
      }
      if (d.offsets[i] > fileSize) RaiseTag(offTag);
    }
    // Byte counts, where given, must keep each unit inside the file.
    if (cntEntry->present && cntEntry->count >= d.units &&
        (cntEntry->type == kShort || cntEntry->type == kLong)) {
      // The counts serve this check alone and are not kept. If the entry is missing, too short or
      // of another type, the check is skipped and the image is still accepted.
      unsigned csz = TypeSize(cntEntry->type);
      std::vector<uint8_t> cnt(size_t(d.units) * csz);
      f.Seek(cntEntry->pos);
      f.ReadBytes(cnt.data(), cnt.size());
      for (uint32_t i = 0; i < d.units; ++i) {
        uint32_t c;
        if (csz == 2) {
          uint16_t v;
          std::memcpy(&v, &cnt[i * 2], 2);
          c = f.Swap16(v);
        } else {
          std::memcpy(&c, &cnt[i * 4], 4);
          c = f.Swap32(c);
        }
        // Added in 64 bits, since offset and count together can pass 32 bits. The tag reported is
        // that of the counts, not of the offsets.
        if (uint64_t(d.offsets[i]) + c > fileSize) RaiseTag(offTag == 273 ? 279 : 325);
      }
    }
  }
  // 14. palette
  std::memset(d.palette, 0, sizeof d.palette);
  d.hasPalette = false;
  if (photo == 3) {
    uint32_t n = 1u << bits;
    // The map holds all reds, then all greens, then all blues, each 1 << bits SHORTs: 48 values
    // for 4 bits, 768 for 8.
    if (eCmap.count < 3 * n || eCmap.type != kShort) RaiseTag(320);
    std::vector<uint8_t> raw(size_t(6) * n);
    f.Seek(eCmap.pos);
    f.ReadBytes(raw.data(), raw.size());
    // Only the high byte of each 16-bit value is kept, the first byte in big-endian files and the
    // second otherwise. The three blocks always start at 0, 256 and 512, so a 16-colour palette
    // leaves gaps that stay zero.
    for (unsigned c = 0; c < 3; ++c)
      for (uint32_t i = 0; i < n; ++i)
        d.palette[c * 256 + i] = d.bigEndian ? raw[(c * n + i) * 2] : raw[(c * n + i) * 2 + 1];
    d.hasPalette = true;
  }
  // 15. YCbCr
  if (d.ycbcr) {
    // Only YCbCr without subsampling goes further. As the factors default to 2, a file that lacks
    // the YCbCrSubSampling tag is refused here too.
    if (d.subX != 1 || d.subY != 1) Raise(kErrDifferentBits);
    int64_t n[3] = {85, 85, 86}, dd[3] = {256, 256, 256};
    if (eCoef.present && eCoef.type == kRational && eCoef.count >= 3) {
      f.Seek(eCoef.pos);
      uint32_t v[6];
      bool zero = false;
      for (auto &x : v) {
        x = f.Read32();
        if (x == 0) zero = true;
      }
      // A single zero among the six numbers discards them all, which also keeps the divisions
      // below away from zero.
      if (!zero)
        for (int i = 0; i < 3; ++i) {
          n[i] = v[2 * i];
          dd[i] = v[2 * i + 1];
        }
    }
    // The products of two 32-bit numbers and 256 need up to 72 bits, hence the 128-bit type. The
    // clamp then brings extreme ratios back into the range of int.
    auto clampK = [](__int128 v) {
      return int(std::clamp<__int128>(v, -(1 << 20), 1 << 20));
    };
    // The factors are scaled by 256, so 512 stands for 2. The default weights give kR 342, kB 340,
    // kY 771, kRG 256 and kBG 259.
    d.kR = clampK(512 - (__int128)512 * n[0] / dd[0]);
    d.kB = clampK(512 - (__int128)512 * n[2] / dd[2]);
    d.kY = clampK((__int128)256 * dd[1] / n[1]);
    d.kRG = clampK((__int128)256 * n[0] * dd[1] / (dd[0] * (__int128)n[1]));
    d.kBG = clampK((__int128)256 * n[2] * dd[1] / (dd[2] * (__int128)n[1]));
  }
  d.resolutionUnit = (unit >= 1 && unit <= 3) ? uint16_t(unit) : 0;
  // Comes last, when the checks have passed and the fields above are set.
  ChooseLayout(d);
}

// Reports what the directory says without judging whether it can be decoded: unknown codes get a
// fallback instead of an error. Values outside the file or too many entries still raise one.
ImageSummary SummariseDirectory(FileReader &f, uint32_t dirOffset) {
  Entry s[kSlots];
  ReadEntries(f, dirOffset, s, true);
  ImageSummary r;
  auto val = [&](int slot, uint32_t def) { return s[slot].present ? EntryValue(f, s[slot]) : def; };
  r.width = val(0, 0);
  r.height = val(1, 0);
  uint32_t bits = val(2, 1), comp = val(3, 1), photo = val(4, 1), spp = val(7, 1);
  uint32_t unit = val(13, 0);
  bool extra = s[23].present;
  bool hasX = s[9].present, hasY = s[10].present;
  r.xRes = hasX ? std::min<uint32_t>(ResolutionValue(f, s[9]), INT32_MAX) : 0;
  r.yRes = hasY ? std::min<uint32_t>(ResolutionValue(f, s[10]), INT32_MAX) : 0;
  switch (photo) {
    case 0: case 1: r.colorClass = extra ? 4 : 0; break;
    case 2: r.colorClass = extra ? 5 : 3; break;
    case 3: r.colorClass = 2; break;
    case 4: r.colorClass = 0; break;
    case 5: r.colorClass = 8; break;
    case 6: r.colorClass = 6; break;
    case 8: r.colorClass = 7; break;
    default: r.colorClass = 3; break;
  }
  // With an ExtraSamples tag exactly one sample is taken off, whatever the tag's count: 4 samples
  // of 8 bits are reported as 24 bits. The test for 0 keeps the subtraction from wrapping.
  uint32_t colourSpp = extra && spp > 0 ? spp - 1 : spp;
  r.bitsPerPixel = uint16_t(std::min<uint64_t>(uint64_t(colourSpp) * bits, 0xFFFF));
  // Without a usable unit, a file that gives both resolutions is reported with unit 2, which in
  // TIFF means inches.
  if (unit >= 1 && unit <= 3) r.resolutionUnit = uint16_t(unit);
  else r.resolutionUnit = hasX && hasY ? 2 : 0;
  switch (comp) {
    case 1: r.compressionText = ""; break;
    case 2: r.compressionText = "CCITT Group 3 1D"; break;
    case 3: r.compressionText = "CCITT T.4"; break;
    case 4: r.compressionText = "CCITT T.6"; break;
    case 5: r.compressionText = "LZW"; break;
    case 6: r.compressionText = "JPEG"; break;
    case 32773: r.compressionText = "PackBits"; break;
    default: r.compressionText = "UNKNOWN"; break;
  }
  return r;
}

}  // namespace tiffrd
