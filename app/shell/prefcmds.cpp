// The Preferences commands of the application: the sheet opened on the page the command names,
// the program's options copied in, and after OK taken back and applied (the Select Color
// window's kind, the slice display, the undo limits, the outline animation, the work-area
// memory limit, guides, grid and rulers of every open image). Cancel changes nothing.
#include <lvex40doc.h>
#include <lvex40view.h>
#include <win/afxwin.h>

#include <algorithm>

#include "docopen.h"
#include "frame.h"
#include "preferences.h"
#include "shell.h"

namespace {

// The sheet's first page for each command; the tablet follows the Slices page where the
// build has one.
int PcFirstPage(UINT id, bool slicesPage) {
  switch (id) {
    case 32938: return 1;
    case 33084: return 2;
    case 33087: return slicesPage ? 3 : 0;
    case 33036: return slicesPage ? 4 : 3;
    default: return 0;
  }
}

// Guides, grid, rulers and display settings of every open image taken up again, the active
// image's first.
void PcApplyToAllImages(CLvex40App &app) {
  std::vector<HWND> views;
  if (IsImageViewWnd(app.m_activeImage)) views.push_back(app.m_activeImage);
  for (CLvex40Doc *d : docwin::Documents()) {
    HWND w = docwin::ViewWindow(d);
    if (w && IsImageViewWnd(w) && std::find(views.begin(), views.end(), w) == views.end()) views.push_back(w);
  }
  for (HWND w : views) {
    auto *v = dynamic_cast<CLvex40View *>(CWnd::FromHandlePermanent(w));
    if (!v) continue;
    if (auto *frame = dynamic_cast<CZelkoChildFrm *>(CWnd::FromHandlePermanent(::GetParent(w)))) {
      frame->SetRulerUnits(app.m_rulersUnits);
      if (frame->m_hWnd) frame->InvalidateRulers();
    }
    v->ApplyDisplayOptions();
    v->ApplyGridSettings();
    v->SetShowGrid(v->m_showGrid);
    v->SetShowGuides(v->m_showGuides);
    ::InvalidateRect(w, nullptr, FALSE);
  }
}

// The guide, grid and ruler values of the sheet become the program's.
void PcTakeDisplayValues(CLvex40App &app, const PrefValues &v) {
  app.m_guidesColor = v.guideColor;
  app.m_gridColor = v.gridColor;
  app.m_guidesStyle = v.guideStyle;
  app.m_gridStyle = v.gridStyle;
  app.m_gridUnit = v.gridUnit;
  app.m_gridStep = v.spacing;
  app.m_gridSubdiv = v.subdivisions;
  app.m_rulersUnits = v.rulerUnit;
}

}  // namespace

void CLvex40App::OnPreferences(UINT id) {
  CLvex40App &app = *this;
  PrefValues v;
  v.copyActiveLayer = app.m_copyActiveLayer;
  v.copyVisibleLayers = app.m_copyVisibleLayers;
  v.emptyClipboardOnExit = app.m_emptyClipboardOnExit;
  v.discardInternalFormats = app.m_discardInternalFormats;
  v.memoryPercent = app.m_memoryPercent;
  v.undoLimit = app.m_limitBackup;
  v.undoDepth = app.m_createBackup;
  v.guideColor = app.m_guidesColor;
  v.gridColor = app.m_gridColor;
  v.guideStyle = app.m_guidesStyle;
  v.gridStyle = app.m_gridStyle;
  v.gridUnit = app.m_gridUnit;
  v.spacing = app.m_gridStep;
  v.subdivisions = app.m_gridSubdiv;
  v.rulerUnit = app.m_rulersUnits;
  v.animationSpeed = std::clamp(app.m_animationSpeed, 0, 3);
  const int pickerBefore = app.m_site.priv ? LVGetProfileInt(&app.m_site, "INTERFACE", "USELVSELCOLOR", 0)
                                       : int(app.GetProfileInt("INTERFACE", "USELVSELCOLOR", 0));
  v.pickerStyle = pickerBefore;
  v.tabletEnable = app.m_tabletEnable;
  v.varySize = app.m_tabletVarySize;
  v.varyOpacity = app.m_tabletVaryOpacity;

  // guides, grid and rulers show on the images as they change; Cancel puts them back
  v.preview = [&app](const PrefValues &p) {
    PcTakeDisplayValues(app, p);
    PcApplyToAllImages(app);
  };
  CPreferences sheet(v, app.m_mainFrame, 0);
  sheet.m_psh.nStartPage = UINT(PcFirstPage(id, sheet.m_slices != nullptr));
  if (sheet.DoModal() != IDOK) return;

  PcTakeDisplayValues(app, v);
  app.m_copyActiveLayer = v.copyActiveLayer;
  app.m_copyVisibleLayers = v.copyVisibleLayers;
  app.m_emptyClipboardOnExit = v.emptyClipboardOnExit;
  app.m_discardInternalFormats = v.discardInternalFormats;
  app.m_tabletEnable = v.tabletEnable;
  app.m_tabletVarySize = v.varySize;
  app.m_tabletVaryOpacity = v.varyOpacity;
  if (v.pickerStyle != pickerBefore) {
    if (app.m_site.priv) {
      // the kind never changes while a window of the old kind is open
      for (int guard = 0; guard < 64 && LVIsSelColorWindowOpened(&app.m_site); ++guard) LVCloseSelColorWindow(&app.m_site);
      LVWriteProfileInt(&app.m_site, "INTERFACE", "USELVSELCOLOR", v.pickerStyle);
    } else {
      app.WriteProfileInt("INTERFACE", "USELVSELCOLOR", v.pickerStyle);
    }
  }
  WriteSlicePreferences();
  if (v.undoLimit != app.m_limitBackup || v.undoDepth != app.m_createBackup) {
    app.m_limitBackup = v.undoLimit;
    app.m_createBackup = v.undoDepth;
    for (CLvex40Doc *doc : docwin::Documents()) doc->Backups().ApplyLimits(app.m_createBackup, app.m_limitBackup);
  }
  app.m_animationSpeed = std::clamp(v.animationSpeed, 0, 3);
  app.StartAnimationTimer();
  const int percent = std::min(v.memoryPercent, 100);
  if (percent != app.m_memoryPercent) {
    app.m_memoryPercent = BYTE(percent);
    MEMORYSTATUSEX ms = {};
    ms.dwLength = sizeof ms;
    GlobalMemoryStatusEx(&ms);
    app.m_memoryLimit = MemoryLimit(ms.ullTotalPhys, app.m_memoryPercent);
    ZkWA2000::ReadWA::MM_SetMemoryLimits(app.m_memoryLimit);
  }
  PcApplyToAllImages(app);
}
