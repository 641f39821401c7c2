// libFuzzer target: bytes from a rendezvous peer through the record reader, then the
// hand-over check of the main frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../parsers.h"
#include "rendezvous_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  uint32_t word = 0;
  std::vector<unsigned char> bytes;
  if (!lvrv::ReadRecord(data, size, &word, &bytes)) return 0;
  bytes.push_back(0);  // as the listener hands them over: one byte more, zero
  COPYDATASTRUCT cds = {word, DWORD(bytes.size() - 1), bytes.size() > 1 ? bytes.data() : nullptr};
  std::string path;
  if (ReadHandOver(&cds, &path) && (path.empty() || path.size() >= HANDOVER_BYTES)) __builtin_trap();
  return 0;
}
