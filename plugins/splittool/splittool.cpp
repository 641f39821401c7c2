// splittool: Split, the active image into one new grey image a component of a colour model
// (three planes, four for the CMYK models). Runs from its pane's Apply button or a double
// click into an image window; the planes are published as new documents named after the
// image's file, the component and the module's counter.
#include <cmykkit.h>
#include <pserrorbox.h>
#include <pscolormodels.h>
#include <psclamp.h>
#include <psworkarea.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

using ZkWA2000::WA;
using plugsupport::Clamped;
namespace cm = plugsupport::colormodels;

namespace {

struct SplitData {
  int reserved;
  LVPANEGROUP *pane;
  HWND paneWindow;
  // Set on attach and by pane message 1239. The hook acts on a double click only while it is
  // nonzero.
  int active;
  HLVHOOK hook;
  // Lives from SplitInit to SplitTerminate, so the options chosen in the pane hold from one run to
  // the next.
  CmykContext *cmyk;
  int optionsChanged;
  // Also the row of kNames, the position in the pane's list and the offset into the progress texts
  // from 540, so the order of the models must agree in all of these.
  int model;  // 0..8
  INT_PTR progress;
  int planeCount;
  WAINFO info;
  WAPIX *srcPx;
  // Created by RunSplit and released by SplitEndProcess, whether the run succeeded or stopped
  // halfway.
  WA *planes[4];
  WAPIX *planePx[4];
  // The string id of the last refusal, stored by Fail and handed over by SplitHelp when the host
  // asks for the error text.
  int errorText;
};

const DWORD kZero[5] = {0, 0, 0, 0, 0};
const DWORD kCaps[5] = {0x10003, 0, 0, 0, 0};
const LVPARAMDEF *const kParams[] = {nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kTool = {0x300, 100, 10000, 200, WORD(sizeof(SplitData)), 0, kZero, kZero, kCaps, kParams, kPanes};

// Indexed by model, then plane. Only models 3 and 4 have a fourth name; the others leave it null,
// and planeCount keeps Publish from reading it.
const char *const kNames[9][4] = {
    {"red", "green", "blue"},          {"h", "s", "v"},
    {"cyan", "magenta", "yellow"},     {"Cyan", "Magenta", "Yellow", "blacK"},
    {"Cyan", "Magenta", "Yellow", "blacK"}, {"Y", "Cb", "Cr"},
    {"Y", "I", "Q"},                   {"Y", "U", "V"},
    {"H", "L", "S"}};

int g_counter = 0;  // the number at the end of every new image's name
// the hooked instances: a hook's user word is 32 bits, so it carries a slot number here
LVTOOLINSTANCE *g_hooked[64] = {};

DWORD HookSlot(LVTOOLINSTANCE *t) {
  // Slots are handed out as 1 to 64, so 0 can mean that none was free; the hook procedure finds no
  // instance for 0 and passes the message on.
  for (DWORD i = 0; i < 64; ++i)
    if (!g_hooked[i]) {
      g_hooked[i] = t;
      return i + 1;
    }
  return 0;
}
void FreeHookSlot(LVTOOLINSTANCE *t) {
  // Goes through the whole table, so an instance that took more than one slot loses them all.
  for (LVTOOLINSTANCE *&h : g_hooked)
    if (h == t) h = nullptr;
}

SplitData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<SplitData *>(LVGetDataAddress(s, t)) : nullptr; }

void Text(UINT id, char *b, int n) {
  if (LoadStringA(LvThisModule(), id, b, n) <= 0) b[0] = 0;
}

int Fail(SplitData *d, int text) {
  d->errorText = text;
  return LVE_TOOL;
}

// Cuts a text at the last whole UTF-8 character that fits the bytes it was given.
void CutAtCharacter(char *text) {
  size_t n = strlen(text);
  size_t i = n;
  while (i > 0 && (BYTE(text[i - 1]) & 0xC0) == 0x80) --i;  // continuation bytes at the end
  // Compares the bytes left at the end with the number the lead byte calls for. If the cut fell
  // after the first byte of a two-byte character, one byte is left where two are needed and it is
  // removed; a whole character stays.
  if (i > 0 && (BYTE(text[i - 1]) & 0x80)) {
    const BYTE lead = BYTE(text[i - 1]);
    const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (n - (i - 1) < want) text[i - 1] = 0;
  }
}

// one pixel of the model from red, green and blue (8 bits), into up to four bytes
void Pixel8(SplitData *d, unsigned r, unsigned g, unsigned b, BYTE out[4]) {
  out[3] = 0;
  if (d->model == cm::kModelCMYKPositive || d->model == cm::kModelCMYKNegative) {
    // The conversion takes red first, unlike the image rows, which store blue first. The negative
    // model is the same result with each byte taken from 255.
    const BYTE rgb[3] = {BYTE(r), BYTE(g), BYTE(b)};
    PixelRGB2CMYK(rgb, out, d->cmyk);
    if (d->model == cm::kModelCMYKNegative)
      for (int k = 0; k < 4; ++k) out[k] = BYTE(255 - out[k]);
    return;
  }
  cm::ToModel8(d->model, r, g, b, out);
}

int RunSplit(LVSITE *s, LVTOOLINSTANCE *, SplitData *d, WA *wa) {
  // Converts the image row by row into planeCount new planes. Any early return leaves accessors,
  // planes and progress indicator in d, and SplitEndProcess clears them away.
  d->info = plugsupport::GetWAInfo(wa);
  const int type = d->info.type, w = d->info.width, h = d->info.height;
  // Only the palette types 2 and 4 and the colour types 16 and 64 go on. The three types named
  // here are refused with a text of their own.
  if (type == 1) return Fail(d, 503);
  if (type == 8) return Fail(d, 504);
  if (type == 32) return Fail(d, 506);
  BYTE table[256][4] = {};
  if (type == 2 || type == 4) {
    PALETTEENTRY pal[256] = {};
    wa->GetPaletteEntries(0, WORD(type == 2 ? 16 : 256), pal);
    // A palette image has at most 256 colours, so each entry is converted once and the pixels only
    // look up the result.
    for (int i = 0; i < (type == 2 ? 16 : 256); ++i) Pixel8(d, pal[i].peRed, pal[i].peGreen, pal[i].peBlue, table[i]);
  } else if (type != 16 && type != 64) {
    return LVE_INTERNAL;
  }
  d->model = Clamped(d->model, 0, 8);
  d->planeCount = d->model == 3 || d->model == 4 ? 4 : 3;
  d->srcPx = plugsupport::NewWAPIX(wa, 0);
  if (!d->srcPx) return LVE_MEMORY;
  // Deep colour gives 16-bit grey planes, and everything else gives 8-bit ones.
  const int planeType = type == 64 ? 32 : 8;
  for (int i = d->planeCount - 1; i >= 0; --i) {
    d->planes[i] = plugsupport::NewWA(planeType, w, h, nullptr);
    if (!d->planes[i]) return LVE_MEMORY;
    d->planePx[i] = plugsupport::NewWAPIX(d->planes[i], 1);
    if (!d->planePx[i]) return LVE_MEMORY;
  }
  d->progress = LVOpenProgressIndicator(s, LvThisModule(), WORD(540 + d->model));
  const bool cmyk = d->planeCount == 4;
  const int invert = d->model == 4;
  for (int y = 0; y < h; ++y) {
    const BYTE *src = plugsupport::GetAccessToWAPIXRow(y, d->srcPx);
    BYTE *rows[4] = {};
    if (!src) return LVE_MEMORY;
    for (int i = 0; i < d->planeCount; ++i)
      if (!(rows[i] = plugsupport::GetWAPIXRow(y, d->planePx[i]))) return LVE_MEMORY;
    if (type == 2 || type == 4) {
      for (int x = 0; x < w; ++x) {
        // Type 2 packs two pixels in a byte with the left one in the high half: 0x3A holds 3 and
        // then 10.
        const int v = type == 4 ? src[x] : (x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4;
        for (int i = 0; i < d->planeCount; ++i) rows[i][x] = table[v][i];
      }
    } else if (type == 16) {
      if (cmyk) {
        RowRGB2CMYK(src, rows[0], rows[1], rows[2], rows[3], w, invert, d->cmyk);
      } else {
        for (int x = 0; x < w; ++x) {
          const BYTE *p = src + 3 * size_t(x);
          BYTE o[4];
          // The row stores blue, green, red, so the indices run backwards to pass red first.
          cm::ToModel8(d->model, p[2], p[1], p[0], o);
          rows[0][x] = o[0], rows[1][x] = o[1], rows[2][x] = o[2];
        }
      }
    } else {
      const WORD *p16 = reinterpret_cast<const WORD *>(src);
      WORD *r16[4] = {reinterpret_cast<WORD *>(rows[0]), reinterpret_cast<WORD *>(rows[1]),
                      reinterpret_cast<WORD *>(rows[2]), reinterpret_cast<WORD *>(rows[3])};
      if (cmyk) {
        RowRGB2CMYK16bit(p16, r16[0], r16[1], r16[2], r16[3], w, invert, d->cmyk);
      } else {
        for (int x = 0; x < w; ++x) {
          const WORD *p = p16 + 3 * size_t(x);
          uint16_t o[3];
          cm::ToModel16(d->model, p[2], p[1], p[0], o);
          r16[0][x] = o[0], r16[1][x] = o[1], r16[2][x] = o[2];
        }
      }
    }
    // An abort leaves the indicator open here, and SplitEndProcess closes it.
    if (d->progress && LVProcessAbortProc(s, d->progress, y, h)) return LVE_ABORT;
  }
  if (d->progress) LVCloseProgressIndicator(s, d->progress);
  // Cleared so that SplitEndProcess does not close the indicator a second time.
  d->progress = 0;
  return 0;
}

// the planes as new documents named "%s - %s%d" (file) or "%s%d", from the run's document
int Publish(LVSITE *s, SplitData *d, void *doc) {
  char file[128] = {}, base[128] = {};
  if (doc && LVGetObjFileName(s, doc, file, sizeof file) > 0) {
    const char *p = file;
    // Keeps what follows the last separator, extension included: pics/cat.bmp gives cat.bmp, and
    // its first plane is then named like "cat.bmp - red0".
    for (const char *c = file; *c; ++c)
      if (*c == '\\' || *c == '/' || *c == ':') p = c + 1;
    snprintf(base, sizeof base, "%s", p);
  }
  for (int i = 0; i < d->planeCount; ++i) {
    char name[128];
    const int n = base[0] ? snprintf(name, sizeof name, "%s - %s%d", base, kNames[d->model][i], g_counter)
                          : snprintf(name, sizeof name, "%s%d", kNames[d->model][i], g_counter);
    // snprintf returns the full length it wanted, so a value of 128 or more means the name was
    // cut, perhaps in the middle of a character.
    if (n >= int(sizeof name)) CutAtCharacter(name);  // a long file name is cut, never overrun
    LVCreateNewImageExEx(s, d->planes[i], name, 0, 1, 1);
  }
  // Raised once a run and not once a plane, so the planes of one split share their number: red0,
  // green0, blue0, then red1 and so on.
  ++g_counter;
  return 0;
}

void EnableOptions(SplitData *d, int shift) {
  // The options belong to the CMYK conversion, so the button is live only for the two models that
  // use it.
  EnableWindow(GetDlgItem(d->paneWindow, 102 + shift), d->model == 3 || d->model == 4);
}

int Apply(LVSITE *s, LVTOOLINSTANCE *t) {
  // Runs the tool through the host instead of calling SplitProcess directly, and shows any error
  // it returns. The Apply button and the double click both come through here.
  const int r = LVToolExecute(s, t, 0, 2, nullptr, nullptr);
  if (r) LVPrintError(s, r, t);
  return r;
}

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }

LVEXPORT int SplitInit(LVSITE *s, LVTOOLINSTANCE *t) {
  SplitData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->model = Clamped(LVGetProfileInt(s, "Split", "SplitTo", 0), 0, 8);
  d->errorText = 0;
  d->optionsChanged = 0;
  d->cmyk = InitCMYK(nullptr);
  // Without a CMYK context the tool does not start at all, even though only two of the models need
  // it.
  return d->cmyk ? 0 : LVE_MEMORY;
}

LVEXPORT int SplitTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  SplitData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, "Split", "SplitTo", Clamped(d->model, 0, 8));
  if (d->cmyk) {
    // Changed options are passed on to TermCMYK by its second argument, under a wait cursor; the
    // flag is then cleared.
    if (d->optionsChanged) {
      HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      TermCMYK(d->cmyk, 1, nullptr);
      SetCursor(old);
      d->optionsChanged = 0;
    } else {
      TermCMYK(d->cmyk, 0, nullptr);
    }
    d->cmyk = nullptr;
  }
  return 0;
}

LVEXPORT int SplitSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return LVDefSetParameter(s, t, id, index, value);
}

LVEXPORT int SplitProcess(LVSITE *s, LVTOOLINSTANCE *t) {
  SplitData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  HWND window = LVGetActiveImageWnd(s);
  if (!window) return Fail(d, 502);
  void *doc = LVGetImageObj(s, window);
  if (!doc) return LVE_INTERNAL;
  const int flat = LVIsFlattenedImage(s, doc);
  // The test comes before the pixels are fetched, so only the document has to be released on this
  // way out.
  if (!flat) {
    LVReleaseObj(s, doc);
    return Fail(d, 505);
  }
  WA *wa = LVGetImageWA(s, window, 0);
  if (!wa) {
    LVReleaseObj(s, doc);
    return LVE_INTERNAL;
  }
  int r = RunSplit(s, t, d, wa);
  // The planes are separate images by now, so the source can go before they are published. The
  // document must stay until Publish has read its file name.
  wa->Release();
  // the names come from the document of the run, not from whatever window is active now
  if (!r) r = Publish(s, d, doc);
  LVReleaseObj(s, doc);
  return r;
}

LVEXPORT int SplitEndProcess(LVSITE *s, LVTOOLINSTANCE *t) {
  SplitData *d = Data(s, t);
  if (!d) return 0;
  if (d->progress) LVCloseProgressIndicator(s, d->progress);
  d->progress = 0;
  // Accessors go before the images they were opened on. Each pointer is cleared, so the function
  // copes with a partly finished run and with being called again.
  if (d->srcPx) plugsupport::DeleteWAPIX(d->srcPx);
  d->srcPx = nullptr;
  for (int i = 0; i < 4; ++i) {
    if (d->planePx[i]) plugsupport::DeleteWAPIX(d->planePx[i]);
    d->planePx[i] = nullptr;
    if (d->planes[i]) d->planes[i]->Release();
    d->planes[i] = nullptr;
  }
  return 0;
}

LVEXPORT int SplitHelp(LVSITE *s, int request, void *argument) {
  // For these two requests the argument is the tool instance, and the answer uses the text id that
  // Fail stored there.
  if (request == 10 || request == 11) {
    SplitData *d = Data(s, static_cast<LVTOOLINSTANCE *>(argument));
    if (!d) return 0;
    return AnswerErrorRequest(s, LvThisModule(), request, &d->errorText);
  }
  return LVCallStandardHelp(s, LvThisModule(), 20000);
}

LVEXPORT int SplitHookProc(LVSITE *s, MSG *msg, DWORD user, int *result) {
  // The user word is a slot number from HookSlot; a freed or unknown slot gives no instance, and
  // the message is left alone.
  LVTOOLINSTANCE *t = user >= 1 && user <= 64 ? g_hooked[user - 1] : nullptr;
  SplitData *d = Data(s, t);
  if (!d || !msg) return 2;
  if (msg->message == WM_LBUTTONDBLCLK) {
    if (!d->active) return 2;
    Apply(s, t);
    // A double click that was used returns 1 with a result of 0, while all other messages return
    // 2. The run's own error has already been shown by Apply.
    if (result) *result = 0;
    return 1;
  }
  if (msg->message == 0x4DC && d->paneWindow && d->pane) {
    const int shift = LVGetPaneIDShift(s, d->pane);
    // Keeps the Apply button enabled only while one of the two message values is nonzero.
    EnableWindow(GetDlgItem(d->paneWindow, 103 + shift), msg->wParam || msg->lParam);
  }
  return 2;
}

LVEXPORT INT_PTR SplitDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  LVTOOLINSTANCE *t = user ? user->tool : nullptr;
  SplitData *d = Data(s, t);
  if (!d) return 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      d->paneWindow = window;
      d->active = 1;
      LVHOOKDESC hook = {};
      hook.proc = SplitHookProc;
      hook.user = HookSlot(t);
      hook.mask = 0x1004;
      hook.module = LvThisModule();
      d->hook = LVSetLVHook(s, &hook);
      const int shift = LVGetPaneIDShift(s, d->pane);
      HWND combo = GetDlgItem(window, 101 + shift);
      SendMessageA(combo, CB_RESETCONTENT, 0, 0);
      // Strings 600 to 608 are added in model order, because the position in the list is stored
      // directly as the model.
      for (UINT id = 600; id < 609; ++id) {
        char b[32];
        Text(id, b, sizeof b);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(b));
      }
      SendMessageA(combo, CB_SETCURSEL, WPARAM(Clamped(d->model, 0, 8)), 0);
      EnableWindow(GetDlgItem(window, 103 + shift), LVGetActiveImageWnd(s) != nullptr);
      EnableOptions(d, shift);
      return 1;
    }
    case WM_PANEDETACH:
      // The hook is removed before its slot is freed, so it cannot reach another instance that is
      // given the same slot later.
      if (d->hook) LVRemoveLVHook(s, d->hook);
      d->hook = nullptr;
      FreeHookSlot(t);
      d->pane = nullptr;
      d->paneWindow = nullptr;
      return 1;
    case 1239: d->active = int(wp); return 0;
    case WM_HELP: {
      const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(lp);
      if (!hi || hi->iContextType != HELPINFO_WINDOW || !d->pane) return 0;
      const int shift = LVGetPaneIDShift(s, d->pane);
      const int id = hi->iCtrlId - shift;
      if (id < 101 || id > 103) return 0;
      // Pairs of control id and help topic, ended by a pair of zeros as WinHelp requires. The ids
      // include the shift because they must match the real controls in the window.
      DWORD ids[] = {DWORD(101 + shift), 17400, DWORD(102 + shift), 17401, DWORD(103 + shift), 17402, 0, 0};
      char path[260];
      if (LVGetCntHelpPath(s, path, sizeof path) > 0 && path[0])
        WinHelpA(static_cast<HWND>(hi->hItemHandle), path, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids));
      return 1;
    }
    case WM_COMMAND: {
      if (!d->pane) return 0;
      const int shift = LVGetPaneIDShift(s, d->pane);
      const int id = int(LOWORD(wp)) - shift;
      if (id == 101) {
        if (HIWORD(wp) == CBN_SELCHANGE) {
          const LRESULT sel = SendMessageA(GetDlgItem(window, 101 + shift), CB_GETCURSEL, 0, 0);
          if (sel != CB_ERR) d->model = Clamped(int(sel), 0, 8);
          EnableOptions(d, shift);
        }
        return 1;
      }
      if (id == 102) {
        // Only remembers that the options changed; SplitTerminate acts on it when the tool is
        // closed.
        if (SetCMYKOptions(window, 1, d->cmyk)) d->optionsChanged = 1;
        return 1;
      }
      if (id == 103) {
        Apply(s, t);
        return 1;
      }
      return 0;
    }
  }
  return 0;
}

}  // extern "C"
