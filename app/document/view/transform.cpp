// Free transform on the view: the handle object moves its handles with the mouse, every
// button release previews the transformed layer (or the selected part of it) as a temporary
// layer on top, or the transformed selection outline; Enter or a double click commits, Esc
// cancels. One undo step however many previews; none when nothing changed. With a host the
// mouse and keys reach the transform through a host hook (classes 1, 2 and 4, passing on what
// it does not take) and the program's main windows are disabled while it runs.
#include "lvex40view.h"

#include <docrecord.h>
#include <doctransform.h>
#include <hostapi.h>
#include <transformhandles.h>

#include <algorithm>
#include <cmath>

#include "lvhandles.h"

struct TransformState {
  TInterface *handles = nullptr;
  CLayer *source = nullptr;
  ZkWA2000::WA *image = nullptr, *mask = nullptr;
  ZkWA2000::WA *selMask = nullptr;  // the selection part's mask (partial and selection transforms)
  FRAGMENT *selection = nullptr;     // the selection a partial layer transform started from
  CLayer *preview = nullptr;
  int undoRecorded = 0;
  int wasFlat = 0;
  POINT origin = {0, 0};
  RECT sourceRect = {};
  int whole = 1;
  int selectionOnly = 0;
  int selectionMade = 0;  // a selection transform has set its selection
  int dragging = 0;
  int asking = 0;
  CLvex40View *view = nullptr;
  LVSITE *site = nullptr;
  HLVHOOK hook = nullptr;
  DWORD handle = 0;  // the record's handle in the process's table (the hook's user value)
  ~TransformState() {
    delete handles;
    if (image) image->Release();
    if (mask) mask->Release();
    if (selMask) selMask->Release();
    if (preview) preview->Release();
    if (selection) DeleteFragment(selection);
  }
};

namespace {
HWND g_transformWindow = nullptr;
int g_endDepth = 0;

void TfDrawHandles(CLvex40View *v, TransformState *t) {
  HDC dc = ::GetDC(v->m_hWnd);
  t->handles->DrawHandles(dc);
  ::ReleaseDC(v->m_hWnd, dc);
}

RECT TfInflated(RECT r) {
  ::InflateRect(&r, 3, 3);
  return r;
}

const char *TfText(UINT id) {
  switch (id) {
    case 10190: return "Apply the transfornation ?";
    default: return ViewText(id);
  }
}

// The selection as a mask fragment over its bounds (one reference), an empty selection taken
// as the whole image; null without a selection or when it has no pixels.
FRAGMENT *TfSelectionMask(CLvex40Doc *doc, FRAGMENT *sel) {
  if (!sel) return nullptr;
  FRAGMENT *shape = sel;
  FRAGMENT *whole = nullptr;
  if (GetFragmentType(sel) == FRGT_EMPTY) {
    LVRECT all = {0, 0, doc->ImageWidth(), doc->ImageHeight()};
    shape = whole = CreateRectFrg(&all, 0);
    if (!whole) return nullptr;
  }
  FRAGMENT *mask = nullptr;
  LVRECT r;
  if (GetFragmentBoundRect(shape, &r) && r.width > 0 && r.height > 0) {
    mask = CreateEmptyMask(&r);
    if (mask && !PutFragmentToMask(mask, shape, FRGC_ADD)) {
      DeleteFragment(mask);
      mask = nullptr;
    }
  }
  if (whole) DeleteFragment(whole);
  return mask;
}

// The work area placed at p as the selection: with undo the first time only.
void TfPlaceSelection(CLvex40Doc *doc, ZkWA2000::WA *wa, POINT p, BOOL withUndo) {
  if (!wa) return;
  FRAGMENT *f = CreateMaskUsingWA(wa, p.x, p.y);
  if (!f) return;
  if (withUndo) doc->SetSelection(f, TRUE);
  doc->ReplaceSelection(f);
  DeleteFragment(f);
}

// The transform's host hook: its user value is the record's handle. 1 takes a message (the
// class word then holds its result), 2 passes it on.
int TfHookProc(LVSITE *, MSG *msg, DWORD user, int *value) {
  auto *t = static_cast<TransformState *>(LvHandleTable::Lookup(user));
  if (msg->message == HOOKMSG_INSTALLED) {
    if (t) t->hook = HLVHOOK(msg->wParam);
    return 1;
  }
  if (msg->message == HOOKMSG_REMOVED) return 1;
  CLvex40View *v = t ? t->view : nullptr;
  if (!v || !v->m_hWnd || t->asking) return 2;
  LRESULT r = 0;
  if (!v->TransformInput(*msg, value ? *value : 1, &r)) return 2;
  if (value) *value = int(r);
  return 1;
}

// The current selection's mask moved to p (without undo).
void TfMoveSelection(CLvex40Doc *doc, POINT p) {
  FRAGMENT *sel = doc->GetSelection();
  if (!sel) return;
  if (ZkWA2000::WA *wa = GetMaskWA(sel)) {
    TfPlaceSelection(doc, wa, p, FALSE);
    wa->Release();
  }
  DeleteFragment(sel);
}
}  // namespace

HWND TransformWindow() { return g_transformWindow; }
TInterface *CLvex40View::TransformHandles() const { return m_transform ? m_transform->handles : nullptr; }

int CLvex40View::StartTransform(TransformState *t, const RECT &around) {
  if (!t->handles->Begin(this, around)) return 0;
  m_transform = t;
  t->view = this;
  g_transformWindow = m_hWnd;
  ViewHost()->EnableMainWindows(FALSE);
  if (LVSITE *site = DocHost()->Site()) {
    t->site = site;
    t->handle = LvHandleTable::Register(t);
    LVHOOKDESC d = {TfHookProc, t->handle, 0x1007, nullptr};
    HLVHOOK hook = t->handle ? LVSetLVHook(site, &d) : nullptr;
    if (!hook) {
      LvHandleTable::Unregister(t->handle);
      t->handle = 0;
      t->hook = nullptr;
      m_transform = nullptr;
      if (g_transformWindow == m_hWnd) g_transformWindow = nullptr;
      ViewHost()->EnableMainWindows(TRUE);
      return 0;
    }
    t->hook = hook;
  }
  TfDrawHandles(this, t);
  return 1;
}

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
  t->source = source;
  FRAGMENT *sel = m_doc->GetSelection();
  t->whole = !sel || GetFragmentType(sel) == FRGT_EMPTY;
  m_doc->BeginLayerChange(FALSE, FALSE, source);
  // the selected part (or all) of the layer as a floating layer
  FRAGMENT *content = nullptr;
  CLayer *lifted = m_doc->LiftLayerPart(source, t->whole ? nullptr : sel, &content);
  // the selection the statement for scripts rebuilds: the previews replace the document's
  if (sel && !t->whole)
    t->selection = sel;
  else if (sel)
    DeleteFragment(sel);
  if (lifted) {
    t->image = lifted->GetImage();
    t->mask = lifted->GetMask();
    t->sourceRect = lifted->Rect();
    t->origin = POINT{t->sourceRect.left, t->sourceRect.top};
    lifted->Release();
  }
  if (content) {
    t->selMask = GetMaskWA(content);
    DeleteFragment(content);
  }
  if (!t->image) {
    m_doc->EndLayerChange(FALSE, FALSE, source);
    delete t;
    return 0;
  }
  RECT around = t->sourceRect;
  if (t->whole) {
    // the handles go around the part of the layer the window shows: the picture's pixels up
    // to the one under the client area's last pixel, that one included
    RECT c = {};
    ::GetClientRect(m_hWnd, &c);
    RECT visible = MapClientRectToImage(c), image = GetImageRect();
    IntersectRect(&visible, &visible, &image);
    if (!IntersectRect(&around, &visible, &t->sourceRect)) around = t->sourceRect;
  }
  if (!StartTransform(t, around)) {
    m_doc->EndLayerChange(FALSE, FALSE, source);
    delete t;
    return 0;
  }
  return 1;
}

int CLvex40View::BeginSelectionTransform(TInterface *handles) {
  if (!handles || m_transform || !m_doc || !m_doc->Layers()) {
    delete handles;
    return 0;
  }
  FRAGMENT *sel = m_doc->GetSelection();
  FRAGMENT *mask = TfSelectionMask(m_doc, sel);
  if (sel) DeleteFragment(sel);
  LVRECT bounds, placed;
  ZkWA2000::WA *wa = mask ? GetMaskWA(mask) : nullptr;
  if (!wa || !GetFragmentBoundRect(mask, &bounds) || !GetMaskRect(mask, &placed)) {
    if (wa) wa->Release();
    if (mask) DeleteFragment(mask);
    delete handles;
    return 0;
  }
  DeleteFragment(mask);
  auto *t = new TransformState;
  t->handles = handles;
  t->selectionOnly = 1;
  t->whole = 0;
  t->selMask = wa;
  t->origin = POINT{placed.x, placed.y};
  LVRectToRect(&t->sourceRect, &bounds);
  m_doc->BeginLayerChange(FALSE, FALSE, nullptr);
  if (!StartTransform(t, t->sourceRect)) {
    m_doc->EndLayerChange(FALSE, FALSE, nullptr);
    delete t;
    return 0;
  }
  return 1;
}

void CLvex40View::PreviewTransform() {
  TransformState *t = m_transform;
  if (!t || t->selectionOnly) return;
  ZkWA2000::WA *wa = t->handles->Transform(t->image, t->origin.x, t->origin.y, t->sourceRect, 1, 1);
  ZkWA2000::WA *mask = t->mask ? t->handles->Transform(t->mask, t->origin.x, t->origin.y, t->sourceRect, 0, 0) : nullptr;
  ZkWA2000::WA *selMask =
      (!t->whole && t->selMask) ? t->handles->Transform(t->selMask, t->origin.x, t->origin.y, t->sourceRect, 0, 0)
                                : nullptr;
  auto drop = [&]() {
    if (wa) wa->Release();
    if (mask) mask->Release();
    if (selMask) selMask->Release();
  };
  if (!wa || (t->mask && !mask)) return drop();
  CLayersManager *layers = m_doc->Layers();
  t->wasFlat = layers->IsFlat();
  CLayer *layer = nullptr;
  try {
    layer = new CLayer(wa, POINT{0, 0}, mask != nullptr, mask, 0);
  } catch (...) {
    return drop();
  }
  LAYEROPTIONS o = t->source->GetOptions();
  layer->SetOptions(&o);
  layer->SetName(layers->MakeUniqueLayerName(t->source->GetName(), FALSE, nullptr));
  layer->SetVisible(TRUE);
  if (!t->preview && !t->undoRecorded) t->undoRecorded = m_doc->CreateBackupEx(ViewText(166), TRUE, TRUE) ? 1 : 0;
  RECT before = t->preview ? t->preview->Rect() : t->sourceRect;
  if (t->preview) {
    m_doc->DeleteLayer(t->preview, FALSE, FALSE);
    t->preview->Release();
    t->preview = nullptr;
  }
  // in place before it joins the stack: the redraw worker composes the cells the addition
  // queues, and must never find the layer anywhere else
  POINT at = t->origin;
  t->handles->Position(&at, t->sourceRect, 1);
  layer->MoveTo(at);
  if (m_doc->AddLayer(layer, FALSE) != 1) {
    layer->Release();
    return drop();
  }
  t->preview = layer;  // the record's reference
  if (t->whole) {
    m_doc->LockLayers();
    t->source->SetVisible(FALSE);
    m_doc->UnlockLayers();
  }
  RECT r1 = TfInflated(before), r2 = TfInflated(layer->Rect());
  m_doc->InvalidateImageRect(&r1, FALSE, TRUE);
  m_doc->InvalidateImageRect(&r2, FALSE, TRUE);
  if (selMask) TfPlaceSelection(m_doc, selMask, at, FALSE);
  drop();
}

void CLvex40View::PreviewMove() {
  TransformState *t = m_transform;
  if (!t || t->selectionOnly) return;
  if (!t->preview) return PreviewTransform();
  RECT before = TfInflated(t->preview->Rect());
  POINT at = t->origin;
  t->handles->Position(&at, t->sourceRect, 1);
  // a layer of the stack moves under the layers' lock (the redraw worker may be composing it)
  m_doc->LockLayers();
  t->preview->MoveTo(at);
  m_doc->UnlockLayers();
  RECT after = TfInflated(t->preview->Rect());
  m_doc->InvalidateImageRect(&before, FALSE, TRUE);
  m_doc->InvalidateImageRect(&after, FALSE, TRUE);
  if (!t->whole) TfMoveSelection(m_doc, at);
}

void CLvex40View::PreviewSelection() {
  TransformState *t = m_transform;
  if (!t || !t->selMask) return;
  if (!t->handles->geometryChanged && !t->handles->moved) return;
  POINT at = t->origin;
  t->handles->Position(&at, t->sourceRect, 1);
  if (!t->handles->geometryChanged && t->selectionMade) return TfMoveSelection(m_doc, at);
  ZkWA2000::WA *wa = t->handles->Transform(t->selMask, t->origin.x, t->origin.y, t->sourceRect, 1, 1);
  if (!wa) return;
  TfPlaceSelection(m_doc, wa, at, !t->undoRecorded);
  wa->Release();
  t->undoRecorded = 1;
  t->selectionMade = 1;
}

// The committed layer is built from the numbers the statement for scripts records (the turn
// rounded to hundredths of a degree) the way the statement builds it when a script runs, so
// that the script gives the same pixels; the preview stays as the user saw it when they cannot
// be had.
void CLvex40View::CommitTransform() {
  TransformState *t = m_transform;
  if (!t || !t->preview) return;
  CLayersManager *layers = m_doc->Layers();
  CLayer *p = t->preview;
  if (auto *h = dynamic_cast<THandleBase *>(t->handles)) {
    THandleBase::Description d;
    h->Describe(t->sourceRect, &d);
    const POINT corners[4] = {{d.quad.x0, d.quad.y0}, {d.quad.x1, d.quad.y1}, {d.quad.x2, d.quad.y2}, {d.quad.x3, d.quad.y3}};
    const int hundredths =
        d.rotated && std::isfinite(d.angle) ? int(std::lround(std::clamp(-d.angle * 100.0, -2e9, 2e9))) : 0;
    if (IsMacroRecording())
      RecordTransformLayer(t->selection, layers->GetLayerIndex(t->source), 1, d.scaled, d.mapped, d.rotated,
                           d.position, d.size, corners, hundredths);
    TransformedPart part;
    if (TransformLayerPart(t->image, t->mask, t->whole ? nullptr : t->selMask, t->sourceRect, 1, d.position.x,
                           d.position.y, d.scaled, d.size.cx, d.size.cy, d.mapped, &d.quad, d.rotated,
                           -(double(hundredths) / 100.0), &part)) {
      CLayer *built = nullptr;
      try {
        built = new CLayer(part.image, part.at, part.mask != nullptr, part.mask, 0);
      } catch (...) {
        built = nullptr;
      }
      if (built) {
        // named as the statement names it: unique beside the source layer, the preview gone
        m_doc->DeleteLayer(p, FALSE, FALSE);
        LAYEROPTIONS o = t->source->GetOptions();
        o.name = m_doc->MakeUniqueLayerName(t->source->GetName(), FALSE, nullptr);
        built->SetOptions(&o);
        built->SetVisible(TRUE);
        const RECT old = TfInflated(p->Rect());
        m_doc->InvalidateImageRect(&old, FALSE, TRUE);
        if (m_doc->AddLayer(built, FALSE) == 1) {
          p->Release();
          p = t->preview = built;  // the record's reference
          if (!t->whole && part.selection) TfPlaceSelection(m_doc, part.selection, part.at, FALSE);
        } else {
          built->Release();
          m_doc->AddLayer(p, FALSE);
        }
      }
    }
  }
  // just above the source layer, which the whole-layer transform replaces
  if (layers->GetLayerAbove(t->source) != p) {
    p->AddRef();
    layers->DetachLayer(p);
    layers->InsertLayerAbove(t->source, p);
    p->Release();
  }
  m_doc->SetActiveLayer(p, FALSE, FALSE);
  if (t->whole) {
    m_doc->DeleteLayer(t->source, FALSE, TRUE);
    t->source = nullptr;
  }
  p->SetResolution(layers->Resolution());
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
    if (t->dragging) ::ClipCursor(nullptr);
    t->dragging = 0;
    if (g_transformWindow == m_hWnd) g_transformWindow = nullptr;
    if (t->hook) {
      LvHandleTable::Unregister(t->handle);
      LVRemoveLVHook(t->site, t->hook);
      t->hook = nullptr;
    }
    ViewHost()->EnableMainWindows(TRUE);
    if (m_hWnd) TfDrawHandles(this, t);
    CLayer *source = t->source;
    m_transform = nullptr;
    delete t;
    if (m_doc) m_doc->EndLayerChange(FALSE, FALSE, source);
  }
  --g_endDepth;
}

BOOL CLvex40View::CanCloseTransform() {
  TransformState *t = m_transform;
  if (!t) return TRUE;
  const UINT buttons = m_doc && m_doc->IsEmbedded() ? MB_YESNO : MB_YESNOCANCEL;
  t->asking = 1;
  const int answer = DocHost()->ShowMessageBox(TfText(10190), TfText(375), buttons | MB_ICONQUESTION);
  if (m_transform != t) return TRUE;  // ended while the question was up
  t->asking = 0;
  if (answer == IDCANCEL) return FALSE;
  if (answer == IDYES) {
    if (t->selectionOnly)
      PreviewSelection();
    else
      CommitTransform();
  } else {
    CancelTransform();
  }
  EndTransform();
  return TRUE;
}

// The view's own messages while a transform is pending on it without a host hook.
bool CLvex40View::TransformMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  if (!m_transform || m_transform->hook) return false;
  MSG m = {m_hWnd, msg, wParam, lParam, 0, {0, 0}};
  return TransformInput(m, 0, result);
}

bool CLvex40View::TransformInput(const MSG &m, int cls, LRESULT *result) {
  TransformState *t = m_transform;
  if (!t || t->asking) return false;
  const bool mouse = cls == 0 || cls == 4, keys = cls == 0 || cls == 1 || cls == 2;
  const bool onView = m.hwnd == m_hWnd;
  const POINT p = {short(LOWORD(m.lParam)), short(HIWORD(m.lParam))};
  auto snapped = [&]() {
    POINT q = p;
    SnapToGuides(RECT{0, 0, 0, 0}, &q);
    return q;
  };
  auto freeCursor = [&]() {
    if (t->dragging) ::ClipCursor(nullptr);
    t->dragging = 0;
  };
  auto commit = [&]() {
    freeCursor();
    if (!t->selectionOnly) CommitTransform();
    EndTransform();
  };
  *result = 0;
  switch (m.message) {
    case WM_SETCURSOR:
      if (!mouse || !onView || LOWORD(m.lParam) != HTCLIENT) return false;
      if (!t->handles->SetCursor(m_hWnd, LOWORD(m.lParam), HIWORD(m.lParam))) return false;
      *result = TRUE;
      return true;
    case WM_LBUTTONDOWN: {
      if (!mouse || !onView) return false;
      RECT c = {};
      ::GetClientRect(m_hWnd, &c);
      ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT *>(&c), 2);
      ::ClipCursor(&c);
      ::SetCapture(m_hWnd);
      t->dragging = 1;
      POINT q = snapped();
      t->handles->ButtonDown(q.x, q.y);
      return true;
    }
    case WM_MOUSEMOVE:
      if (!mouse || !onView || !t->dragging) return false;
      ViewHost()->ShowTransformPointer(this, FormatPointerCoords(p.x, p.y, FALSE).c_str(), p);
      if (m.wParam & MK_LBUTTON) {
        POINT q = snapped();
        t->handles->PointerMove(q.x, q.y);
      }
      return true;
    case WM_LBUTTONUP: {
      if (!mouse || !t->dragging) return false;
      POINT q = snapped();
      t->handles->ButtonUp(q.x, q.y);
      if (t->selectionOnly)
        PreviewSelection();
      else if (t->handles->geometryChanged)
        PreviewTransform();
      else if (t->handles->moved)
        PreviewMove();
      freeCursor();
      if (::GetCapture() == m_hWnd) ::ReleaseCapture();
      return true;
    }
    case WM_LBUTTONDBLCLK:
      if (!mouse || !onView) return false;
      commit();
      return true;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (!keys) return false;
      if (m.wParam == VK_ESCAPE) {
        freeCursor();
        CancelTransform();
        EndTransform();
        return true;
      }
      if (m.wParam == VK_RETURN) {
        commit();
        return true;
      }
      if (m.wParam == VK_SHIFT && m.message == WM_KEYDOWN) t->handles->SetKeyState(16);
      return false;
    case WM_KEYUP:
      if (keys && m.wParam == VK_SHIFT) t->handles->SetKeyState(0);
      return false;
    default:
      return false;
  }
}
