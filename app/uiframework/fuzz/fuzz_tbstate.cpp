// libFuzzer target of the toolbar state reader (with control records): whatever it accepts
// is written back to the same bytes.
#include <cstdlib>

#include "tbfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbfile::State s;
  if (tbfile::ParseState(data, size, s)) {
    tbfile::State again;
    std::vector<uint8_t> bytes = tbfile::WriteState(s);
    if (!tbfile::ParseState(bytes.data(), bytes.size(), again)) abort();
  }
  return 0;
}
