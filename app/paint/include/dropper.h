// The screen colour dropper (command 32945) and what it needs of the application: the
// colours it sets, the Select Color window, the status bar.
#pragma once

#include <windows.h>

#include <string>

#include "paintattr.h"

struct LVSITE;

class CDropperHost {
 public:
  virtual ~CDropperHost() {}
  virtual void SetForegroundColor(COLORREF) {}
  virtual void SetBackgroundColor(COLORREF) {}
  virtual BOOL IsSelColorWindowOpen() { return FALSE; }
  virtual void ReopenSelColorWindow(COLORREF) {}
  // The status bar that captures the mouse while the dropper is active (null: none).
  virtual HWND StatusBarWindow() { return nullptr; }
  // Pane 1 (the pointer position) and pane 2 (the dropper's colour); null deletes the text.
  virtual void SetStatusText(int pane, LPCSTR text) { (void)pane, (void)text; }
};
CDropperHost *DropperHost();
void SetDropperHost(CDropperHost *host);  // null: the plain default

// 1 while the Select Color window edits the foreground colour, 0 the background colour.
extern int SelColorTarget;

class CColorDropper {
 public:
  ~CColorDropper();
  // Starts with the site's hooks (without a site, messages come through Feed).
  BOOL Start(UINT command, LVSITE *site);
  void Stop();
  BOOL IsActive() const { return m_hHook != nullptr; }
  // A message of the program while the dropper is active; TRUE when it took it.
  BOOL Feed(const MSG &msg);

  void OnButtonDown(UINT flags, int x, int y, HWND w);
  BOOL HandOnDoubleClick(const MSG &msg);
  void OnMouseMove(UINT flags, int x, int y, HWND w);
  void OnButtonUp(UINT flags, int x, int y, HWND w);
  void Pick(bool left);
  // The colour of the pick: the screen pixel at the press, or the average of the image's
  // opaque composite pixels in the rectangle pressed and dragged; -1 for none.
  COLORREF ReadAreaColor(int *opacityOut, int *indexOut);
  // The colour under a client point of a window (the composite for an image window).
  COLORREF ReadColorAt(HWND w, int x, int y, int *opacityOut, int *indexOut, int *typeOut = nullptr);
  void ShowDropperStatus(HWND w, int x, int y, BOOL areaMode);
  // A channel's number padded with blanks to the width of "255," (or "255") in the status
  // bar's font.
  static std::string FormatChannel(int value, bool comma);

  HCURSOR m_hCursor = nullptr, m_hPrevCursor = nullptr;
  void *m_hHook = nullptr;
  UINT m_nCommand = 0;
  DWORD m_startTick = 0;
  POINT m_ptStart = {}, m_ptCur = {};
  int m_bImage = 0;
  HWND m_hImageWnd = nullptr;
  int m_bDragging = 0;
  int m_bStatus = 0;       // the status source exists (while the hook is installed)
  int m_bPointerText = 0;  // the pointer-position pane carries the dropper's text

 private:
  static int HookProc(LVSITE *, MSG *msg, DWORD, int *value);
  int OnHookMessage(const MSG &msg, int *value);
  BOOL InstallHook();
  void RemoveHook();
  void DrawOutline();
  LVSITE *m_site = nullptr;
};
