// The image document: one open image served as an OLE server document. It owns the layer
// stack under its lock, the edit mode, the selection, the undo lists, the redraw queue that
// composes for its views, the rectangle modified since the last undo step and the copies of
// the edited pixels that tools read while they write. Every change of layers goes through
// it: preview off, undo step, change, palettes, preview on, redraw.
#pragma once

#include <windows.h>
#include <win/afxole.h>

#include <fraglib.h>
#include <layermgr.h>
#include <webslices.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "backup.h"

struct LVSITE;
class CProgress;
class CMapRect;
class CLvex40Doc;
struct DROPSHADOW;
struct XFORMQUAD;
typedef int (*XformProgress)(int position, int total);

// Window messages of the document.
enum : UINT {
  WM_LV_ACTIVELAYER = 0x4DA,  // to the active image window: 0 before (old index), 1 after (new)
  WM_LV_MASKMODE = 0x4DB,     // to every view: 1 entering, 0 leaving mask mode; the layer index
  WM_LV_VIEWNOTE = 0x4DD,     // to the views: 0/2 edited work area, 4 selection, 6 removed, 7, 8
  WM_LV_FLATSTATE = 0x4E3,    // to the active image window: 1 became flat, 0 layered
};

// What the document needs of one of its views. The image view registers itself with
// AddImageView and leaves with RemoveImageView.
class CDocImageView {
 public:
  virtual ~CDocImageView() {}
  virtual HWND ImageWindow() const = 0;  // null once the window is gone
  // Invalidate the image rectangle (image coordinates, y up) mapped to the window.
  virtual void InvalidateImage(const RECT &imageRect, BOOL erase) = 0;
  // Re-read the image after a change of size or stack.
  virtual void ResetImage() = 0;
  // The program's current colour-management settings applied to what the view shows, repainted.
  virtual void ApplyColorManagement() {}
};

// What the document needs of its redraw map: cells queued for the worker, the worker stopped
// and restarted around a change of the stack, everything composed at once.
class CDocRedraw {
 public:
  virtual ~CDocRedraw() {}
  virtual void SetImageSize(int width, int height) = 0;
  virtual void QueueRect(const RECT &imageRect) = 0;
  virtual void StopWorker() = 0;     // stops and waits; the queue is kept
  virtual void RestartWorker() = 0;  // starts the worker again when anything is queued
  virtual void FinishNow() = 0;      // composes every queued cell on this thread
  // Whether queued cells wait that no view shows: the worker leaves them, so a picture of the
  // whole composite (the Navigator's) would show them as they were.
  virtual bool HasHiddenWork() { return false; }
  // Shows the rectangle as composed without composing it (the document's composite is current
  // there); a queue that cannot tell whether work is outstanding queues it.
  virtual void PresentRect(const RECT &imageRect) { QueueRect(imageRect); }
  virtual void Close() = 0;          // stops and waits for good (the document closes)
  // The redraw map the views join (null for a queue without one).
  virtual CMapRect *Map() { return nullptr; }
};

// The document's redraw map over the cells and worker of CMapRect (the default).
std::unique_ptr<CDocRedraw> NewMapRedraw(CLvex40Doc *doc);

// The application's side: the site, the active image window, palettes, dialogs and the state
// the document shares with the application. One process-wide object (SetDocHost).
class CDocHost {
 public:
  virtual ~CDocHost() {}
  virtual LVSITE *Site() { return nullptr; }
  virtual HWND ActiveImageWindow() { return nullptr; }
  virtual CLvex40Doc *ActiveDocument() { return nullptr; }
  virtual HWND MainWindow() { return nullptr; }
  virtual LRESULT SendToWindow(HWND w, UINT msg, WPARAM wp, LPARAM lp);
  virtual void PostToWindow(HWND w, UINT msg, WPARAM wp, LPARAM lp);
  virtual void EnablePreview(BOOL on);
  // Layers palette: the whole list again, one layer's row (drawn again, or made the active
  // row without the document being told back); and the Navigator.
  virtual void UpdateLayerPalette(CLvex40Doc *) {}
  virtual void RefreshLayerRow(CLayer *) {}
  virtual void SelectLayerRow(CLayer *) {}
  // Another layer of the document is active (the windows' captions name it).
  virtual void ActiveLayerChanged(CLvex40Doc *) {}
  virtual void UpdateNavigator() {}
  virtual void SetPaintGrayMode(BOOL) {}
  virtual int AdaptColors() { return 1; }
  virtual void UpdateGlobalSelection();
  // Hides the marching selection edges (the program: through the active image view).
  virtual void HideSelectionEdges();
  virtual void GetSmoothEdge(int *width, int *flags);
  virtual int ProfileInt(const char *section, const char *key, int def);
  // The undo limits a new document takes: the depth ("LoadOptions"/"CreateBackup", default 10)
  // and whether it applies ("LimitBackup", default 1), as the settings hold them. The program
  // answers with the options it holds, which Preferences changes before they are written.
  virtual void UndoLimits(int *depth, int *limitOn);
  // Records the host error (source "Lvex40Doc") with the path as its text and shows it.
  virtual void ReportError(int code, int line, const char *path);
  virtual int ShowMessageBox(const char *text, const char *caption, UINT style);
  // The New image dialog: width, height, resolution (x low, y high 16 bits), background.
  virtual int NewImageDialog(int *width, int *height, DWORD *resolution, COLORREF *background);
  // The progress object of a reading (70) or writing (71); null for none. The caller owns it.
  virtual CProgress *MakeProgress(UINT) { return nullptr; }
  // The program's save dialog over the filter; true with the chosen path in name.
  virtual BOOL SaveDialog(CString &, const CString &, const char *, DWORD) { return FALSE; }
  // The redraw worker finished a composition of the document (a worker thread may call it):
  // the document's image-changed notice goes to its views.
  virtual void CompositionDone(CLvex40Doc *doc);
  // Whether an interactive transform lets the command run (and its item be enabled).
  virtual BOOL CommandAllowed(UINT) { return TRUE; }
  // While a transform runs: each view of the document is asked whether it may end; FALSE at
  // the first refusal (that view's frame comes forward).
  virtual BOOL CanCloseTransforms(CLvex40Doc *) { return TRUE; }
  // Wait cursor around long operations (nothing by default).
  virtual void WaitCursor(BOOL) {}
  // What the image views draw with, for a picture of the composite drawn as they show it: the
  // colour management (the monitor profile, null for none; the target profile, null unless
  // proofing; the two intents), FALSE while it is not available; the monitor gamma in
  // hundredths of each channel.
  virtual BOOL ColorManagement(const char **, const char **, int *, int *) { return FALSE; }
  virtual void MonitorGamma(int *red, int *green, int *blue) { *red = *green = *blue = 100; }

  // ---- clipboard, paste, selection files and imports (docclip.h)
  // Records host error code from source at line (message argument 0 = arg when given) without
  // showing it; ShowErrorState shows the recorded error.
  virtual void RecordError(int code, const char *source, int line, const char *arg);
  virtual void ShowErrorState();
  // The Paste Special dialog over the entries: OLEUI_OK with ps->nSelectedIndex, else cancel.
  virtual UINT PasteSpecialDialog(struct tagOLEUIPASTESPECIALA *ps);
  // The open dialog for an image file (Paste from File, Import from File); TRUE on OK.
  virtual BOOL OpenImageDialog(CString &path);
  // The selection file picker, the host's Gadget dialog (folder "Selections" beside the
  // program, extension "frg", caption "Save Selection" or "Load Selection"): IDOK with the
  // path, else IDCANCEL (also without a host site).
  virtual int SelectionFileDialog(CString &path, BOOL save);
  // A new visible, modified image over the work area (kind 0 of the creation record).
  virtual CLvex40Doc *NewImageFromWA(ZkWA2000::WA *) { return nullptr; }
  // A new visible document over the work area {name, kind, modified flag, name-is-title flag}
  // (the application's CreateNewImage): non-zero when one was made.
  virtual int CreateNewImage(ZkWA2000::WA *wa, const char *, int, INT_PTR, INT_PTR) { return NewImageFromWA(wa) != nullptr; }
  // The "CREATENEW" question over an embedded image: 101 Create New, 102 Replace Embedding,
  // IDCANCEL.
  virtual int CreateNewOrReplaceDialog() { return 101; }
  // The document's clipboard layers put on the clipboard (the document's server item): every
  // format with the embedded document, or only the picture formats. TRUE when done.
  virtual BOOL PutDocumentOnClipboard(CLvex40Doc *doc, BOOL pictureOnly);
  // The item through which the framework serves the document to a container (its embedded
  // item; the framework owns it); none by default.
  virtual COleServerItem *MakeServerItem(CLvex40Doc *doc) {
    (void)doc;
    return nullptr;
  }
  // The host's selection mode (2 add, 3 subtract, else replace).
  virtual int SelectionMode() { return 1; }
  // A registered tool run by its internal name on the work area with the selection and smooth
  // edge (1 done), and whether a tool of that name is registered; the program runs them through
  // its tool runner. Without a program no tool is registered and nothing runs.
  virtual int RunHostTool(const char *, ZkWA2000::WA *, FRAGMENT *, int, int) { return 0; }
  virtual BOOL HostToolRegistered(const char *) { return FALSE; }
  // The main frame drops its selection tool (the last document closed).
  virtual void ResetSelectionTool() {}
  // The window list renames the document's entries from the old title.
  virtual void RenameDocument(CLvex40Doc *, const char *) {}
  // The program closes the document its own way (its windows, then the document itself, which
  // the program owns): TRUE when it did; FALSE lets the framework's close run.
  virtual BOOL CloseDocument(CLvex40Doc *) { return FALSE; }
  // The check-mark pictures of an alignment menu's item: those of the main frame's item
  // picture (an Align or Distribute Linked command).
  virtual void SetMenuPictogram(HMENU, UINT, UINT) {}

  // State shared with the application.
  BOOL opening = FALSE;                   // the framework's open of a file is running
  CLayersManager *transfer = nullptr;     // the stack Serialize writes or, pasting, reads
  BOOL pasteMode = FALSE;
  int progressSetting = 1;                // what a new progress dialog takes
  BOOL interactiveSaving = TRUE;
};
CDocHost *DocHost();
void SetDocHost(CDocHost *host);  // null: the plain default

// The selection paint record handed to the views.
struct SelectionPaint {
  int kind = 3;
  int inverted = 0;
  FRAGMENT *selection = nullptr;
  FRAGMENT *second = nullptr;
  int changed = 0;
};

// Texts of the document (the program's string resources, by id).
const char *DocText(UINT id);
// The texts of the layer, mask, alignment and image commands ("" for an id of neither).
const char *DocTextCommands(UINT id);

class CLvex40Doc : public COleServerDoc, public CLayersDocument, public IWebDocument {
 public:
  CLvex40Doc();
  ~CLvex40Doc() override;
  CLvex40Doc(const CLvex40Doc &) = delete;
  CLvex40Doc &operator=(const CLvex40Doc &) = delete;

  // ---- lock and layers
  void LockLayers() override;
  void UnlockLayers() override;
  BOOL HasLayers() const { return m_hasLayers; }
  CLayersManager *Layers() const { return m_layers; }  // no reference added
  CLayer *GetActiveLayer() const;
  CString GetActiveLayerName() const;
  BOOL CanResizeLayer(CLayer *l) const;
  CLayersManager *GetServedLayers();
  int ImageWidth() const { return m_layers ? m_layers->Width() : 0; }
  int ImageHeight() const { return m_layers ? m_layers->Height() : 0; }

  // ---- edit mode
  int EditMode() const { return m_editMode; }
  void EnterMaskMode(BOOL notifyViews);
  void LeaveMaskMode(BOOL notifyViews);

  // ---- active layer
  int SetActiveLayer(CLayer *l, BOOL force, BOOL keepPaletteRow);
  int SetActiveLayerByIndex(int index, BOOL force, BOOL keepPaletteRow);

  // ---- change bracket
  void BeginLayerChange(BOOL activeOnly, BOOL maskOnly, CLayer *l);
  void EndLayerChange(BOOL activeOnly, BOOL maskOnly, CLayer *l);

  // ---- invalidation and views
  int InvalidateImageRect(const RECT *rc, BOOL erase, BOOL composeNow);
  void UpdateComposite(BOOL showWaitCursor);
  // A new document's first picture composed before a window shows it: FALSE after "Not enough
  // memory available." when memory runs out for it (the document is then of no use).
  BOOL ComposeFirstPicture();
  // The whole picture shown again (a view's first look at it): composed again unless the
  // composite was composed whole and nothing changed since, when the views only repaint it.
  int ShowWholeImage();
  // The redraw queue sized to the image (its queued work dropped): the composite is stale.
  void ResizeRedraw(int width, int height) {
    m_composedWhole = false;
    m_redraw->SetImageSize(width, height);
  }
  // Pixels composed for this document so far (every road: the worker, at once, the plain queue).
  long long ComposedPixels() const { return m_composedPixels; }
  void CountComposed(const RECT &rc) {
    if (rc.right > rc.left && rc.bottom > rc.top) m_composedPixels += (long long)(rc.right - rc.left) * (rc.bottom - rc.top);
  }
  ZkWA2000::WA *GetCompositeWA();
  ZkWA2000::WA *GetCompositeMaskWA();
  ZkWA2000::WA *GetMergedWAEx(BOOL transparent);
  ZkWA2000::WA *GetMergedWA() override { return GetMergedWAEx(FALSE); }
  // ---- what the web page output reads: the title, the stack with its slices
  CString GetWebTitle() const override { return GetTitle(); }
  CLayersManager *GetWebLayers() const override { return m_layers; }
  void InvalidateAllViews(CDocImageView *first, const RECT *rc, BOOL erase);
  void MarkChanged() { m_oleItemsDirty = 1; }
  void UpdateOleItems();
  void NotifyViewsEditWA();
  void NotifyViewsActiveLayer() { NotifyViewsEditWA(); }
  void ResetAllViews();
  void SendMaskModeToViews(WPARAM entering);
  void NotifyViews();  // 0x4DD code 7
  void PostImageChanged();
  void AddImageView(CDocImageView *v);
  void RemoveImageView(CDocImageView *v);
  void SetActiveImageView(CDocImageView *v) { m_activeView = v; }
  CDocImageView *ActiveImageView() const { return m_activeView; }
  int ImageViewCount() const { return int(m_views.size()); }
  // Every view takes the program's current colour-management settings and is repainted.
  void RedrawAllViews();
  // The framework views in the document's view list (recounted on every change of the list).
  int ViewCount() const { return m_viewCount; }
  // The redraw map the document queues into (the document owns it); the default composes at
  // once and invalidates the views.
  void SetRedraw(std::unique_ptr<CDocRedraw> redraw);
  CDocRedraw *Redraw() const { return m_redraw.get(); }

  // ---- other
  void SetImageFileName(const char *name);
  const char *ImageFileName() const { return m_noFileName ? nullptr : m_imageFileName; }
  BOOL IsClosing() const { return m_closing; }
  // The first step of closing: no more invalidation; the redraw worker is stopped for good.
  void BeginClosing();
  int IsOleDirty() const { return m_oleItemsDirty; }

  // ---- embedding and in-place activation (docinplace.cpp)
  // A new global copy of the last save's option block; null when there is none.
  HGLOBAL CopyToGlobal() const;
  // The option block the save dialog filled (the document keeps a copy; null clears it).
  void SetSaveOptions(const void *block, size_t size);
  // The container's name that the Close item shows, at most size - 1 characters.
  void CopyContainerName(char *buffer, int size) const;
  void SetContainerName(const char *name);
  // Edited in place: the in-place frame exists and is active and either activation flag is
  // set (the framework's IsEmbedded is the embedded-document flag).
  BOOL IsEmbeddedInPlace() const;
  // A new image made elsewhere (the clipboard, a scanner) becomes a new document or, when the
  // user so chooses over an active embedded image, that image's edited work area (step "New
  // image"). Non-zero when done or cancelled.
  static int CreateNewImageOrReplaceEmbedding(ZkWA2000::WA *wa, const char *name, int kind, INT_PTR c, INT_PTR d);
  void OnFrameWindowActivate(BOOL frameActive) override;
  void OnDocWindowActivate(BOOL docActive) override;
  void OnDeactivate() override;
  void OnDeactivateUI(BOOL undoable) override;
  void OnSetItemRects(LPCRECT posRect, LPCRECT clipRect) override;
  HGLOBAL m_saveOptions = nullptr;
  char m_containerName[36] = {};
  int m_docWindowActive = 0, m_frameWindowActive = 0;

  // ---- layer operations
  int AddLayer(CLayer *l, BOOL withUndo);
  int InsertLayer(CLayer *ref, CLayer *l, BOOL activate, BOOL redraw, BOOL withUndo);
  int InsertLayerBelow(CLayer *ref, CLayer *l, BOOL activate, BOOL redraw, BOOL withUndo);
  int DeleteLayer(CLayer *l, BOOL withUndo, BOOL rebuildPalette);
  CLayer *DuplicateLayer(CLayer *l);
  int SetLayerBounds(CLayer *l, const RECT &rc);
  int SetCanvasRect(const RECT &rc);
  CString MakeUniqueLayerName(const char *base, BOOL copy, const CLayer *except) const;

  // ---- selection
  FRAGMENT *GetSelection() const;
  void SetSelection(FRAGMENT *f, BOOL withUndo);
  void ReplaceSelection(FRAGMENT *f);
  void ClearSelection(BOOL withUndo);
  void SmoothEdgeSelection();
  SelectionPaint *SelectionRecord() { return &m_paint; }
  // The selection was made from the active layer's mask and is not yet tied to the layer's
  // content (the move tool fixes it to the layer at the first move).
  BOOL IsSelectionFloating() const { return m_floatingSelection; }
  void SetSelectionFloating(BOOL floating) { m_floatingSelection = floating ? TRUE : FALSE; }

  // ---- work areas (host interface F kinds 0 to 5: read slot 3, write slot 5)
  ZkWA2000::WA *GetWorkArea(int kind);
  int SetWorkArea(int kind, ZkWA2000::WA *wa);
  ZkWA2000::WA *GetEditReadWA();
  ZkWA2000::WA *GetActiveMaskWA();
  int ReplaceEditWA(ZkWA2000::WA *wa);
  int ReplaceActiveMaskWA(ZkWA2000::WA *wa);
  int ReplaceLayerImage(ZkWA2000::WA *wa, int index);
  int ReplaceLayerMask(ZkWA2000::WA *wa, int index);
  ZkWA2000::WA *GetSourceWA();
  ZkWA2000::WA *GetSourceMaskWA();
  void SetSourceWA(ZkWA2000::WA *wa);
  void SetSourceMaskWA(ZkWA2000::WA *wa);
  ZkWA2000::WA *GetHostWA(ZkWA2000::WA **second);
  void SetHostWAPair(ZkWA2000::WA *first, ZkWA2000::WA *second);
  BOOL SourceValid() const { return m_sourceValid; }
  const RECT &ModifiedRect() const { return m_modifiedRect; }

  // ---- undo
  int CreateBackup(const char *name) { return CreateBackupEx(name, TRUE, FALSE); }
  int CreateBackup(UINT id) { return CreateBackupEx(DocText(id), TRUE, FALSE); }
  int CreateBackupEx(const char *name, BOOL changesLayers, BOOL noBracket);
  int PrepareSourceWA();
  int UndoRedo(BOOL redo);
  int RevertLastBackup();
  // Takes the newest step back as though it had never been recorded: the picture, the undo
  // and redo steps and the modified flag as they were before it (a run that came to nothing
  // leaves no trace); 0 when the newest step is not the last recording or a move came between.
  int TakeBackLastBackup();
  // A step a tool run records, kept so that TakeBackLastBackup can take it back; every other
  // recording stands at once. SettleLastBackup: the run came to something, the step stands.
  int CreateBackupToTakeBack(const char *name) {
    m_keepRecording = TRUE;
    return CreateBackup(name);
  }
  void SettleLastBackup();
  int GoToHistoryStep(int index);
  void ApplyBackupLimits();
  CBackupList &Backups() { return m_backups; }
  const BackupState &StepState() const { return m_step; }
  int LastBackupResult() const { return m_lastBackupResult; }
  // Commands 57643 Undo and 57644 Redo (the modified flag set when they did something).
  void OnEditUndo();
  void OnEditRedo();
  void OnUpdateEditUndo(CCmdUI *ui);
  void OnUpdateEditRedo(CCmdUI *ui);
  // 57603 Save, 57610 Update, 57602 Close, 32812 Export, 62 Reload.
  void OnCmdSave();
  void OnUpdateCmdSave(CCmdUI *ui);
  void OnCmdUpdate();
  void OnUpdateCmdUpdate(CCmdUI *ui);
  void OnCmdClose();
  void OnUpdateCmdClose(CCmdUI *ui);
  void OnCmdExport();
  void OnUpdateCmdExport(CCmdUI *ui);
  void OnCmdReload();
  void OnUpdateCmdReload(CCmdUI *ui);

  // ---- files and transfer
  int AttachLayersManager(CLayersManager *m);
  int AttachWA(ZkWA2000::WA *wa);
  // The creation record: kind 0 {wa, name}, 2 {w, h, resolution, background}, 3 {-, stack},
  // 4 {layer}.
  virtual int OnCreateImage(int kind, INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d);
  BOOL OnOpenDocument(LPCSTR path) override;
  int OpenOrCreateDocument(LPCSTR path);
  int OpenFromWA(LPCSTR path, ZkWA2000::WA *wa);
  BOOL OnSaveDocument(LPCSTR path) override;
  BOOL DoSave(LPCSTR path, BOOL replace = TRUE) override;
  int SaveToFile(LPCSTR path, BOOL markSaved);
  int SaveLayered(LPCSTR path);
  int SaveWithImgio(LPCSTR path);
  int Reload();
  int Export();
  void Serialize(CArchive &ar) override;
  void OnOpenEmbedding(LPSTORAGE storage) override;
  // A new embedded image: 320 x 240, 72 dots per inch, white.
  void OnNewEmbedding(LPSTORAGE storage) override;
  static int MakeFileNameFromTitle(CString &out, const char *title);
  // The save dialog over the filter of the formats; true on OK with the name chosen.
  virtual BOOL SaveFileDialog(CString &name, UINT titleId, DWORD flags, BOOL allFormats);
  CString SaveFilter(BOOL allFormats);
  int ReadLayeredFile(LPCSTR path, CLayersManager **out);
  // The selection with its smoothed edge as a mask fragment over its bounds (one reference
  // for the caller); null without a selection or for an empty one.
  FRAGMENT *SelectionToMask();
  // A new stack without a document for the clipboard: the whole stack, its visible layers, or
  // the active layer (merged), each cut to the selection mask when one is given.
  CLayersManager *BuildTransferLayers(BOOL allVisible, FRAGMENT *selectionMask, BOOL cut, BOOL merged);

  // ---- geometry of the active layer or its selected part, drop shadow, edges (doctransform.h)
  int TransformLayerCmd(FRAGMENT *fragment, int positionMode, int x, int y, int scale, int width, int height,
                        int distort, const XFORMQUAD *quad, int rotate, double angle);
  int FlipLayer(FRAGMENT *fragment, BOOL horizontal, BOOL vertical);
  int RotateLayer(FRAGMENT *fragment, double angle);
  CLayer *MakeShadowLayer(CLayer *l, int softness, int opacity, int angle, int distance, int colour);
  int DropShadowCmd(const DROPSHADOW &record);
  int ShadowEdgeCmd(UINT templateId, int lighting);
  CLayer *LiftLayerPart(CLayer *l, FRAGMENT *selection, FRAGMENT **content);
  int FlipLayerPart(CLayer *l, FRAGMENT *content, BOOL horizontal, BOOL vertical, BOOL replace);
  int RotateLayerPart(CLayer *l, FRAGMENT *content, double angle, XformProgress cb, BOOL replace);
  // The composite scaled into the caller's bitmap; 0 (bitmap unchanged) without one.
  int DrawCompositeToBitmap(HBITMAP bitmap);

  // ---- layer stack commands (doclayers.cpp)
  int FlattenImage();
  int FlattenLayers();
  int OnMergeLayersCmd();
  int MergeVisible();
  int MergeLinkedLayers();
  int MergeDown();
  int MergeGroup();
  int MergeVisibleLayers(BOOL discardHidden);
  int OnGroupLayersCmd();
  int OnUngroupLayersCmd();
  int OnBringLayerToFront();
  int OnBringLayerForward();
  int OnSendLayerBackward();
  int OnSendLayerToBack();
  int OnDeleteLayerCmd();
  CLayer *CreateLayerFromOptions(const LAYEROPTIONS *o, BOOL fill);
  int CreateNewLayerCmd(const char *name, const char *blendModeName, int opacity, BOOL clippingGroup, BOOL fill);
  int NewLayerCmd(FRAGMENT *f, BOOL cut);
  CLayer *LayerViaCopyCut(CLayer *l, FRAGMENT *f, BOOL cut, BOOL showMessage, BOOL smoothEdge);
  int CopyLayerToDocument(CLvex40Doc *target, const char *name, BOOL activateTarget);
  FRAGMENT *GetViewSelection();
  BOOL HasViewSelection();
  int NewLayerDialog(LAYEROPTIONS *o, int *extra);
  int LayerOptionsDialog(LAYEROPTIONS *o);
  int AddNewLayer(const LAYEROPTIONS *o, int extra);
  // menu commands and their update handlers
  void OnFlattenImage();
  void OnUpdateFlatten(CCmdUI *ui);
  void OnMergeLayers();
  void OnUpdateMergeLayers(CCmdUI *ui);
  void OnMergeVisible();
  void OnUpdateMergeVisible(CCmdUI *ui);
  void OnGroupLayers();
  void OnUpdateGroupLayers(CCmdUI *ui);
  void OnUngroupLayers();
  void OnUpdateUngroupLayers(CCmdUI *ui);
  void OnArrange(UINT id);
  void OnUpdateArrange(CCmdUI *ui);
  void OnDeleteLayer();
  void OnUpdateDeleteLayer(CCmdUI *ui);
  void OnNewLayer();
  void OnLayerViaCopyCut(UINT id);
  void OnUpdateLayerViaCopyCut(CCmdUI *ui);
  void OnDuplicateLayer();
  void OnUpdateDuplicateLayer(CCmdUI *ui);

  // ---- layer settings and masks (doclayeropts.cpp, docmasks.cpp)
  int SetLayerOptionsCmd(const char *name, const char *blendModeName, int opacity, const BYTE ranges[8][4]);
  int ShowLayer(BOOL visible);
  int SetLayerMaskEditing(BOOL target);
  int LinkLayer(int index);
  int UnlinkLayer(int index);
  int SetLayerBlendMode(const char *blendModeName);
  int SetLayerPixelsLock(BOOL value, BOOL withUndo);
  int SetLayerPositionLock(BOOL value, BOOL withUndo);
  int SetLayerOpacity(int percent, BOOL withUndo);
  int BeginOpacityChange();
  int SetLayerWebLink(const char *text);
  int AddLayerMaskCmd(BOOL reveal);
  int AddLayerMask(BOOL reveal);
  int NewLayerMask(BOOL reveal, FRAGMENT *f);
  int RemoveLayerMaskDialog(int *apply);
  int RemoveLayerMaskCmd(BOOL apply);
  int RemoveLayerMask(BOOL apply);
  int SetLayerMaskEnabled(BOOL enable);
  void OnInitLayerMenu(HMENU menu);
  int IsTransparencyLocked() const;
  POINT *GetActiveLayerOrigin(POINT *out) const;
  void OnLayerOptions();
  void OnUpdateLayerOptions(CCmdUI *ui);
  void OnAddLayerMask(UINT id);
  void OnUpdateAddLayerMask(CCmdUI *ui);
  void OnMaskFromSelection(UINT id);
  void OnUpdateMaskFromSelection(CCmdUI *ui);
  void OnRemoveLayerMask();
  void OnUpdateRemoveLayerMask(CCmdUI *ui);
  void OnEnableLayerMask();
  void OnUpdateEnableLayerMask(CCmdUI *ui);

  // ---- alignment (docalign.cpp)
  int AlignLinkedLayers(int kind);
  int DistributeLinkedLayers(int kind);
  int AlignLayerInCanvas(int kind);
  void OnAlignLinked(UINT id);
  void OnDistributeLinked(UINT id);
  void OnAlignInCanvas(UINT id);

  // ---- image geometry (docgeometry.cpp)
  void ResizeImage(int width, int height, int xResolution, int yResolution, int interpolation);
  void SetCanvasSize(const RECT &rc);
  CDocImageView *Crop(const struct CROPREQUEST *request);
  int CropCmd(int left, int top, int right, int bottom, BOOL flatten);
  int RotateImage(double angle, int (*progress)(int, int));
  int FlipImage(BOOL horizontal, BOOL vertical);
  void OnImageSize();
  void OnCanvasSize();
  void OnDropShadow();  // 33088
  void OnUpdateDropShadow(CCmdUI *ui);
  void OnCropTool();
  void OnUpdateCropTool(CCmdUI *ui);
  void OnCropSelection();
  void OnUpdateCropSelection(CCmdUI *ui);
  void OnRotateImage(UINT id);
  void OnFlipImage(UINT id);
  void OnUpdateImageTurn(CCmdUI *ui);

  // ---- remaining handlers (dochandlers.cpp)
  int ConvertPixelType(int type, BOOL progress);
  int ConvertToGrey(BOOL progress);
  int ConvertToRGB();
  int FlipLayerCmd(BOOL horizontal, BOOL vertical);
  int RotateLayerCmd(double angle);
  void OnLayerTurn(UINT id);
  void OnUpdateLayerTurn(CCmdUI *ui);
  void OnApplyImage();
  void OnMixing();
  void OnLayerWebLink();
  void OnUpdateLayerWebLink(CCmdUI *ui);
  void OnEdges();
  void OnUpdateEdges(CCmdUI *ui);
  // History: a state of the undo list shown while the dialog moves through it (index as the
  // list of step names counts: undo steps oldest first, the current state, the redo steps).
  int ApplyHistoryStep(int index);
  void OnHistory();
  void OnUpdateHistory(CCmdUI *ui);
  void OnFrames();
  void OnPrint();
  void OnPrintMarks();
  void OnExport(UINT id);
  void OnUpdateExport(CCmdUI *ui);
  void OnNumericTransform();
  void OnRenderTextLayer();
  void OnUpdateRenderTextLayer(CCmdUI *ui);
  // The active text layer's text horizontal (0) or vertical (1), rendered again.
  int SetTextOrientation(int vertical);
  void OnTextOrientation(UINT id);
  void OnUpdateTextOrientation(CCmdUI *ui);
  // The text tools (doctexttool.cpp): Text and the selection tools' Text wait for a click on
  // the active image window; DblClick opens the Text window on the active text layer.
  void OnTextTool(UINT id);
  void OnUpdateTextTool(CCmdUI *ui);
  void OnTextDblClick();
  // The open Text window follows the active document and layer (its edit of another layer
  // ends); nothing when none is open.
  static void RetargetTextDialog(CLvex40Doc *doc, CLayer *layer);
  int FillLayerMenuAtPoint(HMENU menu, int x, int y);

  // ---- clipboard, edit, paste, selection files and imports (docclip.cpp, docpaste.cpp,
  // docimport.cpp; free functions in docclip.h)
  int CopyToClipboard(BOOL cut);
  void ShowClipboardCopyError(BOOL noVisibleLayers);
  CLayersManager *CopyMergedLayers(FRAGMENT *selectionMask);
  int CopyMerged();
  int Cut();
  int ClearSelectionArea(FRAGMENT *selection);
  int ExportLayer();
  int PasteFromFile();
  int ImportFromFile();
  // The layers and selection of the last copy (the clipboard rendering reads them).
  CLayersManager *ClipLayers() const { return m_clip.layers; }
  FRAGMENT *ClipSelection() const { return m_clip.selection; }
  void OnEditCopy();
  void OnEditCut();
  void OnUpdateEditCut(CCmdUI *ui);
  void OnEditCopyMerged();
  void OnUpdateEditCopyMerged(CCmdUI *ui);
  void OnEditClear();
  void OnUpdateEditClear(CCmdUI *ui);
  void OnEditPaste();
  void OnUpdateEditPaste(CCmdUI *ui);
  void OnEditPasteSpecial();
  void OnUpdateEditPasteSpecial(CCmdUI *ui);
  void OnPasteFromFile();
  void OnUpdateNotIndexed(CCmdUI *ui);
  void OnPasteSelection();
  void OnUpdatePasteSelection(CCmdUI *ui);
  void OnPasteSelectionAsNewImage();
  void OnUpdatePasteSelectionAsNewImage(CCmdUI *ui);
  void OnSaveSelection();
  void OnUpdateSaveSelection(CCmdUI *ui);
  void OnLoadSelection();
  void OnInvert();
  void OnUpdateInvert(CCmdUI *ui);
  void OnSaveLayerAsImage();
  void OnImportFromFile();
  void OnUpdateImportFromFile(CCmdUI *ui);
  // ---- layer-mask selections and Modify Selection (docmasksel.cpp)
  int CombineLayerMaskWithSelection(CLayer *l, int mode);
  FRAGMENT *ModifySelection(FRAGMENT *f, int amount, int kind);
  // ---- closing and title (docclose.cpp)
  BOOL CanCloseFrame(CFrameWnd *frame) override;
  void SetTitle(LPCSTR title) override;

  // ---- automation: one method, which only says that it was called
  void DummyMethod1();
  DECLARE_DISPATCH_MAP()
  // Command 33068 ("Open Picture object into separate window"): enabled for an embedded
  // document with a view; it does nothing.
  void OnOpenSeparate() {}
  void OnUpdateOpenSeparate(CCmdUI *ui);

  // ---- framework
  void SetModifiedFlag(BOOL modified = TRUE) override;
  void OnChangedViewList() override;
  void OnCloseDocument() override;
  COleServerItem *OnGetEmbeddedItem() override { return DocHost()->MakeServerItem(this); }

  DECLARE_MESSAGE_MAP()

 private:
  int MarkImageRect(const RECT *rc, BOOL erase, int how);
  void ShowMessage(UINT textId, const char *arg, UINT captionId, UINT style);
  BOOL IsActiveDocument();
  HWND ActiveWindowIfActive();
  void SendToViews(UINT msg, WPARAM wp, LPARAM lp);
  void RefreshPalettes();
  void DropSourceCopies();
  // 0x4E3 to the active image window when the flat state is no longer wasFlat.
  void SendFlatStateIfChanged(int wasFlat);
  // The end of a successful merge command (see doclayers.cpp); answers 1.
  int FinishMerge(int wasFlat);
  // RevertLastBackup, or with takeBack TakeBackLastBackup without its modified flag.
  int ReturnToLastBackup(BOOL takeBack);

  int m_closing = 0;
  int m_viewCount = 0;
  BOOL m_hasLayers = FALSE;
  int m_needFullRecompose = 1;
  // While an open attaches its stack: memory made for its composite and coverage (see
  // readahead.h), offered to the stack before it makes its own.
  ZkWA2000::WA *m_openComposite = nullptr, *m_openCoverage = nullptr;
  // Set by a whole composition on this thread, cleared by every change that marks the image
  // for composing: while set (and nothing is queued) the composite is the picture.
  std::atomic<bool> m_composedWhole{false};
  std::atomic<long long> m_composedPixels{0};
  std::atomic<int> m_changedSinceNotify{0};  // the redraw worker consumes it too
  // Whether each open bracket of a layer change switched the host's preview off, innermost
  // last: its end switches it on again as its start did, whichever image is active by then.
  std::vector<bool> m_previewBrackets;
  int m_noFileName = 1;
  char m_imageFileName[260] = {};
  int m_oleItemsDirty = 0;
  BackupState m_step;
  int m_lastBackupResult = 0;
  BOOL m_modifiedBeforeBackup = FALSE;  // the modified flag when the last step was recorded
  BOOL m_keepRecording = FALSE;          // the next recording is kept to be taken back
  CLayersManager *m_layers = nullptr;
  int m_editMode = 0;
  std::unique_ptr<CDocRedraw> m_redraw;
  SelectionPaint m_paint;
  BOOL m_floatingSelection = FALSE;
  CBackupList m_backups;
  ZkWA2000::WA *m_sourceWA = nullptr, *m_sourceMaskWA = nullptr;
  int m_sourceValid = 0;
  RECT m_modifiedRect = {};
  ZkWA2000::WA *m_hostWA = nullptr, *m_hostSrcWA = nullptr;
  std::mutex m_viewLock;  // the list as the worker's notice reads it
  std::vector<CDocImageView *> m_views;
  CDocImageView *m_activeView = nullptr;
  std::recursive_mutex m_layerLock;
  // What the last copy left for the clipboard rendering (released with the document).
  struct ClipState {
    CLayersManager *layers = nullptr;
    FRAGMENT *selection = nullptr;
    void Clear();
    ~ClipState() { Clear(); }
  } m_clip;
};

// The crop request: the rectangle (image coordinates), into a new document, flattened, the
// new document's path name or null.
struct CROPREQUEST {
  const RECT *rect;
  int newDocument;
  int flatten;
  const char *pathName;
};

// The merge the Merge command does for the stack: 0 none, 1 linked, 2 down, 3 group.
int GetMergeKind(CLayersManager *m);
// Plain options: no web link, visible, mask flags 1, no mask options, not linked.
int IsPlainLayerOptions(const LAYEROPTIONS *o);
// "CreateNewLayer(...)" written when the options are plain with default ranges: 0 written.
int RecordCreateNewLayerIfPlain(const LAYEROPTIONS *o, BOOL fill);
void ShowNoVisiblePixelsMessage(CLayer *l);
void ShowNoOpaquePixelsMessage(CLayer *l, UINT commandNameId);
int ApplySelectionToLayerMask(CLvex40Doc *doc, CLayer *l, FRAGMENT *f, BOOL hide);
int ApplyEmptySelectionToLayerMask(CLayer *l, BOOL hide);
// The largest link id of a stack (0 when nothing is linked).
int LargestLinkId(const CLayersManager *m);
// Pasted layers' link groups moved past the image's: every non-zero id of the pasted stack
// is raised by the image's largest id, so they join none of the image's groups.
void RaisePastedLinkGroups(const CLayersManager *image, CLayersManager *pasted);
