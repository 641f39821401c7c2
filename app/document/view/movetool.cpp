// The move tool of the image view: the active layer (with its link group) follows the mouse
// or the arrow keys; the moved area is composed at once through the redraw map's immediate
// path. One move at a time in the process.
#include "lvex40view.h"

#include <docclip.h>
#include <hostapi.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "lvhandles.h"

namespace {
struct MoveState {
  CLayer *layer = nullptr;
  POINT grab = {0, 0};
  WORD link = 0;
  int undoAtFirstMove = 1;
  int firstMove = 1;
  int refused = 0;  // the lock's message was shown: the rest of this move is refused silently
  // the selection's origin (its bounds' x and lower y) as the last move left it
  bool haveSelOrigin = false;
  POINT selOrigin = {0, 0};
} g_move;

std::vector<CLayer *> LinkedLayers(CLayersManager *m, CLayer *moved, WORD link) {
  std::vector<CLayer *> out;
  if (!m || !link) return out;
  for (int i = 0; i < m->GetLayerCount(); ++i) {
    CLayer *l = m->GetLayerAt(i);
    if (l && l != moved && l->LinkGroup() == link) out.push_back(l);
  }
  return out;
}
}  // namespace

const char *ViewText(UINT id) {
  switch (id) {
    case 2: return "Show Guides";
    case 6: return "Hide Guides";
    case 166: return "Layer transformation";
    case 167: return "Move layer";
    case 330: return "@98629";  // the help context of the Color/Dither Options command
    case 346: return "&Close && Return to %s\tCtrl+F4";
    case 348: return "&Close\tCtrl+F4";
    case 375: return "Lumivex 5.0 PRO";
    case 10191: return "&Show Grid";
    case 10192: return "&Hide Grid";
    case 10193: return "&Show Rulers";
    case 10194: return "&Hide Rulers";
    case 10299: return "Zoom slider";
    case 10300: return "Zoom factor";
    case 10301: return "Proxy preview area";
    case 10274: return "Could not complete your request because the layer is locked.";
    case 10275: return "Could not complete your request because linked layers are locked.";
    default: return "";
  }
}

// The move tool's record while its host hook is installed (the hook's user value is the
// record's handle in the process's handle table).
struct MoveToolState {
  CLvex40View *view = nullptr;
  LVSITE *site = nullptr;
  HLVHOOK hook = nullptr;
  DWORD handle = 0;
  int moving = 0, guideDrag = 0;
};

namespace {

// The tool's host hook: the mouse on the tool's view moves the active layer or drags a guide.
// 1 takes a message (the class word then holds its result), 2 passes it on.
int MoveToolHookProc(LVSITE *, MSG *msg, DWORD user, int *value) {
  if (msg->message == 0x4C8 || msg->message == 0x4C9) return 1;  // installed, being removed
  auto *t = static_cast<MoveToolState *>(LvHandleTable::Lookup(user));
  CLvex40View *v = t ? t->view : nullptr;
  // the mouse is the point picking's while it runs (a click on another view ends it)
  if (!v || !v->m_hWnd || PointPickingActive()) return 2;
  const int cls = value ? *value : 1;
  if (cls == 4) {
    if (msg->message == WM_SETCURSOR && msg->hwnd == v->m_hWnd && LOWORD(msg->lParam) == HTCLIENT) {
      POINT p;
      ::GetCursorPos(&p);
      ::ScreenToClient(v->m_hWnd, &p);
      int horizontal = 0;
      if (v->m_lockGuides || !v->HitTestGuide(p, &horizontal)) ::SetCursor(::LoadCursorA(nullptr, IDC_SIZEALL));
      if (value) *value = 1;
      return 1;
    }
    return 2;
  }
  if (msg->hwnd != v->m_hWnd) return 2;
  const POINT p = {short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
  switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      t->moving = t->guideDrag = 0;
      int horizontal = 0;
      if (v->HitTestGuide(p, &horizontal)) {
        t->guideDrag = 1;
        v->TrackGuide(p, TRUE);
      } else {
        CLvex40Doc *doc = v->Doc();
        if (!doc || !v->BeginMoveOrCopy(p.x, p.y)) {
          v->SetTracker(0);  // removes this hook
          return 2;
        }
        ::SetCapture(v->m_hWnd);
        t->moving = 1;
      }
      if (value) *value = 0;
      return 1;
    }
    case WM_MOUSEMOVE:
      if (!(msg->wParam & MK_LBUTTON) || !(t->guideDrag || t->moving)) return 2;
      if (t->guideDrag)
        v->DrawGuideTracking(p);
      else
        v->MoveLayer(p.x, p.y, FALSE);
      if (value) *value = 0;
      return 1;
    case WM_LBUTTONUP:
      if (t->guideDrag) {
        t->guideDrag = 0;
        RECT c = {};
        ::GetClientRect(v->m_hWnd, &c);
        const bool inside = ::PtInRect(&c, p);
        v->EndGuideTracking(inside ? p.x : INT_MIN, inside ? p.y : INT_MIN, FALSE);
      } else if (t->moving) {
        t->moving = 0;
        if (::GetCapture() == v->m_hWnd) ::ReleaseCapture();
        v->EndLayerMove(p.x, p.y, FALSE);
      } else {
        return 2;
      }
      if (value) *value = 0;
      return 1;
    default:
      return 2;
  }
}

}  // namespace

int CLvex40View::SetTracker(int wanted) {
  if ((wanted != 0) == (m_moveWanted != 0)) return m_moveTool;
  m_moveWanted = wanted;
  if (wanted) {
    // not in a paletted image
    CLayersManager *m = m_doc ? m_doc->Layers() : nullptr;
    m_moveTool = m && !m->IsPaletted();
    if (m_moveTool && !CreateMoveTool()) m_moveTool = 0;
    if (!m_moveTool) m_moveWanted = 0;
  } else {
    DeleteMoveTool();
    m_moveTool = 0;
  }
  return m_moveTool;
}

// With a host the tool watches the mouse through a hook of classes 1, 2 and 4 (passing on what
// it does not take); without one the view's own messages drive it.
int CLvex40View::CreateMoveTool() {
  LVSITE *site = DocHost()->Site();
  if (!site) return 1;
  auto *t = new MoveToolState;
  t->view = this;
  t->site = site;
  t->handle = LvHandleTable::Register(t);
  LVHOOKDESC d = {MoveToolHookProc, t->handle, 0x1007, nullptr};
  t->hook = t->handle ? LVSetLVHook(site, &d) : nullptr;
  if (!t->hook) {
    LvHandleTable::Unregister(t->handle);
    delete t;
    return 0;
  }
  m_moveHook = t;
  return 1;
}

void CLvex40View::DeleteMoveTool() {
  MoveToolState *t = m_moveHook;
  if (!t) return;
  m_moveHook = nullptr;
  LvHandleTable::Unregister(t->handle);
  if (t->moving && ::GetCapture() == m_hWnd) ::ReleaseCapture();
  LVRemoveLVHook(t->site, t->hook);
  delete t;
}

void CLvex40View::DeferMovedLayers() {
  CMapRect *map = Map();
  if (!map || !g_move.layer) return;
  map->InvalidateDeferredOnly(&g_move.layer->Rect());
  for (CLayer *l : LinkedLayers(m_doc->Layers(), g_move.layer, g_move.link)) map->InvalidateDeferredOnly(&l->Rect());
}

int CLvex40View::BeginLayerMove(CLayer *layer, int x, int y, BOOL isImagePoint, BOOL undoAtFirstMove) {
  CLayersManager *m = m_doc ? m_doc->Layers() : nullptr;
  if (!layer || !m || m->IsPaletted()) return 0;
  m_doc->BeginLayerChange(FALSE, FALSE, layer);
  if (m_doc->Redraw()) m_doc->Redraw()->StopWorker();
  POINT p = {x, y};
  if (!isImagePoint) p = ClientToImage(p);
  g_move.layer = layer;
  g_move.grab = POINT{p.x - layer->Rect().left, p.y - layer->Rect().top};
  g_move.link = layer->LinkGroup();
  DeferMovedLayers();
  g_move.undoAtFirstMove = undoAtFirstMove ? 1 : 0;
  g_move.firstMove = 1;
  g_move.refused = 0;
  return 1;
}

// At the first move the selection becomes one of its own that follows the layer: the undo
// step just recorded keeps the one it had. A floating selection is first limited to the
// layer's content.
void CLvex40View::FixSelectionToMovedLayer() {
  g_move.haveSelOrigin = false;
  FRAGMENT *sel = m_doc->GetSelection();
  if (!sel) return;
  FRAGMENT *fixed = nullptr;
  if (m_doc->IsSelectionFloating()) {
    m_doc->BeginLayerChange(TRUE, FALSE, nullptr);
    fixed = CreateMaskedLayerFragment(g_move.layer, sel);
    if (fixed) m_doc->SetSelection(fixed, FALSE);
    m_doc->EndLayerChange(TRUE, FALSE, nullptr);
  } else {
    fixed = CreateFragmentIndirect(sel);
    if (fixed) m_doc->SetSelection(fixed, FALSE);
  }
  DeleteFragment(sel);
  DocHost()->UpdateGlobalSelection();
  m_doc->SetSelectionFloating(FALSE);
  if (!fixed) return;  // the selection stays where it is (the undo step shares it)
  LVRECT b;
  if (GetFragmentBoundRect(fixed, &b)) {
    g_move.selOrigin = POINT{b.x, b.y};
    g_move.haveSelOrigin = true;
  }
  DeleteFragment(fixed);
}

static void MoveAndRedraw(CLvex40View *v, CLvex40Doc *doc, CMapRect *map, CLayer *l, int dx, int dy) {
  RECT before = l->Rect();
  l->Offset(dx, dy);
  RECT after = l->Rect(), both;
  UnionRect(&both, &before, &after);
  if (map)
    map->InvalidateVisibleNow(&both);
  else
    doc->InvalidateImageRect(&both, FALSE, TRUE);
  (void)v;
}

void CLvex40View::MoveLayer(int x, int y, BOOL isImagePoint) {
  CLayer *layer = g_move.layer;
  if (!layer || !m_doc) return;
  std::vector<CLayer *> linked = LinkedLayers(m_doc->Layers(), layer, g_move.link);
  UINT locked = layer->PositionLock() ? 10274 : 0;
  for (CLayer *l : linked)
    if (!locked && l->PositionLock()) locked = 10275;
  if (locked) {
    if (g_move.refused) return;  // one message a drag, not one a mouse move
    g_move.refused = 1;
    HWND owner = ViewHost()->ActiveImageWindow() ? ::GetAncestor(ViewHost()->ActiveImageWindow(), GA_ROOT) : nullptr;
    ::MessageBoxA(owner, ViewText(locked), ViewText(375), MB_ICONERROR);
    return;
  }
  POINT p = {x, y};
  if (!isImagePoint) p = ClientToImage(p);
  long long dx = (long long)p.x - g_move.grab.x - layer->Rect().left;
  long long dy = (long long)p.y - g_move.grab.y - layer->Rect().top;
  if (dx == 0 && dy == 0) return;
  if (g_move.firstMove) {
    g_move.firstMove = 0;
    if (g_move.undoAtFirstMove) m_doc->CreateBackupEx(ViewText(167), TRUE, TRUE);
    g_move.undoAtFirstMove = 0;
    FixSelectionToMovedLayer();
  }
  POINT off = {LONG(std::clamp<long long>(dx, -(1 << 28), 1 << 28)), LONG(std::clamp<long long>(dy, -(1 << 28), 1 << 28))};
  if (!isImagePoint) SnapImageRectOffset(layer->Rect(), &off);
  if (off.x == 0 && off.y == 0) return;
  m_doc->SetModifiedFlag(TRUE);
  if (g_move.haveSelOrigin) {
    if (FRAGMENT *sel = m_doc->GetSelection()) {
      const POINT to = {g_move.selOrigin.x + off.x, g_move.selOrigin.y + off.y};
      if (SetFragmentOriginPoint(sel, &to)) g_move.selOrigin = to;
      DeleteFragment(sel);
      DocHost()->UpdateGlobalSelection();
    }
  }
  CMapRect *map = Map();
  MoveAndRedraw(this, m_doc, map, layer, off.x, off.y);
  for (CLayer *l : linked) MoveAndRedraw(this, m_doc, map, l, off.x, off.y);
  if (map) map->DrawVisibleNow();
}

void CLvex40View::EndLayerMove(int, int, BOOL) {
  if (!g_move.layer || !m_doc) return;
  if (FRAGMENT *sel = m_doc->GetSelection()) {
    ::SendMessageA(m_hWnd, WM_LV_VIEWNOTE, 4, LPARAM(sel));
    DeleteFragment(sel);
  }
  DeferMovedLayers();
  CMapRect *map = Map();
  if (map) map->StartDrawThread();
  CLayer *layer = g_move.layer;
  g_move = MoveState();
  m_doc->EndLayerChange(FALSE, FALSE, layer);
}

int CLvex40View::SnapImageRectOffset(const RECT &rc, POINT *offset) {
  if (!m_dc || !offset) return 0;
  try {
    const double r = ZoomRatio();
    POINT a = ImageToClientPoint(POINT{rc.left, rc.top}), b = ImageToClientPoint(POINT{rc.right, rc.bottom});
    RECT client = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    POINT o = {LONG(std::trunc(offset->x / r)), LONG(-std::trunc(offset->y / r))};
    SnapToGuides(client, &o);
    offset->x = LONG(std::trunc(o.x * r));
    offset->y = LONG(-std::trunc(o.y * r));
  } catch (const xfol_overflow &) {
    return 0;
  }
  return 1;
}

// Arrow keys while the move tool is wanted: 1 pixel, 10 with Shift; never snapped, each key
// one undo step. Other keys do nothing then.
BOOL CLvex40View::OnMoveKey(UINT vk) {
  if (!m_moveWanted) return FALSE;
  CLayer *active = m_doc ? m_doc->GetActiveLayer() : nullptr;
  if (vk != VK_LEFT && vk != VK_RIGHT && vk != VK_UP && vk != VK_DOWN) return TRUE;
  if (!active) return TRUE;
  const int step = ::GetKeyState(VK_SHIFT) < 0 ? 10 : 1;
  const int dx = vk == VK_LEFT ? -step : vk == VK_RIGHT ? step : 0;
  const int dy = vk == VK_UP ? step : vk == VK_DOWN ? -step : 0;
  if (!BeginLayerMove(active, 0, 0, TRUE, TRUE)) return TRUE;
  MoveLayer(dx, dy, TRUE);
  EndLayerMove(dx, dy, TRUE);
  return TRUE;
}
