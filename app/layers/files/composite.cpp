// The merged-image reader: only the picture of a layered file, as one work area.
#include <cstring>
#include <vector>

#include <fraglib.h>
#include <imgio.h>

#include "layerfiles.h"
#include "pixelhelp.h"

using ZkWA2000::WA;

namespace {

// Reads exactly n bytes; a short read is the platform's end-of-file exception.
void ReadExactly(CFile &f, void *buf, UINT n) {
  if (f.Read(buf, n) != n) AfxThrowFileException(CFileException::endOfFile, -1, f.GetFilePath());
}
// High byte first, so the bytes 01 02 read as 258.
WORD U16(CFile &f) {
  BYTE b[2];
  ReadExactly(f, b, 2);
  return WORD(b[0] << 8 | b[1]);
}
// The bytes are widened before the shift, because a first byte of 0x80 or more moved up 24 bits
// would not fit a signed int.
DWORD U32(CFile &f) {
  BYTE b[4];
  ReadExactly(f, b, 4);
  return DWORD(b[0]) << 24 | DWORD(b[1]) << 16 | DWORD(b[2]) << 8 | b[3];
}

}  // namespace

// A header or table the reader cannot use gives null, while a failed open or a short read leaves
// as a file exception. The work area returned belongs to the caller, who must release it.
WA *ReadLayeredFileComposite(LPCSTR path, CProgress *progress) {
  CFile f(path, CFile::modeRead | CFile::shareDenyWrite);
  const ULONGLONG length = f.GetLength();
  BYTE head[26];
  ReadExactly(f, head, 26);
  const WORD channels = WORD(head[12] << 8 | head[13]);
  const DWORD height = DWORD(head[14]) << 24 | DWORD(head[15]) << 16 | DWORD(head[16]) << 8 | head[17];
  const DWORD width = DWORD(head[18]) << 24 | DWORD(head[19]) << 16 | DWORD(head[20]) << 8 | head[21];
  const WORD depth = WORD(head[22] << 8 | head[23]), mode = WORD(head[24] << 8 | head[25]);
  if (depth != 1 && depth != 8 && depth != 16) return nullptr;
  if (mode > 3) return nullptr;
  // These limits keep later arithmetic small: the row table is at most 56 x 30000 x 2 bytes, and
  // the row and byte offsets fit an int.
  if (width == 0 || height == 0 || width > 30000 || height > 30000 || channels == 0 || channels > 56) return nullptr;
  DWORD clen = U32(f);
  char planes[768];
  bool havePalette = false;
  if (clen != 0) {
    if (mode != 2 && clen != 768) return nullptr;
    if (clen != 768) return nullptr;  // a palette is 768 bytes
    ReadExactly(f, planes, 768);
    havePalette = true;
  }
  int type;
  switch (mode) {
    case 0: type = 1; break;
    case 1: type = depth == 16 ? 32 : 8; break;
    case 2: type = 4; break;
    default: type = depth == 16 ? 64 : 16; break;
  }
  // Channels past the first one or three are never decoded, yet they still count in the size of
  // the row table.
  const int need = (type == 16 || type == 64) ? 3 : 1;
  if (channels < need) return nullptr;
  // The image resources and the layer information are passed over unread. Comparing with the bytes
  // left, not adding to the position, keeps a huge length from being followed.
  for (int k = 0; k < 2; ++k) {
    DWORD skip = U32(f);
    if (ULONGLONG(skip) > length - f.GetPosition()) return nullptr;
    f.Seek(LONGLONG(skip), CFile::current);
  }
  // Without a stored palette the indexes show as greys: entry 100 becomes (100, 100, 100).
  if (type == 4 && !havePalette)
    for (int i = 0; i < 256; ++i) planes[i] = planes[256 + i] = planes[512 + i] = char(i);
  // Entry 0 is black and entry 1 white, replacing whatever palette was read.
  if (type == 1) {
    std::memset(planes, 0, sizeof planes);
    planes[1] = planes[257] = planes[513] = char(255);
  }
  const int W = int(width), H = int(height);
  WA *wa = NewWA(type, W, H, (type == 1 || type == 4) ? planes : nullptr);
  if (!wa) return nullptr;
  const bool wide = depth == 16;
  // For 10 pixels a row takes 2 bytes at type 1, 10 at 8 bits and 20 at 16 bits.
  const int rowBytes = type == 1 ? (W + 7) / 8 : wide ? 2 * W : W;
  try {
    WORD code = U16(f);
    std::vector<WORD> counts;
    std::vector<BYTE> packed;
    if (code != 0) {
      // The table holds a count for each row of every channel, and its size is checked against the
      // file before memory is taken for it.
      const size_t entries = size_t(channels) * size_t(H);
      if (entries * 2 > length - f.GetPosition()) AfxThrowFileException(CFileException::endOfFile, -1, path);
      std::vector<BYTE> t(entries * 2);
      ReadExactly(f, t.data(), UINT(t.size()));
      counts.resize(entries);
      for (size_t i = 0; i < entries; ++i) counts[i] = WORD(t[2 * i] << 8 | t[2 * i + 1]);
      // Big enough for the largest count a WORD can hold.
      packed.resize(65536);
      // a packed row cannot be shorter than two bytes for every 128 it unpacks to: such a
      // table is not usable
      const int least = 2 * ((rowBytes + 127) / 128);
      // Only the rows that will be decoded are tested. A row of 300 bytes needs (300 + 127) / 128
      // = 3 groups, so a count under 6 is refused.
      for (size_t i = 0; i < size_t(need) * size_t(H); ++i)
        if (counts[i] < least) {
          wa->Release();
          return nullptr;
        }
    } else if (ULONGLONG(need) * ULONGLONG(H) * ULONGLONG(rowBytes) > length - f.GetPosition()) {
      AfxThrowFileException(CFileException::endOfFile, -1, path);
    }
    if (progress) progress->Begin();
    // Declared inside the try so that it is destroyed before the handler releases the work area.
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
    std::vector<BYTE> row(static_cast<size_t>(rowBytes));
    const int total = need * H;
    int done = 0;
    // The file is planar: all rows of channel 0 come first, then those of channel 1, so the loops
    // must run in this order.
    for (int c = 0; c < need; ++c)
      for (int i = 0; i < H; ++i) {
        if (code != 0) {
          WORD n = counts[size_t(c) * size_t(H) + size_t(i)];
          ReadExactly(f, packed.data(), n);
          // 16-bit rows unpack to two bytes a sample
          PackBitsDecode(row.data(), packed.data(), n, rowBytes);
        } else {
          ReadExactly(f, row.data(), UINT(rowBytes));
        }
        // The file runs from the top down and the work area from the bottom up, so file row 0
        // lands in row H - 1.
        BYTE *d = acc->GetWriteRow(H - 1 - i);
        switch (type) {
          case 1:
            // A set bit in the file is black, but index 0 is black in the palette made above,
            // hence the inversion.
            for (int x = 0; x < rowBytes; ++x) d[x] = BYTE(~row[size_t(x)]);
            break;
          case 4:
          case 8: std::memcpy(d, row.data(), size_t(W)); break;
          case 16:
            // Channel 0 goes to byte 2 of the pixel and channel 2 to byte 0, giving blue, green,
            // red order.
            for (int x = 0; x < W; ++x) d[3 * x + 2 - c] = row[size_t(x)];
            break;
          case 32:
            // Samples are stored high byte first and kept low byte first, so each pair is swapped.
            for (int x = 0; x < W; ++x) {
              d[2 * x] = row[size_t(2 * x + 1)];
              d[2 * x + 1] = row[size_t(2 * x)];
            }
            break;
          default:
            // Both the byte swap and the reversed channel order apply: channel 0 fills bytes 4 and
            // 5, channel 2 bytes 0 and 1.
            for (int x = 0; x < W; ++x) {
              d[6 * x + 4 - 2 * c] = row[size_t(2 * x + 1)];
              d[6 * x + 5 - 2 * c] = row[size_t(2 * x)];
            }
            break;
        }
        ++done;
        if (progress) progress->Step(done, total);
      }
  } catch (...) {
    // The work area has no other owner yet, so it is released here before the exception goes on to
    // the caller.
    wa->Release();
    if (progress) progress->End();
    throw;
  }
  if (progress) progress->End();
  return wa;
}
