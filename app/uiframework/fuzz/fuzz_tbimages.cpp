// libFuzzer target of the images-file (BMP) reader: an accepted picture's rows lie inside it.
#include <cstdlib>

#include "tbfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbfile::Dib d;
  if (tbfile::ParseBmp(data, size, d)) {
    if (d.bits.size() != size_t(d.Stride()) * size_t(d.height)) abort();
    std::vector<uint8_t> out = tbfile::WriteBmp(d);
    tbfile::Dib again;
    if (!tbfile::ParseBmp(out.data(), out.size(), again)) abort();
  }
  return 0;
}
