// zelkoj2_encode: codes a binary PGM or PPM (8-bit) into a JPEG 2000 codestream, reading
// the picture one row at a time, so that the memory is the encoder's own; for
// scripts/bench-scale.sh where a picture is larger than the program's work areas take.
//
//   zelkoj2_encode IN.pnm OUT.j2k [RATIO]     lossless, or lossy to RATIO:1
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ZelkoJ2_Encoder.h"

using namespace ZelkoJ2;

namespace {

class FileOut : public OutStream {
public:
    explicit FileOut(FILE *f) : f_(f) {}
    void Write(const void *bytes, size_t count) override {
        if (std::fwrite(bytes, 1, count, f_) != count) OutStreamError::Raise("zelkoj2_encode", __LINE__);
    }

private:
    FILE *f_;
};

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zelkoj2_encode IN.pnm OUT.j2k [RATIO]\n");
        return 2;
    }
    FILE *in = std::fopen(argv[1], "rb");
    char kind = 0;
    int w = 0, h = 0, maxv = 0;
    // The header's numbers, with comment lines skipped.
    auto number = [&](int &v) {
        int ch;
        while ((ch = std::fgetc(in)) != EOF) {
            if (ch == '#') {
                while ((ch = std::fgetc(in)) != EOF && ch != '\n') {
                }
            } else if (ch > ' ') {
                std::ungetc(ch, in);
                return std::fscanf(in, "%d", &v) == 1;
            }
        }
        return false;
    };
    if (!in || std::fscanf(in, "P%c", &kind) != 1 || (kind != '5' && kind != '6') || !number(w) || !number(h) ||
        !number(maxv) || maxv != 255 || w <= 0 || h <= 0) {
        std::fprintf(stderr, "zelkoj2_encode: not an 8-bit PGM or PPM: %s\n", argv[1]);
        return 1;
    }
    std::fgetc(in);
    FILE *out = std::fopen(argv[2], "wb");
    if (!out) return 1;
    const int nc = kind == '5' ? 1 : 3;
    try {
        RateTarget rate{argc > 3 ? 1.0 / std::atof(argv[3]) : kLosslessRate, true};
        CodingOptions opt;
        opt.reversible = argc <= 3;
        Ref<OutStream> file(new FileOut(out));
        Ref<ByteWriter> writer(new ByteWriter(file));
        Ref<CodestreamEncoder> enc(new CodestreamEncoder(w, h, std::vector<ComponentInfo>(size_t(nc), ComponentInfo{false, 8}),
                                                         rate, opt, Ref<OutStream>(new ByteWriterStream(writer))));
        std::vector<uint8_t> row(size_t(w) * nc);
        SampleDesc d[3];
        int order[3] = {0, 1, 2};
        for (int c = 0; c < nc; ++c) d[c] = SampleDesc{row.data() + c, nc, 1};
        for (int y = 0; y < h; ++y) {
            if (std::fread(row.data(), 1, row.size(), in) != row.size()) {
                std::fprintf(stderr, "zelkoj2_encode: short file\n");
                return 1;
            }
            enc->PutRow(d, order, 1);
        }
        writer->Flush();
    } catch (...) {
        std::fprintf(stderr, "zelkoj2_encode: coding failed\n");
        return 1;
    }
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}
