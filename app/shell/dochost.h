// The program's side of the document's layer, mask and image commands (dochost.cpp).
#pragma once

// Installs the program's command host over the one installed before (which keeps answering
// what the program does not route itself: the image dialogs library's host when that was
// installed first, else the document's own stand-ins). Once; later calls do nothing.
void InstallDocCommandHost();
