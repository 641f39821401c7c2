// The "Paint Bar": the dropper, the painting tools, the text tool and, in place of its last
// button (33136), the control that shows and picks the foreground and background colours.
#pragma once

#include <uiframework.h>

class CBrushBar : public CLVToolBar {
 public:
  // Rebuilds the bar's buttons from its resource (252 large, 253 small) and puts the colour
  // control back, unless the main frame is still creating the bar.
  BOOL ResetButtons() override;
  // The colour control in place of button 33136 (at the front when there is none).
  BOOL InsertColorControl();
  BOOL m_bNoColorCtrl = FALSE;
};
