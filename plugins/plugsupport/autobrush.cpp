// The automatic brush tools: registration, settings, parameters, the run and the pane.
#include "psautobrush.h"

#include <hostsel.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "psbrushpane.h"
#include "psclamp.h"
#include "psnumfield.h"

namespace plugsupport {

namespace {

// One row per tool kind, indexed directly by d->kind. ArtInit clamps the kind to 0..2, so the
// index stays inside the table.
struct KindInfo {
  const char *section;
  DWORD helpString;
  DWORD helpBase;
  int lastBrush;  // the last id of the brush menu
};
const KindInfo kKinds[3] = {{"ARTOILPAINT", 20001, 13800, kBrushFromFile},
                            {"ARTAUTOPAINT", 20001, 11100, kBrushFromFile},
                            {"ARTPATCHWORK", 25004, 17800, kBrushThick}};

const DWORD kFrag[7] = {0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {0, 0, 0, 5, 5, 5, 5};
const DWORD kCaps[7] = {0, 0, 0, 0x100, 0x100, 0x100, 0x100};

// The tool data is described to the host by byte offset. A field that changes its place or type in
// ArtBrushData therefore has to keep matching its row here.
#define ART_PARAM(id, type, flags, field) \
  LVPARAMDEF { id, 0, type, 1, flags, WORD(offsetof(ArtBrushData, field)), 0 }
const LVPARAMDEF kSrc = ART_PARAM(LVSP_SRCWA, LVPT_WA, 2, source);
const LVPARAMDEF kIn = ART_PARAM(LVSP_INWA, LVPT_WA, 0, target);
const LVPARAMDEF kFrg = ART_PARAM(LVSP_INFRG, LVPT_FRAGMENT, 0, fragment);
const LVPARAMDEF kP0 = ART_PARAM(0, 2, 2, size);
const LVPARAMDEF kP1 = ART_PARAM(1, 2, 2, stepX);
const LVPARAMDEF kP2 = ART_PARAM(2, 2, 2, stepY);
const LVPARAMDEF kP3 = ART_PARAM(3, 2, 2, random);
const LVPARAMDEF kP4 = ART_PARAM(4, 2, 2, angle);
const LVPARAMDEF kP5 = ART_PARAM(5, 2, 2, aspect);
const LVPARAMDEF kP6 = ART_PARAM(6, 2, 2, edge);
const LVPARAMDEF kP7 = ART_PARAM(7, 2, 2, brush);
const LVPARAMDEF kP8 = ART_PARAM(8, 2, 2, autoAngle);
// Id 55 goes through this instance's own code: ArtGetParameter copies settings to another
// instance, and ArtSetParameter ignores the id.
const LVPARAMDEF kP55 = ART_PARAM(55, LVPT_TOOL, 6, copySlot);
#undef ART_PARAM
const LVPARAMDEF *const kParams[] = {&kSrc, &kIn, &kFrg, &kP0, &kP1, &kP2, &kP3, &kP4,
                                     &kP5,  &kP6, &kP7,  &kP8, &kP55, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 600, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kTool = {0x210, 100, 10000, 300, WORD(sizeof(ArtBrushData)), 0x78, kFrag, kMethod, kCaps,
                          kParams, kPanes};

// Gives null for a null instance, so callers test the result before they touch the data.
ArtBrushData *Data(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<ArtBrushData *>(LVGetDataAddress(s, t)) : nullptr;
}

bool Patch(const ArtBrushData *d) { return d->kind == kArtPatchwork; }
// The edge field has two meanings. In Patchwork it is the relief depth and starts at 2; in the
// other kinds it is the softness of the brush rim, where 0 means a sharp rim.
int EdgeLow(const ArtBrushData *d) { return Patch(d) ? 2 : 0; }

// Every value held to its pane's range (a step or aspect of 0 divided by zero, a random above
// 100 placed strokes outside the image, a depth of 0 left the relief without rows).
void HoldToRanges(ArtBrushData *d) {
  Clamp(&d->size, 1, 128);
  Clamp(&d->stepX, 1, 128);
  Clamp(&d->stepY, 1, 128);
  Clamp(&d->random, 0, 100);
  Clamp(&d->aspect, 5, 100);
  // The lower limit depends on the kind, so d->kind must be set before this function runs.
  Clamp(&d->edge, EdgeLow(d), 10);
}

// The fallbacks repeat the numbers in Defaults; change both together. Stored numbers can be out of
// range, so they are clamped at the end: a stored SIZE of 500 becomes 128.
void ReadSettings(LVSITE *s, ArtBrushData *d) {
  const char *sec = kKinds[d->kind].section;
  const bool patch = Patch(d);
  d->aspect = LVGetProfileInt(s, sec, "ASPECT", patch ? 100 : 30);
  if (!patch) d->edge = LVGetProfileInt(s, sec, "EDGE", 3);
  d->size = LVGetProfileInt(s, sec, "SIZE", 20);
  d->angle = LVGetProfileInt(s, sec, "ANGLE", patch ? 0 : 45);
  d->stepX = LVGetProfileInt(s, sec, "DX", 10);
  d->stepY = LVGetProfileInt(s, sec, "DY", 10);
  d->random = LVGetProfileInt(s, sec, "RAND", 100);
  // Patchwork keeps the same field under its own key, DEPTH, because it means relief depth there.
  if (patch) d->edge = LVGetProfileInt(s, sec, "DEPTH", 3);
  HoldToRanges(d);
}

// Mirrors ReadSettings key for key. The chosen brush and the automatic angle are not stored.
void WriteSettings(LVSITE *s, const ArtBrushData *d) {
  const char *sec = kKinds[d->kind].section;
  const bool patch = Patch(d);
  LVWriteProfileInt(s, sec, "ASPECT", d->aspect);
  if (!patch) LVWriteProfileInt(s, sec, "EDGE", d->edge);
  LVWriteProfileInt(s, sec, "SIZE", d->size);
  LVWriteProfileInt(s, sec, "ANGLE", d->angle);
  LVWriteProfileInt(s, sec, "DX", d->stepX);
  LVWriteProfileInt(s, sec, "DY", d->stepY);
  LVWriteProfileInt(s, sec, "RAND", d->random);
  if (patch) LVWriteProfileInt(s, sec, "DEPTH", d->edge);
}

// The defaults of the settings, for runs of an instance whose pane never attached.
void Defaults(ArtBrushData *d) {
  const bool patch = Patch(d);
  d->aspect = patch ? 100 : 30;
  d->edge = 3;
  d->size = 20;
  d->angle = patch ? 0 : 45;
  d->stepX = d->stepY = 10;
  d->random = 100;
}

// Sets the id in both places where it is kept: d->brush, which a run starts from, and
// brushState.id, which the menu and preview work with.
void ResetBrush(ArtBrushData *d) {
  d->brush = kBrushElliptic;
  d->brushState.id = kBrushElliptic;
  d->brushState.value = Patch(d) ? HardEllipticBrushValue : EllipticBrushValue;
}

// The run is closed before it is deleted, and the pointer is cleared, so a repeated call does
// nothing.
void EndRun(LVSITE *s, LVTOOLINSTANCE *t, ArtBrushData *d) {
  if (d->run) {
    ArtCloseRun(*d->run, s, t);
    delete d->run;
    d->run = nullptr;
  }
}

// Lets the error exits of ArtProcessBegin close the run and return their code in one expression.
int Fail(LVSITE *s, LVTOOLINSTANCE *t, ArtBrushData *d, int code) {
  EndRun(s, t, d);
  return code;
}

// Uses the stored cosine and sine, so call BrushRotation first when the angle has changed. Without
// an attached pane it does nothing.
void Preview(ArtBrushData *d) {
  if (!d->paneWindow) return;
  const int sh = d->pane ? LVGetPaneIDShift(d->site, d->pane) : 0;
  DrawBrushPreview(GetDlgItem(d->paneWindow, 110 + sh), &d->brushState, d->aspect, d->cosine, d->sine, d->edge);
}

}  // namespace

const LVTOOLDESC *ArtToolDescriptor(int) { return &kTool; }

// The order matters: the kind decides the defaults, the setting keys and the brush function, so it
// is stored first. Replacing brushState wipes its members, so module and fileId are filled in
// after that.
int ArtInit(int kind, LVSITE *s, LVTOOLINSTANCE *t) {
  ArtBrushData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->kind = std::clamp(kind, 0, 2);
  d->site = s;
  d->brushW = d->brushH = 3;
  d->depth = 3;
  d->quiet = 0;
  d->brushState = BrushState();
  d->brushState.module = LvThisModule();
  // In Patchwork the file brush takes the id kBrushThick, the last one in its menu. BrushValueFor
  // compares with fileId before it looks for a built-in picture, so that id means the file there.
  d->brushState.fileId = Patch(d) ? kBrushThick : kBrushFromFile;
  Defaults(d);
  // The other two kinds start from the defaults here and read their stored settings when the pane
  // attaches.
  if (d->kind == kArtAutoBrush) ReadSettings(s, d);
  ResetBrush(d);
  d->brushState.value = nullptr;  // the run picks it from the id
  BrushRotation(d->angle, &d->cosine, &d->sine);
  return 0;
}

int ArtTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  ArtBrushData *d = Data(s, t);
  if (!d) return 0;
  EndRun(s, t, d);
  FreeBrushPicture(&d->brushState);
  FreeBrushImage(&d->brushState);
  return 0;
}

// The default handler writes the value straight into the field, so the ranges are applied right
// afterwards. An error from it is passed on before anything else happens.
int ArtSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  if (id == 55) return 0;
  if (int e = LVDefSetParameter(s, t, id, index, value)) return e;
  ArtBrushData *d = Data(s, t);
  if (!d) return 0;
  HoldToRanges(d);
  if (!d->source && d->pane) LVSendMessageToPane(s, d->pane, 1041, 0, 0);
  return 0;
}

// For id 55, value points to the instance that receives the settings, so the copy goes from this
// instance to that one. The other ids use the default handler.
int ArtGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  if (id != 55) return LVDefGetParameter(s, t, id, index, value);
  ArtBrushData *d = Data(s, t);
  if (!d || !value) return 0;
  LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(value);
  // only another instance of the same tool takes the settings
  if (!other || other == t || LVGetToolID(s, other) != LVGetToolID(s, t)) return 0;
  ArtBrushData *o = Data(s, other);
  if (!o) return 0;
  o->size = d->size, o->stepX = d->stepX, o->stepY = d->stepY, o->random = d->random, o->angle = d->angle;
  o->aspect = d->aspect, o->edge = d->edge, o->brush = d->brush, o->autoAngle = d->autoAngle;
  o->depth = d->depth;
  BrushState &ob = o->brushState;
  const BrushState &b = d->brushState;
  // The receiver's own image is released before its pointers are overwritten; otherwise that
  // reference would be lost.
  FreeBrushImage(&ob);
  if (b.fileImage) {
    // Both instances now hold the image and both will release it in FreeBrushImage, hence the
    // extra reference. The accessor is deleted there too, so the receiver gets one of its own.
    b.fileImage->AddRef();
    ob.fileImage = b.fileImage;
    ob.fileAccess = NewWAPIX(ob.fileImage, 0);
    const int type = ob.fileImage->GetType();
    // Palette length by image type: 2, 16 or 256 entries. Other types give 0 and the palette copy
    // is skipped.
    const int n = type == 1 ? 2 : type == 2 ? 16 : type == 4 ? 256 : 0;
    if (n) ob.fileImage->GetPaletteEntries(0, WORD(n), ob.filePalette);
  }
  ob.value = b.value;
  ob.id = b.id;
  std::memcpy(ob.filePath, b.filePath, sizeof ob.filePath);
  std::memcpy(ob.secondPath, b.secondPath, sizeof ob.secondPath);
  return 0;
}

// Checks the input, builds the brush mask, opens the source and target, places the strokes, adds
// the relief for two of the kinds and inserts the rows. Errors up to ArtOpenInsert close the run
// through Fail.
int ArtProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  ArtBrushData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!d->source) return 114;
  d->quiet = 0;
  LVGetParameter(s, t, LVSP_NOPROGRESS, 0, &d->quiet);
  // Repeated here because stepY is a divisor further down and must not be 0.
  HoldToRanges(d);
  const bool patch = Patch(d);
  BrushState &b = d->brushState;
  if (d->brush < kBrushElliptic || d->brush > kKinds[d->kind].lastBrush) return LVE_NOENTRY;
  b.id = d->brush;
  // Replaces the null left by ArtInit and follows a brush id set as a parameter, without the pane.
  b.value = BrushValueFor(&b, patch);
  // Closes a run left from an earlier call before the pointer is overwritten.
  EndRun(s, t, d);
  d->run = new (std::nothrow) ArtRun;
  if (!d->run) return LVE_MEMORY;
  ArtRun &r = *d->run;
  BrushRotation(d->angle, &r.cosine, &r.sine);
  const int W = d->source->GetW(), H = d->source->GetH();
  LVRECT out = {};
  if (int e = LVGetOutRectE(s, t, &out)) return Fail(s, t, d, e);
  if (patch && (out.width <= 0 || out.height <= 0)) return Fail(s, t, d, 1);
  d->brushW = d->brushH = r.size = d->size;
  try {
    // Patchwork passes 0 as the edge because its field holds the relief depth. An exception must
    // not reach the host, so it is turned into an error code.
    ArtBuildMask(r, &b, d->aspect, patch ? 0 : d->edge);
  } catch (...) {
    return Fail(s, t, d, LVE_MEMORY);
  }
  d->brush = b.id;  // a file brush that could not be read became Elliptic
  const LVRECT whole = {0, 0, W, H};
  // The output area can reach beyond the image; what remains is the part inside it. No overlap
  // ends the run with 1.
  IntersectLVRect(&out, &out, &whole);
  if (out.width <= 0 || out.height <= 0) return Fail(s, t, d, 1);
  if (int e = ArtOpenRun(r, d->source, d->target, out)) return Fail(s, t, d, e);
  if (int e = ArtOpenInsert(r, s, t)) return Fail(s, t, d, e);
  // Progress is counted in rows. A height of 105 with stepY 10 gives ny = 10, so the strokes take
  // 20 units; with relief the total is 20 + 105 = 125 and ReliefPass starts counting at 20.
  const int ny = out.height / d->stepY;
  const int depth = patch ? d->edge : d->depth;
  const bool relief = d->kind != kArtAutoBrush;
  const int total = 2 * ny + (relief ? out.height : 0);
  if (!d->quiet) r.progress = LVOpenProgressIndicator(s, LvThisModule(), 104);
  // A nonzero result returns with the run still open; ArtProcessEnd, ArtTerminate or the next
  // ArtProcessBegin closes it.
  if (PlaceStrokes(r, s, &b, d->stepX, d->stepY, d->random, d->aspect, patch ? 0 : d->edge, d->autoAngle != 0,
                   total))
    return 1;
  d->brush = b.id;
  if (relief) {
    if (ReliefPass(r, s, depth, 2 * ny, total)) return 1;
  } else if (r.progress) {
    LVCloseProgressIndicator(s, r.progress);
    // Cleared so that later code does not take the closed indicator for an open one.
    r.progress = 0;
  }
  return ArtInsertRows(r, s, t, LvThisModule(), d->quiet != 0);
}

// Also drops the brush picture and file image. BitmapBrushValue loads a picture again when it
// finds none.
int ArtProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  ArtBrushData *d = Data(s, t);
  if (!d) return 0;
  EndRun(s, t, d);
  FreeBrushPicture(&d->brushState);
  FreeBrushImage(&d->brushState);
  return 0;
}

int ArtHelp(int kind, LVSITE *s) { return LVCallStandardHelp(s, LvThisModule(), kKinds[std::clamp(kind, 0, 2)].helpString); }

INT_PTR ArtDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  LVTOOLINSTANCE *t = user ? user->tool : nullptr;
  ArtBrushData *d = Data(s, t);
  if (!d) return 0;
  const bool patch = Patch(d);
  // Control ids in the pane are offset by this shift. It is 0 until the pane is stored, so
  // WM_PANEATTACH works out its own after setting d->pane.
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      d->paneWindow = window;
      d->site = s;
      const int sh = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
      // These limits repeat those in HoldToRanges and in the read calls below; keep the three in
      // step.
      const struct {
        int id, lo, hi;
      } ranges[] = {{102, 1, 128}, {103, 0, 180}, {108, 5, 100}, {109, EdgeLow(d), 10},
                    {104, 1, 128}, {105, 1, 128}, {107, 0, 100}};
      for (const auto &r : ranges)
        SendDlgItemMessageA(window, r.id + sh, 1135, WPARAM(r.lo), LPARAM(r.hi));
      // Attaching replaces the current numbers with the stored ones and the brush with Elliptic,
      // so this must come before the controls are filled.
      ReadSettings(s, d);
      ResetBrush(d);
      BrushRotation(d->angle, &d->cosine, &d->sine);
      // showing the values makes the edits report changes: the fields hold them already
      const int values[][2] = {{102, d->size}, {103, d->angle}, {108, d->aspect}, {109, d->edge},
                               {104, d->stepX}, {105, d->stepY}, {107, d->random}};
      for (const auto &v : values) SetDlgItemInt(window, v[0] + sh, UINT(v[1]), FALSE);
      CheckDlgButton(window, 111 + sh, d->autoAngle ? BST_CHECKED : BST_UNCHECKED);
      EnableWindow(GetDlgItem(window, 103 + sh), !d->autoAngle);
      if (d->menu) DestroyMenu(d->menu);
      d->menu = CreateBrushMenu(&d->brushState, LvThisModule(), kBrushElliptic, kKinds[d->kind].lastBrush);
      MakeWindowSquare(GetDlgItem(window, 110 + sh));
      Preview(d);
      return 1;
    }
    // Settings are stored at this point, not on each edit. Clearing paneWindow turns later Preview
    // calls into no-ops.
    case WM_PANEDETACH:
      WriteSettings(s, d);
      d->pane = nullptr;
      d->paneWindow = nullptr;
      if (d->menu) DestroyMenu(d->menu);
      d->menu = nullptr;
      return 1;
    case WM_COMMAND: {
      const int id = int(LOWORD(wp)) - shift, code = HIWORD(wp);
      // a number field: typed numbers held to its range (psnumfield.h), and once the field is
      // left it shows the value held ("9999" in Size becomes "128")
      auto read = [&](int *field, int lo, int hi) {
        HWND edit = GetDlgItem(window, id + shift);
        if (code == EN_KILLFOCUS) LeftInt(edit, *field);
        int held = 0;
        // True means the field really changed. An edit that shows the value already held gives
        // false, which keeps filling the pane from starting a refresh per field.
        if (code != EN_CHANGE || !TypedInt(edit, lo, hi, &held) || held == *field) return false;
        *field = held;
        return true;
      };
      switch (id) {
        case 102:
        case 104:
        case 105:
        case 107: {
          int *field = id == 102 ? &d->size : id == 104 ? &d->stepX : id == 105 ? &d->stepY : &d->random;
          if (read(field, id == 107 ? 0 : 1, id == 107 ? 100 : 128)) LVPreview_Refresh(s, t);
          return 1;
        }
        case 103:
          if (read(&d->angle, 0, 180)) {
            BrushRotation(d->angle, &d->cosine, &d->sine);
            Preview(d);
            LVPreview_Refresh(s, t);
          }
          return 1;
        case 108:
          // an aspect typed below 5 is taken as 5
          if (read(&d->aspect, 5, 100)) {
            Preview(d);
            LVPreview_Refresh(s, t);
          }
          return 1;
        case 109:
          if (read(&d->edge, EdgeLow(d), 10)) {
            // In Patchwork this is the relief depth, which does not alter the brush shape, so the
            // thumbnail stays as it is.
            if (!patch) Preview(d);
            LVPreview_Refresh(s, t);
          }
          return 1;
        case 110: {
          if (!d->menu) return 1;
          HWND thumb = GetDlgItem(window, 110 + shift);
          RECT rc = {};
          GetWindowRect(thumb, &rc);
          // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed.
          // The menu opens at the middle of the thumbnail.
          const int cmd = int(TrackPopupMenu(d->menu, TPM_RETURNCMD, (rc.left + rc.right) / 2,
                                             (rc.top + rc.bottom) / 2, 0, window, nullptr));
          BrushPaneControls c;
          c.pane = window;
          c.shift = shift;
          c.edgeId = patch ? 0 : 109;
          c.aspect = d->aspect;
          c.edge = d->edge;
          c.hard = patch;
          if (ChooseBrush(s, d->menu, &d->brushState, c, cmd)) {
            // The run starts from d->brush, so the choice has to be copied out of the brush state.
            d->brush = d->brushState.id;
            Preview(d);
            LVPreview_Refresh(s, t);
          }
          return 1;
        }
        // Patchwork reads the check box; the other kinds flip the field, which relies on the box
        // having been set to match it at attach.
        case 111:
          if (patch)
            d->autoAngle = IsDlgButtonChecked(window, 111 + shift) == BST_CHECKED;
          else
            d->autoAngle = !d->autoAngle;
          EnableWindow(GetDlgItem(window, 103 + shift), !d->autoAngle);
          SetDlgItemInt(window, 103 + shift, UINT(d->angle), FALSE);
          LVPreview_Refresh(s, t);
          return 1;
        default:
          return 1;
      }
    }
    case WM_HELP: {
      const HELPINFO *info = reinterpret_cast<const HELPINFO *>(lp);
      if (!info || info->iContextType != HELPINFO_WINDOW) return 0;
      // The position in this list gives the help topic, so the order matters: control 102 is at
      // index 3, which for the first kind gives 13800 + 3 = 13803.
      const int order[9] = {104, 105, 107, 102, 103, 108, 109, 110, 111};
      const int id = info->iCtrlId - shift;
      if (std::find(order, order + 9, id) == order + 9) return 0;
      // Nine pairs fill 18 entries; the last two stay 0 and end the list for WinHelp.
      DWORD pairs[20] = {};
      for (int i = 0; i < 9; ++i) {
        pairs[2 * i] = DWORD(order[i] + shift);
        pairs[2 * i + 1] = kKinds[d->kind].helpBase + DWORD(i);
      }
      char path[260] = {};
      if (LVGetCntHelpPath(s, path, sizeof path) && path[0])
        WinHelpA(static_cast<HWND>(info->hItemHandle), path, HELP_WM_HELP, ULONG_PTR(pairs));
      return 1;
    }
  }
  return 0;
}

}  // namespace plugsupport
