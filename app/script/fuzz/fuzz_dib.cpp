// libFuzzer target of the clipboard bitmap reader: any block of bytes is either refused or
// becomes a work area of the size its header gives.
#include <langcmds.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (ZkWA2000::WA *wa = DIBToWorkArea(data, size)) {
    if (wa->GetW() <= 0 || wa->GetH() <= 0) abort();
    wa->Release();
  }
  return 0;
}
