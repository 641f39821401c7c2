// The frame's Navigator: the image view library's palette with its "NAVIGATOR" settings in the
// program's settings file, shown after its flag and toggled by its command.
#pragma once

#include <navigator.h>

class CShellNavigator : public CNavigatorWnd {
 public:
  CShellNavigator();
  // Made under the frame (hidden), following no view.
  BOOL Make(CWnd *parent);
  void ShowAfterFlag();  // shown without activation or hidden, as its flag says
  void Toggle();         // the command "Navigator": the opposite of its visibility, recorded
};
