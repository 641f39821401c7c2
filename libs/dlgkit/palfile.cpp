// ".pal" files ({0x0300, n, n entries of red, green, blue, flags}, little-endian) and
// palettes on the clipboard (the standard palette format).
#include <win/commdlg.h>
#include <win/replacefile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "internal.h"

using namespace dlgkit;

namespace {

// The open or save dialog of the palette files; false when cancelled.
bool AskFile(HWND owner, bool save, std::string &path) {
  std::string filter = LoadText(2000);
  if (filter.empty()) filter = "Palette Files (*.PAL)|*.pal|";
  // The string's last character names its separator: with '|', each '|' becomes a NUL, and the
  // extra NUL pushed below gives the double terminator the dialog expects.
  const char sep = filter.back();
  for (char &c : filter)
    if (c == sep) c = 0;
  filter.push_back(0);
  char file[256] = {}, title[256] = {};
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.hInstance = g_resModule;
  ofn.lpstrFilter = filter.data();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof title;
  ofn.Flags = save ? (OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY)
                   : (OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
  BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  if (!ok) return false;
  path = file;
  return true;
}

}  // namespace


extern "C" {

// Returns 0 when saved or cancelled, 2 for bad arguments or when the temporary file cannot be
// started, and 4 when writing or committing fails.
int Pal_SavePalette(HWND owner, DWORD *count, PALETTEENTRY *entries) {
  if (!count || (!entries && *count)) return 2;
  std::string path;
  if (!AskFile(owner, true, path)) return 0;
  // the palette file that is there stays until the new one is whole
  LvReplaceFile out;
  if (!out.Begin(path.c_str())) return 2;
  FILE *f = fopen(out.TempPath(), "wb");
  if (!f) return 2;
  const DWORD n = *count > 256 ? 256 : *count;  // the array holds at most 256
  // 216 entries give 00 03 D8 00, and 256 give 00 03 00 01.
  const BYTE header[4] = {0x00, 0x03, BYTE(n & 0xFF), BYTE((n >> 8) & 0xFF)};
  bool ok = fwrite(header, 1, 4, f) == 4;
  if (ok && n) ok = fwrite(entries, 4, n, f) == n;
  // Buffered data may only fail to reach the disk at fclose, so its result counts before Commit
  // replaces the old file.
  if (fclose(f) != 0) ok = false;
  return ok && out.Commit() ? 0 : 4;
}

int Pal_LoadPalette(HWND owner, DWORD *count, PALETTEENTRY *entries) {
  if (!count || !entries) return 1;
  std::string path;
  if (!AskFile(owner, false, path)) return 0;
  return ReadPaletteFile(path.c_str(), count, entries);
}

void Pal_CopyPalette(HWND owner, DWORD *count, PALETTEENTRY *entries) {
  if (!count) return;
  const DWORD n = *count > 256 ? 256 : *count;
  // LOGPALETTE already contains one entry, so this has room for 256 and one spare.
  std::vector<BYTE> mem(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  LOGPALETTE *lp = reinterpret_cast<LOGPALETTE *>(mem.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(n);
  if (n && entries) memcpy(lp->palPalEntry, entries, n * sizeof(PALETTEENTRY));
  // Made before the clipboard is opened, so a failure here leaves its contents alone.
  HPALETTE pal = CreatePalette(lp);
  if (!pal) return;
  if (OpenClipboard(owner)) {
    EmptyClipboard();
    // Once accepted, the palette belongs to the system and must not be deleted here.
    if (!SetClipboardData(CF_PALETTE, pal)) DeleteObject(pal);
    CloseClipboard();
  } else {
    DeleteObject(pal);
  }
}

// Returns 1 whenever the clipboard could be opened, even without a palette; *count is then
// unchanged.
int Pal_PastePalette(HWND owner, DWORD *count, PALETTEENTRY *entries) {
  if (!OpenClipboard(owner)) return 0;
  HPALETTE pal = static_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
  if (pal && count && entries) {
    // With no buffer the call returns the palette's size.
    UINT n = GetPaletteEntries(pal, 0, 0, nullptr);
    if (n > 256) n = 256;  // the caller's array holds 256
    n = GetPaletteEntries(pal, 0, n, entries);
    *count = n;
  }
  // The handle belongs to the clipboard, so the entries are copied before closing and it is not
  // deleted.
  CloseClipboard();
  return 1;
}

}  // extern "C"
