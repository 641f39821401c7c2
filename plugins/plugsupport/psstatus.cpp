/*
 * Shows a position as "(x,y)" under a source's status message, or deletes that message.
 */
#include "psstatus.h"

#include <cstdio>

void SetSBPositionMessage(LVSITE *site, int source, int x, int y, int show) {
  if (!show) {
    LVDeleteSBMessage(site, source, 0);
    return;
  }
  char text[32];
  snprintf(text, sizeof text, "(%d,%d)", x, y);
  LVSetSBMessage(site, source, text);
}
