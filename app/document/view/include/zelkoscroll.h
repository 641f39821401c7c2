// The scroll-view base of the image view: the framework's scroll view with a scroll origin
// that goes negative while a zoomed image smaller than the client is centred, quiet size
// changes and scrolling held to the enabled bars' limits; and the bar decision it rests on.
#pragma once

#include <windows.h>
#include <win/afxwin.h>

namespace framecalc {

// ---- scroll bars --------------------------------------------------------------------------
struct ScrollBarsInput {
  int clientW = 0, clientH = 0;
  bool hShown = false, vShown = false;
  int totalX = 0, totalY = 0;
  int barW = 0, barH = 0;  // B and C
  int posX = 0, posY = 0;  // current scroll-bar positions
  bool centre = true;
};
struct ScrollBarsOutput {
  bool needH = false, needV = false;
  int availW = 0, availH = 0;
  int rangeX = 0, rangeY = 0;
  int x = 0, y = 0;  // the new scroll position (negative: the centring inset)
};
ScrollBarsOutput DecideScrollBars(const ScrollBarsInput &in);
// The viewport origin along one axis: centred when the total is smaller than the client.
int CentredViewportOrigin(int client, int total, int barPos);

}  // namespace framecalc

// ---- scroll view ---------------------------------------------------------------------------
class CZelkoScrollView : public CScrollView {
  DECLARE_DYNAMIC(CZelkoScrollView)
 public:
  void OnDraw(CDC *) override {}
  BOOL OnScroll(UINT code, UINT pos, BOOL doScroll = TRUE) override;
  BOOL OnScrollBy(CSize size, BOOL doScroll = TRUE) override;
  void OnPrepareDC(CDC *dc, void *info = nullptr) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  POINT GetScrollOrigin() const { return {m_x, m_y}; }
  void ScrollToPoint(int x, int y, BOOL redraw);
  void SetScrollSizesQuiet(int mapMode, SIZE total, SIZE page, SIZE line);
  void UpdateBarsCentred();
  void UpdateBarsOnce();
  int m_centre = 1, m_updateAfterScroll = 0, m_scrollFlags = 2, m_x = 0, m_y = 0;
  int m_inUpdate = 0;
};

