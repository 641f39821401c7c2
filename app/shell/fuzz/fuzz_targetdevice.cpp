// libFuzzer target: a container's target-device record through the reader that
// CreateTargetDeviceDC trusts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);  // exactly the bytes given, nothing after them
  TargetDeviceNames names;
  if (ReadTargetDevice(copy.data(), copy.size(), &names)) {
    size_t total = names.driver.size() + names.device.size() + names.port.size();
    // each name is at most half again as long as the record in UTF-8 (they may share bytes)
    if (total > 3 * ((size / 2) * 3) + 3) __builtin_trap();
    if (names.hasMode && names.mode.dmSize != sizeof(DEVMODEA)) __builtin_trap();
  }
  return 0;
}
