// The JPEG 2000 decoder of the ZelkoJ2 codec library: codestream and JP2 header reading,
// tier-2 packet parsing, tier-1 code-block decoding, inverse wavelet and component
// transforms, and rendering of decoded tiles into caller rows.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "ZelkoJ2_Geometry.h"
#include "ZelkoJ2_Jp2.h"
#include "ZelkoJ2_Markers.h"
#include "ZelkoJ2_RegionNode.h"
#include "ZelkoJ2_Types.h"

namespace ZelkoJ2 {

// ---- input streams ----------------------------------------------------------------

// An input stream over bytes in memory (not copied; the owner keeps them alive).
class MemInStream : public InStream {
public:
    MemInStream(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    int64_t Length() const override { return int64_t(size_); }

protected:
    size_t ReadSource(uint8_t *buffer, size_t count) override;
    bool SeekSource(int64_t pos) override;

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// A window [start, start + length) of another stream, seen as a stream of its own whose
// position 0 is the window's start (the codestream box of a JP2 file).
class CutStream : public InStream {
public:
    CutStream(Ref<InStream> below, int64_t start, int64_t length);
    int64_t Length() const override { return length_; }

protected:
    size_t ReadSource(uint8_t *buffer, size_t count) override;
    bool SeekSource(int64_t pos) override;

private:
    Ref<InStream> below_;
    int64_t start_, length_, pos_ = 0;
};

// ---- coding parameters ------------------------------------------------------------

struct ProgressionChange {
    int32_t rs = 0, cs = 0, lye = 0, re = 0, ce = 0;
    uint8_t order = 0;
};

struct ComponentParams {
    int32_t index = 0;
    bool isSigned = false;
    int32_t depth = 8;
    int32_t xr = 1, yr = 1;
    ComponentStyle style;
    Quantization quant;
    uint8_t roiShift = 0;
};

// The parameters of the main header, copied and amended for each tile.
struct CodingParams {
    ImageSiz siz;
    GlobalStyle global;
    std::vector<ComponentParams> comps;
    std::vector<ProgressionChange> pocs;
};

// Limits on values from the file.
constexpr uint32_t kMaxSizValue = 0x7FFFFFFFu;
constexpr uint32_t kMaxTiles = 65535;
constexpr int kMaxLevels = 32;
constexpr int kMaxComponents = 16384;

// Marker segment readers: each reads the segment after its marker code (length first)
// and leaves the stream after it. `SegmentLength` reads and checks the length field.
uint16_t SegmentLength(InStream &in, int minimum);
void ReadSIZ(InStream &in, CodingParams &p);
// COD sets the global style and the style of every component flagged in `apply`.
void ReadCOD(InStream &in, CodingParams &p, GlobalStyle &g, ComponentStyle &style);
void ReadCOC(InStream &in, const CodingParams &p, uint32_t &comp, ComponentStyle &style, const ComponentStyle &base);
void ReadQCD(InStream &in, Quantization &q);
void ReadQCC(InStream &in, const CodingParams &p, uint32_t &comp, Quantization &q);
void ReadRGN(InStream &in, const CodingParams &p, uint32_t &comp, uint8_t &shift);
void ReadPOC(InStream &in, const CodingParams &p, std::vector<ProgressionChange> &out);

struct TilePartHeader {
    uint16_t tile = 0;
    uint32_t psot = 0;
    uint8_t tpsot = 0, tnsot = 0;
};
void ReadSOT(InStream &in, TilePartHeader &h);

// Finds the next marker: skips to the next 0xFF byte not followed by 0xFF; answers the code.
uint8_t NextMarker(InStream &in);

// ---- header collection ------------------------------------------------------------

class ReadInfo : public Counted {
public:
    // Reads the main header up to its first SOT (the stream is left on that SOT marker).
    explicit ReadInfo(InStream &in);
    const CodingParams &Params() const { return params_; }
    // The packed packet headers of PPM, in order, still undivided.
    const std::vector<uint8_t> &PackedHeaders() const { return ppm_; }
    bool HasPpm() const { return hasPpm_; }
    // Reads one tile-part header into the tile's parameters up to SOD (the stream is left
    // after the SOD marker). PPT bytes are appended to `ppt`.
    void ReadTilePartHeader(InStream &in, CodingParams &tile, bool firstPart, std::vector<uint8_t> &ppt) const;

private:
    CodingParams params_;
    std::vector<uint8_t> ppm_;
    bool hasPpm_ = false;
};

// Checks a component set after a header: transforms against quantisation styles, and
// the three components of a multiple-component transform.
void CheckParams(const CodingParams &p);

// ---- tier-1 -----------------------------------------------------------------------

struct CodewordSegment {
    uint32_t bytes = 0;
    int32_t passes = 0;
    int32_t maxPasses = 0;
};

// Decodes one code-block into sign-magnitude values with one fraction bit (the value
// times two; the midpoint of the last decoded interval is included).
// `out` holds width x height values with row step `stride`.
void DecodeCodeBlock(const uint8_t *data, size_t dataLen, const std::vector<CodewordSegment> &segs, int width,
                     int height, int orientation, int mb, int zeroPlanes, uint8_t style, int32_t *out, ptrdiff_t stride);

// ---- inverse wavelet --------------------------------------------------------------

// The synthesis of one row of n interleaved samples (x[-1] and x[n] are free pad slots);
// `odd` is the parity of the first sample's index.
void SynthRow53(int32_t *x, int n, int odd);
void SynthRow97(double *x, int n, int odd);
// The vertical synthesis a row at a time: lifting step `step` (0 and 1 for 5/3; 0 to 3
// for 9/7) on row d between its neighbours a and b, and the 9/7 scaling of a low or high
// row first.
void LiftRow53(int step, int32_t *d, const int32_t *a, const int32_t *b, int w);
void LiftRow97(int step, double *d, const double *a, const double *b, int w);
void ScaleRow97(double *d, int w, bool high);
// The 9/7 synthesis of one row held apart by band: nL low samples at lo and nH high ones at
// hi (each with a free element before and after), the low ones times ml and the high ones
// times mh first; `odd` is the parity of the row's first index (1: a high sample). The
// row comes out interleaved at out, times vf when vscale (the vertical synthesis's first
// scaling, ScaleRow97's): the same operations on the same values as scaling an
// interleaved row and SynthRow97.
void SynthSplitRow97(double *lo, int nL, double *hi, int nH, int odd, double ml, double mh, double *out, bool vscale,
                     double vf);
// ScaleRow97's factor of a low or high row.
double ScaleFactor97(bool high);

// ---- decoded tiles and rendering -----------------------------------------------------

// A tile-component's reconstruction graph up to the resolution asked for: its band
// nodes, the cells of its levels and, on top, the cells that the renderers attach.
class ComponentGraph : public Counted {
public:
    // No request from now on asks for a row of the top level above y: the rows of
    // code-blocks that only rows above it read are let go.
    virtual void KeepFrom(int32_t y) = 0;
    CellGrid top;
};

struct TileComponent {
    Rect rect;                 // the top level, in component coordinates
    bool reversible = true;
    Ref<ComponentGraph> graph;
};

// Where a component's samples go: the address of the image's first sample (image area
// corner), bytes between samples and between rows.
struct OutputDesc {
    uint8_t *first = nullptr;
    ptrdiff_t step = 0;
    ptrdiff_t rowStep = 0;
};

// Output conversion of one component: clamp to its precision, undo the DC level shift
// of unsigned components, store in a container of 1, 2, 4 or 8 bytes.
inline void StoreSample(int64_t v, int precision, bool isSigned, uint8_t *dst, int container) {
    int p = std::clamp(precision, 1, 63);
    int64_t lo = -(int64_t(1) << (p - 1)), hi = (int64_t(1) << (p - 1)) - 1;
    v = std::clamp(v, lo, hi);
    if (!isSigned) v += int64_t(1) << (p - 1);
    switch (container) {
    case 1: *dst = uint8_t(v); break;
    case 2: { uint16_t s = uint16_t(v); std::memcpy(dst, &s, 2); break; }
    case 4: { uint32_t s = uint32_t(v); std::memcpy(dst, &s, 4); break; }
    case 8: { uint64_t s = uint64_t(v); std::memcpy(dst, &s, 8); break; }
    default: break;
    }
}
// StoreSample over a row of n values, dst advancing by `step` bytes.
inline void StoreRow(const int32_t *v, int n, int precision, bool isSigned, uint8_t *dst, ptrdiff_t step,
                     int container) {
    const int p = std::clamp(precision, 1, 63);
    const int64_t lo = -(int64_t(1) << (p - 1)), hi = (int64_t(1) << (p - 1)) - 1;
    const int64_t off = isSigned ? 0 : int64_t(1) << (p - 1);
    if (container == 1) {
        for (int x = 0; x < n; ++x, dst += step) *dst = uint8_t(std::clamp(int64_t(v[x]), lo, hi) + off);
        return;
    }
    for (int x = 0; x < n; ++x, dst += step) StoreSample(v[x], precision, isSigned, dst, container);
}
// The renderers: the top of the graph over one output cell. They attach the node of each
// component they render and write a region's samples, through the inverse component
// transform when there is one, into containers of 1, 2, 4 or 8 bytes.
class SeqRender : public RegionNode {
public:
    virtual int Precision() const = 0;
    virtual int ComponentCount() const = 0;
    virtual int ComponentIndex(int n) const = 0;
    // out[n].first is the address of output n's sample at the region's corner.
    virtual void Render(const Region &region, const OutputDesc *out, int container) = 0;
};

class Seq1CompRender final : public SeqRender {
public:
    Seq1CompRender(const Region &rect, bool isSigned, int precision, int comp, int xr, int yr, const CellGrid &grid);
    Region Rect() const override { return rect_; }
    int Precision() const override { return precision_; }
    int ComponentCount() const override { return 1; }
    int ComponentIndex(int) const override { return comp_; }
    void Render(const Region &region, const OutputDesc *out, int container) override;

private:
    Region rect_;
    bool signed_;
    int precision_, comp_;
};

// Components 0, 1 and 2 through the inverse reversible (RCT) or irreversible (ICT)
// transform: what the two renderers share.
class SeqColorRender : public SeqRender {
public:
    Region Rect() const override { return rect_; }
    int Precision() const override { return precision_[0]; }
    int ComponentCount() const override { return 3; }
    int ComponentIndex(int n) const override { return n; }

protected:
    // `source` and `line` name the renderer in the error raised for subsampled components.
    SeqColorRender(const Region &rect, const bool isSigned[3], const int precision[3], const int xr[3], const int yr[3],
                   const CellGrid *grids[3], const char *source, int line);
    // The three components' samples of the region as T (ints for RCT, doubles for ICT); each
    // column's three go through `transform` (three samples in, red, green and blue out) and
    // every row is stored.
    template <class T, class Transform>
    void RenderThree(const Region &region, const OutputDesc *out, int container, Transform transform);

private:
    Region rect_;
    bool signed_[3];
    int precision_[3];
};

class SeqRCTRender final : public SeqColorRender {
public:
    SeqRCTRender(const Region &rect, const bool isSigned[3], const int precision[3], const int xr[3], const int yr[3],
                 const CellGrid *grids[3])
        : SeqColorRender(rect, isSigned, precision, xr, yr, grids, "ZelkoJ2_SeqRCTRender", 84) {}
    void Render(const Region &region, const OutputDesc *out, int container) override;
};

class SeqICTRender final : public SeqColorRender {
public:
    SeqICTRender(const Region &rect, const bool isSigned[3], const int precision[3], const int xr[3], const int yr[3],
                 const CellGrid *grids[3])
        : SeqColorRender(rect, isSigned, precision, xr, yr, grids, "ZelkoJ2_SeqICTRender", 87) {}
    void Render(const Region &region, const OutputDesc *out, int container) override;
};

template <class T, class Transform>
void SeqColorRender::RenderThree(const Region &region, const OutputDesc *out, int container, Transform transform) {
    const Region r = Intersect(region, rect_);
    if (r.Empty() || (container != 1 && container != 2 && container != 4 && container != 8)) return;
    constexpr bool kInt = std::is_same_v<T, int32_t>;
    Region b = r;
    for (int k = 0; k < 3; ++k) {
        const Region n = kInt ? Child(k)->IntBufferRegion(r) : Child(k)->DoubleBufferRegion(r);
        b = Region{std::min(b.x0, n.x0), std::min(b.y0, n.y0), std::max(b.x1, n.x1), std::max(b.y1, n.y1)};
    }
    // One plane a component.
    const int w = b.Width();
    const size_t plane = size_t(w) * size_t(b.Height());
    RequestBuffer<T> buf(3 * plane);
    // What a component's node does not cover reads as zero.
    for (int k = 0; k < 3; ++k)
        if (!(Intersect(Child(k)->Rect(), r) == r)) {
            std::fill_n(buf.p, 3 * plane, T(0));
            break;
        }
    for (int k = 0; k < 3; ++k) {
        if constexpr (kInt)
            Child(k)->GetIntRegion(r, SampleArray<int32_t>{buf.p + k * plane, 1, w}, b.x0, b.y0);
        else
            Child(k)->GetDoubleRegion(r, SampleArray<double>{buf.p + k * plane, 1, w}, b.x0, b.y0);
    }
    const int n = r.Width();
    RequestBuffer<int32_t> vals(3 * size_t(n));
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const T *c0 = buf.p + size_t(y - b.y0) * size_t(w) + size_t(r.x0 - b.x0), *c1 = c0 + plane, *c2 = c1 + plane;
        int32_t *red = vals.p, *green = red + n, *blue = green + n;
        transform(c0, c1, c2, red, green, blue, n);
        for (int k = 0; k < 3; ++k)
            StoreRow(vals.p + size_t(k) * size_t(n), n, precision_[k], signed_[k],
                     out[k].first + ptrdiff_t(y - r.y0) * out[k].rowStep, out[k].step, container);
    }
}

struct DecodedTile {
    int32_t index = 0;
    Rect rect;                 // on the reference grid
    std::vector<TileComponent> comps;
    bool mct = false;
    // The renderers, each group's over the cells of its top level in raster order.
    std::vector<Ref<SeqRender>> renderers;
    int32_t cellHeight = 128;
};

// The inverse transforms on one pixel.
void InverseRct(int32_t y0, int32_t y1, int32_t y2, int32_t &r, int32_t &g, int32_t &b);
void InverseIct(double y, double cb, double cr, double &r, double &g, double &b);

// ---- tile decoding ----------------------------------------------------------------

// A tile's body: its tile-parts' bodies one after another. Ranges of a stream of known
// length stay in the stream and are read when they are asked for (through a window of
// kWindow bytes); bytes in memory are held (copied, or seen in place).
class TileBytes {
public:
    static constexpr size_t kWindow = size_t(64) << 10;
    TileBytes() = default;
    TileBytes(const TileBytes &) = delete;
    TileBytes &operator=(const TileBytes &) = delete;
    TileBytes(TileBytes &&o) noexcept { Swap(o); }
    TileBytes &operator=(TileBytes &&o) noexcept { Swap(o); return *this; }
    // Bytes [pos, pos + length) of `in`, which must not change while the body is read.
    void AppendRange(Ref<InStream> in, int64_t pos, size_t length);
    // Up to `length` bytes read from `in` into the body; answers how many came.
    size_t AppendRead(InStream &in, size_t length);
    // A body of bytes owned by someone else, seen in place.
    void View(const uint8_t *bytes, size_t length);
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Leaves the first n bytes (n at most size()).
    void Truncate(size_t n);
    void Clear() { TileBytes().Swap(*this); }
    // The bytes from pos on in one piece, at least one of them when pos < size(): `avail`
    // says how many. They stay valid up to the next call on this body.
    const uint8_t *At(size_t pos, size_t &avail);
    // Copies bytes [pos, pos + n) to dst; bytes the stream no longer delivers read as zero.
    void Copy(size_t pos, size_t n, uint8_t *dst);
    void Swap(TileBytes &o) noexcept;

private:
    // A run of the body's bytes: at `pos` in the stream, or (pos < 0) at `memAt` in mem_.
    struct Piece {
        size_t at = 0;
        int64_t pos = -1;
        size_t memAt = 0;
        size_t length = 0;
    };
    void Fill(size_t pos, size_t n, uint8_t *dst);
    Ref<InStream> in_;
    std::vector<Piece> pieces_;
    ZeroedArray<uint8_t> mem_;
    const uint8_t *view_ = nullptr;
    size_t size_ = 0;
    std::vector<uint8_t> window_;
    size_t windowAt_ = 0;
};

// Everything one tile's tile-parts brought: its parameters, packet bodies and headers.
struct TileData {
    bool present = false;
    bool paramsSet = false;
    CodingParams params;
    TileBytes body;                  // concatenated tile-part bodies
    std::vector<uint8_t> headers;   // packed packet headers (PPM or PPT), when any
    bool packed = false;
    bool decoded = false;
    int parts = 0;
};

// How a tile is reconstructed: `reduce` resolution levels fewer than the tile has, over
// cells of cellWidth x cellHeight samples of each level (any size gives the same
// samples). Only the code-blocks that the regions asked for need are decoded.
struct DecodeWindow {
    int reduce = 0;
    int32_t cellWidth = 128, cellHeight = 128;
};
// Parses the tile's packets and builds the graphs of its components and its renderers,
// which decode the code-blocks as regions are asked for; the tile's body moves into it.
// A damaged stream decodes what it can: the rest of the tile stays zero.
DecodedTile DecodeTile(TileData &td, uint32_t tileIndex, bool strict, const DecodeWindow &win = {});
// Most samples that the reconstruction of one tile-component may hold at once (rows of
// code-blocks and the rows of a request, so this bounds its width, not its height); a
// tile-component that needs more is not supported.
void SetTileSampleLimit(int64_t samples);

// ---- drivers ----------------------------------------------------------------------

class JPCSeqDecoder : public Counted {
public:
    JPCSeqDecoder(Ref<InStream> in, bool strict);
    const CodingParams &Params() const { return info_->Params(); }
    // Reads every tile-part (once); then decodes each tile that has data, in index order,
    // and hands it on.
    void Run(const std::function<void(const DecodedTile &)> &sink);
    // Reads every tile-part (once).
    void ReadTileParts();
    // Decodes tile t into `out` when it has data and was not decoded before; its input
    // goes as soon as it is decoded.
    bool DecodeTileAt(uint32_t t, DecodedTile &out, const DecodeWindow &win = {});

private:
    Ref<InStream> in_;
    bool strict_;
    Ref<ReadInfo> info_;
    std::vector<TileData> tiles_;
    bool read_ = false;
};

// The JP2 header boxes up to the codestream box.
class JP2ReadInfo : public Counted {
public:
    explicit JP2ReadInfo(Ref<InStream> in);
    uint32_t width = 0, height = 0;
    std::vector<ComponentInfo> comps;
    int32_t colourSpace = 0;
    bool hasPalette = false;
    Palette palette;
    std::vector<ChannelDef> channels;
    bool hasResolution = false;
    ResolutionHalf vertical, horizontal;
    Ref<InStream> codestream;

private:
    void ReadHeaderBox(InStream &in, int64_t end);
    void BuildChannels();
    struct MapEntry { int32_t component, mapped, column; };
    struct DefEntry { int32_t channel, type, assoc; };
    std::vector<MapEntry> cmap_;
    std::vector<DefEntry> cdef_;
    bool depthsKnown_ = false, colrSeen_ = false, cmapSeen_ = false, cdefSeen_ = false;
};

// The reader's cells: wide and low, so that a level of a large tile has few of them and
// a strip of rows reads few rows of code-blocks.
constexpr int32_t kDefaultCellWidth = 2048, kDefaultCellHeight = 64;

enum FileKind { kDetect = 0, kJp2File = 1, kCodestream = 2 };
enum { kOtherColourSpace = 1000 };

class FullSeqDecoder : public Counted {
public:
    FullSeqDecoder(Ref<InStream> in, bool strict, int kind = kDetect);
    int Kind() const { return kind_; }
    Rect ImageArea() const { return area_; }
    const std::vector<ComponentInfo> &Components() const { return comps_; }
    int32_t ColourSpace() const { return colourSpace_; }
    bool HasPalette() const { return hasPalette_; }
    const Palette &GetPalette() const { return palette_; }
    const std::vector<ChannelDef> &Channels() const { return channels_; }
    bool HasResolution() const { return hasResolution_; }
    ResolutionHalf Vertical() const { return vertical_; }
    ResolutionHalf Horizontal() const { return horizontal_; }
    JPCSeqDecoder *Codestream() const { return jpc_.get(); }

    // Decodes the image and renders component i through out[i] (image area corner at
    // out[i].first) in containers of `container` bytes. Sub-sampled components are not
    // supported.
    void DecodeInto(const OutputDesc *out, int container);
    // Renders image rows [y0, y1) (relative to the image area's corner): out[i].first is
    // the address of component i's first sample of row y0. The tiles are decoded a row of
    // tiles at a time, when their first row is asked for, and let go when the rows go
    // below them; the rows are made a strip of cells at a time, and are asked for from the
    // top (going back up works, at the cost of decoding again). Samples of tiles that never
    // came are zero.
    void RenderRows(int32_t y0, int32_t y1, const OutputDesc *out, int container);
    // Renders the rectangle `region` of the image at `reduce` resolution levels down (its
    // coordinates from the corner of the image area at that resolution, whose sides are the
    // image area's divided by 2^reduce, rounded up); out[i].first is the address of
    // component i's sample at the region's corner. Only the code-blocks the region needs
    // are decoded. A resolution the tiles do not have is not supported.
    void RenderRegion(const Rect &region, int reduce, const OutputDesc *out, int container);
    // What RenderRows needs before its first row: refuses sub-sampled components and
    // reads every tile-part, so that faults of the stream's structure come out here.
    void Prepare();
    // The size of the cells that each level of a tile is reconstructed in (and the height
    // of the strips of rows that RenderRows makes at a time); any size gives the same
    // samples.
    void SetCellSize(int32_t width, int32_t height);

private:
    DecodeWindow Window(int reduce) const;
    // Renders the strip of image rows that holds row y into strip_.
    void RenderStrip(int32_t y);
    int32_t cellWidth_ = kDefaultCellWidth, cellHeight_ = kDefaultCellHeight;
    std::vector<uint8_t> strip_;
    int32_t stripTop_ = 0, stripRows_ = 0;
    int stripContainer_ = 0;
    void CheckSampling() const;
    int64_t tileRow_ = -1;
    std::vector<DecodedTile> rowTiles_;
    int kind_;
    Rect area_;
    std::vector<ComponentInfo> comps_;
    int32_t colourSpace_ = 0;
    bool hasPalette_ = false;
    Palette palette_;
    std::vector<ChannelDef> channels_;
    bool hasResolution_ = false;
    ResolutionHalf vertical_, horizontal_;
    Ref<JPCSeqDecoder> jpc_;
};

} // namespace ZelkoJ2
