// imgio_convert: reads an image file through imgio and writes it again through imgio, as
// the program opens and saves a file. Built with the benchmarks; scripts/bench-peers.sh
// times it as a whole process against other programs doing the same conversion.
//
//   imgio_convert [options] INPUT OUTPUT
//     -c none|packbits|lzw   TIFF compression (default none)
//     -r RATIO               JPEG 2000: lossy coding to RATIO:1 (default lossless)
//     -q QUALITY             JPEG quality 1..100 (default 90)
//     -rle                   TGA run-length coding (default none)
//
// The output format follows OUTPUT's extension. The converters take their options from
// imgio.ini in the program folder: the driver sets the keys it needs for the run and
// leaves them so (the folder is the benchmark build's own).
#include <imgio.h>
#include <strings.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Storage of a picture: whole large pages from the system, on a large-page boundary, as the
// program's work areas take theirs (a picture of tens of megabytes in small pages costs
// thousands of page faults, and a mapping that is not aligned to large pages has small pages
// at both ends: up to 2 x 511 faults more); a picture smaller than a large page takes small
// pages. All are made present in one call where the system can.
constexpr size_t kLargePage = size_t(2) << 20;

struct Unmap {
  size_t size;
  void operator()(BYTE *p) const { munmap(p, size); }
};
using Block = std::unique_ptr<BYTE, Unmap>;

Block NewBlock(size_t size) {
  const bool large = size >= kLargePage;
  const size_t bytes = large ? (size + kLargePage - 1) / kLargePage * kLargePage : size;
  const size_t spare = large ? kLargePage : 0;
  // a large picture is mapped with one large page to spare, then cut to a large-page boundary
  void *m = mmap(nullptr, bytes + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return Block(nullptr, Unmap{0});
  BYTE *p = static_cast<BYTE *>(m);
  if (large) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(m);
    const uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned > start) munmap(m, aligned - start);
    munmap(reinterpret_cast<void *>(aligned + bytes), start + kLargePage - aligned);
    p = reinterpret_cast<BYTE *>(aligned);
    madvise(p, bytes, MADV_HUGEPAGE);
  }
#ifdef MADV_POPULATE_WRITE
  madvise(p, size, MADV_POPULATE_WRITE);  // all pages in one call rather than a fault each
#endif
  return Block(p, Unmap{bytes});
}

// The picture in memory, as the program's work area holds it.
struct Picture {
  int w = 0, h = 0, type = 0, dpiX = 0, dpiY = 0;
  PALETTEENTRY palette[256] = {};
  size_t stride = 0, alphaStride = 0;
  Block rows{nullptr, Unmap{0}}, alpha{nullptr, Unmap{0}};
};

int BitsOf(int type) {
  switch (type) {
    case 1: return 1;
    case 2: return 4;
    case 4: case 8: return 8;
    case 16: return 24;
    case 32: return 16;
    case 64: return 48;
  }
  return 0;
}

class Sink : public CAbstractReadWA {
 public:
  explicit Sink(Picture &p) : p_(p) {}
  int BeginRead(int) override { return 0; }
  int BeginImage(int, int) override { return 0; }
  int SetSize(int, int, int w, int h) override {
    if (w <= 0 || h <= 0) return 1;
    p_.w = w;
    p_.h = h;
    return 0;
  }
  int SetType(int, int, int type) override {
    if (!BitsOf(type)) return 1;
    p_.type = type;
    p_.stride = size_t((int64_t(p_.w) * BitsOf(type) + 31) / 32 * 4);
    p_.alphaStride = size_t(p_.w) * ((type == 32 || type == 64) ? 2 : 1);
    p_.rows = NewBlock(p_.stride * size_t(p_.h));
    return p_.rows ? 0 : 1;
  }
  int SetPalette(int, int, const PALETTEENTRY *e, int count) override {
    memcpy(p_.palette, e, sizeof(PALETTEENTRY) * size_t(std::min(count, 256)));
    return 0;
  }
  int SetResolution(int, int, int x, int y) override {
    p_.dpiX = x;
    p_.dpiY = y;
    return 0;
  }
  int PutRow(int, int, int row, const void *data) override {
    if (row < 0 || row >= p_.h) return 1;
    memcpy(p_.rows.get() + p_.stride * size_t(row), data, p_.stride);
    return 0;
  }
  int PutAlphaRow(int, int, int row, const void *data) override {
    if (row < 0 || row >= p_.h) return 1;
    if (!p_.alpha) p_.alpha = NewBlock(p_.alphaStride * size_t(p_.h));
    if (!p_.alpha) return 1;
    memcpy(p_.alpha.get() + p_.alphaStride * size_t(row), data, p_.alphaStride);
    return 0;
  }
  int SetExtra(int, int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }

 private:
  Picture &p_;
};

class Source : public CAbstractWriteWA {
 public:
  explicit Source(const Picture &p) : p_(p) {}
  int GetImageCount(int *count) override {
    *count = 1;
    return 0;
  }
  int SelectImage(int, int *flag) override {
    *flag = 1;
    return 0;
  }
  int GetSize(int, int, int *w, int *h) override {
    *w = p_.w;
    *h = p_.h;
    return 0;
  }
  int GetType(int, int, int *type) override {
    *type = p_.type;
    return 0;
  }
  int GetPalette(int, int, PALETTEENTRY *e) override {
    memcpy(e, p_.palette, sizeof(PALETTEENTRY) << BitsOf(p_.type));
    return 0;
  }
  int GetResolution(int, int, int *x, int *y) override {
    if (x) *x = p_.dpiX;
    if (y) *y = p_.dpiY;
    return 0;
  }
  int GetRow(int, int, int row, void *data) override {
    if (row < 0 || row >= p_.h) return 1;
    memcpy(data, p_.rows.get() + p_.stride * size_t(row), p_.stride);
    return 0;
  }
  int GetAlphaRow(int, int, int row, void *data) override {
    if (!p_.alpha || row < 0 || row >= p_.h) return 1;
    memcpy(data, p_.alpha.get() + p_.alphaStride * size_t(row), p_.alphaStride);
    return 0;
  }
  int HasAlpha(int, int) override { return p_.alpha ? 1 : 0; }
  int EndImage(int, int, int, int, int) override { return 0; }

 private:
  const Picture &p_;
};

const char kIni[] = "imgio.ini";

// Sets one settings key for the run. A key that already holds the value is not written:
// the settings file is written (and made durable) only when a run changes an option, so a
// series of runs with the same options times the conversions alone.
void SetKey(const char *section, const char *key, const std::string &value) {
  char buf[256];
  const char sentinel[] = "\001absent\001";
  GetPrivateProfileStringA(section, key, sentinel, buf, sizeof buf, kIni);
  if (strcmp(buf, sentinel) != 0 && value == buf) return;
  WritePrivateProfileStringA(section, key, value.c_str(), kIni);
}

int FormatOf(const char *path) {
  const char *dot = strrchr(path, '.');
  if (!dot) return 0;
  struct {
    const char *ext;
    int format;
  } const table[] = {{".tif", IMEXP_FORMAT_TIFF}, {".tiff", IMEXP_FORMAT_TIFF}, {".jp2", IMEXP_FORMAT_JP2},
                     {".j2k", IMEXP_FORMAT_JPC},  {".j2c", IMEXP_FORMAT_JPC},   {".jpc", IMEXP_FORMAT_JPC},
                     {".bmp", IMEXP_FORMAT_BMP},  {".tga", IMEXP_FORMAT_TGA},   {".png", IMEXP_FORMAT_PNG},
                     {".jpg", IMEXP_FORMAT_JPEG}, {".jpeg", IMEXP_FORMAT_JPEG}, {".gif", IMEXP_FORMAT_GIF}};
  for (const auto &t : table)
    if (strcasecmp(dot, t.ext) == 0) return t.format;
  return 0;
}

int Usage() {
  fprintf(stderr,
          "usage: imgio_convert [-c none|packbits|lzw] [-r RATIO] [-q QUALITY] [-rle] INPUT OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  const char *compression = "none";
  double ratio = 0;
  int quality = 90;
  bool rle = false;
  std::vector<const char *> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-c" && i + 1 < argc) compression = argv[++i];
    else if (a == "-r" && i + 1 < argc) ratio = atof(argv[++i]);
    else if (a == "-q" && i + 1 < argc) quality = atoi(argv[++i]);
    else if (a == "-rle") rle = true;
    else if (!a.empty() && a[0] == '-') return Usage();
    else files.push_back(argv[i]);
  }
  if (files.size() != 2 || quality < 1 || quality > 100 || ratio < 0) return Usage();
  int tiffComp;
  if (strcmp(compression, "none") == 0) tiffComp = 0;
  else if (strcmp(compression, "packbits") == 0) tiffComp = 3;
  else if (strcmp(compression, "lzw") == 0) tiffComp = 4;
  else return Usage();
  const int format = FormatOf(files[1]);
  if (!format) {
    fprintf(stderr, "imgio_convert: no writer for %s\n", files[1]);
    return 2;
  }

  // only the options of the output format
  const char tiff[] = "Lumivex TIFF Writer v3.00", j2k[] = "JPEG 2000 Compressor";
  if (format == IMEXP_FORMAT_TIFF) {
    SetKey(tiff, "RCompression", std::to_string(tiffComp));
    SetKey(tiff, "GCompression", std::to_string(tiffComp));
  } else if (format == IMEXP_FORMAT_TGA) {
    SetKey("TrueVision tgacodec", "Compression", rle ? "1" : "0");
  } else if (format == IMEXP_FORMAT_JPEG) {
    SetKey("JPEG", "Quality", std::to_string(quality));
  } else if (format == IMEXP_FORMAT_JP2 || format == IMEXP_FORMAT_JPC) {
    SetKey(j2k, "IsLossless", ratio > 0 ? "0" : "1");
    SetKey(j2k, "IsInteger", "0");
    SetKey(j2k, "IsRate", "1");
    if (ratio > 0) {
      char text[32];
      snprintf(text, sizeof text, "%f", 1.0 / ratio);
      SetKey(j2k, "Rate", text);
    }
  }

  int rc = 0;
  Picture img;
  Sink sink(img);
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%s", files[0]);
  if (!ImExp_ReadFile(&sink, nullptr, path, 0xFFFF, nullptr, nullptr, 0)) {
    fprintf(stderr, "imgio_convert: cannot read %s\n", files[0]);
    rc = 1;
  } else {
    Source source(img);
    snprintf(path, sizeof path, "%s", files[1]);
    int fmt = format;
    if (!ImExp_WriteFile(&source, nullptr, path, &fmt, nullptr, nullptr, 0)) {
      fprintf(stderr, "imgio_convert: cannot write %s\n", files[1]);
      rc = 1;
    }
  }
  return rc;
}
