// Layer records: rectangle, channel list, blend fields, mask data, blending ranges, name and
// the additional information blocks (text layers, protection flags).
#include <cctype>
#include <cstring>

#include "layerfiles.h"
#include "layername.h"
#include "lfstream.h"
#include "textlayer.h"

namespace {

// By blend mode 0 to 18; Add and Subtract take the keys other readers know for them.
const char *const kKeys[19] = {"norm", "dark", "lite", "hue ", "sat ", "colr", "lum ", "mul ", "scrn", "diss",
                               "over", "hLit", "sLit", "diff", "smud", "div ", "idiv", "lddg", "fsub"};

// Coordinates within 2^24 either way keep widths and heights within 2^25, well inside a LONG.
constexpr LONG kMaxCoord = 1 << 24;

bool Upper4Equal(const BYTE *a, const char *b) {
  for (int i = 0; i < 4; ++i)
    if (std::toupper(a[i]) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The end of the layer information when it is known, otherwise the end of the enclosing section;
// no record may reach past it.
ULONGLONG RecordLimit(const LayeredFileInfo &fi) { return fi.layerInfoEnd ? fi.layerInfoEnd : fi.sectionEnd; }

}  // namespace

// Gives up the record's own references, also when a read stops halfway.
LayerFileRecord::~LayerFileRecord() {
  if (image) image->Release();
  if (trans) trans->Release();
}

// A mode outside 0 to 18 is written as "norm".
const char *BlendModeKey(int mode) { return kKeys[mode >= 0 && mode < 19 ? mode : 0]; }

// Compares without regard to case; an unknown key gives 0, the normal mode.
int BlendModeFromKey(const char key[4]) {
  for (int i = 0; i < 19; ++i)
    if (Upper4Equal(reinterpret_cast<const BYTE *>(key), kKeys[i])) return i;
  return 0;
}

// Channel lengths are written provisionally and their file positions kept in rec.lengthAt, because
// the records come before the channel data. The same rec must therefore go on to WriteChannels().
void WriteLayerRecord(LfStream &s, CLayer *l, LayerFileRecord &rec, LayeredFileInfo &fi) {
  const LONG H = fi.height;
  const RECT r = l->Rect();
  // Layer rows are counted from the bottom and file rows from the top. With H = 100, top 10 and
  // bottom 40 become file rows 60 to 90, so r.bottom supplies the first value.
  s.W32(DWORD(H - r.bottom));
  s.W32(DWORD(r.left));
  s.W32(DWORD(H - r.top));
  s.W32(DWORD(r.right));
  const bool colour = fi.type == 16 || fi.type == 64;
  const int nColour = colour ? 3 : 1;
  const bool mask = l->HasMask() != 0;
  const int w = r.right - r.left, h = r.bottom - r.top;
  s.W16(WORD(nColour + (mask ? 1 : 0)));
  // Slot 0 belongs to the mask and stays 0 without one; colour channel m uses slot 1 + m.
  rec.lengthAt.assign(size_t(1 + nColour), 0);
  if (mask) {
    const RECT &mr = l->MaskRect();
    s.W16(WORD(-1));
    rec.lengthAt[0] = s.Position();
    s.W32(DWORD((mr.right - mr.left) * (mr.bottom - mr.top) + 2));
  }
  for (int m = 0; m < nColour; ++m) {
    s.W16(WORD(m));
    rec.lengthAt[size_t(1 + m)] = s.Position();
    // Sides are rounded up to even and 2 bytes added for the compression word: 5 by 3 gives 6 * 4
    // + 2 = 26.
    s.W32(DWORD(((w + 1) & ~1) * ((h + 1) & ~1) + 2));
  }
  s.Write("8BIM", 4);
  s.Write(BlendModeKey(l->GetBlendMode()), 4);
  s.W8(BYTE(l->GetOpacity()));
  s.W8(l->Clipping() ? 1 : 0);
  s.W8(BYTE((l->Flags() & 3) | (l->IsText() ? 12 : 0)));
  s.W8(0);
  // The length of everything after this field is not known yet; it is patched in at the end.
  const ULONGLONG extraAt = s.Position();
  s.W32(0);
  // mask data: the rectangle flipped to file rows like every other rectangle
  if (mask) {
    const RECT &mr = l->MaskRect();
    s.W32(20);
    s.W32(DWORD(H - mr.bottom));
    s.W32(DWORD(mr.left));
    s.W32(DWORD(H - mr.top));
    s.W32(DWORD(mr.right));
    s.W8(0);
    s.W8(l->MaskFlags());
    s.W16(0);
  } else {
    s.W32(0);
  }
  // blending ranges: grey pair, then the pairs of channels 1 to 3, then two spare entries
  s.W32(40);
  const bool grey = fi.type == 8 || fi.type == 32;
  for (int c = 0; c < 4; ++c) {
    // In grey files channel 1 repeats the grey pair. Four channels of 8 bytes and the 8 spare
    // bytes make the 40 announced.
    int src = (grey && c == 1) ? 0 : c;
    s.Write(l->Range(src), 4);
    s.Write(l->Range(src + 4), 4);
  }
  static const BYTE spare[8] = {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
  s.Write(spare, 8);
  // name in the 8-bit code page other programs read, padded to a multiple of 4
  const std::string name(l->GetName().GetString(), size_t(l->GetName().GetLength()));
  // The limit of 255 lets the length fit its single byte.
  const std::string counted = LayerNameToCp1252(name, 255);
  const size_t n = counted.size();
  s.W8(BYTE(n));
  s.Write(counted.data(), n);
  // The length byte counts towards the padding: 5 characters take 6 bytes and get 2 zeros. The
  // outer remainder turns 4 into 0.
  s.Zeros((4 - (1 + n) % 4) % 4);
  // a name beyond ASCII also goes whole in UTF-16: count of units, the units, padded to 4
  if (LayerNameNeedsUnicode(name)) {
    const std::u16string units = LayerNameToUtf16(name);
    const size_t bytes = 4 + 2 * units.size();
    s.Write("8BIMluni", 8);
    // The block length includes the padding: 3 units take 4 + 6 = 10 bytes, so 12 is written and
    // two zeros follow.
    s.W32(DWORD((bytes + 3) & ~size_t(3)));
    s.W32(DWORD(units.size()));
    for (char16_t u : units) s.W16(WORD(u));
    s.Zeros((4 - bytes % 4) % 4);
  }
  // locks
  s.Write("8BIMlspf", 8);
  s.W32(4);
  s.W32((l->Flags() & LAYERF_TRANSLOCK ? 1u : 0u) | (l->PositionLock() ? 4u : 0u));
  if (l->IsText()) WriteTextBlock(s, static_cast<CLayerText *>(l), fi.own);
  // The length leaves out its own four bytes.
  s.Patch32(extraAt, DWORD(s.Position() - extraAt - 4));
  rec.rect = r;
  // Progress is counted in rows per channel, the mask being one channel more.
  fi.rowsTotal += h * (nColour + (mask ? 1 : 0));
}

// Each length is checked against what remains before it is used, and the stream ends at the end of
// the extra data whatever was understood of it. Adds the record's rows to fi.rowsTotal.
void ReadLayerRecord(LfStream &s, LayerFileRecord &rec, LayeredFileInfo &fi) {
  const ULONGLONG limit = RecordLimit(fi);
  // 16 bytes of rectangle and 2 of channel count. Passing this also keeps the unsigned
  // subtractions from limit below from wrapping.
  if (s.Position() + 18 > limit) throw layer_err_fread();
  const LONG H = fi.height;
  LONG top = s.S32(), left = s.S32(), bottom = s.S32(), right = s.S32();
  for (LONG v : {top, left, bottom, right})
    if (v < -kMaxCoord || v > kMaxCoord) throw layer_err_fread();
  rec.rect = RECT{left, H - bottom, right, H - top};
  const WORD n = s.U16();
  // Six bytes a channel, then 16 fixed bytes up to and including the extra length. Tested before
  // the vectors are sized from n.
  if (ULONGLONG(n) * 6 + 16 > limit - s.Position()) throw layer_err_fread();
  rec.ids.resize(n);
  rec.lengths.resize(n);
  for (WORD i = 0; i < n; ++i) {
    rec.ids[i] = s.S16();
    rec.lengths[i] = s.U32();
  }
  s.Skip(4);  // blend signature
  char key[4];
  s.Read(key, 4);
  rec.blendMode = BlendModeFromKey(key);
  rec.opacity = s.U8();
  rec.clipping = s.U8();
  rec.flags = s.U8();
  s.Skip(1);
  const DWORD extra = s.U32();
  if (extra > limit - s.Position()) throw layer_err_fread();
  const ULONGLONG extraEnd = s.Position() + extra;
  std::string counted;
  bool unicodeName = false;
  if (extra != 0) {
    // Throws unless need more bytes lie before extraEnd; the position must not be past extraEnd
    // when it is called.
    auto left4 = [&](DWORD need) {
      if (ULONGLONG(need) > extraEnd - s.Position()) throw layer_err_fread();
    };
    left4(4);
    DWORD maskLen = s.U32();
    // The fields read below take 18 bytes, so any length from 20 up covers them; the seek
    // afterwards passes over the rest.
    if (maskLen > 0 && maskLen < 20) throw layer_err_fread();
    left4(maskLen);
    if (maskLen) {
      const ULONGLONG at = s.Position();
      LONG mt = s.S32(), ml = s.S32(), mb = s.S32(), mr = s.S32();
      for (LONG v : {mt, ml, mb, mr})
        if (v < -kMaxCoord || v > kMaxCoord) throw layer_err_fread();
      rec.maskRect = RECT{ml, H - mb, mr, H - mt};
      rec.maskDefault = s.U8();
      rec.maskFlags = s.U8();
      rec.hasMaskData = TRUE;
      s.Seek(at + maskLen);
    }
    left4(4);
    DWORD rangesLen = s.U32();
    left4(rangesLen);
    const ULONGLONG rangesEnd = s.Position() + rangesLen;
    // Eight bytes hold only the first pair; the other three channels are read only when all 32 are
    // there. Otherwise the record keeps the ranges it had.
    if (rangesLen >= 8) {
      s.Read(rec.ranges[0], 4);
      s.Read(rec.ranges[4], 4);
      if (rangesLen >= 32) {
        for (int c = 1; c < 4; ++c) {
          s.Read(rec.ranges[c], 4);
          s.Read(rec.ranges[c + 4], 4);
        }
        // For type 8 the pair stored for channel 1 replaces the grey pair. WriteLayerRecord() puts
        // the same values in both places.
        if (fi.type == 8) {
          std::memcpy(rec.ranges[0], rec.ranges[1], 4);
          std::memcpy(rec.ranges[4], rec.ranges[5], 4);
        }
      }
    }
    s.Seek(rangesEnd);
    if (s.Position() < extraEnd) {
      // One byte counts at most 255, which fits the array below.
      BYTE len = s.U8();
      left4(len);
      char name[256];
      s.Read(name, len);
      counted.assign(name, len);
    }
    // the padding of the name, then the blocks
    auto skipToSignature = [&]() {
      // Stops at the first '8' or at extraEnd. Only that one byte is tested; the loop below checks
      // the full signature.
      while (s.Position() < extraEnd) {
        ULONGLONG at = s.Position();
        if (s.U8() == '8') {
          s.Seek(at);
          break;
        }
      }
    };
    skipToSignature();
    // The position is not past extraEnd here, so the difference cannot wrap. Eight bytes or fewer
    // cannot hold a signature, a key and a length.
    while (extraEnd - s.Position() > 8) {
      BYTE sig[4];
      char bkey[4];
      s.Read(sig, 4);
      // A wrong signature fails the record, while a block cut short or longer than the space left
      // only ends the list.
      if (!Upper4Equal(sig, "8BIM")) throw layer_err_fread();
      s.Read(bkey, 4);
      if (extraEnd - s.Position() < 4) break;
      DWORD len = s.U32();
      if (len > extraEnd - s.Position()) break;
      const ULONGLONG blockEnd = s.Position() + len;
      if (std::memcmp(bkey, "tySh", 4) == 0 || std::memcmp(bkey, "tyLV", 4) == 0) {
        rec.isText = TRUE;
        rec.textOwn = std::memcmp(bkey, "tyLV", 4) == 0;
        rec.textBlock.resize(len);
        s.Read(rec.textBlock.data(), len);
      } else if (std::memcmp(bkey, "luni", 4) == 0 && len >= 4) {
        // the UTF-16 name wins over the counted one when its units lie within the block
        const DWORD units = s.U32();
        // Dividing the space, not doubling the count, avoids overflow: a block of 12 bytes allows
        // up to 4 units.
        if (units <= (len - 4) / 2) {
          std::u16string wide(units, u'\0');
          for (char16_t &u : wide) u = char16_t(s.U16());
          const std::string utf8 = LayerNameFromUtf16(wide);
          rec.name = CString(utf8.data(), int(utf8.size()));
          unicodeName = true;
        }
      } else if (std::memcmp(bkey, "lspf", 4) == 0 && len == 4) {
        rec.hasProtection = TRUE;
        rec.protection = s.U32();
      }
      // Goes to the block's end however much of it was read, which also passes over unknown keys.
      s.Seek(blockEnd);
      skipToSignature();  // blocks of other programs may be padded
    }
  }
  // With no extra data counted is empty, and so is the name.
  if (!unicodeName) {
    const std::string utf8 = LayerNameFromCounted(counted);
    rec.name = CString(utf8.data(), int(utf8.size()));
  }
  s.Seek(extraEnd);
  LONG h = rec.rect.bottom - rec.rect.top;
  // Empty or inverted rectangles add no rows, and the height is capped for this count alone;
  // rec.rect keeps its full value.
  if (h > 0) fi.rowsTotal += int(h > 0x7FFF ? 0x7FFF : h) * n;
}

// Looks ahead by reading the whole record into a temporary one. Position and rowsTotal are put
// back on success and on failure, so the record can be read again without its rows being counted
// twice.
BOOL IsTextLayerRecord(LfStream &s, LayeredFileInfo &fi) {
  const ULONGLONG at = s.Position();
  const int rows = fi.rowsTotal;
  LayerFileRecord rec;
  BOOL text = FALSE;
  try {
    ReadLayerRecord(s, rec, fi);
    text = rec.isText;
  } catch (...) {
    s.Seek(at);
    fi.rowsTotal = rows;
    throw;
  }
  s.Seek(at);
  fi.rowsTotal = rows;
  return text;
}
