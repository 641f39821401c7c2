// A stand-in of the insert tool for the area tools' tests: it records what it was given
// ("place X Y W H", "effect N", "whole N", and which work areas came) and inserts nothing.
#include <hostapi.h>

#include <cstdio>
#include <string>

using ZkWA2000::WA;

namespace {

// Holds the latest request only, because StubBegin assigns rather than appends; empty after
// StubClear means no insert has run since.
std::string g_log;

// The parameter table refers to these fields by offset. StubBegin reads only some; the others just
// give their parameters a place.
struct StubData {
  void *out, *mask, *alpha, *in4, *in26, *obj21, *frg6;
  int effect, out7, f14, f13, f9, f28, f59;
};
#define SP(id, type, field) {id, 0, type, 1, 0, WORD(offsetof(StubData, field)), 0}
const LVPARAMDEF k0 = SP(0, LVPT_WA, out), k1 = SP(1, LVPT_WA, mask), k51 = SP(51, LVPT_WA, alpha),
                 k2 = SP(2, 0, effect), k4 = SP(-4, LVPT_WA, in4), k26 = SP(-26, LVPT_WA, in26),
                 k21 = SP(-21, LVPT_OBJECT, obj21), k6 = SP(-6, LVPT_FRAGMENT, frg6), k7 = SP(-7, 2, out7),
                 k14 = SP(-14, 1, f14), k13 = SP(-13, 1, f13), k9 = SP(-9, 0, f9), k28 = SP(-28, 0, f28),
                 k59 = SP(59, 0, f59);
// A parameter is registered only if it is listed here, before the closing null.
const LVPARAMDEF *const kParams[] = {&k0, &k1, &k51, &k2, &k4, &k26, &k21, &k6, &k7, &k14, &k13, &k9, &k28, &k59,
                                     nullptr};
const DWORD kFlags[5] = {0xFF, 0, 0, 0, 0};
const DWORD kMethod[5] = {5, 0, 0, 0, 0};
const DWORD kCaps[5] = {3, 0, 0, 0, 0};
const LVTOOLDESC kStub = {0x300, 100, 0, 200, sizeof(StubData), 0, kFlags, kMethod, kCaps, kParams, nullptr};

}  // namespace

extern "C" {
LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kStub); }
// The pointer goes into g_log, so copy the text before the next StubBegin or StubClear.
LVEXPORT const char *StubLog() { return g_log.c_str(); }
LVEXPORT void StubClear() { g_log.clear(); }
LVEXPORT int StubInit(LVSITE *, LVTOOLINSTANCE *) { return 0; }
LVEXPORT int StubBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  auto *d = static_cast<StubData *>(LVGetDataAddress(s, t));
  // Zeroed so that a request without a fragment logs "place 0 0 0 0".
  LVRECT r = {};
  if (d->frg6) GetFragmentBoundRect(static_cast<FRAGMENT *>(d->frg6), &r);
  char b[160];
  // Tests compare this text exactly. Pointers become 1 or 0, since addresses differ between runs.
  snprintf(b, sizeof b, "place %d %d %d %d effect %d whole %d out %d mask %d alpha %d", r.x, r.y, r.width, r.height,
           d->effect, d->f28, d->out ? 1 : 0, d->mask ? 1 : 0, d->alpha ? 1 : 0);
  g_log = b;
  return 0;
}
}
