#include "ZelkoJ2_Memory.h"

#include <cstdlib>

#include "ZelkoJ2_Errors.h"

namespace ZelkoJ2 {

void *Allocate(size_t size) {
    void *p = std::malloc(size ? size : 1);
    if (!p) OutOfMemoryError::Raise("ZelkoJ2_Memory", __LINE__);
    return p;
}

void Release(void *p) {
    std::free(p);
}

} // namespace ZelkoJ2
