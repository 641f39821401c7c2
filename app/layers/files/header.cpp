// The file header, the colour mode data, the image resources and the head of the layer and
// mask information.
#include <cstring>
#include <string>

#include "layerfiles.h"
#include "lfstream.h"
#include "pixelhelp.h"

using ZkWA2000::WA;

namespace {

// Applies to each side separately; ReadFileHeader tests it before width and height become ints.
constexpr int kMaxSide = 30000;

// The kinds that can carry a layer section. Types 1 and 4 are stored as a merged image only.
bool IsLayerPixelKind(int t) { return t == 8 || t == 16 || t == 32 || t == 64; }

// A resource block's head: signature, id, empty name (two zero bytes), data size.
void BlockHead(LfStream &s, const char *sig, WORD id, DWORD size) {
  s.Write(sig, 4);
  s.W16(id);
  s.W16(0);
  s.W32(size);
}

// The palette comes from the active layer, or the bottom one when none is active. Without an image
// it stays all zero with hasPalette FALSE, and the caller still writes its 768 bytes.
void FillPalette(CLayersManager *m, LayeredFileInfo &fi) {
  std::memset(fi.palette, 0, sizeof fi.palette);
  fi.hasPalette = FALSE;
  CLayer *a = m->GetActiveLayer() ? m->GetActiveLayer() : m->GetBottomLayer();
  WA *img = a ? a->GetImage() : nullptr;
  if (!img) return;
  PALETTEENTRY pe[256] = {};
  int n = img->GetPaletteSize();
  // Keeps the copy inside pe and inside each 256-byte third of fi.palette.
  if (n > 256) n = 256;
  if (n > 0) img->GetPaletteEntries(0, WORD(n), pe);
  img->Release();
  for (int i = 0; i < n; ++i) {
    fi.palette[i] = pe[i].peRed;
    fi.palette[256 + i] = pe[i].peGreen;
    fi.palette[512 + i] = pe[i].peBlue;
  }
  fi.hasPalette = TRUE;
}

}  // namespace

// Writes everything up to the layer count and leaves in fi what the later steps need: type, size,
// channels, variant-dependent layerSection and the positions of the lengths still to be patched.
void WriteFileHeader(LfStream &s, CLayersManager *m, LayeredFileInfo &fi) {
  const int type = m->PixelType();
  // A 4-bit paletted image has no layered form.
  if (type != 1 && type != 4 && !IsLayerPixelKind(type)) throw layer_err_fwrite();
  fi.type = type;
  fi.width = m->Width();
  fi.height = m->Height();
  fi.channels = (type == 16 || type == 64) ? 3 : 1;
  const char *sig = fi.own ? "WIN4" : "8BIM";

  // 1. header
  s.Write(fi.own ? "LV40" : "8BPS", 4);
  s.W16(1);
  s.Zeros(6);
  s.W16(fi.channels);
  s.W32(DWORD(fi.height));
  s.W32(DWORD(fi.width));
  // Depth and mode together encode the type, and ReadFileHeader reverses the pair: type 64 is
  // written as 16 and 3, type 4 as 8 and 2.
  s.W16(type == 1 ? 1 : (type == 32 || type == 64) ? 16 : 8);
  s.W16(type == 1 ? 0 : type == 4 ? 2 : (type == 8 || type == 32) ? 1 : 3);

  // 2. colour mode data
  if (type == 4) {
    FillPalette(m, fi);
    s.W32(768);
    s.Write(fi.palette, 768);
  } else {
    s.W32(0);
  }

  // 3. image resources; the total is the true length, patched after the blocks
  const ULONGLONG totalAt = s.Position();
  s.W32(0);
  static const BYTE iptc[8] = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00};
  BlockHead(s, sig, 1028, 7);
  s.Write(iptc, 8);
  BlockHead(s, sig, 1005, 16);
  const DWORD res = m->Resolution();
  // The low half of the packed resolution is horizontal, the high half vertical. Each goes out as
  // 16.16 fixed point, so 300 becomes 0x012C0000.
  s.W32(DWORD(res & 0xFFFF) << 16);
  s.W16(1);
  s.W16(1);
  s.W32(DWORD(res >> 16) << 16);
  s.W16(1);
  s.W16(1);
  BlockHead(s, sig, 1024, 2);
  int active = m->GetLayerIndex(m->GetActiveLayer());
  // A negative index, meaning no active layer was found, is stored as 0.
  s.W16(WORD(active < 0 ? 0 : active));
  const auto &guides = m->Guides();
  // Sixteen bytes of head and five per guide: three guides give 31.
  BlockHead(s, sig, 1032, DWORD(16 + 5 * guides.size()));
  s.W32(1);
  s.W32(576);
  s.W32(576);
  s.W32(DWORD(guides.size()));
  for (const GuideInfo &g : guides) {
    s.W32(DWORD(g.position));
    s.W8(g.horizontal ? 1 : 0);
  }
  // An odd number of guides makes the block odd, so a pad byte follows that the size field does
  // not count. The reader rounds the size up to match.
  if (guides.size() & 1) s.W8(0);
  WriteSlicesResource(s, m, sig, fi.own);
  const int n = m->GetLayerCount();
  BlockHead(s, sig, 1026, DWORD(2 * n));
  // Link ids go low byte first, as the reader expects for block 1026 alone. Layers beyond the end
  // of linkIds get 0.
  for (int i = 0; i < n; ++i) {
    WORD id = i < int(fi.linkIds.size()) ? fi.linkIds[size_t(i)] : 0;
    s.W8(BYTE(id));
    s.W8(BYTE(id >> 8));
  }
  // 2 x layers is even: no padding
  s.Patch32(totalAt, DWORD(s.Position() - totalAt - 4));

  // 4. the head of the layer and mask information
  fi.layerSection = IsLayerPixelKind(type) && (fi.own || (type != 32 && type != 64));
  if (!fi.layerSection) {
    s.W32(0);
    return;
  }
  // Both lengths are unknown until the layers are written, so zeros hold their places and fi
  // remembers where they lie.
  fi.sectionLenAt = s.Position();
  s.W32(0);
  fi.layerLenAt = s.Position();
  s.W32(0);
  s.W16(WORD(n));
}

namespace {

// The block must hold its 16-byte head and be version 1. Each guide after it is a four-byte
// position and a direction byte, where any non-zero value is stored as 1.
void ReadGuides(CLayersManager *m, const BYTE *d, DWORD size) {
  if (size < 16) throw layer_err_fread();
  auto be32 = [&](size_t at) { return DWORD(d[at]) << 24 | DWORD(d[at + 1]) << 16 | DWORD(d[at + 2]) << 8 | d[at + 3]; };
  if (be32(0) != 1) throw layer_err_fread();
  DWORD count = be32(12);
  DWORD fit = (size - 16) / 5;  // guides past the block's end are ignored
  if (count > fit) count = fit;
  for (DWORD i = 0; i < count; ++i) {
    size_t at = 16 + size_t(i) * 5;
    m->Guides().push_back(GuideInfo{LONG(be32(at)), BYTE(d[at + 4] ? 1 : 0)});
  }
}

}  // namespace

// Fills fi and the stack's size, resolution, guides and slices, and stops after the layer count.
// Sizes are tested before use, and a bad one throws layer_err_fread.
void ReadFileHeader(LfStream &s, CLayersManager *m, LayeredFileInfo &fi) {
  BYTE sig[4];
  s.Read(sig, 4);
  s.U16();  // version, not checked
  s.Skip(6);
  fi.channels = s.U16();
  const DWORD height = s.U32(), width = s.U32();
  const WORD depth = s.U16(), mode = s.U16();
  if (depth != 1 && depth != 8 && depth != 16) throw layer_err_fread();
  if (mode > 3) throw layer_err_fread();
  // Tested while still unsigned, since 0xFFFFFFFF would turn into -1 as an int.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) throw layer_err_fread();
  fi.width = int(width);
  fi.height = int(height);
  switch (mode) {
    case 0: fi.type = 1; break;
    case 1: fi.type = depth == 16 ? 32 : 8; break;
    case 2: fi.type = 4; break;
    default: fi.type = depth == 16 ? 64 : 16; break;
  }
  // Any other signature is read as the ".PSD" variant rather than refused.
  fi.own = std::memcmp(sig, "LV40", 4) == 0;
  m->SetImageSize(fi.width, fi.height, TRUE, fi.type);

  // colour mode data
  DWORD clen = s.U32();
  if (clen != 0) {
    if (clen != 768 && mode != 2) throw layer_err_fread();
    if (clen > s.Left()) throw layer_err_fread();
    // Never more than the buffer holds: of 1000 bytes, 768 are read and 232 skipped.
    DWORD take = clen < 768 ? clen : 768;
    s.Read(fi.palette, take);
    s.Skip(clen - take);
    fi.hasPalette = TRUE;
  }

  // image resources
  DWORD total = s.U32();
  if (total > s.Left()) throw layer_err_fread();
  const ULONGLONG resEnd = s.Position() + total;
  // Signed and wider than a DWORD, so that subtracting past the end gives a negative number that
  // the checks can catch.
  long long left = total;
  DWORD resolution = m->Resolution();
  bool sawSlices = false;
  std::vector<BYTE> data;
  while (left > 0) {
    if (left < 7) throw layer_err_fread();
    s.Skip(4);  // signature, not checked
    WORD id = s.U16();
    left -= 6;
    BYTE nlen = s.U8();
    if (nlen > left) throw layer_err_fread();
    char name[256] = {};
    s.Read(name, nlen);
    DWORD nameBytes = 1u + nlen;
    // The name and its length byte are padded to an even total: an empty name takes 2 bytes, a
    // name of 7 takes 8 with no padding.
    if (nameBytes & 1) {
      s.Skip(1);
      ++nameBytes;
    }
    left -= nameBytes + 4;
    if (left < 0) throw layer_err_fread();
    DWORD size = s.U32();
    DWORD rounded = size + (size & 1);
    // The first test matters because rounding 0xFFFFFFFF up wraps to 0, which would pass the
    // second.
    if (size > 0xFFFFFFF0u || rounded > (unsigned long long)left) throw layer_err_fread();
    if (id == 1005 && size == 16) {
      LONG h = s.S32();
      s.Skip(4);
      LONG v = s.S32();
      s.Skip(4);
      int hr = int(Fixed16ToFloat(h) + 0.5), vr = int(Fixed16ToFloat(v) + 0.5);
      // Both values must lie in 1 to 65535; otherwise the resolution the stack already had is
      // kept.
      if (hr > 0 && hr <= 0xFFFF && vr > 0 && vr <= 0xFFFF) resolution = DWORD(hr) | DWORD(vr) << 16;
    } else if (id == 1024 || id == 1026 || id == 1032 || id == 1050) {
      data.resize(rounded);
      s.Read(data.data(), rounded);
      if (id == 1024) {
        if (size >= 2) fi.activeIndex = data[0] << 8 | data[1];
      } else if (id == 1026) {
        fi.linkIds.clear();
        // A last odd byte is ignored, so 5 bytes give two ids.
        for (DWORD i = 0; i + 1 < size; i += 2) fi.linkIds.push_back(WORD(data[i] | data[i + 1] << 8));
      } else if (id == 1032) {
        ReadGuides(m, data.data(), size);
      } else {
        // The call stands before the "||" so that a further slices block is still read after one
        // has succeeded. The block's name, not the file signature, selects the own layout.
        sawSlices = ReadSlicesResource(m, data.data(), size, std::strcmp(name, "LVSlice") == 0) || sawSlices;
      }
    } else {
      s.Skip(rounded);
    }
    left -= rounded;
  }
  s.Seek(resEnd);

  m->SetResolution(resolution);
  // With no slices read, the stack gets one slice covering the whole image. The old ones are
  // deleted first because the list holds plain pointers.
  if (!sawSlices) {
    for (CSlice *sl : m->Slices()) delete sl;
    m->Slices().clear();
    m->Slices().push_back(new CSlice(fi.width, fi.height));
    m->SetCurrentSlice(0);
  }

  // the head of the layer and mask information
  DWORD len = s.U32();
  if (len > s.Left()) throw layer_err_fread();
  fi.sectionEnd = s.Position() + len;
  // Set in advance so that each early return below describes a merged image as one layer; only a
  // non-zero layer count changes it.
  fi.mergedOnly = TRUE;
  fi.layerCount = 1;
  // A section of 0 or 8 bytes is taken as having no layers; any other length under 8 is an error.
  if (len == 0 || len == 8) return;
  if (len < 8) throw layer_err_fread();
  DWORD infoLen = s.U32();
  // Bitmap and paletted images hold no layers; a layer information of length 0 (16-bit files
  // of other programs keep their layers elsewhere) or without layers gives the merged image.
  if (!IsLayerPixelKind(fi.type) || infoLen < 2 || infoLen > len - 4) return;
  fi.layerInfoEnd = s.Position() + infoLen;
  int count = s.S16();
  // A negative count stands for the same number of layers: -3 gives 3.
  if (count < 0) count = -count;
  if (count == 0) return;
  fi.mergedOnly = FALSE;
  fi.layerCount = count;
}
