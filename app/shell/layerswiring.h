// The frame's Layers palette: the palette of the layers library with what the frame keeps of
// it (the document it was told of last, the rows it was asked to refresh), and the program's
// services the palette uses.
#pragma once

#include <layerpalette.h>

#include <vector>

class CShellLayers : public CLayerWnd {
 public:
  CShellLayers() : CLayerWnd(nullptr) {}
  // Made under the frame, without a document yet.
  BOOL Make(CWnd *parent);
  void ShowAfterFlag();  // shown without activation or hidden, as its flag says
  void Toggle();         // the command "Layer Palette"
  const void *m_target = nullptr;  // the window document the palette follows
  int m_updates = 0;
  std::vector<const void *> m_refreshed, m_redrawn;
};

// Installs the program's services for the palette (settings, boxes, the frame, documents).
void InstallLayerPaletteHost();
