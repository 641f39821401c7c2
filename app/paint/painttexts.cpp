// The texts of the "Paint Attributes" window, its pages and dialogs: the program's string
// resources, with the same texts built in for a program that carries none.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "paintattr.h"

namespace {
// Supplies the window's texts by number, from the program's string resources first and from a
// built-in table when the resource lookup yields nothing. PaintUiText is the way in: it looks in a
// per-thread cache, then in the resources, then in the table here, and caches whatever it found.
// An id known to neither source gives an empty string, not null. The table is built once, on first
// use, and is only read afterwards.
const std::map<UINT, const char *> &PtBuiltIn() {
  // The order of entries is free, since the map sorts by id; a second entry with the same id would
  // be dropped without notice. Texts holding %s may serve as printf formats, as 10106 to 10108 do
  // in RqConfirmed, so a reworded text must keep the same placeholders.
  static const std::map<UINT, const char *> texts = {
      {16, "Normal"},
      {369, "Lumivex 5.0 PRO Error"},
      {10083, "Paint Attributes"},
      {10084, "Additional paint parameters"},
      {10085, "Add shape"},
      {10086, "Remove shape"},
      {10087, "Add paper"},
      {10088, "Remove paper"},
      {10089, "Add to predefined"},
      {10090, "Load from predefined"},
      {10091, "Remove from predefined"},
      {10092, "Water drop"},
      {10093, "Smear"},
      {10094, "Can't Save the brushes: %s"},
      {10095, "write operation error occurred !"},
      {10096, "the disk is full !"},
      {10097, "sharing violation !"},
      {10098, "Please enter more than %1 characters."},
      {10099, "Please enter correct path name."},
      {10100, "Square"},
      {10101, "Round"},
      {10102, "Rectangle"},
      {10103, "Ellipse"},
      {10104, "Slash"},
      {10105, "Back slash"},
      {10109, "none"},
      {10106, "Are you sure you want to delete '%s' shape?"},
      {10107, "Are you sure you want to delete '%s' paper?"},
      {10108, "Are you sure you want to delete '%s' settings from predefined settings?"},
      {10110, "Settings"},
      {10111, "Paper"},
      {10112, "Shape"},
      {10128, "The brushes file %s is damaged: what follows the damage was not read."},
      {10130, "Sorry, can't register new brush %s."},
      {10131, "Sorry, can't register new paper %s."},
      {10132, "Additional paint parameters"},
      {10133, "Click to update!"},
      {10148, "Last action"},
      {10149, "To background"},
      {10150, "To foreground"},
      {10151, "Background to foreground"},
      {10152, "Foreground to background"},
      {10214, "Clear"},
      {10221, "Brush with name \"%s\"already exists!\nPlease enter another brush's name."},
      {10226, "Customized brush with name \"%s\"already exists!\nPlease enter another name."},
      {10276, "Set blending mode"},
      {10277, "Set opacity"},
      {10316, "Set brush shape"},
      {10317, "Predefined brush width"},
      {10318, "Custom brush width"},
      {10319, "Set brush width from predefined list"},
      {10320, "Set brush width"},
      {10321, "Edge smoothness"},
      {10322, "Edge options"},
      {10323, "Set paper"},
      {10324, "Predefined settings"},
      {10325, "Set eraser action"},
      {10326, "Set cloning style"},
      {10327, "Set degree of effect"},
      {10328, "Select different manner of effect."},
      {10329, "Set drawing style"},
      {10374, "lvd"},
      {10375, "brush"},
      {10376, "Load Stamp"},
      {10381, "Load stamp"},
      {10383, "Set drawing style"},
      {10384, "Set gap size between stamps"},
      {10385, "Stamp is not loaded"},
      {10437, "R="},
      {10438, "G="},
      {10439, "B="},
      {10440, "Opacity="},
      {10441, "Grey="},
      {10442, "Index="},
  };
  return texts;
}
}  // namespace

const char *PaintUiText(UINT id) {
  // Map nodes do not move when others are added, so a returned pointer stays good while the
  // calling thread lives. It must not be kept beyond that or handed to a longer-lived thread.
  static thread_local std::map<UINT, std::string> loaded;
  auto it = loaded.find(id);
  if (it != loaded.end()) return it->second.c_str();
  char buf[512] = "";
  // A resource text is cut to 511 characters plus the terminator. A result of 0 means no such
  // string, which leads to the built-in table.
  if (::LoadStringA(AfxGetResourceHandle(), id, buf, sizeof buf) <= 0) {
    auto b = PtBuiltIn().find(id);
    // Copied through "%s" because the texts contain percent signs of their own, which must arrive
    // unexpanded.
    snprintf(buf, sizeof buf, "%s", b != PtBuiltIn().end() ? b->second : "");
  }
  // Misses are cached too, as empty strings, so each id is looked up only once per thread.
  return loaded.emplace(id, buf).first->second.c_str();
}
