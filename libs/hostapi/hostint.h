// Inner declarations of the host library.
#pragma once

#include <hostapi.h>

#include <string>
#include <type_traits>
#include <vector>

extern HMODULE g_hostModule;
extern int g_screenDpiX, g_screenDpiY;

struct ErrorState {
  LVSITE *site = nullptr;
  int pending = 0;
  LVTOOLINSTANCE *tool = nullptr;
  WORD toolId = 0;
  int code = 0;
  char file[128] = {};
  int line = 0;
  int freeze = 0;
  int sbSource = 0;
  int ints[4] = {};
  long longs[4] = {};
  char *strings[4] = {};
  int privateProcessing = 1;
  // records like any other but never shows: the preview worker's, whose boxes would wait for
  // the user-interface thread while it waits for the worker
  int quiet = 0;
};

struct HookRecord {
  LVHOOKDESC desc;
  HMODULE extraRef;
  int deleted;
  int calls;
  HookRecord *next, *prev;
};

struct HookChain {
  HookRecord *head = nullptr;
  HookRecord *cursor = nullptr;
  WORD cls = 0;
};

struct ToolRecord {
  DWORD used;
  char group[80];
  char idName[20];
  char menuName[50];
  char modulePath[260];
  char iconName[32];
  DWORD typeFlags;
  DWORD lockCount;
  HMODULE module;
  LVTOOLINFO info;
  void *entry[LVEP_COUNT];
};

#pragma pack(push, 1)
struct GroupRecord {
  char name[80];
  DWORD tools, areaTools, otherTools, moduleTools;
};
struct ModuleRecord {
  char path[260];
  FILETIME time;
};
#pragma pack(pop)
static_assert(sizeof(GroupRecord) == 96);
static_assert(sizeof(ModuleRecord) == 268);

struct ToolDatabase {
  LVSITE *site = nullptr;
  std::vector<ModuleRecord> modules;
  std::vector<GroupRecord> groups;  // capacity = size()
  int groupCount = 0;
  std::vector<ToolRecord> tools;
  int toolCount = 0;
  FILETIME programTime = {};
  WORD version = 769;
  int rebuilt = 0;
  const char *regPath = nullptr;
  HMODULE regModule = nullptr;
};

struct WindowMenuManager;
struct ToolWindowList {
  std::vector<LVTOOLWND *> windows;  // the front one the most recently active
  LVTOOLWND *active = nullptr;     // set by activation
  HWND activeWindow = nullptr;     // the tool window active now
  int cascade = 0;                 // places of new windows
  int sideBySide = 0;              // set while a request's second tool opens its panes
  bool ending = false;             // the site's data is going: no activity is passed on
};

struct SitePrivateData {
  HookChain *hooks;
  WindowMenuManager *winMenu;
  ToolDatabase *db;
  ToolWindowList *toolWindows;
  ErrorState *errors;
};

// A dialog pane's template as decoded from the tool module.
struct PaneItem {
  DWORD style, exStyle;
  short x, y, cx, cy;
  WORD id;
  std::string cls, title;
  std::vector<BYTE> data;
  HWND window;
};
struct PaneTemplate {
  short x = 0, y = 0, cx = 0, cy = 0;  // x and y: the pane's place in the window
  std::string title;
  std::vector<PaneItem> items;
};

struct LVPANEGROUP {
  LVTOOLWND *wnd;
  LVTOOLINSTANCE *tool;  // no reference: the tool closes its panes before it dies
  int position;
  int attached;  // the procedure was told WM_PANEATTACH
  LVPANEPROC proc;
  LVTUNERDATA *user;
  int shift;
  int busy;
  int removed;
  int beside;  // placed to the right of the previous pane
  PaneTemplate tpl;
};

struct LVTOOLWND {
  LONG refCount;
  LVSITE *site;
  std::vector<LVTOOLINSTANCE *> tools;  // attached tools (no reference held)
  int bigFont;
  HWND window;
  int closing;
  int controls;                    // controls of every live pane
  std::vector<LVPANEGROUP *> panes;  // display order (oldest first)
  HWND link;                         // the window it was opened for (keeping rule)
  HLVHOOK dialogHook;                // keyboard navigation of its controls
  DWORD hookNumber;
};
// The tool window's record of a window of the pane class (null for any other window).
LVTOOLWND *ToolWndOf(HWND window);
// Activation of a tool window (the class's window procedure): records it as the active one.
void ToolWndActivated(HWND window, bool active);
// A tool window is being destroyed (the class's window procedure): when its record was the
// active one, the next live tool window of the list becomes the active one.
void ToolWndDestroyed(HWND window);
// A new title of a tool window; with `resize` (and not minimised) a changed title re-sizes it.
void ToolWndSetTitle(HWND window, const char *title, bool resize);
// An export of the control library by ordinal (null without the library).
FARPROC CtlProc(int ordinal);

#define LVERR(site, code) LVErrorCode((site), (code), __FILE__, __LINE__, 0)
#define LVERRK(site, code) LVErrorCode((site), (code), __FILE__, __LINE__, 1)

inline SitePrivateData *Priv(LVSITE *s) { return s ? s->priv : nullptr; }
inline ErrorState *Errors(LVSITE *s) { return s && s->priv ? s->priv->errors : nullptr; }
inline ToolDatabase *Db(LVSITE *s) { return s && s->priv ? s->priv->db : nullptr; }

// Calls slot `slot` of interface `i`; a missing interface or slot answers R{}.
template <class R, class... A>
R HostCall(LVSITE *s, int i, int slot, A... a) {
  if (!s || i < 0 || i >= LVIF_COUNT) return R();
  LVHOSTINTERFACE *f = s->iface[i];
  if (!f || !f->table || slot >= f->slotCount || !f->table[slot]) return R();
  auto fn = reinterpret_cast<R (*)(LVHOSTINTERFACE *, A...)>(f->table[slot]);
  if constexpr (std::is_void_v<R>) {
    fn(f, a...);
  } else {
    return fn(f, a...);
  }
}

// tool database internals
ToolRecord *DbFind(ToolDatabase *db, const void *key, int mode);
int DbLoadAtStart(ToolDatabase *db);
void DbWriteIfRebuilt(ToolDatabase *db);
void DbDestroy(ToolDatabase *db);
int DbLock(LVSITE *s, ToolRecord *t);
void DbUnlock(ToolRecord *t);
void DisplayName(LVSITE *s, WORD toolId, LVTOOLINSTANCE *inst, char *out, int size);
int ParseDatabase(ToolDatabase *db, const BYTE *data, size_t size);
int MergeParameters(LVTOOLINFO *info, const LVPARAMDEF *const *list);

// error state internals
ErrorState *ErrorCreate(LVSITE *s);
void ErrorDestroy(ErrorState *e);
int ToolResult(LVSITE *s, int result, LVTOOLINSTANCE *tool);

// parameters
int ToolKinds(const LVTOOLINFO *info);  // bit k: kind k
int StoreValue(LVSITE *s, void *dst, const void *src, int type, int byRef);
LVPARAMDEF *FindParam(const LVTOOLINFO *info, int id);
int ParamListed(LVSITE *s, LVTOOLINSTANCE *t, int id);
void ClearParam(LVSITE *s, LVTOOLINSTANCE *t, int id, int index);
int GetInfoOf(LVSITE *s, LVTOOLINSTANCE *t, LVTOOLINFO *out);

// tool windows
void ToolWndDetach(LVTOOLWND *w, LVTOOLINSTANCE *t);
void ToolWndAttach(LVTOOLWND *w, LVTOOLINSTANCE *t);
void ToolWindowListDestroy(ToolWindowList *l);
// the tool window of a record (made from every live pane); null when it has no controls
HWND ToolWndCreateWindow(LVTOOLWND *w, HWND owner, HWND link);

// window menu
WindowMenuManager *WinMenuCreate(HMENU menu, UINT firstId, int keep);
void WinMenuDestroy(WindowMenuManager *m);

// A failed run's undo step (interface F slot 37): the host takes it back as though it had never
// been recorded (the picture, the undo and redo steps and the modified mark as before it);
// 0 when it cannot (a host without the slot, the step no longer the newest).
int TakeBackObjBackup(LVSITE *s, void *doc);
// The same slot for a run that came to something: its step stands, and what the host kept to
// take it back (the redo steps it replaced) is freed at once.
void SettleObjBackup(LVSITE *s, void *doc);

// tool instance helpers
int RunCaps(LVSITE *s, LVTOOLINSTANCE *t, DWORD *caps);
ZkWA2000::WA *NewOutputImage(LVSITE *s, LVTOOLINSTANCE *t, ZkWA2000::WA *in);

