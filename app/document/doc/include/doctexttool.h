// The text tools' program side as the document sees it: the one Text window of the process
// (opened, re-targeted, enabled and closed through the program's operations) and the start of
// the one-click wait on an image window (the image view's click hook).
#pragma once

#include "lvex40doc.h"

// What the program does with its Text window; every member may be null (nothing then).
struct TextWindowOps {
  BOOL (*isOpen)() = nullptr;
  HWND (*window)() = nullptr;                      // the open window
  void (*open)(CLvex40Doc *, CLayer *) = nullptr;  // made when none is open, then bound
  void (*attach)(CLvex40Doc *, CLayer *) = nullptr;  // the open window bound (none: nothing)
  void (*destroy)() = nullptr;                     // the open window destroyed
  CLvex40Doc *(*document)() = nullptr;             // the document the open window edits
};
// Installs the program's operations (null: none; the text tools then open no window).
void SetTextWindowOps(const TextWindowOps *ops);

// The one-click wait of the text tools on an image window: non-zero when it started. The image
// view installs it (InstallTextClickHook).
typedef int (*TextClickStarter)(HWND imageWindow);
void SetTextClickStarter(TextClickStarter starter);

// Starts the text tool of the mode (0 a text layer, 1 a text selection) on the window: the
// next click on it places the text. 0 when it could not start (the mode is then back to 0).
int StartTextTool(HWND imageWindow, int mode);

// When no Text window is open, one is made for the active image window's document and its
// active layer.
void OpenTextDialog();
// Enables or disables the open Text window.
void EnableTextDialog(BOOL enable);
// Destroys the open Text window: 0 when none is open.
int CloseTextDialog();
// A document that closes lets the open Text window go (its layer finished first), so that the
// window never keeps a document that is gone.
void TextDialogDocumentClosing(CLvex40Doc *doc);
