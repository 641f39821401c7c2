// "Layer Mask Display Options" and "Duplicate Layer".
#include <algorithm>

#include <hostapi.h>
#include <layer.h>
#include <layermgr.h>
#include <lvex40doc.h>

#include "layerdialogs.h"

// Two modal dialogs and the functions that run them: one edits a colour with an opacity
// percentage, the other chooses a target document and a name for a copied layer. Each Run function
// fills the dialog's members before DoModal and copies them out after IDOK, so a cancel leaves the
// caller's variables as they were. In the first, m_rgb is the one copy of the colour, written by
// the pick-up button and by messages from the Select Color window. In the second, each combo entry
// carries its index in m_open plus one, with 0 for "New", and that number decides the destination.
void LvImageCommandResources();

namespace {

// kLmPicked and kLmChanged are window messages taken in WindowProc; the others are control ids.
enum { kLmSwatch = 1233, kLmPickUp = 1234, kLmOpacity = 1235, kLmSpin = 1085, kLmPicked = 1464, kLmChanged = 1468 };
enum { kDlAs = 1137, kDlDocs = 1143, kDlName = 1142, kDlNameLabel = 1141, kDlActivate = 1144, kDlLayer = 1135 };

// Names the settings section that holds ACTIVATE; with another text, a value already saved would
// no longer be found.
const char kDlSection[] = "DUBLICATE_LAYER";

CWnd *LdOwner() {
  HWND main = DocHost()->MainWindow();
  return main ? CWnd::FromHandle(main) : nullptr;
}

// Pixel types that leave OK enabled in OnDocumentChanged; a document of another type cannot be
// chosen as the target.
bool LdLayerType(int t) { return t == 8 || t == 16 || t == 32 || t == 64; }

}  // namespace

// =======================================================================================
// Layer Mask Display Options

CLayerMaskTuneDlg::CLayerMaskTuneDlg(CWnd *parent) : CMyModalDlg(354) {
  LvImageCommandResources();
  // The base constructor receives only the template id, so the owner is stored here, before
  // DoModal needs it.
  m_pParentWnd = parent;
}

void CLayerMaskTuneDlg::DoDataExchange(CDataExchange *dx) {
  DDX_Text(dx, kLmOpacity, m_opacity);
  // The range check must directly follow the DDX_Text of the same field, because it reports on the
  // edit exchanged last. A value outside 0 to 100 makes UpdateData(TRUE) fail.
  DDV_MinMaxInt(dx, m_opacity, 0, 100);
}

void CLayerMaskTuneDlg::SetSwatch() {
  ::SendDlgItemMessageA(m_hWnd, kLmSwatch, WM_USER, 0, LPARAM(RGB(m_rgb[0], m_rgb[1], m_rgb[2])));
}

BOOL CLayerMaskTuneDlg::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  // A site set beforehand is kept. It can still be null after this, which is why the colour code
  // tests it each time.
  if (!m_site) m_site = DocHost()->Site();
  m_opacity = std::clamp(m_opacity, 0, 100);
  SetSwatch();
  ::SendDlgItemMessageA(m_hWnd, kLmSpin, UDM_SETRANGE32, 0, 100);
  // Shows the clamped opacity, which was settled only after the base call: a caller's 140 appears
  // as 100.
  UpdateData(FALSE);
  return TRUE;
}

BOOL CLayerMaskTuneDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  const COLORREF c = RGB(m_rgb[0], m_rgb[1], m_rgb[2]);
  if (id == kLmPickUp && (code == BN_CLICKED || code == 0)) {
    // -1 means that no colour was picked; a missing site is treated the same way, and m_rgb then
    // stays as it is.
    INT_PTR picked = m_site ? LVPickUpColor(m_site, INT_PTR(m_hWnd), 0, 0) : -1;
    if (picked != -1) {
      m_rgb[0] = GetRValue(COLORREF(picked)), m_rgb[1] = GetGValue(COLORREF(picked)), m_rgb[2] = GetBValue(COLORREF(picked));
      SetSwatch();
    }
    return TRUE;
  }
  if (id == kLmSwatch && (code == BN_CLICKED || code == 0)) {
    if (m_site) {
      // A window that is already open is only pointed at this dialog and its colour. One opened
      // here also sets m_selColor, which makes WM_DESTROY close it.
      if (LVIsSelColorWindowOpened(m_site)) {
        LVShowSelColorWindow(m_site, INT_PTR(m_hWnd), INT_PTR(c));
      } else {
        LVOpenSelColorWindow(m_site, INT_PTR(LVGetActiveOLEFrameWnd(m_site)), INT_PTR(m_hWnd), INT_PTR(c));
        // Holds the dialog's own handle, not that of the colour window; it is only tested for
        // null, as a mark that this dialog has opened or taken over the window.
        m_selColor = m_hWnd;
      }
    }
    return TRUE;
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}

LRESULT CLayerMaskTuneDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Both messages bring the new colour in lParam, so the swatch follows the Select Color window
  // while the dialog is still up.
  if (msg == kLmPicked || msg == kLmChanged) {
    const COLORREF c = COLORREF(lParam);
    m_rgb[0] = GetRValue(c), m_rgb[1] = GetGValue(c), m_rgb[2] = GetBValue(c);
    SetSwatch();
    return 0;
  }
  // Coming to the front with a Select Color window open, the dialog takes it over: the first time
  // through the open call, which sets m_selColor, and later by showing it with the current colour.
  if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && m_site && LVIsSelColorWindowOpened(m_site)) {
    const COLORREF c = RGB(m_rgb[0], m_rgb[1], m_rgb[2]);
    if (!m_selColor) {
      LVOpenSelColorWindow(m_site, INT_PTR(LVGetActiveOLEFrameWnd(m_site)), INT_PTR(m_hWnd), INT_PTR(c));
      m_selColor = m_hWnd;
    } else {
      LVShowSelColorWindow(m_site, INT_PTR(m_hWnd), INT_PTR(c));
    }
  }
  if (msg == WM_DESTROY && m_site) {
    // Closing comes before the test below, so that test finds only a window that is open in spite
    // of this close, or one this dialog never took.
    if (m_selColor) LVCloseSelColorWindow(m_site);
    m_selColor = nullptr;
    // a Select Color window still open goes back to the main window with the foreground colour
    // (the host says nothing of which swatch the main window has chosen)
    if (LVIsSelColorWindowOpened(m_site)) {
      COLORREF fg = RGB(0, 0, 0);
      LVGetForegroundColor(m_site, &fg);
      LVShowSelColorWindow(m_site, INT_PTR(LVGetMainWnd(m_site)), INT_PTR(fg));
    }
  }
  return CMyModalDlg::WindowProc(msg, wParam, lParam);
}

// rgb must hold three bytes and is both input and result. percent may be null: the dialog then
// starts at 100 and the opacity entered is dropped.
BOOL RunLayerMaskTuneDialog(BYTE rgb[3], int *percent) {
  CLayerMaskTuneDlg dlg(LdOwner());
  std::copy(rgb, rgb + 3, dlg.m_rgb);
  dlg.m_opacity = percent ? *percent : 100;
  if (dlg.DoModal() != IDOK) return FALSE;
  std::copy(dlg.m_rgb, dlg.m_rgb + 3, rgb);
  if (percent) *percent = dlg.m_opacity;
  return TRUE;
}

// =======================================================================================
// Duplicate Layer

CDublicateLayerDlg::CDublicateLayerDlg(CWnd *parent) : CMyModalDlg(237) {
  LvImageCommandResources();
  m_pParentWnd = parent;
}

// Both name fields are exchanged whichever is enabled; RunDuplicateLayerDialog takes the one that
// fits the destination.
void CDublicateLayerDlg::DoDataExchange(CDataExchange *dx) {
  DDX_Text(dx, kDlAs, m_name);
  DDX_Text(dx, kDlName, m_newName);
  DDX_Check(dx, kDlActivate, m_activate);
}

void CDublicateLayerDlg::FillDocumentCombo() {
  ::SendDlgItemMessageA(m_hWnd, kDlDocs, CB_RESETCONTENT, 0, 0);
  std::vector<AiOpenDocument> docs = m_open;
  bool hasSource = false;
  for (const AiOpenDocument &d : docs) hasSource = hasSource || d.doc == m_source;
  // The source must be in the list, or nothing could be preselected below; it goes first when the
  // caller left it out.
  if (!hasSource && m_source) docs.insert(docs.begin(), AiOpenDocument{m_source, m_source->GetTitle()});
  // The item data set below index this list, so m_open has to match it, including an inserted
  // source.
  m_open = docs;
  for (size_t i = 0; i < docs.size(); ++i) {
    // The position returned is used instead of i, since a sorted combo may place the text
    // elsewhere. With two documents the item data are 1 and 2, leaving 0 free for "New".
    int k = int(::SendDlgItemMessageA(m_hWnd, kDlDocs, CB_ADDSTRING, 0, LPARAM(static_cast<const char *>(docs[i].title))));
    ::SendDlgItemMessageA(m_hWnd, kDlDocs, CB_SETITEMDATA, WPARAM(k), LPARAM(i + 1));
  }
  const int n = int(::SendDlgItemMessageA(m_hWnd, kDlDocs, CB_GETCOUNT, 0, 0));
  for (int k = 0; k < n; ++k) {
    size_t i = size_t(::SendDlgItemMessageA(m_hWnd, kDlDocs, CB_GETITEMDATA, WPARAM(k), 0));
    // Selecting by message sends no CBN_SELCHANGE, so OnInitDialog calls OnDocumentChanged itself.
    if (i >= 1 && i <= docs.size() && docs[i - 1].doc == m_source) ::SendDlgItemMessageA(m_hWnd, kDlDocs, CB_SETCURSEL, WPARAM(k), 0);
  }
  // Inserting at -1 appends without sorting, which keeps "New" last.
  int k = int(::SendDlgItemMessageA(m_hWnd, kDlDocs, CB_INSERTSTRING, WPARAM(-1), LPARAM("New")));
  ::SendDlgItemMessageA(m_hWnd, kDlDocs, CB_SETITEMDATA, WPARAM(k), 0);
}

BOOL CDublicateLayerDlg::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  // Without a source the combo stays empty and m_ready is not set here, so OnCommand leaves its
  // notices to the base class.
  if (!m_source) return TRUE;
  if (CWinApp *app = AfxGetApp()) m_activate = app->GetProfileInt(kDlSection, "ACTIVATE", m_activate) ? 1 : 0;
  CLayer *active = m_source->GetActiveLayer();
  SetDlgItemText(kDlLayer, active ? active->GetOptions().name : CString());
  FillDocumentCombo();
  m_destination = m_source;
  // Needs the filled combo, and proposes the name that UpdateData then shows. m_ready is set last,
  // so nothing is read back from half-filled controls.
  OnDocumentChanged();
  UpdateData(FALSE);
  m_ready = 1;
  return TRUE;
}

void CDublicateLayerDlg::OnDocumentChanged() {
  int k = int(::SendDlgItemMessageA(m_hWnd, kDlDocs, CB_GETCURSEL, 0, 0));
  // No selection counts as 0, the same as "New", and so gives a null destination.
  size_t i = k >= 0 ? size_t(::SendDlgItemMessageA(m_hWnd, kDlDocs, CB_GETITEMDATA, WPARAM(k), 0)) : 0;
  m_destination = i >= 1 && i <= m_open.size() ? m_open[i - 1].doc : nullptr;
  const bool toDoc = m_destination != nullptr;
  // A new document, or one without layers, is given 16, which LdLayerType accepts, so OK stays
  // enabled.
  const int type = toDoc && m_destination->Layers() ? m_destination->Layers()->PixelType() : 16;
  const bool paletted = toDoc && m_destination->Layers() && m_destination->Layers()->IsPaletted();
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), LdLayerType(type) && !paletted);
  ::EnableWindow(::GetDlgItem(m_hWnd, kDlAs), toDoc);
  ::EnableWindow(::GetDlgItem(m_hWnd, kDlName), !toDoc);
  ::EnableWindow(::GetDlgItem(m_hWnd, kDlNameLabel), !toDoc);
  ::EnableWindow(::GetDlgItem(m_hWnd, kDlActivate), toDoc && m_destination != m_source && m_activeInMainWindow);
  // Each change to a document proposes a fresh name, replacing whatever was typed in that field.
  if (toDoc && m_source) m_name = m_source->MakeUniqueLayerName(m_source->GetActiveLayerName(), TRUE, nullptr);
  if (m_ready) UpdateData(FALSE);
}

BOOL CDublicateLayerDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (m_ready && id == kDlDocs && code == CBN_SELCHANGE) {
    // Typed text is read first, because OnDocumentChanged ends by writing the members back and
    // would otherwise restore an older new-document name.
    UpdateData(TRUE);
    OnDocumentChanged();
    return TRUE;
  }
  if (m_ready && ((id == kDlName && code == EN_CHANGE) || (id == kDlActivate && code == BN_CLICKED))) {
    UpdateData(TRUE);
    return TRUE;
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}

void CDublicateLayerDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  int k = int(::SendDlgItemMessageA(m_hWnd, kDlDocs, CB_GETCURSEL, 0, 0));
  size_t i = k >= 0 ? size_t(::SendDlgItemMessageA(m_hWnd, kDlDocs, CB_GETITEMDATA, WPARAM(k), 0)) : 0;
  m_destination = i >= 1 && i <= m_open.size() ? m_open[i - 1].doc : nullptr;
  // The name is tested only when the copy stays in the source document. On a clash the user is
  // warned, a unique name is put in the field and the dialog stays open for another OK.
  if (m_source && m_destination == m_source && m_source->Layers() && m_source->Layers()->FindLayerExcept(m_name, nullptr)) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
    CString text;
    text.Format("Layer with name '%s' already exists !", static_cast<const char *>(m_name));
    ::MessageBoxA(m_hWnd, text, "Lumivex Warning", MB_OK | MB_ICONWARNING);
    m_name = m_source->MakeUniqueLayerName(m_name, TRUE, nullptr);
    UpdateData(FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), TRUE);
    return;
  }
  // Reached only once the name is accepted, so Cancel leaves the stored choice alone.
  if (CWinApp *app = AfxGetApp()) app->WriteProfileInt(kDlSection, "ACTIVATE", m_activate);
  CMyModalDlg::OnOK();
}

// Returns IDOK or IDCANCEL. After IDOK a null target means "New", and name then comes from the
// new-document field. activate is the state of the check box even where that box was disabled.
int RunDuplicateLayerDialog(CLvex40Doc *doc, const std::vector<AiOpenDocument> &open, BOOL activeInMainWindow,
                            CLvex40Doc *&target, CString &name, BOOL &activate) {
  CDublicateLayerDlg dlg(LdOwner());
  dlg.m_source = doc;
  dlg.m_open = open;
  dlg.m_activeInMainWindow = activeInMainWindow;
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  target = dlg.m_destination;
  name = target ? dlg.m_name : dlg.m_newName;
  activate = dlg.m_activate;
  return IDOK;
}
