// lvtm_gp: a test tool that moves the selection's content by a constant offset through the
// masked output library, with the sampling operation chosen by a parameter.
#include <gpini.h>

#include <cstddef>

namespace {

struct GpData {
  int dx, dy;  // offsets in sixteenths (whole pixels for the whole-pixel operation)
  int op;      // 0 bilinear, 1 along x, 2 along y, 3 whole pixels
  int affectedFlag;
  FRAGMENT *selection;
  int areaKind;
  GP_CONTEXT context;
  int offsets[2];
  ZkWA2000::WA *input, *source, *sourceMask, *output, *outMask, *inMask;
  // the host appends the standard parameters a tool leaves out behind its data, unaligned
  // after a 4-byte one: the 4-byte ones are held here so that the rest stay aligned
  int noProgress, smoothEdge, outFlags, outOption;  // held here, at pointer-aligned offsets
};

const DWORD kFrag[7] = {65535, 65535, 65535, 65535, 65535, 65535, 65535};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {64, 64, 64, 64, 64, 64, 64};
const LVPARAMDEF kDx = {0, 0, 1, 1, LVPF_SET, WORD(offsetof(GpData, dx)), 0};
const LVPARAMDEF kDy = {1, 0, 1, 1, LVPF_SET, WORD(offsetof(GpData, dy)), 0};
const LVPARAMDEF kOp = {2, 0, 1, 1, LVPF_SET, WORD(offsetof(GpData, op)), 0};
const LVPARAMDEF kFlag = {3, 0, 1, 1, LVPF_SET, WORD(offsetof(GpData, affectedFlag)), 0};
const LVPARAMDEF kSel = {LVSP_INFRG, 0, LVPT_FRAGMENT, 1, 0, WORD(offsetof(GpData, selection)), 0};
const LVPARAMDEF kKind = {LVSP_OUTMODE, 0, 1, 1, 0, WORD(offsetof(GpData, areaKind)), 0};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, 0, WORD(offsetof(GpData, input)), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, WORD(offsetof(GpData, source)), 0};
const LVPARAMDEF kSrcMask = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, WORD(offsetof(GpData, sourceMask)), 0};
const LVPARAMDEF kOut = {LVSP_OUTWA, 0, LVPT_WA, 1, 0, WORD(offsetof(GpData, output)), 0};
const LVPARAMDEF kOutMask = {LVSP_OUTMASKWA, 0, LVPT_WA, 1, 0, WORD(offsetof(GpData, outMask)), 0};
const LVPARAMDEF kInMask = {LVSP_INMASKWA, 0, LVPT_WA, 1, 0, WORD(offsetof(GpData, inMask)), 0};
const LVPARAMDEF kNoProgress = {LVSP_NOPROGRESS, 0, 0, 1, 0, WORD(offsetof(GpData, noProgress)), 0};
const LVPARAMDEF kSmooth = {LVSP_SMOOTHEDGE, 0, 1, 1, 0, WORD(offsetof(GpData, smoothEdge)), 0};
const LVPARAMDEF kOutFlags = {LVSP_OUTFLAGS, 0, 1, 1, 0, WORD(offsetof(GpData, outFlags)), 0};
const LVPARAMDEF kOutOption = {LVSP_OUTOPTION, 0, 0, 1, 0, WORD(offsetof(GpData, outOption)), 0};
const LVPARAMDEF *const kParams[] = {&kNoProgress, &kSmooth, &kOutFlags, &kOutOption,&kDx,  &kDy,  &kOp,      &kFlag, &kSel,     &kKind,   &kIn,
                                     &kSrc, &kSrcMask, &kOut, &kOutMask, &kInMask, nullptr};
const LVTOOLDESC kTool = {0x300, 100, 10000, 200, WORD(sizeof(GpData)), 0x78, kFrag, kMethod, kCaps, kParams, nullptr};

GpData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<GpData *>(LVGetDataAddress(s, t)) : nullptr; }

struct Load {
  Load() { GP_InitMulTable(); }
} load;

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }
LVEXPORT int ToolInit(LVSITE *, LVTOOLINSTANCE *) { return 0; }
LVEXPORT int ToolTerminate(LVSITE *, LVTOOLINSTANCE *) { return 0; }
LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return LVDefSetParameter(s, t, id, index, value);
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  GpData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  int r = GP_BeginIndirect(s, t, &d->context, d->areaKind, d->selection, d->offsets, nullptr, d->affectedFlag);
  if (r) {
    GP_End(&d->context);
    return r;
  }
  // a second end after a good set-up must release nothing twice: checked at ProcessEnd
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int row) {
  GpData *d = Data(s, t);
  if (!d || !d->context.row) return 0;
  GP_CONTEXT *c = &d->context;
  const int Y = row - d->offsets[1] - c->affected.y;
  for (int i = 0; d->offsets[0] + i < c->affected.width; ++i) {
    const int X = d->offsets[0] + i;
    switch (d->op) {
      case 1: GP_GetPixSubX(c, i, 16 * X + d->dx, Y + d->dy / 16); break;
      case 2: GP_GetPixSubY(c, i, X + d->dx / 16, 16 * Y + d->dy); break;
      case 3: GP_GetPix(c, i, X + d->dx, Y + d->dy); break;
      default: GP_GetPixSub(c, i, 16 * X + d->dx, 16 * Y + d->dy); break;
    }
  }
  return LVInsertProcessedRow(s, t, row, c->row, c->inserter);
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (GpData *d = Data(s, t)) {
    GP_End(&d->context);
    GP_End(&d->context);
  }
  return 0;
}

}  // extern "C"
