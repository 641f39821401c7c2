// cropfx: the crop tool. It keeps the crop rectangle (left, top, width, height in image
// pixels, top counted from the image's top edge) and the flatten switch, shows the rectangle
// on the active image window with eight handles, and on Apply has the host crop the document,
// in place or into a new window.
#include <hostapi.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "cropframe.h"

using crop::CropFrame;

namespace {

HMODULE g_module = nullptr;
// The first ToolInit registers the status bar source held in g_source and the last ToolTerminate
// gives it back, so g_instances must rise and fall once for each instance.
int g_instances = 0, g_source = 0;
// set while the pane writes the numbers into its edits: their change notices are its own
bool g_writingNumbers = false;

HMODULE Module() { return g_module ? g_module : LvThisModule(); }

// The two flags change independently: kEngaged follows the pane as it attaches, detaches or
// changes its active state, while kNoWindow follows the image window. Engaged() wants the first
// set and the second clear.
enum : DWORD { kNoWindow = 4, kEngaged = 8 };

// One block per tool instance, in memory the host provides by the size given in kDesc. The numbers
// count top from the upper edge, while the frame and the rectangle given to the host count y from
// the lower one; ImageRect and SetCropRect convert between the two. Frame and numbers are kept in
// step by hand: a drag ends with the numbers read from the frame, a typed number with the frame
// set from the numbers.
struct CropTool {
  // These five must stay adjacent and in this order: Number() reaches them by stepping from left,
  // and kKeys names the profile entries in the same order.
  int left, top, width, height, flatten;
  LVTOOLINSTANCE *toolInstance;
  int reserved1, reserved2;
  HWND paneWindow;
  LVPANEGROUP *pane;
  DWORD flags;
  HWND imageWindow, previousWindow;
  HLVHOOK hook;
  SelHandler *selHandler;
  CropFrame *frame;
  int antsSuspended;
  BYTE buttonDown, drawingNewRect;
  int antPhase;
  LVSITE *site;  // the site of the instance (the hook and the handler's notice need it)
};

// The host finds a number by its byte offset in the block, so a field may move as long as its
// offset still fits the 16 bits of a WORD.
const LVPARAMDEF kLeft = {0, 0, 1, 1, 0, WORD(offsetof(CropTool, left)), 0};
const LVPARAMDEF kTop = {1, 0, 1, 1, 0, WORD(offsetof(CropTool, top)), 0};
const LVPARAMDEF kWidth = {2, 0, 1, 1, 0, WORD(offsetof(CropTool, width)), 0};
const LVPARAMDEF kHeight = {3, 0, 1, 1, 0, WORD(offsetof(CropTool, height)), 0};
const LVPARAMDEF kFlatten = {4, 0, 0, 1, 0, WORD(offsetof(CropTool, flatten)), 0};
const LVPARAMDEF *const kParams[] = {&kLeft, &kTop, &kWidth, &kHeight, &kFlatten, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 1, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const DWORD kZero[5] = {0, 0, 0, 0, 0};
const DWORD kCaps[5] = {0x10003, 0, 0, 0, 0};
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, sizeof(CropTool), 0, kZero, kZero, kCaps, kParams, kPanes};

const char *const kKeys[5] = {"left", "top", "width", "height", "flatten"};

CropTool *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<CropTool *>(LVGetDataAddress(s, t)) : nullptr; }
int *Number(CropTool *d, int i) { return &d->left + i; }

// The hook's user word is 32 bits: it names the block by its place in this table.
std::vector<CropTool *> g_hooked;
// Returns the block's place plus 1, so 0 names no block. A block already in the table keeps its
// number; otherwise it takes the first emptied slot, or a new one at the end. With the table {A,
// null, C}, B gets 2. Slots are emptied and not erased, because erasing one would shift the
// numbers that installed hooks still carry.
DWORD HookNumber(CropTool *d) {
  for (size_t i = 0; i < g_hooked.size(); ++i)
    if (g_hooked[i] == d) return DWORD(i + 1);
  for (size_t i = 0; i < g_hooked.size(); ++i)
    if (!g_hooked[i]) return g_hooked[i] = d, DWORD(i + 1);
  g_hooked.push_back(d);
  return DWORD(g_hooked.size());
}
// A number out of range, or one whose slot ToolTerminate has emptied, gives null, and CropHookProc
// then leaves the message alone.
CropTool *Hooked(DWORD n) { return n >= 1 && n <= g_hooked.size() ? g_hooked[n - 1] : nullptr; }

bool Engaged(const CropTool *d) { return (d->flags & kEngaged) && !(d->flags & kNoWindow); }
bool IsImage(LVSITE *s, HWND w) { return w && IsWindow(w) && LVIsImageWnd(s, w); }

// The rectangle (left, top, left + width, top + height) of the numbers is empty; formed in
// 64 bits, since the numbers may be any 32-bit value.
bool NumbersEmpty(const CropTool *d) { return d->width <= 0 || d->height <= 0; }

// The image object is taken and released within the call. Without a window or an image the size is
// 0 by 0, which Apply later sees as a rectangle lying outside the image.
SIZE ImageSize(LVSITE *s, HWND w) {
  void *obj = w ? LVGetImageObj(s, w) : nullptr;
  if (!obj) return SIZE{0, 0};
  SIZE sz = LVGetDocSize(s, obj);
  LVReleaseObj(s, obj);
  return sz;
}

// The image-coordinate rectangle of the numbers: (left, H - top - height, left + width, H - top),
// held to the 32-bit range.
RECT ImageRect(const CropTool *d, int H) {
  // The clamp keeps a far-off edge at the limit instead of letting it wrap to the other side. With
  // H = 100, left 5, top 10, width 20 and height 30 the result is {5, 60, 25, 90}, where the
  // RECT's top is the smaller y, counted from the bottom edge.
  auto clamp = [](long long v) { return LONG(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
  return RECT{d->left, clamp((long long)H - d->top - d->height), clamp((long long)d->left + d->width),
              clamp((long long)H - d->top)};
}

// Control ids in the pane are shifted by an amount the host chooses, so callers pass the plain id.
// The result is null while no pane is attached, and callers test for that.
HWND Item(CropTool *d, int id) {
  return d->paneWindow && d->pane ? GetDlgItem(d->paneWindow, id + LVGetPaneIDShift(d->site, d->pane)) : nullptr;
}

// Read from the profile at each use and not kept in the block, so the instances share one choice
// and a change counts at once.
int NewWnd(LVSITE *s) { return LVGetProfileInt(s, "Select Wnd Tool", "NewWnd", 0); }

void Message(LVSITE *s, UINT id) {
  char text[256] = {}, caption[32] = {};
  LoadStringA(Module(), id, text, sizeof text);
  LoadStringA(Module(), 300, caption, sizeof caption);
  LVErrorMessageBox(s, 0, text, caption, nullptr, MB_TASKMODAL);
}

// Brings the pane's edits and buttons in line with the numbers. It does nothing unless a pane is
// attached and the tool is engaged; a missing image window does not stop it. Pass false for
// writeNumbers when only the enabling of the controls can have changed.
void UpdatePane(CropTool *d, bool writeNumbers) {
  LVSITE *s = d->site;
  if (!d->pane || !d->paneWindow || !(d->flags & kEngaged)) return;
  const bool hadFocus = GetFocus() != nullptr;
  if (writeNumbers) {
    // A negative width or height is shown as 0, but the field itself keeps its value.
    const int shown[4] = {d->left, d->top, std::max(d->width, 0), std::max(d->height, 0)};
    for (int i = 0; i < 4; ++i)
      if (HWND e = Item(d, 1000 + i)) {
        char b[16];
        snprintf(b, sizeof b, "%d", shown[i]);
        char cur[16] = {};
        GetWindowTextA(e, cur, sizeof cur);
        // An edit is written only if its text differs. While the user types 12 the field already
        // holds 12, so the text is left alone and the caret does not jump.
        if (strcmp(cur, b) != 0) {
          // An edit sends EN_CHANGE from inside SetWindowTextA, so the flag needs to be up just
          // for the length of that call.
          g_writingNumbers = true;
          SetWindowTextA(e, b);
          g_writingNumbers = false;
        }
      }
  }
  const bool any = !NumbersEmpty(d);
  if (HWND a = Item(d, 105)) EnableWindow(a, any);
  if (HWND n = Item(d, 107)) EnableWindow(n, any);
  if (HWND f = Item(d, 1004)) EnableWindow(f, NewWnd(s) != 0);
  // Disabling the control that has the focus can leave no window with it, and keystrokes would
  // then go nowhere, so the focus moves to the pane.
  if (hadFocus && !GetFocus()) {
    HWND to = d->paneWindow ? d->paneWindow : LVGetActiveOLEFrameWnd(s);
    if (to) SetFocus(to);
  }
}

void DeleteSelHandler(CropTool *d) {
  if (d->selHandler) LVDeleteSelHandler(d->site, d->selHandler);
  d->selHandler = nullptr;
}

// Stores a rectangle as the numbers. With convert, r is in image coordinates and top is turned to
// count from the upper edge, the reverse of ImageRect: for H = 100 and r = {5, 60, 25, 90}, height
// becomes 30 and top 100 - 30 - 60 = 10. setFrame passes r on to the frame unconverted, so it
// suits image coordinates only.
void SetCropRect(CropTool *d, const RECT &r, bool setFrame, bool convert) {
  if (setFrame && Engaged(d)) d->frame->SetRect(d->imageWindow, r);
  d->left = r.left;
  d->top = r.top;
  d->width = int(std::clamp<long long>((long long)r.right - r.left, INT32_MIN, INT32_MAX));
  d->height = int(std::clamp<long long>((long long)r.bottom - r.top, INT32_MIN, INT32_MAX));
  if (convert && !(d->flags & kNoWindow)) {
    const int H = ImageSize(d->site, d->imageWindow).cy;
    // Needs the new height from the line before, and d->top still holding the unconverted r.top.
    d->top = int(std::clamp<long long>((long long)H - d->height - d->top, INT32_MIN, INT32_MAX));
  }
  UpdatePane(d, true);
}

// Undoes the settings of BeginNewRect but leaves the handler itself alive, because this runs
// inside the handler's own notice. DeleteSelHandler removes it later.
void EndNewRect(CropTool *d) {
  LVSITE *s = d->site;
  if (d->selHandler) {
    LVSetSelHandlerFrg(s, d->selHandler, nullptr, nullptr);
    LVSetDefFrgType(s, d->selHandler, -1);
    LVSetSelHandlerWnd(s, d->selHandler, nullptr);
    LVEndSelectFrg(s, d->selHandler);
  }
  d->drawingNewRect = 0;
}

void CropSelNotify(LVSITE *, SelHandler *, LPARAM user, FRAGMENT *fragment, int inProgress) {
  CropTool *d = reinterpret_cast<CropTool *>(user);
  if (!d || !fragment) return;
  LVRECT b;
  if (!GetFragmentBoundRect(fragment, &b)) return;
  RECT r;
  LVRectToRect(&r, &b);
  // While the user is still drawing, just the numbers follow. The frame takes the rectangle once
  // the drawing is finished, and the selection mode then ends, so later clicks reach the frame's
  // handles.
  if (inProgress) {
    SetCropRect(d, r, false, true);
  } else {
    SetCropRect(d, r, true, true);
    EndNewRect(d);
  }
}
int CropSelQuery(LVSITE *, SelHandler *, LPARAM, HWND) { return 1; }
void CropSelNothing(LVSITE *, SelHandler *, LPARAM) {}

// Lets the user draw a rectangle from nothing with the host's selection handler. Callers start it
// when the frame is empty; otherwise the mouse belongs to the frame.
void BeginNewRect(CropTool *d) {
  LVSITE *s = d->site;
  if (!Engaged(d)) return;
  if (!d->selHandler) {
    // The handler carries the plain address of the block, so it has to be deleted before the block
    // goes away; the detach of the pane does that.
    LVSELHANDLERDESC desc = {1, CropSelNotify, CropSelQuery, CropSelNothing, nullptr, reinterpret_cast<LPARAM>(d)};
    d->selHandler = LVCreateSelHandler(s, &desc);
  }
  if (!d->selHandler) return;
  LVSetStatusBarSources(s, d->selHandler, 0, g_source);
  LVBeginSelectFrg(s, d->selHandler, nullptr, nullptr);
  LVSetDefFrgType(s, d->selHandler, 1);
  LVSetDefFrgInversion(s, d->selHandler, 0);
  LVSetSelHandlerWnd(s, d->selHandler, d->imageWindow);
}

void ShowFrame(CropTool *d) {
  LVSITE *s = d->site;
  if (!Engaged(d)) return;
  LVFreezeError(s);
  const SIZE sz = ImageSize(s, d->imageWindow);
  LVUnfreezeError(s);
  // The frame is set even from empty numbers, since its Empty() then decides whether a selection
  // handler is needed.
  d->frame->SetRect(d->imageWindow, ImageRect(d, sz.cy));
  DeleteSelHandler(d);
  if (d->frame->Empty()) BeginNewRect(d);
}

// the crop area (grown by 3) erased from the window the frame leaves
void EraseFromPrevious(CropTool *d) {
  HWND w = d->previousWindow;
  if (!w || !IsWindow(w) || NumbersEmpty(d)) return;
  RECT r = {LONG(d->left - 3), LONG(d->top - 3), LONG((long long)d->left + d->width + 3),
            LONG((long long)d->top + d->height + 3)};
  LVWAToClientRect(d->site, w, &r, 64);
  InvalidateRect(w, &r, TRUE);
  // Repaints at once instead of waiting for the message queue to run dry, so the old marks are
  // gone before a frame is drawn elsewhere.
  UpdateWindow(w);
}

// Moves the tool to another image window, or to none with nullptr. The numbers are kept, so the
// same rectangle shows again on the next image window.
void SetImageWindow(CropTool *d, HWND window) {
  LVSITE *s = d->site;
  if (window == d->imageWindow) return;
  d->previousWindow = d->imageWindow;
  d->imageWindow = window;
  EraseFromPrevious(d);
  // The flag has to be settled before Engaged() is asked below, since it decides between showing
  // the frame and clearing it.
  if (IsImage(s, window)) d->flags &= ~kNoWindow;
  else d->flags |= kNoWindow;
  if (Engaged(d)) {
    ShowFrame(d);
  } else {
    EraseFromPrevious(d);
    DeleteSelHandler(d);
    d->frame->SetRect(nullptr, RECT{0, 0, 0, 0});
  }
  UpdatePane(d, true);
}

void Engage(CropTool *d) {
  if (d->flags & kEngaged) return;
  // Set before the calls below, because both ShowFrame and UpdatePane return early without it.
  d->flags |= kEngaged;
  LVWantMouseInput(d->site, reinterpret_cast<INT_PTR>(d->imageWindow));
  ShowFrame(d);
  UpdatePane(d, true);
}

void Disengage(CropTool *d) {
  if (!(d->flags & kEngaged)) return;
  // From here Engaged() is false: the ants, the cursor and new drags stop, although the hook stays
  // installed until RemoveHook.
  d->flags &= ~kEngaged;
  EraseFromPrevious(d);
  DeleteSelHandler(d);
  UpdatePane(d, true);
}

POINT Snapped(CropTool *d, LPARAM lp) {
  // The casts to short keep the sign: a drag past the left edge of the window gives x = -1 and not
  // 65535.
  POINT p = {short(LOWORD(lp)), short(HIWORD(lp))};
  LVAlignToGridAndGuides(d->site, d->imageWindow, &p);
  return p;
}

void NumbersFromFrame(CropTool *d) { SetCropRect(d, d->frame->Rect(), false, true); }

// Sees the messages of the host's windows for one instance. It returns 2 for what it leaves to
// others, and 1 with *value set for what it takes itself.
int CropHookProc(LVSITE *s, MSG *msg, DWORD user, int *value) {
  CropTool *d = Hooked(user);
  if (!d || !msg || !value) return 2;
  if (*value != 4) {
    if (msg->message == WM_TIMER) {
      // The ants rest during a drag, when the frame is empty and when its window is gone; the
      // phase moves on by one with each drawing.
      if (Engaged(d) && !d->antsSuspended && !d->frame->Empty() && IsWindow(d->frame->Window()))
        d->frame->DrawAnts(d->antPhase++);
      return LVDefLVHookProc(s, msg, value);
    }
    if (msg->message == HOOKMSG_INSTALLED || msg->message == HOOKMSG_REMOVED) {
      *value = 0;
      return 1;
    }
    return 2;
  }
  switch (msg->message) {
    case WM_DESTROY:
      if (msg->hwnd == d->imageWindow) SetImageWindow(d, nullptr);
      return 2;
    case WM_SETCURSOR:
      if (HIWORD(msg->lParam) && LOWORD(msg->lParam) == HTCLIENT && msg->hwnd == d->imageWindow &&
          IsImage(s, msg->hwnd) && Engaged(d) && d->frame->SetCursorForHit(true)) {
        *value = 1;
        return 1;
      }
      return 2;
    case WM_KEYDOWN:
    case WM_KEYUP:
      // Shift changes how the frame shapes its rectangle, so the numbers are read again at once
      // and not at the next mouse move. The key itself is passed on.
      if (msg->wParam == VK_SHIFT && !d->drawingNewRect) {
        d->frame->SetKeyState(msg->message == WM_KEYDOWN ? 16 : 0);
        NumbersFromFrame(d);
      }
      return 2;
    case WM_LBUTTONDOWN: {
      if (msg->hwnd != d->imageWindow || !Engaged(d) || !IsImage(s, msg->hwnd)) return 2;
      d->buttonDown = 1;
      // An empty frame has no handles to drag, so the press is left to the selection handler,
      // which reports through CropSelNotify. The flag makes the move and the release step aside as
      // well.
      d->drawingNewRect = d->frame->Empty() ? 1 : 0;
      if (d->drawingNewRect) return 2;
      d->antsSuspended = 1;
      const POINT p = Snapped(d, msg->lParam);
      d->frame->BeginDrag(p.x, p.y);
      *value = 0;
      return 1;
    }
    case WM_MOUSEMOVE: {
      if (!d->buttonDown || d->drawingNewRect) return 2;
      const POINT p = Snapped(d, msg->lParam);
      d->frame->Drag(p.x, p.y);
      NumbersFromFrame(d);
      *value = 0;
      return 1;
    }
    case WM_LBUTTONUP: {
      if (!d->buttonDown) return 2;
      d->buttonDown = 0;
      if (d->drawingNewRect) return 2;
      d->antsSuspended = 0;
      const POINT p = Snapped(d, msg->lParam);
      d->frame->EndDrag(p.x, p.y);
      NumbersFromFrame(d);
      // A drag can shrink the rectangle to nothing. The frame then offers no handle, so the tool
      // goes back to drawing a new one.
      if (d->frame->Empty()) {
        DeleteSelHandler(d);
        BeginNewRect(d);
      }
      *value = 0;
      return 1;
    }
    case 0x4DC:
      // Three cases: a nonzero wParam makes the sender the image window, both values zero mean no
      // window, and a zero wParam with a nonzero lParam changes nothing.
      if (msg->wParam) SetImageWindow(d, msg->hwnd);
      else if (!msg->lParam) SetImageWindow(d, nullptr);
      return 2;
    default: return 2;
  }
}

void InstallHook(CropTool *d) {
  if (d->hook) return;
  LVHOOKDESC desc = {CropHookProc, HookNumber(d), 0x1005, Module()};
  d->hook = LVSetLVHook(d->site, &desc);
}
void RemoveHook(CropTool *d) {
  if (d->hook) LVRemoveLVHook(d->site, d->hook);
  d->hook = nullptr;
}

void Apply(CropTool *d) {
  LVSITE *s = d->site;
  if (NumbersEmpty(d)) {
    Message(s, 301);
    return;
  }
  const SIZE sz = ImageSize(s, d->imageWindow);
  const RECT r = ImageRect(d, sz.cy), all = {0, 0, sz.cx, sz.cy};
  RECT in;
  // A rectangle partly outside the image passes; one that only touches it does not. For an image
  // 100 wide, left = 100 with width = 20 shares no pixel and gives message 302.
  if (!IntersectRect(&in, &r, &all)) {
    Message(s, 302);
    return;
  }
  // The host runs the tool, and the cutting itself is done in ToolProcessBegin.
  if (int res = LVToolExecute(s, d->toolInstance, 0, 2, nullptr, nullptr)) {
    LVPrintError(s, res, d->toolInstance);
  } else {
    LVFreezeError(s);
    LVUnfreezeError(s);
  }
}

INT_PTR DlgProc(LVSITE *s, HWND window, CropTool *d, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_PANEATTACH: {
      // Window and pane are stored first, since Item() and UpdatePane() do nothing without them.
      d->paneWindow = window;
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      InstallHook(d);
      // The tool is not engaged yet, so this just records the window and its flag. Engage then
      // asks for the mouse input of that window and shows the frame.
      SetImageWindow(d, LVGetActiveImageWnd(s));
      Engage(d);
      if (HWND list = Item(d, 106)) {
        SendMessageA(list, CB_RESETCONTENT, 0, 0);
        // The order of the entries counts: index 1 is the new window, and the stored NewWnd
        // setting is compared with that index.
        SendMessageA(list, CB_ADDSTRING, reinterpret_cast<WPARAM>(Module()), reinterpret_cast<LPARAM>("ib_oldwnd"));
        SendMessageA(list, CB_ADDSTRING, reinterpret_cast<WPARAM>(Module()), reinterpret_cast<LPARAM>("ib_newwnd"));
        SendMessageA(list, CB_SETCURSEL, NewWnd(s) ? 1 : 0, 0);
      }
      CheckDlgButton(window, 1004 + LVGetPaneIDShift(s, d->pane), d->flatten ? BST_CHECKED : BST_UNCHECKED);
      // the spins step over every number a rectangle may hold
      for (int i = 0; i < 4; ++i)
        if (HWND e = Item(d, 1000 + i))
          SendMessageA(e, 1135, WPARAM(i < 2 ? INT32_MIN : 0), LPARAM(INT32_MAX));
      UpdatePane(d, true);
      return 1;
    }
    case WM_PANEDETACH:
      d->antsSuspended = 1;
      Disengage(d);
      RemoveHook(d);
      DeleteSelHandler(d);
      d->frame->SetRect(RECT{0, 0, 0, 0});
      // Cleared last. From now on Item, UpdatePane and the WM_COMMAND case do nothing.
      d->pane = nullptr;
      return 1;
    case 1239:  // the pane's tool window became, or stopped being, the active one
      if (wp) {
        Engage(d);
        if (HWND list = Item(d, 106)) {
          const LRESULT sel = SendMessageA(list, CB_GETCURSEL, 0, 0);
          LVWriteProfileInt(s, "Select Wnd Tool", "NewWnd", sel == 1 ? 1 : 0);
        }
      } else {
        Disengage(d);
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) && !HIWORD(wp)) {
        RemoveHook(d);
        InstallHook(d);
        // Engage returns early if the flag is set, so clearing it makes the frame and the pane
        // come up afresh when the window is activated.
        d->flags &= ~kEngaged;
        Engage(d);
      }
      return 0;
    case WM_COMMAND: {
      if (!d->pane) return 0;
      const int id = int(LOWORD(wp)) - LVGetPaneIDShift(s, d->pane);
      const int code = HIWORD(wp);
      switch (id) {
        case 105:
          Apply(d);
          return 1;
        case 106:
          if (code == 1) {
            const LRESULT sel = SendMessageA(Item(d, 106), CB_GETCURSEL, 0, 0);
            LVWriteProfileInt(s, "Select Wnd Tool", "NewWnd", sel == 1 ? 1 : 0);
            // The numbers are untouched; the choice of window only decides whether the flatten box
            // is enabled.
            UpdatePane(d, false);
          }
          return 1;
        case 107:
          d->left = d->top = d->width = d->height = 0;
          d->frame->SetRect(RECT{0, 0, 0, 0});
          DeleteSelHandler(d);
          BeginNewRect(d);
          UpdatePane(d, true);
          return 1;
        case 1000:
        case 1001:
        case 1002:
        case 1003: {
          if (code != EN_CHANGE || g_writingNumbers) return 1;
          BOOL ok = FALSE;
          const int v = int(GetDlgItemInt(window, int(LOWORD(wp)), &ok, TRUE));
          // An empty edit or a lone minus sign is no number yet, so the old value stays while the
          // user is typing.
          if (!ok) return 1;
          int *field = Number(d, id - 1000);
          if (*field == v) return 1;
          *field = v;
          UpdatePane(d, true);
          if (Engaged(d)) {
            const SIZE sz = ImageSize(s, d->imageWindow);
            d->frame->SetRect(d->imageWindow, ImageRect(d, sz.cy));
            DeleteSelHandler(d);
            if (d->frame->Empty()) BeginNewRect(d);
          }
          return 1;
        }
        case 1004:
          d->flatten = IsDlgButtonChecked(window, int(LOWORD(wp))) == BST_CHECKED ? 1 : 0;
          return 1;
        default: return 1;
      }
    }
    default: return 0;
  }
}

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }

LVEXPORT int ToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, Module(), 20000); }

LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  CropTool *d = Data(s, t);
  if (!d) return LVE_BADARG;
  if (g_instances++ == 0) g_source = LVRegisterSBSource(s, 2, 100, 1);
  d->site = s;
  d->toolInstance = t;
  d->flags = 0;
  d->imageWindow = d->previousWindow = nullptr;
  d->hook = nullptr;
  d->selHandler = nullptr;
  // Relies on kKeys and the first five fields having the same order; a missing entry gives 0.
  for (int i = 0; i < 5; ++i) *Number(d, i) = LVGetProfileInt(s, "Crop_Tool", kKeys[i], 0);
  d->flatten = d->flatten ? 1 : 0;
  d->reserved1 = d->reserved2 = 0;
  d->antsSuspended = 0;
  d->buttonDown = d->drawingNewRect = 0;
  // With nothrow a lack of memory becomes a return code and no exception passes through the C
  // entry point.
  d->frame = new (std::nothrow) CropFrame(s, Module());
  return d->frame ? 0 : LVE_MEMORY;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  CropTool *d = Data(s, t);
  if (!d) return 0;
  LVCloseAllToolTuners(s, t);  // the pane detaches (hook, handler, frame) while the frame lives
  if (g_instances > 0 && --g_instances == 0) {
    LVUnregisterSBSource(s, g_source);
    g_source = 0;
  }
  // A hook call that comes late now finds null under its number, and the slot is free for the next
  // instance.
  for (CropTool *&p : g_hooked)
    if (p == d) p = nullptr;
  if (d->frame) {
    if (IsImage(s, d->imageWindow)) d->frame->SetRect(RECT{0, 0, 0, 0});
    delete d->frame;
    d->frame = nullptr;
  }
  for (int i = 0; i < 5; ++i) LVWriteProfileInt(s, "Crop_Tool", kKeys[i], *Number(d, i));
  return 0;
}

// The host reads and writes the numbers in the block itself: both entries do nothing.
LVEXPORT int ToolGetParameter(LVSITE *, LVTOOLINSTANCE *, int, int, void *) { return 0; }
LVEXPORT int ToolSetParameter(LVSITE *, LVTOOLINSTANCE *, int, int, void *) { return 0; }

// The crop: the host cuts the document of the tool's window to the rectangle.
LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  CropTool *d = Data(s, t);
  if (!d) return LVE_BADARG;
  const int newWindow = NewWnd(s) ? 1 : 0;
  void *obj = d->imageWindow ? LVGetImageObj(s, d->imageWindow) : nullptr;
  if (!obj) return LVE_NOENTRY;
  const SIZE sz = LVGetDocSize(s, obj);
  const RECT r = ImageRect(d, sz.cy);
  // The image object is held until the host has finished with it and released on success and
  // failure alike.
  HWND done = LVCropDocument(s, obj, &r, newWindow, d->flatten ? 1 : 0, nullptr);
  LVReleaseObj(s, obj);
  // a crop the host could not make is reported, never shown as done
  if (!done) {
    // A host that left no error code still yields LVE_MEMORY, so a failure cannot come back as 0.
    const int code = LVGetErrorCode(s);
    return code ? code : LVE_MEMORY;
  }
  return 0;
}

LVEXPORT int ToolProcessEnd(LVSITE *, LVTOOLINSTANCE *) { return 0; }

LVEXPORT INT_PTR CropDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  CropTool *d = user ? Data(s, user->tool) : nullptr;
  // A block without a frame, as after a failed ToolInit, gets no pane messages, so DlgProc may use
  // d->frame untested.
  return d && d->frame ? DlgProc(s, window, d, message, wp, lp) : 0;
}

}  // extern "C"
