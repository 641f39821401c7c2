// Dragging rows of the Layers palette: the drag data (the resolution word and a token of the
// dragged layer that only this process resolves), the list's drop target, and the drop that
// reorders, duplicates (the New button) or deletes (the Delete button).
#include "layerpalette.h"
#include "layerpalops.h"

#include <layerfiles.h>
#include <olestreamfile.h>

#include <algorithm>

namespace {

// The token of the layer format's stream (bytes 4 to 7), 0 when the data has none.
DWORD LdTokenOf(COleDataObject *data) {
  if (!data) return 0;
  CFile *file = data->GetFileData(CLIPFORMAT(CLvDropTarget::LayerFormat()));
  // No stream means that the drag carries something other than a layer; 0 then tells OnDrop to
  // ignore it.
  if (!file) return 0;
  BYTE b[8] = {};
  UINT got = 0;
  try {
    file->SeekToBegin();
    got = file->Read(b, 8);
  } catch (...) {
    got = 0;
  }
  // GetFileData hands over a file object that the caller owns, so it is deleted whether or not the
  // read worked.
  delete file;
  if (got != 8) return 0;
  // The token is stored lowest byte first: bytes 2A 01 00 00 give 0x12A, which is 298. A short
  // read has already been answered with 0.
  return DWORD(b[4]) | DWORD(b[5]) << 8 | DWORD(b[6]) << 16 | DWORD(b[7]) << 24;
}

}  // namespace

// ---- the data source ------------------------------------------------------------------------------

CLayerDataSource::~CLayerDataSource() {
  SetLayer(nullptr);
  // SetLayer returns at once when no layer is held, so tokens still listed are withdrawn here
  // explicitly.
  WithdrawTokens();
}

// Holds one reference to the layer, which keeps it alive while a drag may ask for it. Changing the
// layer withdraws the tokens given out for the previous one; setting the same layer again keeps
// them.
void CLayerDataSource::SetLayer(CLayer *layer) {
  if (layer == m_layer) return;
  if (layer) layer->AddRef();
  if (m_layer) m_layer->Release();
  m_layer = layer;
  WithdrawTokens();
}

void CLayerDataSource::WithdrawTokens() {
  for (DWORD t : m_tokens) WithdrawLayerFromDrag(t);
  m_tokens.clear();
}

BOOL CLayerDataSource::WriteLayerStream(CFile *file, CLayer *layer, DWORD *token) {
  if (!file || !layer) return FALSE;
  // The low word is the horizontal resolution and the high word the vertical one, here 96 and 96.
  // A layer without an image, or with a resolution that is not positive, keeps this value; 72 by
  // 72 would give 0x00480048.
  DWORD resolution = 0x00600060;
  if (ZkWA2000::WA *wa = layer->GetImage()) {
    int x = wa->GetXRes(), y = wa->GetYRes();
    if (x > 0 && y > 0) resolution = DWORD(WORD(x)) | DWORD(WORD(y)) << 16;
    wa->Release();
  }
  const BYTE word[4] = {BYTE(resolution), BYTE(resolution >> 8), BYTE(resolution >> 16), BYTE(resolution >> 24)};
  file->Write(word, 4);
  // the layer's token, as the layered-file writer writes a layer reference
  const DWORD t = OfferLayerForDrag(layer);
  if (token) *token = t;
  const BYTE b[4] = {BYTE(t), BYTE(t >> 8), BYTE(t >> 16), BYTE(t >> 24)};
  try {
    file->Write(b, 4);
  } catch (...) {
    // A token whose stream could not be written must not stay on offer. The exception goes on to
    // OnRenderData, which reports the failure.
    WithdrawLayerFromDrag(t);
    if (token) *token = 0;
    throw;
  }
  return TRUE;
}

// Renders the layer on demand, since StartDrag only announces the format. A memory block, a new
// stream or a stream supplied by the caller is accepted; other media are refused, and so is a
// source without a layer.
BOOL CLayerDataSource::OnRenderData(LPFORMATETC fe, LPSTGMEDIUM medium) {
  if (!fe || !medium || fe->cfFormat != CLIPFORMAT(CLvDropTarget::LayerFormat())) return FALSE;
  // a stream of its own, handed over as the stream, or as its memory block when one is asked
  const BOOL asBlock = medium->tymed == TYMED_HGLOBAL;
  LPSTREAM stream = nullptr;
  if (medium->tymed == TYMED_NULL || asBlock || (medium->tymed == TYMED_ISTREAM && !medium->pstm)) {
    // For a memory block the stream is made not to free its memory on release, because the block
    // has to outlive the stream and go to the receiver.
    if (FAILED(::CreateStreamOnHGlobal(nullptr, asBlock ? FALSE : TRUE, &stream)) || !stream) return FALSE;
  } else if (medium->tymed == TYMED_ISTREAM) {
    stream = medium->pstm;
    stream->AddRef();
  } else {
    return FALSE;
  }
  DocHost()->EnablePreview(FALSE);
  BOOL ok = FALSE;
  {
    CMyOleStreamFile file(stream, 0x100000, 0x100000);
    try {
      if (m_layer) {
        DWORD token = 0;
        ok = WriteLayerStream(&file, m_layer, &token);
        if (token) m_tokens.push_back(token);  // withdrawn with the layer
      }
    } catch (...) {
      ok = FALSE;
    }
    try {
      // The receiver reads from the current position, so the buffered bytes are written out and
      // the stream is wound back to its start.
      file.Flush();
      file.Seek(0, CFile::begin);
    } catch (...) {
      ok = FALSE;
    }
    // The stream is still needed below, so the file object lets go of it before it is destroyed.
    file.Detach();
  }
  DocHost()->EnablePreview(TRUE);
  if (!ok) {
    if (asBlock) {
      HGLOBAL h = nullptr;
      // The stream was told not to free its block, so on failure nobody else would. The handle has
      // to be fetched while the stream still exists.
      if (SUCCEEDED(::GetHGlobalFromStream(stream, &h)) && h) ::GlobalFree(h);
    }
    stream->Release();
    return FALSE;
  }
  if (asBlock) {
    HGLOBAL h = nullptr;
    ::GetHGlobalFromStream(stream, &h);
    stream->Release();
    if (!h) return FALSE;
    medium->hGlobal = h;
  } else {
    medium->tymed = TYMED_ISTREAM;
    medium->pstm = stream;  // the medium takes the reference
  }
  // With no release object the receiver frees the block or the stream in the usual way, through
  // ReleaseStgMedium.
  medium->pUnkForRelease = nullptr;
  return TRUE;
}

// MFC's own version waits for the mouse to move or for a delay; here the drag counts as started at
// once. A plain click on a row thus runs through a drag too, and DropAt ignores it because the row
// under the pointer is the active one.
BOOL CDropSourceLayerPalette::OnBeginDrag(CWnd *wnd) {
  (void)wnd;
  m_bDragStarted = TRUE;
  return TRUE;
}

// ---- the list's drop target -----------------------------------------------------------------------

DROPEFFECT CDropTargetLayerPalette::OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) {
  m_accepted = FALSE;
  if (!m_list || !m_list->ActiveRow()) return DROPEFFECT_NONE;
  m_last = CPoint(-1000, -1000);
  RECT r = m_list->GetRowRect(m_list->m_active);
  // When the pointer is outside the active row, the outline is moved so that its centre lies under
  // the pointer. A row spanning x 0 to 200 and y 40 to 80, with the pointer at (50, 100), becomes
  // x -50 to 150 and y 80 to 120.
  if (!::PtInRect(&r, point)) ::OffsetRect(&r, point.x - (r.left + r.right) / 2, point.y - (r.top + r.bottom) / 2);
  m_feedback = r;
  CLvDropTarget::OnDragEnter(wnd, data, keyState, point);
  if (!m_accepted) return DROPEFFECT_NONE;
  CLvDropTarget::OnDragOver(wnd, data, keyState, point);  // draws the outline
  return DROPEFFECT_MOVE;
}

DROPEFFECT CDropTargetLayerPalette::OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) {
  if (!m_list) return DROPEFFECT_NONE;
  return CLvDropTarget::OnDragOver(wnd, data, keyState, point) ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
}

BOOL CDropTargetLayerPalette::OnDrop(CWnd *wnd, COleDataObject *data, DROPEFFECT, CPoint point) {
  // Ends the drag feedback before the list changes, since a drop is not followed by a separate
  // leave call.
  OnDragLeave(wnd);
  if (!m_list) return TRUE;
  // only the drag of the list's own active row moves anything
  CLayerItem *row = m_list->ActiveRow();
  const DWORD token = LdTokenOf(data);
  if (!row || !token || FindDraggedLayer(token) != row->m_layer) return TRUE;
  m_list->DropAt(point.x, point.y);
  return TRUE;
}

// ---- the drop -------------------------------------------------------------------------------------

void CLayerScrollWnd::OnButtonDrop(CDropButton *button, POINT screen) {
  (void)button;
  // The buttons call a static function, so the list is found through s_current. The point is
  // converted to list coordinates for DropAt, which turns it back to the screen and so finds the
  // button again.
  CLayerScrollWnd *list = s_current;
  if (!list || !list->m_hWnd) return;
  POINT p = screen;
  ::ScreenToClient(list->m_hWnd, &p);
  list->DropAt(p.x, p.y);
}

// Decides by the window under the point: the New and Delete buttons of this palette act on the
// active row, the list itself moves that row, and anything else is ignored.
void CLayerScrollWnd::DropAt(int x, int y) {
  if (!m_hWnd || !m_doc) return;
  POINT screen{x, y};
  ::ClientToScreen(m_hWnd, &screen);
  HWND w = ::WindowFromPoint(screen);
  if (!w) return;
  const HWND paletteWnd = m_palette ? m_palette->m_hWnd : nullptr;
  const int id = ::GetDlgCtrlID(w);
  if (paletteWnd && ::GetParent(w) == paletteWnd && id == int(IDC_LP_NEW)) {
    DuplicateActiveRow();
    SendChangeState();
    m_doc->SetModifiedFlag(TRUE);
    return;
  }
  if (paletteWnd && ::GetParent(w) == paletteWnd && id == int(IDC_LP_DELETE)) {
    DeleteActiveRow();
    SendChangeState();
    m_doc->SetModifiedFlag(TRUE);
    return;
  }
  if (w != m_hWnd) return;
  const int t = RowFromPoint(y), a = m_active, n = int(m_rows.size());
  if (t == a || a < 0 || n == 0) return;
  // A point above the first row gives -1 and counts as row 0. A point below the last row keeps its
  // large number in d, which makes ref null, while to is held to the last row.
  const int d = std::max(t, 0);
  const int to = std::min(d, n - 1);
  if (to == a) return;
  CLayer *ref = nullptr;
  // ref is the layer that will lie directly below the moved one. With four rows, moving row 0 to 2
  // takes row 3, because the rows between shift up; moving row 3 to 1 takes row 1 itself. Moving
  // row 0 to 3 has nothing below and leaves ref null, which means the bottom.
  if (d + 1 < n) ref = a < d ? m_rows[size_t(d + 1)]->m_layer : m_rows[size_t(d)]->m_layer;
  CLayer *layer = m_rows[size_t(a)]->m_layer;
  // The document moves first. If it declines, the rows keep their order and still match the
  // layers.
  if (!LpMoveLayerAbove(m_doc, layer, ref)) return;
  CLayerItem *row = m_rows[size_t(a)];
  m_rows.erase(m_rows.begin() + a);
  // Erasing has closed the gap, so inserting at to puts the row exactly at that final index in
  // both directions.
  m_rows.insert(m_rows.begin() + to, row);
  m_active = to;
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}
