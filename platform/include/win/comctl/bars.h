// The common controls' shared basics (initialisation, version, notification codes and
// helpers, shared styles and custom-draw records) and the bar controls: tool tips,
// toolbar, status bar, image lists, tab control, up-down control and progress bar.
// Include through <commctrl.h>.
#pragma once

#include <windows.h>

#ifndef S_OK
// The guard tests S_OK alone, so all seven names come from here or all are left to the header that
// defined S_OK earlier.
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_INVALIDARG ((HRESULT)0x80070057L)
// Only the sign counts, so S_FALSE (1) passes as success. Code that must tell it from S_OK has to
// compare the values directly.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif

// ---- initialisation and version -------------------------------------------------------

typedef struct tagINITCOMMONCONTROLSEX {
  // The caller sets dwSize to the record's size and ORs ICC_ bits into dwICC before
  // InitCommonControlsEx.
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
// The OR of the eight bits above, 0x01 to 0x80. An AND with it is non-zero if one of them is set,
// so test for equality when the full set matters.
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_INTERNET_CLASSES 0x00000800
#define ICC_PAGESCROLLER_CLASS 0x00001000
#define ICC_NATIVEFNTCTL_CLASS 0x00002000

// cbSize is input, set before the call; the four fields after it are the answer.
typedef struct _DLLVERSIONINFO {
  DWORD cbSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformID;
} DLLVERSIONINFO;
#define DLLVER_PLATFORM_WINDOWS 0x00000001
#define DLLVER_PLATFORM_NT 0x00000002
// Must keep the same signature as DllGetVersion below, since a program casts the address it looks
// up at run time to this type.
typedef HRESULT (*DLLGETVERSIONPROC)(DLLVERSIONINFO *);

// ---- shared styles, colours and messages -------------------------------------------------

#define CCS_TOP 0x00000001L
// The low two bits form one field, not separate flags: top is 1, no vertical move 2, bottom 3. A
// test such as style & CCS_BOTTOM is also non-zero for CCS_TOP; mask with 3 and compare.
#define CCS_NOMOVEY 0x00000002L
#define CCS_BOTTOM 0x00000003L
#define CCS_NORESIZE 0x00000004L
#define CCS_NOPARENTALIGN 0x00000008L
#define CCS_ADJUSTABLE 0x00000020L
#define CCS_NODIVIDER 0x00000040L
#define CCS_VERT 0x00000080L
// The vertical forms reuse the same two-bit field with CCS_VERT added: left is 0x81, no horizontal
// move 0x82, right 0x83.
#define CCS_LEFT (CCS_VERT | CCS_TOP)
#define CCS_RIGHT (CCS_VERT | CCS_BOTTOM)
#define CCS_NOMOVEX (CCS_VERT | CCS_NOMOVEY)

// CLR_NONE and CLR_INVALID are the same number, so only the context tells them apart. Neither this
// nor CLR_DEFAULT can equal an RGB() colour, whose top byte is zero.
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L
#ifndef CLR_INVALID
#define CLR_INVALID 0xFFFFFFFFL
#endif

// Negative markers stored where an image index is expected. Test for them before using the field
// as an index: -1 means the control asks its parent for the image, -2 that there is none.
#define I_IMAGECALLBACK (-1)
#define I_IMAGENONE (-2)

// These numbers lie well above the per-class messages counted from WM_USER, so different controls
// can share them: SB_SETBKCOLOR and PBM_SETBKCOLOR are both 0x2001.
#define CCM_FIRST 0x2000
#define CCM_SETBKCOLOR (CCM_FIRST + 1)
#define CCM_SETUNICODEFORMAT (CCM_FIRST + 5)
#define CCM_GETUNICODEFORMAT (CCM_FIRST + 6)
#define CCM_SETVERSION (CCM_FIRST + 7)
#define CCM_GETVERSION (CCM_FIRST + 8)

// ---- notifications (WM_NOTIFY; every record starts with an NMHDR) ----------------------

#define NM_FIRST (0U - 0U)
// Unsigned subtraction wraps, so this is 0xFFFFFFFF and NM_CUSTOMDRAW is 0xFFFFFFF4. Keeping the
// codes unsigned lets them compare equal to the UINT in NMHDR without a sign conversion.
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_HOVER (NM_FIRST - 13)
#define NM_RELEASEDCAPTURE (NM_FIRST - 16)

// The first code of each control's range (codes count down from it).
#define LVN_FIRST (0U - 100U)
// A new code must stay clear of the next range. Tool tips start at -520 and tabs at -550, which
// leaves 30 codes for tool tips; TCN_SELCHANGE, for example, is -551, or 0xFFFFFDD9.
#define PSN_FIRST (0U - 200U)
#define HDN_FIRST (0U - 300U)
#define TVN_FIRST (0U - 400U)
#define TTN_FIRST (0U - 520U)
#define TCN_FIRST (0U - 550U)
#define CDN_FIRST (0U - 601U)
#define TBN_FIRST (0U - 700U)
#define UDN_FIRST (0U - 721U)
#define SBN_FIRST (0U - 880U)

typedef struct tagNMMOUSE {
  // The header has to stay the first member: the sender passes its address as the LPARAM, and the
  // receiver casts that address back to the whole record.
  NMHDR hdr;
  // What identifies the item depends on the control that sends the record, so check hdr first.
  DWORD_PTR dwItemSpec;
  DWORD_PTR dwItemData;
  POINT pt;
  LPARAM dwHitInfo;
} NMMOUSE, *LPNMMOUSE;
typedef NMMOUSE NMCLICK;
typedef LPNMMOUSE LPNMCLICK;

typedef struct tagNMKEY {
  NMHDR hdr;
  UINT nVKey;
  UINT uFlags;
} NMKEY, *LPNMKEY;

// Custom draw: stages, answers and the record sent with NM_CUSTOMDRAW.
#define CDRF_DODEFAULT 0x00000000
// The answers are bits that can be combined. CDRF_DODEFAULT is zero, so it means that none of them
// is set and can't be tested with an AND.
#define CDRF_NEWFONT 0x00000002
#define CDRF_SKIPDEFAULT 0x00000004
#define CDRF_NOTIFYPOSTPAINT 0x00000010
#define CDRF_NOTIFYITEMDRAW 0x00000020
// Shares 0x20 with CDRF_NOTIFYITEMDRAW on purpose; the stage being answered decides. In reply to
// CDDS_PREPAINT it asks for item notifications, in reply to CDDS_ITEMPREPAINT for subitem ones.
#define CDRF_NOTIFYSUBITEMDRAW 0x00000020
#define CDRF_NOTIFYPOSTERASE 0x00000040
// The low stage values are numbers, not bits: CDDS_PREERASE (3) equals prepaint and postpaint ORed
// together. Compare the whole stage for equality.
#define CDDS_PREPAINT 0x00000001
#define CDDS_POSTPAINT 0x00000002
#define CDDS_PREERASE 0x00000003
#define CDDS_POSTERASE 0x00000004
#define CDDS_ITEM 0x00010000
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_ITEMPOSTPAINT (CDDS_ITEM | CDDS_POSTPAINT)
// Added on top of an item stage: the prepaint of a subitem is 0x20000 | 0x10001 = 0x30001.
#define CDDS_SUBITEM 0x00020000
#define CDIS_SELECTED 0x0001
#define CDIS_GRAYED 0x0002
#define CDIS_DISABLED 0x0004
#define CDIS_CHECKED 0x0008
#define CDIS_FOCUS 0x0010
#define CDIS_DEFAULT 0x0020
#define CDIS_HOT 0x0040
#define CDIS_MARKED 0x0080
#define CDIS_INDETERMINATE 0x0100
typedef struct tagNMCUSTOMDRAWINFO {
  NMHDR hdr;
  // The receiver's answer is read according to this stage, so a handler has to branch on it before
  // choosing CDRF_ bits.
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  DWORD_PTR dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
} NMCUSTOMDRAW, *LPNMCUSTOMDRAW;

#ifdef __cplusplus
// Fills the header (the sender, its window id, the code) and sends WM_NOTIFY to the
// control's parent; answers what the parent answered (0 without a parent).
static inline LRESULT LvSendNotify(HWND from, UINT code, NMHDR *hdr) {
  // The caller fills only the fields after the header. The record can live on the caller's stack,
  // because SendMessageA returns only after the parent has handled it, and anything the parent
  // wrote into the record can then be read.
  hdr->hwndFrom = from;
  hdr->idFrom = (UINT_PTR)GetDlgCtrlID(from);
  hdr->code = code;
  // For a popup window GetParent gives the owner, so the notification goes there.
  HWND parent = GetParent(from);
  // A missing parent looks the same as a parent that answered 0. For NM_CUSTOMDRAW that is
  // CDRF_DODEFAULT, so a control without a parent draws itself normally.
  return parent ? SendMessageA(parent, WM_NOTIFY, (WPARAM)hdr->idFrom, (LPARAM)hdr) : 0;
}
// The same to a window other than the parent (an owner set by the program).
static inline LRESULT LvSendNotifyTo(HWND to, HWND from, UINT code, NMHDR *hdr) {
  // The header still names the sending control and its own id, whichever window receives it, so
  // the receiver can handle both routes alike.
  hdr->hwndFrom = from;
  hdr->idFrom = (UINT_PTR)GetDlgCtrlID(from);
  hdr->code = code;
  // A null target yields 0 with no fallback to the parent; the header has been filled by then all
  // the same.
  return to ? SendMessageA(to, WM_NOTIFY, (WPARAM)hdr->idFrom, (LPARAM)hdr) : 0;
}
#endif

// ---- image lists ---------------------------------------------------------------------------

struct _IMAGELIST;
// The structure is only declared here, so users can hold and pass the pointer but can't read its
// fields or take its size. Its layout can change without touching them.
typedef struct _IMAGELIST *HIMAGELIST;

// Bit 0 asks for a mask; the colour depth is held in the bits above it and is the depth itself, as
// 0x18 = 24.
#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
// Covers all the depth bits at once, so an AND with it is non-zero for the other non-zero depths
// too. Extract with flags & 0xFE, then compare: 0x19 gives 0x18, a 24-bit list with a mask.
#define ILC_COLORDDB 0x000000FE
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020

// Zero, hence the absence of the other drawing bits rather than a bit to test.
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_BLEND25 0x00000002
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND50 0x00000004
#define ILD_SELECTED ILD_BLEND50
#define ILD_BLEND ILD_BLEND50
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020
#define ILD_OVERLAYMASK 0x00000F00
// Moves an overlay number into the four bits of ILD_OVERLAYMASK: 1 becomes 0x100 and 15 becomes
// 0xF00. 16 would give 0x1000, outside the mask, and 0 means no overlay. Reverse it with (style &
// ILD_OVERLAYMASK) >> 8.
#define INDEXTOOVERLAYMASK(i) ((i) << 8)

#ifndef IMAGE_BITMAP
#define IMAGE_BITMAP 0
#endif

typedef struct _IMAGEINFO {
  // The bitmaps stay the property of the image list, so the caller must not delete them. rcImage
  // locates the one image inside hbmImage.
  HBITMAP hbmImage;
  HBITMAP hbmMask;
  int Unused1;
  int Unused2;
  RECT rcImage;
} IMAGEINFO, *LPIMAGEINFO;

// ---- tool tips -----------------------------------------------------------------------------

#define TOOLTIPS_CLASSA "tooltips_class32"
#define TOOLTIPS_CLASS TOOLTIPS_CLASSA

#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTS_NOANIMATE 0x10
#define TTS_NOFADE 0x20
#define TTS_BALLOON 0x40

// With this flag uId in the tool record is a window handle and the tool is that whole window;
// without it uId is a number chosen by the program and rect bounds the tool.
#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
#define TTF_DI_SETITEM 0x8000

// Selectors for the delay messages, not bits to combine. TTDT_AUTOMATIC sets the other three
// delays together.
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

#define TTI_NONE 0
#define TTI_INFO 1
#define TTI_WARNING 2
#define TTI_ERROR 3

#ifndef LPSTR_TEXTCALLBACKA
// A marker, not an address: the cast through INT_PTR widens -1 to a pointer with all bits set.
// Compare against it before reading the text, since dereferencing it would fault.
#define LPSTR_TEXTCALLBACKA ((LPSTR)(INT_PTR)-1)
#endif
#ifndef LPSTR_TEXTCALLBACK
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKA
#endif

typedef struct tagTOOLINFOA {
  UINT cbSize;
  UINT uFlags;
  // hwnd and uId together identify a tool, so both must match the values it was added with when it
  // is changed or deleted.
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPSTR lpszText;
  LPARAM lParam;
  void *lpReserved;
} TTTOOLINFOA, *LPTTTOOLINFOA, TOOLINFOA, *LPTOOLINFOA;
// The unsuffixed names in this header stand for the ANSI forms regardless of whether UNICODE is
// defined.
typedef TOOLINFOA TOOLINFO;
typedef LPTOOLINFOA LPTOOLINFO;
// The record's size before lParam was added. With 8-byte pointers and a 16-byte RECT it is 56,
// against 72 for the full record. Code receiving cbSize must check it before touching lParam or
// lpReserved, which a shorter record does not contain.
#define TTTOOLINFOA_V1_SIZE ((UINT)offsetof(TTTOOLINFOA, lParam))

typedef struct _TT_HITTESTINFOA {
  // The caller supplies hwnd, the point in that window's client coordinates and the size in
  // ti.cbSize; the rest of ti is filled when a tool is hit.
  HWND hwnd;
  POINT pt;
  TTTOOLINFOA ti;
} TTHITTESTINFOA, *LPTTHITTESTINFOA;

// Numbers from WM_USER have meaning only within one window class. WM_USER + 1 is also
// TB_ENABLEBUTTON, SB_SETTEXTA and PBM_SETRANGE, so a message sent to the wrong handle is taken
// for another command instead of being rejected.
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOLA (WM_USER + 4)
#define TTM_DELTOOLA (WM_USER + 5)
#define TTM_NEWTOOLRECTA (WM_USER + 6)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLINFOA (WM_USER + 8)
#define TTM_SETTOOLINFOA (WM_USER + 9)
#define TTM_HITTESTA (WM_USER + 10)
#define TTM_GETTEXTA (WM_USER + 11)
#define TTM_UPDATETIPTEXTA (WM_USER + 12)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_ENUMTOOLSA (WM_USER + 14)
#define TTM_GETCURRENTTOOLA (WM_USER + 15)
#define TTM_WINDOWFROMPOINT (WM_USER + 16)
#define TTM_TRACKACTIVATE (WM_USER + 17)
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_SETTIPBKCOLOR (WM_USER + 19)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_GETTIPBKCOLOR (WM_USER + 22)
#define TTM_GETTIPTEXTCOLOR (WM_USER + 23)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_SETMARGIN (WM_USER + 26)
#define TTM_GETMARGIN (WM_USER + 27)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_SETTITLEA (WM_USER + 32)
#define TTM_ADDTOOL TTM_ADDTOOLA
#define TTM_DELTOOL TTM_DELTOOLA
#define TTM_NEWTOOLRECT TTM_NEWTOOLRECTA
#define TTM_GETTOOLINFO TTM_GETTOOLINFOA
#define TTM_SETTOOLINFO TTM_SETTOOLINFOA
#define TTM_HITTEST TTM_HITTESTA
#define TTM_GETTEXT TTM_GETTEXTA
#define TTM_UPDATETIPTEXT TTM_UPDATETIPTEXTA
#define TTM_ENUMTOOLS TTM_ENUMTOOLSA
#define TTM_GETCURRENTTOOL TTM_GETCURRENTTOOLA
#define TTM_SETTITLE TTM_SETTITLEA

#define TTN_GETDISPINFOA (TTN_FIRST - 0)
// The code tells which record follows: -520 brings NMTTDISPINFOA, -530 NMTTDISPINFOW. Check it
// before casting.
#define TTN_GETDISPINFOW (TTN_FIRST - 10)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_NEEDTEXTA TTN_GETDISPINFOA
#define TTN_NEEDTEXTW TTN_GETDISPINFOW
#define TTN_NEEDTEXT TTN_NEEDTEXTA
#define TTN_GETDISPINFO TTN_GETDISPINFOA

// Asking for a tip's text: the answer is a text in szText, a pointer in lpszText or a
// string resource (hinst + MAKEINTRESOURCE id in lpszText).
typedef struct tagNMTTDISPINFOA {
  NMHDR hdr;
  LPSTR lpszText;
  // Holds 79 characters and the terminator. Longer text has to go through lpszText, in storage
  // that outlives the handler, because the tip reads it after the handler returns.
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOA, *LPNMTTDISPINFOA;
// Not interchangeable with the ANSI record: szText is 80 wide characters, so hinst, uFlags and
// lParam lie at different offsets.
typedef struct tagNMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFOW, *LPNMTTDISPINFOW;
typedef NMTTDISPINFOA TOOLTIPTEXTA, *LPTOOLTIPTEXTA;
typedef NMTTDISPINFOW TOOLTIPTEXTW, *LPTOOLTIPTEXTW;
typedef NMTTDISPINFOA NMTTDISPINFO;
typedef NMTTDISPINFOA TOOLTIPTEXT;
typedef LPTOOLTIPTEXTA LPTOOLTIPTEXT;

// ---- toolbar --------------------------------------------------------------------------------

#define TOOLBARCLASSNAMEA "ToolbarWindow32"
#define TOOLBARCLASSNAME TOOLBARCLASSNAMEA

typedef struct _TBBUTTON {
  // An image index, except on a TBSTYLE_SEP button, where it gives the separator's width in
  // pixels.
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  // Two ints and two bytes take 10 bytes; these six bring dwData to offset 16, aligned for 8-byte
  // pointers. The record is then 32 bytes long, and changing this array changes the size that
  // programs report with TB_BUTTONSTRUCTSIZE.
  BYTE bReserved[6];
  DWORD_PTR dwData;
  // Wide enough for a pointer because it carries either the index of a string added earlier or the
  // address of a text.
  INT_PTR iString;
} TBBUTTON, *PTBBUTTON, *LPTBBUTTON;
typedef const TBBUTTON *LPCTBBUTTON;

typedef struct tagTBADDBITMAP {
  // Decides how nID is read: null makes nID a bitmap handle, HINST_COMMCTRL makes it the number of
  // a built-in image set, and another module makes it a resource id.
  HINSTANCE hInst;
  UINT_PTR nID;
} TBADDBITMAP, *LPTBADDBITMAP;
#define HINST_COMMCTRL ((HINSTANCE)(INT_PTR)-1)

typedef struct tagTBREPLACEBITMAP {
  HINSTANCE hInstOld;
  UINT_PTR nIDOld;
  HINSTANCE hInstNew;
  UINT_PTR nIDNew;
  int nButtons;
} TBREPLACEBITMAP, *LPTBREPLACEBITMAP;

typedef struct {
  UINT cbSize;
  // TBIF_ bits name the fields that take part; a field whose bit is missing is ignored on setting
  // and left unfilled on getting.
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  DWORD_PTR lParam;
  LPSTR pszText;
  // Size of the pszText buffer in characters, used when text is being read back.
  int cchText;
} TBBUTTONINFOA, *LPTBBUTTONINFOA;
typedef TBBUTTONINFOA TBBUTTONINFO;
#define TBIF_IMAGE 0x00000001
#define TBIF_TEXT 0x00000002
#define TBIF_STATE 0x00000004
#define TBIF_STYLE 0x00000008
#define TBIF_LPARAM 0x00000010
#define TBIF_COMMAND 0x00000020
#define TBIF_SIZE 0x00000040
// Not a field selector: it makes the message's wParam a button position instead of a command id.
#define TBIF_BYINDEX 0x80000000

#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
// Enabled is a bit that must be set, so a button record cleared to zero gives a disabled button.
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTATE_INDETERMINATE 0x10
#define TBSTATE_WRAP 0x20
#define TBSTATE_ELLIPSES 0x40
#define TBSTATE_MARKED 0x80

// Zero, so a plain button is recognised by the absence of the other style bits.
#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_CHECK 0x0002
#define TBSTYLE_GROUP 0x0004
#define TBSTYLE_CHECKGROUP (TBSTYLE_GROUP | TBSTYLE_CHECK)
#define TBSTYLE_DROPDOWN 0x0008
#define TBSTYLE_AUTOSIZE 0x0010
#define TBSTYLE_NOPREFIX 0x0020
#define BTNS_BUTTON TBSTYLE_BUTTON
#define BTNS_SEP TBSTYLE_SEP
#define BTNS_CHECK TBSTYLE_CHECK
#define BTNS_GROUP TBSTYLE_GROUP
#define BTNS_CHECKGROUP TBSTYLE_CHECKGROUP
#define BTNS_DROPDOWN TBSTYLE_DROPDOWN
#define BTNS_AUTOSIZE TBSTYLE_AUTOSIZE
#define BTNS_NOPREFIX TBSTYLE_NOPREFIX
// window styles
#define TBSTYLE_TOOLTIPS 0x0100
// Window styles start at 0x100. That keeps them clear of the CCS_ bits, which end at 0x80 and
// share the same style word. It also means they can't go into the one-byte fsStyle, where 0x0200
// would be cut to 0.
#define TBSTYLE_WRAPABLE 0x0200
#define TBSTYLE_ALTDRAG 0x0400
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_LIST 0x1000
#define TBSTYLE_CUSTOMERASE 0x2000
#define TBSTYLE_REGISTERDROP 0x4000
#define TBSTYLE_TRANSPARENT 0x8000
// Belongs to a separate style word set through TB_SETEXTENDEDSTYLE. In the ordinary window style
// the same value would be CCS_TOP.
#define TBSTYLE_EX_DRAWDDARROWS 0x00000001

#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_INDETERMINATE (WM_USER + 5)
#define TB_MARKBUTTON (WM_USER + 6)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ISBUTTONPRESSED (WM_USER + 11)
#define TB_ISBUTTONHIDDEN (WM_USER + 12)
#define TB_ISBUTTONINDETERMINATE (WM_USER + 13)
#define TB_ISBUTTONHIGHLIGHTED (WM_USER + 14)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_ADDBITMAP (WM_USER + 19)
#define TB_ADDBUTTONSA (WM_USER + 20)
#define TB_INSERTBUTTONA (WM_USER + 21)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
// Bridges the two ways of naming a button: state messages such as TB_ENABLEBUTTON take a command
// id, while TB_GETBUTTON and TB_DELETEBUTTON take a position, which shifts when buttons are
// inserted or removed.
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_CUSTOMIZE (WM_USER + 27)
#define TB_ADDSTRINGA (WM_USER + 28)
#define TB_GETITEMRECT (WM_USER + 29)
// Tells the toolbar which TBBUTTON size the program was built with, so it has to be sent before
// buttons are added.
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETTOOLTIPS (WM_USER + 36)
#define TB_SETPARENT (WM_USER + 37)
#define TB_SETROWS (WM_USER + 39)
#define TB_GETROWS (WM_USER + 40)
#define TB_SETCMDID (WM_USER + 42)
#define TB_CHANGEBITMAP (WM_USER + 43)
#define TB_GETBITMAP (WM_USER + 44)
#define TB_GETBUTTONTEXTA (WM_USER + 45)
#define TB_REPLACEBITMAP (WM_USER + 46)
#define TB_SETINDENT (WM_USER + 47)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_GETRECT (WM_USER + 51)
#define TB_SETHOTIMAGELIST (WM_USER + 52)
#define TB_GETHOTIMAGELIST (WM_USER + 53)
#define TB_SETDISABLEDIMAGELIST (WM_USER + 54)
#define TB_GETDISABLEDIMAGELIST (WM_USER + 55)
#define TB_SETSTYLE (WM_USER + 56)
#define TB_GETSTYLE (WM_USER + 57)
#define TB_GETBUTTONSIZE (WM_USER + 58)
#define TB_SETBUTTONWIDTH (WM_USER + 59)
#define TB_SETMAXTEXTROWS (WM_USER + 60)
#define TB_GETTEXTROWS (WM_USER + 61)
#define TB_GETBUTTONINFOA (WM_USER + 65)
#define TB_SETBUTTONINFOA (WM_USER + 66)
#define TB_HITTEST (WM_USER + 69)
#define TB_GETHOTITEM (WM_USER + 71)
#define TB_SETHOTITEM (WM_USER + 72)
#define TB_MOVEBUTTON (WM_USER + 82)
#define TB_GETMAXSIZE (WM_USER + 83)
#define TB_SETEXTENDEDSTYLE (WM_USER + 84)
#define TB_GETEXTENDEDSTYLE (WM_USER + 85)
#define TB_GETPADDING (WM_USER + 86)
#define TB_SETPADDING (WM_USER + 87)
#define TB_ADDBUTTONS TB_ADDBUTTONSA
#define TB_INSERTBUTTON TB_INSERTBUTTONA
#define TB_ADDSTRING TB_ADDSTRINGA
#define TB_GETBUTTONTEXT TB_GETBUTTONTEXTA
#define TB_GETBUTTONINFO TB_GETBUTTONINFOA
#define TB_SETBUTTONINFO TB_SETBUTTONINFOA

#define TBN_GETBUTTONINFOA (TBN_FIRST - 0)
#define TBN_BEGINDRAG (TBN_FIRST - 1)
#define TBN_ENDDRAG (TBN_FIRST - 2)
#define TBN_BEGINADJUST (TBN_FIRST - 3)
#define TBN_ENDADJUST (TBN_FIRST - 4)
#define TBN_RESET (TBN_FIRST - 5)
#define TBN_QUERYINSERT (TBN_FIRST - 6)
#define TBN_QUERYDELETE (TBN_FIRST - 7)
#define TBN_TOOLBARCHANGE (TBN_FIRST - 8)
#define TBN_CUSTHELP (TBN_FIRST - 9)
#define TBN_DROPDOWN (TBN_FIRST - 10)
#define TBN_HOTITEMCHANGE (TBN_FIRST - 13)

typedef struct tagNMTOOLBARA {
  NMHDR hdr;
  int iItem;
  TBBUTTON tbButton;
  // Limits what a handler may write to pszText, in characters.
  int cchText;
  LPSTR pszText;
  RECT rcButton;
} NMTOOLBARA, *LPNMTOOLBARA;
typedef NMTOOLBARA NMTOOLBAR;
typedef LPNMTOOLBARA LPNMTOOLBAR;

// ---- status bar ----------------------------------------------------------------------------

#define STATUSCLASSNAMEA "msctls_statusbar32"
#define STATUSCLASSNAME STATUSCLASSNAMEA

#define SBARS_SIZEGRIP 0x0100
#define SBARS_TOOLTIPS 0x0800
#define SBT_TOOLTIPS 0x0800

// These flags travel in the wParam of SB_SETTEXTA along with the part number, which takes the low
// byte: owner-drawn part 2 is 0x1002.
#define SBT_OWNERDRAW 0x1000
#define SBT_NOBORDERS 0x0100
#define SBT_POPOUT 0x0200
#define SBT_RTLREADING 0x0400
// The same number as SBARS_TOOLTIPS, but that is a window style and this a text flag, so the two
// never meet in one value.
#define SBT_NOTABPARSING 0x0800

#define SB_SETTEXTA (WM_USER + 1)
#define SB_GETTEXTA (WM_USER + 2)
#define SB_GETTEXTLENGTHA (WM_USER + 3)
// Takes an array of right edges, not widths; -1 as the last edge extends that part to the window's
// right border.
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_SIMPLE (WM_USER + 9)
#define SB_GETRECT (WM_USER + 10)
#define SB_ISSIMPLE (WM_USER + 14)
#define SB_SETICON (WM_USER + 15)
#define SB_SETTIPTEXTA (WM_USER + 16)
#define SB_GETTIPTEXTA (WM_USER + 18)
#define SB_GETICON (WM_USER + 20)
#define SB_SETBKCOLOR CCM_SETBKCOLOR
#define SB_SETTEXT SB_SETTEXTA
#define SB_GETTEXT SB_GETTEXTA
#define SB_GETTEXTLENGTH SB_GETTEXTLENGTHA
// The part number that addresses the simple-mode text. It is the largest value the low byte can
// hold, just below the SBT_ flags.
#define SB_SIMPLEID 0x00FF

#define SBN_SIMPLEMODECHANGE (SBN_FIRST - 0)

// ---- tab control ----------------------------------------------------------------------------

#define WC_TABCONTROLA "SysTabControl32"
#define WC_TABCONTROL WC_TABCONTROLA

#define TCS_SCROLLOPPOSITE 0x0001
#define TCS_BOTTOM 0x0002
// Equal to TCS_BOTTOM: bit 2 means the far side, and TCS_VERTICAL decides whether that is the
// bottom or the right.
#define TCS_RIGHT 0x0002
#define TCS_MULTISELECT 0x0004
#define TCS_FLATBUTTONS 0x0008
#define TCS_FORCEICONLEFT 0x0010
#define TCS_FORCELABELLEFT 0x0020
#define TCS_HOTTRACK 0x0040
#define TCS_VERTICAL 0x0080
// The zero styles here only name a default, so test for the opposite bit instead: TCS_BUTTONS for
// this one, TCS_MULTILINE for TCS_SINGLELINE.
#define TCS_TABS 0x0000
#define TCS_BUTTONS 0x0100
#define TCS_SINGLELINE 0x0000
#define TCS_MULTILINE 0x0200
#define TCS_RIGHTJUSTIFY 0x0000
#define TCS_FIXEDWIDTH 0x0400
#define TCS_RAGGEDRIGHT 0x0800
#define TCS_FOCUSONBUTTONDOWN 0x1000
#define TCS_OWNERDRAWFIXED 0x2000
#define TCS_TOOLTIPS 0x4000
#define TCS_FOCUSNEVER 0x8000

#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010
#define TCIS_BUTTONPRESSED 0x0001
#define TCIS_HIGHLIGHTED 0x0002

typedef struct tagTCITEMA {
  // TCIF_ bits choose which of the following fields are read or written. For TCIF_STATE,
  // dwStateMask further limits which bits of dwState count.
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  // Needed only when reading text back, as the size of the caller's pszText buffer.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMA, *LPTCITEMA;
typedef TCITEMA TCITEM;
typedef LPTCITEMA LPTCITEM;
typedef TCITEMA TC_ITEMA;
typedef TCITEMA TC_ITEM;

#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
// Covers both hit values (2 | 4 = 6), so test flags with an AND; equality would miss a hit on the
// icon or label alone.
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)
typedef struct tagTCHITTESTINFO {
  // pt is input and flags is output; the tab's index comes back as the result of TCM_HITTEST.
  POINT pt;
  UINT flags;
} TCHITTESTINFO, *LPTCHITTESTINFO;
typedef TCHITTESTINFO TC_HITTESTINFO;

// The tab control has its own base, so its messages don't overlap those counted from WM_USER;
// TCM_INSERTITEMA is 0x1307.
#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEMA (TCM_FIRST + 5)
#define TCM_SETITEMA (TCM_FIRST + 6)
#define TCM_INSERTITEMA (TCM_FIRST + 7)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_SETITEMEXTRA (TCM_FIRST + 14)
// Works in both directions: a true wParam turns a display area into the window rectangle needed
// around it, a false one turns a window rectangle into the display area.
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_REMOVEIMAGE (TCM_FIRST + 42)
#define TCM_SETPADDING (TCM_FIRST + 43)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETTOOLTIPS (TCM_FIRST + 45)
#define TCM_SETTOOLTIPS (TCM_FIRST + 46)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_SETMINTABWIDTH (TCM_FIRST + 49)
#define TCM_DESELECTALL (TCM_FIRST + 50)
#define TCM_GETITEM TCM_GETITEMA
#define TCM_SETITEM TCM_SETITEMA
#define TCM_INSERTITEM TCM_INSERTITEMA

#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Sent before the selection moves, and a non-zero answer keeps the old tab. TCN_SELCHANGE follows
// once the move is done.
#define TCN_SELCHANGING (TCN_FIRST - 2)

typedef struct tagTCKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMTCKEYDOWN;

// ---- up-down control -----------------------------------------------------------------------

#define UPDOWN_CLASSA "msctls_updown32"
#define UPDOWN_CLASS UPDOWN_CLASSA

// The limits fit the signed 16-bit halves in which UDM_SETRANGE packs its range. The lower one is
// -32767, not -32768, so the span is symmetric.
#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)

#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080
#define UDS_HOTTRACK 0x0100

typedef struct _UDACCEL {
  // One step of an acceleration table: after nSec seconds of holding the arrow, each change is
  // nInc. With {0, 1} and {2, 5} the value moves by 1 at first and by 5 from the second second on.
  // Entries go in ascending nSec.
  UINT nSec;
  UINT nInc;
} UDACCEL, *LPUDACCEL;

#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
// Takes full 32-bit limits, lower in wParam and upper in lParam. UDM_SETRANGE instead packs both
// into lParam with the upper limit in the low word, so the arguments can't simply be carried over.
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

// Sent before the position changes: iPos is still the current value and iDelta the proposed step.
// A non-zero answer stops the change.
#define UDN_DELTAPOS (UDN_FIRST - 1)
typedef struct _NM_UPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
} NMUPDOWN, *LPNMUPDOWN;
typedef NMUPDOWN NM_UPDOWN;
typedef LPNMUPDOWN LPNM_UPDOWN;

// ---- progress bar ----------------------------------------------------------------------------

#define PROGRESS_CLASSA "msctls_progress32"
#define PROGRESS_CLASS PROGRESS_CLASSA

#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04

typedef struct {
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;

// Packs the low limit into the low word of lParam and the high limit into the high word, the
// reverse of UDM_SETRANGE. Larger limits need PBM_SETRANGE32.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
// Advances by the amount last given with PBM_SETSTEP, whereas PBM_DELTAPOS carries its own amount.
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
#define PBM_SETBKCOLOR CCM_SETBKCOLOR

// ---- functions -------------------------------------------------------------------------------

#ifdef __cplusplus
extern "C" {
#endif

// From here on the names have C linkage, so C and C++ callers link to the same symbols.
void InitCommonControls(void);
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *icc);
// Answers 5.81 (cbSize must be the record's size).
HRESULT DllGetVersion(DLLVERSIONINFO *info);

// The caller owns the list and frees it with ImageList_Destroy. cx and cy hold for each image;
// initial and grow concern room for images, not the count, which starts at zero.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST himl);
int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_SetImageCount(HIMAGELIST himl, UINT count);
// Answers the index of the first new image, or -1 on failure; a wide bitmap adds several images,
// one per cx of its width.
int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF maskColor);
BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP image, HBITMAP mask);
// An index of -1 appends the icon, which is how ImageList_AddIcon is built.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON icon);
// Later images move down by one, so indices held elsewhere go stale; -1 empties the list.
BOOL ImageList_Remove(HIMAGELIST himl, int i);
BOOL ImageList_Copy(HIMAGELIST dst, int iDst, HIMAGELIST src, int iSrc, UINT flags);
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC dc, int x, int y, UINT style);
BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC dc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                      UINT style);
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF bk);
COLORREF ImageList_GetBkColor(HIMAGELIST himl);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int *cx, int *cy);
// Also removes the images already in the list, so set the size before adding them.
BOOL ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy);
BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO *info);
HIMAGELIST ImageList_Duplicate(HIMAGELIST himl);
// Makes a new one-image list that the caller must destroy; both sources are left as they were.
HIMAGELIST ImageList_Merge(HIMAGELIST a, int ia, HIMAGELIST b, int ib, int dx, int dy);
// overlay counts from 1 and is the number later passed to INDEXTOOVERLAYMASK when drawing.
BOOL ImageList_SetOverlayImage(HIMAGELIST himl, int image, int overlay);
// Loads a bitmap resource (or a .bmp file with LR_LOADFROMFILE) cut into images cx wide;
// CLR_NONE for no mask, CLR_DEFAULT for the colour of the top-left pixel.
HIMAGELIST ImageList_LoadImageA(HINSTANCE inst, LPCSTR name, int cx, int grow, COLORREF mask, UINT type, UINT flags);
#define ImageList_LoadImage ImageList_LoadImageA
// Passes 0 as the flags, so name is looked up as a resource; loading from a file needs
// ImageList_LoadImage with LR_LOADFROMFILE.
#define ImageList_LoadBitmap(inst, name, cx, grow, mask) \
  ImageList_LoadImageA(inst, name, cx, grow, mask, IMAGE_BITMAP, 0)
#define ImageList_AddIcon(himl, icon) ImageList_ReplaceIcon(himl, -1, icon)
#define ImageList_RemoveAll(himl) ImageList_Remove(himl, -1)

HWND CreateStatusWindowA(LONG style, LPCSTR text, HWND parent, UINT id);
#define CreateStatusWindow CreateStatusWindowA
void DrawStatusTextA(HDC dc, LPCRECT rc, LPCSTR text, UINT flags);
#define DrawStatusText DrawStatusTextA
// The upper limit comes before the lower one. All are ints, so swapped arguments compile without
// complaint.
HWND CreateUpDownControl(DWORD style, int x, int y, int cx, int cy, HWND parent, int id, HINSTANCE inst,
                         HWND buddy, int upper, int lower, int pos);
// structSize is sizeof(TBBUTTON) as the caller sees it and gives the stride through the buttons
// array.
HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmaps, HINSTANCE bmInst, UINT_PTR bmId,
                     LPCTBBUTTON buttons, int numButtons, int dxButton, int dyButton, int dxBitmap, int dyBitmap,
                     UINT structSize);

#ifdef __cplusplus
}
#endif
