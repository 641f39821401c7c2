// Property sheets of libcomctl32: a dialog of pages (each a dialog of its own) chosen by
// tabs, or a wizard walked with Back, Next and Finish. Modal, modeless, or a child window
// (the PSCB_PRECREATE callback may change the sheet's template style). Included by
// <commctrl.h>.
#pragma once

#include <windows.h>

// Lets a program describe a property sheet, run it and talk to it while it is open. Pages are
// described by PROPSHEETPAGEA, given to PropertySheetA either directly as an array or as handles
// from CreatePropertySheetPageA, and tied together by one PROPSHEETHEADERA. Afterwards pages steer
// the sheet with PSM_ messages, and the sheet asks the pages for consent or reports to them with
// PSN_ notifications. The inline wrappers at the end hide the packing of those messages; some send
// and wait, others post and return at once.
struct _PSP;
typedef struct _PSP *HPROPSHEETPAGE;
struct _PROPSHEETPAGEA;
// Uses the struct tag declared just above, because the page record itself holds a pointer of this
// callback type.
typedef UINT(CALLBACK *LPFNPSPCALLBACKA)(HWND hwnd, UINT msg, struct _PROPSHEETPAGEA *page);
typedef int(CALLBACK *PFNPROPSHEETCALLBACK)(HWND hwnd, UINT msg, LPARAM lParam);

// page flags
#define PSP_DEFAULT 0x00000000
// Selects the union member of the page: with this flag pResource points to a template in memory,
// without it pszTemplate names a resource. PSP_USEHICON and PSP_USEICONID likewise decide between
// hIcon and pszIcon.
#define PSP_DLGINDIRECT 0x00000001
#define PSP_USEHICON 0x00000002
#define PSP_USEICONID 0x00000004
#define PSP_USETITLE 0x00000008
#define PSP_RTLREADING 0x00000010
#define PSP_HASHELP 0x00000020
#define PSP_USEREFPARENT 0x00000040
#define PSP_USECALLBACK 0x00000080
#define PSP_PREMATURE 0x00000400
#define PSP_HIDEHEADER 0x00000800
#define PSP_USEHEADERTITLE 0x00001000
#define PSP_USEHEADERSUBTITLE 0x00002000

// page callback messages
#define PSPCB_ADDREF 0
#define PSPCB_RELEASE 1
#define PSPCB_CREATE 2

// Optional fields count only when their PSP_ flag is set in dwFlags, for example pszTitle with
// PSP_USETITLE or pfnCallback with PSP_USECALLBACK. A filled field without its flag has no effect.
typedef struct _PROPSHEETPAGEA {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  union {
    LPCSTR pszTemplate;
    LPCDLGTEMPLATEA pResource;
  };
  union {
    HICON hIcon;
    LPCSTR pszIcon;
  };
  LPCSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKA pfnCallback;
  UINT *pcRefParent;
  LPCSTR pszHeaderTitle;
  LPCSTR pszHeaderSubTitle;
} PROPSHEETPAGEA, *LPPROPSHEETPAGEA, PROPSHEETPAGE, *LPPROPSHEETPAGE;
typedef const PROPSHEETPAGEA *LPCPROPSHEETPAGEA;
typedef LPCPROPSHEETPAGEA LPCPROPSHEETPAGE;
// The size of a record that ends before the header titles. A dwSize of this value means the last
// two fields aren't there to be read, so pszHeaderTitle must stay the first field after the old
// part.
#define PROPSHEETPAGEA_V1_SIZE offsetof(PROPSHEETPAGEA, pszHeaderTitle)

// sheet flags
#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_USEHICON 0x00000002
#define PSH_USEICONID 0x00000004
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_WIZARDHASFINISH 0x00000010
#define PSH_WIZARD 0x00000020
#define PSH_USEPSTARTPAGE 0x00000040
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100
#define PSH_HASHELP 0x00000200
#define PSH_MODELESS 0x00000400
#define PSH_RTLREADING 0x00000800
#define PSH_WIZARDCONTEXTHELP 0x00001000
#define PSH_NOCONTEXTHELP 0x02000000

// sheet callback messages
#define PSCB_INITIALIZED 1
#define PSCB_PRECREATE 2

// Flags decide how each union is read: PSH_PROPSHEETPAGE takes ppsp, an array of records, instead
// of phpage, an array of handles, and PSH_USEPSTARTPAGE takes pStartPage instead of the zero-based
// nStartPage. The wrong flag makes the sheet read one kind of data as the other. nPages counts the
// entries of whichever array is used.
typedef struct _PROPSHEETHEADERA {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  union {
    HICON hIcon;
    LPCSTR pszIcon;
  };
  LPCSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEA ppsp;
    HPROPSHEETPAGE *phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
} PROPSHEETHEADERA, *LPPROPSHEETHEADERA, PROPSHEETHEADER, *LPPROPSHEETHEADER;
typedef const PROPSHEETHEADERA *LPCPROPSHEETHEADERA;
typedef LPCPROPSHEETHEADERA LPCPROPSHEETHEADER;

// messages to the sheet
#define PSM_SETCURSEL (WM_USER + 101)
// Numbers above WM_USER belong to the window class that receives them, so these mean something
// only when sent to the sheet, not to a page.
#define PSM_REMOVEPAGE (WM_USER + 102)
#define PSM_ADDPAGE (WM_USER + 103)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_RESTARTWINDOWS (WM_USER + 105)
#define PSM_REBOOTSYSTEM (WM_USER + 106)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_SETTITLEA (WM_USER + 111)
#define PSM_SETWIZBUTTONS (WM_USER + 112)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_SETCURSELID (WM_USER + 114)
#define PSM_SETFINISHTEXTA (WM_USER + 115)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_ISDIALOGMESSAGE (WM_USER + 117)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSM_INSERTPAGE (WM_USER + 119)
#define PSM_HWNDTOINDEX (WM_USER + 129)
#define PSM_INDEXTOHWND (WM_USER + 130)
#define PSM_PAGETOINDEX (WM_USER + 131)
#define PSM_INDEXTOPAGE (WM_USER + 132)
#define PSM_IDTOINDEX (WM_USER + 133)
#define PSM_INDEXTOID (WM_USER + 134)
#define PSM_GETRESULT (WM_USER + 135)
#define PSM_SETTITLE PSM_SETTITLEA
#define PSM_SETFINISHTEXT PSM_SETFINISHTEXTA

// notifications to the pages (WM_NOTIFY, PSHNOTIFY; the answer through DWLP_MSGRESULT)
#define PSN_FIRST (0U - 200U)
// Counts down from a wrapped unsigned base: PSN_FIRST is 0xFFFFFF38 and PSN_APPLY is 0xFFFFFF36.
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_WIZBACK (PSN_FIRST - 6)
#define PSN_WIZNEXT (PSN_FIRST - 7)
#define PSN_WIZFINISH (PSN_FIRST - 8)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)

#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

typedef struct _PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;  // PSN_APPLY, PSN_RESET: TRUE when the sheet closes
} PSHNOTIFY, *LPPSHNOTIFY;

// PSM_SETWIZBUTTONS
#define PSWIZB_BACK 0x00000001
#define PSWIZB_NEXT 0x00000002
#define PSWIZB_FINISH 0x00000004
#define PSWIZB_DISABLEDFINISH 0x00000008

// PSM_PRESSBUTTON
#define PSBTN_BACK 0
// Plain numbers, not bits, and different from the PSWIZB_ flags: Finish is 2 here but 4 there.
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

// results of a modal sheet beyond IDOK
#define ID_PSRESTARTWINDOWS 0x2
// Comes to 3 and so contains the restart bit. Compare for equality, or test for the reboot first.
#define ID_PSREBOOTSYSTEM (ID_PSRESTARTWINDOWS | 0x1)

// the sheet's own controls
#define IDC_PS_TABCONTROL 0x3020
#define IDC_PS_APPLYNOW 0x3021
#define IDC_PS_BACK 0x3023
#define IDC_PS_NEXT 0x3024
#define IDC_PS_FINISH 0x3025
#define ID_APPLY_NOW IDC_PS_APPLYNOW
#define ID_WIZBACK IDC_PS_BACK
#define ID_WIZNEXT IDC_PS_NEXT
#define ID_WIZFINISH IDC_PS_FINISH

#define MAXPROPPAGES 100

#ifdef __cplusplus
extern "C" {
#endif
// A handle made here is meant to be passed on, through phpage or PSM_ADDPAGE.
// DestroyPropertySheetPage is for one that never reached a sheet.
HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// The result is as wide as a pointer because a modeless sheet returns its window handle here,
// while a modal one returns a result code.
INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header);
#ifdef __cplusplus
}
#endif
#define CreatePropertySheetPage CreatePropertySheetPageA
#define PropertySheet PropertySheetA

// A page can be named by handle or by index; pass a null page to go by index.
inline BOOL PropSheet_SetCurSel(HWND h, HPROPSHEETPAGE page, int index) {
  return (BOOL)SendMessageA(h, PSM_SETCURSEL, (WPARAM)index, (LPARAM)page);
}
inline void PropSheet_Changed(HWND h, HWND page) { SendMessageA(h, PSM_CHANGED, (WPARAM)page, 0); }
inline void PropSheet_UnChanged(HWND h, HWND page) { SendMessageA(h, PSM_UNCHANGED, (WPARAM)page, 0); }
// Posted, so the buttons change when the message loop gets to it, not before this returns. A page
// can therefore call it while it is still handling PSN_SETACTIVE.
inline void PropSheet_SetWizButtons(HWND h, DWORD flags) { PostMessageA(h, PSM_SETWIZBUTTONS, 0, (LPARAM)flags); }
// Also posted: the press, which may change the page or close the sheet, runs after the caller's
// current handler has returned.
inline void PropSheet_PressButton(HWND h, int button) { PostMessageA(h, PSM_PRESSBUTTON, (WPARAM)button, 0); }
inline BOOL PropSheet_AddPage(HWND h, HPROPSHEETPAGE page) { return (BOOL)SendMessageA(h, PSM_ADDPAGE, 0, (LPARAM)page); }
inline void PropSheet_RemovePage(HWND h, int index, HPROPSHEETPAGE page) {
  SendMessageA(h, PSM_REMOVEPAGE, (WPARAM)index, (LPARAM)page);
}
inline HWND PropSheet_GetTabControl(HWND h) { return (HWND)SendMessageA(h, PSM_GETTABCONTROL, 0, 0); }
inline HWND PropSheet_GetCurrentPageHwnd(HWND h) { return (HWND)SendMessageA(h, PSM_GETCURRENTPAGEHWND, 0, 0); }
// For the message loop of a modeless sheet: TRUE means the message has been dealt with and must
// not be translated or dispatched again.
inline BOOL PropSheet_IsDialogMessage(HWND h, MSG *m) { return (BOOL)SendMessageA(h, PSM_ISDIALOGMESSAGE, 0, (LPARAM)m); }
inline void PropSheet_CancelToClose(HWND h) { PostMessageA(h, PSM_CANCELTOCLOSE, 0, 0); }
// Sent, not posted, because lParam points to the caller's text, which might be gone by the time a
// posted message is handled.
inline void PropSheet_SetTitle(HWND h, DWORD style, LPCSTR text) { SendMessageA(h, PSM_SETTITLEA, style, (LPARAM)text); }
inline void PropSheet_SetFinishText(HWND h, LPCSTR text) { SendMessageA(h, PSM_SETFINISHTEXTA, 0, (LPARAM)text); }
// The sheet passes the two values to its pages in turn and stops at the first one that answers
// with something other than 0.
inline int PropSheet_QuerySiblings(HWND h, WPARAM wp, LPARAM lp) { return (int)SendMessageA(h, PSM_QUERYSIBLINGS, wp, lp); }
