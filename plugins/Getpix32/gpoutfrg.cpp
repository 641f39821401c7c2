/*
 * Builds the rectangle that a tool gives out as its output selection and hands it to the host as a
 * rectangle fragment, with the work area or the document standing in for the bounds of an inverted
 * selection.
 */
#include "gpoutfrg.h"

bool SelectionOutRect(FRAGMENT *selection, ZkWA2000::WA *input, LVRECT *r) {
  if (!selection || !input) return false;
  *r = {0, 0, input->GetW(), input->GetH()};
  if (!IsFrgInverted(selection)) GetFragmentBoundRect(selection, r);
  return true;
}

bool SelectionOutRectOfDocument(LVSITE *s, LVTOOLINSTANCE *t, FRAGMENT *selection, ZkWA2000::WA *input,
                                LVRECT *r) {
  if (!SelectionOutRect(selection, input, r)) return false;
  if (!IsFrgInverted(selection)) return true;
  // *r already holds the whole work area here, so a missing window or a different document leaves
  // that answer in place.
  if (HWND w = LVSearchWAImageWnd(s, input, nullptr, 0)) {
    void *doc = LVGetImageObj(s, w);
    void *own = nullptr;
    LVGetParameter(s, t, LVSP_IMAGEOBJ, 0, &own);
    if (doc && doc == own) {
      const POINT o = LVGetImageOrg(s, w);
      const SIZE z = LVGetDocSize(s, doc);
      *r = {int(o.x), int(o.y), int(z.cx), int(z.cy)};
    }
    if (doc) LVReleaseObj(s, doc);
    if (own) LVReleaseObj(s, own);
  }
  return true;
}

int CopyRectFragment(LVSITE *s, void *out, const LVRECT *r) {
  FRAGMENT *f = r ? CreateRectFrg(r, 0) : nullptr;
  const int e = LVCopyParameter(s, out, &f, LVPT_FRAGMENT, 0);
  if (f) DeleteFragment(f);
  return e;
}
