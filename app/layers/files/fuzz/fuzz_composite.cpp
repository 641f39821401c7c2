// libFuzzer target of the merged-image reader: any file gives a work area, null or the
// platform's file exception.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "layerfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/fuzz_composite_" + std::to_string(getpid()) + ".psd";
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    if (ZkWA2000::WA *wa = ReadLayeredFileComposite(path.c_str(), nullptr)) wa->Release();
  } catch (CException *e) {
    e->Delete();
  }
  std::remove(path.c_str());
  return 0;
}
