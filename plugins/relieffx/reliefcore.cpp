// What the grey relief and the colour relief share: settings, cell sizes and their limits,
// the least-squares slopes of a pixel's neighbourhood and their logarithmic response.
#include <commctrl.h>
#include <hostsel.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "relief.h"

using ZkWA2000::WA;

namespace {

// Control numbers before the pane's shift is added.
enum { kLabelX = 1001, kLabelY = 1002, kContrast = 1004, kCellX = 1005, kCellY = 1006 };

#define OFF(f) WORD(offsetof(ReliefData, f))
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, LVPF_SET, OFF(in), 0};
const LVPARAMDEF kContrastP = {0, 0, 1, 1, 0, OFF(contrast), 0};
const LVPARAMDEF kCellXP = {1, 0, 1, 1, 0, OFF(cellX), 0};
const LVPARAMDEF kCellYP = {2, 0, 1, 1, 0, OFF(cellY), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, 0, 0};
#undef OFF

ReliefData *CoreData(LVSITE *s, LVTOOLINSTANCE *t) { return static_cast<ReliefData *>(LVGetDataAddress(s, t)); }

// brightness of pixel x of a source row: the three channels, or three times the grey
inline int64_t Brightness(const BYTE *row, int x, int type) {
  // Everything is brought to the scale of a three-channel sum, so grey 100 gives 300, just as a
  // colour pixel with all channels at 100 does, and the relief formula needs no case for grey.
  switch (type) {
    case 8: return 3 * int64_t(row[x]);
    case 16: return int64_t(row[3 * x]) + row[3 * x + 1] + row[3 * x + 2];
    case 32: return 3 * int64_t(reinterpret_cast<const WORD *>(row)[x]);
    default: {
      const WORD *w = reinterpret_cast<const WORD *>(row) + 3 * x;
      return int64_t(w[0]) + w[1] + w[2];
    }
  }
}

// Writes the settings and limits to the pane, which must be attached. The size labels stay blank
// as long as there is no input image to give a limit.
void Fill(LVSITE *s, ReliefData &d) {
  HWND dlg = d.paneWnd;
  const int shift = LVGetPaneIDShift(s, d.pane);
  char format[64] = {}, text[96] = {};
  fx::LoadText(20001, format, sizeof format);
  const bool known = d.in != nullptr;
  snprintf(text, sizeof text, format, 3, d.limitX);
  SetDlgItemTextA(dlg, kLabelX + shift, known ? text : "");
  snprintf(text, sizeof text, format, 3, d.limitY);
  SetDlgItemTextA(dlg, kLabelY + shift, known ? text : "");
  SetDlgItemInt(dlg, kContrast + shift, UINT(d.contrast), FALSE);
  SendMessageA(GetDlgItem(dlg, kContrast + shift), 1135, 0, 32);
  SendMessageA(GetDlgItem(dlg, kCellX + shift), 1135, 3, d.limitX);
  SendMessageA(GetDlgItem(dlg, kCellY + shift), 1135, 3, d.limitY);
  // SetDlgItemInt raises EN_CHANGE, and without this flag ReliefPane would take the working size
  // as if it had been typed. The earlier value is restored rather than 0, in case the flag was
  // already up.
  const BYTE keep = d.updating;
  d.updating = 1;
  for (int id : {kCellX, kCellY}) {
    const int working = id == kCellX ? d.cellX : d.cellY;
    int v = 0;
    // A box that already shows the working size is not written again.
    if (!fx::ReadInt(dlg, id + shift, &v) || v != working) SetDlgItemInt(dlg, id + shift, UINT(working), TRUE);
  }
  d.updating = keep;
}

}  // namespace

const LVPARAMDEF *const kReliefParams[] = {&kSrc, &kIn, &kContrastP, &kCellXP, &kCellYP, &kCopy, nullptr};

// Odd by construction: a side of 100 gives 49, a side of 7 gives 1.
int CellLimit(int side) { return (side / 4) * 2 - 1; }

// Even sizes go up to the next odd one, so that the cell has a middle pixel: 4 becomes 5. Limits
// from CellLimit are odd, as is 32767, so cutting to the limit keeps the size odd.
int CellRule(int v, int limit) {
  if (v % 2 == 0) v = v + 1;
  if (v < 3) return 3;
  return v > limit ? limit : v;
}

// Fits a slope down each pixel's column over cellY rows and one along its row over cellX pixels,
// then maps the combined steepness through a logarithm. Rows are read in one pass, gathering the
// vertical sums and keeping the middle row for the horizontal ones.
bool ReliefValues(ReliefData &d, int y, std::vector<int> &out) {
  // a source under 8 pixels gives a limit under 3: the cell still has one pixel, and a side
  // without neighbours has no slope
  const int cx = std::max(d.cellX, 1), cy = std::max(d.cellY, 1);
  const int hx = cx / 2, hy = cy / 2, width = d.rect.width, x0 = d.rect.x;
  try {
    out.assign(size_t(std::max(width, 0)), 0);
  } catch (...) {
    return false;
  }
  // The sums of squared offsets divide the least-squares slopes: 2 for a cell of 3, 10 for a cell
  // of 5, and 0 for a cell of 1, which is why the divisions below test for it.
  int64_t SX = 0, SY = 0;
  for (int i = 0; i < cx; ++i) SX += int64_t(i - hx) * (i - hx);
  for (int k = 0; k < cy; ++k) SY += int64_t(k - hy) * (k - hy);
  const bool deep = fx::IsWide(d.type);
  const int top = deep ? 65535 : 255;
  const int srcW = d.src->GetW();
  std::vector<int64_t> centre(size_t(std::max(width, 0)));
  std::vector<int64_t> gy(size_t(std::max(width, 0)), 0);
  for (int k = 0; k < cy; ++k) {
    const BYTE *row = GetWAPIXRow(y + k - hy, d.px);
    if (!row) continue;
    for (int j = 0; j < width; ++j) {
      const int x = x0 + j;
      // Columns outside the source count as brightness 0, whereas a row that cannot be had adds
      // nothing at all.
      const int64_t s = (x >= 0 && x < srcW) ? Brightness(row, x, d.type) : 0;
      gy[size_t(j)] += s * (k - hy);
      if (k == hy) centre[size_t(j)] = s;
    }
  }
  for (int j = 0; j < width; ++j) {
    int64_t gx = 0;
    for (int i = 0; i < cx; ++i) {
      const int c = j + i - hx;
      // centre holds just the rectangle's columns, so neighbours beyond its sides are left out of
      // the sum.
      if (c < 0 || c >= width) continue;
      gx += centre[size_t(c)] * (i - hx);
    }
    // The factor 16 keeps fractions of a slope through integer division. Brightness 300, 330, 360
    // in a cell of 3 gives gx = 60 and dx = 16 * 60 / 2 = 480.
    const int64_t dx = SX ? (16 * gx) / SX : 0, dy = SY ? (16 * gy[size_t(j)]) / SY : 0;
    double t;
    if (!deep) {
      // The constant 256 keeps N above zero on flat ground. There the logarithm is that of 101,
      // and contrast 0 gives 224. For dx = 480 the integer quotient is 0, the added 1 makes the
      // logarithm 0, and contrast 16 gives 0.75 * 128 = 96.
      const int64_t N = dx * dx + dy * dy + 256;
      t = std::log10(double(25600 / N + 1)) - 1;
      t = t + (d.contrast - 4) * 0.0625;
      t = (t + 1) * 128;
    } else {
      const int64_t N = dx * dx + dy * dy + 65536;
      t = std::log10(double(1677721600 / N + 1)) - 1;
      t = t + (d.contrast - 4) * 0.0625;
      t = (t + 1) * 32768;
    }
    // With contrast under 4 steep slopes come out negative and are mirrored upward: contrast 0
    // turns -32 into 32.
    const double a = std::fabs(t);
    out[size_t(j)] = a >= top ? top : int(a);
  }
  return true;
}

int ReliefInit(LVSITE *s, ReliefData &d) {
  // Clears the record from type to its end and leaves the members in front of it alone, so the
  // order of the members in ReliefData matters.
  memset(&d.type, 0, sizeof(ReliefData) - offsetof(ReliefData, type));
  d.contrast = LVGetProfileInt(s, "Relief", "Contrast", 16);
  // The typed sizes are kept apart from the working ones, which are derived from them by CellRule
  // whenever the limit changes.
  d.typedX = LVGetProfileInt(s, "Relief", "CellX", 3);
  d.typedY = LVGetProfileInt(s, "Relief", "CellY", 3);
  d.limitX = d.limitY = 32767;
  d.cellX = CellRule(d.typedX, d.limitX);
  d.cellY = CellRule(d.typedY, d.limitY);
  return 0;
}

// Saves the sizes as typed, so that a small image's limit does not find its way into the stored
// settings.
int ReliefTerminate(LVSITE *s, ReliefData &d) {
  LVWriteProfileInt(s, "Relief", "Contrast", d.contrast);
  LVWriteProfileInt(s, "Relief", "CellX", d.typedX);
  LVWriteProfileInt(s, "Relief", "CellY", d.typedY);
  return 0;
}

int ReliefGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, void *value) {
  if (id != 55 || !value) return 0;
  // value points to another instance, and the settings are copied from t into that one. Images and
  // pane members stay its own.
  LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(value);
  ReliefData *d = CoreData(s, t), *o = other ? CoreData(s, other) : nullptr;
  if (!o) return 0;
  o->contrast = d->contrast;
  o->cellX = d->cellX, o->cellY = d->cellY;
  o->typedX = d->typedX, o->typedY = d->typedY;
  o->limitX = d->limitX, o->limitY = d->limitY;
  o->type = d->type;
  return 0;
}

int ReliefSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  // The copying is done in ReliefGetParameter, so there is nothing to set here.
  if (id == 55) return 0;
  ReliefData &d = *CoreData(s, t);
  if (id == LVSP_INWA) {
    // Runs first because d.in is read just below. The working sizes are then worked out from the
    // typed ones again: a typed 99 shrinks to 49 on an image 100 wide and returns to 99 on one 400
    // wide.
    LVDefSetParameter(s, t, id, index, value);
    d.limitX = d.in ? CellLimit(d.in->GetW()) : 32767;
    d.limitY = d.in ? CellLimit(d.in->GetH()) : 32767;
    d.cellX = CellRule(d.typedX, d.limitX);
    d.cellY = CellRule(d.typedY, d.limitY);
    if (d.pane) Fill(s, d);
    return 0;
  }
  return LVDefSetParameter(s, t, id, index, value);
}

int ReliefBegin(LVSITE *s, LVTOOLINSTANCE *t, ReliefData &d) {
  if (!d.src) return 114;
  if (int e = fx::OutType(s, t, &d.type)) return e;
  d.wide = fx::IsWide(d.type);
  if (int e = LVGetOutRectE(s, t, &d.rect)) return e;
  if (!(d.px = NewWAPIX(d.src, 0))) return LVE_MEMORY;
  int length = 0;
  if (!(d.inserter = LVInitInsertProcessedRow(s, t, &length, 0))) return 114;
  d.rowLength = std::max(length, 1);
  // Sized for the larger of the inserter's length and the rectangle's width, so that either count
  // of pixels fits.
  if (!(d.row = calloc(size_t(std::max(d.rowLength, d.rect.width)), size_t(fx::ProcessedBytes(d.type))))) return 114;
  // The limits in the record come from d.in, but the run reads d.src, so the sizes are limited
  // once more. The result may fall below 3, which ReliefValues allows for.
  d.cellX = std::min(d.cellX, CellLimit(d.src->GetW()));
  d.cellY = std::min(d.cellY, CellLimit(d.src->GetH()));
  return 0;
}

int ReliefEnd(LVSITE *s, LVTOOLINSTANCE *t, ReliefData &d) {
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
  fx::DeleteAccessor(d.px);
  return 0;
}

INT_PTR ReliefPane(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp, const DWORD *help) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  ReliefData &d = *CoreData(s, t);
  switch (message) {
    case WM_PANEATTACH:
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      Fill(s, d);
      return 1;
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case WM_COMMAND: {
      if (!d.pane) return 0;
      const int id = fx::CommandId(s, d.pane, wp), shift = LVGetPaneIDShift(s, d.pane);
      const int code = HIWORD(wp);
      if (id == kContrast) {
        if (code != EN_CHANGE) return 1;
        int v = 0;
        if (!fx::ReadUInt(dialog, id + shift, &v)) return 1;
        const int c = std::clamp(v, 0, 32);
        d.contrast = c;
        // Writing the corrected number raises EN_CHANGE again; that second pass finds c equal to v
        // and does the refresh, so this one leaves early.
        if (c != v) {
          SetDlgItemInt(dialog, id + shift, UINT(c), FALSE);
          return 1;
        }
        LVPreview_Refresh(s, t);
        return 1;
      }
      if (id == kCellX || id == kCellY) {
        int &typed = id == kCellX ? d.typedX : d.typedY;
        int &working = id == kCellX ? d.cellX : d.cellY;
        const int limit = id == kCellX ? d.limitX : d.limitY;
        int v = 0;
        const bool ok = fx::ReadUInt(dialog, id + shift, &v);
        // While typing, the text is not corrected: a 1 on the way to 15 works as 3 but stays in
        // the box. The working size is shown when the box loses the focus.
        if (code == EN_CHANGE) {
          if (ok && !d.updating) {
            typed = v;
            working = CellRule(v, limit);
          }
          if (ok) LVPreview_Refresh(s, t);
        } else if (code == EN_KILLFOCUS) {
          if (!ok || v != working) {
            const BYTE keep = d.updating;
            // Keeps the shown correction from replacing the typed size: a typed 8 shows as 9
            // afterwards, while typedX or typedY still holds 8.
            d.updating = 1;
            SetDlgItemInt(dialog, id + shift, UINT(working), TRUE);
            d.updating = keep;
          }
        }
        return 1;
      }
      return 0;
    }
    case WM_NOTIFY: {
      if (!d.pane) return 0;
      const NMHDR *h = reinterpret_cast<const NMHDR *>(lp);
      const int id = int(h->idFrom) - LVGetPaneIDShift(s, d.pane);
      if (id != kCellX && id != kCellY) return 0;
      if (int(h->code) == -722) {
        NMUPDOWN *u = reinterpret_cast<NMUPDOWN *>(lp);
        // Makes the step of the up-down control even, 1 to 2 and -1 to -2, so that an odd cell
        // size stays odd.
        if (u->iDelta % 2) u->iDelta += u->iDelta > 0 ? 1 : -1;
        // A result of 0 tells the up-down control to go ahead with the changed step.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
      }
      return 1;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      const fx::HelpPair table[] = {{kContrast, help[0]}, {kCellX, help[1]}, {kCellY, help[2]}};
      fx::PaneHelp(s, d.pane, lp, table, 3);
      return 0;
    }
    default:
      return 0;
  }
}
