// The palette page of the tabbed Select Color window: up to 256 colours in the palette
// editor control; a click sends the colour to the owner, a double click edits it with the
// platform's colour dialog; uniform, image and grey palettes, the clipboard and files.
#include <win/commdlg.h>

#include <cstdio>

#include "selcolorwnd.h"

namespace dlgkit {

namespace {

enum { kControl = 101, kNumber = 102 };

PALETTEENTRY g_entries[256];
WORD g_count = 0;
int g_ownSelections = 0;  // selection notifications still to come from the page's own selects

// Selects an entry of the control for the page itself: the notification the control posts
// for it is not taken for the user's choice.
void SelectQuietly(HWND page, int index) {
  HWND ctl = GetDlgItem(page, kControl);
  if (!ctl) return;
  const int current = int(SendMessageA(ctl, PALEDITCTL_GETCURSEL, 0, 0));
  const int clamped = g_count == 0 ? 0 : index < 0 ? 0 : index >= g_count ? g_count - 1 : index;
  if (clamped != current) ++g_ownSelections;
  SendMessageA(ctl, PALEDITCTL_SETCURSEL, WPARAM(index), 0);
}

// The platform's stock palette.
void GetSystemPalette(WORD *count, PALETTEENTRY *entries) {
  HPALETTE pal = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  const UINT n = pal ? GetPaletteEntries(pal, 0, 256, entries) : 0;
  *count = WORD(n > 256 ? 256 : n);
}

// The active image's palette; the uniform palette without an image or for 16-bit grey and
// 48-bit colour. A 24-bit image whose optimal palette cannot be made keeps the palette.
void BuildImagePalette(WORD *count, PALETTEENTRY *entries) {
  LVSITE *site = Tabbed().site;
  HWND w = LVGetActiveImageWnd(site);
  ZkWA2000::WA *wa = w ? LVGetImageWA(site, w, 0) : nullptr;
  if (!wa) {
    BuildUniformPalette(count, entries);
    return;
  }
  PALETTEENTRY pal[256] = {};
  auto take = [&](int n) {
    wa->GetPaletteEntries(0, WORD(n), pal);
    for (int i = 0; i < n; ++i)
      entries[i].peRed = pal[i].peRed, entries[i].peGreen = pal[i].peGreen, entries[i].peBlue = pal[i].peBlue;
    *count = WORD(n);
  };
  switch (wa->GetType()) {
    case 1: take(2); break;
    case 2: take(16); break;
    case 4: take(256); break;
    case 8: BuildGreyPalette(count, entries); break;
    case 16: {
      alignas(LOGPALETTE) BYTE block[sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY)] = {};
      LOGPALETTE *lp = reinterpret_cast<LOGPALETTE *>(block);
      if (BuildOptimalPalette(wa, 256, lp)) {
        for (int i = 0; i < 256; ++i) {
          const PALETTEENTRY &e = lp->palPalEntry[i];
          entries[i].peRed = e.peRed, entries[i].peGreen = e.peGreen, entries[i].peBlue = e.peBlue;
        }
        *count = 256;
      }
      break;
    }
    default: BuildUniformPalette(count, entries); break;
  }
  wa->Release();
}

void GiveControl(HWND page) {
  // a shorter palette moves the control's selection to its last entry: not the user's choice
  const int current = int(SendDlgItemMessageA(page, kControl, PALEDITCTL_GETCURSEL, 0, 0));
  if (g_count > 0 && current >= g_count) ++g_ownSelections;
  SendDlgItemMessageA(page, kControl, PALEDITCTL_SETCOUNT, g_count, 0);
  PALEDITRANGE r = {0, g_count, g_entries};
  SendDlgItemMessageA(page, kControl, PALEDITCTL_SETENTRIES, 0, reinterpret_cast<LPARAM>(&r));
}

void ShowCount(HWND page) { SetDlgItemInt(page, kNumber, g_count, FALSE); }

void ReadCustomColors(COLORREF *custom) {
  for (int i = 0; i < 15; ++i) {
    char key[24];
    snprintf(key, sizeof key, "CUSTCOLOR%d", i);
    custom[i] = COLORREF(LVGetProfileInt(Tabbed().site, "COMMONCHOSECOLOR", key, 16777215)) & 0xFFFFFF;
  }
  custom[15] = RGB(255, 255, 255);
}

void WriteCustomColors(const COLORREF *custom) {
  for (int i = 0; i < 15; ++i) {
    char key[24];
    snprintf(key, sizeof key, "CUSTCOLOR%d", i);
    LVWriteProfileInt(Tabbed().site, "COMMONCHOSECOLOR", key, int(custom[i] & 0xFFFFFF));
  }
}

COLORREF EntryColor(int i) { return RGB(g_entries[i].peRed, g_entries[i].peGreen, g_entries[i].peBlue); }

void EditEntry(HWND page, int i) {
  COLORREF custom[16];
  ReadCustomColors(custom);
  CHOOSECOLORA cc = {};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = page;
  cc.rgbResult = EntryColor(i);
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  if (!ChooseColorA(&cc)) return;
  g_entries[i].peRed = GetRValue(cc.rgbResult), g_entries[i].peGreen = GetGValue(cc.rgbResult);
  g_entries[i].peBlue = GetBValue(cc.rgbResult);
  HWND ctl = GetDlgItem(page, kControl);
  SelectQuietly(page, 0);
  PALEDITRANGE r = {0, g_count, g_entries};
  SendMessageA(ctl, PALEDITCTL_SETENTRIES, 0, reinterpret_cast<LPARAM>(&r));
  SelectQuietly(page, i);
  InvalidateRect(ctl, nullptr, FALSE);
  WriteCustomColors(custom);
  Tabbed().last = cc.rgbResult & 0xFFFFFF;
}

void NumberChanged(HWND page) {
  BOOL ok = FALSE;
  const UINT typed = GetDlgItemInt(page, kNumber, &ok, FALSE);
  if (!ok) {
    MessageBeep(MB_ICONHAND);
    ShowCount(page);
    return;
  }
  WORD n = WORD(typed & 0xFFFF);
  if (n > 256) n = 256;
  for (int i = g_count; i < n; ++i) g_entries[i].peRed = g_entries[i].peGreen = g_entries[i].peBlue = 0;
  SelectQuietly(page, 0);
  g_count = n;
  GiveControl(page);  // the field keeps what was typed
}

void PaletteHelp(const HELPINFO *info) {
  static const int table[9][2] = {{101, 4020}, {102, 4021}, {103, 4022}, {104, 4023}, {105, 4024},
                                  {106, 4025}, {107, 4026}, {108, 4027}, {109, 4028}};
  PageHelp(info, table, 9);
}

}  // namespace

void EmptyPagePalette() { g_count = 0, g_ownSelections = 0; }

INT_PTR CALLBACK PalettePageProc(HWND page, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_INITDIALOG:
      SetWindowPos(page, nullptr, Tabbed().pageArea.left, Tabbed().pageArea.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (g_count == 0) {
        GetSystemPalette(&g_count, g_entries);
        GiveControl(page);
        ShowCount(page);
      }
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wp), code = HIWORD(wp);
      if (id < 101 || id > 111) return 0;
      DWORD count = g_count;
      switch (id) {
        case kControl: {
          if (code == 1 && g_ownSelections > 0) {
            --g_ownSelections;  // the page's own select, not the user's
            break;
          }
          const int i = int(SendDlgItemMessageA(page, kControl, PALEDITCTL_GETCURSEL, 0, 0));
          if (i < 0 || i > 255 || i >= g_count) break;
          if (code == 1) {
            const COLORREF c = EntryColor(i);
            HWND owner = Tabbed().owner;
            if (owner && IsWindow(owner)) SendMessageA(owner, SELCOLOR_CHOSEN, 0, LPARAM(c));
            Tabbed().last = c;
          } else if (code == 0) {
            EditEntry(page, i);
          }
          break;
        }
        case kNumber:
          if (code == EN_KILLFOCUS) NumberChanged(page);
          break;
        case 103:
        case 104:
        case 105:
          if (code != BN_CLICKED) break;
          if (id == 103) BuildUniformPalette(&g_count, g_entries);
          else if (id == 104) BuildImagePalette(&g_count, g_entries);
          else BuildGreyPalette(&g_count, g_entries);
          GiveControl(page);
          ShowCount(page);
          break;
        case 106: Pal_CopyPalette(page, &count, g_entries); break;
        case 107:
          Pal_PastePalette(page, &count, g_entries);
          g_count = WORD(count > 256 ? 256 : count);
          GiveControl(page);
          ShowCount(page);
          break;
        case 108:
          if (Pal_LoadPalette(page, &count, g_entries) == 0) {
            g_count = WORD(count > 256 ? 256 : count);
            GiveControl(page);
            ShowCount(page);
          }
          break;
        case 109: Pal_SavePalette(page, &count, g_entries); break;
        default: break;
      }
      return 1;
    }
    case WM_HELP:
      PaletteHelp(reinterpret_cast<const HELPINFO *>(lp));
      return 1;
  }
  return 0;
}

}  // namespace dlgkit
