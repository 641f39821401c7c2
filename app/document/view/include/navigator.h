// The Navigator palette (CNavigatorWnd) and its arithmetic: where the thumbnail lies in the
// picture frame, the part of it the view shows, and the palette's first placement.
#pragma once

#include "lvex40view.h"

#include <climits>
#include <map>
#include <string>

namespace lvnav {
// The zoomed image's aspect fitted into the frame less 1 pixel on every side, centred.
RECT ImageRect(SIZE zoomed, const RECT &frame);
// The part of the image rectangle the view shows (negated scroll origin, client size).
RECT ViewRect(const RECT &image, SIZE zoomed, POINT negOrigin, SIZE client);
// The palette's position: from the settings, kept on the screen; without them 3 pixels inside
// the main frame's right edge and 82 below its top.
POINT Placement(int x, int y, bool haveX, bool haveY, SIZE size, SIZE screen, const RECT &mainFrame);
// The palette's keys: the command of a key with its shift states, 0 for none.
UINT KeyCommand(UINT vk, bool shift, bool ctrl, bool alt);
}  // namespace lvnav

// The section "NAVIGATOR" of the settings ("X", "Y", "DX", "DY", "SHOW", "MINIMIZED").
class CNavigatorProfile {
 public:
  virtual ~CNavigatorProfile() {}
  virtual int Int(const char *key, int def);
  virtual void SetInt(const char *key, int value);
  std::map<std::string, int> values;
};

class CMyEdit;

class CNavigatorWnd : public CWnd {
 public:
  explicit CNavigatorWnd(CNavigatorProfile *profile);
  ~CNavigatorWnd() override;
  // Makes the window (hidden) owned by the frame and placed from the settings.
  BOOL CreatePalette(HWND mainFrame);
  // The palette under the view's top-level frame (under the main frame without a view): made
  // again there when that changes, then shown without activation or hidden (its visible
  // setting with a view, the main frame's visibility without), then following the view.
  void ShowPalette(CLvex40View *view);
  // The window's visibility becomes the visible setting, stored as "SHOW".
  void SaveVisibility();
  void SetDocument(CLvex40View *view);
  // A view going away: every palette that shows it shows none.
  static void ViewGone(CLvex40View *view);
  void UpdateImageRect();
  void UpdateView(CLvex40View *view);
  void ApplyZoomText();
  void OnSlider();
  void MoveFrameTo(int x, int y);
  void ScrollViewToFrame();
  void LayoutControls();
  // The image drawn into a bitmap of the image rectangle's size (none without a view or an
  // image rectangle); dropped whenever that size changes or the image changed.
  void MakeThumbnail();
  void DropThumbnail();
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // A key of the palette's table goes to its owner as the command, and the active image's
  // window comes to the front; the other keys work the palette as a dialog (Tab between the
  // zoom edit and the slider).
  BOOL PreTranslateMessage(MSG *msg) override;
  // The focus to the control that last had it, else to the first enabled one; FALSE when none
  // takes it.
  BOOL FocusControl();

  // The least size while the user sizes the palette: a dragged edge stops at the minimum width
  // or height from the opposite one.
  void KeepMinimumSize(UINT edge, RECT *r) const;
  // The palette's cursor at a client point: the closed hand while dragging (cursor 351), the
  // open hand over the view's mark (349), the pointing hand over the rest of the picture (347),
  // null elsewhere.
  HCURSOR CursorAt(POINT client) const;

  CNavigatorProfile *m_profile;
  HWND m_mainFrame = nullptr;  // the main frame: owner without a view, the first placement
  HWND m_edit = nullptr, m_slider = nullptr;
  HWND m_focus = nullptr;  // the control that had the focus when the palette was last left
  CMyEdit *m_zoomEdit = nullptr;  // the zoom edit, telling the palette of Enter
  CLvex40View *m_view = nullptr;
  int m_zoom = 10000;
  SIZE m_minSize = {200, 200};
  int m_visibleSetting = 1, m_minimised = 0, m_initialised = 0, m_dragging = 0;
  int m_editDistance = 24;
  RECT m_frame = {}, m_image = {}, m_viewRect = {};
  POINT m_grab = {0, 0};
  HBITMAP m_thumbnail = nullptr;
  HWND m_tips = nullptr;            // the tool tips of the zoom edit, the slider and the picture
  HCURSOR m_prevCursor = nullptr;   // the cursor before a drag of the mark
  RECT m_windowRect = {};           // the last window rectangle (the restored one while minimised)

 private:
  void OnPaint();
};
