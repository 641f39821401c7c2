// Inside the draw-context library: the implementation classes, the row renderer and the
// library-wide state. Tests include this header for the few seams marked "tests".
#pragma once

#include <drawctx.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace dc {

// Failures thrown inside the library and caught at its exports.
struct bltbadparams {};
struct zkdrawerror {};

// Colour capabilities of the display, read again whenever the display description changes.
struct ScreenCaps {
  int palette = 0;  // a palette device
  int bits = 24;    // BITSPIXEL x PLANES
  int palSize = 0;  // SIZEPALETTE, at most 256
  int reserved = 0; // NUMRESERVED, at most 256
};
ScreenCaps CurrentScreen();
ScreenCaps CapsOf(HDC dc);
// Tests: reads the display's capabilities again at their next use.
LVEXPORT void RereadScreenCaps();
// Tests: which class a new draw context has: 1 palette, 2 true colour, 3 low colour.
LVEXPORT int ClassOf(ZK_DRAWCONTEXT *dc);
// The "ZK_WATMB" class (counted registration).
LVEXPORT int RegisterThumbClass();
LVEXPORT void UnregisterThumbClass();

HMODULE ThisModule();

// ---- per-class option rules ----
int FastDrawRule(int cls, int type, const ZK_CDOPT &o);
int AvailabilityRule(int cls, int type, const ZK_CDOPT &o, int &direct);
ZK_CDOPTFV NativeOptions(int type);
inline bool IsOptimized(unsigned long kd) { return (kd & 6) == 6; }
int PaletteSizeOfType(int type);

// ---- colour management (bound at load) ----
namespace cms {
bool Available();
HANDLE MakeTransform(const char *monitor, const char *target, int monitorIntent, int targetIntent,
                     const BYTE *logColorSpace);
void DeleteTransform(HANDLE t);
int TranslateBand(HANDLE t, const void *src, void *dst, int width, int height);
void TranslatePalette(const char *monitor, const char *target, int monitorIntent, int targetIntent,
                      const BYTE *logColorSpace, LOGPALETTE *pal);
}  // namespace cms

// ---- guide sets ----
struct GuideSet {
  std::vector<int> pos;      // 1/32 pixel, ascending
  int limit = 0;             // rows or columns of the work area; 0: no index
  std::vector<int> buckets;  // first position index a bucket, or -1
  int BucketOf(int pixel) const;
  void SetLimit(int l);
  void Rebuild();
  // Visits the positions of pixels from..to (Part of the grid code).
  template <class F>
  void Visit(int from, int to, F &&f) const;
};

// ---- layers ----
struct Layer {
  Layer *prev = nullptr, *next = nullptr;
  int linked = 0;
  long id = 0;
  ZkWA2000::WA *image = nullptr;
  ZkWA2000::WA *mask = nullptr;
  ZKXFORM xf;
  RECT bounds{};
  int visible = 0;
};
Layer *AllocLayer();
void FreeLayer(Layer *l);

// ---- tiles ----
struct Tile {
  HBITMAP bmp = nullptr;
  HGDIOBJ prev = nullptr;
  HDC mem = nullptr;
  int uses = 0;
  RECT rc{};
};

class RowRenderer;

class Impl : public ZK_DRAWCONTEXT {
 public:
  Impl(ZkWA2000::WA *wa, ZK_REDRAWNTF *target);
  ~Impl() override;
  virtual int ClassId() const = 0;

  void SetXF(const ZKXFORM &xf, int redraw) override;
  int SetDrawContextMask(ZkWA2000::WA *mask) override;
  int IsMaskAllowed() const override;
  int SetBackgroundPicture(BITMAPINFO *picture) override;
  BITMAPINFO *GetBackgroundPicture(RECT *origin) const override;
  long AddLayer(ZkWA2000::WA *image, ZkWA2000::WA *mask, const ZKXFORM &xf, int visible) override;
  int DeleteLayer(long id) override;
  int IsLayerVisible(long id) override;
  int ShowLayer(long id, int visible, int *previous) override;
  int ChangeLayer(long id, long after, const ZKXFORM *xf, int flags) override;
  int QueryLayer(long id, long *position, long *previous, long *next, ZKXFORM *xf) override;
  ZkWA2000::WA *GetLayerWA(long id) override;
  ZkWA2000::WA *GetLayerMaskWA(long id) override;
  void SetMonitorGamma(const ZK_MG &gamma) override;
  ZK_MG GetMonitorGamma() const override;
  void ResetDrawOptions() override;
  void SetDrawOptions(const ZK_CDOPTFV &options) override;
  ZK_CDOPTFV GetDrawOptions() const override;
  int IsFastDrawAllowed(const ZK_CDOPT &) override { return 0; }
  void SetDitherOrigin(int x, int y) override;
  void InvalidateImageBits(const RECT *rect) override;
  void WAPaletteChanged() override;
  void RefreshAll() override;
  int IsDrawAvailable() override { return 1; }
  void Draw(HDC dc, HRGN clip, HWND window, int background, int flags, HPALETTE *copy) override;
  int RequestRedraw(int, HRGN region, int, int erase) override;
  int QueryNewPalette(HWND) override { return 0; }
  void PaletteChanged(HWND) override {}
  void ActivateWindow(HWND) override {}
  void DeactivateWindow(HWND) override {}
  void showGrid(int show) override;
  int isVisibleGrid() const override;
  void setGridParams(unsigned long colour, int style, float stepX, float stepY, int subdivision) override;
  void setGridOffset(POINT offset) override;
  void setGridResolution(int resolution) override;
  void getGridParams(unsigned long &colour, int &style, float &stepX, float &stepY, int &subdivision) override;
  POINT getGridOffset() override;
  void GetGridStep(float *x, float *y) override;
  void GetGridSubDivision(float stepX, float stepY, int *n) override;
  void showGuides(int show) override;
  int isGuidesVisible() const override;
  void setGuideParams(unsigned long colour, int style) override;
  void getGuideParams(unsigned long &colour, int &style) override;
  int addGuide(int position, int horizontal) override;
  void removeGuide(int position, int horizontal) override;
  void removeAllGuides() override;
  void drawGuides(HDC dc, HWND window, RECT area, RECT skip) override;
  HANDLE SetColorProfiles(const char *monitor, const char *target, int monitorIntent, int targetIntent) override;

  // Further operations of the implementation.
  virtual int PreparePalette() = 0;
  virtual void SetupBits(const RECT &rc) = 0;
  virtual void GetDitherData(void **work, LOGPALETTE **pal) = 0;
  virtual void BeginConvert(const ZKXFORM &) {}
  virtual void EndConvert() {}
  virtual void CorrectBitsRow(BYTE *, int, long) {}
  virtual void CorrectBitsPixels(const ZKXFORM &, int, BYTE *, int, int, int, int) {}
  virtual void EndDraw() = 0;

  // ---- shared machinery ----
  void MarkAllDirty();
  void AddDirty(HRGN rgn);
  void RecomputeImageRect();
  void SetTileArea(const RECT &rc);
  void FreeTiles();
  int SetupDIB(const RECT &rc, int bits, int entries, int rgb);
  void BuildGammaTables();
  void CorrectPalette(LOGPALETTE *pal);
  void MatchPaletteToMonitor(LOGPALETTE *pal);
  void SettleEffectiveOptions();
  int VisibleLayerCount() const;
  void RepaintLayerArea(Layer *l);
  Layer *FindLayer(long id) const;
  void PaintBand(const RECT &b, std::vector<std::pair<HDC, int>> &dcs);
  void PaintTiles(HDC target, int background, HRGN paint, const RECT &box);
  void GridOverBand(HDC dc, const RECT &band, float sx, float sy, int n, POINT origin);
  void FitSteps(float &sx, float &sy) const;
  void FitSubdivision(float sx, float sy, int &n) const;
  void DrawGuideSet(HDC dc, const RECT &c, int horizontal, const RECT *skip, const RECT *area);
  bool GammaIsIdentity() const { return m_gamma == ZK_MG(); }

  // Fields, in the order the class keeps them.
  HRGN m_dirty = nullptr;
  RECT m_tileArea{};
  int m_tileW = 128, m_tileH = 128;
  std::vector<Tile> m_tiles;
  int m_tileCols = 0, m_tileRows = 0;
  RECT m_imageRect{};
  HRGN m_imageRgn = nullptr;
  BYTE *m_dib = nullptr, *m_dib2 = nullptr;
  size_t m_dibCap = 0;
  int m_hdrSize = 0;
  int m_palIndexes = 0;
  ZK_MG m_gamma;
  BYTE m_gammaR[256], m_gammaG[256], m_gammaB[256];
  POINT m_ditherOrg{0, 0};
  Layer *m_firstLayer = nullptr, *m_lastLayer = nullptr;
  long m_layerCount = 0;
  ZkWA2000::WA *m_wa = nullptr;
  ZkWA2000::WA *m_mask = nullptr;
  BITMAPINFO *m_background = nullptr;
  HPALETTE m_palette = nullptr;
  int m_rebuild = 1;
  int m_drawnOnce = 0, m_xfChanged = 0, m_gammaChanged = 0, m_bitsChanged = 0, m_palChanged = 0,
      m_optChanged = 0;
  ZK_CDOPTFV m_requested;
  ZK_CDOPT m_effective;
  RECT m_client{};
  // grid and guides
  int m_gridShown = 0, m_gridResolution = 5;
  POINT m_gridOffset{0, 0};
  float m_stepX = 100.0f, m_stepY = 100.0f;
  int m_subdivision = 10;
  unsigned long m_gridColour = 0;
  int m_gridStyle = 1;
  int m_guidesShown = 0;
  unsigned long m_guideColour = 0;
  int m_guideStyle = 0;
  GuideSet m_hGuides, m_vGuides;
  // colour management
  int m_cmConfigured = 0;
  BYTE m_logColorSpace[328];
  int m_monitorIntent = 4, m_targetIntent = 4;
  char m_monitorProfile[260] = {}, m_targetProfile[260] = {};
  HANDLE m_transform = nullptr;
};

// Optimized-palette state of the palette and true-colour displays.
class DitherImpl : public Impl {
 public:
  using Impl::Impl;
  ~DitherImpl() override;
  int MakeOptimizedPalette(LOGPALETTE *pal, int wanted);
  // The optimized palette for m_effective's colour count into pal, a copy of it kept in
  // m_savedOptimized; 0 when it could not be made.
  int MakeSavedOptimizedPalette(LOGPALETTE *pal);
  int RestoreTable();
  void FreeOptimizedPalette();
  void GetDitherData(void **work, LOGPALETTE **pal) override;
  void EndDraw() override;

  HGLOBAL m_table = nullptr;
  int m_tableCount = 0;
  void *m_object = nullptr;
  LOGPALETTE *m_savedOptimized = nullptr;  // 256 entries
  LOGPALETTE *m_animSaved = nullptr;
  int m_optFailed = 0;
  int m_animating = 0;
};

class PalImpl : public DitherImpl {
 public:
  PalImpl(ZkWA2000::WA *wa, int palSize, int reserved, int bits, ZK_REDRAWNTF *target);
  ~PalImpl() override;
  int ClassId() const override { return 1; }
  int IsGammaSupported() override { return 1; }
  int IsFastDrawAllowed(const ZK_CDOPT &o) override;
  int QueryNewPalette(HWND window) override;
  void PaletteChanged(HWND window) override;
  int AnimationBegin(HWND window, int first, int count, PALETTEENTRY *entries) override;
  int AnimateWAPalette(HWND window, int first, int count, PALETTEENTRY *entries) override;
  void AnimationEnd(HWND window) override;
  int IsPaletteOrTrueColor() override { return 1; }
  int PreparePalette() override;
  void SetupBits(const RECT &rc) override;
  void BuildPalette();
  int Reduce(LOGPALETTE *pal, int t);
  void RewriteFlags(HWND window, BYTE flag);
  void Activate(HWND window);

  int m_palSize, m_reserved, m_bits;
  int m_remapInUse = 0, m_entriesReserved = 0, m_bgPending = 0, m_bgCount = 0;
  BYTE *m_remap = nullptr;
};

class TrueImpl : public DitherImpl {
 public:
  TrueImpl(ZkWA2000::WA *wa, int bits, ZK_REDRAWNTF *target);
  ~TrueImpl() override;
  int ClassId() const override { return 2; }
  int IsGammaSupported() override { return 1; }
  int IsFastDrawAllowed(const ZK_CDOPT &o) override;
  int AnimationBegin(HWND window, int first, int count, PALETTEENTRY *entries) override;
  int AnimateWAPalette(HWND window, int first, int count, PALETTEENTRY *entries) override;
  void AnimationEnd(HWND window) override;
  int IsPaletteOrTrueColor() override { return 1; }
  int PreparePalette() override;
  void SetupBits(const RECT &rc) override;
  void BeginConvert(const ZKXFORM &xf) override;
  void EndConvert() override;
  void CorrectBitsRow(BYTE *row, int bits, long count) override;
  void CorrectBitsPixels(const ZKXFORM &xf, int row, BYTE *bits, int bpp, int left, int right, int) override;
  void BuildPalette();

  int m_bits;
  struct CoordMap {
    ZKXFORM xf;
    int left = INT_MIN, right = INT_MIN, row = INT_MIN;
    std::vector<int> cols;
    int rowValue = 0;
  };
  std::unique_ptr<CoordMap> m_map;
};

class LowImpl : public Impl {
 public:
  LowImpl(ZkWA2000::WA *wa, ZK_REDRAWNTF *target) : Impl(wa, target) {}
  int ClassId() const override { return 3; }
  int IsGammaSupported() override { return 0; }
  int AnimationBegin(HWND, int, int, PALETTEENTRY *) override { return 0; }
  int AnimateWAPalette(HWND, int, int, PALETTEENTRY *) override { return 0; }
  void AnimationEnd(HWND) override {}
  int IsPaletteOrTrueColor() override { return 0; }
  int PreparePalette() override;
  void SetupBits(const RECT &rc) override;
  void GetDitherData(void **work, LOGPALETTE **pal) override {
    *work = nullptr;
    *pal = nullptr;
  }
  void EndDraw() override {}
};

// Fills a 256-entry LOGPALETTE with the palette of an option (ditherlib ordinal 10); 0 when
// ditherlib refuses the option.
int FillOptionPalette(const ZK_CDOPT &o, LOGPALETTE *pal);
LOGPALETTE *NewLogPalette();  // 256 entries, version 0x300, count 256; free with FreeLogPalette
void FreeLogPalette(LOGPALETTE *p);

// Axis table entry for the true-colour correction: floor((a w + b + floor(a / 2)) / d).
int64_t AxisPos(const XFFACT &f, int64_t w);

// ---- row rendering ----

// Serves rows of a work area, converted to a plane mode (1 colour B,G,R; 2 grey; 3 index),
// at any window rectangle of one row through a transform (nearest pixel, as xformlib maps a
// client pixel to the work-area pixel it shows).
class ImageStretcher {
 public:
  ImageStretcher(ZkWA2000::WA *wa, const ZKXFORM &xf, int mode, bool extend);
  // Writes the pixels of window row y, columns left..right-1, into out.
  void Stretch(BYTE *out, int left, int right, int y);
  int Bpp() const { return m_mode == 1 ? 3 : 1; }

 private:
  const BYTE *Row(int sy);
  ZkWA2000::WA *m_wa;
  ZKXFORM m_xf;
  int m_mode;
  bool m_extend;
  int m_w, m_h, m_type;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> m_access;
  PALETTEENTRY m_pal[256];
  std::vector<LONG> m_cols;
  int m_colLeft = INT_MIN, m_colRight = INT_MIN;
  bool m_contiguous = false;
  int m_cachedY = INT_MIN;
  const BYTE *m_cachedRow = nullptr;
  std::vector<BYTE> m_buf;
};

// ---- the work area as a source of xformlib's stretcher, a row buffer as its destination ----
// (The renderer samples through ImageStretcher, which gives the same pixels without a call
// a pixel; these classes serve ZKXFSTR where a caller wants the stretcher itself.)

class ImagePlaneSite : public ZKXFPLANESITE {
 public:
  ImagePlaneSite(ZkWA2000::WA *wa, int mode, bool extend) : wa(wa), mode(mode), extend(extend) {}
  int GetPlaneCount() const override { return 1; }
  ZKXFPLANE *CreatePlane(int i) override;
  ZkWA2000::WA *wa;
  int mode;
  bool extend;
};

class ImagePlane : public ZKXFPLANE, public Zkxf_ndOf<ImagePlane> {
 public:
  explicit ImagePlane(ImagePlaneSite *s) : site(s) {}
  ZKXFROWFMT GetRowFormat() const override;
  ZKXFREADPLANEDATA *CreateData(LONG x, LONG y) override;
  int IsUniform() const override { return 0; }
  ZKXFPLANE *Copy() const override { return new ImagePlane(site); }
  ImagePlaneSite *site;
};

class ImageRowData : public ZKXFREADPLANEDATA, public Zkxf_ndOf<ImageRowData> {
 public:
  ImageRowData(ImagePlaneSite *s, LONG x, LONG y);
  ~ImageRowData() override;
  RECT GetRect() const override { return rect; }
  void *GetBits() override { return bits; }
  ZKXFREADPLANEDATA *Copy() const override { return new ImageRowData(site, px, py); }
  ImagePlaneSite *site;
  LONG px, py;
  WAPIX pix;
  BYTE *buffer = nullptr;
  BYTE *bits = nullptr;
  RECT rect{};
};

class RowBufferSite : public ZKXFPLANESITE {
 public:
  RowBufferSite(BYTE *buf, int row, int left, int right, int bitsPerPixel)
      : buffer(buf), external(buf != nullptr), row(row), left(left), right(right), bits(bitsPerPixel) {}
  ~RowBufferSite() override;
  int GetPlaneCount() const override { return 1; }
  ZKXFPLANE *CreatePlane(int i) override;
  BYTE *Buffer();
  BYTE *buffer;
  bool external;
  int row, left, right, bits;
};

class RowBufferPlane : public ZKXFPLANE, public Zkxf_ndOf<RowBufferPlane> {
 public:
  explicit RowBufferPlane(RowBufferSite *s) : site(s) {}
  ZKXFROWFMT GetRowFormat() const override { return ZKXFROWFMT{site->bits / 8, 1, site->bits / 8}; }
  ZKXFREADPLANEDATA *CreateData(LONG x, LONG y) override;
  int IsUniform() const override { return 0; }
  ZKXFPLANE *Copy() const override { return new RowBufferPlane(site); }
  RowBufferSite *site;
};

class RowBufferData : public ZKXFPLANEDATA, public Zkxf_ndOf<RowBufferData> {
 public:
  explicit RowBufferData(RowBufferSite *s) : site(s) {}
  RECT GetRect() const override { return RECT{site->left, site->row, site->right, site->row + 1}; }
  void *GetBits() override { return site->Buffer(); }
  ZKXFREADPLANEDATA *Copy() const override { return new RowBufferData(site); }
  RowBufferSite *site;
};

class RowRenderer {
 public:
  RowRenderer(ZkWA2000::WA *wa, ZkWA2000::WA *mask, ZK_CDOPT opt, void *optWork, LOGPALETTE *pal, int phaseX,
              int phaseY, int left, int right, const ZKXFORM &xf, Impl *dc);
  ~RowRenderer();
  // Rows end-1 down to first into consecutive DIB rows from bits on.
  void Render(BYTE *bits, int first, int end);
  int OutBits() const { return m_outBits; }
  int Mode() const { return m_mode; }

 private:
  void Compose(BYTE *row, int r);
  Impl *m_dc;
  ZkWA2000::WA *m_wa, *m_mask;
  ZK_CDOPT m_opt;
  int m_left, m_right;
  ZKXFORM m_xf;
  int m_mode = 1;
  int m_outBits = 24;
  bool m_dither = false;
  void *m_ditherer = nullptr;
  std::vector<BYTE> m_comp, m_maskRow;
  std::unique_ptr<ImageStretcher> m_image, m_maskStr;
  struct LayerSlot {
    std::unique_ptr<ImageStretcher> image, mask;
    ZKXFORM xf;
    RECT bounds;
  };
  std::vector<LayerSlot> m_layers;
  void *m_fallbackObj = nullptr;
  LOGPALETTE *m_fallbackPal = nullptr;
  std::vector<BYTE> m_lrow, m_lmask;
  std::vector<BYTE> m_last;  // the last composed row and the work-area row it shows
  LONG m_lastY = INT_MIN;
};

}  // namespace dc
