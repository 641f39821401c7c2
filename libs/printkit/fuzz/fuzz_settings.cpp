// libFuzzer target of the settings-file reader: any bytes give a record, never a crash.
#include "printint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  pk::PrintSettings s;
  s.Deserialize(data, size);
  std::vector<BYTE> out = s.Serialize();
  (void)out;
  return 0;
}
