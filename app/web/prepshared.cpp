// What the preparation dialogs share: the program's services they use, the size text and
// the document commands' entry.
#include <algorithm>
#include <cstdio>

#include <fraglib.h>
#include <win/replacefile.h>

#include "slicedlg.h"
#include "webpage.h"
#include "webprep.h"

// Runs the GIF and JPEG preparation dialogs and carries their settings in and out.
// RunWebPrepDialog opens one for a whole picture, while EditSliceFormatOptions opens the same
// classes in slice mode and copies the fields back only on IDOK. InstallWebPrepDialogs hands the
// slice entry points over as callbacks. The helpers build preview panes, set button icons, word
// byte counts and test whether a path can be written; the site record is one shared global.
void LvWebResources();

namespace {
// WebPrepSite returns a reference to this one object, so a later SetWebPrepSite changes what
// holders of that reference see.
LvWebPrepSite g_prepSite;
}

void SetWebPrepSite(const LvWebPrepSite &site) { g_prepSite = site; }
const LvWebPrepSite &WebPrepSite() { return g_prepSite; }

CString WebSizeText(DWORD bytes) {
  char text[64];
  if (bytes < 1024) {
    snprintf(text, sizeof text, "%d b", int(bytes));
    return text;
  }
  // 1536 bytes give value 1.5, whole 1 and thousandths 500, which print as " 1.5 Kb". The cast
  // cuts rather than rounds, so 1025 bytes have thousandths 0 and print as " 1 Kb".
  const double unit = bytes < 1048576 ? 1024.0 : 1048576.0;
  const char *name = bytes < 1048576 ? "Kb" : "Mb";
  const double value = bytes / unit;
  const int whole = int(value);
  const int thousandths = int((value - whole) * 1000.0);
  if (thousandths == 0) {
    snprintf(text, sizeof text, " %i %s", whole, name);
    return text;
  }
  char digits[8];
  snprintf(digits, sizeof digits, "%03d", thousandths);
  // Only trailing zeros go, so "050" becomes "05"; digit 0 is kept because the loop stops at i =
  // 1.
  for (int i = 2; i > 0 && digits[i] == '0'; --i) digits[i] = 0;
  snprintf(text, sizeof text, " %i.%s %s", whole, digits, name);
  return text;
}

// A preview pane inside the frame control frameId of a preparation dialog: pane 0 the source
// (window id 100), pane 1 the result (101).
CPreviewWnd *MakePreviewPane(CWnd *dialog, int frameId, int k) {
  HWND frame = ::GetDlgItem(dialog->m_hWnd, frameId);
  // These 100 by 100 bounds stand when the dialog has no control frameId.
  RECT r{0, 0, 100, 100};
  if (frame) {
    ::GetWindowRect(frame, &r);
    ::MapWindowPoints(nullptr, dialog->m_hWnd, reinterpret_cast<POINT *>(&r), 2);
    InflateRect(&r, -2, -2);
  }
  CPreviewWnd *pane = new CPreviewWnd;
  pane->m_helpId = k ? 0x81D804D9 : 0x81D804D8;
  pane->Create(r, dialog, k ? 101 : 100);
  // a child made last lies under the dialog's controls, and the pane clips its siblings: under
  // its frame it would show nothing at all
  if (pane->m_hWnd) ::SetWindowPos(pane->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return pane;
}

BOOL ReportUncreatableFile(HWND owner, LPCSTR path) {
  LvReplaceFile probe;
  if (probe.Begin(path)) {
    probe.Abort();  // the old file, if any, stays as it is
    return FALSE;
  }
  // Read straight after the failed Begin, before another call can replace the thread's error code.
  const LONG error = LONG(GetLastError());
  CFileException e(CFileException::OsErrorToException(error), error, path);
  char text[1200] = "";
  e.GetErrorMessage(text, sizeof text);
  CWinApp *app = AfxGetApp();
  ::MessageBoxA(owner, text, app && app->m_pszAppName ? app->m_pszAppName : "Lumivex", MB_OK | MB_ICONEXCLAMATION);
  return TRUE;
}

void SetWebButtonIcon(HWND dialog, int control, int iconId) {
  LvWebResources();
  // LoadIconA returns a shared icon, so nothing here destroys it.
  if (HICON icon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(iconId)))
    ::SendDlgItemMessageA(dialog, control, BM_SETIMAGE, IMAGE_ICON, LPARAM(icon));
}

void SetZoomButtonIcons(HWND dialog) {
  for (int i = 0; i < 4; ++i) SetWebButtonIcon(dialog, 1242 + i, 279 + i);
}

int RunWebPrepDialog(int kind, ZkWA2000::WA *picture, FRAGMENT *selection, CLayersManager *mapSource) {
  if (!picture) return IDCANCEL;
  // Kind 1 is JPEG here, but EditSliceFormatOptions uses format 2 for JPEG and 1 for template 474;
  // the two numberings must not be mixed.
  if (kind == 1) {
    CPrepJPEG dlg;
    dlg.SetImage(picture);
    dlg.m_mapSource = mapSource;
    return int(dlg.DoModal());
  }
  CPrepGIF dlg(kind == 2 ? 474 : 472);
  dlg.SetImage(picture);
  dlg.m_selection = selection;
  dlg.m_mapSource = mapSource;
  return int(dlg.DoModal());
}

// ---- the slice palette's option dialogs -------------------------------------------------------------

BOOL EditSliceFormatOptions(int format, ZkWA2000::WA *preview, SliceFormatOptions *o) {
  if (!o || !preview) return FALSE;
  if (format == 2) {
    CPrepJPEG dlg;
    dlg.m_sliceMode = TRUE;
    dlg.m_quality = std::clamp(o->quality, 0, 100);
    dlg.m_progressive = o->progressive;
    dlg.m_optimize = o->optimize;
    dlg.SetImage(preview);
    if (dlg.DoModal() != IDOK) return FALSE;
    o->quality = dlg.m_quality;
    o->progressive = dlg.m_progressive;
    o->optimize = dlg.m_optimize;
    return TRUE;
  }
  CPrepGIF dlg(format == 1 ? 474 : 472);
  dlg.m_sliceMode = TRUE;
  dlg.m_depthIndex = o->depthItem;
  // A value of 300 becomes 255 and -5 becomes -1, which stands for no transparent index.
  dlg.m_transparentIndex = std::clamp(o->transparentIndex, -1, 255);
  dlg.m_optimizedPalette = o->optimizedPalette ? 1 : 0;
  dlg.m_dither = o->dither;
  if (format == 1) {
    dlg.m_interlace = o->interlace;
    dlg.m_transparentColor = o->transparentColor;
  }
  dlg.SetImage(preview);
  if (dlg.DoModal() != IDOK) return FALSE;
  o->depthItem = dlg.m_depthIndex;
  o->transparentIndex = dlg.m_transparentIndex;
  o->optimizedPalette = dlg.m_optimizedPalette;
  o->dither = dlg.m_dither;
  if (format == 1) {
    o->interlace = dlg.m_interlace;
    o->transparentColor = dlg.m_transparentColor;
  }
  return TRUE;
}

BOOL RunSliceOptionsDialog(HWND owner) {
  CSaveForWebDlg dlg;
  if (owner) dlg.m_pParentWnd = CWnd::FromHandle(owner);
  return dlg.DoModal() == IDOK;
}

void InstallWebPrepDialogs() {
  SetSliceOptionsEditor(EditSliceFormatOptions);
  SetSliceOptionsDialog(RunSliceOptionsDialog);
}
