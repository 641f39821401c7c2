// The area tools' registration, instance life, parameters, help and the state that binds a
// tool to an image window.
#include <cstdint>
#include <cstring>

#include "areakit.h"

namespace area {
namespace {

HMODULE g_module = nullptr;
// one status-bar source for all instances of the module's tools
int g_instances = 0;
// The first CommonInit registers this source and the last CommonTerminate gives it back. WholeInit
// and WholeTerminate both stay out of the count, so it remains balanced.
int g_source = 0;

const DWORD kMethod[5] = {0, 0, 0, 0, 0};
const DWORD kCaps[5] = {0x30004, 0, 0, 0, 0};
const DWORD kGlobalCaps[5] = {0x40004, 0, 0, 0, 0};
// Each single-shape mask carries the same bit that FragmentBit returns for its kind, so the two
// have to change together. The seven bits add up to 0xFE; the Global mask 0xFF also sets bit 1,
// while FragmentBit gives 0 for Global.
const DWORD kFragRect[5] = {0x02, 0, 0, 0, 0};
const DWORD kFragText[5] = {0x10, 0, 0, 0, 0};
const DWORD kFragEllipse[5] = {0x04, 0, 0, 0, 0};
const DWORD kFragWhole[5] = {0x80, 0, 0, 0, 0};
const DWORD kFragLine[5] = {0x20, 0, 0, 0, 0};
const DWORD kFragPoly[5] = {0x08, 0, 0, 0, 0};
const DWORD kFragWand[5] = {0x40, 0, 0, 0, 0};
const DWORD kFragGlobal[5] = {0xFF, 0, 0, 0, 0};

const LVPARAMDEF kEffectParam = {-32, 0, LVPT_TOOL, 1, LVPF_SET, kEffectOffset, 0};
const LVPARAMDEF kPaneHostParam = {-10, 0, LVPT_TOOLWND, 1, 0, kPaneHostOffset, 0};
// Offset 0 is not where the selection lives, as that is the effect field. SetSelection and
// ToolGetParameter serve -22 through the image's fragment instead of the data block.
const LVPARAMDEF kSelectionParam = {-22, 0, LVPT_FRAGMENT, 1, LVPF_SET | LVPF_GET, 0, 0};
const LVPARAMDEF kAspectParam = {-24, 0, 4, 1, LVPF_SET, kAspectOffset, 0};
// the host hands the effect of a new tool window to "##lv_Area_Type" as its parameter 1
const LVPARAMDEF kHostEffectParam = {1, 0, LVPT_TOOL, 1, LVPF_SET, kEffectOffset, 0};
const LVPARAMDEF *const kParams[] = {&kEffectParam, &kPaneHostParam, &kSelectionParam, &kAspectParam, nullptr};
const LVPARAMDEF *const kHostParams[] = {&kEffectParam, &kPaneHostParam, &kSelectionParam, &kAspectParam,
                                         &kHostEffectParam, nullptr};

const LVPANEDEF kRectPane = {1, 0, 9, 300, 120};
const LVPANEDEF kDragPane = {2, 0, 1, 301, 102};
const LVPANEDEF kLinePane = {1, 0, 9, 302, 105};
const LVPANEDEF kWandPane = {1, 0, 9, 304, 120};
const LVPANEDEF kWholePane = {1, 0, 9, 305, 120};
const LVPANEDEF kGlobalPane = {1, 0, 9, 710, 120};
const LVPANEDEF *const kRectPanes[] = {&kRectPane, &kDragPane, nullptr};
const LVPANEDEF *const kLinePanes[] = {&kLinePane, &kDragPane, nullptr};
const LVPANEDEF *const kWandPanes[] = {&kWandPane, &kDragPane, nullptr};
const LVPANEDEF *const kWholePanes[] = {&kWholePane, &kDragPane, nullptr};
const LVPANEDEF *const kGlobalPanes[] = {&kGlobalPane, nullptr};

// The constant is a WORD and the conversion would truncate silently, so AreaData has to stay below
// 65536 bytes.
constexpr WORD kSize = sizeof(AreaData);

// The descriptor keeps the pointers it is given rather than copies, so the flag, parameter and
// pane arrays must have static lifetime.
LVTOOLDESC Desc(DWORD textBase, DWORD icon, DWORD entryBase, const DWORD *frag, const DWORD *caps,
                const LVPARAMDEF *const *params, const LVPANEDEF *const *panes) {
  return LVTOOLDESC{0x300, textBase, icon, entryBase, kSize, 0, frag, kMethod, caps, params, panes};
}

// In registration order; Help looks the tools up in its own order below.
const LVTOOLDESC kTools[] = {
    Desc(600, 10006, 700, kFragGlobal, kGlobalCaps, kParams, kGlobalPanes),   // Area_Global
    Desc(140, 10002, 240, kFragWhole, kCaps, kParams, kWholePanes),           // Area_Whole
    Desc(100, 10000, 200, kFragRect, kCaps, kParams, kRectPanes),             // Area_Rect
    Desc(160, 10003, 260, kFragEllipse, kCaps, kParams, kRectPanes),          // Area_Ellipse
    Desc(400, 10005, 500, kFragPoly, kCaps, kParams, kRectPanes),             // Area_Poly
    Desc(120, 10001, 220, kFragText, kCaps, kParams, kRectPanes),             // Area_Text
    Desc(440, 10008, 540, kFragWand, kCaps, kParams, kWandPanes),             // Area_Wand
    Desc(180, 10004, 280, kFragLine, kCaps, kParams, kLinePanes),             // Area_Line
    Desc(800, 10006, 900, kFragGlobal, kGlobalCaps, kHostParams, kGlobalPanes),  // ##lv_Area_Type
};

// Help: the internal-name text of each tool and its help-context text.
struct HelpEntry {
  // nameText repeats the text base of the tool's row in kTools, so a new tool needs a row in both
  // tables. The bases 600 and 800 share one help context.
  UINT nameText, contextText;
};
const HelpEntry kHelp[] = {{100, 20001}, {120, 20002}, {140, 20004}, {160, 20003}, {180, 20005},
                           {400, 20006}, {440, 20008}, {600, 20009}, {800, 20009}};

// Fails before anything is counted or opened if there is no data block. After that point each step
// has its counterpart in CommonTerminate: the instance count, the status-bar source and style
// dialog 2.
int CommonInit(LVSITE *s, LVTOOLINSTANCE *t, int kind, int fragmentType) {
  AreaData *d = Data(s, t);
  if (!d) return LVE_BADARG;
  d->site = s;
  d->self = t;
  d->kind = kind;
  d->fragmentType = fragmentType;
  if (g_instances++ == 0) g_source = LVRegisterSBSource(s, 2, 100, 1);
  d->drag = LVGetProfileInt(s, "Area Tool", "Drag", 0);
  LVLoadStyleData(s, 2, &d->edgeStyle, kind == kGlobal ? "Selection Tool" : "Area Tool");
  // Must follow the load, which fills the whole edge style; a stored insert mode would otherwise
  // carry over into the new instance.
  d->edgeStyle.insertMode = 0;
  LVOpenStyleDlg(s, 2);
  return 0;
}

// extraStyle is the second style dialog that the tool's init opened, 1 for Line and 3 for Wand, or
// 0 for none. Without a data block nothing is released or uncounted, which matches an init that
// failed.
int CommonTerminate(LVSITE *s, LVTOOLINSTANCE *t, int extraStyle) {
  AreaData *d = Data(s, t);
  if (!d) return 0;
  LVCloseAllToolTuners(s, t);  // the panes let their handler and hook go first
  if (g_instances > 0 && --g_instances == 0) {
    LVUnregisterSBSource(s, g_source);
    g_source = 0;
  }
  LVCloseStyleDlg(s, 2);
  if (extraStyle) LVCloseStyleDlg(s, extraStyle);
  if (d->lastShape) DeleteFragment(d->lastShape);
  d->lastShape = nullptr;
  // From here on SetSelection accepts calls without acting on them.
  d->state |= kTerminated;
  return 0;
}

// Stores the effect first and judges it afterwards, so a refusal has to delete the stored
// parameter again. The effect held before the call is not restored. A return of 0 means the effect
// was kept and, unless it is a holds-only or whole-image tool, prepared for the present selection.
int SetEffect(LVSITE *s, LVTOOLINSTANCE *t, AreaData *d, void *source, bool fromHost) {
  if (int r = LVCopyParameter(s, &d->effect, source, LVPT_TOOL, 1)) return r;
  if (fromHost) d->request = d->effect != nullptr;
  // The low three bits of the first caps word select the case: 3 makes the tool a mere holder, 1 a
  // whole-image run, and other values go through the selection checks. For example, caps 0x30004
  // give 4, the ordinary path. Both flags are recomputed on each call and stay 0 when the effect
  // arrives as parameter -32.
  const DWORD method = d->effect ? LVGetCapsFlags(s, d->effect, 0) & 7 : 0;
  d->holdsOnly = fromHost && d->effect && method == 3;
  d->wholeImage = fromHost && d->effect && method == 1;
  // These two cases do not work on a selection, so neither the shape test nor PrepareEffect
  // applies to them.
  if (d->holdsOnly || d->wholeImage) return 0;
  static const int kBits[] = {1, 2, 4, 8, 32, 16, 64};
  bool any = false;
  // One accepted shape is enough, even if it is not this tool's own. Once any is true, the short
  // circuit skips the remaining tests.
  for (int bit : kBits) any = any || IsEffectCompatible(d, d->effect, bit);
  if (!any) {
    LVDeleteParameter(s, &d->effect, LVPT_TOOL);
    return 111;
  }
  // Null when the tool is inactive or no selection is chosen; PrepareEffect is called all the
  // same, and its error makes the effect be dropped.
  FRAGMENT *f = GetAreaFragment(d);
  int r = PrepareEffect(s, t, d->effect, f, 0);
  if (f) DeleteFragment(f);
  if (r) {
    LVDeleteParameter(s, &d->effect, LVPT_TOOL);
    return r;
  }
  // Tuner 2 is the drag pane, the one declared with id 2 in kDragPane.
  if (d->paneHost && LVIsTunerOpen(s, t, 2)) LVCloseTuner(s, t, 2);
  return 0;
}

// An inactive or terminated tool, and the Whole and Line kinds, report success without touching
// the image. Otherwise a null fragment clears the selection and a non-null one replaces it, after
// which the effect's parameters and the buttons follow.
int SetSelection(LVSITE *s, AreaData *d, void *source) {
  if (!IsActive(d) || (d->state & kTerminated) || d->kind == kWhole || d->kind == kLine) return 0;
  FRAGMENT *f = *static_cast<FRAGMENT **>(source);
  if (!f) {
    LVFreeImageFrg(s, d->image, 0, d->fragmentType);
    // With 4, GetAreaFragment returns null, so the update below prepares the effect without a
    // fragment.
    d->paint->which = 4;
  } else {
    // Only the tool's own shape is taken; Global, for instance, accepts rectangles. The text
    // number is kept until ToolHelp shows it with command 10 or drops it with command 11.
    if (GetFragmentType(f) != d->fragmentType) {
      d->errorText = 1054;
      return LVE_TOOL;
    }
    // The caller's fragment stays the caller's. This copy is handed to the image and then released
    // here, so its inverted flag has to be read before the delete.
    FRAGMENT *copy = CreateFragmentIndirect(f);
    if (!copy) return LVE_MEMORY;
    LVSetImageFrg(s, d->image, copy, 0);
    d->paint->inverted = IsFrgInverted(copy);
    d->paint->which = 3;
    DeleteFragment(copy);
  }
  UpdateEffectFromArea(d);
  UpdateAreaButtons(d);
  return 0;
}

}  // namespace

HMODULE Module() { return g_module ? g_module : LvThisModule(); }
int StatusSource() { return g_source; }

AreaData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<AreaData *>(LVGetDataAddress(s, t)) : nullptr; }

int LoadText(UINT id, char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Emptied first so that a missing string leaves "" in the buffer; ToolHelp relies on this when
  // it tests the first character.
  buffer[0] = 0;
  return LoadStringA(Module(), id, buffer, size);
}

int FragmentBit(int kind) {
  switch (kind) {
    case kRect: return 0x02;
    case kText: return 0x10;
    case kEllipse: return 0x04;
    case kWhole: return 0x80;
    case kLine: return 0x20;
    case kPoly: return 0x08;
    case kWand: return 0x40;
    case kGlobal: return 0;
    default: return -1;
  }
}

// Turns paint->which into a lookup: 0 asks for slot 1, the previous fragment, and 1 to 3 ask for
// slot 0, the current one. The caller must delete a non-null result.
FRAGMENT *GetAreaFragment(AreaData *d) {
  if (!IsActive(d)) return nullptr;
  switch (d->paint->which) {
    case 0: return LVGetImageFrg(d->site, d->image, 1, d->fragmentType);
    case 1:
    case 2:
    case 3: return LVGetImageFrg(d->site, d->image, 0, d->fragmentType);
    default: return nullptr;
  }
}

// Binds the tool to a window, or unbinds it when window is null, which also clears paint and so
// makes HasImage false. The compatibility bit, image and paint must all be set before the IsActive
// test, since it reads all three. kActive itself is left alone, so a current tool stays current
// across image changes.
void SetAreaImage(AreaData *d, HWND window) {
  LVSITE *s = d->site;
  if (IsEffectCompatibleWithImage(d, d->effect, window)) d->state &= ~kIncompatible;
  else d->state |= kIncompatible;
  d->image = window;
  d->paint = window ? reinterpret_cast<PaintState *>(LVGetImageFragPaintStruct(s, window, int(LVGetToolID(s, d->self))))
                    : nullptr;
  if (IsActive(d) && !d->holdRefresh) RefreshArea(d);
  UpdateAreaButtons(d);
}

// The effect of the current tool window is the one the live preview shows on the image; when
// the window stops being current (another is, or it closes) the preview is taken away, which
// puts the image's own pixels back.
void ActivateArea(AreaData *d) {
  if (d->state & kActive) return;
  // Set before RefreshArea, which returns at once for a tool that is not active.
  d->state |= kActive;
  RefreshArea(d);
  UpdateAreaButtons(d);
  if (d->effect && d->paneWnd) LVPreview_SetActiveTool(d->site, d->paneWnd, d->effect, 1);
}

void DeactivateArea(AreaData *d) {
  if (!(d->state & kActive)) return;
  d->state &= ~kActive;
  UpdateAreaButtons(d);
  // The preview is taken away only while it still belongs to this effect; another tool may already
  // have claimed it.
  if (d->effect && LVPreview_GetActiveTool() == d->effect) LVPreview_SetActiveTool(d->site, nullptr, nullptr, 0);
}

// Goes back to the image's current selection, giving up a previous-fragment or none-chosen state.
// The early return stands before LVFreezeError so that each freeze meets its unfreeze.
void RefreshArea(AreaData *d) {
  if (!IsActive(d)) return;
  LVSITE *s = d->site;
  LVFreezeError(s);
  FRAGMENT *f = LVGetImageFrg(s, d->image, 0, d->fragmentType);
  d->paint->which = 3;
  d->paint->inverted = f ? IsFrgInverted(f) : 0;
  if (f) DeleteFragment(f);
  UpdateEffectFromArea(d);
  LVUnfreezeError(s);
}

// Needs an image but not an active tool. When inactive, GetAreaFragment yields null and the effect
// is prepared without a selection. The result of PrepareEffect is ignored here, whereas SetEffect
// drops the effect on an error.
void UpdateEffectFromArea(AreaData *d) {
  if (!HasImage(d)) return;
  FRAGMENT *f = GetAreaFragment(d);
  d->paint->inverted = f ? IsFrgInverted(f) : 0;
  PrepareEffect(d->site, d->self, d->effect, f, 0);
  if (f) DeleteFragment(f);
}

void UpdateAreaButtons(AreaData *d) {
  LVSITE *s = d->site;
  // Disabling the Apply button while it has the focus can leave the thread with no focus window.
  // The state is noted beforehand so that focus is restored only if this call lost it, and only
  // for an active tool.
  const bool hadFocus = GetFocus() != nullptr;
  LVUpdateToolBar(s, 2);
  if (d->paneWnd && d->mainPane)
    if (HWND apply = GetDlgItem(d->paneWnd, 105 + LVGetPaneIDShift(s, d->mainPane)))
      EnableWindow(apply, HasImage(d) && !d->holdsOnly);
  if (hadFocus && !GetFocus() && IsActive(d)) {
    HWND to = d->paneWnd ? d->paneWnd : LVGetActiveOLEFrameWnd(s);
    if (to) SetFocus(to);
  }
}

}  // namespace area

using namespace area;

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  // The registration gets the address of each descriptor, which is valid because kTools lives as
  // long as the module.
  for (const LVTOOLDESC &desc : kTools) LVRegisterTool(s, &desc);
  return 0;
}

LVEXPORT int RectInit(LVSITE *s, LVTOOLINSTANCE *t) { return CommonInit(s, t, kRect, FRGT_RECT); }
LVEXPORT int TextInit(LVSITE *s, LVTOOLINSTANCE *t) { return CommonInit(s, t, kText, FRGT_TEXT); }
LVEXPORT int EllipseInit(LVSITE *s, LVTOOLINSTANCE *t) { return CommonInit(s, t, kEllipse, FRGT_ELLIPSE); }
LVEXPORT int PolygonInit(LVSITE *s, LVTOOLINSTANCE *t) { return CommonInit(s, t, kPoly, FRGT_POLYGON); }
LVEXPORT int GlobalInit(LVSITE *s, LVTOOLINSTANCE *t) { return CommonInit(s, t, kGlobal, FRGT_RECT); }
// Style dialog 1 opened here is closed by ToolTerminate, which recognises the tool by kind kLine.
LVEXPORT int LineInit(LVSITE *s, LVTOOLINSTANCE *t) {
  int r = CommonInit(s, t, kLine, FRGT_LINE);
  if (r) return r;
  AreaData *d = Data(s, t);
  d->lastShape = nullptr;
  LVLoadStyleData(s, 1, d->lineStyle, "Area Tool");
  LVOpenStyleDlg(s, 1);
  return 0;
}
// Style dialog 3 is closed only by WandTerminate; ToolTerminate would leave it open.
LVEXPORT int WandInit(LVSITE *s, LVTOOLINSTANCE *t) {
  int r = CommonInit(s, t, kWand, FRGT_MASK);
  if (r) return r;
  AreaData *d = Data(s, t);
  LVLoadStyleData(s, 3, &d->wandStyle, "Area Tool");
  LVOpenStyleDlg(s, 3);
  return 0;
}
// Does not go through CommonInit: it takes no instance count and opens no style dialog, so it must
// be paired with WholeTerminate, which releases neither.
LVEXPORT int WholeInit(LVSITE *s, LVTOOLINSTANCE *t) {
  AreaData *d = Data(s, t);
  if (!d) return LVE_BADARG;
  d->site = s;
  d->self = t;
  d->kind = kWhole;
  d->fragmentType = FRGT_EMPTY;
  d->drag = LVGetProfileInt(s, "Area Tool", "Drag", 0);
  LVLoadStyleData(s, 2, &d->edgeStyle, "Area Tool");
  d->edgeStyle.insertMode = 0;
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  AreaData *d = Data(s, t);
  return CommonTerminate(s, t, d && d->kind == kLine ? 1 : 0);
}
LVEXPORT int WandTerminate(LVSITE *s, LVTOOLINSTANCE *t) { return CommonTerminate(s, t, 3); }
LVEXPORT int WholeTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  LVCloseAllToolTuners(s, t);
  if (AreaData *d = Data(s, t)) d->state |= kTerminated;
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *destination) {
  if (!destination) return LVE_BADARG;
  if (id != -22) return LVE_NOENTRY;
  if (index != 0) return LVE_INDEX;
  AreaData *d = Data(s, t);
  if (!d) return LVE_BADARG;
  // Whole and Line, like an inactive tool, answer with a null fragment and no error of their own.
  // The share is deleted after LVCopyParameter has filled the destination.
  FRAGMENT *f = d->kind == kWhole || d->kind == kLine ? nullptr : GetAreaFragment(d);
  int r = LVCopyParameter(s, destination, &f, LVPT_FRAGMENT, 1);
  if (f) DeleteFragment(f);
  return r;
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *source) {
  if (!source) return LVE_BADARG;
  if (index != 0) return LVE_INDEX;
  AreaData *d = Data(s, t);
  if (!d) return LVE_BADARG;
  switch (id) {
    case 1:  // only "##lv_Area_Type" lists parameter 1: the effect the host gives it
      return SetEffect(s, t, d, source, true);
    case -32: return SetEffect(s, t, d, source, false);
    // An aspect of 0 turns the constraint off, any other value turns it on. The running handler is
    // told only if there is one, while the host's aspect mode is set in both cases.
    case -24:
      LVCopyParameter(s, &d->aspect, source, 4, 1);
      d->aspectOn = d->aspect != 0;
      if (d->handler) LVSetAspect(s, d->handler, d->aspectOn, DWORD(d->aspect));
      LVSetGSAspectMode(s, d->aspectOn, d->aspect);
      return 0;
    case -22: return SetSelection(s, d, source);
    default: return LVE_NOENTRY;
  }
}

// Commands 0, 2 and 4 open a tool's help, 10 shows the pending error and 11 discards it. Help
// returns -1 for an id that is not one of this module's tools.
LVEXPORT int ToolHelp(LVSITE *s, int command, void *argument) {
  switch (command) {
    case 0:
    case 2:
    case 4: {
      WORD id = 0;
      if (command == 4) {
        if (!argument) return -1;
        // Command 4 passes a structure with the id in the two bytes at offset 4. Commands 0 and 2
        // pass the id itself in the pointer's low word, so 0x12345 gives 0x2345.
        memcpy(&id, static_cast<const BYTE *>(argument) + 4, sizeof id);
      } else {
        id = WORD(reinterpret_cast<uintptr_t>(argument) & 0xFFFF);
      }
      for (const HelpEntry &e : kHelp) {
        char name[21];
        LoadText(e.nameText, name, sizeof name);
        // Ids are looked up from the registered names at each call, because the table knows only
        // the name texts. Names longer than 20 characters would be cut by the buffer and not
        // match.
        if (name[0] && LVGetRegToolIDNumber(s, name) == id) return LVCallStandardHelp(s, Module(), e.contextText);
      }
      return -1;
    }
    case 10: {
      AreaData *d = Data(s, static_cast<LVTOOLINSTANCE *>(argument));
      if (d && d->errorText) {
        char text[128], caption[32];
        LoadText(UINT(d->errorText), text, sizeof text);
        LoadText(1, caption, sizeof caption);
        // Cleared before the box opens, so another command 10 arriving while it is up finds
        // nothing to show.
        d->errorText = 0;
        LVErrorMessageBox(s, 0, text, caption, nullptr, 0x2010);
      }
      return 0;
    }
    case 11:
      if (AreaData *d = Data(s, static_cast<LVTOOLINSTANCE *>(argument))) d->errorText = 0;
      return 0;
    default: return -1;
  }
}

}  // extern "C"
