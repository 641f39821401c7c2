// The layer dialogs: Layer options (applied to the layer live, one undo step on OK), New
// layer, Palette Options and the question before a mask is removed; with the entry points
// the document opens them through.
#include "layerpalette.h"
#include "layerpalops.h"

#include <doccmdhost.h>
#include <layernames.h>

#include <cstdio>

// Runs the modal dialogs that gather layer settings: the functions at the end fill a dialog's
// members, call DoModal and read the members back after OK. The layer options dialog works on the
// layer itself while it is open. Its controls change m_work, ApplyWorking hands that to the layer,
// and m_initial keeps the old state for cancelling and for the undo step. The new layer dialog
// creates nothing and only hands back values. On OK both check the name against the document's
// layers, and a taken name keeps the dialog open with another one proposed.
void LvLayerPaletteResources();

namespace {

// The order is the order in the list, and -1 stands for a separator, which is added as the text
// "_". FillBlendModeList cuts the list for grey documents by the place of Exclusion and of the
// separator after it, so moving entries here changes what grey documents offer.
const int kLdListModes[] = {BLEND_NORMAL,     BLEND_DISSOLVE,   -1,          BLEND_MULTIPLY, BLEND_SCREEN,
                            BLEND_OVERLAY,    BLEND_SOFTLIGHT,  BLEND_HARDLIGHT, -1,         BLEND_COLORDODGE,
                            BLEND_COLORBURN,  -1,               BLEND_DARKEN, BLEND_LIGHTEN, BLEND_DIFFERENCE,
                            BLEND_EXCLUSION,  -1,               BLEND_HUE,   BLEND_SATURATION, BLEND_COLOR,
                            BLEND_LUMINOSITY};

// The warning of a name another layer has; the name field then proposes a free one.
void LdNameTaken(CDialog *dlg, CLvex40Doc *doc, CString &name, const CLayer *except) {
  ::EnableWindow(::GetDlgItem(dlg->m_hWnd, IDOK), FALSE);
  char text[512];
  // Text 10147 serves as the printf format and gets one string, so its wording has to keep a
  // single string placeholder. A result longer than the buffer is cut to 511 characters.
  snprintf(text, sizeof text, LayerPaletteText(10147), name.GetString());
  LayerPaletteHost()->MessageBox(dlg->m_hWnd, text, LayerPaletteText(10146), MB_OK | MB_ICONWARNING);
  // name is the dialog's own member, passed by reference, so the exchange below shows the proposal
  // in the field. That exchange rewrites the other fields too, which loses nothing because OnOK
  // has just read them into their members.
  name = doc->MakeUniqueLayerName(name.GetString(), FALSE, except);
  dlg->UpdateData(FALSE);
  ::EnableWindow(::GetDlgItem(dlg->m_hWnd, IDOK), TRUE);
}

BOOL LdIsGrey(CLvex40Doc *doc) {
  const int t = doc && doc->Layers() ? doc->Layers()->PixelType() : 0;
  return t == 8 || t == 32;
}

}  // namespace

// For a grey document the list ends early. Without keepExclusion it stops at Exclusion, leaving 15
// entries from Normal to Difference, separators counted. With keepExclusion, Exclusion becomes the
// 16th entry and the next separator ends the list, so Hue, Saturation, Color and Luminosity are
// left out either way.
void FillBlendModeList(CComboBox &box, BOOL grey, BOOL keepExclusion) {
  InitBlendModeNames();
  box.ResetContent();
  for (int mode : kLdListModes) {
    if (grey && mode == BLEND_EXCLUSION && !keepExclusion) break;
    if (grey && mode < 0 && box.GetCount() >= 15) break;  // the separator before Hue
    box.AddString(mode < 0 ? "_" : GetBlendModeName(mode).GetString());
  }
}

// ---- Layer options --------------------------------------------------------------------------------

BOOL CLayerTuneDlg::s_ready = FALSE;

CLayerTuneDlg::CLayerTuneDlg() : CMyModalDlg(IDD_LAYER_TUNE) {
  LvLayerPaletteResources();
  // The flag is static, so a previous dialog may have left it set. Clearing it here makes
  // OnCommand ignore changes of the opacity field until OnInitDialog has loaded this layer's
  // options.
  s_ready = FALSE;
}

// Loads the layer's options into the members, then lets the base write the controls. The lists and
// sliders are filled afterwards, which is why a second UpdateData(FALSE) is needed at the end.
BOOL CLayerTuneDlg::OnInitDialog() {
  if (!m_doc || !m_layer) {
    CMyModalDlg::OnInitDialog();
    return FALSE;
  }
  // the layer's options first: the base's data exchange already writes the opacity text, whose
  // change applies the working options to the layer
  m_work = m_initial = m_layer->GetOptions();
  m_name = m_initial.name;
  m_opacity = m_initial.opacity;
  m_mode = GetBlendModeName(m_initial.blendMode);
  // Has to come after m_work is loaded and before the base call: the opacity text the base writes
  // is then parsed into m_work and gives back the value it already holds.
  s_ready = TRUE;
  CMyModalDlg::OnInitDialog();
  SendDlgItemMessageA(m_hWnd, 1069, UDM_SETRANGE32, 0, 100);
  m_modes.SubclassDlgItem(1070, this);
  FillBlendModeList(m_modes, m_grey, FALSE);
  // A grey document gets just "Gray"; others get "Gray", "Red", "Green" and "Blue". The index in
  // this list is the channel number that StoreThumbs uses to address m_work.ranges.
  HWND channels = ::GetDlgItem(m_hWnd, 1095);
  for (const char *c : {"Gray", "Red", "Green", "Blue"}) {
    ::SendMessageA(channels, CB_ADDSTRING, 0, LPARAM(c));
    if (m_grey) break;
  }
  m_own.SubclassDlgItem(1097, this);
  m_under.SubclassDlgItem(1103, this);
  for (CSliderCtrl4 *s : {&m_own, &m_under}) s->SendMessage(TBM_SETRANGE, TRUE, MAKELPARAM(0, 255));
  // The sliders start on channel 0, whose ranges are entries 0 and 1: the layer's own range and
  // that of what lies under it.
  const BYTE *own = m_work.ranges[0], *under = m_work.ranges[1];
  m_own.SetThumbs(own[0], own[1], own[2], own[3]);
  m_under.SetThumbs(under[0], under[1], under[2], under[3]);
  UpdateRangeLabels();
  // The first exchange ran while the mode and channel lists were still empty, so the current
  // choices can be selected only now.
  UpdateData(FALSE);
  return TRUE;
}

void CLayerTuneDlg::DoDataExchange(CDataExchange *dx) {
  DDX_Text(dx, 1067, m_name);
  DDX_Text(dx, 1068, m_opacity);
  // The live handler for the opacity field does not limit the value to 0 to 100. This check does,
  // when OnOK calls UpdateData(TRUE).
  DDV_MinMaxInt(dx, m_opacity, 0, 100);
  DDX_CBString(dx, 1070, m_mode);
  DDX_Check(dx, 1078, m_preview);
  DDX_CBIndex(dx, 1095, m_channel);
  DDX_Text(dx, 1099, m_labels[0]);
  DDX_Text(dx, 1101, m_labels[1]);
  DDX_Text(dx, 1105, m_labels[2]);
  DDX_Text(dx, 1112, m_labels[3]);
}

// Writes the four labels from the thumbs, two a slider. A slider packs four thumbs into a DWORD,
// lowest byte first: 0xFFC80A0A gives 10, 10, 200 and 255, so its labels read "10" and "200/255".
// A pair whose halves are equal shows one number.
void CLayerTuneDlg::UpdateRangeLabels() {
  int k = 0;
  for (CSliderCtrl4 *s : {&m_own, &m_under}) {
    const DWORD t = s->GetThumbs();
    const int v[4] = {int(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 16) & 0xFF), int(t >> 24)};
    for (int pair = 0; pair < 2; ++pair) {
      const int a = v[2 * pair], b = v[2 * pair + 1];
      char text[16];
      if (a == b)
        snprintf(text, sizeof text, "%i", a);
      else
        snprintf(text, sizeof text, "%i/%i", a, b);
      // The member is kept equal to the control, or a later UpdateData(FALSE) would put an old
      // label back. The order of k matches the order of the labels in DoDataExchange.
      m_labels[k] = text;
      if (m_hWnd) SetDlgItemText(k == 0 ? 1099 : k == 1 ? 1101 : k == 2 ? 1105 : 1112, text);
      ++k;
    }
  }
}

// Copies both sliders into the ranges of the current channel: channel 2 goes to ranges[4] for the
// layer and ranges[5] for what lies under it. An index outside 0 to 3, such as the -1 of an empty
// selection, counts as channel 0.
void CLayerTuneDlg::StoreThumbs() {
  const int c = m_channel < 0 || m_channel > 3 ? 0 : m_channel;
  const DWORD own = m_own.GetThumbs(), under = m_under.GetThumbs();
  for (int i = 0; i < 4; ++i) {
    m_work.ranges[2 * c][i] = BYTE(own >> (8 * i));
    m_work.ranges[2 * c + 1][i] = BYTE(under >> (8 * i));
  }
}

void CLayerTuneDlg::Redraw() {
  if (!m_doc || !m_layer) return;
  RECT r = m_layer->Rect();
  m_doc->InvalidateImageRect(&r, FALSE, FALSE);
}

// The layer takes the working options even when redraw is FALSE; just the repaint is left out. A
// handler that passes m_preview therefore changes the layer with the preview off as well.
void CLayerTuneDlg::ApplyWorking(BOOL redraw) {
  if (!m_layer) return;
  m_layer->SetOptions(&m_work);
  if (redraw) Redraw();
}

LRESULT CLayerTuneDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The sliders report by WM_HSCROLL with their window in lParam. The values go into m_work in any
  // case, but reach the layer only while the preview is on.
  if (msg == WM_HSCROLL && m_layer && (HWND(lParam) == m_own.m_hWnd || HWND(lParam) == m_under.m_hWnd)) {
    UpdateRangeLabels();
    StoreThumbs();
    if (m_preview) ApplyWorking(TRUE);
    return 0;
  }
  return CMyModalDlg::WindowProc(msg, wParam, lParam);
}

BOOL CLayerTuneDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (m_layer) {
    if (id == 1095 && code == CBN_SELENDOK) {
      // The thumbs still show the old channel, so they are stored before m_channel changes. The
      // other way round, the old channel's values would land in the newly chosen one.
      StoreThumbs();
      int sel = int(SendDlgItemMessageA(m_hWnd, 1095, CB_GETCURSEL, 0, 0));
      m_channel = sel < 0 || sel > 3 ? 0 : sel;
      const BYTE *own = m_work.ranges[2 * m_channel], *under = m_work.ranges[2 * m_channel + 1];
      m_own.SetThumbs(own[0], own[1], own[2], own[3]);
      m_under.SetThumbs(under[0], under[1], under[2], under[3]);
      m_own.SetChannel(m_channel);
      m_under.SetChannel(m_channel);
      m_own.Invalidate(FALSE);
      m_under.Invalidate(FALSE);
      UpdateRangeLabels();
      CString text;
      GetDlgItemText(1070, text);
      // A text that names no mode gives a negative number, and the mode chosen before then stays.
      const int mode = GetBlendModeByName(text.GetString());
      if (mode >= 0) m_work.blendMode = mode;
      ApplyWorking(m_preview);
      return TRUE;
    }
    if (id == 1070 && code == CBN_SELENDOK) {
      const int sel = m_modes.GetCurSel();
      if (sel >= 0) {
        m_modes.GetLBText(sel, m_mode);
        const int mode = GetBlendModeByName(m_mode.GetString());
        if (mode >= 0) m_work.blendMode = mode;
        ApplyWorking(m_preview);
      }
      return TRUE;
    }
    if (id == 1068 && code == EN_CHANGE) {
      if (!s_ready) return TRUE;
      CString text;
      GetDlgItemText(1068, text);
      // An empty field, or one that does not begin with a digit, leaves the last opacity in force.
      // A user who clears the field to type a new number does not change the layer in between.
      if (!text.IsEmpty() && text[0] >= '0' && text[0] <= '9') {
        m_work.opacity = LeadingNumber(text.GetString(), 0, 100000);
        ApplyWorking(m_preview);
      }
      return TRUE;
    }
    if (id == 1078 && code == BN_CLICKED) {
      m_preview = IsDlgButtonChecked(1078) == BST_CHECKED;
      // Switching the preview swaps what the layer holds but leaves m_work alone, so switching it
      // on again brings back the settings made so far.
      m_layer->SetOptions(m_preview ? &m_work : &m_initial);
      Redraw();
      return TRUE;
    }
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}

// Reads and checks the fields, then replaces the live changes by one undoable change. A failed
// field check or a taken name returns with the dialog still open.
void CLayerTuneDlg::OnOK() {
  if (!m_layer || !m_doc) return CMyModalDlg::OnCancel();
  if (!UpdateData(TRUE)) return;
  // An unchanged name is accepted without a search, so a layer that already shares its name with
  // another can still have its other options edited.
  if (m_name != m_initial.name && m_doc->Layers() && m_doc->Layers()->FindLayerExcept(m_name.GetString(), m_layer)) {
    LdNameTaken(this, m_doc, m_name, m_layer);
    return;
  }
  // The sliders are not part of the data exchange, so the thumbs of the channel on show are
  // collected here.
  StoreThumbs();
  m_work.name = m_name;
  m_work.opacity = m_opacity;
  const int mode = GetBlendModeByName(m_mode.GetString());
  if (mode >= 0) m_work.blendMode = mode;
  m_doc->BeginLayerChange(TRUE, FALSE, nullptr);
  // The layer may already carry the working options. The old ones go back before CreateBackup so
  // that the undo step starts from the state before the dialog, and the new ones follow it.
  m_layer->SetOptions(&m_initial);
  m_doc->CreateBackup(LayerStepName(LP_STEP_TUNE));
  m_layer->SetOptions(&m_work);
  m_doc->EndLayerChange(TRUE, FALSE, nullptr);
  // With the preview on, the picture has been redrawn along with the changes; with it off, nothing
  // has been redrawn yet.
  if (!m_preview) Redraw();
  EndDialog(IDOK);
}

// Gives the layer back its options from before the dialog and records no undo step. The repaint is
// needed only when the preview has been showing something else.
void CLayerTuneDlg::OnCancel() {
  if (m_layer) {
    m_work = m_initial;
    m_layer->SetOptions(&m_initial);
    if (m_preview) Redraw();
  }
  EndDialog(IDCANCEL);
}

// ---- New layer ------------------------------------------------------------------------------------

CLayerNewDlg::CLayerNewDlg() : CMyModalDlg(IDD_LAYER_NEW) { LvLayerPaletteResources(); }

BOOL CLayerNewDlg::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  SendDlgItemMessageA(m_hWnd, 1069, UDM_SETRANGE32, 0, 100);
  m_modes.SubclassDlgItem(1070, this);
  FillBlendModeList(m_modes, m_grey, TRUE);
  // Gives the list a selection; the exchange below then selects m_mode. RunNewLayerDialog leaves
  // m_mode empty, and the line after turns that into Normal.
  m_modes.SetCurSel(0);
  if (m_mode.IsEmpty()) m_mode = GetBlendModeName(BLEND_NORMAL);
  UpdateData(FALSE);
  return TRUE;
}

void CLayerNewDlg::DoDataExchange(CDataExchange *dx) {
  DDX_Text(dx, 1067, m_name);
  DDX_Text(dx, 1068, m_opacity);
  DDV_MinMaxInt(dx, m_opacity, 0, 100);
  DDX_CBString(dx, 1070, m_mode);
  DDX_Check(dx, 1071, m_group);
  DDX_Check(dx, 1302, m_fill);
}

void CLayerNewDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // No layer is excepted, since the new one does not exist yet: any layer with the name refuses
  // it.
  if (m_doc && m_doc->Layers() && m_doc->Layers()->FindLayerExcept(m_name.GetString(), nullptr)) {
    LdNameTaken(this, m_doc, m_name, nullptr);
    return;
  }
  EndDialog(IDOK);
}

// ---- Palette Options ------------------------------------------------------------------------------

CLayerPaletteOptions::CLayerPaletteOptions(CWnd *parent) : CDialog(IDD_LAYER_PALETTE_OPTIONS, parent) {
  LvLayerPaletteResources();
}

void CLayerPaletteOptions::DoDataExchange(CDataExchange *dx) { DDX_Radio(dx, 1073, m_sizeIndex); }

// The base paints first and the checker bitmap is stretched over the three sample frames
// afterwards. The base call has ended its own painting by then, so a DC from GetDC is used.
LRESULT CLayerPaletteOptions::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return CDialog::WindowProc(msg, wParam, lParam);
  LRESULT r = CDialog::WindowProc(msg, wParam, lParam);
  HBITMAP checker = ::LoadBitmapA(LvThisModule(), MAKEINTRESOURCEA(IDB_LAYER_CHECKER));
  if (!checker) return r;
  BITMAP bm{};
  ::GetObjectA(checker, sizeof bm, &bm);
  HDC dc = ::GetDC(m_hWnd);
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, checker);
  // COLORONCOLOR drops surplus rows and columns instead of combining them, which keeps the
  // checker's own colours when it is made smaller.
  const int oldMode = ::SetStretchBltMode(dc, COLORONCOLOR);
  for (int id : {1077, 1079, 1081}) {
    HWND frame = ::GetDlgItem(m_hWnd, id);
    // A frame that the template lacks is passed over. The others are shrunk by 2 pixels a side,
    // leaving their borders visible, and converted to dialog coordinates before the copy.
    if (!frame) continue;
    RECT rc;
    ::GetClientRect(frame, &rc);
    ::InflateRect(&rc, -2, -2);
    ::MapWindowPoints(frame, m_hWnd, reinterpret_cast<POINT *>(&rc), 2);
    ::StretchBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  }
  ::SetStretchBltMode(dc, oldMode);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::ReleaseDC(m_hWnd, dc);
  ::DeleteObject(checker);
  return r;
}

// ---- Remove Layer Mask ----------------------------------------------------------------------------

CRemoveLayerMaskDlg::CRemoveLayerMaskDlg(CWnd *owner) : CHelpSuppDlg(IDD_REMOVE_LAYER_MASK, owner) {
  LvLayerPaletteResources();
}

BOOL CRemoveLayerMaskDlg::OnInitDialog() {
  CHelpSuppDlg::OnInitDialog();
  // An icon loaded with a null module is a shared system icon, so nobody has to destroy it.
  SendDlgItemMessageA(m_hWnd, 1134, STM_SETICON, WPARAM(::LoadIconA(nullptr, IDI_EXCLAMATION)), 0);
  return TRUE;
}

BOOL CRemoveLayerMaskDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == 1086 && HIWORD(wParam) == BN_CLICKED) {
    EndDialog(1);
    return TRUE;
  }
  return CHelpSuppDlg::OnCommand(wParam, lParam);
}

// ---- entry points ---------------------------------------------------------------------------------

int RunRemoveLayerMaskDialog(CWnd *owner, int *apply) {
  CRemoveLayerMaskDlg dlg(owner);
  const INT_PTR r = dlg.DoModal();
  // Result 0 sets *apply to 1 and result 1, which button 1086 gives, sets it to 0. Other results,
  // such as IDCANCEL (2) or the -1 of a dialog that could not be made, return 0 and leave *apply
  // as it was.
  if (r != 0 && r != 1) return 0;
  if (apply) *apply = r == 0 ? 1 : 0;
  return 1;
}

// Returns 1 after OK, otherwise 0 with options and fill unchanged. Only the name, opacity, blend
// mode, clipping and visibility are written, so the caller must have set the remaining options
// itself.
int RunNewLayerDialog(CLvex40Doc *doc, LAYEROPTIONS *options, int *fill) {
  if (!doc || !doc->Layers() || !options) return 0;
  CLayerNewDlg dlg;
  dlg.m_doc = doc;
  dlg.m_name = doc->MakeUniqueLayerName(nullptr, FALSE, nullptr);
  dlg.m_opacity = 100;
  CLayer *active = doc->GetActiveLayer();
  // The new layer is proposed as clipped when the active one is, so it joins the same group unless
  // the user clears the box.
  dlg.m_group = active && active->Clipping() ? 1 : 0;
  dlg.m_grey = LdIsGrey(doc);
  if (dlg.DoModal() != IDOK) return 0;
  options->name = dlg.m_name;
  options->opacity = dlg.m_opacity;
  const int mode = GetBlendModeByName(dlg.m_mode.GetString());
  options->blendMode = mode >= 0 ? mode : BLEND_NORMAL;
  options->clipping = dlg.m_group ? TRUE : FALSE;
  options->visible = TRUE;
  if (fill) *fill = dlg.m_fill;
  return 1;
}

int RunLayerOptionsDialog(CLvex40Doc *doc, LAYEROPTIONS *out) {
  CLayer *layer = doc ? doc->GetActiveLayer() : nullptr;
  if (!layer) return 0;
  CLayerTuneDlg dlg;
  dlg.m_doc = doc;
  dlg.m_layer = layer;
  dlg.m_grey = LdIsGrey(doc);
  if (dlg.DoModal() != IDOK) return 0;
  // The dialog has already changed the layer and recorded the step in its OnOK; what remains is to
  // mark the document and copy the resulting options out.
  doc->SetModifiedFlag(TRUE);
  if (out) *out = layer->GetOptions();
  return 1;
}

// Differs from RunNewLayerDialog in taking its starting values from the caller and in answering
// IDOK or IDCANCEL. An empty blendModeName shows as Normal, and after a cancel values is
// unchanged.
int NewLayerDialogFor(CLvex40Doc *doc, NewLayerValues &values, BOOL grey) {
  CLayerNewDlg dlg;
  dlg.m_doc = doc;
  dlg.m_name = values.name;
  dlg.m_opacity = values.opacity;
  dlg.m_mode = values.blendModeName;
  dlg.m_group = values.group ? 1 : 0;
  dlg.m_fill = values.extra ? 1 : 0;
  dlg.m_grey = grey;
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  values.name = dlg.m_name;
  values.opacity = dlg.m_opacity;
  values.blendModeName = dlg.m_mode;
  values.group = dlg.m_group ? TRUE : FALSE;
  values.extra = dlg.m_fill;
  return IDOK;
}

// Works on whichever layer is passed, not just the active one, and leaves marking the document as
// modified to the caller.
int LayerOptionsDialogFor(CLvex40Doc *doc, CLayer *layer, BOOL grey) {
  if (!doc || !layer) return IDCANCEL;
  CLayerTuneDlg dlg;
  dlg.m_doc = doc;
  dlg.m_layer = layer;
  dlg.m_grey = grey;
  return dlg.DoModal() == IDOK ? IDOK : IDCANCEL;
}

int RemoveLayerMaskQuestion(int *apply) {
  return RunRemoveLayerMaskDialog(UiActiveImageTopCWnd(), apply);
}
