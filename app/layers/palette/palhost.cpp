// The palette's texts, its default program services and the small rules shared by the
// palette, its rows and the dialogs.
#include "layerpalette.h"

#include <layerblend.h>

#include <cctype>
#include <climits>

// Turns text ids, row heights and blend menu commands into the values the palette and its dialogs
// use, and holds the host object through which they reach settings, message boxes and documents.
// LayerPaletteHost answers the host set last, or the default one after a null, so callers need no
// null check. Both hosts are reached through virtual methods, which lets a test put in its own
// settings file and answers. An unknown text id gives an empty string, not null.
const char *LayerPaletteText(UINT id) {
  switch (id) {
    case 356: return "Delete the layer";
    case 375: return "Lumivex 5.0 PRO";
    case 10069: return "Enable Layer Mask";
    case 10070: return "Show Layer Channels";
    case 10073: return "Discard hidden layers ?";
    case 10115: return "Disable Layer Mask";
    case 10146: return "Lumivex 5.0 PRO Warning";
    case 10147: return "Layer with name '%s' already exists !";
    case 10277: return "Set opacity";
    case 10278: return "Layer options";
    case 10279: return "Lock transparent pixels";
    case 10280: return "Lock position";
    case 10281: return "Add a mask";
    case 10282: return "Delete layer";
    case 10283: return "Create a new layer";
    case 10288: return "Indicates layer visibility";
    case 10289: return "Indicates if layer is linked with selected one";
    case 10290: return "Indicates painting on layer or layer mask";
    case 10291: return "Indicates layer is text layer";
    case 10292: return "Indicates position is locked";
    case 10293: return "Layer thumbnail";
    case 10294: return "Mask thumbnail";
    case 10330: return "Indicates if layer is linked";
    case 10331: return "Indicates transparency is locked";
  }
  return "";
}

int RowHeightForSizeIndex(int index) {
  switch (index) {
    case 0: return 24;
    case 1: return 44;
    case 2: return 64;
    default: return 84;
  }
}

// Takes any height, not just the four that RowHeightForSizeIndex gives: 25 to 44 is index 1, so a
// stored 30 becomes a row of 44 once converted back.
int SizeIndexForRowHeight(int height) {
  if (height < 25) return 0;
  if (height <= 44) return 1;
  if (height <= 64) return 2;
  return 3;
}

namespace {
const struct {
  UINT id;
  int mode;
} kLphBlendCommands[] = {
    {33040, BLEND_NORMAL},     {33041, BLEND_DISSOLVE},   {33042, BLEND_MULTIPLY},   {33043, BLEND_SCREEN},
    {33044, BLEND_OVERLAY},    {33045, BLEND_SOFTLIGHT},  {33046, BLEND_HARDLIGHT},  {33047, BLEND_COLORDODGE},
    {33048, BLEND_COLORBURN},  {33049, BLEND_DARKEN},     {33050, BLEND_LIGHTEN},    {33051, BLEND_EXCLUSION},
    {33052, BLEND_HUE},        {33053, BLEND_SATURATION}, {33054, BLEND_COLOR},      {33055, BLEND_LUMINOSITY},
    {33058, BLEND_DIFFERENCE},
};

CLayerPaletteHost g_lphDefaultHost;
CLayerPaletteHost *g_lphHost = nullptr;
LayerPaletteShared g_lphShared;
const char kLphSettings[] = "lvex50.INI";
}  // namespace

// Ids outside the table, among them the gap at 33056 and 33057, give -1, while CommandOfBlendMode
// answers 0 for a mode without a command.
int BlendModeOfCommand(UINT id) {
  for (auto &c : kLphBlendCommands)
    if (c.id == id) return c.mode;
  return -1;
}

UINT CommandOfBlendMode(int mode) {
  for (auto &c : kLphBlendCommands)
    if (c.mode == mode) return c.id;
  return 0;
}

// Reads digits after leading spaces and ignores what follows: "40%" gives 40. There is no sign
// handling, so "-5", like null or empty text, counts as 0 before being held to lo..hi.
int LeadingNumber(const char *text, int lo, int hi) {
  long long v = 0;
  if (text) {
    while (*text == ' ') ++text;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
      v = v * 10 + (*text - '0');
      // Capping on every digit keeps the next multiplication by ten within long long, however long
      // the text is.
      if (v > INT_MAX) v = INT_MAX;
    }
  }
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return int(v);
}

LayerPaletteShared &LpShared() { return g_lphShared; }

CLayerPaletteHost *LayerPaletteHost() { return g_lphHost ? g_lphHost : &g_lphDefaultHost; }
// Keeps the bare pointer, so the host must outlive its use here; pass null before destroying it.
void SetLayerPaletteHost(CLayerPaletteHost *host) { g_lphHost = host; }

int CLayerPaletteHost::ProfileInt(const char *section, const char *key, int def) {
  return int(::GetPrivateProfileIntA(section, key, def, kLphSettings));
}
void CLayerPaletteHost::WriteProfileInt(const char *section, const char *key, int value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  ::WritePrivateProfileStringA(section, key, text, kLphSettings);
}
CString CLayerPaletteHost::ProfileString(const char *section, const char *key, const char *def) {
  char text[512] = "";
  ::GetPrivateProfileStringA(section, key, def, text, sizeof text, kLphSettings);
  return CString(text);
}
void CLayerPaletteHost::WriteProfileString(const char *section, const char *key, const char *value) {
  ::WritePrivateProfileStringA(section, key, value, kLphSettings);
}
int CLayerPaletteHost::MessageBox(HWND owner, const char *text, const char *caption, UINT style) {
  return ::MessageBoxA(owner, text, caption, style);
}
HWND CLayerPaletteHost::ActiveImageTop() {
  HWND top = UiActiveImageTop();
  return top ? top : MainFrame();
}
CLvex40Doc *CLayerPaletteHost::DocumentOfView(HWND) { return nullptr; }
// The active layer counts itself, so states[0] needs at least one more layer in its group; a link
// group of 0 is never counted. Without a document all three are FALSE.
void CLayerPaletteHost::MergeStates(CLvex40Doc *doc, BOOL states[3]) {
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  const int n = m ? m->GetLayerCount() : 0;
  int linked = 0, visible = 0;
  CLayer *active = m ? m->GetActiveLayer() : nullptr;
  for (int i = 0; i < n; ++i) {
    CLayer *l = m->GetLayerAt(i);
    if (l->IsVisible()) ++visible;
    if (active && active->LinkGroup() && l->LinkGroup() == active->LinkGroup()) ++linked;
  }
  states[0] = linked > 1;
  states[1] = visible > 1;
  states[2] = m && !m->IsFlat();
}
