// patchworkfx: the Patches. The run and the pane are the automatic brush tools' shared ones.
#include <psartmodule.h>

PS_ART_BRUSH_MODULE(kArtPatchwork)
