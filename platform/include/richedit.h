// The rich edit control, included as <richedit.h> as Windows code does.
#pragma once

#include "win/richedit.h"
