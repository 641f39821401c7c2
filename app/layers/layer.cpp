// Layer objects: construction, copying, settings, work areas, masks and tables.
#include "layer.h"

#include <atomic>
#include <cstring>

#include <fraglib.h>

using ZkWA2000::WA;

namespace {

// Ids are handed out by incrementing first, so the first layer gets 1 and 0 means that none has
// been given out.
std::atomic<uint64_t> g_lastId{0};

// As the pixel loops below read them, 8 and 32 are one channel of bytes or words, and 16 and 64
// are three channels of bytes or words. Mask, coverage and fill operations refuse other types.
bool IsLayerType(int t) { return t == 8 || t == 16 || t == 32 || t == 64; }

// Gives back one reference and nulls the pointer, so a second Drop on the same member does
// nothing.
void Drop(WA *&w) {
  if (w) w->Release();
  w = nullptr;
}

// The new area gains its reference before the old one loses its own; otherwise storing the area
// already in the slot could destroy it. A null w just empties the slot.
void Hold(WA *&slot, WA *w) {
  if (w) w->AddRef();
  if (slot) slot->Release();
  slot = w;
}

// The caller owns the one reference returned. With v = 0 no row is written and the pixels stay as
// NewWA delivers them. An exception during the fill releases the area and becomes null, so callers
// only test the pointer.
WA *NewFilled8(int w, int h, BYTE v) {
  WA *wa = NewWA(8, w, h, nullptr);
  if (!wa) return nullptr;
  try {
    if (v) {
      ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
      for (int y = 0; y < h; ++y) std::memset(acc->GetWriteRow(y), v, static_cast<size_t>(w));
    }
  } catch (...) {
    wa->Release();
    return nullptr;
  }
  return wa;
}

void CopyResolution(WA *to, const WA *from) {
  if (to && from) {
    to->SetXRes(from->GetXRes());
    to->SetYRes(from->GetYRes());
  }
}

int Width(const RECT &r) { return r.right - r.left; }
int Height(const RECT &r) { return r.bottom - r.top; }

}  // namespace

// Right and bottom are exclusive, so rectangles that merely touch do not intersect: 0..10 and
// 10..20 give left 10, right 10, hence FALSE and a zero rectangle. The result is built in a local
// first, so out may be the same object as a or b.
BOOL IntersectImageRect(RECT *out, const RECT &a, const RECT &b) {
  RECT r = {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
            a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (r.right <= r.left || r.bottom <= r.top) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = r;
  return TRUE;
}

void InitLayerOptions(LAYEROPTIONS *o) {
  o->webLink = "";
  o->opacity = 100;
  o->visible = TRUE;
  o->blendMode = 0;
  o->maskFlags = MASKF_RELATIVE;
  o->transparencyLock = FALSE;
  o->positionLock = FALSE;
  o->maskEditing = FALSE;
  o->hideLayerChannels = FALSE;
  o->maskOverlay = FALSE;
  o->linkGroup = 0;
  o->clipping = FALSE;
  for (auto &r : o->ranges) {
    r[0] = 0;
    r[1] = 0;
    r[2] = 255;
    r[3] = 255;
  }
}

// Builds a trapezoid: 0 up to a, rising to 255 at b, flat to c, falling to 0 at d. For 50, 100,
// 200, 250, entry 75 is 25 * 255 / 50 = 127 and entry 225 is 255 - 127 = 128. The slope loops run
// only when b > a or d > c, so neither division can be by zero.
void BuildRangeTable(const BYTE range[4], BYTE T[256]) {
  int a = range[0], b = range[1], c = range[2], d = range[3];
  // In this order: later steps overwrite earlier ones (the default range is 255 throughout).
  std::memset(T, 0, 256);
  if (b <= c)
    for (int i = b; i <= c; ++i) T[i] = 255;
  for (int i = a + 1; i <= b; ++i) T[i] = static_cast<BYTE>((i - a) * 255 / (b - a));
  for (int i = c + 1; i <= d; ++i) T[i] = static_cast<BYTE>(255 - (i - c) * 255 / (d - c));
}

// ---------------------------------------------------------------------------------------
// construction

void CLayer::SetDefaults() {
  for (auto &r : m_ranges) {
    r[0] = 0;
    r[1] = 0;
    r[2] = 255;
    r[3] = 255;
  }
  BuildTables();
}

// Must run after each change of m_opacity or m_ranges, since the tables are derived from them.
// With opacity 128, entry 200 becomes 200 * 128 / 255 = 100; with 255 the table is the identity.
void CLayer::BuildTables() {
  for (int i = 0; i < 256; ++i) m_opacityTable[i] = static_cast<BYTE>(i * m_opacity / 255);
  m_rangesInUse = FALSE;
  for (int i = 0; i < 8; ++i) {
    BuildRangeTable(m_ranges[i], m_rangeTables[i]);
    // Only 0, 0, 255, 255 counts as unused, because that range yields a table of 255 throughout.
    if (m_ranges[i][0] != 0 || m_ranges[i][1] != 0 || m_ranges[i][2] != 255 || m_ranges[i][3] != 255)
      m_rangesInUse = TRUE;
  }
}

// The atomic increment gives two threads different ids. Copies do not come through here; they keep
// the id of their source.
void CLayer::TakeNewId() { m_id = ++g_lastId; }
uint64_t CLayer::LastUniqueId() { return g_lastId.load(); }

CLayer::CLayer() {
  SetDefaults();
  TakeNewId();
}

// Here fill means that the layer starts with a mask of zeros, not that the picture is filled.
// Throws layer_err_params for a missing or empty rectangle or an unsupported type, and
// layer_err_nomemory when an area cannot be made.
CLayer::CLayer(const RECT *rc, const LAYEROPTIONS *opt, int type, BOOL fill) {
  SetDefaults();
  if (!rc || rc->right <= rc->left || rc->bottom <= rc->top || !IsLayerType(type)) throw layer_err_params();
  m_type = type;
  m_rect = *rc;
  m_image = NewWA(type, Width(*rc), Height(*rc), nullptr);
  if (!m_image) throw layer_err_nomemory();
  if (fill && AddMask(FALSE) != LAYER_OK) {
    // The destructor does not run for an object whose constructor throws, so the image has to be
    // released by hand.
    Drop(m_image);
    throw layer_err_nomemory();
  }
  // Comes after AddMask because several settings, such as unlocking transparency, are ignored
  // while m_hasMask is false.
  if (opt) SetOptions(opt);
  if (!m_hasMask) m_flags |= LAYERF_TRANSLOCK;
  SetBlendCallback(m_blendMode);
  TakeNewId();
}

// Shares the given image and mask by reference instead of copying them, so later pixel changes are
// seen by their other holders too. The size comes from the image, the position from pos.
CLayer::CLayer(WA *image, POINT pos, BOOL hasMask, WA *mask, int blendMode) {
  SetDefaults();
  if (!image) throw layer_err_params();
  m_rect = RECT{pos.x, pos.y, pos.x + image->GetW(), pos.y + image->GetH()};
  m_type = image->GetType();
  Hold(m_image, image);
  int n = image->GetPaletteSize();
  // Clears the flags of the palette entries, and writes the palette back only if one was set. The
  // limit of 256 keeps the read within the local array.
  if (n > 0 && n <= 256) {
    PALETTEENTRY pe[256];
    image->GetPaletteEntries(0, static_cast<WORD>(n), pe);
    bool any = false;
    for (int i = 0; i < n; ++i)
      if (pe[i].peFlags) {
        pe[i].peFlags = 0;
        any = true;
      }
    if (any) image->SetPaletteEntries(0, static_cast<WORD>(n), pe);
  }
  if (hasMask && mask) {
    Hold(m_mask, mask);
    // The mask starts at the layer's corner but keeps its own size, which may differ from the
    // image's.
    m_maskRect = RECT{m_rect.left, m_rect.top, m_rect.left + mask->GetW(), m_rect.top + mask->GetH()};
    m_hasMask = TRUE;
    m_maskFlags |= MASKF_RELATIVE;
  }
  m_blendMode = blendMode;
  SetBlendCallback(blendMode);
  if (!m_hasMask) m_flags |= LAYERF_TRANSLOCK;
  TakeNewId();
}

// The reference count starts afresh rather than being copied, while Assign takes over the rest,
// including the id.
CLayer::CLayer(const CLayer &src) : refCount() {
  SetDefaults();
  Assign(&src);
  if (!m_hasMask) m_flags |= LAYERF_TRANSLOCK;
}

CLayer *CLayer::Clone() const { return new CLayer(*this); }

CLayer::~CLayer() {
  Drop(m_image);
  Drop(m_mask);
  m_hasMask = FALSE;
  Drop(m_coverage);
  Drop(m_imageSnap);
  Drop(m_maskSnap);
}

// Copies the settings and makes separate copies of the pixels, so the two layers can then be
// edited independently. Assigning null or the layer itself changes nothing.
void CLayer::Assign(const CLayer *s) {
  if (!s || s == this) return;
  // SetSwapLock returns early when the flag already matches, so it must start cleared for a later
  // lock to reach the new areas.
  m_swapLock = 0;
  m_id = s->m_id;
  m_kind = s->m_kind;
  m_channelCount = s->m_channelCount;
  std::memcpy(m_channelIds, s->m_channelIds, sizeof m_channelIds);
  m_hasMask = s->m_hasMask;
  m_maskRect = s->m_maskRect;
  m_name = s->m_name;
  m_webLink = s->m_webLink;
  m_maskDefault = s->m_maskDefault;
  m_maskFlags = s->m_maskFlags;
  m_type = s->m_type;
  m_rect = s->m_rect;
  m_opacity = s->m_opacity;
  m_blendMode = s->m_blendMode;
  m_flags = s->m_flags;
  m_linkGroup = s->m_linkGroup;
  m_positionLock = s->m_positionLock;
  std::memcpy(m_ranges, s->m_ranges, sizeof m_ranges);
  BuildTables();
  m_maskEditing = s->m_maskEditing;
  m_hideChannels = s->m_hideChannels;
  m_maskOverlay = s->m_maskOverlay;
  m_addScale = s->m_addScale;
  m_addOffset = s->m_addOffset;
  m_subScale = s->m_subScale;
  m_subOffset = s->m_subOffset;
  m_clipping = s->m_clipping;
  m_special = s->m_special;
  Drop(m_imageSnap);
  if (s->m_imageSnap) m_imageSnap = NewWACopy(s->m_imageSnap);
  Drop(m_image);
  Drop(m_mask);
  Drop(m_coverage);
  if (s->m_image) m_image = NewWACopy(s->m_image);
  if (s->m_mask) m_mask = NewWACopy(s->m_mask);
  if (s->m_coverage) m_coverage = NewWACopy(s->m_coverage);
  // A failed copy of the image snapshot is not an error, as GetImageSnapshot makes a new one on
  // demand. Missing image, mask or coverage copies are.
  if ((s->m_image && !m_image) || (s->m_mask && !m_mask) || (s->m_coverage && !m_coverage)) throw layer_err_nomemory();
  SetBlendCallback(m_blendMode);
}

// ---------------------------------------------------------------------------------------
// settings

LAYEROPTIONS CLayer::GetOptions() const {
  LAYEROPTIONS o;
  o.name = m_name;
  o.webLink = m_webLink;
  o.rect = m_rect;
  o.hasMask = m_hasMask;
  o.maskFlags = m_maskFlags;
  o.maskRect = m_maskRect;
  o.opacity = ByteToPercent(m_opacity);
  o.blendMode = m_blendMode;
  o.visible = IsVisible();
  o.transparencyLock = GetTransparencyLock();
  o.positionLock = m_positionLock;
  o.maskEditing = m_maskEditing;
  o.hideLayerChannels = m_hideChannels;
  o.maskOverlay = m_maskOverlay;
  // The options interleave the two sets of ranges, while the layer keeps them as 0..3 and 4..7.
  // Channel 1 goes from m_ranges[1] and m_ranges[5] to o.ranges[2] and o.ranges[3]; SetOptions
  // reverses this.
  for (int ch = 0; ch < 4; ++ch) {
    std::memcpy(o.ranges[ch * 2], m_ranges[ch], 4);
    std::memcpy(o.ranges[ch * 2 + 1], m_ranges[ch + 4], 4);
  }
  o.linkGroup = m_linkGroup;
  o.clipping = m_clipping;
  return o;
}

// The rect, maskRect and hasMask of the options are not applied; geometry and the presence of a
// mask change through other methods.
void CLayer::SetOptions(const LAYEROPTIONS *o) {
  if (!o) return;
  m_name = o->name;
  m_webLink = o->webLink;
  m_opacity = static_cast<BYTE>(PercentToByte(o->opacity));
  m_blendMode = o->blendMode;
  m_linkGroup = o->linkGroup;
  SetVisible(o->visible);
  SetTransparencyLock(o->transparencyLock);
  m_positionLock = o->positionLock;
  SetMaskEnabled(!(o->maskFlags & MASKF_DISABLED));
  // Set before SetMaskEditing, which clears this flag again when it switches editing off.
  SetMaskOption(o->hideLayerChannels);
  SetMaskEditing(o->maskEditing);
  m_maskOverlay = m_hasMask ? o->maskOverlay : FALSE;
  m_clipping = o->clipping;
  for (int ch = 0; ch < 4; ++ch) {
    std::memcpy(m_ranges[ch], o->ranges[ch * 2], 4);
    std::memcpy(m_ranges[ch + 4], o->ranges[ch * 2 + 1], 4);
  }
  BuildTables();
  // Keeps the rule that a layer without a mask has its transparency locked, whatever the options
  // say.
  if (!m_hasMask) m_flags |= LAYERF_TRANSLOCK;
  SetBlendCallback(m_blendMode);
}

void CLayer::SetVisible(BOOL v) {
  if (v)
    m_flags &= ~LAYERF_HIDDEN;
  else
    m_flags |= LAYERF_HIDDEN;
}

// Returns 0 when refused: without a mask the lock cannot be lifted. Otherwise returns 1, even if
// the state was already the requested one.
int CLayer::SetTransparencyLock(BOOL on) {
  if (!m_hasMask && !on) return 0;
  if (on)
    m_flags |= LAYERF_TRANSLOCK;
  else
    m_flags &= ~LAYERF_TRANSLOCK;
  return 1;
}

namespace {
// The value is cut to 16 bits before the comparison, so 65536 counts as 0 and gives 10000. Results
// lie in 10000..20000.
WORD ClampScale(int scale) {
  unsigned v = static_cast<WORD>(scale);
  return static_cast<WORD>(v < 10000 ? 10000 : (v > 20000 ? 20000 : v));
}
SHORT ClampOffset(int off) { return static_cast<SHORT>(off >= 256 ? 255 : (off < -255 ? -255 : off)); }
}  // namespace

void CLayer::SetToneParams(int scale, int offset) {
  m_addScale = ClampScale(scale);
  m_addOffset = ClampOffset(offset);
}
void CLayer::SetToneParams2(int scale, int offset) {
  m_subScale = ClampScale(scale);
  m_subOffset = ClampOffset(offset);
}
// Packs the scale into the high word and the offset into the low one. The cast to uint16_t stops a
// negative offset from spreading into the scale: 10000 and -1 give 0x2710FFFF.
uint32_t CLayer::ToneParam(int which) const {
  if (which == 0) return (uint32_t(m_addScale) << 16) | (uint16_t(m_addOffset));
  return (uint32_t(m_subScale) << 16) | (uint16_t(m_subOffset));
}
// What the value means depends on the mode: add and subtract receive packed tone parameters, the
// other modes the plain 0..255 opacity.
uint32_t CLayer::BlendParam() const {
  if (m_blendMode == BLEND_ADD) return ToneParam(0);
  if (m_blendMode == BLEND_SUBTRACT) return ToneParam(1);
  return m_opacity;
}

void CLayer::SetBlendCallback(int mode) { m_blend = ChooseBlendCallback(mode); }
// SetImage clears the stored function, so it is chosen again here at the next use.
BlendFunction CLayer::GetBlendCallback() {
  if (!m_blend) SetBlendCallback(m_blendMode);
  return m_blend;
}
// Takes the 0..255 scale, not the percent of the options, and clamps what lies outside it.
void CLayer::SetOpacity(int o) {
  m_opacity = static_cast<BYTE>(o < 0 ? 0 : (o > 255 ? 255 : o));
  BuildTables();
}
void CLayer::SetBlendMode(int mode) {
  m_blendMode = mode;
  SetBlendCallback(mode);
}
// The index follows the layer's own order, not the interleaved one of the options. An index
// outside 0..7 is ignored.
void CLayer::SetRange(int i, const BYTE r[4]) {
  if (i < 0 || i > 7) return;
  std::memcpy(m_ranges[i], r, 4);
  BuildTables();
}

// ---------------------------------------------------------------------------------------
// work areas

WA *CLayer::GetImage(POINT *pt) const {
  // The position is filled in even when there is no image, whereas GetMask leaves it alone without
  // a mask. The returned area carries an extra reference that the caller must release.
  if (pt) *pt = POINT{m_rect.left, m_rect.top};
  if (m_image) m_image->AddRef();
  return m_image;
}

// Leaves m_rect as it is; use SetImageAndRect when the size may differ. A null area removes the
// image but keeps the last type.
int CLayer::SetImage(WA *wa) {
  if (wa == m_image) return 0;
  Hold(m_image, wa);
  // The layer's type follows its picture: composing checks it against the target's.
  if (m_image) m_type = m_image->GetType();
  m_blend = nullptr;
  return 0;
}

int CLayer::SetImageAndRect(WA *wa) {
  SetImage(wa);
  if (m_image) {
    m_rect.right = m_rect.left + m_image->GetW();
    m_rect.bottom = m_rect.top + m_image->GetH();
  }
  return 0;
}

WA *CLayer::GetMask(POINT *pt) const {
  if (!m_mask) return nullptr;
  if (pt) *pt = POINT{m_maskRect.left, m_maskRect.top};
  m_mask->AddRef();
  return m_mask;
}

WA *CLayer::GetCoveragePlane() const {
  if (m_coverage) m_coverage->AddRef();
  return m_coverage;
}

// An existing mask is kept and counts as success, whatever revealAll asks for. A new one covers
// the layer's rectangle and is 255 or 0 throughout.
int CLayer::AddMask(BOOL revealAll) {
  if (!m_image || !IsLayerType(m_image->GetType())) return LAYER_ERR_PALETTED;
  if (m_mask) return 0;
  WA *m = NewFilled8(Width(m_rect), Height(m_rect), revealAll ? 255 : 0);
  if (!m) return LAYER_ERR_CREATE;
  m_mask = m;
  m_maskRect = m_rect;
  m_hasMask = TRUE;
  m_maskFlags |= MASKF_RELATIVE;
  SetBlendCallback(m_blendMode);
  CopyResolution(m_mask, m_image);
  // With a mask present the lock becomes optional, so it starts off.
  m_flags &= ~LAYERF_TRANSLOCK;
  return 0;
}

int CLayer::AddCoveragePlane(BOOL fill) {
  if (!m_image || !IsLayerType(m_image->GetType())) return LAYER_ERR_PALETTED;
  if (m_coverage) return 0;
  WA *m = NewFilled8(Width(m_rect), Height(m_rect), fill ? 255 : 0);
  if (!m) return LAYER_ERR_CREATE;
  m_coverage = m;
  CopyResolution(m_coverage, m_image);
  return 0;
}

void CLayer::RemoveCoveragePlane() { Drop(m_coverage); }

int CLayer::SetMask(WA *wa) {
  if (!m_image || !IsLayerType(m_image->GetType())) return LAYER_ERR_PALETTED;
  if (wa) {
    // Only the first mask lifts the lock; replacing a mask keeps the current setting.
    if (!m_hasMask) m_flags &= ~LAYERF_TRANSLOCK;
    Hold(m_mask, wa);
    CopyResolution(m_mask, m_image);
    m_hasMask = TRUE;
    m_maskFlags |= MASKF_RELATIVE;
    // Assumes a mask as large as the layer. SetMaskAndRect corrects right and bottom afterwards
    // from the mask's real size.
    m_maskRect = m_rect;
  } else {
    Drop(m_mask);
    m_maskRect = RECT{0, 0, 0, 0};
    m_maskFlags = 0;
    m_hasMask = FALSE;
    m_maskEditing = m_hideChannels = m_maskOverlay = FALSE;
    m_flags |= LAYERF_TRANSLOCK;
  }
  SetBlendCallback(m_blendMode);
  return 0;
}

int CLayer::SetMaskAndRect(WA *wa) {
  if (SetMask(wa) != 0) return LAYER_ERR_BAD;
  if (wa) {
    m_maskRect.right = m_maskRect.left + wa->GetW();
    m_maskRect.bottom = m_maskRect.top + wa->GetH();
  }
  return 0;
}

int CLayer::RemoveMask(BOOL apply) {
  if (!m_hasMask) return LAYER_ERR_BAD;
  if (!m_image) return LAYER_ERR_NOLAYER;
  // Has to come first, because ApplyMask reads the mask, its rectangle and its inverted flag,
  // which are all reset below.
  if (apply) ApplyMask();
  Drop(m_mask);
  m_maskRect = RECT{0, 0, 0, 0};
  m_maskFlags = 0;
  m_hasMask = FALSE;
  m_maskEditing = m_hideChannels = m_maskOverlay = FALSE;
  m_flags |= LAYERF_TRANSLOCK;
  SetBlendCallback(m_blendMode);
  return 0;
}

// Blends the picture towards white by the mask: weight 255 keeps a pixel and 0 makes it full
// white. A byte of 55 at weight 128 becomes (-200 * 128 + 65025) / 255 = 154. The word version
// does the same with 65535 as white, its constant being 65535 * 255. The mask itself stays in
// place.
int CLayer::ApplyMask() {
  if (!m_image || !m_mask || !IsLayerType(m_image->GetType())) return LAYER_ERR_PALETTED;
  BYTE W[256];
  for (int m = 0; m < 256; ++m) W[m] = static_cast<BYTE>((m_maskFlags & MASKF_INVERTED) ? 255 - m : m);
  RECT r;
  // Pixels outside the mask's rectangle are left unchanged.
  if (!IntersectImageRect(&r, m_rect, m_maskRect)) return 0;
  int type = m_image->GetType();
  int channels = (type == 16 || type == 64) ? 3 : 1;
  bool wide = type == 32 || type == 64;
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> img = m_image->GetAccess();
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> msk = m_mask->GetReadAccess();
  int w = Width(r);
  for (int y = r.top; y < r.bottom; ++y) {
    // The mask pointer already starts at the common left edge, while the image row starts at its
    // own first pixel; ix makes up the difference.
    const BYTE *mrow = msk->GetReadRow(y - m_maskRect.top) + (r.left - m_maskRect.left);
    BYTE *irow = img->GetWriteRow(y - m_rect.top);
    for (int x = 0; x < w; ++x) {
      long long wt = W[mrow[x]];
      int ix = (r.left - m_rect.left + x) * channels;
      for (int c = 0; c < channels; ++c) {
        if (wide) {
          WORD *p = reinterpret_cast<WORD *>(irow) + ix + c;
          *p = static_cast<WORD>(((static_cast<long long>(*p) - 65535) * wt + 16711425) / 255);
        } else {
          BYTE *p = irow + ix + c;
          *p = static_cast<BYTE>(((static_cast<long long>(*p) - 255) * wt + 65025) / 255);
        }
      }
    }
  }
  return 0;
}

void CLayer::SetResolution(DWORD packed) {
  // The low word is the horizontal resolution, the high word the vertical one.
  int x = packed & 0xFFFF, y = packed >> 16;
  for (WA *w : {m_image, m_mask, m_coverage, m_imageSnap, m_maskSnap})
    if (w) {
      w->SetXRes(x);
      w->SetYRes(y);
    }
}

namespace {
// Returns the kept copy with a reference for the caller. An existing copy is updated only inside
// rc; with a null rc it stays as it was, so older pixels remain available. A first call copies the
// whole area whatever rc is.
WA *Snapshot(WA *&snap, WA *src, const RECT &layerRect, const RECT *rc) {
  if (!src) return nullptr;
  // A copy of another type or size cannot be updated in part, so it is dropped and made anew.
  if (snap && (snap->GetType() != src->GetType() || snap->GetW() != src->GetW() || snap->GetH() != src->GetH()))
    Drop(snap);
  if (snap) {
    RECT part;
    if (rc && IntersectImageRect(&part, *rc, layerRect)) {
      // Turns image coordinates into area coordinates: for a layer at 100, 50 and a part starting
      // at 110, 60 the copy starts at 10, 10 in both areas.
      POINT at{part.left - layerRect.left, part.top - layerRect.top};
      ZkWA2000::ReadWriteWA::Copy(snap, at, src, at, part.right - part.left, part.bottom - part.top, 12);
    }
  } else {
    snap = NewWACopy(src);
    if (!snap) return nullptr;
  }
  snap->AddRef();
  return snap;
}
}  // namespace

WA *CLayer::GetImageSnapshot(const RECT *rc) { return Snapshot(m_imageSnap, m_image, m_rect, rc); }
WA *CLayer::GetMaskSnapshot(const RECT *rc) {
  RECT mr = m_maskRect;
  return Snapshot(m_maskSnap, m_mask, mr, rc);
}

// Does nothing until an image snapshot exists. The getters do the copying, and the references they
// return are released at once.
void CLayer::RefreshSnapshots() {
  if (!m_image || !m_imageSnap) return;
  if (WA *a = GetImageSnapshot(&m_rect)) a->Release();
  if (m_mask)
    if (WA *b = GetMaskSnapshot(&m_maskRect)) b->Release();
}

// Releases only the snapshots; the image, mask and coverage plane stay.
void CLayer::ReleaseImages() {
  Drop(m_imageSnap);
  Drop(m_maskSnap);
}

void CLayer::SetSwapLock(BOOL on) {
  BYTE v = on ? 1 : 0;
  // Repeated calls with the same state stop here, so they do not stack up further lock or unlock
  // calls on the areas.
  if (v == m_swapLock) return;
  m_swapLock = v;
  for (WA *w : {m_image, m_mask, m_coverage, m_imageSnap, m_maskSnap})
    if (w) {
      if (on)
        w->MM_LockEnable();
      else
        w->MM_UnlockEnable();
    }
}

void CLayer::Offset(int dx, int dy) {
  m_rect = RECT{m_rect.left + dx, m_rect.top + dy, m_rect.right + dx, m_rect.bottom + dy};
  if (m_hasMask) m_maskRect = RECT{m_maskRect.left + dx, m_maskRect.top + dy, m_maskRect.right + dx, m_maskRect.bottom + dy};
}

// ---------------------------------------------------------------------------------------
// mask state

int CLayer::SetMaskEnabled(BOOL enable) {
  // Returns the state before the call, 1 for enabled. Without a mask nothing changes.
  int was = (m_maskFlags & MASKF_DISABLED) ? 0 : 1;
  if (!m_hasMask) return was;
  if (enable)
    m_maskFlags &= ~MASKF_DISABLED;
  else
    m_maskFlags |= MASKF_DISABLED;
  SetBlendCallback(m_blendMode);
  return was;
}

int CLayer::SetMaskOption(BOOL v) {
  int was = m_hideChannels ? 1 : 0;
  if (m_hasMask) m_hideChannels = v ? TRUE : FALSE;
  return was;
}

int CLayer::SetMaskOption2(BOOL v) {
  int was = m_maskOverlay ? 1 : 0;
  if (m_hasMask) m_maskOverlay = v ? TRUE : FALSE;
  return was;
}

int CLayer::SetMaskEditing(BOOL on) {
  // Brought to TRUE or FALSE so that another nonzero value still matches the stored flag in the
  // comparison.
  on = on ? TRUE : FALSE;
  if (on == m_maskEditing) return 0;
  if (on) {
    if (!m_hasMask) return 0;
    m_maskEditing = TRUE;
    return 0;
  }
  m_maskEditing = FALSE;
  // Leaving mask editing also shows the layer's channels again; the result 1 tells the caller that
  // they had been hidden.
  int was = m_hideChannels ? 1 : 0;
  m_hideChannels = FALSE;
  return was;
}

void CLayer::GetContentBounds(RECT *out, BYTE threshold) const {
  if (!m_mask) {
    *out = m_rect;
    return;
  }
  int w = m_mask->GetW(), h = m_mask->GetH();
  // Starting values lie beyond the opposite edges, so the first hit sets all four, and r still
  // being -1 afterwards means that no pixel reached the threshold.
  int l = w, t = h, r = -1, b = -1;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc = m_mask->GetReadAccess();
  for (int y = 0; y < h; ++y) {
    const BYTE *row = acc->GetReadRow(y);
    for (int x = 0; x < w; ++x)
      if (row[x] >= threshold) {
        if (x < l) l = x;
        if (x > r) r = x;
        if (y < t) t = y;
        if (y > b) b = y;
      }
  }
  if (r < 0) {
    *out = RECT{0, 0, 0, 0};
    return;
  }
  *out = RECT{l + m_rect.left, t + m_rect.top, r + 1 + m_rect.left, b + 1 + m_rect.top};
}

void CLayer::GetContentCenter(POINT *out) const {
  RECT r = m_rect;
  if (m_mask) {
    RECT c;
    // Threshold 1 counts every nonzero mask pixel. If there is none, the centre of the mask's full
    // size is used instead.
    GetContentBounds(&c, 1);
    if (c.right > c.left) {
      r = c;
    } else {
      r = RECT{m_rect.left, m_rect.top, m_rect.left + m_mask->GetW(), m_rect.top + m_mask->GetH()};
    }
  }
  *out = POINT{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
}

// ---------------------------------------------------------------------------------------
// fills and the stroke factory

int FillLayerRect(CLayer *layer, const RECT *rc, const WORD value[3]) {
  // Returns 1 when pixels were written and 0 when there was nothing to fill. Only the picture
  // changes, not the mask.
  if (!layer || !rc) return 0;
  WA *img = layer->GetImage();
  if (!img) return 0;
  int type = img->GetType();
  RECT r;
  if (!IsLayerType(type) || !IntersectImageRect(&r, *rc, layer->Rect())) {
    img->Release();
    return 0;
  }
  {
    // The enclosing block ends this access before the image's reference is released.
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = img->GetAccess();
    const RECT &lr = layer->Rect();
    for (int y = r.top; y < r.bottom; ++y) {
      BYTE *row = acc->GetWriteRow(y - lr.top);
      for (int x = r.left - lr.left; x < r.right - lr.left; ++x) {
        switch (type) {
          case 8: row[x] = static_cast<BYTE>(value[0]); break;
          case 32: reinterpret_cast<WORD *>(row)[x] = value[0]; break;
          case 16:
            // Three-channel values are stored in reverse, value[0] last. One-channel layers use
            // value[0] alone, and byte layers keep only its low 8 bits.
            row[x * 3] = static_cast<BYTE>(value[2]);
            row[x * 3 + 1] = static_cast<BYTE>(value[1]);
            row[x * 3 + 2] = static_cast<BYTE>(value[0]);
            break;
          default: {
            WORD *p = reinterpret_cast<WORD *>(row) + x * 3;
            p[0] = value[2];
            p[1] = value[1];
            p[2] = value[0];
          }
        }
      }
    }
  }
  img->Release();
  return 1;
}

int FillLayerMaskRect(CLayer *layer, const RECT *rc, BYTE value, int mode) {
  if (!layer || !rc || (mode != 12 && mode != 8)) return 0;
  POINT at;
  WA *m = layer->GetMask(&at);
  if (!m) return 0;
  // The fill is limited to what lies in both the layer's and the mask's rectangle.
  RECT mr{at.x, at.y, at.x + m->GetW(), at.y + m->GetH()}, r, r2;
  if (!IntersectImageRect(&r2, *rc, layer->Rect()) || !IntersectImageRect(&r, r2, mr)) {
    m->Release();
    return 0;
  }
  {
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = m->GetAccess();
    for (int y = r.top; y < r.bottom; ++y) {
      BYTE *row = acc->GetWriteRow(y - mr.top);
      // Mode 12 replaces the mask value and mode 8 multiplies by it: 200 with value 128 becomes
      // 200 * 128 / 255 = 100, while 255 leaves the mask as it is.
      for (int x = r.left - mr.left; x < r.right - mr.left; ++x)
        row[x] = mode == 12 ? value : static_cast<BYTE>(row[x] * value / 255);
    }
  }
  m->Release();
  return 1;
}

// Makes a layer with a mask of zeros, ready to be painted into; the caller owns it. Null means
// missing parameters, or an exception during construction such as that for an empty rectangle.
CLayer *CreateStrokeLayer(const STROKELAYER *s) {
  if (!s) return nullptr;
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  int op = s->opacity < 0 ? 0 : (s->opacity > 255 ? 255 : s->opacity);
  // The stroke's opacity is 0..255 but the options want percent, so 128 becomes 50; SetOptions
  // converts it back to a byte.
  o.opacity = op * 100 / 255;
  o.blendMode = s->blendMode;
  try {
    CLayer *l = new CLayer(&s->rect, &o, s->maskStroke ? 8 : s->type, TRUE);
    l->SetKind(s->maskStroke ? CLayer::KIND_MASK : CLayer::KIND_PAINT);
    // InitLayerOptions switched the lock off, so the stroke's own setting is applied here. Both
    // states are possible because the layer has a mask.
    l->SetTransparencyLock(s->transparencyLock);
    return l;
  } catch (...) {
    return nullptr;
  }
}
