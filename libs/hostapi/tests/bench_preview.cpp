// Latency of the preview: a trivial tool (a shift of every byte) over a 1000 x 1000 24-bit
// view band, from the parameter change to the result shown in the layer.
#include <benchmark/benchmark.h>
#include <hostsel.h>

#include <filesystem>

#include "testhost.h"

using ZkWA2000::WA;

namespace bench_preview {

void BM_PreviewLatency1000(benchmark::State &state) {
  std::string dir = TestTempDir("bench_preview");
  {
    TestHost host(dir + "/LVEXDB.DAT", {"testmodules/lvtm_preview.so"});
    host.Start();
    WA *image = NewWA(16, 1000, 1000, nullptr);
    host.SetImage(image);
    LVSITE *s = &host.site;
    LVTOOLINSTANCE *tool = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, "Test_Shift"));
    LVPreview_Init(s);
    LVPreview_SetActiveTool(s, host.mainWnd, tool, 1);
    LVPreview_Wait();
    int amount = 0;
    for (auto _ : state) {
      amount = (amount + 1) & 255;
      if (amount == 255) amount = 0;  // 255 is the module's failing value
      LVSetParameter(s, tool, 5, 0, &amount);
      LVPreview_Refresh(s, tool);
      if (!LVPreview_Wait()) state.SkipWithError("no result shown");
    }
    LVPreview_Destroy();
    LVDeleteTool(s, tool);
    image->Release();
    host.Stop();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PreviewLatency1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace bench_preview
