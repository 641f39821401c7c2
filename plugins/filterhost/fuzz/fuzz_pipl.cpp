// libFuzzer target of the "PiPL" and "PiMI" readers: the input is one resource (and, split
// at its middle, an "_8BFM"/"PiMI" pair).
#include <cstddef>
#include <cstdint>

#include "pipl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  filterhost::FilterDecl d;
  filterhost::ReadPiPL(data, size, d);
  filterhost::ReadPiMI(data, size / 2, data + size / 2, size - size / 2, d);
  return 0;
}
