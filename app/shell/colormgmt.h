// Colour management: the colour-management modules bound at run time by name ("MSCMS.DLL",
// "ICMUI.DLL"; available only when every entry is there; bound while the program's static
// objects are made, freed at its end), the settings' system defaults, the intents between
// gamut-match values and the colour-matching dialog's, the dialog's run and its apply step,
// and the record the control library takes.
#pragma once

#include <windows.h>
#include <icm.h>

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
  ColorMatchSettings() { LoadSystemDefaults(); }
  int off = 0, proofing = 0, renderIntent = 4, proofIntent = 4;
  char display[260] = {}, monitor[260] = {}, printer[260] = {}, printerProfile[260] = {}, target[260] = {};
  // The display's profile (none without a display: the standard profile of the Windows colour
  // space, else the sRGB name), the default printer from "windows"/"device" (the text before
  // the first comma) and, with one, its device's profile (a CUPS queue's from its PPD) as the
  // printer and target profiles.
  void LoadSystemDefaults();
};

// The settings as a draw context takes them: the monitor profile (null when management is
// off), the target profile (null unless proofing) and the two intents; false while colour
// management is not available.
bool DrawContextProfiles(const ColorMatchSettings &s, const char **monitor, const char **target, int *monitorIntent,
                         int *targetIntent);

// What the colour-matching dialog returned, taken into the settings: off and proofing from the
// flags, the intents mapped back when their flags are set, an empty profile becoming the sRGB
// name.
struct DialogResult {
  DWORD flags = 0;
  int renderIntent = 0, proofIntent = 0;
  std::string monitor, printerProfile, target;
};
void ApplyColorMatchingDialog(ColorMatchSettings &s, const DialogResult &r);
// The dialog's apply callback (lParam the settings): the answer taken as above, then the
// application's apply step (SetApplyStep) runs; true.
BOOL ApplyColorMatchingDialog(PCOLORMATCHSETUPA setup, LPARAM settings);
// What the application does with new settings (each open document, the control library and
// the host's colour window take them).
void SetApplyStep(void (*step)(ColorMatchSettings &));

// The colour-matching dialog over the settings: 0 when colour management is not available,
// for a missing argument (last error ERROR_INVALID_PARAMETER) or a dialog that failed (its
// error shown), else 1 (after OK, the apply step having run again, and after Cancel, nothing
// changed).
int RunColorMatchingDialog(HWND owner, ColorMatchSettings *settings);

// The system's text of an error code (string 44 "Unknown error." when it has none) as
// "%d: %s\n" in an error box with the default caption; the last error becomes -1. -1 shows
// nothing.
void ShowSystemErrorMessage(DWORD code);

// The control library's colour-management record (its ordinal 55); 0 when it is not there.
int SendControlLibraryRecord(const void *record);

}  // namespace cms
