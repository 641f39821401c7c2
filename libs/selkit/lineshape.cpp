// Lines: always drawn anew from the press point, kept horizontal or vertical on request.
#include <cstdlib>

#include "selkitint.h"

namespace sk {

// Starts a line of zero length at the press point, both ends equal. A press does nothing when a
// fragment is held and SFS_NOMOVE is set; otherwise the old fragment gives way to the new line.
void LinePress(SelHandler *h, int x, int y) {
  const POINT p = ToImage(h, x, y, XF_POINT);
  if (h->fragment && (h->state & SFS_NOMOVE)) return;
  h->state |= SFS_DRAGGING;
  DropFragment(h);
  h->state |= SFS_CREATING;
  const LineSettings s = ResolvedLine(h);
  h->fragment = CreateLineFrg(p.x, p.y, p.x, p.y, s.width, s.style, h->inversion);
  NotifyFrgChanged(h, h->fragment, 1);
  RefreshOutline(h, nullptr, false, false);
  SF_InitAutoScroll(h->window);
}

// The press point is stored nowhere but in the fragment, as its begin point, so a move reads it
// back and builds a new line from there. If it can't be read, the drag is called off.
void LineDrag(SelHandler *h, int x, int y) {
  if (!(h->state & SFS_DRAGGING)) return;
  const POINT p = ToImage(h, x, y, XF_POINT);
  POINT b;
  if (!(h->state & SFS_CREATING) || !h->fragment || !GetLineBeginPoint(h->fragment, &b)) {
    h->state &= WORD(~(SFS_DRAGGING | SFS_CREATING));
    SF_TerminateAutoScroll();
    return;
  }
  DropFragment(h);
  POINT end = p;
  // From (10,10) to (40,25) the sides are 30 and 15, so the end becomes (40,10).
  if (DrawHV(h)) {
    // the longer side wins; a tie gives a vertical line
    if (std::llabs((long long)b.x - p.x) > std::llabs((long long)b.y - p.y)) end = POINT{p.x, b.y};
    else end = POINT{b.x, p.y};
  }
  const LineSettings s = ResolvedLine(h);
  h->fragment = CreateLineFrg(b.x, b.y, end.x, end.y, s.width, s.style, h->inversion);
  NotifyFrgChanged(h, h->fragment, 1);
  RefreshOutline(h, nullptr, false, false);
}

// The flags are cleared before the owner is told, so its procedures already find the handler idle.
void LineRelease(SelHandler *h) {
  if (!(h->state & SFS_DRAGGING)) return;
  h->state &= WORD(~(SFS_DRAGGING | SFS_CREATING));
  SF_TerminateAutoScroll();
  h->hold = 0;
  NotifyFrgChanged(h, h->fragment, 0);
  NotifyFinished(h);
  RefreshEmpty(h);
}

int LineCursor(SelHandler *h, bool pressed) {
  SetCursor(Cursor(DrawHV(h) ? C_HVLINE : C_LINE));
  return pressed ? 1 : 0;
}

}  // namespace sk
