// Apply Image's source, mask and result layers and Mixing's channel arithmetic. Every step
// answers a layer with one reference for the caller, or null: nothing here throws and
// nothing is reported.
#include <algorithm>
#include <cstring>

#include <fraglib.h>
#include <layer.h>
#include <layermgr.h>
#include <layernames.h>
#include <lvex40doc.h>
#include <maskfilter.h>

#include "applyimage.h"

using ZkWA2000::WA;

namespace {

using AilRead = ZkWA2000::CPtr<ZkWA2000::ReadWA::Access>;
using AilWrite = ZkWA2000::Ptr<ZkWA2000::ReadWA::Access>;

bool AilEmpty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }
bool AilMeet(RECT *out, const RECT &a, const RECT &b) { return IntersectImageRect(out, a, b) != FALSE; }
RECT AilRect(const LVRECT &r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }
bool AilContains(const RECT &outer, const RECT &inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
int AilPixelBytes(int type) { return type == 16 ? 3 : type == 32 ? 2 : type == 64 ? 6 : 1; }
bool AilLayerType(int type) { return type == 8 || type == 16 || type == 32 || type == 64; }
bool AilWide(int type) { return type == 32 || type == 64; }
bool AilColour(int type) { return type == 16 || type == 64; }
void AilRelease(CLayer *&l) {
  if (l) l->Release();
  l = nullptr;
}

// The type of a layer's image (the layer's own type word is not kept by every conversion).
int AilType(const CLayer *l) {
  WA *img = l ? l->GetImage() : nullptr;
  if (!img) return 0;
  int t = img->GetType();
  img->Release();
  return t;
}
// A layer whose image type changed (a conversion, an extracted grey channel) made again over
// the same work areas, so that its own type word, which composition checks, agrees.
void AilRetype(CLayer *&l) {
  const int t = AilType(l);
  if (!l || !t || t == l->PixelType()) return;
  POINT at;
  WA *img = l->GetImage(&at);
  WA *mask = l->GetMask();
  try {
    CLayer *n = new CLayer(img, at, l->HasMask(), mask, l->GetBlendMode());
    LAYEROPTIONS o = l->GetOptions();
    n->SetOptions(&o);
    l->Release();
    l = n;
  } catch (...) {
    AilRelease(l);
  }
  img->Release();
  if (mask) mask->Release();
}
bool AilMaskish(int c) { return c == AI_CH_TRANSPARENCY || c == AI_CH_SELECTION; }

// A new layer over the rectangle with default options; its mask hides everything when asked.
CLayer *AilNewLayer(const RECT &r, int type, BOOL withMask) {
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  try {
    return new CLayer(&r, &o, type, withMask);
  } catch (...) {
    return nullptr;
  }
}

CLayer *AilClone(const CLayer *l) {
  try {
    return l->Clone();
  } catch (...) {
    return nullptr;
  }
}


// Every data byte of the rows of a work area set to v.
void AilFillBytes(WA *wa, BYTE v) {
  if (!wa) return;
  size_t n = size_t(wa->GetW()) * size_t(wa->GetBPP() < 8 ? 1 : wa->GetBPP() / 8);
  if (wa->GetBPP() < 8) n = size_t(wa->GetBPLine());
  AilWrite acc = wa->GetAccess();
  for (int y = 0; y < wa->GetH(); ++y) std::memset(acc->GetWriteRow(y), v, n);
}

// The mask of a layer over the image rectangle r (mask rows may start elsewhere than the image's).
struct AilMask {
  WA *wa = nullptr;
  RECT rect = {0, 0, 0, 0};
  explicit AilMask(const CLayer *l) {
    POINT at;
    wa = l ? l->GetMask(&at) : nullptr;
    if (wa) rect = RECT{at.x, at.y, at.x + wa->GetW(), at.y + wa->GetH()};
  }
  ~AilMask() {
    if (wa) wa->Release();
  }
  AilMask(const AilMask &) = delete;
  AilMask &operator=(const AilMask &) = delete;
};

// Multiplies a layer's mask inside the rectangle by v / 255 (replaces it with v when set).
void AilMaskBand(CLayer *l, const RECT &r, BYTE v, bool set) {
  if (!AilEmpty(r)) FillLayerMaskRect(l, &r, v, set ? 12 : 8);
}

// The four bands of outer outside inner (inner inside outer).
template <class F>
void AilOutside(const RECT &outer, const RECT &inner, F f) {
  f(RECT{outer.left, outer.top, outer.right, inner.top});
  f(RECT{outer.left, inner.bottom, outer.right, outer.bottom});
  f(RECT{outer.left, inner.top, inner.left, inner.bottom});
  f(RECT{inner.right, inner.top, outer.right, inner.bottom});
}

}  // namespace

// ---------------------------------------------------------------------------------------
// documents and caches

CApplyImageLayers::~CApplyImageLayers() {
  for (AiDocument &d : m_docs) {
    if (d.selection) DeleteFragment(d.selection);
    AilRelease(d.merged[0]);
    AilRelease(d.merged[1]);
  }
}

void CApplyImageLayers::AddDocument(CLvex40Doc *doc, const char *title, CLayersManager *stack, FRAGMENT *mask) {
  AiDocument d;
  d.doc = doc;
  d.title = title ? title : "";
  d.stack = stack;
  d.selection = mask;
  m_docs.push_back(d);
}

void CApplyImageLayers::DropMerged() {
  for (AiDocument &d : m_docs) {
    AilRelease(d.merged[0]);
    AilRelease(d.merged[1]);
  }
}

RECT CApplyImageLayers::Limit() const {
  RECT r = m_image;
  if (m_preserve && m_target && !AilMeet(&r, m_image, m_target->Rect())) r = RECT{0, 0, 0, 0};
  return r;
}

// ---------------------------------------------------------------------------------------
// the selection layer: white (or black) under the selection's mask

CLayer *CApplyImageLayers::SelectionLayer(int type, FRAGMENT *f, BOOL black) const {
  LVRECT fl;
  if (!f || !GetMaskRect(f, &fl) || fl.width <= 0 || fl.height <= 0) return nullptr;
  const RECT fr = AilRect(fl);
  const BOOL inverted = IsFrgInverted(f) > 0;
  RECT area;
  if (!AilMeet(&area, inverted ? Limit() : fr, m_image)) return nullptr;
  WA *fm = GetMaskWA(f);
  if (!fm) return nullptr;
  CLayer *l = AilNewLayer(area, type, TRUE);
  if (!l) {
    fm->Release();
    return nullptr;
  }
  WA *img = l->GetImage();
  AilFillBytes(img, black ? 0 : 255);
  img->Release();
  RECT part;
  AilMask m(l);
  if (m.wa && AilMeet(&part, area, fr))
    ZkWA2000::ReadWriteWA::Copy(m.wa, POINT{part.left - area.left, part.top - area.top}, fm,
                                POINT{part.left - fr.left, part.top - fr.top}, part.right - part.left,
                                part.bottom - part.top, 12);
  if (inverted && m.wa) {
    AilWrite acc = m.wa->GetAccess();
    for (int y = 0; y < m.wa->GetH(); ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < m.wa->GetW(); ++x) row[x] = BYTE(255 - row[x]);
    }
  }
  fm->Release();
  return l;
}

// ---------------------------------------------------------------------------------------
// layers from the lists

CLayer *CApplyImageLayers::CutBySelection(CLayer *l, const RECT &clip, FRAGMENT *f) const {
  if (!l) return nullptr;
  if (f) return l->CreateFromFragment(f, FALSE);
  CLayer *c = AilClone(l);
  if (!c || std::memcmp(&clip, &l->Rect(), sizeof clip) == 0) return c;
  int outside = 0;
  const unsigned fill[3] = {0, 0, 0};
  if (!c->Crop(clip, &outside, fill) || outside) AilRelease(c);
  return c;
}

CLayer *CApplyImageLayers::MergedImage(int doc, int cache) {
  if (doc < 0 || doc >= int(m_docs.size()) || (cache != 0 && cache != 1)) return nullptr;
  AiDocument &d = m_docs[size_t(doc)];
  if (!d.stack) return nullptr;
  RECT rect = Limit();
  if (AilEmpty(rect)) return nullptr;
  LVRECT fl;
  if (d.selection && IsFrgInverted(d.selection) <= 0 && GetMaskRect(d.selection, &fl) &&
      !AilMeet(&rect, rect, AilRect(fl)))
    return nullptr;
  CLayer *&slot = d.merged[cache];
  if (!slot || !AilContains(slot->Rect(), rect)) {
    AilRelease(slot);
    std::vector<CLayer *> list;
    for (int i = 0; i < d.stack->GetLayerCount(); ++i) list.push_back(d.stack->GetLayerAt(i));
    if (list.empty()) return nullptr;
    CLayer *m = d.stack->MergeLayerList(list, "Layer", TRUE, &rect);
    if (!m) return nullptr;
    int t = AilType(m);
    if ((t == 1 || t == 2 || t == 4) && t != m_type && !ConvertLayerPixelType(m, m_type)) AilRelease(m);
    slot = m;
    if (!slot) return nullptr;
  }
  return CutBySelection(slot, rect, d.selection);
}

CLayer *CApplyImageLayers::LayerFromList(const AiPick &p, int cache) {
  if (p.doc < 0 || p.doc >= int(m_docs.size())) return nullptr;
  if (p.merged) return MergedImage(p.doc, cache);
  AiDocument &d = m_docs[size_t(p.doc)];
  CLayer *named = d.stack ? d.stack->FindLayerByName(p.layer) : nullptr;
  if (!named) return nullptr;
  RECT clip;
  if (!AilMeet(&clip, named->Rect(), m_image)) return nullptr;
  if (m_preserve && m_target && !AilMeet(&clip, clip, m_target->Rect())) return nullptr;
  CLayer *l = CutBySelection(named, clip, d.selection);
  if (!l) return nullptr;
  int t = d.stack->PixelType();
  if (t != m_type && (t == 1 || t == 2 || t == 4) && !ConvertLayerPixelType(l, m_type)) AilRelease(l);
  return l;
}

// ---------------------------------------------------------------------------------------
// channels

BOOL CApplyImageLayers::ExtractChannel(int type, CLayer *l, int channel) {
  WA *img = l ? l->GetImage() : nullptr;
  if (!img) return FALSE;
  const int st = img->GetType();
  if (!AilColour(st) || !AilLayerType(type)) {
    img->Release();
    return FALSE;
  }
  const int k = channel == AI_CH_RED ? 2 : channel == AI_CH_GREEN ? 1 : 0;
  const int w = img->GetW(), h = img->GetH();
  BOOL ok = TRUE;
  if (AilColour(type)) {
    AilWrite acc = img->GetAccess();
    for (int y = 0; y < h; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      if (st == 16) {
        for (int x = 0; x < w; ++x, row += 3) row[0] = row[1] = row[2] = row[k];
      } else {
        auto *p = reinterpret_cast<WORD *>(row);
        for (int x = 0; x < w; ++x, p += 3) p[0] = p[1] = p[2] = p[k];
      }
    }
    // a 24-bit source for a 48-bit target (or the reverse) takes the target's type
    if (st != type && !ConvertLayerPixelType(l, type)) ok = FALSE;
  } else {
    WA *g = NewWA(type, w, h, nullptr);
    if (!g) {
      img->Release();
      return FALSE;
    }
    {
      AilRead in = img->GetReadAccess();
      AilWrite out = g->GetAccess();
      for (int y = 0; y < h; ++y) {
        const BYTE *s = in->GetReadRow(y);
        BYTE *d = out->GetWriteRow(y);
        if (type == 8) {
          if (st == 16)
            for (int x = 0; x < w; ++x) d[x] = s[3 * x + k];
          else
            for (int x = 0; x < w; ++x) d[x] = s[6 * x + 2 * k + 1];
        } else {
          auto *dw = reinterpret_cast<WORD *>(d);
          if (st == 16)
            for (int x = 0; x < w; ++x) dw[x] = WORD(s[3 * x + k] << 8);
          else
            for (int x = 0; x < w; ++x) std::memcpy(&dw[x], s + 6 * x + 2 * k, 2);
        }
      }
    }
    g->SetXRes(img->GetXRes());
    g->SetYRes(img->GetYRes());
    l->SetImage(g);
    g->Release();
  }
  img->Release();
  return ok;
}

void CApplyImageLayers::InvertPixels(CLayer *l) {
  WA *img = l ? l->GetImage() : nullptr;
  if (!img) return;
  if (AilLayerType(img->GetType())) {
    const size_t n = size_t(img->GetW()) * size_t(AilPixelBytes(img->GetType()));
    AilWrite acc = img->GetAccess();
    for (int y = 0; y < img->GetH(); ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (size_t i = 0; i < n; ++i) row[i] = BYTE(~row[i]);
    }
  }
  img->Release();
}

CLayer *CApplyImageLayers::TransparencyLayer(CLayer *taken, FRAGMENT *f) const {
  if (!taken) return nullptr;
  RECT area = m_image;
  if (m_preserve && !AilMeet(&area, area, taken->Rect())) return nullptr;
  LVRECT fl;
  RECT fr{0, 0, 0, 0};
  if (f) {
    if (!GetMaskRect(f, &fl)) return nullptr;
    fr = AilRect(fl);
    if (!AilMeet(&area, area, fr)) return nullptr;
  }
  CLayer *n = AilNewLayer(area, m_type, f != nullptr);
  if (!n) return nullptr;
  WA *img = n->GetImage();
  AilMask src(taken);
  if (!src.wa) {
    AilFillBytes(img, 255);
  } else {
    RECT part;
    if (AilMeet(&part, area, taken->Rect()) && AilMeet(&part, part, src.rect)) {
      AilRead in = src.wa->GetReadAccess();
      AilWrite out = img->GetAccess();
      for (int y = part.top; y < part.bottom; ++y) {
        const BYTE *m = in->GetReadRow(y - src.rect.top) + (part.left - src.rect.left);
        BYTE *d = out->GetWriteRow(y - area.top);
        const int x0 = part.left - area.left, w = part.right - part.left;
        switch (m_type) {
          case 8: std::memcpy(d + x0, m, size_t(w)); break;
          case 32:
            for (int x = 0; x < w; ++x) {
              WORD v = WORD(m[x] << 8);
              std::memcpy(d + 2 * (x0 + x), &v, 2);
            }
            break;
          case 16:
            for (int x = 0; x < w; ++x) std::memset(d + 3 * (x0 + x), m[x], 3);
            break;
          default:
            for (int x = 0; x < w; ++x) {
              WORD v = WORD(m[x] << 8);
              for (int k = 0; k < 3; ++k) std::memcpy(d + 6 * (x0 + x) + 2 * k, &v, 2);
            }
        }
      }
    }
  }
  img->Release();
  if (f) {
    AilMask m(n);
    WA *fm = GetMaskWA(f);
    if (m.wa && fm)
      ZkWA2000::ReadWriteWA::Copy(m.wa, POINT{0, 0}, fm, POINT{area.left - fr.left, area.top - fr.top},
                                  area.right - area.left, area.bottom - area.top, 12);
    if (fm) fm->Release();
  }
  return n;
}

CLayer *CApplyImageLayers::SourceLayer(const AiPick &s) {
  if (s.doc < 0 || s.doc >= int(m_docs.size())) return nullptr;
  FRAGMENT *f = m_docs[size_t(s.doc)].selection;
  if (s.channel == AI_CH_SELECTION) return SelectionLayer(m_type, f, s.invert);
  CLayer *l = LayerFromList(s, 0);
  if (!l) return nullptr;
  switch (s.channel) {
    case AI_CH_RED:
    case AI_CH_GREEN:
    case AI_CH_BLUE:
      if (!ExtractChannel(m_type, l, s.channel)) AilRelease(l);
      break;
    case AI_CH_TRANSPARENCY: {
      CLayer *t = TransparencyLayer(l, f);
      AilRelease(l);
      l = t;
      break;
    }
    default:
      if (AilType(l) != m_type && !ConvertLayerPixelType(l, m_type)) AilRelease(l);
  }
  AilRetype(l);
  if (l && s.invert) InvertPixels(l);
  return l;
}

CLayer *CApplyImageLayers::MaskLayer(const AiPick &m) {
  if (m.doc < 0 || m.doc >= int(m_docs.size())) return nullptr;
  if (m.channel == AI_CH_SELECTION) return SelectionLayer(8, m_docs[size_t(m.doc)].selection, FALSE);
  CLayer *l = LayerFromList(m, 1);
  AilRetype(l);
  return l;
}

// ---------------------------------------------------------------------------------------
// the mask's weight

unsigned CMixingLayers::ChannelValue(int type, const BYTE *row, int x, int c, const PALETTEENTRY *pal, bool *wide) {
  *wide = false;
  unsigned r, g, b;
  switch (type) {
    case 8: return row[x];
    case 32: {
      *wide = true;
      WORD v;
      std::memcpy(&v, row + 2 * x, 2);
      return v;
    }
    case 16:
      b = row[3 * x];
      g = row[3 * x + 1];
      r = row[3 * x + 2];
      break;
    case 64: {
      *wide = true;
      WORD v[3];
      std::memcpy(v, row + 6 * x, 6);
      b = v[0];
      g = v[1];
      r = v[2];
      break;
    }
    default: {
      unsigned i = type == 4 ? row[x] : type == 2 ? ((x & 1) ? row[x / 2] & 15u : unsigned(row[x / 2]) >> 4)
                                                  : (unsigned(row[x / 8]) >> (7 - x % 8)) & 1u;
      r = pal ? pal[i].peRed : 0;
      g = pal ? pal[i].peGreen : 0;
      b = pal ? pal[i].peBlue : 0;
    }
  }
  switch (c) {
    case AI_CH_GREEN: return g;
    case AI_CH_BLUE: return b;
    case AI_CH_GREY: return (30 * r + 59 * g + 11 * b) / 100;
    default: return r;  // Red, Selection
  }
}

CLayer *CApplyImageLayers::WeightByMask(CLayer *s, CLayer *m, int c, BOOL n) {
  if (!s) return nullptr;
  if (!m) {
    s->AddRef();
    return s;
  }
  RECT I;
  if (!AilMeet(&I, s->Rect(), m->Rect())) return nullptr;
  CLayer *s2 = AilClone(s);
  if (!s2) return nullptr;
  if (!s2->HasMask() && s2->AddMask(TRUE) != 0) {
    AilRelease(s2);
    return nullptr;
  }
  const BYTE d = (n && AilMaskish(c)) ? 255 : 0;
  const RECT sr = s2->Rect();
  AilOutside(sr, I, [&](const RECT &band) { AilMaskBand(s2, band, d, true); });
  WA *mi = m->GetImage();
  AilMask mm(m), sm(s2);
  const int mt = mi ? mi->GetType() : 0;
  const bool greyM = mt == 8 || mt == 32;
  const bool rgb = c == AI_CH_RED || c == AI_CH_GREEN || c == AI_CH_BLUE;
  if (!mi || !sm.wa || (rgb && greyM)) {
    if (mi) mi->Release();
    return s2;  // Red, Green and Blue of a grey mask change nothing inside I
  }
  RECT J = I;  // the part of I under s2's mask rows
  if (!AilMeet(&J, I, sm.rect)) {
    mi->Release();
    return s2;
  }
  {
    AilRead img = mi->GetReadAccess();
    AilRead mk = mm.wa ? mm.wa->GetReadAccess() : AilRead();
    AilWrite out = sm.wa->GetAccess();
    const RECT &mr = m->Rect();
    for (int y = J.top; y < J.bottom; ++y) {
      BYTE *row = out->GetWriteRow(y - sm.rect.top) + (J.left - sm.rect.left);
      const BYTE *px = img->GetReadRow(y - mr.top);
      const bool inMask = mm.wa && y >= mm.rect.top && y < mm.rect.bottom;
      const BYTE *mrow = inMask ? mk->GetReadRow(y - mm.rect.top) : nullptr;
      for (int x = J.left; x < J.right; ++x, ++row) {
        unsigned mv = 0;
        if (mrow && x >= mm.rect.left && x < mm.rect.right) mv = mrow[x - mm.rect.left];
        if (!mm.wa && AilMaskish(c)) {
          *row = BYTE(255 - d);
          continue;
        }
        unsigned k = *row;
        if (mm.wa && AilMaskish(c)) {
          *row = BYTE(k * (n ? 255 - mv : mv) / 255);
          continue;
        }
        bool wide;
        unsigned w = CMixingLayers::ChannelValue(mt, px, x - mr.left, c == AI_CH_RGB ? AI_CH_GREY : c, nullptr, &wide);
        if (wide) w >>= 8;
        if (n) w = 255 - w;
        if (!mm.wa)
          *row = BYTE(k * w / 255);
        else if (c == AI_CH_GREY || c == AI_CH_RGB)
          *row = BYTE(k * (mv * w / 255) / 255);
        else
          *row = BYTE(mv * (k * w / 255) / 255);
      }
    }
  }
  mi->Release();
  return s2;
}

CLayer *CApplyImageLayers::BuildSource(const AiPick &source, const AiPick *mask) {
  CLayer *s = SourceLayer(source);
  if (!s || !mask) return s;
  CLayer *m = MaskLayer(*mask);
  if (!m) {
    AilRelease(s);
    return nullptr;
  }
  CLayer *w = WeightByMask(s, m, mask->channel, mask->invert);
  s->Release();
  m->Release();
  return w;
}

// ---------------------------------------------------------------------------------------
// the result

namespace {
void AilSetBlend(CLayer *l, const AiBlend &b) {
  LAYEROPTIONS o = l->GetOptions();
  o.opacity = std::clamp(b.opacity, 0, 100);
  o.blendMode = GetBlendModeByName(b.mode);
  l->SetOptions(&o);
  l->SetToneParams(int(b.addScale * 10000), b.addOffset);
  l->SetToneParams2(int(b.subScale * 10000), b.subOffset);
}
}  // namespace

CLayer *CApplyImageLayers::Compose(CLayer *s, const AiBlend &blend) const {
  CLayer *t = m_target;
  if (!s || !t) return nullptr;
  if (AilType(s) != AilType(t)) return nullptr;
  if (m_lockDoc) m_lockDoc->LockLayers();
  AilSetBlend(s, blend);
  const BOOL sv = s->IsVisible(), tv = t->IsVisible();
  s->SetVisible(TRUE);
  t->SetVisible(TRUE);
  CLayer *r = nullptr;
  if (m_preserve) {
    r = AilClone(t);
    if (r) r->MergeLayer(s);
  } else {
    CLayersManager *stack = nullptr;
    for (const AiDocument &d : m_docs)
      if (d.stack) stack = d.stack;
    if (stack) r = stack->MergeLayerList({t, s}, t->GetName(), FALSE, nullptr);
  }
  if (r) {
    LAYEROPTIONS o = t->GetOptions();
    r->SetOptions(&o);
    r->SetVisible(TRUE);
  }
  s->SetVisible(sv);
  t->SetVisible(tv);
  if (m_lockDoc) m_lockDoc->UnlockLayers();
  return r;
}

// ---------------------------------------------------------------------------------------
// Mixing

void CMixingLayers::FillFromChannel(CLayer *d, CLayer *s, int c) {
  WA *di = d ? d->GetImage() : nullptr;
  if (!di) return;
  const int dt = di->GetType();
  if (!s) {
    AilFillBytes(di, 255);
    di->Release();
    return;
  }
  AilFillBytes(di, c == AI_CH_TRANSPARENCY ? 0 : 255);
  RECT I;
  const RECT dr = d->Rect(), sr = s->Rect();
  if (!AilMeet(&I, dr, sr)) {
    di->Release();
    return;
  }
  AilMask sm(s);
  if (c == AI_CH_TRANSPARENCY) {
    if (!sm.wa) {
      const int bpp = AilPixelBytes(dt);
      AilWrite out = di->GetAccess();
      for (int y = I.top; y < I.bottom; ++y)
        std::memset(out->GetWriteRow(y - dr.top) + size_t(bpp) * size_t(I.left - dr.left), 255,
                    size_t(bpp) * size_t(I.right - I.left));
    } else {
      RECT part;
      if (AilMeet(&part, I, sm.rect)) {
        POINT to{part.left - dr.left, part.top - dr.top}, from{part.left - sm.rect.left, part.top - sm.rect.top};
        CopyWAWithConversion(di, &to, sm.wa, &from, part.right - part.left, part.bottom - part.top, TRUE);
      }
    }
    di->Release();
    return;
  }
  WA *si = s->GetImage();
  if (!si) {
    di->Release();
    return;
  }
  const int st = si->GetType();
  PALETTEENTRY pal[256] = {};
  if (int n = si->GetPaletteSize(); n > 0) si->GetPaletteEntries(0, WORD(std::min(n, 256)), pal);
  {
    AilRead in = si->GetReadAccess();
    AilRead mk = sm.wa ? sm.wa->GetReadAccess() : AilRead();
    AilWrite out = di->GetAccess();
    const bool dWide = AilWide(dt), dColour = AilColour(dt);
    for (int y = I.top; y < I.bottom; ++y) {
      const BYTE *row = in->GetReadRow(y - sr.top);
      const BYTE *mrow = (sm.wa && y >= sm.rect.top && y < sm.rect.bottom) ? mk->GetReadRow(y - sm.rect.top) : nullptr;
      BYTE *o = out->GetWriteRow(y - dr.top);
      for (int x = I.left; x < I.right; ++x) {
        if (sm.wa) {
          bool covered = mrow && x >= sm.rect.left && x < sm.rect.right && mrow[x - sm.rect.left] != 0;
          if (!covered) continue;
        }
        bool wide;
        unsigned v = ChannelValue(st, row, x - sr.left, c, pal, &wide);
        if (dWide && !wide) v <<= 8;
        if (!dWide && wide) v >>= 8;
        const int px = x - dr.left;
        if (dWide) {
          WORD w = WORD(v);
          for (int k = 0; k < (dColour ? 3 : 1); ++k) std::memcpy(o + (dColour ? 6 : 2) * px + 2 * k, &w, 2);
        } else if (dColour) {
          std::memset(o + 3 * px, int(v), 3);
        } else {
          o[px] = BYTE(v);
        }
      }
    }
  }
  si->Release();
  di->Release();
}

void CMixingLayers::PresenceMask(CLayer *w, CLayer *t, int c) {
  if (!w) return;
  const RECT wr = w->Rect();
  if (!t || AilMaskish(c)) {
    AilMaskBand(w, wr, t ? 255 : 0, true);
    return;
  }
  AilMaskBand(w, wr, 0, true);
  RECT I;
  if (!AilMeet(&I, wr, t->Rect())) return;
  AilMask tm(t), wm(w);
  if (!tm.wa) {
    AilMaskBand(w, I, 255, true);
    return;
  }
  if (!wm.wa) return;
  AilRead in = tm.wa->GetReadAccess();
  AilWrite out = wm.wa->GetAccess();
  for (int y = I.top; y < I.bottom; ++y) {
    if (y < wm.rect.top || y >= wm.rect.bottom) continue;
    const BYTE *m = (y >= tm.rect.top && y < tm.rect.bottom) ? in->GetReadRow(y - tm.rect.top) : nullptr;
    BYTE *o = out->GetWriteRow(y - wm.rect.top);
    for (int x = I.left; x < I.right; ++x) {
      if (x < wm.rect.left || x >= wm.rect.right) continue;
      bool on = m && x >= tm.rect.left && x < tm.rect.right && m[x - tm.rect.left] >= 1;
      o[x - wm.rect.left] = on ? 255 : 0;
    }
  }
}

void CMixingLayers::WeightMask(CLayer *w, CLayer *t, CLayer *m, int c, BOOL n) {
  if (!w || !t || !m || !w->HasMask()) return;
  RECT A;
  if (!AilMeet(&A, t->Rect(), w->Rect())) return;
  const BYTE d = (n && c == AI_CH_TRANSPARENCY) ? 255 : 0;
  RECT B;
  if (!AilMeet(&B, A, m->Rect())) {
    AilMaskBand(w, A, d, false);
    return;
  }
  AilOutside(A, B, [&](const RECT &band) { AilMaskBand(w, band, d, false); });
  WA *mi = m->GetImage();
  AilMask mm(m), wm(w);
  if (!mi || !wm.wa) {
    if (mi) mi->Release();
    return;
  }
  const int mt = mi->GetType();
  const bool paletted = mt == 1 || mt == 2 || mt == 4;
  const bool wideImage = AilWide(mt);
  PALETTEENTRY pal[256] = {};
  if (int np = mi->GetPaletteSize(); np > 0) mi->GetPaletteEntries(0, WORD(std::min(np, 256)), pal);
  {
    AilRead in = mi->GetReadAccess();
    AilRead mk = mm.wa ? mm.wa->GetReadAccess() : AilRead();
    AilWrite out = wm.wa->GetAccess();
    const RECT &mr = m->Rect();
    for (int y = B.top; y < B.bottom; ++y) {
      if (y < wm.rect.top || y >= wm.rect.bottom) continue;
      const BYTE *row = in->GetReadRow(y - mr.top);
      const BYTE *mrow = (mm.wa && y >= mm.rect.top && y < mm.rect.bottom) ? mk->GetReadRow(y - mm.rect.top) : nullptr;
      BYTE *o = out->GetWriteRow(y - wm.rect.top);
      for (int x = B.left; x < B.right; ++x) {
        if (x < wm.rect.left || x >= wm.rect.right) continue;
        unsigned f = 255;
        if (mm.wa) f = (mrow && x >= mm.rect.left && x < mm.rect.right) ? mrow[x - mm.rect.left] : 0;
        unsigned wv = o[x - wm.rect.left];
        if (c != AI_CH_TRANSPARENCY && mm.wa) wv = wv * f / 255;
        unsigned g;
        bool wide = false;
        if (c == AI_CH_TRANSPARENCY || (c == AI_CH_SELECTION && paletted)) {
          g = f;
          if (wideImage) {
            g = f * 256;
            wide = true;
          }
        } else {
          g = ChannelValue(mt, row, x - mr.left, c, pal, &wide);
        }
        if (n) g = (wide ? 65535u : 255u) - g;
        if (wide) g >>= 8;
        o[x - wm.rect.left] = BYTE(wv * g / 255);
      }
    }
  }
  mi->Release();
}

CLayer *CMixingLayers::MixLayerFromList(const AiPick &p) {
  if (p.doc < 0 || p.doc >= int(m_docs.size())) return nullptr;
  AiDocument &d = m_docs[size_t(p.doc)];
  if (p.channel == AI_CH_SELECTION) {
    LVRECT fl;
    FRAGMENT *f = d.selection;
    if (!f || !GetMaskRect(f, &fl) || fl.width <= 0 || fl.height <= 0) return nullptr;
    WA *fm = GetMaskWA(f);
    if (!fm) return nullptr;
    CLayer *l = AilNewLayer(m_image, m_type, FALSE);
    if (l) {
      WA *img = l->GetImage();
      AilFillBytes(img, 0);
      RECT part;
      const RECT fr = AilRect(fl);
      if (AilMeet(&part, m_image, fr)) {
        POINT to{part.left - m_image.left, part.top - m_image.top}, from{part.left - fr.left, part.top - fr.top};
        CopyWAWithConversion(img, &to, fm, &from, part.right - part.left, part.bottom - part.top, TRUE);
      }
      if (IsFrgInverted(f) > 0) InvertPixels(l);
      img->Release();
    }
    fm->Release();
    return l;
  }
  if (p.merged) {
    if (!d.merged[0]) {
      if (!d.stack || d.stack->GetLayerCount() == 0) return nullptr;
      std::vector<CLayer *> list;
      for (int i = 0; i < d.stack->GetLayerCount(); ++i) list.push_back(d.stack->GetLayerAt(i));
      d.merged[0] = d.stack->MergeLayerList(list, "Mixing", TRUE, &m_image);
    }
    if (d.merged[0]) d.merged[0]->AddRef();
    return d.merged[0];
  }
  CLayer *l = d.stack ? d.stack->FindLayerByName(p.layer) : nullptr;
  if (l) l->AddRef();
  return l;
}

BOOL CMixingLayers::Compute(CLayer *r, CLayer *w, const AiPick &bottom, const AiPick &top, const AiPick *mask,
                            const AiBlend &blend) {
  if (!r || !w) return FALSE;
  CLayer *b = MixLayerFromList(bottom);
  FillFromChannel(r, b, bottom.channel);
  if (bottom.invert) InvertPixels(r);
  CLayer *t = MixLayerFromList(top);
  FillFromChannel(w, t, top.channel);
  PresenceMask(w, t, top.channel);
  if (top.invert) InvertPixels(w);
  if (mask) {
    CLayer *m = MixLayerFromList(*mask);
    WeightMask(w, t, m, mask->channel, mask->invert);
    AilRelease(m);
  }
  AilRelease(b);
  AilRelease(t);
  if (m_lockDoc) m_lockDoc->LockLayers();
  AilSetBlend(w, blend);
  w->SetVisible(TRUE);
  r->MergeLayer(w);
  if (m_lockDoc) m_lockDoc->UnlockLayers();
  return TRUE;
}
