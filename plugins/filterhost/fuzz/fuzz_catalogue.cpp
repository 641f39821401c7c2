// libFuzzer target of the catalogue file reader: the input is a "Plugindb4.dat".
//
// With LV_FUZZ_WRITE_SEEDS=FOLDER set the program writes a catalogue of two filters in two
// categories with the catalogue's own writer into the folder and ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *dir = std::getenv("LV_FUZZ_WRITE_SEEDS")) {
    filterhost::PluginCatalogue c;
    for (int k = 0; k < 2; ++k) {
      filterhost::CatalogueEntry e;
      std::snprintf(e.path, sizeof e.path, "/opt/filters/f%d.8bf", k);
      std::snprintf(e.name, sizeof e.name, "Filter %d...", k);
      std::snprintf(e.entry, sizeof e.entry, "ENTRYPOINT%d", k);
      e.category = k;
      e.modes = uint16_t(0x0F >> k);
      e.timeLow = 12345u * unsigned(k + 1);
      e.caseInfo[0] = uint8_t(k);
      c.Add(e);
    }
    const std::vector<uint8_t> bytes = c.Serialise();
    if (FILE *f = std::fopen((std::string(dir) + "/two.dat").c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  filterhost::PluginCatalogue c;
  if (c.Parse(data, size)) c.Serialise();
  return 0;
}
