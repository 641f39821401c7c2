// j2kreader: the JPEG 2000 reader converter module (JP2 files and raw codestreams).
#include <convapi.h>
#include <convuser.h>
#include <windows.h>

#include <new>

#include "J2ReaderCore.h"

using namespace ZelkoJ2;
using namespace j2kr;

namespace {

// Texts come from the module's own resources, not from those of the host program. The result is
// the length of the text, 0 if it was not found.
int LoadText(UINT id, char *out, int size) { return LoadStringA(LvThisModule(), id, out, size); }

} // namespace

LVAPI_C DWORD ConvGetVersion() { return CONV_VERSION_1; }

LVAPI_C int ConvGetDllInfo(ConvDllInfo *info, DWORD) {
    if (!info) return 0;
    info->capabilities = CONV_CAN_READ | CONV_HAS_ABOUT;
    info->formatMask = CONV_FMT_GREY8 | CONV_FMT_PAL8 | CONV_FMT_RGB24 | CONV_FMT_GREYA8 | CONV_FMT_RGBA24 |
                       CONV_FMT_GREY16 | CONV_FMT_RGB48 | CONV_FMT_GREYA16 | CONV_FMT_RGBA48;
    info->formatId = CONV_ID_JPC;
    LoadText(3, info->name, sizeof info->name);
    LoadText(1, info->fileTypeText, sizeof info->fileTypeText);
    // The caller gets the length of the file pattern, so a missing pattern string yields 0.
    return LoadText(2, info->filePattern, sizeof info->filePattern);
}

LVAPI_C int ConvAbout(HWND owner) {
    char caption[128], text[512];
    LoadText(8, caption, sizeof caption);
    LoadText(9, text, sizeof text);
    // The message box is reached through a bound function table; without it the call returns 0 and
    // shows nothing.
    if (!convuser::User().bound) return 0;
    return convuser::User().MessageBoxA(owner, text, caption, MB_OK | MB_ICONINFORMATION);
}

LVAPI_C ConvResult RDGetImageInfo(INT file, int, DWORD, ConvImageInfo *info) {
    if (!info) return CONV_FAILURE;
    return Guard([&] {
        // The decoder lives only for this call and is destroyed on every way out, also when
        // FillInfo throws.
        Decoder d(Ref<InStream>(new FileInStream(file)));
        d.FillInfo(*info);
    });
}

LVAPI_C ConvResult RDReadHeader(ConvImageRecord *rec, DWORD, DWORD) {
    if (!rec) return CONV_FAILURE;
    return Guard([&] {
        Decoder *d = new Decoder(Ref<InStream>(new FileInStream(rec->file)));
        // The pointer is stored before anything else can throw, so RDCleanUp can free the decoder
        // after a failure below. If the constructor itself throws, privateState keeps its former
        // value.
        rec->privateState = d;
        d->FillRecord(*rec);
        // The palette is written only if the caller supplied a buffer, which must hold 768 bytes.
        if (d->Palette() && rec->palette) d->FillPalette(rec->palette);
        d->StartDecoding();
    });
}

// Nothing is left to set up, because RDReadHeader has already started the decoding.
LVAPI_C ConvResult RDSetupReading(ConvImageRecord *) { return CONV_OK; }

LVAPI_C ConvResult RDReadBand(ConvImageRecord *rec, BYTE *band) {
    if (!rec || !rec->privateState || !band) return CONV_FAILURE;
    // A band is a single row here, so band must hold bytesPerRow bytes.
    return Guard([&] { static_cast<Decoder *>(rec->privateState)->NextRow(band); });
}

LVAPI_C void RDCleanUp(ConvImageRecord *rec) {
    if (!rec || !rec->privateState) return;
    delete static_cast<Decoder *>(rec->privateState);
    // Clearing the pointer makes a second clean-up return at once.
    rec->privateState = nullptr;
}
