// The panes of Hue/Saturation and Curves.
#include <pshsl.h>
#include <psclamp.h>
#include <psnumfield.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coloradjust.h"
#include "panes.h"

using plugsupport::Clamped;

namespace {

// Runs the Hue/Saturation and Curves panes: each dialog procedure turns control notifications into
// numbered messages, and their handlers change the tool's section of AdjustColorData and bring the
// other controls into line. Attaching stores the site, window and pane in that data, and the
// control helpers rely on them until detach clears the window and pane. Most edits end in a posted
// message 1041, which discards its queued duplicates and refreshes the preview once.
// Hue/Saturation works on a selected colour range, while Curves works on a selected channel
// through the current pointers in its section.
int IdShift(LVSITE *s, AdjustColorData *d) { return d->pane ? LVGetPaneIDShift(s, d->pane) : 0; }
// Template ids are shifted per pane, so d->pane has to be set before the first lookup in an
// attach; without a pane the shift is 0 and the bare id is used.
HWND Ctl(LVSITE *s, AdjustColorData *d, int id) { return GetDlgItem(d->paneWindow, id + IdShift(s, d)); }

// An edit that shows the value already is left alone (its caret stays where the user types).
void SetNumber(LVSITE *s, AdjustColorData *d, int id, int v) {
  char t[16], shown[16] = {};
  std::snprintf(t, sizeof t, "%i", v);
  GetWindowTextA(Ctl(s, d, id), shown, sizeof shown);
  // SetWindowText makes an edit send EN_CHANGE, which comes back here as a typed value, so
  // skipping equal text also cuts that round trip short.
  if (std::strcmp(t, shown)) SetWindowTextA(Ctl(s, d, id), t);
}

// Walks the panes of the tool window and picks the one whose pane data is this very tuner record;
// null when none matches, which leaves IdShift at 0.
LVPANEGROUP *HsCurvesPaneOf(LVSITE *s, HWND toolWindow, LVTUNERDATA *user) {
  LVTOOLWND *w = LVHWNDToPaneDialog(s, toolWindow);
  for (LVPANEGROUP *p = LVGetNextPane(s, w, nullptr); p; p = LVGetNextPane(s, w, p))
    if (LVGetPaneData(s, p) == user) return p;
  return nullptr;
}

// The filter takes 1041 alone, so a burst of edits collapses into the single refresh its caller
// makes next, and other messages keep their place in the queue.
void DropQueuedRefreshes(HWND window) {
  MSG m;
  while (PeekMessageA(&m, window, 1041, 1041, PM_REMOVE)) {
  }
}

// ---- Hue/Saturation --------------------------------------------------------------------
COLORREF Rgb(int r, int g, int b) { return COLORREF(r | g << 8 | b << 16); }

// Colours six range swatches from their base colours and swatch 1000 from the sample. The first
// six are estimated here from h.used, whereas the sample goes through AdjustPixelHS, so a change
// to the adjustment formula has to be made in both places.
void HSSwatches(LVSITE *s, AdjustColorData *d) {
  const HSSection &h = d->hs;
  for (int k = 1; k <= 6; ++k) {
    const COLORREF q = h.base[k - 1];
    int H, S, L, r, g, b;
    plugsupport::RgbToHsl(GetRValue(q), GetGValue(q), GetBValue(q), &H, &S, &L);
    // Hue counts 1536 units to the circle: a master shift of 90 degrees adds 90 * 768 / 180 = 384,
    // and a range shift of 30 adds 30 * 256 / 60 = 128. Entries 0 to 2 of used belong to the
    // master, and range k starts at 3 * k.
    const int H2 = H + h.used[0] * 768 / 180 + h.used[3 * k] * 256 / 60;
    const int S2 = Clamped(S + h.used[1] * 256 / 100 + h.used[3 * k + 1] * 256 / 100, 0, 256);
    // Lightness runs 0 to 256 but a full setting of 100 moves it by only 128, half the scale,
    // while saturation at 100 moves by the whole 256.
    const int L2 = Clamped(L + h.used[2] * 128 / 100 + h.used[3 * k + 2] * 128 / 100, 0, 256);
    plugsupport::HslToRgbSat(H2, S2, L2, &r, &g, &b);
    SendMessageA(Ctl(s, d, 1000 + k), WM_USER, 0, LPARAM(Rgb(r, g, b)));
  }
  int r = GetRValue(h.sample), g = GetGValue(h.sample), b = GetBValue(h.sample);
  AdjustPixelHS(d, &r, &g, &b);
  SendMessageA(Ctl(s, d, 1000), WM_USER, 0, LPARAM(Rgb(r, g, b)));
  int H, S, L;
  plugsupport::RgbToHsl(r, g, b, &H, &S, &L);
  // The remainder folds a full turn back to 0 before scaling to degrees; a hue of 512 units shows
  // as 512 * 360 / 1536 = 120.
  SetNumber(s, d, 1228, (H % 1536) * 360 / 1536);
  SetNumber(s, d, 1229, S * 100 / 256);
  SetNumber(s, d, 1230, L * 100 / 256);
}

// When the host's colour window is open, the pane takes it over and shows its sample.
void SyncColourWindow(LVSITE *s, AdjustColorData *d, HWND window) {
  if (!LVIsSelColorWindowOpened(s)) return;
  // The stored window also tells WM_PANEDETACH that the colour window has to be closed with the
  // pane.
  if (!d->hs.colourWindow) d->hs.colourWindow = window;
  LVShowSelColorWindow(s, INT_PTR(window), INT_PTR(d->hs.sample));
}

// Loads the controls for d->hs.range, so a caller must store the new range first. Range 0 is the
// master, 1 to 6 the colours, and the radio button ids follow the same order from 1206.
void HSShowRange(LVSITE *s, AdjustColorData *d) {
  static const char *const kEnds[7][2] = {{"", ""},   {"M", "Y"}, {"R", "G"}, {"Y", "C"},
                                          {"G", "B"}, {"C", "M"}, {"B", "R"}};
  const int k = Clamped(d->hs.range, 0, 6);
  SetWindowTextA(Ctl(s, d, 1225), kEnds[k][0]);
  SetWindowTextA(Ctl(s, d, 1226), kEnds[k][1]);
  // the master's hue spans the hue limits, a colour range's trackbar a sextant either way
  const int span = k ? 60 : 180;
  // The range goes in before the position because a trackbar clips positions to its current range:
  // coming from a colour range, a master hue of 120 would otherwise stop at 60.
  SendMessageA(Ctl(s, d, 1218), TBM_SETRANGE, TRUE, MAKELPARAM(-span, span));
  for (int j = 0; j < 3; ++j) {
    const int lo = j ? -100 : d->hs.hueLimits[0], hi = j ? 100 : d->hs.hueLimits[1];
    const int v = Clamped(d->hs.values[3 * k + j], lo, hi);  // shown held to the range
    SetNumber(s, d, 1221 + j, v);
    SendMessageA(Ctl(s, d, 1218 + j), TBM_SETPOS, TRUE, v);
  }
  CheckRadioButton(d->paneWindow, 1206 + IdShift(s, d), 1212 + IdShift(s, d), 1206 + k + IdShift(s, d));
}

// ctlkit's curve editor and curve files, bound by ordinal once.
struct Curvekit {
  int (*setColour)(HWND, COLORREF) = nullptr;         // 41
  int (*setStyle)(HWND, int) = nullptr;               // 42
  int (*setCurve)(HWND, LPARAM, int) = nullptr;       // 43
  int (*setHist)(HWND, int, const DWORD *) = nullptr;  // 44
  int (*read)(const char *, HWND, const char *, int, BYTE *, int) = nullptr;         // 3
  int (*write)(const char *, HWND, const char *, int, const BYTE *, int) = nullptr;  // 4
};

// An ordinal the library does not export leaves the pointer null, and so does a library that fails
// to load; every use of a Curvekit pointer therefore tests it first.
template <class F>
void Bind(HMODULE m, int ordinal, F *out) {
  *out = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(m, MAKEINTRESOURCEA(ordinal))));
}

const Curvekit &Kit() {
  // The static initialiser runs once, at the first call. A copy of ctlkit already in the process
  // is preferred, and one loaded here is never released, so the bound pointers stay valid.
  static const Curvekit kit = [] {
    Curvekit k;
    HMODULE m = GetModuleHandleA("ctlkit");
    if (!m) m = LoadLibraryA("ctlkit");
    if (m) {
      Bind(m, 41, &k.setColour), Bind(m, 42, &k.setStyle), Bind(m, 43, &k.setCurve), Bind(m, 44, &k.setHist);
      Bind(m, 3, &k.read), Bind(m, 4, &k.write);
    }
    return k;
  }();
  return kit;
}

}  // namespace

extern "C" {

LVEXPORT INT_PTR HSDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  AdjustColorData *d = user ? DataOf(s, user->tool) : nullptr;
  if (!d) return 0;
  HSSection &h = d->hs;
  // Taken once per message, before the switch; code that changes h.range further down must not go
  // on using k for the new range.
  const int k = Clamped(h.range, 0, 6);
  switch (msg) {
    case WM_PANEATTACH:
      d->site = s;
      d->paneWindow = window;
      d->pane = HsCurvesPaneOf(s, window, user);
      for (int id : {1219, 1220}) {
        SendMessageA(Ctl(s, d, id), TBM_SETRANGE, TRUE, MAKELPARAM(-100, 100));
        SendMessageA(Ctl(s, d, id), TBM_SETTICFREQ, 25, 0);
      }
      SendMessageA(Ctl(s, d, 1218), TBM_SETTICFREQ, 60, 0);
      // Each attach starts on the master, whatever range was selected when the pane was last open.
      h.range = 0;
      HSShowRange(s, d);
      BuildHueTable(d);
      HSSwatches(s, d);
      return 1;
    case WM_PANEDETACH:
      if (h.colourWindow) LVCloseSelColorWindow(s);
      h.colourWindow = nullptr;
      d->paneWindow = nullptr;
      d->pane = nullptr;
      return 1;
    case 1041:
      DropQueuedRefreshes(window);
      LVPreview_Refresh(s, user->tool);
      return 1;
    case 1037:
    case 1038:
    case 1039:
    case 1040:
    case 1044:
    case 1045: {
      // Two message sets reach the same three values: 1037 to 1039 come from the trackbars, and
      // 1040, 1044 and 1045 from the edits. j is 0 for hue, 1 for saturation and 2 for lightness.
      const int j = msg == 1037 || msg == 1040 ? 0 : msg == 1038 || msg == 1044 ? 1 : 2;
      const int v = j == 0 ? Clamped(int(wp), h.hueLimits[0], h.hueLimits[1]) : Clamped(int(wp), -100, 100);
      const bool changed = h.values[3 * k + j] != v;
      h.values[3 * k + j] = v;
      // Only the partner control is updated: a trackbar message writes the edit, an edit message
      // moves the trackbar. Writing back to the source would disturb the user's typing or
      // dragging.
      if (msg <= 1039) SetNumber(s, d, 1221 + j, v);
      else SendMessageA(Ctl(s, d, 1218 + j), TBM_SETPOS, TRUE, v);
      // HSSwatches works from h.used and AdjustPixelHS, not from h.values, so keep this rebuild
      // ahead of it.
      BuildHueTable(d);
      HSSwatches(s, d);
      // Trackbar messages post no refresh here because WM_HSCROLL does it. The edit's echo of a
      // number just written by SetNumber finds the value unchanged and posts nothing either.
      if (msg > 1039 && changed && lp) PostMessageA(window, 1041, 0, 0);
      return 1;
    }
    case 1046:
      h.sample = COLORREF(lp) & 0xFFFFFF;
      SyncColourWindow(s, d, window);
      HSSwatches(s, d);
      return 1;
    case 1239:  // the tool window became the current one: the colour window follows the pane
      if (wp) SyncColourWindow(s, d, window);
      return 1;
    case 1464:
    case 1468:
      return HSDlgProc(s, window, user, 1046, 0, lp);
    case 1043:
      return 1;
    case WM_HELP: {
      static const int kIds[][2] = {{1206, 10400}, {1207, 10401}, {1208, 10402}, {1209, 10403}, {1210, 10404},
                                    {1211, 10405}, {1212, 10406}, {1000, 10407}, {1007, 10408}, {1221, 10409},
                                    {1218, 10410}, {1222, 10411}, {1219, 10412}, {1223, 10413}, {1220, 10414}};
      PaneContextHelp(s, lp, IdShift(s, d), kIds, 15);
      return 1;
    }
    case WM_HSCROLL: {
      const int code = LOWORD(wp);
      // Code 4 is the thumb's release position and brings nothing new after tracking. While the
      // thumb is dragged (code 5) numbers and swatches follow, but the preview waits for the
      // end-of-track code 8.
      if (code == 4 || code > 8) return 1;
      HWND bar = HWND(lp);
      const int pos = int(SendMessageA(bar, TBM_GETPOS, 0, 0));
      const UINT m = bar == Ctl(s, d, 1218) ? 1037 : bar == Ctl(s, d, 1219) ? 1038 : 1039;
      if (d->pane) LVSendMessageToPane(s, d->pane, m, WPARAM(pos), 0);
      if (code != 5) PostMessageA(window, 1041, 0, 0);
      return 1;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp) - IdShift(s, d), code = HIWORD(wp);
      if (id >= 1206 && id <= 1212) {
        // Stored before HSShowRange, whose edit changes can re-enter this procedure and must find
        // the new range.
        h.range = id - 1206;
        HSShowRange(s, d);
      } else if (id == 1007) {
        for (int &v : h.values) v = 0;
        BuildHueTable(d);
        HSShowRange(s, d);
        HSSwatches(s, d);
        PostMessageA(window, 1041, 0, 1);
      } else if (id == 1000) {
        if (LVIsSelColorWindowOpened(s)) LVShowSelColorWindow(s, INT_PTR(window), INT_PTR(h.sample));
        else LVOpenSelColorWindow(s, INT_PTR(LVGetActiveOLEFrameWnd(s)), INT_PTR(window), INT_PTR(h.sample));
      } else if (id >= 1221 && id <= 1223) {
        // the nearer end of the range at once; a text without a number (an emptied field, a
        // lone "-", letters in the hue) shows the range's value once the field is left
        const int lo = id == 1221 ? h.hueLimits[0] : -100, hi = id == 1221 ? h.hueLimits[1] : 100;
        int v;
        if (code == EN_KILLFOCUS) plugsupport::LeftInt(Ctl(s, d, id), Clamped(h.values[3 * k + id - 1221], lo, hi));
        else if (code == EN_CHANGE && plugsupport::TypedInt(Ctl(s, d, id), lo, hi, &v))
          SendMessageA(window, id == 1221 ? 1040 : id == 1222 ? 1044 : 1045, WPARAM(v), 1);
      }
      return 1;
    }
  }
  return 0;
}

LVEXPORT INT_PTR GammaDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  AdjustColorData *d = user ? DataOf(s, user->tool) : nullptr;
  if (!d) return 0;
  CurvesSection &c = d->curves;
  const Curvekit &k = Kit();
  // Each channel has its own editor control, indexed by channel; CurvesGiveHistogram holds a
  // second copy of this table that must keep the same order.
  static const int kEditors[4] = {1007, 1006, 1005, 1001};
  // A grey image has a single curve, so channel 0 is used whatever d->channel still remembers.
  auto channel = [&] { return IsGreyType(d->pixelType) ? 0 : Clamped(d->channel, 0, 3); };
  auto editor = [&] { return Ctl(s, d, kEditors[channel()]); };
  auto giveCurve = [&](int reset) {
    // The LPARAM carries the packed word itself in style 2 and the address of the 256-byte table
    // in the other styles; message 1538 makes the same distinction on the way back.
    if (k.setCurve) k.setCurve(editor(), c.currentStyle == 2 ? LPARAM(*c.currentWord) : LPARAM(c.currentCurve), reset);
  };
  auto giveHist = [&] {
    if (k.setHist) k.setHist(editor(), c.histDisplay, c.currentHist);
  };
  auto showChannel = [&] {
    // Comes first because the steps below read the current style and histogram through c.
    PointCurvesAtChannel(d);
    for (int ch = 0; ch < 4; ++ch) ShowWindow(Ctl(s, d, kEditors[ch]), ch == channel() ? SW_SHOW : SW_HIDE);
    SendMessageA(Ctl(s, d, 1003), CB_SETCURSEL, WPARAM(c.currentStyle), 0);
    EnableWindow(Ctl(s, d, 391), c.currentStyle == 1);
    EnableWindow(Ctl(s, d, 402), c.currentStyle != 2);
    giveHist();
  };
  switch (msg) {
    case WM_PANEATTACH: {
      d->site = s;
      d->paneWindow = window;
      d->pane = HsCurvesPaneOf(s, window, user);
      HWND combo = Ctl(s, d, 104);
      SendMessageA(combo, CB_RESETCONTENT, 0, 0);
      char t[128];
      for (int i = 0; i < 4; ++i)
        if (LoadStringA(LvThisModule(), UINT(7000 + i), t, sizeof t)) SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(t));
      SendMessageA(combo, CB_SETCURSEL, WPARAM(d->channel), 0);
      // Re-enters this procedure to apply the input's pixel type, which decides the channel used
      // in the rest of the attach.
      if (d->input) GammaDlgProc(s, window, user, 1043, WPARAM(d->input->GetType()), 0);
      static const COLORREF kColours[4] = {COLORREF(-1), 0x0000FF, 0x00FF00, 0xFF0000};
      for (int ch = 0; ch < 4; ++ch)
        if (k.setColour) k.setColour(Ctl(s, d, kEditors[ch]), kColours[ch]);
      HWND style = Ctl(s, d, 1003);
      SendMessageA(style, CB_RESETCONTENT, 0, 0);
      for (int i = 0; i < 3; ++i)
        if (LoadStringA(LvThisModule(), UINT(7004 + i), t, sizeof t)) SendMessageA(style, CB_ADDSTRING, 0, LPARAM(t));
      PointCurvesAtChannel(d);
      // All four editors get their style now, because switching channels later only shows and
      // hides them.
      for (int ch = 0; ch < 4; ++ch)
        if (k.setStyle) k.setStyle(Ctl(s, d, kEditors[ch]), Clamped(c.styles[ch], 0, 2));
      showChannel();
      if (k.setStyle) k.setStyle(editor(), c.currentStyle);
      giveCurve(0);
      SetWindowTextA(Ctl(s, d, 1251), "");
      SetWindowTextA(Ctl(s, d, 1252), "");
      InstallCurvesHook(s, d, user->tool, window);
      ZkWA2000::WA *wa = LVGetImageWA(s, LVGetActiveImageWnd(s), 0);
      RecomputeHistogram(d, wa);
      if (wa) wa->Release();
      // showChannel handed over the histogram held before the recomputation, so the editor is
      // given it again.
      giveHist();
      return 1;
    }
    case WM_PANEDETACH:
      if (d->hook) LVRemoveLVHook(s, d->hook);
      d->hook = nullptr;
      ForgetCurvesHook(d);
      d->paneWindow = nullptr;
      d->pane = nullptr;
      return 1;
    case 1041:
      DropQueuedRefreshes(window);
      LVPreview_Refresh(s, user->tool);
      return 1;
    case 1043: {
      d->pixelType = int(wp);
      HWND combo = Ctl(s, d, 104);
      EnableWindow(combo, !IsGreyType(d->pixelType));
      // A grey image displays entry 0 without touching d->channel, so the user's choice returns
      // with the next colour image.
      SendMessageA(combo, CB_SETCURSEL, IsGreyType(d->pixelType) ? 0 : WPARAM(d->channel), 0);
      showChannel();
      return 1;
    }
    case 1538:
      if (c.currentStyle == 2) {
        *c.currentWord = DWORD(lp);
        // The byte table is rebuilt from the word so that the two forms of the curve stay in step.
        BuildLinearCurve(*c.currentWord, c.currentCurve);
      } else if (lp) {
        const BYTE *curve = reinterpret_cast<const BYTE *>(lp);
        for (int i = 0; i < 256; ++i) c.currentCurve[i] = curve[i];
      }
      giveHist();
      PostMessageA(window, 1041, 0, 0);
      return 1;
    case WM_HELP: {
      const int shown = kEditors[channel()];
      // Not static, since the first entry depends on which editor is visible at the moment.
      const int kIds[][2] = {{shown, 10300}, {1003, 10301}, {391, 10302}, {379, 10303}, {381, 10304},
                             {380, 10305},   {1004, 10306}, {384, 10307}, {402, 10308}, {378, 10309},
                             {377, 10310},   {375, 10311},  {1002, 10312}, {104, 10204}};
      PaneContextHelp(s, lp, IdShift(s, d), kIds, 14);
      return 1;
    }
    case 1539:
      if (lp == -1) {
        SetWindowTextA(Ctl(s, d, 1251), "");
        SetWindowTextA(Ctl(s, d, 1252), "");
      } else {
        SetNumber(s, d, 1251, LOWORD(lp));
        SetNumber(s, d, 1252, HIWORD(lp));
      }
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wp) - IdShift(s, d), code = HIWORD(wp);
      if (id == 104 && code == CBN_SELCHANGE) {
        d->channel = Clamped(int(SendMessageA(Ctl(s, d, 104), CB_GETCURSEL, 0, 0)), 0, 3);
        showChannel();
        return 1;
      }
      if (id == 1003 && code == CBN_SELCHANGE) {
        const int style = Clamped(int(SendMessageA(Ctl(s, d, 1003), CB_GETCURSEL, 0, 0)), 0, 2);
        if (style == c.currentStyle) return 1;
        c.currentStyle = style;
        c.styles[channel()] = style;
        EnableWindow(Ctl(s, d, 391), style == 1);
        EnableWindow(Ctl(s, d, 402), style != 2);
        if (k.setStyle) k.setStyle(editor(), style);
        return 1;
      }
      if (id == 379) {
        c.histDisplay = !c.histDisplay;
        giveHist();
        return 1;
      }
      if (id == 381 || id == 380) {
        char path[260] = {};
        const bool load = id == 381;
        if (LVOpenGadgetDialog(s, window, load ? "Load curve" : "Save curve", load ? 1 : 0, "Curves", "LVC", path,
                               sizeof path, 0) != 1)
          return 1;
        if (!load) {
          if (k.write) k.write(path, window, path, 4, &c.curves[0][0], 0);
          return 1;
        }
        // Read into a local buffer so that a failed load leaves the four curves as they were.
        BYTE loaded[4][256];
        if (!k.read || !k.read(path, window, path, 4, &loaded[0][0], 0)) return 1;
        std::memcpy(c.curves, loaded, sizeof loaded);
        // The loaded tables must suit the current style: style 2 needs a word derived from each of
        // them, and style 0 gives way to style 1 in the current channel.
        if (c.currentStyle == 2) {
          for (int ch = 0; ch < 4; ++ch) c.words[ch] = CurveToLinear(c.curves[ch]);
        } else if (c.currentStyle == 0) {
          c.currentStyle = 1;
          c.styles[channel()] = 1;
          SendMessageA(Ctl(s, d, 1003), CB_SETCURSEL, 1, 0);
          EnableWindow(Ctl(s, d, 391), TRUE);
          if (k.setStyle) k.setStyle(editor(), 1);
        }
        giveCurve(0);
        giveHist();
        PostMessageA(window, 1041, 0, 1);
        return 1;
      }
      // The branches that only alter the current table fall through to the common tail after this
      // chain; the two resets push their own curves and return.
      if (id == 377) {
        if (c.currentHist) EqualizeCurve(c.currentCurve, c.currentHist);
      } else if (id == 1004) {
        if (c.currentHist) AutoCurve(c.currentCurve, c.currentHist);
      } else if (id == 391) {
        if (c.currentStyle == 1) SmoothCurve(c.currentCurve);
      } else if (id == 1002) {
        for (int i = 0; i < 256; ++i) c.currentCurve[i] = BYTE(i);
        *c.currentWord = 0xFFFF0000u;
        giveCurve(1);
        return 1;
      } else if (id == 375) {
        for (int ch = 0; ch < 4; ++ch) {
          c.words[ch] = 0xFFFF0000u;
          if (c.currentStyle == 2) BuildLinearCurve(c.words[ch], c.curves[ch]);
          else
            for (int i = 0; i < 256; ++i) c.curves[ch][i] = BYTE(i);
          if (k.setCurve)
            k.setCurve(Ctl(s, d, kEditors[ch]), c.currentStyle == 2 ? LPARAM(c.words[ch]) : LPARAM(c.curves[ch]), 1);
        }
        return 1;
      } else if (id == 384 || id == 402 || id == 378) {
        // A result of -1 means no colour was picked; 0 is a valid pick, black.
        const INT_PTR picked = LVPickUpColor(s, INT_PTR(window), INT_PTR(LvThisModule()), 0);
        if (picked == -1) return 1;
        const COLORREF col = COLORREF(picked);
        const int ch = channel();
        // The master level is the mean of the components, so a pick of 200, 100, 30 gives 330 / 3
        // = 110; a colour channel takes its own component.
        const int level = ch == 0 ? (GetRValue(col) + GetGValue(col) + GetBValue(col)) / 3
                          : ch == 1 ? GetRValue(col) : ch == 2 ? GetGValue(col) : GetBValue(col);
        const int linear = c.currentStyle == 2;
        if (id == 384) SetBlackPoint(c.currentCurve, level, linear);
        else if (id == 378) SetWhitePoint(c.currentCurve, level, linear);
        else if (!linear) SetGreyPoint(c.currentCurve, level);
      } else {
        return 1;
      }
      // The tools above write the table, but in style 2 the editor is fed the word, so it has to
      // be derived before giveCurve.
      if (c.currentStyle == 2) *c.currentWord = CurveToLinear(c.currentCurve);
      giveCurve(0);
      return 1;
    }
  }
  return 0;
}

}  // extern "C"

void CurvesGiveHistogram(AdjustColorData *d) {
  static const int kEditors[4] = {1007, 1006, 1005, 1001};
  // A detached pane has no window and is skipped. The control lookup below uses the site stored at
  // attach.
  if (!d->paneWindow || !Kit().setHist) return;
  const int ch = IsGreyType(d->pixelType) ? 0 : Clamped(d->channel, 0, 3);
  Kit().setHist(Ctl(d->site, d, kEditors[ch]), d->curves.histDisplay, d->curves.currentHist);
}
