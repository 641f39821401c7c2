// File export of the printed picture: BMP, TIFF (grey, bilevel or RGB), CMYK TIFF and EPS
// with four inks, at the printer's resolution; separations as one file an ink (BMP, TIFF).
// The writers are the library's own.
#include "printint.h"

#include <unistd.h>
#include <win/replacefile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pk {

namespace {

// Stores the low byte first, the order both BMP and little-endian TIFF use: 0x1234 becomes 34 12.
// The vector must already reach past at + 1, because nothing here grows it.
void Put16(std::vector<BYTE> &b, size_t at, unsigned v) {
  b[at] = BYTE(v);
  b[at + 1] = BYTE(v >> 8);
}
void Put32(std::vector<BYTE> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = BYTE(v >> (8 * i));
}

// One output file, made beside the file it replaces and put in its place only when whole
// (Close): a failure to create or write it raises the framework's file exception with the
// system's error, and leaves the file it was to replace as it was.
class OutFile {
 public:
  explicit OutFile(const CString &path) : path_(path) {
    if (!out_.Begin(path_)) Fail();
    h_ = ::CreateFileA(out_.TempPath(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A constructor that throws never runs its destructor, so Fail itself closes the handle and
    // aborts the replacement.
    if (h_ == INVALID_HANDLE_VALUE) Fail();
  }
  // Nothing is committed here: a file dropped without Close, for example when an exception unwinds
  // the export, does not take the place of the old one through this path.
  ~OutFile() { CloseHandleOnly(); }
  void Write(const void *data, size_t n) {
    DWORD put = 0;
    // A zero length is skipped without touching the file. A write that stores fewer bytes than
    // asked counts as a failure too; if the system gave no error code for it, the next line
    // reports a full disk.
    if (n && (!::WriteFile(h_, data, DWORD(n), &put, nullptr) || put != n)) {
      if (::GetLastError() == ERROR_SUCCESS) ::SetLastError(ERROR_DISK_FULL);
      Fail();
    }
  }
  void Write(const std::string &s) { Write(s.data(), s.size()); }
  // The handle has to be closed before Commit, and a failing close counts as a failed write. The
  // destructor then finds no handle left to close.
  void Close() {
    if (!CloseHandleOnly() || !out_.Commit()) Fail();
  }
  // a cancelled export: the file it was to replace stays as it was
  void Remove() {
    CloseHandleOnly();
    out_.Abort();
  }
  const CString &Path() const { return path_; }

 private:
  bool CloseHandleOnly() {
    // A second call finds the handle already invalid and reports success, so Close, Remove, Fail
    // and the destructor may follow one another in any order.
    if (h_ == INVALID_HANDLE_VALUE) return true;
    const BOOL ok = ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return ok != FALSE;
  }
  [[noreturn]] void Fail() {
    // The error code is read first, since closing the handle or aborting could overwrite it.
    const LONG err = LONG(::GetLastError());
    CloseHandleOnly();
    out_.Abort();
    CFileException::ThrowOsError(err, path_);
    throw;  // not reached: the framework throws
  }

  CString path_;
  LvReplaceFile out_;
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Packs count bytes into bits in place, the first to bit 7; the bits after the last are 0.
void PackBits1(BYTE *row, int count) {
  // Packing in place works because output byte i is written only after pixels 8i to 8i + 7 have
  // been read, and these never lie before byte i. With count 10 two bytes result; pixels 8 and 9
  // alone give 0xC0 in the second. Bytes from n on keep their old pixel values, so callers clear
  // them before writing.
  int n = (count + 7) / 8;
  for (int i = 0; i < n; i++) {
    BYTE v = 0;
    for (int b = 0; b < 8; b++) {
      int x = i * 8 + b;
      if (x < count && row[x]) v |= BYTE(0x80 >> b);
    }
    row[i] = v;
  }
}

// rowBytes must already include the padding to four bytes. The positive height stored below tells
// readers that the bottom row comes first. Pixel data starts after 54 header bytes and the colour
// table: at 62 for 1 bit, 1078 for 8 bits and 54 for 24 bits.
std::vector<BYTE> BmpHeader(int W, int H, int bits, int resX, int resY, int rowBytes) {
  int colors = bits == 1 ? 2 : bits == 8 ? 256 : 0;
  uint32_t table = uint32_t(colors) * 4;
  std::vector<BYTE> b(54 + table, 0);
  uint64_t size = 54 + uint64_t(table) + uint64_t(rowBytes) * uint64_t(H);
  b[0] = 'B';
  b[1] = 'M';
  // The format has only 32 bits for the length, so a larger sum is capped instead of wrapping
  // round.
  Put32(b, 2, uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu)));  // the file's real length
  Put32(b, 10, 54 + table);
  Put32(b, 14, 40);
  Put32(b, 18, uint32_t(W));
  Put32(b, 22, uint32_t(H));
  Put16(b, 26, 1);
  Put16(b, 28, unsigned(bits));
  Put32(b, 30, 0);
  Put32(b, 34, uint32_t(std::min<uint64_t>(uint64_t(rowBytes) * uint64_t(H), 0xFFFFFFFFu)));
  // BMP wants pixels per metre: 300 per inch gives 11811.02, cut to 11811.
  Put32(b, 38, uint32_t(int(resX * 39.37007874015748)));
  Put32(b, 42, uint32_t(int(resY * 39.37007874015748)));
  Put32(b, 46, uint32_t(colors));
  Put32(b, 50, uint32_t(colors));
  for (int i = 0; i < colors; i++) {
    // The table is a plain grey ramp, or black and white for 1 bit, so a sample of 0 shows as
    // black, as in the grey TIFF.
    BYTE v = bits == 1 ? BYTE(i ? 255 : 0) : BYTE(i);
    b[54 + size_t(i) * 4] = b[55 + size_t(i) * 4] = b[56 + size_t(i) * 4] = v;
  }
  return b;
}

// kind: 0 grey or bilevel, 1 RGB, 2 CMYK
std::vector<BYTE> TiffHeader(int W, int H, int bits, int kind, int resX, int resY, uint32_t stripBytes) {
  // The layout is fixed: 8 bytes of file header, the entry count at 8, 14 entries of 12 bytes from
  // 10 to 177, the null link to a next directory at 178, then the values too long for an entry,
  // and pixels from 230. Adding an entry moves everything after it, so the offsets written below
  // must change with it.
  std::vector<BYTE> b(230, 0);
  b[0] = b[1] = 'I';
  Put16(b, 2, 42);
  Put32(b, 4, 8);
  Put16(b, 8, 14);
  size_t at = 10;
  // Appends one directory entry and moves on. TIFF requires ascending tags, so the order of the
  // calls matters, and their number must stay the 14 written above.
  auto entry = [&](unsigned tag, unsigned type, uint32_t count, uint32_t value) {
    Put16(b, at, tag);
    Put16(b, at + 2, type);
    Put32(b, at + 4, count);
    if (type == 3 && count == 1) Put16(b, at + 8, value);
    else Put32(b, at + 8, value);
    at += 12;
  };
  int samples = kind == 0 ? 1 : kind == 1 ? 3 : 4;
  entry(254, 4, 1, 0);
  entry(256, 4, 1, uint32_t(W));
  entry(257, 4, 1, uint32_t(H));
  // One sample's depth fits inside the entry. Three or four shorts take 6 or 8 bytes, more than
  // the four available, so the entry points to the list at 202.
  entry(258, 3, uint32_t(samples), samples == 1 ? uint32_t(bits) : 202);
  entry(259, 3, 1, 1);
  // 1 means that zero is black, 2 is RGB and 5 is separated inks.
  entry(262, 3, 1, kind == 0 ? 1 : kind == 1 ? 2 : 5);
  entry(273, 4, 1, 230);
  entry(277, 3, 1, uint32_t(samples));
  // All rows form a single strip starting at 230, so the rows per strip equal the height and
  // stripBytes must cover the whole picture.
  entry(278, 4, 1, uint32_t(H));
  entry(279, 4, 1, stripBytes);
  entry(282, 5, 1, 214);
  entry(283, 5, 1, 222);
  // RGB states its interleaved samples, the other kinds their inch unit. Whichever tag is left out
  // has that same value as its TIFF default, and the entry count stays 14 either way.
  if (kind == 1) entry(284, 3, 1, 1);
  else entry(296, 3, 1, 2);
  entry(305, 2, 20, 182);
  Put32(b, 178, 0);
  std::memcpy(&b[182], "Zelko Software Ltd", 18);
  for (int i = 0; i < 4; i++) Put16(b, 202 + size_t(i) * 2, 8);
  Put32(b, 210, stripBytes);
  Put32(b, 214, uint32_t(resX));
  Put32(b, 218, 1);
  Put32(b, 222, uint32_t(resY));
  Put32(b, 226, 1);
  return b;
}

// W and H are points here, while B is the byte length of one ink's row. Each of the four strings
// holds one such row, and the closing scale stretches the unit square, on which the image is
// drawn, to the full size.
std::string EpsHeader(int W, int H, int B) {
  char buf[256];
  std::string s = "%!PS-Adobe-3.0 EPSF-3.0\r\n";
  std::snprintf(buf, sizeof buf, "%%%%BoundingBox: %d %d %d %d\r\n", 0, 0, W, H);
  s += buf;
  s += "%%Extensions: CMYK\r\n%%Creator: Zelko Software Ltd\r\n%%EndComments\r\n%%EndProlog\r\n";
  for (const char *n : {"cstr", "mstr", "ystr", "kstr"}) {
    std::snprintf(buf, sizeof buf, "/%s %d string def\r\n", n, B);
    s += buf;
  }
  std::snprintf(buf, sizeof buf, "%d %d scale\r\n", W, H);
  s += buf;
  return s;
}

// W and H are pixels here, unlike in EpsHeader. The matrix maps the top of the unit square to row
// 0, so rows must arrive top first. "true 4" asks for a separate data source for each of four
// inks, which is why the data holds a cyan, magenta, yellow and black row for every picture line.
void EpsImagePart(std::string &s, int W, int H, int bits) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%d %d %d\r\n", W, H, bits);
  s += buf;
  std::snprintf(buf, sizeof buf, "[%d %d %d -%d %d %d]\r\n", W, 0, 0, H, 0, H);
  s += buf;
  for (const char *n : {"cstr", "mstr", "ystr", "kstr"}) {
    std::snprintf(buf, sizeof buf, "{currentfile %s readhexstring pop}\r\n", n);
    s += buf;
  }
  s += "true 4\r\ncolorimage\r\n";
}

void EpsHexRow(std::string &out, const BYTE *data, int B) {
  static const char hex[] = "0123456789ABCDEF";
  for (int i = 0; i < B; i++) {
    out += hex[data[i] >> 4];
    out += hex[data[i] & 15];
    // Lines break after 32 bytes, or 64 digits. The check after the loop ends a shorter last line
    // without adding an empty one when B is a multiple of 32.
    if ((i + 1) % 32 == 0) out += "\r\n";
  }
  if (B % 32 != 0) out += "\r\n";
}

}  // namespace

// The picture's size in points for the EPS: pixels x 72 / resolution.
static int ToPoints(int pixels, int dpi) { return dpi > 0 ? int(int64_t(pixels) * 72 / dpi) : pixels; }

// The ink letter goes before the extension: "a/b.tif" with C gives "a/bC.tif". A dot in a folder
// name does not count, so "a.b/c" becomes "a.b/cC".
static CString InkPath(const CString &path, char ink) {
  std::string p = (LPCSTR)path;
  size_t slash = p.find_last_of("/\\");
  size_t dot = p.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = p.size();
  return CString(p.substr(0, dot) + ink + p.substr(dot));
}

void PrintEngine::ExportPicture() {
  ReadPrinterMetrics();
  PrintSettings &s = *settings;
  RECT plane{0, 0, s.pictureWidth, s.pictureHeight};
  if (printableWHm <= 0 || printableHHm <= 0) {
    // the file's resolution comes from the printer
    ReportPrinterFailure("No printers are installed.");
    return;
  }
  POINT size = HimetricToDevice(s.pictureWidth, s.pictureHeight);
  int W = size.x, H = size.y;
  if (W <= 0 || H <= 0) return;
  RECT src{0, 0, job->Width(), job->Height()};
  bool grey = s.printMode != 0;
  bool raster = grey && s.rasterKind != 0;
  // Colour always takes 24 bits; a raster matters only in grey, where it reduces the output to 1
  // bit.
  int bits = !grey ? 24 : raster ? 1 : 8;
  OpenSeparationResources(plane);
  OutFile file(s.outputPath);
  bool bmp = s.outputTarget == 1;
  if (bmp) {
    // BMP rows end on a four-byte boundary: 10 pixels of 24 bits fill 30 bytes and take 32.
    s.rowBytes = ((bits * W + 31) / 32) * 4;
    std::vector<BYTE> h = BmpHeader(W, H, bits, s.resolutionX, s.resolutionY, s.rowBytes);
    file.Write(h.data(), h.size());
  } else {
    // TIFF rows end on a whole byte only, so 10 bilevel pixels take 2 bytes. TIFF also stores red
    // first, where BMP stores blue first, hence the swap for colour.
    s.rowBytes = int((int64_t(bits) * W + 7) / 8);
    s.topDown = 1;
    if (!grey) s.swapRedBlue = 1;
    // The depth passed is per sample, so colour gives 8 here and not 24.
    std::vector<BYTE> h = TiffHeader(W, H, grey ? bits : 8, grey ? 0 : 1, s.resolutionX, s.resolutionY,
                                     uint32_t(int64_t(s.rowBytes) * H));
    file.Write(h.data(), h.size());
  }
  JobProgress progress(s.outputPath);
  progress.Begin();
  // The output row must hold the padded length as well as the pixels, because each write takes
  // rowBytes from it.
  std::vector<BYTE> row(size_t(W) * 3 + 16), plane8(size_t(W) + 16), out(size_t(std::max(W * 3, s.rowBytes)) + 16);
  bool stopped = false;
  for (int y = 0; y < H; y++) {
    if (!progress.Step(y, H)) {
      stopped = true;
      break;
    }
    ResampleRow(y, W, H, src, row.data());
    std::fill(out.begin(), out.end(), 0);
    if (!grey) {
      FinishColorRow(row.data(), W);
      std::memcpy(out.data(), row.data(), size_t(W) * 3);
    } else {
      // Plane 4 is the grey one; the separations use 0 to 3 for the inks.
      SeparateRow(row.data(), plane8.data(), W, 4);
      CorrectRow(plane8.data(), W, 4);
      HalftoneRow(plane8.data(), out.data(), W, 4);
      // Until here each pixel has a byte of its own, even for a raster. Packing 10 pixels leaves
      // old values from byte 2 on, and a BMP row of 4 bytes would write two of them, so the rest
      // is cleared next.
      if (raster) PackBits1(out.data(), W);
      // the bytes after the last pixel stay 0
      std::fill(out.begin() + (raster ? (W + 7) / 8 : W), out.end(), 0);
    }
    file.Write(out.data(), size_t(s.rowBytes));
  }
  progress.End();
  CloseSeparationResources();
  if (stopped) file.Remove();  // a cancelled export leaves no partial file
  else file.Close();
}

void PrintEngine::ExportSeparations() {
  ReadPrinterMetrics();
  PrintSettings &s = *settings;
  RECT plane{0, 0, s.pictureWidth, s.pictureHeight};
  if (printableWHm <= 0 || printableHHm <= 0) {
    // the file's resolution comes from the printer
    ReportPrinterFailure("No printers are installed.");
    return;
  }
  POINT size = HimetricToDevice(s.pictureWidth, s.pictureHeight);
  int W = size.x, H = size.y;
  if (W <= 0 || H <= 0) return;
  RECT src{0, 0, job->Width(), job->Height()};
  bool raster = s.rasterKind != 0;
  int bits = raster ? 1 : 8;
  int target = s.outputTarget;
  // A bilevel EPS row is widened to whole bytes: 10 pixels become 16.
  int epsW = target == 4 && raster ? (W + 7) / 8 * 8 : W;
  OpenSeparationResources(plane);
  std::vector<std::unique_ptr<OutFile>> files;
  if (target == 1 || target == 2) {
    // The order of these letters must match ink numbers 0 to 3, by which the row loop picks its
    // file.
    for (char ink : {'C', 'M', 'Y', 'K'}) files.push_back(std::make_unique<OutFile>(InkPath(s.outputPath, ink)));
  } else {
    files.push_back(std::make_unique<OutFile>(s.outputPath));
  }
  s.topDown = target != 1;
  if (target == 1) {
    s.rowBytes = ((bits * W + 31) / 32) * 4;
    std::vector<BYTE> h = BmpHeader(W, H, bits, s.resolutionX, s.resolutionY, s.rowBytes);
    for (auto &f : files) f->Write(h.data(), h.size());
  } else if (target == 2) {
    s.rowBytes = int((int64_t(bits) * W + 7) / 8);
    std::vector<BYTE> h = TiffHeader(W, H, bits, 0, s.resolutionX, s.resolutionY, uint32_t(int64_t(s.rowBytes) * H));
    for (auto &f : files) f->Write(h.data(), h.size());
  } else if (target == 3) {
    // Four bytes a pixel, one for each ink, with or without a raster.
    s.rowBytes = W * 4;
    std::vector<BYTE> h = TiffHeader(W, H, 8, 2, s.resolutionX, s.resolutionY, uint32_t(int64_t(4) * W * H));
    files[0]->Write(h.data(), h.size());
  } else {
    s.epsRowBytes = raster ? epsW / 8 : W;
    // the size on paper in points, from the printer's resolution
    int ptW = ToPoints(epsW, s.resolutionX), ptH = ToPoints(H, s.resolutionY);
    // The header takes points and the image part pixels. At 300 per inch, 2480 pixels make 595
    // points. The widened epsW is used for both, so the added pixels do not squeeze the picture.
    std::string h = EpsHeader(ptW, ptH, s.epsRowBytes);
    EpsImagePart(h, epsW, H, bits);
    files[0]->Write(h);
  }
  JobProgress progress(files[0]->Path());
  progress.Begin();
  // One size serves every target: four inks a pixel for the CMYK TIFF, the padded BMP row, and the
  // widened EPS row, which PackBits1 reads in full.
  size_t rowSize = size_t(std::max({W * 4, s.rowBytes, epsW})) + 16;
  std::vector<BYTE> row(size_t(W) * 3 + 16), plane8(rowSize), ink[4];
  for (auto &v : ink) v.assign(rowSize, 0);
  std::vector<BYTE> out(rowSize);
  std::string hex;
  bool stopped = false;
  for (int y = 0; y < H; y++) {
    if (!progress.Step(y, H)) {
      stopped = true;
      break;
    }
    // The picture is sampled once a row, and all four inks are separated from that same row.
    ResampleRow(y, W, H, src, row.data());
    for (int c = 0; c < 4; c++) {
      std::fill(plane8.begin(), plane8.end(), 0);
      SeparateRow(row.data(), plane8.data(), W, c);
      CorrectRow(plane8.data(), W, c);
      std::fill(ink[c].begin(), ink[c].end(), 0);
      HalftoneRow(plane8.data(), ink[c].data(), W, c);
    }
    if (target == 3) {
      // ink amounts: full ink 255
      for (int x = 0; x < W; x++)
        for (int c = 0; c < 4; c++) out[size_t(x) * 4 + size_t(c)] = BYTE(255 - ink[c][size_t(x)]);
      files[0]->Write(out.data(), size_t(W) * 4);
    } else if (target == 4) {
      // The four hex rows are gathered in the order in which the image operator asks for them.
      hex.clear();
      for (int c = 0; c < 4; c++) {
        // EPS samples are ink amounts; pixels added to round the width up carry no ink
        std::fill(out.begin(), out.end(), 0);
        for (int x = 0; x < W; x++) out[size_t(x)] = BYTE(255 - ink[c][size_t(x)]);
        if (raster) PackBits1(out.data(), epsW);
        EpsHexRow(hex, out.data(), s.epsRowBytes);
      }
      files[0]->Write(hex);
    } else {
      for (int c = 0; c < 4; c++) {
        // These files keep the samples uninverted: 0 is full ink and shows black, 255 is bare
        // paper and shows white.
        if (raster) PackBits1(ink[c].data(), W);
        std::fill(ink[c].begin() + (raster ? (W + 7) / 8 : W), ink[c].end(), 0);
        files[size_t(c)]->Write(ink[c].data(), size_t(s.rowBytes));
      }
    }
  }
  progress.End();
  CloseSeparationResources();
  if (stopped) {
    for (auto &f : files) f->Remove();
    return;
  }
  // The trailer follows the last image row, so a cancelled export never gets this far. No file is
  // put in place before the rows of all of them are written.
  if (target == 4) files[0]->Write(std::string("showpage\r\n%%EOF\r\n"));
  for (auto &f : files) f->Close();
}

}  // namespace pk
