// libFuzzer target: the descriptor of a shared-memory section another process hands over.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  DWORD section = 0, window = 0;
  char name[52];
  memset(name, 0x55, sizeof name);
  ParseCapDescriptor(text.c_str(), &section, &window, name);
  if (strnlen(name, sizeof name) > 51) __builtin_trap();
  return 0;
}
