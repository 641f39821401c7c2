/*
 * Supplies bytes for two input streams, one over memory and one over a window of another stream,
 * each tracking its own position.
 */
#include "ZelkoJ2_Decoder.h"

#include <algorithm>
#include <cstring>

namespace ZelkoJ2 {

size_t MemInStream::ReadSource(uint8_t *buffer, size_t count) {
    // Cannot wrap, since reads and seeks keep pos_ within size_.
    size_t n = std::min(count, size_ - pos_);
    if (n) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
}

bool MemInStream::SeekSource(int64_t pos) {
    if (pos < 0 || uint64_t(pos) > size_) return false;
    pos_ = size_t(pos);
    return true;
}

CutStream::CutStream(Ref<InStream> below, int64_t start, int64_t length)
    : below_(std::move(below)), start_(start), length_(length < 0 ? 0 : length) {
    if (!below_->Seek(start_)) RepositionError::Raise("ZelkoJ2_CutStream", __LINE__);
}

size_t CutStream::ReadSource(uint8_t *buffer, size_t count) {
    int64_t left = length_ - pos_;
    if (left <= 0) return 0;
    // With length_ 100 and pos_ 90, a count of 64 becomes 10.
    size_t want = size_t(std::min<int64_t>(left, int64_t(count)));
    // The shared stream below may have been moved since the last read.
    if (below_->Position() != start_ + pos_ && !below_->Seek(start_ + pos_)) return 0;
    size_t n = below_->Read(buffer, want);
    pos_ += int64_t(n);
    return n;
}

bool CutStream::SeekSource(int64_t pos) {
    // The end itself is allowed; a read there returns 0.
    if (pos < 0 || pos > length_) return false;
    pos_ = pos;
    return true;
}

} // namespace ZelkoJ2
