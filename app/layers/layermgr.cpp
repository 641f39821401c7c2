// The layer stack: list, active layer, order moves, groups, composition and merging.
#include "layermgr.h"

#include <cstring>
#include <string>

#include <fraglib.h>
#include <win/afxwin.h>

#include "layernames.h"
#include "maskfilter.h"
#include "pixelhelp.h"
#include "sliceset.h"

using ZkWA2000::WA;

namespace {

// These four types can be stacked and composed; a stack of another type is treated as paletted. As
// RenderRegion reads them, 16 and 64 have three channels and 32 and 64 use two bytes per channel.
bool MgrIsLayerType(int t) { return t == 8 || t == 16 || t == 32 || t == 64; }

// Holds the document's layer lock for one scope, so early returns and exceptions unlock too. A
// null document is accepted and nothing is locked. Guards nest: MergeLayers holds one while
// InsertLayerAbove takes another, so the document's lock has to stand repeated locking.
struct MgrLocked {
  explicit MgrLocked(CLayersDocument *d) : doc(d) {
    if (doc) doc->LockLayers();
  }
  ~MgrLocked() {
    if (doc) doc->UnlockLayers();
  }
  CLayersDocument *doc;
};

// True when every value of an 8-bit plane is 255.
bool MgrWhole8(WA *wa) {
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = wa->GetReadAccess();
  for (int y = 0; y < wa->GetH(); ++y) {
    const BYTE *row = acc->GetReadRow(y);
    for (int x = 0; x < wa->GetW(); ++x)
      if (row[x] != 255) return false;
  }
  // A plane without rows or columns also ends up here and counts as whole.
  return true;
}

// The right and bottom edges are excluded. The rectangle must already lie inside the image,
// because rows and widths are not checked here; ComposeRect clips its rectangle first.
void FillRect8(WA *wa, const RECT &r, BYTE v) {
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
  for (int y = r.top; y < r.bottom; ++y) std::memset(acc->GetWriteRow(y) + r.left, v, size_t(r.right - r.left));
}

}  // namespace

// Returns 1 when the layer already has the wanted type or was converted. It returns 0 for a null
// layer, a layer without an image, a target outside the four layer types, or a conversion that
// gives nothing; the layer then keeps its old image.
int ConvertLayerPixelType(CLayer *l, int type, BOOL waitCursor, BOOL option) {
  if (!l) return 0;
  WA *img = l->GetImage();
  if (!img) return 0;
  int r = 1;
  if (img->GetType() != type) {
    r = 0;
    if (MgrIsLayerType(type)) {
      PALETTEENTRY pal[256];
      int n = img->GetPaletteSize();
      // The palette is passed on only when it fits the 256-entry array; otherwise the conversion
      // gets a null palette.
      bool hasPal = n > 0 && n <= 256;
      if (hasPal) img->GetPaletteEntries(0, WORD(n), pal);
      WA *conv;
      if (waitCursor) {
        // The wait cursor lasts only as long as this object, which is why the same call stands in
        // both branches.
        CWaitCursor wait;
        conv = ConvertWAPixelType(type, img, hasPal ? pal : nullptr, nullptr, nullptr, nullptr, nullptr, option);
      } else {
        conv = ConvertWAPixelType(type, img, hasPal ? pal : nullptr, nullptr, nullptr, nullptr, nullptr, option);
      }
      if (conv) {
        // The resolution is copied by hand before the old image is replaced. The Release after
        // SetImage gives up this function's own reference and leaves the layer's.
        conv->SetXRes(img->GetXRes());
        conv->SetYRes(img->GetYRes());
        l->SetImage(conv);
        conv->Release();
        r = 1;
      }
    }
  }
  img->Release();
  return r;
}

// ---------------------------------------------------------------------------------------
// construction

void CLayersManager::Init(int type) {
  // Sets the three type fields together, since the paletted flag and channel count follow from the
  // type: 64 gives three channels and not paletted, 4 gives one channel and paletted.
  m_type = type;
  m_paletted = !MgrIsLayerType(type);
  m_channels = (type == 16 || type == 64) ? 3 : 1;
}

// With noLayer set, the stack starts without layers or an active layer and has just its
// whole-image slice. Otherwise it gets one filled layer, active and locked in position. Failures
// are thrown, never returned.
CLayersManager::CLayersManager(int type, CLayersDocument *doc, int width, int height, DWORD res, COLORREF bg,
                               BOOL noLayer) {
  Init(type);
  m_doc = doc;
  if (width <= 0 || height <= 0) throw layer_err_params();
  m_width = width;
  m_height = height;
  if (!noLayer) {
    WA *wa = nullptr;
    int code = NewFilledImage(&wa, width, height, GetRValue(bg), GetGValue(bg), GetBValue(bg));
    if (code) {
      if (LayersProgram *p = GetLayersProgram()) p->RecordError(code, "LayerMng", 200);
      throw layer_error();
    }
    // The packed resolution holds X in the low word and Y in the high word: 0x00480048 means 72 by
    // 72.
    wa->SetXRes(int(res & 0xFFFF));
    wa->SetYRes(int(res >> 16));
    m_resolution = res;
    int r = AddLayerFromWA(wa, POINT{0, 0}, TRUE);
    wa->Release();
    if (r != 0) {
      // The destructor does not run for an object whose constructor throws, so the references held
      // by the list and by m_active are dropped here.
      for (CLayer *l : m_layers) l->Release();
      m_layers.clear();
      if (m_active) m_active->Release();
      m_active = nullptr;
      throw layer_err_params();
    }
    m_active->SetPositionLock(TRUE);
  }
  AddWholeImageSlice();
}

// Sets the current slice to index 0, which is the new slice only while the slice list is empty.
void CLayersManager::AddWholeImageSlice() {
  m_currentSlice = 0;
  m_slices.push_back(new CSlice(m_width, m_height));
}

void CLayersManager::ReleaseSlices() {
  for (CSlice *s : m_slices) delete s;
  m_slices.clear();
}

void CLayersManager::SetDocument(CLayersDocument *doc) {
  m_doc = doc;
  for (CLayer *l : m_layers) Adopt(l);
}

// Starts a stack of type 16 without layers or slices. FinishFileRead has to run once the layers
// are in, to give it an active layer and a slice.
CLayersManager::CLayersManager(CLayersDocument *doc) {
  Init(16);
  m_doc = doc;
}

void CLayersManager::FinishFileRead() {
  // An active layer that is already set is kept; otherwise the bottom layer becomes active. An
  // empty list throws, so after this call the stack has an active layer.
  if (!m_active && (m_layers.empty() || SetActiveLayerAt(0) != 0 || !m_active)) throw layer_noactive_layer();
  if (m_slices.empty()) AddWholeImageSlice();
}

// Type, size and resolution come from the image, so its first layer needs no conversion. That also
// lets a paletted image become a one-layer stack.
CLayersManager::CLayersManager(CLayersDocument *doc, WA *wa) {
  if (!wa) throw layer_err_params();
  Init(wa->GetType());
  m_doc = doc;
  m_width = wa->GetW();
  m_height = wa->GetH();
  m_resolution = DWORD(wa->GetXRes() & 0xFFFF) | (DWORD(wa->GetYRes()) << 16);
  if (AddLayerFromWA(wa, POINT{0, 0}, TRUE) != 0 || !m_active) throw layer_err_params();
  // The layer itself is left out of the search, or its own name would count as taken. An
  // unnumbered name still gains a number here: "Sky" becomes "Sky 1".
  m_active->SetName(MakeUniqueLayerName(m_active->GetName(), FALSE, m_active));
  m_active->SetPositionLock(TRUE);
  AddWholeImageSlice();
}

// Makes a stack around one existing layer, with the layer's rectangle as the canvas. The layer is
// moved, not copied: one at (10, 20, 110, 70) gives a 100 by 50 canvas and ends at (0, 0).
CLayersManager::CLayersManager(CLayersDocument *doc, CLayer *layer) {
  WA *img = layer ? layer->GetImage() : nullptr;
  if (!img) throw layer_bad_layer();
  Init(img->GetType());
  m_doc = doc;
  m_resolution = DWORD(img->GetXRes() & 0xFFFF) | (DWORD(img->GetYRes()) << 16);
  img->Release();
  // A copy of the rectangle is needed, because Offset below changes the layer's own.
  RECT r = layer->Rect();
  m_width = r.right - r.left;
  m_height = r.bottom - r.top;
  if (layer->HasMask()) ++m_channels;
  m_fileLayerCount = 1;
  layer->Offset(-r.left, -r.top);
  InsertLayerAbove(nullptr, layer);
  // InsertLayerAbove puts the layer in the list without taking a reference, so this one is for the
  // list. SetActiveLayer adds another for m_active, and the caller keeps its own.
  layer->AddRef();
  SetActiveLayer(layer);
  AddWholeImageSlice();
}

CLayersManager::CLayersManager(const CLayersManager *src) {
  Init(16);
  if (!src) throw layer_error();
  Assign(src);
}

CLayersManager::~CLayersManager() {
  if (m_pattern) {
    // m_pattern is the address of a locked global block, not its handle, so the handle is looked
    // up and unlocked before it is freed.
    HGLOBAL h = GlobalHandle(m_pattern);
    GlobalUnlock(h);
    GlobalFree(h);
  }
  ReleaseSlices();
  ReleaseComposites();
  // The active layer carries a reference of its own besides the list's, so both have to be
  // dropped.
  if (m_active) m_active->Release();
  m_active = nullptr;
  while (!m_layers.empty()) {
    CLayer *l = m_layers.back();
    m_layers.pop_back();
    l->Release();
  }
}

void CLayersManager::ReleaseComposites() {
  if (m_composite) m_composite->Release();
  if (m_coverage) m_coverage->Release();
  m_composite = m_coverage = nullptr;
}

// Makes this stack a deep copy of src: layers are cloned, while the document is shared. Everything
// held before is released; a null source or the stack itself changes nothing.
void CLayersManager::Assign(const CLayersManager *src) {
  if (!src || src == this) return;
  m_swapEnabled = FALSE;
  m_doc = src->m_doc;
  // Taken after m_doc is replaced, so the lock is on the source's document, whose layers are about
  // to be read.
  MgrLocked lock(m_doc);
  m_width = src->m_width;
  m_height = src->m_height;
  m_resolution = src->m_resolution;
  m_mergedOnly = src->m_mergedOnly;
  m_channels = src->m_channels;
  m_type = src->m_type;
  m_paletted = src->m_paletted;
  ReleaseComposites();
  if (m_pattern) {
    HGLOBAL h = GlobalHandle(m_pattern);
    GlobalUnlock(h);
    GlobalFree(h);
  }
  // Each stack frees its pattern in its destructor, so the block has to be copied rather than
  // shared.
  m_pattern = CopyPackedDib(src->m_pattern);
  if (m_active) m_active->Release();
  m_active = nullptr;
  for (CLayer *l : m_layers) l->Release();
  m_layers.clear();
  m_fileLayerCount = src->m_fileLayerCount;
  for (CLayer *l : src->m_layers) {
    try {
      PushBack(l->Clone());
    } catch (...) {
      // a layer that cannot be copied is skipped
    }
  }
  // The clones have other addresses than the source's layers, so the active layer is carried over
  // by position. With no active layer in the source, the bottom one is used.
  int idx = src->GetLayerIndex(src->m_active);
  if (idx < 0) idx = 0;
  if (CLayer *a = GetLayerAt(idx)) {
    a->AddRef();
    m_active = a;
  }
  // A paletted stack has no picture composed for it; the active layer's image serves as the
  // composite, and the reference from GetImage is kept for it.
  if (m_paletted && m_active) m_composite = m_active->GetImage();
  ReleaseSlices();
  m_currentSlice = src->m_currentSlice;
  m_renameSlices = src->m_renameSlices;
  for (CSlice *s : src->m_slices) m_slices.push_back(ShareSlice(s));
}

// ---------------------------------------------------------------------------------------
// queries

int CLayersManager::Find(const CLayer *l) const {
  // Layers are compared by address. Null and unknown layers both give -1, so many methods use this
  // one test for both cases.
  if (!l) return -1;
  for (size_t i = 0; i < m_layers.size(); ++i)
    if (m_layers[i] == l) return int(i);
  return -1;
}
// Index 0 is the bottom of the stack. An index out of range, negative ones included, gives null,
// so callers can ask for a neighbour without checking the ends. No reference is added.
CLayer *CLayersManager::GetLayerAt(int i) const {
  return i >= 0 && size_t(i) < m_layers.size() ? m_layers[size_t(i)] : nullptr;
}
int CLayersManager::GetLayerIndex(const CLayer *l) const { return Find(l); }
CLayer *CLayersManager::GetLayerAbove(const CLayer *l) const {
  int i = Find(l);
  return i < 0 ? nullptr : GetLayerAt(i + 1);
}
CLayer *CLayersManager::GetLayerBelow(const CLayer *l) const {
  int i = Find(l);
  // Covers both a layer that is not in the list (-1) and the bottom layer (0).
  return i <= 0 ? nullptr : GetLayerAt(i - 1);
}
// The image comes with a reference that the caller must release, as GetActiveLayerExtent does.
WA *CLayersManager::GetActiveLayerWA(POINT *pt) const { return m_active ? m_active->GetImage(pt) : nullptr; }
WA *CLayersManager::GetActiveMaskWA(POINT *pt) const { return m_active ? m_active->GetMask(pt) : nullptr; }
int CLayersManager::GetActiveLayerExtent(POINT *pt, SIZE *size) const {
  if (!m_active) return LAYER_ERR_NOACTIVE;
  WA *img = m_active->GetImage(pt);
  if (!img) return LAYER_ERR_NOLAYER;
  if (size) *size = SIZE{img->GetW(), img->GetH()};
  img->Release();
  return 0;
}
int CLayersManager::HasTextLayers() const {
  for (CLayer *l : m_layers)
    if (l->IsText()) return 1;
  return 0;
}
// Flat means a single layer without a mask whose rectangle is exactly the canvas. RenderRegion
// then uses the layer's image directly instead of the composite.
int CLayersManager::IsFlat() const {
  if (m_layers.size() != 1) return 0;
  const CLayer *l = m_layers[0];
  const RECT &r = l->Rect();
  return !l->HasMask() && r.left == 0 && r.top == 0 && r.right == m_width && r.bottom == m_height;
}
int CLayersManager::CanDeleteLayer(const CLayer *l) const { return Find(l) >= 0 && m_layers.size() > 1; }
CLayer *CLayersManager::GetNextLayerAfter(const CLayer *l) const {
  int i = Find(l);
  // The neighbour below is chosen, or the second layer when l is the bottom one; DeleteLayer picks
  // the next active layer by the same rule.
  if (i >= 0 && m_layers.size() > 1) return i == 0 ? GetLayerAt(1) : GetLayerAt(i - 1);
  return m_active;
}
// An empty stack accepts a layer without looking at its type, which lets a paletted image hold its
// one layer. Later layers need a stack of the four layer types; images of type 1, 2 or 4 are
// accepted too, since they can be converted.
int CLayersManager::CanAddLayer(const CLayer *l) const {
  if (!l) return 0;
  if (m_layers.empty()) return 1;
  if (!MgrIsLayerType(m_type)) return 0;
  WA *img = l->GetImage();
  if (!img) return 0;
  int t = img->GetType();
  img->Release();
  return (t == 1 || t == 2 || t == 4 || MgrIsLayerType(t)) ? 1 : 0;
}

// The three GetNext methods advance the same m_cursor, so walks must not be nested or mixed, and
// each has to begin with the cursor rewound. The layers come without an added reference.
CLayer *CLayersManager::GetNextLayer() { return m_cursor < m_layers.size() ? m_layers[m_cursor++] : nullptr; }
CLayer *CLayersManager::GetNextVisibleLayer() {
  while (m_cursor < m_layers.size()) {
    CLayer *l = m_layers[m_cursor++];
    if (l->IsVisible()) return l;
  }
  return nullptr;
}
CLayer *CLayersManager::GetNextLinkedLayer(WORD link) {
  while (m_cursor < m_layers.size()) {
    CLayer *l = m_layers[m_cursor++];
    if (l->LinkGroup() == link) return l;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// the list

int CLayersManager::SetActiveLayer(CLayer *l) {
  if (l && Find(l) < 0) return LAYER_ERR_NOLAYER;
  // The new reference is taken before the old one is dropped, so activating the layer that is
  // already active cannot destroy it. Null clears the active layer.
  if (l) l->AddRef();
  if (m_active) m_active->Release();
  m_active = l;
  return 0;
}

int CLayersManager::SetActiveLayerAt(int i) {
  CLayer *l = GetLayerAt(i);
  if (!l) return LAYER_ERR_NOPOSITION;
  return SetActiveLayer(l);
}

int CLayersManager::PrepareLayerForStack(CLayer *l) {
  // Masks keep their own pixel type; other layers are brought to the stack's type so that they can
  // be composed together.
  if (l->IsMask()) return 0;
  MgrLocked lock(m_doc);
  return ConvertLayerPixelType(l, m_type, TRUE, FALSE) ? 0 : LAYER_ERR_CONVERT;
}

// Puts the layer on top. The list takes its own reference, so the caller still has to release the
// one it holds.
int CLayersManager::AddLayer(CLayer *l) {
  if (!l) return LAYER_ERR_NOLAYER;
  // A layer the stack refuses is not added and says so: not possible in a paletted image,
  // else a bad layer.
  if (!CanAddLayer(l)) return m_paletted ? LAYER_ERR_PALETTED : LAYER_ERR_BAD;
  int r = PrepareLayerForStack(l);
  // A first layer is accepted even when it cannot be converted. With m_type 4 and an image of type
  // 8, for example, the conversion is refused because 4 is not a layer type, yet the empty stack
  // takes the layer.
  if (r == LAYER_ERR_CONVERT && !m_layers.empty()) return r;
  l->AddRef();
  {
    MgrLocked lock(m_doc);
    PushBack(l);
  }
  l->SetResolution(m_resolution);
  return 0;
}

int CLayersManager::AddLayerFromWA(WA *wa, POINT at, BOOL activate) {
  if (!wa) return LAYER_ERR_BAD;
  CLayer *l;
  try {
    l = new CLayer(wa, at, FALSE, nullptr, 0);
  } catch (...) {
    return LAYER_ERR_CREATE;
  }
  int r = AddLayer(l);
  if (r == 0 && activate) SetActiveLayer(l);  // only a layer that is in the list
  // Drops the creation reference. After success the list keeps the layer alive; after a refusal
  // this destroys it.
  l->Release();
  return r;
}

// A clipping group is stored only as flags: an unclipped layer followed directly by clipped ones.
// With flags 0, 1, 1, 0 from the bottom, index 0 is the base of 1 and 2, and index 3 stands alone.
// Moves and inserts have to keep these runs intact.
bool CLayersManager::IsGroupBase(int i) const {
  CLayer *l = GetLayerAt(i), *above = GetLayerAt(i + 1);
  return l && above && !l->Clipping() && above->Clipping();
}

// Returns 1 or 0, not an error code. On success the list takes over the caller's reference, unlike
// AddLayer; on failure the caller still owns the layer. A null ref means the bottom of the stack.
int CLayersManager::InsertLayerAbove(CLayer *ref, CLayer *l) {
  MgrLocked lock(m_doc);
  if (!l || (ref && Find(ref) < 0) || !CanAddLayer(l)) return 0;
  int r = PrepareLayerForStack(l);
  if (r && !(r == LAYER_ERR_CONVERT && m_layers.empty())) return 0;
  if (ref) {
    int i = Find(ref);
    // A layer put directly above a base, or above a member of a group, joins that group. If it
    // stayed unclipped, the clipped layers above it would take it as their base.
    l->SetClipping(IsGroupBase(i) ? TRUE : ref->Clipping());
    InsertAt(i + 1, l);
  } else {
    InsertAt(0, l);
  }
  l->SetResolution(m_resolution);
  return 1;
}

// Ownership and result are as in InsertLayerAbove, but a null ref means the top of the stack.
int CLayersManager::InsertLayerBelow(CLayer *ref, CLayer *l) {
  MgrLocked lock(m_doc);
  if (!l || (ref && Find(ref) < 0) || !CanAddLayer(l)) return 0;
  int r = PrepareLayerForStack(l);
  if (r && !(r == LAYER_ERR_CONVERT && m_layers.empty())) return 0;
  if (ref) {
    int i = Find(ref);
    // Below a clipped layer the new one lands inside the group and must be clipped too; below a
    // base it lies outside the group and stays unclipped.
    l->SetClipping(ref->Clipping());
    InsertAt(i, l);
  } else {
    PushBack(l);
  }
  l->SetResolution(m_resolution);
  return 1;
}

// The list's reference passes to the caller instead of being released. m_active is not changed, so
// a caller that detaches the active layer has to choose another.
int CLayersManager::DetachLayer(CLayer *l) {
  if (Find(l) < 0) return 0;
  // The group has to be dissolved while the layer is still in the list, because the layers above
  // it are found by its index.
  UngroupLayer(l);
  MgrLocked lock(m_doc);
  RemoveAt(Find(l));
  return 1;
}

// The last layer cannot be deleted, so a successful call leaves at least one layer in the stack.
int CLayersManager::DeleteLayer(CLayer *l) {
  if (!l) return LAYER_ERR_NOLAYER;
  int i = Find(l);
  if (i < 0) return LAYER_ERR_NOTINLIST;
  if (m_layers.size() == 1) return LAYER_ERR_ONLYLAYER;
  if (l == m_active) {
    UngroupLayer(l);
    i = Find(l);
    CLayer *next;
    {
      MgrLocked lock(m_doc);
      RemoveAt(i);
      // Read after the removal: the layer below now sits at i - 1, and when the bottom layer went,
      // the former second layer is at index 0.
      next = i == 0 ? m_layers[0] : m_layers[size_t(i - 1)];
    }
    SetActiveLayer(next);
  } else {
    MgrLocked lock(m_doc);
    RemoveAt(i);
  }
  // This is the list's reference; RemoveAt only takes the pointer out. For the active layer,
  // SetActiveLayer has already dropped the other one.
  l->Release();
  return 0;
}

// The clone is not put in the stack: the caller owns it and has to insert or release it. Null is
// returned for an unknown layer and for a failed copy.
CLayer *CLayersManager::DuplicateLayer(CLayer *l) {
  if (Find(l) < 0) return nullptr;
  try {
    CLayer *c = l->Clone();
    c->SetName(MakeUniqueLayerName(l->GetName(), TRUE, nullptr));
    return c;
  } catch (...) {
    return nullptr;
  }
}

// Builds a canvas-sized layer with a mask, filled with one colour, and hands it to the caller
// without inserting it. The reveal pointer is never read; only whether it is null goes to AddMask.
CLayer *CLayersManager::CreateLayer(const LAYEROPTIONS *o, COLORREF colour, const void *reveal) {
  if (m_paletted || m_width <= 0 || m_height <= 0) return nullptr;
  RECT rc{0, 0, m_width, m_height};
  try {
    CLayer *l = new CLayer(&rc, o, m_type, FALSE);
    if (l->AddMask(reveal != nullptr) != 0) {
      l->Release();
      return nullptr;
    }
    WORD v[3];
    BYTE r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    switch (m_type) {
      case 16: v[0] = r, v[1] = g, v[2] = b; break;
      // Two-byte types take the 8-bit value times 256, so 255 becomes 65280. One-channel types use
      // only the red component as their value.
      case 64: v[0] = WORD(r * 256), v[1] = WORD(g * 256), v[2] = WORD(b * 256); break;
      case 32: v[0] = WORD(r * 256), v[1] = v[2] = 0; break;
      default: v[0] = r, v[1] = v[2] = 0; break;
    }
    FillLayerRect(l, &rc, v);
    l->SetResolution(m_resolution);
    return l;
  } catch (...) {
    return nullptr;
  }
}

int CLayersManager::BringLayerToFront(CLayer *l) {
  int i = Find(l);
  if (i < 0) return LAYER_ERR_BAD;
  MgrLocked lock(m_doc);
  // A base takes its clipped layers along in their order: with b clipped to B, moving B in A, B,
  // b, C gives A, C, B, b. A clipped layer moves alone.
  std::vector<CLayer *> moving{l};
  if (IsGroupBase(i))
    for (int k = i + 1; k < int(m_layers.size()) && m_layers[size_t(k)]->Clipping(); ++k) moving.push_back(m_layers[size_t(k)]);
  m_layers.erase(m_layers.begin() + i, m_layers.begin() + i + long(moving.size()));
  m_layers.insert(m_layers.end(), moving.begin(), moving.end());
  // A clipped layer leaves its group by this move; keeping the flag would clip it to whatever was
  // on top before.
  l->SetClipping(FALSE);
  return 0;
}

int CLayersManager::SendLayerToBack(CLayer *l) {
  int i = Find(l);
  if (i < 0) return LAYER_ERR_BAD;
  MgrLocked lock(m_doc);
  std::vector<CLayer *> moving{l};
  if (IsGroupBase(i))
    for (int k = i + 1; k < int(m_layers.size()) && m_layers[size_t(k)]->Clipping(); ++k) moving.push_back(m_layers[size_t(k)]);
  m_layers.erase(m_layers.begin() + i, m_layers.begin() + i + long(moving.size()));
  m_layers.insert(m_layers.begin(), moving.begin(), moving.end());
  // The bottom layer has nothing below it to clip to, so the flag has to go.
  l->SetClipping(FALSE);
  return 0;
}

int CLayersManager::BringLayerForward(CLayer *l) {
  int i = Find(l);
  if (i < 0) return LAYER_ERR_BAD;
  CLayer *above = GetLayerAt(i + 1);
  if (!above) return LAYER_NOTHING;
  // Has to be read before the removal and the insert, which change the neighbours and the layer's
  // flag.
  bool wasBase = above->Clipping() && !l->Clipping();
  {
    MgrLocked lock(m_doc);
    RemoveAt(i);
  }
  // This also decides group membership: a plain layer that moves past a group's base becomes
  // clipped to that base.
  if (!InsertLayerAbove(above, l)) {
    MgrLocked lock(m_doc);
    InsertAt(i, l);
    return LAYER_ERR_BAD;
  }
  if (wasBase) {
    // The base has changed places with its first clipped layer. Flags 0, 1, 1 become 0, 0, 1: the
    // former clipped layer now stands alone underneath, and l is still the base of the rest.
    above->SetClipping(FALSE);
    l->SetClipping(FALSE);
  }
  return 0;
}

int CLayersManager::SendLayerBackward(CLayer *l) {
  int i = Find(l);
  if (i < 0) return LAYER_ERR_BAD;
  CLayer *below = GetLayerAt(i - 1);
  if (!below) return LAYER_NOTHING;
  // A layer that is no base moves alone and takes the flag of the layer it passes. The lowest
  // clipped layer of a group thus slides under the base and becomes unclipped.
  if (!IsGroupBase(i)) {
    BOOL old = l->Clipping();
    {
      MgrLocked lock(m_doc);
      RemoveAt(i);
    }
    if (!InsertLayerBelow(below, l)) {
      MgrLocked lock(m_doc);
      InsertAt(i, l);
      l->SetClipping(old);
      return LAYER_ERR_BAD;
    }
    return 0;
  }
  // A group base: the layer below moves up past the group and hands the base its flag.
  MgrLocked lock(m_doc);
  int last = i;
  while (last + 1 < int(m_layers.size()) && m_layers[size_t(last + 1)]->Clipping()) ++last;
  // Removing the lower layer shifts the group down by one, so index last is then just past its
  // end. For X, B, b1, b2 with B at 1, last is 3: the removal leaves B, b1, b2 and inserting at 3
  // gives B, b1, b2, X.
  RemoveAt(i - 1);
  InsertAt(last, below);
  l->SetClipping(below->Clipping());
  below->SetClipping(FALSE);
  return 0;
}

// The list must contain the layer. An image of the same size is simply put in; another size first
// changes the layer's bounds, except in a flat stack, where it is refused.
int CLayersManager::SetLayerImageWA(WA *wa, CLayer *l) {
  if (!wa || Find(l) < 0) return LAYER_ERR_BAD;
  {
    MgrLocked lock(m_doc);
    if (IsFlat() && l->HasMask()) l->RemoveMask(FALSE);
    const RECT &r = l->Rect();
    if (wa->GetW() != r.right - r.left || wa->GetH() != r.bottom - r.top) {
      if (IsFlat()) return LAYER_ERR_BAD;
      // The layer takes the new image's size at the same left and top. New bounds never
      // shrink a layer, so a smaller image first crops the layer (and its mask) to it.
      RECT nr{r.left, r.top, r.left + wa->GetW(), r.top + wa->GetH()};
      int out = 0;
      const unsigned fill[3] = {0, 0, 0};
      if (!l->Crop(nr, &out, fill) || !l->SetBounds(nr)) return LAYER_ERR_BAD;
      // The bounds are read back, since the image may go in only when they match its size exactly.
      const RECT &now = l->Rect();
      if (now.right - now.left != wa->GetW() || now.bottom - now.top != wa->GetH()) return LAYER_ERR_BAD;
      int res = l->SetImage(wa);
      if (res) return res;
    } else {
      int res = l->SetImage(wa);
      if (res) return res;
    }
    m_paletted = !MgrIsLayerType(wa->GetType());
  }
  // Brings m_type and the composite memory in line with the new image; for a paletted one, the
  // active layer's image becomes the composite.
  EnsureComposite(wa->GetType());
  return 0;
}

int CLayersManager::SetLayerMaskWA(WA *wa, CLayer *l) {
  if (Find(l) < 0) return LAYER_ERR_BAD;
  if (m_paletted) return LAYER_ERR_PALETTED;
  MgrLocked lock(m_doc);
  return l->SetMask(wa);
}

// Changes only the stack's type and its composite memory. The layers' own images are not converted
// here.
void CLayersManager::SetPixelType(int type) {
  if (type == m_type) return;
  m_type = type;
  m_paletted = !MgrIsLayerType(type);
  EnsureComposite(type);
}

int CLayersManager::SetImageSize(int w, int h, BOOL setType, int type) {
  // The old size is kept because ResizeSlices needs both sizes. The layers themselves are not
  // scaled or moved here.
  int oldW = m_width, oldH = m_height;
  m_width = w;
  m_height = h;
  ResizeSlices(m_doc, this, w, h, oldW, oldH);
  if (setType) {
    m_type = type;
    m_paletted = !MgrIsLayerType(type);
  }
  return EnsureComposite(m_type);
}

void CLayersManager::SetResolution(DWORD packed) {
  m_resolution = packed;
  for (WA *w : {m_composite, m_coverage})
    if (w) {
      w->SetXRes(int(packed & 0xFFFF));
      w->SetYRes(int(packed >> 16));
    }
  for (CLayer *l : m_layers) l->SetResolution(packed);
}

void CLayersManager::EnableMemoryLock(BOOL on) {
  // Brings any nonzero value to TRUE, so that the comparison with the stored state finds repeated
  // calls.
  on = on ? TRUE : FALSE;
  if (on == m_swapEnabled) return;
  m_swapEnabled = on;
  for (WA *w : {m_composite, m_coverage})
    if (w) {
      if (on)
        w->MM_LockEnable();
      else
        w->MM_UnlockEnable();
    }
  for (CLayer *l : m_layers) l->SetSwapLock(on);
}

// ---------------------------------------------------------------------------------------
// groups and names

CLayer *CLayersManager::GetGroupBase(CLayer *l) const {
  int i = Find(l);
  if (i < 0) return nullptr;
  // The walk goes down past other clipped layers to the first unclipped one. A base gives itself;
  // a layer without a group gives null.
  if (l->Clipping()) {
    for (int k = i - 1; k >= 0; --k)
      if (!m_layers[size_t(k)]->Clipping()) return m_layers[size_t(k)];
    return nullptr;
  }
  return IsGroupBase(i) ? l : nullptr;
}

// Clears the flag of l and of the clipped run above it, but leaves clipped layers below it in the
// group: with flags 0, 1, 1, 1, ungrouping index 2 gives 0, 1, 0, 0.
void CLayersManager::UngroupLayer(CLayer *l) {
  int i = Find(l);
  if (i < 0) return;
  MgrLocked lock(m_doc);
  if (l->Clipping()) {
    if (i > 0 && !m_layers[size_t(i - 1)]->Clipping()) m_layers[size_t(i - 1)]->ReleaseImages();
  } else {
    // A base's snapshot may hold its group folded in, which no longer matches once the group is
    // gone.
    l->ReleaseImages();
  }
  l->SetClipping(FALSE);
  for (size_t k = size_t(i) + 1; k < m_layers.size() && m_layers[k]->Clipping(); ++k) m_layers[k]->SetClipping(FALSE);
}

CLayer *CLayersManager::FindLayerByName(const char *name) const {
  if (!name) return nullptr;
  for (CLayer *l : m_layers)
    if (std::strcmp(static_cast<const char *>(l->GetName()), name) == 0) return l;
  return nullptr;
}

int CLayersManager::FindLayerExcept(const char *name, const CLayer *except) const {
  if (!name) return 0;
  for (CLayer *l : m_layers)
    if (l != except && std::strcmp(static_cast<const char *>(l->GetName()), name) == 0) return 1;
  return 0;
}

CLayer *CLayersManager::FindLayerById(uint64_t id) const {
  for (CLayer *l : m_layers)
    if (l->UniqueId() == id) return l;
  return nullptr;
}

// Returns a name that no layer other than except has. An empty name becomes "Layer N", counting up
// from the number of layers. "Sky 3" is returned unchanged when free, else "Sky 4" is tried, and
// so on. The search is limited to 32-bit numbers, and the last candidate is returned even if
// taken.
CString CLayersManager::MakeUniqueLayerName(const char *name, BOOL copy, const CLayer *except) const {
  auto fmt = [](const std::string &stem, long long n) { return stem + " " + std::to_string(n); };
  std::string tried;
  if (!name || !*name) {
    for (long long n = (long long)m_layers.size(); n < 0x7FFFFFFF; ++n) {
      tried = "Layer " + std::to_string(n);
      if (!FindLayerExcept(tried.c_str(), except)) break;
    }
    return CString(tried.c_str());
  }
  std::string base = name;
  size_t blank = base.rfind(' ');
  int len = 0, number = blank == std::string::npos ? -1 : ParseNameNumber(name, int(blank), &len);
  std::string stem = number >= 0 ? base.substr(0, blank) : base;
  int suffixLen = number >= 0 ? len + 1 : 0;
  if (copy) {
    // For a copy, "Sky" becomes "Sky copy". For "Sky copy 2", with " copy" at 3, the sum is 3 + 5
    // + 2 = 10, the full length, so no second " copy" is added and the numbering goes on with "Sky
    // copy 3".
    int p = FindNameSuffix(name, " copy");
    // Not again for a name that already ends in " copy" (or " copy" and its number).
    const bool endsInCopy = p >= 0 && size_t(p + 5 + suffixLen) == base.size();
    if (p != 1 && !endsInCopy) {
      tried = base + " copy";
      if (!FindLayerExcept(tried.c_str(), except)) return CString(tried.c_str());
    }
  }
  // The first number is always tried (a name whose number is already the largest gets it).
  for (long long j = number >= 0 ? number : 1;; ++j) {
    tried = fmt(stem, j);
    if (!FindLayerExcept(tried.c_str(), except) || j + 1 >= 0x7FFFFFFF) break;
  }
  return CString(tried.c_str());
}

// ---------------------------------------------------------------------------------------
// composition

int CLayersManager::EnsureComposite(int type) {
  MgrLocked lock(m_doc);
  if (m_paletted) {
    // The paletted case needs no memory of its own. The image's reference moves into m_composite,
    // and the stack's type follows the image.
    WA *img = m_active ? m_active->GetImage() : nullptr;
    if (!img) return LAYER_ERR_COMPOSITE;
    if (m_composite) m_composite->Release();
    m_composite = img;
    m_type = img->GetType();
    if (m_coverage) m_coverage->Release();
    m_coverage = nullptr;
    return 0;
  }
  // Memory of the right type and size is kept with its present contents. This method only provides
  // memory; ComposeRect fills it.
  if (m_composite && m_composite->GetType() == type && m_composite->GetW() == m_width &&
      m_composite->GetH() == m_height)
    return 0;
  ReleaseComposites();
  m_composite = NewWA(type, m_width, m_height, nullptr);
  // The coverage plane tells for each composite pixel how much the layers cover: 0 is nothing, 255
  // is fully opaque.
  m_coverage = NewWA(8, m_width, m_height, nullptr);
  m_type = type;
  for (WA *w : {m_composite, m_coverage})
    if (w) {
      w->SetXRes(int(m_resolution & 0xFFFF));
      w->SetYRes(int(m_resolution >> 16));
    }
  // Both planes exist or neither does, so later code never meets a composite without its coverage
  // outside the paletted case.
  if (!m_composite || !m_coverage) {
    ReleaseComposites();
    return LAYER_ERR_COMPOSITE;
  }
  return 0;
}

// Accepts planes made elsewhere, but only while the stack holds none and both match its type and
// size exactly. It takes its own references, so the caller still releases its own after either
// result.
BOOL CLayersManager::TakeCompositeMemory(WA *composite, WA *coverage) {
  MgrLocked lock(m_doc);
  if (m_paletted || m_composite || m_coverage || !composite || !coverage || composite->GetType() != m_type ||
      composite->GetW() != m_width || composite->GetH() != m_height || coverage->GetType() != 8 ||
      coverage->GetW() != m_width || coverage->GetH() != m_height)
    return FALSE;
  m_composite = composite;
  m_coverage = coverage;
  for (WA *w : {m_composite, m_coverage}) {
    w->AddRef();
    w->SetXRes(int(m_resolution & 0xFFFF));
    w->SetYRes(int(m_resolution >> 16));
  }
  return TRUE;
}

BOOL CLayersManager::ComposesType(int type) { return MgrIsLayerType(type) ? TRUE : FALSE; }

WA *CLayersManager::GetCompositeWA() {
  // Only makes sure that the memory exists; nothing is composed. The caller must release the
  // result, which is null when the memory could not be made.
  EnsureComposite(m_type);
  if (m_composite) m_composite->AddRef();
  return m_composite;
}

WA *CLayersManager::GetCompositeMaskWA() {
  EnsureComposite(m_type);
  // A paletted stack has no coverage plane, so the result is null there.
  if (m_coverage) m_coverage->AddRef();
  return m_coverage;
}

MaskDisplay CLayersManager::MaskDisplayValues() const {
  MaskDisplay md;
  // Percent to a byte: 50 gives 50 * 255 / 100 = 127, and anything above 100 is cut to 255.
  int op = m_maskDisplay.opacity * 255 / 100;
  md.a = BYTE(op > 255 ? 255 : op);
  if (m_maskDisplay.space == 1) {
    // Components run to 65535. A hue of 21845 gives 120 degrees and then 120 * 1536 / 360 = 512.
    // Saturation and value go through percent: 65535 / 655 is 100, which gives 256, so value is
    // cut to 255 before the call.
    int deg = m_maskDisplay.comp[0] / 182;
    int h = deg * 1536 / 360;
    int s = (m_maskDisplay.comp[1] / 655) * 256 / 100, v = (m_maskDisplay.comp[2] / 655) * 256 / 100;
    int r = 0, g = 0, b = 0;
    HsvToRgb(h, s, v > 255 ? 255 : v, &r, &g, &b);
    md.r = BYTE(r > 255 ? 255 : r);
    md.g = BYTE(g > 255 ? 255 : g);
    md.b = BYTE(b > 255 ? 255 : b);
  } else {
    md.r = BYTE(m_maskDisplay.comp[0]);
    md.g = BYTE(m_maskDisplay.comp[1]);
    md.b = BYTE(m_maskDisplay.comp[2]);
  }
  return md;
}

// Folds the clipped layers from pos on into the base's snapshot, which the caller then composes as
// if it were the base alone. On each path the result is the index just past the group, so the
// callers' loops move on even when nothing is drawn.
size_t CLayersManager::ComposeClippingGroup(CLayer *base, const RECT &rc, size_t pos,
                                            const std::vector<CLayer *> &list, BOOL merge, const MaskDisplay &md) {
  auto pastGroup = [&](size_t p) {
    while (p < list.size() && list[p]->Clipping()) ++p;
    return p;
  };
  // Clipped layers with no base below them are skipped.
  if (!base) return pastGroup(pos);
  WA *snap = base->GetImageSnapshot(&rc);
  // A base that is not shown hides its whole group.
  if (!snap || !base->IsVisible() || base->HideLayerChannels()) {
    if (snap) snap->Release();
    return pastGroup(pos);
  }
  RECT r;
  if (!IntersectImageRect(&r, rc, base->Rect())) {
    snap->Release();
    return pastGroup(pos);
  }
  // The snapshot starts at the base's corner, so the canvas rectangle is shifted. For a base at
  // (30, 20), the rectangle (50, 40, 90, 60) becomes (20, 20, 60, 40).
  RECT br = base->Rect();
  int dx = -br.left, dy = -br.top;
  RECT moved{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  size_t p = pos;
  for (; p < list.size() && list[p]->Clipping(); ++p) {
    CLayer *l = list[p];
    BOOL hide = l->HideLayerChannels();
    // A merge needs the layer's own pixels, so the option that hides them is turned off for this
    // composition and restored below.
    if (merge && hide) l->SetMaskOption(FALSE);
    l->Offset(dx, dy);  // with its mask, into the snapshots' coordinates
    // Into the base's picture only: the base's own coverage stays, so that composing the base
    // shows the group where the base is and nowhere else. (Composed onto the base's coverage
    // as onto a composite's, the group's pixels would count as covered where the base is
    // transparent and cover the whole of it.)
    l->ComposeUnclipped(snap, nullptr, &moved, md);
    // The layer still belongs to the stack, so the shift must be undone before anything else reads
    // its position.
    l->Offset(-dx, -dy);
    if (merge && hide) l->SetMaskOption(TRUE);
  }
  // Drops only this method's reference; the base holds the snapshot until its ReleaseImages.
  snap->Release();
  return p;
}

void CLayersManager::ComposeRect(const RECT *rcIn) {
  if (!rcIn) return;
  MgrLocked lock(m_doc);
  if (EnsureComposite(m_type) != 0 || m_paletted || !m_composite) return;
  RECT rc = *rcIn, cleared;
  // Clearing the coverage is enough to start afresh: old colours stay in the composite but count
  // as empty where coverage is 0.
  if (m_coverage && IntersectImageRect(&cleared, rc, RECT{0, 0, m_width, m_height})) FillRect8(m_coverage, cleared, 0);
  const MaskDisplay md = MaskDisplayValues();  // this composition's own values
  // An unclipped layer waits here until the next unclipped one or the end of the list, because its
  // group has to be folded in first. With flags 0, 1, 1, 0, index 0 waits, 1 and 2 are folded into
  // it, and it is composed when index 3 is reached.
  CLayer *pending = nullptr;
  std::vector<CLayer *> groupHolders;
  auto composeBase = [&](CLayer *b) {
    if (!b) return;
    // A base whose group was folded into its snapshots is composed from them.
    b->ComposeUnclipped(m_composite, m_coverage, &rc, md);
    if (b->MaskOverlay()) b->ComposeMaskOverlay(m_composite, m_coverage, &rc, nullptr, md);
    // The folded snapshot must not survive, or the next composition would fold the group in a
    // second time.
    b->ReleaseImages();
  };
  size_t i = 0;
  while (i < m_layers.size()) {
    CLayer *l = m_layers[i];
    if (l->Clipping()) {
      i = ComposeClippingGroup(pending, rc, i, m_layers, FALSE, md);
      continue;
    }
    composeBase(pending);
    pending = l;
    ++i;
  }
  composeBase(pending);
}

// Gives the finished picture over a solid background; the caller releases it. For paletted and
// flat stacks it is the active layer's own image unless copy is set. Otherwise it is a new image
// made from the composite as it stands.
WA *CLayersManager::RenderRegion(BOOL copy, BYTE r, BYTE g, BYTE b) {
  if (m_paletted || IsFlat()) {
    WA *img = m_active ? m_active->GetImage() : nullptr;
    if (!img || !copy) return img;
    MgrLocked lock(m_doc);
    WA *c = NewWACopy(img);
    img->Release();
    return c;
  }
  if (EnsureComposite(m_type) != 0 || !m_composite) return nullptr;
  MgrLocked lock(m_doc);
  WA *out = NewWACopy(m_composite);
  if (!out) return nullptr;
  int type = out->GetType(), ch = (type == 16 || type == 64) ? 3 : 1;
  bool wide = type == 32 || type == 64;
  long long bg[3] = {b, g, r};  // in row order B, G, R
  // One-channel images take their background value from r alone.
  if (ch == 1) bg[0] = r;
  if (wide)
    for (auto &v : bg) v *= 256;
  try {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = out->GetAccess();
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> cov = m_coverage->GetReadAccess();
    for (int y = 0; y < m_height; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      const BYTE *c = cov->GetReadRow(y);
      for (int x = 0; x < m_width; ++x) {
        long long cv = c[x];
        // Fully covered pixels already hold their final colour.
        if (cv == 255) continue;
        for (int k = 0; k < ch; ++k) {
          size_t at = size_t(x * ch + k);
          long long p = wide ? (row[at * 2] | row[at * 2 + 1] << 8) : row[at];
          // The two parts are weighted by coverage: a pixel of 200 over a background of 100 with
          // coverage 51 gives (200 * 51 + 100 * 204) / 255 = 120.
          long long o = cv == 0 ? bg[k] : (p * cv + bg[k] * (255 - cv)) / 255;
          if (wide) {
            row[at * 2] = BYTE(o);
            row[at * 2 + 1] = BYTE(o >> 8);
          } else {
            row[at] = BYTE(o);
          }
        }
      }
    }
  } catch (...) {
    out->Release();
    return nullptr;
  }
  return out;
}

int CLayersManager::Flatten(BYTE r, BYTE g, BYTE b) {
  if (m_layers.empty()) return 0;
  // Composes only when there is no composite yet. One that exists is used as it is, so it has to
  // be up to date before this call.
  if (!m_composite && !m_paletted && !IsFlat()) {
    RECT all{0, 0, m_width, m_height};
    ComposeRect(&all);
  }
  // The copy is essential: the layers that own the images are released below, and the picture
  // becomes the new layer's image.
  WA *pic = RenderRegion(TRUE, r, g, b);
  if (!pic) return LAYER_ERR_CREATE;
  CLayer *l;
  try {
    // Built before the old layers go, so a failure up to here leaves the stack as it was.
    l = new CLayer(pic, POINT{0, 0}, FALSE, nullptr, 0);
  } catch (...) {
    pic->Release();
    return LAYER_ERR_CREATE;
  }
  {
    MgrLocked lock(m_doc);
    if (m_active) m_active->Release();
    m_active = nullptr;
    while (!m_layers.empty()) {
      CLayer *x = m_layers.back();
      m_layers.pop_back();
      x->Release();
    }
    PushBack(l);
    // The creation reference belongs to the list; this second one is for m_active.
    l->AddRef();
    m_active = l;
    // The new layer fills the whole canvas with the background mixed in, so nothing is left
    // uncovered.
    if (m_composite && m_coverage) FillRect8(m_coverage, RECT{0, 0, m_width, m_height}, 255);
    int type = pic->GetType();
    pic->Release();
    EnsureComposite(type);
  }
  return 0;
}

// Composes the list, ordered from bottom to top, into a new layer that the caller owns; the stack
// is not changed. The list's layers are moved and switched for the work and then put back. Null
// means that nothing visible lies in the area or that a step failed.
CLayer *CLayersManager::MergeLayerList(const std::vector<CLayer *> &list, const char *name, BOOL clip,
                                       const RECT *clipRect) {
  if (list.empty()) return nullptr;
  // A single layer is copied as it is, so its visibility and the clip rectangle play no part.
  if (list.size() == 1) {
    try {
      return new CLayer(*list[0]);
    } catch (...) {
      return nullptr;
    }
  }
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  o.name = name ? name : "";
  RECT bounds{0, 0, 0, 0};
  bool any = false, anyMask = false;
  for (CLayer *l : list) {
    if (l->HasMask()) anyMask = true;
    // Clipped layers show only where their base is, so they cannot enlarge the bounds. Two bases
    // at (10, 10, 50, 50) and (40, 0, 90, 30) give (10, 0, 90, 50).
    if (!l->IsVisible() || l->Clipping()) continue;
    const RECT &r = l->Rect();
    if (!any) {
      bounds = r;
      any = true;
    } else {
      bounds = RECT{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                    std::max(bounds.bottom, r.bottom)};
    }
  }
  if (!any) return nullptr;
  if (clip && clipRect && !IntersectImageRect(&bounds, bounds, *clipRect)) return nullptr;
  WA *first = list[0]->GetImage();
  if (!first) return nullptr;
  int type = first->GetType();
  first->Release();
  CLayer *out;
  try {
    out = new CLayer(&bounds, &o, type, TRUE);
  } catch (...) {
    return nullptr;
  }
  int dx = -bounds.left, dy = -bounds.top;
  // The work is done with the bounds' corner at the origin, so that the new layer's image can be
  // drawn on like a composite. Bounds of (10, 0, 90, 50) give a shift of -10, 0 and an area of 80
  // by 50.
  out->Offset(dx, dy);
  RECT area{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
  WA *img = out->GetImage(), *mask = out->GetMask();
  const MaskDisplay md = MaskDisplayValues();
  auto mergeBase = [&](CLayer *b) {
    if (!b) return;
    BOOL hide = b->HideLayerChannels(), overlay = b->MaskOverlay();
    if (b->HasMask()) {
      // The mask display options are switched off so that real pixels are merged, and are restored
      // from the saved values afterwards.
      b->SetMaskOption(FALSE);
      b->SetMaskOption2(FALSE);
    }
    // Moved with its mask: the composition reads a mask at the mask's own rectangle.
    b->Offset(dx, dy);
    // Into the new layer's image and mask, as onto a composite with its coverage.
    b->ComposeUnclipped(img, mask, &area, md);
    b->Offset(-dx, -dy);
    if (b->HasMask()) {
      b->SetMaskOption(hide);
      b->SetMaskOption2(overlay);
    }
    b->ReleaseImages();
  };
  CLayer *pending = nullptr;
  size_t i = 0;
  // Stays in canvas coordinates: the group is folded while its base is still in its own place, as
  // mergeBase shifts the base only while composing it.
  RECT movedBounds = bounds;
  while (i < list.size()) {
    CLayer *l = list[i];
    if (l->Clipping()) {
      i = ComposeClippingGroup(pending, movedBounds, i, list, TRUE, md);
      continue;
    }
    mergeBase(pending);
    pending = l;
    ++i;
  }
  mergeBase(pending);
  img->Release();
  if (mask) mask->Release();
  out->Offset(-dx, -dy);
  // Without a mask in the list the new layer goes without one only when the layers covered
  // every pixel of the bounds wholly: else (layers apart, or below full opacity) the mask
  // holds what they covered, and removing it would make the rest opaque.
  if (!anyMask) {
    WA *m = out->GetMask();
    bool whole = m && MgrWhole8(m);
    if (m) m->Release();
    if (whole) out->RemoveMask(FALSE);
  }
  return out;
}

// Merges the visible layers into one new active layer above the present one. Hidden layers stay
// unless discardHidden is set. Fewer than two layers leave nothing to do.
int CLayersManager::MergeLayers(BOOL discardHidden) {
  MgrLocked lock(m_doc);
  if (m_layers.size() < 2) return LAYER_NOTHING;
  CLayer *act = m_active ? m_active : m_layers.back();
  RECT all{0, 0, m_width, m_height};
  CLayer *merged = MergeLayerList(m_layers, act->GetName(), TRUE, &all);
  if (!merged) return LAYER_ERR_BAD;
  // On success the list takes over the only reference to the merged layer, so it is released just
  // on failure.
  if (!InsertLayerAbove(act, merged)) {
    merged->Release();
    return LAYER_ERR_BAD;
  }
  CLayer *base = GetGroupBase(act);
  // The insert may have clipped the merged layer to the active layer's group. A visible base is
  // about to be removed, so the result has to stand alone.
  if (base && base->IsVisible()) merged->SetClipping(FALSE);
  SetActiveLayer(merged);
  bool lastBaseVisible = false;
  std::vector<CLayer *> keep;
  for (CLayer *l : m_layers) {
    // Skipped before lastBaseVisible is updated, so members of a group that lie above the merged
    // layer are still judged by their own base.
    if (l == merged) {
      keep.push_back(l);
      continue;
    }
    if (!l->Clipping()) lastBaseVisible = l->IsVisible();
    bool remove;
    if (l->IsVisible())
      remove = true;
    else
      remove = discardHidden != FALSE;
    // A hidden clipped layer that is kept loses its flag when its visible base was merged away, or
    // it would clip to an unrelated layer. With base A visible and b hidden, A goes and b stays
    // unclipped.
    if (!remove && l->Clipping() && lastBaseVisible) l->SetClipping(FALSE);
    if (remove)
      l->Release();
    else
      keep.push_back(l);
  }
  // The list is replaced only after the walk, since erasing from it would upset the loop; until
  // then it still holds pointers to released layers.
  m_layers = keep;
  return 0;
}
