// The area tools' panes, their selection handler and the message hook that follows the
// image windows.
#include <cstring>
#include <string>
#include <vector>

#include "areakit.h"

namespace area {
namespace {

constexpr UINT kPaneActivate = 1239;
constexpr UINT kSetPaneTitle = 1255;  // to a tool window: its title (wParam 1: laid out again)
constexpr UINT kStyleChanged = 1495;
constexpr UINT kStyleUnbound = 1498;
constexpr UINT kFrameRelayout = 2024;

// The hook's user word is 32 bits: it names the tool's block by its place in this table.
std::vector<AreaData *> g_hooked;

// Gives the 1-based place of the tool's block in the table, reusing its own place first, then a
// freed one, then a new one at the end. With {A, null, C}, A gets 1, a new block D gets 2, and the
// next new block after that gets 4. Zero is never handed out.
DWORD HookNumber(AreaData *d) {
  for (size_t i = 0; i < g_hooked.size(); ++i)
    if (g_hooked[i] == d) return DWORD(i + 1);
  for (size_t i = 0; i < g_hooked.size(); ++i)
    if (!g_hooked[i]) {
      g_hooked[i] = d;
      return DWORD(i + 1);
    }
  g_hooked.push_back(d);
  return DWORD(g_hooked.size());
}
// Zero, a number past the end and a freed place all give null, so a hook call that comes without a
// live block finds nothing to work on.
AreaData *Hooked(DWORD n) { return n >= 1 && n <= g_hooked.size() ? g_hooked[n - 1] : nullptr; }

// The place is set to null rather than erased: erasing would move later blocks down, and the
// numbers their installed hooks carry would name the wrong tool. A call without a hook is
// harmless.
void RemoveHook(AreaData *d) {
  if (d->hook) LVRemoveLVHook(d->site, d->hook);
  d->hook = nullptr;
  for (AreaData *&p : g_hooked)
    if (p == d) p = nullptr;
}

// Clearing the pointer makes a second call do nothing, and the rest of the code takes a null
// handler to mean that there is no selection to work on.
void DeleteHandler(AreaData *d) {
  if (d->handler) LVDeleteSelHandler(d->site, d->handler);
  d->handler = nullptr;
}

// The offset between a control's id in the pane's own numbering and its id in the tool window. It
// is 0 before attaching and after detaching, when mainPane is null.
int Shift(AreaData *d) { return d->mainPane ? LVGetPaneIDShift(d->site, d->mainPane) : 0; }

struct HelpPair {
  int id;
  DWORD context;
};

// A help request on a control of the table opens its help; 0 for any other control.
INT_PTR PaneHelp(AreaData *d, LVPANEGROUP *pane, LPARAM lp, const HelpPair *table, int count) {
  const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(lp);
  if (!hi || hi->iContextType != HELPINFO_WINDOW || !pane) return 0;
  const int shift = LVGetPaneIDShift(d->site, pane);
  // Room for four id and context pairs plus the closing zero pair, ten values in all. The array is
  // static, so it outlives the call, and each help request overwrites it.
  static DWORD pairs[2 * 4 + 2];
  int n = 0;
  bool own = false;
  for (int i = 0; i < count && i < 4; ++i) {
    pairs[n++] = DWORD(table[i].id + shift);
    pairs[n++] = table[i].context;
    // The request carries the shifted id: with a shift of 1000, table entry 105 matches control
    // 1105.
    if (hi->iCtrlId == table[i].id + shift) own = true;
  }
  // WinHelp reads pairs until it meets a zero id, so the list must end with this pair.
  pairs[n++] = 0;
  pairs[n++] = 0;
  if (!own) return 0;
  char path[260] = {};
  // Without a help path no help opens, yet the request still counts as handled.
  if (LVGetCntHelpPath(d->site, path, sizeof path))
    WinHelp(static_cast<HWND>(hi->hItemHandle), path, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(pairs));
  return 1;
}

// Runs when the user's selection is finished; calls made while it is still being drawn are
// ignored. The new fragment is shared before the old one is deleted, an order that matters if both
// are the same object. A null fragment clears lastShape.
void OnSelectionChanged(LVSITE *, SelHandler *, LPARAM user, FRAGMENT *fragment, int inProgress) {
  AreaData *d = reinterpret_cast<AreaData *>(user);
  if (!d || !IsActive(d) || inProgress) return;
  if (fragment) ShareFragment(fragment);
  if (d->lastShape) DeleteFragment(d->lastShape);
  d->lastShape = fragment;
  d->newFragmentCounter = 0;
  if (fragment && d->paint) d->paint->inverted = IsFrgInverted(fragment);
  UpdateAreaButtons(d);
  EndAreaSelection(d);
}

int OnSelectionTest(LVSITE *, SelHandler *, LPARAM user, HWND window) {
  AreaData *d = reinterpret_cast<AreaData *>(user);
  return d ? IsEffectCompatibleWithImage(d, d->effect, window) : 0;
}

void OnSelectionApply(LVSITE *s, SelHandler *, LPARAM user) {
  AreaData *d = reinterpret_cast<AreaData *>(user);
  if (!d) return;
  ApplyArea(d);
  // Once a line has been applied, its handler is given an empty region in place of the line. Other
  // kinds keep their selection.
  if (d->kind == kLine && d->handler) {
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    LVSetSelHandlerFrg(s, d->handler, nullptr, empty);
    DeleteObject(empty);
  }
}

// Takes over a changed style record only while this pane's window is the master for that kind; a
// detached pane has no window and ignores it. The number of bytes copied comes from the
// destination field, so the record must be at least that long. The new style is saved at once.
void OnStyleChanged(AreaData *d, int kind, const void *record) {
  if (!record || LVGetStyleMasterWnd(d->site, kind) != d->paneWnd || !d->paneWnd) return;
  void *to = nullptr;
  size_t size = 0;
  if (kind == 1) to = d->lineStyle, size = sizeof d->lineStyle;
  else if (kind == 2) to = &d->edgeStyle, size = sizeof d->edgeStyle;
  else if (kind == 3) to = &d->wandStyle, size = sizeof d->wandStyle;
  else return;
  memcpy(to, record, size);
  LVSaveStyleData(d->site, kind, to, "Area Tool");
}

void SetLineDefaults(AreaData *d, SelHandler *handler) {
  // Translates the stored line style: 1 becomes 2, 2 becomes 1, while 3 and 4 stay. A value
  // outside 1 to 4 is passed on as 0.
  static const int kStyle[5] = {0, 2, 1, 3, 4};
  const int kind = d->lineStyle[0];
  LVSetDefLineFrgData(d->site, handler, d->lineStyle[3], kind >= 1 && kind <= 4 ? kStyle[kind] : 0, d->lineStyle[1]);
}

// Keeps the tool's image in step with what happens to the windows. The block is looked up by
// number on each call, and while the tool is running every message is passed over, so a run does
// not have its image changed from here.
int AreaHookProc(LVSITE *, MSG *msg, DWORD user, int *value) {
  AreaData *d = Hooked(user);
  if (!d || !msg || (d->state & kRunning)) return 2;
  if (value && *value == 4) {
    switch (msg->message) {
      case WM_LBUTTONDOWN:
        if (!IsActive(d)) ShowCantExecute(d);
        break;
      case WM_DESTROY:
        // Only the destruction of the followed window drops the image; other windows may close
        // without effect.
        if (msg->hwnd == d->image) SetAreaImage(d, nullptr);
        break;
      case 0x4DC:
        // A nonzero wParam makes the sending window the tool's image, and two zeros drop the
        // image. A zero wParam with a nonzero lParam changes nothing.
        if (msg->wParam) SetAreaImage(d, msg->hwnd);
        else if (!msg->lParam) SetAreaImage(d, nullptr);
        break;
      case 0x4DD:
        // Setting the same window again refreshes the tool's view of its image; holdRefresh
        // suppresses this.
        if ((msg->wParam == 0 || msg->wParam == 2) && msg->hwnd == d->image && !d->holdRefresh) {
          SetAreaImage(d, d->image);
        } else if ((msg->wParam == 4 || msg->wParam == 6) && HasImage(d)) {
          // The fragment belongs to this code and is deleted after the effect has been prepared
          // with it. It may be null.
          FRAGMENT *f = GetAreaFragment(d);
          PrepareEffect(d->site, d->self, d->effect, f, 0);
          if (f) DeleteFragment(f);
        }
        break;
      default: break;
    }
    return 2;
  }
  if (msg->message == HOOKMSG_INSTALLED || msg->message == HOOKMSG_REMOVED) {
    if (value) *value = 0;
    return 1;
  }
  return 2;
}

// Must come first on attach: Shift and PaneHelp need mainPane, OnStyleChanged compares paneWnd,
// and the hook ignores messages until kRunning is cleared.
void AttachPane(AreaData *d, HWND window, LPARAM lp) {
  d->mainPane = reinterpret_cast<LVPANEGROUP *>(lp);
  d->paneWnd = window;
  d->state &= ~kRunning;
}

// The tool window of a request is named after its effect: the effect's menu name without the
// mnemonic marks (and without a closing "..."). Unless the tools are pinned to the desktop
// ("Save Tools On Desktop", which the main program writes to the settings at once), it stays
// only until the next request's window opens, so effects chosen one after another do not pile up.
void NameRequestWindow(AreaData *d, HWND window) {
  if (!d->request || !d->effect || !window) return;
  char menu[128] = {};
  // The low word of the tool id is passed in the pointer argument as a plain number, not as an
  // address.
  const void *key = reinterpret_cast<const void *>(uintptr_t(LOWORD(LVGetToolID(d->site, d->effect))));
  if (LVGetRegToolMenuName(d->site, key, 1, menu, sizeof menu) > 0) {
    std::string title;
    for (const char *p = menu; *p; ++p) {
      // Skips a mark and keeps the character after it: "&Blur" gives "Blur" and "A&&B" gives
      // "A&B". A mark at the very end stops the loop, since stepping on would read past the
      // terminator.
      if (*p == '&' && *++p == 0) break;
      title += *p;
    }
    // "Blur..." becomes "Blur", while a name that is nothing but "..." is kept, so the title does
    // not end up empty.
    if (title.size() > 3 && title.compare(title.size() - 3, 3, "...") == 0) title.resize(title.size() - 3);
    SendMessageA(window, kSetPaneTitle, 1, reinterpret_cast<LPARAM>(title.c_str()));
  }
  if (!LVGetProfileInt(d->site, "PinState", "DrawingPinPressed", 0)) LVKeepToolDialogWnd(d->site, window, 0);
}

// Deactivates while the handler and pane are still there, then removes both callbacks before the
// pane pointers are cleared.
void DetachPane(AreaData *d, bool relayout) {
  DeactivateArea(d);
  DeleteHandler(d);
  RemoveHook(d);
  d->mainPane = nullptr;
  d->paneWnd = nullptr;
  if (relayout) SendMessageA(LVGetActiveOLEFrameWnd(d->site), kFrameRelayout, 0, 0);
}

// Apply of the Whole and Global panes: the layer must allow the change.
void ApplyChecked(AreaData *d) {
  if (!IsActive(d)) ShowCantExecute(d);
  else if (CheckLayerLocks(d, nullptr)) ApplyArea(d);
  else ShowLayerLocked(d);
}

// With a shift of 1000, id 105 matches a command from control 1105. The notification code is
// checked too, so focus and similar notices do not count as clicks.
bool Clicked(AreaData *d, WPARAM wp, int id) { return int(LOWORD(wp)) == id + Shift(d) && HIWORD(wp) == BN_CLICKED; }

// A null result makes each pane procedure return 0 before it touches any state.
AreaData *PaneData(LVSITE *s, LVTUNERDATA *user) { return user ? Data(s, user->tool) : nullptr; }

}  // namespace

void InstallAreaHook(AreaData *d, LVTOOLINSTANCE *tool) {
  (void)tool;
  // Removal must come before HookNumber: it clears the block's place, so a number fetched earlier
  // would lead to null.
  RemoveHook(d);
  LVHOOKDESC desc = {AreaHookProc, HookNumber(d), 0x1005, Module()};
  d->hook = LVSetLVHook(d->site, &desc);
}

// Overwrites d->handler without deleting an older one, so a caller that attaches again must call
// DeleteHandler first. The block is the callbacks' user value and must outlive the handler. The
// hook is installed even when no handler could be made.
void AttachSelection(AreaData *d, LVTOOLINSTANCE *tool) {
  LVSITE *s = d->site;
  LVSELHANDLERDESC desc = {1, OnSelectionChanged, OnSelectionTest, OnSelectionApply, nullptr,
                           reinterpret_cast<LPARAM>(d)};
  d->handler = LVCreateSelHandler(s, &desc);
  if (d->handler) {
    LVSetAspect(s, d->handler, d->aspectOn, DWORD(d->aspect));
    LVSetStatusBarSources(s, d->handler, 0, StatusSource());
    LVBeginSelectFrg(s, d->handler, nullptr, nullptr);
  }
  InstallAreaHook(d, tool);
}

// Does nothing for the Global pane, which installs only the hook and has no handler.
void EndAreaSelection(AreaData *d) {
  if (!d->handler) return;
  LVSetSelHandlerWnd(d->site, d->handler, nullptr);
  LVEndSelectFrg(d->site, d->handler);
}

}  // namespace area

using namespace area;

extern "C" {

// Serves both the rectangle and the wand; the kind in the tool's data, not the entry point called,
// decides whether the wand style is handled as well.
LVEXPORT INT_PTR SelectRectParams(LVSITE *s, HWND window, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  AreaData *d = PaneData(s, user);
  if (!d) return 0;
  const bool wand = d->kind == kWand;
  switch (message) {
    case WM_PANEATTACH:
      AttachPane(d, window, lp);
      AttachSelection(d, user->tool);
      SetAreaImage(d, LVGetActiveImageWnd(s));
      ActivateArea(d);
      LVBindStyleDlg(s, 2, window, &d->edgeStyle, 0);
      if (wand) LVBindStyleDlg(s, 3, window, &d->wandStyle, 0);
      return 1;
    case WM_PANEDETACH:
      // A wand pane does not ask the frame for a new layout here.
      DetachPane(d, !wand);
      return 1;
    case kPaneActivate:
      if (!wp) {
        DeactivateArea(d);
      } else {
        ActivateArea(d);
        LVWriteProfileInt(s, "Area Tool", "Drag", d->drag);
        LVSaveStyleData(s, 2, &d->edgeStyle, "Area Tool");
        LVBindStyleDlg(s, 2, window, &d->edgeStyle, 0);
        if (wand) {
          LVSaveStyleData(s, 3, &d->wandStyle, "Area Tool");
          LVBindStyleDlg(s, 3, window, &d->wandStyle, 0);
        }
      }
      return 0;
    case kStyleChanged:
      OnStyleChanged(d, int(wp), reinterpret_cast<const void *>(lp));
      return 0;
    case WM_HELP: {
      static const HelpPair kRect[] = {{105, 74}}, kWandHelp[] = {{105, 92}};
      return PaneHelp(d, d->mainPane, lp, wand ? kWandHelp : kRect, 1);
    }
    case WM_COMMAND:
      if (!HasImage(d) || !Clicked(d, wp, 105)) return 0;
      if (IsActive(d)) ApplyArea(d);
      else ShowCantExecute(d);
      UpdateAreaButtons(d);
      return 1;
    default: return 0;
  }
}

LVEXPORT INT_PTR SelectWandParams(LVSITE *s, HWND window, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  return SelectRectParams(s, window, user, message, wp, lp);
}

LVEXPORT INT_PTR SelectDrag(LVSITE *s, HWND window, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  AreaData *d = PaneData(s, user);
  if (!d) return 0;
  // On attach dragPane is not set yet, so the pane comes from the message. This pane has its own
  // shift, which need not equal the main pane's.
  LVPANEGROUP *pane = message == WM_PANEATTACH ? reinterpret_cast<LVPANEGROUP *>(lp) : d->dragPane;
  const int shift = pane ? LVGetPaneIDShift(s, pane) : 0;
  switch (message) {
    case WM_PANEATTACH:
      d->dragPane = pane;
      CheckDlgButton(window, 101 + shift, d->drag ? BST_CHECKED : BST_UNCHECKED);
      return 1;
    case WM_COMMAND:
      if (int(LOWORD(wp)) != 101 + shift) return 0;
      d->drag = IsDlgButtonChecked(window, 101 + shift) == BST_CHECKED ? 1 : 0;
      LVWriteProfileInt(s, "Area Tool", "Drag", d->drag);
      return 1;
    case WM_PANEDETACH:
      d->dragPane = nullptr;
      SendMessageA(LVGetActiveOLEFrameWnd(s), kFrameRelayout, 0, 0);
      return 1;
    case WM_HELP: {
      static const HelpPair kDrag[] = {{101, 76}};
      return PaneHelp(d, pane, lp, kDrag, 1);
    }
    default: return 0;
  }
}

LVEXPORT INT_PTR SelectLineParams(LVSITE *s, HWND window, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  AreaData *d = PaneData(s, user);
  if (!d) return 0;
  // Without a main pane the shift would be 0 and the query would go to the wrong id, so the button
  // counts as up.
  auto lineStyleDown = [&] { return d->mainPane && IsDlgButtonChecked(window, 103 + Shift(d)) == BST_CHECKED; };
  // Reopens the selection's own tuner dialog for the active selection, but only if that dialog is
  // already open and a selection name can be read.
  auto giveBackStyleDlg = [&] {
    char name[64] = {};
    if (LVIsGSelectionTunerDlgOpen(s) && LVGetActiveSelection(s, name, sizeof name)) LVOpenGSelectionTunerDlg(s, name);
  };
  switch (message) {
    case WM_PANEATTACH:
      AttachPane(d, window, lp);
      AttachSelection(d, user->tool);
      SetAreaImage(d, LVGetActiveImageWnd(s));
      ActivateArea(d);
      LVWantMouseInput(s, reinterpret_cast<INT_PTR>(d->image));
      return 1;
    case WM_PANEDETACH:
      DetachPane(d, true);
      return 1;
    case WM_ACTIVATE:
      // The low word is nonzero when the window is being activated, the high word when it is
      // minimized. Activation before the pane is attached is ignored.
      if (LOWORD(wp) && !HIWORD(wp) && d->mainPane) {
        // Handler and hook are torn down and made anew on each activation; AttachSelection would
        // otherwise overwrite the old handler's pointer.
        DeleteHandler(d);
        RemoveHook(d);
        AttachSelection(d, user->tool);
        if (d->handler) SetLineDefaults(d, d->handler);
        d->state |= kActive;
        RefreshArea(d);
        UpdateAreaButtons(d);
        LVSetActiveSelection(s, "");
        LVUpdateSelectBar(s);
        LVWantMouseInput(s, reinterpret_cast<INT_PTR>(d->image));
        if (lineStyleDown()) {
          LVSaveStyleData(s, 1, d->lineStyle, "Area Tool");
          LVBindStyleDlg(s, 1, window, d->lineStyle, 0);
        }
      }
      return 0;
    case kPaneActivate:
      if (!wp) {
        DeactivateArea(d);
        // A nonzero lParam leaves the style dialog where it is.
        if (!lp) giveBackStyleDlg();
      } else {
        ActivateArea(d);
        LVWriteProfileInt(s, "Area Tool", "Drag", d->drag);
        LVWantMouseInput(s, reinterpret_cast<INT_PTR>(d->image));
        if (lineStyleDown()) {
          LVSaveStyleData(s, 1, d->lineStyle, "Area Tool");
          LVBindStyleDlg(s, 1, window, d->lineStyle, 0);
        }
      }
      return 0;
    case kStyleChanged:
      OnStyleChanged(d, int(wp), reinterpret_cast<const void *>(lp));
      // If another window is the master, OnStyleChanged has left lineStyle alone, and the
      // handler's defaults are set again from that stored style.
      if (wp == 1 && LVGetStyleMasterWnd(s, 1) != window && d->handler) SetLineDefaults(d, d->handler);
      return 0;
    case kStyleUnbound:
      // Setting the check from code sends no click, so this does not come back as a command.
      if (d->mainPane) CheckDlgButton(window, 103 + Shift(d), BST_UNCHECKED);
      return 0;
    case WM_HELP: {
      static const HelpPair kLine[] = {{106, 77}, {103, 78}, {105, 79}};
      return PaneHelp(d, d->mainPane, lp, kLine, 3);
    }
    case WM_COMMAND: {
      if (!HasImage(d)) return 0;
      const int id = int(LOWORD(wp)) - Shift(d);
      if (id == 103) {
        if (!lineStyleDown()) {
          giveBackStyleDlg();
        } else {
          LVBindStyleDlg(s, 1, window, d->lineStyle, 0);
          LVShowStyleManagerDlg(s, 1);
        }
      } else if (id == 105 && HIWORD(wp) == BN_CLICKED) {
        if (!IsActive(d)) {
          ShowCantExecute(d);
        } else if (d->lastShape) {
          d->paint->which = 0;
          ApplyArea(d);
          SetAreaImage(d, d->image);
        }
      } else {
        return 0;
      }
      UpdateAreaButtons(d);
      return 1;
    }
    default: return 0;
  }
}

LVEXPORT INT_PTR SelectWholeParams(LVSITE *s, HWND window, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  AreaData *d = PaneData(s, user);
  if (!d) return 0;
  switch (message) {
    case WM_PANEATTACH:
      AttachPane(d, window, lp);
      // The active flag is set directly here, before the handler and the image are attached,
      // rather than through ActivateArea.
      d->state |= kActive;
      AttachSelection(d, user->tool);
      SetAreaImage(d, LVGetActiveImageWnd(s));
      return 1;
    case WM_COMMAND:
      if (!HasImage(d) || !Clicked(d, wp, 105)) return 0;
      ApplyChecked(d);
      UpdateAreaButtons(d);
      return 1;
    case kPaneActivate:
      if (!wp) {
        DeactivateArea(d);
      } else {
        ActivateArea(d);
        LVWriteProfileInt(s, "Area Tool", "Drag", d->drag);
      }
      return 0;
    case WM_PANEDETACH:
      DetachPane(d, true);
      return 1;
    case WM_HELP: {
      static const HelpPair kWhole[] = {{105, 81}};
      return PaneHelp(d, d->mainPane, lp, kWhole, 1);
    }
    default: return 0;
  }
}

LVEXPORT INT_PTR SelectGlobalParams(LVSITE *s, HWND window, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  AreaData *d = PaneData(s, user);
  if (!d) return 0;
  switch (message) {
    case WM_PANEATTACH:
      AttachPane(d, window, lp);
      NameRequestWindow(d, window);
      // Only the hook is installed, as this pane takes no selection from the user.
      InstallAreaHook(d, user->tool);
      SetAreaImage(d, LVGetActiveImageWnd(s));
      ActivateArea(d);
      // The edge style is read from the selection's shared style data and bound to the main
      // window, not to this pane. Accordingly, this procedure has no case for style changes.
      LVGetGSStyleData(s, 2, &d->edgeStyle);
      LVBindStyleDlg(s, 2, LVGetMainWnd(s), &d->edgeStyle, 0);
      return 1;
    case WM_COMMAND:
      if (!HasImage(d) || !Clicked(d, wp, 105)) return 0;
      ApplyChecked(d);
      UpdateAreaButtons(d);
      return 1;
    case kPaneActivate:
      if (!wp) {
        DeactivateArea(d);
      } else {
        ActivateArea(d);
        LVWriteProfileInt(s, "Area Tool", "Drag", d->drag);
        LVGetGSStyleData(s, 2, &d->edgeStyle);
        // Saved under the selection tool's section, unlike the other panes, which write to "Area
        // Tool".
        LVSaveStyleData(s, 2, &d->edgeStyle, "Selection Tool");
        LVBindStyleDlg(s, 2, LVGetMainWnd(s), &d->edgeStyle, 0);
      }
      return 0;
    case WM_PANEDETACH:
      DetachPane(d, true);
      return 1;
    case WM_HELP: {
      static const HelpPair kGlobal[] = {{105, 13200}};
      return PaneHelp(d, d->mainPane, lp, kGlobal, 1);
    }
    default: return 0;
  }
}

}  // extern "C"
