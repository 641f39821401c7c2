// The pen tool module: registration, the effect parameter, Init and Terminate, help and the
// pen's messages, the pane "Pen parameters" and the hook that takes the strokes.
#include <hostsel.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "pentool.h"

// Lets the user paint an effect with the mouse: the pane callback installs a hook when it is
// attached or activated, and the hook turns button presses and moves into PenDab calls. The link
// between them is the PenTool data block, holding the stroke flags, the stroke window, the hook
// handle and the style record. The hook receives a 32-bit number instead of a pointer, so a
// mutex-guarded table maps numbers back to instances. ToolSetParameter vets the effect before
// keeping it, and ToolTerminate removes the hook before the instance leaves the table.
HMODULE g_penModule = nullptr;

namespace {

HCURSOR g_penCursor = nullptr;

const DWORD kFragmentFlags[7] = {3, 0, 0, 0, 0, 0, 0};
const DWORD kMethodFlags[7] = {0, 0, 0, 0, 0, 0, 0};
const DWORD kCapsFlags[7] = {0x10804, 0, 0, 0, 0, 0, 0};
// The offset points at effectTool in the data block, and id -32 is the one ToolSetParameter
// stores, so the two must change together.
const LVPARAMDEF kEffect = {-32, 0, LVPT_TOOL, 1, 2, WORD(offsetof(PenTool, effectTool)), 0};
const LVPARAMDEF *const kParams[] = {&kEffect, nullptr};
const LVPANEDEF kPane = {1, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kPenTool = {0x210,          100,          10000,      200,     WORD(sizeof(PenTool)), 16,
                             kFragmentFlags, kMethodFlags, kCapsFlags, kParams, kPanes};

// The hook's user word is 32 bits: the instances are known to it by number.
std::mutex g_lock;
std::vector<PenTool *> g_hooked;

// Numbers start at 1, so 0 never names an instance. The whole table is searched for d before a
// free slot is taken; otherwise a hook reinstalled after another instance left could register d
// twice.
DWORD HookNumber(PenTool *d) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (size_t i = 0; i < g_hooked.size(); ++i)
    if (g_hooked[i] == d) return DWORD(i + 1);
  // A slot emptied by Forget is reused before the table grows.
  for (size_t i = 0; i < g_hooked.size(); ++i)
    if (!g_hooked[i]) return g_hooked[i] = d, DWORD(i + 1);
  g_hooked.push_back(d);
  return DWORD(g_hooked.size());
}

// Gives null for 0, for a number past the end and for a forgotten instance; HookProc then leaves
// the message alone.
PenTool *Hooked(DWORD n) {
  std::lock_guard<std::mutex> lock(g_lock);
  return n >= 1 && n <= g_hooked.size() ? g_hooked[n - 1] : nullptr;
}

// Clears the slot instead of erasing it, because a number is a position. With A, B, C as 1, 2, 3,
// forgetting B leaves C at 3, and the next new instance gets 2.
void Forget(PenTool *d) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (PenTool *&p : g_hooked)
    if (p == d) p = nullptr;
}

PenTool *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<PenTool *>(LVGetDataAddress(s, t)) : nullptr; }

std::string Text(UINT id) {
  char buf[256] = {};
  LoadStringA(g_penModule, id, buf, sizeof buf);
  return buf;
}

// The offset of this pane's control ids, 0 while no pane is attached. Code that addresses the
// check box must use 101 plus this value.
int Shift(LVSITE *s, PenTool *d) { return d->pane ? LVGetPaneIDShift(s, d->pane) : 0; }

int HookProc(LVSITE *s, MSG *msg, DWORD user, int *value);

// Can be called repeatedly: the old hook goes first, so an instance holds one at a time. The
// number is entered in the table before the hook is set, since HookProc ignores numbers it can't
// look up.
void InstallHook(LVSITE *s, PenTool *d) {
  if (d->hook) LVRemoveLVHook(s, d->hook);
  d->hook = nullptr;
  d->hookId = HookNumber(d);
  LVHOOKDESC desc = {HookProc, d->hookId, 0x1005, g_penModule};
  d->hook = LVSetLVHook(s, &desc);
}

// The table entry stays, so a pane attached again gets the same number; only ToolTerminate gives
// it up.
void RemoveHook(LVSITE *s, PenTool *d) {
  if (d->hook) LVRemoveLVHook(s, d->hook);
  d->hook = nullptr;
}

void ShowError(LVSITE *s, const std::string &text) {
  LVErrorMessageBox(s, 0, text.c_str(), Text(1).c_str(), nullptr, MB_TASKMODAL);
}

// Before a stroke: the effect must run on the window's image; else the types it runs on.
bool TypeCheck(LVSITE *s, PenTool *d, HWND window) {
  if (PenCanRunOnWindow(s, d->effectTool, window) || !d->active) return true;
  // The order matches the string ids from 1057 up, not the numeric order: 32 is named by 1061 and
  // 16 by 1062.
  static const int kTypes[7] = {1, 2, 4, 8, 32, 16, 64};
  std::vector<std::string> names;
  for (int k = 0; k < 7; ++k)
    if (PenCanRunTool(s, d->effectTool, kTypes[k])) names.push_back(Text(UINT(1057 + k)));
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    // The last name is joined by string 1056, earlier ones by a comma: three names give "A, B",
    // then string 1056, then "C".
    if (i) list += i + 1 == names.size() ? Text(1056) : ", ";
    list += names[i];
  }
  char text[256];
  std::snprintf(text, sizeof text, Text(1055).c_str(), list.c_str());
  ShowError(s, text);
  return false;
}

// Refuses with a message on flag 0x400000 alone, or on 0x100000 together with bit 0. Where there
// is no document, no active layer or no readable flags, the stroke is allowed.
bool LayerCheck(LVSITE *s, PenTool *d, HWND window) {
  if (!d->active) return true;
  void *doc = LVGetImageObj(s, window);
  if (!doc) return true;
  const int layer = LVGetActiveLayer(s, doc);
  DWORD flags = 0;
  if (layer < 0 || !LVGetLayerPSDFlags(s, doc, layer, &flags)) return true;
  if (flags & 0x400000) return ShowError(s, Text(1070)), false;
  if ((flags & 0x100000) && (flags & 1)) return ShowError(s, Text(1071)), false;
  return true;
}

bool Usable(LVSITE *s, HWND w) { return w && LVIsImageWnd(s, w) && !IsIconic(w); }
bool ShiftOrCtrl() { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) || (GetAsyncKeyState(VK_CONTROL) & 0x8000); }

// the instance whose data block this is (the block lies at LVTOOLINSTANCE_DATA in it)
LVTOOLINSTANCE *ToolOf(LVSITE *, PenTool *d) {
  // Valid only for the block inside a live instance; a PenTool copied elsewhere would give a wrong
  // pointer.
  return d ? reinterpret_cast<LVTOOLINSTANCE *>(reinterpret_cast<BYTE *>(d) - LVTOOLINSTANCE_DATA) : nullptr;
}

// Drops the result of PenPrepareEffect, unlike HOOKMSG_INSTALLED, which prints it, and
// ToolSetParameter, which returns it.
void Prepare(LVSITE *s, PenTool *d, bool frozen) {
  if (frozen) LVFreezeError(s);
  PenPrepareEffect(s, d->effectTool);
  if (frozen) LVUnfreezeError(s);
}

// Does nothing unless the pane exists and its check box is ticked. The record is saved before the
// dialog is bound to it.
void BindStyle(LVSITE *s, PenTool *d) {
  if (d->paneWindow && SendDlgItemMessageA(d->paneWindow, 101 + Shift(s, d), BM_GETCHECK, 0, 0) == BST_CHECKED) {
    LVSaveStyleData(s, 0, &d->style, "Pen Tool");
    LVBindStyleDlg(s, 0, d->paneWindow, &d->style, 0);
  }
}

int StartStroke(LVSITE *s, PenTool *d, MSG *msg, bool left) {
  d->strokeWindow = msg->hwnd;
  (left ? d->leftStroke : d->rightStroke) = 1;
  // The casts to short keep the sign: a low word of 0xFFFE becomes -2, not 65534.
  POINT p = {short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
  const int e = PenDab(s, d, msg->hwnd, p, left ? 1 : 0, 1);
  // A failed first dab takes back the flag and the window, so later moves don't continue a stroke
  // that never began.
  if (e) {
    LVPrintError(s, e, ToolOf(s, d));
    (left ? d->leftStroke : d->rightStroke) = 0;
    d->strokeWindow = nullptr;
  } else if (left) {
    LVPreview_InvalidateImageData();
  }
  return 1;
}

// Returns 1 where it answers the message itself and 2 where it leaves it alone; the two source
// messages pass on the answer of LVDefLVHookProc.
int HookProc(LVSITE *s, MSG *msg, DWORD user, int *value) {
  PenTool *d = Hooked(user);
  if (!d || !msg || d->running) return 2;
  // On entry *value selects the group of messages, and on exit it carries the reply, so it is read
  // first. A null pointer counts as 0, hence the code under class 4 can write *value unchecked.
  const int cls = value ? *value : 0;
  if (cls == 4) {
    if (!d->active) return 2;
    switch (msg->message) {
      case WM_LBUTTONDOWN:
        // With Shift or Ctrl down the click is left alone, and a left stroke can't start during a
        // right one.
        if (!Usable(s, msg->hwnd) || ShiftOrCtrl() || d->rightStroke) return 2;
        if (!TypeCheck(s, d, msg->hwnd) || !LayerCheck(s, d, msg->hwnd)) return 2;
        StartStroke(s, d, msg, true);
        *value = 0;
        return 1;
      case WM_RBUTTONDOWN:
        if (!Usable(s, msg->hwnd) || d->leftStroke) return 2;
        if (!TypeCheck(s, d, msg->hwnd)) return 2;
        StartStroke(s, d, msg, false);
        *value = 0;
        return 1;
      case WM_MOUSEMOVE: {
        if (!d->leftStroke && !d->rightStroke) return 2;
        // Equality, not a bit test: with Shift held wParam is 1 + 4 = 5, so no dab is made, yet
        // the stroke flag stays set and painting resumes once Shift is released.
        const bool left = msg->wParam == MK_LBUTTON && d->leftStroke, right = msg->wParam == MK_RBUTTON && d->rightStroke;
        if ((left || right) && msg->hwnd == d->strokeWindow && Usable(s, d->strokeWindow)) {
          POINT p = {short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
          const int e = PenDab(s, d, d->strokeWindow, p, left ? 1 : 0, 0);
          if (e) {
            LVPrintError(s, e, ToolOf(s, d));
            // Ends the stroke, so one error isn't repeated on each further move; painting needs a
            // new button press.
            d->leftStroke = d->rightStroke = 0;
            d->strokeWindow = nullptr;
          }
          LVPreview_InvalidateImageData();
        }
        return 2;
      }
      case WM_SETCURSOR: {
        HWND w = reinterpret_cast<HWND>(msg->wParam);
        // The high word is the mouse message behind this one and is zero when a menu is entered;
        // the low word is the hit-test code.
        if (HIWORD(msg->lParam) && LOWORD(msg->lParam) == HTCLIENT && Usable(s, w) && !ShiftOrCtrl() &&
            PenCanRunOnWindow(s, d->effectTool, w)) {
          void *doc = LVGetImageObj(s, w);
          DWORD flags = 0;
          const int layer = doc ? LVGetActiveLayer(s, doc) : -1;
          // The same layer flags as in LayerCheck, but without a message box, and here unreadable
          // flags mean no pen cursor.
          if (doc && layer >= 0 && LVGetLayerPSDFlags(s, doc, layer, &flags) && !(flags & 0x400000) &&
              !((flags & 0x100000) && (flags & 1))) {
            SetCursor(g_penCursor);
            *value = 1;
            return 1;
          }
        }
        return 2;
      }
      case 0x4DC: {
        int result = 0;
        // The default processing runs first, and its result is kept in a local so that it can be
        // handed back after the pen's own work.
        const int answer = LVDefLVHookProc(s, msg, &result);
        if (msg->wParam || !msg->lParam) {
          Prepare(s, d, true);
          d->sourceKept = 0;
        }
        if (!msg->wParam && msg->hwnd)
          if (void *doc = LVGetImageObj(s, msg->hwnd)) LVResetObjSource(s, doc);
        if (value) *value = result;
        return answer;
      }
      case 0x4DD: {
        int result = 0;
        const int answer = LVDefLVHookProc(s, msg, &result);
        Prepare(s, d, true);
        if (msg->wParam <= 3) d->sourceKept = 0;
        if (value) *value = result;
        return answer;
      }
    }
    return 2;
  }
  switch (msg->message) {
    case WM_LBUTTONUP:
      // The window may have been destroyed during the stroke, so the handle is tested before use.
      if (d->strokeWindow && IsWindow(d->strokeWindow)) LVTablet_EmptyPacketQueue(s);
      d->strokeWindow = nullptr;
      d->leftStroke = 0;
      LVUpdateDocViewerDialogs(s);
      return 2;
    case WM_RBUTTONUP:
      if (d->strokeWindow && IsWindow(d->strokeWindow)) LVTablet_EmptyPacketQueue(s);
      d->strokeWindow = nullptr;
      d->rightStroke = 0;
      return 2;
    case HOOKMSG_INSTALLED: {
      d->running = 0;
      d->hooked = 1;
      // An error here is only printed; the pen still becomes active.
      if (int e = PenPrepareEffect(s, d->effectTool)) LVPrintError(s, e, ToolOf(s, d));
      d->active = 1;
      if (value) *value = 0;
      return 1;
    }
    case HOOKMSG_REMOVED:
      d->hooked = 0;
      if (value) *value = 0;
      return 1;
  }
  return 2;
}

}  // namespace

LVAPI_C BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_penModule = instance;
    g_penCursor = LoadCursorA(instance, "PEN");
  } else if (reason == DLL_PROCESS_DETACH) {
    if (g_penCursor) DestroyCursor(g_penCursor);
    g_penCursor = nullptr;
  }
  return TRUE;
}

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kPenTool); }

LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  PenTool *d = Data(s, t);
  if (!d) return 0;
  d->site = s;
  LVOpenStyleDlg(s, 0);
  LVLoadStyleData(s, 0, &d->style, "Pen Tool");
  // Overrides whatever the stored record held.
  d->style.insertMode = 0;
  // Errors are frozen because the eraser tool may be missing; eraseTool is then null.
  LVFreezeError(s);
  d->eraseTool = LVGetRegToolIDNumber(s, "#Erase_Tool") ? LVCreateTool(s, "#Erase_Tool") : nullptr;
  LVUnfreezeError(s);
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  PenTool *d = Data(s, t);
  if (!d) return 0;
  // The hook goes while its number still resolves, so HookProc can handle the removal message;
  // after Forget the number yields null.
  RemoveHook(s, d);
  Forget(d);
  if (d->eraseTool) LVDeleteTool(s, d->eraseTool);
  d->eraseTool = nullptr;
  LVCloseStyleDlg(s, 0);
  return 0;
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  PenTool *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return LVE_BADARG;
  if (id != -32 && id != 0) return LVE_NOENTRY;
  if (index != 0) return LVE_INDEX;
  if (id == 0) return 0;
  // The value is stored first and the checks run on the stored tool, so a rejected effect leaves
  // the field null, not at its former value.
  if (int e = LVCopyParameter(s, &d->effectTool, value, LVPT_TOOL, 1)) return e;
  int result = 0;
  if (!d->effectTool) {
    result = 114;  // no effect to paint with: a condition the pen cannot work under
  } else {
    static const int kTypes[7] = {1, 2, 4, 8, 16, 32, 64};
    bool any = false;
    for (int type : kTypes) any = any || PenCanRunTool(s, d->effectTool, type);
    if (!any) result = 111;
  }
  if (result) {
    LVDeleteParameter(s, &d->effectTool, LVPT_TOOL);
    d->effectTool = nullptr;
    return result;
  }
  // Without a hook the preparation waits for HOOKMSG_INSTALLED.
  if (d->hooked) {
    d->sourceKept = 0;
    return PenPrepareEffect(s, d->effectTool);
  }
  return 0;
}

LVEXPORT int ToolHelp(LVSITE *s, int code, void *tool) {
  PenTool *d = Data(s, static_cast<LVTOOLINSTANCE *>(tool));
  // Both codes clear the pending message, but only 10 shows it.
  if (code == 10 || code == 11) {
    if (d && d->pendingMessage && code == 10) {
      char text[256] = {}, caption[32] = {};
      LoadStringA(g_penModule, UINT(d->pendingMessage), text, sizeof text);
      LoadStringA(g_penModule, 1, caption, sizeof caption);
      LVErrorMessageBox(s, 0, text, caption, nullptr, 0x2010);
    }
    if (d) d->pendingMessage = 0;
    return 0;
  }
  return LVCallStandardHelp(s, g_penModule, 20000);
}

LVEXPORT INT_PTR SelectPenParams(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  PenTool *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  switch (msg) {
    case WM_PANEATTACH:
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      d->paneWindow = window;
      InstallHook(s, d);
      LVWantMouseInput(s, reinterpret_cast<INT_PTR>(LVGetActiveImageWnd(s)));
      return 1;
    case WM_PANEDETACH:
      RemoveHook(s, d);
      d->pane = nullptr;
      d->paneWindow = nullptr;
      return 1;
    case WM_ACTIVATE:
      // The low word is nonzero on activation, the high word when the window is minimized.
      if (LOWORD(wp) && !HIWORD(wp)) {
        InstallHook(s, d);
        d->sourceKept = 0;
        LVWantMouseInput(s, reinterpret_cast<INT_PTR>(LVGetActiveImageWnd(s)));
        BindStyle(s, d);
      }
      return 0;
    case 1239:  // the pane's tool window became (wParam 1) or stopped being the active one
      d->sourceKept = 0;
      d->active = int(wp);
      if (wp) {
        LVSaveStyleData(s, 0, &d->style, "Pen Tool");
        LVWantMouseInput(s, reinterpret_cast<INT_PTR>(LVGetActiveImageWnd(s)));
        BindStyle(s, d);
      } else if (HWND w = LVGetActiveImageWnd(s)) {
        if (void *doc = LVGetImageObj(s, w)) LVResetObjSource(s, doc);
      }
      return 0;
    case WM_COMMAND:
      // The shift is taken off before comparing: with a shift of 200, control 301 is 101.
      if (int(LOWORD(wp)) - Shift(s, d) != 101) return 0;
      if (SendDlgItemMessageA(window, LOWORD(wp), BM_GETCHECK, 0, 0) == BST_CHECKED) {
        LVBindStyleDlg(s, 0, window, &d->style, 0);
        LVShowStyleManagerDlg(s, 0);
      } else {
        char name[64] = {};
        if (LVGetActiveSelection(s, name, sizeof name) && name[0]) LVOpenGSelectionTunerDlg(s, name);
      }
      return 1;
    case 1495:  // the style window changed a record
      // Accepts only record kind 0, and only while the style window is bound to this pane, so
      // another pane's edits don't overwrite this style.
      if (wp == 0 && lp && LVGetStyleMasterWnd(s, 0) == window) {
        std::memcpy(&d->style, reinterpret_cast<const void *>(lp), sizeof d->style);
        LVSaveStyleData(s, 0, &d->style, "Pen Tool");
      }
      return 1;
    case 1498:  // the style window is no longer bound to this pane
      // Unticking the box also keeps BindStyle from binding again at the next activation.
      SendDlgItemMessageA(window, 101 + Shift(s, d), BM_SETCHECK, 0, 0);
      return 0;
    case WM_HELP: {
      const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(lp);
      if (!hi || hi->iContextType != HELPINFO_WINDOW || hi->iCtrlId != 101 + Shift(s, d)) return 0;
      char path[260] = {};
      if (LVGetCntHelpPath(s, path, sizeof path) > 0) {
        // WinHelp expects pairs of control id and topic, closed by a pair of zeros.
        const DWORD ids[4] = {DWORD(101 + Shift(s, d)), 13300, 0, 0};
        WinHelpA(static_cast<HWND>(hi->hItemHandle), path, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids));
      }
      return 1;
    }
  }
  return 0;
}

LVEXPORT int SelectPenPoint(LVSITE *s, MSG *msg, DWORD user, int *value) { return HookProc(s, msg, user, value); }

}  // extern "C"
