// libFuzzer target of the rich edit's RTF reader. Whatever the input, reading returns
// runs; writing those runs and reading them again gives the same runs (what the control
// streams out it streams back in unchanged). Built with -DLV_FUZZ=ON and clang; see
// run_fuzzer.sh.
#include <cstdint>
#include <cstdlib>

#include "../richedit_rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  lvrich::Format base;
  base.effects = 0x40000000;  // automatic colour
  std::vector<lvrich::Run> runs = lvrich::readRtf((const char *)data, size, base);
  std::string rtf = lvrich::writeRtf(runs);
  std::vector<lvrich::Run> again = lvrich::readRtf(rtf.data(), rtf.size(), base);
  // plain text that is not rich text comes back as one run of rich text: compare the runs
  if (again.size() != runs.size()) abort();
  for (size_t i = 0; i < runs.size(); i++)
    if (again[i].text != runs[i].text || again[i].format != runs[i].format) abort();
  return 0;
}
