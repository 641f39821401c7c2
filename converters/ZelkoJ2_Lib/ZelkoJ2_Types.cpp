/*
 * Converts sample arrays, maps band rectangles, and provides the buffered streams and growing
 * buffers. InStream keeps a window of source bytes in which validEndPos_ is the source position of
 * validEnd_; Read, Refill and Seek all keep that pairing. On the output side, ByteWriter collects
 * small writes and passes them to the stream below, while ByteBuffer and ChunkList hold bytes in
 * memory.
 */
#include "ZelkoJ2_Types.h"

#include <algorithm>
#include <cstring>

namespace ZelkoJ2 {

void DoublesToInts(SampleArray<const double> src, SampleArray<int32_t> dst, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const double *s = src.first + y * src.rowStep;
        int32_t *d = dst.first + y * dst.rowStep;
        for (int x = 0; x < width; ++x) d[x * dst.step] = RoundToInt(s[x * src.step]);
    }
}

void IntsToDoubles(SampleArray<const int32_t> src, SampleArray<double> dst, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const int32_t *s = src.first + y * src.rowStep;
        double *d = dst.first + y * dst.rowStep;
        for (int x = 0; x < width; ++x) d[x * dst.step] = s[x * src.step];
    }
}

// Kind bit 0 selects odd columns and bit 1 odd rows. The end is one past the last mapped sample:
// columns 2 to 4 of a band with x0 = 2, x1 = 5 and kind 1 land on 5, 7 and 9, giving x0 = 5 and x1
// = 10.
Rect BandToParent(const Rect &band, int kind) {
    if (band.Empty()) return Rect{};
    int xo = kind & 1, yo = kind >> 1 & 1;
    return Rect{2 * band.x0 + xo, 2 * band.y0 + yo, 2 * band.x1 + xo - 1, 2 * band.y1 + yo - 1};
}

// ---------------------------------------------------------------------------------

InStream::InStream() {
    buf_ = static_cast<uint8_t *>(Allocate(kBufferSize));
    bufEnd_ = buf_ + kBufferSize;
    cur_ = validEnd_ = buf_;
}

InStream::~InStream() {
    Release(buf_);
}

// Called with the cursor at validEnd_. The last kKeepBehind bytes move to the front so that a
// short seek back needs no source access; memmove is used since the ranges may overlap. False
// means the source gave nothing.
bool InStream::Refill() {
    if (cur_ - buf_ > kKeepBehind) {
        std::memmove(buf_, cur_ - kKeepBehind, kKeepBehind);
        cur_ = buf_ + kKeepBehind;
    }
    size_t n = ReadSource(cur_, static_cast<size_t>(bufEnd_ - cur_));
    validEnd_ = cur_ + n;
    validEndPos_ += static_cast<int64_t>(n);
    return n != 0;
}

// Answers fewer bytes than asked only when the source delivers no more.
size_t InStream::Read(void *buffer, size_t count) {
    auto *out = static_cast<uint8_t *>(buffer);
    size_t done = 0;
    while (done < count) {
        if (cur_ == validEnd_ && count - done >= size_t(kBufferSize)) {
            // What is left is larger than the buffer: straight from the source, the
            // buffer keeping the last bytes read behind the cursor as a refill does.
            size_t n = ReadSource(out + done, count - done);
            if (n == 0) break;
            size_t keep = std::min(n, size_t(kKeepBehind));
            std::memcpy(buf_, out + done + n - keep, keep);
            cur_ = validEnd_ = buf_ + keep;
            validEndPos_ += static_cast<int64_t>(n);
            done += n;
            continue;
        }
        if (cur_ == validEnd_ && !Refill()) break;
        size_t n = std::min(count - done, static_cast<size_t>(validEnd_ - cur_));
        std::memcpy(out + done, cur_, n);
        cur_ += n;
        done += n;
    }
    return done;
}

bool InStream::Seek(int64_t pos) {
    // With 4096 valid bytes ending at position 5000 the window starts at 904, so a seek to 1000
    // just puts the cursor at buf_ + 96. The end position itself counts as inside; the next read
    // then refills.
    int64_t windowStart = validEndPos_ - (validEnd_ - buf_);
    if (pos >= windowStart && pos <= validEndPos_) {
        cur_ = buf_ + (pos - windowStart);
        return true;
    }
    int64_t len = Length();
    // A negative length means unknown, leaving the decision to the source. A refused seek leaves
    // the buffer and cursor as they were.
    if (pos < 0 || (len >= 0 && pos > len)) return false;
    if (!SeekSource(pos)) return false;
    cur_ = validEnd_ = buf_;
    validEndPos_ = pos;
    return true;
}

void InStream::SeekOrRaise(int64_t pos) {
    if (!Seek(pos)) RepositionError::Raise("ZelkoJ2_Types", __LINE__);
}

// Copies the buffered bytes and turns the pointers into offsets of the other buffer. The other's
// source is not moved; it must stand at validEndPos_ for its next refill to continue correctly.
void InStream::CopyStateTo(InStream &other) const {
    size_t valid = static_cast<size_t>(validEnd_ - buf_);
    std::memcpy(other.buf_, buf_, valid);
    other.cur_ = other.buf_ + (cur_ - buf_);
    other.validEnd_ = other.buf_ + valid;
    other.validEndPos_ = validEndPos_;
}

// ---------------------------------------------------------------------------------

namespace {
// Large buffers (a tile's code-block data, packets) are zero-filled blocks on large
// pages: fewer page faults than the C heap gives them.
constexpr size_t kLargeBuffer = size_t(1) << 20;
} // namespace

ByteBuffer::~ByteBuffer() {
    // Capacity tells which allocator the block came from, so this test must match the one in
    // Reserve.
    if (capacity_ >= kLargeBuffer) ReleaseZeroed(data_, capacity_);
    else Release(data_);
}

void ByteBuffer::Reserve(size_t n) {
    if (n <= capacity_) return;
    // Rounds up to whole 4096-byte steps: 5000 becomes 8192. Only blocks of kLargeBuffer or more
    // come zeroed.
    size_t cap = (n + 4095) / 4096 * 4096;
    auto *p = static_cast<uint8_t *>(cap >= kLargeBuffer ? AllocateZeroed(cap) : Allocate(cap));
    if (size_) std::memcpy(p, data_, size_);
    if (capacity_ >= kLargeBuffer) ReleaseZeroed(data_, capacity_);
    else Release(data_);
    data_ = p;
    capacity_ = cap;
}

// The source must not lie inside this buffer, since growing releases the old block before the
// copy.
void ByteBuffer::Write(const void *bytes, size_t count) {
    if (!count) return;
    if (size_ + count > capacity_) {
        // Grow geometrically so that a long run of small writes stays linear.
        Reserve(std::max(size_ + count, capacity_ + capacity_ / 2));
    }
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
}

void ChunkList::Write(const void *bytes, size_t count) {
    // The tail is listed in chunks_ as soon as it is made, so later writes extend it in place and
    // keep their order.
    if (!tail_) {
        tail_ = MakeRef<ByteBuffer>();
        chunks_.push_back(Ref<OutStream>(tail_.get()));
    }
    tail_->Write(bytes, count);
}

uint64_t ChunkList::Length() const {
    uint64_t n = 0;
    for (auto &c : chunks_) n += c->Length();
    return n;
}

void ChunkList::WriteTo(OutStream &out) const {
    for (auto &c : chunks_) c->WriteTo(out);
}

ByteWriter::~ByteWriter() {
    try {
        Flush();
    } catch (...) {
        // The last flush is not reported; callers that need to know flush first.
    }
}

void ByteWriter::Write(const void *bytes, size_t count) {
    auto *p = static_cast<const uint8_t *>(bytes);
    while (count) {
        // A full buffer is passed on only when more bytes arrive, so even an exact fill waits for
        // the next Write or Flush.
        if (cur_ == kBufferSize) Flush();
        size_t n = std::min(count, kBufferSize - cur_);
        std::memcpy(buf_ + cur_, p, n);
        cur_ += n;
        p += n;
        count -= n;
    }
}

void ByteWriter::Flush() {
    if (!cur_) return;
    size_t n = cur_;
    // Emptied before the write: if that throws, the destructor does not send the same bytes again,
    // and passed_ counts only writes that succeeded.
    cur_ = 0;
    below_->Write(buf_, n);
    passed_ += n;
}

} // namespace ZelkoJ2
