// The application object of the UI framework's tests.
#include <win/afxwin.h>

CWinApp theTestApp("UI Framework Test");
