// What the writer shows on the screen: the about box, the class option
// dialogs and the "TIFF Save Options" dialog.
#pragma once

#include <windows.h>

#include "WriterCore.h"

namespace tiffwrui {

int ShowAbout(HWND owner);
// The class dialog with the given options; false when cancelled.
bool EditOptions(HWND owner, tiffwr::OptionClass c, tiffwr::Options &o);
// "TIFF Save Options": edits the stored defaults of each class; -1.
int SetupAll(HWND owner, const char *settingsPath);

}  // namespace tiffwrui
