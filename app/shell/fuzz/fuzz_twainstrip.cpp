// libFuzzer target of the TWAIN strip store: the input gives the image information, the strip's
// record and its bytes; every pixel written must lie inside the image's rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../twainconv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 32) return 0;
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, data + at, 4);
    return v;
  };
  twain::ImageInfo info;
  info.width = data[0] % 64 + 1;
  info.length = data[1] % 64 + 1;
  info.pixelType = data[2] % 8;
  info.planar = data[3] & 1;
  info.samplesPerPixel = 3;
  for (int k = 0; k < 3; ++k) info.bitsPerSample[k] = data[4 + k] % 10;
  info.bitsPerPixel = data[7] % 40;
  twain::Strip s;
  s.bytesPerRow = u32(8) % 4096;
  s.columns = u32(12) % 200;
  s.rows = u32(16) % 200;
  s.xOffset = u32(20) % 100;
  s.yOffset = u32(24) % 100;
  s.bytesWritten = u32(28);
  s.data = data + 32;
  s.length = uint32_t(size - 32);
  PALETTEENTRY palette[256] = {};
  const size_t stride = size_t(info.width) * 3;
  std::vector<BYTE> image(stride * size_t(info.length));
  twain::StoreStripRows(info, s, palette, [&](int y) -> BYTE * {
    if (y < 0 || y >= info.length) std::abort();
    return image.data() + size_t(y) * stride;
  });
  return 0;
}
