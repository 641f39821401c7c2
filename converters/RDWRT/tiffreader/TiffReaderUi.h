// What the reader shows on the screen: the about box and the details dialog.
#pragma once

#include <windows.h>

#include <string>

namespace tiffui {

int ShowAbout(HWND owner, const char *title, const char *text);
// Shows the tag listing in the "TIFF Tags" dialog.
void ShowDetails(HWND owner, const std::string &listing);

}  // namespace tiffui
