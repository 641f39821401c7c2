// Layered files: the PSD layout in its two variants, ".PSD" and the program's own ".LVD"
// (signatures "LV40" and "WIN4"), read and written by CRWLayers for files on disk, for the
// layered stream of the document's OLE storage and the clipboard (the same layout without
// the merged image), and the layer references of in-process drag and drop.
//
// Bad input never crashes: every count and length read from a stream is bounded by the
// section it lies in, and anything that cannot be read throws layer_err_fread.
#pragma once

#include <windows.h>
#include <win/afx.h>

#include <cstdint>
#include <vector>

#include "layer.h"
#include "layermgr.h"

class CProgress;
class LfStream;

// The record of the layered file being read or written.
struct LayeredFileInfo {
  int type = 16;  // pixel type as stored (WATYPE)
  int width = 0, height = 0;
  WORD channels = 3;
  BYTE palette[768] = {};  // R[256], G[256], B[256]
  BOOL hasPalette = FALSE;
  BOOL own = FALSE;  // ".LVD"
  std::vector<WORD> linkIds;
  BOOL showProgress = FALSE;
  int rowsDone = 0, rowsTotal = 0;
  ULONGLONG start = 0;
  // what the header reader found
  BOOL mergedOnly = FALSE;
  int layerCount = 0;
  int activeIndex = -1;
  ULONGLONG sectionEnd = 0;    // end of the layer and mask information
  ULONGLONG layerInfoEnd = 0;  // end of the layer information as its length says (0: unknown)
  // what the header writer left to patch
  ULONGLONG sectionLenAt = 0, layerLenAt = 0;
  BOOL layerSection = FALSE;
  // the global layer-mask record's kind byte (the stack keeps the other fields)
  BYTE maskKind = 0;
};

// One layer's record as the file holds it, kept beside the layer while it is read or written.
struct LayerFileRecord {
  RECT rect = {};  // image coordinates (y up)
  std::vector<SHORT> ids;
  std::vector<DWORD> lengths;
  std::vector<ULONGLONG> lengthAt;  // writing: where each channel's length field lies
  BOOL hasMaskData = FALSE;
  RECT maskRect = {};  // image coordinates
  BYTE maskDefault = 0, maskFlags = 0;
  int blendMode = 0;
  BYTE opacity = 255, clipping = 0, flags = 0;
  BYTE ranges[8][4] = {{0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255},
                       {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}};
  CString name;
  BOOL hasProtection = FALSE;
  DWORD protection = 0;
  BOOL isText = FALSE;
  std::vector<BYTE> textBlock;  // the text-layer block's data ("tySh"/"tyLV")
  BOOL textOwn = FALSE;         // the block was "tyLV"
  // channel data read
  ZkWA2000::WA *image = nullptr, *trans = nullptr;
  ~LayerFileRecord();
};

// The blend-mode keys of layer records, by mode 0 to 18.
const char *BlendModeKey(int mode);
// The mode of a key compared in upper case; Normal (0) for an unknown key.
int BlendModeFromKey(const char key[4]);

// Tells a layered file by its first four bytes ("8BPS" or "LV40").
BOOL IsLayeredFile(LPCSTR path);

class CRWLayers : public refCount {
 public:
  CRWLayers(CLayersManager *layers, CFile *file);  // reading or writing a stream
  explicit CRWLayers(CLayersManager *layers);      // writing a path with WriteFile
  explicit CRWLayers(CFile *file);                 // layer references only
  ~CRWLayers() override;

  // Fills the empty stack from the stream; layer_err_fread when the stream cannot be read.
  // A cancel leaves the stack without layers and answers 0.
  int ReadLayers(BOOL showProgress);
  // Writes the layered file through a temporary file beside the target, renamed over it
  // when complete. ".LVD" paths take the own variant unless SetOwnVariant chose.
  void WriteFile(LPCSTR path, BOOL composite);
  // Writes the body at the stream's position; 1, or 0 when the user stopped the merged image.
  int WriteLayers(BOOL composite);
  void SetOwnVariant(BOOL own) { m_own = own ? 1 : 0; }

  // Layer references of in-process drag and drop: a token of the layers offered.
  void WriteLayerReference(CLayer *layer);
  void ReadLayerReference(CLayer **out);

  const LayeredFileInfo &Info() const { return m_info; }

 private:
  CLayersManager *m_layers = nullptr;
  CFile *m_file = nullptr;
  int m_own = -1;
  LayeredFileInfo m_info;
};

// The registry behind layer references: a layer offered for dragging gets a non-zero token
// (the registry holds a reference until it is withdrawn); an unknown token finds nothing.
DWORD OfferLayerForDrag(CLayer *layer);
void WithdrawLayerFromDrag(DWORD token);
CLayer *FindDraggedLayer(DWORD token);  // no reference added

// Reads only the merged image of a layered file into a new work area; null when the file is
// not usable. The platform's file exceptions pass to the caller.
ZkWA2000::WA *ReadLayeredFileComposite(LPCSTR path, CProgress *progress);

// ---- pieces of the layout (used by CRWLayers; exposed for the tests)
void WriteFileHeader(LfStream &s, CLayersManager *m, LayeredFileInfo &fi);
void ReadFileHeader(LfStream &s, CLayersManager *m, LayeredFileInfo &fi);
BOOL IsTextLayerRecord(LfStream &s, LayeredFileInfo &fi);
void WriteLayerRecord(LfStream &s, CLayer *l, LayerFileRecord &rec, LayeredFileInfo &fi);
void ReadLayerRecord(LfStream &s, LayerFileRecord &rec, LayeredFileInfo &fi);
void WriteChannels(LfStream &s, CLayer *l, LayerFileRecord &rec, LayeredFileInfo &fi);
int ReadChannels(LfStream &s, LayerFileRecord &rec, LayeredFileInfo &fi);
int ReadImageData(LfStream &s, LayerFileRecord &rec, LayeredFileInfo &fi);
int FinishLayeredFile(LfStream &s, CLayersManager *m, LayeredFileInfo &fi, BOOL merged);
int WriteMergedImage(LfStream &s, CLayersManager *m, LayeredFileInfo &fi);

// Slices resource (image resource 1050).
DWORD GetSlicesResourceSize(CLayersManager *m, BOOL own);
void WriteSlicesResource(LfStream &s, CLayersManager *m, const char sig[4], BOOL own);
bool ReadSlicesResource(CLayersManager *m, const BYTE *data, size_t size, BOOL own);
