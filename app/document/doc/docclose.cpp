// Closing and the title: what a closing document tells the program, whether a frame may
// close while a transform is pending, and the window list following a new title.
#include "lvex40doc.h"

namespace {

// Whether any other document of any document template is open.
bool CloseOthersOpen(const CDocument *self) {
  CWinApp *app = AfxGetApp();
  if (!app || !app->m_pDocManager) return false;
  CDocManager *dm = app->m_pDocManager;
  POSITION tp = dm->GetFirstDocTemplatePosition();
  while (tp) {
    CDocTemplate *t = dm->GetNextDocTemplate(tp);
    if (!t) continue;
    POSITION dp = t->GetFirstDocPosition();
    while (dp)
      if (t->GetNextDoc(dp) != self) return true;
  }
  return false;
}

}  // namespace

// The first steps of a close (the framework's close follows): the active image window hears
// that the active layer is about to change, the redraw worker stops for good, and the last
// document takes the main frame's selection tool with it. An embedded document that still has
// a view only stops its worker.
void CloseDocumentSteps(CLvex40Doc *doc) {
  const bool notices = !doc->IsEmbedded() || doc->GetFirstViewPosition() == nullptr;
  if (notices && !doc->IsClosing()) {
    if (HWND w = DocHost()->ActiveImageWindow()) {
      CLayersManager *m = doc->Layers();
      CLayer *a = doc->GetActiveLayer();
      DocHost()->SendToWindow(w, WM_LV_ACTIVELAYER, 0, m && a ? m->GetLayerIndex(a) : -1);
    }
  }
  doc->BeginClosing();
  if (notices && !CloseOthersOpen(doc)) DocHost()->ResetSelectionTool();
}

BOOL CLvex40Doc::CanCloseFrame(CFrameWnd *frame) {
  if (!DocHost()->CanCloseTransforms(this)) return FALSE;
  return COleServerDoc::CanCloseFrame(frame);
}

void CLvex40Doc::SetTitle(LPCSTR title) {
  CString old = GetTitle();
  COleServerDoc::SetTitle(title);
  DocHost()->RenameDocument(this, old);
}
