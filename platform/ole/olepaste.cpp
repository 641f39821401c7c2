// The Paste Special dialog: the entries the data object can give are listed, the first
// one selected; OK answers the chosen entry's index. The caller's hook sees every message
// first (the Help button, 99, included) and its nonzero answer ends the message there.
#include "ole_internal.h"

#include <win/module.h>
#include <win/oledlg.h>

#include <string>
#include <vector>

namespace {

// Runs a modal dialog that offers the paste entries the data object supports and writes the choice
// back to the caller's structure. OleUIPasteSpecialA checks that structure, obtains the data
// object and passes a PasteDialog on its stack to Proc, which keeps the pointer as a window
// property. Init fills the list, ShowResult follows the selection, and OK turns the list row back
// into an entry index.
const char kProp[] = "LvOlePasteSpecial";

struct PasteDialog {
  LPOLEUIPASTESPECIALA ps;
  IDataObject *data;
  // Rows skip refused entries: with entry 1 of 0, 1, 2 refused this is {0, 2}, and row 1 means
  // entry 2. It holds only while the list box keeps insertion order, so a sorted list would break
  // it.
  std::vector<int> shown;  // entry index of each list row
};

PasteDialog *Of(HWND dlg) { return static_cast<PasteDialog *>(GetPropA(dlg, kProp)); }

void ShowResult(HWND dlg, PasteDialog &d) {
  int row = (int)SendDlgItemMessageA(dlg, IDC_PS_PASTELIST, LB_GETCURSEL, 0, 0);
  std::string text;
  if (row >= 0 && row < (int)d.shown.size()) {
    const OLEUIPASTEENTRYA &e = d.ps->arrPasteEntries[d.shown[row]];
    text = "Inserts the contents of the Clipboard into your document as ";
    text += e.lpstrResultText ? e.lpstrResultText : "";
    text += ".";
  }
  SetDlgItemTextA(dlg, IDC_PS_RESULTTEXT, text.c_str());
  // LB_GETCURSEL gives -1 when nothing is selected, as with an empty list; the text is then
  // cleared and OK disabled.
  EnableWindow(GetDlgItem(dlg, IDOK), row >= 0);
}

void Init(HWND dlg, PasteDialog &d) {
  LPOLEUIPASTESPECIALA ps = d.ps;
  if (ps->lpszCaption) SetWindowTextA(dlg, ps->lpszCaption);
  if (!(ps->dwFlags & PSF_SHOWHELP)) ShowWindow(GetDlgItem(dlg, IDC_OLEUIHELP), SW_HIDE);
  CheckDlgButton(dlg, IDC_PS_PASTE, BST_CHECKED);
  SetDlgItemTextA(dlg, IDC_PS_SOURCETEXT, "Unknown Source");
  HWND list = GetDlgItem(dlg, IDC_PS_PASTELIST);
  for (int i = 0; i < ps->cPasteEntries; i++) {
    OLEUIPASTEENTRYA &e = ps->arrPasteEntries[i];
    FORMATETC fe = e.fmtetc;
    fe.ptd = nullptr;  // the entries' target devices are the caller's; the data is asked without one
    // Compared with S_OK because S_FALSE, also a success code, does not mean the format is
    // available.
    e.dwScratchSpace = d.data->QueryGetData(&fe) == S_OK;
    if (!e.dwScratchSpace) continue;
    SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)(e.lpstrFormatName ? e.lpstrFormatName : ""));
    d.shown.push_back(i);
  }
  // If the caller's preselected entry was refused, the first row is taken.
  int sel = 0;
  for (size_t r = 0; r < d.shown.size(); r++)
    if (d.shown[r] == ps->nSelectedIndex) sel = (int)r;
  if (!d.shown.empty()) SendMessageA(list, LB_SETCURSEL, sel, 0);
  ShowResult(dlg, d);
}

INT_PTR CALLBACK Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  PasteDialog *d = msg == WM_INITDIALOG ? reinterpret_cast<PasteDialog *>(lp) : Of(dlg);
  // Messages sent before WM_INITDIALOG find no property yet and get the default handling.
  if (!d) return FALSE;
  if (msg == WM_INITDIALOG) {
    SetPropA(dlg, kProp, d);
    Init(dlg, *d);
    // The hook runs after Init, so it can change the filled dialog. It gets the caller's structure
    // as lParam, not the PasteDialog, and its answer is not used here.
    if (d->ps->lpfnHook) d->ps->lpfnHook(dlg, msg, wp, (LPARAM)d->ps);
    return TRUE;
  }
  if (msg == WM_NCDESTROY) {
    // Handled ahead of the hook, which does not get this message.
    RemovePropA(dlg, kProp);
    return FALSE;
  }
  if (d->ps->lpfnHook) {
    UINT r = d->ps->lpfnHook(dlg, msg, wp, lp);
    if (r) return (INT_PTR)r;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wp)) {
    case IDC_PS_PASTELIST:
      if (HIWORD(wp) == LBN_SELCHANGE) ShowResult(dlg, *d);
      // A double click goes on to act as OK; other list notifications end here.
      if (HIWORD(wp) != LBN_DBLCLK) return TRUE;
      [[fallthrough]];
    case IDOK: {
      int row = (int)SendDlgItemMessageA(dlg, IDC_PS_PASTELIST, LB_GETCURSEL, 0, 0);
      // Without a valid row the dialog stays open and the caller's structure is unchanged.
      if (row < 0 || row >= (int)d->shown.size()) return TRUE;
      d->ps->nSelectedIndex = d->shown[row];
      d->ps->fLink = FALSE;
      EndDialog(dlg, OLEUI_OK);
      return TRUE;
    }
    case IDCANCEL:
      EndDialog(dlg, OLEUI_CANCEL);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

extern "C" UINT OleUIPasteSpecialA(LPOLEUIPASTESPECIALA ps) {
  if (!ps) return OLEUI_ERR_STRUCTURENULL;
  if (ps->cbStruct != sizeof *ps) return OLEUI_ERR_STRUCTURESIZE;
  if (ps->hWndOwner && !IsWindow(ps->hWndOwner)) return OLEUI_ERR_HWNDOWNERINVALID;
  if (ps->cPasteEntries < 0 || (ps->cPasteEntries && !ps->arrPasteEntries)) return OLEUI_IOERR_ARRPASTEENTRIESINVALID;
  ps->hMetaPict = nullptr;
  PasteDialog d{ps, ps->lpSrcDataObj, {}};
  if (d.data) {
    // Matches the reference OleGetClipboard returns, so the one Release at the end suits both
    // sources. The checks above return before any reference is held.
    d.data->AddRef();
  } else if (FAILED(OleGetClipboard(&d.data))) {
    return OLEUI_PSERR_GETCLIPBOARDFAILED;
  }
  HINSTANCE inst = LvThisModule();
  HRSRC r = FindResourceA(inst, "PASTESPECIAL", RT_DIALOG);
  HGLOBAL g = r ? LoadResource(inst, r) : nullptr;
  const void *tmpl = g ? LockResource(g) : nullptr;
  UINT result;
  if (!r) {
    result = OLEUI_ERR_FINDTEMPLATEFAILURE;
  } else if (!tmpl) {
    result = OLEUI_ERR_LOADTEMPLATEFAILURE;
  } else {
    INT_PTR res = DialogBoxIndirectParamA(inst, static_cast<const DLGTEMPLATE *>(tmpl), ps->hWndOwner, Proc,
                                          reinterpret_cast<LPARAM>(&d));
    // DialogBoxIndirectParamA gives -1 when the dialog cannot be created, otherwise the value
    // passed to EndDialog.
    result = res == -1 ? OLEUI_ERR_DIALOGFAILURE : (UINT)res;
  }
  d.data->Release();
  return result;
}
