// What the document's layer, mask, alignment and image commands need of the program beyond
// CDocHost: the dialogs they open (New layer, Layer options, Remove Layer Mask, Image Size,
// Canvas, Rotate, Duplicate Layer), new documents made from a stack or a layer, frames,
// rulers, slices and the crop tool. One process-wide object (SetDocCommandHost); the
// program installs its own. Without it every dialog answers Cancel and nothing is made.
#pragma once

#include <windows.h>
#include <win/afx.h>

#include <vector>

#include <imagexform.h>

class CLvex40Doc;
class CLayer;
class CLayersManager;
class CDocImageView;
class CAbstractWriteWA;
struct FRAGMENT;
namespace ZkWA2000 {
class WA;
}

// The New layer dialog's values: the name, the blend mode's name, opacity in percent, the
// grouping option and the further choice (fill with the mode's neutral colour).
struct NewLayerValues {
  CString name;
  CString blendModeName = "Normal";
  int opacity = 100;
  BOOL group = FALSE;
  int extra = 0;
};

// The Numeric Transform dialog's answer: each part with its switch. The offset is relative, or
// with relative 0 an absolute position, in the dialog's coordinates (y down); the quad's
// corners are relative to the object's top-left corner; the angle in degrees.
// The Frame dialog's choices: frame and mat widths in pixels, the frame's shape (0 Flat,
// 1 Notched, 2 Round), the light (0 top left, 1 top right, 2 bottom right, 3 bottom left,
// 4 centre), the mat colour and the chosen style and mat names.
struct FrameValues {
  int frameWidth = 0, matWidth = 0;
  int shape = 0, light = 0;
  COLORREF matColor = RGB(255, 255, 255);
  CString style, mat;
};

struct NumericTransformValues {
  BOOL move = FALSE, relative = TRUE;
  POINT offset = {0, 0};
  BOOL size = FALSE;
  int width = 0, height = 0;
  BOOL skew = FALSE;
  XFORMQUAD quad = {};
  BOOL rotate = FALSE;
  double angle = 0.0;
};

class CDocCommandHost {
 public:
  virtual ~CDocCommandHost() {}
  // New layer: the values start with the proposals; IDOK with the choice, else IDCANCEL.
  virtual int NewLayerDialog(CLvex40Doc *, NewLayerValues &, BOOL) { return IDCANCEL; }
  // Layer options of the layer (the dialog applies them itself); IDOK or IDCANCEL.
  virtual int LayerOptionsDialog(CLvex40Doc *, CLayer *, BOOL) { return IDCANCEL; }
  // "Apply mask to layer before removing ?": 0 Cancel, else 1 with apply 1 (Apply) or 0 (Discard).
  virtual int RemoveLayerMaskDialog(int *) { return 0; }
  // Image Size: width, height and resolutions in and out, interpolation out; IDOK or IDCANCEL.
  virtual int ImageSizeDialog(int &, int &, int &, int &, int, long long, int &) { return IDCANCEL; }
  // Canvas: the new canvas rectangle in the old image's coordinates; IDOK or IDCANCEL.
  virtual int CanvasDialog(int, int, int, int, RECT &) { return IDCANCEL; }
  // Rotate: degrees, positive clockwise; IDOK or IDCANCEL.
  virtual int RotateDialog(double &) { return IDCANCEL; }
  // Duplicate Layer: the target (null for a new document), the new name, the activate flag.
  virtual int DuplicateLayerDialog(CLvex40Doc *, CLvex40Doc *&, CString &, BOOL &) { return IDCANCEL; }
  // A new document from a stack (kind 3 of the creation record) or from a layer; null when
  // none was made.
  virtual CLvex40Doc *OpenDocumentFromStack(CLayersManager *) { return nullptr; }
  virtual CLvex40Doc *NewDocumentFromLayer(CLayer *, const char *) { return nullptr; }
  // The frame of the document's first view comes forward; the main frame comes forward.
  virtual void ActivateDocument(CLvex40Doc *) {}
  virtual void ActivateMainFrame() {}
  // The active view's frame fitted to the image; every view's rulers set up again.
  virtual void FitFrameToImage(CLvex40Doc *) {}
  virtual void InitRulers(CLvex40Doc *) {}
  // Slices renamed after the document; the slice options palette refreshed.
  virtual void RenameSlices(CLvex40Doc *) {}
  virtual void UpdateSliceDialog() {}
  // The interactive crop tool ("Crop_Tool"): 0 started, else the host error shown.
  virtual int StartCropTool(CLvex40Doc *) { return 0; }
  virtual BOOL CropToolRegistered() { return FALSE; }
  // Apply Image (mixing 0) or Mixing (1) bound to the document; IDOK or IDCANCEL.
  virtual int ApplyImageDialog(CLvex40Doc *, BOOL) { return IDCANCEL; }
  // A one-line prompt (the layer's web link): IDOK with the text, else IDCANCEL.
  virtual int PromptDialog(const char *, CString &) { return IDCANCEL; }
  // The edge template dialog over the layer's image (white background): IDOK with the
  // template and the light (0 none, 1 top left, 2 top right, 3 bottom left, 4 bottom right).
  virtual int EdgeDialog(CLvex40Doc *, ZkWA2000::WA *, UINT &, int &) { return IDCANCEL; }
  // The image history dialog over the step names (current the position of the document's
  // state); while the user moves it calls doc->ApplyHistoryStep. IDOK with the chosen index.
  virtual int HistoryDialog(CLvex40Doc *, const std::vector<CString> &, int, int &) { return IDCANCEL; }
  // The frame and mat dialog over the flattened picture: IDOK with the choices.
  virtual int FrameDialog(CLvex40Doc *, ZkWA2000::WA *, FrameValues &) { return IDCANCEL; }
  // The framed picture (pixel type, width, height) the picture factory composes row by row;
  // one reference for the caller, null when it cannot.
  virtual ZkWA2000::WA *ComposeFrame(int, int, int, const FrameValues &) { return nullptr; }
  // Printing (marks 0: the Print dialog, 1: Print Marks) from the source, the title the job
  // name.
  virtual void PrintImage(CAbstractWriteWA *, const char *, BOOL) {}
  // The web export dialogs (0 GIF, 1 JPEG, 2 PNG) over the flattened picture, the selection
  // (null for none) and the document's own stack; IDOK or IDCANCEL.
  virtual int ExportDialog(CLvex40Doc *, int, ZkWA2000::WA *, FRAGMENT *) { return IDCANCEL; }
  // The Numeric Transform dialog over the object's rectangle; IDOK with the values.
  virtual int NumericTransformDialog(CLvex40Doc *, const RECT &, NumericTransformValues &) { return IDCANCEL; }
  // Whether the text window is open (the Text submenu is disabled while it is).
  virtual BOOL TextWindowOpen() { return FALSE; }
};
CDocCommandHost *DocCommandHost();
void SetDocCommandHost(CDocCommandHost *host);  // null: the plain host (Cancel, nothing made)
