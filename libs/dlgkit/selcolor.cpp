// The Select Color window's exports: the kind ("INTERFACE"/"USELVSELCOLOR", read on every
// open, show and close) picks the select-colour dialog (0), the tabbed window (1) or the
// platform's colour dialog on a thread of its own (2); any other value makes nothing.
// One window a process, shared through the per-site open count.
#include <win/afxwin.h>

#include "internal.h"
#include "selcolordlg.h"
#include "selcolorwnd.h"

using namespace dlgkit;

namespace {

int Kind(CDlgData *p) { return LVGetProfileInt(p->site, "INTERFACE", "USELVSELCOLOR", 0); }

void RemoveHook(CDlgData *p) {
  if (p->selColorHook) LVRemoveLVHook(p->site, p->selColorHook);
  p->selColorHook = nullptr;
}

// ---- kind 0: the select-colour dialog ----

HWND OpenDialog(CDlgData *p, HWND parent, HWND owner, COLORREF color) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  SetAppSite(p->site);
  CSelColorDlg &dlg = AppSelColorDlg();
  if (p->selColorOpen == 0) {
    dlg.Reset();
    dlg.SetOwner(owner);
    dlg.SetColor(color);
    if (!dlg.CreateModeless(parent) || !dlg.m_hWnd) return nullptr;  // nothing counted, no hook
    p->selColorWnd = dlg.m_hWnd;
    p->selColorHook = InstallDialogHook(p->site, dlg.m_hWnd);
  } else {
    dlg.SetOwner(owner);
    dlg.SetColor(color);
    dlg.Reload();
    if (dlg.m_hWnd) ::SetActiveWindow(dlg.m_hWnd);
  }
  ++p->selColorOpen;
  return p->selColorWnd;
}

HWND ShowDialog(CDlgData *p, HWND owner, COLORREF color) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CSelColorDlg &dlg = AppSelColorDlg();
  dlg.SetOwner(owner);
  dlg.SetColor(color);
  dlg.Reload();
  if (dlg.m_hWnd) ::ShowWindow(dlg.m_hWnd, SW_SHOW);
  return p->selColorWnd;
}

void CloseDialog(CDlgData *p) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CSelColorDlg &dlg = AppSelColorDlg();
  if (dlg.m_hWnd) dlg.DestroyWindow();
  p->selColorWnd = nullptr;
  RemoveHook(p);
}

}  // namespace

extern "C" {

HWND OpenSelColorWindow(CDlgData *p, HWND parent, HWND owner, COLORREF color) {
  if (!p) return nullptr;
  color &= 0xFFFFFF;
  switch (Kind(p)) {
    case 0: return OpenDialog(p, parent, owner, color);
    case 1: return OpenTabbedWindow(p, parent, owner, color);
    case 2: return OpenChooser(p, owner, color);
    default: return nullptr;
  }
}

HWND ShowSelColorWindow(CDlgData *p, HWND owner, COLORREF color) {
  if (!p || int(p->selColorOpen) <= 0) return nullptr;
  color &= 0xFFFFFF;
  switch (Kind(p)) {
    case 0: return ShowDialog(p, owner, color);
    case 1: return ShowTabbedWindow(p, owner, color);
    case 2: return ShowChooser(p, owner, color);
    default: return nullptr;
  }
}

void CloseSelColorWindow(CDlgData *p) {
  if (!p) return;
  const int kind = Kind(p);
  if (kind < 0 || kind > 2) return;
  if (int(p->selColorOpen) > 0) --p->selColorOpen;
  if (int(p->selColorOpen) > 0) return;
  switch (kind) {
    case 0: CloseDialog(p); break;
    case 1:
      CloseTabbedWindow(p);
      RemoveHook(p);
      p->selColorWnd = nullptr;
      break;
    default: CloseChooser(p); break;
  }
}

int IsSelColorWindowOpened(CDlgData *p) { return p && int(p->selColorOpen) > 0 ? 1 : 0; }

int IsSelColorWindowVisible(CDlgData *p) {
  if (!p || int(p->selColorOpen) <= 0 || !IsWindow(p->selColorWnd)) return 0;
  // the chooser's anchor has no size and stays visible: its dialog tells
  if (HWND dlg = ChooserDialogOf(p->selColorWnd)) return IsWindowVisible(dlg) ? 1 : 0;
  return IsWindowVisible(p->selColorWnd) ? 1 : 0;
}

void SetupICMSelColorWindow(CDlgData *, const char *profile1, const char *profile2, int param1, int param2) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  SetAppProfiles(profile1, profile2, param1, param2);
}

void SetSelColorWindowGamma(CDlgData *, int red, int green, int blue) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  SetAppGamma(red, green, blue);
}

}  // extern "C"
