// The framework's drop target and drop source.
#include <win/afxole.h>

// Receives OLE drags for a window and steers a drag at its source. Once Register has tied a target
// to a window, OLE calls DragEnter, then DragOver repeatedly, and finishes with DragLeave or Drop;
// m_dataObject and m_lastEffect carry the state between these calls. On the source side,
// OnBeginDrag decides whether a press becomes a drag and which button drops, and QueryContinueDrag
// tests those buttons until the drag ends.
IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDropSource, CCmdTarget)

// ---- drop targets

BEGIN_INTERFACE_MAP(COleDropTarget, CCmdTarget)
  INTERFACE_PART(COleDropTarget, IID_IDropTarget, DropTarget)
END_INTERFACE_MAP()

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd *wnd) {
  // One target serves one window at a time: a second Register fails until Revoke has cleared
  // m_hWnd.
  if (!wnd || !wnd->m_hWnd || m_hWnd) return FALSE;
  if (FAILED(::RegisterDragDrop(wnd->m_hWnd, &m_xDropTarget))) return FALSE;
  m_hWnd = wnd->m_hWnd;
  return TRUE;
}

void COleDropTarget::Revoke() {
  if (!m_hWnd) return;
  HWND h = m_hWnd;
  m_hWnd = nullptr;
  ::RevokeDragDrop(h);
  m_dataObject.Release();
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd *, COleDataObject *, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropTarget::OnDragOver(CWnd *, COleDataObject *, DWORD, CPoint) { return DROPEFFECT_NONE; }
void COleDropTarget::OnDragLeave(CWnd *) {}
BOOL COleDropTarget::OnDrop(CWnd *, COleDataObject *, DROPEFFECT, CPoint) { return FALSE; }
// The value -1 means not handled, and Drop then goes on to OnDrop.
DROPEFFECT COleDropTarget::OnDropEx(CWnd *, COleDataObject *, DROPEFFECT, DROPEFFECT, CPoint) {
  return DROPEFFECT(-1);
}
DROPEFFECT COleDropTarget::OnDragScroll(CWnd *, DWORD, CPoint) { return DROPEFFECT_NONE; }

// If the answer is copy and move (1 | 2) and the source allows move and link (2 | 4), the overlap
// is 2, so move is chosen. The scroll bit survives even when allowed lacks it.
DROPEFFECT COleDropTarget::Choose(DROPEFFECT answer, DROPEFFECT allowed) {
  DROPEFFECT both = answer & allowed;
  // One effect: the answer's first in the order copy, move, link (the scroll bit kept).
  for (DROPEFFECT e : {DROPEFFECT(DROPEFFECT_COPY), DROPEFFECT(DROPEFFECT_MOVE), DROPEFFECT(DROPEFFECT_LINK)})
    if (both & e) return e | (answer & DROPEFFECT_SCROLL);
  return DROPEFFECT_NONE | (answer & DROPEFFECT_SCROLL);
}

CPoint COleDropTarget::ClientPoint(POINTL pt) const {
  POINT p{pt.x, pt.y};
  if (m_hWnd) ::ScreenToClient(m_hWnd, &p);
  return CPoint(p.x, p.y);
}

HRESULT COleDropTarget::XDropTarget::DragEnter(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) {
  METHOD_PROLOGUE(COleDropTarget, DropTarget)
  if (!effect) return E_INVALIDARG;
  // The effect arrives as the set the source allows and is set to none at once, so that the early
  // return below refuses the drop.
  DWORD allowed = *effect;
  *effect = DROPEFFECT_NONE;
  CWnd *wnd = pThis->Window();
  if (!wnd || !data) return S_OK;
  pThis->m_dataObject.Release();
  // Attach takes over this count, and m_dataObject releases it later; the caller's own reference
  // is left alone.
  data->AddRef();
  pThis->m_dataObject.Attach(data, TRUE);
  CPoint p = pThis->ClientPoint(pt);
  DROPEFFECT answer = pThis->OnDragScroll(wnd, keyState, p);
  // While OnDragScroll reports scrolling, its answer stands and OnDragEnter is not asked.
  if (!(answer & DROPEFFECT_SCROLL)) answer = pThis->OnDragEnter(wnd, &pThis->m_dataObject, keyState, p);
  pThis->m_lastEffect = Choose(answer, allowed);
  *effect = pThis->m_lastEffect;
  return S_OK;
}

HRESULT COleDropTarget::XDropTarget::DragOver(DWORD keyState, POINTL pt, DWORD *effect) {
  METHOD_PROLOGUE(COleDropTarget, DropTarget)
  if (!effect) return E_INVALIDARG;
  DWORD allowed = *effect;
  *effect = DROPEFFECT_NONE;
  CWnd *wnd = pThis->Window();
  if (!wnd || !pThis->m_dataObject.GetIDataObject(FALSE)) return S_OK;
  CPoint p = pThis->ClientPoint(pt);
  DROPEFFECT answer = pThis->OnDragScroll(wnd, keyState, p);
  if (!(answer & DROPEFFECT_SCROLL)) answer = pThis->OnDragOver(wnd, &pThis->m_dataObject, keyState, p);
  pThis->m_lastEffect = Choose(answer, allowed);
  *effect = pThis->m_lastEffect;
  return S_OK;
}

HRESULT COleDropTarget::XDropTarget::DragLeave() {
  METHOD_PROLOGUE(COleDropTarget, DropTarget)
  if (CWnd *wnd = pThis->Window()) pThis->OnDragLeave(wnd);
  pThis->m_dataObject.Release();
  pThis->m_lastEffect = DROPEFFECT_NONE;
  return S_OK;
}

HRESULT COleDropTarget::XDropTarget::Drop(IDataObject *data, DWORD keyState, POINTL pt, DWORD *effect) {
  METHOD_PROLOGUE(COleDropTarget, DropTarget)
  if (!effect) return E_INVALIDARG;
  DWORD allowed = *effect;
  *effect = DROPEFFECT_NONE;
  CWnd *wnd = pThis->Window();
  if (!wnd || !data) {
    pThis->m_dataObject.Release();
    return S_OK;
  }
  pThis->m_dataObject.Release();
  data->AddRef();
  pThis->m_dataObject.Attach(data, TRUE);
  CPoint p = pThis->ClientPoint(pt);
  (void)keyState;
  // The effect the last enter or move settled on.
  DROPEFFECT chosen = pThis->m_lastEffect & allowed & ~DROPEFFECT_SCROLL;
  // OnDropEx is called even when chosen is none, as after an answer of scroll alone; OnDrop runs
  // only if OnDropEx returned -1 and an effect is left. A last effect of copy plus scroll gives
  // chosen = copy, if the source still allows it.
  DROPEFFECT result = pThis->OnDropEx(wnd, &pThis->m_dataObject, chosen, allowed, p);
  if (result == DROPEFFECT(-1)) {
    result = chosen != DROPEFFECT_NONE && pThis->OnDrop(wnd, &pThis->m_dataObject, chosen, p) ? chosen
                                                                                               : DROPEFFECT_NONE;
  }
  pThis->m_dataObject.Release();
  // Reset so that the next drag does not inherit this effect. The result is then cut to allowed,
  // so OnDropEx cannot report an effect the source did not offer.
  pThis->m_lastEffect = DROPEFFECT_NONE;
  *effect = result & allowed;
  return S_OK;
}

// ---- drop sources

BEGIN_INTERFACE_MAP(COleDropSource, CCmdTarget)
  INTERFACE_PART(COleDropSource, IID_IDropSource, DropSource)
END_INTERFACE_MAP()

SCODE COleDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  // Cancel is tested first: if the right button goes down during a left-button drag, keyState
  // holds both bits, and the drag is cancelled although the left button is still held.
  if (escapePressed || (keyState & m_dwButtonCancel)) return DRAGDROP_S_CANCEL;
  return keyState & m_dwButtonDrop ? S_OK : DRAGDROP_S_DROP;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT) { return DRAGDROP_S_USEDEFAULTCURSORS; }

BOOL COleDropSource::OnBeginDrag(CWnd *) {
  // The button held now drops; the other one cancels.
  if (::GetKeyState(VK_RBUTTON) < 0 && ::GetKeyState(VK_LBUTTON) >= 0) {
    m_dwButtonDrop = MK_RBUTTON;
    m_dwButtonCancel = MK_LBUTTON;
  } else {
    m_dwButtonDrop = MK_LBUTTON;
    m_dwButtonCancel = MK_RBUTTON;
  }
  MSG msg;
  // Each message is looked at before it is removed, so that the move that starts the drag can stay
  // queued. The loop does not wait for input: an empty queue ends it.
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    UINT m = msg.message;
    bool mouse = m >= WM_MOUSEFIRST && m <= WM_MOUSELAST;
    bool key = m == WM_KEYDOWN || m == WM_KEYUP;
    if (!mouse && !key) {
      ::PeekMessageA(&msg, nullptr, m, m, PM_REMOVE);
      ::DispatchMessageA(&msg);
      continue;
    }
    if (m == WM_MOUSEMOVE) {
      // The coordinates are signed 16-bit values: 0xFFFB, a point left of the client area, means
      // -5 and would read as 65531 without the cast. They become screen coordinates because
      // m_rectStartDrag is in those.
      POINT p{short(LOWORD(msg.lParam)), short(HIWORD(msg.lParam))};
      ::ClientToScreen(msg.hwnd, &p);
      if (!m_rectStartDrag.PtInRect(p)) return TRUE;  // left where it began: the move stays for the drag
    }
    ::PeekMessageA(&msg, nullptr, m, m, PM_REMOVE);
    // Letting the button go before the pointer has left the rectangle makes this a click, not a
    // drag.
    if ((m == WM_LBUTTONUP && m_dwButtonDrop == MK_LBUTTON) || (m == WM_RBUTTONUP && m_dwButtonDrop == MK_RBUTTON))
      return FALSE;
    if (m == WM_KEYDOWN && msg.wParam == VK_ESCAPE) return FALSE;
  }
  // The input ran out with the button held: the drag begins.
  return ::GetKeyState(m_dwButtonDrop == MK_LBUTTON ? VK_LBUTTON : VK_RBUTTON) < 0;
}

HRESULT COleDropSource::XDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  METHOD_PROLOGUE(COleDropSource, DropSource)
  return pThis->QueryContinueDrag(escapePressed, keyState);
}

HRESULT COleDropSource::XDropSource::GiveFeedback(DWORD effect) {
  METHOD_PROLOGUE(COleDropSource, DropSource)
  return pThis->GiveFeedback(effect);
}
