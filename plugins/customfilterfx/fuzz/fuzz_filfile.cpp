// libFuzzer target of the filter file reader: any bytes are either refused or give values that
// the pane's clamps then take in.
#include <cstddef>
#include <cstdint>

#include "../filfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FilterValues v = {};
  if (ParseFilterFile(data, size, &v)) {
    unsigned char back[kFilterFileSize];
    FormatFilterFile(v, back);
  }
  return 0;
}
