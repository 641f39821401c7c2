// zelkoj2_region: decodes a rectangle of a JPEG 2000 file at a reduced resolution through
// FullSeqDecoder::RenderRegion, as scripts/bench-scale.sh times it.
//
//   zelkoj2_region FILE X0 Y0 WIDTH HEIGHT REDUCE [OUT.pnm]
//
// The rectangle is in the coordinates of the image at that resolution (clipped to it).
// Prints the size decoded and a sum of the samples; OUT gets the samples of up to three
// 8-bit components as PGM or PPM.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ZelkoJ2_Decoder.h"

using namespace ZelkoJ2;

namespace {

// The file read as the decoder asks, through stdio.
class StdioInStream : public InStream {
public:
    explicit StdioInStream(FILE *f) : f_(f) {
        fseeko(f_, 0, SEEK_END);
        size_ = ftello(f_);
        fseeko(f_, 0, SEEK_SET);
    }
    ~StdioInStream() override { std::fclose(f_); }
    int64_t Length() const override { return size_; }

protected:
    size_t ReadSource(uint8_t *buffer, size_t count) override { return std::fread(buffer, 1, count, f_); }
    bool SeekSource(int64_t pos) override { return pos >= 0 && pos <= size_ && fseeko(f_, pos, SEEK_SET) == 0; }

private:
    FILE *f_;
    int64_t size_ = 0;
};

} // namespace

int main(int argc, char **argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: zelkoj2_region FILE X0 Y0 WIDTH HEIGHT REDUCE [OUT.pnm]\n");
        return 2;
    }
    try {
        FILE *file = std::fopen(argv[1], "rb");
        if (!file) {
            std::fprintf(stderr, "zelkoj2_region: cannot open %s\n", argv[1]);
            return 1;
        }
        Ref<InStream> in(new StdioInStream(file));
        Ref<FullSeqDecoder> dec = MakeRef<FullSeqDecoder>(in, false);
        const int reduce = std::atoi(argv[6]);
        const Rect a = dec->ImageArea();
        const int64_t f = int64_t(1) << reduce;
        const int64_t iw = CeilDiv(int64_t(a.x1), f) - CeilDiv(a.x0, f), ih = CeilDiv(int64_t(a.y1), f) - CeilDiv(a.y0, f);
        int64_t x0 = std::atoll(argv[2]), y0 = std::atoll(argv[3]);
        int64_t x1 = std::min<int64_t>(iw, x0 + std::atoll(argv[4])), y1 = std::min<int64_t>(ih, y0 + std::atoll(argv[5]));
        x0 = std::max<int64_t>(0, x0);
        y0 = std::max<int64_t>(0, y0);
        if (x1 <= x0 || y1 <= y0) {
            std::fprintf(stderr, "empty region\n");
            return 1;
        }
        const int nc = int(dec->Components().size());
        const size_t w = size_t(x1 - x0), h = size_t(y1 - y0);
        std::vector<uint8_t> px(w * h * size_t(nc));
        std::vector<OutputDesc> d{size_t(nc)};
        for (int c = 0; c < nc; ++c) d[size_t(c)] = OutputDesc{px.data() + c, nc, ptrdiff_t(w) * nc};
        dec->RenderRegion(Rect{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)}, reduce, d.data(), 1);
        uint64_t sum = 0;
        for (uint8_t v : px) sum += v;
        std::printf("%zu x %zu x %d, sum %llu\n", w, h, nc, (unsigned long long)sum);
        if (argc > 7 && (nc == 1 || nc >= 3)) {
            FILE *o = std::fopen(argv[7], "wb");
            if (!o) return 1;
            int oc = nc == 1 ? 1 : 3;
            std::fprintf(o, "P%c\n%zu %zu\n255\n", oc == 1 ? '5' : '6', w, h);
            for (size_t i = 0; i < w * h; ++i) std::fwrite(px.data() + i * size_t(nc), 1, size_t(oc), o);
            std::fclose(o);
        }
    } catch (...) {
        std::fprintf(stderr, "zelkoj2_region: cannot decode %s\n", argv[1]);
        return 1;
    }
    return 0;
}
