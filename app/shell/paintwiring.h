// The painting tools' program side: the application's colours and pen, the views of the image
// windows and the Layers palette row of a painted layer; the tools the main frame makes and
// its attributes window.
#pragma once

#include <windows.h>

class brush;
class CPaintAttributes;

// Installs the program's services for the painting tools, the screen colour dropper and the
// attributes window (before the first tool is made).
void InstallPaintHost();

// The frame's screen colour dropper (command 32945).
class CColorDropper;
CColorDropper &FrameDropper();

// The painting tool of a tool command, with its settings key, command and default width;
// null for another command or when it cannot be made.
brush *MakePaintTool(UINT command);
extern int g_failPaintTools;  // tests: that many tool creations fail

// The attributes window of the main frame: its brush archive beside the program
// ("lvex50.BRS"), its brush files in the program folder's "brush" folder.
CPaintAttributes *NewPaintAttributes();
// A painting tool's button double-clicked: the attributes window shown unless it is visible,
// its shown state recorded.
void ShowPaintAttributesIfHidden();
