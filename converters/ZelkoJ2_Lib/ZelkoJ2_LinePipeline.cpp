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

// Buffers of 32 MB, reserved whole (their pages are taken only as they are written) and
// left for the next once 24 MB are used, so that none ever grows: a grown buffer would hold
// its old and its new copy at once. A block's data are far below the 8 MB left.
ByteBuffer &BlockDataStore::Current() {
    constexpr size_t kReserve = size_t(32) << 20, kFull = size_t(24) << 20;
    if (buffers_.empty() || buffers_.back()->Size() > kFull) {
        buffers_.push_back(std::make_unique<ByteBuffer>());
        buffers_.back()->Reserve(kReserve);
    }
    return *buffers_.back();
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
        blocks_[k]->EncodeBlock(stripe_.data() + size_t(br.y0 - stripeBegin_) * size_t(w) + size_t(br.x0 - area_.x0),
                                w, store_.Current());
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
