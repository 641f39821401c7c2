// libFuzzer target of the catalogue file reader: the input is a "Plugindb4.dat".
#include <cstddef>
#include <cstdint>

#include "catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  filterhost::PluginCatalogue c;
  if (c.Parse(data, size)) c.Serialise();
  return 0;
}
