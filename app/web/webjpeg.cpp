// JPEG files of work areas through jpegkit, and the memory streams of the JPEG preview.
#include <cstring>
#include <new>
#include <vector>

#include <win/replacefile.h>

#include "webjpeg.h"
#include "webwriters.h"

// ---- streams ---------------------------------------------------------------------------
IMemStream::IMemStream(CFile *file) : m_shared(nullptr), m_position(0) {
  // The stream covers the file from its current position to the end; a position at or past the end
  // gives an empty stream.
  const ULONGLONG p = file->GetPosition();
  const ULONGLONG length = file->GetLength();
  const ULONGLONG n = length > p ? length - p : 0;
  if (n > 0x7FFFFFFF) throw VkExcept(VK_EXCEPT_MEMORY, "stream too large");
  // Header and bytes share one block, so a single delete frees both: for n = 1000 it is the offset
  // of bytes plus 1001.
  void *block = VkOperatorNew(offsetof(Shared, bytes) + size_t(n) + 1);
  if (!block) vk_standard_new_handler(size_t(n));
  m_shared = static_cast<Shared *>(block);
  m_shared->refs = 1;
  m_shared->count = 0;
  DWORD got = 0;
  // Read may give less than asked, so it is repeated until n bytes are in or it returns 0; count
  // then holds what really arrived.
  while (got < n) {
    const UINT r = file->Read(m_shared->bytes + got, UINT(n - got));
    if (r == 0) break;
    got += r;
  }
  m_shared->count = got;
  // The caller finds the file position where it was before.
  file->Seek(LONGLONG(p), CFile::begin);
}

// The new stream shares the bytes and adds a reference, but has a position of its own.
IMemStream::IMemStream(Shared *shared, DWORD position) : m_shared(shared), m_position(position) {
  InterlockedIncrement(&m_shared->refs);
}

IMemStream::~IMemStream() {
  // The last stream to go frees the block; the interlocked count lets streams on different threads
  // end in any order.
  if (m_shared && InterlockedDecrement(&m_shared->refs) == 0) VkOperatorDelete(m_shared);
}

VkJIStream *IMemStream::Clone() const { return new IMemStream(m_shared, m_position); }

unsigned IMemStream::Read(void *dest, unsigned count) {
  // Relies on m_position never passing count. With 100 bytes left, a request for 4096 returns 100,
  // and the next returns 0.
  const DWORD left = m_shared->count - m_position;
  const unsigned n = count < left ? count : left;
  memcpy(dest, m_shared->bytes + m_position, n);
  m_position += n;
  return n;
}

// ---- parameters --------------------------------------------------------------------------
void FillJpegOutputParams(VkJCompressor::OutputParams *p, VkJSampling sampling[4], int waType, int width, int height,
                          int progressive, int optimize) {
  // Types 8 and 32 are the grey ones and give one component; ConvertJpegRow must write the same
  // number of bytes per pixel.
  const bool grey = waType == 8 || waType == 32;
  sampling[0] = {2, 2};
  sampling[1] = sampling[2] = sampling[3] = {1, 1};
  p->bitsPerSample = 8;
  p->width = width;
  p->height = height;
  p->components = grey ? 1 : 3;
  p->colorModel = grey ? VkJCompressor::kGrey : VkJCompressor::kRGB;
  p->scanMode = progressive ? VkJCompressor::kProgressive : VkJCompressor::kSequential;
  p->dctMethod = 1;
  p->optimize = optimize;
  p->restartInterval = 0;
  // Only the pointer is stored, so the caller's sampling array must live as long as the parameters
  // are in use.
  p->sampling = grey ? nullptr : sampling;
  p->smoothing = 0;
}

// ---- the file writer ---------------------------------------------------------------------
// One row of the work area as R, G, B or grey bytes (the preparation dialog's preview too).
void ConvertJpegRow(int type, const BYTE *src, int width, const PALETTEENTRY *pal, BYTE *out) {
  // The caller provides 3 * width bytes in out, or width for grey, and a palette for types 1, 2
  // and 4. An unlisted type writes nothing.
  switch (type) {
    case 1:
      for (int x = 0; x < width; ++x) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        const PALETTEENTRY &e = pal[(src[x >> 3] >> (7 - (x & 7))) & 1];
        out[0] = e.peRed, out[1] = e.peGreen, out[2] = e.peBlue, out += 3;
      }
      break;
    case 2:
      for (int x = 0; x < width; ++x) {
        // Even pixels sit in the high half of the byte: x = 4 and x = 5 are the high and low
        // halves of byte 2.
        const PALETTEENTRY &e = pal[x & 1 ? src[x >> 1] & 15 : src[x >> 1] >> 4];
        out[0] = e.peRed, out[1] = e.peGreen, out[2] = e.peBlue, out += 3;
      }
      break;
    case 4:
      for (int x = 0; x < width; ++x) {
        const PALETTEENTRY &e = pal[src[x]];
        out[0] = e.peRed, out[1] = e.peGreen, out[2] = e.peBlue, out += 3;
      }
      break;
    case 8: memcpy(out, src, size_t(width)); break;
    case 16:
      for (int x = 0; x < width; ++x, src += 3, out += 3) out[0] = src[2], out[1] = src[1], out[2] = src[0];
      break;
    case 32:
      // Samples are 16 bits with the low byte first, so the second byte is the high one: 0xABCD
      // becomes 0xAB.
      for (int x = 0; x < width; ++x) out[x] = src[2 * x + 1];
      break;
    case 64:
      // Three 16-bit samples, blue first; the high bytes at 5, 3 and 1 give red, green and blue.
      for (int x = 0; x < width; ++x, src += 6, out += 3) out[0] = src[5], out[1] = src[3], out[2] = src[1];
      break;
  }
}

int WriteJPEGFile(const char *path, ZkWA2000::WA *wa, int quality, int progressive, int optimize,
                  CProgress *progress) {
  if (!path || !wa) return 0;
  const int type = wa->GetType(), w = wa->GetW(), h = wa->GetH();
  // Types that ConvertJpegRow cannot convert are refused before a temporary file is begun.
  if (type != 1 && type != 2 && type != 4 && type != 8 && type != 16 && type != 32 && type != 64) return 0;
  LvReplaceFile out;
  if (!out.Begin(path)) return 0;
  CFile file;
  if (!file.Open(out.TempPath(), CFile::modeCreate | CFile::modeWrite)) return 0;
  int result = 0;
  bool begun = false;
  try {
    PALETTEENTRY palette[256] = {};
    if (type <= 4) wa->GetPaletteEntries(0, WORD(1 << wa->GetBPP()), palette);
    const bool grey = type == 8 || type == 32;
    // The row size is rounded up to a multiple of 4: a colour row of 5 pixels needs 15 bytes and
    // gets 16.
    std::vector<BYTE> row(((size_t(grey ? 1 : 3) * size_t(w) + 3) / 4) * 4);
    OFileStream stream(&file);
    VkJCompressor::OutputParams params;
    VkJSampling sampling[4];
    FillJpegOutputParams(&params, sampling, type, w, h, progressive, optimize);
    if (progress) progress->Begin(), begun = true;
    {
      // The inner block ends the compressor before result becomes 1, while the stream and the file
      // it writes to still exist.
      VkJCompressor compressor(stream, params, quality, VkJCInfoHeader::kPerInch, 72, 72, nullptr, 1);
      ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> access = wa->GetReadAccess();
      for (int i = 0; i < h; ++i) {
        const BYTE *src = access->GetReadRow(h - 1 - i);
        if (!src) throw VkExcept(VK_EXCEPT_IO, "image row not available");
        ConvertJpegRow(type, src, w, palette, row.data());
        compressor.PutNextImageRow(row.data());
        if (progress) progress->Step(i, h);
      }
    }
    result = 1;
  } catch (const VkExcept &) {
  } catch (CException *e) {
    e->Delete();
  } catch (const ZkWA2000::Except &) {
  } catch (const std::bad_alloc &) {
  }
  // Placed after the handlers, so Begin is matched by End on success and after a caught exception
  // alike.
  if (begun) progress->End();
  try {
    file.Close();
  } catch (CException *e) {
    e->Delete();
    result = 0;
  }
  return result && out.Commit() ? result : 0;
}
