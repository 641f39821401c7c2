// The platform layer: what the system uses of the Windows kernel, GDI and user
// interfaces, written for Linux. Include this header, never the parts directly.
#pragma once

#include "win/types.h"
#include "win/kernel.h"
#if __has_include("win/gdi.h")
#include "win/gdi.h"
#endif
#if __has_include("win/user.h")
#include "win/user.h"
#endif
