// Command targets and message maps, CCmdUI, and CWnd tied to its window.
#include <win/afxwin.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

// Routes window messages and commands to C++ objects. AfxWndProc looks up the CWnd tied to a
// handle, and AfxCallWndProc passes the message through WindowProc to OnWndMsg, which searches the
// message maps from the object's own class towards the base. Commands and notifications branch off
// through OnCommand and OnNotify into OnCmdMsg, the same route that CCmdUI::DoUpdate asks about an
// item's state. Two maps tie handles to objects, one permanent and one for temporary objects, and
// a recursive lock guards them together with each window's module state. Creation must be
// bracketed by AfxHookWindowCreate and AfxUnhookWindowCreate, so that the hook ties the right
// object.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

// ---------------------------------------------------------------------------------------
// Message maps

const AFX_MSGMAP *CCmdTarget::GetThisMessageMap() {
  // The root of the map chain holds just the end marker and has no base getter, so a search that
  // gets this far finds nothing and stops without a special case.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}
// The search starts here with the map of the object's own class. GetThisMessageMap needs no
// object, so a derived map can name it as its base getter, as CWnd's map does.
const AFX_MSGMAP *CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// The scan stops at the AfxSig_end entry alone, so a table without one would be read past its end.
// Both ends of the id range count, and the first match wins: a single-id entry placed after a
// range that covers it is not reached. OnWndMsg searches with code 0 and id 0, which entries for
// plain window messages must therefore match.
const AFX_MSGMAP_ENTRY *CCmdTarget::FindMessageEntry(const AFX_MSGMAP_ENTRY *e, UINT msg, UINT code, UINT id) {
  for (; e->nSig != AfxSig_end; ++e)
    if (e->nMessage == msg && e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
  return nullptr;
}

namespace {
// An entry keeps its handler as one generic member pointer. Storing it in pfn and calling through
// another member gives it back its real signature. The entry's nSig is the sole record of which
// member is right, so a wrong nSig calls the handler with the wrong arguments.
union CmdFn {
  AFX_PMSG pfn;
  void (CCmdTarget::*v)();
  BOOL (CCmdTarget::*bw)(UINT);
  void (CCmdTarget::*vw)(UINT);
  void (CCmdTarget::*ui)(CCmdUI *);
  void (CCmdTarget::*notify)(NMHDR *, LRESULT *);
  void (CCmdTarget::*notifyRange)(UINT, NMHDR *, LRESULT *);
};
}  // namespace

// Serves three purposes: running a handler, asking whether one exists (info given), and updating
// an item's state. The type behind extra follows from the matched signature: a CCmdUI for updates,
// an AFX_NOTIFY for notifications; plain command handlers ignore it. TRUE means the message was
// taken.
BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *info) {
  UINT msg = WM_COMMAND;
  UINT entryCode = UINT(code);
  // OnNotify marks its codes with CN_NOTIFY_FLAG in the high word. The update code is ruled out by
  // name first and stays with the WM_COMMAND entries.
  if (code != int(CN_UPDATE_COMMAND_UI) && (UINT(code) & 0xFFFF0000u) == CN_NOTIFY_FLAG) {
    msg = WM_NOTIFY;
    // Notification codes are negative numbers cut to 16 bits on the way here. NM_CLICK, which is
    // -2, arrives with low word 0xFFFE; widening it through short gives 0xFFFFFFFE, the value the
    // header carried, so it can equal the entry's code.
    entryCode = UINT(int(short(LOWORD(UINT(code)))));
  }
  // Because the walk goes from derived to base and leaves at the first match, a derived class's
  // entry hides a base entry for the same command.
  for (const AFX_MSGMAP *map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    const AFX_MSGMAP_ENTRY *e = FindMessageEntry(map->lpEntries, msg, entryCode, id);
    if (!e) continue;
    // The caller just wants to know who would handle the command, so the handler is reported and
    // not run. DoUpdate relies on this to look for a command handler without side effects.
    if (info) {
      info->pTarget = this;
      info->pmf = e->pfn;
      return TRUE;
    }
    CmdFn f;
    f.pfn = e->pfn;
    switch (e->nSig) {
      case AfxSigCmd_v: (this->*f.v)(); return TRUE;
      // The handler's own answer goes back to the caller. On FALSE the base maps are not tried any
      // more, since the search has already ended at this entry.
      case AfxSigCmd_b: return (this->*f.bw)(id);
      case AfxSigCmd_RANGE: (this->*f.vw)(id); return TRUE;
      case AfxSigCmdUI: {
        CCmdUI *ui = static_cast<CCmdUI *>(extra);
        // Cleared beforehand, so a handler that leaves the flag alone counts as having answered.
        // One that sets it makes this call return FALSE, and DoUpdate then treats the item as
        // unhandled.
        ui->m_bContinueRouting = FALSE;
        (this->*f.ui)(ui);
        return !ui->m_bContinueRouting;
      }
      // The handler's result travels through pResult, which OnNotify points at its caller's
      // variable. The return value says just that a handler ran, whatever result it stored.
      case AfxSigNotify_v: {
        AFX_NOTIFY *n = static_cast<AFX_NOTIFY *>(extra);
        (this->*f.notify)(n->pNMHDR, n->pResult);
        return TRUE;
      }
      case AfxSigNotify_RANGE: {
        AFX_NOTIFY *n = static_cast<AFX_NOTIFY *>(extra);
        (this->*f.notifyRange)(id, n->pNMHDR, n->pResult);
        return TRUE;
      }
      default: return FALSE;
    }
  }
  return FALSE;
}

// Begin passes 1 and End passes -1 to the application, so the calls must come in pairs. Without an
// application object they do nothing.
void CCmdTarget::BeginWaitCursor() {
  if (CWinApp *app = AfxGetApp()) app->DoWaitCursor(1);
}
void CCmdTarget::EndWaitCursor() {
  if (CWinApp *app = AfxGetApp()) app->DoWaitCursor(-1);
}
void CCmdTarget::RestoreWaitCursor() {
  if (CWinApp *app = AfxGetApp()) app->DoWaitCursor(0);
}

// Ties the 1 and -1 of BeginWaitCursor and EndWaitCursor to a scope, so the pair stays balanced on
// an early return or an exception as well.
CWaitCursor::CWaitCursor() {
  if (CWinApp *app = AfxGetApp()) app->DoWaitCursor(1);
}
CWaitCursor::~CWaitCursor() {
  if (CWinApp *app = AfxGetApp()) app->DoWaitCursor(-1);
}
void CWaitCursor::Restore() {
  if (CWinApp *app = AfxGetApp()) app->DoWaitCursor(0);
}

// ---------------------------------------------------------------------------------------
// CCmdUI

void CCmdUI::Enable(BOOL on) {
  if (m_hMenu) {
    ::EnableMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther) {
    // A control standing for the command: a focused control losing its enable passes
    // the focus on first.
    if (!on && ::GetFocus() == m_pOther->m_hWnd) ::SetFocus(::GetParent(m_pOther->m_hWnd));
    m_pOther->EnableWindow(on);
  }
  // Set even when there is neither menu nor control. If a handler calls Enable and then lets
  // routing continue, DoUpdate sees that the state was decided and does not replace it with its
  // own.
  m_bEnableChanged = TRUE;
}

// A menu item knows just checked or not, so 2 shows as a plain check there, while a button control
// receives the 2 itself and can show its third state. The WM_GETDLGCODE question keeps BM_SETCHECK
// away from controls that do not call themselves buttons.
void CCmdUI::SetCheck(int check) {
  if (m_hMenu) {
    ::CheckMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther && (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)) {
    m_pOther->SendMessage(BM_SETCHECK, WPARAM(check));
  }
}

void CCmdUI::SetRadio(BOOL on) { SetCheck(on ? 1 : 0); }

void CCmdUI::SetText(LPCSTR text) {
  if (m_hMenu) {
    // ModifyMenuA replaces the item's flags along with its text. The present greyed, disabled and
    // checked bits are read first and passed back in, otherwise a new text would undo an Enable or
    // SetCheck made earlier in the same update.
    UINT state = ::GetMenuState(m_hMenu, m_nIndex, MF_BYPOSITION);
    ::ModifyMenuA(m_hMenu, m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)),
                  m_nID, text);
  } else if (m_pOther) {
    m_pOther->SetWindowText(text);
  }
}

BOOL CCmdUI::DoUpdate(CCmdTarget *target, BOOL disableIfNoHandler) {
  if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return TRUE;  // separators and popups stay as they are
  // Callers reuse one CCmdUI for a whole row of items, so the mark left by the previous item has
  // to go first.
  m_bEnableChanged = FALSE;
  BOOL handled = target->OnCmdMsg(m_nID, int(CN_UPDATE_COMMAND_UI), this, nullptr);
  // An item nobody updated is enabled exactly when a command handler exists for it. With a handler
  // for the command but no update handler, the first OnCmdMsg answers FALSE and the second TRUE,
  // so the item is enabled; with neither, both answer FALSE and it is greyed.
  if (!handled && disableIfNoHandler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{nullptr, nullptr};
    BOOL hasHandler = target->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
    Enable(hasHandler);
  }
  return handled;
}

// A CCmdUI that only records what the route answers (whether a command may run now).
namespace {
// Starts out enabled, so a command without an update handler may run; it takes an explicit
// Enable(FALSE) on the route to block it. The other setters do nothing, as there is no item to
// show a state on.
class CTestCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on) override {
    m_bEnabled = on;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int) override {}
  void SetRadio(BOOL) override {}
  void SetText(LPCSTR) override {}
  BOOL m_bEnabled = TRUE;
};
}  // namespace

// ---------------------------------------------------------------------------------------
// Window objects

namespace {
// Never destroyed, so that objects ending with the program can still look them up.
std::recursive_mutex &mapLock() {
  // Recursive because FromHandle calls FromHandlePermanent while it already holds the lock; a
  // plain mutex would deadlock there.
  static auto *m = new std::recursive_mutex;
  return *m;
}
// Filled by Attach and cleared by Detach. It does not own its objects: removing an entry leaves
// the CWnd alive.
std::map<HWND, CWnd *> &permanentMap() {
  static auto *m = new std::map<HWND, CWnd *>;
  return *m;
}
// Owns its objects, unlike the permanent map: they are deleted by DeleteTempMap, or by Attach when
// a lasting object takes over the handle.
std::map<HWND, CWnd *> &tempMap() {
  static auto *m = new std::map<HWND, CWnd *>;
  return *m;
}
// Set under the lock when a temporary object is made, cleared when the map is emptied: the
// idle passes find an empty map without the lock.
std::atomic<bool> g_tempsMade{false};
// Temporary objects still alive when the program ends go with it.
struct TempMapCleaner {
  ~TempMapCleaner() { CWnd::DeleteTempMap(); }
} g_tempMapCleaner;
// The module state each window of the framework's procedure was tied under (its creator's):
// its messages are handled in that state wherever they are dispatched, so the program's
// windows answer as the program while a library's modal loop runs, and a library's own
// windows keep the library's application and resources.
std::map<HWND, AFX_MODULE_STATE *> &windowStates() {
  static auto *m = new std::map<HWND, AFX_MODULE_STATE *>;
  return *m;
}
// Puts in the framework's procedure; answers the one it replaced.
WNDPROC bindWndProc(HWND h) {
  {
    std::lock_guard<std::recursive_mutex> g(mapLock());
    // Recorded before the procedure is swapped, so the first message to reach AfxWndProc already
    // finds its state. The lock is let go before the call into Windows.
    windowStates()[h] = AfxGetModuleState();
  }
  return WNDPROC(::SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(AfxWndProc)));
}
// Windows reuses handle values, so an entry has to go when its window dies or gives up the
// framework's procedure.
void forgetWindowState(HWND h) {
  std::lock_guard<std::recursive_mutex> g(mapLock());
  windowStates().erase(h);
}
// Null means that no state was recorded; AfxWndProc then handles the message in whichever state is
// current.
AFX_MODULE_STATE *windowState(HWND h) {
  std::lock_guard<std::recursive_mutex> g(mapLock());
  auto it = windowStates().find(h);
  return it == windowStates().end() ? nullptr : it->second;
}
// The object waiting for its window. The hook works per thread, so this is per thread too: windows
// made at the same time on two threads cannot get each other's objects.
thread_local CWnd *t_pendingCreate = nullptr;
thread_local HHOOK t_cbtHook = nullptr;
// The message being handled on this thread, which Default sends on and GetCurrentMessage shows.
// AfxCallWndProc sets it and puts back the old one around each call.
thread_local MSG t_lastMsg{};
}  // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (m_hWnd && !(m_nFlags & WF_TEMPORARY)) {
    // The window outlives its object: cut the tie (and the subclass) first.
    HWND h = m_hWnd;
    // The old procedure goes back just when AfxWndProc is still the outermost one. If something
    // subclassed the window later, writing here would cut that procedure out of the chain.
    if (m_pfnSuper && WNDPROC(::GetWindowLongPtrA(h, GWLP_WNDPROC)) == AfxWndProc) {
      ::SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(m_pfnSuper));
      forgetWindowState(h);
    }
    // Untied before the window is destroyed: WM_DESTROY and WM_NCDESTROY would otherwise find this
    // object in the map and call into it while it is being destructed.
    Detach();
    ::DestroyWindow(h);
  }
}

// Looks up without creating anything. AfxWndProc depends on that: a message for a window without
// an object must not produce a temporary one.
CWnd *CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::recursive_mutex> g(mapLock());
  auto it = permanentMap().find(hwnd);
  return it == permanentMap().end() ? nullptr : it->second;
}

// Prefers the permanent object, then an existing temporary one, and otherwise makes a new
// temporary one. A temporary pointer lasts until the next DeleteTempMap or until Attach claims the
// handle, so callers must not keep it. A null handle gives null.
CWnd *CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::recursive_mutex> g(mapLock());
  if (CWnd *w = FromHandlePermanent(hwnd)) return w;
  auto &temps = tempMap();
  auto it = temps.find(hwnd);
  if (it != temps.end()) return it->second;
  CWnd *w = new CWnd;
  w->m_hWnd = hwnd;
  w->m_nFlags |= WF_TEMPORARY;
  temps[hwnd] = w;
  g_tempsMade.store(true, std::memory_order_release);
  return w;
}

void CWnd::DeleteTempMap() {
  if (!g_tempsMade.load(std::memory_order_acquire)) return;  // one made meanwhile goes next time
  std::map<HWND, CWnd *> temps;
  {
    std::lock_guard<std::recursive_mutex> g(mapLock());
    // The map is emptied under the lock, but its objects are deleted after the lock is released,
    // so no destructor runs while other threads wait for it.
    temps.swap(tempMap());
    g_tempsMade.store(false, std::memory_order_relaxed);
  }
  for (auto &[h, w] : temps) {
    // Without a handle the destructor leaves the real window alone; a temporary object does not
    // own it.
    w->m_hWnd = nullptr;
    delete w;
  }
}

// Refuses a null handle and an object that already has a window. An existing permanent entry for
// the handle is replaced by this object.
BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd || m_hWnd) return FALSE;
  std::lock_guard<std::recursive_mutex> g(mapLock());
  auto &temps = tempMap();
  auto it = temps.find(hwnd);
  if (it != temps.end()) {  // a temporary object of this window gives way
    // The handle is cleared first, so deleting the temporary object cannot affect the window that
    // is being attached.
    it->second->m_hWnd = nullptr;
    delete it->second;
    temps.erase(it);
  }
  permanentMap()[hwnd] = this;
  m_hWnd = hwnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    std::lock_guard<std::recursive_mutex> g(mapLock());
    auto it = permanentMap().find(h);
    // The entry goes just if it still names this object, so detaching an older object cannot untie
    // one attached to the same handle later.
    if (it != permanentMap().end() && it->second == this) permanentMap().erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

// PreSubclassWindow runs between the tie and the change of procedure: an override can already use
// m_hWnd, while messages still go to the old procedure.
BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!::IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
  PreSubclassWindow();
  WNDPROC old = bindWndProc(hwnd);
  // AfxWndProc is not remembered as its own predecessor. DefWindowProc would otherwise call back
  // into AfxWndProc with the same message without end.
  if (old != AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd *parent) {
  HWND control = parent ? ::GetDlgItem(parent->m_hWnd, int(id)) : nullptr;
  return control ? SubclassWindow(control) : FALSE;
}

// The window lives on and its handle is returned. If no procedure was remembered there is nothing
// to put back, and just the tie is cut.
HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper) {
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, LONG_PTR(m_pfnSuper));
    forgetWindowState(m_hWnd);
  }
  m_pfnSuper = nullptr;
  return Detach();
}

// ---- creation: a computer-based-training hook ties the object to its window before the
// window's first message.

LRESULT CALLBACK AfxCbtFilterHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && t_pendingCreate) {
    HWND h = HWND(wParam);
    CWnd *w = t_pendingCreate;
    // Taken out before anything else runs, so a window created from inside PreSubclassWindow is
    // not tied to the same object. The null also tells AfxUnhookWindowCreate that the tie was
    // made.
    t_pendingCreate = nullptr;
    w->Attach(h);
    w->PreSubclassWindow();
    WNDPROC old = bindWndProc(h);
    // For a class from AfxRegisterWndClass the replaced procedure is DefWindowProcA; for a system
    // control it is the control's own, which must keep getting the messages the object does not
    // handle.
    if (old != AfxWndProc) w->m_pfnSuper = old;
  }
  return ::CallNextHookEx(t_cbtHook, code, wParam, lParam);
}

// The hook goes in at the thread's first creation and stays. The pending pointer switches it on;
// while that is null the hook just passes its calls on.
void AfxHookWindowCreate(CWnd *wnd) {
  if (!t_cbtHook) t_cbtHook = ::SetWindowsHookExA(WH_CBT, AfxCbtFilterHook, nullptr, ::GetCurrentThreadId());
  t_pendingCreate = wnd;
}

// TRUE means the hook met the window and tied it. FALSE means creation failed before the hook was
// reached, for example because the class name is unknown.
BOOL AfxUnhookWindowCreate() {
  BOOL wasPending = t_pendingCreate != nullptr;
  t_pendingCreate = nullptr;
  return !wasPending;
}

// The name is built from all the arguments and the module instance, so equal requests share one
// class and different ones cannot collide. The pointer returned stays valid, because map entries
// do not move and none are erased here.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex m;
  static std::map<std::string, std::string> names;
  char name[128];
  std::snprintf(name, sizeof name, "Afx:%p:%x:%p:%p:%p", (void *)AfxGetInstanceHandle(), classStyle, (void *)cursor,
                (void *)background, (void *)icon);
  std::lock_guard<std::mutex> g(m);
  auto it = names.find(name);
  if (it != names.end()) return it->second.c_str();
  WNDCLASSA wc{};
  wc.style = classStyle;
  wc.lpfnWndProc = ::DefWindowProcA;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  WNDCLASSA existing;
  // The class may already exist without being in the cache, so it is looked up before registering.
  // A failure is not cached, and the next call tries again.
  if (!::GetClassInfoA(wc.hInstance, name, &existing) && !::RegisterClassA(&wc)) return nullptr;
  return names.emplace(name, name).first->second.c_str();
}

// Runs before the window exists, so an override can still change the class, style or size in cs.
// FALSE stops the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCTA &cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW));
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU menuOrId, LPVOID param) {
  CREATESTRUCTA cs{};
  cs.dwExStyle = LONG(exStyle);
  cs.lpszClass = className;
  cs.lpszName = title;
  cs.style = LONG(style);
  cs.x = x;
  cs.y = y;
  cs.cx = cx;
  cs.cy = cy;
  cs.hwndParent = parent;
  cs.hMenu = menuOrId;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = param;
  if (!PreCreateWindow(cs)) {
    // No window was made, so no WM_NCDESTROY will come to release the object. Calling
    // PostNcDestroy here gives an object that deletes itself its chance; it must not be touched
    // afterwards.
    PostNcDestroy();
    return FALSE;
  }
  AfxHookWindowCreate(this);
  HWND h = ::CreateWindowExA(DWORD(cs.dwExStyle), cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                             cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  AfxUnhookWindowCreate();
  // A window made and refused (WM_CREATE answered -1) was untied at WM_NCDESTROY, and
  // an object that deletes itself there is gone: this is not touched again.
  return h != nullptr;
}

// Turns corners into a size, so a rectangle from 10 to 110 gives a width of 100. The id travels in
// the menu argument, which Windows reads as the control id when the window is a child.
BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, const RECT &r, CWnd *parent, UINT id,
                    LPVOID param) {
  return CreateEx(exStyle, className, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                  parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(UINT_PTR(id)), param);
}

BOOL CWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT &r, CWnd *parent, UINT id, void *context) {
  return CreateEx(0, className, title, style | WS_CHILD, r, parent, id, context);
}

// The object is untied during this call, when WM_NCDESTROY arrives. If its PostNcDestroy deletes
// it, the pointer is dead on return.
BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// ---- messages

const MSG *CWnd::GetCurrentMessage() { return &t_lastMsg; }

// Sends on the message as it arrived, not the arguments a handler may have changed. It has meaning
// just while a message is being handled.
LRESULT CWnd::Default() { return DefWindowProc(t_lastMsg.message, t_lastMsg.wParam, t_lastMsg.lParam); }

// The replaced procedure comes first, as it holds the behaviour of a subclassed control. It must
// go through CallWindowProcA, since the value Windows returned for it may be a conversion handle
// rather than a plain function address.
LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, msg, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (OnWndMsg(msg, wParam, lParam, &r)) return r;
  // help that no one here takes: a top-level window hands F1 to the main window's help
  // command (Shift, Ctrl or Alt held: the keys mean something else)
  if (msg == WM_HELP && !(GetStyle() & WS_CHILD) && ::GetKeyState(VK_SHIFT) >= 0 && ::GetKeyState(VK_CONTROL) >= 0 &&
      ::GetKeyState(VK_MENU) >= 0) {
    // Once a main window exists the answer is TRUE whatever the command did, which keeps
    // DefWindowProc from passing the help request on as well.
    if (CWnd *main = AfxGetMainWnd(); main && main->m_hWnd) {
      main->SendMessage(WM_COMMAND, ID_HELP, 0);
      return TRUE;
    }
  }
  return DefWindowProc(msg, wParam, lParam);
}

namespace {
// Works as CmdFn does, for window messages. OnWndMsg chooses the member by nSig and unpacks wParam
// and lParam to suit, so a new signature needs a member here and a matching case there.
union WndFn {
  AFX_PMSG pfn;
  void (CWnd::*vv)();
  BOOL (CWnd::*bv)();
  int (CWnd::*is)(LPCREATESTRUCT);
  void (CWnd::*vwii)(UINT, int, int);
  void (CWnd::*vwp)(UINT, CPoint);
  BOOL (CWnd::*bwsp)(UINT, short, CPoint);
  void (CWnd::*vt)(UINT_PTR);
  void (CWnd::*vwww)(UINT, UINT, UINT);
  LRESULT (CWnd::*lwl)(WPARAM, LPARAM);
  void (CWnd::*vW)(CWnd *);
  void (CWnd::*vwwW)(UINT, UINT, CWnd *);
  BOOL (CWnd::*bWww)(CWnd *, UINT, UINT);
  void (CWnd::*vbw)(BOOL, UINT);
  void (CWnd::*vWp)(CWnd *, CPoint);
  void (CWnd::*vMMI)(MINMAXINFO *);
  void (CWnd::*vwWb)(UINT, CWnd *, BOOL);
  BOOL (CWnd::*bD)(HDC);
  void (CWnd::*vHmwb)(HMENU, UINT, BOOL);
  void (CWnd::*vwwh)(UINT, UINT, HMENU);
  void (CWnd::*vwl)(WPARAM, LPARAM);
};
}  // namespace

// Returns TRUE when the message was taken; on FALSE, WindowProc falls back to default handling.
// WM_COMMAND and WM_NOTIFY are matched by id and code on the command route and do not reach the
// map search below.
BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  LRESULT r = 0;
  // Owner-draw messages go to the control's parent, so the reflecting helper gets its chance
  // before this window's own map is searched.
  if ((msg == WM_DRAWITEM || msg == WM_MEASUREITEM || msg == WM_COMPAREITEM || msg == WM_DELETEITEM) && lParam &&
      AfxReflectOwnerDraw(this, msg, wParam, lParam, result))
    return TRUE;
  if (msg == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 1;
    return TRUE;
  }
  if (msg == WM_NOTIFY) {
    NMHDR *hdr = reinterpret_cast<NMHDR *>(lParam);
    if (!hdr || !OnNotify(wParam, lParam, &r)) return FALSE;
    *result = r;
    return TRUE;
  }
  const AFX_MSGMAP_ENTRY *e = nullptr;
  // The loop ends at the first match, so the most derived handler wins. Messages from 0xC000 up,
  // the range RegisterWindowMessage hands out, match no entry here and go on to default handling.
  for (const AFX_MSGMAP *map = GetMessageMap(); map && !e; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
    if (msg < 0xC000) e = FindMessageEntry(map->lpEntries, msg, 0, 0);
  if (!e) return FALSE;
  WndFn f;
  f.pfn = e->pfn;
  switch (e->nSig) {
    case AfxSig_vv: (this->*f.vv)(); break;
    case AfxSig_bv: r = (this->*f.bv)(); break;
    case AfxSig_is: r = (this->*f.is)(reinterpret_cast<LPCREATESTRUCT>(lParam)); break;
    // Widening through short keeps the sign: a coordinate of -10 arrives as 0xFFF6 and would read
    // as 65526 without it.
    case AfxSig_vwii: (this->*f.vwii)(UINT(wParam), short(LOWORD(lParam)), short(HIWORD(lParam))); break;
    case AfxSig_vwp: (this->*f.vwp)(UINT(wParam), CPoint(lParam)); break;
    // The wheel distance is signed as well, so one notch back arrives as -120.
    case AfxSig_bwsp: r = (this->*f.bwsp)(LOWORD(wParam), short(HIWORD(wParam)), CPoint(lParam)); break;
    case AfxSig_vt: (this->*f.vt)(UINT_PTR(wParam)); break;
    case AfxSig_vwww: (this->*f.vwww)(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); break;
    case AfxSig_lwl: r = (this->*f.lwl)(wParam, lParam); break;
    // With a null handle, such as WM_SETFOCUS when no window had the focus before, the handler
    // gets a null pointer. Otherwise the object may be temporary and must not be kept.
    case AfxSig_vW: (this->*f.vW)(FromHandle(HWND(wParam))); break;
    case AfxSig_vwwW: (this->*f.vwwW)(LOWORD(wParam), short(HIWORD(wParam)), FromHandle(HWND(lParam))); break;
    case AfxSig_bWww: r = (this->*f.bWww)(FromHandle(HWND(wParam)), LOWORD(lParam), HIWORD(lParam)); break;
    case AfxSig_vbw: (this->*f.vbw)(BOOL(wParam), UINT(lParam)); break;
    case AfxSig_vWp: (this->*f.vWp)(FromHandle(HWND(wParam)), CPoint(lParam)); break;
    case AfxSig_vMMI: (this->*f.vMMI)(reinterpret_cast<MINMAXINFO *>(lParam)); break;
    case AfxSig_vwWb: (this->*f.vwWb)(LOWORD(wParam), FromHandle(HWND(lParam)), HIWORD(wParam)); break;
    case AfxSig_bD: r = (this->*f.bD)(HDC(wParam)); break;
    case AfxSig_vHmwb: (this->*f.vHmwb)(HMENU(wParam), LOWORD(lParam), HIWORD(lParam)); break;
    case AfxSig_vwwh: (this->*f.vwwh)(LOWORD(wParam), HIWORD(wParam), HMENU(lParam)); break;
    case AfxSig_vwl: (this->*f.vwl)(wParam, lParam); break;
    // A signature without a case counts as not handled, so the message still gets its default
    // treatment.
    default: return FALSE;
  }
  *result = r;
  return TRUE;
}

// With a control handle the code is that control's notification, such as BN_CLICKED, and goes
// straight to the route without the enable test.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  int code = HIWORD(wParam);
  HWND control = HWND(lParam);
  if (!control) {
    // A menu item or accelerator: run it only when the route says it is enabled now.
    CTestCmdUI state;
    state.m_nID = id;
    OnCmdMsg(id, int(CN_UPDATE_COMMAND_UI), &state, nullptr);
    // Reported as handled, so a disabled command ends here and is not offered to default handling.
    if (!state.m_bEnabled) return TRUE;
    // A menu sends 0 in the high word and an accelerator sends 1. Setting one code lets a single
    // map entry serve both.
    code = CN_COMMAND;
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT *result) {
  NMHDR *hdr = reinterpret_cast<NMHDR *>(lParam);
  AFX_NOTIFY n{result, hdr};
  // Just 16 bits fit beside the flag. OnCmdMsg restores the sign, so codes within the signed
  // 16-bit range come back unchanged.
  UINT code = CN_NOTIFY_FLAG | LOWORD(UINT(hdr->code));
  return OnCmdMsg(UINT(hdr->idFrom), int(code), &n, nullptr);
}

// Stores the result before clearing the flag, so whoever sees the flag gone finds the result
// ready. The window itself is not destroyed here.
void CWnd::EndModalLoop(int result) {
  m_nModalResult = result;
  m_nFlags &= ~WF_CONTINUEMODAL;
}

// ---- the framework's window procedure

void AfxReportHandlerException(CException *e) {
  // A CUserException stays silent: by MFC convention the user has already been told when it is
  // thrown.
  if (e && !e->IsKindOf(RUNTIME_CLASS(CUserException))) e->ReportError();
}

LRESULT AfxCallWndProc(CWnd *wnd, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Handlers cause further messages, which come back in here before the outer one is done. Without
  // saving and restoring, Default in the outer handler would send on the inner message.
  MSG saved = t_lastMsg;
  t_lastMsg = MSG{hwnd, msg, wParam, lParam, 0, {0, 0}};
  LRESULT r = 0;
  // A C++ exception must not travel through the Windows code that called the procedure, so every
  // one ends here and becomes a return value.
  try {
    r = wnd->WindowProc(msg, wParam, lParam);
  } catch (CException *e) {
    AfxReportHandlerException(e);
    e->Delete();
    // Creation is called off by -1 for WM_CREATE but by 0 for WM_NCCREATE. Any other message
    // answers 0.
    r = (msg == WM_CREATE || msg == WM_NCCREATE) ? (msg == WM_CREATE ? -1 : 0) : 0;
  } catch (...) {
    AfxMessageBox("An unsupported operation was attempted.", MB_ICONEXCLAMATION);
    r = msg == WM_CREATE ? -1 : 0;
  }
  if (msg == WM_NCDESTROY) {
    // The window is gone: untie, give back the procedure, and let the object go.
    wnd->m_pfnSuper = nullptr;
    forgetWindowState(hwnd);
    wnd->Detach();
    // Comes last because the object may delete itself here. After this just local values and the
    // thread's saved message are used.
    wnd->PostNcDestroy();
  }
  t_lastMsg = saved;
  return r;
}

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Answered before the lookup, so a window running this procedure says so even when no object is
  // tied to it.
  if (msg == WM_QUERYAFXWNDPROC) return 1;
  CWnd *wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd) return ::DefWindowProcA(hwnd, msg, wParam, lParam);
  if (AFX_MODULE_STATE *own = windowState(hwnd)) {
    // Switches to the window's own module state and puts the previous one back when the block is
    // left, so the call has to be made inside it.
    AFX_MAINTAIN_STATE keep(own);
    return AfxCallWndProc(wnd, hwnd, msg, wParam, lParam);
  }
  return AfxCallWndProc(wnd, hwnd, msg, wParam, lParam);
}

// ---- default handlers: the message goes on as it came

const AFX_MSGMAP *CWnd::GetThisMessageMap() {
  typedef CWnd ThisClass;
  // InitMenuPopup is the one message CWnd maps itself. The other default handlers run when a
  // derived class maps their message or calls them from its override.
  static const AFX_MSGMAP_ENTRY entries[] = {
      ON_WM_INITMENUPOPUP(){0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
  return &map;
}
const AFX_MSGMAP *CWnd::GetMessageMap() const { return GetThisMessageMap(); }

// These defaults ignore their arguments and go through Default. An override that calls its base
// with changed values still has the original message processed.
int CWnd::OnCreate(LPCREATESTRUCT) { return int(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
BOOL CWnd::OnEraseBkgnd(HDC) { return BOOL(Default()); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return BOOL(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd *) { Default(); }
void CWnd::OnKillFocus(CWnd *) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CWnd *) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CWnd *) { Default(); }
BOOL CWnd::OnSetCursor(CWnd *, UINT, UINT) { return BOOL(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnContextMenu(CWnd *, CPoint) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO *) { Default(); }
void CWnd::OnActivate(UINT, CWnd *, BOOL) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }

// Before a menu drops, each item asks the command route whether it is enabled or checked. Items
// no handler answers are greyed in the menus of frames (unless they switched that off) and of
// top-level windows; a child window's own popup (a view's context menu of layers, tracked for
// the command it returns) keeps the states it was built with.
void CWnd::OnInitMenuPopup(HMENU popup, UINT, BOOL sysMenu) {
  // Any replaced procedure sees the message first, so whatever it does to the menu is there before
  // the items are counted.
  Default();
  if (sysMenu || !popup) return;
  CCmdTarget *target = this;
  // The questions start at the top-level frame when there is one, so the items are answered by the
  // frame's route even if a child window got the message.
  if (CFrameWnd *frame = GetTopLevelFrame()) target = frame;
  const CFrameWnd *self = dynamic_cast<const CFrameWnd *>(this);
  const BOOL greyUnhandled = self ? self->m_bAutoMenuEnable : !(GetStyle() & WS_CHILD);
  CCmdUI ui;
  ui.m_hMenu = popup;
  ui.m_nIndexMax = UINT(::GetMenuItemCount(popup));
  // The index doubles as the item's position: with m_hMenu set, the CCmdUI setters change the item
  // at m_nIndex.
  for (ui.m_nIndex = 0; ui.m_nIndex < ui.m_nIndexMax; ++ui.m_nIndex) {
    ui.m_nID = ::GetMenuItemID(popup, int(ui.m_nIndex));
    if (ui.m_nID == 0) continue;  // separator
    if (ui.m_nID == UINT(-1)) continue;  // popup
    ui.DoUpdate(target, greyUnhandled);
    ui.m_nIndexMax = UINT(::GetMenuItemCount(popup));  // an update may add items (recent files)
  }
}

// ---- thin calls

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) const { return ::SendMessageA(m_hWnd, msg, wParam, lParam); }
BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) const { return ::PostMessageA(m_hWnd, msg, wParam, lParam); }
void CWnd::SetWindowText(LPCSTR text) { ::SetWindowTextA(m_hWnd, text); }
int CWnd::GetWindowText(LPSTR buffer, int max) const { return ::GetWindowTextA(m_hWnd, buffer, max); }
void CWnd::GetWindowText(CString &text) const {
  int n = ::GetWindowTextLengthA(m_hWnd);
  std::string s(size_t(n) + 1, '\0');
  // The length reported beforehand can be larger than the text, so the string is cut to the number
  // of characters really copied. The extra character is room for the terminating null.
  n = ::GetWindowTextA(m_hWnd, s.data(), n + 1);
  s.resize(size_t(std::max(n, 0)));
  text = CString(std::string_view(s));
}
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
void CWnd::MoveWindow(LPCRECT r, BOOL repaint) { MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint); }
// A null after becomes HWND_TOP, so the window is raised unless flags contains SWP_NOZORDER.
BOOL CWnd::SetWindowPos(const CWnd *after, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
}
void CWnd::GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
void CWnd::GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
void CWnd::CenterWindow(CWnd *alternateOwner) {
  HWND parent = (::GetWindowLongA(m_hWnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(m_hWnd) : nullptr;
  if (!parent) {
    ::LvCentreWindowOver(m_hWnd, alternateOwner ? alternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER));
    return;
  }
  // A child is placed in its parent's client coordinates, which start at 0, 0. A window 100 wide
  // in a client area 400 wide goes to (400 - 100) / 2 = 150; one wider than its parent gets a
  // negative position and sticks out on both sides.
  RECT own{}, area{};
  ::GetWindowRect(m_hWnd, &own);
  ::GetClientRect(parent, &area);
  ::SetWindowPos(m_hWnd, nullptr, (area.right - (own.right - own.left)) / 2, (area.bottom - (own.bottom - own.top)) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
void CWnd::ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
// Left with top, and right with bottom, lie in memory like a POINT, so each corner is converted in
// place.
void CWnd::ClientToScreen(LPRECT r) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}
void CWnd::ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
void CWnd::ScreenToClient(LPRECT r) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT r, BOOL erase) { ::InvalidateRect(m_hWnd, r, erase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
CWnd *CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd *CWnd::SetParent(CWnd *parent) { return FromHandle(::SetParent(m_hWnd, parent ? parent->m_hWnd : nullptr)); }
// Without an owner set, the parent stands in. Either may be a temporary object, or null if there
// is no such window.
CWnd *CWnd::GetOwner() const { return m_hWndOwner ? FromHandle(m_hWndOwner) : GetParent(); }
CWnd *CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
void CWnd::SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemTextA(m_hWnd, id, text); }
int CWnd::GetDlgItemText(int id, CString &text) const {
  HWND c = ::GetDlgItem(m_hWnd, id);
  if (!c) {
    text.Empty();
    return 0;
  }
  FromHandle(c)->GetWindowText(text);
  return text.GetLength();
}
UINT CWnd::GetDlgItemInt(int id, BOOL *ok, BOOL isSigned) const { return ::GetDlgItemInt(m_hWnd, id, ok, isSigned); }
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
CWnd *CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd *CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd *CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd *CWnd::GetCapture() { return FromHandle(::GetCapture()); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
DWORD CWnd::GetStyle() const { return DWORD(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return DWORD(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
namespace {
// Bits to add are applied after those to remove, so a bit in both ends up set: style 6 with remove
// 2 and add 10 gives 14. FALSE means the style was already as asked, and then nothing is
// repositioned either.
BOOL modifyLong(HWND h, int index, DWORD remove, DWORD add, UINT flags) {
  DWORD old = DWORD(::GetWindowLongA(h, index));
  DWORD now = (old & ~remove) | add;
  if (old == now) return FALSE;
  ::SetWindowLongA(h, index, LONG(now));
  // Windows keeps frame measurements, so a changed border or caption takes effect after a
  // SetWindowPos with SWP_FRAMECHANGED. The fixed flags leave size, place, order and activation
  // alone.
  if (flags) ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
}  // namespace
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return modifyLong(m_hWnd, GWL_STYLE, remove, add, flags); }
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) { return modifyLong(m_hWnd, GWL_EXSTYLE, remove, add, flags); }
HMENU CWnd::GetMenu() const { return ::GetMenu(m_hWnd); }
BOOL CWnd::SetMenu(HMENU menu) { return ::SetMenu(m_hWnd, menu); }
void CWnd::DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
BOOL CWnd::IsChild(const CWnd *wnd) const { return wnd && ::IsChild(m_hWnd, wnd->m_hWnd); }
int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
  return ::MessageBoxA(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}
// Grows a client rectangle to the window rectangle for the present styles. The FALSE means that no
// room is added for a menu bar.
void CWnd::CalcWindowRect(LPRECT r, UINT) { ::AdjustWindowRectEx(r, GetStyle(), FALSE, GetExStyle()); }

namespace {
// By handle: no temporary objects for the windows that have children (the idle update of the
// bars reaches every window of the program after each message).
void SendToDescendants(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam, BOOL deep) {
  // Each child gets the message before its own children do. The next sibling is looked up from c
  // afterwards, so a handler must leave c in existence and in its place.
  for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    ::SendMessageA(c, msg, wParam, lParam);
    if (deep) SendToDescendants(c, msg, wParam, lParam, deep);
  }
}
}  // namespace

void CWnd::SendMessageToDescendants(UINT msg, WPARAM wParam, LPARAM lParam, BOOL deep) {
  SendToDescendants(m_hWnd, msg, wParam, lParam, deep);
}

// The climb stops at the first window without WS_CHILD. The test matters because GetParent on a
// popup returns its owner, which would lead past the popup to another top-level window.
CWnd *CWnd::GetTopLevelParent() const {
  HWND h = m_hWnd;
  while (h && (::GetWindowLongA(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
  return FromHandle(h);
}


// FALSE says the message was not used up here and should be translated and dispatched as usual.
BOOL CWnd::PreTranslateMessage(MSG *) { return FALSE; }
