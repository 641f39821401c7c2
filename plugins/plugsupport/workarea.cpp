// The tool modules' copies of the work-area helpers.
#include "psworkarea.h"

namespace plugsupport {

using ZkWA2000::WA;

ZkWA2000::WA *NewWA(int type, int width, int height, const char *planes) {
  // Empty and negative sizes are turned away before the constructor runs; whatever it throws
  // becomes null too, so callers have a single failure to test for.
  if (width < 1 || height < 1) return nullptr;
  try {
    return new WA(type, width, height, planes, true);  // null when the heap is exhausted
  } catch (...) {
    return nullptr;
  }
}

ZkWA2000::WA *CreateWA(int type, int width, int height, const PALETTEENTRY *palette) {
  if (width < 1 || height < 1) return nullptr;
  try {
    if (palette) return new WA(type, width, height, palette, true);
    return new WA(type, width, height, nullptr, true);
  } catch (...) {
    return nullptr;
  }
}

WAPIX *NewWAPIX(ZkWA2000::WA *wa, int writable) {
  if (!wa) return nullptr;
  try {
    return new WAPIX(wa, writable);
  } catch (...) {
    return nullptr;
  }
}

void DeleteWAPIX(WAPIX *px) { delete px; }

BYTE *GetWAPIXRow(int y, WAPIX *px) {
  // Only a negative row is refused here. A row past the bottom is left to the accessor, and an
  // exception from it ends as null.
  if (!px || y < 0) return nullptr;
  try {
    return px->GetAccessToRow(y);
  } catch (...) {
    return nullptr;
  }
}

BYTE *GetAccessToWAPIXRow(int y, WAPIX *px) { return plugsupport::GetWAPIXRow(y, px); }

int GetWAPIXPixel(int x, int y, unsigned short *c0, unsigned short *c1, unsigned short *c2, WAPIX *px) {
  if (!px) return 0;
  try {
    // 0 stands both for a null accessor and for a caught exception, so a caller must test the
    // result before using the components.
    return px->GetPixel(x, y, c0, c1, c2);
  } catch (...) {
    return 0;
  }
}

int SetWAPIXPixel(int x, int y, unsigned short c0, unsigned short c1, unsigned short c2, WAPIX *px) {
  if (!px) return 0;
  try {
    return px->SetPixel(x, y, c0, c1, c2);
  } catch (...) {
    return 0;
  }
}

// Unlike the helpers above, this one has no null test and no catch: wa must point to a live work
// area.
WAINFO GetWAInfo(const ZkWA2000::ReadWA *wa) {
  return WAINFO{wa->GetType(), wa->GetW(), wa->GetH(), 1, wa->GetBPP(), wa->GetBPLine()};
}

}  // namespace plugsupport
