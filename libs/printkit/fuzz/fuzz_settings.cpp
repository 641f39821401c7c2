// Fuzz target of the settings-file reader: any bytes give a record, never a crash, and the
// record is written again. The reader is the library's own (the target links it).
//
// With LV_FUZZ_WRITE_SEEDS=FOLDER set the program writes seed files of the library's own
// writer into the folder (the defaults, and a record with every choice away from them) and ends.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "printint.h"

namespace {

void Put(const std::string &path, const std::vector<BYTE> &bytes) {
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *dir = std::getenv("LV_FUZZ_WRITE_SEEDS")) {
    pk::PrintSettings plain;
    Put(std::string(dir) + "/defaults.dat", plain.Serialize());
    pk::PrintSettings s;
    s.orientation = 1, s.units = 2, s.copies = 3, s.collate = 1, s.columns = 2, s.rows = 3, s.printMode = 2;
    s.outputTarget = 1, s.resolutionX = 300, s.resolutionY = 150, s.rasterKind = 3, s.rasterKindBlack = 4;
    s.mirror = 1, s.negative = 1, s.captionFileName = 1, s.captionComponent = 1, s.topDown = 1;
    for (int c = 0; c < 5; ++c)
      for (int i = 0; i < 256; ++i) s.Curve(c)[i] = BYTE(255 - i / (c + 1));
    Put(std::string(dir) + "/changed.dat", s.Serialize());
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  pk::PrintSettings s;
  s.Deserialize(data, size);
  std::vector<BYTE> out = s.Serialize();
  (void)out;
  return 0;
}
