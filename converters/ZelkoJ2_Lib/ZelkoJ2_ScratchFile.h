// The encoder's scratch file: the coded passes of a tile wait here, not in memory, until
// rate allocation has chosen them and the packets are written out. A plain file in TMPDIR
// (/tmp when unset), unlinked as soon as it is made, so it goes with the process whatever
// happens; nothing is made before the first byte is kept.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZelkoJ2 {

// The errno of the last scratch file failure on this thread, 0 when none; taking it
// clears it. The converters turn it into the platform's error of their failed write.
int TakeScratchFailure();

class ScratchFile {
public:
    ScratchFile() = default;
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    ~ScratchFile();

    // Appends `count` bytes; answers the offset of the first. A file that cannot be made or
    // written (no such folder, device full, size limit) raises OutStreamError.
    uint64_t Append(const void *bytes, size_t count);
    // Reads `count` bytes that were appended from `offset` on; OutStreamError when the
    // file cannot give them back.
    void Read(uint64_t offset, void *bytes, size_t count) const;
    uint64_t Size() const { return size_; }

private:
    void Open();

    int fd_ = -1;
    uint64_t size_ = 0;
};

} // namespace ZelkoJ2
