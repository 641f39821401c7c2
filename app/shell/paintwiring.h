// The painting tools' program side: the application's colours and pen, the views of the image
// windows and the Layers palette row of a painted layer.
#pragma once

// Installs the program's services for the painting tools, the screen colour dropper and the
// attributes window (before the first tool is made).
void InstallPaintHost();

// The frame's screen colour dropper (command 32945).
class CColorDropper;
CColorDropper &FrameDropper();
