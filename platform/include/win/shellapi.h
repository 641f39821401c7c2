// The shell functions the system uses: the folder browser and shell item lists (in
// libcomdlg32, which "shell32.dll" also finds) and dropped files (in winuser, where the
// drop arrives as WM_DROPFILES). Include after <windows.h>.
//
// A shell item list here holds one item: the UTF-8 path of a file or folder ("/"
// separators). It lives in this process only and is freed with CoTaskMemFree.
#pragma once

#include <windows.h>

// ---- shell item lists ------------------------------------------------------------------------

#pragma pack(push, 1)
typedef struct _SHITEMID {
  USHORT cb;  // size of this item, cb included; 0 ends the list
  BYTE abID[1];
} SHITEMID;
typedef struct _ITEMIDLIST {
  SHITEMID mkid;
} ITEMIDLIST;
#pragma pack(pop)
typedef ITEMIDLIST *LPITEMIDLIST, *PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST *LPCITEMIDLIST, *PCIDLIST_ABSOLUTE;

// ---- the folder browser ----------------------------------------------------------------------

typedef int(CALLBACK *BFFCALLBACK)(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data);

typedef struct _browseinfoA {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPSTR pszDisplayName;  // MAX_PATH characters
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOA, *LPBROWSEINFOA;
typedef BROWSEINFOA BROWSEINFO, *LPBROWSEINFO;

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_STATUSTEXT 0x00000004
#define BIF_RETURNFSANCESTORS 0x00000008
#define BIF_EDITBOX 0x00000010
#define BIF_VALIDATE 0x00000020
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_NONEWFOLDERBUTTON 0x00000200

// Callback messages (lParam: the window's item list for BFFM_SELCHANGED, the typed text for
// BFFM_VALIDATEFAILEDA) and messages the callback sends to the browser.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_VALIDATEFAILEDA 3
#define BFFM_SETSTATUSTEXTA (WM_USER + 100)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONA (WM_USER + 102)
#define BFFM_SETSTATUSTEXT BFFM_SETSTATUSTEXTA
#define BFFM_SETSELECTION BFFM_SETSELECTIONA
#define BFFM_VALIDATEFAILED BFFM_VALIDATEFAILEDA

// ---- dropped files -----------------------------------------------------------------------------

DECLARE_HANDLE(HDROP);

// The drop record (CF_HDROP's layout): the offset of the name list, the drop point (client
// coordinates of the window dropped on, or screen coordinates when fNC), then the names,
// each ended by a NUL, the list by an empty name; UTF-8 here (fWide 0).
typedef struct _DROPFILES {
  DWORD pFiles;
  POINT pt;
  BOOL fNC;
  BOOL fWide;
} DROPFILES, *LPDROPFILES;
static_assert(sizeof(DROPFILES) == 20);

#ifndef WS_EX_ACCEPTFILES
#define WS_EX_ACCEPTFILES 0x00000010L
#endif

extern "C" {
// libcomdlg32
PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA bi);
BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR path);  // path holds MAX_PATH
PIDLIST_ABSOLUTE LvSHItemListFromPath(LPCSTR path);             // a new list, or null
void CoTaskMemFree(LPVOID mem);
LPVOID CoTaskMemAlloc(SIZE_T bytes);

// winuser
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of names; file null: the size of the name without its NUL;
// else the name copied (cut at a character boundary to size - 1 bytes), its length answered.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
BOOL DragQueryPoint(HDROP drop, LPPOINT pt);  // TRUE when dropped on the client area
void DragFinish(HDROP drop);
// Test driver: drops the files on the window under the screen point, or on its nearest
// ancestor that accepts files; posts WM_DROPFILES with a new drop handle. FALSE when no
// window there accepts files.
BOOL LvDriverDropFiles(int x, int y, const LPCSTR *files, int count);
}

#define SHBrowseForFolder SHBrowseForFolderA
#define SHGetPathFromIDList SHGetPathFromIDListA
#define DragQueryFile DragQueryFileA
