// "Additional paint parameters": the Colors, Angles and Logic pages of the current paint brush
// and a preview of two sample strokes on a colour swatch.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <imagesinks.h>
#include <maskfilter.h>
#include <thumbkit.h>

#include "brushsheet.h"

// Edits the current brush through three property pages and shows the result as two sample strokes
// beside them. SetBrush gives the sheet and its pages the same brush and option page; each page's
// UpdateFromBrush fills the controls, and its OnCommand writes changes straight into the brush and
// then has the option page read them back. A page ignores input until its OnInitDialog has set
// m_bReady. LayoutPreview builds the preview once the sheet's window exists, and UpdatePreview
// redraws it by walking two arcs with PreviewDab as the callback.
IMPLEMENT_DYNCREATE(CPBrushPage1, CPropertyPage)
IMPLEMENT_DYNCREATE(CPBrushPage2, CPropertyPage)
IMPLEMENT_DYNCREATE(CPBrushPage3, CPropertyPage)

namespace {

// The edit's text as a signed number; false when it is none.
bool PsSignedNumber(CWnd *page, int id, long long *out) {
  char t[32] = "";
  ::GetDlgItemTextA(page->m_hWnd, id, t, sizeof t);
  // Leading blanks are skipped and reading stops at the first other character, so "12abc" gives
  // 12. Numbers too large for 64 bits come back as the nearest limit, so callers must still narrow
  // the value.
  char *end = nullptr;
  long long v = strtoll(t, &end, 10);
  // Nothing was converted, as with an empty field or a lone "-" while the user is still typing;
  // *out is left untouched.
  if (end == t) return false;
  *out = v;
  return true;
}

// Setting the text makes the edit send EN_CHANGE, which comes back through the page's OnCommand;
// m_bReady decides there whether it counts as input.
void PsSetSigned(CWnd *page, int id, int v) {
  char t[16];
  snprintf(t, sizeof t, "%d", v);
  ::SetDlgItemTextA(page->m_hWnd, id, t);
}

// The position in the array is the value stored in m_nLogic, so reordering the ids changes what
// each button means.
const int kLogicRadios[7] = {1174, 1173, 1177, 1180, 1183, 1186, 1189};
// Here the position is the value of m_nAngleMode; mode 0 is the one that uses the typed angle.
const int kAngleRadios[3] = {1170, 1115, 1110};

}  // namespace

// ---- Colors -------------------------------------------------------------------------------------

CPBrushPage1::CPBrushPage1() : CPBrushSheetPage(126) {}

void CPBrushPage1::UpdateFromBrush() {
  // SetBrush can come before the page has a window. The values are then filled in later by
  // OnInitDialog.
  if (!m_hWnd || !m_pBrush) return;
  PsSetSigned(this, 1161, m_pBrush->m_nHueVariation);
  PsSetSigned(this, 1167, m_pBrush->m_nSaturationVariation);
  PsSetSigned(this, 1163, m_pBrush->m_nValueVariation);
}

BOOL CPBrushPage1::OnInitDialog() {
  // UDM_SETRANGE takes the upper limit in the low word, so this is 0 to 100. It limits the arrows
  // only; typed text is limited in OnCommand.
  for (int ud : {1169, 1171, 1172}) ::SendDlgItemMessageA(m_hWnd, ud, UDM_SETRANGE, 0, MAKELPARAM(100, 0));
  UpdateFromBrush();
  CPropertyPage::OnInitDialog();
  // Set last, so that the EN_CHANGE messages caused by filling the fields are not written back to
  // the brush.
  m_bReady = 1;
  return TRUE;
}

BOOL CPBrushPage1::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == EN_CHANGE && (id == 1161 || id == 1163 || id == 1167)) {
    long long v;
    if (m_bReady && m_pBrush && PsSignedNumber(this, id, &v)) {
      // Typing 250 stores 100, while -5 stays -5. The lower bound keeps the value within int and
      // one above its minimum. The edit itself keeps what was typed.
      int held = int(std::clamp<long long>(v, -0x7FFFFFFF, 100));
      if (id == 1161) m_pBrush->m_nHueVariation = held;
      if (id == 1167) m_pBrush->m_nSaturationVariation = held;
      if (id == 1163) m_pBrush->m_nValueVariation = held;
      if (m_pOptionPage) m_pOptionPage->GetFromBrush(m_pBrush);
    }
    // Handled even when the text is no number; the brush then keeps its last value.
    return TRUE;
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- Angles -------------------------------------------------------------------------------------

CPBrushPage2::CPBrushPage2() : CPBrushSheetPage(127) {}

void CPBrushPage2::ShowAngleEdit(BOOL show) {
  for (int id : {1050, 1132, 1138})
    if (HWND c = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(c, show ? SW_SHOW : SW_HIDE);
}

void CPBrushPage2::UpdateFromBrush() {
  if (!m_hWnd || !m_pBrush) return;
  PsSetSigned(this, 1132, m_pBrush->m_nAngle);
  const int mode = m_pBrush->m_nAngleMode;
  // With a mode outside 0 to 2 the radio buttons and the angle edit stay as they were.
  if (mode < 0 || mode > 2) return;
  // CheckDlgButton changes only the button it is given, so the other two are cleared explicitly.
  for (int k = 0; k < 3; ++k) ::CheckDlgButton(m_hWnd, kAngleRadios[k], k == mode ? BST_CHECKED : BST_UNCHECKED);
  ShowAngleEdit(mode == 0);
}

BOOL CPBrushPage2::OnInitDialog() {
  ::SendDlgItemMessageA(m_hWnd, 1138, UDM_SETRANGE, 0, MAKELPARAM(360, 0));
  UpdateFromBrush();
  CPropertyPage::OnInitDialog();
  m_bReady = 1;
  return TRUE;
}

BOOL CPBrushPage2::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == EN_CHANGE && id == 1132) {
    long long v;
    if (m_bReady && m_pBrush && PsSignedNumber(this, id, &v)) {
      // Whole turns are dropped from a typed angle: 360 is stored as 0 and 725 as 5.
      m_pBrush->m_nAngle = int(uint32_t(int32_t(v)) % 360u);
      if (m_pOptionPage) m_pOptionPage->GetFromBrush(m_pBrush);
    }
    return TRUE;
  }
  if (HIWORD(wParam) == BN_CLICKED) {
    for (int k = 0; k < 3; ++k)
      if (id == kAngleRadios[k]) {
        // The mode changes only if the clicked button really ended up checked.
        if (m_bReady && m_pBrush && ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED) {
          m_pBrush->m_nAngleMode = k;
          ShowAngleEdit(k == 0);
          if (m_pOptionPage) m_pOptionPage->GetFromBrush(m_pBrush);
        }
        return TRUE;
      }
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- Logic --------------------------------------------------------------------------------------

CPBrushPage3::CPBrushPage3() : CPBrushSheetPage(128) {}

void CPBrushPage3::UpdateFromBrush() {
  if (!m_hWnd || !m_pBrush) return;
  // A logic value outside 0 to 6 matches no position and leaves all seven buttons clear.
  for (int k = 0; k < 7; ++k)
    ::CheckDlgButton(m_hWnd, kLogicRadios[k], k == m_pBrush->m_nLogic ? BST_CHECKED : BST_UNCHECKED);
}

BOOL CPBrushPage3::OnInitDialog() {
  UpdateFromBrush();
  CPropertyPage::OnInitDialog();
  m_bReady = 1;
  return TRUE;
}

BOOL CPBrushPage3::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED)
    for (int k = 0; k < 7; ++k)
      if (id == kLogicRadios[k]) {
        if (m_bReady && m_pBrush) {
          m_pBrush->m_nLogic = k;
          if (m_pOptionPage) m_pOptionPage->GetFromBrush(m_pBrush);
        }
        return TRUE;
      }
  return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- the sheet ------------------------------------------------------------------------------------

CPBrushPropertySheet::CPBrushPropertySheet(CWnd *parent) : CPropertySheet(PaintUiText(10132), parent) {
  // The pages are members of the sheet, so they live as long as it does. Colors must stay first,
  // as LayoutPreview activates page 0.
  AddPage(&m_colors);
  AddPage(&m_angles);
  AddPage(&m_logic);
}

CPBrushPropertySheet::~CPBrushPropertySheet() {
  // Stops the thumbnail kit only if this sheet's own ThumbStart succeeded.
  if (m_thumbStarted) ThumbStop();
  if (m_pPreviewWA) m_pPreviewWA->Release();
  if (m_pSwatchWA) m_pSwatchWA->Release();
}

void CPBrushPropertySheet::SetBrush(CPaintBrush *b, CPBrushPage *optionPage) {
  m_pBrush = b;
  m_pOptionPage = optionPage;
  // All pages get their pointers before any is refreshed, since a refresh can send EN_CHANGE into
  // a page's OnCommand, which uses both. A null brush is allowed: the refreshes and the preview
  // then return early.
  for (auto *p : {static_cast<CPBrushSheetPage *>(&m_colors), static_cast<CPBrushSheetPage *>(&m_angles),
                  static_cast<CPBrushSheetPage *>(&m_logic)}) {
    p->m_pBrush = b;
    p->m_pOptionPage = optionPage;
  }
  m_colors.UpdateFromBrush();
  m_angles.UpdateFromBrush();
  m_logic.UpdateFromBrush();
  if (m_hWnd) UpdatePreview();
}

BOOL CPBrushPropertySheet::MakeChild(CWnd *parent) {
  SetBrush(m_pBrush, m_pOptionPage);
  return Create(parent, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0);
}

// The pages hold the brush already (MakeChild); the preview goes beside them.
BOOL CPBrushPropertySheet::OnInitDialog() {
  BOOL result = CPropertySheet::OnInitDialog();
  LayoutPreview();
  return result;
}

void CPBrushPropertySheet::LayoutPreview() {
  HWND tab = GetTabControl();
  // A preview window that already exists means the layout was done; a second pass would resize the
  // sheet again.
  if (!tab || m_preview.m_hWnd) return;
  // the tab control narrowed: 120 pixels wide taken as its display area, the sheet following
  // it; the first page laid into the narrowed control's area, the sheet widened by 150 for the
  // preview
  RECT tr;
  ::GetWindowRect(tab, &tr);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&tr), 2);
  RECT nr = tr;
  // TCM_ADJUSTRECT with TRUE turns a wanted display area into the full control size, adding tabs
  // and borders.
  nr.right = nr.left + 120;
  ::SendMessageA(tab, TCM_ADJUSTRECT, TRUE, LPARAM(&nr));
  // Signed changes in size: if the tab control goes from 300 to 128 wide, dw is -172 and the sheet
  // shrinks by as much before it gains the 150.
  const int dw = (nr.right - nr.left) - (tr.right - tr.left), dh = (nr.bottom - nr.top) - (tr.bottom - tr.top);
  ::SetWindowPos(tab, nullptr, 0, 0, nr.right - nr.left, nr.bottom - nr.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT sr;
  ::GetWindowRect(m_hWnd, &sr);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, sr.right - sr.left + dw, sr.bottom - sr.top + dh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetActivePage(0);
  ::GetWindowRect(m_hWnd, &sr);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, sr.right - sr.left + 150, sr.bottom - sr.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::GetWindowRect(tab, &tr);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&tr), 2);
  m_hint.CreateEx(0, "STATIC", PaintUiText(10133), WS_CHILD | WS_VISIBLE | SS_CENTER, tr.right + 7, tr.top, 140, 14,
                  m_hWnd, nullptr);
  // Has to precede the creation of m_preview, whose window class it provides.
  if (!m_thumbStarted) m_thumbStarted = ThumbStart(LvThisModule()) != 0;  // the preview's class
  m_preview.CreateEx(WS_EX_CLIENTEDGE, THUMBKIT_TMB1, "", WS_CHILD | WS_VISIBLE, tr.right + 7, tr.top + 18, 140,
                     std::max<int>(tr.bottom - tr.top - 18, 20), m_hWnd, reinterpret_cast<HMENU>(4096));
  // Stands in for the client area if the window could not be created, so the bitmaps still get a
  // size.
  RECT cr = {0, 0, 140, std::max<int>(tr.bottom - tr.top - 18, 20)};
  if (m_preview.m_hWnd) ::GetClientRect(m_preview.m_hWnd, &cr);
  const int w = std::max<int>(cr.right, 1), h = std::max<int>(cr.bottom, 1);
  m_pSwatchWA = CreatePaletteSwatchWA(w, h);
  m_pPreviewWA = CreateWA(16, w, h, nullptr);
  if (m_preview.m_hWnd) m_preview.SendMessage(THUMBKIT_SETWA, WPARAM(m_pPreviewWA), 0);
  UpdatePreview();
}

// One preview dab where the stroke has gone down far enough since the last.
void CALLBACK CPBrushPropertySheet::PreviewDab(int x, int y, LPARAM sheetPtr) {
  auto *sheet = reinterpret_cast<CPBrushPropertySheet *>(sheetPtr);
  CPaintBrush *b = sheet->m_pBrush;
  const int s = b->m_nSize;
  const int step = std::max(s / 10, 1);
  // Spacing is measured downwards only, at a tenth of the brush size and at least one pixel: size
  // 45 gives a step of 4, size 5 a step of 1.
  if (y - sheet->m_nLastDabY < step) return;
  sheet->m_nLastDabY = y;
  sheet->m_dabs.push_back(POINT{x, y});
  if (!sheet->m_pPreviewWA || !sheet->m_pSwatchWA) return;
  const RECT target = {0, 0, sheet->m_pPreviewWA->GetW(), sheet->m_pPreviewWA->GetH()};
  RECT dab;
  // Odd sizes put the extra pixel right and below: size 5 at x 20 covers 18 up to 23, and at y 20
  // the bottom is 20 + 5 - 2 = 23.
  dab.left = x - s / 2;
  dab.right = dab.left + s;
  dab.top = y - s / 2;
  dab.bottom = y + s - s / 2;
  auto src = sheet->m_pSwatchWA->GetAccess();
  auto dst = sheet->m_pPreviewWA->GetAccess();
  // The source is the untouched swatch and the destination the preview, so a dab reads its
  // background without the dabs drawn before it.
  DABTARGET t = {&target, src.get(), dst.get(), &dab, 16,
                 GetRValue(b->m_crFore), GetGValue(b->m_crFore), GetBValue(b->m_crFore)};
  b->RenderDab(&t);
}

void CPBrushPropertySheet::UpdatePreview() {
  m_dabs.clear();
  if (!m_pBrush) return;
  if (m_pSwatchWA) {
    // the swatch's pixels again, written on copy
    if (m_pPreviewWA) m_pPreviewWA->Release();
    m_pPreviewWA = new ZkWA2000::WA(*m_pSwatchWA, true);
  }
  m_pBrush->m_crFore = PaintHost()->ForegroundColor();
  m_pBrush->m_crBack = PaintHost()->BackgroundColor();
  m_pBrush->Prepare();
  const int s = m_pBrush->m_nSize;
  const int saveFirst = m_pBrush->m_bFirstDab, savePressure = m_pBrush->m_bPressureOpacity;
  m_pBrush->m_bFirstDab = 0;
  m_pBrush->m_bPressureOpacity = 0;
  // Without a bitmap the strokes are still walked at m_previewSize, and PreviewDab records their
  // points in m_dabs.
  const int W = m_pPreviewWA ? m_pPreviewWA->GetW() : m_previewSize.cx;
  const int H = m_pPreviewWA ? m_pPreviewWA->GetH() : m_previewSize.cy;
  // One brush size above the top, so a stroke's first point is not held back by the spacing test.
  // It is reset before the second arc too, whose upper points would otherwise lie above the last
  // dab of the first and be skipped.
  m_nLastDabY = -s;
  DrawQuarterArc(W / 2, s, (W - s) / 2, H - s, 0, H - s, PreviewDab, reinterpret_cast<LPARAM>(this));
  m_nLastDabY = -s;
  DrawQuarterArc(W / 2, s, W - s, 0, W - s, H - s, PreviewDab, reinterpret_cast<LPARAM>(this));
  m_pBrush->m_bFirstDab = 1;
  m_pBrush->m_bPressureOpacity = 1;
  (void)saveFirst, (void)savePressure;
  m_pBrush->CommitStroke();
  // The control must be given the bitmap again, because the pointer it got earlier was replaced
  // above.
  if (m_preview.m_hWnd) m_preview.SendMessage(THUMBKIT_SETWA, WPARAM(m_pPreviewWA), 0);
}

BOOL CPBrushPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  // 4096 is the preview's child id. The page handlers do not call UpdatePreview themselves, so a
  // click is how their edits are brought into the picture.
  if (LOWORD(wParam) == 4096 && HIWORD(wParam) == 1) {
    UpdatePreview();
    return TRUE;
  }
  return CPropertySheet::OnCommand(wParam, lParam);
}

LRESULT CPBrushPropertySheet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == 0x366) return 0;  // help hit-test
  return CPropertySheet::WindowProc(msg, wParam, lParam);
}
