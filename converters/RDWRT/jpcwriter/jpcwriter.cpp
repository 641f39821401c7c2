// jpcwriter: the raw JPEG 2000 codestream converter module (writing only).
#include <convapi.h>

#include <climits>
#include <memory>

#include "J2WriterCommon.h"

using namespace ZelkoJ2;

// Exports the writing entry points of a converter and leaves the pixel and file work to the shared
// j2kw helpers. WRSetupWriting checks the sample layout, gathers the options and gives
// StartWriting a callback that builds the codestream encoder. WRWriteBand, WREndWriting and
// WRCleanUp then carry on with the same record.
LVAPI_C DWORD ConvGetVersion() { return CONV_VERSION_3; }

LVAPI_C int ConvGetDllInfo(ConvDllInfo *info, DWORD) {
    if (!info) return 0;
    info->capabilities = CONV_CAN_WRITE | CONV_HAS_ABOUT | CONV_HAS_SETUP;
    info->formatMask = CONV_FMT_GREY8 | CONV_FMT_RGB24 | CONV_FMT_GREY16 | CONV_FMT_RGB48;
    info->formatId = CONV_ID_JPC;
    j2kw::LoadText(105, info->name, sizeof info->name);
    j2kw::LoadText(103, info->fileTypeText, sizeof info->fileTypeText);
    return j2kw::LoadText(104, info->filePattern, sizeof info->filePattern);
}

LVAPI_C int ConvAbout(HWND owner) { return j2kw::About(owner); }

LVAPI_C int ConvSetup(HWND owner, LPCSTR settingsPath) { return j2kw::Setup(owner, settingsPath, false); }

LVAPI_C ConvResult WRSetupWriting(ConvImageRecord *rec, ConvSectionBuffer *section, int showDialog) {
    if (!rec) return CONV_FAILURE;
    int comps = rec->colorType == CONV_RGB ? 3 : 1;
    // The division rounds down, so the check below multiplies back: RGB at 30 bits gives 30 / 3 /
    // 8 = 1, but 8 * 1 * 3 is 24, and it is refused.
    int bytes = rec->bitsPerPixel / comps / 8;
    // Only whole 8- or 16-bit samples can be held.
    if ((bytes != 1 && bytes != 2) || rec->bitsPerPixel != 8 * bytes * comps) return CONV_NOT_SUPPORTED;
    // The last test keeps the byte length of a row within an int: 48-bit RGB needs 6 bytes a
    // pixel, so widths above INT_MAX / 6 are refused.
    if (rec->width <= 0 || rec->height <= 0 || rec->width > INT_MAX / (comps * bytes)) return CONV_NOT_SUPPORTED;

    j2kw::J2Options o;
    ConvResult r = j2kw::SetupOptions(rec, section, showDialog, false, o);
    if (r != CONV_OK) return r;
    // The callback borrows o, comps, bytes and rec by reference, so it may run only while this
    // call lasts.
    return j2kw::StartWriting(rec, comps, bytes, [&](j2kw::WriterState &st, Ref<OutStream> out) {
        std::vector<ComponentInfo> info(size_t(comps), ComponentInfo{false, 8 * bytes});
        st.encoder = Ref<CodestreamEncoder>(new CodestreamEncoder(rec->width, rec->height, info,
                                                                  j2kw::MakeRateTarget(o),
                                                                  j2kw::MakeCodingOptions(o), out));
    });
}

LVAPI_C ConvResult WRWriteHeader(ConvImageRecord *) { return CONV_OK; }

LVAPI_C ConvResult WRWriteBand(ConvImageRecord *rec, BYTE *row) { return j2kw::WriteBand(rec, row); }

LVAPI_C ConvResult WREndWriting(ConvImageRecord *rec) { return j2kw::EndWriting(rec); }

LVAPI_C void WRCleanUp(ConvImageRecord *rec) { j2kw::CleanUp(rec); }
