// libFuzzer target of the reading sink: the input is a sequence of calls a converter steered
// by a hostile file might make (SetSize, SetType, SetPalette, SetResolution, PutRow,
// PutAlphaRow with any values, in any order). Row buffers are exactly as long as the geometry
// the sink accepted says, so a row written or read past its end is found. At the end the work
// areas must have the first row's geometry.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagesinks.h"

namespace {

struct Input {
  const uint8_t *p;
  size_t n;
  bool More() const { return n > 0; }
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  int Short() { return int(int16_t(uint16_t(Byte() | Byte() << 8))); }
};

const int kTypes[] = {1, 2, 4, 8, 16, 32, 64, 0, 3, -1, 128, 0x7FFFFFFF};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  CReadFileWA sink;
  // what the sink accepted last: a converter that obeys the answers sizes its rows by it
  int width = 0, height = 0, type = 0;
  std::vector<PALETTEENTRY> palette;
  int firstW = -1, firstH = -1, firstType = -1;
  while (in.More()) {
    switch (in.Byte() % 6) {
      case 0: {
        int w = in.Short(), h = in.Short() % 1024;
        if (sink.SetSize(0, 0, w, h) == 0) width = w, height = h;
        break;
      }
      case 1: {
        int t = kTypes[in.Byte() % (sizeof kTypes / sizeof kTypes[0])];
        if (sink.SetType(0, 0, t) == 0) type = t;
        break;
      }
      case 2: {
        int count = in.Short() % 300;
        palette.assign(size_t(std::max(count, 0)), PALETTEENTRY{});
        for (auto &e : palette) e = {in.Byte(), in.Byte(), in.Byte(), 0};
        sink.SetPalette(0, 0, palette.empty() ? nullptr : palette.data(), count);
        break;
      }
      case 3: {
        int row = in.Short();
        const int64_t bytes = WATypeRowBytes(type, width);
        if (bytes <= 0 || bytes > (1 << 20)) {
          sink.PutRow(0, 0, row, nullptr);
          break;
        }
        std::vector<BYTE> buf(size_t(bytes), in.Byte());
        sink.PutRow(0, 0, row, buf.data());
        // the first row makes the work area (even one refused for its index)
        if (sink.Image() && firstW < 0) firstW = width, firstH = height, firstType = type;
        break;
      }
      case 4: {
        int row = in.Short();
        const bool wide = type == 32 || type == 64;
        if (width <= 0 || width > (1 << 18)) {
          sink.PutAlphaRow(0, 0, row, nullptr);
          break;
        }
        std::vector<BYTE> buf(size_t(width) * (wide ? 2 : 1), in.Byte());
        sink.PutAlphaRow(0, 0, row, buf.data());
        break;
      }
      case 5:
        sink.SetResolution(0, 0, in.Short(), in.Short());
        break;
    }
  }
  if (ZkWA2000::WA *wa = sink.Image()) {
    if (wa->GetW() != firstW || wa->GetH() != firstH || wa->GetType() != firstType) abort();
    if (sink.Width() != firstW || sink.Height() != firstH) abort();
  }
  if (ZkWA2000::WA *t = sink.Transparency()) {
    if (t->GetW() != sink.Width() || t->GetH() != sink.Height() || t->GetType() != 8) abort();
  }
  return 0;
}
