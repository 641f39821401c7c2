// jp2writer: the JP2 file converter module (writing only).
#include <convapi.h>

#include <climits>
#include <memory>

#include "J2WriterCommon.h"

using namespace ZelkoJ2;

// Exports the converter interface for saving JP2 files. WRSetupWriting does most of the work: it
// checks the pixel layout, describes components, channels, palette and resolution, settles the
// options and creates the file writer through j2kw::StartWriting. Rows then go through
// WRWriteBand, WREndWriting completes the file, and WRCleanUp comes last, also after a failure.
// The remaining exports describe the module or open its about and settings dialogs, mostly by
// passing the call on to shared j2kw code.
LVAPI_C DWORD ConvGetVersion() { return CONV_VERSION_3; }

// Sets its own fields one by one and does not clear the structure, because part of it belongs to
// the loader.
LVAPI_C int ConvGetDllInfo(ConvDllInfo *info, DWORD) {
    if (!info) return 0;
    info->capabilities = CONV_CAN_WRITE | CONV_HAS_ABOUT | CONV_HAS_SETUP;
    info->formatMask = CONV_FMT_GREY8 | CONV_FMT_PAL8 | CONV_FMT_RGB24 | CONV_FMT_GREYA8 | CONV_FMT_RGBA24 |
                       CONV_FMT_GREY16 | CONV_FMT_RGB48 | CONV_FMT_GREYA16 | CONV_FMT_RGBA48;
    info->formatId = CONV_ID_JP2;
    j2kw::LoadText(105, info->name, sizeof info->name);
    j2kw::LoadText(103, info->fileTypeText, sizeof info->fileTypeText);
    return j2kw::LoadText(104, info->filePattern, sizeof info->filePattern);
}

LVAPI_C int ConvAbout(HWND owner) { return j2kw::About(owner); }

LVAPI_C int ConvSetup(HWND owner, LPCSTR settingsPath) { return j2kw::Setup(owner, settingsPath, true); }

LVAPI_C ConvResult WRSetupWriting(ConvImageRecord *rec, ConvSectionBuffer *section, int showDialog) {
    if (!rec) return CONV_FAILURE;
    // Components, colour space, channels and palette of the record's pixel layout. The
    // bits per pixel count the colour samples only; the alpha sample has the same size.
    int colours, comps;
    int32_t colourSpace;
    switch (rec->colorType) {
    case CONV_GREY: colours = 1; comps = 1; colourSpace = kGreyscale; break;
    case CONV_PALETTE: colours = 1; comps = 1; colourSpace = kSRGB; break;
    case CONV_RGB: colours = 3; comps = 3; colourSpace = kSRGB; break;
    case CONV_GREY_ALPHA: colours = 1; comps = 2; colourSpace = kGreyscale; break;
    case CONV_RGB_ALPHA: colours = 3; comps = 4; colourSpace = kSRGB; break;
    default: return CONV_NOT_SUPPORTED;
    }
    // The division truncates, so the product is compared again below: 36-bit RGB gives 36 / 24 = 1
    // byte, but 8 * 1 * 3 is 24 and the record is refused.
    int bytes = rec->bitsPerPixel / (8 * colours);
    // Only whole 8- or 16-bit samples can be held (a palette index is one byte).
    if ((bytes != 1 && bytes != 2) || rec->bitsPerPixel != 8 * bytes * colours) return CONV_NOT_SUPPORTED;
    if (rec->colorType == CONV_PALETTE && (bytes != 1 || !rec->palette)) return CONV_NOT_SUPPORTED;
    // The width limit keeps width * comps * bytes, the size of a row, within an int.
    if (rec->width <= 0 || rec->height <= 0 || rec->width > INT_MAX / (comps * bytes)) return CONV_NOT_SUPPORTED;

    std::vector<ComponentInfo> info(size_t(comps), ComponentInfo{false, 8 * bytes});
    std::vector<ChannelDef> channels;
    Palette palette;
    if (rec->colorType == CONV_PALETTE) {
        // All three colour channels read the single index component, each through its own palette
        // column. Associations 1, 2 and 3 stand for red, green and blue.
        for (int k = 0; k < 3; ++k) {
            ChannelDef ch;
            ch.component = 0;
            ch.mapped = true;
            ch.paletteColumn = k;
            ch.type = kChannelColour;
            ch.associations = {k + 1};
            channels.push_back(ch);
        }
        palette.columns.assign(3, PaletteColumn{false, 8});
        // The record holds 256 reds, then 256 greens, then 256 blues, while the file wants one
        // red, green and blue triple per entry.
        for (int i = 0; i < 256; ++i)
            palette.entries.push_back({rec->palette[i], rec->palette[256 + i], rec->palette[512 + i]});
    } else if (rec->colorType == CONV_GREY_ALPHA || rec->colorType == CONV_RGB_ALPHA) {
        for (int k = 0; k < colours; ++k) {
            ChannelDef ch;
            ch.component = k;
            ch.associations = {k + 1};
            channels.push_back(ch);
        }
        ChannelDef alpha;
        // Alpha is the component after the colours, and association 0 ties its opacity to the
        // whole image.
        alpha.component = colours;
        alpha.type = kChannelOpacity;
        alpha.associations = {0};
        channels.push_back(alpha);
    }
    bool withResolution = rec->resolutionUnit == CONV_RES_INCH || rec->resolutionUnit == CONV_RES_CM;
    // Resolution is stored per metre: 300 per inch gives about 11811 and 118 per centimetre gives
    // 11800. Without a unit the results are computed but not passed on.
    double factor = rec->resolutionUnit == CONV_RES_INCH ? 39.370078740157474 : 100.0;
    ResolutionHalf hres = MakeResolution(rec->xResolution * factor);
    ResolutionHalf vres = MakeResolution(rec->yResolution * factor);

    j2kw::J2Options o;
    // Comes after the layout checks, so the user is not asked for options for a picture that will
    // be refused.
    ConvResult r = j2kw::SetupOptions(rec, section, showDialog, true, o);
    if (r != CONV_OK) return r;
    // Palette indices are not samples of a picture: any change to one is another colour.
    // They are always coded reversibly and in full, whatever rate or quality was asked.
    if (rec->colorType == CONV_PALETTE) o.lossless = 1;
    return j2kw::StartWriting(rec, comps, bytes, [&](j2kw::WriterState &st, Ref<OutStream> out) {
        // A null pointer stands for a part the file does not need: channel definitions for plain
        // grey or RGB, a palette for other layouts, and resolution when no unit is given.
        st.jp2 = Ref<Jp2FileWriter>(new Jp2FileWriter(
            out, true, rec->width, rec->height, info, colourSpace, channels.empty() ? nullptr : &channels,
            rec->colorType == CONV_PALETTE ? &palette : nullptr, withResolution ? &hres : nullptr,
            withResolution ? &vres : nullptr, j2kw::MakeRateTarget(o), j2kw::MakeCodingOptions(o)));
    });
}

// Nothing is left to do here, since the file writer was already set up in WRSetupWriting.
LVAPI_C ConvResult WRWriteHeader(ConvImageRecord *) { return CONV_OK; }

LVAPI_C ConvResult WRWriteBand(ConvImageRecord *rec, BYTE *row) { return j2kw::WriteBand(rec, row); }

// The result has to be checked: missing rows or a failed last write are reported here, even if
// each band was accepted.
LVAPI_C ConvResult WREndWriting(ConvImageRecord *rec) { return j2kw::EndWriting(rec); }

LVAPI_C void WRCleanUp(ConvImageRecord *rec) { j2kw::CleanUp(rec); }
