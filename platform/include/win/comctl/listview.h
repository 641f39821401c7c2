// The list view control ("SysListView32") of libcomctl32: items with a text, an image, a
// caller's value and a state, shown as large icons, small icons, a list or a report.
// Included by <commctrl.h>.
#pragma once

#include <windows.h>

// Names what a program needs to drive a list view window: its class, style bits, message numbers,
// notification codes and the records that travel with them. The inline wrappers turn a typed call
// into SendMessageA, most often with an item index in wParam and a record's address or packed
// flags in lParam, so the record only has to live until the call returns. In the other direction
// the control reports through WM_NOTIFY, with records that begin with an NMHDR whose code selects
// the fuller type. Masks and flags in the records say which fields count.
#define WC_LISTVIEWA "SysListView32"
#define WC_LISTVIEW WC_LISTVIEWA

// Notification codes shared by the common controls.
#ifndef NM_FIRST
#define NM_FIRST (0U - 0U)
#endif
#ifndef NM_CLICK
// Unsigned subtraction wraps on purpose: NM_CLICK is 0U - 2, which is 0xFFFFFFFE. The guard tests
// NM_CLICK alone, so a header that defines that name earlier must supply the other codes of this
// group too.
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#endif
#ifndef CLR_NONE
// The top byte is non-zero, so neither value can be mistaken for a colour built by RGB, which
// stays at or below 0x00FFFFFF.
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L
#endif

// styles
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
// The view is a two-bit number, not a set of flags. LVS_LIST (3) contains the bits of both
// LVS_REPORT (1) and LVS_SMALLICON (2), so test (style & LVS_TYPEMASK) == LVS_REPORT; a bare style
// & LVS_REPORT is also true for a list.
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_ALIGNTOP 0x0000
#define LVS_ALIGNLEFT 0x0800
// Compare the masked value here as well: LVS_ALIGNTOP is zero and can't be found with a bit test.
#define LVS_ALIGNMASK 0x0C00
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000

// extended styles (LVM_SETEXTENDEDLISTVIEWSTYLE)
#define LVS_EX_GRIDLINES 0x0001
#define LVS_EX_FULLROWSELECT 0x0020

// messages
#define LVM_FIRST 0x1000
// These numbers are the interface between caller and control, gaps included (22 is followed by
// 25). Renumbering would make already compiled callers send a different request.
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETCALLBACKMASK (LVM_FIRST + 10)
#define LVM_SETCALLBACKMASK (LVM_FIRST + 11)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_FINDITEMA (LVM_FIRST + 13)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_SETITEMPOSITION (LVM_FIRST + 15)
#define LVM_GETITEMPOSITION (LVM_FIRST + 16)
#define LVM_GETSTRINGWIDTHA (LVM_FIRST + 17)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_ARRANGE (LVM_FIRST + 22)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETVIEWRECT (LVM_FIRST + 34)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_GETORIGIN (LVM_FIRST + 41)
#define LVM_UPDATE (LVM_FIRST + 42)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_GETITEMSPACING (LVM_FIRST + 51)
#define LVM_SETICONSPACING (LVM_FIRST + 53)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
// The names without a suffix stand for the ANSI messages, so text passed with them is made of
// char.
#define LVM_GETITEM LVM_GETITEMA
#define LVM_SETITEM LVM_SETITEMA
#define LVM_INSERTITEM LVM_INSERTITEMA
#define LVM_FINDITEM LVM_FINDITEMA
#define LVM_GETSTRINGWIDTH LVM_GETSTRINGWIDTHA
#define LVM_GETCOLUMN LVM_GETCOLUMNA
#define LVM_SETCOLUMN LVM_SETCOLUMNA
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNA
#define LVM_GETITEMTEXT LVM_GETITEMTEXTA
#define LVM_SETITEMTEXT LVM_SETITEMTEXTA

// notifications (WM_NOTIFY codes)
#define LVN_FIRST (0U - 100U)
// The codes count downwards in UINT arithmetic: LVN_FIRST is 0xFFFFFF9C and LVN_ITEMCHANGED, one
// lower, is 0xFFFFFF9B. Keep them unsigned so that they compare with the code in NMHDR without a
// sign conversion.
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_GETDISPINFOA (LVN_FIRST - 50)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_GETDISPINFO LVN_GETDISPINFOA

// item fields (LVITEMA::mask)
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIF_INDENT 0x0010
#define LVIF_NORECOMPUTE 0x0800
#define LVIF_DI_SETITEM 0x1000

// item states
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
#define LVIS_OVERLAYMASK 0x0F00
// Two four-bit numbers sit above the single state flags: the overlay image in bits 8 to 11 and the
// state image in bits 12 to 15.
#define LVIS_STATEIMAGEMASK 0xF000
// Shifts a state image number into its field: 2 becomes 0x2000. Zero means no state image, and 15
// is the highest number that fits; 16 would give 0x10000, outside LVIS_STATEIMAGEMASK.
#define INDEXTOSTATEIMAGEMASK(i) ((UINT)(i) << 12)

#ifndef LPSTR_TEXTCALLBACKA
// A marker with all bits set, not an address. Compare pszText with it before reading through the
// pointer. The step through INT_PTR widens -1 to the size of a pointer.
#define LPSTR_TEXTCALLBACKA ((LPSTR)(INT_PTR)-1)
#endif
#ifndef LPSTR_TEXTCALLBACK
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKA
#endif
// Both markers are negative, so they can't collide with an image index, which starts at 0.
#define I_IMAGECALLBACK (-1)
#define I_IMAGENONE (-2)

// LVM_GETNEXTITEM flags
#define LVNI_ALL 0x0000
// The low four flags have the same values as the matching LVIS_ states and filter by state; those
// from 0x0100 upwards give a direction.
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVNI_CUT 0x0004
#define LVNI_DROPHILITED 0x0008
#define LVNI_ABOVE 0x0100
#define LVNI_BELOW 0x0200
#define LVNI_TOLEFT 0x0400
#define LVNI_TORIGHT 0x0800

// LVM_GETITEMRECT parts
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

// LVM_HITTEST results
#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// Shares the value 0x0008 with LVHT_ONITEMSTATEICON, so the flags alone can't tell the two apart,
// and LVHT_ONITEM matches both. Look at iItem as well: it is -1 when no item was hit.
#define LVHT_ABOVE 0x0008
#define LVHT_BELOW 0x0010
#define LVHT_TORIGHT 0x0020
#define LVHT_TOLEFT 0x0040

// LVM_FINDITEMA flags
#define LVFI_PARAM 0x0001
#define LVFI_STRING 0x0002
#define LVFI_PARTIAL 0x0008
#define LVFI_WRAP 0x0020

// image lists of a list view
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2

// columns
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)

// LVM_ARRANGE
#define LVA_DEFAULT 0x0000
#define LVA_ALIGNLEFT 0x0001
#define LVA_ALIGNTOP 0x0002
// Contains the bit of LVA_ALIGNLEFT (5 is 4 + 1), so compare the whole value instead of testing
// bits.
#define LVA_SNAPTOGRID 0x0005

// One record for inserting, setting and querying. The LVIF_ bits in mask choose the fields that
// count, and stateMask narrows state further to single bits. When text is read, pszText is the
// caller's buffer and cchTextMax its size; iSubItem 0 is the item itself and higher numbers are
// its further columns.
typedef struct tagLVITEMA {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
} LVITEMA, *LPLVITEMA, LVITEM, *LPLVITEM;
#define LV_ITEMA LVITEMA
#define LV_ITEM LVITEMA

// Works like LVITEMA, with LVCF_ bits in mask choosing the fields.
typedef struct tagLVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
} LVCOLUMNA, *LPLVCOLUMNA, LVCOLUMN, *LPLVCOLUMN;
#define LV_COLUMN LVCOLUMNA

// LVFI_STRING makes psz the search key and LVFI_PARAM makes lParam the key.
typedef struct tagLVFINDINFOA {
  UINT flags;
  LPCSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
} LVFINDINFOA, *LPLVFINDINFOA, LVFINDINFO;

// The caller fills pt, in client coordinates; the control answers in flags and iItem.
typedef struct tagLVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
} LVHITTESTINFO, *LPLVHITTESTINFO;

// For a state change, compare both states: an item has just become selected when uNewState has
// LVIS_SELECTED and uOldState has not. Testing uNewState alone also reacts to a change of focus on
// an item that was already selected.
typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;  // LVIF_* of what changed
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW, NM_LISTVIEW;

// Repeats the fields of NMLISTVIEW in the same order and adds uKeyFlags at the end, so the common
// part has the same layout in both. Keep them in step.
typedef struct tagNMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;

#pragma pack(push, 1)
// With byte packing, flags follows wVKey directly, and the record is 6 bytes longer than NMHDR
// instead of 8. Read flags through the record, since a plain UINT pointer to it would be
// misaligned.
typedef struct tagLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMLVKEYDOWN, *LPNMLVKEYDOWN;
#pragma pack(pop)

// For LVN_GETDISPINFO, item.mask names what the control wants to know, and the handler writes its
// answer into the same item.
typedef struct tagLVDISPINFOA {
  NMHDR hdr;
  LVITEMA item;
} NMLVDISPINFOA, *LPNMLVDISPINFOA, NMLVDISPINFO;

// The first two arguments are the lParam values of the two items, not their indexes, and the third
// is the caller's value from the sort call. The sign of the result gives the order.
typedef int(CALLBACK *PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

// Handy wrappers, as callers write them.
inline int ListView_GetItemCount(HWND h) { return (int)SendMessageA(h, LVM_GETITEMCOUNT, 0, 0); }
inline int ListView_InsertItem(HWND h, const LVITEMA *it) { return (int)SendMessageA(h, LVM_INSERTITEMA, 0, (LPARAM)it); }
inline BOOL ListView_GetItem(HWND h, LVITEMA *it) { return (BOOL)SendMessageA(h, LVM_GETITEMA, 0, (LPARAM)it); }
inline BOOL ListView_SetItem(HWND h, const LVITEMA *it) { return (BOOL)SendMessageA(h, LVM_SETITEMA, 0, (LPARAM)it); }
inline BOOL ListView_DeleteItem(HWND h, int i) { return (BOOL)SendMessageA(h, LVM_DELETEITEM, (WPARAM)i, 0); }
inline BOOL ListView_DeleteAllItems(HWND h) { return (BOOL)SendMessageA(h, LVM_DELETEALLITEMS, 0, 0); }
// Searches after item i, so start with -1 to include item 0, feed each result back in, and stop at
// -1. The flags travel in the low word, which holds all the LVNI_ values.
inline int ListView_GetNextItem(HWND h, int i, UINT flags) {
  return (int)SendMessageA(h, LVM_GETNEXTITEM, (WPARAM)i, MAKELPARAM(flags, 0));
}
// Being macros, this and the next one need HIMAGELIST only where they are used, so the header
// compiles even if no image list declarations were included.
#define ListView_SetImageList(h, himl, which) \
  ((HIMAGELIST)SendMessageA((h), LVM_SETIMAGELIST, (WPARAM)(which), (LPARAM)(himl)))
#define ListView_GetImageList(h, which) ((HIMAGELIST)SendMessageA((h), LVM_GETIMAGELIST, (WPARAM)(which), 0))
// Here rc carries data both ways: left holds the LVIR_ code on the way in and is overwritten by
// the rectangle on the way out. The code must therefore be stored before the message is sent, and
// a null rc is turned away first.
inline BOOL ListView_GetItemRect(HWND h, int i, RECT *rc, int code) {
  if (!rc) return FALSE;
  rc->left = code;
  return (BOOL)SendMessageA(h, LVM_GETITEMRECT, (WPARAM)i, (LPARAM)rc);
}
inline int ListView_HitTest(HWND h, LVHITTESTINFO *hi) { return (int)SendMessageA(h, LVM_HITTEST, 0, (LPARAM)hi); }
inline BOOL ListView_EnsureVisible(HWND h, int i, BOOL partial) {
  return (BOOL)SendMessageA(h, LVM_ENSUREVISIBLE, (WPARAM)i, (LPARAM)partial);
}
// Changes just the bits named in mask: state 0 with mask LVIS_SELECTED deselects the item and
// leaves its focus alone. The index goes in wParam, so it.iItem stays 0; an index of -1 addresses
// every item.
inline void ListView_SetItemState(HWND h, int i, UINT state, UINT mask) {
  LVITEMA it{};
  it.stateMask = mask;
  it.state = state;
  SendMessageA(h, LVM_SETITEMSTATE, (WPARAM)i, (LPARAM)&it);
}
inline UINT ListView_GetItemState(HWND h, int i, UINT mask) {
  return (UINT)SendMessageA(h, LVM_GETITEMSTATE, (WPARAM)i, (LPARAM)mask);
}
// max is the size of the buffer including the terminator. The length that the message returns is
// dropped, so longer text is cut without notice.
inline void ListView_GetItemText(HWND h, int i, int sub, LPSTR text, int max) {
  LVITEMA it{};
  it.iSubItem = sub;
  it.cchTextMax = max;
  it.pszText = text;
  SendMessageA(h, LVM_GETITEMTEXTA, (WPARAM)i, (LPARAM)&it);
}
// The cast drops const only because LVITEMA is shared with the reading messages, where pszText is
// a buffer to write to.
inline void ListView_SetItemText(HWND h, int i, int sub, LPCSTR text) {
  LVITEMA it{};
  it.iSubItem = sub;
  it.pszText = (LPSTR)text;
  SendMessageA(h, LVM_SETITEMTEXTA, (WPARAM)i, (LPARAM)&it);
}
inline UINT ListView_GetSelectedCount(HWND h) { return (UINT)SendMessageA(h, LVM_GETSELECTEDCOUNT, 0, 0); }
inline int ListView_InsertColumn(HWND h, int i, const LVCOLUMNA *c) {
  return (int)SendMessageA(h, LVM_INSERTCOLUMNA, (WPARAM)i, (LPARAM)c);
}
// MAKELPARAM keeps the low 16 bits, so LVSCW_AUTOSIZE (-1) arrives as 0x0000FFFF. The receiver has
// to read the low word as a signed short to get -1 back.
inline BOOL ListView_SetColumnWidth(HWND h, int i, int cx) {
  return (BOOL)SendMessageA(h, LVM_SETCOLUMNWIDTH, (WPARAM)i, MAKELPARAM(cx, 0));
}
inline BOOL ListView_SetBkColor(HWND h, COLORREF c) { return (BOOL)SendMessageA(h, LVM_SETBKCOLOR, 0, (LPARAM)c); }
// A wParam of 0 means no mask, so ex replaces the whole extended style. To add one bit, read the
// current style first and combine the two.
inline DWORD ListView_SetExtendedListViewStyle(HWND h, DWORD ex) {
  return (DWORD)SendMessageA(h, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)ex);
}
// The caller's value goes in wParam and the function in lParam, the reverse of this parameter
// list.
inline BOOL ListView_SortItems(HWND h, PFNLVCOMPARE fn, LPARAM data) {
  return (BOOL)SendMessageA(h, LVM_SORTITEMS, (WPARAM)data, (LPARAM)fn);
}
