// The display's PRIMARY selection, as X clients keep it: the text last selected in an edit
// control is offered to other programs, and a middle click in an edit pastes the text selected
// last, ours or another program's. Kept apart from user.h so that few files depend on it.
#pragma once

#include <stddef.h>

#include "types.h"

extern "C" {
// Reads text in the program's form ("\r\n" line ends, no NUL).
typedef void (*LVPRIMARYREADER)(const char *text, size_t size, void *user);
typedef struct tagLVPRIMARYLINK {
  void (*changed)(void);  // this process selected new text: the display is to offer it
  // Another program's selected text, fetched on the calling thread (a bounded wait); FALSE when
  // there is none or it cannot be had.
  BOOL (*fetch)(LVPRIMARYREADER reader, void *user);
} LVPRIMARYLINK;
void LvSetPrimaryLink(const LVPRIMARYLINK *link);  // NULL unlinks
// An edit control's selection became the text selected last (the display is told).
void LvSetPrimaryText(const char *text, size_t size);
// Another program selected text: ours is no longer the selection.
void LvPrimaryTakenByDisplay(void);
// The text selected last in this process, while it is the selection; FALSE when another
// program's is.
BOOL LvReadOwnPrimary(LVPRIMARYREADER reader, void *user);
// The text selected last, ours or, through the link, another program's.
BOOL LvReadPrimary(LVPRIMARYREADER reader, void *user);
}
