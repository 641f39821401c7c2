// The "Monitor gamma" and "Color/dither options" dialogs, and what the library loads
// for them.
#include "dcinternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <ditherlib.h>

using ZkWA2000::WA;

namespace dc {

HMODULE ThisModule() { return LvThisModule(); }

namespace {

HICON g_iconOk, g_iconAttention, g_iconFail;
// The verdict icons are loaded when the options dialog first asks for them, not while the
// library is being loaded: the library's resources are registered by a static object of their
// own, which may be constructed only after this one, and the icons would then not be found.
struct Icons {
  void Load() {
    if (loaded) return;
    // Set before the loads, so an icon that cannot be loaded is not tried again and its handle
    // stays null.
    loaded = true;
    g_iconOk = LoadIconA(ThisModule(), "IDI_RESULTOK");
    g_iconFail = LoadIconA(ThisModule(), "IDI_RESULTFAIL");
    g_iconAttention = LoadIconA(ThisModule(), "IDI_RESULTATTENTION");
  }
  bool loaded = false;
  ~Icons() {
    if (g_iconOk) DestroyIcon(g_iconOk);
    if (g_iconFail) DestroyIcon(g_iconFail);
    if (g_iconAttention) DestroyIcon(g_iconAttention);
  }
} g_icons;

// The zeroed buffer makes an unknown id come back as an empty string; longer texts are cut at 511
// characters.
std::string LoadStr(UINT id) {
  char buf[512] = {};
  LoadStringA(ThisModule(), id, buf, sizeof buf);
  return buf;
}

// Looks for the help file beside this module: a module at C:\app\x.dll gives C:\app\LVEX.HLP. The
// ids are pairs of control id and help topic, closed by a pair of zeros.
void Help(HWND dlg, const HELPINFO *hi, const DWORD *ids) {
  if (!hi || hi->iContextType != HELPINFO_WINDOW) return;
  char path[MAX_PATH] = {};
  GetModuleFileNameA(ThisModule(), path, sizeof path);
  std::string p = path;
  std::size_t s = p.find_last_of("/\\");
  p = (s == std::string::npos ? std::string() : p.substr(0, s + 1)) + "LVEX.HLP";
  (void)dlg;
  WinHelpA((HWND)hi->hItemHandle, p.c_str(), HELP_WM_HELP, (ULONG_PTR)ids);
}

// ---- gamma ----

struct GammaState {
  ZK_USERCALLBACK changed, help;
  long user;
  // The caller's own object, changed while the dialog is open so that the changed callback can
  // read the new values from it.
  ZK_MG *gamma;
  // Values on entry, needed to undo on Cancel and to tell on OK whether anything changed.
  ZK_MG kept;
};

const DWORD kGammaHelp[] = {101, 3063, 102, 3064, 103, 3065, 104, 3066, 105, 3067, 106, 3068, 109, 3069, 0, 0};
const DWORD kOptionHelp[] = {101, 3070, 103, 3071, 105, 3072, 106, 3073, 107, 3074, 0, 0};

// Gamma is held as whole hundredths: 185 prints as 1.85 and 25 as 0.25.
void GammaText(int v, char *out, std::size_t n) { std::snprintf(out, n, "%d.%02d", v / 100, v % 100); }

// The typed text in hundredths, digits past the second decimal dropped; -1 when it is not
// a number.
int ParseGamma(const char *s) {
  while (*s == ' ') ++s;
  long whole = 0;
  int digits = 0;
  while (*s >= '0' && *s <= '9') {
    // Further digits are ignored once the number reaches 100000, so whole stays below 1000000 and
    // the multiplication by 100 below still fits a 32-bit long.
    if (whole < 100000) whole = whole * 10 + (*s - '0');
    ++s;
    ++digits;
  }
  int frac = 0, fd = 0;
  if (*s == '.' || *s == ',') {
    ++s;
    while (*s >= '0' && *s <= '9') {
      // Digits past the second are skipped but still counted, because digits only tells whether
      // there was a number at all.
      if (fd < 2) frac = frac * 10 + (*s - '0'), ++fd;
      ++s;
      ++digits;
    }
  }
  // A lone point or an empty text ends here, while ".5" passes and gives 50.
  if (!digits) return -1;
  // A single decimal means tenths: "1.5" has frac 5, which becomes 50, and the result is 150.
  if (fd == 1) frac *= 10;
  long v = whole * 100 + frac;
  return v > 100000 ? 100000 : (int)v;
}

// Returns a reference, so callers can assign through it. Every index other than 0 and 1 means
// blue, so the range has to be checked beforehand.
int &Channel(ZK_MG &g, int i) { return i == 0 ? g.red : i == 1 ? g.green : g.blue; }

// Sends red in the first parameter, and green and blue as the low and high words of the second.
void ShowGamma(HWND dlg, GammaState *s) {
  SendDlgItemMessageA(dlg, 109, WM_ZKWATMB_SETGAMMA, (WPARAM)s->gamma->red,
                      MAKELPARAM(s->gamma->green, s->gamma->blue));
}

// The value is stored before the callback runs, so the caller already sees it there. Scroll bars
// 101 to 103 belong to channels 0 to 2.
void StoreGamma(HWND dlg, GammaState *s, int ch, int v) {
  Channel(*s->gamma, ch) = v;
  SetScrollPos(GetDlgItem(dlg, 101 + ch), SB_CTL, v, TRUE);
  if (s->changed) s->changed(s->user);
  ShowGamma(dlg, s);
}

// Changes the text only, not the stored gamma, which lets the field follow a drag. Fields 104 to
// 106 belong to channels 0 to 2.
void SetGammaField(HWND dlg, int ch, int v) {
  char t[32];
  GammaText(v, t, sizeof t);
  SetDlgItemTextA(dlg, 104 + ch, t);
}

// The state pointer arrives with WM_INITDIALOG and is kept in DWLP_USER. Messages that come before
// that find it null, hence the checks in the scroll and command handlers. Scroll bars and text
// fields both end in StoreGamma, which keeps value, bar and preview in step.
INT_PTR CALLBACK GammaProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto *s = (GammaState *)GetWindowLongPtrA(dlg, DWLP_USER);
  switch (msg) {
    case WM_INITDIALOG: {
      s = (GammaState *)lp;
      SetWindowLongPtrA(dlg, DWLP_USER, (LONG_PTR)s);
      if (HRSRC r = FindResourceA(ThisModule(), "GAMMA", RT_BITMAP)) {
        auto *bh = (const BITMAPINFOHEADER *)LockResource(LoadResource(ThisModule(), r));
        // Only a 24-bit picture with positive height is accepted, as the copy below takes three
        // bytes per pixel and keeps the rows in their stored order.
        if (bh && bh->biBitCount == 24 && bh->biWidth > 0 && bh->biHeight > 0) {
          int w = bh->biWidth, h = bh->biHeight;
          WA *wa = new WA(16, w, h, nullptr, true);
          if (wa) {
            auto acc = wa->GetAccess();
            const BYTE *bits = (const BYTE *)bh + bh->biSize;
            // Bitmap rows are padded to four bytes: a width of 5 takes 15 bytes and is stored in
            // 16.
            std::size_t stride = (std::size_t(w) * 3 + 3) / 4 * 4;
            for (int y = 0; y < h; ++y)
              if (BYTE *row = acc->GetWriteRow(y)) std::memcpy(row, bits + stride * y, std::size_t(w) * 3);
            // Drops the write access before the image is handed to the control.
            acc = nullptr;
            HWND pic = GetDlgItem(dlg, 109);
            RECT pr, dr;
            GetWindowRect(pic, &pr);
            GetWindowRect(dlg, &dr);
            // Centre of the control relative to the dialog window's corner, moved up by 20. A
            // control from 100 to 200 in a dialog starting at 40 has cx 110. The move below keeps
            // that centre for the new size.
            int cx = (pr.left + pr.right) / 2 - dr.left, cy = (pr.top + pr.bottom) / 2 - dr.top - 20;
            int nw = w + 3, nh = h + 3;
            MoveWindow(pic, cx - nw / 2, cy - nh / 2, nw, nh, TRUE);
            SendMessageA(pic, WM_ZKWATMB_SETWA, (WPARAM)wa, 0);
            // The reference taken by new is given up only after the control has received the
            // image.
            wa->Release();
          }
        }
      }
      if (!s->help) ShowWindow(GetDlgItem(dlg, 107), SW_HIDE);
      for (int i = 0; i < 3; ++i) {
        HWND bar = GetDlgItem(dlg, 101 + i);
        // Positions are hundredths too, so the bar covers 0.25 to 2.00; the scroll and text
        // handlers use the same limits.
        SetScrollRange(bar, SB_CTL, 25, 200, FALSE);
        SetScrollPos(bar, SB_CTL, Channel(*s->gamma, i), TRUE);
        SetGammaField(dlg, i, Channel(*s->gamma, i));
      }
      ShowGamma(dlg, s);
      return TRUE;
    }
    case WM_HSCROLL: {
      if (!s) return FALSE;
      // The message carries the handle of the bar, and its control id gives the channel. Scrolling
      // from any other control is left unhandled.
      int ch = GetDlgCtrlID((HWND)lp) - 101;
      if (ch < 0 || ch > 2) return FALSE;
      int v = Channel(*s->gamma, ch);
      int code = LOWORD(wp);
      bool store = true;
      switch (code) {
        case SB_LINELEFT: v -= 1; break;
        case SB_LINERIGHT: v += 1; break;
        case SB_PAGELEFT: v -= 10; break;
        case SB_PAGERIGHT: v += 10; break;
        case SB_THUMBPOSITION: v = (short)HIWORD(wp); break;
        // During a drag only the text field follows. Storing, the callback and the preview wait
        // for SB_THUMBPOSITION, when the thumb is let go.
        case SB_THUMBTRACK: v = (short)HIWORD(wp); store = false; break;
        case SB_LEFT: v = 25; store = false; break;
        case SB_RIGHT: v = 200; store = false; break;
        default: return TRUE;
      }
      // Steps may run past either end: a page right from 195 gives 205, which becomes 200.
      v = std::clamp(v, 25, 200);
      if (store) StoreGamma(dlg, s, ch, v);
      SetGammaField(dlg, ch, v);
      return TRUE;
    }
    case WM_COMMAND: {
      if (!s) return FALSE;
      int id = LOWORD(wp);
      if (id >= 104 && id <= 106 && HIWORD(wp) == EN_KILLFOCUS) {
        int ch = id - 104;
        char t[33] = {};
        GetDlgItemTextA(dlg, id, t, 33);
        int v = ParseGamma(t);
        // Also catches the -1 for text that is no number. The old value is then written back, and
        // valid input is shown in its normal form, so "1.5" turns into 1.50.
        if (v < 25 || v > 200) v = Channel(*s->gamma, ch);
        SetGammaField(dlg, ch, v);
        StoreGamma(dlg, s, ch, v);
        return TRUE;
      }
      if (id == 107) {
        if (s->help) s->help(s->user);
        return TRUE;
      }
      if (id == IDOK) {
        // The result is 1 only if the values really differ from those on entry; OK without a
        // change counts the same as Cancel.
        EndDialog(dlg, *s->gamma != s->kept ? 1 : 0);
        return TRUE;
      }
      if (id == IDCANCEL) {
        if (*s->gamma != s->kept) {
          *s->gamma = s->kept;
          // Called after the old values are back, so the caller can redraw with them.
          if (s->changed) s->changed(s->user);
        }
        EndDialog(dlg, 0);
        return TRUE;
      }
      return FALSE;
    }
    case WM_HELP:
      Help(dlg, (const HELPINFO *)lp, kGammaHelp);
      return TRUE;
  }
  return FALSE;
}

// ---- colour and dither options ----

struct Depth {
  // The own field goes to ownPalette; kind fills the low three bits of kindDither.
  int colour, own, kind;
  // Allowed number of colours. Equal bounds mean a fixed number, and the edit field is then
  // disabled.
  unsigned long minC, maxC;
};
// The row number is also the offset of the name from string 512 and the index into remembered, so
// rows cannot be moved without moving the strings. Row 12, from 16 to 256, is the only one with a
// range to choose from.
const Depth kDepths[16] = {
    {0, 1, 2, 2, 2},         {0, 0, 0, 2, 2},         {0, 0, 0, 3, 3},     {0, 0, 0, 4, 4},
    {0, 0, 0, 16, 16},       {1, 1, 3, 16, 16},       {1, 0, 5, 16, 16},   {0, 0, 0, 32, 32},
    {0, 0, 0, 64, 64},       {1, 0, 5, 216, 216},     {0, 0, 0, 256, 256}, {1, 1, 3, 256, 256},
    {1, 0, 7, 16, 256},      {1, 0, 1, 32768, 32768}, {1, 0, 1, 65536, 65536}, {1, 0, 1, 16777216, 16777216},
};

// State of the options dialog. Edits go straight into the caller's options through opt, while
// applied holds what was last announced through the apply callback; comparing the two shows
// whether another call is due.
struct OptState {
  int type;
  ZK_CDOPTFV applied;
  ZK_CDOPTFV *opt;
  ZK_SLOWTEST slow;
  ZK_AVAILTEST avail;
  ZK_USERCALLBACK apply, help;
  long user;
  // Last number of colours for each row of kDepths, so that going back to a depth brings its
  // number back.
  unsigned long remembered[16];
  int depths[16], nDepths = 0, curDepth = -1;  // curDepth: index into kDepths
  // Here curDither is a position in dithers, not a method number, unlike curDepth.
  int dithers[21], nDithers = 0, curDither = -1;
  // Method number times 8, as it stands in kindDither. It is kept apart so that the method can be
  // carried over to a newly chosen depth.
  unsigned long ditherCode = 0;
};

// With an own palette no dither method is allowed, and the number of colours must fit the type
// exactly: 2 for type 1, 16 for type 2, 256 for types 4, 8 and 32. Other types are refused.
// Without one, the dither library decides.
bool Available(int type, int colour, int own, unsigned long colours, unsigned long kd) {
  if (own) {
    if (kd & 0xF8) return false;
    int ps = type == 1 ? 2 : type == 2 ? 16 : (type == 4 || type == 8 || type == 32) ? 256 : 0;
    return ps && colours == (unsigned long)ps;
  }
  return DitherIsSupported(colour, (DWORD)colours, (DWORD)kd) != 0;
}

bool OptionsAvailable(const OptState *s) {
  const ZK_CDOPTFV &o = *s->opt;
  return Available(s->type, o.colour, o.ownPalette, o.colours, o.kindDither);
}

// Lists the methods that work with the current depth and keeps the current one if it is among
// them. With kindDither 27 the kind is 3 and the wanted code 24, which is method 3. Colour,
// palette and number of colours must be set before the call.
void BuildDithers(OptState *s) {
  s->nDithers = 0;
  const ZK_CDOPTFV &o = *s->opt;
  unsigned long kind = o.kindDither & 7;
  for (int i = 0; i < 21; ++i) {
    unsigned long code = i == 0 ? 0 : unsigned(8 * i);
    if (Available(s->type, o.colour, o.ownPalette, o.colours, kind | code)) s->dithers[s->nDithers++] = i;
  }
  s->curDither = -1;
  unsigned long want = o.kindDither & 0xF8;
  for (int k = 0; k < s->nDithers; ++k)
    if (unsigned(8 * s->dithers[k]) == want) s->curDither = k;
  // The wanted method is not offered here, so the last one in the list replaces it and is written
  // into the options below. With an empty list the options keep their old code.
  if (s->curDither < 0 && s->nDithers > 0) s->curDither = s->nDithers - 1;
  if (s->curDither >= 0) {
    s->ditherCode = unsigned(8 * s->dithers[s->curDither]);
    s->opt->kindDither = kind | s->ditherCode;
  }
}

// Entries go in by the order of dithers, because the selection handler uses the list position as
// an index into that array. A curDither of -1 leaves nothing selected.
void FillDitherCombo(HWND dlg, OptState *s) {
  HWND cb = GetDlgItem(dlg, 103);
  SendMessageA(cb, CB_RESETCONTENT, 0, 0);
  for (int k = 0; k < s->nDithers; ++k)
    SendMessageA(cb, CB_ADDSTRING, 0, (LPARAM)LoadStr(528 + s->dithers[k]).c_str());
  SendMessageA(cb, CB_SETCURSEL, (WPARAM)s->curDither, 0);
}

// The fast view box can be used only while the slow test reports nonzero. OK and Apply are
// disabled for a combination that is not supported.
void RefreshButtons(HWND dlg, OptState *s) {
  ZK_CDOPT o = *s->opt;
  int slow = s->slow ? s->slow(s->user, s->type, o) : 0;
  CheckDlgButton(dlg, 106, s->opt->fastView ? BST_CHECKED : BST_UNCHECKED);
  EnableWindow(GetDlgItem(dlg, 106), slow != 0);
  bool ok = OptionsAvailable(s);
  EnableWindow(GetDlgItem(dlg, IDOK), ok);
  EnableWindow(GetDlgItem(dlg, 107), ok);
}

// Forces the number of colours into the range of the depth and remembers it, so the options
// themselves may change here and not just the controls.
void RefreshColours(HWND dlg, OptState *s) {
  if (s->curDepth < 0) return;
  const Depth &d = kDepths[s->curDepth];
  s->opt->colours = std::clamp(s->opt->colours, d.minC, d.maxC);
  s->remembered[s->curDepth] = s->opt->colours;
  SetDlgItemTextA(dlg, 105, std::to_string(s->opt->colours).c_str());
  BOOL en = d.minC != d.maxC;
  EnableWindow(GetDlgItem(dlg, 105), en);
  EnableWindow(GetDlgItem(dlg, 104), en);
}

void RefreshVerdict(HWND dlg, OptState *s) {
  ZK_CDOPT o = *s->opt;
  int direct = 0;
  // Without an availability test the verdict is failure; direct stays 0 unless the test sets it.
  int valid = s->avail ? s->avail(s->user, s->type, o, direct) : 0;
  int slow = s->slow ? s->slow(s->user, s->type, o) : 0;
  HICON icon;
  UINT text;
  g_icons.Load();
  if (!valid) {
    icon = g_iconFail;
    text = 570;
  } else {
    // The OK icon needs both a direct and a fast result, and goes with text 568. Every other valid
    // case gets the attention icon, and when slow its text also depends on fast view.
    icon = (direct && !slow) ? g_iconOk : g_iconAttention;
    if (direct) text = !slow ? 568 : (s->opt->fastView ? 573 : 574);
    else text = !slow ? 569 : (s->opt->fastView ? 571 : 572);
  }
  SendDlgItemMessageA(dlg, 1004, STM_SETICON, (WPARAM)icon, 0);
  SetDlgItemTextA(dlg, 1005, LoadStr(text).c_str());
}

// Each control writes into the options at once and then refreshes what depends on it. Nothing is
// undone here: the dialog ends with the button's id, and SelectColorDitherOptions keeps or
// restores the options accordingly.
INT_PTR CALLBACK OptionsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto *s = (OptState *)GetWindowLongPtrA(dlg, DWLP_USER);
  switch (msg) {
    case WM_INITDIALOG: {
      s = (OptState *)lp;
      SetWindowLongPtrA(dlg, DWLP_USER, (LONG_PTR)s);
      if (!s->help) ShowWindow(GetDlgItem(dlg, 108), SW_HIDE);
      HWND cb = GetDlgItem(dlg, 101);
      for (int k = 0; k < s->nDepths; ++k)
        SendMessageA(cb, CB_ADDSTRING, 0, (LPARAM)LoadStr(512 + s->depths[k]).c_str());
      // The list holds only the offered depths, so its positions differ from the rows of kDepths
      // and the current row has to be searched for.
      for (int k = 0; k < s->nDepths; ++k)
        if (s->depths[k] == s->curDepth) SendMessageA(cb, CB_SETCURSEL, (WPARAM)k, 0);
      FillDitherCombo(dlg, s);
      RefreshButtons(dlg, s);
      RefreshColours(dlg, s);
      RefreshVerdict(dlg, s);
      return TRUE;
    }
    case WM_COMMAND: {
      if (!s) return FALSE;
      int id = LOWORD(wp), code = HIWORD(wp);
      if (id == 101 && code == CBN_SELCHANGE) {
        int k = (int)SendDlgItemMessageA(dlg, 101, CB_GETCURSEL, 0, 0);
        // Also covers the negative answer for no selection.
        if (k < 0 || k >= s->nDepths) return TRUE;
        s->curDepth = s->depths[k];
        const Depth &d = kDepths[s->curDepth];
        s->opt->colour = d.colour;
        s->opt->ownPalette = d.own;
        // The depth's remembered number and the carried-over method must be in place before
        // BuildDithers, which tests the methods against them and may replace the method.
        s->opt->colours = s->remembered[s->curDepth];
        s->opt->kindDither = (unsigned long)d.kind | s->ditherCode;
        BuildDithers(s);
        FillDitherCombo(dlg, s);
        RefreshButtons(dlg, s);
        RefreshColours(dlg, s);
        RefreshVerdict(dlg, s);
        return TRUE;
      }
      if (id == 103 && code == CBN_SELCHANGE) {
        int k = (int)SendDlgItemMessageA(dlg, 103, CB_GETCURSEL, 0, 0);
        if (k < 0 || k >= s->nDithers) return TRUE;
        s->curDither = k;
        unsigned long c = unsigned(8 * s->dithers[k]);
        // With colour off and 32 colours, code 8 is stored as 16.
        if (c == 8 && !s->opt->colour && s->opt->colours == 32) c = 16;
        s->ditherCode = c;
        // Only the method bits are replaced; the low three belong to the depth.
        s->opt->kindDither = (s->opt->kindDither & 7) | c;
        RefreshButtons(dlg, s);
        RefreshVerdict(dlg, s);
        return TRUE;
      }
      if (id == 105 && code == EN_KILLFOCUS) {
        char t[32] = {};
        GetDlgItemTextA(dlg, 105, t, sizeof t);
        char *end = nullptr;
        unsigned long v = std::strtoul(t, &end, 10);
        const Depth *d = s->curDepth >= 0 ? &kDepths[s->curDepth] : nullptr;
        // Comparing end with t rejects text without a number. At 16 to 256 colours, 100 is
        // accepted, while 300 or an empty field brings back the current number.
        if (d && end != t && v >= d->minC && v <= d->maxC) {
          s->opt->colours = v;
          s->remembered[s->curDepth] = v;
          RefreshColours(dlg, s);
          RefreshVerdict(dlg, s);
        } else {
          SetDlgItemTextA(dlg, 105, std::to_string(s->opt->colours).c_str());
        }
        return TRUE;
      }
      if (id == 106) {
        s->opt->fastView = IsDlgButtonChecked(dlg, 106) == BST_CHECKED;
        RefreshVerdict(dlg, s);
        return TRUE;
      }
      if (id == 107) {
        // Pressing Apply again without a change does not call back. The copy is updated before the
        // call, so later comparisons start from what the caller was just told.
        if (*s->opt != s->applied) {
          s->applied = *s->opt;
          if (s->apply) s->apply(s->user);
        }
        return TRUE;
      }
      if (id == 108) {
        if (s->help) s->help(s->user);
        return TRUE;
      }
      if (id == IDOK || id == IDCANCEL) {
        EndDialog(dlg, id);
        return TRUE;
      }
      return FALSE;
    }
    case WM_HELP:
      Help(dlg, (const HELPINFO *)lp, kOptionHelp);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

}  // namespace dc

using namespace dc;

// Edits gamma in place and returns 1 only for OK with changed values. Cancel, a dialog that could
// not be created and an exception all give 0. The state can live on the stack because the dialog
// is modal.
int SelectGamma(HWND owner, ZK_MG &gamma, ZK_USERCALLBACK changed, ZK_USERCALLBACK help, long user) {
  try {
    GammaState s{changed, help, user, &gamma, gamma};
    // The last member copies gamma as it is before the dialog can change it.
    RegisterThumbClass();
    INT_PTR r = DialogBoxParamA(ThisModule(), "MONGAMMA", owner, GammaProc, (LPARAM)&s);
    UnregisterThumbClass();
    return r == 1 ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// The options are changed in place while the dialog runs, and first adjusted to an offered depth
// and method. OK keeps them; every other result, including failure to open the dialog, restores
// those passed in. The apply callback runs at the end only if the final options differ from the
// ones last applied.
void SelectColorDitherOptions(HWND owner, int type, ZK_CDOPTFV &options, ZK_SLOWTEST slow, ZK_AVAILTEST avail,
                              ZK_USERCALLBACK apply, ZK_USERCALLBACK help, long user) {
  try {
    ZK_CDOPTFV kept = options;
    auto *s = new (std::nothrow) OptState{};
    if (!s) return;
    s->type = type;
    s->applied = options;
    s->opt = &options;
    s->slow = slow;
    s->avail = avail;
    s->apply = apply;
    s->help = help;
    s->user = user;
    // A depth not visited yet starts at its lowest number, so the 16 to 256 row starts at 16.
    for (int i = 0; i < 16; ++i) s->remembered[i] = kDepths[i].minC;
    // Each depth is tested at its lowest number of colours and with method code 0; only those that
    // pass are offered.
    for (int i = 0; i < 16; ++i)
      if (Available(type, kDepths[i].colour, kDepths[i].own, kDepths[i].minC, (unsigned long)kDepths[i].kind))
        s->depths[s->nDepths++] = i;
    // The colour flag is not compared; it is taken from the matching row afterwards. If several
    // rows match, the last one wins.
    for (int k = 0; k < s->nDepths; ++k) {
      const Depth &d = kDepths[s->depths[k]];
      if (d.own == options.ownPalette && (unsigned long)d.kind == (options.kindDither & 7) && options.colours >= d.minC &&
          options.colours <= d.maxC)
        s->curDepth = s->depths[k];
    }
    // Options that match no offered depth show the last offered one.
    if (s->curDepth < 0 && s->nDepths > 0) {
      s->curDepth = s->depths[s->nDepths - 1];
      const Depth &d = kDepths[s->curDepth];
      options.ownPalette = d.own;
      // Replaces the kind but keeps the chosen method: 29 with a new kind of 7 becomes 24 | 7, or
      // 31.
      options.kindDither = (unsigned long)d.kind | (options.kindDither & 0xF8);
      options.colours = std::clamp(options.colours, d.minC, d.maxC);
    }
    if (s->curDepth >= 0) {
      s->remembered[s->curDepth] = options.colours;
      options.colour = kDepths[s->curDepth].colour;
    }
    // Must come after the depth is settled, since it tests the methods against these options.
    BuildDithers(s);
    INT_PTR r = DialogBoxParamA(ThisModule(), "COLOROPT", owner, OptionsProc, (LPARAM)s);
    if (r == IDOK) {
      if (options != s->applied && apply) apply(user);
    } else {
      // If Apply was pressed before Cancel, the caller is already using other options and must be
      // told once more, after the old ones are back.
      bool appliedOther = s->applied != kept;
      options = kept;
      if (appliedOther && apply) apply(user);
    }
    delete s;
  } catch (...) {
  }
}
