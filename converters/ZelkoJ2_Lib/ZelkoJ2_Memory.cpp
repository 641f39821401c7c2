/*
 * Supplies the codec's raw memory, raising OutOfMemoryError on failure. Zero-filled blocks come
 * from calloc below 1 MB and from an anonymous mapping in whole 2 MB pages above that. Nothing is
 * stored with a block to say which, so its size must come back unchanged at release.
 */
#include "ZelkoJ2_Memory.h"

#include <sys/mman.h>

#include <cstdint>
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

namespace {
constexpr size_t kLargePage = size_t(2) << 20;
// Below this a block comes from the C runtime.
constexpr size_t kMappedFrom = size_t(1) << 20;
size_t MappedSize(size_t size) { return (size + kLargePage - 1) / kLargePage * kLargePage; }
} // namespace

void *AllocateZeroed(size_t size) {
    if (size < kMappedFrom) {
        void *p = std::calloc(size ? size : 1, 1);
        if (!p) OutOfMemoryError::Raise("ZelkoJ2_Memory", __LINE__);
        return p;
    }
    // Mapped with one large page to spare, then cut to a large-page boundary.
    size_t len = MappedSize(size);
    // The rounding wraps for sizes near the top of size_t, which shows as len below size; the
    // second test covers the spare page.
    if (len < size || len + kLargePage < len) OutOfMemoryError::Raise("ZelkoJ2_Memory", __LINE__);
    void *m = mmap(nullptr, len + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) OutOfMemoryError::Raise("ZelkoJ2_Memory", __LINE__);
    uintptr_t start = reinterpret_cast<uintptr_t>(m);
    // With 3 MB asked and a mapping starting at 3 MB, len is 4 MB: the block is 4 to 8 MB, and 1
    // MB is cut at each end.
    uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned > start) munmap(m, aligned - start);
    uintptr_t end = aligned + len, mapEnd = start + len + kLargePage;
    if (mapEnd > end) munmap(reinterpret_cast<void *>(end), mapEnd - end);
    void *p = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
    // Only a hint, so its result is ignored.
    madvise(p, len, MADV_HUGEPAGE);
#endif
    return p;
}

void ReleaseZeroed(void *p, size_t size) {
    if (!p) return;
    if (size < kMappedFrom) std::free(p);
    else munmap(p, MappedSize(size));
}

} // namespace ZelkoJ2
