// The application object of the UI framework's tests, with the program's control factory
// (the first factory made is the global one, as in the program).
#include "uiframework.h"

CWinApp theTestApp("UI Framework Test");
CTBCtrlFactory theTestFactory;
