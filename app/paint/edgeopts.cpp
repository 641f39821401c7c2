// The "Edge Options" dialog: a transparent or random edge, widths in pixels or in percent of
// the brush width, and the widths of the four edge levels (two sets kept side by side).
#include <algorithm>
#include <cstring>

#include "paintdlgs.h"

CBrushEdgeOptDlg::CBrushEdgeOptDlg() : CMyModalDlg(241) {}

void CBrushEdgeOptDlg::FromEdge(const BRUSHEDGE &edge) {
  m_bRandom = edge.random ? 1 : 0;
  m_bPixels = edge.inPixels == 1 ? 1 : 0;
  for (int k = 0; k < 4; ++k) {
    m_pixels[k] = BYTE(std::min<int>(edge.pixels[k] & 0xFF, 200));
    m_percents[k] = BYTE(std::min<int>(edge.percents[k] & 0xFF, 200));
  }
}

BRUSHEDGE CBrushEdgeOptDlg::ToEdge(int level) const {
  BRUSHEDGE e = {};
  e.random = m_bRandom;
  e.inPixels = m_bPixels ? 1 : 0;
  e.level = level;
  for (int k = 0; k < 4; ++k) e.pixels[k] = m_pixels[k], e.percents[k] = m_percents[k];
  return e;
}

void CBrushEdgeOptDlg::DoDataExchange(CDataExchange *dx) {
  static const int kEdits[4] = {128, 130, 132, 134};
  BYTE *set = m_bPixels ? m_pixels : m_percents;
  for (int k = 0; k < 4; ++k) {
    int v = set[k];
    DDX_Text(dx, kEdits[k], v);
    DDV_MinMaxInt(dx, v, 0, 200);
    set[k] = BYTE(v);
  }
}

BOOL CBrushEdgeOptDlg::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  ::CheckDlgButton(m_hWnd, 103, m_bRandom == 0 ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, 102, m_bRandom == 1 ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, 124, m_bPixels == 0 ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, 125, m_bPixels == 1 ? BST_CHECKED : BST_UNCHECKED);
  UpdateData(FALSE);
  m_bReady = 1;
  return TRUE;
}

BOOL CBrushEdgeOptDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED && m_bReady) {
    switch (id) {
      case 103:
      case 102:
        if (UpdateData(TRUE)) m_bRandom = id == 102 ? 1 : 0;
        return TRUE;
      case 124:
      case 125:
        if (!UpdateData(TRUE)) {
          // the refused width stays for the user to mend; the units stay as they were
          ::CheckDlgButton(m_hWnd, 124, m_bPixels == 0 ? BST_CHECKED : BST_UNCHECKED);
          ::CheckDlgButton(m_hWnd, 125, m_bPixels == 1 ? BST_CHECKED : BST_UNCHECKED);
          return TRUE;
        }
        m_bPixels = id == 125 ? 1 : 0;
        UpdateData(FALSE);
        return TRUE;
      default:
        break;
    }
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}

int RunEdgeOptions(CWnd *owner, const BRUSHEDGE &in, BRUSHEDGE &out) {
  CBrushEdgeOptDlg dlg;
  if (owner) dlg.m_pParentWnd = owner;
  dlg.FromEdge(in);
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  out = dlg.ToEdge(in.level);
  return IDOK;
}
