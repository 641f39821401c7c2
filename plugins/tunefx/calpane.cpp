// The Calibrate pane: the pairs in two owner-drawn lists, the current pair in two colour
// wells, picking from the screen or the Select Color window, adding, deleting and fixing.
#include <hostsel.h>
#include <psclamp.h>

#include <algorithm>
#include <cstring>

#include "tune.h"

using plugsupport::Clamped;

namespace {

// Turns the pane's messages into edits of the tool's own CalibrateData, which the processing code
// reads directly. WM_PANEATTACH has to come first, because the control lookups depend on the
// window and pane it stores. After that, current says which pair is being edited and editedWell
// which half of it: 111 the source, 112 the target. An edit changes the arrays, then the controls
// that show them, and last asks for a new preview.
CalibrateData *CalpaneData(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<CalibrateData *>(LVGetDataAddress(s, t)) : nullptr;
}

// Several panes can share one dialog, so the right one is found by its data pointer. With no match
// the result is null and Shift falls back to 0.
LVPANEGROUP *PaneOf(LVSITE *s, HWND toolWindow, LVTUNERDATA *user) {
  LVTOOLWND *w = LVHWNDToPaneDialog(s, toolWindow);
  for (LVPANEGROUP *p = LVGetNextPane(s, w, nullptr); p; p = LVGetNextPane(s, w, p))
    if (LVGetPaneData(s, p) == user) return p;
  return nullptr;
}

int Shift(LVSITE *s, CalibrateData *d) { return d->pane ? LVGetPaneIDShift(s, d->pane) : 0; }
// Control ids in this code are unshifted. Ctl adds the pane's shift on the way out; WM_COMMAND and
// WM_DRAWITEM subtract it on the way in.
HWND Ctl(LVSITE *s, CalibrateData *d, int id) { return GetDlgItem(d->paneWindow, id + Shift(s, d)); }

void SyncColourWindow(LVSITE *s, CalibrateData *d) {
  // A closed window stays closed, so moving between pairs doesn't pop it up.
  if (!LVIsSelColorWindowOpened(s)) return;
  const LRESULT colour = SendMessageA(Ctl(s, d, d->editedWell), 1025, 0, 0);
  LVShowSelColorWindow(s, INT_PTR(d->paneWindow), INT_PTR(colour));
}

void ShowPair(LVSITE *s, CalibrateData *d) {
  // Keeps the index inside the pairs: with 3 pairs it ends up in 0 to 2, and the -1 that
  // CB_GETCURSEL gives for no selection becomes 0.
  d->current = Clamped(d->current, 0, std::max(0, Clamped(d->count, 1, 254) - 1));
  SendMessageA(Ctl(s, d, 111), WM_USER, 0, LPARAM(d->source[d->current]));
  SendMessageA(Ctl(s, d, 112), WM_USER, 0, LPARAM(d->target[d->current]));
  // Both lists are moved to the same row, whichever one the user clicked. CB_SETCURSEL sends no
  // CBN_SELCHANGE, so this doesn't call itself again.
  SendMessageA(Ctl(s, d, 115), CB_SETCURSEL, WPARAM(d->current), 0);
  SendMessageA(Ctl(s, d, 116), CB_SETCURSEL, WPARAM(d->current), 0);
  SyncColourWindow(s, d);
}

// Stores the colour in the edited half of the current pair. The list row is painted from the
// arrays, so it has to be invalidated to show the change. The preview is left to the caller.
void SetColour(LVSITE *s, CalibrateData *d, COLORREF c) {
  const bool source = d->editedWell == 111;
  (source ? d->source : d->target)[d->current] = c;
  SendMessageA(Ctl(s, d, d->editedWell), WM_USER, 0, LPARAM(c));
  InvalidateRect(Ctl(s, d, source ? 115 : 116), nullptr, TRUE);
}

}  // namespace

extern "C" LVEXPORT INT_PTR TuneMDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  CalibrateData *d = user ? CalpaneData(s, user->tool) : nullptr;
  if (!d) return 0;
  switch (msg) {
    case WM_PANEATTACH:
      d->site = s;
      d->paneWindow = window;
      d->pane = PaneOf(s, window, user);
      // At least one pair must exist, or row 0, selected below, would have nothing behind it.
      d->count = Clamped(d->count, 1, 254);
      // Rows are drawn by their position, so the lists must hold exactly one row for each pair, in
      // the same order.
      for (int i = 0; i < d->count; ++i) {
        SendMessageA(Ctl(s, d, 115), CB_ADDSTRING, 0, LPARAM(i));
        SendMessageA(Ctl(s, d, 116), CB_ADDSTRING, 0, LPARAM(i));
      }
      d->current = 0;
      ShowPair(s, d);
      return 1;
    case WM_PANEDETACH:
      if (d->colourWindow) LVCloseSelColorWindow(s);
      d->colourWindow = nullptr;
      d->paneWindow = nullptr;
      d->pane = nullptr;
      return 1;
    case 1464:
    case 1468:
      SetColour(s, d, COLORREF(lp));
      LVPreview_Refresh(s, user->tool);
      return 1;
    case 1239:
      if (wp) SyncColourWindow(s, d);
      return 1;
    case WM_ACTIVATE:
      // The high word is set while the window is minimised; the colour window is left alone then.
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) SyncColourWindow(s, d);
      return 0;
    case WM_MEASUREITEM:
      reinterpret_cast<MEASUREITEMSTRUCT *>(lp)->itemHeight = 30;
      return 1;
    case WM_DRAWITEM: {
      const DRAWITEMSTRUCT *di = reinterpret_cast<const DRAWITEMSTRUCT *>(lp);
      // An empty list asks for item -1, which has no colour to draw.
      if (!di || int(di->itemID) < 0 || int(di->itemID) >= Clamped(d->count, 1, 254)) return 1;
      const bool source = int(di->CtlID) - Shift(s, d) == 115;
      const COLORREF c = (source ? d->source : d->target)[di->itemID];
      RECT r = di->rcItem;
      InflateRect(&r, -1, -1);
      HBRUSH b = CreateSolidBrush(c);
      FillRect(di->hDC, &r, b);
      FrameRect(di->hDC, &r, b);
      DeleteObject(b);
      if (di->itemState & (ODS_SELECTED | ODS_FOCUS)) {
        InflateRect(&r, -2, -2);
        // The selection frame uses the inverted colour, for example black on a white row.
        HBRUSH inv = CreateSolidBrush(c ^ 0xFFFFFF);
        FrameRect(di->hDC, &r, inv);
        DeleteObject(inv);
      }
      return 1;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp) - Shift(s, d), code = HIWORD(wp);
      switch (id) {
        case 111:
        case 112: {
          // Must be set before the colour window is used: the colour it sends back later goes to
          // this well.
          d->editedWell = id;
          const LRESULT colour = SendMessageA(Ctl(s, d, id), 1025, 0, 0);
          if (LVIsSelColorWindowOpened(s)) LVShowSelColorWindow(s, INT_PTR(window), INT_PTR(colour));
          else LVOpenSelColorWindow(s, INT_PTR(LVGetActiveOLEFrameWnd(s)), INT_PTR(window), INT_PTR(colour));
          break;
        }
        case 113:
        case 114: {
          d->editedWell = id == 113 ? 111 : 112;
          const INT_PTR c = LVPickUpColor(s, INT_PTR(window), INT_PTR(LvThisModule()), WORD(id == 113 ? 430 : 431));
          // Tested at full width, before the cast to COLORREF; -1 leaves the pair as it was.
          if (c != -1) {
            SetColour(s, d, COLORREF(c));
            LVPreview_Refresh(s, user->tool);
          }
          break;
        }
        case 115:
        case 116:
          d->editedWell = id == 115 ? 111 : 112;
          // Any notification from a list makes its half the edited one, but only a changed
          // selection moves to another pair.
          if (code == CBN_SELCHANGE) {
            d->current = int(SendMessageA(Ctl(s, d, id), CB_GETCURSEL, 0, 0));
            ShowPair(s, d);
          }
          break;
        case 117:
          if (d->count < 254) {
            // The new pair takes the old count as its index: with 3 pairs it becomes number 3 and
            // the count 4. Black to black corrects nothing, yet it still has weight in the blend
            // and so damps the other pairs' effect on dark pixels.
            d->current = d->count++;
            d->source[d->current] = d->target[d->current] = 0;
            SendMessageA(Ctl(s, d, 115), CB_ADDSTRING, 0, LPARAM(d->current));
            SendMessageA(Ctl(s, d, 116), CB_ADDSTRING, 0, LPARAM(d->current));
            ShowPair(s, d);
            LVPreview_Refresh(s, user->tool);
          }
          break;
        case 118:
          // The last remaining pair can't be deleted, which keeps the count at 1 or more.
          if (d->count > 1) {
            const int k = Clamped(d->current, 0, d->count - 1);
            // Closes the gap in both arrays alike so that sources and targets stay matched.
            // Deleting number 1 of 5 moves 5 - 1 - 1 = 3 entries; deleting the last moves none.
            std::memmove(&d->source[k], &d->source[k + 1], sizeof(COLORREF) * size_t(d->count - k - 1));
            std::memmove(&d->target[k], &d->target[k + 1], sizeof(COLORREF) * size_t(d->count - k - 1));
            --d->count;
            SendMessageA(Ctl(s, d, 115), CB_DELETESTRING, WPARAM(k), 0);
            SendMessageA(Ctl(s, d, 116), CB_DELETESTRING, WPARAM(k), 0);
            d->current = std::min(d->current, d->count - 1);
            ShowPair(s, d);
            LVPreview_Refresh(s, user->tool);
          }
          break;
        case 1000:
          // An equal source and target make the correction zero while the pair keeps its weight,
          // so colours near it are held in place against the other pairs.
          d->target[d->current] = d->source[d->current];
          SendMessageA(Ctl(s, d, 112), WM_USER, 0, LPARAM(d->target[d->current]));
          InvalidateRect(Ctl(s, d, 116), nullptr, TRUE);
          LVPreview_Refresh(s, user->tool);
          break;
      }
      return 1;
    }
  }
  return 0;
}
