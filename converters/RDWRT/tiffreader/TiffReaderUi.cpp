// The reader's dialogs.
#include "TiffReaderUi.h"

namespace tiffui {

int ShowAbout(HWND, const char *, const char *) { return 1; }

void ShowDetails(HWND, const std::string &) {}

}  // namespace tiffui
