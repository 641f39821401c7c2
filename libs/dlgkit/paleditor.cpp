// The palette editor: one modeless window per site that edits up to 256 colours for the
// window bound to it, reporting every change with PALEDIT_PALETTE.
#include <win/commdlg.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "internal.h"

using namespace dlgkit;

// Keeps a palette in a struct that outlives the dialog showing it, and keeps the dialog's control
// and the bound owner window in step with it. The extern "C" calls count users, bind an owner, and
// create or destroy the window; ShowPalEditor hands the struct to the dialog procedure, which
// keeps it in DWLP_USER. Commands that edit the palette change the entries and count first, then
// update the control and status text and tell the owner. OpenPalEditor has to come first, since
// binding and showing are refused while openCount is 0.
struct PalEditorData {
  CDlgData *data = nullptr;
  UINT openCount = 0;
  HWND window = nullptr;
  // Receives the PALEDIT_ messages; it is not the dialog's GW_OWNER, which is the OLE frame
  // window. Null means nobody is notified.
  HWND owner = nullptr;
  HLVHOOK hook = nullptr;
  WORD count = 0;
  PALETTEENTRY entries[256] = {};
  HWND nextViewer = nullptr;
};

namespace {

enum { IDC_PALETTE = 101, IDC_NUMBER = 102, IDC_UNIFORM = 103, IDC_STANDARD = 104, IDC_GREY = 105, IDC_COPY = 106,
       IDC_PASTE = 107, IDC_LOAD = 108, IDC_SAVE = 109, IDC_ADD = 110, IDC_DELETE = 111, IDC_STATUS = 112 };

// Sends the control the count and entries first to first + number - 1, then enables the buttons
// that make sense for the count. A first outside 0..255 falls back to the array's start, so the
// pointer stays inside it.
void Refresh(PalEditorData *d, int first, int number) {
  HWND w = d->window;
  SendDlgItemMessageA(w, IDC_PALETTE, PALEDITCTL_SETCOUNT, d->count, 0);
  PALEDITRANGE r = {first, number, d->entries + (first >= 0 && first < 256 ? first : 0)};
  SendDlgItemMessageA(w, IDC_PALETTE, PALEDITCTL_SETENTRIES, 0, reinterpret_cast<LPARAM>(&r));
  EnableWindow(GetDlgItem(w, IDC_ADD), d->count < 256);
  EnableWindow(GetDlgItem(w, IDC_DELETE), d->count > 0);
  EnableWindow(GetDlgItem(w, IDC_COPY), d->count > 0);
  EnableWindow(GetDlgItem(w, IDC_SAVE), d->count > 0);
  SetDlgItemInt(w, IDC_NUMBER, d->count, FALSE);
}

void Status(PalEditorData *d) {
  char text[96] = {};
  if (d->count > 0) {
    int i = int(SendDlgItemMessageA(d->window, IDC_PALETTE, PALEDITCTL_GETCURSEL, 0, 0));
    // The control may still hold a selection from a longer palette: index 9 with a count of 5
    // shows entry 0.
    if (i < 0 || i >= d->count) i = 0;
    const PALETTEENTRY &e = d->entries[i];
    // The loaded string is the format itself, so it must take four integers: index, red, green,
    // blue.
    snprintf(text, sizeof text, LoadText(3003).c_str(), i, e.peRed, e.peGreen, e.peBlue);
  }
  SetDlgItemTextA(d->window, IDC_STATUS, text);
}

void Notify(PalEditorData *d, int first, int number) {
  if (!d->owner) return;
  // info lives on the stack and points at the live array, so the owner must copy what it wants to
  // keep before it returns from the message.
  PALEDITINFO info = {d->count, d->entries, WORD(first), WORD(number)};
  SendMessageA(d->owner, PALEDIT_PALETTE, 0, reinterpret_cast<LPARAM>(&info));
}

// After a change of the whole palette: entry 0 selected, status, refresh, notify.
void WholeChanged(PalEditorData *d) {
  SendDlgItemMessageA(d->window, IDC_PALETTE, PALEDITCTL_SETCURSEL, 0, 0);
  Refresh(d, 0, d->count);
  Status(d);
  Notify(d, 0, d->count);
}

// Maps a negative selection to 0 but does not compare with count; IDC_DELETE does that itself.
int CurrentIndex(PalEditorData *d) {
  int i = int(SendDlgItemMessageA(d->window, IDC_PALETTE, PALEDITCTL_GETCURSEL, 0, 0));
  return i < 0 ? 0 : i;
}

void SetEntryColour(PalEditorData *d, int i, BYTE r, BYTE g, BYTE b) {
  d->entries[i].peRed = r, d->entries[i].peGreen = g, d->entries[i].peBlue = b;
  Status(d);
  Refresh(d, i, 1);
  Notify(d, i, 1);
}

// Leaves entries, count, owner and openCount alone, so a later ShowPalEditor brings back the same
// palette. Calling it again without a window or hook does nothing.
void CloseWindowOnly(PalEditorData *d) {
  if (d->window) {
    LVWinMenu_DeleteWnd(d->data->site, d->window);
    // Must come before DestroyWindow: leaving the viewer chain needs a live handle, and the chain
    // has to be joined up around this window.
    ChangeClipboardChain(d->window, d->nextViewer);
    DestroyWindow(d->window);
    d->window = nullptr;
    d->nextViewer = nullptr;
  }
  if (d->hook) {
    LVRemoveLVHook(d->data->site, d->hook);
    d->hook = nullptr;
  }
}

void Command(PalEditorData *d, int id, int code) {
  HWND w = d->window;
  // The Pal_ functions take a DWORD count while the struct holds a WORD, so they work on this copy
  // and the result is clamped before it goes back.
  DWORD count32 = d->count;
  switch (id) {
    case IDCANCEL:
      // openCount stays as it is, so the editor still counts as open and can be shown again.
      CloseWindowOnly(d);
      return;
    case IDC_PALETTE:
      if (code == 1) {
        Status(d);
      } else if (code == 0 && d->count > 0) {
        // Read before the colour dialog opens, so the result goes to the entry whose colour was
        // offered.
        const int i = CurrentIndex(d);
        static COLORREF custom[16];
        CHOOSECOLORA cc = {};
        cc.lStructSize = sizeof cc;
        cc.hwndOwner = w;
        cc.rgbResult = RGB(d->entries[i].peRed, d->entries[i].peGreen, d->entries[i].peBlue);
        cc.lpCustColors = custom;
        cc.Flags = CC_FULLOPEN | CC_RGBINIT;
        if (ChooseColorA(&cc))
          SetEntryColour(d, i, GetRValue(cc.rgbResult), GetGValue(cc.rgbResult), GetBValue(cc.rgbResult));
      }
      return;
    case IDC_NUMBER: {
      // Refresh writes this field too, but that raises EN_CHANGE, which is dropped here, so the
      // update does not re-enter this case.
      if (code != EN_KILLFOCUS) return;
      char text[32] = {};
      GetDlgItemTextA(w, IDC_NUMBER, text, sizeof text);
      char *end = nullptr;
      const char *p = text;
      while (*p == ' ') ++p;
      // Requires a leading digit because strtoul would accept "-1" and wrap it to a huge value.
      // Empty text or "-1" leaves end null and is rejected, "12abc" gives 12, and "300" is cut to
      // 256 below.
      unsigned long v = (*p >= '0' && *p <= '9') ? strtoul(p, &end, 10) : 0;
      if (!end || end == p) {
        MessageBeep(MB_ICONHAND);
        SetDlgItemInt(w, IDC_NUMBER, d->count, FALSE);
        return;
      }
      if (v > 256) v = 256;
      // Growing from 10 to 14 blackens entries 10 to 13, which may hold colours left from an
      // earlier, longer palette.
      for (unsigned long i = d->count; i < v; ++i) d->entries[i].peRed = d->entries[i].peGreen = d->entries[i].peBlue = 0;
      d->count = WORD(v);
      WholeChanged(d);
      return;
    }
    case IDC_UNIFORM:
      for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
          for (int r = 0; r < 6; ++r) {
            // Red runs fastest: r=1, g=2, b=3 lands at 1 + 12 + 108 = 121 with colour (51, 102,
            // 153). Six steps of 51 span 0 to 255, and 6 * 6 * 6 gives the 216 entries.
            PALETTEENTRY &e = d->entries[r + 6 * g + 36 * b];
            e.peRed = BYTE(51 * r), e.peGreen = BYTE(51 * g), e.peBlue = BYTE(51 * b);
          }
      d->count = 216;
      WholeChanged(d);
      return;
    case IDC_STANDARD: {
      HPALETTE pal = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
      UINT n = GetPaletteEntries(pal, 0, 256, d->entries);
      d->count = WORD(n > 256 ? 256 : n);
      WholeChanged(d);
      return;
    }
    case IDC_GREY:
      for (int i = 0; i < 256; ++i) d->entries[i].peRed = d->entries[i].peGreen = d->entries[i].peBlue = BYTE(i);
      d->count = 256;
      WholeChanged(d);
      return;
    case IDC_COPY:
      Pal_CopyPalette(w, &count32, d->entries);
      return;
    case IDC_PASTE:
      Pal_PastePalette(w, &count32, d->entries);
      // Without a palette on the clipboard count32 still holds the old count, so the palette keeps
      // its length.
      d->count = WORD(count32 > 256 ? 256 : count32);
      WholeChanged(d);
      return;
    case IDC_LOAD:
      // Zero means loaded or cancelled; a cancel leaves count32 and the entries unchanged. A
      // failed read also leaves them, since ReadPaletteFile copies only after a full read.
      if (Pal_LoadPalette(w, &count32, d->entries)) {
        MessageBoxA(w, LoadText(3001).c_str(), LoadText(3000).c_str(), MB_OK | MB_ICONSTOP);
        return;
      }
      d->count = WORD(count32 > 256 ? 256 : count32);
      WholeChanged(d);
      return;
    case IDC_SAVE:
      if (Pal_SavePalette(w, &count32, d->entries))
        MessageBoxA(w, LoadText(3002).c_str(), LoadText(3000).c_str(), MB_OK | MB_ICONSTOP);
      return;
    case IDC_ADD: {
      if (d->count >= 256) return;
      const int i = d->count ? CurrentIndex(d) : 0;
      // Duplicates the selected entry: with count 3 and i = 1, entries 1 and 2 move to 2 and 3
      // while entry 1 stays. The check above guarantees room for one more.
      memmove(d->entries + i + 1, d->entries + i, size_t(d->count - i) * sizeof(PALETTEENTRY));
      ++d->count;
      Status(d);
      Refresh(d, i + 1, d->count - (i + 1));
      Notify(d, 0, d->count);
      return;
    }
    case IDC_DELETE: {
      if (d->count == 0) return;
      const int i = CurrentIndex(d);
      // Past the end, count - i - 1 would go negative and turn into a huge size_t length for
      // memmove.
      if (i >= d->count) return;
      memmove(d->entries + i, d->entries + i + 1, size_t(d->count - i - 1) * sizeof(PALETTEENTRY));
      --d->count;
      Status(d);
      Refresh(d, i, d->count - i);
      Notify(d, 0, d->count);
      return;
    }
  }
}

INT_PTR CALLBACK PalEditorDlgProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  PalEditorData *d = reinterpret_cast<PalEditorData *>(GetWindowLongPtrA(w, DWLP_USER));
  if (m == WM_INITDIALOG) {
    d = reinterpret_cast<PalEditorData *>(lp);
    SetWindowLongPtrA(w, DWLP_USER, lp);
    // Set here because Refresh and Status below use d->window before CreateDialogParamA has
    // returned it.
    d->window = w;
    SendDlgItemMessageA(w, IDC_PALETTE, PALEDITCTL_SETCURSEL, 0, 0);
    EnableWindow(GetDlgItem(w, IDC_PASTE), IsClipboardFormatAvailable(CF_PALETTE));
    Refresh(d, 0, d->count);
    Status(d);
    PlaceFromSettings(d->data->site, w, "PaletteEditor", "X", "Y");
    return TRUE;
  }
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when DWLP_USER is still empty.
  if (!d) return FALSE;
  switch (m) {
    case WM_MOVE: {
      RECT r;
      GetWindowRect(w, &r);
      LVWriteProfileInt(d->data->site, "PaletteEditor", "X", r.left);
      LVWriteProfileInt(d->data->site, "PaletteEditor", "Y", r.top);
      return FALSE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE) {
        LRESULT took = d->owner ? SendMessageA(d->owner, PALEDIT_ACTIVATED, wp, 0) : 0;
        // A nonzero answer from the owner suppresses the beep.
        if (!took && d->data->selColorOpen && IsWindow(d->data->selColorWnd)) MessageBeep(MB_ICONHAND);
      }
      return FALSE;
    case WM_HELP: {
      const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(lp);
      char path[128];
      if (!hi || !BuildContentsHelpPath(path, d->data->site)) return TRUE;
      static const DWORD kPairs[] = {101, 3000, 112, 3001, 110, 3002, 111, 3003, 102, 3004, 103, 3005, 104, 3006,
                                     105, 3007, 106, 3008, 107, 3009, 108, 3010, 109, 3011, 0, 0};
      WinHelpA(static_cast<HWND>(hi->hItemHandle), path, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(kPairs));
      return TRUE;
    }
    case WM_DRAWCLIPBOARD:
      if (d->nextViewer) SendMessageA(d->nextViewer, m, wp, lp);
      EnableWindow(GetDlgItem(w, IDC_PASTE), IsClipboardFormatAvailable(CF_PALETTE));
      return TRUE;
    case WM_CHANGECBCHAIN:
      // wp is the window leaving the chain and lp its successor: if our neighbour leaves, link
      // past it, otherwise pass the message along.
      if (reinterpret_cast<HWND>(wp) == d->nextViewer) d->nextViewer = reinterpret_cast<HWND>(lp);
      else if (d->nextViewer) SendMessageA(d->nextViewer, m, wp, lp);
      return TRUE;
    case PALEDIT_PALETTE: {
      const PALEDITINFO *info = reinterpret_cast<const PALEDITINFO *>(lp);
      if (info) {
        d->count = info->count > 256 ? 256 : info->count;
        // BindPalEditor sends the editor's own array, which needs no copy. Nothing is notified
        // from this case, so an owner may send a palette back without starting a loop.
        if (info->entries && info->entries != d->entries) memcpy(d->entries, info->entries, d->count * sizeof(PALETTEENTRY));
      }
      SendDlgItemMessageA(w, IDC_PALETTE, PALEDITCTL_SETCURSEL, 0, 0);
      Status(d);
      Refresh(d, 0, d->count);
      return TRUE;
    }
    case SELCOLOR_CHOSEN:
      if (d->count == 0) return TRUE;
      SetEntryColour(d, CurrentIndex(d), GetRValue(lp), GetGValue(lp), GetBValue(lp));
      return TRUE;
    case WM_DLGHELPCONTEXT:
      // A dialog procedure returns a message's value through DWLP_MSGRESULT, and TRUE makes it
      // count.
      SetWindowLongPtrA(w, DWLP_MSGRESULT, 0x20000 + 137);
      return TRUE;
    case WM_COMMAND:
      Command(d, LOWORD(wp), HIWORD(wp));
      return TRUE;
  }
  return FALSE;
}

}  // namespace

namespace dlgkit {

PalEditorData *NewPalEditorData(CDlgData *p) {
  PalEditorData *d = new (std::nothrow) PalEditorData;
  if (d) d->data = p;
  return d;
}

// Only frees the struct; the window must be closed first, because it keeps this pointer in
// DWLP_USER.
void FreePalEditorData(PalEditorData *d) { delete d; }

}  // namespace dlgkit

extern "C" {

int OpenPalEditor(CDlgData *p) {
  if (!p || !p->palEditor) return 0;
  ++p->palEditor->openCount;
  return 1;
}

// Null info changes only the owner and keeps the palette; null entries change only the count.
int BindPalEditor(CDlgData *p, HWND owner, const PALEDITINFO *info) {
  if (!p || !p->palEditor || !p->palEditor->openCount) return 0;
  PalEditorData *d = p->palEditor;
  d->owner = owner;
  if (info) {
    d->count = info->count > 256 ? 256 : info->count;  // the editor holds 256 entries
    if (info->entries) memcpy(d->entries, info->entries, d->count * sizeof(PALETTEENTRY));
    if (d->window) {
      PALEDITINFO mine = {d->count, d->entries, 0, d->count};
      SendMessageA(d->window, PALEDIT_PALETTE, 0, reinterpret_cast<LPARAM>(&mine));
    }
  }
  return 1;
}

// Activates nothing; it only reports whether the editor is open.
int ActivatePalEditor(CDlgData *p) { return p && p->palEditor && p->palEditor->openCount ? 1 : 0; }

int ShowPalEditor(CDlgData *p) {
  if (!p || !p->palEditor || !p->palEditor->openCount) return 0;
  PalEditorData *d = p->palEditor;
  HWND frame = LVGetActiveOLEFrameWnd(p->site);
  // A window made for another frame is destroyed and rebuilt under the current one; the palette
  // survives in d.
  if (d->window && GetWindow(d->window, GW_OWNER) != frame) CloseWindowOnly(d);
  if (d->window) {
    SetFocus(d->window);
    return 1;
  }
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  HWND w = CreateDialogParamA(g_resModule, MAKEINTRESOURCEA(137), frame, PalEditorDlgProc, reinterpret_cast<LPARAM>(d));
  if (!w) {
    // WM_INITDIALOG may already have stored a handle.
    d->window = nullptr;
    SetCursor(old);
    return 0;
  }
  d->window = w;
  d->hook = InstallDialogHook(p->site, w);
  // The call itself sends WM_DRAWCLIPBOARD to w while nextViewer is still null, which is why that
  // handler tests it.
  d->nextViewer = SetClipboardViewer(w);
  ShowWindow(w, SW_SHOW);
  LVWinMenu_AddWnd(p->site, w, 0, 0);
  SetCursor(old);
  return 1;
}

int ClosePalEditor(CDlgData *p) {
  if (!p || !p->palEditor) return 0;
  PalEditorData *d = p->palEditor;
  // The window goes with the last user; a surplus call cannot take the count below 0.
  if (d->openCount) --d->openCount;
  if (!d->openCount) CloseWindowOnly(d);
  return 1;
}

}  // extern "C"
