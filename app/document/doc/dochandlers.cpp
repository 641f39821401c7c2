// The remaining document operations: the conversion of the document to grey or to colour
// (host interface F) and the view's menu of the layers under a point.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <imagesinks.h>
#include <textlayer.h>

#include "doccmdhost.h"
#include "doctransform.h"
#include "docrecord.h"
#include "lvex40doc.h"

int CLvex40Doc::ConvertPixelType(int type, BOOL progress) {
  if (type != 8 && type != 16 && type != 32 && type != 64) return 0;
  if (!m_hasLayers || !m_layers) return 0;
  m_redraw->StopWorker();
  if (progress) DocHost()->WaitCursor(TRUE);
  int ok = 1;
  LockLayers();
  for (int i = 0; i < m_layers->GetLayerCount() && ok; ++i) ok = ConvertLayerPixelType(m_layers->GetLayerAt(i), type);
  if (ok) m_layers->SetPixelType(type);
  UnlockLayers();
  if (progress) DocHost()->WaitCursor(FALSE);
  m_redraw->RestartWorker();
  return ok;
}

namespace {
int dhConvert(CLvex40Doc *d, int type, BOOL progress) {
  d->BeginLayerChange(TRUE, FALSE, nullptr);
  int r = d->ConvertPixelType(type, progress);
  d->NotifyViewsEditWA();
  d->ResetAllViews();
  d->InvalidateImageRect(nullptr, 1, 0);
  DocHost()->UpdateLayerPalette(d);
  d->EndLayerChange(TRUE, FALSE, nullptr);
  return r;
}
}  // namespace

int CLvex40Doc::ConvertToGrey(BOOL progress) { return dhConvert(this, 8, progress); }
int CLvex40Doc::ConvertToRGB() { return dhConvert(this, 16, TRUE); }

int CLvex40Doc::FillLayerMenuAtPoint(HMENU menu, int x, int y) {
  if (!menu || !m_hasLayers || !m_layers) return 0;
  for (int i = 0; i < m_layers->GetLayerCount(); ++i) {
    CLayer *l = m_layers->GetLayerAt(i);
    const RECT &r = l->Rect();
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom || !l->IsVisible()) continue;
    if (l->HasMask()) {
      POINT at{0, 0};
      ZkWA2000::WA *m = l->GetMask(&at);
      BYTE v = 255;
      if (m) {
        int mx = x - at.x, my = y - at.y;
        if (mx >= 0 && my >= 0 && mx < m->GetW() && my < m->GetH()) {
          ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> a = m->GetReadAccess();
          v = a->GetReadRow(my)[mx];
        } else {
          v = 0;
        }
        m->Release();
      }
      if (!v) continue;
    }
    CString name = l->GetName();
    char text[64];
    if (name.GetLength() > 30)
      snprintf(text, sizeof text, "%.27s...", static_cast<const char *>(name));
    else
      snprintf(text, sizeof text, "%s", static_cast<const char *>(name));
    InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, UINT_PTR(i + 1), text);
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// flips and turns of the active layer: the selection, or the whole layer (an inverted empty
// selection)

namespace {
FRAGMENT *dhSelectionOrAll(CLvex40Doc *d) {
  FRAGMENT *f = d->GetViewSelection();
  return f ? f : CreateEmptyFrg(1);
}
}  // namespace

int CLvex40Doc::FlipLayerCmd(BOOL horizontal, BOOL vertical) {
  FRAGMENT *f = dhSelectionOrAll(this);
  if (!f) return 0;
  RecordFlipLayer(f, horizontal ? 1 : 0, vertical ? 1 : 0);
  int r = FlipLayer(f, horizontal, vertical);
  DeleteFragment(f);
  return r;
}

int CLvex40Doc::RotateLayerCmd(double angle) {
  FRAGMENT *f = dhSelectionOrAll(this);
  if (!f) return 0;
  RecordRotateLayer(f, int(std::lround(-angle * 100.0)));
  int r = RotateLayer(f, angle);
  DeleteFragment(f);
  return r;
}

void CLvex40Doc::OnLayerTurn(UINT id) {
  switch (id) {
    case 32919: FlipLayerCmd(FALSE, TRUE); break;
    case 32920: FlipLayerCmd(TRUE, FALSE); break;
    case 32921: RotateLayerCmd(180.0); break;
    case 32922: RotateLayerCmd(90.0); break;
    case 32923: RotateLayerCmd(-90.0); break;
  }
}
void CLvex40Doc::OnUpdateLayerTurn(CCmdUI *ui) {
  CLayer *a = GetActiveLayer();
  ui->Enable(a && a->IsEditable() && DocHost()->CommandAllowed(ui->m_nID));
}

// ---------------------------------------------------------------------------------------
// Apply Image and Mixing: the step is recorded before the dialog and taken back on Cancel

namespace {
void dhApplyImage(CLvex40Doc *d, BOOL mixing) {
  if (!d->Layers()) return;
  d->BeginLayerChange(TRUE, FALSE, nullptr);
  int wasFlat = d->Layers()->IsFlat();
  BOOL recorded = d->CreateBackup(64);
  if (DocCommandHost()->ApplyImageDialog(d, mixing) == IDOK) {
    if ((wasFlat != 0) != (d->Layers()->IsFlat() != 0) && DocHost()->ActiveDocument() == d)
      if (HWND w = DocHost()->ActiveImageWindow())
        DocHost()->SendToWindow(w, WM_LV_FLATSTATE, d->Layers()->IsFlat() ? 1 : 0, reinterpret_cast<LPARAM>(w));
  } else if (recorded) {
    d->RevertLastBackup();
  }
  d->EndLayerChange(TRUE, FALSE, nullptr);
}
}  // namespace

void CLvex40Doc::OnApplyImage() { dhApplyImage(this, FALSE); }
void CLvex40Doc::OnMixing() { dhApplyImage(this, TRUE); }

void CLvex40Doc::OnLayerWebLink() {
  CLayer *a = GetActiveLayer();
  if (!a) return;
  CString text = a->GetOptions().webLink;
  if (DocCommandHost()->PromptDialog(DocText(10), text) != IDOK) return;
  RecordLayerWEB(text);
  SetLayerWebLink(text);
}
void CLvex40Doc::OnUpdateLayerWebLink(CCmdUI *ui) { ui->Enable(GetActiveLayer() != nullptr); }

// ---------------------------------------------------------------------------------------
// Edges: the active layer needs a mask and unlocked transparency

void CLvex40Doc::OnEdges() {
  CLayer *a = GetActiveLayer();
  if (!a) return;
  if (!a->HasMask()) {
    DocHost()->ShowMessageBox(DocText(10450), DocText(369), MB_OK | MB_ICONERROR);
    return;
  }
  if (a->GetTransparencyLock()) {
    DocHost()->ShowMessageBox(DocText(10449), DocText(369), MB_OK | MB_ICONERROR);
    return;
  }
  ZkWA2000::WA *img = a->GetImage();
  UINT templateId = 0;
  int lighting = 0;
  int r = DocCommandHost()->EdgeDialog(this, img, templateId, lighting);
  if (img) img->Release();
  if (r != IDOK) return;
  RecordEdges(int(templateId), lighting);
  if (!ShadowEdgeCmd(templateId, lighting)) DocHost()->ReportError(16, 8034, nullptr);
}
void CLvex40Doc::OnUpdateEdges(CCmdUI *ui) {
  CLayer *a = GetActiveLayer();
  ui->Enable(a && a->IsEditable() && DocHost()->CommandAllowed(ui->m_nID));
}

// ---------------------------------------------------------------------------------------
// History: the dialog moves through copies of the states; OK makes the chosen one current

namespace {
struct DhHistory {
  CLvex40Doc *doc = nullptr;
  CLayersManager *base = nullptr;  // the stack when the dialog opened
  FRAGMENT *selection = nullptr;   // a share of the selection then
};
DhHistory g_dhHistory;

// The live stack shows its current content again: redraw, active layer, views and palettes.
void dhShowStack(CLvex40Doc *d, FRAGMENT *selection) {
  d->ResizeRedraw(d->ImageWidth(), d->ImageHeight());
  d->InvalidateImageRect(nullptr, 1, 0);
  d->SetActiveLayer(d->Layers()->GetActiveLayer(), TRUE, FALSE);
  d->SetSourceWA(nullptr);
  d->ResetAllViews();
  DocHost()->UpdateLayerPalette(d);
  DocHost()->UpdateNavigator();
  d->MarkChanged();
  d->ReplaceSelection(selection);
}
}  // namespace

int CLvex40Doc::ApplyHistoryStep(int index) {
  if (g_dhHistory.doc != this || !g_dhHistory.base) return 0;
  m_redraw->StopWorker();
  FRAGMENT *sel = nullptr;
  int r = m_backups.GetStateAt(index, m_layers, &sel, g_dhHistory.base, g_dhHistory.selection);
  if (r) dhShowStack(this, sel);
  if (sel) DeleteFragment(sel);
  m_redraw->RestartWorker();
  return r;
}

void CLvex40Doc::OnHistory() {
  if (!m_layers || g_dhHistory.doc || !DocHost()->CommandAllowed(32944)) return;
  BeginLayerChange(TRUE, FALSE, nullptr);
  CLayersManager *base;
  try {
    base = new CLayersManager(static_cast<const CLayersManager *>(m_layers));
  } catch (...) {
    EndLayerChange(TRUE, FALSE, nullptr);
    return;
  }
  base->SetDocument(nullptr);
  g_dhHistory = DhHistory{this, base, GetSelection()};
  std::vector<CString> names;
  int current = m_backups.ListStepNames(names, m_step.name);
  int chosen = current;
  int r = DocCommandHost()->HistoryDialog(this, names, current, chosen);
  // back to the state the dialog started from; OK then moves the undo list to the chosen one
  m_redraw->StopWorker();
  m_layers->Assign(base);
  dhShowStack(this, g_dhHistory.selection);
  m_redraw->RestartWorker();
  if (r == IDOK && chosen != current) {
    if (GoToHistoryStep(chosen)) SetModifiedFlag(TRUE);
    // the stack came back from the base without its composite, and moving the undo list sized
    // the redraw queue afresh (its work dropped): a step that keeps the layers as they are
    // (a selection step) composes nothing of its own
    InvalidateImageRect(nullptr, 1, 0);
  }
  if (g_dhHistory.selection) DeleteFragment(g_dhHistory.selection);
  base->Release();
  g_dhHistory = DhHistory{};
  EndLayerChange(TRUE, FALSE, nullptr);
}

void CLvex40Doc::OnUpdateHistory(CCmdUI *ui) {
  ui->Enable((m_backups.UndoCount() > 0 || m_backups.RedoCount() > 0) && DocHost()->CommandAllowed(ui->m_nID));
}

// ---------------------------------------------------------------------------------------
// Frames: a framed picture as a new top layer, the image grown by frame and mat on every side

namespace {
// 255 outside the old rectangle, 0 over it (the frame's own coordinates).
ZkWA2000::WA *dhFrameMask(int width, int height, const RECT &inner) {
  ZkWA2000::WA *m = NewWA(8, width, height, nullptr);
  if (!m) return nullptr;
  auto acc = m->GetAccess();
  for (int y = 0; y < height; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    memset(row, 255, size_t(width));
    if (y >= inner.top && y < inner.bottom) memset(row + inner.left, 0, size_t(inner.right - inner.left));
  }
  return m;
}
}  // namespace

void CLvex40Doc::OnFrames() {
  if (!m_hasLayers || !m_layers || m_layers->IsPaletted()) return;
  BeginLayerChange(TRUE, FALSE, nullptr);
  int wasFlat = m_layers->IsFlat();
  CLayersManager *flat = nullptr;
  try {
    flat = new CLayersManager(static_cast<const CLayersManager *>(m_layers));
  } catch (...) {
    EndLayerChange(TRUE, FALSE, nullptr);
    return;
  }
  flat->SetDocument(nullptr);
  CLayer *fl = flat->Flatten(255, 255, 255) == 0 ? flat->GetLayerAt(0) : nullptr;
  ZkWA2000::WA *picture = fl ? fl->GetImage() : nullptr;
  FrameValues chosen;
  int answer = picture ? DocCommandHost()->FrameDialog(this, picture, chosen) : IDCANCEL;
  int f = chosen.frameWidth, m = chosen.matWidth;
  // the widths as the dialog allows them: at most the larger image side
  int most = std::max(ImageWidth(), ImageHeight());
  if (answer == IDOK && f >= 0 && m >= 0 && f <= most && m <= most && f + m > 0) {
    BOOL recorded = CreateBackup(163);
    if (!fl->HasMask() && fl->AddMask(TRUE) != 0) {
      if (recorded) RevertLastBackup();
      DocHost()->ReportError(16, 8131, nullptr);
    } else {
      int grow = f + m;
      RECT old = fl->Rect();
      RECT nr{old.left - grow, old.top - grow, old.right + grow, old.bottom + grow};
      int w = nr.right - nr.left, h = nr.bottom - nr.top;
      ZkWA2000::WA *img = DocCommandHost()->ComposeFrame(picture->GetType(), w, h, chosen);
      RECT inner{grow, grow, grow + (old.right - old.left), grow + (old.bottom - old.top)};
      ZkWA2000::WA *mask = img ? dhFrameMask(w, h, inner) : nullptr;
      CLayer *frame = nullptr;
      if (img && mask) {
        try {
          frame = new CLayer(img, POINT{nr.left, nr.top}, TRUE, mask, 0);
          LAYEROPTIONS o = fl->GetOptions();
          o.name = MakeUniqueLayerName(DocText(154), FALSE, nullptr);
          frame->SetOptions(&o);
        } catch (...) {
          frame = nullptr;
        }
      }
      if (img) img->Release();
      if (mask) mask->Release();
      if (!frame || !InsertLayerBelow(nullptr, frame, TRUE, TRUE, FALSE)) {
        if (recorded) RevertLastBackup();
        DocHost()->ReportError(16, 8131, nullptr);
      } else {
        SetCanvasRect(nr);
        SetActiveLayer(frame, FALSE, FALSE);
        DocCommandHost()->RenameSlices(this);
        ResetAllViews();
        InvalidateImageRect(nullptr, 1, 0);
        if (!IsInPlaceActive()) DocCommandHost()->FitFrameToImage(this);
        RefreshPalettes();
        SetModifiedFlag(TRUE);
        m_redraw->RestartWorker();
        SendFlatStateIfChanged(wasFlat);
      }
      if (frame) frame->Release();
    }
  }
  if (picture) picture->Release();
  flat->Release();
  EndLayerChange(TRUE, FALSE, nullptr);
}

// ---------------------------------------------------------------------------------------
// printing and the web exports

namespace {
// The page gets the layers' own pixels: a live preview shown in them is taken off while the
// picture is taken and printed, as around a save.
void dhPrint(CLvex40Doc *d, BOOL marks) {
  d->BeginLayerChange(TRUE, FALSE, nullptr);
  if (ZkWA2000::WA *image = d->GetMergedWAEx(TRUE)) {
    ZkWA2000::WA *cover = d->GetCompositeMaskWA();
    {
      CWriteFileWA source(image, cover);
      DocCommandHost()->PrintImage(&source, d->GetTitle(), marks);
    }
    if (cover) cover->Release();
    image->Release();
  }
  d->EndLayerChange(TRUE, FALSE, nullptr);
}
}  // namespace

void CLvex40Doc::OnPrint() {
  if (DocHost()->CommandAllowed(57607)) dhPrint(this, FALSE);
}
void CLvex40Doc::OnPrintMarks() { dhPrint(this, TRUE); }

// 32884 GIF, 32883 JPEG, 32885 PNG: a copy of the stack flattened onto white; GIF and PNG with
// the active view's selection; OK on GIF marks the document modified.
void CLvex40Doc::OnExport(UINT id) {
  int kind = id == 32884 ? 0 : id == 32883 ? 1 : id == 32885 ? 2 : -1;
  if (kind < 0 || !m_hasLayers || !m_layers) return;
  BeginLayerChange(TRUE, FALSE, nullptr);
  CLayersManager *flat = nullptr;
  try {
    flat = new CLayersManager(static_cast<const CLayersManager *>(m_layers));
  } catch (...) {
    EndLayerChange(TRUE, FALSE, nullptr);
    return;
  }
  flat->SetDocument(nullptr);
  if (flat->Flatten(255, 255, 255) == 0) {
    ZkWA2000::WA *picture = flat->GetLayerAt(0)->GetImage();
    FRAGMENT *sel = kind != 1 ? GetViewSelection() : nullptr;
    int r = picture ? DocCommandHost()->ExportDialog(this, kind, picture, sel) : IDCANCEL;
    if (sel) DeleteFragment(sel);
    if (picture) picture->Release();
    if (r == IDOK && kind == 0) SetModifiedFlag(TRUE);
  }
  flat->Release();
  EndLayerChange(TRUE, FALSE, nullptr);
}
void CLvex40Doc::OnUpdateExport(CCmdUI *ui) { ui->Enable(m_hasLayers && m_layers && DocHost()->CommandAllowed(ui->m_nID)); }

// ---------------------------------------------------------------------------------------
// Numeric Transform of the active layer or its selected part

void CLvex40Doc::OnNumericTransform() {
  CLayer *a = GetActiveLayer();
  if (!a) return;
  FRAGMENT *sel = GetViewSelection();
  if (sel) DeleteFragment(sel);  // the document keeps its own share
  sel = HasViewSelection() ? m_paint.selection : nullptr;
  RECT rc;
  if (!GetTransformRect(a, sel, &rc)) return;
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  NumericTransformValues v;
  v.width = w, v.height = h;
  v.quad = XFORMQUAD{0, 0, w, 0, w, h, 0, h};
  if (DocCommandHost()->NumericTransformDialog(this, rc, v) != IDOK) return;
  POINT offset{0, 0};
  if (v.move) {
    offset = v.offset;
    if (!v.relative) offset.x -= rc.left, offset.y += rc.top;
    offset.y = -offset.y;
  }
  int width = v.size ? v.width : w, height = v.size ? v.height : h;
  XFORMQUAD quad = v.skew ? v.quad : XFORMQUAD{0, 0, w, 0, w, h, 0, h};
  // the layer turns by the angle the script records (hundredths of a degree), so that the
  // script run again gives the same pixels
  const int hundredths =
      v.rotate && std::isfinite(v.angle) ? int(std::lround(std::clamp(-v.angle * 100.0, -2e9, 2e9))) : 0;
  const double angle = -(double(hundredths) / 100.0);
  const POINT corners[4] = {{quad.x0, quad.y0}, {quad.x1, quad.y1}, {quad.x2, quad.y2}, {quad.x3, quad.y3}};
  RecordTransformLayer(sel, m_layers->GetLayerIndex(a), v.move ? 2 : 0, v.size ? 1 : 0, v.skew ? 1 : 0,
                       v.rotate ? 1 : 0, offset, SIZE{width, height}, corners, hundredths);
  TransformLayerCmd(sel, v.move ? 2 : 0, offset.x, offset.y, v.size, width, height, v.skew, &quad, v.rotate, angle);
}

// ---------------------------------------------------------------------------------------
// text layers: rendered into a plain layer, or turned between horizontal and vertical

void CLvex40Doc::OnRenderTextLayer() {
  CLayer *t = GetActiveLayer();
  if (!t || !t->IsText()) return;
  CLayer *plain;
  try {
    plain = new CLayer(*t);  // the copy keeps the rendered pixels, not the text
  } catch (...) {
    return;
  }
  BOOL recorded = CreateBackup(10215);
  if (InsertLayer(t, plain, TRUE, FALSE, FALSE)) {
    DeleteLayer(t, FALSE, TRUE);
    SetModifiedFlag(TRUE);
  } else if (recorded) {
    RevertLastBackup();
  }
  plain->Release();
}
void CLvex40Doc::OnUpdateRenderTextLayer(CCmdUI *ui) {
  CLayer *t = GetActiveLayer();
  ui->Enable(t && t->IsText() && DocHost()->CommandAllowed(ui->m_nID));
}

int CLvex40Doc::SetTextOrientation(int vertical) {
  CLayerText *t = dynamic_cast<CLayerText *>(GetActiveLayer());
  if (!t) return 0;
  int v, alignment, leading, orientation, tracking, antialias;
  COLORREF colour;
  t->GetTextFrame(&v, &colour, &alignment, &leading, &orientation, &tracking, &antialias);
  RECT before = t->Rect();
  LockLayers();
  t->SetTextFrame(vertical ? 1 : 0, colour, alignment, leading, orientation, tracking, antialias);
  int r = t->Render(antialias);
  UnlockLayers();
  RECT after = t->Rect(), both;
  UnionRect(&both, &before, &after);
  InvalidateImageRect(&both, 1, 0);
  SetModifiedFlag(TRUE);
  return r == 0;
}
void CLvex40Doc::OnTextOrientation(UINT id) { SetTextOrientation(id == 32948 ? 1 : 0); }
void CLvex40Doc::OnUpdateTextOrientation(CCmdUI *ui) {
  CLayerText *t = dynamic_cast<CLayerText *>(GetActiveLayer());
  int v = 0, alignment, leading, orientation, tracking, antialias;
  COLORREF colour;
  if (t) t->GetTextFrame(&v, &colour, &alignment, &leading, &orientation, &tracking, &antialias);
  ui->SetCheck(t && (ui->m_nID == 32948) == (v != 0));
  ui->Enable(t != nullptr);
}
