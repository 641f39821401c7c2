// The Insert tool module: the registration record, the instance's parameters and settings,
// and the entries the host binds by name.
#include <psclamp.h>
#include <thumbkit.h>

#include <algorithm>
#include <cstddef>

#include "inserttool.h"

// Set by DllMain when the process attaches. InsertHelp, the dithering names loaded in
// insertpane.cpp and the progress indicator in insertrun.cpp all go through it, so it must be set
// before any of them runs.
HMODULE g_insertModule = nullptr;

namespace {

const DWORD kFragmentFlags[7] = {2, 2, 2, 2, 2, 2, 2};
const DWORD kMethodFlags[7] = {5, 5, 5, 5, 5, 5, 5};
const DWORD kCapsFlags[7] = {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};

#define INSERT_PARAM(id, type, flags, field) \
  { id, 0, type, 1, flags, WORD(offsetof(InsertData, field)), 0 }
// The macro stores each field's offset in a WORD, so entries stay tied to their fields by name
// even when InsertData is reordered. A new entry needs a larger array size here and its own
// pointer in kParamList, before the closing null.
const LVPARAMDEF kParams[12] = {
    INSERT_PARAM(-5, LVPT_WA, 0, work),          INSERT_PARAM(-4, LVPT_WA, 2, input),
    INSERT_PARAM(0, LVPT_WA, 2, image),          INSERT_PARAM(1, LVPT_WA, 2, mask),
    INSERT_PARAM(-6, LVPT_FRAGMENT, 0x1A, target), INSERT_PARAM(-8, LVPT_FRAGMENT, 0, outFrg),
    INSERT_PARAM(-16, 0, 2, noPreview),          INSERT_PARAM(-9, 0, 0, noProgress),
    INSERT_PARAM(51, LVPT_WA, 2, layerMaskSrc),  INSERT_PARAM(-28, 0, 2, ignoreTransparency),
    INSERT_PARAM(59, 2, 0, layerFlags),          INSERT_PARAM(2, 2, 0, toolId),
};
#undef INSERT_PARAM
const LVPARAMDEF *const kParamList[] = {&kParams[0], &kParams[1], &kParams[2], &kParams[3],  &kParams[4],
                                        &kParams[5], &kParams[6], &kParams[7], &kParams[8],  &kParams[9],
                                        &kParams[10], &kParams[11], nullptr};
const LVPANEDEF kHookPane = {0, 0, 8, 301, 1};
const LVPANEDEF kImagePane = {1, 0, 9, 300, 100};
const LVPANEDEF *const kPaneList[] = {&kHookPane, &kImagePane, nullptr};
// Both the data size in kInsertTool and the offsets in kParams are cut to a WORD. A larger struct
// would wrap without notice, so the build stops here instead.
static_assert(sizeof(InsertData) < 65536);
const LVTOOLDESC kInsertTool = {0x300,          100,          10000,      200,        WORD(sizeof(InsertData)), 0x7F,
                                kFragmentFlags, kMethodFlags, kCapsFlags, kParamList, kPaneList};

}  // namespace

// Gives null for a null instance, which is why the entries below can test the result once instead
// of testing t first.
InsertData *InsertDataOf(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<InsertData *>(LVGetDataAddress(s, t)) : nullptr;
}

LVAPI_C BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_insertModule = instance;
    if (!ThumbStart(instance)) return FALSE;
  } else if (reason == DLL_PROCESS_DETACH) {
    ThumbStop();
  }
  return TRUE;
}

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kInsertTool); }

LVEXPORT int InsertHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, g_insertModule, 20000); }

// Loads the saved settings and gives the instance its starting values. Interpolate is reduced to 0
// or 1, and a stored dithering type of 35 would be held to 20.
LVEXPORT int InsertInit(LVSITE *s, LVTOOLINSTANCE *t) {
  InsertData *d = InsertDataOf(s, t);
  if (!d) return 0;
  // ForgetInsertHooks has no site argument and looks instances up through this one, so it has to
  // be set before any hook is recorded.
  d->site = s;
  d->previewOn = 1;
  d->interpolate = LVGetProfileInt(s, "Insert Tool", "Interpolate", 1) ? 1 : 0;
  d->ditherMethod = plugsupport::Clamped(LVGetProfileInt(s, "Insert Tool", "DitheringType", 1), 0, 20);
  d->noLayerMask = 1;
  d->layerMaskSrc = nullptr;
  d->ignoreTransparency = 0;
  d->toolId = 0;
  // From here on ToolBeingHooked can find the instance when the host installs its hook.
  RegisterInsertInstance(t);
  return 0;
}

// Undoes InsertInit and whatever a run or preview left behind. The order matters: the overlay goes
// while prevWindow is still recorded, and the hook entries go while the instance's data can still
// be looked up.
LVEXPORT int InsertTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  InsertData *d = InsertDataOf(s, t);
  if (!d) return 0;
  FreeInsertRun(s, t, d);
  if (d->prevWindow) HideInsertPreview(s, d, d->prevWindow);
  ClearInsertPreviewRecord(d);
  ForgetInsertHooks(d);
  UnregisterInsertInstance(t);
  LVWriteProfileInt(s, "Insert Tool", "DitheringType", plugsupport::Clamped(d->ditherMethod, 0, 20));
  LVWriteProfileInt(s, "Insert Tool", "Interpolate", d->interpolate);
  return 0;
}

// The default setter runs first, so everything after it works from the fields as they stand once
// the value is in. Its result is returned whatever the pane updates do.
LVEXPORT int InsertSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  InsertData *d = InsertDataOf(s, t);
  if (!d) return LVE_NOTOOL;
  const int result = LVDefSetParameter(s, t, id, index, value);
  if (id == -6) {
    if (d->target) SetFrgInversion(d->target, 0);
    if (d->paneWindow && d->pane)
      EnableWindow(GetDlgItem(d->paneWindow, 102 + LVGetPaneIDShift(s, d->pane)), d->target ? TRUE : FALSE);
  }
  // Runs for every id, because the input, target, image, mask and noPreview each help decide
  // whether a preview can show. An unchanged preview returns early there.
  UpdateInsertPreview(s, d);
  if (id == 0 || id == 1) UpdateInsertThumbnail(s, d);
  if ((id == 0 || id == 1 || id == -4) && d->paneWindow && d->pane) {
    // The combo's contents depend on the input's pixel type, so it is refilled only on the first
    // fill or when the input appears, goes away or changes type.
    const int had = d->input ? 1 : 0, type = d->input ? d->input->GetType() : 0;
    if (!d->comboFilled || had != d->comboHadInput || type != d->comboInputType) FillDitheringCombo(s, d);
  }
  return result;
}

LVEXPORT int InsertProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  InsertData *d = InsertDataOf(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  return BeginInsert(s, t, d);
}

LVEXPORT int InsertPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  InsertData *d = InsertDataOf(s, t);
  if (!d) return LVE_NOTOOL;
  return InsertRow(s, t, d, y);
}

LVEXPORT int InsertProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  InsertData *d = InsertDataOf(s, t);
  if (!d) return 0;
  FreeInsertRun(s, t, d);
  if (d->paneWindow && d->pane) {
    // BM_SETCHECK sends no click back to ImagePaneProc, so the flag is cleared here by hand. It
    // must be 0 before UpdateInsertPreview, which then takes the overlay down.
    d->previewOn = 0;
    SendDlgItemMessageA(d->paneWindow, 102 + LVGetPaneIDShift(s, d->pane), BM_SETCHECK, 0, 0);
    UpdateInsertPreview(s, d);
  }
  return 0;
}

}  // extern "C"
