// Inner declarations of the selection handler.
#pragma once

#include <selkit.h>
#include <textfrag.h>

#include <cstdint>

// state flags
#define SFS_ACTIVE 0x01
#define SFS_DRAGGING 0x02
#define SFS_CREATING 0x04
#define SFS_NOMOVE 0x10
#define SFS_HIDDEN 0x20

// hit codes
#define HIT_IN 1
#define HIT_OUT 2
#define HIT_MINX 16  // polygon: a vertex
#define HIT_MAXX 32  // polygon: an edge
#define HIT_MINY 64
#define HIT_MAXY 128
#define HIT_EDGES 0xF0

struct SelHandler {
  SelHandlerDesc desc;
  SfrgData *data;
  LVSITE *site;
  HWND window;
  int sbSource1;
  int sbSource2;
  FRAGMENT *fragment;
  int type;
  int inversion;
  FRGBOUND outline;
  HRGN eraseRgn;
  HRGN paintRgn;
  HLVHOOK hook;
  int hold;
  WORD state;
  int hit;
  int anchorX, anchorY;
  double aspectRatio;
  int aspectMode;
  DWORD aspectValue;
  int textValid;
  char *text;
  LOGFONTA textFont;
  int lineValid, lineWidth, lineStyle, lineHV;
  int polygonValid, polygonFillMode;
  FRAGMENT *drawnPolygon;
  // the grab offset of a move, one for each shape type
  POINT grab[FRG_TYPE_COUNT];
  DWORD id;  // the hook's user word
};

namespace sk {

// ---- library resources (handler.cpp) ----
enum Cur { C_RECT, C_HAND, C_FINGER, C_MOVE, C_TEXT, C_ELLIPSE, C_LINE, C_HVLINE, C_POLYGON, C_MOVE1, C_COMPLEX,
           C_SIZENWSE, C_SIZENESW, C_SIZEWE, C_SIZENS, C_COUNT };
HCURSOR Cursor(int c);
const char *TypeName(int type);  // "" outside 0 .. 7
const char *StatusFormat();
HMODULE Module();

// ---- settings (handler.cpp) ----
struct LineSettings {
  int width, style;
};
LineSettings ResolvedLine(SelHandler *h);  // for a new line: width 11, style 0 by default
bool DrawHV(SelHandler *h);                // the horizontal-vertical rule for drawing
int ResolvedFillMode(SelHandler *h);       // 1 by default
// The text and font a new text shape starts from; the text is cut to size - 1 bytes.
void ResolvedText(SelHandler *h, char *text, int size, LOGFONTA *font);
void DefaultTextFont(LOGFONTA *font);
void CopyFont(LOGFONTA *to, const LOGFONTA *from);  // face name always terminated
// Copies a text into a buffer of `size` bytes, cut at a character boundary.
void CopyCut(char *to, const char *from, int size);

// ---- hook and shared interaction (hook.cpp) ----
void InvalidateFast(SelHandler *h, HRGN region);  // the view repaints soon
int HookProc(LVSITE *site, MSG *msg, DWORD user, int *value);
SelHandler *FromId(DWORD id);
DWORD Register(SelHandler *h);
void Unregister(DWORD id);

POINT ToImage(SelHandler *h, int x, int y, int option);
POINT ToClient(SelHandler *h, POINT p, int option);
bool InsideHit(int hit, int inverted);  // the press was inside the shape
bool MissHit(int hit, int inverted);
void NotifyFrgChanged(SelHandler *h, FRAGMENT *f, int flag);
int QueryWindow(SelHandler *h, HWND w);
void NotifyFinished(SelHandler *h);
void RefreshOutline(SelHandler *h, HRGN update, bool keepFlags, bool force);
void RefreshEmpty(SelHandler *h, bool force = false);  // with an empty update region
void UpdateOutlineTransform(SelHandler *h);
void PressRule(SelHandler *h, int x, int y);
void PlaceAligned(SelHandler *h, FRAGMENT *f, POINT p, POINT grab);
POINT AlignedOrigin(SelHandler *h, const LVRECT &r, POINT p, POINT grab);  // aligned placement
void EndDrag(SelHandler *h);
int KeyDownCommon(SelHandler *h, MSG *msg, int *value);
void ToggleInversionAt(SelHandler *h, int x, int y);
// The pointer's hit code on the handler's fragment. False when there is nothing to hit
// (no window, another window, no fragment, a shape being made or fixed, a miss); then the
// idle cursor is set as the rules say and *answer holds the hook's answer.
bool PointerHit(SelHandler *h, HWND w, int idle, int *hit, int *answer);
int SetCursorCommon(SelHandler *h, HWND w, bool pressed, int idle);
int HitCursor(int hit, int inverted, bool pressed, HCURSOR *cursor);
HCURSOR ActiveClassCursor(SelHandler *h);
int ApplyCursor(HCURSOR c, int hold);  // -1 without a cursor
void ReplaceFragment(SelHandler *h, FRAGMENT *f);  // takes over the caller's reference
void DropFragment(SelHandler *h);
bool KeyDown(int vk);

// ---- shapes ----
void RectPress(SelHandler *h, int x, int y);
void RectDrag(SelHandler *h, int x, int y, WPARAM keys);
int RectKeys(SelHandler *h, MSG *msg, int *value);
// exposed for the tests' arithmetic
int ApplyDragToRect(SelHandler *h, WPARAM keys, RECT &r, POINT p, bool &moved);

void LinePress(SelHandler *h, int x, int y);
void LineDrag(SelHandler *h, int x, int y);
void LineRelease(SelHandler *h);
int LineCursor(SelHandler *h, bool pressed);

void PolyPress(SelHandler *h, int x, int y, WPARAM keys);
// While a polygon is drawn the view holds the mouse between clicks; a press outside the view
// is meant for the window under the pointer (a toolbar button, a palette): the view lets the
// mouse go and hands the press there. True when it did.
bool PolyPressElsewhere(SelHandler *h, const MSG *msg);
void PolyDrag(SelHandler *h, int x, int y);
void PolyRelease(SelHandler *h, int x, int y);
void PolyDoubleClick(SelHandler *h, int x, int y);
int PolyKeys(SelHandler *h, MSG *msg, int *value);
int PolyCursor(SelHandler *h, HWND w, bool pressed);
int PolyPaint(SelHandler *h, MSG *msg, int *value);
int PolyQueryRgn(SelHandler *h, MSG *msg, int *value);
void PolyForgetDrawn(SelHandler *h);  // the drawn copy goes, its polyline repainted away

void TextPress(SelHandler *h, int x, int y);
void TextDrag(SelHandler *h, int x, int y);

// ---- arithmetic ----
inline int Sat(long long v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int(v); }
// The integer part (toward zero) of v + 0.5, saturated to the 32-bit range.
long long RoundHalf(double v);
LVRECT MakeLVRect(long long left, long long right, long long miny, long long maxy);

}  // namespace sk
