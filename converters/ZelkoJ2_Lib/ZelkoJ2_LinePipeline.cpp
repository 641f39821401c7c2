#include "ZelkoJ2_LinePipeline.h"

#include <algorithm>
#include <cstring>

namespace ZelkoJ2 {

void LineStage::IntsAsDoubles(const int32_t *row) {
    const size_t w = size_t(std::max(0, area_.Width()));
    convDoubles_.resize(w ? w : 1);
    for (size_t x = 0; x < w; ++x) convDoubles_[x] = double(row[x]);
    PutDoubleLine(convDoubles_.data());
}

void LineStage::DoublesAsInts(const double *row) {
    const size_t w = size_t(std::max(0, area_.Width()));
    convInts_.resize(w ? w : 1);
    for (size_t x = 0; x < w; ++x) convInts_[x] = RoundToInt(row[x]);
    PutIntLine(convInts_.data());
}

namespace {
// The buffer is reserved whole once (a block's data are far below the 512 KB above the
// limit, so it never grows) and written out when past the limit.
constexpr size_t kStoreReserve = size_t(1) << 20, kStoreFull = size_t(512) << 10;
} // namespace

ByteBuffer &BlockDataStore::Buffer() {
    buffer_.Reserve(kStoreReserve);
    return buffer_;
}

void BlockDataStore::BlockDone(const BlockEncoder &block, const CodedPasses &passes) {
    if (alloc_) {
        passes.RdPoints(points_);
        alloc_->AddBlock(block.Index(), points_);
    }
    // The pass ends wait after the block's data until the layers are formed.
    buffer_.Write(passes.ends, passes.count * sizeof(uint32_t));
    if (buffer_.Size() > kStoreFull) Flush();
}

void BlockDataStore::Flush() {
    scratch_.Append(buffer_.Data(), buffer_.Size());
    buffer_.Clear();
}

// ---------------------------------------------------------------------------------

CodeBlockSink::CodeBlockSink(const Rect &band, int cbwExp, int cbhExp, int mb, BlockEncoder *blocks,
                             BlockDataStore &store)
    : LineStage(band), cbwExp_(cbwExp), cbhExp_(cbhExp), grid_(BlockGridOf(band, cbwExp, cbhExp)), blocks_(blocks),
      store_(store), wide_(mb > 15), next_(band.y0), stripeBegin_(band.y0), stripeEnd_(band.y0) {}

size_t CodeBlockSink::NextRowIndex() {
    const int32_t y = next_;
    if (y >= stripeEnd_) {
        // A new stripe: up to the next multiple of the block height (anchored at 0).
        stripeBegin_ = y;
        int64_t c = (int64_t(y >> cbhExp_) + 1) << cbhExp_;
        stripeEnd_ = int32_t(std::min<int64_t>(c, area_.y1));
        const size_t n = size_t(area_.Width()) << cbhExp_;
        if (wide_ && stripe32_.empty()) stripe32_.resize(n);
        if (!wide_ && stripe16_.empty()) stripe16_.resize(n);
    }
    return size_t(y - stripeBegin_) * size_t(area_.Width());
}

void CodeBlockSink::Widen() {
    stripe32_.resize(size_t(area_.Width()) << cbhExp_);
    const size_t n = size_t(next_ - stripeBegin_) * size_t(area_.Width());
    for (size_t i = 0; i < n; ++i) stripe32_[i] = stripe16_[i];
    std::vector<int16_t>().swap(stripe16_);
    wide_ = true;
}

void CodeBlockSink::RowDone() {
    ++next_;
    if (next_ < stripeEnd_) return;
    const int32_t w = area_.Width();
    const int32_t row = (next_ - 1) >> cbhExp_;
    size_t k = size_t(row - grid_.r0) * size_t(grid_.Columns());
    for (int col = grid_.c0; col < grid_.c1; ++col, ++k) {
        Rect br = BlockRect(area_, col, row, cbwExp_, cbhExp_);
        const uint64_t base = store_.BufferBase();
        const size_t at = size_t(br.y0 - stripeBegin_) * size_t(w) + size_t(br.x0 - area_.x0);
        const CodedPasses passes = wide_ ? blocks_[k].EncodeBlock(stripe32_.data() + at, w, store_.Buffer(), base)
                                         : blocks_[k].EncodeBlock(stripe16_.data() + at, w, store_.Buffer(), base);
        store_.BlockDone(blocks_[k], passes);
    }
    if (next_ >= area_.y1) { // the band's last stripe
        std::vector<int32_t>().swap(stripe32_);
        std::vector<int16_t>().swap(stripe16_);
    }
}

// A row of the band, kept in 16 bits while every value so far fits them (the real rows'
// values truncated to integers as the coder takes them).
template <class T>
void CodeBlockSink::PutLine(const T *row) {
    if (area_.Empty() || next_ >= area_.y1) return;
    const size_t at = NextRowIndex();
    const int32_t w = area_.Width();
    if (!wide_) {
        int16_t *o = stripe16_.data() + at;
        bool fits = true;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t v = int32_t(row[x]);
            o[x] = int16_t(v);
            fits &= o[x] == v;
        }
        if (fits) return RowDone();
        Widen();
    }
    int32_t *o = stripe32_.data() + at;
    for (int32_t x = 0; x < w; ++x) o[x] = int32_t(row[x]);
    RowDone();
}

void CodeBlockSink::PutIntLine(int32_t *row) { PutLine(row); }

void CodeBlockSink::PutDoubleLine(double *row) { PutLine(row); }

void QuantizeStage::PutDoubleLine(double *row) {
    for (int32_t x = 0, w = area_.Width(); x < w; ++x) row[x] /= step_;
    next_->PutDoubleLine(row);
}

} // namespace ZelkoJ2
