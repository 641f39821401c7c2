// The crop tool's frame on an image window: the rectangle's corners, eight handles, their
// hit test and cursors, the drag, and its outline drawn in exclusive-or or as marching ants.
#pragma once

#include <hostapi.h>

namespace crop {

class CropFrame {
 public:
  CropFrame(LVSITE *site, HMODULE module);
  ~CropFrame();
  CropFrame(const CropFrame &) = delete;
  CropFrame &operator=(const CropFrame &) = delete;

  void SetRect(HWND window, const RECT &r);  // the window and rectangle (image coordinates)
  void SetRect(const RECT &r);
  HWND Window() const { return window; }
  const RECT &Rect() const { return rect; }
  bool Empty() const { return rect.right <= rect.left || rect.bottom <= rect.top; }
  bool Dragging() const { return dragging; }

  // the handle points in client coordinates: corners P0..P3, then the edge midpoints
  void HandlePoints(const POINT *corners, POINT out[8]) const;
  int HitTest(int x, int y) const;
  // sets the cursor for the pointer's position; false when the frame has no window or rect
  bool SetCursorForHit(bool withHint);
  void BeginDrag(int x, int y);
  void Drag(int x, int y);
  void EndDrag(int x, int y);
  void SetKeyState(int state);
  // one step of the marching ants at `phase`
  void DrawAnts(int phase);
  // the outline's region for the corners (client coordinates); the caller deletes it
  HRGN OutlineRegion(const POINT *corners) const;

 private:
  bool IsWindowOk() const;
  void Mapped(const POINT *corners, POINT out[4]) const;
  void Bounds(const POINT *corners, RECT *out) const;
  void RebuildCorners();
  void Invalidate(HRGN rgn, bool erase, bool update);
  void FillXor(HRGN rgn);
  void RedrawMoved(const POINT *oldCorners, const POINT *newCorners);
  void ApplyDrag(int x, int y);

  HWND window = nullptr;
  int hintSource = 0;
  LVSITE *site = nullptr;
  RECT rect = {};
  POINT anchor = {};
  POINT corners[4] = {};
  POINT startCorners[4] = {};
  int dragHit = 0;
  bool moving = false;
  HCURSOR arrow = nullptr;
  bool dragging = false;
  int keyState = 0;
  POINT lastPointer = {};
  // 349 move, 351 moving, 203 vertical edges, 206 horizontal edges, 207 and 208 corners
  HCURSOR curMove = nullptr, curMoving = nullptr, curNS = nullptr, curWE = nullptr, curNESW = nullptr,
          curNWSE = nullptr;
  HMODULE module = nullptr;
};

}  // namespace crop
