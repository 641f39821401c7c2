// Opening and saving a 4000 x 3000 colour TIFF (uncompressed) as the program does: the import
// library's reading into a new work area through CReadFileWA, and its writing of a work area
// through CWriteFileWA (the safe replace with its fsyncs included), against the same reading
// and writing with one block of plain memory, made once, as sink and source. The difference is
// the work area's own cost; a whole process (imgio_convert in scripts/bench-peers.sh) adds its
// start and the picture's fresh pages. Run by hand: bench_opensave (CPU time of this thread;
// the files are in TMPDIR, default /tmp).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imagesinks.h"

using ZkWA2000::WA;

namespace {

const int W = 4000, H = 3000;
const int kStride = W * 3;  // no padding at this width

std::string Folder();
// The folder and the two files the runs write, removed when the program ends.
void RemoveFolder() {
  for (const char *name : {"/in.tif", "/out.tif"}) unlink((Folder() + name).c_str());
  rmdir(Folder().c_str());
}

std::string Folder() {
  static std::string dir = [] {
    const char *t = getenv("TMPDIR");
    std::string d = std::string(t && *t ? t : "/tmp") + "/lvbench-opensave-XXXXXX";
    std::vector<char> buf(d.begin(), d.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) abort();
    return std::string(buf.data());
  }();
  static const bool removed = atexit(RemoveFolder) == 0;  // runs before dir is destroyed
  (void)removed;
  return dir;
}

// Writes the work area as an uncompressed TIFF; false on failure. The writer's option is set
// in the program folder's imgio.ini once, and only when it differs (each write of the settings
// file is a durable replace, which is no part of a save).
bool Save(CAbstractWriteWA *src, const std::string &path) {
  static const bool uncompressed = [] {
    const char section[] = "Lumivex TIFF Writer v3.00";
    char value[16];
    GetPrivateProfileStringA(section, "RCompression", "", value, sizeof value, "imgio.ini");
    return strcmp(value, "0") == 0 || WritePrivateProfileStringA(section, "RCompression", "0", "imgio.ini");
  }();
  if (!uncompressed) return false;
  std::vector<char> p(path.begin(), path.end());
  p.push_back(0);
  int fmt = IMEXP_FORMAT_TIFF;
  return ImExp_WriteFile(src, nullptr, p.data(), &fmt, nullptr, nullptr, 0) != 0;
}

bool Open(CAbstractReadWA *sink, const std::string &path) {
  std::vector<char> p(path.begin(), path.end());
  p.push_back(0);
  return ImExp_ReadFile(sink, nullptr, p.data(), 0xFFFF, nullptr, nullptr, 0) != 0;
}

WA *Picture() {
  static WA *wa = [] {
    WA *w = CreateWA(16, W, H, nullptr);
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = w->GetAccess();
    for (int y = 0; y < H; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < W; ++x) {
        row[x * 3] = BYTE(x * 255 / W ^ (y & 15));
        row[x * 3 + 1] = BYTE(y * 255 / H + (x & 7));
        row[x * 3 + 2] = BYTE((x + y) * 255 / (W + H));
      }
    }
    return w;
  }();
  return wa;
}

const std::string &InputFile() {
  static std::string path = [] {
    std::string p = Folder() + "/in.tif";
    CWriteFileWA src(Picture(), nullptr);
    if (!Save(&src, p)) abort();
    return p;
  }();
  return path;
}

// The picture in plain memory, rows bottom first as in a work area: whole large pages on a
// large-page boundary (as the work area's pages and imgio_convert's picture), made once and
// read into again, so that the plain runs cost the reading and writing alone.
struct Plain {
  static constexpr size_t kLarge = size_t(2) << 20;
  static constexpr size_t kBytes = (size_t(kStride) * H + kLarge - 1) / kLarge * kLarge;
  BYTE *rows = nullptr;
  Plain() {
    void *m = mmap(nullptr, kBytes + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) abort();
    rows = reinterpret_cast<BYTE *>((reinterpret_cast<uintptr_t>(m) + kLarge - 1) / kLarge * kLarge);
    madvise(rows, kBytes, MADV_HUGEPAGE);
  }
};

class PlainSink : public CAbstractReadWA {
 public:
  explicit PlainSink(Plain &p) : p_(p) {}
  int BeginRead(int) override { return 0; }
  int BeginImage(int, int) override { return 0; }
  int SetSize(int, int, int w, int h) override { return w == W && h == H ? 0 : 1; }
  int SetType(int, int, int type) override {
    return type == 16 ? 0 : 1;
  }
  int SetPalette(int, int, const PALETTEENTRY *, int) override { return 0; }
  int SetResolution(int, int, int, int) override { return 0; }
  int PutRow(int, int, int row, const void *data) override {
    memcpy(p_.rows + size_t(kStride) * size_t(row), data, kStride);
    return 0;
  }
  int PutAlphaRow(int, int, int, const void *) override { return 1; }
  int SetExtra(int, int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }

 private:
  Plain &p_;
};

class PlainSource : public CAbstractWriteWA {
 public:
  explicit PlainSource(const Plain &p) : p_(p) {}
  int GetImageCount(int *count) override {
    *count = 1;
    return 0;
  }
  int SelectImage(int, int *flag) override {
    *flag = 1;
    return 0;
  }
  int GetSize(int, int, int *w, int *h) override {
    *w = W;
    *h = H;
    return 0;
  }
  int GetType(int, int, int *type) override {
    *type = 16;
    return 0;
  }
  int GetPalette(int, int, PALETTEENTRY *) override { return 0; }
  int GetResolution(int, int, int *x, int *y) override {
    *x = *y = 300;
    return 0;
  }
  int GetRow(int, int, int row, void *data) override {
    memcpy(data, p_.rows + size_t(kStride) * size_t(row), kStride);
    return 0;
  }
  int GetAlphaRow(int, int, int, void *) override { return 1; }
  int HasAlpha(int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }

 private:
  const Plain &p_;
};

void BM_OpenWorkArea(benchmark::State &state) {
  const std::string &in = InputFile();
  for (auto _ : state) {
    CReadFileWA sink;
    if (!Open(&sink, in)) state.SkipWithError("open failed");
  }
}

void BM_OpenPlain(benchmark::State &state) {
  const std::string &in = InputFile();
  static Plain p;
  for (auto _ : state) {
    PlainSink sink(p);
    if (!Open(&sink, in)) state.SkipWithError("open failed");
  }
}

void BM_SaveWorkArea(benchmark::State &state) {
  const std::string out = Folder() + "/out.tif";
  for (auto _ : state) {
    CWriteFileWA src(Picture(), nullptr);
    if (!Save(&src, out)) state.SkipWithError("save failed");
  }
}

void BM_SavePlain(benchmark::State &state) {
  const std::string out = Folder() + "/out.tif";
  static Plain p;
  {
    PlainSink sink(p);
    if (!Open(&sink, InputFile())) abort();
  }
  for (auto _ : state) {
    PlainSource src(p);
    if (!Save(&src, out)) state.SkipWithError("save failed");
  }
}

}  // namespace

BENCHMARK(BM_OpenWorkArea)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWorkArea)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePlain)->Unit(benchmark::kMillisecond);
