// Streams, byte buffers and small value helpers of the ZelkoJ2 codec library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZelkoJ2_Errors.h"
#include "ZelkoJ2_Memory.h"

namespace ZelkoJ2 {

// Half-open rectangle {x0, y0, x1, y1}.
struct Rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t Width() const { return x1 - x0; }
    int32_t Height() const { return y1 - y0; }
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const Rect &) const = default;
};

// A double to an integer, half away from zero.
inline int32_t RoundToInt(double v) {
    return static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
}

// Floor division and ceiling division for a positive divisor.
inline int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

// A two-dimensional block of samples: start, step between samples, step between rows
// (steps in elements).
template <class T>
struct SampleArray {
    T *first;
    ptrdiff_t step;
    ptrdiff_t rowStep;
};

// Doubles to 32-bit integers rounding half away from zero, over width x height.
void DoublesToInts(SampleArray<const double> src, SampleArray<int32_t> dst, int width, int height);
void IntsToDoubles(SampleArray<const int32_t> src, SampleArray<double> dst, int width, int height);

// The rectangle of the resolution that a sub-band of kind b (0 LL, 1 HL, 2 LH, 3 HH)
// is interleaved into; an empty rectangle gives all zeros.
Rect BandToParent(const Rect &band, int kind);

// ---------------------------------------------------------------------------------
// Input: a buffered stream over a source that derived classes read and position.
class InStream : public Counted {
public:
    static constexpr int kBufferSize = 256;
    static constexpr int kKeepBehind = 16;

    InStream();
    ~InStream() override;

    // Used by the packed packet-header reader.
    virtual bool IsChain() const { return false; }
    virtual InStream *ChainNext() const { return nullptr; }
    // Length of the stream, -1 when unknown.
    virtual int64_t Length() const { return -1; }

    uint8_t GetByte() {
        if (cur_ == validEnd_ && !Refill()) EndOfFileError::Raise("ZelkoJ2_Types", __LINE__);
        return *cur_++;
    }
    uint16_t Get16() {
        uint16_t hi = GetByte();
        return static_cast<uint16_t>(hi << 8 | GetByte());
    }
    uint32_t Get32() {
        uint32_t hi = Get16();
        return hi << 16 | Get16();
    }
    // Copies up to count bytes; fewer only at the end of the stream.
    size_t Read(void *buffer, size_t count);
    // Absolute position of the cursor.
    int64_t Position() const { return validEndPos_ - (validEnd_ - cur_); }
    // Moves to an absolute position; answers success.
    bool Seek(int64_t pos);
    void SeekOrRaise(int64_t pos);
    void SkipOrRaise(int64_t delta) { SeekOrRaise(Position() + delta); }
    // Copies this stream's buffered state into another stream of the same source.
    void CopyStateTo(InStream &other) const;

protected:
    // Reads from the source at its current position; 0 means the end.
    virtual size_t ReadSource(uint8_t *buffer, size_t count) = 0;
    // Positions the source; answers success.
    virtual bool SeekSource(int64_t pos) = 0;

private:
    bool Refill();

    uint8_t *buf_;
    uint8_t *bufEnd_;
    uint8_t *cur_;
    uint8_t *validEnd_;
    int64_t validEndPos_ = 0;
};

// Output: bytes go out through Write. Byte sources (buffers, chunk lists) also answer
// their length and write themselves to another stream.
class OutStream : public Counted {
public:
    virtual void Write(const void *bytes, size_t count) = 0;
    virtual uint64_t Length() const { return 0; }
    virtual void WriteTo(OutStream &) const {}
};

// A growable in-memory byte array; its length is the number of bytes written.
class ByteBuffer : public OutStream {
public:
    ByteBuffer() = default;
    ~ByteBuffer() override;
    void Write(const void *bytes, size_t count) override;
    void PutByte(uint8_t b) {
        if (size_ < capacity_) data_[size_++] = b;
        else Write(&b, 1);
    }
    uint64_t Length() const override { return size_; }
    void WriteTo(OutStream &out) const override {
        if (size_) out.Write(data_, size_);
    }
    const uint8_t *Data() const { return data_; }
    uint8_t *Data() { return data_; }
    size_t Size() const { return size_; }
    void Clear() { size_ = 0; }
    void Truncate(size_t n) { if (n < size_) size_ = n; }
    void Reserve(size_t n);

private:
    uint8_t *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// An ordered list of byte sources; its length is the sum of theirs. Writing to the list
// appends to a byte buffer at its end.
class ChunkList : public OutStream {
public:
    void Append(Ref<OutStream> chunk) { chunks_.push_back(std::move(chunk)); tail_.reset(); }
    void Write(const void *bytes, size_t count) override;
    uint64_t Length() const override;
    void WriteTo(OutStream &out) const override;
    size_t Count() const { return chunks_.size(); }

private:
    std::vector<Ref<OutStream>> chunks_;
    Ref<ByteBuffer> tail_;
};

// Buffered byte writer over a stream: a 4096-byte buffer that goes down in one write when
// full and at flush. Destroying it flushes; a failure of that last flush is swallowed.
class ByteWriter : public Counted {
public:
    static constexpr size_t kBufferSize = 4096;
    explicit ByteWriter(Ref<OutStream> below) : below_(std::move(below)) {}
    ~ByteWriter() override;
    void PutByte(uint8_t b) {
        if (cur_ == kBufferSize) Flush();
        buf_[cur_++] = b;
    }
    void Put16(uint16_t v) { PutByte(uint8_t(v >> 8)); PutByte(uint8_t(v)); }
    void Put32(uint32_t v) { Put16(uint16_t(v >> 16)); Put16(uint16_t(v)); }
    void Write(const void *bytes, size_t count);
    void Flush();
    uint64_t BytesPassed() const { return passed_; }
    uint64_t BytesWritten() const { return passed_ + cur_; }
    OutStream *Below() const { return below_.get(); }

private:
    Ref<OutStream> below_;
    uint8_t buf_[kBufferSize];
    size_t cur_ = 0;
    uint64_t passed_ = 0;
};

// An output stream that forwards to a byte writer (used where a writer must sit under
// a stream, e.g. the JP2 file writer's output).
class ByteWriterStream : public OutStream {
public:
    explicit ByteWriterStream(Ref<ByteWriter> w) : w_(std::move(w)) {}
    void Write(const void *bytes, size_t count) override { w_->Write(bytes, count); }
    ByteWriter *Writer() const { return w_.get(); }

private:
    Ref<ByteWriter> w_;
};

} // namespace ZelkoJ2
