// Throughput of the row converters, the rectangle copy, row access through access objects
// and the swap path, each beside memcpy or a plain buffer walk of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pagestore.h"
#include "rastercore.h"

using namespace ZkWA2000;

namespace {

constexpr int kW = 4000, kH = 3000;

// Rows are padded to whole 32-bit words, as in a DIB: 33 pixels at 1 bit give 64 / 32 = 2 words, 8
// bytes; 4000 pixels at 24 bits give 12000 bytes.
int Stride(int bpp, int width) { return (width * bpp + 31) / 32 * 4; }

// The bytes depend on the index alone, so runs of the same build convert and copy identical data.
std::vector<BYTE> Image(std::size_t bytes) {
  std::vector<BYTE> v(bytes);
  for (std::size_t i = 0; i < bytes; ++i) v[i] = static_cast<BYTE>(i * 2654435761u >> 13);
  return v;
}

// The table is static so that the pointer outlives the call. Components wrap at 256: entry 100 is
// (100, 300 - 256 = 44, 700 - 512 = 188).
const PALETTEENTRY *Palette() {
  static PALETTEENTRY pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{BYTE(i), BYTE(i * 3), BYTE(i * 7), 0};
  return pal;
}

// memcpy of a 4000 x 3000 image of the given depth, row by row.
void BM_Memcpy(benchmark::State &state) {
  int bpp = static_cast<int>(state.range(0));
  int stride = Stride(bpp, kW);
  std::vector<BYTE> src = Image(std::size_t(stride) * kH), dst(src.size());
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) std::memcpy(dst.data() + std::size_t(y) * stride, src.data() + std::size_t(y) * stride, stride);
    // Makes the result count as used; otherwise the compiler could drop copies that nothing reads.
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(stride) * kH);
}
// These are the source depths of the converters below, so each converter has a memcpy run over the
// same number of bytes.
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Arg(24)->Arg(48)->Unit(benchmark::kMillisecond);

using Plain = void (*)(const BYTE *, int, int, BYTE *);
using Paletted = void (*)(const BYTE *, int, int, BYTE *, const PALETTEENTRY *);

// A converter over every row of a 4000 x 3000 image; bytes are the source bytes.
template <class F>
void RunConverter(benchmark::State &state, int bpp, int outBytes, F convert) {
  int stride = Stride(bpp, kW);
  // The output is a single row that the next row overwrites, so the source walks through the whole
  // image while the destination stays one small buffer.
  std::vector<BYTE> src = Image(std::size_t(stride) * kH), out(std::size_t(kW) * outBytes);
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) convert(src.data() + std::size_t(y) * stride, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  // At 1 bit per pixel this counts 500 * 3000 = 1.5 MB an iteration, although a converter to RGB
  // writes 36 MB. Compare rates with the memcpy run of the same depth, not between depths.
  state.SetBytesProcessed(state.iterations() * std::int64_t(stride) * kH);
}

void Conv(benchmark::State &state, Plain f, int bpp, int outBytes) {
  RunConverter(state, bpp, outBytes, [f](const BYTE *s, BYTE *o) { f(s, 0, kW, o); });
}

void ConvPal(benchmark::State &state, Paletted f, int bpp, int outBytes) {
  RunConverter(state, bpp, outBytes, [f](const BYTE *s, BYTE *o) { f(s, 0, kW, o, Palette()); });
}

// The last two arguments are source bits and output bytes per pixel. They must match the
// converter, which checks nothing: too small a value makes the source rows or the output row
// shorter than the 4000 pixels it handles.
BENCHMARK_CAPTURE(Conv, 1_To_8, WA_Conv_1_To_8, 1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Conv, 4_To_8, WA_Conv_4_To_8, 4, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Conv, 1_To_Gray, WA_Conv_1_To_Gray, 1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvPal, 4_To_Gray, WA_Conv_4_To_Gray, 4, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvPal, 8_To_Gray, WA_Conv_8_To_Gray, 8, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Conv, RGB_To_Gray, WA_Conv_RGB_To_Gray, 24, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Conv, 16Gray_To_Gray, WA_Conv_16Gray_To_Gray, 16, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Conv, 48RGB_To_Gray, WA_Conv_48RGB_To_Gray, 48, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Conv, 1_To_RGB, WA_Conv_1_To_RGB, 1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvPal, 4_To_RGB, WA_Conv_4_To_RGB, 4, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvPal, 8_To_RGB, WA_Conv_8_To_RGB, 8, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Conv, Gray_To_RGB, WA_Conv_Gray_To_RGB, 8, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Conv, 16Gray_To_RGB, WA_Conv_16Gray_To_RGB, 16, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Conv, 48RGB_To_RGB, WA_Conv_48RGB_To_RGB, 48, 3)->Unit(benchmark::kMillisecond);

// Gives a work area known contents before timing starts. A row pointer is used up before the next
// row is requested, because moving to another strip may invalidate it.
void Fill(WA &wa) {
  Ptr<ReadWA::Access> access = wa.GetAccess();
  for (int y = 0; y < wa.GetH(); ++y) std::memset(access->GetWriteRow(y), y & 0xFF, wa.GetBPLine());
}

// The rectangle copy of a whole 24-bit 4000 x 3000 work area into another.
void BM_Copy(benchmark::State &state) {
  // The argument is a pixel-type code, not a depth: 1 is 1 bit, 8 is 8-bit grey, 16 is 24-bit
  // colour and 64 is 48-bit colour.
  int type = static_cast<int>(state.range(0));
  // Both areas share one type, since Copy returns 0 for differing types. The addRef reference is
  // given back by the Release calls at the end.
  WA *src = new WA(type, kW, kH, nullptr, true), *dst = new WA(type, kW, kH, nullptr, true);
  Fill(*src);
  Fill(*dst);
  for (auto _ : state) ReadWriteWA::Copy(dst, POINT{0, 0}, src, POINT{0, 0}, kW, kH, 12);
  state.SetBytesProcessed(state.iterations() * std::int64_t(src->GetBPLine()) * kH);
  src->Release();
  dst->Release();
}
BENCHMARK(BM_Copy)->Arg(1)->Arg(8)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// The same copy inside one work area, moved by one row and one pixel (rows through a buffer).
void BM_CopyOverlapping(benchmark::State &state) {
  WA *wa = new WA(16, kW, kH, nullptr, true);
  Fill(*wa);
  // The size is one less each way so that the shifted rectangle still fits: 1 + 3999 = 4000
  // columns and 1 + 2999 = 3000 rows.
  for (auto _ : state) ReadWriteWA::Copy(wa, POINT{1, 1}, wa, POINT{0, 0}, kW - 1, kH - 1, 12);
  state.SetBytesProcessed(state.iterations() * std::int64_t(wa->GetBPLine()) * (kH - 1));
  wa->Release();
}
BENCHMARK(BM_CopyOverlapping)->Unit(benchmark::kMillisecond);

// ---- sequential rows of a 24-bit 8000 x 6000 image ---------------------------------------

constexpr int kBigW = 8000, kBigH = 6000;

// Folds a row together by xor so that its bytes are really read. memcpy allows any alignment. A
// tail under 8 bytes is skipped; a 24000-byte row has none.
inline std::uint64_t Sum(const BYTE *row, int bytes) {
  std::uint64_t s = 0;
  for (int i = 0; i + 8 <= bytes; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, row + i, 8);
    s ^= v;
  }
  return s;
}

void BM_RowsRead_PlainBuffer(benchmark::State &state) {
  int stride = Stride(24, kBigW);
  std::vector<BYTE> buf = Image(std::size_t(stride) * kBigH);
  for (auto _ : state) {
    std::uint64_t s = 0;
    for (int y = 0; y < kBigH; ++y) s += Sum(buf.data() + std::size_t(y) * stride, stride);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(stride) * kBigH);
}
BENCHMARK(BM_RowsRead_PlainBuffer)->Unit(benchmark::kMillisecond);

void BM_RowsRead_Access(benchmark::State &state) {
  WA *wa = new WA(16, kBigW, kBigH, nullptr, true);
  Fill(*wa);
  int stride = wa->GetBPLine();
  for (auto _ : state) {
    // Taken inside the loop, so obtaining and releasing the access object is part of the measured
    // time.
    CPtr<ReadWA::Access> access = wa->GetReadAccess();
    std::uint64_t s = 0;
    for (int y = 0; y < kBigH; ++y) s += Sum(access->GetReadRow(y), stride);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(stride) * kBigH);
  wa->Release();
}
BENCHMARK(BM_RowsRead_Access)->Unit(benchmark::kMillisecond);

void BM_RowsWrite_PlainBuffer(benchmark::State &state) {
  int stride = Stride(24, kBigW);
  std::vector<BYTE> buf(std::size_t(stride) * kBigH);
  int round = 0;
  for (auto _ : state) {
    ++round;
    // Adding the round changes the value between iterations: row 5 gets 6 in the first and 7 in
    // the second. The access version below writes the same pattern.
    for (int y = 0; y < kBigH; ++y) std::memset(buf.data() + std::size_t(y) * stride, (y + round) & 0xFF, stride);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(stride) * kBigH);
}
BENCHMARK(BM_RowsWrite_PlainBuffer)->Unit(benchmark::kMillisecond);

void BM_RowsWrite_Access(benchmark::State &state) {
  WA *wa = new WA(16, kBigW, kBigH, nullptr, true);
  Fill(*wa);
  int stride = wa->GetBPLine();
  int round = 0;
  for (auto _ : state) {
    ++round;
    Ptr<ReadWA::Access> access = wa->GetAccess();
    for (int y = 0; y < kBigH; ++y) std::memset(access->GetWriteRow(y), (y + round) & 0xFF, stride);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(stride) * kBigH);
  wa->Release();
}
BENCHMARK(BM_RowsWrite_Access)->Unit(benchmark::kMillisecond);

// ---- swapping -----------------------------------------------------------------------------

long PeakResidentKB() {
  // VmHWM is the peak resident size in kB. stol skips the blanks after the 6-character label and
  // stops at the unit; without such a line the result is -1.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// On Linux, writing 5 to clear_refs lowers the recorded peak to the current resident size. The
// stream's destructor flushes and closes the file, so the reset has been attempted by the time
// this returns.
void ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

long ResidentKB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A 24-bit 4000 x 3000 work area (36 MB) under a limit of a quarter of it: every round
// writes it all and reads it all back, through the swap file.
void BM_SwapRoundTrip(benchmark::State &state) {
  const ULONGLONG bytes = std::uint64_t(Stride(24, kW)) * kH;
  // 12000 * 3000 = 36,000,000 bytes, so the limit is 9,000,000, shown as about 8.58 in limit_MB.
  const ULONGLONG limit = bytes / 4;
  WA *wa = new WA(16, kW, kH, nullptr, true);
  // Strips may be swapped only while the enable count is above 0, so this must come before the
  // rounds.
  wa->MM_LockEnable();
  long before = ResidentKB();
  ResetPeakResident();
  ReadWA::MM_SetMemoryLimits(limit);
  ULONGLONG writes0 = PageStoreProbe::BlockWrites(), reads0 = PageStoreProbe::BlockReads();
  int round = 0;
  std::uint64_t check = 0;
  for (auto _ : state) {
    ++round;
    {
      // The inner scope releases the write access before the read access is taken.
      Ptr<ReadWA::Access> access = wa->GetAccess();
      for (int y = 0; y < kH; ++y) std::memset(access->GetWriteRow(y), (y + round) & 0xFF, wa->GetBPLine());
    }
    CPtr<ReadWA::Access> access = wa->GetReadAccess();
    // Samples byte 7 of each row and counts mismatches. As the value moves with the round, a stale
    // row shows up: row 300 holds 45 in round 1 and must hold 46 in round 2.
    for (int y = 0; y < kH; ++y) check += access->GetReadRow(y)[7] != ((y + round) & 0xFF);
  }
  long peak = PeakResidentKB();
  state.counters["wrong"] = double(check);
  state.counters["limit_MB"] = double(limit) / 1048576.0;
  state.counters["peak_rise_MB"] = double(peak - before) / 1024.0;
  state.counters["blocks_written"] = double(PageStoreProbe::BlockWrites() - writes0) / state.iterations();
  state.counters["blocks_read"] = double(PageStoreProbe::BlockReads() - reads0) / state.iterations();
  // Doubled because a round writes the whole image once and reads it once.
  state.SetBytesProcessed(state.iterations() * std::int64_t(bytes) * 2);
  // The limit belongs to the process-wide page store, so it is lifted here; otherwise it would
  // still apply to benchmarks run afterwards.
  ReadWA::MM_SetMemoryLimits(0);
  wa->Release();
}
// The count is fixed at five rounds instead of being chosen by the library from the elapsed time.
BENCHMARK(BM_SwapRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
