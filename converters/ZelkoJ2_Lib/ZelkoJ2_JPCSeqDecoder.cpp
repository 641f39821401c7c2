// The codestream driver: main header, then the tile-parts in stream order, then the
// tiles decoded one after another.
#include "ZelkoJ2_Decoder.h"

#include <algorithm>

namespace ZelkoJ2 {

// Reading the main header here gives the tile grid, and tiles_ gets one slot per tile, whether or
// not data for it turns up.
JPCSeqDecoder::JPCSeqDecoder(Ref<InStream> in, bool strict) : in_(std::move(in)), strict_(strict) {
    info_ = MakeRef<ReadInfo>(*in_);
    const ImageSiz &s = info_->Params().siz;
    tiles_.resize(size_t(s.TileColumns()) * s.TileRows());
}

// Collects headers and bodies by tile without decoding them. Parts of different tiles may be
// interleaved, so each part is appended to its tile's slot. A second call does nothing.
void JPCSeqDecoder::ReadTileParts() {
    if (read_) return;
    read_ = true;
    InStream &in = *in_;
    const std::vector<uint8_t> &ppm = info_->PackedHeaders();
    size_t ppmPos = 0;
    bool anyPart = false;
    for (;;) {
        uint8_t m;
        int64_t markerPos;
        try {
            m = NextMarker(in);
            // The part length psot counts from the first byte of the marker, which lies two bytes
            // back.
            markerPos = in.Position() - 2;
        } catch (const InStreamError &) {
            // Outside strict mode a stream that breaks off keeps the parts gathered so far.
            if (strict_) throw;
            break;
        }
        if (m != kSOT) {
            if (strict_ && m != kEOC) FormatError::Raise("ZelkoJ2_JPCSeqDecoder", __LINE__);
            break;
        }
        TilePartHeader tph;
        ReadSOT(in, tph);
        if (tph.tile >= tiles_.size()) FormatError::Raise("ZelkoJ2_JPCSeqDecoder", __LINE__);
        TileData &td = tiles_[tph.tile];
        // The first part starts from a copy of the main header's parameters, so what its own
        // header changes stays with this tile.
        bool first = !td.present;
        if (first) {
            td.present = true;
            td.params = info_->Params();
        }
        anyPart = true;
        std::vector<uint8_t> ppt;
        info_->ReadTilePartHeader(in, td.params, first, ppt);
        if (info_->HasPpm()) {
            // The next packed-header group belongs to this tile-part.
            td.packed = true;
            if (ppmPos + 4 <= ppm.size()) {
                // A group is a four-byte big-endian length and that many bytes. The length is cut
                // to what is left, so a short last group yields a shorter header.
                uint32_t n = uint32_t(ppm[ppmPos]) << 24 | uint32_t(ppm[ppmPos + 1]) << 16 |
                             uint32_t(ppm[ppmPos + 2]) << 8 | ppm[ppmPos + 3];
                ppmPos += 4;
                size_t take = std::min<size_t>(n, ppm.size() - ppmPos);
                td.headers.insert(td.headers.end(), ppm.begin() + ptrdiff_t(ppmPos), ppm.begin() + ptrdiff_t(ppmPos + take));
                ppmPos += take;
            }
        } else if (!ppt.empty()) {
            td.packed = true;
            td.headers.insert(td.headers.end(), ppt.begin(), ppt.end());
        }
        int64_t bodyStart = in.Position();
        int64_t end;
        if (tph.psot == 0) {
            // Runs to the end of the codestream: everything left but a closing EOC.
            int64_t len = in.Length();
            end = len >= 0 ? len : bodyStart;
        } else {
            end = markerPos + int64_t(tph.psot);
        }
        if (end < bodyStart) {
            if (strict_) FormatError::Raise("ZelkoJ2_JPCSeqDecoder", __LINE__);
            end = bodyStart;
        }
        // The old size marks where this part begins, so that the trimming below cannot eat into
        // earlier parts of the tile.
        size_t old = td.body.size();
        int64_t want = end - bodyStart;
        int64_t len = in.Length();
        if (len >= 0) want = std::min(want, len - bodyStart);
        want = std::max<int64_t>(want, 0);
        int64_t got = 0;
        if (len >= 0) {
            // The body stays in the stream until its code-blocks are asked for.
            td.body.AppendRange(in_, bodyStart, size_t(want));
            got = want;
        } else {
            got = int64_t(td.body.AppendRead(in, size_t(want)));
        }
        ++td.parts;
        if (tph.psot == 0) {
            // Drop the closing EOC (and any fill bytes 0xFF a stream delivers after it).
            TileBytes &b = td.body;
            size_t n = b.size();
            uint8_t tail[4096];
            // Scans backwards in pieces of up to 4096 bytes, going on only while a piece is
            // entirely 0xFF. A tail of FF EOC FF FF first loses the two fill bytes, then the
            // marker pair.
            for (bool fill = true; fill && n > old;) {
                const size_t k = std::min(sizeof tail, n - old);
                b.Copy(n - k, k, tail);
                size_t i = k;
                while (i > 0 && tail[i - 1] == 0xFF) --i;
                fill = i == 0;
                n -= k - i;
            }
            if (n >= old + 2) {
                b.Copy(n - 2, 2, tail);
                if (tail[0] == 0xFF && tail[1] == kEOC) n -= 2;
            }
            b.Truncate(n);
            break;
        }
        // The seek brings the reader to the next marker, whichever way the body was taken.
        if (got < want || !in.Seek(end)) {
            if (strict_) FormatError::Raise("ZelkoJ2_JPCSeqDecoder", __LINE__);
            break;
        }
    }
    if (!anyPart) FormatError::Raise("ZelkoJ2_JPCSeqDecoder", __LINE__);
}

// Decodes a tile at most once. False means an index out of range, a tile with no parts, or one
// already decoded, and out is then left untouched.
bool JPCSeqDecoder::DecodeTileAt(uint32_t t, DecodedTile &out, const DecodeWindow &win) {
    if (t >= tiles_.size() || !tiles_[t].present || tiles_[t].decoded) return false;
    TileData &td = tiles_[t];
    td.decoded = true;
    out = DecodeTile(td, t, strict_, win);
    // Drop the tile's input as soon as it is decoded.
    td.body.Clear();
    // Swapping with an empty vector releases the memory, which clear() would keep reserved.
    std::vector<uint8_t>().swap(td.headers);
    return true;
}

// Hands tiles to the sink in index order, not stream order. Absent tiles are skipped without a
// call.
void JPCSeqDecoder::Run(const std::function<void(const DecodedTile &)> &sink) {
    ReadTileParts();
    for (size_t t = 0; t < tiles_.size(); ++t) {
        DecodedTile dt;
        if (DecodeTileAt(uint32_t(t), dt)) sink(dt);
    }
}

} // namespace ZelkoJ2
