// The image document as an OLE server document: the last save's option block handed out as
// a global copy, the container's name for the Close item, and the in-place activation
// notifications.
#include "lvex40doc.h"

#include <algorithm>
#include <cstring>

HGLOBAL CLvex40Doc::CopyToGlobal() const {
  if (!m_saveOptions) return nullptr;
  const SIZE_T n = ::GlobalSize(m_saveOptions);
  const void *from = ::GlobalLock(m_saveOptions);
  if (!from) return nullptr;
  HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, n);
  void *to = copy ? ::GlobalLock(copy) : nullptr;
  if (to) {
    std::memcpy(to, from, n);
    ::GlobalUnlock(copy);
  } else if (copy) {
    ::GlobalFree(copy);
    copy = nullptr;
  }
  ::GlobalUnlock(m_saveOptions);
  return copy;
}

void CLvex40Doc::SetSaveOptions(const void *block, size_t size) {
  if (m_saveOptions) ::GlobalFree(m_saveOptions);
  m_saveOptions = nullptr;
  if (!block || !size) return;
  HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, size);
  void *to = h ? ::GlobalLock(h) : nullptr;
  if (!to) {
    if (h) ::GlobalFree(h);
    return;
  }
  std::memcpy(to, block, size);
  ::GlobalUnlock(h);
  m_saveOptions = h;
}

void CLvex40Doc::SetContainerName(const char *name) {
  m_containerName[0] = 0;
  if (name) {
    std::strncpy(m_containerName, name, sizeof m_containerName - 1);
    m_containerName[sizeof m_containerName - 1] = 0;
  }
}

// The name given to the document by its container (or, when none was kept, the host name the
// container set), cut to the buffer.
void CLvex40Doc::CopyContainerName(char *buffer, int size) const {
  if (!buffer || size <= 0) return;
  const char *name = m_containerName[0] ? m_containerName : m_strHostObj.GetString();
  const size_t n = std::min(std::strlen(name ? name : ""), size_t(size - 1));
  if (n) std::memcpy(buffer, name, n);
  buffer[n] = 0;
}

BOOL CLvex40Doc::IsEmbeddedInPlace() const {
  COleIPFrameWnd *frame = GetInPlaceFrame();
  return frame && frame->m_hWnd && ::IsWindow(frame->m_hWnd) && m_bUIActive &&
         (m_docWindowActive || m_frameWindowActive);
}

void CLvex40Doc::OnFrameWindowActivate(BOOL frameActive) {
  COleServerDoc::OnFrameWindowActivate(frameActive);
  m_frameWindowActive = frameActive ? 1 : 0;
}

void CLvex40Doc::OnDocWindowActivate(BOOL docActive) {
  m_docWindowActive = docActive ? 1 : 0;
  COleServerDoc::OnDocWindowActivate(docActive);
}

// The user interface goes before the in-place activation ends.
void CLvex40Doc::OnDeactivate() {
  if (m_bUIActive) OnDeactivateUI(FALSE);
  COleServerDoc::OnDeactivate();
}

void CLvex40Doc::OnDeactivateUI(BOOL undoable) { COleServerDoc::OnDeactivateUI(undoable); }

void CLvex40Doc::OnSetItemRects(LPCRECT posRect, LPCRECT clipRect) {
  COleServerDoc::OnSetItemRects(posRect, clipRect);
  for (CDocImageView *v : std::vector<CDocImageView *>(m_views))
    if (HWND w = v->ImageWindow()) ::InvalidateRect(w, nullptr, FALSE);
}

int CLvex40Doc::CreateNewImageOrReplaceEmbedding(ZkWA2000::WA *wa, const char *name, int kind, INT_PTR c, INT_PTR d) {
  if (!wa) return 0;
  CLvex40Doc *active = DocHost()->ActiveDocument();
  if (active && active->IsEmbedded() && !active->IsClosing()) {
    switch (DocHost()->CreateNewOrReplaceDialog()) {
      case 102:
        active->CreateBackup(UINT(170));  // "New image"
        if (active->ReplaceEditWA(wa)) {
          active->SetModifiedFlag(TRUE);
          active->InvalidateImageRect(nullptr, TRUE, FALSE);
        }
        return 1;
      case 101:
        break;
      default:
        return 1;  // cancelled: nothing done
    }
  }
  return DocHost()->CreateNewImage(wa, name, kind, c, d);
}
