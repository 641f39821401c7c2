// TWAIN memory transfers into the work area (twainstrip.h).
#include "twainstrip.h"

namespace twain {

const char *StoreStrip(ZkWA2000::WA *wa, const ImageInfo &info, const Strip &s, const PALETTEENTRY *palette) {
  if (s.compression != 0) return kCompressed;
  // The sizes must match exactly, since the row flip below counts from info.length, not from the
  // work area's own height.
  if (!wa || wa->GetType() != 16 || wa->GetW() != info.width || wa->GetH() != info.length) return kOutOfMemory;
  try {
    WAPIX px(wa, 1);
    // With a length of 100, image row 0 goes to work-area row 99 and image row 99 to row 0.
    return StoreStripRows(info, s, palette, [&](int y) { return px.GetAccessToRow(info.length - 1 - y); });
  } catch (const ZkWA2000::Except &) {
    return kOutOfMemory;
  }
}

UINT ErrorStringForCondition(int c) {
  switch (c) {
    case 0: return 18;
    case 1: return 12;
    case 2: return 8;
    case 3: return 5;
    case 4: return 11;
    case 5: return 0;
    case 6: return 13;
    case 9: return 14;
    case 10: return 15;
    case 11: return 17;
    // Codes without a case, such as 7 and 8, still get a box; only 5 gives none.
    default: return 20;
  }
}

}  // namespace twain
