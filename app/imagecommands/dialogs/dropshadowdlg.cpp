// "Drop Shadow": the shadow's values, and a preview shadow layer put below the active layer and
// kept in step with them; the document's command takes the layer over after OK.
#include <algorithm>
#include <cmath>

#include <doctransform.h>
#include <hostapi.h>
#include <layer.h>
#include <layermgr.h>
#include <lvex40doc.h>

#include "imagedialogs.h"

// Edits the drop shadow's values and shows their effect on the open document through a temporary
// layer. Control changes arrive in OnCommand and dial messages in WindowProc; both update the
// members, then rebuild, restyle or move the layer. The dialog owns one reference to
// m_previewLayer, and a second is added when the layer enters the document's list. On OK the layer
// stays in place and CDropShadowDlgRun passes it on, while Cancel takes it out. m_ready and
// m_refilling hold back notifications that the dialog causes itself.
void LvImageCommandResources();

namespace {

// The last four values are window messages, not control ids: 1534, 1535 and 1537 are handled in
// WindowProc, and 1538 is sent to the dial to set its angle.
enum {
  kDsDial = 1350,
  kDsAngle = 1351,
  kDsDistance = 1353,
  kDsDistanceSpin = 1354,
  kDsOpacity = 1357,
  kDsMerge = 1359,
  kDsLink = 1360,
  kDsSoftness = 1361,
  kDsSoftnessSpin = 1362,
  kDsOpacitySpin = 1363,
  kDsPreview = 1364,
  kDsFill = 1366,
  kDsDialStart = 1534,
  kDsDialDrag = 1535,
  kDsDialChosen = 1537,
  kDsDialSet = 1538,
};

const char kDsSection[] = "DropShadow";

// Gives the default when there is no application object, so the caller needs no check of its own.
int DsProfile(const char *key, int def) {
  CWinApp *app = AfxGetApp();
  return app ? int(app->GetProfileInt(kDsSection, key, def)) : def;
}

void DsWrite(const char *key, int v) {
  if (CWinApp *app = AfxGetApp()) app->WriteProfileInt(kDsSection, key, v);
}

}  // namespace

// Fills *choice only on IDOK. When shadowLayer isn't null, the caller receives a reference that it
// must release.
int CDropShadowDlgRun(CLvex40Doc *doc, DROPSHADOW *choice) {
  // over the main window when there is one (a dialog without an owner would sit anywhere)
  HWND main = DocHost()->MainWindow();
  CDropShadowDlg dlg(main ? CWnd::FromHandle(main) : nullptr);
  dlg.m_doc = doc;
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  choice->softness = dlg.m_softness;
  choice->opacity = dlg.m_opacity;
  choice->angle = dlg.m_angle;
  choice->distance = dlg.m_distance;
  choice->colour = dlg.ShadowColour();
  choice->mergeDown = dlg.m_merge;
  choice->link = dlg.m_link;
  choice->shadowLayer = nullptr;
  // Both tests are needed: with the preview switched off, m_previewLayer may still hold a layer
  // that is no longer in the document.
  if (dlg.m_preview && dlg.m_previewLayer) {
    dlg.m_previewLayer->AddRef();  // the command's reference
    choice->shadowLayer = dlg.m_previewLayer;
  }
  return IDOK;
}

CDropShadowDlg::CDropShadowDlg(CWnd *parent) : CHelpSuppDlg(298, parent) { LvImageCommandResources(); }

// Gives up only the dialog's own reference; after OK the layer lives on through the ones held for
// the document and the command.
CDropShadowDlg::~CDropShadowDlg() {
  if (m_previewLayer) m_previewLayer->Release();
}

// Without fill the shadow is black. With it the site's background colour is used, or white when
// there is no site. In grey images RGB(200, 100, 30) becomes 330 / 3 = 110 in each channel.
int CDropShadowDlg::ShadowColour() const {
  if (!m_fill) return 0;
  COLORREF c = RGB(255, 255, 255);
  if (LVSITE *s = DocHost()->Site()) LVGetBackgroundColor(s, &c);
  int type = m_doc && m_doc->Layers() ? m_doc->Layers()->PixelType() : 16;
  if (type == 8 || type == 32) {  // grey images: the grey average
    int g = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
    c = RGB(g, g, g);
  }
  return int(c);
}

void CDropShadowDlg::MakePreviewLayer() {
  if (!m_doc || !m_doc->GetActiveLayer()) return;
  CLayer *l = m_doc->MakeShadowLayer(m_doc->GetActiveLayer(), m_softness, m_opacity, m_angle, m_distance,
                                     ShadowColour());
  if (!l) return;
  // The old layer is released only once the new one exists, so a failed attempt leaves the
  // previous preview usable.
  if (m_previewLayer) m_previewLayer->Release();
  m_previewLayer = l;
}

void CDropShadowDlg::ShowPreviewLayer() {
  CLayer *active = m_doc ? m_doc->GetActiveLayer() : nullptr;
  if (!m_doc || !active || !m_previewLayer || !m_doc->Layers()) return;
  // A layer already in the list must not be inserted again, nor counted twice.
  if (m_doc->Layers()->GetLayerIndex(m_previewLayer) != -1) return;
  if (m_doc->Layers()->InsertLayerBelow(active, m_previewLayer)) {
    // This reference belongs to the document's list, so it is added only after the insertion has
    // succeeded.
    m_previewLayer->AddRef();
    RECT r = m_previewLayer->Rect();
    m_doc->InvalidateImageRect(&r, FALSE, FALSE);
  }
}

// Takes the layer out of the document first, while the dialog's reference still keeps the pointer
// valid, then releases it. Clearing the pointer stops the destructor from releasing it again and
// makes the next preview build a new layer.
void CDropShadowDlg::RemovePreviewLayer() {
  if (!m_previewLayer) return;
  if (m_doc && m_doc->Layers() && m_doc->Layers()->GetLayerIndex(m_previewLayer) != -1)
    m_doc->DeleteLayer(m_previewLayer, FALSE, FALSE);
  m_previewLayer->Release();
  m_previewLayer = nullptr;
}

void CDropShadowDlg::PlacePreviewLayer() {
  // The dial follows the angle even when no preview is shown, so this comes before the early
  // return.
  if (m_hWnd) ::SendDlgItemMessageA(m_hWnd, kDsDial, kDsDialSet, 0, LPARAM(m_angle));
  if (!m_preview || !m_doc || !m_previewLayer || !m_doc->GetActiveLayer()) return;
  RECT old = m_previewLayer->Rect();
  RECT c;
  m_doc->GetActiveLayer()->GetContentBounds(&c, 1);
  // the same corner as the document's shadow: degrees turned into radians, x by the sine,
  // y (upward) by the cosine, the softness's margin taken off
  const double a = m_angle * 0.017453292519943295;
  // With angle 0, distance 10 and softness 4, the sine part gives 0 - 4 and the cosine part 10 -
  // 4, so the layer goes to left - 4, top + 6.
  POINT at{c.left + int(std::floor(std::sin(a) * m_distance - m_softness)),
           c.top + int(std::floor(std::cos(a) * m_distance - m_softness))};
  m_previewLayer->MoveTo(at);
  RECT now = m_previewLayer->Rect(), u;
  // Covers the old and the new place, so that the shadow is also erased where it was.
  UnionRect(&u, &old, &now);
  m_doc->InvalidateImageRect(&u, FALSE, FALSE);
}

// Each DDV call must directly follow the DDX_Text of its field, because MFC returns the focus to
// the control exchanged last. A failed check ends the exchange, but members read before it already
// hold their new values.
void CDropShadowDlg::DoDataExchange(CDataExchange *dx) {
  DDX_Text(dx, kDsSoftness, m_softness);
  DDV_MinMaxInt(dx, m_softness, 0, 100);
  DDX_Text(dx, kDsOpacity, m_opacity);
  DDV_MinMaxInt(dx, m_opacity, 1, 100);
  DDX_Text(dx, kDsAngle, m_angle);
  DDV_MinMaxInt(dx, m_angle, 0, 360);
  DDX_Text(dx, kDsDistance, m_distance);
  DDV_MinMaxInt(dx, m_distance, 0, 999);
  DDX_Check(dx, kDsMerge, m_merge);
  DDX_Check(dx, kDsLink, m_link);
  DDX_Check(dx, kDsFill, m_fill);
  DDX_Check(dx, kDsPreview, m_preview);
}

void CDropShadowDlg::Refill() {
  // Writing the edit fields raises EN_CHANGE; the flag makes OnCommand pass these on instead of
  // reading the controls halfway through the refill.
  m_refilling = true;
  UpdateData(FALSE);
  m_refilling = false;
}

BOOL CDropShadowDlg::ReadControls() { return UpdateData(TRUE); }

BOOL CDropShadowDlg::OnInitDialog() {
  CHelpSuppDlg::OnInitDialog();
  int v = DsProfile("degree", m_softness);
  // Stored values are brought into the ranges that DoDataExchange enforces, since a value outside
  // them would make every later read fail. A stored angle of 400 becomes 360, and an opacity of 0
  // becomes 1.
  m_softness = v < 0 ? 0 : v >= 100 ? 100 : v;
  v = DsProfile("opacity", m_opacity);
  m_opacity = v <= 0 ? 1 : v >= 100 ? 100 : v;
  v = DsProfile("angle", m_angle);
  m_angle = v < 0 ? 0 : v >= 360 ? 360 : v;
  v = DsProfile("radius", m_distance);
  m_distance = v < 0 ? 0 : v > 998 ? 999 : v;
  m_merge = DsProfile("merge", m_merge) ? 1 : 0;
  m_link = DsProfile("link", m_link) ? 1 : 0;
  m_fill = DsProfile("fill", m_fill) ? 1 : 0;
  ::SendDlgItemMessageA(m_hWnd, kDsSoftnessSpin, UDM_SETRANGE, 0, MAKELPARAM(100, 0));
  ::SendDlgItemMessageA(m_hWnd, kDsOpacitySpin, UDM_SETRANGE, 0, MAKELPARAM(100, 1));
  ::SendDlgItemMessageA(m_hWnd, kDsDistanceSpin, UDM_SETRANGE, 0, MAKELPARAM(999, 0));
  ::SendDlgItemMessageA(m_hWnd, kDsDial, kDsDialSet, 0, LPARAM(m_angle));
  ::EnableWindow(::GetDlgItem(m_hWnd, kDsLink), !m_merge);
  Refill();
  // Set last, so that notifications raised while the controls are filled don't touch the document.
  m_ready = 1;
  return TRUE;
}

BOOL CDropShadowDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  int id = LOWORD(wParam), code = HIWORD(wParam);
  if (!m_ready || m_refilling) return CHelpSuppDlg::OnCommand(wParam, lParam);
  if (id == kDsPreview && code == BN_CLICKED) {
    if (!ReadControls() || !m_doc) return TRUE;
    if (!m_preview) {
      // off: out of the document, but kept for turning it on again
      if (m_previewLayer && m_doc->Layers() && m_doc->Layers()->GetLayerIndex(m_previewLayer) != -1)
        m_doc->DeleteLayer(m_previewLayer, FALSE, FALSE);
    } else {
      bool made = !m_previewLayer;
      if (made) MakePreviewLayer();
      ShowPreviewLayer();
      if (made) PlacePreviewLayer();
    }
    return TRUE;
  }
  // Softness and fill colour are part of the layer's image, so it has to be built anew. Opacity
  // below is changed through the layer's options, and angle and distance only move it.
  if ((id == kDsSoftness && code == EN_CHANGE) || (id == kDsFill && code == BN_CLICKED)) {
    if (!ReadControls()) return TRUE;
    // Done even with the preview off, so that a layer kept from before isn't shown later with the
    // old softness or colour.
    RemovePreviewLayer();
    if (m_preview && m_doc) {
      MakePreviewLayer();
      ShowPreviewLayer();
      PlacePreviewLayer();  // after every Make, whatever changed last
    }
    return TRUE;
  }
  if (id == kDsOpacity && code == EN_CHANGE) {
    if (!ReadControls()) return TRUE;
    if (m_preview && m_doc && m_previewLayer) {
      LAYEROPTIONS o = m_previewLayer->GetOptions();
      o.opacity = m_opacity;
      m_previewLayer->SetOptions(&o);
      RECT r = m_previewLayer->Rect();
      m_doc->InvalidateImageRect(&r, FALSE, FALSE);
    }
    return TRUE;
  }
  if ((id == kDsAngle || id == kDsDistance) && code == EN_CHANGE) {
    if (ReadControls()) PlacePreviewLayer();
    return TRUE;
  }
  if (id == kDsMerge && code == BN_CLICKED) {
    ReadControls();
    ::EnableWindow(::GetDlgItem(m_hWnd, kDsLink), !m_merge);
    return TRUE;
  }
  if (id == kDsLink && code == BN_CLICKED) {
    ReadControls();
    return TRUE;
  }
  return CHelpSuppDlg::OnCommand(wParam, lParam);
}

LRESULT CDropShadowDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (m_ready && (msg == kDsDialChosen || msg == kDsDialStart || msg == kDsDialDrag)) {
    int a = int(wParam);
    // Only the final choice moves the layer. While dragging, just the number is refreshed, and
    // only when the angle differs, which spares the document a repaint at each step.
    if (msg == kDsDialChosen) {
      m_angle = a;
      Refill();
      PlacePreviewLayer();
    } else if (a != m_angle) {
      m_angle = a;
      Refill();
    }
    return 0;
  }
  return CHelpSuppDlg::WindowProc(msg, wParam, lParam);
}

void CDropShadowDlg::OnOK() {
  // Invalid input keeps the dialog open, and nothing is written to the profile.
  if (!ReadControls()) return;
  CHelpSuppDlg::OnOK();
  DsWrite("degree", m_softness);
  DsWrite("opacity", m_opacity);
  DsWrite("angle", m_angle);
  DsWrite("radius", m_distance);
  DsWrite("merge", m_merge);
  DsWrite("link", m_link);
  DsWrite("fill", m_fill);
}

void CDropShadowDlg::OnCancel() {
  // Must run here, because the destructor only drops a reference and would leave the shadow in the
  // document.
  RemovePreviewLayer();
  CHelpSuppDlg::OnCancel();
}
