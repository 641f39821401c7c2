// libFuzzer target of the "custom.pal" reader of the select-colour dialog: every input is
// written to a file and read back; at most 256 entries, nothing written on a refusal.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "../internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/fuzz_custompal_" + std::to_string(getpid()) + ".pal";
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  PALETTEENTRY entries[257];
  memset(entries, 0xAB, sizeof entries);
  WORD count = 999;
  const int r = dlgkit::ReadCustomPalette(path.c_str(), &count, entries);
  std::remove(path.c_str());
  if (r == 1 && (count > 256 || size < 4 + 4 * size_t(count))) __builtin_trap();
  if (r == 0 && count != 999) __builtin_trap();
  if (entries[256].peRed != 0xAB) __builtin_trap();  // nothing past 256 entries
  return 0;
}
