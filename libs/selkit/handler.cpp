// The handler records, their settings and the exports that read and set them; the
// library's cursors and texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "selkitint.h"

namespace sk {

namespace {

// The accessors Cursor, TypeName and StatusFormat call Load first, so the resources are read at
// the first use and not at program start. Arrays begin zeroed, so an entry that fails to load
// reads as a null cursor or an empty name.
struct Resources {
  bool loaded = false;
  HCURSOR cursors[C_COUNT] = {};
  char names[FRG_TYPE_COUNT][20] = {};
  char format[40] = {};

  void Load() {
    if (loaded) return;
    // The flag is set before anything is read, so a failed load is not tried again and its
    // fallback stays for the rest of the run.
    loaded = true;
    // The position in this list is the cursor constant, so its order must agree with the C_ values
    // below C_SIZENWSE.
    static const char *const own[] = {"RECT", "HAND",    "FINGER",  "MOVE",  "TEXT",   "ELLIPSE",
                                      "LINE", "HVLINE", "POLYGON", "MOVE1", "COMPLEX"};
    HMODULE m = LvThisModule();
    for (int i = 0; i < C_SIZENWSE; ++i) cursors[i] = LoadCursorA(m, own[i]);
    cursors[C_SIZENWSE] = LoadCursorA(nullptr, IDC_SIZENWSE);
    cursors[C_SIZENESW] = LoadCursorA(nullptr, IDC_SIZENESW);
    cursors[C_SIZEWE] = LoadCursorA(nullptr, IDC_SIZEWE);
    cursors[C_SIZENS] = LoadCursorA(nullptr, IDC_SIZENS);
    // The string id is 100 plus the type, so type 3 reads string 103. A name is cut to 19
    // characters and its terminator.
    for (int t = 0; t < FRG_TYPE_COUNT; ++t)
      if (LoadStringA(m, UINT(100 + t), names[t], sizeof names[t]) <= 0) names[t][0] = 0;
    // The format is later handed to snprintf with a fixed argument list, so a string that does not
    // match it must never be kept; the built-in one replaces it.
    if (LoadStringA(m, 200, format, sizeof format) <= 0 || !FormatFits(format))
      std::snprintf(format, sizeof format, "%s", "%s: x=%d, y=%d, w=%d, h=%d");
  }

  // The status format takes exactly one text and four numbers, in that order.
  static bool FormatFits(const char *f) {
    // Each conversion letter must directly follow its percent sign, so "%5d" is refused just like
    // a wrong letter. "%s: x=%d" passes the loop but ends with n = 2 and fails the final count,
    // while "%%" counts as plain text.
    const char want[] = "sdddd";
    int n = 0;
    for (const char *p = f; *p; ++p) {
      if (*p != '%') continue;
      if (p[1] == '%') {
        ++p;
        continue;
      }
      if (n >= 5 || p[1] != want[n]) return false;
      ++n, ++p;
    }
    return n == 5;
  }

  ~Resources() {
    for (int i = 0; i < C_SIZENWSE; ++i)
      if (cursors[i]) DestroyCursor(cursors[i]);
  }
};

Resources g_res;

// The copy comes from malloc and belongs to the caller, who frees it with std::free. A null source
// and a failed allocation both give null.
char *Dup(const char *s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s);
  char *d = static_cast<char *>(std::malloc(n + 1));
  if (d) std::memcpy(d, s, n + 1);
  return d;
}

// The old text is freed before the copy is made, so text must not point into slot. After a failed
// allocation slot is null, never dangling.
void SetText(char *&slot, const char *text) {
  std::free(slot);
  slot = Dup(text);
}

// The SF_SetDef setters ask this to leave the settings alone while a fragment of their type is
// held, since that fragment already supplied them.
bool Holds(SelHandler *h, int type) { return h->fragment && GetFragmentType(h->fragment) == type; }

}  // namespace

HMODULE Module() { return LvThisModule(); }

HCURSOR Cursor(int c) {
  g_res.Load();
  return c >= 0 && c < C_COUNT ? g_res.cursors[c] : nullptr;
}

const char *TypeName(int type) {
  g_res.Load();
  return type >= 0 && type < FRG_TYPE_COUNT ? g_res.names[type] : "";
}

const char *StatusFormat() {
  g_res.Load();
  return g_res.format;
}

// Size counts the terminator, and a null source gives an empty text. A cut never splits a UTF-8
// character: for an "a" followed by a two-byte letter and size 3, n starts at 2, finds a
// continuation byte there and steps back to 1, leaving "a".
void CopyCut(char *to, const char *from, int size) {
  if (!to || size <= 0) return;
  if (!from) from = "";
  size_t n = std::strlen(from);
  if (n > size_t(size - 1)) {
    n = size_t(size - 1);
    // back to the start of a character
    while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(to, from, n);
  to[n] = 0;
}

void CopyFont(LOGFONTA *to, const LOGFONTA *from) {
  std::memcpy(to, from, sizeof *to);
  // A source whose face name fills the whole array would otherwise leave the copy without a
  // terminator.
  to->lfFaceName[LF_FACESIZE - 1] = 0;
}

void DefaultTextFont(LOGFONTA *f) {
  std::memset(f, 0, sizeof *f);
  // 96 stands in when no display context can be had. The height is a third of an inch, so 96 dpi
  // gives -32; the negative sign makes it a character height and not a cell height.
  int dpi = 96;
  if (HDC dc = CreateDCA("display", nullptr, nullptr, nullptr)) {
    dpi = GetDeviceCaps(dc, LOGPIXELSY);
    DeleteDC(dc);
  }
  f->lfHeight = -(dpi / 3);
  f->lfWeight = 400;
  std::strcpy(f->lfFaceName, "MS Sans Serif");
}

// The handler's own setting wins over the one in the shared data, and the constants apply when
// neither was set. Width and style come from the same level and are never mixed.
LineSettings ResolvedLine(SelHandler *h) {
  if (h->lineValid) return {h->lineWidth, h->lineStyle};
  if (h->data->lineValid) return {h->data->lineWidth, h->data->lineStyle};
  return {11, 0};
}

bool DrawHV(SelHandler *h) { return (h->lineValid && h->lineHV) || (h->data->lineValid && h->data->lineHV); }

int ResolvedFillMode(SelHandler *h) {
  if (h->polygonValid) return h->polygonFillMode;
  if (h->data->polygonValid) return h->data->polygonFillMode;
  return 1;
}

// Text and font are taken together from one level. Both outputs are filled on each path, so the
// caller needs no check, and size is the capacity of text in bytes.
void ResolvedText(SelHandler *h, char *text, int size, LOGFONTA *font) {
  if (h->textValid) {
    CopyCut(text, h->text, size);
    CopyFont(font, &h->textFont);
  } else if (h->data->textValid) {
    CopyCut(text, h->data->text, size);
    CopyFont(font, &h->data->textFont);
  } else {
    CopyCut(text, "", size);
    DefaultTextFont(font);
  }
}

}  // namespace sk

using namespace sk;

extern "C" {

SfrgData *SF_AllocSfrgData(LVSITE *site) {
  if (!site) return nullptr;
  // The zeroed memory matters: it marks all settings as not yet valid and makes text null, which
  // free accepts.
  auto *d = static_cast<SfrgData *>(std::calloc(1, sizeof(SfrgData)));
  if (d) d->site = site;
  return d;
}

void SF_FreeSfrgData(SfrgData *d) {
  if (!d) return;
  std::free(d->text);
  std::free(d);
}

// Data is kept by pointer and read whenever the handler has no setting of its own, so it must
// outlive the handler. Each failing step undoes the ones before it and gives null.
SelHandler *SF_CreateSelHandler(SfrgData *data, const SelHandlerDesc *desc) {
  if (!data || !desc) return nullptr;
  auto *h = static_cast<SelHandler *>(std::calloc(1, sizeof(SelHandler)));
  if (!h) return nullptr;
  h->desc = *desc;
  // Without a request callback QueryWindow answers 0 for each window, and SetCursorMsg then leaves
  // the cursor alone.
  if (!h->desc.request) h->desc.query = nullptr;
  h->data = data;
  h->site = data->site;
  // The id has to exist before the hook is set, because the hook carries it as its user word and
  // HookProc finds the handler through it.
  h->id = Register(h);
  if (!h->id) {
    std::free(h);
    return nullptr;
  }
  LVHOOKDESC hd = {HookProc, h->id, 0x1007, Module()};
  h->hook = LVSetLVHook(h->site, &hd);
  if (!h->hook) {
    Unregister(h->id);
    std::free(h);
    return nullptr;
  }
  h->eraseRgn = CreateRectRgn(0, 0, 0, 0);
  h->paintRgn = CreateRectRgn(0, 0, 0, 0);
  return h;
}

void SF_DeleteSelHandler(SelHandler *h) {
  if (!h) return;
  // The window is let go first, while hook, regions and outline still exist, because that step
  // drops the fragment and refreshes the outline.
  SF_SetSelHandlerWnd(h, nullptr);
  DropFragment(h);
  LVRemoveLVHook(h->site, h->hook);
  // The release callback runs while the record is still allocated, so it can still read the
  // handler it is given.
  if (h->desc.release) h->desc.release(h, h->desc.context);
  if (h->eraseRgn) DeleteObject(h->eraseRgn);
  if (h->paintRgn) DeleteObject(h->paintRgn);
  std::free(h->text);
  FreeFrgBoundPrivateData(&h->outline);
  if (h->drawnPolygon) DeleteFragment(h->drawnPolygon);
  Unregister(h->id);
  std::free(h);
}

int SF_SetStatusBarSources(SelHandler *h, int first, int second) {
  if (!h) return 0;
  h->sbSource1 = first;
  h->sbSource2 = second;
  return 1;
}

HWND SF_GetSelHandlerWnd(SelHandler *h) { return h ? h->window : nullptr; }

int SF_SetSelHandlerWnd(SelHandler *h, HWND w) {
  if (!h) return 0;
  // A window that is not an image window of this site counts as none, so the call detaches the
  // handler and still returns 1.
  if (w && !LVIsImageWnd(h->site, w)) w = nullptr;
  if (w == h->window) return 1;
  // The fragment goes while h->window is still the old window, so the outline refresh reaches the
  // window where it was drawn.
  SF_SetSelHandlerFrg(h, nullptr, nullptr);
  if (HWND old = h->window) {
    LVUpdateImageWindow(h->site, old);
    // what the outline painting kept belongs to the old window
    FreeFrgBoundPrivateData(&h->outline);
  }
  PolyForgetDrawn(h);
  h->window = w;
  UpdateOutlineTransform(h);
  return 1;
}

FRAGMENT *SF_GetSelHandlerFrg(SelHandler *h) { return h ? h->fragment : nullptr; }

int SF_SetSelHandlerFrg(SelHandler *h, FRAGMENT *f, HRGN region) {
  if (!h) return 0;
  // The new fragment is shared before the held one is deleted; the other order could lose it when
  // both are the same.
  if (f && !ShareFragment(f)) f = nullptr;  // not a live fragment
  if (h->fragment) DeleteFragment(h->fragment);
  h->fragment = f;
  // This test reads SFS_CREATING, so it must come before the next line clears that bit.
  if ((h->state & SFS_CREATING) && h->type == FRGT_POLYGON) PolyForgetDrawn(h);
  h->state &= WORD(~(SFS_DRAGGING | SFS_CREATING));
  if (h->window) RefreshOutline(h, region, false, false);
  if (!f) return 1;
  h->type = GetFragmentType(f);
  h->inversion = IsFrgInverted(f);
  // The settings of the new fragment go to the handler and to the shared data, so other handlers
  // on the same data can take them over as defaults.
  SfrgData *d = h->data;
  switch (h->type) {
    case FRGT_POLYGON:
      h->polygonValid = d->polygonValid = 1;
      h->polygonFillMode = d->polygonFillMode = GetPolygonFrgFillMode(f);
      break;
    case FRGT_TEXT: {
      h->textValid = d->textValid = 1;
      LOGFONTA font;
      if (GetTextFrgFont(f, &font)) {
        CopyFont(&h->textFont, &font);
        CopyFont(&d->textFont, &font);
      }
      std::free(h->text);
      std::free(d->text);
      h->text = d->text = nullptr;
      int n = GetTextFrgTextLength(f);
      // The length excludes the terminator. An empty text leaves both pointers null, which the
      // getters report as length 0. Handler and data get separate buffers because each frees its
      // own.
      if (n > 0) {
        h->text = static_cast<char *>(std::malloc(size_t(n) + 1));
        d->text = static_cast<char *>(std::malloc(size_t(n) + 1));
        if (h->text) GetTextFrgText(f, h->text, n + 1);
        if (d->text) GetTextFrgText(f, d->text, n + 1);
      }
      break;
    }
    case FRGT_LINE:
      h->lineValid = d->lineValid = 1;
      h->lineWidth = d->lineWidth = GetLineWidth(f);
      h->lineStyle = d->lineStyle = GetLineStyle(f);
      break;
    default:
      break;
  }
  return 1;
}

int SF_GetFrgType(SelHandler *h) { return h ? h->type : -1; }
int SF_GetFrgInversion(SelHandler *h) { return h ? h->inversion : 0; }
int SF_GetAspectMode(SelHandler *h) { return h ? h->aspectMode : 0; }
DWORD SF_GetAspectValue(SelHandler *h) { return h ? h->aspectValue : 0; }

int SF_GetTextFrgFont(SelHandler *h, LOGFONTA *font) {
  if (!h || !font) return 0;
  if (h->textValid) CopyFont(font, &h->textFont);
  else if (h->data->textValid) CopyFont(font, &h->data->textFont);
  else return 0;
  return 1;
}

// Null means either that no text was set or that the set text is empty. The pointer is borrowed
// and lasts only until the next change of text.
static const char *ResolvedTextOnly(SelHandler *h) {
  if (h->textValid) return h->text;
  if (h->data->textValid) return h->data->text;
  return nullptr;
}

int SF_GetTextFrgTextLength(SelHandler *h) {
  if (!h) return 0;
  const char *t = ResolvedTextOnly(h);
  size_t n = t ? std::strlen(t) : 0;
  return n > INT32_MAX ? INT32_MAX : int(n);
}

int SF_GetTextFrgText(SelHandler *h, char *buffer, int size) {
  if (!h || !buffer || size <= 0) return 0;
  CopyCut(buffer, ResolvedTextOnly(h), size);
  return 1;
}

int SF_GetLineFrgWidth(SelHandler *h) {
  if (!h) return -1;
  // With nothing set the width falls back to the built-in default, while the style and HV getters
  // below answer -1.
  return ResolvedLine(h).width;
}

int SF_GetLineFrgStyle(SelHandler *h) {
  if (!h) return -1;
  if (h->lineValid) return h->lineStyle;
  if (h->data->lineValid) return h->data->lineStyle;
  return -1;
}

int SF_GetLineFrgHV(SelHandler *h) {
  if (!h) return -1;
  if (h->lineValid) return h->lineHV;
  if (h->data->lineValid) return h->data->lineHV;
  return -1;
}

int SF_GetPolygonFrgFillMode(SelHandler *h) {
  if (!h) return -1;
  if (h->polygonValid) return h->polygonFillMode;
  if (h->data->polygonValid) return h->data->polygonFillMode;
  return -1;
}

int SF_SetDefFrgType(SelHandler *h, int type) {
  if (!h) return 0;
  // A held fragment dictates the type, so the call is accepted without effect. Otherwise the
  // shared settings are copied only where the handler has none, so its own are never overwritten.
  if (h->fragment) return 1;
  h->type = type;
  SfrgData *d = h->data;
  if (type == FRGT_LINE && !h->lineValid && d->lineValid) {
    h->lineWidth = d->lineWidth;
    h->lineStyle = d->lineStyle;
    h->lineHV = d->lineHV;
    h->lineValid = 1;
  } else if (type == FRGT_TEXT && !h->textValid && d->textValid) {
    CopyFont(&h->textFont, &d->textFont);
    SetText(h->text, d->text);
    h->textValid = 1;
  } else if (type == FRGT_POLYGON && !h->polygonValid && d->polygonValid) {
    h->polygonFillMode = d->polygonFillMode;
    h->polygonValid = 1;
  }
  return 1;
}

int SF_SetDefFrgInversion(SelHandler *h, int inversion) {
  if (!h) return 0;
  if (!h->fragment) h->inversion = inversion;
  return 1;
}

int SF_SetAspect(SelHandler *h, int mode, DWORD value) {
  if (!h) return 0;
  // A mode outside 0 to 2 becomes 0, yet the value is stored whatever the mode.
  h->aspectMode = mode >= 0 && mode <= 2 ? mode : 0;
  h->aspectValue = value;
  return 1;
}

int SF_SetDefTextFrgData(SelHandler *h, const LOGFONTA *font, const char *text) {
  if (!h || !font || !text) return 0;
  if (Holds(h, FRGT_TEXT)) return 1;
  SfrgData *d = h->data;
  h->textValid = d->textValid = 1;
  CopyFont(&h->textFont, font);
  CopyFont(&d->textFont, font);
  SetText(h->text, text);
  SetText(d->text, text);
  return 1;
}

int SF_SetDefLineFrgData(SelHandler *h, int width, int style, int hv) {
  if (!h) return 0;
  if (Holds(h, FRGT_LINE)) return 1;
  SfrgData *d = h->data;
  h->lineValid = d->lineValid = 1;
  h->lineWidth = d->lineWidth = width;
  h->lineStyle = d->lineStyle = style;
  h->lineHV = d->lineHV = hv;
  return 1;
}

int SF_SetDefPolygonFrgData(SelHandler *h, int fillMode) {
  if (!h) return 0;
  if (Holds(h, FRGT_POLYGON)) return 1;
  h->polygonValid = h->data->polygonValid = 1;
  h->polygonFillMode = h->data->polygonFillMode = fillMode;
  return 1;
}

int SF_EndSelectFrg(SelHandler *h) {
  // Only the active bit goes: HookProc stops handling mouse, keys and animation, but window,
  // fragment and painted outline remain.
  if (h) h->state &= WORD(~SFS_ACTIVE);
  return 0;
}

int SF_DNotMoveFrg(SelHandler *h, int lock) {
  if (!h) return 0;
  // The answer is the masked bit itself, so callers should test it for nonzero and not compare it
  // with 1.
  int previous = h->state & SFS_NOMOVE;
  if (lock) h->state |= SFS_NOMOVE;
  else h->state &= WORD(~SFS_NOMOVE);
  return previous;
}

int SF_HideSelectionEdges(SelHandler *h, int hide) {
  if (!h) return 0;
  int previous = h->state & SFS_HIDDEN;
  // The bit makes HookProc leave WM_PAINT to the view. Nothing is repainted here, so the change
  // shows with the next paint.
  if (hide) h->state |= SFS_HIDDEN;
  else h->state &= WORD(~SFS_HIDDEN);
  return previous;
}

}  // extern "C"
