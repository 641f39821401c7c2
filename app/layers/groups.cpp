// Link groups, clipping groups, alignment and distribution of linked layers.
#include "layermgr.h"

namespace {

// Ties layers of the stack together by a shared link number, 0 meaning unlinked, and then clips,
// aligns or spaces out the layers that carry the same number. The code that clips or moves layers
// holds the document's lock through a scoped guard, so early returns release it too; linking and
// unlinking take no lock here. Grouping does not repeat the checks of its matching query, so
// callers ask that first. Distribution gathers content bounds, sorts them by one edge or centre,
// then moves the layers between the two ends.
struct Locked {
  explicit Locked(CLayersDocument *d) : doc(d) {
    if (doc) doc->LockLayers();
  }
  ~Locked() {
    if (doc) doc->UnlockLayers();
  }
  CLayersDocument *doc;
};

bool Empty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// Since y runs upward and top holds the lower y, bottom is the upper edge. Centres round up: top
// 10 and bottom 15 give 13.
int LayerBoundsKey(const RECT &r, int key) {
  switch (key) {
    case 0: return r.bottom;
    case 1: return r.top + (r.bottom - r.top + 1) / 2;
    case 2: return r.top;
    case 3: return r.left;
    case 4: return r.left + (r.right - r.left + 1) / 2;
    default: return r.right;
  }
}

// Entries before i stay sorted, with lo and hi as their end keys, so a key above hi can remain
// where it is.
void SortLayerBounds(std::vector<LAYER_INFO> &list, int key) {
  if (list.empty()) return;
  int lo = LayerBoundsKey(list[0].bounds, key), hi = lo;
  for (size_t i = 1; i < list.size(); ++i) {
    int k = LayerBoundsKey(list[i].bounds, key);
    if (k > hi) {
      hi = k;
    } else if (k < lo) {
      lo = k;
      LAYER_INFO e = list[i];
      list.erase(list.begin() + long(i));
      list.insert(list.begin(), e);
    } else {
      size_t at = 0;
      while (at < i && LayerBoundsKey(list[at].bounds, key) < k) ++at;
      LAYER_INFO e = list[i];
      list.erase(list.begin() + long(i));
      list.insert(list.begin() + long(at), e);
    }
  }
}

WORD CLayersManager::GetNewLinkId() const {
  // Starting at 1 makes 2 the first number handed out.
  int top = 1;
  for (CLayer *l : m_layers)
    if (l->LinkGroup() > top) top = l->LinkGroup();
  return WORD(top + 1);
}

void CLayersManager::LinkWithActive(CLayer *l) {
  if (!m_active || !l) return;
  if (m_active->LinkGroup() == 0) m_active->SetLinkGroup(GetNewLinkId());
  l->SetLinkGroup(m_active->LinkGroup());
}

void CLayersManager::UnlinkLayer(CLayer *l) {
  if (!l || l->LinkGroup() == 0) return;
  WORD id = l->LinkGroup();
  int n = 0;
  for (CLayer *x : m_layers) n += x->LinkGroup() == id;
  // A pair dissolves entirely, as one layer cannot be linked alone. Higher numbers then drop by
  // one: removing pair 2 turns group 3 into 2.
  if (n == 2) {
    for (CLayer *x : m_layers) {
      if (x->LinkGroup() == id)
        x->SetLinkGroup(0);
      else if (x->LinkGroup() > id)
        x->SetLinkGroup(WORD(x->LinkGroup() - 1));
    }
  } else {
    l->SetLinkGroup(0);
  }
}

int CLayersManager::CanGroupLinkedLayers() const {
  if (!m_active || m_paletted) return 0;
  int ai = Find(m_active);
  if (m_active->LinkGroup() == 0) return !m_active->Clipping() && ai > 0;
  int prev = -1;
  bool first = true;
  for (size_t i = 0; i < m_layers.size(); ++i) {
    if (m_layers[i]->LinkGroup() != m_active->LinkGroup()) continue;
    if (m_layers[i]->Clipping()) return 0;
    if (first && i == 0) return 0;
    // Linked layers must be neighbours in the stack: indices 1, 2, 3 pass, while 1 and 3 fail.
    if (!first && int(i) != prev + 1) return 0;
    prev = int(i);
    first = false;
  }
  return 1;
}

void CLayersManager::GroupLinkedLayers() {
  if (!m_active) return;
  Locked lock(m_doc);
  if (m_active->LinkGroup() == 0) {
    m_active->SetClipping(TRUE);
    return;
  }
  bool lowest = true;
  for (CLayer *l : m_layers)
    if (l->LinkGroup() == m_active->LinkGroup()) {
      // The lowest linked layer stays unclipped and serves as the base for the others.
      if (!lowest) l->SetClipping(TRUE);
      lowest = false;
    }
}

int CLayersManager::CanUngroupActiveLayer() const {
  if (!m_active || m_paletted) return 0;
  CLayer *above = GetLayerAbove(m_active);
  return m_active->Clipping() || (above && above->Clipping());
}

int CLayersManager::AlignLinked(CLayer *ref, int side) {
  if (!ref) return LAYER_NOTHING;
  RECT R;
  ref->GetContentBounds(&R, 128);
  if (Empty(R)) return LAYER_NOTHING;
  Locked lock(m_doc);
  // The stack has a single cursor, so nothing inside this loop may start another enumeration.
  BeginLayerEnum();
  while (CLayer *l = GetNextLinkedLayer(ref->LinkGroup())) {
    if (l == ref) continue;
    RECT C;
    l->GetContentBounds(&C, 128);
    if (Empty(C)) continue;
    int dx = 0, dy = 0;
    switch (side) {
      case 0: dy = R.bottom - C.bottom; break;
      // Each half is truncated separately: a reference of 10..21 has centre 15, content of 40..46
      // has 43, so the layer moves by -28.
      case 1: dy = (R.bottom - R.top) / 2 + R.top - (C.bottom - C.top) / 2 - C.top; break;
      case 2: dy = R.top - C.top; break;
      case 3: dx = R.left - C.left; break;
      case 4: dx = (R.right - R.left) / 2 + R.left - (C.right - C.left) / 2 - C.left; break;
      default: dx = R.right - C.right; break;
    }
    l->Offset(dx, dy);
  }
  return 0;
}

int CLayersManager::DistributeLinked(CLayer *ref, int key) {
  if (!ref) return LAYER_NOTHING;
  RECT R;
  ref->GetContentBounds(&R, 128);
  if (Empty(R)) return LAYER_NOTHING;
  std::vector<LAYER_INFO> list;
  for (CLayer *l : m_layers) {
    if (l->LinkGroup() != ref->LinkGroup()) continue;
    RECT C;
    l->GetContentBounds(&C, 128);
    if (!Empty(C)) list.push_back(LAYER_INFO{l, C});
  }
  // With fewer than three there is nothing between the first and the last to place (and
  // one alone would divide by zero).
  if (list.size() < 3) return LAYER_NOTHING;
  SortLayerBounds(list, key);
  int n = int(list.size());
  int kf = LayerBoundsKey(list.front().bounds, key), kl = LayerBoundsKey(list.back().bounds, key);
  // Rounds the gap up: keys 0 to 10 with four layers give (10 + 2) / 3 = 4, so the inner ones go
  // to 4 and 8 and the last gap is 2.
  int step = (kl - kf + n - 2) / (n - 1);
  bool vertical = key < 3;
  // Centres round down here, unlike the sort keys, for both the starting point and the moved
  // layers.
  auto place = [&](const RECT &r) {
    if (key == 1) return r.top + (r.bottom - r.top) / 2;
    if (key == 4) return r.left + (r.right - r.left) / 2;
    return LayerBoundsKey(r, key);
  };
  int base = place(list.front().bounds);
  Locked lock(m_doc);
  // The first and last layers stay put; the reference layer moves like the others if it sorts
  // between them.
  for (int i = 1; i < n - 1; ++i) {
    int d = base + i * step - place(list[size_t(i)].bounds);
    list[size_t(i)].layer->Offset(vertical ? 0 : d, vertical ? d : 0);
  }
  return 0;
}
