// Shared state of the user layer. One lock guards every structure here; it is never held
// while a window procedure, hook or callback runs.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Posted by TranslateMessage for F1; DefWindowProc makes it the window's WM_HELP.
#ifndef WM_KEYF1
#define WM_KEYF1 0x004D
#endif

namespace lvu {

extern std::mutex g_mx;
using Lock = std::unique_lock<std::mutex>;

struct WndClass {
  std::string name;  // as registered
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0, wndExtra = 0;
  HINSTANCE inst = nullptr;
  HICON icon = nullptr, iconSm = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;
  WORD menuId = 0;
  std::vector<uint8_t> extra;
  bool system = false;
  int users = 0;  // windows of the class that exist
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  ULONGLONG due;
};

struct SentMsg {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  bool replied = false;
  bool notify = false;  // nobody waits for the answer
  DWORD senderTid = 0;
};

struct Queue {
  DWORD tid = 0;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMsg>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  std::condition_variable cv;
  std::vector<std::shared_ptr<SentMsg>> receiving;  // messages being answered, innermost last
  DWORD msgTime = 0;
  POINT msgPos{0, 0};
  bool sleeping = false;  // in its wait for messages, past telling the display
  // Bumped by whatever may bring the thread a message (a post, a sent message, input, a window
  // to paint, the quit flag, a timer set). A look at the whole queue that found nothing at all
  // keeps the count it saw and the next timer's due time (quietStamp, quietDue: the owning
  // thread's alone), so the looks of the idle passes that follow find nothing new without the
  // lock or a clock read.
  std::atomic<uint64_t> stamp{0};
  uint64_t quietStamp = ~0ull;
  ULONGLONG quietDue = 0;
  int64_t quietDueSec = 0;  // quietDue on the coarse clock's terms
  long quietDueNsec = 0;
  unsigned quietLooks = 0;  // looks still to come before the clock is read again
  // The key down last taken from the input, when the keyboard's layout gave it characters of
  // its own (keyText, UTF-8; empty when the layout gives none): TranslateMessage types them
  bool keyTyped = false;
  MSG keyMsg{};
  std::string keyText;
  void changed() { stamp.fetch_add(1, std::memory_order_release); }
  void wake() {
    changed();
    cv.notify_all();
  }
};

enum : uint8_t { PaintNotListed, PaintListed, PaintParked };

struct Wnd {
  HWND h = nullptr;
  WndClass *cls = nullptr;
  DWORD tid = 0;
  DWORD style = 0, exStyle = 0;
  HWND parent = nullptr;  // the desktop for top-level windows
  HWND owner = nullptr;
  std::vector<HWND> children;  // z-order, topmost first
  RECT rect{};                 // in the parent's client coordinates (screen for top-level)
  RECT client{};               // in window coordinates
  std::string text;
  WNDPROC proc = nullptr;
  HINSTANCE inst = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::vector<uint8_t> extra;
  std::vector<std::pair<std::string, HANDLE>> props;
  HMENU menu = nullptr;
  // painting: whoever gives a window an update region, a frame to draw or an internal
  // paint calls paintPending (needFrame for the frame), whoever takes them away paintSettled
  std::vector<RECT> update;  // client coordinates
  bool erase = false;
  bool ncDirty = false;
  bool internalPaint = false;
  bool painting = false;
  uint8_t paintListed = 0;  // PaintListed, PaintParked (hidden) or not in the paint list
  unsigned beginCount = 0;  // BeginPaint calls, to tell whether WM_PAINT painted
  HBITMAP surface = nullptr;  // top-level windows
  int surfaceCx = 0, surfaceCy = 0;
  // state
  bool destroying = false;
  bool created = false;  // WM_CREATE done
  bool dialog = false;
  DWORD helpId = 0;  // context help id (Get/SetWindowContextHelpId; a dialog's from its template)
  SCROLLINFO sb[2]{};
  bool sbShown[2]{false, false};
  bool iconic = false, zoomed = false;
  bool restoreMax = false;  // minimised from maximised: a restore maximises it again
  RECT normalRect{};  // where a maximised window goes back to (parent coordinates)
  bool ncActive = false;  // a child's caption drawn active (WM_NCACTIVATE; MDI children)
  HWND lastFocus = nullptr;  // top-level windows: the focus inside it when it was last deactivated
  HWND activatedFrom = nullptr;  // top-level windows: the window active before it, when it was activated
};

struct Hook {
  HHOOK h;
  int type;
  HOOKPROC proc;
  DWORD tid;  // 0 for every thread
  bool removed = false;
};

// ---- lookup (lock held) ----
Wnd *W(HWND h);
Wnd *desktop();
HWND desktopHandle();
std::vector<HWND> topWindowsCopy();  // takes the lock itself
Queue *queueOf(DWORD tid);
Queue *myQueue();  // creates this thread's queue
DWORD curTid();
WndClass *findClass(const char *name, HINSTANCE inst);
bool isTopLevel(Wnd *w);
// A top-level window's owned windows brought just above it (g_mx held).
void raiseOwnedWindows(Wnd *w);
HWND topLevelOf(HWND h);
POINT clientOrigin(Wnd *w);  // screen position of the client (0,0)
POINT windowOrigin(Wnd *w);  // screen position of the window's top-left
void computeClient(Wnd *w);  // client rectangle from the styles
bool visibleChain(Wnd *w);   // visible with every parent
std::string lower(const std::string &s);

// ---- messages ----
LRESULT sendMsg(HWND h, UINT msg, WPARAM wp, LPARAM lp);
bool postMsg(HWND h, UINT msg, WPARAM wp, LPARAM lp);
void wakeQueue(DWORD tid);
void wakeAllQueues();
void removeWindowMessages(Queue *q, HWND h);  // lock held
void killWindowTimers(HWND h);                // lock held
LRESULT callHooks(int type, int code, WPARAM wp, LPARAM lp, bool *called);
void dropHooksOfThread(DWORD tid);

// ---- windows ----
void notifyParent(HWND h, UINT code);  // WM_COMMAND to the parent with the window's id
void setWindowPosInternal(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags);
void invalidateLocked(Wnd *w, const RECT *rc, bool erase, bool children);
void invalidateUncovered(Wnd *child, const RECT &old);  // the place a child left
void invalidateRisen(const std::vector<HWND> &risen, const RECT &area);  // siblings now above a child sent back
void surfaceFor(Wnd *w);  // keeps the top-level surface sized (lock held)
void destroySurface(Wnd *w);
bool hasUpdate(Wnd *w);
// The windows that may need WM_PAINT are kept in a list, so that looking for one costs
// nothing when none does, however many windows there are (lock held for all four).
void paintPending(Wnd *w);        // lists the window when it has something to paint
void paintSettled(Wnd *w);        // drops it when nothing is left to paint
void needFrame(Wnd *w);           // the frame is to be drawn again: listed, queue woken
void paintForget(Wnd *w);         // a window being freed
void paintShown();                // a window was shown or moved: hidden ones are looked at again
HWND findPaintWindow(DWORD tid);  // a window of the thread that needs WM_PAINT, as the tree
bool paintListedFor(DWORD tid);  // a window of the thread is listed for WM_PAINT (lock held)
                                  // walk finds it: visible with its parents, parents first
void dlgOnFocusChange(HWND newFocus);
// The window to activate in place of a top-level window a modal dialog disabled: the innermost
// modal dialog it owns, else the first enabled window it owns (GW_ENABLEDPOPUP), else none.
HWND modalPopupOf(HWND top);
// The modal dialogs running, the innermost last: (dialog, owner), under the windowing lock.
extern std::vector<std::pair<HWND, HWND>> g_modal;

// ---- input ----
bool takeInput(Lock &lk, Queue *q, HWND filter, UINT first, UINT last, bool remove, MSG *out);
bool GetCursorPosLocked(POINT *p);
LRESULT callProcDirect(HWND h, UINT msg, WPARAM wp, LPARAM lp);
UINT globalAtom(LPCSTR name);
std::string globalAtomName(UINT id);
HBRUSH resolveBrush(HBRUSH b);
void drawScrollBar(HDC dc, const RECT &rc, const SCROLLINFO &si, bool vertical, bool enabled);
void standardNcCalc(DWORD style, DWORD ex, bool menu, RECT *rc);
void registerSystemClass(const char *name, WNDPROC proc, UINT style, int extra, HBRUSH bg, HCURSOR cur);
int screenCx();
int screenCy();
bool pendingInputFor(DWORD tid);
void inputWindowDestroyed(HWND h);  // focus, capture, active cleanup (lock held)
void updateKeyStateFromMsg(const MSG &m);
HFONT defaultFont();
HCURSOR standardCursor(int id);

// ---- controls ----
void registerSystemClasses();
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboListProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogClassProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DesktopProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MessageBoxDlgProc(HWND, UINT, WPARAM, LPARAM);
// A message box shown on the display (msgbox.cpp): the answer, one of the buttons.
int showMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type, const int *buttons, int count,
                   int defaultIndex);
bool displayRunning();
// Where a top-level window w x h pixels goes to sit centred over `over` (over the screen
// when that is hidden, iconic or absent), kept on the screen (LvCentreWindowOver).
POINT centredOver(HWND over, int w, int hgt);
LRESULT CALLBACK MDIClientProc(HWND, UINT, WPARAM, LPARAM);  // mdi.cpp

// Scroll bars inside a window frame (non-client) and scroll-bar controls share this.
LRESULT scrollNcMouse(HWND h, int bar, UINT msg, POINT screenPt);

// drawing helpers for the controls
COLORREF sysColor(int index);
void drawText(HDC dc, const std::string &s, RECT rc, UINT fmt, COLORREF color);
void fillSolid(HDC dc, const RECT &rc, COLORREF c);
void frameSolid(HDC dc, const RECT &rc, COLORREF c);
void draw3d(HDC dc, RECT rc, bool sunken);
int textWidth(HDC dc, const std::string &s);
int lineHeight();

// controls keep their state behind the first pointer-sized window word
template <class T>
T *ctlData(HWND h) {
  return reinterpret_cast<T *>(GetWindowLongPtrA(h, 0));
}

std::string fromWideTemplate(const WORD *&p);  // reads a template string (sz or ordinal)

// the module and resource name an icon was loaded from; false for the standard icons
bool iconSource(HICON icon, HINSTANCE *inst, std::string *name);
int standardIconId(HICON icon);  // IDI_ number of LoadIcon(nullptr, IDI_...), else 0

}  // namespace lvu
