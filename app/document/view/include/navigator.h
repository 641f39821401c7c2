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
}  // namespace lvnav

// The section "NAVIGATOR" of the settings ("X", "Y", "DX", "DY", "SHOW", "MINIMIZED").
class CNavigatorProfile {
 public:
  virtual ~CNavigatorProfile() {}
  virtual int Int(const char *key, int def);
  virtual void SetInt(const char *key, int value);
  std::map<std::string, int> values;
};

class CNavigatorWnd : public CWnd {
 public:
  explicit CNavigatorWnd(CNavigatorProfile *profile);
  ~CNavigatorWnd() override;
  BOOL CreatePalette(HWND mainFrame);
  void SetDocument(CLvex40View *view);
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

  CNavigatorProfile *m_profile;
  HWND m_edit = nullptr, m_slider = nullptr;
  CLvex40View *m_view = nullptr;
  int m_zoom = 10000;
  SIZE m_minSize = {200, 200};
  int m_visibleSetting = 1, m_minimised = 0, m_initialised = 0, m_dragging = 0;
  int m_editDistance = 24;
  RECT m_frame = {}, m_image = {}, m_viewRect = {};
  POINT m_grab = {0, 0};
  HBITMAP m_thumbnail = nullptr;

 private:
  void OnPaint();
};
