// The main frame's services to other parts (palettes, the current painting tool, new windows
// of a document, the scanner source manager's identity), its drop target for dragged layers,
// the painting tools' requests (edge options, the paint-attributes pages' add and delete
// requests, the dropper), the effect wizard command, and its idle and menu-popup handling.
#include <layerfiles.h>
#include <layermgr.h>
#include <dropper.h>
#include <lvex40doc.h>
#include <paintrequests.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>

#include "layerswiring.h"
#include "navwiring.h"
#include "docopen.h"
#include "effectwizard.h"
#include "paintwiring.h"
#include "twainacq.h"
#include "frame.h"
#include "shell.h"

// ---- the drop target -----------------------------------------------------------------------

CLayer *ReadDroppedLayer(CFile *file, DWORD *resolution) {
  *resolution = 0x00600060;
  if (!file) return nullptr;
  CLayer *layer = nullptr;
  try {
    BYTE b[4] = {};
    if (file->Read(b, 4) != 4) return nullptr;
    *resolution = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
    CRWLayers reader(file);
    reader.ReadLayerReference(&layer);
  } catch (...) {
    if (layer) layer->Release();
    return nullptr;
  }
  return layer;
}

// Entry: a 30 x 50 feedback rectangle centred on the pointer unless it holds it already; the
// answer is a copy or nothing.
DROPEFFECT CDropTargetFrame::OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) {
  if (!m_feedback.PtInRect(point)) m_feedback = CRect(point.x - 15, point.y - 25, point.x + 15, point.y + 25);
  DROPEFFECT e = CLvDropTarget::OnDragEnter(wnd, data, keyState, point);
  // an accepted drag answers as it would over this point
  if (m_accepted && e == DROPEFFECT_NONE) e = OnDragOver(wnd, data, keyState, point);
  return e != DROPEFFECT_NONE ? DROPEFFECT(DROPEFFECT_COPY) : DROPEFFECT(DROPEFFECT_NONE);
}

// Over the frame itself or its MDI client only; anywhere else the drag counts as leaving.
DROPEFFECT CDropTargetFrame::OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) {
  POINT screen = point;
  ::ClientToScreen(wnd->m_hWnd, &screen);
  HWND under = ::WindowFromPoint(screen);
  auto *frame = dynamic_cast<CMDIFrameWnd *>(m_frame ? m_frame : wnd);
  if (!under || (under != wnd->m_hWnd && !(frame && under == frame->m_hWndMDIClient))) {
    OnDragLeave(wnd);
    return DROPEFFECT_NONE;
  }
  return CLvDropTarget::OnDragOver(wnd, data, keyState, point);
}

// The dropped layer (its image at the stream's resolution) opens as a new image.
BOOL CDropTargetFrame::OnDrop(CWnd *wnd, COleDataObject *data, DROPEFFECT, CPoint) {
  OnDragLeave(wnd);
  ++m_drops;
  CWaitCursor wait;
  std::unique_ptr<CFile> file(data ? data->GetFileData(CLIPFORMAT(LayerFormat())) : nullptr);
  DWORD resolution = 0;
  CLayer *layer = ReadDroppedLayer(file.get(), &resolution);
  if (!layer) return TRUE;
  layer->SetResolution(resolution);
  if (App().NewDocumentFromLayer(layer, "")) ++m_opened;
  layer->Release();
  return TRUE;
}

// The layer moved to begin at (0, 0) becomes the image of a new document, titled when a title
// is given; the main frame comes forward.
void *CLvex40App::NewDocumentFromLayer(CLayer *layer, const char *title) {
  if (!layer) return nullptr;
  CWaitCursor wait;
  const RECT r = layer->Rect();
  layer->Offset(-r.left, -r.top);
  NewImageParams record;
  record.kind = 4;
  record.first = reinterpret_cast<INT_PTR>(layer);
  void *doc = CLvex40DocTemplate::OpenDocumentFileWithParams(nullptr, TRUE, &record);
  if (doc && title && *title) docwin::SetTitle(doc, title);
  if (m_mainFrame && m_mainFrame->m_hWnd) m_mainFrame->ActivateFrame();
  return doc;
}

// A copy of the document's layers (merged into one with flatten) opens as a new document; the
// source's title goes with it unless keepTitleOff.
HWND CLvex40App::DuplicateDocument(void *document, BOOL flatten, BOOL, BOOL waitCursor, BOOL keepTitleOff) {
  CLvex40Doc *source = docwin::IsOpen(document) ? ImageDocument(document) : nullptr;
  if (!source || !source->Layers()) return nullptr;
  if (waitCursor) BeginWaitCursor();
  source->BeginLayerChange(TRUE, FALSE, nullptr);
  CLayersManager *copy = nullptr;
  try {
    copy = new CLayersManager(source->Layers());
  } catch (...) {
    copy = nullptr;
  }
  source->EndLayerChange(TRUE, FALSE, nullptr);
  if (!copy) {
    if (waitCursor) EndWaitCursor();
    return nullptr;
  }
  if (flatten && copy->GetLayerCount() > 1) copy->MergeLayers(TRUE);
  NewImageParams record;
  record.kind = 3;
  record.first = INT_PTR(DocumentPathName(document));
  record.second = INT_PTR(copy);
  void *doc = CLvex40DocTemplate::OpenDocumentFileWithParams(nullptr, TRUE, &record);
  copy->Release();  // the new document keeps its own reference
  if (doc && !keepTitleOff) docwin::SetTitle(doc, docwin::Title(document));
  if (waitCursor) EndWaitCursor();
  return doc ? docwin::ViewWindow(doc) : nullptr;
}

// ---- services ------------------------------------------------------------------------------

namespace {
void *ActiveImageDocument() {
  HWND v = App().m_activeImage;
  return IsImageViewWnd(v) ? GetDocOfImageWnd(v) : nullptr;
}
}  // namespace

void CMainFrame::UpdateLayerPalette() {
  m_layers->m_target = ActiveImageDocument();
  ++m_layers->m_updates;
  HWND view = App().m_activeImage;
  if (m_layers->m_hWnd) m_layers->SetDocument(view && IsImageViewWnd(view) ? view : nullptr);
}
void CMainFrame::RefreshLayerInPalette(const void *layer) {
  m_layers->m_refreshed.push_back(layer);
  if (m_layers->m_hWnd) m_layers->UpdateLayer(static_cast<CLayer *>(const_cast<void *>(layer)));
}
// The row of the layer becomes the palette's active row (a layer the palette has no row for
// changes nothing: a new layer's row comes with the next rebuild).
void CMainFrame::RedrawLayerInPalette(const void *layer) {
  m_layers->m_redrawn.push_back(layer);
  if (m_layers->m_hWnd) m_layers->SelectLayer(static_cast<CLayer *>(const_cast<void *>(layer)));
}
// The Navigator shows its view again (a new thumbnail), or the view's part after a zoom or scroll.
void CMainFrame::UpdateNavigator() {
  if (m_navigator->m_hWnd) m_navigator->SetDocument(m_navigator->m_view);
}
void CMainFrame::UpdateNavigatorRect(HWND view) {
  if (m_navigator->m_hWnd && view && m_navigator->m_view && m_navigator->m_view->m_hWnd == view)
    m_navigator->UpdateView(nullptr);
}
BOOL CMainFrame::IsPaintAttributesOpen() const { return m_paintAttributes->m_hWnd != nullptr; }
void CMainFrame::NotifyBrushOfActiveView() {
  if (!m_brush) return;
  HWND v = App().m_activeImage;
  m_brush->OnActivateView(IsImageViewWnd(v) ? ViewOfWindow(v) : nullptr);
}

// A second window of the document, made by its template after the active image window; its
// view, or null without a document or an active window.
HWND CMainFrame::NewWindowForDocument(CDocument *doc) {
  CMDIChildWnd *active = MDIGetActive();
  if (!doc || !active) return nullptr;
  CDocTemplate *tmpl = doc->GetDocTemplate();
  if (!tmpl) return nullptr;
  CFrameWnd *frame = tmpl->CreateNewFrame(doc, active);
  if (!frame) return nullptr;
  tmpl->InitialUpdateFrame(frame, doc);
  CView *view = frame->GetActiveView();
  return view ? view->m_hWnd : nullptr;
}

void CMainFrame::ScannerIdentity(TW_IDENTITY *out) {
  *out = TW_IDENTITY();
  out->Id = 0;
  out->Version.MajorNum = 1;
  out->Version.MinorNum = 0;
  out->Version.Language = 13;
  out->Version.Country = 1;
  strcpy(out->Version.Info, "Lumivex 5.0");
  out->ProtocolMajor = 1;
  out->ProtocolMinor = 5;
  out->SupportedGroups = DG_CONTROL_IMAGE;
  strcpy(out->Manufacturer, "Zelko Imaging");
  strcpy(out->ProductFamily, "Lumivex");
  strcpy(out->ProductName, "Lumivex 5.0");
}

// ---- the painting tools' requests ----------------------------------------------------------

// 0x590: the edge options dialog over the option page's record (only read); on OK the active
// option page takes the dialog's values.
LRESULT CMainFrame::OnEdgeOptions(WPARAM, LPARAM lParam) {
  RunEdgeOptionsRequest(m_paintAttributes, reinterpret_cast<const BRUSHEDGE *>(lParam), this);
  return 0;
}

// 32905..32911: the attributes window's add and remove requests.
void CMainFrame::OnPaintRequest(UINT id) { RunPaintAttributeRequest(m_paintAttributes, id, this, &App().m_site); }

// 32945: the screen colour dropper starts, or stops when it runs.
void CMainFrame::OnDropper() {
  CColorDropper &d = FrameDropper();
  if (d.IsActive()) d.Stop();
  else d.Start(ID_DROPPER, &App().m_site);
}
void CMainFrame::OnUpdateDropper(CCmdUI *ui) {
  ui->Enable(!App().m_transform || CLvex40App::IsCommandAllowedInTransform(ID_DROPPER));
  ui->SetCheck(FrameDropper().IsActive() ? 1 : 0);
}

// 425: the effect wizard, modeless over the frame, bound to the active image's document.
void CMainFrame::OnEffectWizard() { ::OpenEffectWizard(this, WizardDocumentOf(ActiveImageDocument())); }
void CMainFrame::OnUpdateEffectWizard(CCmdUI *ui) {
  CWnd *sheet = ::EffectWizard();
  BOOL enabled = !(sheet && sheet->m_hWnd);
  if (enabled && App().m_transform) enabled = CLvex40App::IsCommandAllowedInTransform(ID_EFFECT_WIZARD);
  ui->Enable(enabled);
}

// ---- idle and menus ------------------------------------------------------------------------

// A running tutorial takes its idle step while the program's tool tip is hidden and no menu is
// open.
void CMainFrame::OnEnterIdle(UINT why) {
  if (why != MSGF_MENU && !TheToolTipPopup().Visible()) App().TutorialIdleStep();
}

// Where the menu bar shows the program's popup `popup` (0 the File menu): a maximised image
// window puts its own system menu before them.
int CMainFrame::MenuBarPosition(int popup) const {
  BOOL maximized = FALSE;
  CMDIChildWnd *child = MDIGetActive(&maximized);
  HMENU bar = ::GetMenu(m_hWnd);
  const bool shifted = child && maximized && bar && ::GetSubMenu(bar, 0) == ::GetSystemMenu(child->m_hWnd, FALSE);
  return popup + (shifted ? 1 : 0);
}

// The Layer menu (the fifth popup of the current main menu) gets its entries enabled by the
// active image's document.
void CMainFrame::OnInitMenuPopup(HMENU popup, UINT index, BOOL sysMenu) {
  CMDIFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
  if (sysMenu || !popup || !IsImageViewWnd(App().m_activeImage)) return;
  HMENU main = ::GetMenu(m_hWnd);
  if (main && ::GetSubMenu(main, MenuBarPosition(4)) == popup)
    if (CLvex40Doc *doc = docwin::Open(GetDocOfImageWnd(App().m_activeImage))) doc->OnInitLayerMenu(popup);
}
