// Filling a 2000 x 2000 colour plane with the value fixed (one HSV conversion a pixel)
// against numpy evaluating the same integer formulas over the same array, timed by python3
// in the same run (best of 5). Goal: faster than the numpy peer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../planemath.h"

namespace {

// Times the same picture fill in two ways: in process, one FillPlaneRow call per row, and in a
// Python script that is written to a temporary directory, run through a pipe and asked for its own
// best time. The size is shared through W and H, but the fixed value 200 is written separately in
// each benchmark and must stay equal for the results to be comparable.
constexpr int W = 2000, H = 2000;

void BM_FillPlaneValueFixed(benchmark::State &state) {
  dlgkit::PlaneTables t;
  // Built outside the timed loop, so the cost of the tables is not measured.
  t.Make(W, H);
  // Three bytes a pixel without row padding, 12,000,000 in all; row r starts at byte 6000 * r.
  std::vector<uint8_t> picture(size_t(3) * W * H);
  for (auto _ : state) {
    for (int r = 0; r < H; ++r) dlgkit::FillPlaneRow(t, 4, 200, r, picture.data() + size_t(3) * W * r);
    // Keeps the compiler from dropping the fill, whose result is otherwise unread.
    benchmark::DoNotOptimize(picture.data());
  }
}
BENCHMARK(BM_FillPlaneValueFixed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_NumpyPlanePeer(benchmark::State &state) {
  auto dir = std::filesystem::temp_directory_path() / "lv_bench_colorplane";
  std::filesystem::create_directories(dir);
  auto script = dir / "peer.py";
  {
    // The inner block closes the stream, and so flushes the script, before python3 reads it.
    std::ofstream py(script);
    // Worked pixel, column 1000 and row 1000: deg 180 gives h 770, so sec 3 and f 2; pct 50 gives
    // s 128. With w 50, p is 100 and q is 196, so the stored b, g, r are 200, 196, 100. Columns
    // with deg 359 give h 1536, which wraps to 0.
    py << "import time, numpy as np\n"
       << "W, H, V = " << W << ", " << H << ", 200\n"
       << "best = 1e9\n"
       << "for _ in range(5):\n"
       << "    t = time.perf_counter()\n"
       << "    deg = (np.arange(W) * 360 // W)[None, :]\n"
       << "    pct = (np.arange(H) * 100 // H)[:, None]\n"
       << "    h = (deg * 1536 + 179) // 359 + np.zeros((H, 1), np.int64)\n"
       << "    s = (pct * 256 + 49) // 100 + np.zeros((1, W), np.int64)\n"
       << "    h = np.where(h == 1536, 0, h)\n"
       << "    sec, f, w = h // 256, h % 256, V // 4\n"
       << "    p = 4 * (w * (256 - s) // 256)\n"
       << "    q = 4 * (w * (256 - s * f // 256) // 256)\n"
       << "    u = 4 * (w * (256 - s * (255 - f) // 256) // 256)\n"
       << "    v = np.full_like(h, V)\n"
       << "    r = np.select([sec == 0, sec == 1, sec == 2, sec == 3, sec == 4], [v, q, p, p, u], v)\n"
       << "    g = np.select([sec == 0, sec == 1, sec == 2, sec == 3, sec == 4], [u, v, v, q, p], p)\n"
       << "    b = np.select([sec == 0, sec == 1, sec == 2, sec == 3, sec == 4], [p, p, u, v, v], q)\n"
       << "    grey = s == 0\n"
       << "    out = np.stack([np.where(grey, V, b), np.where(grey, V, g), np.where(grey, V, r)], axis=2).astype(np.uint8)\n"
       << "    best = min(best, time.perf_counter() - t)\n"
       << "print(best)\n";
  }
  std::string cmd = "/usr/bin/python3 " + script.string();
  for (auto _ : state) {
    FILE *p = popen(cmd.c_str(), "r");
    // A negative time marks failure, whether the pipe did not open or no number was printed.
    double secs = -1;
    if (!p || fscanf(p, "%lf", &secs) != 1) secs = -1;
    if (p) pclose(p);
    if (secs < 0) {
      state.SkipWithError("python3 with numpy is needed");
      break;
    }
    // Reports the time the script printed, leaving out process start and the numpy import.
    state.SetIterationTime(secs);
  }
  // Reached after a failure too, since the break leaves only the loop.
  std::filesystem::remove_all(dir);
}
// One iteration is enough because the script repeats the work five times itself.
BENCHMARK(BM_NumpyPlanePeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
