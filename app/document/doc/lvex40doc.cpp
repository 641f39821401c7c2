// The image document: lock, edit mode, active layer, the change bracket, invalidation and the
// views; the layer, selection and work-area operations.
#include "doccmdhost.h"
#include "doctexttool.h"
#include "lvex40doc.h"

#include <hostapi.h>
#include <hostsel.h>
#include <smoothedge.h>

#include <algorithm>
#include <cstring>

using ZkWA2000::WA;

// ---------------------------------------------------------------------------------------
// texts

const char *DocText(UINT id) {
  // An id listed here is answered here and the rest go to DocTextCommands. Some texts hold a %s
  // (10155, 10180, 10270), and ShowMessage uses its text as a printf format with one string
  // argument, so a text shown that way may hold one %s at most and needs a literal percent sign
  // doubled.
  switch (id) {
    case 33: return "Not enough memory available.";
    case 70: return "Reading file...";
    case 71: return "Writing file...";
    case 75: return "Delete layer";
    case 111: return "Flatten image";
    case 123: return "Copy layer";
    case 124: return "Insert layer";
    case 170: return "New image";
    case 174: return "Initial image";
    case 180: return "Lumivex 5.0 PRO";
    case 209:
      return "Can't save 16-bit per channel multilayer image to PSD file. \nPlease, flatten image or save it as LVD "
             "file.";
    case 369: return "Lumivex 5.0 PRO Error";
    case 10000: return "OLE ERROR:\nCan't paste from Clipboard!";
    case 10067: return "Can't create new image.";
    case 10113: return "PhotoShop Document (*.PSD)";
    case 10114: return "*.PSD";
    case 10146: return "Lumivex 5.0 PRO Warning";
    case 10155: return "Unable to resize layer '%s'. Not enough memory available !";
    case 10174: return "Add layer";
    case 10180: return "Are you sure you want to reload '%s' document?";
    case 10209: return "Lumivex 5.0 PRO Document (*.LVD)";
    case 10210: return "*.LVD";
    case 10270: return "copy of %s";
    case 10302: return "Set Selection";
    case 10303: return "Free Selection";
    case 10429: return "Erase";
    case 61441: return "Save As";
    case 61444: return "Save Copy As";
  }
  return DocTextCommands(id);
}

// ---------------------------------------------------------------------------------------
// the application's side

LRESULT CDocHost::SendToWindow(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return w ? SendMessageA(w, msg, wp, lp) : 0; }
void CDocHost::PostToWindow(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // The check matters: PostMessage with a null window does not fail but puts the message into the
  // calling thread's own queue.
  if (w) PostMessageA(w, msg, wp, lp);
}
void CDocHost::EnablePreview(BOOL on) {
  if (LVSITE *s = Site()) LVPreview_Enable(s, on ? 1 : 0, 0);
}
void CDocHost::UpdateGlobalSelection() {
  if (LVSITE *s = Site()) LVUpdateGSelection(s);
}
void CDocHost::HideSelectionEdges() {
  if (LVSITE *s = Site()) LVHideGSEdges(s, 1);
}
void CDocHost::GetSmoothEdge(int *width, int *flags) {
  *width = 0;
  *flags = 0;
  // Both results are zero by now, so without a site the caller gets width 0 and flags 0 and not
  // its own uninitialised values.
  if (LVSITE *s = Site()) LVGetGSSmoothEdge(s, width, flags);
}
int CDocHost::ProfileInt(const char *section, const char *key, int def) {
  CWinApp *app = AfxGetApp();
  return app ? int(app->GetProfileInt(section, key, def)) : def;
}
void CDocHost::UndoLimits(int *depth, int *limitOn) {
  *depth = ProfileInt("LoadOptions", "CreateBackup", 10);
  *limitOn = ProfileInt("LoadOptions", "LimitBackup", 1);
}
void CDocHost::ReportError(int code, int line, const char *path) {
  // Without a site the error is dropped silently. The code is set before the path is attached, and
  // the state is printed last so that it holds both.
  LVSITE *s = Site();
  if (!s) return;
  LVSetErrorCode(s, code, "Lvex40Doc", line, 0);
  if (path) LVSetErrorStringExt(s, 0, path, 0);
  LVPrintErrorState(s);
}
int CDocHost::ShowMessageBox(const char *text, const char *caption, UINT style) {
  return MessageBoxA(MainWindow(), text, caption, style);
}
// Without the program's New image dialog nothing is asked: Cancel.
int CDocHost::NewImageDialog(int *, int *, DWORD *, COLORREF *) { return 0; }

void CDocHost::CompositionDone(CLvex40Doc *doc) { doc->PostImageChanged(); }

namespace {
CDocHost g_plainHost;
// Never null: SetDocHost turns a null host back into the plain one, which is why the document
// calls DocHost() without a check. The pointer is borrowed, so a host must stay alive until
// another is set.
CDocHost *g_host = &g_plainHost;

// The redraw map until one is given: composes at once and invalidates the views.
class CDirectRedraw : public CDocRedraw {
 public:
  explicit CDirectRedraw(CLvex40Doc *doc) : m_doc(doc) {}
  void SetImageSize(int, int) override {}
  void QueueRect(const RECT &rc) override {
    // Composes on the calling thread before returning. Without layers nothing is composed, but the
    // rectangle is still presented.
    if (CLayersManager *m = m_doc->Layers()) {
      m->ComposeRect(&rc);
      m_doc->CountComposed(rc);
    }
    PresentRect(rc);
  }
  void PresentRect(const RECT &rc) override {
    m_doc->InvalidateAllViews(m_doc->ActiveImageView(), &rc, FALSE);
    m_doc->PostImageChanged();
  }
  // Nothing is ever pending here, since QueueRect has composed by the time it returns; so there is
  // no worker to stop, restart or wait for.
  void StopWorker() override {}
  void RestartWorker() override {}
  void FinishNow() override {}
  void Close() override {}

 private:
  CLvex40Doc *m_doc;
};

// Right and bottom lie outside the rectangle, so {10, 10, 10, 40} is empty, and one turned inside
// out counts as empty too.
bool EmptyRect(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }
}  // namespace

CDocHost *DocHost() { return g_host; }
void SetDocHost(CDocHost *host) { g_host = host ? host : &g_plainHost; }

namespace {
CDocCommandHost g_plainCmdHost;
CDocCommandHost *g_cmdHost = &g_plainCmdHost;
}  // namespace
CDocCommandHost *DocCommandHost() { return g_cmdHost; }
void SetDocCommandHost(CDocCommandHost *host) { g_cmdHost = host ? host : &g_plainCmdHost; }

// ---------------------------------------------------------------------------------------
// life

CLvex40Doc::CLvex40Doc() : m_redraw(NewMapRedraw(this)) {
  EnableAutomation();
  m_step.name = DocText(174);
  ApplyBackupLimits();
}

CLvex40Doc::~CLvex40Doc() {
  // views still listed (their windows outlive the document) no longer point at it
  while (!m_viewList.IsEmpty()) static_cast<CView *>(m_viewList.RemoveHead())->m_pDocument = nullptr;
  TextDialogDocumentClosing(this);
  // The redraw map composes the layers, so it is closed before they are released; the map object
  // itself goes last.
  if (m_redraw) m_redraw->Close();
  if (m_saveOptions) ::GlobalFree(m_saveOptions);
  m_backups.Clear();
  if (m_layers) m_layers->Release();
  m_layers = nullptr;
  // Each of these slots holds one reference of its own, taken by Hold, and gives back just that
  // one; a work area shared with another holder lives on.
  for (WA **w : {&m_sourceWA, &m_sourceMaskWA, &m_hostWA, &m_hostSrcWA})
    if (*w) (*w)->Release(), *w = nullptr;
  if (m_paint.selection) DeleteFragment(m_paint.selection);
  if (m_paint.second) DeleteFragment(m_paint.second);
  m_redraw.reset();
}

void CLvex40Doc::SetRedraw(std::unique_ptr<CDocRedraw> redraw) {
  // The old map is closed before it is replaced, so that two maps do not serve the same layers.
  if (m_redraw) m_redraw->Close();
  // null: compose at once on this thread
  m_redraw = redraw ? std::move(redraw) : std::unique_ptr<CDocRedraw>(new CDirectRedraw(this));
  // A map set after the image was made has not been told its size yet.
  if (m_layers) ResizeRedraw(m_layers->Width(), m_layers->Height());
}

// Taken in this file round the copy of the composite (GetMergedWAEx) and round a change of a
// layer's bounds (SetLayerBounds), so that neither sees the other half done. Each lock needs its
// unlock on every way out.
void CLvex40Doc::LockLayers() { m_layerLock.lock(); }
void CLvex40Doc::UnlockLayers() { m_layerLock.unlock(); }

// The layer is borrowed: the callers here use it without releasing it, and DeleteLayer takes a
// reference of its own before it lets the stack drop one.
CLayer *CLvex40Doc::GetActiveLayer() const { return m_hasLayers && m_layers ? m_layers->GetActiveLayer() : nullptr; }
CString CLvex40Doc::GetActiveLayerName() const {
  CLayer *l = GetActiveLayer();
  return l ? l->GetName() : CString();
}
BOOL CLvex40Doc::CanResizeLayer(CLayer *l) const {
  if (!l) return FALSE;
  LAYEROPTIONS o = l->GetOptions();
  return o.visible && !o.transparencyLock;
}
CLayersManager *CLvex40Doc::GetServedLayers() {
  // The composite is brought up to date first, so whoever is given the layers does not read one
  // with changes still queued.
  UpdateComposite(FALSE);
  return m_layers;
}

BOOL CLvex40Doc::IsActiveDocument() { return DocHost()->ActiveDocument() == this; }
// Null while another document is active, which keeps messages about this image away from the other
// document's window.
HWND CLvex40Doc::ActiveWindowIfActive() { return IsActiveDocument() ? DocHost()->ActiveImageWindow() : nullptr; }

void CLvex40Doc::SetImageFileName(const char *name) {
  // Null means that the document has no file name. An empty string is different: it is stored as a
  // name and clears m_noFileName.
  if (!name) {
    m_noFileName = 1;
    m_imageFileName[0] = 0;
    return;
  }
  // at most 259 characters, never cutting a character of several bytes in two
  size_t n = strnlen(name, sizeof m_imageFileName);
  // With the 260-byte buffer n becomes 259, and the loop steps back while the first byte left out
  // is a continuation byte (10xxxxxx). If a two-byte character fills bytes 258 and 259, byte 259
  // is a continuation, n drops to 258, and the whole character is left out.
  if (n > sizeof m_imageFileName - 1) {
    n = sizeof m_imageFileName - 1;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(m_imageFileName, name, n);
  m_imageFileName[n] = 0;
  m_noFileName = 0;
}

void CLvex40Doc::SetModifiedFlag(BOOL modified) {
  COleServerDoc::SetModifiedFlag(modified);
  // This and the next step run when the flag is cleared as well, so a save also marks the OLE
  // items for the next UpdateOleItems.
  UpdateFrameCounts();
  m_oleItemsDirty = 1;
}
// Only recounted: the last view going never closes the document (its owner closes it).
void CLvex40Doc::OnChangedViewList() { m_viewCount = int(m_viewList.GetCount()); }
void CLvex40Doc::BeginClosing() {
  TextDialogDocumentClosing(this);  // the Text window lets the document go
  // From here on MarkImageRect returns 0, so no new rectangle reaches the redraw map closed on the
  // next line. OnCloseDocument also reads the flag and then no longer asks the host to close.
  m_closing = 1;
  if (m_redraw) m_redraw->Close();
}
void CloseDocumentSteps(CLvex40Doc *doc);  // docclose.cpp
void CLvex40Doc::OnCloseDocument() {
  // the program's own close (it comes back here, then deletes the document)
  if (!m_closing && DocHost()->CloseDocument(this)) return;
  // Reached once closing has begun, or when the host did not take the close over. The base class
  // call must stay last: MFC deletes an auto-delete document in it, so no member may be touched
  // afterwards.
  CloseDocumentSteps(this);
  COleServerDoc::OnCloseDocument();
}
BEGIN_DISPATCH_MAP(CLvex40Doc, COleServerDoc)
  DISP_FUNCTION(CLvex40Doc, "DummyMethod1", DummyMethod1, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()

void CLvex40Doc::DummyMethod1() {
  AfxMessageBox("CLvex40Doc::DummyMethod1() invoked!", MB_OK);
}

void CLvex40Doc::OnUpdateOpenSeparate(CCmdUI *ui) { ui->Enable(IsEmbedded() && GetFirstViewPosition() != nullptr); }

void CLvex40Doc::RedrawAllViews() {
  std::vector<CDocImageView *> views;
  {
    // The list is copied under the lock and the views are called without it. A view that adds or
    // removes itself during the call would otherwise wait for a lock this thread holds, or change
    // the list being walked.
    std::lock_guard<std::mutex> lock(m_viewLock);
    views = m_views;
  }
  for (CDocImageView *v : views) v->ApplyColorManagement();
}

void CLvex40Doc::UpdateOleItems() {
  if (!m_oleItemsDirty) return;
  // Cleared before the update, so a change made while the items are updating marks them again and
  // is not lost.
  m_oleItemsDirty = 0;
  UpdateAllItems(nullptr);
}

// ---------------------------------------------------------------------------------------
// edit mode

void CLvex40Doc::EnterMaskMode(BOOL notifyViews) {
  CLayer *l = GetActiveLayer();
  // Mask mode is entered from mode 0 alone and needs an active layer with a mask; in any other
  // case the call does nothing and sends nothing.
  if (!m_hasLayers || m_editMode != 0 || !l || !l->HasMask()) return;
  // The mode is set before the views are told, because GetEditReadWA goes by it: in mode 2 the
  // views are handed the mask, otherwise the layer's image.
  m_editMode = 2;
  if (notifyViews) NotifyViewsEditWA();
  SendMaskModeToViews(1);
  DocHost()->SetPaintGrayMode(TRUE);
  DocHost()->AdaptColors();
}

void CLvex40Doc::LeaveMaskMode(BOOL notifyViews) {
  if (!m_hasLayers || m_editMode != 2) return;
  // Again before the views are told, so that they get the layer's image back and not the mask.
  m_editMode = 0;
  if (CLayer *l = GetActiveLayer())
    if (l->GetOptions().hideLayerChannels) l->SetMaskOption(FALSE);
  if (notifyViews) NotifyViewsEditWA();
  SendMaskModeToViews(0);
  DocHost()->SetPaintGrayMode(FALSE);
  DocHost()->AdaptColors();
}

// ---------------------------------------------------------------------------------------
// active layer

int CLvex40Doc::SetActiveLayer(CLayer *l, BOOL force, BOOL keepPaletteRow) {
  // The result is no success flag: 0 when nothing was tried, otherwise whatever AdaptColors
  // returns, even if the stack refused the layer. A caller that must know asks GetActiveLayer
  // afterwards.
  if (!m_hasLayers || !m_layers) return 0;
  CLayer *old = m_layers->GetActiveLayer();
  if (l == old && !force) return 0;
  BOOL isActive = IsActiveDocument();
  HWND wnd = DocHost()->ActiveImageWindow();
  // The window gets this message twice: with 0 and the old layer's index before the switch, then
  // with 1 and the new index after it. Going from layer 2 to layer 5 sends (0, 2) and (1, 5); a
  // refused switch ends with (1, -1).
  if (wnd && isActive && old) DocHost()->SendToWindow(wnd, WM_LV_ACTIVELAYER, 0, m_layers->GetLayerIndex(old));
  if (l != old && old) DocHost()->RefreshLayerRow(old);
  // the stack refuses no layer (22) and keeps its active layer
  int r = l ? m_layers->SetActiveLayer(l) : LAYER_ERR_NOACTIVE;
  // the palette's active row follows (its opacity and locks then show the new layer's)
  if (!keepPaletteRow && r == 0) {
    DocHost()->SelectLayerRow(l);
    DocHost()->RefreshLayerRow(l);
  }
  // also when the palette chose it (its row kept): the captions follow
  if (r == 0 && l != old) DocHost()->ActiveLayerChanged(this);
  // the open Text window ends its edit of another layer
  if (isActive) RetargetTextDialog(this, r == 0 ? m_layers->GetActiveLayer() : nullptr);
  if (wnd && isActive) {
    CLayer *now = r == 0 ? m_layers->GetActiveLayer() : nullptr;
    DocHost()->SendToWindow(wnd, WM_LV_ACTIVELAYER, 1, now ? m_layers->GetLayerIndex(now) : -1);
  }
  if (r == 0) {
    // l is not null here, since a null layer was turned into an error code above. The edit mode
    // follows the new layer's own option. The views are not told by these calls (FALSE), because
    // NotifyViewsActiveLayer does it after the mode is settled.
    if (l->GetOptions().maskEditing)
      EnterMaskMode(FALSE);
    else
      LeaveMaskMode(FALSE);
    if (isActive) NotifyViewsActiveLayer();
  }
  return DocHost()->AdaptColors();
}

int CLvex40Doc::SetActiveLayerByIndex(int index, BOOL force, BOOL keepPaletteRow) {
  if (!m_hasLayers || !m_layers) return 0;
  CLayer *l = m_layers->GetLayerAt(index);
  if (!l) return 0;
  return SetActiveLayer(l, force, keepPaletteRow);
}

// ---------------------------------------------------------------------------------------
// change bracket

namespace {
bool BracketApplies(CLvex40Doc *d, BOOL maskOnly, CLayer *l) {
  // A bracket for mask changes counts just while the mask is being edited, and, when it names a
  // layer, just if that layer is the active one with its mask in edit. Painting into another
  // layer's mask thus leaves the preview alone.
  if (!maskOnly) return true;
  if (d->EditMode() != 2) return false;
  return !l || (l == d->GetActiveLayer() && l->GetOptions().maskEditing);
}
// Whether a bracket with these arguments switches the preview now (active: the document is
// the active image's).
bool BracketSwitches(CLvex40Doc *d, BOOL activeOnly, BOOL maskOnly, CLayer *l, bool active) {
  return BracketApplies(d, maskOnly, l) && !(activeOnly && !active);
}
}  // namespace

void CLvex40Doc::BeginLayerChange(BOOL activeOnly, BOOL maskOnly, CLayer *l) {
  const bool off = BracketSwitches(this, activeOnly, maskOnly, l, IsActiveDocument());
  // Pushed even when nothing is switched, so that nested brackets pair up by position. A false
  // pushed for an inactive document is popped by its own end, which then leaves the preview as it
  // is. Every way out after a begin therefore needs its end, as the error returns of AddLayer
  // show.
  m_previewBrackets.push_back(off);
  if (off) DocHost()->EnablePreview(FALSE);
}
// The end answers its start: a change that made another image active (Mixing into a new
// image) would otherwise leave the preview off for every image, and one that made this image
// active would switch on a preview something else holds off.
void CLvex40Doc::EndLayerChange(BOOL activeOnly, BOOL maskOnly, CLayer *l) {
  bool on;
  if (!m_previewBrackets.empty()) {
    // The arguments of the end are not looked at here; what the matching begin decided counts.
    on = m_previewBrackets.back();
    m_previewBrackets.pop_back();
  } else {
    // An end without a begin has no record to answer, so it decides from the state as it is now.
    on = BracketSwitches(this, activeOnly, maskOnly, l, IsActiveDocument());
  }
  if (on) DocHost()->EnablePreview(TRUE);
}

// ---------------------------------------------------------------------------------------
// invalidation and views

int CLvex40Doc::InvalidateImageRect(const RECT *rc, BOOL erase, BOOL composeNow) {
  // A change makes the composite out of date as a whole; UpdateComposite sets the flag again after
  // a full composition.
  m_composedWhole = false;
  return MarkImageRect(rc, erase, composeNow ? 1 : 0);
}

int CLvex40Doc::ShowWholeImage() {
  // A composite that is whole and current is merely presented. Otherwise the whole image is
  // queued, and the views get it once it is composed.
  if (!m_composedWhole || m_needFullRecompose) return InvalidateImageRect(nullptr, FALSE, FALSE);
  return MarkImageRect(nullptr, FALSE, 2);
}

// how: 0 queued for the worker, 1 composed at once, 2 only shown (the composite is current)
int CLvex40Doc::MarkImageRect(const RECT *rc, BOOL erase, int how) {
  if (m_closing || !m_hasLayers || !m_layers) return 0;
  // The composite is fetched just to learn whether there is one, and its reference is given back
  // at once. A paletted image goes on without one; any other image without a composite has nothing
  // to mark, and 0 is returned.
  if (WA *c = m_layers->GetCompositeWA())
    c->Release();
  else if (!m_layers->IsPaletted())
    return 0;
  RECT r = rc ? *rc : RECT{0, 0, m_layers->Width(), m_layers->Height()};
  // While the source copy is valid, the changed area is gathered as one enclosing rectangle: {0,
  // 0, 10, 10} followed by {20, 5, 30, 15} gives {0, 0, 30, 15}, including the untouched gap
  // between them.
  if (m_sourceValid) {
    if (EmptyRect(m_modifiedRect))
      m_modifiedRect = r;
    else if (!EmptyRect(r))
      UnionRect(&m_modifiedRect, &m_modifiedRect, &r);
  }
  MarkChanged();
  m_needFullRecompose = 0;
  // Must be set before the rectangle is handed on: the direct redraw map calls PostImageChanged
  // from within QueueRect and PresentRect, and with the flag still clear that call would post
  // nothing.
  m_changedSinceNotify = 1;
  if (how == 1) {
    // Composed on the calling thread, past the redraw map, so running out of memory surfaces here
    // as an exception (see ComposeFirstPicture). No notice 8 is posted on this way; the flag stays
    // set for the next PostImageChanged.
    m_layers->ComposeRect(&r);
    CountComposed(r);
    InvalidateAllViews(m_activeView, &r, erase);
  } else if (how == 2) {
    m_redraw->PresentRect(r);
  } else {
    m_redraw->QueueRect(r);
  }
  return 1;
}

void CLvex40Doc::UpdateComposite(BOOL showWaitCursor) {
  if (!m_hasLayers) return;
  if (showWaitCursor) DocHost()->WaitCursor(TRUE);
  // Either the whole image is composed now, or the rectangles still queued are finished; in both
  // cases the caller can read the composite afterwards.
  if (m_needFullRecompose) {
    // InvalidateImageRect clears m_composedWhole, so it can be set only after the call, and only
    // if something was really marked.
    if (InvalidateImageRect(nullptr, 1, 1)) m_composedWhole = true;
  } else
    m_redraw->FinishNow();
  if (showWaitCursor) DocHost()->WaitCursor(FALSE);
}

BOOL CLvex40Doc::ComposeFirstPicture() {
  try {
    UpdateComposite(FALSE);
  } catch (const ZkWA2000::OutOfMemory &) {
    // Only lack of memory is turned into a message and FALSE; any other exception goes on to the
    // caller.
    ShowMessage(33, nullptr, 369, MB_OK | MB_ICONERROR);
    return FALSE;
  }
  return TRUE;
}

WA *CLvex40Doc::GetCompositeWA() { return m_hasLayers && m_layers ? m_layers->GetCompositeWA() : nullptr; }
WA *CLvex40Doc::GetCompositeMaskWA() { return m_hasLayers && m_layers ? m_layers->GetCompositeMaskWA() : nullptr; }

WA *CLvex40Doc::GetMergedWAEx(BOOL transparent) {
  if (!m_hasLayers || !m_layers) return nullptr;
  // Queued changes are composed first, so that both kinds of result show the current image. The
  // caller owns the work area returned and releases it.
  UpdateComposite(FALSE);
  // Three times 255 is white, the background the layers are rendered onto.
  if (!transparent) return m_layers->RenderRegion(TRUE, 255, 255, 255);
  // over transparency: a copy of the composite (its coverage is the transparency)
  WA *c = m_layers->GetCompositeWA();
  if (!c) return nullptr;
  // Locked just for the copy, so that the pixels do not change halfway through it.
  LockLayers();
  WA *copy = NewWACopy(c);
  UnlockLayers();
  c->Release();
  return copy;
}

void CLvex40Doc::InvalidateAllViews(CDocImageView *first, const RECT *rc, BOOL erase) {
  RECT r = rc ? *rc : RECT{0, 0, ImageWidth(), ImageHeight()};
  std::vector<CDocImageView *> views = m_views;
  // The view asked for first is looked up in the list by its address before it is used, so a
  // pointer to a view already removed is not followed. A listed one without a window is skipped
  // here, and by the loop below as well.
  if (first && std::find(views.begin(), views.end(), first) != views.end() && first->ImageWindow())
    first->InvalidateImage(r, erase);
  for (CDocImageView *v : views)
    if (v != first) v->InvalidateImage(r, erase);
}

void CLvex40Doc::AddImageView(CDocImageView *v) {
  std::lock_guard<std::mutex> lock(m_viewLock);
  // Null and a view listed already are ignored; a view listed twice would get each message twice.
  if (v && std::find(m_views.begin(), m_views.end(), v) == m_views.end()) m_views.push_back(v);
}
void CLvex40Doc::RemoveImageView(CDocImageView *v) {
  std::lock_guard<std::mutex> lock(m_viewLock);
  m_views.erase(std::remove(m_views.begin(), m_views.end(), v), m_views.end());
  // Otherwise the active view would go on pointing at a view that may be gone.
  if (m_activeView == v) m_activeView = nullptr;
}

void CLvex40Doc::SendToViews(UINT msg, WPARAM wp, LPARAM lp) {
  // A copy, since the messages are sent and a window handling one may add or remove views before
  // the call returns. The active view is served first and left out of the loop.
  std::vector<CDocImageView *> views = m_views;
  if (m_activeView && std::find(views.begin(), views.end(), m_activeView) != views.end())
    if (HWND w = m_activeView->ImageWindow()) DocHost()->SendToWindow(w, msg, wp, lp);
  for (CDocImageView *v : views)
    if (v != m_activeView)
      if (HWND w = v->ImageWindow()) DocHost()->SendToWindow(w, msg, wp, lp);
}

void CLvex40Doc::NotifyViewsEditWA() {
  for (CDocImageView *v : std::vector<CDocImageView *>(m_views)) {
    HWND w = v->ImageWindow();
    if (!w) continue;
    // Fetched anew for each view, because handling the message may have replaced the work area in
    // between.
    WA *wa = GetEditReadWA();  // lent to the view for the message (it takes its own reference)
    // 0 comes with a work area, 2 says that there is none.
    DocHost()->SendToWindow(w, WM_LV_VIEWNOTE, wa ? 0 : 2, reinterpret_cast<LPARAM>(wa));
    if (wa) wa->Release();
  }
}

void CLvex40Doc::ResetAllViews() {
  for (CDocImageView *v : std::vector<CDocImageView *>(m_views)) v->ResetImage();
}

void CLvex40Doc::SendMaskModeToViews(WPARAM entering) {
  CLayer *l = GetActiveLayer();
  // An active layer implies that m_layers is set, so the index can be asked for; -1 stands for no
  // active layer.
  LPARAM index = l ? m_layers->GetLayerIndex(l) : -1;
  for (CDocImageView *v : std::vector<CDocImageView *>(m_views))
    if (HWND w = v->ImageWindow()) DocHost()->SendToWindow(w, WM_LV_MASKMODE, entering, index);
}

void CLvex40Doc::NotifyViews() { SendToViews(WM_LV_VIEWNOTE, 7, 0); }

void CLvex40Doc::PostImageChanged() {
  // Read and cleared in one atomic step, so several compositions after one change, even from
  // different threads, lead to a single notice.
  if (!m_changedSinceNotify.exchange(0)) return;
  std::vector<CDocImageView *> views;
  CDocImageView *active;
  {
    // The composing thread may call this, so the list and the active view are copied together
    // under the lock. The notices are then posted and not sent, so that this thread does not wait
    // for the windows.
    std::lock_guard<std::mutex> lock(m_viewLock);
    views = m_views;
    active = m_activeView;
  }
  if (active && std::find(views.begin(), views.end(), active) != views.end())
    if (HWND w = active->ImageWindow()) DocHost()->PostToWindow(w, WM_LV_VIEWNOTE, 8, 0);
  for (CDocImageView *v : views)
    if (v != active)
      if (HWND w = v->ImageWindow()) DocHost()->PostToWindow(w, WM_LV_VIEWNOTE, 8, 0);
}

void CLvex40Doc::RefreshPalettes() {
  DocHost()->UpdateLayerPalette(this);
  DocHost()->UpdateNavigator();
  DocCommandHost()->UpdateSliceDialog();
}

void CLvex40Doc::ShowMessage(UINT textId, const char *arg, UINT captionId, UINT style) {
  char text[1024];
  // A text without %s ignores the argument, and a result longer than 1023 bytes is cut off.
  snprintf(text, sizeof text, DocText(textId), arg ? arg : "");
  DocHost()->ShowMessageBox(text, DocText(captionId), style);
}

// ---------------------------------------------------------------------------------------
// layer operations

CString CLvex40Doc::MakeUniqueLayerName(const char *base, BOOL copy, const CLayer *except) const {
  // Without layers there is nothing to clash with, so the base name is returned as it is, or an
  // empty one for null.
  return m_layers ? m_layers->MakeUniqueLayerName(base, copy, except) : CString(base ? base : "");
}

int CLvex40Doc::AddLayer(CLayer *l, BOOL withUndo) {
  if (!m_hasLayers || !m_layers || !l) return 0;
  WA *img = l->GetImage();
  int type = img ? img->GetType() : 0;
  if (img) img->Release();
  // All refusals that can be known beforehand come before the bracket and the undo step, so they
  // leave nothing to take back. The layer's pixel type must equal the stack's: a layer of type 32
  // is refused by a stack of type 8. A layer without an image counts as type 0.
  if (!m_layers->CanAddLayer(l) || type != m_layers->PixelType()) return 0;
  BeginLayerChange(TRUE, FALSE, nullptr);
  BOOL recorded = FALSE;
  if (withUndo) {
    // No undo step, no new layer. DuplicateLayer is different and goes on without one.
    if (!CreateBackup(10174)) {
      EndLayerChange(TRUE, FALSE, nullptr);
      return 0;
    }
    recorded = TRUE;
  }
  // Remembered so that the window hears of the flat state just when the addition changed it, as
  // when a flat image gets its second layer.
  int wasFlat = m_layers->IsFlat();
  if (m_layers->AddLayer(l) != 0) {
    if (recorded) RevertLastBackup();
    EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  SetActiveLayer(l, FALSE, FALSE);
  RefreshPalettes();
  if (wasFlat != m_layers->IsFlat())
    if (HWND w = ActiveWindowIfActive())
      DocHost()->SendToWindow(w, WM_LV_FLATSTATE, m_layers->IsFlat(), reinterpret_cast<LPARAM>(w));
  EndLayerChange(TRUE, FALSE, nullptr);
  RECT r = l->Rect();
  InvalidateImageRect(&r, 1, 0);
  return 1;
}

static int InsertLayerImpl(CLvex40Doc *d, CLayer *ref, CLayer *l, BOOL activate, BOOL redraw, BOOL withUndo,
                           BOOL below) {
  CLayersManager *m = d->Layers();
  if (!d->HasLayers() || !m || !l) return 0;
  BOOL recorded = withUndo && d->CreateBackup(124);
  if (withUndo && !recorded) return 0;
  int wasFlat = m->IsFlat();
  // Mind the return values: the stack's insert functions give nonzero for success, while its
  // AddLayer and DeleteLayer give 0.
  int ok = below ? m->InsertLayerBelow(ref, l) : m->InsertLayerAbove(ref, l);
  if (!ok) {
    if (recorded) d->RevertLastBackup();
    return 0;
  }
  // Added on success alone; after a failure the layer's count is as the caller left it.
  // DuplicateLayer calls the stack directly and adds no such reference.
  l->AddRef();
  if (activate) d->SetActiveLayer(l, FALSE, FALSE);
  DocHost()->UpdateLayerPalette(d);
  DocHost()->UpdateNavigator();
  if (wasFlat != m->IsFlat() && DocHost()->ActiveDocument() == d)
    if (HWND w = DocHost()->ActiveImageWindow())
      DocHost()->SendToWindow(w, WM_LV_FLATSTATE, m->IsFlat(), reinterpret_cast<LPARAM>(w));
  if (redraw) {
    RECT r = l->Rect();
    d->InvalidateImageRect(&r, 1, 0);
  }
  return 1;
}

int CLvex40Doc::InsertLayer(CLayer *ref, CLayer *l, BOOL activate, BOOL redraw, BOOL withUndo) {
  return InsertLayerImpl(this, ref, l, activate, redraw, withUndo, FALSE);
}
int CLvex40Doc::InsertLayerBelow(CLayer *ref, CLayer *l, BOOL activate, BOOL redraw, BOOL withUndo) {
  return InsertLayerImpl(this, ref, l, activate, redraw, withUndo, TRUE);
}

int CLvex40Doc::DeleteLayer(CLayer *l, BOOL withUndo, BOOL rebuildPalette) {
  if (!m_hasLayers || !m_layers || !l || !m_layers->CanDeleteLayer(l)) return 0;
  BeginLayerChange(TRUE, FALSE, nullptr);
  int wasFlat = m_layers->IsFlat();
  // Keeps the layer alive through the calls below, whatever the stack releases; each way out gives
  // the reference back.
  l->AddRef();
  // The next layer is made active while l is still in the stack, since its neighbour can be found
  // only then and the stack must not be left with a deleted layer as its active one.
  if (l == m_layers->GetActiveLayer()) {
    m_layers->UngroupLayer(l);
    SetActiveLayer(m_layers->GetNextLayerAfter(l), FALSE, FALSE);
  }
  if (withUndo && !CreateBackup(75)) {
    l->Release();
    EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  // Read before the deletion; this is the area where the layers beneath may come into view, and it
  // is invalidated at the end.
  RECT r = l->Rect();
  int res = m_layers->DeleteLayer(l);
  l->Release();
  if (res != 0) {
    if (withUndo) RevertLastBackup();
    EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  DocHost()->UpdateNavigator();
  if (rebuildPalette)
    DocHost()->UpdateLayerPalette(this);
  else {
    // Without a rebuild just the active layer's row is selected and refreshed; the caller that
    // passed FALSE looks after the rest of the list.
    DocHost()->SelectLayerRow(m_layers->GetActiveLayer());
    DocHost()->RefreshLayerRow(m_layers->GetActiveLayer());
  }
  if (wasFlat != m_layers->IsFlat())
    if (HWND w = ActiveWindowIfActive())
      DocHost()->SendToWindow(w, WM_LV_FLATSTATE, m_layers->IsFlat(), reinterpret_cast<LPARAM>(w));
  EndLayerChange(TRUE, FALSE, nullptr);
  InvalidateImageRect(&r, 1, 0);
  return 1;
}

CLayer *CLvex40Doc::DuplicateLayer(CLayer *l) {
  if (!m_hasLayers || !m_layers || !l) return nullptr;
  BeginLayerChange(TRUE, FALSE, nullptr);
  // The copy is made before the undo step, so a failure to make it leaves no step behind.
  CLayer *c = m_layers->DuplicateLayer(l);
  if (!c) {
    EndLayerChange(TRUE, FALSE, nullptr);
    return nullptr;
  }
  // A step that cannot be recorded does not stop the copy. The flag only tells whether there is a
  // step to take back if the insertion fails.
  BOOL recorded = CreateBackup(123);
  if (!m_layers->InsertLayerAbove(l, c)) {
    c->Release();
    if (recorded) RevertLastBackup();
    EndLayerChange(TRUE, FALSE, nullptr);
    return nullptr;
  }
  SetActiveLayer(c, FALSE, FALSE);
  DocHost()->SelectLayerRow(c);
  EndLayerChange(TRUE, FALSE, nullptr);
  RECT r = c->Rect();
  InvalidateImageRect(&r, 1, 0);
  return c;
}

int CLvex40Doc::SetLayerBounds(CLayer *l, const RECT &rc) {
  if (!m_hasLayers || !l) return 0;
  int ok;
  {
    // Locked because the layer's pixels may be moved to new memory, which must not happen while
    // the composite is being copied.
    LockLayers();
    ok = l->SetBounds(rc);
    UnlockLayers();
  }
  if (!ok) {
    ShowMessage(10155, l->GetName(), 369, MB_OK | MB_ICONERROR);
    return 0;
  }
  // The views hold the work area being edited, and that belongs to the active layer; new bounds of
  // another layer do not concern them.
  if (l == GetActiveLayer()) NotifyViewsEditWA();
  // The document counts as changed, but no rectangle is invalidated here: showing the old and new
  // area is left to the caller.
  MarkChanged();
  return 1;
}

// The layers move by minus the new canvas's left and top, and the selection with them, so that
// it keeps its pixels (a copy moves: the undo step recorded before holds the old one).
int CLvex40Doc::SetCanvasRect(const RECT &rc) {
  if (!m_hasLayers || !m_layers) return 0;
  // The worker must not compose while the layers move and the image changes its size. The redraw
  // map learns the new size right after.
  m_redraw->StopWorker();
  int r = m_layers->SetCanvasRect(rc);
  ResizeRedraw(m_layers->Width(), m_layers->Height());
  LVRECT b;
  // A canvas that changes on its right or bottom alone has left and top 0, so no pixel moves and
  // the selection can stay.
  if (m_paint.selection && (rc.left || rc.top) && GetFragmentBoundRect(m_paint.selection, &b)) {
    if (FRAGMENT *moved = CreateFragmentIndirect(m_paint.selection)) {
      // For example, a selection whose bounds start at (50, 40) on a new canvas with left 10 and
      // top -20 goes to (40, 60).
      const POINT to{LONG(b.x - rc.left), LONG(b.y - rc.top)};
      if (SetFragmentOriginPoint(moved, &to)) {
        SetSelection(moved, FALSE);
        DocHost()->UpdateGlobalSelection();
      }
      // SetSelection took a reference of its own, so this one is dropped whether or not the move
      // succeeded.
      DeleteFragment(moved);
    }
  }
  return r == 0;
}

// ---------------------------------------------------------------------------------------
// selection

FRAGMENT *CLvex40Doc::GetSelection() const {
  // The caller gets a reference of its own and ends it with DeleteFragment; null means no
  // selection.
  if (m_paint.selection) ShareFragment(m_paint.selection);
  return m_paint.selection;
}

void CLvex40Doc::SetSelection(FRAGMENT *f, BOOL withUndo) {
  // Setting the fragment already held does nothing at all: no undo step and no message to the
  // views.
  if (f == m_paint.selection) return;
  if (m_paint.selection) TerminateEdgeSmoothing(m_paint.selection);
  // Recorded while m_paint still holds the old selection, since that is what undo has to bring
  // back.
  if (withUndo) CreateBackupEx(DocText(10302), FALSE, TRUE);
  if (f) ShareFragment(f);
  FRAGMENT *old = m_paint.selection;
  m_paint.selection = f;
  if (old) DeleteFragment(old);
  if (f) {
    EnableSwappingFrg(f, 0);
    SmoothEdgeSelection();
    // An extra reference for the time of the message: a view may change the selection while
    // handling it, and the fragment must outlive that.
    ShareFragment(f);
    SendToViews(WM_LV_VIEWNOTE, 4, reinterpret_cast<LPARAM>(f));
    DeleteFragment(f);
  } else {
    SendToViews(WM_LV_VIEWNOTE, 6, 0);
  }
  m_paint.changed = 1;
}

void CLvex40Doc::ReplaceSelection(FRAGMENT *f) {
  // The same exchange as in SetSelection without an undo step. The lines after it run even if f is
  // held already, so kind, inversion and the global selection are refreshed in any case.
  if (f != m_paint.selection) {
    if (m_paint.selection) TerminateEdgeSmoothing(m_paint.selection);
    if (f) ShareFragment(f);
    FRAGMENT *old = m_paint.selection;
    m_paint.selection = f;
    if (old) DeleteFragment(old);
    if (f) {
      EnableSwappingFrg(f, 0);
      SmoothEdgeSelection();
      ShareFragment(f);
      SendToViews(WM_LV_VIEWNOTE, 4, reinterpret_cast<LPARAM>(f));
      DeleteFragment(f);
    } else {
      SendToViews(WM_LV_VIEWNOTE, 6, 0);
    }
    m_paint.changed = 1;
  }
  m_paint.kind = 3;
  m_paint.inverted = f ? IsFrgInverted(f) : 0;
  DocHost()->UpdateGlobalSelection();
}

void CLvex40Doc::ClearSelection(BOOL withUndo) {
  if (!m_paint.selection) return;
  TerminateEdgeSmoothing(m_paint.selection);
  if (withUndo) CreateBackupEx(DocText(10303), FALSE, TRUE);
  DeleteFragment(m_paint.selection);
  m_paint.selection = nullptr;
  m_paint.changed = 1;
  // Without undo the views are not told either; such a caller has to do it, or is about to set
  // another selection.
  if (withUndo) SendToViews(WM_LV_VIEWNOTE, 6, 0);
}

void CLvex40Doc::SmoothEdgeSelection() {
  FRAGMENT *f = m_paint.selection;
  // Fragments of type 7 get no edge smoothing.
  if (!f || GetFragmentType(f) == 7) return;
  int width = 0, flags = 0;
  DocHost()->GetSmoothEdge(&width, &flags);
  HWND w = m_activeView ? m_activeView->ImageWindow() : nullptr;
  // The width is handed on in tenths, so a setting of 3 becomes 30. Without an active view the
  // window is null.
  SetSmoothEdge(f, width * 10, flags, w);
}

// ---------------------------------------------------------------------------------------
// work areas

WA *CLvex40Doc::GetEditReadWA() {
  CLayer *l = GetActiveLayer();
  if (!l) return nullptr;
  // Returned with a reference for the caller, as NotifyViewsEditWA shows by releasing it; null
  // when there is no active layer.
  return m_editMode == 2 ? l->GetMask() : l->GetImage();
}
WA *CLvex40Doc::GetActiveMaskWA() {
  CLayer *l = GetActiveLayer();
  // Null in mask mode too, because the mask is then the work area being edited and does not limit
  // itself.
  return l && m_editMode != 2 ? l->GetMask() : nullptr;
}

int CLvex40Doc::ReplaceEditWA(WA *wa) {
  CLayer *l = GetActiveLayer();
  if (!l || !wa) return 0;
  // A paletted or monochrome picture is the whole image, and an indexed image has no layers:
  // a stack of layers is flattened onto white first (as Flatten Image does, within the step
  // the caller recorded) and its one layer takes the picture, which must be the image's size.
  // Put into the active layer alone, the picture left the other layers listed over an indexed
  // image and the document took that layer's size.
  const int type = wa->GetType();
  // The four types listed are the ones layers can have; any other type counts as paletted or
  // monochrome.
  const bool indexed = type != 8 && type != 16 && type != 32 && type != 64;
  const bool flatten = indexed && !m_layers->IsPaletted() && !m_layers->IsFlat();
  if (flatten) {
    // Checked before flattening, so a picture of the wrong size is refused with the layers still
    // intact.
    if (wa->GetW() != ImageWidth() || wa->GetH() != ImageHeight()) return 0;
    // Otherwise the picture would go into the layer's mask further down, where mode 2 chooses the
    // mask.
    LeaveMaskMode(FALSE);
    if (FlattenLayers() != 0) return 0;
    // Flattening changes the stack, so the layer fetched at the start may no longer be in it.
    if (!(l = GetActiveLayer())) return 0;
  }
  // Held until after the comparison: were the old composite freed, a new one could be given the
  // same address and pass for the old.
  WA *before = m_layers->GetCompositeWA();
  m_redraw->StopWorker();
  int r = m_editMode == 2 ? m_layers->SetLayerMaskWA(wa, l) : m_layers->SetLayerImageWA(wa, l);
  m_redraw->RestartWorker();
  WA *after = m_layers->GetCompositeWA();
  // a new pixel type (a paletted image made grey or colour) brings a new, empty composite:
  // the next look at it composes the whole image
  if (r == 0 && after != before && !m_layers->IsPaletted()) m_needFullRecompose = 1;
  if (before) before->Release();
  if (after) after->Release();
  if (r != 0) return 0;
  NotifyViewsEditWA();
  if (flatten) {
    if (HWND w = ActiveWindowIfActive()) DocHost()->SendToWindow(w, WM_LV_FLATSTATE, 1, reinterpret_cast<LPARAM>(w));
    InvalidateImageRect(nullptr, 1, 0);
    RefreshPalettes();
  }
  return 1;
}
int CLvex40Doc::ReplaceActiveMaskWA(WA *wa) {
  // Sets the mask in any edit mode, whereas ReplaceEditWA does so in mode 2 alone. Neither the
  // views nor the composite are told; the caller does that.
  CLayer *l = GetActiveLayer();
  if (!l || !wa) return 0;
  m_redraw->StopWorker();
  int r = m_layers->SetLayerMaskWA(wa, l);
  m_redraw->RestartWorker();
  return r == 0;
}
int CLvex40Doc::ReplaceLayerImage(WA *wa, int index) {
  if (!m_hasLayers || !wa || index < 0 || index >= m_layers->GetLayerCount()) return 0;
  // The worker may be reading the image about to be replaced, so it is stopped for the exchange
  // and started again even if the stack refuses the work area.
  m_redraw->StopWorker();
  int r = m_layers->SetLayerImageWA(wa, m_layers->GetLayerAt(index));
  m_redraw->RestartWorker();
  return r == 0;
}
int CLvex40Doc::ReplaceLayerMask(WA *wa, int index) {
  if (!m_hasLayers || !wa || index < 0 || index >= m_layers->GetLayerCount()) return 0;
  m_redraw->StopWorker();
  int r = m_layers->SetLayerMaskWA(wa, m_layers->GetLayerAt(index));
  m_redraw->RestartWorker();
  return r == 0;
}

namespace {
WA *Share(WA *w) {
  if (w) w->AddRef();
  return w;
}
void Hold(WA *&slot, WA *w) {
  // The new reference is taken before the old one is dropped. When a slot is given the work area
  // it holds already, with a count of 1, the count goes to 2 and back to 1; the other way round it
  // would be freed. Null empties the slot.
  if (w) w->AddRef();
  if (slot) slot->Release();
  slot = w;
}
}  // namespace

WA *CLvex40Doc::GetSourceWA() { return Share(m_sourceWA); }
WA *CLvex40Doc::GetSourceMaskWA() { return Share(m_sourceMaskWA); }
void CLvex40Doc::SetSourceWA(WA *wa) { Hold(m_sourceWA, wa); }
void CLvex40Doc::SetSourceMaskWA(WA *wa) { Hold(m_sourceMaskWA, wa); }
WA *CLvex40Doc::GetHostWA(WA **second) {
  // Both work areas come with a reference for the caller; a caller that passes no second pointer
  // owes just the one release.
  if (second) *second = Share(m_hostSrcWA);
  return Share(m_hostWA);
}
void CLvex40Doc::SetHostWAPair(WA *first, WA *second) {
  Hold(m_hostWA, first);
  Hold(m_hostSrcWA, second);
}

WA *CLvex40Doc::GetWorkArea(int kind) {
  // Whatever the kind, the caller releases the result. Kind 4 renders a new work area each time,
  // while the others hand out ones already held; an unknown kind gives null.
  switch (kind) {
    case 0: return GetEditReadWA();
    case 1: return GetSourceWA();
    case 2: return GetCompositeWA();
    case 3: return GetActiveMaskWA();
    case 4: return GetMergedWAEx(FALSE);
    case 5: return GetSourceMaskWA();
  }
  return nullptr;
}

int CLvex40Doc::SetWorkArea(int kind, WA *wa) {
  // Kinds 2 and 4 can be read but not set, as they are made from the layers; they return 0 like an
  // unknown kind. Kinds 1 and 5 accept null, which empties the slot, while 0 and 3 refuse it.
  switch (kind) {
    case 0: return ReplaceEditWA(wa);
    case 1: SetSourceWA(wa); return 1;
    case 3: return ReplaceActiveMaskWA(wa);
    case 5: SetSourceMaskWA(wa); return 1;
  }
  return 0;
}

void CLvex40Doc::DropSourceCopies() {
  SetSourceWA(nullptr);
  SetSourceMaskWA(nullptr);
}
