// The module list of the fill and brush modules' tests, and the host's drawing colours.
#include "filltest.h"

namespace filltest {

namespace {

// The test host keeps no drawing colours: the family's host answers them (one host at a time).
COLORREF g_back = RGB(255, 255, 255), g_fore = RGB(0, 0, 0);
int GetBack(LVHOSTINTERFACE *, COLORREF *c) { return c ? (*c = g_back, 1) : 0; }
int GetFore(LVHOSTINTERFACE *, COLORREF *c) { return c ? (*c = g_fore, 1) : 0; }
void SetBack(LVHOSTINTERFACE *, COLORREF c) { g_back = c; }
void SetFore(LVHOSTINTERFACE *, COLORREF c) { g_fore = c; }

}  // namespace

Host::Host(const char *name)
    : plugtest::Host(name, {"fillfx.so", "graphicpenfx.so", "oilpaintfx.so", "autobrushfx.so", "patchworkfx.so",
                            "manualpaintfx.so"},
                     "FILLS_KEEP") {
  g_back = RGB(255, 255, 255);
  g_fore = RGB(0, 0, 0);
  void **in = host->tables[LVIF_I];
  in[11] = reinterpret_cast<void *>(GetBack);
  in[12] = reinterpret_cast<void *>(GetFore);
  in[13] = reinterpret_cast<void *>(SetBack);
  in[14] = reinterpret_cast<void *>(SetFore);
}

}  // namespace filltest
