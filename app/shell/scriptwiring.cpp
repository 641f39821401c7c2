// The script language joined to the program: the host site, the "BUILTIN TOOLS" commands over
// the active image's document, the program hooks of the selection and system commands (open,
// save a copy, sequence frames, close, selection files, the run's active layer), and the tool
// runner of the effect wizard.
#include <doctransform.h>
#include <imagesinks.h>
#include <langcmds.h>
#include <lvex40doc.h>
#include <selstore.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "docopen.h"
#include "effectwizard.h"
#include "scriptwiring.h"
#include "shell.h"

namespace {

using ZkWA2000::WA;

// The argument readers over one statement's text.
struct SwArgs {
  // The reader is built over this stream, and members are initialised in declaration order, so the
  // stream has to stay declared before it.
  Lex::StringIStream in;
  Lex::TokenReader reader;
  explicit SwArgs(const char *args) : in(args), reader(in) {}
  // Each call takes the next value from the text, so handlers must read in the order the statement
  // writes its arguments, even those they use later.
  int Int() { return ReadInt(reader); }
  std::string Str() { return ReadString(reader); }
  int Color() { return int(ReadColor(reader)); }
  LangPoint Point() { return ReadPoint(reader); }
  LangRect Rect() { return ReadRect(reader); }
};

// The document of the active image window; null without one.
CLvex40Doc *SwActiveDoc(void **windowDoc = nullptr) {
  // Goes from the active window to its window document and from there to the image document.
  // Handlers that need the window document itself, as duplicating does, get it through windowDoc,
  // which is set to null when there is none.
  HWND w = LVGetActiveImageWnd(GlobalSite());
  void *d = w && IsImageViewWnd(w) ? GetDocOfImageWnd(w) : nullptr;
  if (windowDoc) *windowDoc = d;
  return d ? ImageDocument(d) : nullptr;
}

// The active document with the run's layer made active (index 0 or more).
CLvex40Doc *SwLayerDoc(RunContext *c) {
  CLvex40Doc *doc = SwActiveDoc();
  // A negative index leaves the document's own active layer in place. Handlers that work on a
  // layer come through here, while whole-image commands call SwActiveDoc and leave the active
  // layer alone.
  if (doc && c && c->activeLayer >= 0) doc->SetActiveLayerByIndex(c->activeLayer, FALSE, FALSE);
  return doc;
}

// The open window document with the title (byte for byte), or null.
void *SwDocByTitle(const std::string &title) {
  // Scripts name images by title, so the first open document that matches wins. The handlers that
  // create or duplicate an image refuse a title already in use to keep this lookup unambiguous.
  for (CLvex40Doc *d : docwin::Documents())
    if (docwin::IsOpen(d) && title == docwin::Title(d)) return d;
  return nullptr;
}

// Statements carry angles as whole hundredths with the opposite sign to the document's methods:
// 4500 becomes -45.0.
double SwAngle(int hundredths) { return -double(hundredths) / 100.0; }

// ---- the "BUILTIN TOOLS" commands -----------------------------------------------------------

int BiResize(const char *args, RunContext *) {
  SwArgs a(args);
  // Declarators in one declaration are evaluated left to right, which keeps the reads in statement
  // order. Moved into the argument list of a call, they could run in any order.
  int w = a.Int(), h = a.Int(), x = a.Int(), y = a.Int();
  CLvex40Doc *doc = SwActiveDoc();
  if (!doc) return 0;
  doc->ResizeImage(w, h, x, y, 1);
  // The 1 says only that there was a document to work on; nothing is reported from the resize
  // itself.
  return 1;
}

int BiCanvas(const char *args, RunContext *) {
  SwArgs a(args);
  LangRect r = a.Rect();
  CLvex40Doc *doc = SwActiveDoc();
  if (!doc) return 0;
  RECT rc = {r.v[0], r.v[1], r.v[2], r.v[3]};
  doc->SetCanvasSize(rc);
  return 1;
}

int BiCrop(const char *args, RunContext *) {
  SwArgs a(args);
  int l = a.Int(), t = a.Int(), w = a.Int(), h = a.Int(), flag = a.Int();
  CLvex40Doc *doc = SwActiveDoc();
  if (!doc) return 0;
  // The statement gives a corner and a size, the document wants edges: 10, 20, 100, 50 becomes
  // left 10, top 20, right 110, bottom 70.
  doc->CropCmd(l, t, l + w, t + h, flag);
  return 1;
}

int BiRotate(const char *args, RunContext *) {
  SwArgs a(args);
  int angle = a.Int();
  CLvex40Doc *doc = SwActiveDoc();
  if (!doc) return 0;
  // The null stands where the layer handlers pass an angle alone; here the whole image of the
  // active window is turned, whichever layer the run has chosen.
  doc->RotateImage(SwAngle(angle), nullptr);
  return 1;
}

int BiFlipImage(const char *args, RunContext *) {
  SwArgs a(args);
  int h = a.Int(), v = a.Int();
  CLvex40Doc *doc = SwActiveDoc();
  if (!doc) return 0;
  doc->FlipImage(h, v);
  return 1;
}

int BiEdges(const char *args, RunContext *c) {
  SwArgs a(args);
  int kind = a.Int(), lighting = a.Int();
  CLvex40Doc *doc = SwLayerDoc(c);
  if (!doc) return 0;
  doc->ShadowEdgeCmd(UINT(kind), lighting);
  return 1;
}

int BiCreateLayer(const char *args, RunContext *c) {
  SwArgs a(args);
  std::string name = a.Str(), mode = a.Str();
  int i1 = a.Int(), i2 = a.Int(), i3 = a.Int();
  CLvex40Doc *doc = SwLayerDoc(c);
  if (!doc) return 0;
  doc->CreateNewLayerCmd(name.c_str(), mode.c_str(), i1, i2, i3);
  return 1;
}

int BiLayerOptions(const char *args, RunContext *c) {
  SwArgs a(args);
  std::string name = a.Str(), mode = a.Str();
  int opacity = a.Int();
  // Eight blend ranges come as one integer each, and its four bytes are copied in memory order. On
  // a little-endian machine 0xFFFF0000 gives the bytes 0, 0, 255, 255.
  BYTE ranges[8][4];
  for (auto &r : ranges) {
    DWORD v = DWORD(a.Int());
    memcpy(r, &v, 4);
  }
  CLvex40Doc *doc = SwLayerDoc(c);
  if (!doc) return 0;
  doc->SetLayerOptionsCmd(name.c_str(), mode.c_str(), opacity, ranges);
  return 1;
}

// Makes a command handler from a document method without arguments. The method is a template
// parameter, so each instance is a plain function that fits LangCommandProc. The run's layer is
// made active first, and the method's own result goes back to the script.
template <int (CLvex40Doc::*Op)()>
int BiLayerOp(const char *, RunContext *c) {
  CLvex40Doc *doc = SwLayerDoc(c);
  return doc ? (doc->*Op)() : 0;
}

// The same for methods that concern the whole image: the run's layer is not made active.
template <int (CLvex40Doc::*Op)()>
int BiImageOp(const char *, RunContext *) {
  CLvex40Doc *doc = SwActiveDoc();
  return doc ? (doc->*Op)() : 0;
}

// The same for layer methods taking one integer, which is read from the statement before the
// document is looked up.
template <int (CLvex40Doc::*Op)(int)>
int BiLayerIntOp(const char *args, RunContext *c) {
  SwArgs a(args);
  int v = a.Int();
  CLvex40Doc *doc = SwLayerDoc(c);
  return doc ? (doc->*Op)(v) : 0;
}

// The run's selection marks what goes to the new layer, and the flag from the statement is handed
// on as cut.
int BiCopyToLayer(const char *args, RunContext *c) {
  SwArgs a(args);
  int cut = a.Int();
  CLvex40Doc *doc = SwLayerDoc(c);
  return doc ? doc->NewLayerCmd(c->selection, cut) : 0;
}

int BiTransformLayer(const char *args, RunContext *c) {
  SwArgs a(args);
  int i1 = a.Int(), i2 = a.Int(), i3 = a.Int(), i4 = a.Int();
  LangPoint p[6];
  // The text holds four integers, then six points, then the angle. The first two points are passed
  // singly between the integers, and the last four become the corners of the quad in the order
  // written.
  for (LangPoint &q : p) q = a.Point();
  int angle = a.Int();
  CLvex40Doc *doc = SwLayerDoc(c);
  if (!doc) return 0;
  XFORMQUAD quad = {p[2].x, p[2].y, p[3].x, p[3].y, p[4].x, p[4].y, p[5].x, p[5].y};
  return doc->TransformLayerCmd(c->selection, i1, p[0].x, p[0].y, i2, p[1].x, p[1].y, i3, &quad, i4, SwAngle(angle));
}

int BiFlipLayer(const char *args, RunContext *c) {
  SwArgs a(args);
  int h = a.Int(), v = a.Int();
  CLvex40Doc *doc = SwLayerDoc(c);
  return doc ? doc->FlipLayer(c->selection, h, v) : 0;
}

int BiRotateLayer(const char *args, RunContext *c) {
  SwArgs a(args);
  int angle = a.Int();
  CLvex40Doc *doc = SwLayerDoc(c);
  return doc ? doc->RotateLayer(c->selection, SwAngle(angle)) : 0;
}

int BiMaskWithSelection(const char *args, RunContext *c) {
  SwArgs a(args);
  int reveal = a.Int();
  // Checked before SwLayerDoc, so a run without a selection fails without changing the active
  // layer.
  if (!c->selection) return 0;
  CLvex40Doc *doc = SwLayerDoc(c);
  return doc ? doc->NewLayerMask(reveal, c->selection) : 0;
}

int BiLayerWeb(const char *args, RunContext *c) {
  SwArgs a(args);
  std::string text = a.Str();
  CLvex40Doc *doc = SwLayerDoc(c);
  return doc ? doc->SetLayerWebLink(text.c_str()) : 0;
}

int BiShowLayer(const char *, RunContext *c) {
  CLvex40Doc *doc = SwLayerDoc(c);
  return doc ? doc->ShowLayer(TRUE) : 0;
}

int BiHideLayer(const char *, RunContext *c) {
  CLvex40Doc *doc = SwLayerDoc(c);
  return doc ? doc->ShowLayer(FALSE) : 0;
}

int BiUnlinkLayer(const char *args, RunContext *) {
  SwArgs a(args);
  int index = a.Int();
  CLvex40Doc *doc = SwActiveDoc();
  // The layer is named by the index in the statement, so the run's layer plays no part and is not
  // made active.
  return doc ? doc->UnlinkLayer(index) : 0;
}

int BiBlendMode(const char *args, RunContext *c) {
  SwArgs a(args);
  std::string mode = a.Str();
  CLvex40Doc *doc = SwLayerDoc(c);
  return doc ? doc->SetLayerBlendMode(mode.c_str()) : 0;
}

int BiLockPixels(const char *args, RunContext *c) {
  SwArgs a(args);
  int v = a.Int();
  CLvex40Doc *doc = SwLayerDoc(c);
  return doc ? doc->SetLayerPixelsLock(v, TRUE) : 0;
}

int BiLockPosition(const char *args, RunContext *c) {
  SwArgs a(args);
  int v = a.Int();
  CLvex40Doc *doc = SwLayerDoc(c);
  return doc ? doc->SetLayerPositionLock(v, TRUE) : 0;
}

int BiOpacity(const char *args, RunContext *c) {
  SwArgs a(args);
  int v = a.Int();
  CLvex40Doc *doc = SwLayerDoc(c);
  return doc ? doc->SetLayerOpacity(v, TRUE) : 0;
}

// The edge value is written already multiplied by 10 and goes to the fragment unchanged.
int BiClearSelection(const char *args, RunContext *c) {
  SwArgs a(args);
  int edge = a.Int(), flags = a.Int();
  if (!c->selection) return 0;
  CLvex40Doc *doc = SwLayerDoc(c);
  if (!doc) return 0;
  // The edge is set on a copy so that the run's selection keeps its own edge for the statements
  // that follow. The copy belongs to this handler and is deleted once the area is cleared.
  FRAGMENT *copy = CreateFragmentIndirect(c->selection);
  if (!copy) return 0;
  SetSmoothEdge(copy, edge, flags, nullptr);
  int r = doc->ClearSelectionArea(copy);
  DeleteFragment(copy);
  return r;
}

int BiDuplicateImage(const char *args, RunContext *) {
  SwArgs a(args);
  std::string title = a.Str();
  int flatten = a.Int();
  void *wd = nullptr;
  CLvex40Doc *doc = SwActiveDoc(&wd);
  if (!doc || SwDocByTitle(title)) return 0;
  // With one layer or none there is nothing to merge, so the flag is dropped.
  if (doc->Layers() && doc->Layers()->GetLayerCount() <= 1) flatten = 0;
  HWND w = App().DuplicateDocument(wd, flatten, TRUE, TRUE, FALSE);
  // The duplicate comes back as a window, and its document has to be fetched from there to receive
  // the title by which later statements find it.
  void *copy = w ? GetDocOfImageWnd(w) : nullptr;
  if (!copy) return 0;
  docwin::SetTitle(copy, title.c_str());
  return 1;
}

int BiDuplicateLayer(const char *args, RunContext *c) {
  SwArgs a(args);
  std::string title = a.Str(), text = a.Str();
  int activate = a.Int();
  CLvex40Doc *doc = SwLayerDoc(c);
  if (!doc) return 0;
  // an empty title: the image the script works on (the recorder writes it for a layer
  // duplicated within its own image)
  CLvex40Doc *target = title.empty() ? doc : ImageDocument(SwDocByTitle(title));
  return target ? doc->CopyLayerToDocument(target, text.c_str(), activate) : 0;
}

int BiActivateImage(const char *args, RunContext *) {
  SwArgs a(args);
  std::string title = a.Str();
  void *d = SwDocByTitle(title);
  HWND view = d ? docwin::ViewWindow(d) : nullptr;
  if (!view) return 0;
  CLvex40App &app = App();
  // The view is a child of its MDI frame window, and WM_MDIACTIVATE expects that frame, not the
  // view.
  HWND frame = ::GetParent(view);
  if (frame && app.m_mainFrame && app.m_mainFrame->m_hWndMDIClient)
    ::SendMessageA(app.m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(frame), 0);
  // Set here as well, so the program's record of the active image is right before the palettes
  // below are refreshed from it.
  app.m_activeImage = view;
  if (CMainFrame *f = App().m_mainFrame) {
    f->UpdateLayerPalette();
    f->UpdateNavigator();
  }
  return 1;
}

int BiCreateImage(const char *args, RunContext *) {
  SwArgs a(args);
  std::string title = a.Str();
  int w = a.Int(), h = a.Int(), xres = a.Int(), yres = a.Int();
  int colour = a.Color();
  // Sizes and resolutions below 1 are refused, as is a title that an open image already has.
  if (w < 1 || h < 1 || xres < 1 || yres < 1 || SwDocByTitle(title)) return 0;
  NewImageParams rec;
  rec.kind = 2;
  rec.first = w;
  rec.second = h;
  // Both resolutions share one value, horizontal in the low 16 bits and vertical in the high: 300
  // and 300 give 0x012C012C.
  rec.third = INT_PTR((xres & 0xFFFF) | (yres << 16));
  rec.fourth = colour;
  void *d = CLvex40DocTemplate::OpenDocumentFileWithParams(nullptr, TRUE, &rec);
  if (!d) return 0;
  docwin::SetTitle(d, title.c_str());
  return 1;
}

int BiDropShadow(const char *args, RunContext *c) {
  SwArgs a(args);
  int i[6];
  for (int &v : i) v = a.Int();
  int colour = a.Color();
  CLvex40Doc *doc = SwLayerDoc(c);
  if (!doc) return 0;
  DROPSHADOW rec;
  rec.withUndo = 1;
  rec.shadowLayer = nullptr;
  // The statement's order differs from the record's: angle, distance, softness, opacity, merge
  // down, link, then the colour.
  rec.softness = i[2];
  rec.opacity = i[3];
  rec.angle = i[0];
  rec.distance = i[1];
  rec.colour = colour;
  rec.mergeDown = i[4];
  rec.link = i[5];
  return doc->DropShadowCmd(rec);
}

void SwFill(int number, LangCommandProc proc) {
  // A number the script library has no command for is passed over without an error.
  if (ToolBICommand *c = GetBuiltInToolCommand(number)) c->SetCallback(proc);
}

// ---- the hooks of the selection and system commands -------------------------------------

int SwOpen(const char *path) { return CLvex40DocManager::OpenImageFile(path) != nullptr; }

// Saved under the path without becoming that file; the converters' option dialogs stay shut
// while a path is given.
int SwSaveCopy(const char *path) {
  CLvex40Doc *doc = SwActiveDoc();
  if (!doc) return 0;
  // An empty path means an ordinary save, where DoSave gets no name and the dialog setting stays
  // as it is.
  if (!*path) return doc->DoSave(nullptr, FALSE) ? 1 : 0;
  // The flag belongs to the whole program, so its old value is kept and put back after the save,
  // whether or not the save worked.
  BOOL old = DocHost()->interactiveSaving;
  DocHost()->interactiveSaving = FALSE;
  int r = doc->SaveToFile(path, FALSE);
  DocHost()->interactiveSaving = old;
  return r ? 1 : 0;
}

// The visible layers merged on white, written by the import library.
int SwSaveFrame(const char *path, int kind) {
  CLvex40Doc *doc = SwActiveDoc();
  if (!doc) return 0;
  WA *merged = doc->GetMergedWA();
  if (!merged) return 0;
  int r;
  {
    // The inner block ends the writer's use of the merged work area before the reference is
    // released below.
    CWriteFileWA source(merged, nullptr);
    // The import library takes a writable path, so it gets a copy with room for at least MAX_PATH
    // characters, or more when the path is longer.
    std::vector<char> buffer(std::max<size_t>(strlen(path) + 1, MAX_PATH));
    memcpy(buffer.data(), path, strlen(path) + 1);
    // Kind 0 is BMP, 1 is TGA, and any other value gives JPEG.
    int format = kind == 0 ? IMEXP_FORMAT_BMP : kind == 1 ? IMEXP_FORMAT_TGA : IMEXP_FORMAT_JPEG;
    r = ImExp_WriteFile(&source, LVGetActiveOLEFrameWnd(GlobalSite()), buffer.data(), &format, nullptr, nullptr, 0);
  }
  merged->Release();
  return r;
}

int SwClose(HWND view) {
  void *d = GetDocOfImageWnd(view);
  if (!d) return 0;
  // Clearing the dirty flag first keeps the close from asking about unsaved changes, so these are
  // dropped.
  LVSetImageDirtyFlag(GlobalSite(), view, 0);
  HWND frame = ::GetParent(view);
  if (!frame) return 0;
  ::SendMessageA(frame, WM_CLOSE, 0, 0);
  // SendMessage returns only after the close was handled, so a view that still exists means the
  // window refused.
  return !::IsWindow(view);
}

FRAGMENT *SwLoadSelection(const char *path) {
  int status = 0;
  // The status is not passed on; the script side has only the returned fragment to go by.
  return LoadSelectionFromFile(path, &status);
}

void SwSetLayer(HWND view, int index) {
  void *d = GetDocOfImageWnd(view);
  // Works on the document of the given view, which need not be the active one.
  if (CLvex40Doc *doc = d ? ImageDocument(d) : nullptr) doc->SetActiveLayerByIndex(index, FALSE, FALSE);
}

// The effect wizard's runner.
int SwWizardRunner(const char *tool, WA *wa, const char *params, const char *format, FRAGMENT **fragment, int edge,
                   void *) {
  // The wizard's last argument is not used, and the tool runs with 0 as its final value.
  return ExecuteToolOnImage(tool, wa, params, format, fragment, edge, 0);
}

}  // namespace

void InstallScriptWiring() {
  SetLangHostSite(GlobalSite());
  InstallScriptCommands();
  // The hooks are gathered in a local record and handed over together once each one used here is
  // set.
  LangProgramHooks hooks;
  hooks.openImage = SwOpen;
  hooks.saveImageCopy = SwSaveCopy;
  hooks.saveSequenceFrame = SwSaveFrame;
  hooks.closeImage = SwClose;
  hooks.loadSelection = SwLoadSelection;
  hooks.setActiveLayer = SwSetLayer;
  SetLangProgramHooks(hooks);
  wizard::SetToolRunner(SwWizardRunner);

  SwFill(0, BiResize);
  SwFill(1, BiCanvas);
  // Numbers 2 and 3 share one handler, as do 4 and 5 below. A handler is not told its number, so
  // two commands can share one only when their arguments and effect are the same.
  SwFill(2, BiCrop);
  SwFill(3, BiCrop);
  SwFill(4, BiRotate);
  SwFill(5, BiRotate);
  SwFill(6, BiFlipImage);
  SwFill(7, BiEdges);
  SwFill(8, BiCreateLayer);
  SwFill(9, BiLayerOptions);
  // The numbers are the script library's own for its commands, so a handler put at another number
  // would answer the wrong statement.
  SwFill(10, BiLayerOp<&CLvex40Doc::OnDeleteLayerCmd>);
  SwFill(11, BiCopyToLayer);
  SwFill(19, BiTransformLayer);
  SwFill(20, BiFlipLayer);
  SwFill(21, BiRotateLayer);
  SwFill(27, BiLayerIntOp<&CLvex40Doc::AddLayerMask>);
  SwFill(28, BiMaskWithSelection);
  SwFill(29, BiLayerIntOp<&CLvex40Doc::SetLayerMaskEnabled>);
  SwFill(30, BiLayerIntOp<&CLvex40Doc::RemoveLayerMask>);
  SwFill(31, BiLayerOp<&CLvex40Doc::OnGroupLayersCmd>);
  SwFill(32, BiLayerOp<&CLvex40Doc::OnUngroupLayersCmd>);
  SwFill(33, BiLayerOp<&CLvex40Doc::OnBringLayerToFront>);
  SwFill(34, BiLayerOp<&CLvex40Doc::OnBringLayerForward>);
  SwFill(35, BiLayerOp<&CLvex40Doc::OnSendLayerToBack>);
  SwFill(36, BiLayerOp<&CLvex40Doc::OnSendLayerBackward>);
  SwFill(37, BiLayerIntOp<&CLvex40Doc::AlignLinkedLayers>);
  SwFill(38, BiLayerIntOp<&CLvex40Doc::DistributeLinkedLayers>);
  SwFill(99, BiLayerOp<&CLvex40Doc::OnMergeLayersCmd>);
  // Merging and flattening concern the whole image, hence BiImageOp, unlike the layer merge just
  // above.
  SwFill(100, BiImageOp<&CLvex40Doc::MergeVisible>);
  SwFill(101, BiImageOp<&CLvex40Doc::FlattenImage>);
  SwFill(102, BiLayerWeb);
  SwFill(200, BiShowLayer);
  SwFill(201, BiHideLayer);
  SwFill(202, BiLayerIntOp<&CLvex40Doc::SetLayerMaskEditing>);
  SwFill(203, BiLayerIntOp<&CLvex40Doc::LinkLayer>);
  SwFill(204, BiUnlinkLayer);
  SwFill(205, BiBlendMode);
  SwFill(206, BiLockPixels);
  SwFill(207, BiLockPosition);
  SwFill(208, BiOpacity);
  SwFill(209, BiClearSelection);
  SwFill(210, BiDuplicateImage);
  SwFill(211, BiDuplicateLayer);
  SwFill(212, BiActivateImage);
  SwFill(213, BiCreateImage);
  SwFill(214, BiDropShadow);
}
