// The layer stack of one image document: the layers bottom first, the active layer, the
// image size, pixel type and resolution, and the cached composite with its coverage.
#pragma once

#include <windows.h>

#include <vector>

#include "layer.h"
#include "slice.h"

// What the stack needs of its document: the layer lock the redraw worker also takes. A
// stack without a document locks nothing.
class CLayersDocument {
 public:
  virtual ~CLayersDocument() {}
  virtual void LockLayers() = 0;
  virtual void UnlockLayers() = 0;
};

// The mask display options: colour space (0 RGB, 1 hue/saturation/brightness), four
// components, opacity in percent.
struct MaskDisplayOptions {
  WORD space = 0;
  WORD comp[4] = {65535, 0, 0, 0};
  WORD opacity = 50;
};

struct GuideInfo {
  LONG position;  // 1/32 pixel; x from the left, or y from the top when horizontal
  BYTE horizontal;
};

class CLayersManager : public refCount {
 public:
  // A new image: a first layer filled with the background (0x00BBGGRR) unless noLayer.
  CLayersManager(int type, CLayersDocument *doc, int width, int height, DWORD resolution, COLORREF background,
                 BOOL noLayer);
  CLayersManager(CLayersDocument *doc, ZkWA2000::WA *wa);
  CLayersManager(CLayersDocument *doc, CLayer *layer);
  explicit CLayersManager(const CLayersManager *src);
  // A stack for the layered-file reader to fill: 24-bit colour, 0 x 0, 96 x 96, no layer and
  // no slice. The reader sets size and type (SetImageSize), the file's counts, adds the
  // layers, then calls FinishFileRead.
  explicit CLayersManager(CLayersDocument *doc);
  // After reading: the bottom layer becomes active when none is (layer_noactive_layer when
  // that fails); a file without slices gets the whole-image slice.
  void FinishFileRead();
  int FileLayerCount() const { return m_fileLayerCount; }
  void SetFileLayerCount(int n) { m_fileLayerCount = n; }
  BOOL MergedOnly() const { return m_mergedOnly; }
  void SetMergedOnly(BOOL v) { m_mergedOnly = v ? TRUE : FALSE; }
  WORD Channels() const { return m_channels; }
  void SetChannels(WORD n) { m_channels = n; }
  ~CLayersManager() override;
  CLayersManager(const CLayersManager &) = delete;
  CLayersManager &operator=(const CLayersManager &) = delete;
  void Assign(const CLayersManager *src);

  // ---- queries
  int GetLayerCount() const { return int(m_layers.size()); }
  CLayer *GetLayerAt(int i) const;
  int GetLayerIndex(const CLayer *l) const;
  CLayer *GetBottomLayer() const { return GetLayerAt(0); }
  CLayer *GetLayerAbove(const CLayer *l) const;
  CLayer *GetLayerBelow(const CLayer *l) const;
  CLayer *GetActiveLayer() const { return m_active; }
  ZkWA2000::WA *GetActiveLayerWA(POINT *pt) const;
  ZkWA2000::WA *GetActiveMaskWA(POINT *pt) const;
  int GetActiveLayerExtent(POINT *pt, SIZE *size) const;
  int HasTextLayers() const;
  int IsFlat() const;
  int CanDeleteLayer(const CLayer *l) const;
  CLayer *GetNextLayerAfter(const CLayer *l) const;
  int CanAddLayer(const CLayer *l) const;
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int PixelType() const { return m_type; }
  BOOL IsPaletted() const { return m_paletted; }
  DWORD Resolution() const { return m_resolution; }
  const std::vector<GuideInfo> &Guides() const { return m_guides; }
  std::vector<GuideInfo> &Guides() { return m_guides; }
  MaskDisplayOptions &MaskOptions() { return m_maskDisplay; }
  // The slices (the stack owns the handles) and the selected one (-1 none).
  std::vector<CSlice *> &Slices() { return m_slices; }
  int CurrentSlice() const { return m_currentSlice; }
  void SetCurrentSlice(int i) { m_currentSlice = i; }
  BOOL RenameSlices() const { return m_renameSlices; }

  // ---- enumeration (one cursor)
  void BeginLayerEnum() { m_cursor = 0; }
  CLayer *GetNextLayer();
  CLayer *GetNextVisibleLayer();
  CLayer *GetNextLinkedLayer(WORD link);

  // ---- the active layer and the list
  int SetActiveLayer(CLayer *l);
  int SetActiveLayerAt(int i);
  int AddLayer(CLayer *l);
  int AddLayerFromWA(ZkWA2000::WA *wa, POINT at, BOOL activate);
  int InsertLayerAbove(CLayer *ref, CLayer *l);
  int InsertLayerBelow(CLayer *ref, CLayer *l);
  int DetachLayer(CLayer *l);
  int DeleteLayer(CLayer *l);
  CLayer *DuplicateLayer(CLayer *l);
  CLayer *CreateLayer(const LAYEROPTIONS *o, COLORREF colour, const void *reveal);
  int BringLayerToFront(CLayer *l);
  int SendLayerToBack(CLayer *l);
  int BringLayerForward(CLayer *l);
  int SendLayerBackward(CLayer *l);
  int SetLayerImageWA(ZkWA2000::WA *wa, CLayer *l);
  int SetLayerMaskWA(ZkWA2000::WA *wa, CLayer *l);
  void SetPixelType(int type);
  int SetImageSize(int w, int h, BOOL setType, int type);
  void SetResolution(DWORD packed);
  void EnableMemoryLock(BOOL on);

  // ---- groups
  CLayer *GetGroupBase(CLayer *l) const;
  void UngroupLayer(CLayer *l);
  CLayer *FindLayerByName(const char *name) const;
  int FindLayerExcept(const char *name, const CLayer *except) const;
  CLayer *FindLayerById(uint64_t id) const;
  CString MakeUniqueLayerName(const char *name, BOOL copy, const CLayer *except) const;
  WORD GetNewLinkId() const;
  void LinkWithActive(CLayer *l);
  void UnlinkLayer(CLayer *l);
  int CanGroupLinkedLayers() const;
  void GroupLinkedLayers();
  int CanUngroupActiveLayer() const;
  void UngroupActiveLayer() { UngroupLayer(m_active); }
  // Alignment of the linked layers' content (opacity 128 and more) to the reference
  // layer's: side 0 top, 1 vertical centre, 2 bottom, 3 left, 4 horizontal centre, 5 right.
  int AlignLinked(CLayer *ref, int side);
  int AlignLinkedToTop(CLayer *r) { return AlignLinked(r, 0); }
  int AlignLinkedToVCenter(CLayer *r) { return AlignLinked(r, 1); }
  int AlignLinkedToBottom(CLayer *r) { return AlignLinked(r, 2); }
  int AlignLinkedToLeft(CLayer *r) { return AlignLinked(r, 3); }
  int AlignLinkedToHCenter(CLayer *r) { return AlignLinked(r, 4); }
  int AlignLinkedToRight(CLayer *r) { return AlignLinked(r, 5); }
  // Distribution by a key (0 upper edge, 1 vertical centre, 2 lower edge, 3 left,
  // 4 horizontal centre, 5 right); 1 when fewer than three layers have content.
  int DistributeLinked(CLayer *ref, int key);

  // ---- canvas-wide geometry (under the document's layer lock; 1 done, 0 failed; a failure
  // part-way leaves the layers done so far changed and the size unchanged)
  int SetCanvasRect(const RECT &r);  // answers EnsureComposite's result
  int CropToRect(const RECT &r, const unsigned fill[3]);
  int CountRows(BOOL withMasks) const;
  int ResampleAll(SIZE size, int method);
  int RotateAll(double angle, int radians);
  int FlipAll(BOOL horizontal, BOOL vertical);
  int GetGuideCount() const { return int(m_guides.size()); }
  LONG GetGuidePosition(int n) const;  // 0 past the list
  BOOL IsGuideVertical(int n) const;
  CLayersDocument *Document() const { return m_doc; }
  // The document whose layer lock the stack takes from now on (its owner).
  void SetDocument(CLayersDocument *doc);

  // ---- thumbnails: a new bitmap compatible with the screen goes to *bitmap, which must be
  // null on entry (nothing happens otherwise, nor for a layer not in the stack). A failed
  // picture leaves a black bitmap. The caller owns the bitmap.
  virtual void DrawLayerThumbnail(const RECT *target, HBITMAP *bitmap, CLayer *l, COLORREF background,
                                  COLORREF frame);
  virtual void DrawMaskThumbnail(const RECT *target, HBITMAP *bitmap, CLayer *l);
  // The transparency pattern (loaded on first use; owned by the stack).
  const BITMAPINFOHEADER *TransparencyPattern();

  // ---- composition
  int EnsureComposite(int type);
  // Memory made beforehand for the composite and its coverage (fresh work areas, as
  // EnsureComposite makes them, whose pages another thread may have touched already): taken,
  // with a reference of the stack's own on each, while the stack has no composite yet and
  // both fit its size and pixel type; otherwise left alone. TRUE when taken.
  BOOL TakeCompositeMemory(ZkWA2000::WA *composite, ZkWA2000::WA *coverage);
  // Whether pictures of the pixel type are composed into a composite of their own (a
  // paletted picture shows its layer's image).
  static BOOL ComposesType(int type);
  ZkWA2000::WA *GetCompositeWA();
  ZkWA2000::WA *GetCompositeMaskWA();
  virtual void ComposeRect(const RECT *rc);
  ZkWA2000::WA *RenderRegion(BOOL copy, BYTE r, BYTE g, BYTE b);
  int Flatten(BYTE r, BYTE g, BYTE b);
  int MergeLayers(BOOL discardHidden);
  CLayer *MergeLayerList(const std::vector<CLayer *> &list, const char *name, BOOL clip, const RECT *clipRect);
  // The mask display values a composition uses, from the options.
  MaskDisplay MaskDisplayValues() const;

 private:
  void Init(int type);
  void Lock() const {
    if (m_doc) m_doc->LockLayers();
  }
  void Unlock() const {
    if (m_doc) m_doc->UnlockLayers();
  }
  int PrepareLayerForStack(CLayer *l);
  int Find(const CLayer *l) const;
  void RemoveAt(int i) { m_layers.erase(m_layers.begin() + i); }
  void InsertAt(int i, CLayer *l) {
    m_layers.insert(m_layers.begin() + i, l);
    Adopt(l);
  }
  void PushBack(CLayer *l) {
    m_layers.push_back(l);
    Adopt(l);
  }
  // A layer joining the stack of a document takes that document as its owner; a detached
  // stack (no document) leaves its layers' owners as they are.
  void Adopt(CLayer *l) const {
    if (m_doc) l->SetOwner(m_doc);
  }
  bool IsGroupBase(int i) const;
  void ReleaseComposites();
  // Walks the layers in order with a pending base; compose(base) puts one base somewhere.
  size_t ComposeClippingGroup(CLayer *base, const RECT &rc, size_t pos, const std::vector<CLayer *> &list,
                              BOOL merge, const MaskDisplay &md);

  BOOL m_swapEnabled = FALSE;
  MaskDisplayOptions m_maskDisplay;
  std::vector<GuideInfo> m_guides;
  size_t m_cursor = 0;
  int m_width = 0, m_height = 0;
  DWORD m_resolution = 96 | (96u << 16);
  CLayer *m_active = nullptr;
  int m_fileLayerCount = 0;
  BOOL m_mergedOnly = FALSE;
  WORD m_channels = 1;
  ZkWA2000::WA *m_composite = nullptr, *m_coverage = nullptr;
  int m_type = 16;
  BOOL m_paletted = FALSE;
  CLayersDocument *m_doc = nullptr;
  std::vector<CLayer *> m_layers;
  std::vector<CSlice *> m_slices;
  int m_currentSlice = -1;
  BITMAPINFOHEADER *m_pattern = nullptr;
  BOOL m_renameSlices = TRUE;
  void AddWholeImageSlice();
  void ReleaseSlices();
};

// One entry of a distribution list: a layer and its content rectangle.
struct LAYER_INFO {
  CLayer *layer;
  RECT bounds;
};
int LayerBoundsKey(const RECT &r, int key);
// Sorts ascending by a key in one pass (smallest to the front, between ones in front of the
// first entry not smaller).
void SortLayerBounds(std::vector<LAYER_INFO> &list, int key);

// Converts a layer's image to a pixel type 8, 16, 32 or 64 (the mask untouched): 1 done or
// nothing to do, 0 for no layer, no image, another target or a failed conversion. The option
// is the grey-source flag of the converting copy.
int ConvertLayerPixelType(CLayer *l, int type, BOOL waitCursor = FALSE, BOOL option = FALSE);
