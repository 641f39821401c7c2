#include "maprect.h"
