// The three panes: size and channel ("ToolDlgProc"), channel only ("DummyDlgProc"), angle
// and channel ("EmbossDlgProc"). Each edits the tool's block directly and asks the host
// for a new preview after every change of the result.
#include <hostsel.h>

#include <ctlangle.h>
#include <ctlkit.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "linearfx.h"

namespace linearfx {

namespace {

// Template ids. The host moves each pane's controls by a shift, so every lookup adds the shift and
// every command id has it taken off.
enum {
  kChannelList = 104, kAngleEdit = 107, kWidthEdit = 110, kHeightEdit = 111, kAnglePicker = 1008,
  kWidthRange = 1004, kHeightRange = 1005
};
// SmoothSetParameter in module.cpp sends 1037, 1038, 1042 and 1044 as plain numbers, so a change
// here must be made there too.
enum {
  kShowWidth = 1037, kShowHeight = 1038, kSetChannel = 1042, kGreyInput = 1043, kSetAngle = 1044,
  kPaneColorChanged = 1249
};

// Walks the panes of the dialog and returns the one whose pane data is this user pointer, or null
// when none matches.
LVPANEGROUP *GroupOf(LVSITE *s, HWND window, LVTUNERDATA *user) {
  LVTOOLWND *w = LVHWNDToPaneDialog(s, window);
  for (LVPANEGROUP *g = LVGetNextPane(s, w, nullptr); g; g = LVGetNextPane(s, w, g))
    if (LVGetPaneData(s, g) == user) return g;
  return nullptr;
}

// The buffer starts zeroed, so a string that cannot be loaded comes back empty; longer ones are
// cut to fit 256 bytes.
std::string Text(UINT id) {
  char buf[256] = {};
  LoadStringA(ModuleInstance(), id, buf, sizeof buf);
  return buf;
}

// the pane's control of a template id
HWND Item(HWND window, int shift, int id) { return GetDlgItem(window, id + shift); }

// The list index is used directly as the channel number, so strings 7000 to 7006 must stay in
// channel order. A channel outside 0 to 6 shows entry 0, but the block keeps its value.
void FillChannelList(HWND list, int channel) {
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  for (int k = 0; k < 7; ++k) {
    std::string item = Text(UINT(7000 + k));
    SendMessageA(list, CB_ADDSTRING, reinterpret_cast<WPARAM>(ModuleInstance()), reinterpret_cast<LPARAM>(item.c_str()));
  }
  SendMessageA(list, CB_SETCURSEL, WPARAM(channel >= 0 && channel <= 6 ? channel : 0), 0);
}

// Rewrites an edit with a number unless it shows exactly that number already.
void ShowNumber(HWND window, int shift, int id, int value, bool isSigned) {
  BOOL ok = FALSE;
  int shown = int(GetDlgItemInt(window, id + shift, &ok, isSigned));
  char text[32] = {};
  GetDlgItemTextA(window, id + shift, text, sizeof text);
  char want[32];
  snprintf(want, sizeof want, isSigned ? "%d" : "%u", value);
  // Both the parsed number and the text must match: "007" reads as 7 but is still rewritten as
  // "7". Skipping a needless write leaves the caret where the user has it.
  if (ok && shown == value && std::string(text) == want) return;
  SetDlgItemInt(window, id + shift, UINT(value), isSigned);
}

// Help over one of the pane's own controls: the pane's pairs of control and context.
INT_PTR PaneHelp(LVSITE *s, const LinearFilterData *d, int shift, const HELPINFO *info) {
  if (!info || info->iContextType != HELPINFO_WINDOW) return 0;
  int base;
  switch (d->filterCode) {
    case kHandDraw: base = 11900; break;
    case kTornado: base = 12000; break;
    case kFacetted: base = 12100; break;
    case kMosaic: base = 12200; break;
    case kEmboss: base = 12300; break;
    case kGraham: base = 12400; break;
    case kOutline: base = 12500; break;
    case kMinimum: base = 12600; break;
    case kMaximum: base = 12700; break;
    case kMedian: base = 12800; break;
    case kSharp: base = 12900; break;
    case kHeavySharp: base = 13000; break;
    default: return 0;
  }
  // WinHelp expects pairs of control id and context id ended by a pair of zeros. Four rows hold
  // the longest case: for the median, channel 12800, width 12801, height 12802, then the end.
  DWORD pairs[4][2] = {{DWORD(kChannelList + shift), DWORD(base)}};
  int n = 1;
  if (d->filterCode == kEmboss) {
    pairs[n][0] = DWORD(kAngleEdit + shift), pairs[n++][1] = DWORD(base + 1);
  } else if (d->filterCode != kSharp && d->filterCode != kHeavySharp) {
    pairs[n][0] = DWORD(kWidthEdit + shift), pairs[n++][1] = DWORD(base + 1);
    pairs[n][0] = DWORD(kHeightEdit + shift), pairs[n++][1] = DWORD(base + 2);
  }
  pairs[n][0] = pairs[n][1] = 0;
  bool own = false;
  for (int k = 0; k < n; ++k) own = own || int(pairs[k][0]) == info->iCtrlId;
  // A control that is not in the pairs leaves the message unhandled.
  if (!own) return 0;
  char path[260] = {};
  if (LVGetCntHelpPath(s, path, sizeof path))
    WinHelpA(static_cast<HWND>(info->hItemHandle), path, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(pairs));
  return 1;
}

// What every pane does alike; -1 when the message is not one of these.
INT_PTR Common(LVSITE *s, HWND window, LVTUNERDATA *user, LinearFilterData *d, int shift, UINT m, WPARAM wp,
               LPARAM lp) {
  switch (m) {
    case WM_PANEATTACH:
      // A non-null pane is the sign used elsewhere, also in SmoothSetParameter, that messages can
      // be sent; detaching clears it.
      d->pane = GroupOf(s, window, user);
      FillChannelList(Item(window, shift, kChannelList), d->channel);
      return 1;
    case WM_PANEDETACH:
      d->pane = nullptr;
      return 1;
    case WM_COMMAND:
      // Notification 1 is CBN_SELCHANGE. The new channel is stored before the preview is asked
      // for, so that the refresh can use it.
      if (int(LOWORD(wp)) == kChannelList + shift && HIWORD(wp) == 1) {
        int sel = int(SendMessageA(Item(window, shift, kChannelList), CB_GETCURSEL, 0, 0));
        if (sel < 0) return 1;
        d->channel = sel;
        if (d->pane) LVSendMessageToPane(s, d->pane, kSetChannel, WPARAM(sel), 0);
        LVPreview_Refresh(s, user->tool);
        return 1;
      }
      return -1;
    case kSetChannel:
      d->channel = int(wp);
      return 1;
    case kGreyInput: {
      HWND list = Item(window, shift, kChannelList);
      // A grey input has no channels to choose from, so the list shows entry 0 and is disabled.
      // d->channel is left alone: with saturation (6) chosen, the next colour input shows 6 again.
      if (wp == 1) {
        SendMessageA(list, CB_SETCURSEL, 0, 0);
        EnableWindow(list, FALSE);
      } else {
        EnableWindow(list, TRUE);
        SendMessageA(list, CB_SETCURSEL, WPARAM(d->channel >= 0 && d->channel <= 6 ? d->channel : 0), 0);
      }
      return 1;
    }
    case WM_HELP:
      return PaneHelp(s, d, shift, reinterpret_cast<const HELPINFO *>(lp));
  }
  return -1;
}

struct Pane {
  LinearFilterData *d = nullptr;
  int shift = 0;
};

// Must run before any message is handled, since it finds the block and the id shift. Until
// WM_PANEATTACH has stored the pane, the group is looked up from the window.
bool Prepare(LVSITE *s, HWND window, LVTUNERDATA *user, Pane &p) {
  if (!user || !user->tool) return false;
  p.d = Data(s, user->tool);
  if (!p.d) return false;
  LVPANEGROUP *g = p.d->pane ? p.d->pane : GroupOf(s, window, user);
  p.shift = LVGetPaneIDShift(s, g);
  return true;
}

}  // namespace

void UpdateSizePane(LVSITE *s, LinearFilterData *d) {
  if (!d->pane) return;
  // Without an input both texts stay empty, which clears the limits shown earlier.
  char widthText[64] = {}, heightText[64] = {};
  if (d->inputWA) {
    const std::string format = Text(20015);
    snprintf(widthText, sizeof widthText, format.c_str(), 2, d->maxWidth);
    snprintf(heightText, sizeof heightText, format.c_str(), 2, d->maxHeight);
  }
  // Only ToolDlgProc sets paneWindow, so the channel and emboss panes skip this part and just get
  // the messages below.
  if (HWND window = d->paneWindow) {
    const int shift = LVGetPaneIDShift(s, d->pane);
    SetDlgItemTextA(window, kWidthRange + shift, widthText);
    SetDlgItemTextA(window, kHeightRange + shift, heightText);
    SendMessageA(Item(window, shift, kWidthEdit), CTLKIT_SETINTRANGE, 2, d->maxWidth);
    SendMessageA(Item(window, shift, kHeightEdit), CTLKIT_SETINTRANGE, 2, d->maxHeight);
  }
  LVSendMessageToPane(s, d->pane, kShowWidth, WPARAM(INT_PTR(d->filterWidth)), 0);
  LVSendMessageToPane(s, d->pane, kShowHeight, WPARAM(INT_PTR(d->filterHeight)), 0);
  if (d->inputWA) {
    // Types 8 and 32 are the ones SmoothProcessBegin treats as grey.
    const int type = d->inputWA->GetType();
    LVSendMessageToPane(s, d->pane, kGreyInput, type == 8 || type == 32 ? 1 : 0, 0);
  }
}

}  // namespace linearfx

using namespace linearfx;

extern "C" {

LVEXPORT INT_PTR ToolDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT m, WPARAM wp, LPARAM lp) {
  Pane p;
  if (!Prepare(s, window, user, p)) return 0;
  LinearFilterData *d = p.d;
  // Cleared before the common handling, so that UpdateSizePane no longer writes to a window that
  // is going away.
  if (m == WM_PANEDETACH) d->paneWindow = nullptr;
  INT_PTR r = Common(s, window, user, d, p.shift, m, wp, lp);
  // Has to follow Common, which stores d->pane; UpdateSizePane returns at once without it.
  if (m == WM_PANEATTACH) {
    d->paneWindow = window;
    UpdateSizePane(s, d);
  }
  if (r >= 0) return r;
  switch (m) {
    case WM_COMMAND: {
      const int id = int(LOWORD(wp)) - p.shift;
      if (id != kWidthEdit && id != kHeightEdit) return 0;
      const bool width = id == kWidthEdit;
      int &size = width ? d->filterWidth : d->filterHeight;
      BOOL ok = FALSE;
      const int v = int(GetDlgItemInt(window, id + p.shift, &ok, TRUE));
      if (HIWORD(wp) == EN_CHANGE) {
        // Writing to an edit raises EN_CHANGE as well, and updatingControls keeps such writes from
        // being taken for typing. A typed value goes unclamped into the stored size, and only the
        // size in use is clamped. The text is not corrected yet, so a user can type 1 on the way
        // to 15.
        if (ok && !d->updatingControls) {
          (width ? d->storedWidth : d->storedHeight) = v;
          size = std::clamp(v, 2, std::max(width ? d->maxWidth : d->maxHeight, 2));
          LVPreview_Refresh(s, user->tool);
        }
      } else if (HIWORD(wp) == EN_KILLFOCUS) {
        // Leaving the field shows the size really in use. With a limit of 250, a typed 500 turns
        // into 250 here, while the guard keeps 500 as the stored size.
        if (!ok || v != size) {
          const BYTE was = d->updatingControls;
          d->updatingControls = 1;
          SetDlgItemInt(window, id + p.shift, UINT(size), TRUE);
          d->updatingControls = was;
        }
      }
      return 1;
    }
    case kShowWidth:
    case kShowHeight: {
      // The old flag is put back rather than cleared, so an outer update that is still running
      // stays guarded. The number shown comes from the block, not from the message.
      const BYTE was = d->updatingControls;
      d->updatingControls = 1;
      if (m == kShowWidth)
        ShowNumber(window, p.shift, kWidthEdit, d->filterWidth, true);
      else
        ShowNumber(window, p.shift, kHeightEdit, d->filterHeight, true);
      d->updatingControls = was;
      return 1;
    }
  }
  return 0;
}

LVEXPORT INT_PTR DummyDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT m, WPARAM wp, LPARAM lp) {
  Pane p;
  if (!Prepare(s, window, user, p)) return 0;
  INT_PTR r = Common(s, window, user, p.d, p.shift, m, wp, lp);
  if (r >= 0) return r;
  // the pane's own commands end here (the tool window holds the other tools' panes too)
  if (m == WM_COMMAND) return int(LOWORD(wp)) == kChannelList + p.shift ? 1 : 0;
  return 0;
}

LVEXPORT INT_PTR EmbossDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT m, WPARAM wp, LPARAM lp) {
  Pane p;
  if (!Prepare(s, window, user, p)) return 0;
  LinearFilterData *d = p.d;
  INT_PTR r = Common(s, window, user, d, p.shift, m, wp, lp);
  // Runs after Common, which has filled the channel list and stored the pane.
  if (m == WM_PANEATTACH) {
    d->angleGuard = 0;
    HWND edit = Item(window, p.shift, kAngleEdit);
    SetDlgItemInt(window, kAngleEdit + p.shift, UINT(d->angle), TRUE);
    SendMessageA(edit, CTLKIT_SETINTRANGE, 0, 360);
    SendMessageA(Item(window, p.shift, kAnglePicker), CTLKIT_SELANGLE_SET, 0, d->angle);
  }
  if (r >= 0) return r;
  switch (m) {
    case WM_COMMAND: {
      const int id = int(LOWORD(wp)) - p.shift;
      if (id != kAngleEdit && id != kChannelList && id != kAnglePicker) return 0;
      if (id == kAngleEdit && HIWORD(wp) == EN_CHANGE && !d->angleGuard) {
        BOOL ok = FALSE;
        const int v = int(GetDlgItemInt(window, kAngleEdit + p.shift, &ok, TRUE));
        // An empty or unreadable field keeps the last angle.
        if (!ok) return 1;
        const int a = std::clamp(v, 0, 360);
        d->angle = a;
        // An angle out of range is only rewritten here: 400 becomes 360, and that write raises
        // EN_CHANGE again. The second pass finds the value in range and updates the direction, the
        // picker and the preview.
        if (a != v) {
          SetDlgItemInt(window, kAngleEdit + p.shift, UINT(a), FALSE);
        } else {
          if (d->pane) LVSendMessageToPane(s, d->pane, kSetAngle, WPARAM(a), 0);
          SendMessageA(Item(window, p.shift, kAnglePicker), CTLKIT_SELANGLE_SET, 0, a);
          LVPreview_Refresh(s, user->tool);
        }
      }
      return 1;
    }
    // Sets angle and direction together, so that the two cannot drift apart.
    case kSetAngle:
      d->angle = int(wp);
      DirectionOf(d->angle, &d->cosAngle, &d->sinAngle);
      return 1;
    case CTLKIT_SELANGLE_START:
    case CTLKIT_SELANGLE_DRAG: {
      // While the picker is dragged only the edit follows. The guard stops its EN_CHANGE from
      // storing the angle and refreshing the preview at every step.
      const int was = d->angleGuard;
      d->angleGuard = 1;
      SetDlgItemInt(window, kAngleEdit + p.shift, UINT(wp), FALSE);
      d->angleGuard = was;
      return 1;
    }
    case CTLKIT_SELANGLE_CHOSEN:
      // Thanks to the guard, d->angle still holds the value from before the drag, so this test
      // tells whether the angle really changed.
      if (d->angle != int(wp)) {
        d->angle = int(wp);
        SetDlgItemInt(window, kAngleEdit + p.shift, UINT(d->angle), FALSE);
        LVPreview_Refresh(s, user->tool);
      }
      SendMessageA(Item(window, p.shift, kAngleEdit), CTLKIT_SETINTVALUE, 0, d->angle);
      return 1;
    case kPaneColorChanged:
      // Only emboss exchanges the background colour with the host, so only it needs a new preview.
      // The message is reported as unhandled either way.
      if (d->filterCode == kEmboss) LVPreview_Refresh(s, user->tool);
      return 0;
  }
  return 0;
}

}  // extern "C"
