// Tests of the codec base: allocation, errors, streams, geometry, MQ coder, tag trees.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ZelkoJ2_Errors.h"
#include "ZelkoJ2_ForwardDwt.h"
#include "ZelkoJ2_Geometry.h"
#include "ZelkoJ2_Memory.h"
#include "ZelkoJ2_MqCoder.h"
#include "ZelkoJ2_TagTree.h"
#include "ZelkoJ2_Types.h"

using namespace ZelkoJ2;

// A request for zero bytes must still give a block of its own: not null, and different from other
// live blocks, so that each can be released separately. Releasing null has to be harmless.
TEST(ZelkoJ2Base, AllocateZeroGivesDistinctBlocks) {
    void *a = Allocate(0), *b = Allocate(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    Release(a);
    Release(b);
    Release(nullptr);
}

TEST(ZelkoJ2Base, ErrorFamilyCarriesSourceAndCatchesByBase) {
    try {
        EndOfFileError::Raise("ZelkoJ2_Types", 12);
    } catch (const InStreamError &e) {
        EXPECT_STREQ(e.SourceFile(), "ZelkoJ2_Types");
        EXPECT_EQ(e.Line(), 12);
    }
    // The flag is what fails the test if Raise returned normally, because then no handler would
    // run.
    bool caught = false;
    try {
        SIZMarkerError::Raise("x", 1);
    } catch (const FormatError &) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    // The output error is not a runtime error: only its own class catches it.
    caught = false;
    // The handlers are nested so that a RuntimeError base would be noticed: the inner one would
    // take the error first and fail the test. The outer one is reached only when the inner does
    // not match.
    try {
        try {
            OutStreamError::Raise("x", 1);
        } catch (const RuntimeError &) {
            FAIL() << "output error caught as runtime error";
        }
    } catch (const OutStreamError &) {
        caught = true;
    }
    EXPECT_TRUE(caught);
}

TEST(ZelkoJ2Base, RoundingHalfAwayFromZero) {
    // The exact halves tell the rule apart from its neighbours: 2.5 gives 3 where rounding half to
    // even gives 2, and -2.5 gives -3 where floor(x + 0.5) gives -2.
    struct { double in; int32_t out; } cases[] = {{2.5, 3}, {-2.5, -3}, {0.49, 0}, {-0.5, -1}, {1.5, 2}, {-1.49, -1}};
    for (auto &c : cases) EXPECT_EQ(RoundToInt(c.in), c.out) << c.in;
    double src[4] = {0.5, -0.5, 2.4, -7.6};
    int32_t dst[4] = {};
    // Steps of 1 and 2 over a 2 x 2 block visit all four elements of both arrays, so dst[i]
    // answers src[i].
    DoublesToInts({src, 1, 2}, {dst, 1, 2}, 2, 2);
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(dst[1], -1);
    EXPECT_EQ(dst[2], 2);
    EXPECT_EQ(dst[3], -8);
}

TEST(ZelkoJ2Base, BandToParent) {
    // Band sample u lies at 2u in the parent on a low-pass axis and at 2u + 1 on a high-pass one,
    // and the end is one past the last sample. For kHH, x from 1 to 4 becomes 2 * 1 + 1 = 3 to 2 *
    // 3 + 1 + 1 = 8. For kLL it becomes 2 to 7. An empty band gives the default Rect, not a
    // shifted empty one.
    EXPECT_EQ(BandToParent(Rect{1, 2, 4, 5}, kHH), (Rect{3, 5, 8, 10}));
    EXPECT_EQ(BandToParent(Rect{1, 2, 4, 5}, kLL), (Rect{2, 4, 7, 9}));
    EXPECT_EQ(BandToParent(Rect{3, 3, 3, 9}, kHL), Rect{});
}

namespace {
// An input stream over bytes in memory that counts its source calls.
class MemIn : public InStream {
public:
    explicit MemIn(std::vector<uint8_t> d) : data_(std::move(d)) {}
    int64_t Length() const override { return int64_t(data_.size()); }
    int seeks = 0;

protected:
    // Gives fewer bytes than asked near the end and 0 at the end. pos_ must never exceed the size,
    // or the subtraction would wrap; SeekSource stores its position unchecked and so relies on
    // being given one within the data.
    size_t ReadSource(uint8_t *buf, size_t n) override {
        size_t k = std::min(n, data_.size() - pos_);
        std::memcpy(buf, data_.data() + pos_, k);
        pos_ += k;
        return k;
    }
    bool SeekSource(int64_t p) override {
        ++seeks;
        pos_ = size_t(p);
        return true;
    }

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
};
} // namespace

TEST(ZelkoJ2Base, InStreamKeepsBytesBehindTheCursorAfterRefill) {
    std::vector<uint8_t> d(1000);
    // Multiplying by the odd number 7 makes the pattern repeat only after 256 bytes, so a cursor
    // that is off by a few bytes reads a different value.
    for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(i * 7);
    Ref<MemIn> s(new MemIn(d));
    std::vector<uint8_t> got(300);
    ASSERT_EQ(s->Read(got.data(), 256), 256u);
    EXPECT_EQ(s->GetByte(), d[256]); // refill
    EXPECT_EQ(s->Position(), 257);
    // Position 241 lies before the refill at 256. The source call count staying at 0 shows that
    // the bytes come from what the stream kept, not from reading the source again.
    ASSERT_TRUE(s->Seek(257 - 16));
    EXPECT_EQ(s->seeks, 0);
    EXPECT_EQ(s->GetByte(), d[241]);
    // Two-byte values are big-endian: d[242] = 0x9E and d[243] = 0xA5 give 0x9EA5.
    EXPECT_EQ(s->Get16(), uint16_t(d[242] << 8 | d[243]));
    // Positions outside the data are refused, by a false answer or by an exception depending on
    // the call, and the stream stays usable: the seek to the last byte still works afterwards.
    EXPECT_FALSE(s->Seek(-1));
    EXPECT_THROW(s->SeekOrRaise(-1), RepositionError);
    EXPECT_FALSE(s->Seek(1001));
    ASSERT_TRUE(s->Seek(999));
    EXPECT_EQ(s->GetByte(), d[999]);
    EXPECT_THROW(s->GetByte(), EndOfFileError);
}

namespace {
class FailingOut : public OutStream {
public:
    void Write(const void *, size_t) override { OutStreamError::Raise("test", __LINE__); }
};
} // namespace

TEST(ZelkoJ2Base, ByteWriterPassesFullBuffersAndFlushes) {
    Ref<ByteBuffer> buf(new ByteBuffer);
    {
        // This second Ref is made from a raw pointer while buf holds its own, so the reference
        // count has to live in the object. The buffer must survive the writer, since it is read
        // after the inner scope.
        Ref<ByteWriter> w(new ByteWriter(Ref<OutStream>(buf.get())));
        for (int i = 0; i < 5000; ++i) w->PutByte(uint8_t(i));
        // Of the 5000 bytes one full buffer of 4096 has been handed on. The other 904 stay in the
        // writer until its destruction at the end of the scope flushes them.
        EXPECT_EQ(buf->Size(), 4096u);
        EXPECT_EQ(w->BytesPassed(), 4096u);
    }
    ASSERT_EQ(buf->Size(), 5000u);
    EXPECT_EQ(buf->Data()[4999], uint8_t(4999));
    // A failing last flush on destruction is swallowed; an explicit flush reports it.
    Ref<ByteWriter> w(new ByteWriter(Ref<OutStream>(new FailingOut)));
    w->PutByte(1);
    EXPECT_THROW(w->Flush(), OutStreamError);
    // This byte makes sure that something is pending when the writer is destroyed, so the
    // destructor's flush really meets the failing stream. An exception leaving a destructor would
    // normally end the program.
    w->PutByte(2);
    EXPECT_NO_THROW(w.reset());
}

TEST(ZelkoJ2Geometry, ResolutionsOfThirtyTwoLevels) {
    Rect tc{0, 0, 1000, 1000};
    // Resolution r of n levels divides the corners by 2^(n - r), rounding up. Resolution 0 of 32
    // divides by 2^32, which a 32-bit shift cannot express; resolution 22 divides by 1024, and
    // 1000 / 1024 still rounds up to 1. With one level, {3, 0, 10, 5} gives 2, 0, 5, 3.
    EXPECT_EQ(ResolutionRect(tc, 32, 0), (Rect{0, 0, 1, 1}));
    EXPECT_EQ(ResolutionRect(tc, 32, 22), (Rect{0, 0, 1, 1}));
    EXPECT_EQ(ResolutionRect(tc, 32, 32), tc);
    EXPECT_EQ(ResolutionRect(Rect{3, 0, 10, 5}, 1, 0), (Rect{2, 0, 5, 3}));
}

TEST(ZelkoJ2Geometry, BandsOfOddRectangles) {
    // A low-pass axis takes ceil(x / 2), a high-pass one ceil((x - 1) / 2). For kHL of {3, 5, 10,
    // 8}, x runs from 1 to ceil(9 / 2) = 5 and y from 3 to 4. An empty band keeps the extent of
    // its other axis, and negative corners must round up too: ceil(1 / 2) = 1, but (-3 - 1) / 2 =
    // -2.
    struct { Rect res; int kind; Rect band; } cases[] = {
        {{0, 0, 1, 1}, kHL, {0, 0, 0, 1}},
        {{0, 0, 1, 1}, kLH, {0, 0, 1, 0}},
        {{3, 5, 10, 8}, kHL, {1, 3, 5, 4}},
        {{3, 5, 10, 8}, kLH, {2, 2, 5, 4}},
        {{3, 5, 10, 8}, kHH, {1, 2, 5, 4}},
        {{-3, -3, 2, 2}, kHH, {-2, -2, 1, 1}},
    };
    for (auto &c : cases) EXPECT_EQ(BandRect(c.res, c.kind), c.band);
}

TEST(ZelkoJ2Geometry, TileGridAndPrecincts) {
    ImageSiz s;
    s.xsiz = 100;
    s.ysiz = 50;
    s.xosiz = 3;
    s.xtsiz = 40;
    s.ytsiz = 40;
    EXPECT_EQ(s.TileColumns(), 3u);
    EXPECT_EQ(s.TileRows(), 2u);
    // Tiles are clipped to the image area: tile 0 starts at the image offset 3, and tile 5 (column
    // 2, row 1) would reach 120 x 80 but stops at 100 x 50.
    EXPECT_EQ(s.TileRect(0), (Rect{3, 0, 40, 40}));
    EXPECT_EQ(s.TileRect(5), (Rect{80, 40, 100, 50}));
    PrecinctGrid g = PrecinctGridOf(Rect{3, 0, 40, 40}, 15, 15);
    EXPECT_EQ(g.Count(), 1);
    // Blocks of 2^6 = 64 are aligned to coordinate 0, not to the band's corner. So 30 to 200
    // touches columns 0 to 3, where counting from 30 would give three, and the first block is cut
    // to 30 to 64.
    BlockGrid b = BlockGridOf(Rect{30, 0, 200, 64}, 6, 6);
    EXPECT_EQ(b.c0, 0);
    EXPECT_EQ(b.c1, 4);
    EXPECT_EQ(b.Rows(), 1);
    EXPECT_EQ(BlockRect(Rect{30, 0, 200, 64}, 0, 0, 6, 6), (Rect{30, 0, 64, 64}));
}

TEST(ZelkoJ2Geometry, ProgressionOrders) {
    // The keys disagree on purpose: a is smaller in the first and third fields, b in the second.
    // Only order 0, which compares layers first, puts b ahead. 7 is none of the five progression
    // orders and gives the same answer as 0.
    PacketKey a{0, 1, 0, 0, 0}, b{1, 0, 1, 0, 0};
    struct { int order; bool aFirst; } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}, {7, false}};
    for (auto &c : cases) EXPECT_EQ(PacketBefore(c.order, a, b), c.aFirst) << c.order;
}

TEST(ZelkoJ2Mq, UniformContextNeverAdapts) {
    ByteBuffer out;
    MqEncoder enc;
    enc.Init(&out);
    // This is a reference to the shared object, not a copy, so an adapting step here would show in
    // every other use of it.
    MqContext &u = g_uniformContext;
    for (int i = 0; i < 100; ++i) enc.Encode(u, uint32_t(i % 3 == 0));
    EXPECT_EQ(u.state, 46u);
    EXPECT_EQ(u.mps, 0u);
}

// Every pass length lets a decoder that sees 1-bits after it decode all the pass's symbols.
TEST(ZelkoJ2Mq, PassLengthsDecodeEveryPass) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 60; ++trial) {
        bool predictable = trial % 3 == 0;
        int passes = 1 + trial % 7;
        std::vector<std::vector<std::pair<int, int>>> symbols(passes);
        ByteBuffer out;
        MqEncoder enc;
        enc.Init(&out);
        MqContext ctx[18];
        ResetBlockContexts(ctx);
        std::vector<uint32_t> ends;
        for (int p = 0; p < passes; ++p) {
            // The first ten trials have 0 to 3 symbols a pass, which gives empty passes and passes
            // that end before a byte has come out. Later ones have up to 299.
            int n = int(rng() % (trial < 10 ? 4 : 300));
            for (int i = 0; i < n; ++i) {
                int c = int(rng() % 18);
                // Contexts 0 to 8 see a 1 in a tenth of the cases and adapt strongly; the others
                // see even odds.
                int bit = (rng() % 10) < (c < 9 ? 1u : 5u) ? 1 : 0;
                symbols[p].push_back({c, bit});
                enc.Encode(ctx[c], uint32_t(bit));
            }
            // EndPass only marks a boundary inside the running segment. Terminate closes the
            // segment and then gives the lengths of all passes at once, each counted from the
            // segment's start.
            if (p + 1 < passes) enc.EndPass();
            else enc.Terminate(predictable, ends);
        }
        ASSERT_EQ(ends.size(), size_t(passes));
        for (int p = 0; p < passes; ++p) {
            if (p) {
                ASSERT_GE(ends[p], ends[p - 1]);
            }
            // A trailing 0xFF would be wasted, as the decoder reads 1-bits past the length anyway.
            // The test for a length above 0 keeps the index from going below the first byte.
            if (ends[p] > 0 && p + 1 < passes) {
                EXPECT_NE(out.Data()[ends[p] - 1], 0xFF);
            }
            MqDecoder dec;
            dec.Start(out.Data(), ends[p]);
            MqDecContext dctx[18];
            ResetBlockDecContexts(dctx);
            // Decoding restarts from the first pass with fresh contexts for every length, because
            // both the coder's registers and the adapted states run on from pass to pass.
            for (int q = 0; q <= p; ++q)
                for (auto &s : symbols[q])
                    ASSERT_EQ(dec.Decode(dctx[s.first]), uint32_t(s.second)) << "trial " << trial << " pass " << p;
        }
    }
}

// The decoder, which holds many bits ahead, against a plain one holding a single byte, on
// arbitrary bytes: 0xFF followed by bytes with the high bit set (up to 0x8F, 7 bits each),
// by marker bytes (1-bits from there on), and segments ending in the middle of a decision.
TEST(ZelkoJ2Mq, DecoderFollowsTheOneByteDecoderOverAnyBytes) {
    // The reference decoder: a is the interval, the upper half of c is compared with the
    // probability, and ct counts the shifts left before the next byte is needed. It keeps a
    // reference to the bytes, which must outlive it.
    struct Plain {
        const std::vector<uint8_t> &d;
        size_t pos = 0;
        uint32_t a = 0x8000, c = 0;
        int ct = 0;
        // Past the end every byte reads as 0xFF, so ByteIn takes its marker branch there and
        // supplies 1-bits for ever.
        uint32_t At(size_t i) const { return i < d.size() ? d[i] : 0xFF; }
        void ByteIn() {
            if (At(pos) == 0xFF) {
                // A marker is not consumed: pos stays on the 0xFF, so each later call comes back
                // to this branch.
                if (At(pos + 1) > 0x8F) {
                    c += 0xFF00;
                    ct = 8;
                } else {
                    ++pos;
                    // The byte after 0xFF carries 7 bits, so it is shifted by 9 instead of 8 and
                    // its high bit adds into the bits already in c.
                    c += At(pos) << 9;
                    ct = 7;
                }
            } else {
                ++pos;
                c += At(pos) << 8;
                ct = 8;
            }
        }
        explicit Plain(const std::vector<uint8_t> &bytes) : d(bytes) {
            c = At(0) << 16;
            ByteIn();
            c <<= 7;
            ct -= 7;
        }
        uint32_t Decode(MqContext &cx) {
            const uint32_t qe = MqTable::Qe[cx.state];
            uint32_t bit;
            a -= qe;
            const bool mpsPath = (c >> 16) >= qe;
            if (mpsPath) {
                c -= qe << 16;
                // With the top bit of a still set there is nothing to renormalise, and the context
                // does not adapt.
                if (a & 0x8000) return cx.mps;
            }
            // When the remaining interval is smaller than qe the two symbols trade places. With a
            // = 0x8000 and qe = 0x5601, a becomes 0x29FF, so the upper path yields the less
            // probable symbol and the lower path the more probable one.
            const bool lps = mpsPath ? a < qe : a >= qe;
            if (!mpsPath) a = qe;
            if (lps) {
                // The bit must be taken before Set, which may flip cx.mps.
                bit = 1 - cx.mps;
                cx.Set(MqTable::Nlps[cx.state], cx.mps ^ MqTable::Switch[cx.state]);
            } else {
                bit = cx.mps;
                cx.Set(MqTable::Nmps[cx.state], cx.mps);
            }
            do {
                if (ct == 0) ByteIn();
                a <<= 1;
                c <<= 1;
                --ct;
            } while (!(a & 0x8000));
            return bit;
        }
    };
    std::mt19937 rng(11);
    const struct {
        const char *name;
        size_t len;
        int ffPercent;     // of the bytes, 0xFF
        uint32_t afterFF;  // what follows 0xFF: 0 any byte, else a byte from afterFF to afterFF + 15
    } kinds[] = {
        {"random", 200, 0, 0},
        {"many 0xFF", 200, 20, 0},
        {"0xFF then high bit", 300, 30, 0x80},
        {"0xFF then marker", 100, 3, 0x90},
        {"one byte", 1, 0, 0},
        {"empty", 0, 0, 0},
    };
    for (const auto &k : kinds)
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<uint8_t> bytes(k.len);
            for (size_t i = 0; i < bytes.size(); ++i) {
                const bool ff = int(rng() % 100) < k.ffPercent;
                bytes[i] = ff ? 0xFF : uint8_t(rng());
                // Tests the byte as finally stored, so it also follows a 0xFF that came from the
                // random generator. From 0x80 the range ends at 0x8F, still data; from 0x90 every
                // value is a marker.
                if (i > 0 && bytes[i - 1] == 0xFF && k.afterFF) bytes[i] = uint8_t(k.afterFF + rng() % 16);
            }
            Plain plain(bytes);
            MqDecoder dec;
            dec.Start(bytes.data(), bytes.size());
            // a second decoder as the block decoder's passes use it: through a copy of its
            // registers, handed back at the end of each run of decisions (a pass)
            MqDecoder passes;
            passes.Start(bytes.data(), bytes.size());
            MqDecRegs regs = passes.Regs();
            MqContext ref[18];
            ResetBlockContexts(ref);
            MqDecContext ctx[18], ctx2[18];
            ResetBlockDecContexts(ctx);
            ResetBlockDecContexts(ctx2);
            for (int i = 0; i < 4000; ++i) {
                const int c = int(rng() % 18);
                const uint32_t want = plain.Decode(ref[c]);
                // Both decoders mix their two decode calls over the same contexts, in different
                // rhythms (every second, every third), so either call must leave exactly the state
                // the other expects.
                const uint32_t got = (i & 1) ? dec.DecodeFlat(ctx[c]) : dec.Decode(ctx[c]);
                ASSERT_EQ(got, want) << k.name << " trial " << trial << " decision " << i;
                const uint32_t got2 = (i % 3) ? passes.DecodeFlat(regs, ctx2[c]) : passes.Decode(regs, ctx2[c]);
                ASSERT_EQ(got2, want) << k.name << " trial " << trial << " decision " << i << " (copied registers)";
                if (i % 97 == 96) {
                    passes.Regs() = regs;
                    regs = passes.Regs();
                }
            }
        }
}

// The block encoder's passes code through one-word contexts and a copy of the registers:
// the same bytes as the three-field contexts, and every symbol decodes.
TEST(ZelkoJ2Mq, OneWordContextsCodeTheSameBytes) {
    std::mt19937 rng(9);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<std::pair<int, int>> symbols;
        const int n = 50 + int(rng() % 3000);
        for (int i = 0; i < n; ++i) {
            const int c = int(rng() % 19); // 18: the never-adapting context
            const int skew = trial % 4 == 0 ? 5 : (c < 9 ? 1 : 4);
            symbols.push_back({c, (rng() % 10) < unsigned(skew) ? 1 : 0});
        }
        ByteBuffer a, b;
        MqEncoder ea, eb;
        ea.Init(&a);
        eb.Init(&b);
        MqContext ctx[18];
        ResetBlockContexts(ctx);
        // A copy, so that coding with it cannot touch the global context.
        MqContext uniform = g_uniformContext;
        MqDecContext word[19];
        ResetBlockDecContexts(word);
        // The reset serves arrays of 18 contexts elsewhere, so entry 18 is set by hand, to the
        // same state 46 as the uniform context.
        word[18] = MqDecInitial(46);
        MqRegs r = eb.Regs();
        for (size_t i = 0; i < symbols.size(); ++i) {
            const auto [c, bit] = symbols[i];
            ea.Encode(c == 18 ? uniform : ctx[c], uint32_t(bit));
            if (i % 3 == 0) eb.Encode(r, word[c], uint32_t(bit));
            else eb.EncodeFlat(r, word[c], uint32_t(bit));
        }
        // The registers must go back before Terminate, which would otherwise flush the encoder's
        // old ones and lose the symbols coded through the copy.
        eb.Regs() = r;
        std::vector<uint32_t> endsA, endsB;
        ea.Terminate(trial % 2 == 0, endsA);
        eb.Terminate(trial % 2 == 0, endsB);
        // Sizes are compared first because memcmp reads a.Size() bytes from both buffers.
        ASSERT_EQ(a.Size(), b.Size()) << "trial " << trial;
        ASSERT_EQ(std::memcmp(a.Data(), b.Data(), a.Size()), 0) << "trial " << trial;
        MqDecoder dec;
        dec.Start(b.Data(), b.Size());
        MqDecContext dctx[19];
        ResetBlockDecContexts(dctx);
        dctx[18] = MqDecInitial(46);
        for (auto &s : symbols) ASSERT_EQ(dec.Decode(dctx[s.first]), uint32_t(s.second)) << "trial " << trial;
    }
}

TEST(ZelkoJ2Mq, MpsOnlyPassAtSegmentStartCanBeEmpty) {
    ByteBuffer out;
    MqEncoder enc;
    enc.Init(&out);
    MqContext ctx[18];
    ResetBlockContexts(ctx);
    enc.Encode(ctx[0], 0);
    enc.EndPass();
    // These symbols put real bytes after the first pass, so its length of 0 is not just the result
    // of an empty output: 1-bits alone are enough to decode its single 0.
    for (int i = 0; i < 500; ++i) enc.Encode(ctx[5], uint32_t(i & 1));
    std::vector<uint32_t> ends;
    enc.Terminate(false, ends);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], 0u);
}

TEST(ZelkoJ2TagTree, BitsOfAKnownTree) {
    // 3 x 1 leaves with values 1, 0, 2: inclusion against layer 0 of leaf 1 then value.
    ByteBuffer out;
    HeaderBitWriter bw(&out);
    TagTreeEncoder t(3, 1);
    // Inner nodes hold the smallest value below them, so the leaves are set before coding starts.
    // The node over leaves 0 and 1 and the root are both 0, which is why each answers "1" for
    // layer 0.
    t.SetLeaf(0, 0, 1);
    t.SetLeaf(1, 0, 0);
    t.SetLeaf(2, 0, 2);
    EXPECT_FALSE(t.EncodeInclusion(bw, 0, 0, 0)); // root "1", node "1", leaf0 "0"
    EXPECT_TRUE(t.EncodeInclusion(bw, 1, 0, 0));  // shared nodes known: leaf1 "1"
    bw.Finish();
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_EQ(out.Data()[0], 0xD0); // 1 1 0 1 then zeros
}

TEST(ZelkoJ2TagTree, HeaderWriterStuffsAfterFF) {
    ByteBuffer out;
    HeaderBitWriter bw(&out);
    bw.PutBits(0xFF, 8);
    bw.PutBits(0x7F, 7); // the byte after 0xFF carries 7 bits
    bw.PutBits(0xFF, 8);
    // The 23 bits fill three bytes as 8 + 7 + 8, so no bits are pending here, yet Finish still has
    // to add a byte.
    bw.Finish();
    ASSERT_EQ(out.Size(), 4u);
    EXPECT_EQ(out.Data()[0], 0xFF);
    EXPECT_EQ(out.Data()[1], 0x7F);
    EXPECT_EQ(out.Data()[2], 0xFF);
    EXPECT_EQ(out.Data()[3], 0x00); // a header never ends with 0xFF
}

TEST(ZelkoJ2Dwt, GainTablesMatchTheirDefinition) {
    struct { bool rev; int nb; double ll, hl, hh; } rows[] = {
        {true, 1, 9.0, 4.3125, 2.066406},          {true, 2, 7.5625, 2.535156, 0.849854},
        {true, 3, 7.222656, 2.131104, 0.628799},   {true, 16, 7.111111, 2.0, 0.5625},
        {false, 1, 15.459166, 4.090801, 1.082507}, {false, 2, 16.994263, 3.987260, 0.935506},
        {false, 3, 17.710396, 4.375141, 1.080826}, {false, 16, 18.002154, 4.623233, 1.187318},
    };
    // Gains are products of a row and a column gain, so hl squared equals ll times hh: in the
    // first row 4.3125^2 = 18.5977 = 9 * 2.066406. This is also why kLH is checked against hl. The
    // tolerance covers the six decimals of the table.
    for (auto &r : rows) {
        EXPECT_NEAR(SynthesisGainTable(r.rev, r.nb, kLL), r.ll, 2e-6) << r.rev << " " << r.nb;
        EXPECT_NEAR(SynthesisGainTable(r.rev, r.nb, kHL), r.hl, 2e-6);
        EXPECT_NEAR(SynthesisGainTable(r.rev, r.nb, kLH), r.hl, 2e-6);
        EXPECT_NEAR(SynthesisGainTable(r.rev, r.nb, kHH), r.hh, 2e-6);
    }
    EXPECT_DOUBLE_EQ(SynthesisGain(true, 0, kLL), 1.0);
}

TEST(ZelkoJ2Dwt, SingleSampleRules53) {
    int32_t v[1] = {7};
    // A lone sample at an odd coordinate counts as high-pass and is doubled on that axis, 7 to 14
    // to 28. At an even coordinate it is low-pass and stays as it is.
    ForwardDwt53Level(v, 1, Rect{1, 1, 2, 2}); // odd column and odd row: doubled twice
    EXPECT_EQ(v[0], 28);
    v[0] = 7;
    ForwardDwt53Level(v, 1, Rect{0, 0, 1, 1});
    EXPECT_EQ(v[0], 7);
}

#include "ZelkoJ2_RateAllocator.h"

TEST(ZelkoJ2Rate, HullsAndThresholdSearch) {
    // Block 0: all zero (only P0). Block 1: a zero-byte pass that lowers distortion, then
    // collinear points (the middle one is skipped), then a pass that gains nothing.
    std::vector<std::vector<RdPoint>> pts = {
        {{0, 0}},
        {{0, 100}, {0, 90}, {10, 80}, {20, 70}, {30, 40}, {40, 40}},
    };
    // Each point is a rate and the distortion left, and the answers are indices into a block's
    // points, so 0 means that no pass is taken. From (0, 90) the slopes are 10 / 10 = 1, 20 / 20 =
    // 1 and 50 / 30 = 1.67, so the hull jumps to index 4.
    RateAllocator a(pts);
    auto all = a.AllocateAll();
    EXPECT_EQ(all[0], 0);
    EXPECT_EQ(all[1], 4); // the pass after the last hull point is never chosen
    // Below every non-zero threshold's rate only zero-byte passes are taken.
    auto low = a.AllocateBytes(5);
    EXPECT_EQ(low[1], 1);
    // The hull goes from (0, 90) straight to (30, 40), the steepest descent; the search
    // takes the last threshold only when its rate is below the target.
    EXPECT_EQ(a.Thresholds().size(), 2u);
    // Taking everything costs 30 bytes: a target of 30 is not above that and falls back to the
    // free pass, while 31 admits it.
    EXPECT_EQ(a.AllocateBytes(30)[1], 1);
    EXPECT_EQ(a.AllocateBytes(31)[1], 4);
    EXPECT_EQ(a.AllocateQuality(0.0)[1], 1);
    EXPECT_EQ(a.AllocateQuality(1.0)[1], 4);
    EXPECT_EQ(a.Thresholds().front(), 0.0);
}
