// GIF files through gifanim and PNG files through libpng, one work area each.
#include <algorithm>
#include <windows.h>
#include <win/afx.h>

#include <gifanim.h>
#include <png.h>
#include <win/replacefile.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "webwriters.h"

namespace {

// The image source gifanim reads: rows top first from the bottom-up work area; 8-bit grey
// is handed over as 8-bit paletted with its grey ramp.
class WebWASource : public CAbstractWriteWA {
 public:
  // The source keeps its own reference to the work area and one read access for its whole life, so
  // GetRow needs no new access for each row.
  explicit WebWASource(ZkWA2000::WA *wa) : m_wa(wa) {
    m_wa->AddRef();
    m_access = m_wa->GetReadAccess();
  }
  ~WebWASource() override {
    // The access is emptied by hand first: as a member it would otherwise go only after this body,
    // when Release may already have ended the work area.
    m_access = ZkWA2000::CPtr<ZkWA2000::ReadWA::Access>();
    m_wa->Release();
  }
  // A copy would hold m_wa without a reference of its own, and the two destructors would then
  // release it twice.
  WebWASource(const WebWASource &) = delete;
  WebWASource &operator=(const WebWASource &) = delete;

  int GetImageCount(int *count) override { return *count = 1, 0; }
  int SelectImage(int index, int *flag) override { return *flag = 1, index == 0 ? 0 : 1; }
  int GetSize(int, int, int *width, int *height) override {
    *width = m_wa->GetW(), *height = m_wa->GetH();
    return 0;
  }
  // Type 8 is reported as 4, so GetPalette must answer for type 8 too; the two have to change
  // together.
  int GetType(int, int, int *type) override {
    const int t = m_wa->GetType();
    *type = t == 8 ? 4 : t;
    return 0;
  }
  int GetPalette(int, int, PALETTEENTRY *entries) override {
    const int t = m_wa->GetType();
    if (t == 8) {
      for (int i = 0; i < 256; ++i) entries[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
      return 0;
    }
    if (t != 1 && t != 2 && t != 4) return 1;
    // The entry count follows the bits per pixel: 1, 4 or 8 bits ask for 2, 16 or 256 entries.
    return m_wa->GetPaletteEntries(0, WORD(1 << m_wa->GetBPP()), entries) ? 0 : 1;
  }
  int GetResolution(int, int, int *x, int *y) override {
    if (x) *x = m_wa->GetXRes();
    if (y) *y = m_wa->GetYRes();
    return 0;
  }
  int GetRow(int, int, int row, void *data) override {
    const int h = m_wa->GetH();
    if (row < 0 || row >= h) return 1;
    try {
      // Row 0 is the top for the caller but the last row in the work area: with h = 10, row 0
      // reads row 9 and row 9 reads row 0.
      const BYTE *src = m_access->GetReadRow(h - 1 - row);
      if (!src) return 1;
      // A whole stored line is copied, so the caller's buffer must hold GetBPLine() bytes, which
      // can be more than the visible pixels need.
      memcpy(data, src, size_t(m_wa->GetBPLine()));
    } catch (const ZkWA2000::Except &) {
      return 1;
    }
    return 0;
  }
  int GetAlphaRow(int, int, int, void *) override { return 1; }
  int HasAlpha(int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }

 private:
  ZkWA2000::WA *m_wa;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> m_access;
};

// ---- PNG ------------------------------------------------------------------------------
void OnPNGError(png_structp png, png_const_charp text) {
  MessageBoxA(GetDesktopWindow(), text, "PNG Error", MB_OK);
  // libpng requires that an error handler does not return; this jumps back to the setjmp in
  // RunPng, which then returns 0.
  png_longjmp(png, 1);
}

void OnPNGWarning(png_structp, png_const_charp text) { MessageBoxA(GetDesktopWindow(), text, "PNG Warning", MB_OK); }

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  CFile *file = static_cast<CFile *>(png_get_io_ptr(png));
  // The failure is only noted inside the handler and raised after it: png_error leaves by longjmp,
  // which must not jump out of a catch block, and the CFile exception must not unwind through
  // libpng's C frames.
  bool failed = false;
  try {
    file->Write(data, UINT(length));
  } catch (CException *e) {
    e->Delete();
    failed = true;
  }
  if (failed) png_error(png, "Write error");
}

// An empty function is passed rather than null, because for null libpng falls back to its own
// flush, which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// Everything libpng needs, made before the jump point so that leaving by longjmp skips no
// destructor.
struct PngJob {
  CFile *file;
  ZkWA2000::WA *wa;
  // When null, RunPng writes a grey ramp as the palette.
  const PALETTEENTRY *palette;
  // A negative transIndex means no transparency. For 24-bit images any other value only switches
  // it on, and transColor gives the colour.
  int depth, interlace, transIndex;
  COLORREF transColor;
  CProgress *progress;
  // Borrowed, like rows: the owners are locals of WritePNGToFile and outlive the call of RunPng.
  ZkWA2000::ReadWA::Access *access;
  png_bytep *rows;
  png_structp png;
  png_infop info, endInfo;
  // Kept in the job, not in a local of RunPng, so that WritePNGToFile can still pair Begin with
  // End after a longjmp.
  bool begun;
};

// 1 when written; 0 after a libpng error (the box was shown).
int RunPng(PngJob *job) {
  // The first pass returns 0 and goes on; a later png_error comes back here with a nonzero value.
  // Keep objects with destructors out of this function, as the jump would skip them.
  if (setjmp(png_jmpbuf(job->png))) return 0;
  png_structp png = job->png;
  png_set_write_fn(png, job->file, PngWrite, PngFlush);
  if (job->progress) {
    job->progress->Begin();
    job->begun = true;
  }
  const int w = job->wa->GetW(), h = job->wa->GetH(), type = job->wa->GetType();
  // the file's bit depth follows the rows handed over: a work area of another depth than the
  // one asked would be read past its rows
  int bitDepth = 0, colorType = 0;
  // The asked depth is only checked against the allowed values. With depth 8 and a work area of
  // type 2 the file still gets 4 bits.
  const int depth = job->depth;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24) png_error(png, "Invalid image depth");
  switch (type) {
    case 1: bitDepth = 1, colorType = PNG_COLOR_TYPE_PALETTE; break;
    case 2: bitDepth = 4, colorType = PNG_COLOR_TYPE_PALETTE; break;
    case 4:
    case 8: bitDepth = 8, colorType = PNG_COLOR_TYPE_PALETTE; break;
    case 16: bitDepth = 8, colorType = PNG_COLOR_TYPE_RGB; break;
    default: png_error(png, "Invalid image type");
  }
  png_set_IHDR(png, job->info, png_uint_32(w), png_uint_32(h), bitDepth, colorType,
               job->interlace == 1 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    const int n = 1 << bitDepth;
    png_color plte[256];
    for (int i = 0; i < n; ++i) {
      if (job->palette)
        plte[i] = {job->palette[i].peRed, job->palette[i].peGreen, job->palette[i].peBlue};
      else
        plte[i] = {BYTE(i), BYTE(i), BYTE(i)};
    }
    png_set_PLTE(png, job->info, plte, n);
    // An index beyond the palette, such as 20 with 16 entries, writes no transparency and is not
    // an error.
    if (job->transIndex >= 0 && job->transIndex < n) {
      png_byte alpha[256];
      // Each palette entry starts opaque at 255, then the one transparent index is set to 0.
      memset(alpha, 255, sizeof alpha);
      alpha[job->transIndex] = 0;
      png_color_16 tv{};
      tv.index = png_byte(job->transIndex);
      png_set_tRNS(png, job->info, alpha, n, &tv);
    }
  } else if (job->transIndex >= 0) {
    // A COLORREF holds red in its lowest byte: 0x00112233 gives red 0x33, green 0x22 and blue
    // 0x11.
    const COLORREF c = job->transColor;
    png_color_16 tv{};
    tv.index = png_byte(job->transIndex & 0xFF);
    tv.red = png_uint_16(c & 0xFF);
    tv.green = png_uint_16((c >> 8) & 0xFF);
    tv.blue = png_uint_16((c >> 16) & 0xFF);
    tv.gray = png_uint_16(c & 0xFF);
    png_set_tRNS(png, job->info, nullptr, 0, &tv);
  }
  png_write_info(png, job->info);
  for (int i = 0; i < h; ++i) {
    // The pointers are collected for the top row first, and all must stay valid together until
    // png_write_image returns, since interlacing passes over the rows several times.
    job->rows[i] = const_cast<png_bytep>(job->access->GetReadRow(h - 1 - i));
    if (!job->rows[i]) png_error(png, "Image rows not available");
    if (job->progress) job->progress->Step(i, h);  // the file is written whole
  }
  // The work area stores blue first, while PNG wants red first.
  if (colorType == PNG_COLOR_TYPE_RGB) png_set_bgr(png);
  png_write_image(png, job->rows);
  png_write_end(png, job->endInfo);
  return 1;
}

}  // namespace

int WriteGIFFile(const char *path, ZkWA2000::WA *wa, const PALETTEENTRY *palette, int transIndex,
                 CProgress *progress) {
  if (!path || !wa) return 0;
  LvReplaceFile out;
  if (!out.Begin(path)) return 0;
  const HGIFWRITE h = initReadWrite();
  if (!h) return 0;
  int result = 0;
  {
    // The source must outlive endReadWrite, hence the block. A failed header skips the frame and
    // leaves result 0, yet the handle is still ended.
    WebWASource source(wa);
    if (WriteFileHeader(out.TempPath(), &source, 0, 2, palette, 0, h))
      result = WriteAnimGIFframe(out.TempPath(), &source, 1, 0, 0, 0, transIndex, 2, palette, progress, h);
    endReadWrite(h);  // the file is closed here
  }
  // Commit runs only after a nonzero frame result, and a failed Commit turns the answer into 0.
  return result && out.Commit() ? result : 0;
}

int WritePNGToFile(CFile *file, ZkWA2000::WA *wa, const PALETTEENTRY *palette, int depth, int interlace,
                   int transIndex, COLORREF transColor, CProgress *progress) {
  if (!file || !wa) return 0;
  std::vector<png_bytep> rows;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> access;
  try {
    rows.resize(size_t(wa->GetH()));
    access = wa->GetReadAccess();
  } catch (...) {
    return 0;
  }
  PngJob job{file, wa, palette, depth, interlace, transIndex, transColor, progress,
             const_cast<ZkWA2000::ReadWA::Access *>(access.get()), rows.data(), nullptr, nullptr, nullptr, false};
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPNGError, OnPNGWarning);
  if (job.png) {
    job.info = png_create_info_struct(job.png);
    job.endInfo = png_create_info_struct(job.png);
  }
  int result = 0;
  if (job.png && job.info && job.endInfo) {
    try {
      // A raster exception from GetReadRow leaves RunPng by unwinding, not by longjmp, so it is
      // caught here and the cleanup below still runs.
      result = RunPng(&job);
    } catch (const ZkWA2000::Except &) {
      result = 0;  // a row the raster library could not give
    }
  }
  // png_destroy_write_struct takes a single info struct, so the second one goes first, while png
  // still exists.
  if (job.endInfo) png_destroy_info_struct(job.png, &job.endInfo);
  png_destroy_write_struct(&job.png, &job.info);
  if (job.begun) job.progress->End();
  return result;
}

int WritePNGFile(const char *path, ZkWA2000::WA *wa, const PALETTEENTRY *palette, int depth, int interlace,
                 int transIndex, COLORREF transColor, CProgress *progress) {
  if (!path || !wa) return 0;
  LvReplaceFile out;
  if (!out.Begin(path)) return 0;
  CFile file;
  if (!file.Open(out.TempPath(), CFile::modeCreate | CFile::modeWrite)) return 0;
  int result = WritePNGToFile(&file, wa, palette, depth, interlace, transIndex, transColor, progress);
  try {
    // The file has to be closed before Commit, and a failing Close counts as a failed write.
    file.Close();
  } catch (CException *e) {
    e->Delete();
    result = 0;
  }
  return result && out.Commit() ? result : 0;
}

bool WebWriteWholeFile(const char *path, const void *data, size_t size) {
  if (!path) return false;
  LvReplaceFile out;
  if (!out.Begin(path)) return false;
  // through the system's file calls, so that a failure leaves the system's error
  HANDLE f = CreateFileA(out.TempPath(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < size;) {
    // WriteFile takes a 32-bit count, so large data goes in parts of at most 1 GiB: 2.5 GiB makes
    // three calls. A size of 0 makes none and commits an empty file.
    const DWORD part = DWORD(std::min<size_t>(size - done, 1u << 30));
    DWORD put = 0;
    ok = WriteFile(f, static_cast<const char *>(data) + done, part, &put, nullptr) && put == part;
    done += put;
  }
  // The error is read before CloseHandle can overwrite it; an error from closing is taken only if
  // the writing went well.
  DWORD err = ok ? 0 : GetLastError();
  if (!CloseHandle(f) && ok) ok = false, err = GetLastError();
  if (ok && out.Commit()) return true;
  out.Abort();
  // Abort may change the last error, so the saved one is put back. If only Commit failed, err is 0
  // and nothing is restored.
  if (err) SetLastError(err);
  return false;
}
