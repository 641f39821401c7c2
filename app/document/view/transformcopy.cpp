// The move tool's layer via copy: with Shift or the left Ctrl key held, a press of the move
// tool first makes the selected part of the active layer a new layer (Shift cuts it out of
// the source), which is then the layer that moves.
#include "lvex40view.h"

#include <docrecord.h>

BOOL CLvex40View::CopySelectionToNewLayer() {
  if (!m_doc || !m_doc->Layers()) return FALSE;
  const BOOL shift = ::GetKeyState(VK_SHIFT) < 0;
  if (!shift && ::GetKeyState(VK_LCONTROL) >= 0) return FALSE;
  FRAGMENT *sel = m_doc->GetSelection();
  if (!sel) return FALSE;
  RecordCopyToNewLayer(sel, shift);  // "CopyToNewLayer(%d);" with the Shift state
  const int made = m_doc->NewLayerCmd(sel, shift);
  DeleteFragment(sel);
  m_doc->SetSelectionFloating(FALSE);
  return made ? TRUE : FALSE;
}

int CLvex40View::BeginMoveOrCopy(int x, int y) {
  if (!m_doc) return 0;
  // a new layer moves without a "Move layer" step of its own
  const BOOL made = CopySelectionToNewLayer();
  return BeginLayerMove(m_doc->GetActiveLayer(), x, y, FALSE, !made);
}
