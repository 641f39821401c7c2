// hostapi: where the main program and the tool modules meet.
//
// The main program owns one site (LVSITE) with nine host interfaces through which this
// library calls back into it. The library hangs its own state on the site
// (LVInitSitePrivateData): the error state, the hook chain, the tool database with the
// registered tools of the tool modules, the tool windows and the Window-menu manager.
// Tools are created as instances (LVTOOLINSTANCE), given parameters and run over images
// row by row; their processed rows are blended back under the selection's feathered edge.
//
// A host callback is called through its slot of the interface's table with the interface
// itself first and the export's own arguments (without the site) after it, with the very
// types of the export. Every export answers its no-service value when the site has no
// private data.
#pragma once

#include <windows.h>

#include <fraglib.h>
#include <rastercore.h>
#include <smoothedge.h>

struct SitePrivateData;
struct LVTOOLINSTANCE;
struct LVTOOLWND;  // a tool window record (pane host), counted
struct LVROWREADER;
struct LVROWINSERTER;
class ZK_DRAWCONTEXT;
struct SelHandler;  // a selection handler of the selection library

// ---------------------------------------------------------------------------------------
// Site and host interfaces
struct LVHOSTINTERFACE {
  void **table;  // host callbacks, one a slot
  WORD version;  // 1
  WORD slotCount;
  void *moduleData;  // interfaces B and C only
};

enum { LVIF_A, LVIF_B, LVIF_C, LVIF_D, LVIF_E, LVIF_F, LVIF_G, LVIF_H, LVIF_I, LVIF_COUNT };
// Slots of each interface's table. Interface F: every document slot checks that its document
// is live; LVAddRefObj/LVReleaseObj count the document (a held document stays valid after it
// closed, answering nothing); LVGetObjWA, LVGetLayerImageWA and LVGetLayerMaskWA each hand
// out a new reference the caller releases. Slot 37 (the library's own, no export) takes back
// the step a failed tool run recorded (see TakeBackObjBackup).
enum {
  LVIF_SLOTS_A = 13, LVIF_SLOTS_B = 27, LVIF_SLOTS_C = 30, LVIF_SLOTS_D = 5, LVIF_SLOTS_E = 17,
  LVIF_SLOTS_F = 38, LVIF_SLOTS_G = 2, LVIF_SLOTS_H = 3, LVIF_SLOTS_I = 16
};

struct LVSITE {
  short version;       // 1
  char dbPath[128];    // full path of the tool database file
  LVHOSTINTERFACE *iface[LVIF_COUNT];
  DWORD reserved[23];
  SitePrivateData *priv;
};

// ---------------------------------------------------------------------------------------
// Error codes
#define LVE_OK 0
#define LVE_ABORT 1
#define LVE_SILENT 3
#define LVE_MEMORY 16
#define LVE_LOADDLL 48
#define LVE_LOADDLL_S 49
#define LVE_CREATETOOL 50
#define LVE_CREATETOOL_S 51
#define LVE_NEEDBACKUP_S 53
#define LVE_PIXTYPE 54
#define LVE_PIXTYPE_S 55
#define LVE_NOENTRY 96
#define LVE_INDEX 97
#define LVE_NOTREBUILD 98
#define LVE_GROUP 99
#define LVE_NOROOM 100
#define LVE_NONAME 101
#define LVE_PARAMTYPE 102
#define LVE_NOPARAM 103
#define LVE_NOTOOL 104
#define LVE_OUTMODE 105
#define LVE_NOIMAGE 106
#define LVE_NOOUTIMAGE 107
#define LVE_NOFRAGMENT 108
#define LVE_PARAMSNOTOK 115
#define LVE_NOTLOCKED 116
#define LVE_NOIMAGEWORK 117
#define LVE_NOTEXT 118
#define LVE_NOTEXECUTABLE 119
#define LVE_NOPANE 121
#define LVE_PANEKIND 122
#define LVE_NOTOOLWND 123
#define LVE_BADARG 256
#define LVE_TOOL 512
#define LVE_INTERNAL 768
#define LVE_TOOLSHOWN 1024

// ---------------------------------------------------------------------------------------
// Tools
struct LVPARAMDEF {
  int id;  // negative: a standard parameter
  DWORD reserved;
  DWORD type;  // 0 .. 14
  DWORD count;
  DWORD flags;
  WORD offset;
  WORD reserved2;
};
static_assert(sizeof(LVPARAMDEF) == 24);

#define LVPF_SET 2      // set through the tool's SetParameter
#define LVPF_GET 4      // get through the tool's GetParameter
#define LVPF_GETCOPY 8  // a plain get hands out a copy
#define LVPF_SETCOPY 0x10

// value types
#define LVPT_STRING 6
#define LVPT_POINT 8
#define LVPT_RECT 9
#define LVPT_FRAGMENT 10
#define LVPT_WA 11
#define LVPT_TOOL 12
#define LVPT_TOOLWND 13
#define LVPT_OBJECT 14

struct LVPANEDEF {
  DWORD id;
  DWORD reserved;
  DWORD kindFlags;  // low 3 bits: 0 hook pane, 1 dialog pane; bit 3 opened with the tool
  DWORD procNameId;
  DWORD templateId;
};
static_assert(sizeof(LVPANEDEF) == 20);

struct LVTOOLDESC {
  DWORD version;
  DWORD textBase;
  DWORD iconTextId;
  DWORD entryBase;
  WORD dataSize;
  WORD pixelTypes;
  const DWORD *fragmentFlags;
  const DWORD *methodFlags;
  const DWORD *capsFlags;
  const LVPARAMDEF *const *params;  // null-terminated
  const LVPANEDEF *const *panes;    // null-terminated
};

struct LVTOOLINFO {
  DWORD version;
  DWORD textBase;
  DWORD iconTextId;
  DWORD entryBase;
  WORD dataSize;
  WORD pixelTypes;
  DWORD fragmentFlags[7];
  DWORD methodFlags[7];
  DWORD capsFlags[7];
  int paramCount;
  LVPARAMDEF *params;
  int paneCount;
  LVPANEDEF *panes;
};

// entry points of a tool module
typedef int (*LVTOOL_HELP)(LVSITE *, int request, void *data);
typedef int (*LVTOOL_INIT)(LVSITE *, LVTOOLINSTANCE *);
typedef int (*LVTOOL_GETPARAM)(LVSITE *, LVTOOLINSTANCE *, int id, int index, void *value);
typedef int (*LVTOOL_ROW)(LVSITE *, LVTOOLINSTANCE *, int y);
// the processed pixel of column x of the current row: the low 32 bits for 32-bit rows
typedef ULONGLONG (*LVTOOL_SETPOINT)(int x);
typedef int (*LVTOOL_ENTRYPOINT)(LVSITE *);

enum {
  LVEP_HELP, LVEP_INIT, LVEP_TERMINATE, LVEP_GETPARAM, LVEP_SETPARAM, LVEP_BEGIN, LVEP_ROW, LVEP_SETPOINT,
  LVEP_END, LVEP_BEGIN2, LVEP_ROW2, LVEP_SETPOINT2, LVEP_END2, LVEP_COUNT
};

struct LVTUNERDATA {  // handed to a pane procedure as its user data
  LVTOOLINSTANCE *tool;
  DWORD paneId;
};

struct LVPANESTATE {
  LVPANEDEF def;
  int open;
  int position;  // the order number given when it was opened
  int useCount;
  LVTUNERDATA *tuner;
  void *link;  // the hook of a message-hook pane, the pane group of a dialog pane
  void *proc;  // the pane procedure
};
struct LVPANEGROUP;  // a dialog pane placed in a tool window
// A dialog pane's procedure: non-zero when it handled the message.
typedef INT_PTR (*LVPANEPROC)(LVSITE *, HWND toolWindow, LVTUNERDATA *user, UINT message, WPARAM, LPARAM);

struct LVTOOLINSTANCE {
  LONG refCount;
  DWORD state;  // bit 0: being destroyed
  WORD toolId;
  void *entry[LVEP_COUNT];
  int paneCount;
  LVPANESTATE *panes;
  // the instance data follows at LVTOOLINSTANCE_DATA
};
#define LVTOOLINSTANCE_DATA ((sizeof(LVTOOLINSTANCE) + 15) & ~size_t(15))

// standard parameters
#define LVSP_OUTWA (-1)
#define LVSP_OUTFRGORIGIN (-2)
#define LVSP_EDGEFRG (-3)
#define LVSP_INWA (-4)
#define LVSP_SRCWA (-5)
#define LVSP_INFRG (-6)
#define LVSP_OUTMODE (-7)
#define LVSP_OUTFRG (-8)
#define LVSP_NOPROGRESS (-9)
#define LVSP_TOOLWND (-10)
#define LVSP_CANRUN (-12)
#define LVSP_SMOOTHEDGE (-13)
#define LVSP_OUTFLAGS (-14)
#define LVSP_MASKFRG (-15)
#define LVSP_NEWSIZE (-17)
#define LVSP_NEWRES (-18)
#define LVSP_NEWTYPE (-19)
#define LVSP_NEWPALETTE (-20)
#define LVSP_IMAGEOBJ (-21)
#define LVSP_OUTMASKWA (-25)
#define LVSP_INMASKWA (-26)
#define LVSP_SRCMASKWA (-27)
#define LVSP_OUTOPTION (-28)

#define HOSTMSG_TOOLEXECUTE 0x4E8
// A run announced with HOSTMSG_TOOLEXECUTE is over (sent once for each announcement that
// was answered 0, the preview's apply included): wParam the run's result, 0 when it came to
// something; lParam the same three values, the tool instance still alive. A script recorder
// writes the run's statement now, with the parameters the run has used (a run may ask the
// user for one as it begins), and nothing for a run that failed or was cancelled.
#define HOSTMSG_TOOLEXECUTED (WM_APP + 0x4E8)
#define HOOKMSG_INSTALLED 0x4C8
#define HOOKMSG_REMOVED 0x4C9
#define WM_PANEATTACH 1234
#define WM_PANEDETACH 1235

typedef int (*LVHOOKPROC)(LVSITE *, MSG *, DWORD user, int *value);
struct LVHOOKDESC {
  LVHOOKPROC proc;
  DWORD user;
  WORD mask;  // message classes 1, 2, 4, 8 and the pass-on bit 0x1000
  HMODULE module;
};
typedef void *HLVHOOK;

typedef int (*LVROWCALLBACK)(LVSITE *, LVTOOLINSTANCE *);

// ---------------------------------------------------------------------------------------
// Selection handlers (interface C). A tool describes its callbacks with the site first; the
// host hands the interface a description of the same shape whose callbacks take the
// interface first and whose user data is the host's own block.
typedef void (*LVSELCHANGEPROC)(LVSITE *, SelHandler *, LPARAM user, FRAGMENT *fragment, int dragging);
typedef int (*LVSELQUERYPROC)(LVSITE *, SelHandler *, LPARAM user, HWND window);
typedef void (*LVSELFINISHPROC)(LVSITE *, SelHandler *, LPARAM user);
typedef void (*LVSELRELEASEPROC)(LVSITE *, SelHandler *, LPARAM user);
struct LVSELHANDLERDESC {
  DWORD request;  // non-zero: the query callback is used
  LVSELCHANGEPROC change;
  LVSELQUERYPROC query;
  LVSELFINISHPROC finish;
  LVSELRELEASEPROC release;  // once, when the handler is deleted
  LPARAM user;
};
typedef void (*LVSITESELCHANGEPROC)(LVHOSTINTERFACE *, SelHandler *, LPARAM user, FRAGMENT *fragment, int dragging);
typedef int (*LVSITESELQUERYPROC)(LVHOSTINTERFACE *, SelHandler *, LPARAM user, HWND window);
typedef void (*LVSITESELFINISHPROC)(LVHOSTINTERFACE *, SelHandler *, LPARAM user);
typedef void (*LVSITESELRELEASEPROC)(LVHOSTINTERFACE *, SelHandler *, LPARAM user);
struct LVSITESELHANDLERDESC {  // what interface C slot 0 receives
  DWORD request;
  LVSITESELCHANGEPROC change;
  LVSITESELQUERYPROC query;
  LVSITESELFINISHPROC finish;
  LVSITESELRELEASEPROC release;
  LPARAM user;
};

extern "C" {
// site and private data
LVEXPORT int LVInitSitePrivateData(LVSITE *site);
LVEXPORT void LVFreeSitePrivateData(LVSITE *site);

// error state
LVEXPORT int LVErrorCode(LVSITE *, int code, const char *file, int line, int keepPending);
LVEXPORT void LVSetErrorCode(LVSITE *, int code, const char *file, int line, int keepPending);
LVEXPORT int LVDLLErrorCode(LVSITE *, int code, LVTOOLINSTANCE *tool);
LVEXPORT int LVParamsNotOKErrorCode(LVSITE *, LVTOOLINSTANCE *tool, const char *file, int line);
LVEXPORT void LVStoreErrorCode(LVSITE *, int code);
LVEXPORT void LVResetErrorToolHandle(LVSITE *, LVTOOLINSTANCE *tool);
LVEXPORT void LVSetErrorIntExt(LVSITE *, int n, int value, int onlyIfNone);
LVEXPORT void LVSetErrorLongExt(LVSITE *, int n, long value, int onlyIfNone);
LVEXPORT void LVSetErrorStringExt(LVSITE *, int n, const char *text, int onlyIfNone);
LVEXPORT void LVSetErrorInt(LVSITE *, int n, int value);
LVEXPORT void LVSetErrorLong(LVSITE *, int n, long value);
LVEXPORT void LVSetErrorString(LVSITE *, int n, const char *text);
LVEXPORT void LVFreezeError(LVSITE *);
LVEXPORT void LVUnfreezeError(LVSITE *);
LVEXPORT void LVPrintErrorState(LVSITE *);
LVEXPORT void LVPrintError(LVSITE *, int code, LVTOOLINSTANCE *tool);
LVEXPORT void LVResetError(LVSITE *);
LVEXPORT int LVEnablePrivateErrorProcessing(LVSITE *, int on);
LVEXPORT int LVErrorMessageBox(LVSITE *, int reserved, const char *message, const char *title, const char *detail,
                               UINT style);
LVEXPORT void LVRegisterErrorHandler(LVSITE *, int code, ...);
LVEXPORT void LVvRegisterErrorHandler(LVSITE *, int code, va_list args);
// the pending code, 0 when none (for callers and tests)
LVEXPORT int LVGetErrorCode(LVSITE *);

// hook chain
LVEXPORT HLVHOOK LVSetLVHook(LVSITE *, const LVHOOKDESC *desc);
LVEXPORT int LVRemoveLVHook(LVSITE *, HLVHOOK hook);
LVEXPORT int LVIsSomethingInterest(LVSITE *, MSG *msg, int cls, int *result);
LVEXPORT int LVDefLVHookProc(LVSITE *, MSG *msg, int *result);

// tool registration and the tool database
LVEXPORT int LVRegisterTool(LVSITE *, const LVTOOLDESC *desc);
LVEXPORT int LVGetGroupNumber(LVSITE *);
LVEXPORT int LVGetRegToolNumber(LVSITE *);
LVEXPORT WORD LVGetGroup(LVSITE *, WORD previous);
LVEXPORT WORD LVGetRegToolItem(LVSITE *, WORD previous);
LVEXPORT int LVGetGroupIDName(LVSITE *, WORD group, char *buffer, int length);
LVEXPORT WORD LVGetGroupIDNumber(LVSITE *, const char *name);
LVEXPORT int LVGetGroupType(LVSITE *, WORD group);
LVEXPORT WORD LVGetRegToolIDNumber(LVSITE *, const char *idName);
LVEXPORT int LVGetRegToolIDName(LVSITE *, WORD tool, char *buffer, int length);
LVEXPORT int LVGetRegToolGroupName(LVSITE *, const void *key, int mode, char *buffer, int length);
LVEXPORT int LVGetRegToolMenuName(LVSITE *, const void *key, int mode, char *buffer, int length);
LVEXPORT int LVGetRegToolDLLName(LVSITE *, const void *key, int mode, char *buffer, int length);
LVEXPORT DWORD LVGetRegToolType(LVSITE *, const void *key, int mode);
LVEXPORT int LVGetRegToolInfo(LVSITE *, const void *key, int mode, LVTOOLINFO *out);
LVEXPORT int LVGetRegToolIconBitmap(LVSITE *, const void *key, int mode, char *buffer, int length);
LVEXPORT int LVLockRegToolLibrary(LVSITE *, const void *key, int mode);
LVEXPORT void LVUnlockRegToolLibrary(LVSITE *, const void *key, int mode);
LVEXPORT HMODULE LVGetRegToolModule(LVSITE *, const void *key, int mode);
LVEXPORT int LVGetRegToolInterface(LVSITE *, const void *key, int mode, void **entries);
LVEXPORT int LVGetToolInfo(LVSITE *, LVTOOLINSTANCE *tool, LVTOOLINFO *out);
LVEXPORT int LVGetWAFlags(LVSITE *, LVTOOLINSTANCE *tool);
LVEXPORT DWORD LVGetFragmentFlags(LVSITE *, LVTOOLINSTANCE *tool, int index);
LVEXPORT DWORD LVGetMethodFlags(LVSITE *, LVTOOLINSTANCE *tool, int index);
LVEXPORT DWORD LVGetCapsFlags(LVSITE *, LVTOOLINSTANCE *tool, int index);
LVEXPORT int LVGetToolText(LVSITE *, LVTOOLINSTANCE *tool, int index, char *buffer, int length);

// parameters
LVEXPORT int LVSetParameter(LVSITE *, LVTOOLINSTANCE *, int id, int index, void *value);
LVEXPORT int LVSetParameterByRef(LVSITE *, LVTOOLINSTANCE *, int id, int index, void *value);
LVEXPORT int LVGetParameter(LVSITE *, LVTOOLINSTANCE *, int id, int index, void *value);
LVEXPORT int LVGetParameterByRef(LVSITE *, LVTOOLINSTANCE *, int id, int index, void *value);
LVEXPORT int LVDefSetParameter(LVSITE *, LVTOOLINSTANCE *, int id, int index, void *value);
LVEXPORT int LVDefGetParameter(LVSITE *, LVTOOLINSTANCE *, int id, int index, void *value);
LVEXPORT int LVCopyParameter(LVSITE *, void *dst, const void *src, int type, int byRef);
LVEXPORT int LVDeleteParameter(LVSITE *, void *slot, int type);
LVEXPORT int LVGetParamDimension(LVSITE *, LVTOOLINSTANCE *, int id);
LVEXPORT int LVCopyToolParams(LVSITE *, LVTOOLINSTANCE *dst, LVTOOLINSTANCE *src);
// Strings handed between a tool and the host: a copy in local memory (an empty string for
// null; null when memory runs out), freed by LVDeleteString.
LVEXPORT char *LVAllocString(LVSITE *, const char *text);
LVEXPORT void LVDeleteString(LVSITE *, char *copy);

// instances and execution
LVEXPORT LVTOOLINSTANCE *LVCreateTool(LVSITE *, const char *idName);
LVEXPORT LVTOOLINSTANCE *LVCreateToolByIDNumber(LVSITE *, WORD tool);
LVEXPORT LVTOOLINSTANCE *LVCreateToolIndirect(LVSITE *, LVTOOLINSTANCE *tool);
LVEXPORT LVTOOLINSTANCE *LVCreateToolInstance(LVSITE *, const char *idName, void *windowData);
LVEXPORT LVTOOLINSTANCE *LVCreateToolInstanceByIDNumber(LVSITE *, WORD tool, void *windowData);
LVEXPORT LVTOOLINSTANCE *LVAddToolRef(LVSITE *, LVTOOLINSTANCE *tool);
LVEXPORT void LVDeleteTool(LVSITE *, LVTOOLINSTANCE *tool);
LVEXPORT void *LVGetDataAddress(LVSITE *, LVTOOLINSTANCE *tool);
LVEXPORT DWORD LVGetToolID(LVSITE *, LVTOOLINSTANCE *tool);
LVEXPORT int LVToolExecute(LVSITE *, LVTOOLINSTANCE *tool, int backup, int runMode, volatile int *abortFlag,
                           LVROWCALLBACK rowCallback);
LVEXPORT int LVIsEscAllowed(LVSITE *, LVTOOLINSTANCE *tool);
// How many LVToolExecute calls are under way on this thread (a run pumps messages while it
// works): a host releases no tool instance meanwhile, its module may be the one the run returns to.
LVEXPORT int LVToolRunsUnderway(void);

// tool windows (pane hosts)
LVEXPORT LVTOOLWND *LVAddToolWndRef(LVTOOLWND *w);
LVEXPORT void LVReleaseToolWnd(LVTOOLWND *w);
LVEXPORT LVTOOLINSTANCE *LVGetToolWndTool(LVTOOLWND *w, int n);  // the n-th attached tool, no reference
// tuners (the panes of a tool instance) and the tool windows holding dialog panes
LVEXPORT int LVOpenTuner(LVSITE *, LVTOOLINSTANCE *tool, DWORD paneId, int position);
LVEXPORT void LVCloseTuner(LVSITE *, LVTOOLINSTANCE *tool, DWORD paneId);
LVEXPORT int LVIsTunerOpen(LVSITE *, LVTOOLINSTANCE *tool, DWORD paneId);
LVEXPORT int LVOpenAllToolTuners(LVSITE *, LVTOOLINSTANCE *tool, int onlyMarked, int position);
LVEXPORT void LVCloseAllToolTuners(LVSITE *, LVTOOLINSTANCE *tool);
LVEXPORT int LVGetPaneIDShift(LVSITE *, LVPANEGROUP *pane);
LVEXPORT LVTOOLWND *LVGetPaneDialog(LVSITE *, LVPANEGROUP *pane);
LVEXPORT LVTUNERDATA *LVGetPaneData(LVSITE *, LVPANEGROUP *pane);
LVEXPORT LVPANEGROUP *LVGetNextPane(LVSITE *, LVTOOLWND *w, LVPANEGROUP *pane);
LVEXPORT INT_PTR LVSendMessageToPane(LVSITE *, LVPANEGROUP *pane, UINT message, WPARAM, LPARAM);
LVEXPORT HWND LVGetPaneDialogWindow(LVSITE *, LVTOOLWND *w);
LVEXPORT int LVIsPaneDlgWindow(LVSITE *, HWND window);
LVEXPORT LVTOOLWND *LVHWNDToPaneDialog(LVSITE *, HWND window);
LVEXPORT LVTOOLWND *LVGetActivePaneDialog(LVSITE *);
LVEXPORT HWND LVGetF1Dlg(LVSITE *);
// The keeping block of a tool window (property "__LVEX_KEEP__"): stay 0 lets the next tool
// window that opens close it.
struct LVKEEPBLOCK {
  HWND link;
  int mark;
  int stay;
};
LVEXPORT LVKEEPBLOCK *LVKeepToolDialogWnd(LVSITE *, HWND window, int stay);
// F1 in a tool window: the list of its titled panes, the chosen one's tool asked for help
LVEXPORT int LVF1TunersHelp(LVSITE *, HWND window, INT_PTR value);
LVEXPORT int LVIsDlgIconic(LVSITE *, HWND window);
// the tool window's handling of a message without the hook step (for a class-8 hook that
// passes the message on)
LVEXPORT INT_PTR LVPaneDlgProcInternal(LVSITE *, HWND window, UINT message, WPARAM, LPARAM);

// row input and output
LVEXPORT int LVInitGetWARow(LVSITE *, ZkWA2000::WA *wa, LVROWREADER **reader);
LVEXPORT int LVGetWARow(LVSITE *, int y, void *dst, ZkWA2000::WA *wa, int x, int count, LVROWREADER *reader);
LVEXPORT void LVEndGetWARow(LVSITE *, LVROWREADER *reader);
LVEXPORT int LVGetOutWA(LVSITE *, LVTOOLINSTANCE *, ZkWA2000::WA **out);
LVEXPORT int LVGetOutLayerMaskWA(LVSITE *, LVTOOLINSTANCE *, ZkWA2000::WA **out);
LVEXPORT int LVGetOutFrg(LVSITE *, LVTOOLINSTANCE *, FRAGMENT **out);
LVEXPORT int LVGetOutRectE(LVSITE *, LVTOOLINSTANCE *, LVRECT *out);
LVEXPORT int LVGetOutRect(LVSITE *, FRAGMENT *f, ZkWA2000::WA *wa, LVRECT *out, int clip);
LVEXPORT LVROWINSERTER *LVInitInsertProcessedRow(LVSITE *, LVTOOLINSTANCE *, int *rowWidth, int copyAll);
LVEXPORT SmoothedEdgeAccess *LVGetSmoothEdgeData(LVSITE *, LVROWINSERTER *ins);
LVEXPORT int LVInsertProcessedRow(LVSITE *, LVTOOLINSTANCE *, int y, const void *row, LVROWINSERTER *ins);
LVEXPORT void LVEndInsertProcessedRow(LVSITE *, LVTOOLINSTANCE *, LVROWINSERTER *ins);

// forwarding exports: interface A
LVEXPORT int LVGetHostName(LVSITE *, char *buffer, int size);
LVEXPORT HINSTANCE LVGetInstance(LVSITE *);
LVEXPORT HWND LVGetMainWnd(LVSITE *);
LVEXPORT HWND LVGetActiveOLEFrameWnd(LVSITE *);
LVEXPORT HWND LVGetClientWnd(LVSITE *);
LVEXPORT HWND LVGetActiveImageWnd(LVSITE *);
LVEXPORT int LVIsImageWnd(LVSITE *, HWND window);
LVEXPORT int LVIsBackupCreatingAllowed(LVSITE *);
// interface D
LVEXPORT int LVRegisterSBSource(LVSITE *, int pane, int priority, int key);
LVEXPORT void LVSetSBMessage(LVSITE *, int source, const char *text);
LVEXPORT void LVDeleteSBMessage(LVSITE *, int source, int keep);
LVEXPORT int LVUnregisterSBSource(LVSITE *, int source);
LVEXPORT void LVFlushStatusBarBuffer(LVSITE *);
// interface E
LVEXPORT HWND LVCreateNewImage(LVSITE *, ZkWA2000::WA *wa);
LVEXPORT HWND LVCreateNewImageEx(LVSITE *, ZkWA2000::WA *wa, const char *title, INT_PTR v1, INT_PTR v2);
LVEXPORT HWND LVCreateNewImageExEx(LVSITE *, ZkWA2000::WA *wa, const char *title, INT_PTR v1, INT_PTR v2,
                                   INT_PTR v3);
LVEXPORT ZK_DRAWCONTEXT *LVGetImageDrawContext(LVSITE *, HWND window);
LVEXPORT HWND LVSearchWAImageWnd(LVSITE *, ZkWA2000::WA *wa, HWND previous, int direction);
// interface F
LVEXPORT void *LVGetImageObj(LVSITE *, HWND window);
LVEXPORT int LVAddRefObj(LVSITE *, void *doc);
LVEXPORT int LVReleaseObj(LVSITE *, void *doc);
LVEXPORT ZkWA2000::WA *LVGetObjWA(LVSITE *, void *doc, int kind);
LVEXPORT ZkWA2000::WA *LVGetObjSrcWA(LVSITE *, void *doc, ZkWA2000::WA **mask);
LVEXPORT void LVSetObjWA(LVSITE *, void *doc, ZkWA2000::WA *wa, int kind);
LVEXPORT int LVSetObjSrcWA(LVSITE *, void *doc, ZkWA2000::WA *wa, ZkWA2000::WA *mask);
LVEXPORT int LVUpdateObjBackup(LVSITE *, void *doc, const char *stepName);
LVEXPORT int LVUndoObj(LVSITE *, void *doc);
LVEXPORT int LVRedoObj(LVSITE *, void *doc);
LVEXPORT int LVInvalidateObjRect(LVSITE *, void *doc, const LVRECT *rect, INT_PTR value, int fast);
LVEXPORT int LVSetObjDirtyFlag(LVSITE *, void *doc, int flag);
LVEXPORT int LVGetActiveLayer(LVSITE *, void *doc);
// interface G
LVEXPORT void LVGetErrorBoxRange(LVSITE *, int *pane, int *priority);
// interface H
LVEXPORT INT_PTR LVGetWinMenuValue1(LVSITE *);
LVEXPORT INT_PTR LVGetWinMenuValue2(LVSITE *);
LVEXPORT INT_PTR LVGetWinMenuValue3(LVSITE *);
// interface I
LVEXPORT INT_PTR LVOpenProgressIndicator1(LVSITE *, const char *text);
LVEXPORT INT_PTR LVOpenProgressIndicator(LVSITE *, HMODULE module, WORD stringId);
LVEXPORT int LVProcessAbortProc(LVSITE *, INT_PTR progress, int position, int total);
LVEXPORT void LVCloseProgressIndicator(LVSITE *, INT_PTR progress);
LVEXPORT INT_PTR LVUpdateToolBar(LVSITE *, INT_PTR value);
LVEXPORT int LVGetProfileInt(LVSITE *, const char *section, const char *key, int def);
LVEXPORT int LVGetProfileString(LVSITE *, const char *section, const char *key, const char *def, char *buffer,
                                int size);
LVEXPORT int LVWriteProfileInt(LVSITE *, const char *section, const char *key, int value);
LVEXPORT int LVWriteProfileString(LVSITE *, const char *section, const char *key, const char *text);
// document shortcuts over image windows
LVEXPORT int LVSetImageDirtyFlag(LVSITE *, HWND window, int flag);
LVEXPORT ZkWA2000::WA *LVGetImageWA(LVSITE *, HWND window, int kind);
LVEXPORT int LVSetImageWA(LVSITE *, HWND window, ZkWA2000::WA *wa, int kind);
LVEXPORT int LVUpdateBackup(LVSITE *, HWND window, const char *stepName);
LVEXPORT int LVUndo(LVSITE *, HWND window);
LVEXPORT int LVRedo(LVSITE *, HWND window);
LVEXPORT int LVGetImageRect(LVSITE *, HWND window, LVRECT *out);
LVEXPORT void LVResetObjSource(LVSITE *, void *doc);
LVEXPORT int LVInvalidateImageRect(LVSITE *, HWND window, const RECT *client, INT_PTR value);
LVEXPORT int LVInvalidateFastImageRect(LVSITE *, HWND window, const RECT *client, INT_PTR value);
LVEXPORT void LVWAToClientRect(LVSITE *, HWND window, RECT *r, int rounding);
LVEXPORT void LVClientToWARect(LVSITE *, HWND window, RECT *r, int rounding);
LVEXPORT void LVWAToClient(LVSITE *, HWND window, POINT *p, int rounding);
LVEXPORT void LVClientToWA(LVSITE *, HWND window, POINT *p, int rounding);
LVEXPORT int LVAnimationBegin(LVSITE *, HWND window, int first, int count, PALETTEENTRY *entries);
LVEXPORT int LVAnimateWAPalette(LVSITE *, HWND window, int first, int count, PALETTEENTRY *entries);
LVEXPORT void LVAnimationEnd(LVSITE *, HWND window);
LVEXPORT int LVSetPreview(...);
LVEXPORT void LVDeletePreview(...);

// the rest of the forwarding tables (each export hands its arguments to its slot)
// interface A
LVEXPORT int LVGetHelpPath(LVSITE *, char *buffer, int size);
LVEXPORT int LVCallStandardHelp(LVSITE *, HMODULE module, UINT stringId);
LVEXPORT int LVGetMonitorGamma(LVSITE *, int *red, int *green, int *blue);
LVEXPORT void LVWantMouseInput(LVSITE *, INT_PTR value);
LVEXPORT int LVGetCntHelpPath(LVSITE *, char *buffer, int size);
// interface B
LVEXPORT INT_PTR LVOpenSelColorWindow(LVSITE *, INT_PTR, INT_PTR, INT_PTR);
LVEXPORT INT_PTR LVIsSelColorWindowOpened(LVSITE *);
LVEXPORT INT_PTR LVShowSelColorWindow(LVSITE *, INT_PTR, INT_PTR);
LVEXPORT INT_PTR LVCloseSelColorWindow(LVSITE *);
LVEXPORT int LVOpenStyleDlg(LVSITE *, int kind);
LVEXPORT int LVBindStyleDlg(LVSITE *, int kind, HWND master, const void *block, DWORD reserved);
LVEXPORT int LVShowStyleDlg(LVSITE *, int kind);
LVEXPORT void LVCloseStyleDlg(LVSITE *, int kind);
LVEXPORT int LVSaveStyleData(LVSITE *, int kind, void *block, const char *owner);
LVEXPORT int LVLoadStyleData(LVSITE *, int kind, void *block, const char *owner);
LVEXPORT int LVOpenPalEditor(LVSITE *);
LVEXPORT int LVBindPalEditor(LVSITE *, HWND owner, const void *info);
LVEXPORT int LVActivatePalEditor(LVSITE *);
LVEXPORT int LVShowPalEditor(LVSITE *);
LVEXPORT int LVClosePalEditor(LVSITE *);
LVEXPORT INT_PTR LVPickUpColor(LVSITE *, INT_PTR, INT_PTR, WORD);
LVEXPORT int LVOpenStyleManagerDlg(LVSITE *);
LVEXPORT int LVIsStyleMngDlgOpen(LVSITE *);
LVEXPORT HWND LVGetStyleManagerDlg(LVSITE *);
LVEXPORT int LVShowStyleManagerDlg(LVSITE *, int page);
LVEXPORT void LVCloseStyleManagerDlg(LVSITE *);
LVEXPORT HWND LVGetStyleMasterWnd(LVSITE *, int kind);
LVEXPORT int LVSetStyleOwnerTool(LVSITE *, int kind, int restricted);
LVEXPORT INT_PTR LVSetupICMSelColorWindow(LVSITE *, INT_PTR, INT_PTR, INT_PTR, INT_PTR);
LVEXPORT INT_PTR LVSetSelColorWindowGamma(LVSITE *, INT_PTR, INT_PTR, INT_PTR);
LVEXPORT int LVOpenGadgetDialog(LVSITE *, HWND owner, const char *caption, int mode, const char *folder,
                                const char *extension, char *path, int size, int reserved);
LVEXPORT INT_PTR LVIsSelColorWindowVisible(LVSITE *);
// interface C
LVEXPORT SelHandler *LVCreateSelHandler(LVSITE *, const LVSELHANDLERDESC *desc);
LVEXPORT int LVSetStatusBarSources(LVSITE *, SelHandler *, int first, int second);
LVEXPORT HWND LVGetSelHandlerWnd(LVSITE *, SelHandler *);
LVEXPORT FRAGMENT *LVGetSelHandlerFrg(LVSITE *, SelHandler *);
LVEXPORT int LVSetSelHandlerWnd(LVSITE *, SelHandler *, HWND window);
LVEXPORT int LVSetSelHandlerFrg(LVSITE *, SelHandler *, FRAGMENT *fragment, HRGN region);
LVEXPORT int LVGetFrgType(LVSITE *, SelHandler *);
LVEXPORT int LVGetFrgInversion(LVSITE *, SelHandler *);
LVEXPORT int LVGetAspectMode(LVSITE *, SelHandler *);
LVEXPORT DWORD LVGetAspectValue(LVSITE *, SelHandler *);
LVEXPORT int LVGetTextFrgFont(LVSITE *, SelHandler *, LOGFONTA *font);
LVEXPORT int LVGetTextFrgTextLength(LVSITE *, SelHandler *);
LVEXPORT int LVGetTextFrgText(LVSITE *, SelHandler *, char *buffer, int size);
LVEXPORT int LVGetLineFrgWidth(LVSITE *, SelHandler *);
LVEXPORT int LVGetLineFrgStyle(LVSITE *, SelHandler *);
LVEXPORT int LVGetLineFrgHV(LVSITE *, SelHandler *);
LVEXPORT int LVGetPolygonFrgFillMode(LVSITE *, SelHandler *);
LVEXPORT int LVSetDefFrgType(LVSITE *, SelHandler *, int type);
LVEXPORT int LVSetDefFrgInversion(LVSITE *, SelHandler *, int inversion);
LVEXPORT int LVSetAspect(LVSITE *, SelHandler *, int mode, DWORD value);
LVEXPORT int LVSetDefTextFrgData(LVSITE *, SelHandler *, const LOGFONTA *font, const char *text);
LVEXPORT int LVSetDefLineFrgData(LVSITE *, SelHandler *, int width, int style, int hv);
LVEXPORT int LVSetDefPolygonFrgData(LVSITE *, SelHandler *, int fillMode);
LVEXPORT int LVBeginSelectFrg(LVSITE *, SelHandler *, MSG *message, int *result);
LVEXPORT int LVEndSelectFrg(LVSITE *, SelHandler *);
LVEXPORT void LVDeleteSelHandler(LVSITE *, SelHandler *);
LVEXPORT UINT_PTR LVInitAutoScroll(LVSITE *, HWND window);
LVEXPORT BOOL LVTerminateAutoScroll(LVSITE *);
LVEXPORT int LVDNotMoveFrg(LVSITE *, SelHandler *, int lock);
LVEXPORT int LVHideSelectionEdges(LVSITE *, SelHandler *, int hide);
// interface E
LVEXPORT int LVRefreshImage(LVSITE *, HWND window, int withFrame);
LVEXPORT int LVCorrectVideoOption(LVSITE *, HWND window);
LVEXPORT INT_PTR LVUpdateImageWindow(LVSITE *, HWND window);
LVEXPORT int *LVGetImageFragPaintStruct(LVSITE *, HWND window, int value);
LVEXPORT FRAGMENT *LVGetImageFrg(LVSITE *, HWND window, int flag, int type);
LVEXPORT void LVSetImageFrg(LVSITE *, HWND window, FRAGMENT *fragment, int mode);
LVEXPORT void LVFreeImageFrg(LVSITE *, HWND window, int mode, int type);
LVEXPORT void LVInvalidateFastRect(LVSITE *, HWND window, INT_PTR value);
LVEXPORT void LVInvalidateFastRgn(LVSITE *, HWND window, INT_PTR value);
LVEXPORT INT_PTR LVCopyActiveImageToClipboard(LVSITE *);
LVEXPORT POINT LVGetImageOrg(LVSITE *, HWND window);
LVEXPORT FRAGMENT *LVProcessImageFrg(LVSITE *, HWND window, FRAGMENT *fragment, int flag);
LVEXPORT void LVAlignToGridAndGuides(LVSITE *, HWND window, POINT *point);
LVEXPORT int LVAlignToGridAndGuidesRect(LVSITE *, HWND window, INT_PTR value, RECT *rect, int flag);
// interface F
LVEXPORT int LVGetObjFileName(LVSITE *, void *doc, char *buffer, int size);
LVEXPORT DWORD LVGetObjSaveOptions(LVSITE *, void *doc);
LVEXPORT int LVIsFlattenedImage(LVSITE *, void *doc);
LVEXPORT int LVConvertDocToRGB(LVSITE *, void *doc, INT_PTR value);
LVEXPORT int LVConvertDocToGray(LVSITE *, void *doc, INT_PTR value);
LVEXPORT int LVGetNumberOfLayers(LVSITE *, void *doc);
LVEXPORT SIZE LVGetDocSize(LVSITE *, void *doc);
LVEXPORT int LVSetDocSize(LVSITE *, void *doc, int width, int height, INT_PTR value);
LVEXPORT HWND LVDuplicateDocument(LVSITE *, void *doc);
LVEXPORT int LVCloseDocument(LVSITE *, void *doc);
LVEXPORT int LVCanResizeLayer(LVSITE *, void *doc, int layer);
LVEXPORT int LVResizeLayerTo(LVSITE *, void *doc, int layer, int left, int top, int right, int bottom);
LVEXPORT int LVGetLayerRect(LVSITE *, void *doc, int layer, RECT *out);
LVEXPORT POINT LVGetLayerOffset(LVSITE *, void *doc, int layer);
LVEXPORT ZkWA2000::WA *LVGetLayerImageWA(LVSITE *, void *doc, int layer);
LVEXPORT ZkWA2000::WA *LVGetLayerMaskWA(LVSITE *, void *doc, int layer);
LVEXPORT void LVSetLayerOffset(LVSITE *, void *doc, int layer, int x, int y);
LVEXPORT void LVSetLayerImageWA(LVSITE *, void *doc, int layer, ZkWA2000::WA *wa);
LVEXPORT void LVSetLayerMaskWA(LVSITE *, void *doc, int layer, ZkWA2000::WA *wa);
LVEXPORT INT_PTR LVUpdateWindow(LVSITE *, void *doc);
LVEXPORT int LVCreateNewLayer(LVSITE *, void *doc, int left, int top, int right, int bottom, INT_PTR v1, INT_PTR v2,
                              int layer);
LVEXPORT int LVGetLayerPSDFlags(LVSITE *, void *doc, int layer, DWORD *flags);
// the address of the document's background picture (a packed bitmap) in a pointer-sized value
LVEXPORT int LVGetDocBackground(LVSITE *, void *doc, ULONG_PTR *value);
// the document cut to the rectangle (image coordinates), in place or into a new window
LVEXPORT HWND LVCropDocument(LVSITE *, void *doc, const RECT *rect, int newWindow, int flatten, const char *name);
// interface I
LVEXPORT void LVUpdateSelectBar(LVSITE *);
LVEXPORT int LVTablet_GetPressure(LVSITE *, int *pressure, int *maximum);
LVEXPORT void LVTablet_EmptyPacketQueue(LVSITE *);
LVEXPORT int LVGetBackgroundColor(LVSITE *, COLORREF *colour);
LVEXPORT int LVGetForegroundColor(LVSITE *, COLORREF *colour);
LVEXPORT void LVSetBackgroundColor(LVSITE *, COLORREF colour);
LVEXPORT void LVSetForegroundColor(LVSITE *, COLORREF colour);
LVEXPORT INT_PTR LVUpdateDocViewerDialogs(LVSITE *);

// Window menu
LVEXPORT void LVWinMenu_AddWnd(LVSITE *, HWND window, int user, int section);
LVEXPORT void LVWinMenu_SetSectionName(LVSITE *, int section, const char *name);
LVEXPORT void LVWinMenu_CorrectName(LVSITE *, HWND window);
LVEXPORT void LVWinMenu_DeleteWnd(LVSITE *, HWND window);
LVEXPORT int LVWinMenu_Command(LVSITE *, HWND frame, UINT command);
LVEXPORT int LVWinMenu_TranslateAccelerator(LVSITE *, HWND frame, MSG *msg);
LVEXPORT int LVWinMenu_GetMenuIDSection(LVSITE *, UINT command);
LVEXPORT void LVWinMenu_SetActiveWnd(LVSITE *, HWND window);
}

// Reads a tool database image (the file's bytes) into a throw-away database: 1 when it
// parses. For the fuzzer and tests.
extern "C" LVEXPORT int LVParseToolDatabaseImage(const void *data, size_t size);
