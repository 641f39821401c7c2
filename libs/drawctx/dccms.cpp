// Colour management, bound by name when the library is loaded: "MSCMS.DLL" and
// "ICMUI.DLL" (our modules over LittleCMS). A missing module or entry point switches colour
// management off for the whole library.
#include "dcinternal.h"

#include <icm.h>

#include <cstring>

namespace dc::cms {

namespace {

// Every pointer starts as a stub that answers 0 with ERROR_CALL_NOT_IMPLEMENTED.
template <class R, class... A>
R Stub(A...) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return R();
}

// Table of entry points that is either all stubs or all resolved. Calls through it are therefore
// valid even when binding failed; they just return zero.
struct Binding {
  HMODULE mscms = nullptr, icmui = nullptr;
  bool available = false;
  // One index runs on through both entry lists and the palette entry, so together they must not
  // exceed 64.
  FARPROC entries[64] = {};
  PFN_OpenColorProfileA open = Stub<HPROFILE, PPROFILE, DWORD, DWORD, DWORD>;
  PFN_CloseColorProfile close = Stub<BOOL, HPROFILE>;
  PFN_IsColorProfileValid valid = Stub<BOOL, HPROFILE, BOOL *>;
  PFN_GetColorDirectoryA directory = Stub<BOOL, LPCSTR, LPSTR, LPDWORD>;
  PFN_CreateColorTransformA create = Stub<HTRANSFORM, LPLOGCOLORSPACEA, HPROFILE, HPROFILE, DWORD>;
  PFN_CreateMultiProfileTransform multi = Stub<HTRANSFORM, PHPROFILE, DWORD, DWORD *, DWORD, DWORD, DWORD>;
  PFN_DeleteColorTransform del = Stub<BOOL, HTRANSFORM>;
  PFN_TranslateBitmapBits translate =
      Stub<BOOL, HTRANSFORM, PVOID, BMFORMAT, DWORD, DWORD, DWORD, PVOID, BMFORMAT, DWORD, PBMCALLBACKFN, ULONG>;

  // Leaves at the first module or entry that cannot be found. The typed pointers are assigned only
  // after the last lookup has passed, and available is set last of all, so a partial binding is
  // never used.
  Binding() {
    mscms = LoadLibraryA("MSCMS.DLL");
    if (!mscms) return;
    icmui = LoadLibraryA("ICMUI.DLL");
    if (!icmui) return;
    // The palette correction entry lives with the GDI on Windows; this platform's GDI has
    // none, so it is taken from the colour-management module when "GDI32" is not there.
    HMODULE gdi = GetModuleHandleA("GDI32");
    // GetModuleHandleA adds no reference, so gdi is not released in the destructor, whichever
    // module it ends up naming.
    if (!gdi) gdi = mscms;
    int i = 0;
#define LV_BIND(name)                                              \
  if (!(entries[i++] = GetProcAddress(mscms, #name))) return;
    LV_MSCMS_ENTRIES(LV_BIND)
#undef LV_BIND
#define LV_BIND(name)                                              \
  if (!(entries[i++] = GetProcAddress(icmui, #name))) return;
    LV_ICMUI_ENTRIES(LV_BIND)
#undef LV_BIND
    if (!(entries[i++] = GetProcAddress(gdi, "ColorCorrectPalette"))) return;
    open = LvProc<PFN_OpenColorProfileA>(GetProcAddress(mscms, "OpenColorProfileA"));
    close = LvProc<PFN_CloseColorProfile>(GetProcAddress(mscms, "CloseColorProfile"));
    valid = LvProc<PFN_IsColorProfileValid>(GetProcAddress(mscms, "IsColorProfileValid"));
    directory = LvProc<PFN_GetColorDirectoryA>(GetProcAddress(mscms, "GetColorDirectoryA"));
    create = LvProc<PFN_CreateColorTransformA>(GetProcAddress(mscms, "CreateColorTransformA"));
    multi = LvProc<PFN_CreateMultiProfileTransform>(GetProcAddress(mscms, "CreateMultiProfileTransform"));
    del = LvProc<PFN_DeleteColorTransform>(GetProcAddress(mscms, "DeleteColorTransform"));
    translate = LvProc<PFN_TranslateBitmapBits>(GetProcAddress(mscms, "TranslateBitmapBits"));
    available = true;
  }
  ~Binding() {
    if (icmui) FreeLibrary(icmui);
    if (mscms) FreeLibrary(mscms);
  }
};

// Built on the first call, so a static object elsewhere that gets here before g_bindAtLoad still
// finds a finished table.
Binding &B() {
  static Binding b;
  return b;
}

struct BindAtLoad {
  BindAtLoad() { B(); }
} g_bindAtLoad;

// A name without a colon or slash is looked up in the system colour directory; anything else is
// used as a path unchanged. The caller owns the returned handle and must close it.
HPROFILE OpenProfile(const char *name) {
  char path[260];
  if (!std::strpbrk(name, ":/\\")) {
    DWORD size = sizeof path;
    if (!B().directory(nullptr, path, &size)) return nullptr;
    std::size_t dl = std::strlen(path), nl = std::strlen(name);
    // Counts the separator and the terminator: a directory of 10 characters and a name of 8 need
    // 20 bytes.
    if (dl + 1 + nl + 1 > sizeof path) return nullptr;
    path[dl] = '\\';
    std::memcpy(path + dl + 1, name, nl + 1);
  } else {
    std::size_t nl = std::strlen(name);
    if (nl + 1 > sizeof path) return nullptr;
    std::memcpy(path, name, nl + 1);
  }
  PROFILE p{PROFILE_FILENAME, path, (DWORD)std::strlen(path) + 1};
  HPROFILE h = B().open(&p, PROFILE_READ, 1 /* FILE_SHARE_READ */, 3 /* OPEN_EXISTING */);
  if (!h) return nullptr;
  BOOL ok = FALSE;
  // The call must succeed and also report the profile as valid; otherwise the handle is closed
  // here, since the caller gets only null.
  if (!B().valid(h, &ok) || !ok) {
    B().close(h);
    return nullptr;
  }
  return h;
}

// Converts the bit-style intent used in lcsIntent to the small index a multi-profile transform
// takes, for example 4 to 0 and 8 to 3. Other values give all ones.
DWORD ProfileIntent(int lcs) {
  switch (lcs) {
    case 1: return 2;
    case 2: return 1;
    case 4: return 0;
    case 8: return 3;
    default: return (DWORD)-1;
  }
}

}  // namespace

bool Available() { return B().available; }

// Builds either a colour space transform or a two-profile one. Both profile handles are closed
// here on every path; the returned transform belongs to the caller, who releases it with
// DeleteTransform.
HANDLE MakeTransform(const char *monitor, const char *target, int mi, int ti, const BYTE *lcsBytes) {
  if (!Available() || !monitor || !*monitor) return nullptr;
  HPROFILE mon = OpenProfile(monitor);
  HPROFILE tgt = (target && *target) ? OpenProfile(target) : nullptr;
  HTRANSFORM t = nullptr;
  bool hasTarget = target && *target;
  if (mon) {
    if (!hasTarget || mi == 8) {
      LOGCOLORSPACEA lcs;
      // Copied because the intent is changed next and the caller's bytes must stay as they are.
      // They must hold a whole LOGCOLORSPACEA.
      std::memcpy(&lcs, lcsBytes, sizeof lcs);
      lcs.lcsIntent = hasTarget ? ti : mi;
      t = B().create(&lcs, mon, tgt, BEST_MODE);
    } else if (tgt) {
      // The order is the direction of the conversion, from target to monitor, and each intent sits
      // at the index of its profile.
      HPROFILE ps[2] = {tgt, mon};
      DWORD in[2] = {ProfileIntent(ti), ProfileIntent(mi)};
      t = B().multi(ps, 2, in, 2, BEST_MODE, 0);
    }
  }
  if (mon) B().close(mon);
  if (tgt) B().close(tgt);
  return t;
}

void DeleteTransform(HANDLE t) {
  if (t) B().del(t);
}

// Returns 0 without a transform, so a null from MakeTransform can be passed straight in.
int TranslateBand(HANDLE t, const void *src, void *dst, int width, int height) {
  if (!Available() || !t) return 0;
  return B().translate(t, const_cast<void *>(src), BM_RGBTRIPLETS, (DWORD)width, (DWORD)height, 0, dst,
                       BM_RGBTRIPLETS, 0, nullptr, 0);
}

// Treats the palette as a bitmap one row high with an entry per pixel. The limit of 256 entries is
// what keeps the two local arrays from overflowing.
void TranslatePalette(const char *monitor, const char *target, int mi, int ti, const BYTE *lcs, LOGPALETTE *pal) {
  if (!Available() || !pal || pal->palNumEntries < 1 || pal->palNumEntries > 256 || !monitor || !*monitor) return;
  HANDLE t = MakeTransform(monitor, target, mi, ti, lcs);
  if (!t) return;
  int n = pal->palNumEntries;
  DWORD in[256], out[256];
  for (int i = 0; i < n; ++i) {
    const PALETTEENTRY &e = pal->palPalEntry[i];
    // Red 255, green 128, blue 0 becomes 0xFF8000; the unpacking below must mirror this layout.
    in[i] = DWORD(e.peBlue) | DWORD(e.peGreen) << 8 | DWORD(e.peRed) << 16;
  }
  // The palette is written only after a successful translation, and peFlags is left alone.
  if (B().translate(t, in, BM_xRGBQUADS, (DWORD)n, 1, 0, out, BM_xRGBQUADS, 0, nullptr, 0)) {
    for (int i = 0; i < n; ++i) {
      pal->palPalEntry[i].peBlue = BYTE(out[i]);
      pal->palPalEntry[i].peGreen = BYTE(out[i] >> 8);
      pal->palPalEntry[i].peRed = BYTE(out[i] >> 16);
    }
  }
  B().del(t);
}

}  // namespace dc::cms
