// The selection commands of the view: deselect, invert, the four modifications and the
// marching edges. The document keeps the selection, the host the one shown and edited.
#include "lvex40view.h"

#include <hostsel.h>

#include <algorithm>

// The caller owns the returned fragment and must release it with DeleteFragment; without a host
// the result is null.
FRAGMENT *CViewHost::HostSelection(HWND view) {
  LVSITE *site = DocHost()->Site();
  return site ? LVGetImageFrg(site, view, 0, 0) : nullptr;
}

// The flag is kept as 0 or 1 even when there is no host to tell, and UpdateWindow makes the
// repaint happen before the return.
void CLvex40View::HideSelectionEdges(BOOL hide) {
  m_edgesHidden = hide ? 1 : 0;
  if (LVSITE *site = DocHost()->Site()) LVHideGSEdges(site, m_edgesHidden);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  ::UpdateWindow(m_hWnd);
}

BOOL CLvex40View::SelectionCommandEnabled(UINT id, BOOL *checked) {
  if (checked) *checked = FALSE;
  switch (id) {
    // 32865 and 40036 need only a host selection, whatever its type; 32863 and 40035 also refuse
    // type 7.
    case 32865:
    case 40036:
    case 32863:
    case 40035: {
      FRAGMENT *f = ViewHost()->HostSelection(m_hWnd);
      if (!f) return FALSE;
      const int type = GetFragmentType(f);
      DeleteFragment(f);
      return (id == 32865 || id == 40036) ? TRUE : type != 7;
    }
    case 33037:
    case 32871:
    case 32872:
    case 32873: {
      // These commands go by the document's selection, not the host's, and refuse type -1 as well
      // as 7.
      FRAGMENT *f = m_doc ? m_doc->GetSelection() : nullptr;
      if (!f) return FALSE;
      const int type = GetFragmentType(f);
      DeleteFragment(f);
      return type != -1 && type != 7;
    }
    case 33085: {
      // The host's state replaces the view's flag first, so the check mark is right even if the
      // edges were switched elsewhere.
      if (LVSITE *site = DocHost()->Site()) m_edgesHidden = LVIsGSEdgesHided(site) ? 1 : 0;
      FRAGMENT *f = m_doc ? m_doc->GetSelection() : nullptr;
      if (f) DeleteFragment(f);
      if (checked) *checked = !m_edgesHidden;
      return f != nullptr;
    }
    default:
      return FALSE;
  }
}

void CLvex40View::OnInvertSelection() {
  if (!ViewHost()->IsCommandAllowedInTransform() || !m_doc) return;
  FRAGMENT *f = ViewHost()->HostSelection(m_hWnd);
  if (!f) return;
  // The flag is flipped on a copy, leaving the host's fragment as it was; if copying fails, the
  // selection stays but the edges are still shown.
  FRAGMENT *copy = CreateFragmentIndirect(f);
  if (copy) {
    SetFrgInversion(copy, !IsFrgInverted(f));
    m_doc->SetSelection(copy, TRUE);
  }
  HideSelectionEdges(FALSE);
  if (LVSITE *site = DocHost()->Site()) LVUpdateGSelection(site);
  if (copy) DeleteFragment(copy);
  DeleteFragment(f);
}

void CLvex40View::OnDeleteSelection() {
  if (!ViewHost()->IsCommandAllowedInTransform()) return;
  if (LVSITE *site = DocHost()->Site()) {
    LVDeleteGlobalSelection(site);
    LVInvertSelection(site, 0);
  }
  // Sent even without a host, and handled before this method returns.
  if (HWND main = DocHost()->MainWindow()) ::SendMessageA(main, 0x402, 40035, 0);
}

void CLvex40View::OnModifySelection(UINT templateId, int largest, const char *name, int mode) {
  int value = 0;
  if (!m_doc || !ViewHost()->ModifySelectionDialog(templateId, largest, name, &value)) return;
  FRAGMENT *selection = m_doc->GetSelection();
  if (!selection) return;
  // expanding an inverted selection contracts what it leaves out, and the other way round
  if (IsFrgInverted(selection) && (mode == 2 || mode == 3)) mode = 5 - mode;
  // The entry is forced into range: with a largest of 100, 250 becomes 100 and -3 becomes 0.
  FRAGMENT *result = ViewHost()->ModifySelection(m_doc, selection, std::clamp(value, 0, largest), mode);
  DeleteFragment(selection);
  if (!result) return;
  // The document must hold the result before the host is told to update.
  m_doc->SetSelection(result, TRUE);
  if (LVSITE *site = DocHost()->Site()) LVUpdateGSelection(site);
  DeleteFragment(result);
}
