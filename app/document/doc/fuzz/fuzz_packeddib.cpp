// libFuzzer target of the packed-bitmap converters: the input is the block, its size the
// block's size (an exact allocation, so a read past it is found): PackedDIBToWA,
// ExpandPackedDIBToWA and the check paste makes first.
#include <docclip.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  void *block = std::malloc(size ? size : 1);
  if (!block) return 0;
  if (size) std::memcpy(block, data, size);
  const int check = CheckPackedDIB(block, size);
  if (ZkWA2000::WA *wa = PackedDIBToWA(block, size)) {
    if (check != 0) __builtin_trap();  // converted what the check refuses
    wa->Release();
  }
  if (ZkWA2000::WA *wa = ExpandPackedDIBToWA(block, size)) wa->Release();
  std::free(block);
  return 0;
}
