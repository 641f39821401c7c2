// The colour control (two overlapping swatches and the swap arrow), its swap button, and
// the records the program's hosted controls write of themselves into a toolbar state.
#include "uiframework.h"

#include <hostapi.h>

#include <algorithm>

// Shows the foreground and background colours as two overlapping swatch windows and lets the user
// pick or swap them. The colours come from the callbacks of UiSite(): UpdateSwatches pushes them
// into the swatch windows by message, and a click reads the colour back from the swatch to open
// the host's colour window. Layout runs at start and on each WM_SIZE and ends by refreshing the
// swatches. Saving writes a class tag, size and control id into a record, and loading must create
// the window before it can apply them; the selection combo box shares these helpers.
void LvUiFrameworkResources();

namespace {
// 1 after a click on swatch 1167, 0 after a click on 1168. One value serves the whole program, so
// all colour controls share it.
int g_colorChoice = 1;
}

int ColorChoiceFlag() { return g_colorChoice; }
void SetColorChoiceFlag(int flag) { g_colorChoice = flag; }

// The swatch windows answer a private pair of messages: WM_USER stores the colour passed in
// lParam, WM_USER + 1 returns it. Both helpers must change together with the swatch's window
// procedure.
COLORREF GetSwatchColor(HWND swatch) { return COLORREF(::SendMessageA(swatch, WM_USER + 1, 0, 0)); }
void SetSwatchColor(HWND swatch, COLORREF color) { ::SendMessageA(swatch, WM_USER, 0, LPARAM(color)); }

// ---- CArrowBtn -------------------------------------------------------------------------------------

HBITMAP CArrowBtn::Prepare(UINT picture, UINT mask) {
  LvUiFrameworkResources();
  HMODULE module = LvThisModule();
  HBITMAP pic = ::LoadBitmapA(module, MAKEINTRESOURCEA(picture));
  HBITMAP msk = ::LoadBitmapA(module, MAKEINTRESOURCEA(mask));
  HBITMAP out = nullptr;
  BITMAP bi{};
  if (pic && msk && ::GetObjectA(pic, sizeof bi, &bi)) {
    HDC screen = ::GetDC(nullptr);
    HDC a = ::CreateCompatibleDC(screen), b = ::CreateCompatibleDC(screen), m = ::CreateCompatibleDC(screen);
    out = ::CreateCompatibleBitmap(screen, bi.bmWidth, bi.bmHeight);
    HGDIOBJ oa = ::SelectObject(a, out), ob = ::SelectObject(b, pic), om = ::SelectObject(m, msk);
    COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    // Black in the mask means background. GetPixel outside a smaller mask gives CLR_INVALID, which
    // is not zero after the masking, so such pixels keep the picture's colour.
    for (int y = 0; y < bi.bmHeight; y++)
      for (int x = 0; x < bi.bmWidth; x++)
        ::SetPixel(a, x, y, (::GetPixel(m, x, y) & 0xFFFFFF) == 0 ? face : ::GetPixel(b, x, y));
    ::SelectObject(a, oa), ::SelectObject(b, ob), ::SelectObject(m, om);
    ::DeleteDC(a), ::DeleteDC(b), ::DeleteDC(m);
    ::ReleaseDC(nullptr, screen);
  }
  if (pic) ::DeleteObject(pic);
  if (msk) ::DeleteObject(msk);
  return out;
}

CArrowBtn::CArrowBtn() : m_large(Prepare(258, 32326)), m_small(Prepare(268, 269)) {}

CArrowBtn::~CArrowBtn() {
  if (m_large) ::DeleteObject(m_large);
  if (m_small) ::DeleteObject(m_small);
}

void CArrowBtn::DrawItem(LPDRAWITEMSTRUCT d) {
  ::FillRect(d->hDC, &d->rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
  HBITMAP pic = UiSmallButtons() ? m_small : m_large;
  BITMAP bi{};
  if (!pic || !::GetObjectA(pic, sizeof bi, &bi)) return;
  const RECT &r = d->rcItem;
  // Centres the picture: 20 pixels in a 30-pixel item start at 5. In a 16-pixel item they start at
  // -2, and the clip region below cuts both ends off.
  int x = r.left + (r.right - r.left - bi.bmWidth) / 2, y = r.top + (r.bottom - r.top - bi.bmHeight) / 2;
  HRGN clip = ::CreateRectRgnIndirect(&r);
  ::SelectClipRgn(d->hDC, clip);
  HDC mem = ::CreateCompatibleDC(d->hDC);
  HGDIOBJ old = ::SelectObject(mem, pic);
  ::BitBlt(d->hDC, x, y, bi.bmWidth, bi.bmHeight, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::SelectClipRgn(d->hDC, nullptr);
  ::DeleteObject(clip);
}

BOOL CArrowBtn::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  if (msg == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result) *result = TRUE;
    return TRUE;
  }
  return CButton::OnChildNotify(msg, wParam, lParam, result);
}

// ---- CMColorCtrl -------------------------------------------------------------------------------------

BOOL CMColorCtrl::OnInitDialog() {
  CDialog::OnInitDialog();
  if (HWND swap = ::GetDlgItem(m_hWnd, 1169)) {
    // The low four style bits hold the button type. They are replaced by BS_OWNERDRAW so that
    // painting arrives as WM_DRAWITEM and reaches OnChildNotify.
    m_swap.SubclassWindow(swap);
    ::SetWindowLongA(swap, GWL_STYLE, (::GetWindowLongA(swap, GWL_STYLE) & ~0xF) | BS_OWNERDRAW);
  }
  RECT rc;
  GetClientRect(&rc);
  Layout(rc.right, rc.bottom);
  return TRUE;
}

// Works in eighths. For 24 by 24 the front swatch covers 0 to 15, the back one 9 to 24, and the
// arrow takes the 9 by 9 corner at (15, 0). The z-order is left alone, since a click decides which
// swatch lies on top.
void CMColorCtrl::Layout(int w, int h) {
  auto place = [&](int id, int x, int y, int cx, int cy) {
    if (HWND c = ::GetDlgItem(m_hWnd, id)) ::SetWindowPos(c, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(1167, 0, 0, w * 5 / 8, h * 5 / 8);
  place(1168, w * 3 / 8, h * 3 / 8, w * 5 / 8, h * 5 / 8);
  place(1169, w * 5 / 8, 0, w * 3 / 8, h * 3 / 8);
  UpdateSwatches();
}

void CMColorCtrl::UpdateSwatches() {
  if (!m_hWnd) return;
  const LvUiSite &site = UiSite();
  if (HWND f = ::GetDlgItem(m_hWnd, 1167)) SetSwatchColor(f, site.foreColor ? site.foreColor() : RGB(0, 0, 0));
  if (HWND b = ::GetDlgItem(m_hWnd, 1168)) SetSwatchColor(b, site.backColor ? site.backColor() : RGB(255, 255, 255));
}

LRESULT CMColorCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE) Layout(LOWORD(lParam), HIWORD(lParam));
  return CToolTipSuppDlg::WindowProc(msg, wParam, lParam);
}

BOOL CMColorCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED && (id == 1167 || id == 1168)) {
    HWND swatch = ::GetDlgItem(m_hWnd, int(id));
    ::SetWindowPos(swatch, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    g_colorChoice = id == 1167 ? 1 : 0;
    COLORREF color = GetSwatchColor(swatch);
    if (LVSITE *site = UiSite().hostSite ? UiSite().hostSite() : nullptr) {
      HWND main = LVGetMainWnd(site);
      if (!LVIsSelColorWindowOpened(site))
        LVOpenSelColorWindow(site, INT_PTR(LVGetActiveOLEFrameWnd(site)), INT_PTR(main), INT_PTR(color));
      LVShowSelColorWindow(site, INT_PTR(main), INT_PTR(color));
    }
    return TRUE;
  }
  if (HIWORD(wParam) == BN_CLICKED && id == 1169) {
    if (UiSite().swapColors) UiSite().swapColors();
    UpdateSwatches();
    // Posted, not sent, so the main window handles the command after this click has been finished.
    if (CWnd *main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, 33131, 0);
    return TRUE;
  }
  return CToolTipSuppDlg::OnCommand(wParam, lParam);
}

void CMColorCtrl::GetToolTipText(UINT id, CString &text) {
  text.Empty();
  switch (id) {
    case 1167: text = "Foreground color"; break;
    case 1168: text = "Background color"; break;
    case 1169: text = "Swap colors"; break;
    default: break;
  }
}

namespace {
void SaveSize(CWnd *w, const char *cls, tbfile::ControlRecord &r) {
  RECT rc;
  w->GetWindowRect(&rc);
  // Clears what the record held before, so no field of an earlier control survives in it.
  r = tbfile::ControlRecord{};
  r.cls = cls;
  r.width = uint16_t(rc.right - rc.left);
  r.height = uint16_t(rc.bottom - rc.top);
  r.id = UINT(w->GetDlgCtrlID());
}

void ApplySize(CWnd *w, const tbfile::ControlRecord &r) {
  w->SetWindowPos(nullptr, 0, 0, r.width, r.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowLongPtrA(w->m_hWnd, GWLP_ID, LONG_PTR(r.id));
}
}  // namespace

void CMColorCtrl::SaveRecord(tbfile::ControlRecord &record) { SaveSize(this, "WND_MCOLOR", record); }

BOOL CMColorCtrl::LoadRecord(const tbfile::ControlRecord &record, CCToolBar *bar) {
  if (!bar || !Create(bar)) return FALSE;
  ApplySize(this, record);
  UpdateSwatches();
  return TRUE;
}

void CMySBComboBox::SaveRecord(tbfile::ControlRecord &record) { SaveSize(this, "WND_SCOMBOBOX", record); }

BOOL CMySBComboBox::LoadRecord(const tbfile::ControlRecord &record, CCToolBar *bar) {
  if (!bar || !Create(bar)) return FALSE;
  ApplySize(this, record);
  return TRUE;
}
