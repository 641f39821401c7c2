// placeholder until the dialogs are written
#include "cmykint.h"
extern "C" int SetCMYKOptions(HWND, int, CmykContext *) { return 0; }
