// Free transform on the view: the handle object moves its handles with the mouse, every
// button release previews the transformed layer as a temporary layer on top, Enter or a
// double click commits, Esc cancels. One undo step however many previews; none when nothing
// changed.
#include "lvex40view.h"

#include <algorithm>

struct TransformState {
  TInterface *handles = nullptr;
  CLayer *source = nullptr;
  ZkWA2000::WA *image = nullptr, *mask = nullptr;
  CLayer *preview = nullptr;
  int undoRecorded = 0;
  int wasFlat = 0;
  POINT origin = {0, 0};
  RECT sourceRect = {};
  int dragging = 0;
  ~TransformState() {
    delete handles;
    if (image) image->Release();
    if (mask) mask->Release();
    if (preview) preview->Release();
  }
};

namespace {
HWND g_transformWindow = nullptr;
int g_endDepth = 0;

void DrawHandles(CLvex40View *v, TransformState *t) {
  HDC dc = ::GetDC(v->m_hWnd);
  t->handles->DrawHandles(dc);
  ::ReleaseDC(v->m_hWnd, dc);
}

RECT Inflated(RECT r) {
  ::InflateRect(&r, 3, 3);
  return r;
}
}  // namespace

HWND TransformWindow() { return g_transformWindow; }
TInterface *CLvex40View::TransformHandles() const { return m_transform ? m_transform->handles : nullptr; }

int CLvex40View::BeginLayerTransform(TInterface *handles) {
  if (!handles || m_transform || !m_doc || !m_doc->Layers()) {
    delete handles;
    return 0;
  }
  CLayer *source = m_doc->GetActiveLayer();
  if (!source || m_doc->Layers()->IsPaletted()) {
    delete handles;
    return 0;
  }
  auto *t = new TransformState;
  t->handles = handles;
  m_doc->BeginLayerChange(FALSE, FALSE, source);
  t->source = source;
  t->image = source->GetImage();
  t->mask = source->GetMask();
  t->sourceRect = source->Rect();
  t->origin = POINT{t->sourceRect.left, t->sourceRect.top};
  if (!t->image) {
    m_doc->EndLayerChange(FALSE, FALSE, source);
    delete t;
    return 0;
  }
  // the handles go around the part of the layer the window shows
  RECT c = {};
  ::GetClientRect(m_hWnd, &c);
  c.right = std::max(c.left, c.right - 1), c.bottom = std::max(c.top, c.bottom - 1);
  RECT visible = MapClientRectToImage(c), image = GetImageRect(), around;
  IntersectRect(&visible, &visible, &image);
  if (!IntersectRect(&around, &visible, &t->sourceRect)) around = t->sourceRect;
  if (!handles->Begin(this, around)) {
    m_doc->EndLayerChange(FALSE, FALSE, source);
    delete t;
    return 0;
  }
  m_transform = t;
  g_transformWindow = m_hWnd;
  DrawHandles(this, t);
  return 1;
}

void CLvex40View::PreviewTransform() {
  TransformState *t = m_transform;
  if (!t) return;
  ZkWA2000::WA *wa = t->handles->Transform(t->image, t->origin.x, t->origin.y, t->sourceRect, 1, 1);
  ZkWA2000::WA *mask = t->mask ? t->handles->Transform(t->mask, t->origin.x, t->origin.y, t->sourceRect, 0, 0) : nullptr;
  if (!wa || (t->mask && !mask)) {
    if (wa) wa->Release();
    if (mask) mask->Release();
    return;
  }
  CLayersManager *layers = m_doc->Layers();
  t->wasFlat = layers->IsFlat();
  CLayer *layer = new CLayer(wa, POINT{0, 0}, mask != nullptr, mask, 0);
  wa->Release();
  if (mask) mask->Release();
  LAYEROPTIONS o = t->source->GetOptions();
  layer->SetOptions(&o);
  layer->SetName(layers->MakeUniqueLayerName(t->source->GetName(), FALSE, nullptr));
  layer->SetVisible(TRUE);
  if (!t->preview && !t->undoRecorded) {
    m_doc->CreateBackupEx(ViewText(166), TRUE, TRUE);
    t->undoRecorded = 1;
  }
  RECT before = t->preview ? t->preview->Rect() : t->sourceRect;
  if (t->preview) {
    m_doc->DeleteLayer(t->preview, FALSE, FALSE);
    t->preview->Release();
    t->preview = nullptr;
  }
  if (m_doc->AddLayer(layer, FALSE) != 1) {
    layer->Release();
    return;
  }
  t->preview = layer;  // the record's reference
  t->source->SetVisible(FALSE);
  POINT at = t->origin;
  t->handles->Position(&at, t->sourceRect, 1);
  layer->MoveTo(at);
  RECT r1 = Inflated(before), r2 = Inflated(layer->Rect());
  m_doc->InvalidateImageRect(&r1, FALSE, TRUE);
  m_doc->InvalidateImageRect(&r2, FALSE, TRUE);
}

void CLvex40View::PreviewMove() {
  TransformState *t = m_transform;
  if (!t) return;
  if (!t->preview) return PreviewTransform();
  RECT before = Inflated(t->preview->Rect());
  POINT at = t->origin;
  t->handles->Position(&at, t->sourceRect, 1);
  t->preview->MoveTo(at);
  RECT after = Inflated(t->preview->Rect());
  m_doc->InvalidateImageRect(&before, FALSE, TRUE);
  m_doc->InvalidateImageRect(&after, FALSE, TRUE);
}

void CLvex40View::CommitTransform() {
  TransformState *t = m_transform;
  if (!t || !t->preview) return;
  CLayersManager *layers = m_doc->Layers();
  CLayer *p = t->preview;
  // just above the source layer, which the whole-layer transform replaces
  if (layers->GetLayerAbove(t->source) != p) {
    p->AddRef();
    layers->DetachLayer(p);
    layers->InsertLayerAbove(t->source, p);
    p->Release();
  }
  m_doc->SetActiveLayer(p, FALSE, FALSE);
  m_doc->DeleteLayer(t->source, FALSE, TRUE);
  t->source = nullptr;
  RECT r = p->Rect();
  m_doc->InvalidateImageRect(&r, FALSE, TRUE);
  m_doc->SetModifiedFlag(TRUE);
  HWND active = ViewHost()->ActiveImageWindow();
  const int flat = layers->IsFlat();
  if (active && flat != t->wasFlat) ::SendMessageA(active, WM_LV_FLATSTATE, WPARAM(flat), LPARAM(active));
  p->Release();
  t->preview = nullptr;
}

void CLvex40View::CancelTransform() {
  TransformState *t = m_transform;
  if (!t) return;
  if (t->preview) {
    m_doc->DeleteLayer(t->preview, FALSE, FALSE);
    t->preview->Release();
    t->preview = nullptr;
  }
  if (t->source) t->source->SetVisible(TRUE);
  if (t->undoRecorded) m_doc->UndoRedo(FALSE);
}

void CLvex40View::EndTransform() {
  if (g_endDepth) return;
  ++g_endDepth;
  if (m_transform && m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
  if (TransformState *t = m_transform) {
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (g_transformWindow == m_hWnd) g_transformWindow = nullptr;
    if (m_hWnd) DrawHandles(this, t);
    CLayer *source = t->source;
    m_transform = nullptr;
    delete t;
    if (m_doc) m_doc->EndLayerChange(FALSE, FALSE, source);
  }
  --g_endDepth;
}

// The view's messages while a transform is pending on it; true when taken.
bool CLvex40View::TransformMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  TransformState *t = m_transform;
  if (!t) return false;
  POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
  auto snapped = [&]() {
    POINT q = p;
    SnapToGuides(RECT{0, 0, 0, 0}, &q);
    return q;
  };
  *result = 0;
  switch (msg) {
    case WM_SETCURSOR:
      return LOWORD(lParam) == HTCLIENT && t->handles->SetCursor(m_hWnd, LOWORD(lParam), HIWORD(lParam));
    case WM_LBUTTONDOWN: {
      ::SetCapture(m_hWnd);
      t->dragging = 1;
      POINT q = snapped();
      t->handles->ButtonDown(q.x, q.y);
      return true;
    }
    case WM_MOUSEMOVE:
      if (!t->dragging) return false;
      if (wParam & MK_LBUTTON) {
        POINT q = snapped();
        t->handles->PointerMove(q.x, q.y);
      }
      return true;
    case WM_LBUTTONUP: {
      if (!t->dragging) return false;
      POINT q = snapped();
      t->handles->ButtonUp(q.x, q.y);
      if (t->handles->geometryChanged)
        PreviewTransform();
      else if (t->handles->moved)
        PreviewMove();
      t->dragging = 0;
      if (::GetCapture() == m_hWnd) ::ReleaseCapture();
      return true;
    }
    case WM_LBUTTONDBLCLK:
      CommitTransform();
      EndTransform();
      return true;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (wParam == VK_ESCAPE) {
        t->dragging = 0;
        CancelTransform();
        EndTransform();
        return true;
      }
      if (wParam == VK_RETURN) {
        CommitTransform();
        EndTransform();
        return true;
      }
      if (wParam == VK_SHIFT) t->handles->SetKeyState(16);
      return false;
    case WM_KEYUP:
      if (wParam == VK_SHIFT) t->handles->SetKeyState(0);
      return false;
    default:
      return false;
  }
}
