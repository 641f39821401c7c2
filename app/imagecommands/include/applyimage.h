// Apply Image and Mixing without windows: the source, mask and result layers Apply Image
// composes, and the channel arithmetic of Mixing. The dialogs (applyimagedlg.h) keep one of
// these objects and hand it their choices.
#pragma once

#include <windows.h>
#include <win/afx.h>

#include <vector>

struct FRAGMENT;
class CLayer;
class CLayersManager;
class CLvex40Doc;

// The channel entries of the lists (their string ids, kept as item data); "Merged" is the
// merged layer entry.
enum : int {
  AI_CH_RGB = 10158,
  AI_CH_RED = 10159,
  AI_CH_GREEN = 10160,
  AI_CH_BLUE = 10161,
  AI_CH_TRANSPARENCY = 10162,
  AI_CH_SELECTION = 10163,
  AI_CH_GREY = 10164,
  AI_MERGED = 10165,
};

// One document of the lists: its stack (the frozen copy for the target document), its
// rendered selection mask and the merged images made from it. The cache owns the mask and
// the merged layers.
struct AiDocument {
  CLvex40Doc *doc = nullptr;
  CString title;
  CLayersManager *stack = nullptr;  // no reference held
  FRAGMENT *selection = nullptr;    // mask fragment; null: no selection
  CLayer *merged[2] = {nullptr, nullptr};  // 0 the source lists', 1 the mask lists'
};

// A choice of the lists: a document (index into the documents), a layer entry ("Merged" or a
// name), a channel and Invert.
struct AiPick {
  int doc = 0;
  BOOL merged = TRUE;
  CString layer;
  int channel = AI_CH_RGB;
  BOOL invert = FALSE;
};

// The values the result is composed with.
struct AiBlend {
  CString mode = "Normal";
  int opacity = 100;  // percent
  double addScale = 1.0, subScale = 1.0;
  int addOffset = 0, subOffset = 0;
};

class CApplyImageLayers {
 public:
  CApplyImageLayers() = default;
  ~CApplyImageLayers();
  CApplyImageLayers(const CApplyImageLayers &) = delete;
  CApplyImageLayers &operator=(const CApplyImageLayers &) = delete;

  int m_type = 16;               // the target's pixel type
  RECT m_image = {0, 0, 0, 0};   // the target image
  CLayer *m_target = nullptr;    // the saved target layer (no reference held)
  BOOL m_preserve = FALSE;       // Preserve Transparency
  CLvex40Doc *m_lockDoc = nullptr;  // whose layer lock the composition takes (may be null)
  std::vector<AiDocument> m_docs;

  // Adds a document entry (the selection mask is taken over; may be null).
  void AddDocument(CLvex40Doc *doc, const char *title, CLayersManager *stack, FRAGMENT *selectionMask);
  // Forgets the cached merged images (the stacks changed).
  void DropMerged();
  // The limit rectangle: the image, narrowed to the saved target layer with Preserve
  // Transparency.
  RECT Limit() const;

  // Each answer carries one reference for the caller; null when the step gives nothing.
  CLayer *SelectionLayer(int type, FRAGMENT *f, BOOL black) const;
  CLayer *LayerFromList(const AiPick &p, int cache);
  CLayer *MergedImage(int doc, int cache);
  CLayer *CutBySelection(CLayer *l, const RECT &clip, FRAGMENT *f) const;
  CLayer *SourceLayer(const AiPick &source);
  CLayer *MaskLayer(const AiPick &mask);
  CLayer *TransparencyLayer(CLayer *taken, FRAGMENT *f) const;
  // The source layer, weighted by the mask layer when one is given.
  CLayer *BuildSource(const AiPick &source, const AiPick *mask);
  // The result that takes the saved target layer's place.
  CLayer *Compose(CLayer *source, const AiBlend &blend) const;

  // Every channel of a 24- or 48-bit layer made channel c in place (colour T), or a new grey
  // image of type T from it; FALSE when that cannot be made.
  static BOOL ExtractChannel(int type, CLayer *l, int channel);
  // Every channel value complemented (8-, 16-bit grey, 24-, 48-bit colour).
  static void InvertPixels(CLayer *l);
  // The copy of S whose mask is weighted by channel c of M.
  static CLayer *WeightByMask(CLayer *s, CLayer *m, int channel, BOOL invert);
};

// Mixing: the grey result of two channels blended, optionally only where a third allows.
class CMixingLayers : public CApplyImageLayers {
 public:
  // The result layer R (whole image, the target's type, no mask) is filled: bottom channel,
  // top channel over it limited by its presence mask and the mask channel.
  BOOL Compute(CLayer *r, CLayer *w, const AiPick &bottom, const AiPick &top, const AiPick *mask,
               const AiBlend &blend);
  // The layer of a source's lists (selection layer, merged image or a named layer).
  CLayer *MixLayerFromList(const AiPick &p);

  static void FillFromChannel(CLayer *d, CLayer *s, int channel);
  static void PresenceMask(CLayer *w, CLayer *t, int channel);
  static void WeightMask(CLayer *w, CLayer *t, CLayer *m, int channel, BOOL invert);
  // The value of a channel at pixel x of a source row (8 or 16 bits as the source gives it).
  static unsigned ChannelValue(int type, const BYTE *row, int x, int channel, const PALETTEENTRY *palette,
                               bool *wide);
};
