// The handle objects of the interactive transforms: an outline with eight square handles over
// the view drawn in XOR, cursors and status texts by what lies under the pointer, drags turned
// into new corners, and the transformed pixels through the transformation engine. Window
// coordinates (y down) throughout; the view's mapping takes them to the image and back.
#pragma once

#include "lvex40view.h"

#include <imagexform.h>

#include <string>

class THandleBase : public TInterface {
 public:
  THandleBase();
  ~THandleBase() override;

  // ---- the view's side
  int Begin(CLvex40View *view, const RECT &rc) override { return Attach(view, rc.left, rc.top, rc.right, rc.bottom); }
  void Position(POINT *out, const RECT &target, int flag) override { GetNewOrigin(out, target, flag); }
  ZkWA2000::WA *Transform(ZkWA2000::WA *wa, int ox, int oy, const RECT &r, int maskMode, int fillMode) override {
    return Apply(wa, ox, oy, r.left, r.top, r.right, r.bottom, maskMode, fillMode);
  }
  int SetCursor(HWND w, UINT hit, UINT msg) override { return OnSetCursor(w, hit, msg); }
  void ButtonDown(int x, int y) override { OnButtonDown(x, y); }
  void PointerMove(int x, int y) override { OnDrag(x, y); }
  void ButtonUp(int x, int y) override { OnButtonUp(x, y); }
  void SetKeyState(int state) override { SetShiftState(state); }
  void DrawHandles(HDC dc) override { Draw(dc); }
  void Scrolled(int dx, int dy) override { Offset(dx, dy); }

  // ---- the handle object's own operations
  virtual int Attach(CLvex40View *view, int left, int top, int right, int bottom);
  virtual void GetNewOrigin(POINT *out, const RECT &target, int flag);
  virtual ZkWA2000::WA *Apply(ZkWA2000::WA *src, int ox, int oy, int left, int top, int right, int bottom, int maskMode,
                              int fillMode);
  virtual int OnSetCursor(HWND w, UINT hit, UINT msg);
  virtual int OnButtonDown(int x, int y);
  virtual void OnDrag(int, int) {}
  virtual void OnButtonUp(int x, int y);
  virtual int SetShiftState(int state);
  virtual void Draw(HDC dc);
  virtual void Offset(int dx, int dy);
  virtual void GetQuad(XFORMQUAD *out);
  virtual int MapQuadToRect(const RECT &target, XFORMQUAD *quad);
  virtual void DrawOutline(HDC dc, const POINT *corners, const POINT *midpoints);
  virtual int HitTest(int x, int y);
  virtual void MoveBy(int x, int y);
  // The numbers of the script's transform statement: the new corner, the signed size when a
  // resize applies, the mapped corners when a distortion applies, the angle (degrees) when a turn
  // applies. The base describes nothing.
  struct Description {
    POINT position = {0, 0};
    int scaled = 0;
    SIZE size = {0, 0};
    int mapped = 0;
    XFORMQUAD quad = {};
    int rotated = 0;
    double angle = 0;
  };
  virtual void Describe(const RECT &target, Description *out);

  // The view's mapping of window points to the image (XForm) and back (RevXForm).
  POINT ToImage(POINT p, int mode) const;
  POINT ToWindow(POINT p, int mode) const;
  RECT RectToImage(RECT r, int mode) const;
  void ComputeMidpoints();
  int HandleAt(int x, int y) const;  // 1..8 for P0..P3, M0..M3, else 0
  // Redraws the outline (erasing the old one) after the corners changed.
  void Redraw(const POINT *oldCorners, bool withMidpoints);
  // The cursor by resource id (the program's cursors, the system's shapes as stand-ins) and
  // the status text with its placeholder.
  void ShowCursor(UINT id);
  void ShowStatus(UINT placeholderId);

  CLvex40View *view = nullptr;
  POINT anchor = {LONG(0x80000000), LONG(0x80000000)};
  POINT O[4] = {}, P[4] = {}, M[4] = {}, S[4] = {};
  POINT translation = {0, 0}, savedTranslation = {0, 0};
  int handleUnder = 0, grabbed = 0;
  int wholeMove = 0;
  int buttonDown = 0;
  int shift = 0;
  UINT cursorId = 0;   // the cursor shown last (resource id; 32512 the arrow)
  std::string status;  // the status text shown last
  int statusSource = 0;  // its source in the status bar's pane 0
  ::Transform engine;
};

// Every corner moves freely; the midpoints move their edge.
class DistortInterface : public THandleBase {
 public:
  int OnSetCursor(HWND w, UINT hit, UINT msg) override;
  int OnButtonDown(int x, int y) override;
  void OnDrag(int x, int y) override;
  void GetNewOrigin(POINT *out, const RECT &target, int flag) override;
  ZkWA2000::WA *Apply(ZkWA2000::WA *src, int ox, int oy, int left, int top, int right, int bottom, int maskMode,
                      int fillMode) override;
  void Draw(HDC dc) override { DrawOutline(dc, P, M); }
  void Describe(const RECT &target, Description *out) override;
};

// A corner and its neighbour move symmetrically along their common edge.
class PerspectiveInterface : public DistortInterface {
 public:
  int OnSetCursor(HWND w, UINT hit, UINT msg) override;
  void OnDrag(int x, int y) override;
  // The drag's common start: false when the drag is a whole move or grabs nothing.
  bool BeginStep(int x, int y, int *dx, int *dy);
  void EndStep(const POINT *old);
};

// A corner slides alone along one of its edges.
class SkewInterface : public PerspectiveInterface {
 public:
  void OnDrag(int x, int y) override;
};

// The outline stays an upright rectangle; Apply resizes.
class ScaleInterface : public PerspectiveInterface {
 public:
  int OnSetCursor(HWND w, UINT hit, UINT msg) override;
  void OnDrag(int x, int y) override;
  int SetShiftState(int state) override;
  ZkWA2000::WA *Apply(ZkWA2000::WA *src, int ox, int oy, int left, int top, int right, int bottom, int maskMode,
                      int fillMode) override;
  // The signed size of the mapped quad (negative when flipped); false when it cannot be had.
  bool SignedSize(const RECT &target, int *w, int *h);
  void Describe(const RECT &target, Description *out) override;
};

// The y of the line through a and b at x, and its x at y (integer arithmetic, divisor 1 for a
// vertical or horizontal line).
int LineYAt(POINT a, POINT b, int x);
int LineXAt(POINT a, POINT b, int y);
// The vector from (px, py) to its projection onto the line through a and b, truncated.
POINT PointToLineOffset(POINT a, POINT b, int px, int py);

// Free transform (mode 1: rotation, moves, a movable centre and eight handles that resize the
// outline along its own turned axes) and rotation (mode 0: no handles). The transformation is
// kept as parameters and the corners rebuilt from them after every change; Apply resizes, then
// turns.
class RotateInterface : public ScaleInterface {
 public:
  explicit RotateInterface(int withHandles) : mode(withHandles) {}
  int Attach(CLvex40View *view, int left, int top, int right, int bottom) override;
  void GetNewOrigin(POINT *out, const RECT &target, int flag) override;
  ZkWA2000::WA *Apply(ZkWA2000::WA *src, int ox, int oy, int left, int top, int right, int bottom, int maskMode,
                      int fillMode) override;
  int OnSetCursor(HWND w, UINT hit, UINT msg) override;
  int OnButtonDown(int x, int y) override;
  void OnDrag(int x, int y) override;
  void OnButtonUp(int x, int y) override;
  void Draw(HDC dc) override;
  void Offset(int dx, int dy) override;
  void GetQuad(XFORMQUAD *out) override;
  void DrawOutline(HDC dc, const POINT *corners, const POINT *midpoints) override;
  void MoveBy(int x, int y) override;
  virtual void DrawCentre(HDC dc, int x, int y);
  virtual int HitTestInside(int x, int y);
  // The script's description: the turn in degrees and whether a resize comes first.
  double AngleDegrees() const { return (a0 + a1) * 57.29577951308232; }
  bool SignedSizeOf(const RECT &target, int *w, int *h);
  void Describe(const RECT &target, Description *out) override;

  void Rebuild();
  POINT ToUnrotated(POINT p) const;
  // Erases the outline and the centre, runs the change, draws them again.
  template <class F>
  void Change(F f);
  RECT RotatedBounds(RECT r) const;

  int mode;
  POINT C = {0, 0}, C1 = {0, 0}, C2 = {0, 0}, R1 = {0, 0}, R2 = {0, 0}, R3 = {0, 0};
  double a0 = 0, a1 = 0, savedA1 = 0;
  POINT T = {0, 0}, D = {0, 0}, savedC = {0, 0}, savedT = {0, 0};
  int H = 0;
  int dL = 0, dR = 0, dT = 0, dB = 0;
  int savedMargins[4] = {0, 0, 0, 0};
  int dragFlags = 0;
  int centreMoved = 0, notYetRotated = 1;
};
