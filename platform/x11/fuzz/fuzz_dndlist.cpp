// libFuzzer target: another program's dropped list of files (text/uri-list) read as paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "x11_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  for (const std::string &p : lvx::dndLocalPaths(std::string((const char *)data, size), "here"))
    if (p.empty() || p[0] != '/' || p.find('\0') != std::string::npos) abort();  // absolute, whole
  return 0;
}
