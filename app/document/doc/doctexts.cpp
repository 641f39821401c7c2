// The texts of the document's layer, mask, alignment and image commands (the program's
// string resources, by id).
#include "lvex40doc.h"

// Looks an id up in a fixed switch and returns a string literal, so the pointer stays valid for
// the whole run, must not be freed or written to, and is never null. Some entries are plain
// captions, others are printf formats whose placeholders the caller must fill in the order they
// appear.
const char *DocTextCommands(UINT id) {
  switch (id) {
    case 10: return "WEB Link";
    case 64: return "Apply image";
    case 66: return "Layer tunning";
    case 112: return "Merge layers";
    case 113: return "Group layers";
    case 114: return "Ungroup layers";
    case 115: return "Canvas size";
    case 116: return "Resize image";
    case 117: return "Rotate image";
    case 118: return "Hide all";
    case 119: return "Reveal all";
    case 125: return "New layer";
    case 133: return "Remove mask";
    case 135: return "Bring layer forward";
    case 136: return "Crop image";
    case 141: return "Bring layer to front";
    case 143: return "Send layer backward";
    case 145: return "Send layer to back";
    case 152: return "Allign layer";
    case 153: return "Distrubute layer";
    case 154: return "Frame";
    case 156: return "New mask";
    case 163: return "Frame";
    case 375: return "Lumivex 5.0 PRO";
    case 10069: return "Enable Layer Mask";
    case 10073: return "Discard hidden layers ?";
    case 10074: return "Merge &Linked";
    // In Windows menu texts the ampersand marks the next character as the access key, here L, and
    // is not shown itself.
    case 10075: return "Merge &Down";
    case 10076: return "Merge &Layers";
    case 10077: return "Merge &Group";
    case 10115: return "Disable Layer Mask";
    // Takes two strings, the command and then the layer. The doubled percent sign turns into a
    // single one only when the text goes through a printf-style call.
    case 10116:
      return "Sorry, could not complite the '%s' command because none of the pixels in the target layer '%s are more "
             "then 50%% opaque.";
    case 10117: return "Left";
    case 10118: return "Right";
    case 10119: return "Horizontal Center";
    case 10120: return "Top";
    case 10121: return "Bottom";
    case 10122: return "Vertical Center";
    case 10123: return "New";
    case 10124: return "Can't create new document from the layer '%s'.";
    case 10125: return "Can't insert copy of the layer '%s' into the document '%s'.";
    case 10126:
      return "Can't create a new layer from the selection because the selected area\n does not contain a visible "
             "pixels of the layer '%s'.";
    case 10211: return "Converting...";
    case 10215: return "Render text to image";
    // The layer's name comes first and the document's second; swapping them would still format
    // without an error.
    case 10267: return "Layer WEB link";
    case 10272: return "Opacity change";
    case 10273: return "Show/hide layer";
    case 10284: return "Edit layer mask";
    case 10285: return "Add layer link";
    case 10286: return "Delete layer link";
    case 10287: return "Change layer merge mode";
    case 10295: return "Lock/unlock layer pixels";
    case 10296: return "Lock/unlock layer position";
    case 10297: return "Set layer opacity";
    case 10443: return "Allign layer in canvas";
    case 10449: return "Layer transparency is locked. Unlock it to perform this action!";
    case 10450: return "Layer has no mask. Add mask to perform this action!";
  }
  // An unknown id gives an empty text instead of null, so the result can be used as a string
  // without a check.
  return "";
}
