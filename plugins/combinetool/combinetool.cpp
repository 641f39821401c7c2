// combinetool: Combine, three or four open grey images taken as the components of a colour
// model into a new colour image. Components are picked with the mouse from the pane's
// thumbnails into image windows; Apply publishes the result as a new document.
#include <cmykkit.h>
#include <pserrorbox.h>
#include <pscolormodels.h>
#include <psclamp.h>
#include <pspick.h>
#include <psstatus.h>
#include <psworkarea.h>
#include <thumbkit.h>

#include "combinedata.h"

#include <cstdio>
#include <cstring>

using ZkWA2000::WA;
using plugsupport::Clamped;
namespace cm = plugsupport::colormodels;

namespace {

using combinetool::CombineData;



// Merges equally sized grey images, one per colour component, into one new colour image. The pane
// procedure fills the record's image slots by mouse picking, and its Apply button starts the run
// in which RunCombine opens the slots' work areas and converts them row by row. RunCombine leaves
// what it opened in the record on success and failure alike, and CombineEndProcess releases it.
// The globals are shared by the instances: a count guards the status bar sources, and a table
// leads from a hook's number back to its instance.
const DWORD kZero[5] = {0, 0, 0, 0, 0};
const DWORD kCaps[5] = {0x10003, 0, 0, 0, 0};
const LVPARAMDEF *const kParams[] = {nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
// The record size passes through a WORD, so CombineData has to stay below 65536 bytes.
const LVTOOLDESC kTool = {0x300, 100, 10000, 200, WORD(sizeof(CombineData)), 0, kZero, kZero, kCaps, kParams, kPanes};

// Indexed by model, then component. Rows of three leave a null fourth entry, so the component must
// be below CountOf(model). The row order must match the combo box strings, because the selected
// position is used as the model.
const char *const kNames[9][4] = {{"red", "green", "blue"},
                                  {"hue", "saturation", "value"},
                                  {"cyan", "magenta", "yellow"},
                                  {"cyan", "magenta", "yellow", "black"},
                                  {"cyan", "magenta", "yellow", "black"},
                                  {"Y", "Cb", "Cr"},
                                  {"Y", "I", "Q"},
                                  {"Y", "U", "V"},
                                  {"hue", "luminance", "saturation"}};
const char *const kCursorNames[9][4] = {{"R", "G", "B"}, {"H", "S", "V"}, {"C", "M", "Y"},
                                        {"C", "M", "Y", "K"}, {"C", "M", "Y", "K"}, {"Y", "Cb", "Cr"},
                                        {"Y", "I", "Q"}, {"Y", "U", "V"}, {"H", "L", "S"}};

// The first CombineInit registers the two status bar sources and the last CombineTerminate
// unregisters them.
int g_instances = 0;
int g_posSource = 0, g_promptSource = 0;
// A hook carries a DWORD, which can't hold a pointer on 64-bit Windows, so it gets a slot number
// instead: index plus one, with 0 for no slot.
LVTOOLINSTANCE *g_hooked[64] = {};

CombineData *Data(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<CombineData *>(LVGetDataAddress(s, t)) : nullptr;
}
void Text(UINT id, char *b, int n) {
  if (LoadStringA(LvThisModule(), id, b, n) <= 0) b[0] = 0;
}
// The code stays in the record because CombineHelp later hands out its address to answer the
// request for the error's text.
int Fail(CombineData *d, int text) {
  d->errorText = text;
  return LVE_TOOL;
}
// Models 3 and 4 are the two CMYK variants; they differ in the invert flag given to the row
// converters.
int CountOf(int model) { return model == 3 || model == 4 ? 4 : 3; }

// a component's cursor: the module's own by name, the cross when the module has none
HCURSOR ComponentCursor(int model, int i) {
  // The component must exist in the model, since the name is null otherwise.
  HCURSOR c = LoadCursorA(LvThisModule(), kCursorNames[model][i]);
  return c ? c : LoadCursorA(nullptr, IDC_CROSS);
}

// Early returns free nothing here: whatever has been opened stays in the record for
// CombineEndProcess.
int RunCombine(LVSITE *s, CombineData *d) {
  d->model = Clamped(d->model, 0, 8);
  d->count = CountOf(d->model);
  // Slots beyond the model's count are ignored, so a fourth image left from a CMYK model doesn't
  // disturb a three-component one.
  for (int i = 0; i < d->count; ++i)
    if (!d->images[i] || !LVIsFlattenedImage(s, d->images[i])) return Fail(d, 503);
  WA *first = LVGetObjWA(s, d->images[0], 0);
  if (!first) return Fail(d, 503);
  // Size and type are copied out before the release, as the work area isn't used after it.
  const int type = first->GetType(), w = first->GetW(), h = first->GetH();
  first->Release();
  if (type != 8 && type != 32) return Fail(d, 503);
  // The result keeps the depth of the sources: type 8 gives three bytes a pixel, type 32 three
  // 16-bit words.
  d->result = plugsupport::NewWA(type == 8 ? 16 : 64, w, h, nullptr);
  if (!d->result) return LVE_MEMORY;
  d->resultPx = plugsupport::NewWAPIX(d->result, 1);
  if (!d->resultPx) return LVE_MEMORY;
  for (int i = 0; i < d->count; ++i) {
    d->comp[i] = LVGetObjWA(s, d->images[i], 0);
    if (!d->comp[i]) return LVE_MEMORY;
    if (d->comp[i]->GetW() != w || d->comp[i]->GetH() != h) return Fail(d, 504);
    // every component's depth must be the first's: an 8-bit plane is never read as 16-bit
    if (d->comp[i]->GetType() != type) return Fail(d, 504);
    d->compPx[i] = plugsupport::NewWAPIX(d->comp[i], 0);
    if (!d->compPx[i]) return LVE_MEMORY;
  }
  // The id follows the model, from 540 to 548.
  d->progress = LVOpenProgressIndicator(s, LvThisModule(), WORD(540 + d->model));
  const bool cmyk = d->count == 4;
  const int invert = d->model == 4;
  for (int y = 0; y < h; ++y) {
    BYTE *out = plugsupport::GetWAPIXRow(y, d->resultPx);
    // For three components the last pointer stays null; it is read in the CMYK branches alone.
    const BYTE *rows[4] = {};
    if (!out) return LVE_MEMORY;
    for (int i = 0; i < d->count; ++i)
      if (!(rows[i] = plugsupport::GetAccessToWAPIXRow(y, d->compPx[i]))) return LVE_MEMORY;
    if (type == 8) {
      if (cmyk) {
        RowCMYK2RGB(out, rows[0], rows[1], rows[2], rows[3], w, invert, d->cmyk);
      } else {
        for (int x = 0; x < w; ++x) {
          uint8_t rgb[3];
          // The converter fills red, green, blue, while the image row stores blue first, hence the
          // swapped indices below.
          cm::FromModel8(d->model, rows[0][x], rows[1][x], rows[2][x], rgb);
          BYTE *o = out + 3 * size_t(x);
          o[0] = rgb[2], o[1] = rgb[1], o[2] = rgb[0];
        }
      }
    } else {
      const WORD *r16[4] = {reinterpret_cast<const WORD *>(rows[0]), reinterpret_cast<const WORD *>(rows[1]),
                            reinterpret_cast<const WORD *>(rows[2]), reinterpret_cast<const WORD *>(rows[3])};
      WORD *o16 = reinterpret_cast<WORD *>(out);
      if (cmyk) {
        RowCMYK2RGB16bit(o16, r16[0], r16[1], r16[2], r16[3], w, invert, d->cmyk);
      } else {
        for (int x = 0; x < w; ++x) {
          uint16_t rgb[3];
          cm::FromModel16(d->model, r16[0][x], r16[1][x], r16[2][x], rgb);
          WORD *o = o16 + 3 * size_t(x);
          o[0] = rgb[2], o[1] = rgb[1], o[2] = rgb[0];
        }
      }
    }
    // Leaving here skips LVCreateNewImage, so an aborted run publishes no half-filled image.
    // Without an indicator there is no abort check.
    if (d->progress && LVProcessAbortProc(s, d->progress, y, h)) return LVE_ABORT;
  }
  // Reached when all rows are converted. The record's own reference to the result is still
  // released in CombineEndProcess.
  LVCreateNewImage(s, d->result);
  return 0;
}

// Control ids in the pane are a base number plus this shift, so each lookup adds it and WM_COMMAND
// subtracts it.
int PaneShift(LVSITE *s, CombineData *d) { return d->pane ? LVGetPaneIDShift(s, d->pane) : 0; }

void UpdateThumbnails(LVSITE *s, CombineData *d) {
  if (!d->paneWindow) return;
  const int shift = PaneShift(s, d);
  for (int i = 0; i < 4; ++i) {
    WA *wa = nullptr;
    if (d->images[i] && LVIsFlattenedImage(s, d->images[i])) {
      wa = LVGetObjWA(s, d->images[i], 0);
      if (wa && wa->GetType() != 8 && wa->GetType() != 32) {
        wa->Release();
        wa = nullptr;
      }
    }
    // The message goes out for an empty or unsuitable slot too, with null, so the control learns
    // that its image is gone. SendDlgItemMessage returns after the control has handled it, so the
    // release below comes late enough.
    SendDlgItemMessageA(d->paneWindow, 102 + 2 * i + shift, 1125, reinterpret_cast<WPARAM>(wa), 0);
    if (wa) wa->Release();
  }
}

// The count is refreshed before the window test, so it follows the model even with no pane
// attached.
void UpdatePane(LVSITE *s, CombineData *d) {
  d->count = CountOf(d->model);
  if (!d->paneWindow) return;
  const int shift = PaneShift(s, d);
  // The CMYK options button is of use to the four-component models alone.
  EnableWindow(GetDlgItem(d->paneWindow, 110 + shift), d->count == 4);
  // Labels have the odd ids 101 to 107 and thumbnails the even ids 102 to 108; component 2 has 105
  // and 106.
  for (int i = 0; i < 4; ++i) {
    const bool shown = i < d->count;
    HWND label = GetDlgItem(d->paneWindow, 101 + 2 * i + shift);
    ShowWindow(label, shown ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(d->paneWindow, 102 + 2 * i + shift), shown ? SW_SHOW : SW_HIDE);
    if (shown) {
      char text[32];
      snprintf(text, sizeof text, "%s:", kNames[d->model][i]);
      // Names are stored in lower case for the prompt, so "hue" becomes "Hue:" here, while "Cb"
      // stays as it is.
      if (text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
      SetWindowTextA(label, text);
    }
    // LoadCursor returns shared cursors, so the old ones are overwritten without being destroyed.
    d->cursors[i] = shown ? ComponentCursor(d->model, i) : nullptr;
  }
}

void ShowPrompt(LVSITE *s, CombineData *d) {
  char format[128], text[192];
  // This string serves as the printf format, with the component name as its single argument; a
  // translation must not ask for more.
  Text(550, format, sizeof format);
  snprintf(text, sizeof text, format, kNames[d->model][Clamped(d->pickIndex, 0, 3)]);
  LVSetSBMessage(s, g_promptSource, text);
}

// Picking ends here in each case: after the last component, a failed pick, a right click or the
// pane's detaching. It needs paneWindow, so call it before that is cleared.
void EndPicking(LVSITE *s, CombineData *d) {
  EndPickStatus(s, d->paneWindow, g_promptSource, g_posSource);
  d->picking = 0;
}

int Apply(LVSITE *s, LVTOOLINSTANCE *t) {
  // Errors are reported here because the Apply button's handler ignores the return value.
  const int r = LVToolExecute(s, t, 0, 2, nullptr, nullptr);
  if (r) LVPrintError(s, r, t);
  return r;
}

}  // namespace

extern "C" {

LVAPI_C BOOL DllMain(HINSTANCE, DWORD reason, void *) {
  // Returning FALSE on attach makes Windows refuse to load the module.
  if (reason == DLL_PROCESS_ATTACH) return ThumbStart(LvThisModule()) != 0;
  if (reason == DLL_PROCESS_DETACH) ThumbStop();
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }

LVEXPORT int CombineInit(LVSITE *s, LVTOOLINSTANCE *t) {
  CombineData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (g_instances++ == 0) {
    g_posSource = LVRegisterSBSource(s, 0, 1, 1);
    g_promptSource = LVRegisterSBSource(s, 1, 1, 1);
  }
  // Clamping keeps a stray stored value from indexing outside the name tables.
  d->model = Clamped(LVGetProfileInt(s, "Combine", "CombineFrom", 0), 0, 8);
  d->count = CountOf(d->model);
  d->errorText = 0;
  d->optionsChanged = 0;
  d->cmyk = InitCMYK(nullptr);
  return d->cmyk ? 0 : LVE_MEMORY;
}

LVEXPORT int CombineTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  CombineData *d = Data(s, t);
  if (!d) return 0;
  if (--g_instances == 0) {
    LVUnregisterSBSource(s, g_promptSource);
    LVUnregisterSBSource(s, g_posSource);
  }
  // Each filled slot owns one reference, taken when its image was picked.
  for (void *&img : d->images) {
    if (img) LVReleaseObj(s, img);
    img = nullptr;
  }
  LVWriteProfileInt(s, "Combine", "CombineFrom", Clamped(d->model, 0, 8));
  if (d->cmyk) {
    // The flag is 1 just when SetCMYKOptions reported a change during this instance's life.
    if (d->optionsChanged) {
      HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      TermCMYK(d->cmyk, 1, nullptr);
      SetCursor(old);
    } else {
      TermCMYK(d->cmyk, 0, nullptr);
    }
    d->cmyk = nullptr;
    d->optionsChanged = 0;
  }
  return 0;
}

LVEXPORT int CombineSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return LVDefSetParameter(s, t, id, index, value);
}

LVEXPORT int CombineProcess(LVSITE *s, LVTOOLINSTANCE *t) {
  CombineData *d = Data(s, t);
  return d ? RunCombine(s, d) : LVE_NOTOOL;
}

// Pointers are cleared as they are released, so a second call finds nothing to do, and a run that
// failed halfway is cleaned up by the same tests.
LVEXPORT int CombineEndProcess(LVSITE *s, LVTOOLINSTANCE *t) {
  CombineData *d = Data(s, t);
  if (!d) return 0;
  if (d->progress) LVCloseProgressIndicator(s, d->progress);
  d->progress = 0;
  if (d->resultPx) plugsupport::DeleteWAPIX(d->resultPx);
  d->resultPx = nullptr;
  if (d->result) d->result->Release();
  d->result = nullptr;
  for (int i = 0; i < 4; ++i) {
    // The row accessor goes before the work area it was made on.
    if (d->compPx[i]) plugsupport::DeleteWAPIX(d->compPx[i]);
    d->compPx[i] = nullptr;
    if (d->comp[i]) d->comp[i]->Release();
    d->comp[i] = nullptr;
  }
  return 0;
}

LVEXPORT int CombineHelp(LVSITE *s, int request, void *argument) {
  // The argument is taken as an instance for these two requests alone.
  if (request == 10 || request == 11) {
    CombineData *d = Data(s, static_cast<LVTOOLINSTANCE *>(argument));
    if (!d) return 0;
    return AnswerErrorRequest(s, LvThisModule(), request, &d->errorText);
  }
  return LVCallStandardHelp(s, LvThisModule(), 20000);
}

LVEXPORT int CombineHookProc(LVSITE *s, MSG *msg, DWORD user, int *) {
  // Slot 1 maps to index 0; 0 and numbers above 64 give null, and the hook then stays passive.
  LVTOOLINSTANCE *t = user >= 1 && user <= 64 ? g_hooked[user - 1] : nullptr;
  CombineData *d = Data(s, t);
  if (!d || !msg) return 2;
  if (msg->message == 0x4C8 || msg->message == 0x4C9) return 1;
  if (msg->message == WM_DESTROY) {
    void *doc = LVGetImageObj(s, msg->hwnd);
    bool dropped = false;
    if (doc) {
      WA *wa = LVGetImageWA(s, msg->hwnd, 0);
      // The two searches together establish that this window is the only one showing the image;
      // while another remains, the picked slots are kept.
      const bool last = wa && LVSearchWAImageWnd(s, wa, nullptr, 0) == msg->hwnd &&
                        !LVSearchWAImageWnd(s, wa, msg->hwnd, 0);
      if (wa) wa->Release();
      // There is no break, because one image may fill several slots, each with its own reference.
      for (int i = 3; i >= 0 && last; --i)
        if (d->images[i] == doc) {
          LVReleaseObj(s, d->images[i]);
          d->images[i] = nullptr;
          dropped = true;
        }
      // This returns the reference from LVGetImageObj above, which is separate from those of the
      // slots.
      LVReleaseObj(s, doc);
    }
    if (dropped) UpdateThumbnails(s, d);
    return 2;
  }
  if (msg->message == 0x4DD && (msg->wParam == 0 || msg->wParam == 2)) {
    void *doc = LVGetImageObj(s, msg->hwnd);
    bool chosen = false;
    for (void *img : d->images) chosen = chosen || (doc && img == doc);
    // The pointer was only compared, so it can be released before the thumbnails are refreshed.
    if (doc) LVReleaseObj(s, doc);
    if (chosen) UpdateThumbnails(s, d);
  }
  return 2;
}

// Returns 1 for what it handled. Picking spans several messages: a thumbnail's command starts it,
// mouse moves show the position, left clicks fill slots, and a right click cancels while keeping
// the slots already filled.
LVEXPORT INT_PTR CombineDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  LVTOOLINSTANCE *t = user ? user->tool : nullptr;
  CombineData *d = Data(s, t);
  if (!d) return 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      d->paneWindow = window;
      d->active = 1;
      // Stays 0 when the 64 entries are taken; the hook is still set, but CombineHookProc then
      // finds no instance.
      DWORD slot = 0;
      for (DWORD i = 0; i < 64 && !slot; ++i)
        if (!g_hooked[i]) g_hooked[i] = t, slot = i + 1;
      LVHOOKDESC hook = {CombineHookProc, slot, 0x1004, LvThisModule()};
      d->hook = LVSetLVHook(s, &hook);
      const int shift = PaneShift(s, d);
      HWND combo = GetDlgItem(window, 109 + shift);
      SendMessageA(combo, CB_RESETCONTENT, 0, 0);
      // A string that fails to load is added empty, so list positions still equal model numbers.
      for (UINT id = 600; id < 609; ++id) {
        char b[32];
        Text(id, b, sizeof b);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(b));
      }
      SendMessageA(combo, CB_SETCURSEL, WPARAM(Clamped(d->model, 0, 8)), 0);
      UpdatePane(s, d);
      UpdateThumbnails(s, d);
      return 1;
    }
    case WM_PANEDETACH:
      if (d->picking) EndPicking(s, d);
      // The hook is removed before its slot is freed, so it can't fire with a number that another
      // instance has taken.
      if (d->hook) LVRemoveLVHook(s, d->hook);
      d->hook = nullptr;
      for (LVTOOLINSTANCE *&h : g_hooked)
        if (h == t) h = nullptr;
      d->pane = nullptr;
      d->paneWindow = nullptr;
      return 1;
    case 1239: d->active = int(wp); return 0;
    case WM_HELP: {
      const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(lp);
      if (!hi || hi->iContextType != HELPINFO_WINDOW || !d->pane) return 0;
      const int shift = PaneShift(s, d);
      static const int kIds[7][2] = {{109, 17500}, {102, 17501}, {104, 17502}, {106, 17503},
                                     {108, 17504}, {110, 17505}, {111, 17506}};
      // WinHelp expects pairs of control id and topic ended by zeros: seven pairs fill 14 entries
      // and the last two stay 0.
      DWORD ids[16] = {};
      bool known = false;
      for (int i = 0; i < 7; ++i) {
        ids[2 * i] = DWORD(kIds[i][0] + shift), ids[2 * i + 1] = DWORD(kIds[i][1]);
        known = known || hi->iCtrlId - shift == kIds[i][0];
      }
      if (!known) return 0;
      char path[260];
      if (LVGetCntHelpPath(s, path, sizeof path) > 0 && path[0])
        WinHelpA(static_cast<HWND>(hi->hItemHandle), path, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids));
      return 1;
    }
    case WM_COMMAND: {
      if (!d->pane) return 0;
      const int id = int(LOWORD(wp)) - PaneShift(s, d);
      if (id == 102 || id == 104 || id == 106 || id == 108) {
        // With the capture set, clicks over this program's image windows arrive at the pane.
        SetCapture(window);
        d->picking = 1;
        // Ids 102, 104, 106 and 108 become components 0 to 3.
        d->pickIndex = (id - 102) / 2;
        if (d->cursors[d->pickIndex]) SetCursor(d->cursors[d->pickIndex]);
        ShowPrompt(s, d);
        return 1;
      }
      if (id == 109) {
        if (HIWORD(wp) == CBN_SELCHANGE) {
          const LRESULT sel = SendMessageA(GetDlgItem(window, 109 + PaneShift(s, d)), CB_GETCURSEL, 0, 0);
          // With no selection the old model stays. Picked images are kept across a change of
          // model.
          if (sel != CB_ERR) d->model = Clamped(int(sel), 0, 8);
          UpdatePane(s, d);
        }
        return 1;
      }
      if (id == 110) {
        // Remembered until CombineTerminate, which passes it to TermCMYK.
        if (SetCMYKOptions(window, 0, d->cmyk)) d->optionsChanged = 1;
        return 1;
      }
      if (id == 111) {
        Apply(s, t);
        return 1;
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
      if (!w) {
        error = 501;
      } else {
        doc = LVGetImageObj(s, w);
        if (!doc || !LVIsFlattenedImage(s, doc)) {
          error = 505;
        } else {
          WA *wa = LVGetImageWA(s, w, 0);
          if (!wa || (wa->GetType() != 8 && wa->GetType() != 32)) error = 502;
          if (wa) wa->Release();
        }
      }
      if (error) {
        // A rejected image's reference is given back here; the slot keeps its earlier image.
        if (doc) LVReleaseObj(s, doc);
        MessageBeep(0xFFFFFFFF);
        d->errorText = error;
        LVPrintError(s, LVE_TOOL, t);
        EndPicking(s, d);
        return 0;
      }
      const int i = Clamped(d->pickIndex, 0, 3);
      // The new image already has its own reference, so picking the same image again is fine. That
      // reference now moves to the slot, which is why doc isn't released on this path.
      if (d->images[i]) LVReleaseObj(s, d->images[i]);
      d->images[i] = doc;
      // Picking moves on by itself: started at component 1 of three, it takes 1, then 2, and ends
      // when the index reaches 3.
      d->pickIndex = i + 1;
      if (d->pickIndex >= d->count) {
        EndPicking(s, d);
      } else {
        if (d->cursors[d->pickIndex]) SetCursor(d->cursors[d->pickIndex]);
        ShowPrompt(s, d);
      }
      UpdateThumbnails(s, d);
      return 1;
    }
    case WM_RBUTTONDOWN:
      if (!d->picking) return 0;
      EndPicking(s, d);
      return 1;
  }
  return 0;
}

}  // extern "C"
