// libFuzzer target of the kernel's PE resource reader: the input is a whole file; every
// resource it reports must lie inside the input (read whole, so the sanitizer sees it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "peres.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<lvk::PeResource> found;
  lvk::ReadPeResources(data, size, found);
  unsigned sum = 0;
  for (const lvk::PeResource &r : found) {
    if (r.offset > size || r.size > size - r.offset) abort();
    for (uint32_t i = 0; i < r.size; ++i) sum += data[r.offset + i];
    sum += unsigned(r.typeName.size() + r.name.size());
  }
  return sum == 0x7FFFFFFF;
}
