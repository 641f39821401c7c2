// libFuzzer target of the ".pal" reader: every input is written to a file and read back
// with the reader Pal_LoadPalette uses after its file dialog.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "../internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/fuzz_palfile_" + std::to_string(getpid()) + ".pal";
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  PALETTEENTRY entries[256];
  DWORD count = 0;
  int r = dlgkit::ReadPaletteFile(path.c_str(), &count, entries);
  std::remove(path.c_str());
  if (r == 0 && (count < 16 || count > 256)) __builtin_trap();
  return 0;
}
