// The "Plug-In Filters" pane: a category, a filter of it, when the filter's own dialog is
// shown, the plug-in folders and the filter's about box.
#include <algorithm>
#include <cstring>
#include <vector>

#include "catalogue.h"
#include "filterhost.h"

namespace filterhost {

namespace {

// Control ids before the pane's shift is added. The three dialog buttons must stay consecutive and
// in this order, because dialogMode is computed as id minus kNever.
enum { kCategory = 101, kFilter = 102, kNever = 103, kOnce = 104, kAlways = 105, kAbout = 108, kFolders = 110 };
constexpr UINT kPaneAttached = 1234, kPaneDetached = 1235, kRefill = 1037, kSetTitle = 1255;

// Windows of the attached panes, each listed once, so a folder change made in one pane can be
// passed on to the others.
std::vector<HWND> g_panes;

struct PaneRef {
  HWND window;
  int shift;
};

// Takes the shift from the site anew at each use; with no pane attached the shift is 0.
PaneRef Ref(LVSITE *s, FilterToolData *d) {
  return {d ? d->paneWindow : nullptr, d && d->pane ? LVGetPaneIDShift(s, d->pane) : 0};
}

HWND Item(const PaneRef &p, int id) { return GetDlgItem(p.window, id + p.shift); }

// Refills the filter list from the selected category. The category's item data holds its slot and
// each filter's item data its id, so nothing depends on the order in which the combo boxes show
// their texts.
void FillFilters(const PaneRef &p) {
  HWND list = Item(p, kFilter), cats = Item(p, kCategory);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  const LRESULT sel = SendMessageA(cats, CB_GETCURSEL, 0, 0);
  if (sel != CB_ERR) {
    const int slot = int(SendMessageA(cats, CB_GETITEMDATA, WPARAM(sel), 0));
    void *pos = PIGetFirstPluginPosition();
    int id = 0;
    while (const char *name = PIGetNextPluginName(&pos, slot, &id)) {
      // The index returned is where the text really landed, which in a sorted combo box need not
      // be the end; the id must go to that item.
      const LRESULT at = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      if (at >= 0) SendMessageA(list, CB_SETITEMDATA, WPARAM(at), LPARAM(id));
      if (!pos) break;
    }
    if (SendMessageA(list, CB_GETCOUNT, 0, 0) > 0) SendMessageA(list, CB_SETCURSEL, 0, 0);
  }
  // Also reached when no category is selected, which leaves the list empty and disabled.
  EnableWindow(list, SendMessageA(list, CB_GETCOUNT, 0, 0) > 0);
}

void FillCategories(const PaneRef &p) {
  HWND cats = Item(p, kCategory);
  SendMessageA(cats, CB_RESETCONTENT, 0, 0);
  void *pos = PIGetFirstPluginCatgPosition();
  int slot = 0;
  // The position turns null with the last name, so the loop ends after that name has been added.
  while (pos) {
    const char *name = PIGetNextPluginCatg(&pos, &slot);
    if (!name) break;
    const LRESULT at = SendMessageA(cats, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at >= 0) SendMessageA(cats, CB_SETITEMDATA, WPARAM(at), LPARAM(slot));
  }
  // "Other" only when it has filters
  void *fpos = PIGetFirstPluginPosition();
  int id = 0;
  // Slot 0 counts as used only if a walk over the filters finds at least one in it.
  const bool otherUsed = fpos && PIGetNextPluginName(&fpos, 0, &id) != nullptr;
  if (!otherUsed && SendMessageA(cats, CB_GETCOUNT, 0, 0) > 0 && SendMessageA(cats, CB_GETITEMDATA, 0, 0) == 0)
    SendMessageA(cats, CB_DELETESTRING, 0, 0);
  // The selection goes back to the first category on each refill, whatever was chosen before.
  if (SendMessageA(cats, CB_GETCOUNT, 0, 0) > 0) SendMessageA(cats, CB_SETCURSEL, 0, 0);
  EnableWindow(cats, SendMessageA(cats, CB_GETCOUNT, 0, 0) > 0);
}

// The order matters: FillFilters reads the category selection that FillCategories has just made.
void FillBoth(const PaneRef &p) {
  FillCategories(p);
  FillFilters(p);
}

}  // namespace

void SetDialogButtons(FilterToolData *d) {
  if (!d || !d->paneWindow || !d->pane) return;
  const PaneRef p = Ref(d->site, d);
  // Zero or less checks kNever, 1 checks kOnce and anything greater checks kAlways.
  const int on = d->dialogMode <= 0 ? kNever : d->dialogMode == 1 ? kOnce : kAlways;
  for (int id : {kNever, kOnce, kAlways}) SendMessageA(Item(p, id), BM_SETCHECK, id == on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Returns the filter's id from the item data, or 0 when there is no pane or no selection; the
// about button treats 0 as nothing to show.
int SelectedFilter(FilterToolData *d) {
  if (!d || !d->paneWindow || !d->pane) return 0;
  HWND list = Item(Ref(d->site, d), kFilter);
  const LRESULT sel = SendMessageA(list, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return 0;
  return int(SendMessageA(list, CB_GETITEMDATA, WPARAM(sel), 0));
}

}  // namespace filterhost

using namespace filterhost;

extern "C" LVEXPORT INT_PTR SelectFilterProc(LVSITE *s, HWND pane, LVTUNERDATA *user, UINT message, WPARAM wp,
                                             LPARAM lp) {
  // Looked up again for each message and possibly null, so each case that uses it tests it first.
  FilterToolData *d = user && user->tool ? static_cast<FilterToolData *>(LVGetDataAddress(s, user->tool)) : nullptr;
  switch (message) {
    case kPaneAttached: {
      if (!d) return 0;
      // Both fields must be set before the fills below: Ref reads them for the window and the
      // shift, and SetDialogButtons does nothing while either is null.
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      d->paneWindow = pane;
      // A repeated attach of the same window must not list it twice.
      if (std::find(g_panes.begin(), g_panes.end(), pane) == g_panes.end()) g_panes.push_back(pane);
      char title[64] = {};
      LoadStringA(LvThisModule(), 5102, title, sizeof title);
      SendMessageA(pane, kSetTitle, 1, reinterpret_cast<LPARAM>(title));
      FillBoth(Ref(s, d));
      SetDialogButtons(d);
      return 1;
    }
    case kPaneDetached:
      if (d) d->pane = nullptr, d->paneWindow = nullptr;
      // Done even without tool data, so a closed window doesn't stay in the list.
      g_panes.erase(std::remove(g_panes.begin(), g_panes.end(), pane), g_panes.end());
      return 1;
    case kRefill:
      if (d && d->paneWindow) FillBoth(Ref(s, d));
      return 1;
    case WM_COMMAND: {
      if (!d || !d->pane) return 0;
      const PaneRef p = Ref(s, d);
      // Undoes the shift: with a shift of 2000, control 2104 becomes 104, kOnce.
      const int id = int(LOWORD(wp)) - p.shift;
      switch (id) {
        case kCategory:
          // Other notifications of the combo box are ignored, so the filter list and its selection
          // are reset only when the category changes.
          if (HIWORD(wp) == CBN_SELCHANGE && SendMessageA(Item(p, kCategory), CB_GETCURSEL, 0, 0) != CB_ERR) FillFilters(p);
          return 1;
        case kNever:
        case kOnce:
        // Gives 0, 1 or 2, the values SetDialogButtons maps back to the buttons.
        case kAlways: d->dialogMode = id - kNever; return 1;
        case kAbout: {
          const int filter = SelectedFilter(d);
          if (filter) PIOpenPluginAboutDialog(LVGetActiveOLEFrameWnd(s), filter);
          return 1;
        }
        case kFolders: {
          PIOpenPluginDialog(LVGetActiveOLEFrameWnd(s));
          // Runs after Cancel too, since the dialog's result doesn't tell the two apart.
          FillBoth(p);
          // Walks a copy, so a change to g_panes can't upset the loop. The message is posted, so
          // each other pane refills itself later with its own tool data and shift.
          for (HWND other : std::vector<HWND>(g_panes))
            if (other != pane && IsWindow(other)) PostMessageA(other, kRefill, 0, 0);
          return 1;
        }
        case kFilter: return 1;
        default: return 0;
      }
    }
    case WM_HELP: {
      auto *info = reinterpret_cast<HELPINFO *>(lp);
      if (!d || !info || info->iContextType != HELPINFO_WINDOW) return 0;
      const int shift = Ref(s, d).shift;
      char path[260] = {};
      if (!LVGetCntHelpPath(s, path, sizeof path)) return 0;
      // Pairs of control id and help topic, ended by two zeros. The ids carry the shift because
      // WinHelp compares them with the ids of the real controls.
      const DWORD ids[] = {DWORD(kCategory + shift), 17700, DWORD(kFilter + shift), 17701, DWORD(kNever + shift), 17702,
                           DWORD(kOnce + shift), 17703, DWORD(kAlways + shift), 17704, DWORD(kAbout + shift), 17705,
                           DWORD(kFolders + shift), 17706, 0, 0};
      WinHelpA(static_cast<HWND>(info->hItemHandle), path, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids));
      return 0;
    }
    default: return 0;
  }
}
