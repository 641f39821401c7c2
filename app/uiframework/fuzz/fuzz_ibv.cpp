// libFuzzer target of the "IBV" icon reader: an accepted icon is composed and placed in both
// button image sizes.
#include "tbfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbfile::IconImage icon;
  if (tbfile::ParseIcon(data, size, icon)) {
    tbfile::Composed c = tbfile::ComposeIcon(icon, 0xC0C0C0);
    volatile uint32_t sink = 0;
    for (uint32_t p : c.pixels) sink = sink + p;
  }
  return 0;
}
