// The writer's dialogs.
#include "WriterUi.h"

namespace tiffwrui {

int ShowAbout(HWND) { return 1; }

bool EditOptions(HWND, tiffwr::OptionClass, tiffwr::Options &) { return true; }

int SetupAll(HWND, const char *) { return -1; }

}  // namespace tiffwrui
