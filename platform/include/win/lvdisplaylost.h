// What becomes of the process when its display connection is lost, beside the display calls
// of user.h (kept apart so that few files depend on it).
#pragma once

#include "types.h"

extern "C" {
// Without a handler the windows live on headless (LvDisplayRunning answers FALSE); a program
// that ends with its display, as X programs do, names a function called then, on the
// presenter's thread, which holds no lock: it may end the process.
typedef void (*LVDISPLAYLOST)(void);
void LvSetDisplayLostHandler(LVDISPLAYLOST handler);
// The presenter's report that its connection is gone: calls the handler; FALSE without one.
BOOL LvDisplayLost(void);
}
