// addnoisefx: the add-noise tool module ("&Add Noise" of ":1\&Special Effects"): uniform, Gaussian
// or impulse noise on every pixel of the selection, on the three channels, one of them, or
// the hue, value or saturation. A per-pixel module: the host calls ToolSetPoint for every
// pixel of the row that ToolPreprocessRow prepared.
#include <hostsel.h>
#include <pshsv.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fxframe.h>

using ZkWA2000::WA;

namespace {

HINSTANCE g_module = nullptr;
// g_module stays null until DllMain has seen a process attach; before that the handle comes from
// LvThisModule.
HMODULE Module() { return g_module ? g_module : LvThisModule(); }
const auto g_loaded = std::chrono::steady_clock::now();

enum { kStrength = 1001, kUniform = 1008, kGaussian = 1009, kImpulse = 1010, kLabel = 1012, kChannel = 104 };
// The values double as list positions: NoiseDlgProc adds strings 7000 to 7006 in this order and
// stores the selected index as the channel.
enum { kComposite, kRed, kGreen, kBlue, kHue, kValue, kSaturation };

struct NoiseData;
typedef ULONGLONG (*PixelFn)(NoiseData &d, int x);

// State of one tool instance, kept in the block that LVGetDataAddress returns. kParams refers to
// its fields by offset and kDesc passes its size, so a changed field needs its parameter entry
// changed too. line and px belong to one run; paneWnd and pane are null after a detach.
struct NoiseData {
  WA *in;        // -4
  WA *src;       // -5
  int type;      // 0: 0 uniform, 1 Gaussian, else impulse
  // Levels of the 8-bit range for uniform and Gaussian noise, but the percentage of pixels hit for
  // impulse noise.
  int strength;  // 1
  int channel;   // 2
  int pixelType;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVRECT rect;
  const BYTE *line;
  WAPIX *px;
  PixelFn fn;
};

// the instance whose row was prepared last on this thread
thread_local NoiseData *t_current = nullptr;

NoiseData &Data(LVSITE *s, LVTOOLINSTANCE *t) { return *static_cast<NoiseData *>(LVGetDataAddress(s, t)); }

// One noise value in 1/256 of an 8-bit level.
int64_t Noise(const NoiseData &d) {
  const int64_t S = d.strength;
  // Spreads the draw over -S to S levels. With S = 100 a draw of 0 gives -25600, or -100 levels,
  // and a draw of 32767 gives 25600, or +100.
  if (d.type == 0) return (int64_t(fx::Rand()) * S * 512) / 32767 - S * 256;
  // Adding six centred draws makes small values the most frequent. The sum is not divided by six:
  // with S = 100, six draws of 0 give -153600, or -600 levels, and Apply clamps the result.
  if (d.type == 1) {
    int64_t g = 0;
    for (int k = 0; k < 6; ++k) g += fx::Rand() - 16383;
    return ((S * 256) * g) / 16383;
  }
  // The first draw is the size, from -65280 for 0 to 65792 for 32767; the second decides whether
  // the pixel is hit. S = 10 gives the limit 25, so t from 0 to 25 passes, roughly one pixel in
  // ten; S = 100 gives 255 and leaves no pixel out.
  const int64_t n = (int64_t(fx::Rand()) * 131072) / 32767 - 65280;
  const int64_t t = (int64_t(fx::Rand()) * 255) / 32767;
  return t > (S * 255) / 100 ? 0 : n;
}

// A deep channel has 256 steps to one 8-bit level, so it takes the noise unscaled; otherwise the
// division truncates towards zero and noise of -255 changes nothing. The sum is clamped, not
// wrapped: 250 with noise 2560 makes 260 and ends at 255.
inline int64_t Apply(int64_t c, int64_t n, bool deep, int64_t top) {
  return std::clamp(c + (deep ? n : n / 256), int64_t(0), top);
}

// The row stores blue, green, red; c receives red, green, blue, the order on which the Ch index of
// OneChannel and the calls of Out rely.
template <bool Deep>
void Read(const NoiseData &d, int x, int64_t c[3]) {
  if (Deep) {
    const WORD *w = reinterpret_cast<const WORD *>(d.line) + 3 * x;
    c[0] = w[2], c[1] = w[1], c[2] = w[0];
  } else {
    c[0] = d.line[3 * x + 2], c[1] = d.line[3 * x + 1], c[2] = d.line[3 * x];
  }
}

ULONGLONG Out(bool deep, int64_t r, int64_t g, int64_t b) {
  return deep ? fx::Pack64(unsigned(r), unsigned(g), unsigned(b)) : fx::Pack32(unsigned(r), unsigned(g), unsigned(b));
}

// A single noise value goes to all three outputs, so the pixel stays grey.
template <bool Deep>
ULONGLONG Grey(NoiseData &d, int x) {
  const int64_t c = Deep ? reinterpret_cast<const WORD *>(d.line)[x] : d.line[x];
  const int64_t v = Apply(c, Noise(d), Deep, Deep ? 65535 : 255);
  return Out(Deep, v, v, v);
}

// Each channel has its own draw, so a grey pixel can become coloured.
template <bool Deep>
ULONGLONG Composite(NoiseData &d, int x) {
  int64_t c[3];
  Read<Deep>(d, x, c);
  for (int64_t &k : c) k = Apply(k, Noise(d), Deep, Deep ? 65535 : 255);
  return Out(Deep, c[0], c[1], c[2]);
}

template <bool Deep, int Ch>
ULONGLONG OneChannel(NoiseData &d, int x) {
  int64_t c[3];
  Read<Deep>(d, x, c);
  c[Ch] = Apply(c[Ch], Noise(d), Deep, Deep ? 65535 : 255);
  return Out(Deep, c[0], c[1], c[2]);
}

// Integer conversion with six hue sectors of 40 steps (10240 when deep). den is one less than the
// sector, so the blend reaches its end on the sector's last step. For 8 bits, H = 60, S = 255, V =
// 200 gives k = 1, f = 20, p = 0 and q = 98, hence red 98, green 200, blue 0.
template <bool Deep>
void HsvToRgb(int64_t H, int64_t S, int64_t V, int64_t &r, int64_t &g, int64_t &b) {
  if (S == 0) {
    r = g = b = V;
    return;
  }
  const int64_t top = Deep ? 65535 : 255, sector = Deep ? 10240 : 40, den = sector - 1;
  // The hue scale includes its upper end: 240 is the same hue as 0 and would otherwise fall into a
  // seventh sector.
  if (H >= 6 * sector) H -= 6 * sector;
  const int64_t f = H % sector, k = H / sector;
  const int64_t p = ((top - S) * V) / top, q = ((top - (f * S) / den) * V) / top;
  const int64_t t = ((top - ((den - f) * S) / den) * V) / top;
  switch (k) {
    case 0: r = V, g = t, b = p; break;
    case 1: r = q, g = V, b = p; break;
    case 2: r = p, g = V, b = t; break;
    case 3: r = p, g = q, b = V; break;
    case 4: r = t, g = p, b = V; break;
    default: r = V, g = p, b = q; break;
  }
}

// Only the chosen component is changed, then the pixel is converted back. Hue is clamped to its
// own scale rather than carried round: 235 with noise of 10 levels stops at 240, which HsvToRgb
// reads as 0.
template <bool Deep, int Comp>
ULONGLONG Component(NoiseData &d, int x) {
  int64_t c[3];
  Read<Deep>(d, x, c);
  int h = 0, s = 0, v = 0;
  if (Deep) RgbToHsv61440(int(c[0]), int(c[1]), int(c[2]), &h, &s, &v);
  else RgbToHsv240(int(c[0]), int(c[1]), int(c[2]), &h, &s, &v);
  int64_t H = h, S = s, V = v;
  const int64_t n = Noise(d), top = Deep ? 65535 : 255;
  if (Comp == kHue) H = Apply(H, n, Deep, Deep ? 61440 : 240);
  else if (Comp == kValue) V = Apply(V, n, Deep, top);
  else S = Apply(S, n, Deep, top);
  int64_t r, g, b;
  HsvToRgb<Deep>(H, S, V, r, g, b);
  return Out(Deep, r, g, b);
}

// ToolProcessBegin calls this once per run, so the channel is not tested for each pixel. Values
// outside the listed ones fall back to all three channels.
template <bool Deep>
PixelFn Choose(int channel) {
  switch (channel) {
    case kRed: return OneChannel<Deep, 0>;
    case kGreen: return OneChannel<Deep, 1>;
    case kBlue: return OneChannel<Deep, 2>;
    case kHue: return Component<Deep, kHue>;
    case kValue: return Component<Deep, kValue>;
    case kSaturation: return Component<Deep, kSaturation>;
    default: return Composite<Deep>;
  }
}

// For a grey image the list shows entry 0 and is disabled, but d.channel is left alone, so the
// user's choice shows again with the next colour image.
void GreyState(LVSITE *s, NoiseData &d, bool grey) {
  HWND list = fx::PaneItem(s, d.paneWnd, d.pane, kChannel);
  SendMessageA(list, CB_SETCURSEL, grey ? 0 : WPARAM(d.channel), 0);
  EnableWindow(list, !grey);
}

bool IsGreyInput(const NoiseData &d) { return d.in && (d.in->GetType() == 8 || d.in->GetType() == 32); }

void Ranges(LVSITE *s, NoiseData &d, bool impulse) {
  const int shift = LVGetPaneIDShift(s, d.pane);
  SetDlgItemTextA(d.paneWnd, kLabel + shift, impulse ? "(1..100%)" : "(1..255)");
  SendMessageA(GetDlgItem(d.paneWnd, kStrength + shift), 1135, 1, impulse ? 100 : 255);
}

#define OFF(f) WORD(offsetof(NoiseData, f))
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, LVPF_SET, OFF(in), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kTypeP = {0, 0, 2, 1, 0, OFF(type), 0};
const LVPARAMDEF kStrengthP = {1, 0, 2, 1, 0, OFF(strength), 0};
const LVPARAMDEF kChannelP = {2, 0, 2, 1, 0, OFF(channel), 0};
// Offset 0 is also that of `in`, so this id must not reach the default handling: ToolSetParameter
// returns early for it and ToolGetParameter does the copying.
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, 0, 0};
#undef OFF
const LVPARAMDEF *const kParams[] = {&kIn, &kSrc, &kTypeP, &kStrengthP, &kChannelP, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const fx::TypeArrays kArrays = fx::MakeTypeArrays(0x40);
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(NoiseData)), 0x78, kArrays.fragment,
                          kArrays.method, kArrays.caps, kParams, kPanes};

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}
LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }
LVEXPORT int ToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, Module(), 20000); }
LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  NoiseData &d = Data(s, t);
  d.type = LVGetProfileInt(s, "AddNoise", "Type", 0);
  d.strength = LVGetProfileInt(s, "AddNoise", "Strength", 100);
  // The channel is not kept in the profile; a new instance starts with all three.
  d.channel = 0;
  d.line = nullptr;
  d.px = nullptr;
  d.fn = nullptr;
  d.paneWnd = nullptr;
  d.pane = nullptr;
  return 0;
}
LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  LVWriteProfileInt(s, "AddNoise", "Type", Data(s, t).type);
  LVWriteProfileInt(s, "AddNoise", "Strength", Data(s, t).strength);
  return 0;
}
// Reading parameter 55 copies the other way round from a usual get: value points to another
// instance, which receives this one's type, strength and channel. Its images and pane are left as
// they are.
LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  if (id != 55 || !value) return 0;
  LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(value);
  if (!other) return 0;
  NoiseData &d = Data(s, t), &o = Data(s, other);
  o.type = d.type, o.strength = d.strength, o.channel = d.channel;
  return 0;
}
LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  if (id == 55) return 0;
  if (int e = LVDefSetParameter(s, t, id, index, value)) return e;
  NoiseData &d = Data(s, t);
  // The default handler has already stored the new image, so the test sees its type and the pane
  // can enable or disable the channel list.
  if (id == LVSP_INWA && d.in && d.pane) LVSendMessageToPane(s, d.pane, 1043, IsGreyInput(d) ? 1 : 0, 0);
  return 0;
}
LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  NoiseData &d = Data(s, t);
  if (!d.src) return 114;
  if (int e = fx::OutType(s, t, &d.pixelType)) return e;
  if (int e = LVGetOutRectE(s, t, &d.rect)) return e;
  // the milliseconds since the module was loaded; LVEX_NOISE_SEED fixes the seed (tests)
  unsigned seed = unsigned(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_loaded).count());
  if (const char *fixed = getenv("LVEX_NOISE_SEED")) seed = unsigned(strtoul(fixed, nullptr, 10));
  fx::SRand(seed);
  const bool deep = fx::IsWide(d.pixelType);
  if (fx::IsGrey(d.pixelType)) d.fn = deep ? Grey<true> : Grey<false>;
  else d.fn = deep ? Choose<true>(d.channel) : Choose<false>(d.channel);
  // The accessor is created last, so the earlier failures return with nothing to free.
  if (!(d.px = NewWAPIX(d.src, 0))) return LVE_MEMORY;
  return 0;
}
// A null row is not an error here; ToolSetPoint finds it and returns 0.
LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  NoiseData &d = Data(s, t);
  d.line = GetWAPIXRow(y, d.px);
  t_current = &d;
  return 0;
}
// The host passes only x, so the instance comes from t_current, set on the same thread by
// ToolPreprocessRow.
LVEXPORT ULONGLONG ToolSetPoint(int x) {
  NoiseData *d = t_current;
  if (!d || !d->line || !d->fn || !d->src || x < 0 || x >= d->src->GetW()) return 0;
  return d->fn(*d, x);
}
LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  NoiseData &d = Data(s, t);
  fx::DeleteAccessor(d.px);
  // The row belonged to the accessor just deleted. t_current is cleared only if it still names
  // this instance, since another one may have prepared a row since.
  d.line = nullptr;
  if (t_current == &d) t_current = nullptr;
  return 0;
}
LVEXPORT INT_PTR NoiseDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  NoiseData &d = Data(s, t);
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      const int shift = LVGetPaneIDShift(s, d.pane);
      SetDlgItemInt(dialog, kStrength + shift, UINT(d.strength), FALSE);
      Ranges(s, d, false);
      SendMessageA(GetDlgItem(dialog, kStrength + shift), 1127, 0, d.strength);
      CheckRadioButton(dialog, kUniform + shift, kImpulse + shift,
                       (d.type == 1 ? kGaussian : d.type == 2 ? kImpulse : kUniform) + shift);
      // The wide range was set first so that the stored strength could be sent under it; impulse
      // noise then narrows it to a percentage.
      if (d.type == 2) Ranges(s, d, true);
      HWND list = GetDlgItem(dialog, kChannel + shift);
      SendMessageA(list, CB_RESETCONTENT, 0, 0);
      for (UINT id = 7000; id <= 7006; ++id) {
        char text[128] = {};
        LoadStringA(Module(), id, text, sizeof text);
        SendMessageA(list, CB_ADDSTRING, reinterpret_cast<WPARAM>(Module()), reinterpret_cast<LPARAM>(text));
      }
      SendMessageA(list, CB_SETCURSEL, WPARAM(d.channel), 0);
      if (d.in) GreyState(s, d, IsGreyInput(d));
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case 1043:
      if (d.pane) GreyState(s, d, wp != 0);
      return 1;
    case 1042:
      d.channel = int(wp);
      return 1;
    case WM_COMMAND: {
      if (!d.pane) return 0;
      const int id = fx::CommandId(s, d.pane, wp), shift = LVGetPaneIDShift(s, d.pane);
      if (id == kStrength) {
        if (HIWORD(wp) != EN_CHANGE) return 1;
        int v = 0;
        if (!fx::ReadUInt(dialog, id + shift, &v)) return 1;
        // 1500 becomes 1000 and is written back to the field; the change notification of that
        // write brings the accepted value here again, and that pass refreshes the preview.
        const int c = (v < 0 || v > 1000) ? 1000 : v;
        d.strength = c;
        if (c != v) SetDlgItemInt(dialog, id + shift, UINT(c), FALSE);
        else LVPreview_Refresh(s, t);
        return 1;
      }
      if (id == kUniform || id == kGaussian || id == kImpulse) {
        // Relies on the three button ids being consecutive and in the order of the type values:
        // 1010 - 1008 = 2, impulse.
        const int type = id - kUniform;
        if (d.type == type) return 1;
        d.type = type;
        Ranges(s, d, type == 2);
        // Strength is a percentage for impulse noise, so 180 is cut to 100. Going back to another
        // type does not bring 180 back.
        if (type == 2 && d.strength > 100) {
          d.strength = 100;
          SetDlgItemInt(dialog, kStrength + shift, 100, FALSE);
        }
        LVPreview_Refresh(s, t);
        return 1;
      }
      if (id == kChannel) {
        if (HIWORD(wp) != 1) return 1;
        const LRESULT sel = SendMessageA(GetDlgItem(dialog, id + shift), CB_GETCURSEL, 0, 0);
        // A list without a selection answers with a negative index, and the old channel is kept.
        if (sel >= 0) d.channel = int(sel);
        LVSendMessageToPane(s, d.pane, 1042, WPARAM(d.channel), 0);
        LVPreview_Refresh(s, t);
        return 1;
      }
      return 0;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      static const fx::HelpPair kHelp[] = {
          {kUniform, 10100}, {kGaussian, 10101}, {kImpulse, 10102}, {kStrength, 10103}, {kChannel, 10104}};
      fx::PaneHelp(s, d.pane, lp, kHelp, 5);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
