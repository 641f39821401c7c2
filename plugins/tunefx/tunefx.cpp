// tunefx: registration of Equalize, Expand and Calibrate.
#include <cstddef>

#include "tune.h"

namespace {

const DWORD kFrag[7] = {65535, 65535, 65535, 65535, 65535, 65535, 65535};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {64, 64, 64, 64, 64, 64, 64};

// Equalize and Expand both use the TuneData record, so this one entry serves both; the offset must
// come from the record of the tool that lists it.
const LVPARAMDEF kTuneCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, WORD(offsetof(TuneData, copySlot)), 0};
const LVPARAMDEF *const kTuneParams[] = {&kTuneCopy, nullptr};
const LVPANEDEF kEqualizePane = {200, 0, 9, 302, 200};
const LVPANEDEF kExpandPane = {201, 0, 9, 302, 201};
const LVPANEDEF *const kEqualizePanes[] = {&kEqualizePane, nullptr};
const LVPANEDEF *const kExpandPanes[] = {&kExpandPane, nullptr};

const LVPARAMDEF kCount = {0, 0, 1, 1, 0, WORD(offsetof(CalibrateData, count)), 0};
// The 256 entries match the length of the source and target arrays in CalibrateData; a larger
// count here would reach past them.
const LVPARAMDEF kSources = {1, 0, 7, 256, 0, WORD(offsetof(CalibrateData, source)), 0};
const LVPARAMDEF kTargets = {2, 0, 7, 256, 0, WORD(offsetof(CalibrateData, target)), 0};
const LVPARAMDEF kCalCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, WORD(offsetof(CalibrateData, copySlot)), 0};
const LVPARAMDEF *const kCalParams[] = {&kCount, &kSources, &kTargets, &kCalCopy, nullptr};
const LVPANEDEF kCalPane = {0, 0, 9, 303, 300};
const LVPANEDEF *const kCalPanes[] = {&kCalPane, nullptr};

// Each row pairs a record size with a parameter list whose offsets were taken in that same record.
// Changing one without the other would put parameter values at wrong places.
const LVTOOLDESC kTools[3] = {
    {0x210, 120, 10002, 240, WORD(sizeof(TuneData)), 0x78, kFrag, kMethod, kCaps, kTuneParams, kEqualizePanes},
    {0x210, 130, 10003, 260, WORD(sizeof(TuneData)), 0x78, kFrag, kMethod, kCaps, kTuneParams, kExpandPanes},
    {0x210, 140, 10004, 280, WORD(sizeof(CalibrateData)), 0x50, kFrag, kMethod, kCaps, kCalParams, kCalPanes},
};

}  // namespace

extern "C" LVEXPORT int ToolEntryPoint(LVSITE *s) {
  // The first non-zero result ends the loop and is returned, so the tools after it are not
  // registered.
  for (const LVTOOLDESC &t : kTools)
    if (int e = LVRegisterTool(s, &t)) return e;
  return 0;
}
