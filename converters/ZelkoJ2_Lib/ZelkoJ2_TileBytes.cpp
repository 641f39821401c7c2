// A tile's compressed body, left in the stream and read a window at a time.
#include "ZelkoJ2_Decoder.h"

#include <algorithm>
#include <cstring>

namespace ZelkoJ2 {

// Records where the bytes lie without reading them. Pieces are appended at the current size, so
// they stay sorted and without gaps, which the binary searches rely on.
void TileBytes::AppendRange(Ref<InStream> in, int64_t pos, size_t length) {
    if (length == 0) return;
    in_ = std::move(in);
    pieces_.push_back(Piece{size_, pos, 0, length});
    size_ += length;
}

size_t TileBytes::AppendRead(InStream &in, size_t length) {
    const size_t old = mem_.size();
    mem_.Resize(old + length);
    const size_t got = in.Read(mem_.data() + old, length);
    mem_.Resize(old + got);
    // A position of -1 marks a piece held in mem_, found by offset because mem_ may move as it
    // grows. A short read records only what arrived.
    if (got) pieces_.push_back(Piece{size_, -1, old, got});
    size_ += got;
    return got;
}

// The bytes are borrowed, not copied, so they must outlive their use here.
void TileBytes::View(const uint8_t *bytes, size_t length) {
    Clear();
    view_ = bytes;
    size_ = length;
}

void TileBytes::Truncate(size_t n) {
    if (n >= size_) return;
    size_ = n;
    while (!pieces_.empty() && pieces_.back().at >= n) pieces_.pop_back();
    // The piece across the cut is shortened: with pieces at 0 and 100, the second 50 long, cutting
    // to 120 leaves it 20.
    if (!pieces_.empty()) pieces_.back().length = std::min(pieces_.back().length, n - pieces_.back().at);
    window_.clear();
}

void TileBytes::Swap(TileBytes &o) noexcept {
    std::swap(in_, o.in_);
    pieces_.swap(o.pieces_);
    mem_.Swap(o.mem_);
    std::swap(view_, o.view_);
    std::swap(size_, o.size_);
    window_.swap(o.window_);
    std::swap(windowAt_, o.windowAt_);
}

// Gathers a range across pieces from memory and stream; whatever cannot be delivered becomes
// zeros, so dst is filled for its whole length.
void TileBytes::Fill(size_t pos, size_t n, uint8_t *dst) {
    const size_t end = pos + n;
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), pos, [](size_t p, const Piece &pc) { return p < pc.at; });
    if (it != pieces_.begin()) --it;
    for (; pos < end && it != pieces_.end(); ++it) {
        if (it->at + it->length <= pos) continue;
        const size_t off = pos - it->at, take = std::min(end - pos, it->length - off);
        size_t got = 0;
        if (it->pos < 0) {
            std::memcpy(dst, mem_.data() + it->memAt + off, take);
            got = take;
        } else if (in_->Seek(it->pos + int64_t(off))) {
            got = in_->Read(dst, take);
        }
        // A stream that no longer delivers what it did when the body was found.
        if (got < take) std::memset(dst + got, 0, take - got);
        dst += take;
        pos += take;
    }
    if (pos < end) std::memset(dst, 0, end - pos);
}

// Answers a pointer to the byte at pos and how many follow it contiguously, which may be fewer
// than remain in the body. A pointer into the window holds only until a later At or Copy refills
// it.
const uint8_t *TileBytes::At(size_t pos, size_t &avail) {
    avail = 0;
    if (pos >= size_) return nullptr;
    if (view_) {
        avail = size_ - pos;
        return view_ + pos;
    }
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), pos, [](size_t p, const Piece &pc) { return p < pc.at; });
    --it;  // the first piece starts at 0
    if (it->pos < 0) {
        avail = it->at + it->length - pos;
        return mem_.data() + it->memAt + (pos - it->at);
    }
    if (pos < windowAt_ || pos >= windowAt_ + window_.size()) {
        window_.resize(std::min(kWindow, size_ - pos));
        windowAt_ = pos;
        Fill(pos, window_.size(), window_.data());
    }
    avail = windowAt_ + window_.size() - pos;
    return window_.data() + (pos - windowAt_);
}

void TileBytes::Copy(size_t pos, size_t n, uint8_t *dst) {
    if (n == 0) return;
    // Comparing by subtraction avoids overflow of pos + n. The part past the end reads as zeros,
    // and n shrinks to what exists.
    if (pos >= size_ || size_ - pos < n) {
        std::memset(dst, 0, n);
        if (pos >= size_) return;
        n = size_ - pos;
    }
    if (view_) {
        std::memcpy(dst, view_ + pos, n);
        return;
    }
    if (pos >= windowAt_ && pos + n <= windowAt_ + window_.size()) {
        std::memcpy(dst, window_.data() + (pos - windowAt_), n);
        return;
    }
    // Large reads go straight to dst, sparing a second copy and leaving the window in place for
    // small ones.
    if (n >= kWindow / 2) {
        Fill(pos, n, dst);
        return;
    }
    // Small reads come through the window, which then holds the bytes after them too
    // (the next code-blocks of a band, mostly).
    size_t avail;
    const uint8_t *p = At(pos, avail);
    if (avail >= n) {
        std::memcpy(dst, p, n);
        return;
    }
    // The range runs past the end of the window or of a memory piece, so it is gathered piece by
    // piece.
    Fill(pos, n, dst);
}

} // namespace ZelkoJ2
