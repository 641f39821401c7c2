// The browse palette's thumbnails of photographs against ImageMagick's `convert -sample 120x90`
// of the same files, in the same run (goal: within 2x). The photographs (JPEG, 4000 x 3000, made
// by ImageMagick) are made once into $LV_BROWSE_BENCH_DIR (default /tmp/lvbrowse_bench);
// LV_BROWSE_BENCH_COUNT sets how many (default 100).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browsecache.h"

namespace {

// Times CPaletteItem's thumbnails against one `convert` process per file over the same
// photographs. Both benchmarks call Photos before their timed loop, so making the files is not
// measured. Each repetition is a single pass over the list, and the items reported are files.
std::string BenchDir() {
  const char *d = std::getenv("LV_BROWSE_BENCH_DIR");
  return d && *d ? d : "/tmp/lvbrowse_bench";
}

// The list is built once, on the first call. Files already in the folder are kept, so a later run
// only makes the ones it lacks.
const std::vector<std::string> &Photos() {
  static std::vector<std::string> files = [] {
    const char *c = std::getenv("LV_BROWSE_BENCH_COUNT");
    const int count = c && std::atoi(c) > 0 ? std::atoi(c) : 100;
    const std::string d = BenchDir();
    std::filesystem::create_directories(d);
    const std::string base = d + "/base.png";
    if (!std::filesystem::exists(base))
      std::system(("convert -size 1000x750 -seed 5 plasma:fractal -blur 0x1 -resize 4000x3000! " + base).c_str());
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
      const std::string f = d + "/photo" + std::to_string(i) + ".jpg";
      // The last modulate value runs from 60 to 139: photo 0 gets 60, photo 12 gets 60 + 84 % 80 =
      // 64. It repeats after 80 photographs.
      if (!std::filesystem::exists(f))
        std::system(("convert " + base + " -modulate 100,100," + std::to_string(60 + (i * 7) % 80) +
                     " -quality 90 " + f)
                        .c_str());
      out.push_back(f);
    }
    return out;
  }();
  return files;
}

void Ours(benchmark::State &state) {
  const std::vector<std::string> &files = Photos();
  for (auto _ : state)
    for (const std::string &f : files) {
      // The item is destroyed at the end of each round, so freeing the bitmap is part of the time.
      CPaletteItem item(f.c_str());
      benchmark::DoNotOptimize(item.m_dib);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
}

void Peer(benchmark::State &state) {
  const std::vector<std::string> &files = Photos();
  const std::string out = BenchDir() + "/peer.bmp";
  // The work happens in child processes, so the real time is the one to compare, not the CPU time.
  // It includes starting the shell and writing the output, which each call overwrites.
  for (auto _ : state)
    for (const std::string &f : files)
      std::system(("OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1 convert " + f + " -sample 120x90 " + out).c_str());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
}

}  // namespace

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(Peer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
