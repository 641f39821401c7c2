// stitchfx: Stitch, two open images joined into a new one: edge to edge on one of four sides
// or at free shifts, the second (upper) image blended by its transparency where they meet,
// the rest of the frame filled with the host's background colour.
#include <pserrorbox.h>
#include <psclamp.h>
#include <pspick.h>
#include <psstatus.h>
#include <psworkarea.h>
#include <thumbkit.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "stitchdata.h"
#include "stitchpreview.h"

using ZkWA2000::WA;
using plugsupport::Clamped;
using stitchfx::StitchData;

namespace {

// Joins two flattened images into a new one and serves the tool's pane. StitchInit and the calls
// after it find their StitchData through Data. StitchDlgProc and StitchHookProc keep the two
// document references and the positions current, with Place and UpdatePane as the common path to
// the frame. StitchProcess has Run take both work areas and write the result row by row, and
// StitchEndProcess frees what Run left in the record. The preview works on the same record and
// reports a moved second image through EdgeModeCheck.
const DWORD kZero[5] = {0, 0, 0, 0, 0};
const DWORD kCaps[5] = {3, 0, 0, 0, 0};
const LVPARAMDEF *const kParams[] = {nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
// The record size is passed as a WORD, so StitchData has to stay below 64 KB.
const LVTOOLDESC kTool = {0x300, 100, 10000, 200, WORD(sizeof(StitchData)), 0, kZero, kZero, kCaps, kParams, kPanes};

// Shared by the instances: the first StitchInit registers the two status bar sources, the last
// StitchTerminate gives them back.
int g_instances = 0, g_posSource = 0, g_promptSource = 0;
// the largest result a run makes (pixels); beyond it the run answers out of memory
const long long kMaxPixels = 1LL << 31;

StitchData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<StitchData *>(LVGetDataAddress(s, t)) : nullptr; }
void Text(UINT id, char *b, int n) {
  if (LoadStringA(LvThisModule(), id, b, n) <= 0) b[0] = 0;
}
// Keeps the string number in the record; StitchHelp later hands errorText to AnswerErrorRequest.
int Fail(StitchData *d, int text) {
  d->errorText = text;
  return LVE_TOOL;
}

// The placement of an edge mode: the first image at (W2, H2), the second by the mode.
void Place(StitchData *d) {
  // The frame leaves room for the second image on each side of the first. A first image of 100 x
  // 80 and a second of 40 x 30 give a frame of 180 x 140 with the first at (40, 30). Mode 1 then
  // puts the second at (140, 80): it touches the first's right edge, and both tops lie at row 110.
  const int W1 = d->info1.width, H1 = d->info1.height, W2 = d->info2.width, H2 = d->info2.height;
  d->x1 = W2, d->y1 = H2;
  d->frame = {0, 0, W1 + 2 * W2, H1 + 2 * H2};
  // Modes 1 and 3 line up the top edges, 2 and 4 the left edges. Mode 0 matches no case and keeps
  // x2 and y2, the typed or dragged shift.
  switch (d->edgeMode) {
    case 1: d->x2 = W1 + W2, d->y2 = H1; break;
    case 2: d->x2 = W2, d->y2 = 0; break;
    case 3: d->x2 = 0, d->y2 = H1; break;
    case 4: d->x2 = W2, d->y2 = H1 + H2; break;
  }
}

// Takes an image's edited work area: 503 when none is chosen, 504 when it has layers.
int TakeImage(LVSITE *s, StitchData *d, void *doc, WA **wa) {
  if (!doc) return Fail(d, 503);
  if (!LVIsFlattenedImage(s, doc)) return Fail(d, 504);
  *wa = LVGetObjWA(s, doc, 0);
  return *wa ? 0 : Fail(d, 503);
}


// The hook's user value is a DWORD and cannot carry a pointer on 64-bit Windows, so it holds an
// index into this table plus one; 0 stands for no slot.
LVTOOLINSTANCE *g_hooked[64] = {};

// a flattened document whose edited work area is 8-bit or 16-bit grey, 24-bit or 48-bit colour
bool Acceptable(LVSITE *s, void *doc) {
  if (!doc || !LVIsFlattenedImage(s, doc)) return false;
  WA *wa = LVGetObjWA(s, doc, 0);
  if (!wa) return false;
  const int type = wa->GetType();
  wa->Release();
  // The same four types that Run accepts, so an image of another kind is refused when it is
  // picked.
  return type == 8 || type == 16 || type == 32 || type == 64;
}

void EndPicking(LVSITE *s, StitchData *d) {
  EndPickStatus(s, d->paneWindow, g_promptSource, g_posSource);
  d->picking = 0;
}

void UpdateThumbnails(LVSITE *s, StitchData *d) {
  if (!d->paneWindow || !d->pane) return;
  const int shift = LVGetPaneIDShift(s, d->pane);
  void *docs[2] = {d->first, d->second};
  for (int i = 0; i < 2; ++i) {
    // An empty slot or a document with layers sends a null work area. The reference is held across
    // SendDlgItemMessageA, which returns only after the control has handled the message.
    WA *wa = docs[i] && LVIsFlattenedImage(s, docs[i]) ? LVGetObjWA(s, docs[i], 0) : nullptr;
    SendDlgItemMessageA(d->paneWindow, 101 + i + shift, 1125, reinterpret_cast<WPARAM>(wa), 0);
    if (wa) wa->Release();
  }
  // the images the preview showed may have changed
  stitchfx::ClosePreview(d);
}

// the frame and the positions from the two images; the shift fields by the edge mode
void UpdatePane(LVSITE *s, StitchData *d) {
  // Works without a pane too: sizes, frame and positions are brought up to date first, and only
  // the later part touches controls. With an image missing, the old frame and positions stay.
  WA *a = d->first ? LVGetObjWA(s, d->first, 0) : nullptr;
  WA *b = d->second ? LVGetObjWA(s, d->second, 0) : nullptr;
  const bool both = a && b;
  if (both) {
    d->info1 = plugsupport::GetWAInfo(a);
    d->info2 = plugsupport::GetWAInfo(b);
    const int x2 = d->x2, y2 = d->y2;
    Place(d);
    if (d->edgeMode == 0) d->x2 = x2, d->y2 = y2;
  }
  if (a) a->Release();
  if (b) b->Release();
  if (!d->paneWindow || !d->pane) return;
  const int shift = LVGetPaneIDShift(s, d->pane);
  HWND w = d->paneWindow;
  for (int id : {104, 105, 106, 107}) EnableWindow(GetDlgItem(w, id + shift), both && d->edgeMode == 0);
  for (int id : {108, 112}) EnableWindow(GetDlgItem(w, id + shift), both);
  if (both) {
    SetDlgItemInt(w, 105 + shift, UINT(d->x2 - d->x1), TRUE);
    // The vertical shift runs down from the first image's top to the second's. For heights 80 and
    // 30 with the second below (y1 = 30, y2 = 0) it is (30 + 80) - (0 + 30) = 80.
    SetDlgItemInt(w, 107 + shift, UINT((d->y1 + d->info1.height) - (d->y2 + d->info2.height)), TRUE);
  } else {
    SetDlgItemTextA(w, 105 + shift, "");
    SetDlgItemTextA(w, 107 + shift, "");
  }
  // Setting the fields raises EN_CHANGE, which StitchDlgProc takes for typing and answers with
  // shiftTyped = 1. Cleared last, so that a later loss of focus does not refresh the preview for
  // nothing.
  d->shiftTyped = 0;
}

// Early returns free nothing: work areas and pixel accesses go straight into the record, and
// StitchEndProcess releases those that are set.
int Run(LVSITE *s, StitchData *d) {
  LVGetBackgroundColor(s, &d->background);
  if (int e = TakeImage(s, d, d->first, &d->wa1)) return e;
  if (int e = TakeImage(s, d, d->second, &d->wa2)) return e;
  d->info1 = plugsupport::GetWAInfo(d->wa1);
  d->info2 = plugsupport::GetWAInfo(d->wa2);
  const int type = d->info1.type;
  // The types must be equal because pixels are mixed without conversion: 8 is one byte a pixel, 16
  // three bytes, 32 one word, 64 three words.
  if (type != d->info2.type || (type != 8 && type != 16 && type != 32 && type != 64)) return Fail(d, 501);
  // An edge mode is worked out afresh from the sizes just read. At free shifts Place runs only
  // while the first image has no position yet.
  if (d->edgeMode != 0 || (d->x1 == 0 && d->y1 == 0)) Place(d);
  // the rectangles in the frame and their union, in 64 bits: typed shifts may be anything
  const long long W1 = d->info1.width, H1 = d->info1.height, W2 = d->info2.width, H2 = d->info2.height;
  // Each rectangle is left, bottom, right, top; right and top are exclusive.
  long long A[4] = {d->x1, d->y1, d->x1 + W1, d->y1 + H1}, B[4] = {d->x2, d->y2, d->x2 + W2, d->y2 + H2};
  const long long left = std::min(A[0], B[0]), bottom = std::min(A[1], B[1]);
  const long long right = std::max(A[2], B[2]), top = std::max(A[3], B[3]);
  const long long w = right - left, h = top - bottom;
  // Both sides are held to 31 bits first, so w * h cannot overflow 64 bits. The gap between images
  // far apart counts as well, so a huge typed shift ends here and not in the allocation.
  if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || w * h > kMaxPixels) return LVE_MEMORY;
  // Moves the union's lower left corner to (0, 0). With the first at (40, 30) and the second at
  // (140, 80), sized as in Place's modes for 100 x 80 and 40 x 30, the second lands at (100, 50)
  // in a result of 140 x 80.
  for (long long *r : {A, B}) r[0] -= left, r[2] -= left, r[1] -= bottom, r[3] -= bottom;
  d->result = plugsupport::NewWA(type, int(w), int(h), nullptr);
  if (!d->result) return LVE_MEMORY;
  d->px1 = plugsupport::NewWAPIX(d->wa1, 0);
  d->px2 = plugsupport::NewWAPIX(d->wa2, 0);
  d->resultPx = plugsupport::NewWAPIX(d->result, 1);
  if (!d->px1 || !d->px2 || !d->resultPx) return LVE_MEMORY;
  const unsigned R = GetRValue(d->background), G = GetGValue(d->background), Bl = GetBValue(d->background);
  // The mean of the three parts, rounded up: 10, 20 and 31 give 63 / 3 = 21.
  const unsigned g = (R + G + Bl + 2) / 3;
  const int channels = type == 16 || type == 64 ? 3 : 1;
  const bool wide = type == 32 || type == 64;
  unsigned fill[3];
  // Colour pixels are stored blue, green, red, hence the order of fill. An 8-bit value is
  // multiplied by 256 for 16-bit channels.
  if (channels == 1) fill[0] = wide ? g * 256 : g;
  else fill[0] = Bl * (wide ? 256 : 1), fill[1] = G * (wide ? 256 : 1), fill[2] = R * (wide ? 256 : 1);
  // The first image's weight out of 256: transparency 0 gives 0, so the second covers the first;
  // 50 gives 128; 100 gives 256, and only the first is seen where they meet.
  const int a = (256 * Clamped(d->transparency, 0, 100) + 50) / 100;
  const INT_PTR progress = LVOpenProgressIndicator(s, LvThisModule(), 613);
  // Returns after this point go through stop, or the progress indicator would stay open.
  auto stop = [&](int code) {
    if (progress) LVCloseProgressIndicator(s, progress);
    return code;
  };
  auto get = [&](const BYTE *row, long long x, int c) -> unsigned {
    if (wide) {
      WORD v;
      std::memcpy(&v, row + 2 * size_t(x * channels + c), 2);
      return v;
    }
    return row[x * channels + c];
  };
  for (long long y = 0; y < h; ++y) {
    BYTE *out = plugsupport::GetWAPIXRow(int(y), d->resultPx);
    const BYTE *r1 = nullptr, *r2 = nullptr;
    if (!out) return stop(LVE_MEMORY);
    // A row pointer stays null where its image does not reach row y, and in1 and in2 rely on that.
    // A row that should exist but cannot be had ends the run.
    if (y >= A[1] && y < A[3] && !(r1 = plugsupport::GetAccessToWAPIXRow(int(y - A[1]), d->px1))) return stop(LVE_MEMORY);
    if (y >= B[1] && y < B[3] && !(r2 = plugsupport::GetAccessToWAPIXRow(int(y - B[1]), d->px2))) return stop(LVE_MEMORY);
    for (long long x = 0; x < w; ++x) {
      const bool in1 = r1 && x >= A[0] && x < A[2], in2 = r2 && x >= B[0] && x < B[2];
      for (int c = 0; c < channels; ++c) {
        unsigned v;
        // With a = 64, values 200 and 100 give (12800 + 19200 + 128) / 256 = 125. The largest sum,
        // 65535 * 256 + 128, still fits 32 bits.
        if (in1 && in2) v = (get(r1, x - A[0], c) * a + get(r2, x - B[0], c) * (256 - a) + 128) / 256;
        else if (in1) v = get(r1, x - A[0], c);
        else if (in2) v = get(r2, x - B[0], c);
        else v = fill[c];
        if (wide) {
          const WORD wv = WORD(v);
          std::memcpy(out + 2 * size_t(x * channels + c), &wv, 2);
        } else {
          out[x * channels + c] = BYTE(v);
        }
      }
    }
    if (progress && LVProcessAbortProc(s, progress, int(y), int(h))) return stop(LVE_ABORT);
  }
  return stop(LVCreateNewImage(s, d->result) ? 0 : LVE_MEMORY);
}

}  // namespace

extern "C" {

LVAPI_C BOOL DllMain(HINSTANCE, DWORD reason, void *) {
  if (reason == DLL_PROCESS_ATTACH) {
    // The class is taken back when ThumbStart fails: Windows does not remove a DLL's window
    // classes on unload, and one left behind would point at a procedure no longer in memory.
    if (!stitchfx::RegisterPreviewClass(LvThisModule())) return FALSE;
    if (ThumbStart(LvThisModule())) return TRUE;
    stitchfx::UnregisterPreviewClass(LvThisModule());
    return FALSE;
  }
  if (reason == DLL_PROCESS_DETACH) {
    ThumbStop();
    stitchfx::UnregisterPreviewClass(LvThisModule());
  }
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }

LVEXPORT int StitchInit(LVSITE *s, LVTOOLINSTANCE *t) {
  StitchData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  // Counted only once the record is found, as StitchTerminate counts down only with a record, so
  // the two stay paired.
  if (g_instances++ == 0) {
    g_posSource = LVRegisterSBSource(s, 0, 1, 1);
    g_promptSource = LVRegisterSBSource(s, 1, 1, 1);
  }
  d->site = s;
  d->edgeMode = 1;
  d->errorText = 0;
  d->transparency = Clamped(LVGetProfileInt(s, "Stitch", "Transparency", 0), 0, 100);
  return 0;
}

LVEXPORT int StitchTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  StitchData *d = Data(s, t);
  if (!d) return 0;
  if (--g_instances == 0) {
    LVUnregisterSBSource(s, g_promptSource);
    LVUnregisterSBSource(s, g_posSource);
  }
  // Closed before the documents are released, since its draw contexts were made from their work
  // areas.
  stitchfx::ClosePreview(d);
  for (void **doc : {&d->first, &d->second}) {
    if (*doc) LVReleaseObj(s, *doc);
    *doc = nullptr;
  }
  LVWriteProfileInt(s, "Stitch", "Transparency", Clamped(d->transparency, 0, 100));
  return 0;
}

LVEXPORT int StitchProcess(LVSITE *s, LVTOOLINSTANCE *t) {
  StitchData *d = Data(s, t);
  return d ? Run(s, d) : LVE_NOTOOL;
}

LVEXPORT int StitchEndProcess(LVSITE *s, LVTOOLINSTANCE *t) {
  StitchData *d = Data(s, t);
  if (!d) return 0;
  // Pixel accesses go before the work areas they were made on. Pointers are cleared once freed, so
  // a second call or a run that stopped early is handled by the null tests.
  for (WAPIX **px : {&d->px1, &d->px2, &d->resultPx}) {
    if (*px) plugsupport::DeleteWAPIX(*px);
    *px = nullptr;
  }
  for (WA **wa : {&d->wa1, &d->wa2, &d->result}) {
    if (*wa) (*wa)->Release();
    *wa = nullptr;
  }
  return 0;
}

LVEXPORT int StitchHelp(LVSITE *s, int code, void *argument) {
  if (code == 10 || code == 11) {
    StitchData *d = Data(s, static_cast<LVTOOLINSTANCE *>(argument));
    if (!d) return 0;
    return AnswerErrorRequest(s, LvThisModule(), code, &d->errorText);
  }
  return LVCallStandardHelp(s, LvThisModule(), 20000);
}

LVEXPORT int StitchHookProc(LVSITE *s, MSG *msg, DWORD user, int *) {
  LVTOOLINSTANCE *t = user >= 1 && user <= 64 ? g_hooked[user - 1] : nullptr;
  StitchData *d = Data(s, t);
  if (!d || !msg) return 2;
  if (msg->message == 0x4C8 || msg->message == 0x4C9) return 1;
  if (msg->message == WM_DESTROY) {
    void *doc = LVGetImageObj(s, msg->hwnd);
    bool dropped = false;
    // The same document may sit in both slots and may be open in several windows. A slot is
    // dropped only if the closing window is the first the search finds and none follows it, or if
    // the document has no work area.
    for (void **img : {&d->first, &d->second}) {
      if (!doc || *img != doc) continue;
      WA *wa = LVGetObjWA(s, *img, 0);
      const bool last = !wa || (LVSearchWAImageWnd(s, wa, nullptr, 0) == msg->hwnd &&
                                !LVSearchWAImageWnd(s, wa, msg->hwnd, 0));
      if (wa) wa->Release();
      if (!last) continue;
      LVReleaseObj(s, *img);
      *img = nullptr;
      dropped = true;
    }
    if (doc) LVReleaseObj(s, doc);
    if (dropped) {
      UpdateThumbnails(s, d);
      UpdatePane(s, d);
    }
  } else if (msg->message == 0x4DD && (msg->wParam == 0 || msg->wParam == 2)) {
    void *doc = LVGetImageObj(s, msg->hwnd);
    if (doc && (doc == d->first || doc == d->second)) {
      UpdateThumbnails(s, d);
      UpdatePane(s, d);
    }
    if (doc) LVReleaseObj(s, doc);
  }
  return 2;
}

LVEXPORT INT_PTR StitchDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  LVTOOLINSTANCE *t = user ? user->tool : nullptr;
  StitchData *d = Data(s, t);
  if (!d) return 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      d->paneWindow = window;
      DWORD slot = 0;
      // With all 64 slots in use, slot stays 0 and StitchHookProc ignores this hook's messages.
      for (DWORD i = 0; i < 64 && !slot; ++i)
        if (!g_hooked[i]) g_hooked[i] = t, slot = i + 1;
      LVHOOKDESC hook = {StitchHookProc, slot, 0x1004, LvThisModule()};
      d->hook = LVSetLVHook(s, &hook);
      const int shift = LVGetPaneIDShift(s, d->pane);
      HWND combo = GetDlgItem(window, 103 + shift);
      SendMessageA(combo, CB_RESETCONTENT, 0, 0);
      // The list index is used as edgeMode, so the strings have to be added in this order.
      for (UINT id = 600; id <= 604; ++id) {
        char b[128];
        Text(id, b, sizeof b);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(b));
      }
      SendMessageA(combo, CB_SETCURSEL, WPARAM(Clamped(d->edgeMode, 0, 4)), 0);
      SendDlgItemMessageA(window, 109 + shift, 1135, 0, 100);
      SetDlgItemInt(window, 109 + shift, UINT(Clamped(d->transparency, 0, 100)), FALSE);
      // the active image becomes the first when none is chosen yet and it is acceptable
      if (!d->first)
        if (HWND active = LVGetActiveImageWnd(s)) {
          // The reference from LVGetImageObj passes to first when the image is acceptable and is
          // released otherwise.
          void *doc = LVGetImageObj(s, active);
          if (doc && Acceptable(s, doc)) d->first = doc;
          else if (doc) LVReleaseObj(s, doc);
        }
      UpdateThumbnails(s, d);
      UpdatePane(s, d);
      return 1;
    }
    case WM_PANEDETACH:
      // Picking ends while paneWindow is still set, because EndPicking uses it.
      if (d->picking) EndPicking(s, d);
      if (d->hook) LVRemoveLVHook(s, d->hook);
      d->hook = nullptr;
      for (LVTOOLINSTANCE *&h : g_hooked)
        if (h == t) h = nullptr;
      d->pane = nullptr;
      d->paneWindow = nullptr;
      return 1;
    case WM_COMMAND: {
      if (!d->pane) return 0;
      const int shift = LVGetPaneIDShift(s, d->pane);
      const int id = int(LOWORD(wp)) - shift, code = HIWORD(wp);
      switch (id) {
        case 101:
        case 102: {
          // The capture brings clicks outside the pane to this window, which is how WM_LBUTTONDOWN
          // hears of a click on an image.
          SetCapture(window);
          d->picking = 1;
          d->pickingFirst = id == 101;
          SetCursor(stitchfx::StitchCursor(d->pickingFirst ? 0 : 1));
          char text[128];
          Text(d->pickingFirst ? 610 : 611, text, sizeof text);
          LVSetSBMessage(s, g_promptSource, text);
          return 1;
        }
        case 103:
          if (code == CBN_SELCHANGE) {
            const LRESULT sel = SendMessageA(GetDlgItem(window, 103 + shift), CB_GETCURSEL, 0, 0);
            if (sel != CB_ERR) d->edgeMode = Clamped(int(sel), 0, 4);
            // UpdatePane comes first: it places the second image by the new mode, and
            // RefreshPreview draws from that position.
            UpdatePane(s, d);
            stitchfx::RefreshPreview(d);
          }
          return 1;
        case 105:
        case 107:
          if (code == EN_CHANGE) {
            char text[32] = {};
            GetDlgItemTextA(window, id + shift, text, sizeof text);
            char *end = nullptr;
            const long v = std::strtol(text, &end, 10);
            // An empty field or a lone minus sign gives no number and leaves the position as it
            // was.
            if (end != text) {
              // Bounded before it is added to a position. Field 107 is the reverse of UpdatePane:
              // y1 = 30, heights 80 and 30 and a shift of 80 give y2 = 30 + 80 - 30 - 80 = 0.
              const long long held = std::clamp<long long>(v, -0x3FFFFFFF, 0x3FFFFFFF);
              if (id == 105) d->x2 = int(std::clamp<long long>(d->x1 + held, -0x7FFFFFFF, 0x7FFFFFFF));
              else
                d->y2 = int(std::clamp<long long>(
                    (long long)d->y1 + d->info1.height - d->info2.height - held, -0x7FFFFFFF, 0x7FFFFFFF));
              d->shiftTyped = 1;
            }
          } else if (code == EN_KILLFOCUS && d->shiftTyped) {
            d->shiftTyped = 0;
            stitchfx::RefreshPreview(d);
          }
          return 1;
        case 109:
          if (code == EN_CHANGE) {
            BOOL ok = FALSE;
            const UINT v = GetDlgItemInt(window, 109 + shift, &ok, FALSE);
            if (ok && v <= 100) d->transparency = int(v);
          }
          return 1;
        case 108:
          stitchfx::OpenPreview(s, d);
          return 1;
        case 112: {
          const int r = LVToolExecute(s, t, 0, 2, nullptr, nullptr);
          if (r) LVPrintError(s, r, t);
          return 1;
        }
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!d->picking) return 0;
      ShowPickPosition(s, window, lp, g_posSource);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (!d->picking) return 0;
      HWND w = PickImageWindowAt(s, window, lp);
      int error = 0;
      void *doc = nullptr;
      // Layers are tested before Acceptable, which refuses them as well, so that the user gets 504
      // and not the general 501.
      if (!w) error = 502;
      else if (!(doc = LVGetImageObj(s, w))) error = 501;
      else if (!LVIsFlattenedImage(s, doc)) error = 504;
      else if (!Acceptable(s, doc)) error = 501;
      if (error) {
        if (doc) LVReleaseObj(s, doc);
        MessageBeep(0xFFFFFFFF);
        d->errorText = error;
        LVPrintError(s, LVE_TOOL, t);
        EndPicking(s, d);
        UpdatePane(s, d);
        return 0;
      }
      // The new reference is already held when the old one is released, so picking the document
      // that is in the slot works too.
      void **slot = d->pickingFirst ? &d->first : &d->second;
      if (*slot) LVReleaseObj(s, *slot);
      *slot = doc;
      if (d->pickingFirst) {
        d->pickingFirst = 0;  // straight on to the second image
        SetCursor(stitchfx::StitchCursor(1));
        char text[128];
        Text(611, text, sizeof text);
        LVSetSBMessage(s, g_promptSource, text);
      } else {
        EndPicking(s, d);
      }
      UpdateThumbnails(s, d);
      UpdatePane(s, d);
      return 1;
    }
    case 1249:  // the host's colours changed
      stitchfx::RepaintPreview(d);
      return 0;
    case WM_RBUTTONDOWN:
      if (!d->picking) return 0;
      // Images already picked stay chosen.
      EndPicking(s, d);
      UpdatePane(s, d);
      return 1;
  }
  return 0;
}

}  // extern "C"

namespace stitchfx {

// Called after the preview moved the second image. The position is compared with the one Place
// gives for the current mode; if they differ the mode becomes 0. That has to come before
// UpdatePane, which at modes 1 to 4 would put the image back on its edge.
void EdgeModeCheck(LVSITE *s, StitchData *d) {
  if (d->edgeMode >= 1 && d->edgeMode <= 4) {
    const int x2 = d->x2, y2 = d->y2;
    Place(d);
    const bool moved = x2 != d->x2 || y2 != d->y2;
    d->x2 = x2, d->y2 = y2;
    if (moved) {
      d->edgeMode = 0;
      // CB_SETCURSEL raises no CBN_SELCHANGE, so the combo follows without starting the handler
      // for a changed mode.
      if (d->paneWindow && d->pane)
        SendDlgItemMessageA(d->paneWindow, 103 + LVGetPaneIDShift(s, d->pane), CB_SETCURSEL, 0, 0);
    }
  }
  UpdatePane(s, d);
}

}  // namespace stitchfx
