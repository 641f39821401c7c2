// The main frame's side of the attributes window's requests: the add and remove dialogs of
// shapes, papers and presets (commands 32905 to 32909 and 32911), the stamp file of the stamp
// page, and the "Edge Options" dialog of a brush page (message 0x590).
#include <cstdio>
#include <cstring>

#include <hostapi.h>

#include "paintdlgs.h"
#include "paintrequests.h"

namespace {

// Carries out the attributes window's add, remove, stamp and edge requests by running a dialog and
// passing its result to the window or its active page. RunPaintAttributeRequest picks the action
// by command id, and the removals ask through RqConfirmed first. RunEdgeOptionsRequest handles the
// edge dialog separately and reports IDOK or IDCANCEL. A cancelled dialog changes nothing.
BOOL RqConfirmed(HWND owner, UINT textId, const CString &name) {
  char text[600];
  snprintf(text, sizeof text, PaintUiText(textId), name.GetString());
  CWinApp *app = AfxGetApp();
  return ::MessageBoxA(owner, text, app && app->m_pszAppName ? app->m_pszAppName : "Lumivex",
                       MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

}  // namespace

// Needs a window with an active page, otherwise nothing happens. The owner may be null, and site
// matters only for loading a stamp.
void RunPaintAttributeRequest(CPaintAttributes *w, UINT id, CWnd *owner, LVSITE *site) {
  if (!w) return;
  CPropPageMy *page = w->GetActivePage();
  if (!page) return;
  HWND ownerWnd = owner ? owner->m_hWnd : nullptr;
  switch (id) {
    case 32905:
      // The same command means two things: on a stamp page it loads a stamp file, on other pages
      // it adds a shape.
      if (auto *stamp = dynamic_cast<CStampPage *>(page)) {
        char path[260] = "";
        // Without a site, or with any result but 1, the stamp page is left alone.
        if (site && LVOpenGadgetDialog(site, ownerWnd, PaintUiText(10376), 1, PaintUiText(10375), PaintUiText(10374),
                                       path, sizeof path, 0) == 1)
          stamp->LoadStampFile(path, 1, TRUE);
      } else {
        CAddPaperDlg dlg(234);
        if (owner) dlg.m_pParentWnd = owner;
        // The dialog gets the built-in shape names and then the window's own, before it opens.
        for (const TipShape &t : TipShapeTable) dlg.m_names.push_back(t.name);
        w->GetShapeNames(dlg.m_names);
        w->MakeUniqueComboName(dlg.m_strName, w->m_shapes, page, 1166, 10112);
        if (dlg.DoModal() == IDOK && dlg.m_pWA) {
          // Takes a reference for the bitmap being handed on, since dlg is destroyed at the end of
          // this block.
          dlg.m_pWA->AddRef();
          w->AddShape(dlg.m_pWA, dlg.m_strName, dlg.m_bInvert);
        }
      }
      break;
    case 32907: {
      CAddPaperDlg dlg;
      if (owner) dlg.m_pParentWnd = owner;
      w->MakeUniqueComboName(dlg.m_strName, w->m_papers, page, 1156, 10111);
      if (dlg.DoModal() == IDOK && dlg.m_pWA) {
        dlg.m_pWA->AddRef();
        w->AddPaper(dlg.m_pWA, dlg.m_strName, dlg.m_bInvert);
      }
      break;
    }
    case 32909: {
      CAddCustBrushDlg dlg;
      if (owner) dlg.m_pParentWnd = owner;
      dlg.m_strName = page->MakePresetName(PaintUiText(10110), dlg.m_names);
      if (dlg.DoModal() == IDOK) w->AddPreset(dlg.m_strName);
      break;
    }
    case 32906: {
      CString name;
      // The order matters: with no shape selected no question is asked, and only OK leads to the
      // deletion. Papers and presets below follow the same pattern.
      if (page->GetSelectedShapeName(name) && RqConfirmed(ownerWnd, 10106, name)) w->DeleteShape(name);
      break;
    }
    case 32908: {
      CString name;
      if (page->GetSelectedPaperName(name) && RqConfirmed(ownerWnd, 10107, name)) w->DeletePaper(name);
      break;
    }
    case 32911: {
      CString name;
      if (page->GetSelectedPresetName(name) && RqConfirmed(ownerWnd, 10108, name)) w->DeletePreset(name);
      break;
    }
    default:
      break;
  }
}

int RunEdgeOptionsRequest(CPaintAttributes *w, const BRUSHEDGE *edge, CWnd *owner) {
  if (!edge) return IDCANCEL;
  BRUSHEDGE out = {};
  if (RunEdgeOptions(owner, *edge, out) != IDOK) return IDCANCEL;
  // the sender's record is only read; the active page takes the result
  if (CPropPageMy *page = w ? w->GetActivePage() : nullptr) page->SetEdgeOptions(&out);
  return IDOK;
}
