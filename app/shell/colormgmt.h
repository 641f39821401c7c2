// Colour management: the colour-management modules bound at run time by name ("MSCMS.DLL",
// "ICMUI.DLL"; available only when every entry is there), the settings' system defaults, the
// intents between gamut-match values and the colour-matching dialog's, and the dialog's run.
#pragma once

#include <windows.h>

#include <string>

namespace cms {

bool BindColorManagement();  // true when every entry was found
void UnbindColorManagement();
bool IsICMAvailable();

// Gamut-match values (1 business, 2 graphics, 4 images, 8 absolute colorimetric) and the
// dialog's intents (2 saturation, 1 relative colorimetric, 0 perceptual, 3 absolute): any other
// value is 255.
int IntentToDialog(int gamutMatch);
int IntentFromDialog(int intent);

inline constexpr const char *kSRGBName = "sRGB Color Space Profile.ICM";

struct ColorMatchSettings {
  int off = 0, proofing = 0, renderIntent = 4, proofIntent = 4;
  char display[260] = {}, monitor[260] = {}, printer[260] = {}, printerProfile[260] = {}, target[260] = {};
  // The display's profile (none without a display: the standard profile of the Windows colour
  // space, else the sRGB name), the default printer from "windows"/"device" (the text before
  // the first comma) and, with one, its profile as the target.
  void LoadSystemDefaults();
};

// What the colour-matching dialog returned, taken into the settings: off and proofing from the
// flags, the intents mapped back when their flags are set, an empty profile becoming the sRGB
// name.
struct DialogResult {
  DWORD flags = 0;
  int renderIntent = 0, proofIntent = 0;
  std::string monitor, printerProfile, target;
};
void ApplyColorMatchingDialog(ColorMatchSettings &s, const DialogResult &r);

}  // namespace cms
