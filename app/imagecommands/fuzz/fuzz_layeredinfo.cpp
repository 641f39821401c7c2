// libFuzzer target of the layered-file header reader ("Image Info"): any bytes as a file.
#include <cstddef>
#include <cstdint>

#include "layeredinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  LayeredInfoMemory src(data, size);
  LAYEREDFILEINFO info;
  if (ParseLayeredHeader(src, &info) && info.hasResolution) {
    volatile float x = info.xRes + info.yRes;
    (void)x;
  }
  return 0;
}
