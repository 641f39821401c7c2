// Host-wide selection tools and the live preview of the host library: the magic wand's
// colour-range mask and the preview engine.
#pragma once

#include <hostapi.h>

// ---- selection tools: the magic wand's colour-range mask --------------------------------
// Style block kind 3 of the selection tools.
struct WandStyle {
  int contiguous;  // non-zero: only pixels connected to the seed (four neighbours)
  int tolerance;   // in 8-bit units
  int model;       // 1: hue, saturation, value; else red, green, blue
  int flags;       // 1 red, 2 green, 4 blue, 8 hue, 16 saturation, 32 value
};
static_assert(sizeof(WandStyle) == 16);
// Hue, saturation and value of a colour: hue 0..239 (0..61439 for 16-bit channels).
LVEXPORT void WandToHSV8(int r, int g, int b, int *h, int *s, int *v);
LVEXPORT void WandToHSV16(int r, int g, int b, int *h, int *s, int *v);
// Distance of two hues measured round the hue circle of `period` steps.
LVEXPORT int WandHueDistance(int a, int b, int period);
// The mask fragment (the work area's size, 255 selected) of the pixels matching the seed
// pixel (work-area coordinates). 0 with the fragment; 16 when memory or pixel access
// fails; 1 when the progress window's stop was pressed (no fragment then).
LVEXPORT int LVColorRangeMask(ZkWA2000::WA *src, ZkWA2000::WA *layerMask, int seedX, int seedY,
                              const WandStyle *style, FRAGMENT **out, LVSITE *site, INT_PTR progress);
// The wand's shape for a click at a client point of an image window (image coordinates), or
// null; where the active layer shows nothing, the connected empty part of the document.
LVEXPORT FRAGMENT *LVWandShapeAtPoint(LVSITE *, HWND window, int clientX, int clientY, const WandStyle *style);

// ---- preview engine -------------------------------------------------------------------
// One engine per process: the active tool's result is computed on a worker thread and
// shown in the active layer; the original pixels are kept to put back.
extern "C" {
LVEXPORT int LVPreview_Init(LVSITE *);
LVEXPORT void LVPreview_Destroy(void);
LVEXPORT int LVPreview_IsValid(void);
LVEXPORT int LVPreview_Show(LVSITE *, int on);  // the previous state
LVEXPORT int LVPreview_Enable(LVSITE *, int on, int notify);
LVEXPORT int LVPreview_IsEnabled(void);
LVEXPORT int LVPreview_SetActiveTool(LVSITE *, HWND notify, LVTOOLINSTANCE *tool, int show);
LVEXPORT LVTOOLINSTANCE *LVPreview_GetActiveTool(void);  // the previewed tool, or null
LVEXPORT int LVPreview_Refresh(LVSITE *, LVTOOLINSTANCE *tool);
LVEXPORT void LVPreview_InvalidateImageData(void);
LVEXPORT int LVPreview_ApplyTool(LVSITE *);  // 0: the previewed result was kept
LVEXPORT void LVPreview_SetHold(int hold);
LVEXPORT void LVPreview_RefreshAfterHold(LVSITE *);
// Waits for the running preview and takes its result in, as its completion message does;
// 1 when a result is shown.
LVEXPORT int LVPreview_Wait(void);
}

// ---- host-wide selection tools ---------------------------------------------------------
// Style blocks of the tools, each saved whole under "Selection Tool" with its kind number.
struct GSPenStyle {  // kind 0
  int page0;
  int shape;  // non-zero round, 0 square
  int page2;
  int size;  // pixels
  int page[11];
};
struct GSLineStyle {  // kind 1
  int end;        // 1..4 handed on as line style 2, 1, 3, 4; others as 0
  int hvOnly;     // horizontal and vertical lines only
  int reserved;
  int width;
};
struct GSEdgeStyle {  // kind 2
  int flagA;
  int grade;  // smoothing 0..10
  int flagB;  // 0: width a fraction of 255; else relative to the shape
  int unit;   // 1: absolute width
  int row;    // 0..3 into the tables
  WORD absolute[4], percentShape[4], percent255[4];
};
struct GSSmartStyle {  // kind 5
  int snapRadius;
  int sensitivity;  // 1..100
  int segment;
};
static_assert(sizeof(GSPenStyle) == 60 && sizeof(GSLineStyle) == 16 && sizeof(GSEdgeStyle) == 44 &&
              sizeof(GSSmartStyle) == 12);

extern "C" {
LVEXPORT int LVInitGlobalSelection(LVSITE *);
LVEXPORT int LVRemoveGlobalSelection(LVSITE *);
LVEXPORT WORD LVGetSelectionToolItem(LVSITE *, WORD previous);
LVEXPORT int LVGetSelectionToolInfo(LVSITE *, int id, char *name, int nameSize, char *display, int displaySize);
LVEXPORT int LVGetActiveSelection(LVSITE *, char *buffer, int size);
LVEXPORT int LVSetActiveSelection(LVSITE *, const char *name);
LVEXPORT int LVUpdateGSelection(LVSITE *);
LVEXPORT int LVEnableMovingSelection(LVSITE *, int enable);
LVEXPORT int LVGetMovingSelectionFlag(LVSITE *);
LVEXPORT int LVGetSelectionMode(LVSITE *);
LVEXPORT int LVSetSelectionMode(LVSITE *, int mode);
LVEXPORT int LVGetGSStyleData(LVSITE *, int kind, void *buffer);
LVEXPORT int LVSetGSStyleData(LVSITE *, int kind, const void *data);
LVEXPORT int LVGetGSSmoothEdge(LVSITE *, int *width, int *mode);
LVEXPORT int LVSetGSAspectMode(LVSITE *, int mode, int value);
LVEXPORT int LVHideGSEdges(LVSITE *, int hide);
LVEXPORT int LVIsGSEdgesHided(LVSITE *);
LVEXPORT int LVEnableEdgeAntialiasing(LVSITE *, int enable);
LVEXPORT int LVIsEdgeAntialiasingEnabled(LVSITE *);
LVEXPORT int LVDeleteGlobalSelection(LVSITE *);
LVEXPORT int LVInvertSelection(LVSITE *, int inverted);
LVEXPORT int LVOpenGSelectionTunerDlg(LVSITE *, const char *name);
LVEXPORT int LVIsGSelectionTunerDlgOpen(LVSITE *);
// The combine code of the modifier bits (Shift 1, Ctrl 2, Alt 4).
LVEXPORT int GSCombineCode(int bits);
// The modifier bits a selection mode imposes (0 in modes 0 and 1).
LVEXPORT int GSModeBits(int mode);
// The side of a pen stamp; the full pen size without a tablet (maximum pressure 0 or less).
LVEXPORT int GSPenStampSize(int penSize, int pressure, int maxPressure);
}

// ---- smart select ----------------------------------------------------------------------
// The tracer of the smart-select tool: every point is pulled to the nearest strong edge of
// the layer within a (2r + 1)-square window; the outline is kept as finished segments and
// the current segment (image coordinates).
#include <vector>
class LVEXPORT SmartSelectTracer {
 public:
  SmartSelectTracer() { SetStyle(10, 50, 20); }
  ~SmartSelectTracer();
  SmartSelectTracer(const SmartSelectTracer &) = delete;
  SmartSelectTracer &operator=(const SmartSelectTracer &) = delete;
  // snap radius (at least 1), sensitivity 1..100, segment length
  void SetStyle(int radius, int sensitivity, int segment);
  // the layer's image and mask (either may be null) at (x, y) in the image; flag bit 1: no
  // pixels are read
  void TakeLayer(ZkWA2000::WA *image, ZkWA2000::WA *mask, int x, int y, DWORD flags);
  void DropLayer();
  POINT Snap(POINT p);
  void Anchor(POINT p);     // a click while tracking, and the first click
  void FreePoint(POINT p);  // a move while tracking
  void DeleteKey();
  std::vector<POINT> Points() const;  // finished segments in order, then the current one
  const std::vector<std::vector<POINT>> &Finished() const { return m_finished; }
  const std::vector<POINT> &Current() const { return m_current; }
  const std::vector<int> &Window() const { return m_window; }  // the last edge map
  int Sample(int layerX, int layerY);                            // 8-bit brightness

 private:
  void EdgeMap(int cx, int cy);
  int m_r = 1;
  double m_smooth = 2.0;
  int m_limit = 400;
  std::vector<int> m_window;
  int m_x = 0, m_y = 0, m_w = 0, m_h = 0, m_type = 0;
  WAPIX *m_image = nullptr, *m_mask = nullptr;
  int m_palCount = 0;
  PALETTEENTRY m_palette[256] = {};
  std::vector<std::vector<POINT>> m_finished;
  std::vector<POINT> m_current;
};

// ---- art text envelopes ----------------------------------------------------------------
// An envelope bends a text's mask: each output pixel (row upward, column) maps back to a
// packed source point (column in the low 16 bits, row in the high 16; 0xFFFF: outside).
class LVEXPORT TextEnvelope {
 public:
  virtual ~TextEnvelope() = default;
  // the bent mask of a text fragment: 0, 16 out of memory, 256 without a fragment
  int MakeMask(FRAGMENT **out, FRAGMENT *text);
  virtual int Prepare(const LVRECT &source);
  virtual LVRECT OutputRect(const LVRECT &source) = 0;
  int Render(ZkWA2000::WA *source, ZkWA2000::WA *output, int width, int height);
  virtual DWORD Map(int row, int column) = 0;
  bool m_plain = false;  // kind 0: the text's mask unchanged

 protected:
  int w = 0, h = 0;  // the source's size
};
// The envelope of kind 1..35; any other kind gives the plain envelope; null without memory.
LVEXPORT TextEnvelope *CreateTextEnvelope(int kind);
// The art text tool's shape at a client point of an image window: the user's text and font
// from the font dialog, bent by the envelope `kind`, placed at the point; null when the
// dialog was cancelled or the shape failed.
LVEXPORT FRAGMENT *LVArtTextShapeAtPoint(LVSITE *, HWND window, int clientX, int clientY, int kind);
// The font chooser of the art text with its text field (template "MYSELECTFONT"): the text
// buffer of `size` bytes starts the field and receives it (terminated); non-zero on OK.
LVEXPORT int LVArtTextFontDialog(LVSITE *, char *text, int size, LOGFONTA *font);
