// The common controls of libcomctl32 ("comctl32.dll"). Include after <windows.h>.
#pragma once

#include <windows.h>

// Tool tips, toolbar, status bar, image lists, tab control, up-down, progress bar.
#if __has_include("win/comctl/bars.h")
#include "win/comctl/bars.h"
#endif
// List view.
#if __has_include("win/comctl/listview.h")
#include "win/comctl/listview.h"
#endif
// Property sheets.
#if __has_include("win/comctl/propsheet.h")
#include "win/comctl/propsheet.h"
#endif
