/*
 * Carries a save from stored options to a flushed file, for both the JP2 and the codestream
 * writer. Options are read through a SettingsAccessor, may be changed in a dialog, and become the
 * encoder's rate and coding records. StartWriting then hangs a WriterState on the record's
 * privateState, where WriteBand, EndWriting and CleanUp find it again. The calls must come in that
 * order, with one WriteBand per row. Codec exceptions stop at these functions and become result
 * codes.
 */
#include "J2WriterCommon.h"

#include "ZelkoJ2_ScratchFile.h"

#include <convio.h>
#include <convsettings.h>
#include <convuser.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <memory>

namespace j2kw {

using namespace ZelkoJ2;

// Both writers use this section name, so they share one set of stored options; changing it would
// make existing settings unreachable.
const char kSection[] = "JPEG 2000 Compressor";

void Validate(J2Options &o) {
    o.lossless = o.lossless ? 1 : 0;
    o.integer = o.integer ? 1 : 0;
    o.rateMode = o.rateMode ? 1 : 0;
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // replaced too; a test for <= 0 would let it through.
    if (!(o.rate > 0)) o.rate = 1.0;
    if (!(o.quality > 0)) o.quality = 1.0;
    // Values out of range go back to the default instead of the nearest limit: 70000 layers become
    // 1, and 40 levels become 5.
    if (o.layers < 1 || o.layers > 65535) o.layers = 1;
    if (o.levels < 0 || o.levels > 32) o.levels = 5;
}

// ---- settings ------------------------------------------------------------------------------

int ProfileSettingsAccessor::ReadInt(const char *key, int def) {
    return int(GetPrivateProfileIntA(section_, key, def, path_));
}

int ProfileSettingsAccessor::ReadString(const char *key, const char *def, char *out, int size) {
    return int(GetPrivateProfileStringA(section_, key, def, out, DWORD(size), path_));
}

int ProfileSettingsAccessor::WriteInt(const char *key, int value) {
    // Just large enough for the longest int, -2147483648, which is 11 characters plus the
    // terminator.
    char text[12];
    snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileStringA(section_, key, text, path_);
}

int ProfileSettingsAccessor::WriteString(const char *key, const char *text) {
    return WritePrivateProfileStringA(section_, key, text, path_);
}

int SectionSettingsAccessor::ReadInt(const char *key, int def) {
    return convsettings::ReadSectionInt(buffer_, key, section_, def, path_);
}

int SectionSettingsAccessor::ReadString(const char *key, const char *def, char *out, int size) {
    return convsettings::ReadSectionString(buffer_, key, section_, def, path_, out, size);
}

int SectionSettingsAccessor::WriteInt(const char *key, int value) {
    return convsettings::SetSectionInt(buffer_, key, value);
}

int SectionSettingsAccessor::WriteString(const char *key, const char *text) {
    return convsettings::SetSectionValue(buffer_, key, text);
}

namespace {
locale_t CLocale() {
    // Created on first use and kept for the life of the process. If creation fails it is null, and
    // both callers fall back to the process locale.
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}
} // namespace

// Under a locale with a decimal comma, plain strtod would stop at the point and read "1.5" as 1.
// Text that is no number gives 0, which Validate later turns into 1.0.
double ParseDouble(const char *text) {
    locale_t c = CLocale();
    return c ? strtod_l(text, nullptr, c) : strtod(text, nullptr);
}

void FormatDouble(char *out, size_t size, const char *format, double v) {
    locale_t c = CLocale();
    // Switches the locale of the calling thread only, so other threads are undisturbed; it must be
    // put back before returning, or the caller would go on in the C locale.
    locale_t old = c ? uselocale(c) : locale_t(0);
    snprintf(out, size, format, v);
    if (c) uselocale(old);
}

void ReadOptions(SettingsAccessor &s, J2Options &o) {
    o.lossless = s.ReadInt("IsLossless", 1) != 0;
    o.integer = s.ReadInt("IsInteger", 0) != 0;
    o.rateMode = s.ReadInt("IsRate", 1) != 0;
    char text[65];
    s.ReadString("Rate", "1.0", text, sizeof text);
    o.rate = ParseDouble(text);
    s.ReadString("Quality", "1.0", text, sizeof text);
    o.quality = ParseDouble(text);
    o.layers = s.ReadInt("LayerNumber", 1);
    o.levels = s.ReadInt("DecompLevels", 5);
    Validate(o);
}

int WriteOptions(SettingsAccessor &s, const J2Options &o) {
    char text[64];
    s.WriteInt("IsLossless", o.lossless);
    s.WriteInt("IsInteger", o.integer);
    s.WriteInt("IsRate", o.rateMode);
    FormatDouble(text, sizeof text, "%f", o.rate);
    s.WriteString("Rate", text);
    FormatDouble(text, sizeof text, "%f", o.quality);
    s.WriteString("Quality", text);
    s.WriteInt("LayerNumber", o.layers);
    return s.WriteInt("DecompLevels", o.levels);
}

// Lossless overrides the other choices. The flag tells the encoder how to take the number: true
// for a rate, false for a quality.
RateTarget MakeRateTarget(const J2Options &o) {
    if (o.lossless) return RateTarget{kLosslessRate, true};
    return o.rateMode ? RateTarget{o.rate, true} : RateTarget{o.quality, false};
}

CodingOptions MakeCodingOptions(const J2Options &o) {
    CodingOptions c;
    // Lossless output needs the reversible transform, so the integer option counts only for lossy
    // files.
    c.reversible = o.lossless ? true : o.integer != 0;
    c.levels = o.levels;
    c.layers = o.layers;
    c.mct = true;
    c.comment = true;
    c.sop = false;
    c.eph = false;
    c.blockStyle = 0;
    return c;
}

// ---- output --------------------------------------------------------------------------------

void FileOutStream::Write(const void *bytes, size_t count) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    while (count) {
        // The write call takes a 32-bit count, so larger blocks go out in pieces of at most 1 GiB:
        // 2.5 GiB becomes 1, 1 and 0.5. Without the cap, a 5 GiB count would wrap to 1 GiB.
        UINT n = UINT(count > 0x40000000 ? 0x40000000 : count);
        if (!convio::WriteAll(file_, p, n)) OutStreamError::Raise("ZelkoJ2_Types", __LINE__);
        p += n;
        count -= n;
    }
}

// ---- exports -------------------------------------------------------------------------------

// An output error of the codec's scratch file carries no platform error of its own: it
// gets the one its errno stands for, as a failed write of the file itself would have.
static void NoteScratchFailure() {
    switch (ZelkoJ2::TakeScratchFailure()) {
    // The failure was not the scratch file's, so the last error is left as it stands.
    case 0: return;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: SetLastError(ERROR_DISK_FULL); return;
    case ENOENT:
    case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND); return;
    case EACCES:
    case EPERM:
    case EROFS: SetLastError(ERROR_ACCESS_DENIED); return;
    default: SetLastError(ERROR_WRITE_FAULT); return;
    }
}

ConvResult WriteBand(ConvImageRecord *rec, BYTE *row) {
    if (!rec || !rec->privateState || !row) return CONV_FAILURE;
    auto *st = static_cast<WriterState *>(rec->privateState);
    try {
        const int n = st->components, b = st->bytesPerSample;
        SampleDesc descs[4];
        int order[4];
        for (int c = 0; c < n && c < 4; ++c) {
            // Describes the interleaved row as one strided view per component, without copying.
            // With three components of 2 bytes, component 1 starts at byte 2 and advances 6 bytes
            // per pixel.
            descs[c] = SampleDesc{row + c * b, ptrdiff_t(n) * b, 1};
            order[c] = c;
        }
        // Rows beyond the image height are accepted and ignored.
        if (st->rowsLeft <= 0) return CONV_OK;
        if (st->jp2) st->jp2->PutRow(descs, order, b);
        else st->encoder->PutRow(descs, order, b);
        // Counted only after the encoder took the row, so a row that failed leaves rowsLeft above
        // zero and EndWriting reports the file as incomplete.
        --st->rowsLeft;
        return CONV_OK;
    } catch (const OutStreamError &) {
        NoteScratchFailure();
        return CONV_OUTPUT_ERROR;
    } catch (...) {
        return CONV_FAILURE;
    }
}

// The file is complete only when its last bytes have reached the disk: the final flush
// happens here, where a failure can still be reported, rather than silently at clean-up.
ConvResult EndWriting(ConvImageRecord *rec) {
    if (!rec || !rec->privateState) return CONV_OK;
    auto *st = static_cast<WriterState *>(rec->privateState);
    try {
        if (st->rowsLeft > 0) return CONV_OUTPUT_ERROR; // rows missing: nothing was written
        if (st->writer) st->writer->Flush();
        return CONV_OK;
    } catch (const OutStreamError &) {
        return CONV_OUTPUT_ERROR;
    } catch (...) {
        return CONV_FAILURE;
    }
}

void CleanUp(ConvImageRecord *rec) {
    if (!rec || !rec->privateState) return;
    auto *st = static_cast<WriterState *>(rec->privateState);
    // Cleared before the delete, so a repeated call finds nothing to free. The file handle stays
    // open, as FileOutStream only borrows it.
    rec->privateState = nullptr;
    try {
        delete st;
    } catch (...) {
    }
}

ConvResult SetupOptions(ConvImageRecord *rec, ConvSectionBuffer *section, int showDialog, bool jp2, J2Options &o) {
    SectionSettingsAccessor acc(section, kSection, rec->settingsPath);
    ReadOptions(acc, o);
    if (showDialog) {
        INT_PTR r = jp2 ? RunJp2Dialog(rec->ownerWindow, o) : RunJpcDialog(rec->ownerWindow, o);
        // Leaves before WriteOptions, so cancelling keeps the stored options unchanged. Only 0
        // counts as cancel; a dialog that could not be shown (-1) lets the save go on.
        if (r == 0) return CONV_CANCELLED;
        Validate(o);
    }
    WriteOptions(acc, o);
    return CONV_OK;
}

void StoreState(ConvImageRecord *rec, WriterState *st) {
    rec->privateState = st;
    rec->planes = 1;
    rec->accessOffered = CONV_ACCESS_TOPDOWN;
    rec->rowDirection = CONV_ROWS_TOPDOWN;
    rec->rowsPerBand = 1;
    // Rows are packed without padding, matching the strides in WriteBand: 100 pixels of three
    // 2-byte components take 600 bytes.
    rec->bytesPerRow = rec->width * st->components * st->bytesPerSample;
    rec->layoutFlag1 = 0;
    rec->layoutFlag2 = 0;
    rec->bgrOrder = 0;
    rec->fixedBands = 0;
}

ConvResult StartWriting(ConvImageRecord *rec, int components, int bytesPerSample,
                        const std::function<void(WriterState &, ZelkoJ2::Ref<ZelkoJ2::OutStream>)> &open) {
    try {
        ZelkoJ2::Ref<ZelkoJ2::ByteWriter> writer(
            new ZelkoJ2::ByteWriter(ZelkoJ2::Ref<ZelkoJ2::OutStream>(new FileOutStream(rec->file))));
        auto st = std::make_unique<WriterState>();
        // Until the release below, the unique_ptr owns the state: if this callback throws, the
        // state is freed and StartWriting leaves privateState untouched.
        open(*st, ZelkoJ2::Ref<ZelkoJ2::OutStream>(new ZelkoJ2::ByteWriterStream(writer)));
        st->writer = writer;
        st->components = components;
        st->bytesPerSample = bytesPerSample;
        st->rowsLeft = rec->height;
        // Comes last because StoreState computes bytesPerRow from the component fields set just
        // above.
        StoreState(rec, st.release());
        return CONV_OK;
    } catch (const ZelkoJ2::OutStreamError &) {
        return CONV_OUTPUT_ERROR;
    } catch (...) {
        return CONV_FAILURE;
    }
}

// Edits the defaults outside any save: unlike SetupOptions, it writes to the settings file itself.
// A result of 0 means either a cancelled dialog or a failed last write.
int Setup(HWND owner, LPCSTR path, bool jp2) {
    ProfileSettingsAccessor acc(kSection, path);
    J2Options o;
    ReadOptions(acc, o);
    INT_PTR r = jp2 ? RunJp2Dialog(owner, o) : RunJpcDialog(owner, o);
    if (r == 0) return 0;
    Validate(o);
    return WriteOptions(acc, o);
}

int LoadText(UINT id, char *out, int size) {
    return LoadStringA(LvThisModule(), id, out, size);
}

int About(HWND owner) {
    char caption[128], text[512];
    LoadText(101, caption, sizeof caption);
    LoadText(102, text, sizeof text);
    // Without the bound user-interface functions there is no message box to call, so the answer is
    // 0.
    if (!convuser::User().bound) return 0;
    return convuser::User().MessageBoxA(owner, text, caption, MB_OK | MB_ICONINFORMATION);
}

} // namespace j2kw
