// Reading settings: repeated reads of an unchanged file come from the cache.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

void BM_ReadCachedValue(benchmark::State &state) {
  char tmpl[] = "/tmp/lvbenchXXXXXX.ini";
  // The suffix length of 4 keeps ".ini" in place, so mkstemps fills in just the six X before it.
  int fd = mkstemps(tmpl, 4);
  close(fd);
  {
    // Leaving this scope closes the stream, which puts all 1000 keys on disk before the first
    // timed read.
    std::ofstream f(tmpl);
    for (int s = 0; s < 50; s++) {
      f << "[Section" << s << "]\n";
      for (int k = 0; k < 20; k++) f << "Key" << k << "=" << s * k << "\n";
    }
  }
  char buf[64];
  for (auto _ : state) {
    // Looks up the last key written, whose value is 49 * 19 = 931.
    benchmark::DoNotOptimize(GetPrivateProfileStringA("Section49", "Key19", "", buf, sizeof buf, tmpl));
  }
  unlink(tmpl);
}
BENCHMARK(BM_ReadCachedValue);

}  // namespace
