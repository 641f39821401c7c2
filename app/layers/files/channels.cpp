// Channel image data of the layers and the merged image data.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include <fraglib.h>

#include "layerfiles.h"
#include "layernames.h"
#include "lfstream.h"
#include "pixelhelp.h"

using ZkWA2000::WA;

namespace {

// Moves pixel rows between in-memory images and the channel data of a layered file, for single
// layers and for the merged picture. The file has rows top first, one plane per colour and wide
// samples high byte first; the images have the bottom row first, colours interleaved in reverse
// and the low byte first, so both directions flip and swap. Writers put out zeroed tables and
// patch them, like the length fields noted earlier, once sizes are known, so FinishLayeredFile
// must follow the last WriteChannels. ReadChannels and ReadImageData fill a LayerFileRecord.
// LayeredFileInfo carries the running row count that Step reports.
bool IsLayerPixelType(int t) { return t == 8 || t == 16 || t == 32 || t == 64; }

// Rows whose packed form could need more than a 16-bit count are written raw.
bool PackedRowFits(int rowBytes) { return rowBytes + (rowBytes + 127) / 128 <= 65535; }

// The row is counted even when nothing is reported. The total passed on is never below rowsDone,
// so an estimate that was too low cannot give more than 100%. A refusal only ever sets *cancel,
// and with a null cancel it is ignored.
void Step(LayeredFileInfo &fi, bool always, bool *cancel) {
  ++fi.rowsDone;
  if (!(fi.showProgress || always)) return;
  if (LayersProgram *p = GetLayersProgram())
    if (!p->Progress(fi.rowsDone, fi.rowsTotal > fi.rowsDone ? fi.rowsTotal : fi.rowsDone) && cancel)
      *cancel = true;
}

// Writes one channel: compression code, byte-count table, rows from the top. make(j, row)
// fills file row j. Answers the channel length (from the compression code on).
DWORD WriteChannel(LfStream &s, int rowBytes, int rows, bool pack, const std::function<void(int, BYTE *)> &make,
                   LayeredFileInfo &fi, bool countRows = true) {
  // PackBits adds at most one byte per 128 literals: 65026 bytes can grow to 65026 + 509 = 65535,
  // which still fits a table entry, but 65027 can reach 65536 and goes raw.
  if (pack && !PackedRowFits(rowBytes)) pack = false;
  // Taken before the compression code, so the length returned includes the two code bytes and the
  // table.
  const ULONGLONG start = s.Position();
  s.W16(pack ? 1 : 0);
  std::vector<BYTE> row(size_t(rowBytes) + 1), packed;
  std::vector<BYTE> table;
  // The row sizes come before the rows in the file but are known only after packing, so zeros hold
  // the place until the patch after the loop.
  ULONGLONG tableAt = s.Position();
  if (pack) {
    packed.resize(size_t(rowBytes) * 2 + 40);
    table.resize(size_t(rows) * 2);
    s.Zeros(table.size());
  }
  for (int j = 0; j < rows; ++j) {
    make(j, row.data());
    if (pack) {
      int n = PackBitsEncode(row.data(), packed.data(), rowBytes);
      // Counts are stored high byte first: 300 becomes 1, 44.
      table[size_t(j) * 2] = BYTE(n >> 8);
      table[size_t(j) * 2 + 1] = BYTE(n);
      s.Write(packed.data(), size_t(n));
    } else {
      s.Write(row.data(), size_t(rowBytes));
    }
    if (countRows) Step(fi, false, nullptr);
  }
  if (pack) s.Patch(tableAt, table.data(), table.size());
  return DWORD(s.Position() - start);
}

// A reader of one channel's rows inside its stated length.
struct ChannelRows {
  LfStream &s;
  ULONGLONG end;
  bool packed = false;
  std::vector<WORD> counts;
  std::vector<BYTE> buf;
  int rowBytes;

  // Reads the code and the count table, leaving the stream at the first row. Anything that cannot
  // fit before limit throws here, so a constructed reader has all its rows inside the channel.
  ChannelRows(LfStream &st, ULONGLONG limit, int rows, int rb) : s(st), end(limit), rowBytes(rb) {
    if (end < s.Position() + 2) throw layer_err_fread();
    WORD code = s.U16();
    if (code > 1) throw layer_err_fread();
    packed = code == 1;
    if (packed) {
      if (ULONGLONG(rows) * 2 > end - s.Position()) throw layer_err_fread();
      counts.resize(size_t(rows));
      std::vector<BYTE> t(size_t(rows) * 2);
      s.Read(t.data(), t.size());
      ULONGLONG sum = 0;
      for (int j = 0; j < rows; ++j) {
        counts[size_t(j)] = WORD(t[size_t(j) * 2] << 8 | t[size_t(j) * 2 + 1]);
        sum += counts[size_t(j)];
      }
      // With the sum checked once, Next can read each row's count without testing against end
      // again.
      if (sum > end - s.Position()) throw layer_err_fread();
      // Large enough for the biggest 16-bit count, 65535.
      buf.resize(65536);
    } else if (ULONGLONG(rows) * ULONGLONG(rowBytes) > end - s.Position()) {
      throw layer_err_fread();
    }
  }
  // Reads the next row into out (rowBytes bytes).
  void Next(int j, BYTE *out) {
    // j only selects the byte count; the position comes from the stream itself. Rows must
    // therefore be asked for in order from 0, with no other reads or seeks in between.
    if (packed) {
      WORD n = counts[size_t(j)];
      s.Read(buf.data(), n);
      int used = PackBitsDecode(out, buf.data(), n, rowBytes);
      (void)used;
    } else {
      s.Read(out, size_t(rowBytes));
    }
  }
};

// The least bytes a channel of w x h samples of sz bytes can take.
ULONGLONG LeastChannelBytes(long long w, long long h, int sz) {
  // Packed data costs at least a two-byte count per row and two bytes for each 128 unpacked. For
  // 300 x 10 one-byte samples raw is 3000 and packed 20 + 10 * 2 * 3 = 80, so the answer is 82
  // with the code.
  long long raw = w * h * sz;
  long long packed = 2 * h + h * 2 * ((w * sz + 127) / 128);
  return ULONGLONG(2 + std::min(raw, packed));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// writing

void WriteChannels(LfStream &s, CLayer *l, LayerFileRecord &rec, LayeredFileInfo &fi) {
  // Writes the mask, if there is one, and then the colour planes. Slot 0 of rec.lengthAt belongs
  // to the mask and slot 1 + m to plane m; each holds the stream position of a length field
  // already written.
  WA *img = l->GetImage();
  if (!img) throw layer_err_fwrite();
  const int type = img->GetType();
  const int w = img->GetW(), h = img->GetH();
  try {
    if (l->HasMask()) {
      WA *mask = l->GetMask();
      if (mask) {
        const int mw = mask->GetW(), mh = mask->GetH();
        ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = mask->GetReadAccess();
        DWORD len = WriteChannel(
            s, mw, mh, true, [&](int j, BYTE *row) { std::memcpy(row, acc->GetReadRow(mh - 1 - j), size_t(mw)); },
            fi);
        // The access is let go before the mask it reads from is released.
        acc = nullptr;
        mask->Release();
        s.Patch32(rec.lengthAt[0], len);
      }
    }
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = img->GetReadAccess();
    // colour means three samples a pixel, wide means two bytes a sample; type 64 is both, at six
    // bytes a pixel. Wide planes are written raw.
    const bool colour = type == 16 || type == 64, wide = type == 32 || type == 64;
    const int n = colour ? 3 : 1;
    for (int m = 0; m < n; ++m) {
      DWORD len = WriteChannel(
          s, wide ? w * 2 : w, h, !wide,
          [&](int j, BYTE *row) {
            const BYTE *src = acc->GetReadRow(h - 1 - j);
            switch (type) {
              case 8: std::memcpy(row, src, size_t(w)); break;
              case 16:
                // Plane 0 takes byte 2 of each pixel, plane 1 byte 1 and plane 2 byte 0.
                for (int x = 0; x < w; ++x) row[x] = src[3 * x + 2 - m];
                break;
              case 32:
                for (int x = 0; x < w; ++x) {
                  row[2 * x] = src[2 * x + 1];
                  row[2 * x + 1] = src[2 * x];
                }
                break;
              default:
                for (int x = 0; x < w; ++x) {
                  // Plane 0 takes bytes 5 and 4 of the six, plane 2 bytes 1 and 0, in each case
                  // the high byte first.
                  row[2 * x] = src[6 * x + 5 - 2 * m];
                  row[2 * x + 1] = src[6 * x + 4 - 2 * m];
                }
                break;
            }
          },
          fi);
      // A missing or zero slot means no length field was noted for this plane, so there is nothing
      // to patch.
      if (size_t(1 + m) < rec.lengthAt.size() && rec.lengthAt[size_t(1 + m)]) s.Patch32(rec.lengthAt[size_t(1 + m)], len);
    }
  } catch (...) {
    // acc belongs to the try block and is already gone here, so the image outlives its access on
    // the failing path as well.
    img->Release();
    throw;
  }
  img->Release();
}

int WriteMergedImage(LfStream &s, CLayersManager *m, LayeredFileInfo &fi) {
  // composed once for the whole image, then over white
  if (!m->IsPaletted()) {
    RECT all = {0, 0, m->Width(), m->Height()};
    m->ComposeRect(&all);
  }
  // The caller owns the picture returned, so it is released on each way out below. The function
  // answers 0 if progress asked to stop, otherwise 1.
  WA *pic = m->RenderRegion(TRUE, 255, 255, 255);
  if (!pic) throw layer_err_fwrite();
  const int type = pic->GetType(), w = pic->GetW(), h = pic->GetH();
  const bool colour = type == 16 || type == 64, wide = type == 32 || type == 64;
  const int channels = colour ? 3 : 1;
  // One-bit rows hold eight pixels a byte, rounded up (9 pixels take 2 bytes); type 4 still uses a
  // whole byte per pixel.
  const int rowBytes = type == 1 ? (w + 7) / 8 : wide ? 2 * w : w;
  bool pack = (type == 4 || type == 8 || type == 16) && PackedRowFits(rowBytes);
  bool stopped = false;
  try {
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = pic->GetReadAccess();
    s.W16(pack ? 1 : 0);
    std::vector<BYTE> table;
    const ULONGLONG tableAt = s.Position();
    if (pack) {
      // Unlike layer channels, the merged image has one compression code and one table for all
      // planes, placed ahead of the first row.
      table.resize(size_t(channels) * size_t(h) * 2);
      s.Zeros(table.size());
    }
    std::vector<BYTE> row(size_t(rowBytes) + 1), packed(size_t(rowBytes) * 2 + 40);
    for (int c = 0; c < channels && !stopped; ++c)
      for (int j = 0; j < h && !stopped; ++j) {
        const BYTE *src = acc->GetReadRow(h - 1 - j);
        switch (type) {
          case 1:
            // One-bit pixels have the opposite sense in the file; ReadImageData inverts them back.
            for (int x = 0; x < rowBytes; ++x) row[x] = BYTE(~src[x]);
            break;
          case 4:
          case 8: std::memcpy(row.data(), src, size_t(w)); break;
          case 16:
            for (int x = 0; x < w; ++x) row[x] = src[3 * x + 2 - c];
            break;
          case 32:
            for (int x = 0; x < w; ++x) {
              row[2 * x] = src[2 * x + 1];
              row[2 * x + 1] = src[2 * x];
            }
            break;
          default:
            for (int x = 0; x < w; ++x) {
              row[2 * x] = src[6 * x + 5 - 2 * c];
              row[2 * x + 1] = src[6 * x + 4 - 2 * c];
            }
            break;
        }
        if (pack) {
          int n = PackBitsEncode(row.data(), packed.data(), rowBytes);
          // Entries run plane by plane: with h = 100, plane 1 row 5 is entry 105, at byte 210.
          size_t at = (size_t(c) * size_t(h) + size_t(j)) * 2;
          table[at] = BYTE(n >> 8);
          table[at + 1] = BYTE(n);
          s.Write(packed.data(), size_t(n));
        } else {
          s.Write(row.data(), size_t(rowBytes));
        }
        Step(fi, false, &stopped);
      }
    // After a stop the table stays zeroed, so a file for which 0 was returned is incomplete.
    if (pack && !stopped) s.Patch(tableAt, table.data(), table.size());
  } catch (...) {
    pic->Release();
    throw;
  }
  pic->Release();
  return stopped ? 0 : 1;
}

int FinishLayeredFile(LfStream &s, CLayersManager *m, LayeredFileInfo &fi, BOOL merged) {
  // Without a layer section the merged image is the only picture data, so it is written whatever
  // merged says.
  if (!fi.layerSection) return WriteMergedImage(s, m, fi);
  // the layer information's length takes in the pad byte: readers find the global layer
  // mask information at its end
  if ((s.Position() - fi.start) & 1) s.W8(0);
  const ULONGLONG infoEnd = s.Position();
  const MaskDisplayOptions &g = m->MaskOptions();
  // The 14 bytes are the colour space (2), four components (8), opacity (2), kind (1) and a pad
  // (1), so g.comp has to supply exactly four words.
  s.W32(14);
  s.W16(g.space);
  for (WORD c : g.comp) s.W16(c);
  s.W16(g.opacity);
  s.W8(fi.maskKind);
  s.W8(0);
  // A length does not count its own four bytes: a field at 1000 with the information ending at
  // 5000 gets 3996.
  s.Patch32(fi.layerLenAt, DWORD(infoEnd - fi.layerLenAt - 4));
  // This has to come before the merged image, since the length is taken from the current position
  // and must stop after the mask information.
  s.Patch32(fi.sectionLenAt, DWORD(s.Position() - fi.sectionLenAt - 4));
  if (merged) return WriteMergedImage(s, m, fi);
  return 1;
}

// ---------------------------------------------------------------------------------------
// reading

int ReadChannels(LfStream &s, LayerFileRecord &rec, LayeredFileInfo &fi) {
  // Decodes a layer's channels into rec.image and, when there are more channels than colours, an
  // 8-bit rec.trans. Answers 1 when done and 0 when cancelled, and throws layer_err_fread on data
  // that cannot be right.
  const int type = fi.type;
  if (!IsLayerPixelType(type)) throw layer_err_fread();
  const ULONGLONG limit = fi.layerInfoEnd ? fi.layerInfoEnd : fi.sectionEnd;
  const size_t n = rec.ids.size();
  ULONGLONG total = 0;
  for (DWORD len : rec.lengths) total += len;
  if (total > limit - s.Position()) throw layer_err_fread();
  const ULONGLONG first = s.Position();
  const long long w = (long long)rec.rect.right - rec.rect.left, h = (long long)rec.rect.bottom - rec.rect.top;
  // A layer without area succeeds with no image; its channel bytes are still stepped over so that
  // the next layer's data is found.
  if (w <= 0 || h <= 0) {
    s.Seek(first + total);
    return 1;
  }
  const bool colour = type == 16 || type == 64, wide = type == 32 || type == 64;
  const int sample = wide ? 2 : 1;
  // 16-bit files of other programs keep their transparency in 16 bits; ours in 8
  const int transSample = (wide && !fi.own) ? 2 : 1;
  const RECT &mr = rec.maskRect;
  const long long mw = (long long)mr.right - mr.left, mh = (long long)mr.bottom - mr.top;
  const size_t need = colour ? 3 : 1;
  // the image must be filled by a channel of the file (whose bytes bound its size)
  bool filled = false;
  for (size_t i = 0; i < n; ++i) {
    SHORT id = rec.ids[i];
    // This test mirrors the choice of TO_IMAGE in the reading loop; the two have to change
    // together.
    filled = filled || (n <= need ? (id >= 0 && id <= 2 && (colour || id == 0)) : (id >= 0 && (!colour || id <= 2)));
  }
  if (!filled) throw layer_err_fread();
  for (size_t i = 0; i < n; ++i) {
    SHORT id = rec.ids[i];
    long long cw = w, ch = h;
    int sz = id >= 0 && id <= 2 ? sample : transSample;
    if (id == -2) {
      // The reading loop stops at an empty mask too, so later channels need no length check.
      if (mw <= 0 || mh <= 0) break;
      cw = mw;
      ch = mh;
      sz = transSample;
    } else if (id < -2) {
      continue;
    }
    // Checked before any pixels are allocated, so a huge rectangle with little data behind it is
    // refused cheaply.
    if (rec.lengths[i] < LeastChannelBytes(cw, ch, sz)) throw layer_err_fread();
  }

  const int W = int(w), H = int(h);
  WA *image = NewWA(type, W, H, nullptr);
  if (!image) throw layer_err_fread();
  WA *trans = nullptr, *umask = nullptr;
  bool cancel = false;
  try {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> ia = image->GetAccess();
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> ta;
    if (n > need) {
      trans = NewWA(8, W, H, nullptr);
      if (!trans) throw layer_err_fread();
      ta = trans->GetAccess();
      // opaque until a transparency channel says otherwise
      for (int y = 0; y < H; ++y) std::memset(ta->GetWriteRow(y), 255, size_t(W));
    }
    std::vector<BYTE> row;
    ULONGLONG at = first;
    for (size_t i = 0; i < n && !cancel; ++i) {
      const SHORT id = rec.ids[i];
      const ULONGLONG chanEnd = at + rec.lengths[i];
      // Each channel starts from its stated length, not from where the last decode ended, so
      // dropped channels and unused trailing bytes do no harm.
      s.Seek(at);
      at = chanEnd;
      enum { TO_IMAGE, TO_TRANS, TO_MASK, DROP } dest;
      if (n <= need)
        dest = (id >= 0 && id <= 2 && (colour || id == 0)) ? TO_IMAGE : DROP;
      else if (id == -2)
        dest = TO_MASK;
      else if (id == -1 || (colour && id > 2))
        dest = TO_TRANS;
      else if (id >= 0 && (!colour || id <= 2))
        dest = TO_IMAGE;
      else
        dest = DROP;
      if (dest == DROP) continue;
      if (dest == TO_MASK && (mw <= 0 || mh <= 0)) break;  // it and the channels after it hold only their codes
      const int cw = dest == TO_MASK ? int(mw) : W, chh = dest == TO_MASK ? int(mh) : H;
      const int sz = dest == TO_IMAGE ? sample : transSample;
      ChannelRows rows(s, chanEnd, chh, cw * sz);
      row.resize(size_t(cw) * size_t(sz));
      ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> ma;
      if (dest == TO_MASK) {
        umask = NewWA(8, cw, chh, nullptr);
        if (!umask) throw layer_err_fread();
        ma = umask->GetAccess();
      }
      // Grey images have a single plane, so the offset stays 0 whatever the id.
      const int c = (colour && dest == TO_IMAGE) ? id : 0;
      for (int j = 0; j < chh && !cancel; ++j) {
        rows.Next(j, row.data());
        const int y = chh - 1 - j;
        if (dest == TO_IMAGE) {
          BYTE *d = ia->GetWriteRow(y);
          switch (type) {
            case 8: std::memcpy(d, row.data(), size_t(W)); break;
            case 16:
              for (int x = 0; x < W; ++x) d[3 * x + 2 - c] = row[size_t(x)];
              break;
            case 32:
              for (int x = 0; x < W; ++x) {
                d[2 * x] = row[size_t(2 * x + 1)];
                d[2 * x + 1] = row[size_t(2 * x)];
              }
              break;
            default:
              for (int x = 0; x < W; ++x) {
                d[6 * x + 4 - 2 * c] = row[size_t(2 * x + 1)];
                d[6 * x + 5 - 2 * c] = row[size_t(2 * x)];
              }
              break;
          }
        } else {
          BYTE *d = dest == TO_TRANS ? ta->GetWriteRow(y) : ma->GetWriteRow(y);
          // From two-byte samples only the first, high byte is kept: 0x80FF becomes 0x80.
          if (sz == 1)
            std::memcpy(d, row.data(), size_t(cw));
          else
            for (int x = 0; x < cw; ++x) d[x] = row[size_t(2 * x)];
        }
        Step(fi, false, &cancel);
      }
      if (dest == TO_MASK && !cancel) {
        // the user mask multiplied into the transparency; outside its rectangle the mask's
        // default colour holds (0 hides the layer there; 255, as Photoshop writes a mask cut to
        // its painted part, keeps it)
        const unsigned outside = rec.maskDefault;
        // For a transparency of 200, a mask value of 128 gives 200 * 128 / 255 = 100; outside the
        // rectangle a default of 255 leaves 200 and 0 gives 0.
        for (int y = 0; y < H; ++y) {
          BYTE *t = ta->GetWriteRow(y);
          const LONG iy = rec.rect.top + y;
          const bool inRow = iy >= mr.top && iy < mr.bottom;
          const BYTE *mrow = inRow ? ma->GetWriteRow(int(iy - mr.top)) : nullptr;
          for (int x = 0; x < W; ++x) {
            const LONG ix = rec.rect.left + x;
            if (inRow && ix >= mr.left && ix < mr.right)
              t[x] = BYTE(t[x] * mrow[ix - mr.left] / 255);
            else
              t[x] = BYTE(t[x] * outside / 255);
          }
        }
        ma = nullptr;
        umask->Release();
        // Cleared so that the cleanup below does not release it a second time.
        umask = nullptr;
      }
    }
    s.Seek(first + total);
  } catch (...) {
    image->Release();
    if (trans) trans->Release();
    if (umask) umask->Release();
    throw;
  }
  // Still set only when a cancel came while the mask was being read.
  if (umask) umask->Release();
  if (cancel) {
    image->Release();
    if (trans) trans->Release();
    return 0;
  }
  // Ownership passes to the record here, on success only; after a cancel or a throw its image and
  // trans are untouched.
  rec.image = image;
  rec.trans = trans;
  return 1;
}

// Reads the merged picture as one full-size, opaque layer. Only the first one or three planes are
// decoded, and the stream is left after them, not after any extra channels.
int ReadImageData(LfStream &s, LayerFileRecord &rec, LayeredFileInfo &fi) {
  const int type = fi.type, W = fi.width, H = fi.height;
  // Three planes of 256 entries, at offsets 0, 256 and 512. Without a palette in the file, one-bit
  // images get black and white and the others a grey ramp.
  char planes[768];
  const char *pal = nullptr;
  if (type == 4 || type == 2 || type == 1) {
    if (fi.hasPalette) {
      std::memcpy(planes, fi.palette, 768);
    } else if (type == 1) {
      std::memset(planes, 0, 768);
      planes[1] = planes[257] = planes[513] = char(255);
    } else {
      for (int i = 0; i < 256; ++i) planes[i] = planes[256 + i] = planes[512 + i] = char(i);
    }
    pal = planes;
  }
  WA *image = NewWA(type, W, H, pal);
  if (!image) throw layer_err_fread();
  const bool colour = type == 16 || type == 64, wide = type == 32 || type == 64;
  const int need = colour ? 3 : 1;
  const int rowBytes = type == 1 ? (W + 7) / 8 : type == 2 ? (W + 1) / 2 : wide ? 2 * W : W;
  bool cancel = false;
  try {
    const int channels = fi.channels;
    if (channels < need || channels > 56) throw layer_err_fread();
    WORD code = s.U16();
    if (code > 1) throw layer_err_fread();
    std::vector<WORD> counts;
    std::vector<BYTE> buf;
    if (code == 1) {
      // The table lists the rows of all the file's channels, so it is read whole to reach the
      // first pixel row even though later planes go unused.
      size_t entries = size_t(channels) * size_t(H);
      if (entries * 2 > s.Left()) throw layer_err_fread();
      std::vector<BYTE> t(entries * 2);
      s.Read(t.data(), t.size());
      counts.resize(entries);
      for (size_t k = 0; k < entries; ++k) counts[k] = WORD(t[2 * k] << 8 | t[2 * k + 1]);
      // a packed row cannot be shorter than two bytes for every 128 it unpacks to
      const int least = 2 * ((rowBytes + 127) / 128);
      // Just the planes that will be decoded are checked.
      for (size_t k = 0; k < size_t(need) * size_t(H); ++k)
        if (counts[k] < least) throw layer_err_fread();
      buf.resize(65536);
    } else if (ULONGLONG(need) * ULONGLONG(H) * ULONGLONG(rowBytes) > s.Left()) {
      throw layer_err_fread();
    }
    fi.rowsTotal = need * H;
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = image->GetAccess();
    std::vector<BYTE> row(static_cast<size_t>(rowBytes));
    for (int c = 0; c < need && !cancel; ++c)
      for (int j = 0; j < H && !cancel; ++j) {
        if (code == 1) {
          WORD n = counts[size_t(c) * size_t(H) + size_t(j)];
          s.Read(buf.data(), n);
          PackBitsDecode(row.data(), buf.data(), n, rowBytes);
        } else {
          s.Read(row.data(), size_t(rowBytes));
        }
        BYTE *d = acc->GetWriteRow(H - 1 - j);
        switch (type) {
          case 1:
            for (int x = 0; x < rowBytes; ++x) d[x] = BYTE(~row[size_t(x)]);
            break;
          case 2:
          case 4:
          case 8: std::memcpy(d, row.data(), size_t(rowBytes)); break;
          case 16:
            for (int x = 0; x < W; ++x) d[3 * x + 2 - c] = row[size_t(x)];
            break;
          case 32:
            for (int x = 0; x < W; ++x) {
              d[2 * x] = row[size_t(2 * x + 1)];
              d[2 * x + 1] = row[size_t(2 * x)];
            }
            break;
          default:
            for (int x = 0; x < W; ++x) {
              d[6 * x + 4 - 2 * c] = row[size_t(2 * x + 1)];
              d[6 * x + 5 - 2 * c] = row[size_t(2 * x)];
            }
            break;
        }
        // Passing true reports progress even when fi.showProgress is off.
        Step(fi, true, &cancel);
      }
  } catch (...) {
    image->Release();
    throw;
  }
  if (cancel) {
    image->Release();
    return 0;
  }
  rec.rect = RECT{0, 0, W, H};
  rec.image = image;
  rec.opacity = 255;
  return 1;
}
