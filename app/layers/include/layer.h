// Layer objects: one layer of a document's stack (pixels, optional 8-bit mask, optional
// coverage plane used while a paint stroke is composed, copy-on-write snapshots) and the
// settings that say how it is composed onto the layers below it.
//
// Rectangles are in image coordinates: x from the left, y upward from the bottom row; a
// RECT's top holds the lower y. Row r of a layer's work areas is image row rect.top + r.
#pragma once

#include <windows.h>
#include <win/afx.h>

#include <cstdint>

#include <rastercore.h>

#include "layerblend.h"

// The layer exceptions, thrown by value.
class layer_error {};
class layer_err_iofile : public layer_error {};
class layer_err_fread : public layer_err_iofile {};
class layer_err_fwrite : public layer_err_iofile {};
class layer_err_nvisiblayers : public layer_error {};
class layer_err_params : public layer_error {};
class layer_noactive_layer : public layer_error {};
class layer_bad_layer : public layer_error {};
class layer_err_nomemory : public layer_error {};

// Results of layer and layer-stack operations (not host error codes).
enum {
  LAYER_OK = 0,
  LAYER_NOTHING = 1,
  LAYER_ERR_BAD = 16,
  LAYER_ERR_CREATE = 17,
  LAYER_ERR_COMPOSITE = 18,
  LAYER_ERR_CONVERT = 19,
  LAYER_ERR_NOLAYER = 20,
  LAYER_ERR_NOPOSITION = 21,
  LAYER_ERR_NOACTIVE = 22,
  LAYER_ERR_NOTINLIST = 23,
  LAYER_ERR_ONLYLAYER = 24,
  LAYER_ERR_PALETTED = 25,
};

// Mask flags, as layered files keep them.
enum { MASKF_RELATIVE = 1, MASKF_DISABLED = 2, MASKF_INVERTED = 4 };
// Layer flags.
enum { LAYERF_TRANSLOCK = 1, LAYERF_HIDDEN = 2 };

struct LAYEROPTIONS {
  CString name;
  CString webLink;
  RECT rect;             // filled by GetOptions, ignored by SetOptions
  BOOL hasMask;          // read only
  BYTE maskFlags;        // SetOptions uses only MASKF_DISABLED
  RECT maskRect;         // read only
  int opacity;           // percent 0..100
  int blendMode;
  BOOL visible;
  BOOL transparencyLock;
  BOOL positionLock;
  BOOL maskEditing;
  BOOL hideLayerChannels;
  BOOL maskOverlay;
  BYTE ranges[8][4];     // own channel 0, underlying channel 0, own channel 1, ...
  WORD linkGroup;
  BOOL clipping;
};

void InitLayerOptions(LAYEROPTIONS *o);

// Percent and byte. 0 percent is fully transparent (the rounding term alone would give 1).
inline int PercentToByte(int p) {
  if (p <= 0) return 0;
  long long v = (static_cast<long long>(p < 0 ? 0 : p) * 255 + 127) / 100;
  return v > 255 ? 255 : static_cast<int>(v);
}
inline int ByteToPercent(int o) {
  int v = (o * 100 + 50) / 255;
  return v > 100 ? 100 : v;
}

// Fills a blending-range table from a range (a, b, c, d).
void BuildRangeTable(const BYTE range[4], BYTE table[256]);

class refCount {
 public:
  refCount() : m_refs(1) {}
  virtual ~refCount() {}
  long AddRef() { return ++m_refs; }
  long Release() {
    long n = --m_refs;
    if (n == 0) delete this;
    return n;
  }
  long RefCount() const { return m_refs; }

 private:
  long m_refs;
};

class CLayer : public refCount {
 public:
  CLayer();
  CLayer(const RECT *rc, const LAYEROPTIONS *opt, int type, BOOL fill);
  CLayer(ZkWA2000::WA *image, POINT pos, BOOL hasMask, ZkWA2000::WA *mask, int blendMode);
  CLayer(const CLayer &src);
  ~CLayer() override;
  CLayer &operator=(const CLayer &) = delete;

  virtual void Assign(const CLayer *src);
  // A copy of the same class with all its data (the copy constructor of the layer's own
  // class): copies of a stack and duplicated layers keep text layers as text layers.
  virtual CLayer *Clone() const;
  virtual int IsText() const { return 0; }
  // The document whose layer lock guards changes the layer makes to its own pixels (a text
  // layer rendering again while the picture is being composed); the stack that takes the
  // layer sets it.
  virtual void SetOwner(class CLayersDocument *) {}
  virtual int IsPaint() const { return m_kind != KIND_PLAIN; }
  virtual int IsMask() const { return m_kind == KIND_MASK; }
  int IsEditable() const { return !IsText() && !(m_flags & LAYERF_HIDDEN); }

  // The paint-stroke kinds: a plain layer turned into a stroke layer (or a mask stroke).
  enum Kind { KIND_PLAIN, KIND_PAINT, KIND_MASK };
  void SetKind(Kind k) { m_kind = k; }

  // ---- settings
  LAYEROPTIONS GetOptions() const;  // by value: no record shared between threads
  void SetOptions(const LAYEROPTIONS *o);
  void SetVisible(BOOL v);
  BOOL IsVisible() const { return !(m_flags & LAYERF_HIDDEN); }
  int SetTransparencyLock(BOOL on);
  BOOL GetTransparencyLock() const { return (m_flags & LAYERF_TRANSLOCK) != 0; }
  void SetToneParams(int scale, int offset);
  void SetToneParams2(int scale, int offset);
  uint32_t ToneParam(int which) const;  // (scale << 16) | (offset & 0xFFFF)
  void SetBlendCallback(int mode);
  BlendFunction GetBlendCallback();
  // The value handed to the blend function as its parameter.
  uint32_t BlendParam() const;
  void SetOpacity(int o);
  int GetOpacity() const { return m_opacity; }
  int GetBlendMode() const { return m_blendMode; }
  void SetBlendMode(int mode);
  void SetRange(int i, const BYTE r[4]);
  void SetName(const char *n) { m_name = n; }
  const CString &GetName() const { return m_name; }

  // ---- work areas (getters give a new reference, setters take their own)
  ZkWA2000::WA *GetImage(POINT *pt = nullptr) const;
  int SetImage(ZkWA2000::WA *wa);
  int SetImageAndRect(ZkWA2000::WA *wa);
  ZkWA2000::WA *GetMask(POINT *pt = nullptr) const;
  int SetMask(ZkWA2000::WA *wa);
  int SetMaskAndRect(ZkWA2000::WA *wa);
  ZkWA2000::WA *GetCoveragePlane() const;
  int AddMask(BOOL revealAll);
  int AddCoveragePlane(BOOL fill);
  void RemoveCoveragePlane();
  int RemoveMask(BOOL apply);
  int ApplyMask();
  void SetResolution(DWORD packed);
  ZkWA2000::WA *GetImageSnapshot(const RECT *rc);
  ZkWA2000::WA *GetMaskSnapshot(const RECT *rc);
  void RefreshSnapshots();
  void ReleaseImages();
  void SetSwapLock(BOOL on);

  // ---- mask state
  int SetMaskEnabled(BOOL enable);
  BOOL IsMaskEnabled() const { return m_hasMask && !(m_maskFlags & MASKF_DISABLED); }
  int SetMaskOption(BOOL v);
  int SetMaskOption2(BOOL v);
  int SetMaskEditing(BOOL on);
  void GetContentBounds(RECT *out, BYTE threshold) const;
  void GetContentCenter(POINT *out) const;

  // ---- plain data (the compositing code reads these directly)
  const RECT &Rect() const { return m_rect; }
  void SetRect(const RECT &r) { m_rect = r; }
  // Moves the layer and its mask.
  void Offset(int dx, int dy);

  // ---- geometry (1 done, 0 failed; a failure leaves the layer unchanged). Progress: the
  // counter goes up a row at a time and cb gets (counter, total); 0 from cb cancels.
  int MoveTo(POINT pt);
  // A new rectangle without resampling; a layer without mask gains one (old area opaque).
  int SetBounds(const RECT &r);
  int ScaleImage(const RECT &r, int method, int total, int *counter, int (*cb)(int, int));
  // Degrees unless radians; positive turns counterclockwise as displayed.
  int Rotate(double angle, int radians, int cx, int cy, int total, int *counter, int (*cb)(int, int));
  int Flip(BOOL horizontal, BOOL vertical, int total, int *counter, int (*cb)(int, int));
  // Cuts the layer to r; *out set to 1 when nothing of it lies inside (then unchanged). The
  // fill value fills new 1-, 4- and 8-bit paletted images first.
  int Crop(const RECT &r, int *out, const unsigned fill[3]);
  const RECT &MaskRect() const { return m_maskRect; }
  BOOL HasMask() const { return m_hasMask; }
  BYTE MaskFlags() const { return m_maskFlags; }
  // The mask flags as a layered file gives them.
  void SetMaskFileFlags(BYTE f) { m_maskFlags = f; }
  int PixelType() const { return m_type; }
  uint64_t UniqueId() const { return m_id; }
  const BYTE *OpacityTable() const { return m_opacityTable; }
  const BYTE *RangeTable(int i) const { return m_rangeTables[i]; }
  BOOL RangesInUse() const { return m_rangesInUse; }
  const BYTE *Range(int i) const { return m_ranges[i]; }
  DWORD Flags() const { return m_flags; }
  BOOL PositionLock() const { return m_positionLock; }
  void SetPositionLock(BOOL v) { m_positionLock = v; }
  WORD LinkGroup() const { return m_linkGroup; }
  void SetLinkGroup(WORD g) { m_linkGroup = g; }
  BOOL Clipping() const { return m_clipping; }
  void SetClipping(BOOL v) { m_clipping = v; }
  BOOL MaskEditing() const { return m_maskEditing; }
  BOOL HideLayerChannels() const { return m_hideChannels; }
  BOOL MaskOverlay() const { return m_maskOverlay; }
  int SpecialCompositing() const { return m_special; }
  void SetSpecialCompositing(int v) { m_special = v; }
  static uint64_t LastUniqueId();

  // ---- composition (onto a composite of the document's size and its 8-bit transparency
  // plane, which may be absent for an opaque composite). 0 done, 16 wrong composite type.
  int Compose(ZkWA2000::WA *comp, ZkWA2000::WA *trans, const RECT *rc, CLayer *base, const struct MaskDisplay &md);
  int ComposeUnclipped(ZkWA2000::WA *comp, ZkWA2000::WA *trans, const RECT *rc, const struct MaskDisplay &md);
  int ComposeMaskView(ZkWA2000::WA *comp, ZkWA2000::WA *trans, const RECT *rc, CLayer *base);
  int ComposeMaskOverlay(ZkWA2000::WA *comp, ZkWA2000::WA *trans, const RECT *rc, CLayer *base,
                         const struct MaskDisplay &md);
  // Composes this layer into another layer's image (the merge variant); flags rows come
  // from the target's mask (destination ranges apply where it is not 0).
  int MergeInto(ZkWA2000::WA *targetImage, const RECT &targetRect, ZkWA2000::WA *targetMask, const RECT *rc);
  int CopyLayerPixels(CLayer *src, const RECT *rc, BOOL workingCopy);
  // Composes another layer of the same type into this image (its mask, coverage and blend
  // mode; destination ranges where this layer's mask is not 0). Answers this layer.
  CLayer *MergeLayer(CLayer *src);
  // Composes another layer into this image or mask through its compose operation; `part`
  // (image coordinates) limits it to the part of the source where it is not null.
  void ComposeLayer(CLayer *src, BOOL intoMask, BOOL withoutMask, BOOL ignoreOwnRanges, BOOL ignoreSourceRanges,
                    const RECT *part = nullptr);
  // A new layer of the part of this layer under a mask fragment (cut: taken out of it).
  CLayer *CreateFromFragment(struct FRAGMENT *f, BOOL cut);
  int CopyLayerToMask(CLayer *src, const RECT *rc, BOOL workingCopy);
  // The image and mask composition reads: the working copies when the layer holds them.
  ZkWA2000::WA *ComposeImage() const { return m_imageSnap ? m_imageSnap : m_image; }
  ZkWA2000::WA *ComposeMask() const { return m_maskSnap ? m_maskSnap : m_mask; }
  ZkWA2000::WA *CoveragePlane() const { return m_coverage; }

 protected:
  void SetDefaults();
  void BuildTables();
  void TakeNewId();

  Kind m_kind = KIND_PLAIN;
  BlendFunction m_blend = nullptr;
  int m_special = 0;
  WORD m_channelCount = 3;
  WORD m_channelIds[8] = {0, 1, 2};
  BOOL m_hasMask = FALSE;
  BYTE m_maskDefault = 0;
  BYTE m_maskFlags = 0;
  RECT m_maskRect = {};
  CString m_name;
  CString m_webLink;
  ZkWA2000::WA *m_mask = nullptr;
  ZkWA2000::WA *m_image = nullptr;
  ZkWA2000::WA *m_coverage = nullptr;
  int m_type = 0;
  RECT m_rect = {};
  BYTE m_opacity = 255;
  int m_blendMode = 0;
  DWORD m_flags = 0;
  BOOL m_positionLock = FALSE;
  BOOL m_maskEditing = FALSE;
  BOOL m_hideChannels = FALSE;
  BOOL m_maskOverlay = FALSE;
  WORD m_linkGroup = 0;
  BYTE m_opacityTable[256];
  BOOL m_clipping = FALSE;
  ZkWA2000::WA *m_imageSnap = nullptr;
  ZkWA2000::WA *m_maskSnap = nullptr;
  WORD m_addScale = 10000;
  SHORT m_addOffset = 0;
  WORD m_subScale = 10000;
  SHORT m_subOffset = 0;
  BOOL m_rangesInUse = FALSE;
  BYTE m_ranges[8][4];
  BYTE m_rangeTables[8][256];
  BYTE m_swapLock = 0;
  uint64_t m_id = 0;
};

// The mask display values of one composition: the overlay colour and its opacity. Each
// composition carries its own, so the redraw worker and the user-interface thread never
// share them.
struct MaskDisplay {
  BYTE r = 255, g = 0, b = 0, a = 128;
};

// Fills the part of rc inside the layer with a pixel value (three 16-bit numbers).
int FillLayerRect(CLayer *layer, const RECT *rc, const WORD value[3]);
// mode 12 replaces, mode 8 multiplies (m x value / 255) the mask inside rc.
int FillLayerMaskRect(CLayer *layer, const RECT *rc, BYTE value, int mode);
// A paint-stroke layer for the stack to insert (the caller inserts it).
struct STROKELAYER {
  int type;
  RECT rect;
  int opacity;  // 0..255
  BOOL transparencyLock;
  BOOL maskStroke;
  int blendMode;
};
CLayer *CreateStrokeLayer(const STROKELAYER *s);

// Intersection helper of image rectangles; FALSE when empty.
BOOL IntersectImageRect(RECT *out, const RECT &a, const RECT &b);
