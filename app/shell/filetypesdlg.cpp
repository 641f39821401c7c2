// The dialog "Open with Lumivex" (template 104): one check-box entry for each extension the
// program reads, the locked ones shown checked and grey; OK stores the choices and makes the
// program the desktop's default of the checked types, releasing the others (filetypes.h).
#include <win/afxwin.h>
#include <uiframework.h>

#include <cstring>

#include "filetypes.h"

namespace filetypes {

namespace {

// Each list entry keeps its state as these bits in its item data, so the list box itself is the
// model: FtInit sets them, FileTypeListProc and the select-all command change them, FtDrawItem
// paints from them and FtOk reads them back. An unlocked entry holds 2 or 3 (unchecked or
// checked), a locked one starts at 6.
enum : int { kFtDialog = 104, kFtList = 1002, kFtSelectAll = 1003, kFtHelp = 57670, kFtBoxes = 30996 };
enum : LPARAM { kFtChecked = 1, kFtCheckable = 2, kFtLocked = 4 };

// Lives on the stack of RunFileTypesDialog for one run of the dialog. FtInit fills in the last two
// fields, and WM_DESTROY gives both back.
struct FtState {
  std::string locked;
  WNDPROC listProc = nullptr;
  HBITMAP boxes = nullptr;
};
FtState *g_ftState = nullptr;  // the one dialog open (it is modal)

// Text of 128 characters or more is cut to fit the buffer; a missing string gives the fallback.
std::string FtText(UINT id, const char *fallback) {
  char b[128] = "";
  if (LoadStringA(AfxGetResourceHandle(), id, b, sizeof b) <= 0) return fallback;
  return b;
}

std::string FtUpperText(std::string s) {
  for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The check box of an item: a square of the item's height at its left, inset by 2 on the
// left and 1 at top and bottom.
RECT FtBoxOf(const RECT &item) {
  // With the 16-pixel items set in WM_MEASUREITEM this gives a 14 by 14 box, the size of one
  // picture in the bitmap, so nothing is stretched.
  const int h = item.bottom - item.top;
  return RECT{item.left + 2, item.top + 1, item.left + h, item.bottom - 1};
}

// Replaces the list's window procedure. The original handles every message first, so selection and
// focus are already updated when a click on a box flips its check mark.
LRESULT FileTypeListProc(HWND list, UINT msg, WPARAM wp, LPARAM lp) {
  FtState *s = g_ftState;
  if (!s || !s->listProc) return DefWindowProcA(list, msg, wp, lp);
  const LRESULT r = CallWindowProcA(s->listProc, list, msg, wp, lp);
  // the second click of a quick pair comes as a double click: a click all the same
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
    // The casts to short keep the sign, as the mouse can be above or left of the client area.
    const POINT p{short(LOWORD(lp)), short(HIWORD(lp))};
    // the item under the point (a double click need not move the selection)
    const LRESULT height = SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
    const LRESULT top = SendMessageA(list, LB_GETTOPINDEX, 0, 0);
    // Counts from the first visible item: with item 3 on top and a height of 16, a click at y 37
    // gives 3 + 2 = item 5. The rectangle test below rejects points outside that item.
    const LRESULT i = height > 0 && p.y >= 0 ? top + p.y / height : -1;
    RECT item{};
    if (i >= 0 && i < SendMessageA(list, LB_GETCOUNT, 0, 0) &&
        SendMessageA(list, LB_GETITEMRECT, WPARAM(i), LPARAM(&item)) != LB_ERR && PtInRect(&item, p)) {
      const RECT box = FtBoxOf(item);
      LPARAM flags = SendMessageA(list, LB_GETITEMDATA, WPARAM(i), 0);
      if (PtInRect(&box, p) && (flags & kFtCheckable) && !(flags & kFtLocked)) {
        // Only the checked bit flips, so 2 becomes 3 and 3 becomes 2.
        flags ^= kFtChecked;
        SendMessageA(list, LB_SETITEMDATA, WPARAM(i), flags);
        InvalidateRect(list, &item, FALSE);
      }
    }
  }
  return r;
}

void FtDrawItem(const DRAWITEMSTRUCT *d) {
  // An owner-drawn list box sends item -1 when it is empty and only the focus is to be shown.
  if (d->itemID == UINT(-1) || !g_ftState) return;
  HDC dc = d->hDC;
  const bool selected = (d->itemState & ODS_SELECTED) != 0;
  HBRUSH bg = GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  FillRect(dc, &d->rcItem, bg);
  const LPARAM flags = LPARAM(d->itemData);
  const RECT box = FtBoxOf(d->rcItem);
  // the pictures: unchecked at x 0, checked at x 14, locked (or checked in a disabled list) at 28
  int picture = (flags & kFtChecked) ? 14 : 0;
  // Overrides the choice above whatever the checked bit says; a locked entry gets its checked look
  // from here, since FtInit does not set that bit for it.
  if ((flags & kFtLocked) || ((flags & kFtChecked) && !IsWindowEnabled(d->hwndItem))) picture = 28;
  if (HDC mem = CreateCompatibleDC(dc)) {
    HGDIOBJ old = SelectObject(mem, g_ftState->boxes);
    StretchBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, mem, picture, 0, 14, 14, SRCCOPY);
    // The bitmap has to leave the memory DC before the DC goes, as it is used again for the next
    // item and deleted in WM_DESTROY.
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  char text[300] = "";
  SendMessageA(d->hwndItem, LB_GETTEXT, d->itemID, LPARAM(text));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  RECT t = d->rcItem;
  t.left = box.right + 6;
  DrawTextA(dc, text, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (selected && (d->itemState & ODS_FOCUS) && GetFocus() == d->hwndItem) DrawFocusRect(dc, &d->rcItem);
}

void FtInit(HWND dlg, FtState &s) {
  HWND list = GetDlgItem(dlg, kFtList);
  // The returned procedure is the one FileTypeListProc forwards to; while none is stored, that
  // function falls back to DefWindowProcA.
  s.listProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(list, GWLP_WNDPROC, LONG_PTR(FileTypeListProc)));
  s.boxes = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kFtBoxes));
  const std::string suffix = FtText(10225, " files");
  const std::vector<Choice> stored = ReadOpenedFiles();
  for (const std::string &ext : ExtensionList()) {
    LPARAM flags = s.locked.find(ext) != std::string::npos ? kFtCheckable | kFtLocked : kFtCheckable;
    // An unlocked entry starts checked only when it is among the stored choices and the desktop
    // still opens its type with the program. The stored checked value itself is not consulted.
    if (!(flags & kFtLocked))
      for (const Choice &c : stored)
        if (FtUpperText(c.extension) == ext && IsExtensionAssociated(ext)) flags |= kFtChecked;
    const LRESULT i = SendMessageA(list, LB_ADDSTRING, 0, LPARAM((ext + suffix).c_str()));
    // Uses the index the list returned, not a running count, because a sorted list may insert the
    // text elsewhere; a negative result is an error.
    if (i >= 0) SendMessageA(list, LB_SETITEMDATA, WPARAM(i), flags);
  }
  WriteOpenedFiles(stored);
  SetFocus(list);
}

void FtOk(HWND dlg) {
  HWND list = GetDlgItem(dlg, kFtList);
  // Has to be the same text FtInit appended, since the extension is recovered by cutting it off:
  // "PSD files" becomes "PSD".
  const std::string suffix = FtText(10225, " files");
  std::vector<Choice> choices;
  const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const LPARAM flags = SendMessageA(list, LB_GETITEMDATA, WPARAM(i), 0);
    if (!(flags & kFtCheckable) || (flags & kFtLocked)) continue;
    char text[300] = "";
    SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
    std::string ext = text;
    if (ext.size() >= suffix.size() && ext.compare(ext.size() - suffix.size(), suffix.size(), suffix) == 0)
      ext.resize(ext.size() - suffix.size());
    choices.push_back({ext, (flags & kFtChecked) != 0});
  }
  // Stored before the associations change, because releasing a type looks at the stored choices:
  // with BMP unchecked and DIB checked, image/bmp stays with the program only if DIB is already on
  // record.
  WriteOpenedFiles(choices);
  const std::string program = ProgramPath();
  for (const Choice &c : choices) SetFileAssociation(program, c.extension, c.checked ? 1 : 0);
}

INT_PTR FtDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      FtInit(dlg, *g_ftState);
      return FALSE;  // the list has the focus
    case WM_MEASUREITEM: {
      auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
      // For a fixed-height list this message comes before WM_INITDIALOG, so it must not rely on
      // anything FtInit sets up.
      if (m && m->CtlID == UINT(kFtList)) m->itemHeight = 16;
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto *d = reinterpret_cast<const DRAWITEMSTRUCT *>(lp);
      if (d && d->CtlID == UINT(kFtList)) FtDrawItem(d);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kFtSelectAll: {
          HWND list = GetDlgItem(dlg, kFtList);
          const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
          for (LRESULT i = 0; i < n; ++i) {
            const LPARAM flags = SendMessageA(list, LB_GETITEMDATA, WPARAM(i), 0);
            // Locked entries gain the bit too, without effect: FtDrawItem still shows them as
            // locked and FtOk skips them.
            if (flags & kFtCheckable) SendMessageA(list, LB_SETITEMDATA, WPARAM(i), flags | kFtChecked);
          }
          InvalidateRect(list, nullptr, FALSE);
          return TRUE;
        }
        case kFtHelp: {
          CWinApp *app = AfxGetApp();
          HWND main = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : dlg;
          // MFC numbers dialog help contexts from 0x20000, so this asks for topic 0x20000 + 104.
          LvWinHelp(main, app ? app->m_pszHelpFilePath : nullptr, HELP_CONTEXT, 0x20000 + kFtDialog);
          return TRUE;
        }
        case IDOK:
          FtOk(dlg);
          EndDialog(dlg, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, IDCANCEL);
          return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      // The state is still valid here, as RunFileTypesDialog clears the pointer only after the
      // dialog call returns. The child list still exists too, so its own procedure can be put back
      // before it is destroyed.
      if (g_ftState) {
        if (g_ftState->listProc)
          SetWindowLongPtrA(GetDlgItem(dlg, kFtList), GWLP_WNDPROC, LONG_PTR(g_ftState->listProc));
        g_ftState->listProc = nullptr;
        if (g_ftState->boxes) DeleteObject(g_ftState->boxes);
        g_ftState->boxes = nullptr;
      }
      return FALSE;
  }
  (void)wp;
  return FALSE;
}

}  // namespace

std::string ProgramPath() {
  char path[4096] = "";
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A result equal to the buffer size means the path was cut, so it counts as a failure and gives
  // an empty string.
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

bool RunFileTypesDialog(HWND owner, const char *locked, const char *) {
  if (g_ftState) return false;
  FtState state;
  state.locked = locked ? locked : "";
  // Must be set before the dialog is created, because WM_INITDIALOG dereferences it.
  g_ftState = &state;
  const INT_PTR r = DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kFtDialog), owner, FtDialogProc, 0);
  g_ftState = nullptr;
  // Both OK and Cancel count as success; -1 means the dialog could not be created.
  return r != -1;
}

}  // namespace filetypes
