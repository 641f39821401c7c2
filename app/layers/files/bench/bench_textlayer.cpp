// Rendering a text layer as the Text window does after each key: a line of n characters in
// one 72-point format (each character measured and drawn with a font of its own), for n of
// 25, 100 and 225. Run: bench_textlayer; the time should grow about as n does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "textlayer.h"

namespace {

void BM_RenderText(benchmark::State &state) {
  const int n = int(state.range(0));
  const char words[] = "The quick brown fox jumps over the lazy dog. ";
  CHARFORMATA cf{};
  cf.cbSize = sizeof cf;
  cf.yHeight = (72 * 165 + 4) / 8;
  std::strcpy(cf.szFaceName, "Arial");
  std::vector<CCharFormat> chars;
  for (int i = 0; i < n; ++i) chars.emplace_back(BYTE(words[size_t(i) % (sizeof words - 1)]), cf, 0);
  CLayerText t(16);
  t.SetTextFrame(0, RGB(0, 0, 0), 0, 0, 0, 0, 1);
  for (auto _ : state) {
    t.SetText(chars);
    benchmark::DoNotOptimize(t.Render(1));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RenderText)->Arg(25)->Arg(100)->Arg(225)->Unit(benchmark::kMillisecond);

}  // namespace
