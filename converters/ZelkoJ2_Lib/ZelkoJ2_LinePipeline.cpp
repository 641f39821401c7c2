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
// The buffer is reserved whole once (a block's data are far below the 2 MB above the
// limit, so it never grows) and written out when past the limit.
constexpr size_t kStoreReserve = size_t(4) << 20, kStoreFull = size_t(2) << 20;
} // namespace

ByteBuffer &BlockDataStore::Buffer() {
    buffer_.Reserve(kStoreReserve);
    return buffer_;
}

void BlockDataStore::BlockDone(BlockEncoder &block) {
    if (alloc_) alloc_->AddBlock(block.Index(), block.GetRdPoints());
    block.DropDecreases();
    // The pass ends wait after the block's data until the layers are formed.
    const auto &ends = block.Ends();
    buffer_.Write(ends.data(), ends.size() * sizeof(uint32_t));
    block.DropEnds();
    if (buffer_.Size() > kStoreFull) Flush();
}

void BlockDataStore::Flush() {
    scratch_.Append(buffer_.Data(), buffer_.Size());
    buffer_.Clear();
}

// ---------------------------------------------------------------------------------

CodeBlockSink::CodeBlockSink(const Rect &band, int cbwExp, int cbhExp, std::vector<Ref<BlockEncoder>> blocks,
                             BlockDataStore &store)
    : LineStage(band), cbwExp_(cbwExp), cbhExp_(cbhExp), grid_(BlockGridOf(band, cbwExp, cbhExp)),
      blocks_(std::move(blocks)), store_(store), next_(band.y0), stripeBegin_(band.y0), stripeEnd_(band.y0) {}

int32_t *CodeBlockSink::StripeRow() {
    const int32_t y = next_;
    if (y >= stripeEnd_) {
        // A new stripe: up to the next multiple of the block height (anchored at 0).
        stripeBegin_ = y;
        int64_t c = (int64_t(y >> cbhExp_) + 1) << cbhExp_;
        stripeEnd_ = int32_t(std::min<int64_t>(c, area_.y1));
        if (stripe_.empty()) stripe_.resize(size_t(area_.Width()) << cbhExp_);
    }
    return stripe_.data() + size_t(y - stripeBegin_) * size_t(area_.Width());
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
        blocks_[k]->EncodeBlock(stripe_.data() + size_t(br.y0 - stripeBegin_) * size_t(w) + size_t(br.x0 - area_.x0),
                                w, store_.Buffer(), base);
        store_.BlockDone(*blocks_[k]);
    }
    if (next_ >= area_.y1) std::vector<int32_t>().swap(stripe_); // the band's last stripe
}

void CodeBlockSink::PutIntLine(int32_t *row) {
    if (area_.Empty() || next_ >= area_.y1) return;
    std::memcpy(StripeRow(), row, sizeof(int32_t) * size_t(area_.Width()));
    RowDone();
}

void CodeBlockSink::PutDoubleLine(double *row) {
    if (area_.Empty() || next_ >= area_.y1) return;
    int32_t *o = StripeRow();
    for (int32_t x = 0, w = area_.Width(); x < w; ++x) o[x] = int32_t(row[x]);
    RowDone();
}

void QuantizeStage::PutDoubleLine(double *row) {
    for (int32_t x = 0, w = area_.Width(); x < w; ++x) row[x] /= step_;
    next_->PutDoubleLine(row);
}

} // namespace ZelkoJ2
