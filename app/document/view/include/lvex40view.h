// The image view: the window in which one document is shown and edited. Each view of a
// document has its own zoom, scroll origin, display options, grid, guide, ruler and slice
// switches and its own draw context; composing is the document's redraw map's, the view
// tells the map what it shows and paints what the map reports as composed.
//
// Coordinates: image x from the left, image y upward from the bottom row (a RECT's top holds
// the lower y); window (client) coordinates count y downward. The grid and ruler origin, guide
// positions and the coordinate texts count rows from the top.
#pragma once

#include <windows.h>
#include <win/afxwin.h>
#include <win/afxdoc.h>

#include <drawctx.h>
#include <maprect.h>
#include <xformlib.h>

#include <lvex40doc.h>
#include <uiframework.h>
#include <zelkoscroll.h>

#include <mutex>
#include <string>
#include <vector>

// A draw context that cannot be made (the draw-context library's error).
struct zkdrawerror {};

// The image-view window class (registered once by RegisterImageViewClass).
#define LV_IMAGEVIEW_CLASS "ZK_LVIMAGEVIEW40"

// Messages of the view.
enum : UINT {
  WM_LV_VIEWACTIVE = 0x4DC,     // to its own window: 1 activated, 0 deactivated; the other view
  WM_LV_SMOOTHEDGE = 0x4EA,     // re-apply the selection's smooth edge (duplicates collapsed)
  WM_LV_EMPTYREGION = 0x4F0,    // wParam a region to be emptied; answer 1
  WM_LV_FLUSHREDRAW = 0x51B,    // the notifier's collected region is invalidated
};

// Commands of the view.
enum : UINT {
  ID_VIEW_ORIGINAL = 32979,
  ID_VIEW_ORIGINAL2 = 32805,
  ID_VIEW_ZOOMIN = 32801,
  ID_VIEW_ZOOMOUT = 33126,
  ID_VIEW_ZOOMMODE = 33114,
  ID_VIEW_CORRECTSIZE = 32977,
  ID_VIEW_RATIO_FIRST = 32980,  // 1:32 ... 32:1
  ID_VIEW_RATIO_LAST = 32992,
  ID_VIEW_SHOWGRID = 32925,
  ID_VIEW_SNAPGRID = 32926,
  ID_VIEW_SHOWGUIDES = 32927,
  ID_VIEW_SNAPGUIDES = 32928,
  ID_VIEW_SHOWRULERS = 32929,
  ID_VIEW_LOCKGUIDES = 32933,
  ID_VIEW_CLEARGUIDES = 32934,
  ID_VIEW_SHOWSLICES = 33079,
  ID_VIEW_DISPLAYOPTIONS = 33093,
  ID_VIEW_REPAINT = 33095,
};

// ---- zoom arithmetic ------------------------------------------------------------------------
namespace lvzoom {
// The ladder of zoom steps, 1 to 3200 percent.
extern const int kSteps[27];
// p held to 1 ... 3200 (a value that is no number gives 100).
double ClampPercent(double p);
// The step nearest to p (ties to the smaller one).
int NearestStep(double p);
// The first step strictly above (or below) p; p itself (clamped) when there is none.
double NextStep(double p, bool up);
// The window extent of an image extent at p percent: ceil(extent * p / 100), at least 1,
// at most INT_MAX / 2.
LONG ZoomedExtent(int extent, double p);
// The zoom mapping of a W x H image onto Wz x Hz window pixels (y reversed).
ZKXFORM Mapping(int width, int height, LONG wz, LONG hz);
// The mapping of a zoom percentage.
ZKXFORM MappingForPercent(int width, int height, double p);
// Image pixels per window pixel of an axis; throws xfol_castoverflow when its denominator
// does not fit 32 signed bits.
double Ratio(const XFFACT &f);
// The divisor of the first zoom: 1 when the image fits (or the client is empty), else the
// larger of the two ceilings rounded up to an even number.
int FirstZoomDivisor(int neededW, int neededH, int clientW, int clientH);
// The percentage of the first zoom of a W x H image shown in a client of cw x ch.
int FirstZoomPercent(int width, int height, int clientW, int clientH);
}  // namespace lvzoom

// ---- ruler and coordinate texts ---------------------------------------------------------------
// A value in pixels at a resolution (dots per inch) in a unit: 0 cm, 1 inches, 2 pixels,
// 3 points; "" for another unit.
std::string FormatRulerValue(long value, int resolution, int unit);

// ---- the Navigator's zoom arithmetic (zooms in hundredths of a percent) ----------------------
int GetZoomSliderPos(int zoom, int maxZoom, int minZoom);
int GetZoomFromSliderPos(int pos, int maxZoom, int minZoom);
std::string FormatZoomPercent(int zoom);
// The typed text as hundredths of a percent, held to 100 ... 320000 (1 to 3200 percent).
int ParseZoomPercent(const char *text);

// ---- what the view needs of the application -------------------------------------------------
class CLvex40View;
class CViewHost {
 public:
  virtual ~CViewHost() {}
  // The process-wide active image window.
  virtual void SetActiveImageWindow(HWND w) { m_active = w; }
  virtual HWND ActiveImageWindow() { return m_active; }
  // May an image command run now (no interactive transform forbids it)?
  virtual BOOL IsCommandAllowedInTransform() { return TRUE; }
  // May the command run now? While a transform runs only the program's list of view commands
  // may (grid, guides, rulers, slices, window size, display options).
  virtual BOOL CommandAllowedInTransform(UINT) { return IsCommandAllowedInTransform(); }
  // The client size of the MDI client the frames live in (0 x 0: unknown).
  virtual SIZE MdiClientSize() { return SIZE{0, 0}; }
  // The grid: colour, style, step with its unit (0 cm, 1 inches, 2 pixels, 3 points; each view
  // converts it at its image's horizontal resolution), subdivisions; the guides' colour and style.
  virtual void GridSettings(unsigned long *colour, int *style, double *step, int *unit, int *subdivisions);
  virtual void GuideSettings(unsigned long *colour, int *style);
  // The frame's ruler value the grid takes: the least spacing of drawn grid lines (window pixels).
  virtual int GridResolution() { return 8; }
  // The ruler unit: 0 cm, 1 inches, 2 pixels, 3 points.
  virtual int RulerUnit() { return 2; }
  // The main frame's status bar, whose font lines up the coordinate texts (null: none).
  virtual HWND StatusBarWindow() { return nullptr; }
  // Status-bar and title refreshes.
  virtual void UpdateImageStatusText() {}
  // The status bar's sources: a handle for a pane (0 to 2) at a priority (0 when there is no
  // status bar), its text and its going.
  virtual int RegisterStatusSource(int pane, int priority, int buffered) { (void)pane, (void)priority, (void)buffered; return 0; }
  virtual void UnregisterStatusSource(int handle) { (void)handle; }
  virtual void SetStatusMessage(int handle, const char *text) { (void)handle, (void)text; }
  virtual void DeleteStatusMessage(int handle) { (void)handle; }
  virtual void UpdateFrameTitle(HWND) {}
  // The Navigator follows the view's zoom and scroll position.
  virtual void UpdateNavigatorRect(CLvex40View *) {}
  // The view became the active one: the palettes, the attributes and brush windows follow it.
  virtual void ViewActivated(CLvex40View *) {}
  // The view's frame sets up its rulers for the view (size, resolution, unit, zoom, origin,
  // shown or not), or follows a scroll or zoom (offsets and scale, rulers redrawn).
  virtual void InitRulers(CLvex40View *) {}
  virtual void UpdateRulers(CLvex40View *) {}
  // The process-wide switch for fitting frames to their images (off while a workspace is
  // restored).
  virtual BOOL FitWindows() { return TRUE; }
  // The application's monitor gamma.
  virtual ZK_MG MonitorGamma() { return ZK_MG(); }
  // The host's selection fragment of the view window (a new share), null when none.
  virtual FRAGMENT *HostSelection(HWND view);
  // The "Modify Selection" dialog (template, largest value, name): 1 on OK with the value.
  virtual int ModifySelectionDialog(UINT templateId, int largest, const char *name, int *value);
  // The document fills the view's context menu with the layers under an image point (command
  // n: the layer at position n - 1 from the bottom); 1 when it added any.
  virtual int FillLayersMenu(CLvex40Doc *doc, HMENU menu, POINT imagePoint);
  // The document's modification of a selection (0 border, 1 smooth, 2 expand, 3 contract): a
  // new fragment or null.
  virtual FRAGMENT *ModifySelection(CLvex40Doc *doc, FRAGMENT *selection, int value, int mode);
  // The "Numeric Transform" dialog over the object's rectangle: IDOK with the choices.
  virtual int NumericTransformDialog(const RECT &object, struct NUMXFORM *out);
  // While an interactive transform runs the program's main windows are disabled (0) and the
  // current tool dropped; enabled (1) again at its end, the tool taken up again.
  virtual void EnableMainWindows(BOOL) {}
  // The main frame's Move flag: an activated view takes up the layer-move tool while it is set.
  virtual BOOL MoveToolOn() { return FALSE; }
  // A painting tool is current (its right button is its own, not the layers menu's).
  virtual BOOL PaintingBrushCurrent() { return FALSE; }
  // The pointer over the transforming view while a handle is dragged: its coordinate text for
  // the status bar, the client point for the ruler marks.
  virtual void ShowTransformPointer(CLvex40View *, const char *, POINT) {}
  // The program's colour-management settings while its functions are bound: the monitor
  // profile (null for none), the target profile (null unless proofing) and the two intents.
  virtual BOOL ColorManagement(const char **, const char **, int *, int *) { return FALSE; }

 private:
  HWND m_active = nullptr;
};
CViewHost *ViewHost();
void SetViewHost(CViewHost *host);  // null: the plain default

// The view's texts (the program's string resources, by id).
const char *ViewText(UINT id);

BOOL RegisterImageViewClass();
BOOL IsImageViewWindow(HWND w);
// What the current painting tool draws over the image after the view's paint (the program
// sets it).
typedef void (*ToolOverlayProc)(CLvex40View *view, HDC dc);
void SetToolOverlayProc(ToolOverlayProc proc);

// What the paint draws over the image while a view shows slices (the web output sets it).
typedef void (*SliceOverlayProc)(CLvex40View *view, HDC dc, const RECT *paint);
void SetSliceOverlayProc(SliceOverlayProc proc);


// A handle object of the transformation engine: the handles, their cursors and the geometry
// of one interactive transform. The view owns it while the transform is pending.
class TInterface {
 public:
  virtual ~TInterface() {}
  // Nonzero when the handles could be shown around the rectangle (image coordinates).
  virtual int Begin(CLvex40View *view, const RECT &rc) = 0;
  // Where the transformed part's origin lies.
  virtual void Position(POINT *out, const RECT &source, int flag) = 0;
  // A new transformed work area (flags 1, 1 for images, 0, 0 for masks), or null.
  virtual ZkWA2000::WA *Transform(ZkWA2000::WA *wa, int ox, int oy, const RECT &source, int f1, int f2) = 0;
  virtual int SetCursor(HWND w, UINT hit, UINT msg) = 0;
  virtual void ButtonDown(int x, int y) = 0;
  virtual void PointerMove(int x, int y) = 0;
  virtual void ButtonUp(int x, int y) = 0;
  virtual void SetKeyState(int state) { keyState = state; }
  virtual void DrawHandles(HDC dc) = 0;  // XOR: a second call erases
  virtual void Scrolled(int dx, int dy) = 0;
  // Read after a button release.
  int geometryChanged = 0, moved = 0;
  int keyState = 0;
};
struct TransformState;
// The window of the view that transforms (null when none).
HWND TransformWindow();

// The point-picking mode (one at a time): clicks and dragged rectangles on the view go to the
// callback (client point) or to the view's ZoomToRect; a key ends it.
typedef void (*PointPickCallback)(POINT *client, void *user);
int BeginPointPicking(CLvex40View *view, HCURSOR overView, HCURSOR elsewhere, PointPickCallback callback, void *user);
void EndPointPicking();
BOOL PointPickingRuns(const CLvex40View *v);
BOOL PointPickingActive();  // on any view
bool PointPickMessage(CLvex40View *v, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result);

// The notifier the draw context asks to repaint: it collects the regions and posts
// WM_LV_FLUSHREDRAW to the view window.
class REDRAWNTF : public ZK_REDRAWNTF {
 public:
  explicit REDRAWNTF(HWND w);
  ~REDRAWNTF() override;
  int Notify(ZK_DRAWCONTEXT *dc, HRGN first, HRGN second, int erase) override;
  int ColorsChanged(ZK_DRAWCONTEXT *) override { return 0; }
  void FlushInvalidRgn();
  HWND m_wnd;
  HRGN m_rgn;
  int m_erase = 0;
  std::mutex m_lock;  // the worker's composing may notify while the window flushes
};

// The view's drop target: layers dragged from the Layers palette.
class CDropTargetView : public CLvDropTarget {
 public:
  CLvex40View *m_view = nullptr;
  DROPEFFECT OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  BOOL OnDrop(CWnd *wnd, COleDataObject *data, DROPEFFECT effect, CPoint point) override;
};

class CLvex40View : public CZelkoScrollView, public CDocImageView, public CMapRectView {
 public:
  CLvex40View();
  ~CLvex40View() override;

  // Makes the window (class "ZK_LVIMAGEVIEW40") as a child of parent and attaches the
  // document: the first zoom, the draw context, the redraw map.
  BOOL CreateForDocument(CLvex40Doc *doc, CWnd *parent, const RECT &rc, UINT id = 0xE900);
  CLvex40Doc *Doc() const { return m_doc; }

  // ---- life and attachment
  void OnInitialUpdate() override;
  int SetInitialZoom();
  int InitEmbeddedView();
  void ApplyColorManagement() override;
  // Throws zkdrawerror when the draw context cannot be made (no draw context afterwards).
  int AttachImage(ZkWA2000::WA *image);
  int RecreateDrawContext();
  void ResetDisplayOptions();
  int ApplyDisplayOptions();
  // The program's grid and guide settings to the draw context (after they changed).
  void ApplyGridSettings();
  ZK_CDOPTFV GetDisplayOptions(int type) const;
  void SetDisplayOptions(int type, const ZK_CDOPTFV &o);

  // ---- drawing
  void InvalidateImageRect(const RECT *rc, BOOL erase);
  int UpdateDrawTransform(BOOL redraw);
  void CheckVisibleRect();
  void UpdateScrollSizes(BOOL redraw);
  void OnActivateView(BOOL activate, CView *activated, CView *deactivated) override;
  void Activate();
  // The frame's system-menu Close item: "&Close && Return to %s" for an embedded document with
  // one view and a container name, else "&Close".
  void UpdateCloseMenuItem();
  void Deactivate(CLvex40View *next);

  // ---- zoom
  double Percent() const { return m_percent; }
  const ZKXFORM &Zoom() const { return m_zoom; }
  double ZoomRatio() const;  // image pixels per window pixel (x axis)
  void ZoomToPercent(double p);
  void SetZoom(double p);
  void SetZoomAndFitFrame(double p, BOOL fitOnly);
  // The frame resized so that the view shows the zoomed image (with the clamp flag cut to the
  // MDI client and moved inside it).
  void FitFrameToImage(BOOL clampToClient);
  void ZoomAtPoint(POINT pt, BOOL isImagePoint);
  // The pending zoom ZoomAtPoint takes next.
  void PreparePendingZoom(double p);
  int BeginZoomMode(double p);
  void ZoomToRect(int x1, int y1, int x2, int y2, BOOL imagePoints);
  BOOL ZoomCommandEnabled(UINT id, BOOL *checked);
  // The view's commands (zoom, grid, guides, rulers, slices, display options, repaint,
  // selection, transforms), from its own window or from the menus' and bars' road.
  static BOOL IsViewCommand(UINT id);
  BOOL OnViewCommand(UINT id);
  // The item state of one of the view's commands (enabled, checked, the texts that follow a
  // switch), narrowed while a transform runs; FALSE for any other command.
  BOOL UpdateViewCommand(CCmdUI *ui);
  // Command 33093: the draw-context library's colour and dither options for the composite's
  // pixel type; applied to the view as they change.
  void OnColorDitherOptions();
  POINT ScrollOrigin() const { return POINT{m_x, m_y}; }
  void ScrollToPoint(int x, int y);
  // Scrolls (held to the bars' limits) and moves the drawing, the handles and the Navigator's frame.
  BOOL OnScrollBy(CSize size, BOOL doScroll = TRUE) override;
  SIZE ZoomedSize() const;
  int GetViewGeometry(POINT *origin, SIZE *size, double *percent) const;

  // The views of this view's document (this one among them).
  std::vector<CLvex40View *> ViewsOfDocument() const { return DocViews(); }

  // ---- coordinates
  RECT GetImageRect() const;
  POINT ClampToImage(POINT p) const;
  POINT ClientToImage(POINT p) const;
  POINT ImageToClientPoint(POINT p) const;

  // ---- grid and guides
  void SetShowGrid(BOOL on);
  void SetShowGuides(BOOL on);
  LONG ClientToGuidePosition(POINT client, int horizontal) const;
  RECT GetGuideLineRect(LONG position, int horizontal) const;
  int HitTestGuide(POINT client, int *horizontal);
  void SnapToGuides(RECT rc, POINT *offset);
  void AddGuideToViews(LONG position, int horizontal);
  void RemoveGuideFromViews(LONG position, int horizontal);
  void ClearGuides();
  void TrackGuide(POINT client, BOOL existing);
  void DrawGuideTracking(POINT client);
  void EndGuideTracking(int x, int y, BOOL cancelled);

  // ---- the move tool
  int SetTracker(int wanted);
  // The move tool's host hook set (1; also without a host) or removed.
  int CreateMoveTool();
  void DeleteMoveTool();
  struct MoveToolState *m_moveHook = nullptr;
  int BeginLayerMove(CLayer *layer, int x, int y, BOOL isImagePoint, BOOL undoAtFirstMove);
  void MoveLayer(int x, int y, BOOL isImagePoint);
  void EndLayerMove(int x, int y, BOOL isImagePoint);
  int SnapImageRectOffset(const RECT &rc, POINT *offset);
  BOOL OnMoveKey(UINT vk);
  bool ScrollKey(UINT vk);
  void DeferMovedLayers();
  void FixSelectionToMovedLayer();

  // ---- selection commands
  BOOL SelectionCommandEnabled(UINT id, BOOL *checked);
  void OnInvertSelection();
  void OnDeleteSelection();
  void OnModifySelection(UINT templateId, int largest, const char *name, int mode);
  void HideSelectionEdges(BOOL hide);

  // ---- free transform
  // Starts a transform of the active layer with the handle object (taken over, also on failure).
  int BeginLayerTransform(TInterface *handles);
  // The move tool's press with Shift or the left Ctrl key over a selection: the selected part
  // of the active layer becomes a new layer (Shift cuts it out); TRUE when one was made.
  BOOL CopySelectionToNewLayer();
  // The move tool's press: the copy above when asked for, then the active layer's move.
  int BeginMoveOrCopy(int x, int y);
  // Starts a transform of the selection outline (the whole image for an empty selection).
  int BeginSelectionTransform(TInterface *handles);
  void PreviewSelection();
  // The transform commands (32876 selection outline, 32882 free transform, 32877 distort, 32878
  // perspective, 32879 skew, 32880 rotate, 32881 scale, 32924 numeric): TRUE when the id is one.
  BOOL OnTransformCommand(UINT id);
  BOOL TransformCommandEnabled(UINT id);
  // Command 32924: the selection through the "Numeric Transform" dialog.
  void OnNumericTransform();
  // With a pending transform: asks whether to apply it; FALSE when the user cancelled.
  BOOL CanCloseTransform();
  int StartTransform(TransformState *t, const RECT &around);
  BOOL IsTransformActive() const { return m_transform != nullptr; }
  void PreviewTransform();
  void PreviewMove();
  void CommitTransform();
  void CancelTransform();
  void EndTransform();
  bool TransformMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result);
  // One message for the pending transform from its host hook (class 1, 2 or 4) or, without a
  // host, from the view's own window procedure (class 0: mouse and keys); true when taken.
  bool TransformInput(const MSG &m, int cls, LRESULT *result);
  // The transform commands from the program's menus (frame, view, document routing).
  BOOL OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *info) override;
  TransformState *m_transform = nullptr;
  TInterface *TransformHandles() const;

  // ---- dropped layers
  // The dragged-layer stream (resolution word, layer token) dropped at a client point: a copy
  // of the layer centred there under a new name; 0 when nothing was dropped.
  int DropLayerStream(CFile *file, POINT client);
  CDropTargetView m_dropTarget;

  // ---- rulers and coordinate texts
  std::string FormatPointerCoords(int x, int y, BOOL isImagePoint) const;
  std::string FormatRectCoords(RECT rc, BOOL isImageRect) const;
  // Blanks before a coordinate text, so that its comma stays in one place in the status bar's
  // font as the values grow and shrink.
  static std::string PadCoordinateText(const std::string &text);

  // ---- CDocImageView
  HWND ImageWindow() const override { return m_hWnd; }
  void InvalidateImage(const RECT &imageRect, BOOL erase) override { InvalidateImageRect(&imageRect, erase); }
  void ResetImage() override { RecreateDrawContext(); }
  // ---- CMapRectView
  HWND MapWindow() const override { return m_hWnd; }
  RECT MapClientRectToImage(const RECT &client) override;
  POINT MapClientPointToImage(POINT client) override;
  LRESULT OnRectComposed(WPARAM wParam, LPARAM lParam) override;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The view's own handling of a message no host hook took (the application's own hook of
  // class 4 calls it; without hooks the window procedure does).
  LRESULT HandleViewMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnDraw(CDC *) override {}

  // ---- state (public for the commands of the shell and for tests)
  int m_attached = 0;
  WAINFO m_info = {};
  RECT m_visible = {};
  int m_firstActivation = 1;
  int m_zoomMode = 0;
  mutable std::recursive_mutex m_viewLock;
  ZK_DRAWCONTEXT *m_dc = nullptr;
  REDRAWNTF *m_ntf = nullptr;
  ZK_CDOPTFV m_options[7];
  ZKXFORM m_zoom;
  double m_percent = 100.0;
  int m_showGrid = 0, m_snapGrid = 0, m_draggingOrigin = 0, m_showGuides = 0, m_lockGuides = 0, m_snapGuides = 0;
  int m_originX = 0, m_originY = 0;
  int m_showRulers = 0;
  int m_guideOrientation = 0, m_guideIndex = -1, m_lastDragX = 0, m_lastDragY = 0;
  int m_showSlices = 0;
  int m_edgesHidden = 0;
  // m_x, m_y: the scroll origin (negative while a smaller image is centred), m_centre: centring
  int m_smoothEdges = 0;  // smooth-edge re-applications done (0x4EA)
  HCURSOR m_prevCursor = nullptr;
  int m_xorShown = 0;
  int m_tracking = 0;  // a guide follows the mouse
  int m_moveWanted = 0, m_moveTool = 0, m_moving = 0;  // the XOR guide line is on the window

  // The six switches a new view starts with (grid, snap grid, guides, snap guides, slices,
  // rulers).
  static int s_defaults[6];

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool *handled);
  void OnPaint();
  BOOL OnEraseBkgnd(HDC dc);
  void OnSize();
  void SetZoomTransform(const ZKXFORM &mapping);
  SIZE TrueClientSize() const;
  int ShowCompositeFromTopLeft();
  void StoreDefaults();
  void ConfigureDrawContext();
  void SetGridAndGuideParams();
  void XorLine(HDC dc, POINT p, int orientation);
  CMapRect *Map() const;
  std::vector<CLvex40View *> DocViews() const;
  CLvex40Doc *m_doc = nullptr;
  int m_guidePreviousShown = 0;
};
