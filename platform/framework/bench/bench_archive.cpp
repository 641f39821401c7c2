// Archiving 1,000,000 mixed records (a 32-bit id, a 16-bit flag word, a double and a short
// string) to a file and reading them back, against one fwrite / fread of the same bytes.
#include <benchmark/benchmark.h>
#include <win/afx.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kRecords = 1000000;

std::string tempPath() {
  char dir[] = "/tmp/lvbenchXXXXXX";
  if (!mkdtemp(dir)) return "/tmp/lvbench_archive.dat";
  return std::string(dir) + "/records.dat";
}

const CString &name(int i) {
  static const CString names[4] = {"layer", "background", "mask", "text layer 12"};
  return names[i & 3];
}

void BM_ArchiveOutAndIn(benchmark::State &state) {
  std::string path = tempPath();
  for (auto _ : state) {
    {
      CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
      CArchive ar(&f, CArchive::store);
      for (int i = 0; i < kRecords; ++i) ar << DWORD(i) << WORD(i & 0xFFFF) << double(i) * 0.5 << name(i);
    }
    {
      CFile f(path.c_str(), CFile::modeRead);
      CArchive ar(&f, CArchive::load);
      DWORD d;
      WORD w;
      double v;
      CString s;
      DWORD sum = 0;
      for (int i = 0; i < kRecords; ++i) {
        ar >> d >> w >> v >> s;
        sum += d + w + DWORD(s.GetLength());
      }
      benchmark::DoNotOptimize(sum);
    }
  }
  unlink(path.c_str());
}

void BM_FwriteFreadSameBytes(benchmark::State &state) {
  std::string path = tempPath();
  // The archive's bytes, built once outside the timing.
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    for (int i = 0; i < kRecords; ++i) ar << DWORD(i) << WORD(i & 0xFFFF) << double(i) * 0.5 << name(i);
  }
  std::vector<BYTE> bytes(mem.GetData(), mem.GetData() + mem.GetLength());
  std::vector<BYTE> back(bytes.size());
  for (auto _ : state) {
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    f = std::fopen(path.c_str(), "rb");
    size_t n = std::fread(back.data(), 1, back.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(n);
  }
  unlink(path.c_str());
}
}  // namespace

BENCHMARK(BM_ArchiveOutAndIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteFreadSameBytes)->Unit(benchmark::kMillisecond);
