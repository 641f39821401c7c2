// How images reach windows: the creation record, the document template's two routes (open a
// layered file; make a new document from a work area, a blank image, a layers manager or a
// layer) and the document manager's road of every path (the image document opens it: layered
// files by their first four bytes, any other through imgio).
//
// Every document is an image document (CLvex40Doc) shown in a child frame by its image view.
#pragma once

#include <imagesinks.h>
#include <imgio.h>
#include <rastercore.h>

#include <string>
#include <vector>

class CLayersManager;
class CLayer;
class CLvex40Doc;

// The five-word creation record (kinds 0 to 4). In memory: pointers take their own size.
struct NewImageParams {
  int kind = 0;
  // kind 0: the work area; kind 2: width; kind 4: the layer
  INT_PTR first = 0;
  // kind 0: source name (text or null); kind 2: height; kind 3: the layers manager
  INT_PTR second = 0;
  // kind 0: modified flag; kind 2: resolution, horizontal low 16 bits, vertical high 16 bits
  INT_PTR third = 0;
  // kind 0: name-is-title flag; kind 2: background colour 0x00BBGGRR
  INT_PTR fourth = 0;
};

class CLvex40DocTemplate {
 public:
  // The new route (kinds 0, 3, 4; kind 2 without a path) or the open route (every other
  // record). Returns the document (shown in its window) or null.
  static void *OpenDocumentFileWithParams(const char *path, BOOL visible, const NewImageParams *record);
  // "UNTITLED" and the untitled counter plus one: UNTITLED.1, UNTITLED.2, ...
  static std::string SetDefaultTitle();
  // The shared menu of image windows (the document menu, resource 181), loaded once.
  static HMENU SharedMenu();
  static int UntitledCount();
  static void ResetUntitledCount();  // tests
};

class CLvex40DocManager {
 public:
  // The road of every file: ".LVD"/".PSD" in any case to the layered reader, any other path
  // to the import library. The document or null.
  static void *OpenImageFile(const char *path);
  // Quotes, 259 characters and the full path first; a path already open activates its window.
  static void *OpenDocumentFileWithParams(const char *path, const NewImageParams *record);
  // File New: the "New image" dialog, then a new untitled image of its size, resolution and
  // background, recorded for scripts. The document, or null when cancelled or not made.
  static void *OnFileNew();
  // File Open: the program's open dialog, several names at once; each chosen path, in the
  // dialog's order, goes the road of every file.
  static void OnFileOpen();
};

// A new visible document from a creation record (kinds 0, 3, 4) under the given title
// ("UNTITLED.n" for none).
void *OpenNewImageDocument(const NewImageParams &record, const char *title);
// The program's side of the documents (new images made by the document library open in
// windows of the program), before the first document is made.
void InstallDocHost();

// The path as the manager reads it: a leading double quote skipped, at most 259 characters,
// then (after that quote only) cut at the last double quote, made full; empty when it cannot be
// made full.
std::string DocumentFullPath(const char *path);
// A file's name exactly as given (every byte of it) made full; empty when it or its full path
// is longer than 259 characters.
std::string ExactFullPath(const char *name);
// The open's message for a path it cannot take (too long): the framework's bad path, naming it
// whole.
void ReportUnusablePath(const char *path);
// Whether the path's extension is ".LVD" or ".PSD" in any case.
bool IsLayeredExtension(const char *path);

// The open image document of a document handle, and what the views read of it.
CLvex40Doc *ImageDocument(void *doc);               // null for none
const char *DocumentPathName(void *doc);           // "" without a path
ZkWA2000::WA *DocumentMask(void *doc);             // the active layer's mask, or null
CLayersManager *DocumentLayers(void *doc);         // a layered file's stack, or null

class CLvex40View;
class ZK_DRAWCONTEXT;

// The program's open image documents and their windows (docwindows.cpp). A document handle is
// the image document itself, checked against the open ones: a closed one answers nothing.
namespace docwin {
CLvex40Doc *Open(void *d);  // the open document, or null
bool IsOpen(void *d);
bool IsLive(void *d);  // open, or closing
// A window for the document: an image child frame whose active view is the document's image
// view, in front. False when none could be made (the document is not the program's then).
bool Show(CLvex40Doc *doc, const char *title);
// Another window on a shown document, at the child frames' preset place, in front: its view
// window, or null.
HWND NewWindow(void *d);
// The document's windows, then the document itself.
void Close(CLvex40Doc *doc);
void CloseAll();
std::vector<CLvex40Doc *> Documents();  // open documents, oldest first
const char *Path(void *d);  // its path name, "" without one
// The framework's save prompt before a document closes: true when it may close.
bool SaveModified(void *d);
// Tools' holds on documents: not counted (1 and 0).
int AddRef(void *d);
int Release(void *d);
// The open document's handle for tools, and the open document of such a handle (null for any
// other value, a closed document's handle included).
void *ToolHandle(void *d);
CLvex40Doc *FromToolHandle(void *handle);
ZkWA2000::WA *Image(void *d);  // the composite as it is now (the program keeps the reference)
const char *Title(void *d);
void SetTitle(void *d, const char *title);
// The captions of the document's windows built again (of every open document for null): they
// name the active layer.
void Retitle(void *d);
int Modified(void *d);
void SetModified(void *d, int flag);
CLvex40View *View(void *d);  // the document's image view (null when closed)
HWND ViewWindow(void *d);
ZK_DRAWCONTEXT *DrawContext(void *d);
// The picture the window shows (the document's composite), redrawn.
void SetPicture(void *d, ZkWA2000::WA *wa);
// An undo step of the document, named after what made it.
int Backup(void *d, const char *name);
}  // namespace docwin
