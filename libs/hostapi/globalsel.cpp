// The host-wide selection tools: the tool table, the selection modes and their combine
// codes, the tools' style blocks kept in the settings file, the smooth-edge setting callers
// apply to the selection, edge antialiasing and the pen's stamp.
#include <algorithm>
#include <cstring>

#include "hostint.h"
#include <hostsel.h>
#include <textfrag.h>

using ZkWA2000::WA;

namespace {

// Tracks one host-wide selection tool, turns mouse and key messages into shape fragments, and
// stores them as the active image's selection. LVSetActiveSelection picks a tool and Install sets
// up two selection handlers and a hook. HookProc passes messages to Mouse, SmartKey and
// SetCursorMsg; plain shapes come back through the handler callbacks, while pen, wand, art text
// and smart select build theirs here. A new shape goes through StoreProcessed or PrimaryChange,
// and a joined one through SetPending and Combine. All of this shares the single object g, so
// LVInitGlobalSelection must run before the exported calls that check g.initialised.
const char kSection[] = "Selection Tool";

// The position in the table plus one is the tool id used everywhere else, while kind is the K_
// value the mouse code switches on. The two differ: Area_Rect is id 2 but kind 1, so an id must go
// through Kind() before it is compared with K_ constants.
struct ToolEntry {
  char name[20];
  char display[52];
  int kind;
  int defaultType;
};

ToolEntry g_tools[10] = {
    {"Area_Whole", "", 4, FRGT_EMPTY},   {"Area_Rect", "", 1, FRGT_RECT},     {"Area_Text", "", 2, FRGT_TEXT},
    {"Area_Ellipse", "", 3, FRGT_ELLIPSE}, {"Area_Line", "", 5, FRGT_LINE},   {"Area_Poly", "", 6, FRGT_POLYGON},
    {"Area_Wand", "", 7, FRGT_MASK},     {"Area_Pen", "", 8, FRGT_ELLIPSE},   {"Area_NewText", "", 9, FRGT_MASK},
    {"Area_SmartS", "", 10, FRGT_POLYGON},
};

// The state of the running tool. Fragment pointers kept here own one share each, which has to be
// given back with DeleteFragment; the handlers and the hook are owned too and are freed by
// Uninstall.
struct GlobalSelection {
  int initialised = 0;
  LVSITE *site = nullptr;
  HWND window = nullptr;
  int *paint = nullptr;  // the window's selection painting state and inversion
  // Bit flags: 0x20 means no drawing tool takes clicks, 0x40 means a click joins its shape to the
  // existing selection, and 0x80 means smart select is tracking and takes the mouse messages
  // before the other tools.
  int state = 0x20;
  int moving = 0;
  int activeTool = 0;  // 1-based id, 0 none
  int defaultType = -1;
  HLVHOOK hook = nullptr;
  SelHandler *primary = nullptr, *secondary = nullptr;
  int aspectMode = 0, aspectValue = 0;
  int mode = 0;
  int bits = 0;               // modifier bits of the combination in progress
  FRAGMENT *pending = nullptr;  // the shape being combined
  int penDragging = 0, penHere = 0;
  int edgesHidden = 0;  // the Show/Hide switch: a shape stored shows its edges and clears it
  GSPenStyle pen = {};
  GSLineStyle line = {};
  GSEdgeStyle edge = {};
  WandStyle wand = {1, 32, 0, 7};
  int artText = 0;
  GSSmartStyle smart = {};
};

GlobalSelection g;
int g_firstInit = 1;
int g_edgeAntialiasing = 1;
int g_sbSource = 0;
int g_newSelection = 0;  // a click started a new selection that is not committed yet
int g_dropped = 0;       // that click dropped the old selection as an undo step
int g_previewHeld = 0;

// Maps a style kind from 0 to 5 to its live block in g and the block's byte count. The counts
// drive the memcpy calls in LVGetGSStyleData and LVSetGSStyleData, so a change to a style struct
// needs the matching number changed here. Any other kind gives null and leaves *size alone.
void *Block(int kind, int *size) {
  static const int sizes[6] = {60, 16, 44, 16, 4, 12};
  void *blocks[6] = {&g.pen, &g.line, &g.edge, &g.wand, &g.artText, &g.smart};
  if (kind < 0 || kind > 5) return nullptr;
  *size = sizes[kind];
  return blocks[kind];
}

void LoadStyles(LVSITE *s) {
  for (int kind : {2, 3, 1, 0, 4, 5}) {
    int size = 0;
    void *b = Block(kind, &size);
    LVLoadStyleData(s, kind, b, kSection);
  }
}

void SaveStyles(LVSITE *s) {
  for (int kind : {2, 1, 0, 3, 4, 5}) {
    int size = 0;
    void *b = Block(kind, &size);
    LVSaveStyleData(s, kind, b, kSection);
  }
}

// Returns the 1-based tool id, or 0 for an unknown name, so 0 can double as "no tool".
int FindTool(const char *name) {
  for (int i = 0; i < 10; i++)
    if (!strcmp(g_tools[i].name, name)) return i + 1;
  return 0;
}

// Needs size of at least 1, for size - 1 would wrap around at 0. With size 5, "Area_Pen" is stored
// as "Area" and its terminator.
void CopyCut(char *dst, const char *src, int size) {
  size_t n = std::min(strlen(src), size_t(size - 1));
  memcpy(dst, src, n);
  dst[n] = 0;
}


// ---- the tools' machine ------------------------------------------------------------------

int Kind() { return g.activeTool ? g_tools[g.activeTool - 1].kind : 0; }
enum { K_RECT = 1, K_TEXT, K_ELLIPSE, K_WHOLE, K_LINE, K_POLYGON, K_WAND, K_PEN, K_ARTTEXT, K_SMART };

bool Active() { return g.window && g.paint; }

// a new share of the image's selection, or null
FRAGMENT *Selection() { return g.window ? LVGetImageFrg(g.site, g.window, 0, 0) : nullptr; }

// The query hands out a share of its own, so it is dropped again before answering.
bool HasSelection() {
  FRAGMENT *f = Selection();
  if (f) DeleteFragment(f);
  return f != nullptr;
}

// The fragment type a tool starts with. The pen is the exception: its type follows the shape
// chosen in its style block, not the table.
int ToolType(int id) {
  if (!id) return -1;
  if (id == 8) return g.pen.shape ? FRGT_ELLIPSE : FRGT_RECT;
  return g_tools[id - 1].defaultType;
}

// Values 1 and 2 of the line end trade places on the way to the handler (1 becomes 2, 2 becomes
// 1), 3 and 4 pass unchanged, and a value outside 1 to 4 from the settings becomes 0 instead of
// indexing past the table.
void HandLineStyle(SelHandler *h) {
  static const int codes[5] = {0, 2, 1, 3, 4};
  int end = g.line.end >= 1 && g.line.end <= 4 ? codes[g.line.end] : 0;
  LVSetDefLineFrgData(g.site, h, g.line.width, end, g.line.hvOnly);
}

// Does nothing unless Hold() was called before, so each path that ends a gesture can call it
// without knowing whether the preview was held. The flag is cleared before the host is called.
void ReleaseHold(bool refresh) {
  if (!g_previewHeld) return;
  g_previewHeld = 0;
  LVPreview_SetHold(0);
  if (refresh) LVPreview_RefreshAfterHold(g.site);
}

void Hold() {
  g_previewHeld = 1;
  LVPreview_SetHold(1);
}

// The primary handler shows the image's selection again (with a region to repaint).
void RefreshPrimary(HRGN region) {
  if (!g.primary) return;
  FRAGMENT *f = Selection();
  LVSetSelHandlerFrg(g.site, g.primary, f, region);
  if (f) DeleteFragment(f);
}

// Bits are cleared before the secondary handler is detached, because SecondaryChange ignores calls
// while they are zero; a callback raised by the detaching cannot start another join. Repeated
// calls do no harm, since both pointers are tested.
void EndCombination() {
  g.bits = 0;
  if (g.secondary) {
    LVSetSelHandlerWnd(g.site, g.secondary, nullptr);
    LVEndSelectFrg(g.site, g.secondary);
  }
  if (g.pending) DeleteFragment(g.pending);
  g.pending = nullptr;
}

// The flag has the opposite sense for the wand, pen and art text tools. With moving switched on
// they pass 1 while a rectangle passes 0; with moving off it is the other way round.
void NoMove() {
  if (!g.primary) return;
  int k = Kind();
  int lock = k == K_WAND || k == K_PEN || k == K_ARTTEXT ? g.moving : !g.moving;
  LVDNotMoveFrg(g.site, g.primary, lock);
}

// Stores a shape as the image's selection through the host's processing.
void StoreProcessed(FRAGMENT *f, int mode) {
  // The processed fragment is a separate share that is deleted here, while f stays the caller's.
  // If processing yields nothing, the image keeps its old selection.
  FRAGMENT *p = LVProcessImageFrg(g.site, g.window, f, 0);
  if (!p) return;
  LVSetImageFrg(g.site, g.window, p, mode);
  DeleteFragment(p);
  if (g.paint) g.paint[0] = 3;
}

// Points the tool state at window w, or at none when w is null, and reads back what the image
// holds. With a selection, its inversion and type are adopted and flag 0x40 is set, so the next
// click combines; without one, the active tool's own type applies and the flag is cleared. Callers
// that want another value of 0x40 have to set it after this call.
void Attach(HWND w) {
  g.window = w;
  g.paint = w ? LVGetImageFragPaintStruct(g.site, w, g.defaultType) : nullptr;
  if (!g.primary) return;
  LVFreezeError(g.site);
  if (Active()) {
    LVSetSelHandlerWnd(g.site, g.primary, w);
    FRAGMENT *sel = Selection();
    if (sel) {
      g.paint[1] = IsFrgInverted(sel);
      g.state |= 0x40;
      g.defaultType = GetFragmentType(sel);
    } else {
      g.defaultType = ToolType(g.activeTool);
      g.state &= ~0x40;
    }
    // An empty region, unlike a null one, names an area with nothing in it to repaint.
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    LVSetSelHandlerFrg(g.site, g.primary, sel, empty);
    if (empty) DeleteObject(empty);
    if (sel) DeleteFragment(sel);
    LVSetDefFrgType(g.site, g.primary, g.defaultType);
    LVSetDefFrgInversion(g.site, g.primary, g.paint[1]);
    // A half-made combination belongs to the earlier state of the window, so its bits and pending
    // shape are dropped here.
    EndCombination();
  } else {
    LVSetSelHandlerWnd(g.site, g.primary, nullptr);
    LVSetSelHandlerFrg(g.site, g.primary, nullptr, nullptr);
  }
  LVUnfreezeError(g.site);
}

// A fragment without a bounding rectangle counts as zero sized too, so a plain click that drags
// out nothing is treated as no shape by both change callbacks.
bool ZeroSized(FRAGMENT *f) {
  LVRECT b{};
  return !GetFragmentBoundRect(f, &b) || b.width == 0 || b.height == 0;
}

// The client rectangle of a fragment (an inverted one covers the whole client area).
RECT ClientBound(FRAGMENT *f) {
  RECT r{};
  if (IsFrgInverted(f)) {
    GetClientRect(g.window, &r);
    return r;
  }
  LVRECT b{};
  if (!GetFragmentBoundRect(f, &b)) return r;
  r = RECT{b.x, b.y, b.x + b.width, b.y + b.height};
  LVWAToClientRect(g.site, g.window, &r, 0);
  // The conversion may return the corners in swapped order, and UnionRect and the region made
  // later need left and top to be the smaller values.
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Joins the pending shape to the image's selection with the combine code of the modifier
// bits; a final join is one undo step, the others (a pen stroke) are not.
void Combine(bool final) {
  if (!g.pending || !Active()) return;
  const int code = GSCombineCode(g.bits);
  FRAGMENT *sel = Selection();
  FRAGMENT *result = nullptr;
  RECT area{};
  if (sel) {
    // The repaint area starts as the new shape's rectangle. Combine codes without bit 2 also take
    // in the old selection's rectangle, since its outline can change outside the new shape.
    // Without an old selection the area stays empty.
    area = ClientBound(g.pending);
    if (!(code & 2)) {
      RECT s = ClientBound(sel);
      UnionRect(&area, &area, &s);
    }
  }
  // Shapes can only be added to a combined fragment, so a plain selection is first wrapped as the
  // single item of one. The wrapper starts without the inversion kept in paint[1], hence the
  // explicit transfer.
  if (sel && GetFragmentType(sel) != FRGT_COMBINED) {
    FRGITEM item{FRGC_ADD, sel};
    result = CreateComplexFrg(1, &item);
    if (result) SetFrgInversion(result, g.paint[1]);
    g.defaultType = FRGT_COMBINED;
  } else if (sel) {
    // A final join works on a copy, so the stored selection is untouched until the result replaces
    // it. During a pen stroke the stored fragment itself is shared and extended in place, which
    // spares a copy for each mouse move.
    if (final) {
      result = CreateFragmentIndirect(sel);
    } else {
      ShareFragment(sel);
      result = sel;
    }
  }
  if (result) {
    AddToComplexFrg(result, g.pending, code);
  } else if (!sel) {
    // With no selection to join to, the pending shape becomes the first item and the combine code
    // plays no part.
    FRGITEM item{FRGC_ADD, g.pending};
    result = CreateComplexFrg(1, &item);
  }
  if (sel) DeleteFragment(sel);
  if (!result) return;
  if (final) {
    StoreProcessed(result, 0);
  } else {
    LVSetImageFrg(g.site, g.window, result, 2);
    g.paint[0] = 3;
  }
  DeleteFragment(result);
  HRGN region = CreateRectRgnIndirect(&area);
  RefreshPrimary(region);
  if (region) DeleteObject(region);
}

// With shared false the caller's share passes to g.pending and must not be deleted by the caller
// afterwards; with shared true another share is taken. The old pending shape is released first, so
// a caller passing that same fragment again needs a share of its own.
void SetPending(FRAGMENT *f, bool shared) {
  if (g.pending) DeleteFragment(g.pending);
  if (f && shared) ShareFragment(f);
  g.pending = f;
}

void SmartStart(const MSG *m);
int SmartMouse(MSG *m, int *value);
int SmartKey(MSG *m, int *value);

// ---- pen -----------------------------------------------------------------------------------

FRAGMENT *PenStamp(int clientX, int clientY) {
  int pressure = 0, maximum = 0;
  LVTablet_GetPressure(g.site, &pressure, &maximum);
  int size = GSPenStampSize(g.pen.size, pressure, maximum);
  // With a tablet, a light touch can round down to size 0. Null then means "no stamp here", and
  // the stroke goes on with the next move.
  if (size <= 0) return nullptr;
  POINT p{clientX, clientY};
  LVClientToWA(g.site, g.window, &p, 32);
  // Centres the stamp on the pointer in image coordinates: at x 100 with size 7 it starts at 97
  // and covers 97 to 103.
  LVRECT r{p.x - size / 2, p.y - size / 2, size, size};
  FRAGMENT *f = g.pen.shape ? CreateEllipticFrg(&r, 0) : CreateRectFrg(&r, 0);
  if (f) EnableFrgEdgeAntialiasing(f, g_edgeAntialiasing);
  return f;
}

// Shift is 1, Ctrl 2 and Alt 4. The message's own flags are joined with the live key state, so
// callers without a mouse message can pass a zeroed MSG.
int KeyBits(const MSG *m) {
  int bits = 0;
  if ((m->wParam & MK_SHIFT) || (GetKeyState(VK_SHIFT) & 0x8000)) bits |= 1;
  if ((m->wParam & MK_CONTROL) || (GetKeyState(VK_CONTROL) & 0x8000)) bits |= 2;
  if (GetKeyState(VK_MENU) & 0x8000) bits |= 4;
  return bits;
}

// Without a selection the answer is 1, the "add" bits, whatever keys are held, since there is
// nothing to subtract from. Modes 2 and up use their fixed bits and ignore the keyboard; modes 0
// and 1 follow the keys.
int CombineBits(const MSG *m) {
  if (!HasSelection()) return 1;
  return g.mode >= 2 ? GSModeBits(g.mode) : KeyBits(m);
}

void PenDown(const MSG *m) {
  // The bits are read once and kept for the whole stroke, so letting go of a key while dragging
  // does not change how later stamps are joined.
  g.bits = CombineBits(m);
  LVHideSelectionEdges(g.site, g.primary, 1);
  // Set before the stamp is made: if the first touch has no pressure, the stroke is still open and
  // PenMove can stamp later.
  g.penDragging = g.penHere = 1;
  LVInitAutoScroll(g.site, g.window);
  FRAGMENT *stamp = PenStamp(short(LOWORD(m->lParam)), short(HIWORD(m->lParam)));
  if (!stamp) return;
  if (!HasSelection()) {
    // Value 2 stores the shape without a further undo step. When the click already dropped the old
    // selection as a step, dropping and redrawing are undone together.
    StoreProcessed(stamp, g_dropped ? 2 : 0);
    DeleteFragment(stamp);
    RefreshPrimary(nullptr);
  } else {
    SetPending(stamp, false);
    Combine(true);
  }
}

void PenMove(const MSG *m) {
  FRAGMENT *stamp = PenStamp(short(LOWORD(m->lParam)), short(HIWORD(m->lParam)));
  if (!stamp) return;
  SetPending(stamp, false);
  Combine(false);
}

// Closes the stroke. The stamps of PenMove went in unprocessed, so the finished selection is taken
// out and stored once more through StoreProcessed.
void PenUp() {
  g.penDragging = 0;
  LVTerminateAutoScroll(g.site);
  g.bits = 0;
  SetPending(nullptr, false);
  ReleaseHold(false);
  if (FRAGMENT *sel = Selection()) {
    // The share held in sel keeps the fragment alive after the image lets go of it.
    LVFreeImageFrg(g.site, g.window, 2, GetFragmentType(sel));
    StoreProcessed(sel, 2);
    DeleteFragment(sel);
  }
  g_dropped = g_newSelection = 0;
  if (g.penHere) {
    // Outside mode 1, the next press then joins to what this stroke made.
    if (g.mode != 1 && HasSelection()) g.state |= 0x40;
    LVHideGSEdges(g.site, 0);
    g.penHere = 0;
  }
  RefreshPrimary(nullptr);
}

// ---- one-click shapes ------------------------------------------------------------------

FRAGMENT *ClickShape(int kind, const MSG *m) {
  // The casts to short keep the sign, as client coordinates can be negative.
  int x = short(LOWORD(m->lParam)), y = short(HIWORD(m->lParam));
  if (kind == K_WAND) return LVWandShapeAtPoint(g.site, g.window, x, y, &g.wand);
  if (kind == K_ARTTEXT) return LVArtTextShapeAtPoint(g.site, g.window, x, y, g.artText);
  return nullptr;
}

// The wand's or the art text tool's shape becomes the new selection.
void StoreClickShape(int kind, FRAGMENT *f) {
  if (!f) {
    if (kind == K_ARTTEXT) ReleaseHold(true);
    return;
  }
  ReleaseHold(false);
  StoreProcessed(f, kind == K_ARTTEXT && g_dropped ? 2 : 0);
  DeleteFragment(f);
  g_dropped = g_newSelection = 0;
  LVHideGSEdges(g.site, 0);
  RefreshPrimary(nullptr);
  if (HasSelection()) g.state |= 0x40;
}

// ---- mouse -------------------------------------------------------------------------------

int Consume(int *value) {
  *value = 0;
  return 1;
}

// A click that joins a new shape to the selection (combination state).
int CombineClick(MSG *m, int *value) {
  const int kind = Kind();
  int bits = CombineBits(m);
  // No bits means a selection exists, the mode fixes no operation and no key is held. Pen and
  // smart select swallow such a click; for the other tools it passes on.
  if (!bits) return kind == K_PEN || kind == K_SMART ? Consume(value) : 2;
  // A combination is already running, so this click, such as a later corner of a polygon, is left
  // to the secondary handler.
  if (g.bits) return 2;
  g.bits = bits;
  static const int types[11] = {-1, FRGT_RECT, FRGT_TEXT, FRGT_ELLIPSE, -1, FRGT_LINE, FRGT_POLYGON, -1, -1, -1, -1};
  switch (kind) {
    case K_RECT:
    case K_TEXT:
    case K_ELLIPSE:
    case K_LINE:
    case K_POLYGON: {
      if (!g.secondary) return Consume(value);
      LVSetDefFrgType(g.site, g.secondary, types[kind]);
      LVSetDefFrgInversion(g.site, g.secondary, 0);
      if (kind == K_LINE) HandLineStyle(g.secondary);
      LVSetSelHandlerWnd(g.site, g.secondary, g.window);
      int r = 0;
      // The handler gets this same message, so the press that chose to combine is also the shape's
      // first point. The finished shape arrives later in SecondaryChange or SecondaryFinish.
      LVBeginSelectFrg(g.site, g.secondary, m, &r);
      return Consume(value);
    }
    case K_WAND:
    case K_ARTTEXT: {
      FRAGMENT *f = ClickShape(kind, m);
      if (f) {
        // From here g.pending owns f; the pointer stays valid for the secondary handler and
        // Combine until EndCombination deletes it.
        SetPending(f, false);
        if (g.secondary) LVSetSelHandlerFrg(g.site, g.secondary, f, nullptr);
        Combine(true);
      }
      EndCombination();
      return Consume(value);
    }
    case K_PEN:
      PenDown(m);
      return Consume(value);
    case K_SMART:
      SmartStart(m);
      return Consume(value);
    default:
      g.bits = 0;
      return 2;
  }
}

// Decides between a new selection and a join. Mode 1 replaces the selection unless a modifier key
// is held, while the other modes join when flag 0x40 is set. Tools that build their shape here
// consume the click, and 2 leaves it to the primary handler.
int ButtonDown(MSG *m, int *value) {
  if (!Active() || (g.state & 0x20) || m->hwnd != g.window) return Consume(value);
  const int kind = Kind();
  if (g.mode == 1) {
    // the clicks of a shape that combines (a polygon begun with a key held) go on combining
    if ((KeyBits(m) && HasSelection()) || (g.bits && (g.state & 0x40))) {
      g.state |= 0x40;
      return CombineClick(m, value);
    }
    // a new selection
    if (kind == K_POLYGON && g_newSelection) return 2;
    // a click that makes no shape (a cancelled art text) leaves the selection as it was
    FRAGMENT *shape = nullptr;
    if (kind == K_WAND || kind == K_ARTTEXT) {
      if (kind == K_ARTTEXT) Hold();
      shape = ClickShape(kind, m);
      if (!shape) {
        ReleaseHold(true);
        return Consume(value);
      }
    }
    g_newSelection = 1;
    if (kind != K_WAND && kind != K_WHOLE) Hold();
    // Cleared before the old selection goes, so the shape begun by this click is handled as a new
    // one.
    g.state &= ~0x40;
    if (HasSelection()) {
      LVSetImageFrg(g.site, g.window, nullptr, 0);
      g_dropped = 1;
    }
    g.defaultType = ToolType(g.activeTool);
    if (kind == K_LINE) {
      LVSetSelHandlerFrg(g.site, g.primary, nullptr, nullptr);
      HandLineStyle(g.primary);
    }
    if (kind == K_POLYGON) LVHideGSEdges(g.site, 0);
    g.paint[1] = 0;
    // Reloads the handler from the now empty image, which also resets its default type and clears
    // leftover combination bits.
    Attach(g.window);
    switch (kind) {
      case K_WAND:
      case K_ARTTEXT:
        StoreClickShape(kind, shape);
        return Consume(value);
      case K_PEN:
        PenDown(m);
        return Consume(value);
      case K_SMART:
        SmartStart(m);
        return Consume(value);
      default:
        return 2;
    }
  }
  // Set after a shape was stored or a window with a selection was attached, so in these modes a
  // press extends the selection instead of replacing it.
  if (g.state & 0x40) return CombineClick(m, value);
  switch (kind) {
    case K_WAND:
    case K_ARTTEXT:
      if (HasSelection()) return 2;
      StoreClickShape(kind, ClickShape(kind, m));
      return Consume(value);
    case K_PEN:
      if (HasSelection()) return 2;
      PenDown(m);
      return Consume(value);
    case K_SMART:
      SmartStart(m);
      return Consume(value);
    default:
      return 2;
  }
}

// The order of the tests matters: smart select tracking comes first and gets the messages even
// while moving is enabled, and moving then keeps the other tools from drawing.
int Mouse(MSG *m, int *value) {
  if (g.state & 0x80) return SmartMouse(m, value);
  if (g.moving) return 2;
  if (m->message == WM_MOUSEMOVE) {
    if (Kind() == K_PEN && g.penDragging && m->hwnd == g.window) {
      PenMove(m);
      return Consume(value);
    }
    return 2;
  }
  if (m->message == WM_LBUTTONUP) {
    // The window is not compared here, unlike for moves, so a button released over another window
    // still ends the stroke.
    if (Kind() == K_PEN && g.penDragging) {
      PenUp();
      return Consume(value);
    }
    return 2;
  }
  if (m->message == WM_LBUTTONDBLCLK) return 2;
  return ButtonDown(m, value);
}

// ---- cursors -------------------------------------------------------------------------------

const char *const kCursorNames[9][6] = {
    {"RECT", "RECT_ADD", "RECT_SUB", "RECT_XOR", "RECT_CLIP", "RECT_RSUB"},
    {"ELLIPSE", "ELPS_ADD", "ELPS_SUB", "ELPS_XOR", "ELPS_CLIP", "ELPS_RSUB"},
    {"LINE", "LINE_ADD", "LINE_SUB", "LINE_XOR", "LINE_CLIP", "LINE_RSUB"},
    {"HVLINE", "HVLN_ADD", "HVLN_SUB", "HVLN_XOR", "HVLN_CLIP", "HVLN_RSUB"},
    {"POLYGON", "POLY_ADD", "POLY_SUB", "POLY_XOR", "POLY_CLIP", "POLY_RSUB"},
    {"PEN", "PEN_ADD", "PEN_SUB", "PEN_XOR", "PEN_CLIP", "PEN_RSUB"},
    {"WAND", "WAND_ADD", "WAND_SUB", "WAND_XOR", "WAND_CLIP", "WAND_RSUB"},
    {"TEXT", "TEXT_ADD", "TEXT_SUB", "TEXT_XOR", "TEXT_CLIP", "TEXT_RSUB"},
    {"SS", "SS_ADD", "SS_SUB", "SS_XOR", "SS_CLIP", "SS_RSUB"},
};
HCURSOR g_cursors[9][6] = {};

// The cursor family of a tool kind (-1 none).
int Family(int kind) {
  switch (kind) {
    case K_RECT: return 0;
    case K_ELLIPSE: return 1;
    // The line tool has two cursor families, so changing its horizontal/vertical setting changes
    // the pointer without a new tool choice.
    case K_LINE: return g.line.hvOnly ? 3 : 2;
    case K_POLYGON: return 4;
    case K_PEN: return 5;
    case K_WAND: return 6;
    case K_TEXT:
    case K_ARTTEXT: return 7;
    case K_SMART: return 8;
    default: return -1;
  }
}

int SetCursorMsg(MSG *m, int *value) {
  const int family = Family(Kind());
  if (!g.window || m->wParam != WPARAM(g.window) || family < 0) return 2;
  int bits = 0;
  if (FRAGMENT *sel = Selection()) {
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(g.window, &p);
    LVClientToWA(g.site, g.window, &p, 32);
    int hit = PointInFragment(sel, &p);
    DeleteFragment(sel);
    if (!hit || g.moving) return 2;
    if (g.mode >= 2) {
      bits = GSModeBits(g.mode);
    } else {
      // The wParam of WM_SETCURSOR is a window handle, whose bits would be misread as mouse key
      // flags. A zeroed message leaves only the live key state.
      MSG keys{};
      bits = KeyBits(&keys);
    }
  }
  // Has to stay in step with the table in GSCombineCode, so the pointer shows what the click will
  // do: bits 6 give column 5, the RSUB cursor, and GSCombineCode(6) gives FRGC_REVSUBTRACT.
  static const int index[8] = {0, 1, 2, 3, 4, 1, 5, 3};
  const int i = index[bits & 7];
  HCURSOR &c = g_cursors[family][i];
  // Loaded on first use and kept for later messages. A failed load leaves the slot null and is
  // tried again next time.
  if (!c) c = LoadCursorA(g_hostModule, kCursorNames[family][i]);
  if (c) SetCursor(c);
  return Consume(value);
}

// ---- smart select: tracking on the image window ---------------------------------------

SmartSelectTracer &Tracer() {
  static SmartSelectTracer t;
  return t;
}

POINT ClientToImage(const MSG *m) {
  POINT p{short(LOWORD(m->lParam)), short(HIWORD(m->lParam))};
  LVClientToWA(g.site, g.window, &p, 32);
  return p;
}

// The path as an exclusive-or outline: drawing it twice erases it.
void SmartOutline() {
  // Since the second drawing erases the first, the points must be the same both times. Each change
  // to the tracer therefore sits between two calls: erase, change, draw.
  std::vector<POINT> all = Tracer().Points();
  if (all.empty() || !g.window) return;
  HDC dc = GetDC(g.window);
  if (!dc) return;
  int rop = SetROP2(dc, R2_XORPEN);
  int bk = SetBkMode(dc, TRANSPARENT);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  auto client = [](POINT p) {
    LVWAToClient(g.site, g.window, &p, 0);
    return p;
  };
  auto mark = [&](POINT p) {
    p = client(p);
    Ellipse(dc, p.x - 2, p.y - 2, p.x + 2, p.y + 2);
  };
  POINT first = client(all[0]);
  MoveToEx(dc, first.x, first.y, nullptr);
  for (size_t i = 1; i < all.size(); ++i) {
    POINT p = client(all[i]);
    LineTo(dc, p.x, p.y);
  }
  mark(all[0]);
  // A small circle marks the end of each finished segment. Before any segment is finished, the end
  // of the current one is marked instead.
  for (auto &seg : Tracer().Finished())
    if (!seg.empty()) mark(seg.back());
  if (Tracer().Finished().empty() && !Tracer().Current().empty()) mark(Tracer().Current().back());
  // The pen has to be out of the device context before it is deleted, so the old objects go back
  // first.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SetBkMode(dc, bk);
  SetROP2(dc, rop);
  ReleaseDC(g.window, dc);
}

void SmartStart(const MSG *m) {
  void *doc = LVGetImageObj(g.site, g.window);
  if (!doc) return;
  int layer = LVGetActiveLayer(g.site, doc);
  // Without an active layer there is nothing to trace. Flag 0x80 is not yet set and the mouse not
  // yet captured, so returning leaves no tracking behind.
  if (layer == -1) {
    LVReleaseObj(g.site, doc);
    return;
  }
  DWORD flags = 0;
  LVGetLayerPSDFlags(g.site, doc, layer, &flags);
  RECT r{};
  LVGetLayerRect(g.site, doc, layer, &r);
  POINT offset = LVGetLayerOffset(g.site, doc, layer);
  WA *image = LVGetLayerImageWA(g.site, doc, layer);
  WA *mask = LVGetLayerMaskWA(g.site, doc, layer);
  LVReleaseObj(g.site, doc);
  g.state |= 0x80;
  SetCapture(g.window);
  RECT wr{};
  GetWindowRect(g.window, &wr);
  // Capture and this clipping keep the pointer inside the image window while tracking; SmartFinish
  // undoes both.
  ClipCursor(&wr);
  // the style page's upper bounds: a radius or segment from the settings cannot make the
  // edge window or the segment limit overflow
  Tracer().SetStyle(std::min(g.smart.snapRadius, 20), g.smart.sensitivity, std::min(g.smart.segment, 20));
  // An empty layer rectangle gives no usable corner, so the layer's stored offset is used as the
  // origin instead.
  POINT at = r.right > r.left ? POINT{r.left, r.top} : offset;
  Tracer().TakeLayer(image, mask, at.x, at.y, flags);
  if (image) image->Release();
  if (mask) mask->Release();
  Tracer().Anchor(ClientToImage(m));
  SmartOutline();
}

// Ends tracking, by double click or by cancelling. On cancel the point list is left empty, so no
// polygon is made and nothing is stored. The outline has to be erased before DropLayer, while the
// tracer still has the points it was drawn from.
void SmartFinish(bool cancel) {
  g_newSelection = 0;
  SmartOutline();  // erased
  std::vector<POINT> all = cancel ? std::vector<POINT>{} : Tracer().Points();
  InvalidateRect(g.window, nullptr, FALSE);
  g.state &= ~0x80;
  ReleaseCapture();
  ClipCursor(nullptr);
  ReleaseHold(cancel);
  FRAGMENT *f = all.empty() ? nullptr : CreatePolygonFrg(all.data(), int(all.size()), 1, 0);
  if (f) {
    EnableFrgEdgeAntialiasing(f, g_edgeAntialiasing);
    if (g.state & 0x40) {
      LVTerminateAutoScroll(g.site);
      MSG keys{};
      // The bits chosen at the first click win. If they were reset meanwhile, the mode or the keys
      // held now decide, and plain "add" is the last resort, because code 0 is no operation.
      if (!g.bits) g.bits = g.mode >= 2 ? GSModeBits(g.mode) : KeyBits(&keys);
      if (!g.bits) g.bits = 1;
      LVHideGSEdges(g.site, 0);
      SetPending(f, false);
      // The pending slot owns the fragment now; clearing f stops the delete at the end of the
      // block from releasing it twice.
      f = nullptr;
      Combine(true);
    } else {
      StoreProcessed(f, g_dropped ? 2 : 0);
      g_dropped = 0;
      LVHideGSEdges(g.site, 0);
      RefreshPrimary(nullptr);
      if (g.mode != 1 && HasSelection()) g.state |= 0x40;
    }
    if (f) DeleteFragment(f);
  }
  Tracer().DropLayer();
  EndCombination();
}

// While tracking, a press fixes a point, a move redraws the free end, and a double click closes
// the path. Other mouse messages are consumed as well, so no handler starts a shape in between.
int SmartMouse(MSG *m, int *value) {
  switch (m->message) {
    case WM_LBUTTONDOWN:
      SmartOutline();
      Tracer().Anchor(ClientToImage(m));
      SmartOutline();
      break;
    case WM_MOUSEMOVE:
      SmartOutline();
      Tracer().FreePoint(ClientToImage(m));
      SmartOutline();
      break;
    case WM_LBUTTONDBLCLK:
      SmartFinish(false);
      break;
    default:
      break;
  }
  return Consume(value);
}

int SmartKey(MSG *m, int *value) {
  if (m->wParam == VK_ESCAPE) {
    SmartFinish(true);
    return Consume(value);
  }
  if (m->wParam == VK_DELETE) {
    SmartOutline();
    Tracer().DeleteKey();
    if (!Tracer().Finished().empty() && !Tracer().Finished().back().empty()) {
      // Puts the pointer on the end of the last remaining segment, so tracing continues from there
      // and not from where the removed part ended.
      POINT p = Tracer().Finished().back().back();
      LVWAToClient(g.site, g.window, &p, 0);
      ClientToScreen(g.window, &p);
      SetCursorPos(p.x, p.y);
    }
    SmartOutline();
    *value = 1;
    return 1;
  }
  return 2;
}

// ---- the handlers and the hook ---------------------------------------------------------

void PrimaryChange(LVSITE *, SelHandler *h, LPARAM, FRAGMENT *f, int dragging) {
  static int busy = 0;
  if (dragging || busy || h != g.primary || !g.window) return;
  busy = 1;
  LVHideSelectionEdges(g.site, g.primary, 1);
  // A click without a drag becomes "no shape" and takes the reset path at the end, which also lets
  // go of the preview hold.
  if (f && ZeroSized(f)) f = nullptr;
  if (f) {
    ReleaseHold(false);
    EnableFrgEdgeAntialiasing(f, g_edgeAntialiasing);
    FRAGMENT *p = LVProcessImageFrg(g.site, g.window, f, 0);
    if (p && g.moving && p == f && GetFragmentType(p) == FRGT_COMBINED) {
      // the handler keeps moving its own shape: the image gets a copy
      FRAGMENT *copy = CreateFragmentIndirect(p);
      DeleteFragment(p);
      p = copy;
    }
    if (p) {
      // As with the pen, 2 is used when the click already recorded dropping the old selection.
      LVSetImageFrg(g.site, g.window, p, g_dropped ? 2 : 0);
      DeleteFragment(p);
    }
    if (g.paint) g.paint[0] = 3;
    g_dropped = g_newSelection = 0;
    LVHideGSEdges(g.site, 0);
  }
  RefreshPrimary(nullptr);
  if (f && g.mode != 1) g.state |= 0x40;
  // Nothing was drawn: the gesture is closed, the next click starts afresh, and the handler gets
  // back its default type, inversion and edge setting.
  if (!f) {
    g_newSelection = 0;
    g.state &= ~0x40;
    LVSetDefFrgType(g.site, g.primary, g.defaultType);
    if (g.paint) LVSetDefFrgInversion(g.site, g.primary, g.paint[1]);
    LVHideSelectionEdges(g.site, g.primary, g.edgesHidden);
    ReleaseHold(true);
  }
  busy = 0;
}

int PrimaryQuery(LVSITE *, SelHandler *, LPARAM, HWND) { return g.moving || Kind() != 0; }

// The secondary handler's shape joins the selection when it is done (the line's when its
// end is set).
void SecondaryChange(LVSITE *, SelHandler *h, LPARAM, FRAGMENT *f, int dragging) {
  if (dragging || h != g.secondary || !g.bits) return;
  if (f && ZeroSized(f)) f = nullptr;
  if (!f) {
    EndCombination();
    return;
  }
  // The handler keeps its own share of f, so another one is taken for g.pending.
  SetPending(f, true);
  EnableFrgEdgeAntialiasing(g.pending, g_edgeAntialiasing);
  if (Kind() == K_LINE) return;
  LVHideGSEdges(g.site, 0);
  Combine(true);
  EndCombination();
}

void SecondaryFinish(LVSITE *, SelHandler *h, LPARAM) {
  if (h != g.secondary || !g.pending) return;
  LVHideGSEdges(g.site, 0);
  Combine(true);
  EndCombination();
}

int HookProc(LVSITE *, MSG *m, DWORD, int *value);

// Takes down handlers and hook in any state, since each pointer is tested and then cleared. The
// combination ends first because it still uses the secondary handler.
void Uninstall() {
  EndCombination();
  if (g.secondary) LVDeleteSelHandler(g.site, g.secondary);
  if (g.primary) LVDeleteSelHandler(g.site, g.primary);
  if (g.hook) LVRemoveLVHook(g.site, g.hook);
  g.secondary = g.primary = nullptr;
  g.hook = nullptr;
}

// Rebuilds both handlers and the hook. Starting with Uninstall means repeated tool changes leave
// no second hook behind. Aspect, hidden edges and status bar source are applied again, because a
// new handler knows none of them.
void Install() {
  Uninstall();
  LVSELHANDLERDESC d1{1, PrimaryChange, PrimaryQuery, nullptr, nullptr, 0};
  g.primary = LVCreateSelHandler(g.site, &d1);
  if (g.primary) {
    LVSetAspect(g.site, g.primary, g.aspectMode, DWORD(g.aspectValue));
    LVHideSelectionEdges(g.site, g.primary, g.edgesHidden);
    LVSetStatusBarSources(g.site, g.primary, 0, g_sbSource);
    LVBeginSelectFrg(g.site, g.primary, nullptr, nullptr);
  }
  g.bits = 0;
  g.penDragging = 0;
  SetPending(nullptr, false);
  LVSELHANDLERDESC d2{0, SecondaryChange, nullptr, SecondaryFinish, nullptr, 0};
  g.secondary = LVCreateSelHandler(g.site, &d2);
  if (g.secondary) {
    LVSetAspect(g.site, g.secondary, 2, 0);
    LVSetStatusBarSources(g.site, g.secondary, 0, g_sbSource);
  }
  LVHOOKDESC h{HookProc, 0, 0x1007, g_hostModule};
  g.hook = LVSetLVHook(g.site, &h);
}

// Hands the dialogs the addresses of the live blocks in g. The number of kinds says how many
// blocks are bound, starting at kind 0.
void BindStyles(int kinds) {
  HWND main = LVGetMainWnd(g.site);
  for (int kind = 0; kind < kinds; ++kind) {
    int size = 0;
    LVBindStyleDlg(g.site, kind, main, Block(kind, &size), 0);
  }
}

// Returns 1 with an answer in *value for a message the tools used up, and 2 for one they leave
// alone.
int HookProc(LVSITE *, MSG *m, DWORD, int *value) {
  // On entry *value carries the message class; it is read now because Consume overwrites it with
  // the answer.
  const int cls = *value;
  const UINT msg = m->message;
  if (msg == HOOKMSG_INSTALLED || msg == HOOKMSG_REMOVED) {
    if (msg == HOOKMSG_INSTALLED) Attach(LVGetActiveImageWnd(g.site));
    return Consume(value);
  }
  if (cls == 4) {
    switch (msg) {
      case WM_DESTROY:
        if (m->hwnd && m->hwnd == g.window) {
          // Tracking and pen strokes are closed while g.window is still set, as both need it; only
          // then is the window detached.
          if (g.state & 0x80) SmartFinish(true);
          if (g.penDragging) PenUp();
          Attach(nullptr);
        }
        return 2;
      case WM_SETCURSOR:
        if (LOWORD(m->lParam) == HTCLIENT && HIWORD(m->lParam) >= WM_MOUSEFIRST && HIWORD(m->lParam) <= WM_MOUSELAST &&
            LVIsImageWnd(g.site, m->hwnd))
          return SetCursorMsg(m, value);
        return 2;
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_LBUTTONDBLCLK:
        return Mouse(m, value);
      case 0x4DC:
        if (m->wParam) Attach(m->hwnd);
        else if (!m->lParam) Attach(nullptr);
        return 2;
      default:
        return 2;
    }
  }
  if (cls == 1) {
    if (msg == WM_KEYDOWN && (g.state & 0x80)) return SmartKey(m, value);
    return 2;
  }
  if (cls == 2 && (msg == 0x5D7 || msg == 0x5DA || msg == 0x5DB)) {
    HWND main = LVGetMainWnd(g.site);
    // Only style windows bound to the main window concern these tools, as BindStyles names it as
    // their master.
    if (main && LVGetStyleMasterWnd(g.site, int(m->wParam)) == main) {
      if (msg == 0x5D7) {
        LVSetGSStyleData(g.site, int(m->wParam), reinterpret_cast<const void *>(m->lParam));
      } else if (msg == 0x5DA) {
        LVSetStyleOwnerTool(g.site, 0, 0);
      } else {
        LVSetStyleOwnerTool(g.site, 0, 1);
        BindStyles(4);
      }
    }
  }
  return 2;
}

// The average character width of a text fragment's font on the display.
int AverageCharWidth(FRAGMENT *f) {
  LOGFONTA lf{};
  if (!GetTextFrgFont(f, &lf)) return 0;
  HFONT font = CreateFontIndirectA(&lf);
  if (!font) return 0;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  int width = GetTextMetricsA(dc, &tm) ? tm.tmAveCharWidth : 0;
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  return width;
}

// The style manager on the page of a tool (by its internal name), bound to the six blocks.
int GSTunerPage(LVSITE *s, const char *name, bool open) {
  // Page numbers equal the block kinds of Block(). A tool without an entry, such as the rectangle,
  // or a null name shows page 2, the edge style.
  int page = 2;
  if (name) {
    static const struct {
      const char *name;
      int page;
    } pages[] = {{"Area_Line", 1}, {"Area_Wand", 3}, {"Area_Pen", 0}, {"Area_NewText", 4}, {"Area_SmartS", 5}};
    for (auto &p : pages)
      if (!strcmp(p.name, name)) page = p.page;
  }
  SaveStyles(s);
  BindStyles(6);
  if (open) LVOpenStyleManagerDlg(s);
  LVShowStyleManagerDlg(s, page);
  return 1;
}

}  // namespace

extern "C" {

// Turns modifier bits into a combine operation: Shift adds, Ctrl subtracts, both give
// exclusive-or, Alt intersects and Ctrl+Alt subtracts the other way round. Bits 0 give 0, which
// callers avoid by choosing bits first.
int GSCombineCode(int bits) {
  static const int codes[8] = {0, FRGC_ADD, FRGC_SUBTRACT, FRGC_XOR, FRGC_INTERSECT, FRGC_ADD, FRGC_REVSUBTRACT,
                               FRGC_XOR};
  return codes[bits & 7];
}

// Gives each fixed mode the bits of the matching key combination, so both share one table: mode 5
// gives bits 6, hence FRGC_REVSUBTRACT. Modes 0 and 1 have no fixed operation and return 0.
int GSModeBits(int mode) {
  switch (mode) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 4;
    case 5: return 6;
    case 6: return 3;
    default: return 0;
  }
}

int GSPenStampSize(int penSize, int pressure, int maxPressure) {
  if (penSize <= 0) return 0;
  // without a tablet (no pressure range) the stamp has the full pen size
  if (maxPressure <= 0) return penSize;
  pressure = std::clamp(pressure, 0, maxPressure);
  // Scales with pressure and rounds down: pen size 40 at pressure 512 of 1024 gives 20, while size
  // 3 at 100 of 1024 gives 0 and so no stamp. The product is formed in 64 bits so that large
  // values cannot overflow.
  return int((long long)penSize * pressure / maxPressure);
}

// A second call keeps the first site and returns 1. Display names, styles and the status bar
// source are set up once, until LVRemoveGlobalSelection sets g_firstInit again.
int LVInitGlobalSelection(LVSITE *s) {
  if (!s) return 0;
  if (g.initialised) return g.initialised;
  g.site = s;
  if (g_firstInit) {
    for (int i = 0; i < 10; i++) {
      char text[52] = {};
      if (LoadStringA(g_hostModule, UINT(188 + i), text, sizeof text) > 0) CopyCut(g_tools[i].display, text, 52);
    }
    LoadStyles(s);
    LVOpenStyleManagerDlg(s);
    g_sbSource = LVRegisterSBSource(s, 2, 100, 1);
    g_firstInit = 0;
  }
  Install();
  if (g.primary) LVDNotMoveFrg(s, g.primary, 1);
  g.initialised = 1;
  return 1;
}

int LVRemoveGlobalSelection(LVSITE *s) {
  if (!g.initialised) return 0;
  // Tracking is finished while the window, handlers and site are still in place, so the capture
  // and cursor clipping do not outlive the tools.
  if (g.state & 0x80) SmartFinish(true);
  SaveStyles(s);
  LVCloseStyleManagerDlg(s);
  Uninstall();
  ReleaseHold(false);
  g.window = nullptr;
  g.paint = nullptr;
  int r = LVUnregisterSBSource(s, g_sbSource);
  g_sbSource = 0;
  g_firstInit = 1;  // a new site loads the names and styles again
  g.initialised = 0;
  return r;
}

// Steps through the tool ids: 0 gives 1, 9 gives 10, and 10 gives 0 to end the enumeration.
WORD LVGetSelectionToolItem(LVSITE *, WORD previous) { return previous < 10 ? WORD(previous + 1) : 0; }

int LVGetSelectionToolInfo(LVSITE *, int id, char *name, int nameSize, char *display, int displaySize) {
  if (id < 1 || id > 10 || !name || !display || nameSize <= 0 || displaySize <= 0) return 0;
  CopyCut(name, g_tools[id - 1].name, nameSize);
  CopyCut(display, g_tools[id - 1].display, displaySize);
  return 1;
}

// The name is always terminated: a short buffer receives it cut to size - 1.
int LVGetActiveSelection(LVSITE *, char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // The whole-image tool is reported as an empty name, like no tool at all, because it acts once
  // and leaves no drawing tool active.
  const char *name = g.activeTool && g.activeTool != 1 ? g_tools[g.activeTool - 1].name : "";
  CopyCut(buffer, name, size);
  return 1;
}

// Chooses a tool by internal name. An empty name switches drawing off, an unknown one returns 0
// and changes nothing, and a null name only refreshes the selection state.
int LVSetActiveSelection(LVSITE *s, const char *name) {
  if (!g.initialised || !name) {
    LVUpdateGSelection(s);
    return 0;
  }
  if (!*name) {
    if (g.state & 0x80) SmartFinish(true);
    EndCombination();
    g.state |= 0x20;
    g.activeTool = 0;
  } else {
    int id = FindTool(name);
    if (!id) return 0;
    if (g.state & 0x80) SmartFinish(true);
    g.window = LVGetActiveImageWnd(s);
    g.paint = g.window ? LVGetImageFragPaintStruct(s, g.window, g.defaultType) : nullptr;
    if (id == 1) {
      // the whole image: one undo step, and no drawing tool stays active
      if (g.window) {
        // "Everything" is stored as an empty fragment that is inverted, and paint[1] is set to 1
        // to match.
        FRAGMENT *all = CreateEmptyFrg(1);
        if (all) {
          LVSetImageFrg(s, g.window, all, 0);
          DeleteFragment(all);
        }
        if (g.paint) g.paint[0] = 3, g.paint[1] = 1;
      }
      g.activeTool = 1;
      g.defaultType = FRGT_EMPTY;
      EndCombination();
      g.state |= 0x20;
    } else {
      g.activeTool = id;
      // With a selection present its type is kept here; only an unselected image takes the new
      // tool's type.
      if (!HasSelection()) g.defaultType = ToolType(id);
      g.state &= ~0x20;
      Install();
      NoMove();
      if (id == 5 && g.primary) HandLineStyle(g.primary);
    }
  }
  // Run for all tools, after the handlers exist, so they pick up the window's current selection
  // and flag 0x40.
  Attach(LVGetActiveImageWnd(s));
  if (LVIsStyleMngDlgOpen(s)) GSTunerPage(s, *name ? name : nullptr, false);
  LVUpdateSelectBar(s);
  return 1;
}

int LVUpdateGSelection(LVSITE *s) {
  if (!g.initialised) return 0;
  HWND w = LVGetActiveImageWnd(s);
  FRAGMENT *sel = w ? LVGetImageFrg(s, w, 0, 0) : nullptr;
  if (sel) g.defaultType = GetFragmentType(sel);
  if (g.primary) {
    LVSetSelHandlerFrg(s, g.primary, nullptr, nullptr);
    LVSetDefFrgType(s, g.primary, g.defaultType);
    if (sel) LVSetDefFrgInversion(s, g.primary, IsFrgInverted(sel));
  }
  if (sel) DeleteFragment(sel);
  Attach(w);
  return 1;
}

int LVDeleteGlobalSelection(LVSITE *s) {
  if (!g.initialised) return 0;
  HWND w = LVGetActiveImageWnd(s);
  if (!w) return 0;
  EndCombination();
  LVFreeImageFrg(s, w, 0, g.defaultType);
  g.defaultType = ToolType(g.activeTool);
  if (g.activeTool == 1) g.defaultType = FRGT_EMPTY;
  // Without this flag the next press starts a fresh shape instead of joining one to the deleted
  // selection.
  g.state &= ~0x40;
  if (g.primary) {
    FRAGMENT *sel = LVGetImageFrg(s, w, 0, 0);
    LVSetSelHandlerFrg(s, g.primary, sel, nullptr);
    if (sel) DeleteFragment(sel);
    HandLineStyle(g.primary);
  }
  return 1;
}

int LVInvertSelection(LVSITE *s, int inverted) {
  if (!g.initialised) return 0;
  HWND w = g.window ? g.window : LVGetActiveImageWnd(s);
  if (!w) return 0;
  if (FRAGMENT *sel = LVGetImageFrg(s, w, 0, 0)) {
    // The fragment is a share of the image's own selection, so the change applies to the stored
    // one. It is released only after SendMessage has returned, as the window receives the pointer.
    SetFrgInversion(sel, inverted);
    if (g.paint) g.paint[1] = inverted;
    RefreshPrimary(nullptr);
    SendMessageA(w, 0x4DD, 4, reinterpret_cast<LPARAM>(sel));
    DeleteFragment(sel);
  } else {
    // With nothing selected there is nothing to invert: the request is dropped and the default
    // inversion goes back to 0.
    if (g.paint) g.paint[1] = 0;
    if (g.primary) LVSetDefFrgInversion(s, g.primary, 0);
  }
  return 1;
}

int LVOpenGSelectionTunerDlg(LVSITE *s, const char *name) {
  if (!g.initialised) return 0;
  return GSTunerPage(s, name, true);
}

int LVIsGSelectionTunerDlgOpen(LVSITE *s) { return LVIsStyleMngDlgOpen(s); }

int LVEnableMovingSelection(LVSITE *, int enable) {
  int old = g.moving;
  g.moving = enable;
  // Switching off passes 1 whatever the tool, while switching on goes through NoMove, where the
  // tool decides. The previous setting is returned so the caller can restore it.
  if (old != enable && g.primary && !enable) LVDNotMoveFrg(g.site, g.primary, 1);
  else if (old != enable) NoMove();
  return old;
}

int LVGetMovingSelectionFlag(LVSITE *) { return g.initialised ? g.moving : 0; }

int LVGetSelectionMode(LVSITE *) { return g.mode; }

int LVSetSelectionMode(LVSITE *, int mode) {
  // An out-of-range or unchanged mode has no effect; the return value is the mode in force.
  if (mode < 0 || mode > 6 || mode == g.mode) return g.mode;
  g.mode = mode;
  if (mode != 1 && HasSelection()) g.state |= 0x40;
  if (g.initialised) Attach(g.window);
  // Comes after Attach, which sets 0x40 whenever the image has a selection. Mode 1 replaces
  // selections, so the flag has to end up cleared.
  if (mode == 1) g.state &= ~0x40;
  return g.mode;
}

// The buffer must hold the whole block of that kind, for example 60 bytes for kind 0, since no
// size is passed in.
int LVGetGSStyleData(LVSITE *, int kind, void *buffer) {
  int size = 0;
  void *b = Block(kind, &size);
  if (!b || !buffer || !g.initialised) return 0;
  memcpy(buffer, b, size_t(size));
  return 1;
}

int LVSetGSStyleData(LVSITE *s, int kind, const void *data) {
  if (!data || !g.initialised) return 0;
  int size = 0;
  void *b = Block(kind, &size);
  // An unknown kind is accepted without storing anything, so 1 does not prove that data was
  // copied.
  if (!b) return 1;
  memcpy(b, data, size_t(size));
  LVSaveStyleData(s, kind, b, kSection);
  if (g.primary) HandLineStyle(g.primary);
  return 1;
}

int LVGetGSSmoothEdge(LVSITE *s, int *width, int *mode) {
  if (!width || !mode || !g.initialised) return 0;
  const GSEdgeStyle &e = g.edge;
  int grade = std::clamp(e.grade, 0, 10);
  int k = std::clamp(e.row, 0, 3);
  if (g.activeTool == 1) {
    *width = 0;
    *mode = grade * 16;
    return 1;
  }
  *mode = (e.flagA ? 2 : 0) + (e.flagB ? 0 : 1) + grade * 16;
  if (e.unit == 1) {
    *width = e.absolute[k];
  } else if (!e.flagB) {
    *width = e.percent255[k] * 255 / 100;
  } else {
    int pct = e.percentShape[k];
    HWND w = LVGetActiveImageWnd(s);
    FRAGMENT *f = w ? LVGetImageFrg(s, w, 0, 0) : nullptr;
    LVRECT b{};
    if (!f) {
      *width = 0;
    } else if (GetFragmentType(f) == FRGT_TEXT) {
      *width = pct > 0 ? pct * AverageCharWidth(f) / 100 : 0;
    } else if (GetFragmentType(f) == FRGT_LINE) {
      *width = GetLineWidth(f) * pct / 100;
    } else if (GetFragmentBoundRect(f, &b)) {
      *width = int(((long long)b.width + b.height) * pct / 200);
    } else {
      *width = 0;
    }
    if (f) DeleteFragment(f);
  }
  return 1;
}

// A mode outside 0 to 2 becomes 0. The values are kept even when no handler exists, and Install
// applies them to the next primary handler.
int LVSetGSAspectMode(LVSITE *s, int mode, int value) {
  g.aspectMode = mode >= 0 && mode <= 2 ? mode : 0;
  g.aspectValue = value;
  if (g.primary) LVSetAspect(s, g.primary, g.aspectMode, DWORD(value));
  return 1;
}

// Changes the lasting switch as well as the handler. PenDown and PrimaryChange call
// LVHideSelectionEdges directly instead, which hides the edges for a moment without touching
// edgesHidden.
int LVHideGSEdges(LVSITE *s, int hide) {
  if (!g.initialised) return 0;
  if (g.primary) LVHideSelectionEdges(s, g.primary, hide);
  g.edgesHidden = hide;
  return hide;
}

int LVIsGSEdgesHided(LVSITE *) { return g.initialised ? g.edgesHidden : 0; }

// Applies to shapes made from now on, is written to the settings at once, and returns the old
// value. It works without initialisation, as the flag lives outside g.
int LVEnableEdgeAntialiasing(LVSITE *s, int enable) {
  int old = g_edgeAntialiasing;
  g_edgeAntialiasing = enable;
  LVWriteProfileInt(s, kSection, "edge_antialiasing", enable);
  return old;
}

int LVIsEdgeAntialiasingEnabled(LVSITE *) { return g_edgeAntialiasing; }

}  // extern "C"
