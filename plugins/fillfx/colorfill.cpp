// The colour fill: the foreground colour, plain or moved by a texture (fluctuated, factured,
// eroded, fractal, complex fractal).
#include <psclamp.h>
#include <psworkarea.h>
#include <randlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fillcommon.h"
#include "fractal.h"

using plugsupport::Clamped;

namespace fillfx {
namespace {

// The digit in a key name is not the method number: method 1 uses the keys ending in 2, method 2
// those ending in 1, method 3 uses X3 and Band3, and methods 4 and 5 share X4 and Band4.
// ReadSettings and FillColorTerminate must agree on these names, or settings are lost between
// sessions.
const char kColorSection[] = "Color Fill";

// The tool's per-instance block, reached through LVGetDataAddress. The parameter table stores byte
// offsets into it and kColorTool its size, both as WORD, so the struct has to stay below 65536
// bytes.
struct ColorData {
  int method;
  COLORREF colour;
  int facDepth, facX, facY;
  int flags59;
  void *doc;
  int flucDepth, flucX, flucY;
  int eroScale, eroDepth;
  int relaxation, fracDepth;
  // working state
  int builtFor;
  // The colour's luma, worked out in FillColorProcessBegin and used in place of the three channels
  // when the output type is grey.
  int grey;
  int builtW, builtH;
  int16_t *rows[3];
  RANDSTATE rand;
  // The largest channel of the run's colour. It scales the shifts of methods 1 to 3, so a dark
  // colour is moved less than a bright one and black stays black.
  int amplitude;
  // Copies of relaxation and fracDepth taken at the start of a run; BuildState reads these and not
  // the live settings.
  int genRelax, genDepth;
  RowOut out;
  ZkWA2000::WA *tex[3];
  WAPIX *texPx[3];
  // Set when the method or one of its settings is stored, cleared after a successful build. While
  // it is set, a generator from an earlier run is not reused.
  int changed;
  int firstAttach;
  // Null while no pane is attached. FillColorSetParameter tests it to choose between storing a
  // value itself and sending it to the pane.
  LVPANEGROUP *pane;
  LVSITE *site;
  int terminated;
};

const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {0x90040, 0x90040, 0x90040, 0x90040, 0x90040, 0x90040, 0x90040};
const LVPARAMDEF kP0 = {0, 0, 2, 1, 6, WORD(offsetof(ColorData, method)), 0};
const LVPARAMDEF kP1 = {1, 0, 4, 1, 6, WORD(offsetof(ColorData, colour)), 0};
// Ids 2 to 4 are tied here to the method 2 fields, but the get and set entries pick the field by
// the current method through FieldOf.
const LVPARAMDEF kP2 = {2, 0, 2, 1, 6, WORD(offsetof(ColorData, facDepth)), 0};
const LVPARAMDEF kP3 = {3, 0, 2, 1, 6, WORD(offsetof(ColorData, facX)), 0};
const LVPARAMDEF kP4 = {4, 0, 2, 1, 6, WORD(offsetof(ColorData, facY)), 0};
// Id 57 has no field behind it: FillColorGetParameter computes the rectangle on request.
const LVPARAMDEF kP57 = {57, 0, LVPT_RECT, 1, 4, 0, 0};
const LVPARAMDEF kP59 = {59, 0, 2, 1, 0, WORD(offsetof(ColorData, flags59)), 0};
const LVPARAMDEF kP21 = {LVSP_IMAGEOBJ, 0, LVPT_OBJECT, 1, 0, WORD(offsetof(ColorData, doc)), 0};
const LVPARAMDEF *const kParams[] = {&kP0, &kP1, &kP2, &kP3, &kP4, &kP57, &kP59, &kP21, nullptr};
// The pane id is method * 100 + 100, so method 3 has pane 400. The dialog procedure relies on this
// rule whenever it opens or closes a pane.
const LVPANEDEF kPane1 = {100, 0, 9, 300, 100}, kPane2 = {200, 0, 1, 300, 200}, kPane3 = {300, 0, 1, 300, 300},
                kPane4 = {400, 0, 1, 300, 400}, kPane5 = {500, 0, 1, 300, 500}, kPane6 = {600, 0, 1, 300, 600};
const LVPANEDEF *const kPanes[] = {&kPane1, &kPane2, &kPane3, &kPane4, &kPane5, &kPane6, nullptr};

// The pane set message of a method's control (110 depth, 779 horizontal, 781 vertical); 0 for none.
UINT MessageOf(int method, int control) {
  // Turns the control id into a column of the table: method 2 with control 779 gives column 1 and
  // so message 1041. Methods 4 and 5 have equal rows because they share their fields. The methodOf
  // and idOf tables in FillColorDlgProc are the inverse of this one and must change with it.
  const int k = control == 110 ? 0 : control == 779 ? 1 : control == 781 ? 2 : 3;
  static const UINT table[6][3] = {{0, 0, 0}, {1043, 1044, 1045}, {1040, 1041, 1042},
                                   {1047, 1046, 0}, {1049, 1048, 0}, {1049, 1048, 0}};
  return k < 3 && method >= 0 && method <= 5 ? table[method][k] : 0;
}

ColorData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<ColorData *>(LVGetDataAddress(s, t)) : nullptr; }

// The fields behind ids 2, 3 and 4 for a method (null where it has none) and their ranges.
struct Field { int *p; int lo, hi; };
// An id other than 2 or 3 falls into the last choice of each case, so callers pass 2 to 4 only.
// Callers must test p, since method 0 has no fields and methods 3 to 5 have none for id 4.
Field FieldOf(ColorData *d, int method, int id) {
  const int maxEro = GetMaxErosionDegree();
  switch (method) {
    case 1: return id == 2 ? Field{&d->flucDepth, 1, 100} : id == 3 ? Field{&d->flucX, 1, 16} : Field{&d->flucY, 1, 16};
    case 2: return id == 2 ? Field{&d->facDepth, 1, 100} : id == 3 ? Field{&d->facX, 1, 16} : Field{&d->facY, 1, 16};
    case 3: return id == 2 ? Field{&d->eroDepth, 1, 100} : id == 3 ? Field{&d->eroScale, 1, maxEro} : Field{nullptr, 0, 0};
    case 4: case 5:
      return id == 2 ? Field{&d->fracDepth, 1, 100} : id == 3 ? Field{&d->relaxation, -10, 10} : Field{nullptr, 0, 0};
  }
  return Field{nullptr, 0, 0};
}

// 1..100 and 1..16 taken unsigned: 0 becomes 1, above the maximum (a negative value too) the maximum
int ClampUnsigned(int v, int lo, int hi) {
  // A range that reaches below zero needs the signed clamp: taken unsigned, a relaxation of -5
  // would look larger than 10 and become 10.
  if (lo < 0) return Clamped(v, lo, hi);
  if (unsigned(v) > unsigned(hi)) return hi;
  return std::max(v, lo);
}

void ReadSettings(LVSITE *s, ColorData *d) {
  auto get = [&](const char *key, int def, int lo, int hi) {
    return ClampUnsigned(LVGetProfileInt(s, kColorSection, key, def), lo, hi);
  };
  d->method = Clamped(LVGetProfileInt(s, kColorSection, "Type", 0), 0, 5);
  d->facDepth = get("Band1", 50, 1, 100);
  d->facX = get("X1", 8, 1, 16);
  d->facY = get("Y1", 8, 1, 16);
  d->flucDepth = get("Band2", 50, 1, 100);
  d->flucX = get("X2", 8, 1, 16);
  d->flucY = get("Y2", 8, 1, 16);
  // The signed clamp turns a negative stored scale into 1, where get would have turned it into the
  // maximum.
  d->eroScale = Clamped(LVGetProfileInt(s, kColorSection, "X3", 5), 1, GetMaxErosionDegree());
  d->eroDepth = get("Band3", 50, 1, 100);
  d->relaxation = Clamped(LVGetProfileInt(s, kColorSection, "X4", 0), -10, 10);
  d->fracDepth = get("Band4", 50, 1, 100);
}

// Relies on builtFor to know whether a generator is held, so builtFor must still name the old
// build when this is called. The pixel accessor of a texture goes before the work area it was made
// from. Pointers are nulled, which makes a second call harmless.
void FreeState(ColorData *d) {
  if (d->builtFor >= 1 && d->builtFor <= 3) ShutupRandomGenerator(&d->rand);
  for (int k = 0; k < 3; ++k) {
    if (d->texPx[k]) plugsupport::DeleteWAPIX(d->texPx[k]);
    if (d->tex[k]) d->tex[k]->Release();
    d->texPx[k] = nullptr;
    d->tex[k] = nullptr;
  }
  d->builtFor = 0;
}

// Returns nonzero on success. After a failure, textures already made stay in tex and texPx, and
// the caller has to run FreeState.
int BuildState(ColorData *d) {
  const int W = d->out.rect.width, H = d->out.rect.height;
  switch (d->method) {
    case 1:
      // The rows are asked 10 longer than the output because FillColorPreprocessRow reads from
      // index 10 on.
      return InitFluc(&d->rand, W + 10, d->flucDepth * 8, d->flucX, d->flucY) == 1;
    case 2:
      if (InitRandomGenerator(&d->rand, W + 10, d->facDepth * 8, d->facX, d->facY) != 1) return 0;
      // Four rows are drawn before the first output row and their values are not used; rows[0]
      // merely receives the pointer.
      for (int k = 0; k < 4; ++k) PrepareRandomShifts(&d->rand, &d->rows[0], nullptr, W + 10);
      return 1;
    case 3:
      // the run reads r[i + 16]: the rows are asked 16 longer than the output
      d->rand.reseed = 1;
      if (InitErosion(&d->rand, W + 16, 400, d->eroScale) != 1) return 0;
      for (int k = 0; k < 4; ++k) PrepareErosion(&d->rand, &d->rows[0], nullptr, W + 16);
      return 1;
    case 4: case 5:
      // Method 5 gets a separate texture for each of red, green and blue; method 4 moves all
      // channels by one.
      for (int k = 0; k < (d->method == 5 ? 3 : 1); ++k) {
        d->tex[k] = BuildFractalTexture(W, H, d->genDepth, d->genRelax);
        if (!d->tex[k]) return 0;
        d->texPx[k] = plugsupport::NewWAPIX(d->tex[k], 0);
        if (!d->texPx[k]) return 0;
      }
      return 1;
  }
  return 1;
}

}  // namespace
}  // namespace fillfx

using namespace fillfx;

extern "C" {

// Loads the settings and marks nothing as built. The output type 16 is neither a grey nor a 16-bit
// type for RowOut, and holds until BeginRows stores the real one.
LVEXPORT int FillColorInit(LVSITE *s, LVTOOLINSTANCE *t) {
  ColorData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  ReadSettings(s, d);
  d->builtFor = 0;
  d->out.type = 16;
  d->firstAttach = 1;
  d->terminated = 0;
  return 0;
}

// The settings of all the methods are written, not just those of the current one, so switching
// methods loses nothing. The colour is not saved, as it belongs to the host's foreground colour.
LVEXPORT int FillColorTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  ColorData *d = Data(s, t);
  if (!d) return 0;
  FreeState(d);
  LVWriteProfileInt(s, kColorSection, "Type", Clamped(d->method, 0, 5));
  LVWriteProfileInt(s, kColorSection, "Band1", d->facDepth);
  LVWriteProfileInt(s, kColorSection, "X1", d->facX);
  LVWriteProfileInt(s, kColorSection, "Y1", d->facY);
  LVWriteProfileInt(s, kColorSection, "Band2", d->flucDepth);
  LVWriteProfileInt(s, kColorSection, "X2", d->flucX);
  LVWriteProfileInt(s, kColorSection, "Y2", d->flucY);
  LVWriteProfileInt(s, kColorSection, "X3", d->eroScale);
  LVWriteProfileInt(s, kColorSection, "Band3", d->eroDepth);
  LVWriteProfileInt(s, kColorSection, "X4", d->relaxation);
  LVWriteProfileInt(s, kColorSection, "Band4", d->fracDepth);
  d->terminated = 1;
  return 0;
}

// Values take one of two routes. With a pane attached, everything but the colour is sent as a pane
// message, whose handler clamps, stores and displays it; without one, the value is clamped and
// stored here. A setting the current method lacks is ignored and still returns 0.
LVEXPORT int FillColorSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int flag, void *value) {
  ColorData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  // Comes before the null test, so id 55 is accepted whatever its value pointer.
  if (id == 55) return 0;
  if (!value) return LVE_BADARG;
  if (id < 0 || id > 4) return LVE_NOENTRY;
  if (flag) return LVE_INDEX;
  const int v = *static_cast<int *>(value);
  if (d->pane && id != 1) {
    // the pane stores, holds and shows the value
    if (id == 0) {
      LVSendMessageToPane(s, d->pane, 1037, WPARAM(Clamped(v, 0, 5)), 0);
    } else if (UINT m = MessageOf(d->method, id == 2 ? 110 : id == 3 ? 779 : 781)) {
      // The last argument 1 asks the handler to show the value in its control as well.
      LVSendMessageToPane(s, d->pane, m, WPARAM(v), 1);
    }
    return 0;
  }
  if (id == 0) {
    const int m = Clamped(v, 0, 5);
    if (m != d->method) d->changed = 1;
    d->method = m;
  } else if (id == 1) {
    // The colour goes to the host and not into d->colour; the next FillColorProcessBegin reads it
    // back from there.
    if (!d->terminated) LVSetForegroundColor(s, COLORREF(v));
  } else {
    Field f = FieldOf(d, d->method, id);
    if (f.p) {
      *f.p = ClampUnsigned(v, f.lo, f.hi);
      d->changed = 1;
    }
  }
  return 0;
}

LVEXPORT int FillColorGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int flag, void *value) {
  ColorData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return LVE_BADARG;
  if (flag) return LVE_INDEX;
  switch (id) {
    case 0: *static_cast<int *>(value) = d->method; return 0;
    case 1: {
      COLORREF c = 0;
      LVGetForegroundColor(s, &c);
      *static_cast<COLORREF *>(value) = c;
      return 0;
    }
    // Gives 0 when the method has no such setting, for example id 4 with method 3.
    case 2: case 3: case 4: {
      Field f = FieldOf(d, d->method, id);
      *static_cast<int *>(value) = f.p ? *f.p : 0;
      return 0;
    }
    case 57: {
      LVRECT r;
      if (int e = GetFillAreaRect(s, t, &r)) return e;
      return LVCopyParameter(s, value, &r, LVPT_RECT, 0);
    }
  }
  return LVE_NOENTRY;
}

LVEXPORT INT_PTR FillColorDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  LVTOOLINSTANCE *t = user ? user->tool : nullptr;
  ColorData *d = Data(s, t);
  if (!d) return 0;
  // The pane has to be stored before PaneShift runs, because the shift added to every control id
  // below comes from it.
  if (msg == WM_PANEATTACH) d->pane = reinterpret_cast<LVPANEGROUP *>(lp), d->site = s;
  const int sh = PaneShift(s, d->pane);
  const int maxEro = GetMaxErosionDegree();
  switch (msg) {
    case WM_PANEATTACH: {
      if (d->firstAttach) {
        // Cleared before the panes are swapped, so the attach of the replacement pane skips this
        // block and fills its controls.
        d->firstAttach = 0;
        // the first pane gives way to the pane of the stored method
        if (d->method != 0) {
          const int method = d->method;
          // With no pane recorded, values set during the swap are stored directly instead of being
          // sent to the closing window.
          d->pane = nullptr;
          LVCloseTuner(s, t, 100);
          LVOpenTuner(s, t, DWORD(method * 100 + 100), 2);
          return 1;
        }
      }
      PaneTitle(window, UINT(600 + d->method));
      HWND list = GetDlgItem(window, 878 + sh);
      // Texts 500 to 505 stand in method order, so the list index equals the method number and can
      // be used as one.
      FillList(list, 500, 505, true);
      SendMessageA(list, CB_SETCURSEL, WPARAM(d->method), 0);
      const int m = d->method;
      if (m == 1 || m == 2) {
        // The bounds sent here repeat the ranges in FieldOf and have to be kept equal to them.
        SendDlgItemMessageA(window, 779 + sh, 1135, 1, 16);
        SendDlgItemMessageA(window, 781 + sh, 1135, 1, 16);
      } else if (m == 3) {
        SendDlgItemMessageA(window, 779 + sh, 1135, 1, LPARAM(maxEro));
        char format[32] = {}, text[32];
        GetDlgItemTextA(window, 108 + sh, format, sizeof format);
        // The control's text is only searched for the placeholder and is not used as a format.
        // With a maximum of 20 it is replaced by "(1..20)"; a text without "%d" is left alone.
        if (std::strstr(format, "%d")) {
          std::snprintf(text, sizeof text, "(%d..%d)", 1, maxEro);
          SetDlgItemTextA(window, 108 + sh, text);
        }
      } else if (m >= 4) {
        SendDlgItemMessageA(window, 779 + sh, 1135, WPARAM(-10), 10);
      }
      if (m) SendDlgItemMessageA(window, 110 + sh, 1135, 1, 100);
      // The stored values travel through the pane's own set messages, which display them. Those
      // messages also set changed, so opening a pane with settings makes the next run build anew.
      for (int id = 2; id <= 4; ++id) {
        const Field f = FieldOf(d, m, id);
        const UINT message = MessageOf(m, id == 2 ? 110 : id == 3 ? 779 : 781);
        if (f.p && message) SendMessageA(window, message, WPARAM(*f.p), 1);
      }
      return 1;
    }
    case WM_PANEDETACH:
      d->pane = nullptr;
      return 1;
    case 1037: {
      // An empty list selection arrives as -1 and is clamped to method 0.
      const int m = Clamped(int(wp), 0, 5);
      if (m == d->method) {
        SendDlgItemMessageA(window, 878 + sh, CB_SETCURSEL, WPARAM(m), 0);
        return 1;
      }
      // the pane of the chosen method takes the place of this one
      const int old = d->method;
      // The method changes before the panes are swapped, since the new pane's attach reads it for
      // its title, ranges and fields. The old number is kept to close the right pane: from 1 to 3,
      // pane 200 closes and 400 opens.
      d->method = m;
      d->changed = 1;
      LVCloseTuner(s, t, DWORD(old * 100 + 100));
      LVOpenTuner(s, t, DWORD(m * 100 + 100), 2);
      return 1;
    }
    case WM_COMMAND: {
      const int id = int(LOWORD(wp)) - sh;
      if ((id == 110 || id == 779 || id == 781) && HIWORD(wp) == EN_CHANGE) {
        BOOL ok = FALSE;
        const int v = int(GetDlgItemInt(window, id + sh, &ok, TRUE));
        // Text that is no number, such as an emptied field, leaves the stored value as it is. The
        // last argument 0 keeps the handler from rewriting the control, which would disturb typing
        // and raise EN_CHANGE again.
        if (UINT message = ok ? MessageOf(d->method, id) : 0) SendMessageA(window, message, WPARAM(v), 0);
      } else if (id == 878 && HIWORD(wp) == CBN_SELCHANGE) {
        SendMessageA(window, 1037, WPARAM(SendDlgItemMessageA(window, 878 + sh, CB_GETCURSEL, 0, 0)), 0);
      }
      return 1;
    }
    case WM_HELP: {
      // Controls 779 and 781 mean different settings in different panes, so their help contexts
      // are chosen by method.
      static const DWORD grains[6][2] = {{16303, 16304}, {16307, 16308}, {16305, 16306},
                                         {16309, 16310}, {16311, 16312}, {16311, 16312}};
      const int m = Clamped(d->method, 0, 5);
      const DWORD pairs[] = {113, 16300, 110, 16301, 779, grains[m][0], 781, grains[m][1], 878, 16302, 0, 0};
      const HELPINFO *info = reinterpret_cast<const HELPINFO *>(lp);
      if (!info || info->iCtrlId == 113 + sh) return 0;
      return PaneHelp(s, d->pane, lp, pairs);
    }
    default:
      break;
  }
  if (msg >= 1040 && msg <= 1049) {
    // a set message: the field held to its range and stored; shown on request
    static const int methodOf[10] = {2, 2, 2, 1, 1, 1, 3, 3, 4, 4};
    static const int idOf[10] = {2, 3, 4, 2, 3, 4, 3, 2, 3, 2};
    const int k = int(msg) - 1040;
    const int method = methodOf[k];
    // The field follows the message's method and not the current one, so a message for another
    // method stores its value without marking a change or touching a control.
    const Field f = FieldOf(d, method, idOf[k]);
    if (!f.p) return 1;
    const int v = (msg == 1046 || msg == 1048) ? Clamped(int(wp), f.lo, f.hi) : ClampUnsigned(int(wp), f.lo, f.hi);
    *f.p = v;
    // The fractal messages map to method 4, yet they count as current for method 5 too because
    // both use the same fields.
    const bool current = d->method == method || (method == 4 && d->method == 5);
    if (current) d->changed = 1;
    if (lp && current) {
      const int control = idOf[k] == 2 ? 110 : idOf[k] == 3 ? 779 : 781;
      SetDlgItemInt(window, control + sh, UINT(v), TRUE);
    }
    return 1;
  }
  return 0;
}

// Opens the row output, takes the colour and settings for the run, then builds the texture state
// or keeps the earlier one. A nonzero return leaves no row buffer or inserter open.
LVEXPORT int FillColorProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  ColorData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  if (int e = BeginRows(s, t, &d->out)) return e;
  COLORREF c = 0;
  LVGetForegroundColor(s, &c);
  d->colour = c;
  d->genRelax = d->relaxation;
  d->genDepth = d->fracDepth;
  const int R = Red(c), G = Green(c), B = Blue(c);
  // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (76245 + 500) / 1000
  // = 76.
  d->grey = (299 * R + 587 * G + 114 * B + 500) / 1000;
  const int W = d->out.rect.width, H = d->out.rect.height;
  // Only the generators of methods 1 to 3 can be kept, and they continue from where the last run
  // stopped. Fractal textures are made anew for each run, and the plain colour must be written
  // again because BeginRows allocates a fresh buffer.
  const bool keep = W == d->builtW && H == d->builtH && d->method == d->builtFor && !d->changed && d->method >= 1 &&
                    d->method <= 3;
  if (!keep) {
    FreeState(d);
    // Lives to the end of this block, including the failure return, and its destructor puts the
    // old cursor back.
    WaitCursor wait(d->out.rect);
    if (d->method == 0) {
      // The plain fill writes its row once here; FillColorPreprocessRow has no case for it and
      // passes the same buffer on for every row.
      for (int i = 0; i < std::max(d->out.width, W); ++i)
        d->out.Grey() ? d->out.Put8(i, d->grey, 0, 0) : d->out.Put8(i, R, G, B);
    } else if (!BuildState(d)) {
      FreeState(d);
      EndRows(s, t, &d->out);
      return LVE_MEMORY;
    }
    d->builtW = W;
    d->builtH = H;
    // Set only after the build succeeded; after a failure it stays 0 from FreeState.
    d->builtFor = d->method;
    d->changed = 0;
  }
  // Worked out even when the state is kept, so a new colour takes effect without a rebuild.
  d->amplitude = std::max({R, G, B});
  return 0;
}

LVEXPORT int FillColorPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  ColorData *d = Data(s, t);
  if (!d || !d->out.buffer) return 114;
  RowOut &o = d->out;
  // The texture rows cover rect.width pixels while a buffer row holds width, so the loops stop at
  // the smaller.
  const int n = std::min(o.width, o.rect.width);
  const int A = d->amplitude;
  const int R = Red(d->colour), G = Green(d->colour), B = Blue(d->colour);
  const bool grey = o.Grey();
  // Clamping has to happen before Put8, which masks to 8 bits: 260 would otherwise wrap to 4
  // instead of ending at 255.
  auto put = [&](int i, int dr, int dg, int db) {
    if (grey) o.Put8(i, std::clamp(d->grey + dr, 0, 255), 0, 0);
    else o.Put8(i, std::clamp(R + dr, 0, 255), std::clamp(G + dg, 0, 255), std::clamp(B + db, 0, 255));
  };
  // Goes by what was built and not by the method, which the pane can change after the build.
  switch (d->builtFor) {
    case 1: {
      int16_t *r1 = nullptr, *r2 = nullptr, *r3 = nullptr;
      if (!PrepareFluc(&d->rand, &r1, grey ? nullptr : &r2, grey ? nullptr : &r3, o.rect.width + 10) || !r1)
        return LVE_MEMORY;
      for (int i = 0; i < n; ++i) {
        // Multiplying before dividing keeps the precision: a shift of 800 at amplitude 255 gives
        // 100.
        const int a = r1[i + 10] * A / 2040;
        if (grey) put(i, a, 0, 0);
        else put(i, a, r2[i + 10] * A / 2040, r3[i + 10] * A / 2040);
      }
      break;
    }
    case 2: {
      int16_t *r = nullptr;
      if (!PrepareRandomShifts(&d->rand, &r, nullptr, o.rect.width + 10) || !r) return LVE_MEMORY;
      for (int i = 0; i < n; ++i) {
        // One shift moves all three channels equally, unlike method 1, where each channel has its
        // own.
        const int a = r[i + 10] * A / 2040;
        put(i, a, a, a);
      }
      break;
    }
    case 3: {
      int16_t *r = nullptr;
      if (!PrepareErosion(&d->rand, &r, nullptr, o.rect.width + 16) || !r) return LVE_MEMORY;
      for (int i = 0; i < n; ++i) {
        // Each division truncates. With r = 400, depth 50 and amplitude 255 the steps are 40,
        // 10200 and 204; with r = 5 the first step already gives 0.
        const int a = ((r[i + 16] * d->eroDepth / 500) * A) / 50;
        put(i, a, a, a);
      }
      break;
    }
    case 4: case 5: {
      // Row 0 of the texture belongs to the top of the output rectangle.
      const BYTE *t1 = plugsupport::GetWAPIXRow(y - o.rect.y, d->texPx[0]);
      if (!t1) return LVE_MEMORY;
      if (d->builtFor == 4 || grey) {
        for (int i = 0; i < n; ++i) {
          // The texture bytes hold signed displacements: 246 means -10. They are added as they
          // are, without the amplitude.
          const int a = static_cast<signed char>(t1[i]);
          put(i, a, a, a);
        }
        break;
      }
      // the complex fractal: red and green of 0 count as 1; three textures, one a channel
      const int R1 = R ? R : 1, G1 = G ? G : 1;
      const BYTE *t2 = plugsupport::GetWAPIXRow(y - o.rect.y, d->texPx[1]);
      const BYTE *t3 = plugsupport::GetWAPIXRow(y - o.rect.y, d->texPx[2]);
      if (!t2 || !t3) return LVE_MEMORY;
      for (int i = 0; i < n; ++i)
        o.Put8(i, std::clamp(R1 + static_cast<signed char>(t1[i]), 0, 255),
               std::clamp(G1 + static_cast<signed char>(t2[i]), 0, 255),
               std::clamp(B + static_cast<signed char>(t3[i]), 0, 255));
      break;
    }
  }
  return InsertRow(s, t, y, &o);
}

// Closes only the row output. The generator or textures stay until the next build or
// FillColorTerminate, which is what lets a later run reuse them.
LVEXPORT int FillColorProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (ColorData *d = Data(s, t)) EndRows(s, t, &d->out);
  return 0;
}

LVEXPORT int FillColorHelp(LVSITE *s, int kind, void *) {
  if (kind == 0 || kind == 2 || kind == 4) LVCallStandardHelp(s, LvThisModule(), 20000);
  return 0;
}

}  // extern "C"

namespace fillfx {
const LVTOOLDESC kColorTool = {0x210, 100, 10000, 200, WORD(sizeof(ColorData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes};
}
