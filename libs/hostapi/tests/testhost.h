// The main program's side of the site for the tests: the nine host interfaces over one
// document shown in one image window, settings in memory, a status bar of texts.
#pragma once

#include <hostapi.h>

#include <map>
#include <string>
#include <vector>

struct TestLayer {
  ZkWA2000::WA *image = nullptr, *mask = nullptr;
  POINT offset = {};
  DWORD psdFlags = 0;
};

struct TestDoc {
  ZkWA2000::WA *wa[6] = {};  // kind 0 the image, 1 its undo backup, 5 the backup's layer mask
  ZkWA2000::WA *src = nullptr, *srcMask = nullptr;
  std::vector<std::string> steps;  // names of the recorded undo steps
  int undone = 0;
  int takenBack = 0;  // steps taken back (slot 37): the pixels back, the step dropped from `steps`
  int settled = 0;    // steps of runs that came to something, settled (slot 37)
  int dirty = 0;
  int invalidated = 0;
  // the layer stack, bottom first; an undo step keeps a copy of every layer
  std::vector<TestLayer> layers;
  std::vector<TestLayer> layersBackup;
  int activeLayer = 0;
  SIZE size = {};
  std::vector<std::string> calls;  // layer-level calls the host saw: "size W H T", "update"
};

struct TestHost {
  LVSITE site = {};
  LVHOSTINTERFACE ifs[LVIF_COUNT] = {};
  void *tables[LVIF_COUNT][40] = {};
  std::map<std::string, std::string> profile;  // "SECTION/KEY" -> value
  TestDoc doc;
  HWND mainWnd = nullptr;
  HWND imageWnd = reinterpret_cast<HWND>(0x7357);  // a handle only the host knows
  ZK_DRAWCONTEXT *drawContext = nullptr;  // the image window's draw context (not owned)
  LRESULT vetoAnswer = 0;  // answer to the tool-execute question
  int vetoAsked = 0;
  // the selection (parameter -6) the tool held when the question came: its bounding
  // rectangle, {0, 0, -1, -1} for none
  LVRECT askedSelection = {0, 0, -1, -1};
  // the runs told over (HOSTMSG_TOOLEXECUTED): how many, the last one's result and tool, and
  // the undo steps settled or taken back when it was told
  int overTold = 0, overResult = -1, overStepsDone = -1;
  LVTOOLINSTANCE *overTool = nullptr;
  int backupsAllowed = 1;
  int progressOpened = 0, progressClosed = 0;
  int abortAtStep = -1;  // the progress step at which the user stops
  std::string hostName = "Lumivex";
  HMENU winMenu = nullptr;  // the Window menu's values of interface H
  UINT winMenuFirstId = 0;
  int winMenuKeep = 0;
  std::vector<std::string> sbTexts;  // per source, index = handle - 1
  std::vector<int> sbPanes;
  std::string lastDetail;
  int errorBoxes = 0;

  // dbPath: the tool database file; modules: the "TOOL" entries in order.
  TestHost(const std::string &dbPath, const std::vector<std::string> &modules);
  ~TestHost();
  void SetImage(ZkWA2000::WA *wa);  // the document's image (a reference is taken)
  bool Start() { return LVInitSitePrivateData(&site) != 0; }
  void Stop() { LVFreeSitePrivateData(&site); }
  void SetModules(const std::vector<std::string> &modules);
  // a layer of the document (references taken), its size the document's size
  void AddLayer(ZkWA2000::WA *image, ZkWA2000::WA *mask, POINT offset);
  // the selection interface: what the stand-in was asked, and the description it keeps
  std::vector<std::string> selCalls;
  LVSITESELHANDLERDESC selDesc = {};  // the newest live handler's (every handle is its address)
  std::vector<LVSITESELHANDLERDESC> selLive;  // the live handlers' descriptions, oldest first
  void ClearLayers();
  // The services below answer only after EnableViewServices (other tests keep the bare host).
  void EnableViewServices();
  // Taking back a failed run's step (interface F slot 37) answers only after EnableTakeBack;
  // without it the host library undoes the step.
  void EnableTakeBack();
  // the image window's selection: the view's paint record, its fragment (one share held) and
  // the image origin
  int paint[8] = {};
  FRAGMENT *imageFrg = nullptr;
  POINT imageOrg = {};
  // layer resizing (the layer grows to the union, new parts transparent): every request as
  // "resize L T R B"; with resizeFails set the request fails and nothing changes
  int resizeFails = 0;
  std::vector<std::string> resizeCalls;
  // document cropping: the last request (image coordinates) and the count; with cropFails set
  // the crop fails (null); otherwise in place the image and every layer are cut to the
  // rectangle clipped to the document
  RECT cropRect = {};
  int cropNewWindow = -1, cropFlatten = -1, cropCalls = 0, cropFails = 0;
  // help: the text ids of the standard help requests, the answer of the help path
  std::vector<UINT> helpTexts;
  std::string helpPath = "lvex50.hlp";
  // images the tools published as new documents (LVCreateNewImage...): a reference each,
  // the title (empty when none) and the three values; the document's file name (empty:
  // never saved); a document of more than one layer is not flattened
  struct NewImage {
    ZkWA2000::WA *wa;
    std::string title;
    INT_PTR v1, v2, v3;
  };
  std::vector<NewImage> newImages;
  std::string docFileName;
  // what the document answers when asked whether it is a flattened image: -1 by its layer
  // count (one layer or none), else this value
  int flattened = -1;
};

// A folder of its own for one test, removed afterwards.
std::string TestTempDir(const char *name);

// The modules built only for the tests lie in this folder below the program folder (tool
// lists name them "testmodules/NAME.so"); the full path of one, for loading it directly.
std::string TestModulePath(const std::string &name);
