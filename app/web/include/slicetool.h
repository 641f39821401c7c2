// The slice tool and the slices drawn over the image views: the one CSliceTool that makes and
// edits the active image's slices with the mouse through the host's hook chain, the outline of
// every slice the view's paint draws, the selection of a slice in a view and the redraws of
// all views of a document.
#pragma once

#include <windows.h>
#include <win/afx.h>

#include <vector>

#include "slice.h"
#include "sliceedit.h"

class CLvex40View;
class CLvex40Doc;

// ---- what the slice tool needs of the program ---------------------------------------------------
class CSliceHost {
 public:
  virtual ~CSliceHost() {}
  // The tool's status-bar source: the text shown, or removed (null).
  virtual void SetStatusText(const char *text) { (void)text; }
  // A command to the main window ("S&lice", "&Clear Slices").
  virtual void SendMainCommand(UINT id) { (void)id; }
  // The top-level window the palette belongs to (the active image's frame), null for none.
  virtual HWND ActiveImageTopWindow() { return nullptr; }
  // The main window (the palette's owner without an image).
  virtual HWND MainWindow() { return nullptr; }
  // Every open image document (the "Slice Options" dialog renames all of them).
  virtual std::vector<CLvex40Doc *> Documents() { return {}; }
};
CSliceHost *SliceHost();
void SetSliceHost(CSliceHost *host);  // null: the plain default

// The view's paint draws the slices (and the program's tool and palette are joined): called
// once at start.
void InstallSliceEditing();

// ---- the overlay --------------------------------------------------------------------------------
// "Slice": "style" (0 lines, 2 dots), "show_numbers", "color".
struct SliceOverlayPrefs {
  int style = 2;
  int showNumbers = 1;
  COLORREF color = 16483366;
};
SliceOverlayPrefs ReadSliceOverlayPrefs();
// The view's mapping as the slice geometry reads it (zoom, scroll position, image size).
SliceMapping SliceMappingOf(const CLvex40View *view);
// A label's text: "01" to "09", then the number.
CString SliceLabelText(int number);
void DrawSliceOverlay(CLvex40View *view, HDC dc, const RECT *paint);
void DrawSlice(CLvex40View *view, const CSlice *slice, HDC dc, const RECT *paint);
RECT MapSliceRect(const CLvex40View *view, const RECT &image);
// The outline, the label box (numbers shown) and with the flag the handles: a new region.
HRGN SliceRegion(CLvex40View *view, const CSlice *slice, BOOL handles);
void AddSliceRegion(CLvex40View *view, const CSlice *slice, HRGN region);

// ---- selection and redraws ---------------------------------------------------------------------
// Makes the slice at the index the selected one (outlines redrawn with the flag); the palette
// refreshed with it in any case. TRUE when the selection changed.
BOOL SelectSlice(CLvex40View *view, int index, BOOL redraw);
// The given slice selected in the view's document (none for null).
void SelectSliceHandle(CLvex40View *view, CSlice *slice);
// The region of the view (all of it for null) painted at once; the document's other views
// invalidated as a whole.
void InvalidateSliceViews(CLvex40View *view, HRGN region);
// The slices of a document renamed after its title (the palette refreshed with the flag).
void RenameDocumentSlices(CLvex40Doc *doc, BOOL refresh);
// "&Clear Slices": one whole-image slice again, as the step "Clear slices".
void ClearDocumentSlices(CLvex40Doc *doc);

// ---- the tool -----------------------------------------------------------------------------------
enum { SLICEMODE_SELECT = 0, SLICEMODE_SPLIT = 1, SLICEMODE_CREATE = 2, SLICEMODE_ERASE = 3 };
enum { SLICECARVE_RECT = 0, SLICECARVE_HORIZONTAL = 1, SLICECARVE_VERTICAL = 2 };

class CSliceTool {
 public:
  // Reads "Mode" and "Carve", loads the cursors, takes the active image view and hooks the
  // image views through the host.
  CSliceTool();
  virtual ~CSliceTool();
  CSliceTool(const CSliceTool &) = delete;
  CSliceTool &operator=(const CSliceTool &) = delete;

  virtual void SetView(CLvex40View *view);
  virtual int OnSetCursor(HWND w, UINT hit, UINT msg);
  virtual int OnLButtonDown(HWND w, UINT flags, int x, int y);
  virtual int OnLButtonUp(HWND w, UINT flags, int x, int y);
  virtual int OnMouseMove(HWND w, UINT flags, int x, int y);
  virtual void OnKeyDown(UINT vk);
  virtual void OnKeyUp(UINT vk);

  void SetMode(int mode) { m_mode = mode < 0 ? 0 : mode > 3 ? 3 : mode; }
  void SetCreateMethod(int method) { m_createMethod = method < 0 ? 0 : method > 2 ? 2 : method; }
  int Mode() const { return m_mode; }
  int CreateMethod() const { return m_createMethod; }
  CLvex40View *View() const { return m_view; }
  // The selected slice the tool last took (SelectSliceHandle).
  void TakeSelectedSlice(CSlice *slice) { m_selectedSlice = slice; }
  // The resource id of the cursor last set (0 none).
  UINT CursorId() const { return m_cursorId; }
  BOOL Dragging() const { return m_buttonDown; }

 private:
  POINT ToImage(POINT window) const;
  POINT Snap(POINT window) const;
  void SetCursorId(UINT id);
  void ReadSet();
  void ClearRead();
  void RecordStep(UINT textId);
  void AfterChange(CSlice *select);
  void ShowSlicesOn();
  // rubber band and highlighted line
  void BandStart(int handle, const RECT &start, POINT press);
  void BandStep(POINT mouse);
  void BandDraw(const RECT *imageRect);
  void BandErase();
  void LineDraw(const SliceEdge *edge);
  void LineErase();
  void ShowBandStatus();
  void RemoveStatus();
  void GrabEdge(POINT window, POINT image, BOOL narrow);
  void CollectGrabbed();

  CLvex40View *m_view = nullptr;
  void *m_hook = nullptr;
  DWORD m_handle = 0;
  int m_mode = 0, m_createMethod = 0;
  UINT m_cursorId = 0;
  BOOL m_buttonDown = FALSE;
  int m_clickedIndex = -1;
  CSlice *m_clickedSlice = nullptr;
  int m_selectedIndex = -1;
  CSlice *m_selectedSlice = nullptr;
  std::vector<CSlice *> *m_slices = nullptr;
  POINT m_pressPoint = {0, 0};     // image
  POINT m_pressWindow = {0, 0};
  POINT m_lastMouse = {0, 0};      // window, snapped
  BOOL m_cancelled = FALSE;
  BOOL m_edgeHover = FALSE;
  BOOL m_edgeDrag = FALSE;
  SliceEdge m_edge;
  LONG m_edgeGrabbed = 0;          // the edge's position when grabbed
  LONG m_edgeMoved = 0;            // the clamped distance it follows the mouse by
  std::vector<CSlice *> m_sideA, m_sideB;
  int m_handle2 = 0;               // the handle of the selected slice under the press point
  LONG m_limitSmaller = 0, m_limitLarger = 0;
  BOOL m_shiftDown = FALSE;
  BOOL m_status = FALSE;
  BOOL m_lineDrawn = FALSE;        // a segment was drawn during this drag
  BOOL m_dialogOpen = FALSE;
  POINT m_lineA = {0, 0}, m_lineB = {0, 0};
  int m_splitHighlight = -1;
  // the rubber band
  int m_bandHandle = 0;
  RECT m_bandStart = {}, m_bandCurrent = {};
  BOOL m_bandShown = FALSE;
  RECT m_bandDrawn = {};           // window
  std::vector<SliceNeighbour> m_neighbours, m_anchors;
  BOOL m_lineShown = FALSE;
  RECT m_lineRect = {};            // window
};

// The one slice tool (null when none).
CSliceTool *GetSliceTool();
// Makes the tool when there is none (the palette shown, the view's slices switched on).
CSliceTool *CreateSliceTool();
void DeleteSliceTool();
// The mode and method of the settings ("SLICE OPTIONS": "Mode", "Carve"), clamped.
int ReadSliceMode();
int ReadSliceCarve();
