// The panes of Brightness/Contrast, Curves, Hue/Saturation and Levels. Every change of a
// value arrives as one of the pane's private messages (from its controls, from the tool's
// SetParameter or from the hook), so the pane procedure alone clamps, stores and shows it.
// After a change a pane posts itself 1041; the handler drops every 1041 still queued and
// refreshes the preview once.
#include <psclamp.h>
#include <psnumfield.h>
#include <psworkarea.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "coloradjust.h"
#include "panes.h"

using plugsupport::Clamped;

namespace {

// 1041 and 1043 come from the same number range as the per-pane value messages handled in the
// dialog procedures below (1037 to 1049), so a new private message must avoid all of them.
constexpr UINT kRefresh = 1041, kPixelType = 1043;
constexpr int kChannelCombo = 104;

// Links a tool's data to its live pane window. shift is what the host added to the control ids of
// this pane: real id = id used in this code + shift.
struct Attached {
  AdjustColorData *data;
  LVTOOLINSTANCE *tool;
  HWND window;
  int shift;
};
// A detached pane's entry is cleared, not erased. Erasing would move later entries down and change
// the numbers their hooks were installed with.
std::vector<Attached> g_panes;  // the user-interface thread's attached panes; index + 1 is the number

// The result points into g_panes, so it is good only until the next push_back there; look it up
// again rather than keep it.
Attached *Find(AdjustColorData *d) {
  for (Attached &a : g_panes)
    if (a.data == d) return &a;
  return nullptr;
}

// Walks the panes of the tool window until one carries this very user pointer as its data. On null
// the callers use an id shift of 0 and send messages straight to the window.
LVPANEGROUP *PaneOf(LVSITE *s, HWND toolWindow, LVTUNERDATA *user) {
  LVTOOLWND *w = LVHWNDToPaneDialog(s, toolWindow);
  for (LVPANEGROUP *p = LVGetNextPane(s, w, nullptr); p; p = LVGetNextPane(s, w, p))
    if (LVGetPaneData(s, p) == user) return p;
  return nullptr;
}

// Gives null for data that has no entry in g_panes, so nothing can be shown before Attach has run
// or after detach has cleared the entry.
HWND Item(AdjustColorData *d, int id) {
  Attached *a = Find(d);
  return a ? GetDlgItem(a->window, id + a->shift) : nullptr;
}
// The reverse of what Item does: WM_COMMAND and help subtract this from the real control id before
// comparing it with the constants here.
int Shift(AdjustColorData *d) {
  Attached *a = Find(d);
  return a ? a->shift : 0;
}

// Posted, not sent, so that the current handler finishes storing its values first and several
// changes in a row can collapse into one refresh.
void PostRefresh(AdjustColorData *d, LPARAM lp = 0) {
  if (Attached *a = Find(d)) PostMessageA(a->window, kRefresh, 0, lp);
}

// The queue is emptied before the preview is drawn, not after. A 1041 posted while drawing
// therefore stays queued and brings another refresh with the newer values.
void Refresh(LVSITE *s, HWND window, LVTOOLINSTANCE *tool) {
  MSG m;
  while (PeekMessageA(&m, window, kRefresh, kRefresh, PM_REMOVE)) {
  }
  LVPreview_Refresh(s, tool);
}

// An edit that shows the value already is left alone: writing it again would move the caret
// of a user typing there to the front (showing the values again after each change turned
// "100" typed into a level edit into a mess).
void SetInt(AdjustColorData *d, int id, int v) {
  // 16 bytes hold the longest int, "-2147483648", with its terminator. shown starts empty, so if
  // the text can't be read the comparison differs and the value is written.
  char t[16], shown[16] = {};
  std::snprintf(t, sizeof t, "%d", v);
  GetWindowTextA(Item(d, id), shown, sizeof shown);
  if (std::strcmp(t, shown)) SetWindowTextA(Item(d, id), t);
}

// The gamma edit shows the exponent's reciprocal to hundredths, which read back as typing is
// another exponent (0.66 shows "1.52", read as 0.65, shown "1.54" ...): while the pane writes
// the edit itself its change notice is no typing. An edit that shows the text already is left
// alone, as SetInt does.
HWND g_gammaWriting = nullptr;

void SetGamma(AdjustColorData *d, double exponent) {
  char t[16], shown[16] = {};
  GammaText(exponent, t, sizeof t);
  HWND edit = Item(d, 1285);
  GetWindowTextA(edit, shown, sizeof shown);
  if (!std::strcmp(t, shown)) return;
  // SetWindowTextA delivers EN_CHANGE before it returns, so the mark has to be set around the
  // call. Putting back the former value instead of null keeps an enclosing write marked if calls
  // nest.
  HWND outer = g_gammaWriting;
  g_gammaWriting = edit;
  SetWindowTextA(edit, t);
  g_gammaWriting = outer;
}

// The list position is used directly as the channel number, so strings 7000 to 7003 must stay in
// channel order. Clearing the list first keeps a second call from doubling the entries.
void FillChannelCombo(AdjustColorData *d) {
  HWND combo = Item(d, kChannelCombo);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  char t[128];
  for (int k = 0; k < 4; ++k)
    if (LoadStringA(LvThisModule(), UINT(7000 + k), t, sizeof t)) SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(t));
  SendMessageA(combo, CB_SETCURSEL, WPARAM(d->channel), 0);
}

// 1043: grey images use the composite only
void ApplyPixelType(AdjustColorData *d, int type) {
  // d->channel is left alone for a grey type, so going back to a colour type selects the user's
  // former channel again. CB_SETCURSEL raises no CBN_SELCHANGE, so this does not run the channel
  // change code.
  d->pixelType = type;
  HWND combo = Item(d, kChannelCombo);
  if (IsGreyType(type)) {
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    EnableWindow(combo, FALSE);
  } else {
    EnableWindow(combo, TRUE);
    SendMessageA(combo, CB_SETCURSEL, WPARAM(d->channel), 0);
  }
}

// The clamp matters because the result indexes the per-channel arrays, which have four entries,
// while d->channel is stored as a plain int.
int ShownChannel(AdjustColorData *d) { return IsGreyType(d->pixelType) ? 0 : Clamped(d->channel, 0, 3); }

void Help(LVSITE *s, LPARAM lp, AdjustColorData *d, const int (*table)[2], int count) {
  PaneContextHelp(s, lp, Shift(d), table, count);
}

// Common handling; true when the message was one of the shared ones.
bool Common(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, AdjustColorData *d) {
  if (msg == kRefresh) {
    Refresh(s, window, user->tool);
    return true;
  }
  // The order counts here: Item needs the entry in g_panes to reach the control, so the entry is
  // cleared after the gradient has been dealt with.
  if (msg == WM_PANEDETACH) {
    if (d->hook) LVRemoveLVHook(s, d->hook);
    d->hook = nullptr;
    if (d->kind == KIND_LEVELS) {
      // Takes the gradient bar away from the control before the reference is released, so that the
      // control is not left showing a released image.
      SendMessageA(Item(d, 1298), 1125, 0, 0);
      if (d->levels.gradient) d->levels.gradient->Release();
      d->levels.gradient = nullptr;
    }
    if (Attached *a = Find(d)) a->data = nullptr, a->tool = nullptr, a->window = nullptr;
    d->paneWindow = nullptr;
    d->pane = nullptr;
    return true;
  }
  return false;
}

// Must run first in WM_PANEATTACH, as Item, Shift and PostRefresh all depend on the entry made
// here. d->pane is looked up before the entry is built because the id shift comes from it. A
// cleared entry is reused before the vector grows.
void Attach(LVSITE *s, HWND window, LVTUNERDATA *user, AdjustColorData *d) {
  d->site = s;
  d->paneWindow = window;
  d->pane = PaneOf(s, window, user);
  Attached a = {d, user->tool, window, d->pane ? LVGetPaneIDShift(s, d->pane) : 0};
  Attached *slot = nullptr;
  for (Attached &x : g_panes)
    if (!x.data) slot = &x;
  if (slot)
    *slot = a;
  else
    g_panes.push_back(a);
}

// Needs the entry made by Attach or InstallCurvesHook and does nothing without it.
void InstallHook(LVSITE *s, AdjustColorData *d) {
  Attached *a = Find(d);
  if (!a) return;
  // The hook gets the entry's number, not its address: the vector may move its entries when it
  // grows, but the index stays the same. PaneDataByNumber turns the number back into the data.
  LVHOOKDESC h = {ImageChangeHook, DWORD(a - g_panes.data() + 1), WORD(1 | 4 | 0x1000), LvThisModule()};
  d->hook = LVSetLVHook(s, &h);
}

// The gradient bar between the Levels sliders: a grey ramp framed by its inverse.
ZkWA2000::WA *GradientBar(HWND control) {
  RECT r;
  // Four pixels are taken off each dimension below, so a control under 5 pixels wide or high would
  // leave nothing to draw. The caller owns the returned image and has to release it.
  if (!control || !GetClientRect(control, &r) || r.right < 5 || r.bottom < 5) return nullptr;
  const int w = int(r.right) - 4, h = int(r.bottom) - 4, b = std::max(1, w - 2);
  ZkWA2000::WA *wa = plugsupport::CreateWA(8, w, h, nullptr);
  if (!wa) return nullptr;
  WAPIX *px = plugsupport::NewWAPIX(wa, 1);
  for (int y = 0; px && y < h; ++y) {
    BYTE *row = plugsupport::GetWAPIXRow(y, px);
    if (!row) continue;
    std::memset(row, 0, size_t(w));
    // The first and last rows stay black from the memset. The rows next to them get the inverted
    // ramp, the ones between get the ramp itself.
    if (y == 0 || y == h - 1) continue;
    const bool edge = y == 1 || y == h - 2;
    for (int k = 1; k < w - 1; ++k) {
      // Scales k from 1..b to grey with rounding. For a control 106 wide, w is 102 and b is 100: k
      // = 1 gives 305 / 100 = 3, k = 50 gives 12800 / 100 = 128 and k = 100 gives 255.
      const int v = Clamped((b / 2 + 255 * k) / b, 0, 255);
      row[k] = BYTE(edge ? 255 - v : v);
    }
    row[1] = 255;
    if (w > 2) row[w - 2] = 0;
  }
  if (px) plugsupport::DeleteWAPIX(px);
  return wa;
}

// ---- Brightness/Contrast ---------------------------------------------------------------
void BCShow(AdjustColorData *d) {
  // Each channel owns two neighbouring values: the even one belongs to edit 1272 and trackbar
  // 1271, the odd one to edit 1270 and trackbar 1002.
  const int c = ShownChannel(d);
  // values a script wrote straight into the instance are shown held to the range
  const int b = Clamped(d->bc.values[2 * c], -100, 100), k = Clamped(d->bc.values[2 * c + 1], -100, 100);
  SetInt(d, 1272, b);
  SetInt(d, 1270, k);
  SendMessageA(Item(d, 1271), TBM_SETPOS, TRUE, b);
  SendMessageA(Item(d, 1002), TBM_SETPOS, TRUE, k);
}

// Trackbar notices: 4 (thumb position) and codes above 8 are ignored; 5 moves without a refresh.
bool TrackCode(WPARAM wp, bool *refresh) {
  // While a thumb is dragged code 5 keeps the numbers moving without the cost of a preview; code
  // 8, sent when the movement ends, then brings the refresh.
  const int code = LOWORD(wp);
  if (code == 4 || code > 8) return false;
  *refresh = code != 5;
  return true;
}

}  // namespace

// Looks up the control's unshifted id in a table of {control id, help topic} pairs and opens that
// topic. A control not in the table, or a request that is not about a window, is ignored.
void PaneContextHelp(LVSITE *s, LPARAM lp, int idShift, const int (*table)[2], int count) {
  const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(lp);
  if (!hi || hi->iContextType != HELPINFO_WINDOW) return;
  const int id = hi->iCtrlId - idShift;
  for (int k = 0; k < count; ++k) {
    if (table[k][0] != id) continue;
    char path[MAX_PATH] = {};
    if (!LVGetCntHelpPath(s, path, sizeof path)) return;
    // WinHelp compares these ids with the control's real one, so the shifted id goes in here
    // although the table was searched without the shift. The zero pair ends the list.
    DWORD ids[4] = {DWORD(hi->iCtrlId), DWORD(table[k][1]), 0, 0};
    WinHelpA(HWND(hi->hItemHandle), path, HELP_WM_HELP, ULONG_PTR(ids));
    return;
  }
}

// Gives null for 0, for a number past the end and for a pane that has detached. The caller has to
// expect null, as a hook may hold the number of a cleared entry.
AdjustColorData *PaneDataByNumber(DWORD number) {
  if (number < 1 || number > g_panes.size()) return nullptr;
  return g_panes[number - 1].data;
}

// Makes the same kind of entry as Attach but does not set site, paneWindow or pane in the data.
// d->pane must be set beforehand, otherwise the id shift is taken as 0. Keep the entry handling in
// step with Attach.
void InstallCurvesHook(LVSITE *s, AdjustColorData *d, LVTOOLINSTANCE *tool, HWND window) {
  Attached a = {d, tool, window, d->pane ? LVGetPaneIDShift(s, d->pane) : 0};
  Attached *slot = nullptr;
  for (Attached &x : g_panes)
    if (!x.data) slot = &x;
  if (slot)
    *slot = a;
  else
    g_panes.push_back(a);
  InstallHook(s, d);
}

// Clears the entry only; d->hook is neither removed nor reset here.
void ForgetCurvesHook(AdjustColorData *d) {
  if (Attached *a = Find(d)) a->data = nullptr, a->tool = nullptr, a->window = nullptr;
}

// Hands the current histogram to the control that draws it. The Levels histogram holds 256 entries
// per channel, one channel after the other, so channel 2 starts at entry 512.
void PaneHistogramChanged(AdjustColorData *d) {
  if (!Find(d)) return;
  if (d->kind == KIND_CURVES) {
    PointCurvesAtChannel(d);
    CurvesGiveHistogram(d);
    return;
  }
  if (d->kind == KIND_LEVELS && d->levels.histogram)
    SendMessageA(Item(d, 379), 1554, 1, LPARAM(d->levels.histogram + 256 * ShownChannel(d)));
}

extern "C" {

// Returns 1 for a handled message and 0 otherwise. 1037 and 1038 store a value and update its
// edit, as after a trackbar move; 1039 and 1040 store it and move the trackbar, as after typing.
// The control the change came from is thus not written back.
LVEXPORT INT_PTR BCDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  AdjustColorData *d = user ? DataOf(s, user->tool) : nullptr;
  if (!d) return 0;
  if (Common(s, window, user, msg, d)) return 1;
  const int c = ShownChannel(d);
  switch (msg) {
    case WM_PANEATTACH:
      Attach(s, window, user, d);
      FillChannelCombo(d);
      // Sent to the pane itself so that the 1043 handler sets up the channel list in one place.
      // The list must be filled by then, since that handler selects an entry.
      if (d->input) SendMessageA(window, kPixelType, WPARAM(d->input->GetType()), 0);
      for (int id : {1271, 1002}) {
        SendMessageA(Item(d, id), TBM_SETRANGE, TRUE, MAKELPARAM(-100, 100));
        SendMessageA(Item(d, id), TBM_SETTICFREQ, 25, 0);
      }
      BCShow(d);
      return 1;
    case 1037:
    case 1038:
    case 1039:
    case 1040: {
      // A negative value travels as a WPARAM and comes back through the cast to int before it is
      // clamped.
      const int v = Clamped(int(wp), -100, 100);
      // The lowest bit of msg - 1037 picks the value: 1037 and 1039 give 0, 1038 and 1040 give 1.
      // Message 1040 on channel 2 thus stores into values[5].
      int &slot = d->bc.values[2 * c + ((msg - 1037) & 1)];
      const bool changed = slot != v;
      // Stored before the edit is written: SetInt raises EN_CHANGE, which can come back as 1039 or
      // 1040 with lp set. The value then matches the stored one, changed is false and no extra
      // refresh is posted.
      slot = v;
      if (msg <= 1038) {
        SetInt(d, msg == 1037 ? 1272 : 1270, v);
      } else {
        SendMessageA(Item(d, msg == 1039 ? 1271 : 1002), TBM_SETPOS, TRUE, v);
        if (changed && lp) PostRefresh(d);
      }
      return 1;
    }
    case kPixelType:
      ApplyPixelType(d, int(wp));
      BCShow(d);
      return 1;
    case WM_HSCROLL: {
      bool refresh = false;
      if (!TrackCode(wp, &refresh)) return 1;
      HWND bar = HWND(lp);
      // The position is asked from the trackbar because the high word of wp carries it for codes 4
      // and 5 only.
      const int pos = int(SendMessageA(bar, TBM_GETPOS, 0, 0));
      const UINT m = bar == Item(d, 1271) ? 1037 : 1038;
      if (d->pane) LVSendMessageToPane(s, d->pane, m, WPARAM(pos), 0);
      else SendMessageA(window, m, WPARAM(pos), 0);
      // The value message above was sent with lp 0 and posts no refresh itself, so it is done
      // here, once the new value is stored.
      if (refresh) PostRefresh(d);
      return 1;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp) - Shift(d), code = HIWORD(wp);
      if (id == kChannelCombo && code == CBN_SELCHANGE) {
        // With nothing selected CB_GETCURSEL returns -1, which the clamp turns into channel 0.
        d->channel = Clamped(int(SendMessageA(Item(d, id), CB_GETCURSEL, 0, 0)), 0, 3);
        BCShow(d);
      } else if (id == 1272 || id == 1270) {
        // the nearer end of -100..100 at once; a text without a number shows the value once left
        int v;
        if (code == EN_KILLFOCUS) plugsupport::LeftInt(Item(d, id), Clamped(d->bc.values[2 * c + (id == 1270)], -100, 100));
        else if (code == EN_CHANGE && plugsupport::TypedInt(Item(d, id), -100, 100, &v))
          SendMessageA(window, id == 1272 ? 1039 : 1040, WPARAM(v), 1);
      }
      return 1;
    }
    case WM_HELP: {
      static const int kIds[][2] = {{1272, 10200}, {1271, 10201}, {1270, 10202}, {1002, 10203}, {104, 10204}};
      Help(s, lp, d, kIds, 5);
      return 1;
    }
  }
  return 0;
}

// Works like BCDlgProc with more values. 1037 to 1040 and 1044 store a value and update its edit;
// 1045 to 1049 store it and move the slider, and post a refresh only if the value changed and lp
// is set. Whatever changes a value must also rebuild that channel's table.
LVEXPORT INT_PTR LevelsDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  AdjustColorData *d = user ? DataOf(s, user->tool) : nullptr;
  if (!d) return 0;
  if (Common(s, window, user, msg, d)) return 1;
  const int c = ShownChannel(d);
  LevelsChannel &ch = d->levels.ch[c];
  // Rebuilds the table of channel c only. While no pixel type has been set (0), 16 is passed in
  // its place.
  auto rebuild = [&] { BuildLevelsTable(d->pixelType ? d->pixelType : 16, d, c); };
  auto show = [&] {
    // Unlike BCShow this corrects the stored values themselves, through pointers, not just what is
    // displayed.
    for (int *v : {&ch.inBlack, &ch.inWhite, &ch.outBlack, &ch.outWhite}) *v = Clamped(*v, 0, 255);
    SetInt(d, 1287, ch.inBlack), SetInt(d, 1286, ch.inWhite), SetInt(d, 1288, ch.outBlack), SetInt(d, 1289, ch.outWhite);
    SetGamma(d, ch.exponent);
    SendMessageA(Item(d, 1293), TBM_SETPOS, TRUE, GammaToTrackPos(ch.exponent));
    SendMessageA(Item(d, 1001), 1029, 256, ch.inBlack), SendMessageA(Item(d, 1001), 1029, 257, ch.inWhite);
    SendMessageA(Item(d, 1002), 1029, 256, ch.outBlack), SendMessageA(Item(d, 1002), 1029, 257, ch.outWhite);
    PaneHistogramChanged(d);
  };
  switch (msg) {
    case WM_PANEATTACH:
      Attach(s, window, user, d);
      // All four tables are built up front, because later changes rebuild just the channel being
      // edited.
      for (int k = 0; k < 4; ++k) BuildLevelsTable(d->pixelType ? d->pixelType : 16, d, k);
      FillChannelCombo(d);
      if (d->input) SendMessageA(window, kPixelType, WPARAM(d->input->GetType()), 0);
      SendMessageA(Item(d, 1293), TBM_SETRANGE, TRUE, MAKELPARAM(0, 255));
      SendMessageA(Item(d, 1293), TBM_SETLINESIZE, 0, 1);
      SendMessageA(Item(d, 1293), TBM_SETPAGESIZE, 0, 10);
      SendMessageA(Item(d, 1293), TBM_SETTICFREQ, 127, 0);
      for (int id : {1001, 1002}) {
        SendMessageA(Item(d, id), 1030, 0, 0xFF0000);
        SendMessageA(Item(d, id), 1056, 256, 0x000000);
        SendMessageA(Item(d, id), 1056, 257, 0xFFFFFF);
      }
      InstallHook(s, d);
      {
        ZkWA2000::WA *wa = LVGetImageWA(s, LVGetActiveImageWnd(s), 0);
        RecomputeHistogram(d, wa);
        // The image is needed only while the histogram is computed, so its reference is given back
        // at once.
        if (wa) wa->Release();
      }
      SendMessageA(Item(d, 379), 1556, 0, 0x808080);
      if (d->levels.gradient) d->levels.gradient->Release();
      d->levels.gradient = GradientBar(Item(d, 1298));
      // d->levels.gradient keeps the reference while the control shows the image; detach takes the
      // image back from the control and releases it.
      SendMessageA(Item(d, 1298), 1125, WPARAM(d->levels.gradient), 0);
      // Comes after RecomputeHistogram because show also passes the histogram on to its control.
      show();
      return 1;
    case 1037:
    case 1045: {
      const int v = Clamped(int(wp), 0, 255), old = ch.inBlack;
      int nb = v;
      bool corrected = false;
      // Keeps inBlack below inWhite. With inWhite 100 a request for 120 becomes 98, while 99 is
      // accepted as it is. With inWhite 1 there is no room below, so inWhite goes up to 3 and
      // inBlack becomes 1.
      if (v >= ch.inWhite) {
        corrected = true;
        if (ch.inWhite >= 2) {
          nb = ch.inWhite - 2;
        } else {
          ch.inWhite += 2;
          nb = ch.inWhite - 2;
        }
      }
      ch.inBlack = nb;
      if (msg == 1037) {
        // The slider has already moved its own thumb, so it is set again only when the value was
        // corrected.
        if (corrected) SendMessageA(Item(d, 1001), 1029, 256, nb);
        SetInt(d, 1287, nb);
        rebuild();
      } else {
        SendMessageA(Item(d, 1001), 1029, 256, nb);
        if (nb != old) {
          rebuild();
          if (lp) PostRefresh(d);
        }
      }
      return 1;
    }
    case 1038:
    case 1046: {
      const int v = Clamped(int(wp), 0, 255), old = ch.inWhite;
      int nw = v;
      bool corrected = false;
      // The mirror image of the black side. With inBlack 200 a request for 150 becomes 202; with
      // inBlack 254 there is no room above, so inBlack drops to 252 and inWhite becomes 254.
      if (v <= ch.inBlack) {
        corrected = true;
        if (ch.inBlack <= 253) {
          nw = ch.inBlack + 2;
        } else {
          ch.inBlack -= 2;
          nw = ch.inBlack + 2;
        }
      }
      ch.inWhite = nw;
      if (msg == 1038) {
        if (corrected) SendMessageA(Item(d, 1001), 1029, 257, nw);
        SetInt(d, 1286, nw);
        rebuild();
      } else {
        SendMessageA(Item(d, 1001), 1029, 257, nw);
        if (nw != old) {
          rebuild();
          if (lp) PostRefresh(d);
        }
      }
      return 1;
    }
    case 1039:
    case 1040:
    case 1047:
    case 1048: {
      // The output values are held to 0..255 but not to each other, so black may lie above white.
      const int v = Clamped(int(wp), 0, 255);
      const bool white = msg == 1040 || msg == 1048;
      int &slot = white ? ch.outWhite : ch.outBlack;
      const bool changed = slot != v;
      slot = v;
      if (msg <= 1040) {
        SetInt(d, white ? 1289 : 1288, v);
        rebuild();
      } else {
        SendMessageA(Item(d, 1002), 1029, white ? 257 : 256, v);
        if (changed) {
          rebuild();
          if (lp) PostRefresh(d);
        }
      }
      return 1;
    }
    case 1044:
    case 1049: {
      // The exponent travels as whole hundredths: 50 means 0.5, which the edit shows as its
      // reciprocal, 2.00.
      const double x = ClampExponent(int(wp) / 100.0);
      // The limit lies just under one step of 0.01, so a single step counts as a change while
      // floating-point noise does not.
      const bool changed = std::fabs(x - ch.exponent) > 0.009;
      ch.exponent = x;
      if (msg == 1044) {
        SetGamma(d, x);
        rebuild();
      } else {
        SendMessageA(Item(d, 1293), TBM_SETPOS, TRUE, GammaToTrackPos(x));
        if (changed) {
          rebuild();
          if (lp) PostRefresh(d);
        }
      }
      return 1;
    }
    case kPixelType:
      ApplyPixelType(d, int(wp));
      show();
      return 1;
    case WM_HSCROLL: {
      bool refresh = false;
      if (!TrackCode(wp, &refresh)) return 1;
      HWND bar = HWND(lp);
      UINT m = 0;
      int v = 0;
      if (bar == Item(d, 1293)) {
        // The trackbar position is converted with the current input black and white, then cut to
        // whole hundredths for message 1044.
        v = int(TrackPosToExponent(int(SendMessageA(bar, TBM_GETPOS, 0, 0)), ch.inBlack, ch.inWhite) * 100);
        m = 1044;
      } else {
        // For sliders 1001 and 1002 the high word of wp tells which thumb moved: 0 is the black
        // one (256), anything else the white one (257).
        const int thumb = HIWORD(wp) ? 257 : 256;
        v = int(SendMessageA(bar, WM_USER, WPARAM(thumb), 0));
        m = bar == Item(d, 1001) ? (thumb == 257 ? 1038 : 1037) : (thumb == 257 ? 1040 : 1039);
      }
      if (d->pane) LVSendMessageToPane(s, d->pane, m, WPARAM(v), 0);
      else SendMessageA(window, m, WPARAM(v), 0);
      if (refresh) PostRefresh(d);
      return 1;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp) - Shift(d), code = HIWORD(wp);
      if (id == kChannelCombo && code == CBN_SELCHANGE) {
        d->channel = Clamped(int(SendMessageA(Item(d, id), CB_GETCURSEL, 0, 0)), 0, 3);
        if (d->channel == 0) {
          ZkWA2000::WA *wa = LVGetImageWA(s, LVGetActiveImageWnd(s), 0);
          RecomputeHistogram(d, wa);
          if (wa) wa->Release();
        }
        d->levels.current = &d->levels.ch[ShownChannel(d)];
        // c and ch were fixed on entry and still mean the former channel. Entering the procedure
        // again picks them up for the new one, so that show fills the controls from the right
        // values.
        LevelsDlgProc(s, window, user, kPixelType, WPARAM(d->pixelType), 0);
      } else if (id == 375 && code == BN_CLICKED) {
        // Resets all four channels, not just the one shown, so each table is rebuilt too. The
        // refresh is posted explicitly because show itself posts none.
        for (LevelsChannel &x : d->levels.ch) ResetLevelsChannel(&x);
        for (int k = 0; k < 4; ++k) BuildLevelsTable(d->pixelType ? d->pixelType : 16, d, k);
        show();
        PostRefresh(d);
      } else if (id == 1285 && (code == EN_CHANGE || code == EN_KILLFOCUS)) {
        // This notice comes from SetGamma's own write. Reading the rounded text back would replace
        // the exact exponent with a slightly different one.
        if (g_gammaWriting && g_gammaWriting == Item(d, id)) return 1;
        // above 9.9 "9.90" at once; below 0.1 (the "0" of "0.5" too) 0.1 is used and the edit
        // shows "0.10" once it is left
        char t[8] = {};
        // A limit of 5 counts the terminator, so at most four characters are read: "9.905" is
        // taken as 9.90.
        GetWindowTextA(Item(d, id), t, 5);
        double g = std::atof(t);
        if (code == EN_KILLFOCUS) {
          if (g < 0.1) plugsupport::RewriteField(Item(d, id), "0.10", 4);
          return 1;
        }
        if (g > 9.9) {
          plugsupport::RewriteField(Item(d, id), "9.90", 4);
          return 1;
        }
        // atof gives 0 for text without a number, so this also keeps the division below from
        // dividing by zero.
        if (g < 0.1) g = 0.1;
        // The edit holds the reciprocal of the exponent: a typed 4 gives 1 / 4 = 0.25 and is sent
        // as 25. The 1 in lp asks for a refresh if the value changed.
        SendMessageA(window, 1049, WPARAM(int(ClampExponent(1.0 / g) * 100)), 1);
      } else if (id == 1287 || id == 1286 || id == 1288 || id == 1289) {
        // the nearer end of 0..255 at once; a text without a number shows the value once left
        const int stored = id == 1287 ? ch.inBlack : id == 1286 ? ch.inWhite : id == 1288 ? ch.outBlack : ch.outWhite;
        int v;
        if (code == EN_KILLFOCUS) plugsupport::LeftInt(Item(d, id), Clamped(stored, 0, 255));
        else if (code == EN_CHANGE && plugsupport::TypedInt(Item(d, id), 0, 255, &v) && v != stored)
          SendMessageA(window, id == 1287 ? 1045 : id == 1286 ? 1046 : id == 1288 ? 1047 : 1048, WPARAM(v), 1);
      }
      return 1;
    }
    case WM_HELP: {
      // Pairs of unshifted control id and help topic; the count passed to Help below must match
      // the number of rows.
      static const int kIds[][2] = {{379, 10500}, {1001, 10501}, {1287, 10502}, {1285, 10503}, {1286, 10504},
                                    {1293, 10505}, {1002, 10506}, {1288, 10507}, {1289, 10508}, {104, 10311}};
      Help(s, lp, d, kIds, 10);
      return 1;
    }
  }
  return 0;
}

}  // extern "C"
