// The effect wizard: effect tables, the row parser, the region square, the preview and the
// five pages of the modeless wizard sheet.
#include "effectwizard.h"

#include <drawctx.h>
#include <hostapi.h>
#include <xformlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "docopen.h"
#include "shell.h"

#include <layer.h>
#include <layermgr.h>
#include <lvex40doc.h>

namespace wizard {

// Written from page four's choice when that page is left, and read by page five to pick its table
// and to decide whether the preview is fitted.
int g_kind = 0;

namespace {

// Nine integers, shared by three rows of the redraw table; the string literal that follows it in a
// row is joined on to make one text.
#define WZ_NINE "%d,%d,%d,%d,%d,%d,%d,%d,%d"
// A row's text is format, '#', one or more parameter sets parted by '#', then '$' and the tool's
// name. "%d,%d#3,3#10,10$zk_rsmooth" gives two sets, "3,3" and "10,10", for the tool zk_rsmooth.
const Effect kFilters[] = {
    {36, "Smoothing", "%d,%d#3,3#10,10$zk_rsmooth"},
    {38, "Graham", "%d,%d,%d,%d#3,3,0,0#10,10,0,0$graham_filt"},
    {39, "Outlining", "%d,%d,%d,%d#3,3,0,0$outline_filt"},
    {49, "Minimum", "%d,%d,%d,%d#3,3,0,0#10,10,0,0$minimum_effect"},
    {50, "Maximum", "%d,%d,%d,%d#3,3,0,0#10,10,0,0$maximum_effect"},
    {51, "Median", "%d,%d,%d,%d#3,3,0,0#10,10,0,0$median_filt"},
    {52, "Sharpening", "%d,%d,%d,%d#3,3,0,0$sharp_filt"},
    {53, "Heavy sharpening", "%d,%d,%d,%d#3,3,0,0$heavysharp_filt"},
};
// Rows without a '#' have neither format nor sets: their tool runs with empty parameters and page
// five hides the spin control.
const Effect kTextures[] = {
    {54, "Canvas", "$Canvas"}, {55, "Cracks", "$Cracks"}, {56, "Mosaic", "$Mosaic"}, {58, "Padding", "$Padding"},
    {183, "Noise", "%d,%d,%d#50,10,10$Noise"},
    {187, "Erroded", "%d,%d#50,10$Eroded"},
};
// Commas and braces inside a set, as in Emboss, are left to the tool; the parser splits only at
// '#' and '$'.
const Effect kRedraws[] = {
    {60, "Hand Drawing", "%d,%d,%d,%d#3,3,0,0$hand_drawing"},
    {61, "Scatter", "%d,%d,%d,%d#3,3,0,0#10,10,0,0$tornado_drawing"},
    {63, "Facetted Glass", "%d,%d,%d,%d#3,3,0,0#10,10,0,0$facetted_effect"},
    {82, "Emboss", "%d,%d,%d,%d,%c#3,3,0,0,{128,128,128}$emboss_effect"},
    {83, "Graphic Pen", "%d,%d,%d,%d,%d#128,16,45,0,0#128,16,45,5,0$graphic_pen"},
    {88, "AutoBrush", WZ_NINE "#20,10,10,100,45,30,3,25000,0$art_autobrush"},
    {89, "PatchWork", WZ_NINE "#14,7,7,100,0,40,3,25000,0$art_patch"},
    {137, "OilPaint", WZ_NINE "#20,10,10,100,45,30,3,25000,0$art_oilpaint"},
    {138, "WashOut", "%d,%d,%d,%d,%d,%d,%d#16,16,50,50,0,1,0$WashOut"},
    {144, "Engrave", "%d#15#25$zk_Facet2"},
    {177, "Strokes", "%d#50$zk_Facet1"},
    {178, "NotePaper", "%d,%d,%d#4,8,10$zk_NotePaper"},
    {179, "3DMosaic", "%d,%d,%d,%d,%d#10,10,0,5,10$zk_3DMosaic"},
    {182, "ColorRelief", "%d,%d,%d#16,9,9$zk_ColorRelief"},
};
// Where a row has several sets they are variants of one effect, stepped through with the spin
// control: Rubber deformation has four, differing in their last two numbers.
const Effect kDeforms[] = {
    {139, "Blot", "%d,%d,%d,%d,%d#0,0,16,50,50$Blot"},
    {140, "EarthQuake", "%d,%d,%d,%d,%d#0,1,16,50,50$EarthQuake"},
    {142, "PageCurl", "%c,%d#{0,0,0},25#{0,0,0},50$zk_pagec"},
    {188, "Random deformation", "%d,%d,%d,%d,%d#0,16,16,50,0#1,16,16,50,0#2,16,16,50,0$RandomDeformations"},
    {189, "Rubber deformation", "%d,%d,%d,%d#80,60,20,0#80,60,0,20#80,60,-20,0#80,60,0,-20$Rubber"},
    {203, "Pure deformation", "%d,%d,%d,%d#0,2,50,10#1,2,50,10#2,2,50,10#3,2,50,10$Deformations"},
    {204, "Distort deformation", "%d,%p,%p,%p,%p#2,{-30,0},{30,0},{0,0},{0,0}$Distort"},
};
#undef WZ_NINE

// Null until SetToolRunner is called; until then the preview shows the unchanged source and Apply
// does nothing.
ToolRunner g_runner = nullptr;

}  // namespace

// The tables are static, so the pointer stays good for the whole run. An unknown kind gives null
// and a count of 0, which leaves page five's list empty.
const Effect *EffectTable(int kind, int *count) {
  switch (kind) {
    case kFilter: *count = int(std::size(kFilters)); return kFilters;
    case kTexture: *count = int(std::size(kTextures)); return kTextures;
    case kRedraw: *count = int(std::size(kRedraws)); return kRedraws;
    case kDeform: *count = int(std::size(kDeforms)); return kDeforms;
    default: *count = 0; return nullptr;
  }
}

// Cuts a row's text into format, sets and tool. "%d,%d#50,10$Eroded" gives the format "%d,%d", the
// set "50,10" and the tool "Eroded"; a null text gives an empty result.
ParsedEffect ParseEffect(const char *text) {
  ParsedEffect e;
  if (!text) return e;
  std::string t(text);
  size_t hash = t.find('#');
  if (hash == std::string::npos) {
    // Drops the leading '$', so "$Canvas" becomes "Canvas". The empty text is tested first because
    // substr(1) would throw on it.
    e.tool = t.empty() ? std::string() : t.substr(1);
  } else {
    e.format = t.substr(0, hash);
    size_t at = hash + 1;
    for (;;) {
      size_t next = t.find_first_of("#$", at);
      std::string piece = t.substr(at, next == std::string::npos ? std::string::npos : next - at);
      // Only ten sets are kept; the loop still walks past further ones, so that it reaches the
      // tool name.
      if (e.sets.size() < 10) e.sets.push_back(piece);
      // A text that ends without '$' leaves the tool name empty.
      if (next == std::string::npos) break;
      at = next + 1;
      if (t[next] == '$') {
        e.tool = t.substr(at);
        break;
      }
    }
  }
  if (e.tool.size() > 127) e.tool.resize(127);
  return e;
}

// All three settings are percentages: the side is taken from the shorter image side, and x and y
// place the centre. For 800 by 600 with 50, 50, 50 the side is 300 and the corner (250, 150).
// Nothing is clipped here: x = 0 would put the left edge at -150.
LVRECT SelectionSquare(int width, int height, int size, int x, int y) {
  const int d = std::min(width * size / 100, height * size / 100);
  return LVRECT{width * x / 100 - d / 2, height * y / 100 - d / 2, d, d};
}

// The scale is in 4096ths, 4096 being full size. The cross products find the tighter side without
// dividing: 800 by 600 in 200 by 200 compares 120000 with 160000, so the width decides and the
// scale is 200 * 4096 / 800 = 1024, a quarter.
int FitScale(int width, int height, int cw, int ch) {
  if (width <= 0 || height <= 0) return 4096;
  if (LONGLONG(height) * cw < LONGLONG(width) * ch) return int(LONGLONG(cw) * 4096 / width);
  return int(LONGLONG(ch) * 4096 / height);
}

// Half of the space left over on each axis: 800 by 600 at scale 1024 is 200 by 150, which in 200
// by 200 gives (0, 25). A picture larger than the control gets a negative offset, so its middle
// shows.
POINT CenterOffset(int width, int height, int scale, int cw, int ch) {
  return POINT{LONG((cw - LONGLONG(width) * scale / 4096) / 2), LONG((ch - LONGLONG(height) * scale / 4096) / 2)};
}

// Gives a new work area that the caller must release: the whole layer, or just the selection's
// bounding rectangle, so that the tool has less to work on. Null means no layer, no overlap with
// the image, or a failed allocation.
ZkWA2000::WA *PreviewSource(ZkWA2000::WA *layer, FRAGMENT *selection) {
  if (!layer) return nullptr;
  if (!selection || IsFrgInverted(selection)) return NewWACopy(layer);
  LVRECT b = {};
  if (!GetFragmentBoundRect(selection, &b)) return NewWACopy(layer);
  RECT r, image{0, 0, layer->GetW(), layer->GetH()}, part;
  LVRectToRect(&r, &b);
  // A selection wholly outside the image leaves nothing to preview.
  if (!IntersectRect(&part, &r, &image)) return nullptr;
  // the rectangle in the layer's own pixel type, so that every type keeps its picture
  ZkWA2000::WA *wa = NewWA(layer->GetType(), part.right - part.left, part.bottom - part.top, nullptr);
  if (!wa) return nullptr;
  // A paletted copy needs the layer's colours as well as its pixels; the upper limit keeps the
  // count within the local array.
  if (int n = layer->GetPaletteSize(); n > 0 && n <= 256) {
    PALETTEENTRY pal[256];
    layer->GetPaletteEntries(0, WORD(n), pal);
    wa->SetPaletteEntries(0, WORD(n), pal);
  }
  // The source row is therefore measured up from the bottom edge: in an image 600 high, a part
  // from 100 to 300 below the top starts at row 600 - 300 = 300.
  try {
    // work-area rows count from the bottom
    ZkWA2000::ReadWriteWA::Copy(wa, POINT{0, 0}, layer, POINT{part.left, image.bottom - part.bottom}, part.right - part.left,
                                part.bottom - part.top, 12);
  } catch (const ZkWA2000::Except &) {
  }
  return wa;
}

void SetToolRunner(ToolRunner runner) { g_runner = runner; }
ToolRunner GetToolRunner() { return g_runner; }

}  // namespace wizard

// ---- the preview control -------------------------------------------------------------------

void CHWizPreview::FitImage() {
  // Sets the scale only. CenterImage has to follow, as the offsets depend on the scale and the
  // repaint is asked for there.
  if (!m_wa || !m_hWnd) return;
  RECT c;
  ::GetClientRect(m_hWnd, &c);
  m_scale = wizard::FitScale(m_wa->GetW(), m_wa->GetH(), c.right, c.bottom);
}

// Uses the current scale, so it comes after FitImage. The control is repainted even without a
// picture, so that an earlier one is erased.
void CHWizPreview::CenterImage() {
  if (m_wa && m_hWnd) {
    RECT c;
    ::GetClientRect(m_hWnd, &c);
    POINT o = wizard::CenterOffset(m_wa->GetW(), m_wa->GetH(), m_scale, c.right, c.bottom);
    m_xOff = o.x;
    m_yOff = o.y;
  }
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Paints on the page's WM_DRAWITEM through a draw context made for this one paint, which has to be
// deleted on each way out after it is made.
void CHWizPreview::DrawItem(LPDRAWITEMSTRUCT item) {
  if (!m_wa || !item) return;
  const int W = m_wa->GetW(), H = m_wa->GetH();
  RECT pic{0, 0, LONG(LONGLONG(W) * m_scale / 4096), LONG(LONGLONG(H) * m_scale / 4096)};
  OffsetRect(&pic, m_xOff, m_yOff);
  // A very small scale can round a side down to 0, which would leave the transform below no extent
  // to map.
  if (pic.right <= pic.left || pic.bottom <= pic.top) return;
  ZK_DRAWCONTEXT *dc = WACreateDrawContext(m_wa, nullptr);
  if (!dc) return;
  try {
    // The vertical pair is swapped on purpose: the top of the picture maps to row H and the bottom
    // to 0, because work-area rows run upwards.
    dc->SetXF(ZKXFORM(XFFACT(pic.left, pic.right, 0, W), XFFACT(pic.top, pic.bottom, H, 0)), 0);
  } catch (...) {
    delete dc;
    return;
  }
  HDC hdc = item->hDC;
  RECT clip;
  GetClipBox(hdc, &clip);
  HRGN region = CreateRectRgnIndirect(&clip);
  // The device context belongs to the control being painted, so whatever Draw selects or sets in
  // it is undone afterwards.
  int saved = SaveDC(hdc);
  dc->Draw(hdc, region, item->hwndItem, 1, 1, nullptr);
  RestoreDC(hdc, saved);
  DeleteObject(region);
  delete dc;
}

// ---- pages ---------------------------------------------------------------------------------

namespace {

// The one open wizard, or null. It is set once the window exists and cleared when that window is
// gone.
CHelpWizardSheet *g_sheet = nullptr;

void Buttons(CPropertyPage *page, DWORD flags) {
  if (CPropertySheet *s = page->GetSheet()) s->SetWizardButtons(flags);
}

// The page is the one the sheet shows.
bool Showing(CPropertyPage *page) {
  // A page has no window until it is first shown, and a document may be bound before that, so the
  // windows are tested before the active page.
  CPropertySheet *s = page->m_hWnd ? page->GetSheet() : nullptr;
  return s && s->m_hWnd && s->GetActivePage() == page;
}

// A layered image: message 201 asked; Yes flattens (true), No refuses (false).
bool FlatOrFlattened(CWizardDocument *doc) {
  if (doc->IsFlat()) return true;
  if (AfxMessageBox(201, MB_YESNO) != IDYES) return false;
  doc->FlattenImage();
  return true;
}

void ShowItem(CWnd *page, int id, BOOL show) {
  if (HWND w = ::GetDlgItem(page->m_hWnd, id)) ::ShowWindow(w, show ? SW_SHOW : SW_HIDE);
}

}  // namespace

BOOL CHelpWizardPage1::OnSetActive() {
  Buttons(this, PSWIZB_NEXT);
  if (CPropertySheet *s = GetSheet()) {
    // The Cancel button takes its caption from string 10048; if the string cannot be loaded, the
    // old caption stays.
    CString close;
    if (s->m_hWnd && close.LoadString(10048)) ::SetDlgItemTextA(s->m_hWnd, IDCANCEL, close);
  }
  return CPropertyPage::OnSetActive();
}

// Choice 0 is the bound document (button 1003) and choice 1 is opening an image (button 1004);
// without a document only the second is possible.
void CHelpWizardPage2::SetDocument(CWizardDocument *doc) {
  m_doc = doc;
  if (!doc) m_choice = 1;
  // the sheet's buttons are the showing page's: behind another page only the controls follow
  if (Showing(this)) OnSetActive();
  else if (m_hWnd) ShowDocument();
}

void CHelpWizardPage2::ShowDocument() {
  // Each showing starts again from the default for the present document, whatever was picked
  // before.
  m_choice = m_doc ? 0 : 1;
  ::EnableWindow(::GetDlgItem(m_hWnd, 1003), m_doc != nullptr);
  ShowChoice();
}

void CHelpWizardPage2::ShowChoice() {
  ::CheckRadioButton(m_hWnd, 1003, 1004, m_choice == 0 ? 1003 : m_choice == 1 ? 1004 : 0);
}

BOOL CHelpWizardPage2::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ::EnableWindow(::GetDlgItem(m_hWnd, 1003), m_doc != nullptr);
  return TRUE;
}

BOOL CHelpWizardPage2::OnSetActive() {
  Buttons(this, PSWIZB_BACK | PSWIZB_NEXT);
  ShowDocument();
  return CPropertyPage::OnSetActive();
}

BOOL CHelpWizardPage2::OnKillActive() { return CPropertyPage::OnKillActive(); }

// Next and Back both come through here. SendMessage returns only when the command has been
// handled, so m_doc already tells whether an image was bound. Returning -1 keeps the wizard on
// this page; if a document was bound before, the page is left even when nothing new was opened.
LRESULT CHelpWizardPage2::Leave() {
  m_choice = ::IsDlgButtonChecked(m_hWnd, 1003) == BST_CHECKED ? 0
             : ::IsDlgButtonChecked(m_hWnd, 1004) == BST_CHECKED ? 1
                                                                  : m_choice;
  if (m_choice == 1) {
    if (CWnd *main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, 57601, 0);
    // the opened image's view binds itself through the main frame's activation
    if (!m_doc) return -1;
  }
  return 0;
}

LRESULT CHelpWizardPage2::OnWizardNext() { return Leave(); }
LRESULT CHelpWizardPage2::OnWizardBack() { return Leave(); }

// The sliders run from 0 to 100 per cent: 1293 is the size, 1295 and 1299 the centre. Buttons 1290
// to 1292 stand for modes 0 to 2, mode 0 being no region.
BOOL CHelpWizardPage3::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (int id : {1293, 1295, 1299}) {
    ::SendDlgItemMessageA(m_hWnd, id, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    ::SendDlgItemMessageA(m_hWnd, id, TBM_SETPOS, TRUE, id == 1293 ? m_size : id == 1295 ? m_x : m_y);
  }
  ::CheckRadioButton(m_hWnd, 1290, 1292, 1290 + m_mode);
  if (m_mode == 0) ShowSizeControls(FALSE);
  return TRUE;
}

void CHelpWizardPage3::ReadControls() {
  for (int i = 0; i < 3; ++i)
    if (::IsDlgButtonChecked(m_hWnd, 1290 + i) == BST_CHECKED) m_mode = i;
  m_size = int(::SendDlgItemMessageA(m_hWnd, 1293, TBM_GETPOS, 0, 0));
  m_x = int(::SendDlgItemMessageA(m_hWnd, 1295, TBM_GETPOS, 0, 0));
  m_y = int(::SendDlgItemMessageA(m_hWnd, 1299, TBM_GETPOS, 0, 0));
}

void CHelpWizardPage3::ShowSizeControls(BOOL show) {
  for (int id : {1293, 1295, 1299, 1294, 1296, 1297}) ShowItem(this, id, show);
}

// Modes 1 and 2 use the same box, as a rectangle or as the ellipse inside it. SetSelection takes
// the fragment over and deletes it, so it must not be used after that call.
void CHelpWizardPage3::SetSquare() {
  if (!m_doc) return;
  SIZE s = m_doc->GetImageSize();
  LVRECT r = wizard::SelectionSquare(s.cx, s.cy, m_size, m_x, m_y);
  FRAGMENT *f = m_mode == 2 ? CreateEllipticFrg(&r, 0) : CreateRectFrg(&r, 0);
  m_doc->SetSelection(f, 1);
  m_doc->UpdateGSelection();
}

BOOL CHelpWizardPage3::OnSetActive() {
  // Refusing activation keeps the page from being shown without an image to select in.
  if (!m_doc) return FALSE;
  Buttons(this, PSWIZB_BACK | PSWIZB_NEXT);
  if (CWnd *main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, 40031, 0);
  ReadControls();
  FRAGMENT *sel = m_doc->GetSelection();
  // Mode 0 clears any selection. In the other modes an existing selection is kept, and the sliders
  // replace it only once they are moved or the mode changes.
  if (m_mode == 0 && sel) {
    m_doc->SetSelection(nullptr, 1);
    m_doc->UpdateGSelection();
  } else if (m_mode != 0 && !sel) {
    SetSquare();
  }
  return CPropertyPage::OnSetActive();
}

BOOL CHelpWizardPage3::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (id >= 1290 && id <= 1292 && HIWORD(wParam) == BN_CLICKED) {
    const int mode = id - 1290;
    if (mode != m_mode) {
      // Called for the slider positions; the mode it reads is then overwritten, so that the
      // clicked button decides.
      ReadControls();
      m_mode = mode;
      ShowSizeControls(mode != 0);
      if (mode == 0) {
        if (m_doc) {
          m_doc->SetSelection(nullptr, 1);
          m_doc->UpdateGSelection();
        }
      } else {
        SetSquare();
      }
    }
    return TRUE;
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

LRESULT CHelpWizardPage3::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The sliders send their scroll messages to the page, so the selection follows a slider while it
  // is dragged.
  if (message == WM_HSCROLL || message == WM_VSCROLL) {
    ReadControls();
    if (m_mode != 0) SetSquare();
    return 0;
  }
  return CPropertyPage::WindowProc(message, wParam, lParam);
}

BOOL CHelpWizardPage4::OnSetActive() {
  if (!m_doc) {
    AfxMessageBox(200, MB_OK);
    return FALSE;
  }
  if (!FlatOrFlattened(m_doc)) return FALSE;
  Buttons(this, PSWIZB_BACK | PSWIZB_NEXT);
  ::CheckRadioButton(m_hWnd, 1006, 1009, 1006 + m_kind);
  return CPropertyPage::OnSetActive();
}

// Leaving the page is what publishes the choice: this runs before page five is activated and reads
// g_kind to fill its list.
BOOL CHelpWizardPage4::OnKillActive() {
  for (int i = 0; i < 4; ++i)
    if (::IsDlgButtonChecked(m_hWnd, 1006 + i) == BST_CHECKED) m_kind = i;
  wizard::g_kind = m_kind;
  return CPropertyPage::OnKillActive();
}

CHelpWizardPage5::~CHelpWizardPage5() {
  if (m_source) m_source->Release();
  if (m_result) m_result->Release();
}

// The source is renewed even while the page is hidden; the slower tool run is left until the page
// shows.
void CHelpWizardPage5::SetDocument(CWizardDocument *doc) {
  MakeSource(doc);
  // shown, the preview follows the newly bound picture at once
  if (Showing(this)) ShowPreview();
}

// The layer's image is only borrowed, but PreviewSource returns a work area of its own, so
// m_source does not depend on what later happens to the layer.
void CHelpWizardPage5::MakeSource(CWizardDocument *doc) {
  m_doc = doc;
  if (m_source) m_source->Release();
  m_source = nullptr;
  if (doc) m_source = wizard::PreviewSource(doc->GetActiveLayerImage(), doc->GetSelection());
}

// The result is computed first, because fitting and centring measure the picture the preview
// holds. Only deformations are refitted; for the other kinds the scale stays as it is.
void CHelpWizardPage5::ShowPreview() {
  ComputePreview();
  if (wizard::g_kind == wizard::kDeform) m_preview.FitImage();
  m_preview.CenterImage();
}

BOOL CHelpWizardPage5::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // Until this the preview has no window, and fitting and centring it do nothing.
  m_preview.SubclassDlgItem(1296, this);
  return TRUE;
}

BOOL CHelpWizardPage5::OnSetActive() {
  if (!m_doc) {
    AfxMessageBox(200, MB_OK);
    return FALSE;
  }
  if (!FlatOrFlattened(m_doc)) return FALSE;
  Buttons(this, PSWIZB_BACK);
  m_table = wizard::EffectTable(wizard::g_kind, &m_tableCount);
  ::SendDlgItemMessageA(m_hWnd, 1180, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < m_tableCount; ++i) {
    ::SendDlgItemMessageA(m_hWnd, 1180, CB_ADDSTRING, 0, LPARAM(m_table[i].name));
  }
  ::SendDlgItemMessageA(m_hWnd, 1180, CB_SETCURSEL, 0, 0);
  MakeSource(m_doc);  // the effect's preview follows from it below
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the first effect has to be selected by hand. The
  // table, the list and the source must be ready by now, since this call runs the tool.
  SelectEffect();
  if (wizard::g_kind == wizard::kDeform) m_preview.FitImage();
  m_preview.CenterImage();
  return CPropertyPage::OnSetActive();
}

// Parses the chosen row, offers the spin control when there is more than one set, and previews the
// first set. With four sets the spin control runs from 0 to 3.
void CHelpWizardPage5::SelectEffect() {
  m_index = int(::SendDlgItemMessageA(m_hWnd, 1180, CB_GETCURSEL, 0, 0));
  if (!m_table || m_index < 0 || m_index >= m_tableCount) return;
  m_effect = wizard::ParseEffect(m_table[m_index].text);
  const BOOL spin = m_effect.sets.size() > 1;
  ShowItem(this, 1298, spin);
  ShowItem(this, 1299, spin);
  if (spin) {
    ::SendDlgItemMessageA(m_hWnd, 1299, UDM_SETRANGE, 0, MAKELPARAM(int(m_effect.sets.size()) - 1, 0));
    ::SendDlgItemMessageA(m_hWnd, 1299, UDM_SETPOS, 0, 0);
  }
  m_set = 0;
  ComputePreview();
}

// Runs the tool on a fresh copy of m_source, so trying one effect after another does not pile them
// up.
void CHelpWizardPage5::ComputePreview() {
  // Stands in for a selection. The runner gets the pointer's address, so what is deleted at the
  // end is whatever the pointer holds by then.
  FRAGMENT *whole = CreateEmptyFrg(1);
  // The tool pumps messages while it runs (the progress indicator), which may paint the preview:
  // it keeps showing the previous result until the new one is made, and that goes only then.
  ZkWA2000::WA *result = m_source ? NewWACopy(m_source) : nullptr;
  if (result && wizard::GetToolRunner()) {
    // An effect without sets, such as "$Canvas", gets an empty parameter text.
    const std::string params = m_set < int(m_effect.sets.size()) ? m_effect.sets[size_t(m_set)] : std::string();
    wizard::GetToolRunner()(m_effect.tool.c_str(), result, params.c_str(), m_effect.format.c_str(), &whole, 0,
                            nullptr);
  }
  ZkWA2000::WA *previous = m_result;
  m_result = result;
  // The preview is given the new picture before the old one is released, so it is not left
  // pointing at a freed one.
  m_preview.SetWA(m_result);
  if (previous) previous->Release();
  if (m_preview.m_hWnd) ::InvalidateRect(m_preview.m_hWnd, nullptr, TRUE);
  if (whole) DeleteFragment(whole);
}

// Runs the effect again, this time on the layer's own image with the document's selection; the
// preview's result is not copied back, as it may cover only a part.
void CHelpWizardPage5::Apply() {
  if (!m_doc || !wizard::GetToolRunner()) return;
  ZkWA2000::WA *image = m_doc->GetActiveLayerImage();
  if (!image) return;
  // own is set only for a fragment made here. The document's selection is borrowed and must not be
  // deleted.
  FRAGMENT *sel = m_doc->GetSelection(), *own = nullptr;
  if (!sel) sel = own = CreateEmptyFrg(1);
  // the change is one undo step of the document, recorded before the tool writes the image
  m_doc->RecordUndoStep(wizard::kApplyStepName);
  const std::string params = m_set < int(m_effect.sets.size()) ? m_effect.sets[size_t(m_set)] : std::string();
  wizard::GetToolRunner()(m_effect.tool.c_str(), image, params.c_str(), m_effect.format.c_str(), &sel, 0, nullptr);
  if (own) DeleteFragment(own);
  m_doc->InvalidateImageRect();
}

BOOL CHelpWizardPage5::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == 1180 && HIWORD(wParam) == CBN_SELCHANGE) {
    SelectEffect();
    return TRUE;
  }
  if (LOWORD(wParam) == 1297 && HIWORD(wParam) == BN_CLICKED) {
    Apply();
    return TRUE;
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

LRESULT CHelpWizardPage5::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Only the end of a scroll counts: holding the arrow down runs the tool once, on release, and
  // not at every step.
  if ((message == WM_VSCROLL || message == WM_HSCROLL) && LOWORD(wParam) == SB_ENDSCROLL) {
    // The low word is the position; the high word reports an error.
    const int pos = LOWORD(::SendDlgItemMessageA(m_hWnd, 1299, UDM_GETPOS, 0, 0));
    // With no sets the upper bound would be -1, below the lower one, which std::clamp does not
    // allow; the inner max makes it 0.
    m_set = std::clamp(pos, 0, std::max(0, int(m_effect.sets.size()) - 1));
    ComputePreview();
    return 0;
  }
  if (message == WM_DRAWITEM && wParam == 1296) {
    m_preview.DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
  }
  return CPropertyPage::WindowProc(message, wParam, lParam);
}

// ---- the sheet -----------------------------------------------------------------------------

CHelpWizardSheet::CHelpWizardSheet() : CPropertySheet(UINT(10169)) {
  // The order of adding fixes the page indices: SetActivePage(1) elsewhere means the second page,
  // where an image is chosen.
  AddPage(&m_page1);
  AddPage(&m_page2);
  AddPage(&m_page3);
  AddPage(&m_page4);
  AddPage(&m_page5);
  SetWizardMode();
}

// Binds all pages to another document, or to none when doc is null. A refused flattening still
// binds it; pages four and five ask again when they are entered.
void CHelpWizardSheet::SetDocument(CWizardDocument *doc) {
  m_doc = doc;
  // The first page needs no document, so a user who is still there is not moved on.
  const bool firstShowing = m_hWnd && GetActiveIndex() == 0;
  if (doc && !doc->IsFlat()) {
    if (AfxMessageBox(201, MB_YESNO) == IDYES)
      doc->FlattenImage();
    else if (m_hWnd && !firstShowing)
      SetActivePage(1);
  }
  m_page1.m_doc = doc;
  m_page3.m_doc = doc;
  m_page4.m_doc = doc;
  m_page2.SetDocument(doc);
  m_page5.SetDocument(doc);
  // The later pages cannot work without a document, so the wizard goes back to the page where one
  // is chosen.
  if (!doc && m_hWnd && !firstShowing) SetActivePage(1);
}

BOOL CHelpWizardSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDCANCEL) {
    SendMessage(WM_CLOSE, 0, 0);
    return TRUE;
  }
  return CPropertySheet::OnCommand(wParam, lParam);
}

LRESULT CHelpWizardSheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    SendMessage(WM_CLOSE, 0, 0);
    return 0;
  }
  // The sheet is modeless, so closing it means destroying its window; PostNcDestroy then frees the
  // object.
  if (message == WM_CLOSE) {
    DestroyWindow();
    return 0;
  }
  return CPropertySheet::WindowProc(message, wParam, lParam);
}

// The last call the window makes. The sheet deletes itself here, so it has to come from new, and
// pointers to it are dead afterwards.
void CHelpWizardSheet::PostNcDestroy() {
  if (g_sheet == this) g_sheet = nullptr;
  delete this;
}

CHelpWizardSheet *EffectWizard() { return g_sheet; }

// At most one wizard is open: a second call brings it to the front, and it keeps the document it
// already has.
CHelpWizardSheet *OpenEffectWizard(CWnd *mainWnd, CWizardDocument *doc) {
  if (g_sheet && g_sheet->m_hWnd) {
    ::SetForegroundWindow(g_sheet->m_hWnd);
    return g_sheet;
  }
  auto *sheet = new CHelpWizardSheet;
  if (!sheet->Create(mainWnd, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE)) {
    delete sheet;
    return nullptr;
  }
  // Set before the document is bound, because SetDocument may show a message box, and code run
  // from its message loop can then already find the sheet.
  g_sheet = sheet;
  sheet->SetDocument(doc);
  return sheet;
}

// ---- the image document ------------------------------------------------------------------

namespace {

// The wizard's view of a window's image document: the active layer's image, the selection,
// one undo step per applied effect. Every call asks for the document again, so an adapter of
// a closed document answers nothing.
class ImageDocView : public CWizardDocument {
 public:
  // The handle is the document's address, kept as a key; Doc() checks it against the open
  // documents before each use.
  explicit ImageDocView(void *window) : m_window(window) {}
  CLvex40Doc *Doc() const { return docwin::IsOpen(m_window) ? ImageDocument(m_window) : nullptr; }
  BOOL IsFlat() override {
    CLvex40Doc *d = Doc();
    // With no document or no layers there is nothing to flatten, so the user is not asked.
    return !d || !d->Layers() || d->Layers()->IsFlat();
  }
  // as Layer > Flatten Image does: one undo step, the views, the palettes and the caption follow
  void FlattenImage() override {
    if (CLvex40Doc *d = Doc()) d->FlattenImage();
  }
  SIZE GetImageSize() override {
    CLvex40Doc *d = Doc();
    return d ? SIZE{d->ImageWidth(), d->ImageHeight()} : SIZE{0, 0};
  }
  // The result is borrowed: callers must not release it, nor keep it beyond the layer's own use of
  // it.
  ZkWA2000::WA *GetActiveLayerImage() override {
    CLvex40Doc *d = Doc();
    CLayer *l = d ? d->GetActiveLayer() : nullptr;
    ZkWA2000::WA *wa = l ? l->GetImage() : nullptr;
    if (wa) wa->Release();  // the layer keeps its own reference
    return wa;
  }
  FRAGMENT *GetSelection() override {
    CLvex40Doc *d = Doc();
    return d ? d->GetSelection() : nullptr;
  }
  // Takes over f and deletes it even when the document has closed; null clears the selection.
  void SetSelection(FRAGMENT *f, int undo) override {
    if (CLvex40Doc *d = Doc()) d->SetSelection(f, undo ? TRUE : FALSE);
    if (f) DeleteFragment(f);  // the document holds its own share
  }
  void RecordUndoStep(const char *name) override {
    if (CLvex40Doc *d = Doc()) d->CreateBackup(name);
  }
  void InvalidateImageRect() override {
    CLvex40Doc *d = Doc();
    if (!d) return;
    d->SetModifiedFlag(TRUE);
    // Goes through the window code as well, which renews the captions of the document's frames.
    docwin::SetModified(m_window, 1);
    d->InvalidateImageRect(nullptr, FALSE, FALSE);
  }
  void UpdateGSelection() override {
    if (LVSITE *s = GlobalSite(); s && s->priv) LVUpdateGSelection(s);
  }

 private:
  void *m_window;
};

// Owns the adapters, keyed by document address, so one document keeps one adapter while it lives.
std::map<void *, std::unique_ptr<ImageDocView>> g_docViews;

}  // namespace

// Also the place where old adapters are freed: a pointer from here is good until a later call
// finds its document gone, so the wizard has to be bound to another document, or to none, by then.
CWizardDocument *WizardDocumentOf(void *doc) {
  // adapters of closed documents go (an address may come back for another document)
  for (auto it = g_docViews.begin(); it != g_docViews.end();)
    it = docwin::IsLive(it->first) ? std::next(it) : g_docViews.erase(it);
  if (!doc || !ImageDocument(doc)) return nullptr;
  auto &slot = g_docViews[doc];
  if (!slot) slot = std::make_unique<ImageDocView>(doc);
  return slot.get();
}
