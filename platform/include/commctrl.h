// The common controls, included as <commctrl.h> as Windows code does.
#pragma once

#include "win/commctrl.h"
