// Layers dropped from the Layers palette onto an image view: the drag data names a layer of
// this process through a token checked against the drag registry; the document receives a
// copy centred on the drop point under a name of its own.
#include "lvex40view.h"

#include <layerfiles.h>

DROPEFFECT CDropTargetView::OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) {
  if (!m_feedback.PtInRect(point)) m_feedback = CRect(point.x - 15, point.y - 25, point.x + 15, point.y + 25);
  return CLvDropTarget::OnDragEnter(wnd, data, keyState, point);
}

DROPEFFECT CDropTargetView::OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) {
  POINT screen = point;
  if (wnd) ::ClientToScreen(wnd->m_hWnd, &screen);
  const bool overView = m_view && ::WindowFromPoint(screen) == m_view->m_hWnd;
  CLayersManager *layers = m_view && m_view->Doc() ? m_view->Doc()->Layers() : nullptr;
  if (!overView || !layers || layers->IsPaletted()) {
    OnDragLeave(wnd);
    return DROPEFFECT_NONE;
  }
  return CLvDropTarget::OnDragOver(wnd, data, keyState, point);
}

BOOL CDropTargetView::OnDrop(CWnd *wnd, COleDataObject *data, DROPEFFECT, CPoint point) {
  OnDragLeave(wnd);
  if (!m_view || !data) return TRUE;
  CFile *file = data->GetFileData(CLIPFORMAT(LayerFormat()));
  if (!file) return TRUE;
  m_view->DropLayerStream(file, point);
  delete file;
  return TRUE;
}

int CLvex40View::DropLayerStream(CFile *file, POINT client) {
  CLayersManager *layers = m_doc ? m_doc->Layers() : nullptr;
  if (!file || !layers || layers->IsPaletted()) return 0;
  CLayer *layer = nullptr;
  try {
    file->SeekToBegin();
    BYTE resolution[4];
    if (file->Read(resolution, 4) != 4) return 0;  // the drop does not use it
    CRWLayers reader(file);
    reader.ReadLayerReference(&layer);  // an unknown token gives nothing
  } catch (...) {
    if (layer) layer->Release();
    return 0;
  }
  if (!layer) return 0;
  POINT at = ClientToImage(client), centre = {0, 0};
  layer->GetContentCenter(&centre);
  layer->Offset(at.x - centre.x, at.y - centre.y);
  CString name = m_doc->MakeUniqueLayerName(layer->GetName(), FALSE, nullptr);
  layer->SetName(name);
  const BOOL wasFlat = layers->IsFlat();
  int ok = m_doc->AddLayer(layer, TRUE);
  layer->Release();
  // the document holds work to save (closing it asks), and its window is the active image
  if (ok == 1) m_doc->SetModifiedFlag(TRUE);
  if (HWND frame = ::GetParent(m_hWnd)) {
    ::ShowWindow(frame, SW_SHOWNORMAL);
    if (HWND client = ::GetParent(frame)) ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(frame), 0);
  }
  ::SetFocus(m_hWnd);
  const BOOL flat = m_doc->Layers() ? m_doc->Layers()->IsFlat() : wasFlat;
  // (the document tells the active image window itself)
  if (flat != wasFlat && DocHost()->ActiveImageWindow() != m_hWnd)
    ::SendMessageA(m_hWnd, WM_LV_FLATSTATE, WPARAM(flat ? 1 : 0), LPARAM(m_hWnd));
  return ok == 1;
}
