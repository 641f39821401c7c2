// The kernel part of the platform layer.
#pragma once

#include "types.h"
#include "error.h"
#include "sync.h"
#if __has_include("memory.h")
#include "memory.h"
#endif
#if __has_include("files.h")
#include "files.h"
#endif
#if __has_include("profile.h")
#include "profile.h"
#endif
#if __has_include("module.h")
#include "module.h"
#endif
#if __has_include("crt.h")
#include "crt.h"
#endif
