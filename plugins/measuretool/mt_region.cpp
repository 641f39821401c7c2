// The region measure types (area and histogram): the selection manager with its six
// elements and the combining of shapes, the magic-wand element, the region mask, and the
// two graph window classes.
#include <hostsel.h>
#include <psformat.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "measure.h"
#include "areaelements.h"

namespace {

// the four plain elements' faces and fragment types (the line and the wand carry their own)
struct ElementKind {
  const char *icon;
  int fragmentType;
};
// The row number is the element's index in the picker, 0 to 3, so the order here must match the
// order in which the manager fills its arrays. The fragment types 1 to 4 are what Draw later hands
// to the host; the line uses type 5.
const ElementKind kElements[4] = {{"ib_rectangle", 1}, {"ib_ellipse", 2}, {"ib_polygon", 3}, {"ib_text", 4}};

// Translates the shape stored in the line style record to the code the host's line defaults take.
// Only 1 and 2 trade places: a stored 1 becomes 2, a stored 2 becomes 1, while 3 and 4 pass
// through and anything else gives 0.
int LineShapeCode(int shape) {
  switch (shape) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    case 4: return 4;
  }
  return 0;
}

// Declared ahead because the manager keeps a pointer to its owner. Code that calls into the owner,
// such as Report, has to stand after the full class.
class RegionMeasurement;

// What the element list and the options button ask of an element. An element is destroyed
// through its core, never through this face.
class AreaElementStyle {
 public:
  // These defaults let the elements without options ignore style traffic, so the manager can call
  // all six through one face without asking which kind each is.
  virtual int HasOptions() { return 0; }
  virtual void StyleChanged(int, const void *) {}
  virtual void BindOptions(HWND) {}
  virtual void ShowOptions() {}
  // Copies at most length - 1 characters of the icon name, always ending the buffer; 0 for a
  // length of 0 (nothing written), else 1.
  virtual int GetIconName(char *buffer, int length) { return CopyIconName(IconName(), buffer, length); }

 protected:
  // Protected and not virtual, so a delete through a style pointer from outside does not compile.
  ~AreaElementStyle() = default;
  virtual const char *IconName() const = 0;
  static int CopyIconName(const char *name, char *buffer, int length) {
    if (length <= 0 || !buffer) return 0;
    snprintf(buffer, size_t(length), "%s", name ? name : "");
    return 1;
  }
};

// rectangle, ellipse, polygon, text: the host's shapes without options
class PickerElement : public FrgTypeElement, public AreaElementStyle {
 public:
  // The index picks the row of kElements, giving both the fragment type and the icon, and must be
  // 0 to 3.
  PickerElement(LVSITE *s, int index) : FrgTypeElement(s, kElements[index].fragmentType), icon(kElements[index].icon) {}

 protected:
  const char *IconName() const override { return icon; }

 private:
  const char *icon;
};

// the polygon and text elements also set the host's default data of their shapes
class PickerPolygonElement : public PickerElement {
 public:
  explicit PickerPolygonElement(LVSITE *s) : PickerElement(s, 2) {}
  virtual int SetDefData(int fillMode) { return LVSetDefPolygonFrgData(site, nullptr, fillMode); }
};

class PickerTextElement : public PickerElement {
 public:
  explicit PickerTextElement(LVSITE *s) : PickerElement(s, 3) {}
  virtual int SetDefData(const LOGFONTA *font, const char *text) { return LVSetDefTextFrgData(site, nullptr, font, text); }
};

// the freehand line with its line style
class PickerLineElement : public FrgTypeElement, public AreaElementStyle {
 public:
  // The record starts with width 1 and zeros elsewhere, then the stored style is loaded over it.
  // It is pushed to the host's line defaults before the style dialog is opened, so lines drawn
  // from the start use it.
  PickerLineElement(LVSITE *s, const char *section) : FrgTypeElement(s, 5), section(section) {
    line[3] = 1;  // width
    LVLoadStyleData(site, 1, line, section);
    StyleChanged(1, line);
    LVOpenStyleDlg(site, 1);
  }
  // Saves the record as last passed to StyleChanged, then closes the dialog that the constructor
  // opened.
  ~PickerLineElement() override {
    LVSaveStyleData(site, 1, line, section);
    LVCloseStyleDlg(site, 1);
  }
  int HasOptions() override { return 1; }
  void StyleChanged(int kind, const void *record) override {
    // The manager sends every style change to all its elements, so each must filter by kind: 1 is
    // the line's record and 3 the wand's.
    if (kind != 1 || !record) return;
    // The record must hold four ints. Element 0 is the shape, still in the stored numbering, and
    // element 3 the width; the shape is translated only when it goes to the host.
    memcpy(line, record, sizeof line);
    LVSetDefLineFrgData(site, nullptr, line[3], LineShapeCode(line[0]), line[1]);
  }
  void BindOptions(HWND toolWnd) override { LVBindStyleDlg(site, 1, toolWnd, line, 0); }
  void ShowOptions() override { LVShowStyleDlg(site, 1); }
  // the line style as the defaults of the lines a selection handler draws
  void ApplyTo(SelHandler *handler) { LVSetDefLineFrgData(site, handler, line[3], LineShapeCode(line[0]), line[1]); }

 protected:
  const char *IconName() const override { return "ib_line"; }

 private:
  const char *section;
  int line[4] = {};
};

// the magic wand with its style
class PickerWandElement : public WandElement, public AreaElementStyle {
 public:
  PickerWandElement(LVSITE *s, const AreaElementCore *area, const char *section)
      : WandElement(s, area), section(section) {
    // StyleChanged copies as many bytes as the style field has, so this array must be at least
    // that large. Its values stand ready before the load writes to the same array.
    int w[4] = {1, 32, 0, 7};
    LVLoadStyleData(site, 3, w, section);
    StyleChanged(3, w);
    LVOpenStyleDlg(site, 3);
  }
  ~PickerWandElement() override {
    LVSaveStyleData(site, 3, &style, section);
    LVCloseStyleDlg(site, 3);
  }
  int HasOptions() override { return 1; }
  void StyleChanged(int kind, const void *record) override {
    if (kind == 3 && record) memcpy(&style, record, sizeof style);
  }
  void BindOptions(HWND toolWnd) override { LVBindStyleDlg(site, 3, toolWnd, &style, 0); }
  void ShowOptions() override { LVShowStyleDlg(site, 3); }

 protected:
  const char *IconName() const override { return "ib_wand"; }

 private:
  const char *section;
};

// Keeps the measured region and the image window's selection in step; owns the combiner
// and the six elements in picker order (rectangle, ellipse, polygon, text, line, wand), and
// a selection handler of its own that draws the shapes of the first five on the image (the
// wand fills at the press itself).
class AreaSelectionManager : public AreaListener, public ShapeDrawer {
 public:
  // Any failed allocation returns early with valid still 0. The member initializers make every
  // pointer null beforehand, so the destructor can clean up a manager that was only partly built.
  AreaSelectionManager(LVSITE *s, RegionMeasurement *owner, int element, int editFlag)
      : site(s), owner(owner), edit(editFlag) {
    combiner = new (std::nothrow) AreaCombiner(site, this);
    if (!combiner) return;
    PickerElement *plain[4] = {new (std::nothrow) PickerElement(site, 0), new (std::nothrow) PickerElement(site, 1),
                               polygon = new (std::nothrow) PickerPolygonElement(site),
                               text = new (std::nothrow) PickerTextElement(site)};
    // Stored before the null check below, so that if one of the four allocations failed, the
    // others are still freed by the destructor.
    for (int k = 0; k < 4; ++k) elements[k] = plain[k], styles[k] = plain[k];
    for (PickerElement *e : plain)
      if (!e) return;
    auto *line = new (std::nothrow) PickerLineElement(site, "Area Tool");
    if (!line) return;
    elements[4] = line, styles[4] = line;
    // The wand is given the combiner as its area, so the combiner must outlive it.
    wand = new (std::nothrow) PickerWandElement(site, combiner, "Area Tool");
    if (!wand) return;
    elements[5] = wand, styles[5] = wand;
    for (AreaElementCore *e : elements) e->Configure(2, 0);
    valid = combiner->IsValid() && wand->IsValid();
    // An index out of range, say a stored 9 or -1, falls back to the rectangle. This needs the
    // combiner and all six elements in place, since it attaches the chosen one.
    SelectElement(element < 0 || element > 5 ? 0 : element);
    // The manager's address travels as the user value and comes back in each callback, which casts
    // it to the manager again.
    LVSELHANDLERDESC desc = {1, ShapeChanged, ShapeQuery, ShapeFinished, nullptr, reinterpret_cast<LPARAM>(this)};
    handler = LVCreateSelHandler(site, &desc);
    // The combiner gets a drawer only when the handler exists. A missing handler does not clear
    // valid, and Draw then answers 2.
    if (handler) combiner->drawer = this;
  }
  // The order matters. The handler goes first because its callbacks point at this manager. The
  // combiner then lets go of the attached element before the elements are deleted, and is itself
  // deleted last because the wand was built with a pointer to it.
  ~AreaSelectionManager() override {
    if (handler) {
      EndDrawing();
      LVDeleteSelHandler(site, handler);
    }
    if (combiner) combiner->Attach(nullptr);
    for (AreaElementCore *e : elements) delete e;
    delete combiner;
  }

  // The test on w keeps a null window from matching a combiner that has no window yet.
  int AcceptWindow(HWND w) override { return w && combiner && w == combiner->window; }
  // the combiner's report: the combined area goes to the image and the owner
  int FragmentReady(FRAGMENT *f, int) override {
    WriteImageSelection(f);
    return 1;
  }

  int Finish() override { return 0; }
  int Reserved() override { return 0; }
  // The active flag gates only GetImageFragment; reading and writing the image's selection go on
  // without it. Turning it on first takes over what the host has selected, so that the combiner
  // starts from the current region.
  virtual void SetActive(int flag) {
    active = flag;
    if (flag) {
      ReadImageSelection();
      combiner->MarkChanged(nullptr, nullptr);
    } else {
      combiner->TakeChanged();
    }
    SyncToolBar();
  }
  virtual void SetWindow(HWND w) {
    combiner->SetWindow(w);
    ReadImageSelection();
    SyncToolBar();
  }
  virtual void ReadImageSelection();
  // The first number of the host's paint record decides where the region comes from: 0 and 3 fetch
  // the host's fragment of the matching kind, and other values, such as the 4 that a cleared
  // selection sets, give null. The caller owns the result and must release it with DeleteFragment.
  virtual FRAGMENT *GetImageFragment() {
    HWND window = combiner->window;
    if (!active || !window) return nullptr;
    int *paint = LVGetImageFragPaintStruct(site, window, 0);
    // Without a paint record the combiner's own region serves. A reference is added because the
    // caller will release the result while the combiner goes on holding its fragment.
    if (!paint) return combiner->fragment ? (ShareFragment(combiner->fragment), combiner->fragment) : nullptr;
    if (paint[0] == 0) return LVGetImageFrg(site, window, 1, 0);
    if (paint[0] == 3) return LVGetImageFrg(site, window, 0, 0);
    return nullptr;
  }
  virtual void WriteImageSelection(FRAGMENT *f);
  // the area pane: pane and tool window, the host's area buttons; a command fetches the
  // window's selection (both kinds) and drops it
  virtual INT_PTR PaneMessage(HWND toolWnd, UINT msg, WPARAM wp, LPARAM lp, MeasureData *d);
  // the element list, "&Edit element" and the options button: filled on attach, styles passed
  // on; a command answers the pane's id shift for ElementCommand
  virtual INT_PTR ElementPaneMessage(HWND toolWnd, UINT msg, WPARAM wp, LPARAM lp, MeasureData *d);
  // the element list's and the two buttons' commands (id without the shift)
  int ElementCommand(int id, int code, WPARAM wp, MeasureData *d);

  // the host's area buttons follow the region while the pane is shown
  void SyncToolBar() {
    if (pane) LVUpdateToolBar(site, 2);
  }
  void BindOptions() { styles[current]->BindOptions(toolWnd); }
  PickerPolygonElement *Polygon() const { return polygon; }
  PickerTextElement *Text() const { return text; }
  int CurrentElement() const { return current; }
  int EditFlag() const { return edit; }
  void SetDeferCombine(int flag) {
    if (combiner) combiner->SetDeferCombine(flag);
  }
  // Becomes nonzero only when the combiner and all six elements exist and both the combiner and
  // the wand report themselves valid. The owner must test it before using the manager.
  int valid = 0;

 private:
  void StyleChanged(int kind, const void *record) {
    for (AreaElementStyle *e : styles) e->StyleChanged(kind, record);
  }
  // The index must be 0 to 5, which both callers make sure of. The element is chosen and then
  // attached to the combiner, so finished shapes go to it from now on.
  void SelectElement(int index) {
    current = index;
    static_cast<FrgTypeElement *>(elements[index])->Choose();
    combiner->Attach(elements[index]);
  }
  void Report(FRAGMENT *f, int flag);
  // Stores the region in the combiner without reporting it; callers follow up with Report and then
  // release their own reference.
  void KeepFragment(FRAGMENT *f) { combiner->SetFragment(f, 0); }

  // The shape of a plain element or the line, drawn from the press on: the handler takes the
  // press and the moves and releases that follow, and gives the finished shape back.
  int Draw(FrgTypeElement *e, HWND window, MSG *press, int *value) override {
    // The answer 2 means that no drawing was started and value is untouched; 1 means the handler
    // has taken the press. Types 1 to 5 are the five drawn elements.
    if (!handler || !e || e->frgType < 1 || e->frgType > 5) return 2;
    // Clears what an earlier drawing may have left, then sets type, inversion and line style
    // before the window is given and the selection begun, because the press already starts the
    // shape with these settings.
    LVSetSelHandlerFrg(site, handler, nullptr, nullptr);
    LVSetDefFrgType(site, handler, e->frgType);
    LVSetDefFrgInversion(site, handler, 0);
    if (e == elements[4]) static_cast<PickerLineElement *>(elements[4])->ApplyTo(handler);
    LVSetSelHandlerWnd(site, handler, window);
    int result = 0;
    if (LVBeginSelectFrg(site, handler, press, &result) != 1) {
      // A refused press must not leave the handler bound to the window with a type set, so it is
      // put back to rest.
      EndDrawing();
      return 2;
    }
    *value = result;
    return 1;
  }
  // Puts the handler back to rest: no shape, type -1, no window. Used after a finished shape, a
  // refused press and before the handler is deleted.
  void EndDrawing() {
    LVSetSelHandlerFrg(site, handler, nullptr, nullptr);
    LVSetDefFrgType(site, handler, -1);
    LVSetSelHandlerWnd(site, handler, nullptr);
    LVEndSelectFrg(site, handler);
  }
  // A shape finished (not while it is dragged) goes to the element that drew it, which
  // reports it to the combiner; none, or one without width or height, ends the combination.
  static void ShapeChanged(LVSITE *, SelHandler *, LPARAM user, FRAGMENT *shape, int dragging) {
    auto *m = reinterpret_cast<AreaSelectionManager *>(user);
    if (!m || dragging) return;
    // EndDrawing takes the shape away from the handler, so a reference of our own is needed to
    // keep it alive until the element has it.
    if (shape) ShareFragment(shape);
    m->EndDrawing();
    LVRECT b = {};
    // A click without a drag gives a box of width or height 0. Such a shape is released at once
    // and turned into null, so the element is told that nothing was drawn and the release at the
    // end has nothing left to free.
    if (shape && (!GetFragmentBoundRect(shape, &b) || b.width <= 0 || b.height <= 0)) {
      DeleteFragment(shape);
      shape = nullptr;
    }
    if (AreaElementCore *e = m->combiner->Attached()) e->SetFragmentAndNotify(shape, 0);
    DeleteFragment(shape);
  }
  // Only the window the combiner works on may be drawn in, and a null window is refused even when
  // the combiner has none.
  static int ShapeQuery(LVSITE *, SelHandler *, LPARAM user, HWND window) {
    auto *m = reinterpret_cast<AreaSelectionManager *>(user);
    return m && window && window == m->combiner->window;
  }
  static void ShapeFinished(LVSITE *, SelHandler *, LPARAM) {}

  LVSITE *site;
  // Not owned: the owner creates and deletes this manager.
  RegionMeasurement *owner;
  int current = 0, edit;
  // lock is above 0 while WriteImageSelection changes the host's selection, and ReadImageSelection
  // returns at once then. Without it, a change notice from the host would read back the region
  // that is just being written. It is a counter, so nested writes work.
  int active = 0, lock = 0;
  HWND toolWnd = nullptr;
  LVPANEGROUP *pane = nullptr;
  AreaCombiner *combiner = nullptr;  // its core holds the combined region and the window
  AreaElementCore *elements[6] = {};
  AreaElementStyle *styles[6] = {};
  // These three point at objects that are also in elements and are deleted through that array, so
  // they must not be deleted on their own.
  PickerWandElement *wand = nullptr;
  PickerPolygonElement *polygon = nullptr;
  PickerTextElement *text = nullptr;
  SelHandler *handler = nullptr;
};

class RegionMeasurement : public Measurement {
 public:
  // valid is set only when the manager came up whole, and nearly every method tests it before
  // touching the manager. Derived constructors must test it too before opening further tuners.
  RegionMeasurement(LVSITE *s, LVTOOLINSTANCE *t) : Measurement(s, t) {
    const int element = LVGetProfileInt(site, "Area Tool", "FreehandElement", 0);
    const int edit = LVGetProfileInt(site, "Area Tool", "FreehandUseDblClk", 1);
    manager = new (std::nothrow) AreaSelectionManager(site, this, element, edit);
    if (!manager || !manager->valid) return;
    valid = 1;
    // The pane handlers find the tool through this pointer when a pane attaches, so it is set
    // before the tuner opens.
    data->measurement = this;
    LVOpenTuner(site, tool, 1, 2);
  }
  // The tuner is closed while the manager still exists, because pane messages are passed on to it.
  // The element and the edit flag are then stored for the next session, and the measurement's own
  // reference to the region is released last.
  ~RegionMeasurement() override {
    if (valid) LVCloseTuner(site, tool, 1);
    if (manager) {
      LVWriteProfileInt(site, "Area Tool", "FreehandElement", manager->CurrentElement());
      LVWriteProfileInt(site, "Area Tool", "FreehandUseDblClk", manager->EditFlag());
      delete manager;
    }
    DeleteFragment(region);
  }
  int IsRegionType() override { return 1; }
  FRAGMENT *GetFragment() override { return valid ? manager->GetImageFragment() : nullptr; }
  // The fragment does not go straight into region: the manager writes it to the image, and its
  // report comes back through FragmentReady, which stores it.
  void SetFragment(FRAGMENT *f) override {
    if (valid) manager->WriteImageSelection(f);
  }
  void SetUnits(int index) override { SetPhysicalUnits(data, index); }
  void SetActive(int flag) override {
    if (valid) manager->SetActive(flag);
  }
  void SetImageWindow(HWND w) override {
    if (!valid) return;
    // Set before the manager is told, because the manager reads the new window's selection at once
    // and reports it to FragmentReady, and Compute shows no result while window is null.
    window = w;
    manager->SetWindow(w);
  }
  void ImageChanged() override {
    if (valid) manager->ReadImageSelection();
  }
  INT_PTR PaneMessage(HWND toolWnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (!valid) return 0;
    manager->PaneMessage(toolWnd, msg, wp, lp, data);
    // Both handlers of the manager see each message. This one answers the id shift for WM_COMMAND
    // and 0 otherwise. With a shift of 200, the element list's id 104 arrives as 304 and is
    // brought back to 104 for ElementCommand.
    const INT_PTR shift = manager->ElementPaneMessage(toolWnd, msg, wp, lp, data);
    switch (msg) {
      case WM_PANEATTACH:
        pane = FindPane(site, toolWnd, tool, 1);
        if (!IsHistogram()) FillUnitsList(data, 1);
        // The box works the other way round from the flag: checked means useRealRes is off, both
        // here and when the click is read below.
        CheckDlgButton(data->toolWnd, 107 + PaneShift(data, pane), data->useRealRes ? BST_UNCHECKED : BST_CHECKED);
        return 1;
      case WM_PANEDETACH:
        pane = nullptr;
        return 1;
      case WM_COMMAND:
        if (LOWORD(wp) - PaneShift(data, pane) == 107) {
          data->useRealRes = IsDlgButtonChecked(data->toolWnd, LOWORD(wp)) != BST_CHECKED;
          return 1;
        }
        return manager->ElementCommand(int(LOWORD(wp)) - int(shift), HIWORD(wp), wp, data);
    }
    return 0;
  }
  // the manager's report
  int FragmentReady(FRAGMENT *f, int flag) {
    if (!valid) return 0;
    // The new reference is taken before the old one is dropped, so reporting the fragment that is
    // already held does not free it. A null clears the region.
    if (f) ShareFragment(f);
    DeleteFragment(region);
    region = f;
    // Other flags store the region without a new computation.
    if (flag == 0) Refresh();
    return 1;
  }
  virtual bool IsHistogram() const { return false; }

 protected:
  // the region drawn into a mask over its bounding rectangle within the image
  ZkWA2000::WA *RegionMask(int w, int h, LVRECT *rect) {
    *rect = LVRECT{0, 0, 0, 0};
    if (!region) return nullptr;
    LVRECT r = {0, 0, w, h};
    // An inverted region covers everything outside its shape, so the shape's bounds say nothing
    // about its extent and the whole image is used. Otherwise the bounds are cut to the image: a
    // shape at x 90 with width 30 on an image 100 wide leaves x 90, width 10. If the bounds can't
    // be had, the whole image stays.
    if (!IsFrgInverted(region)) {
      LVRECT bound;
      if (GetFragmentBoundRect(region, &bound)) IntersectLVRect(&r, &r, &bound);
    }
    *rect = r;
    // A region wholly outside the image leaves nothing to measure.
    if (r.width <= 0 || r.height <= 0) return nullptr;
    // The box only serves to create a mask of the right size and is released straight after; the
    // region itself is drawn in below.
    FRAGMENT *box = CreateRectFrg(&r, 0);
    if (!box) return nullptr;
    FRAGMENT *mask = CreateMaskIndirect(box, &r);
    DeleteFragment(box);
    if (!mask) return nullptr;
    PutFragmentToMask(mask, region, 8);
    // The mask fragment is released here while its pixel data goes to the caller, who must call
    // Release on it.
    ZkWA2000::WA *wa = GetMaskWA(mask);
    DeleteFragment(mask);
    return wa;
  }

  AreaSelectionManager *manager = nullptr;
  LVPANEGROUP *pane = nullptr;
  // Holds one reference of its own, exchanged in FragmentReady and released in the destructor.
  FRAGMENT *region = nullptr;
  HWND window = nullptr;
};

void AreaSelectionManager::Report(FRAGMENT *f, int flag) { owner->FragmentReady(f, flag); }

// Takes over the image's selection according to the paint record's first number. For 0 a copy is
// made, so that later changes to the host's fragment don't reach the measured region, and the
// inversion is noted in the record. For 3 the fragment is taken as it is, and for 4 the region is
// cleared. Any other value, or no record, leaves the region as it was.
void AreaSelectionManager::ReadImageSelection() {
  HWND window = combiner->window;
  if (!window || lock) return;
  FRAGMENT *f = LVGetImageFrg(site, window, 0, 0);
  int *paint = LVGetImageFragPaintStruct(site, window, 0);
  if (paint) {
    if (paint[0] == 0 && f) {
      paint[1] = IsFrgInverted(f);
      FRAGMENT *copy = CreateFragmentIndirect(f);
      KeepFragment(copy);
      Report(copy, 0);
      DeleteFragment(copy);
    } else if (paint[0] == 3) {
      KeepFragment(f);
      Report(f, 0);
    } else if (paint[0] == 4) {
      KeepFragment(nullptr);
      Report(nullptr, 0);
    }
  }
  // Releases the reference fetched at the top, whichever branch ran.
  DeleteFragment(f);
}

void AreaSelectionManager::WriteImageSelection(FRAGMENT *f) {
  HWND window = combiner->window;
  if (!f) {
    if (window) {
      // The state is set to 4 before the host's fragment is freed, so that whoever asks for the
      // selection from then on is told there is none.
      if (int *paint = LVGetImageFragPaintStruct(site, window, 0)) paint[0] = 4;
      ++lock;
      LVFreeImageFrg(site, window, 0, 0);
      LVUpdateGSelection(site);
      --lock;
    }
    KeepFragment(nullptr);
    // Even without a window the region is dropped and the owner told, so the shown result does not
    // outlive it.
    Report(nullptr, 0);
    return;
  }
  FRAGMENT *copy = nullptr;
  // A fragment of type 0 is copied directly; any other is wrapped as the single item of a complex
  // fragment. Either way the caller's fragment stays the caller's.
  if (GetFragmentType(f) == 0) {
    copy = CreateFragmentIndirect(f);
  } else {
    FRGITEM item = {14, f};
    copy = CreateComplexFrg(1, &item);
  }
  // If no copy could be made, the image, the combiner and the owner all keep the previous region.
  if (!copy) return;
  if (window) {
    // State 3 marks the region as set from here, which ReadImageSelection and GetImageFragment
    // test for. As above, lock keeps the host's notices from reading it back midway.
    if (int *paint = LVGetImageFragPaintStruct(site, window, 0)) paint[0] = 3;
    ++lock;
    LVSetImageFrg(site, window, copy, 0);
    LVUpdateGSelection(site);  // the host's outline shows the new region at once
    --lock;
  }
  // The combiner, the owner and the image now work from the same copy, and the local reference is
  // given up at the end.
  KeepFragment(copy);
  Report(copy, 0);
  DeleteFragment(copy);
}

INT_PTR AreaSelectionManager::PaneMessage(HWND tw, UINT msg, WPARAM, LPARAM, MeasureData *d) {
  switch (msg) {
    case WM_PANEATTACH:
      pane = FindPane(site, tw, d->measurement ? d->measurement->tool : nullptr, 1);
      toolWnd = tw;
      SyncToolBar();
      return 0;
    case WM_PANEDETACH:
      pane = nullptr;
      return 0;
    case WM_COMMAND:
      if (HWND window = combiner->window) {
        DeleteFragment(LVGetImageFrg(site, window, 1, 0));
        DeleteFragment(LVGetImageFrg(site, window, 0, 0));
      }
      return 0;
  }
  return 0;
}

// Only WM_COMMAND gives a result other than 0 here: the pane's id shift, which the caller
// subtracts before ElementCommand. The other messages are handled for their effect.
INT_PTR AreaSelectionManager::ElementPaneMessage(HWND tw, UINT msg, WPARAM wp, LPARAM lp, MeasureData *d) {
  if (!combiner || !combiner->IsValid()) return 0;
  switch (msg) {
    case WM_PANEATTACH: {
      pane = FindPane(site, tw, d->measurement ? d->measurement->tool : nullptr, 1);
      toolWnd = tw;
      HWND list = PaneItem(d, pane, 104);
      SendMessageA(list, CB_RESETCONTENT, 0, 0);
      // The list's row number is used as the element index, both for the current selection below
      // and in ElementCommand, so each element must add exactly one line in array order. The list
      // is emptied first because a pane can attach more than once.
      for (AreaElementStyle *e : styles) {
        char icon[32] = {};
        if (e->GetIconName(icon, sizeof icon) && icon[0]) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(icon));
      }
      SendMessageA(list, CB_SETCURSEL, WPARAM(current), 0);
      CheckDlgButton(d->toolWnd, 105 + PaneShift(d, pane), edit ? BST_CHECKED : BST_UNCHECKED);
      // The options button is live only for elements with a style, which are the line and the
      // wand.
      EnableWindow(PaneItem(d, pane, 106), styles[current]->HasOptions() ? TRUE : FALSE);
      BindOptions();
      return 0;
    }
    case WM_PANEDETACH:
      pane = nullptr;
      return 0;
    case WM_TOOLWNDACTIVE:
      // The options are bound again when the tool window becomes active, but only while a pane is
      // attached.
      if (wp && pane) BindOptions();
      return 0;
    case WM_TOOLSTYLECHANGED:
      // wp carries the kind of style and lp the record; the elements copy what they need during
      // the call.
      StyleChanged(int(wp), reinterpret_cast<const void *>(lp));
      return 0;
    case WM_COMMAND:
      return PaneShift(d, pane);
  }
  return 0;
}

// Returns 1 for a command it knows and 0 for others. id has the shift taken off, while wp still
// holds the control's real id.
int AreaSelectionManager::ElementCommand(int id, int code, WPARAM wp, MeasureData *d) {
  if (id == 104 && code == CBN_SELCHANGE) {
    // With no row selected the answer is -1, and the range check then leaves the current element
    // in place.
    int sel = int(SendMessageA(PaneItem(d, pane, 104), CB_GETCURSEL, 0, 0));
    if (sel >= 0 && sel <= 5) {
      SelectElement(sel);
      EnableWindow(PaneItem(d, pane, 106), styles[sel]->HasOptions() ? TRUE : FALSE);
    }
    return 1;
  }
  if (id == 105) {
    // Asks with the id as it arrived, since the control in the window carries the shifted number.
    edit = IsDlgButtonChecked(d->toolWnd, LOWORD(wp)) == BST_CHECKED;
    return 1;
  }
  if (id == 106) {
    if (styles[current]->HasOptions()) {
      // Bound first, so that the dialog comes up for this tool window with the element's current
      // style.
      styles[current]->BindOptions(toolWnd);
      styles[current]->ShowOptions();
    }
    return 1;
  }
  return 0;
}

class AreaMeasurement : public RegionMeasurement {
 public:
  AreaMeasurement(LVSITE *s, LVTOOLINSTANCE *t) : RegionMeasurement(s, t) {
    if (!valid) return;
    LVCloseTuner(site, tool, 5);
    LVOpenTuner(site, tool, 4, 3);
  }
  void Compute() override {
    // Text 1012 stands in wherever there is no result: no region, no window, or a step that failed
    // further down.
    if (!region || !window) return SetResultString(data, 1012);
    HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    ComputeArea();
    SetCursor(old);
  }

 private:
  void ComputeArea() {
    ZkWA2000::WA *wa = LVGetImageWA(site, window, 0);
    if (!wa) return SetResultString(data, 1012);
    const int w = wa->GetW(), h = wa->GetH();
    const int xr = wa->GetXRes(), yr = wa->GetYRes();
    // The image is needed only for its size and resolution, so it is released before the mask is
    // built.
    wa->Release();
    LVRECT r;
    ZkWA2000::WA *mask = RegionMask(w, h, &r);
    if (!mask) return SetResultString(data, 1012);
    const long long count = mt::CountMaskPixels(mask);
    std::string format;
    double area = double(count), perimeter;
    // A negative count reports failure, whereas 0 is a valid area.
    if (count < 0) {
      mask->Release();
      return SetResultString(data, 1012);
    }
    if (!data->physicalUnits) {
      // With a resolution of 1 on both axes the perimeter comes out in pixels, to go with the
      // plain pixel count.
      perimeter = mt::MaskPerimeter(mask, 1.0, 1.0);
      format = LoadText(1036);
    } else {
      double xres = mt::AxisResolution(xr), yres = mt::AxisResolution(yr);
      // The user's resolution replaces that of both axes, with 300 taken when none is set, which
      // also avoids a division by zero.
      if (data->useRealRes) xres = yres = data->realRes != 0.0 ? data->realRes : 300.0;
      perimeter = mt::MaskPerimeter(mask, xres, yres);
      if (data->unitType == 0) {
        // Pixels divided by dots per inch on both axes give square inches: 90000 pixels at 300 by
        // 300 are 1 square inch.
        area = double(count) / (xres * yres);
        format = LoadText(1038);
      } else if (data->unitType == 1) {
        // 6.4516 is 2.54 squared, so the same 90000 pixels give 6.4516 square centimetres. The
        // perimeter, a length, takes the factor only once.
        area = double(count) / (xres * yres) * 6.4516;
        // A negative perimeter means failure and is left alone, for the test after the mask's
        // release to catch.
        if (perimeter >= 0) perimeter *= 2.54;
        format = LoadText(1037);
      } else {
        mask->Release();
        return SetResultString(data, 1012);
      }
    }
    mask->Release();
    if (perimeter < 0) return SetResultString(data, 1012);
    std::string a = FormatFixed4(area), p = FormatFixed4(perimeter);
    // The first %s takes the area and the second the perimeter. The second search starts behind
    // the inserted area, and a text with fewer placeholders simply shows fewer values.
    size_t at = format.find("%s");
    if (at != std::string::npos) format.replace(at, 2, a);
    at = format.find("%s", at == std::string::npos ? 0 : at + a.size());
    if (at != std::string::npos) format.replace(at, 2, p);
    SetResultText(data, format.c_str());
  }
};

class HistogramMeasurement : public RegionMeasurement {
 public:
  HistogramMeasurement(LVSITE *s, LVTOOLINSTANCE *t) : RegionMeasurement(s, t) {
    RegisterHistogramGraphClass(g_module);
    // The two controls are hidden while the histogram is shown. This and the class registration
    // happen before the valid test, so the destructor undoes both in any case, but closes the
    // tuners only when valid.
    if (data->toolWnd && data->mainPane) {
      ShowWindow(PaneItem(data, data->mainPane, 102), SW_HIDE);
      ShowWindow(PaneItem(data, data->mainPane, 103), SW_HIDE);
    }
    if (!valid) return;
    LVOpenTuner(site, tool, 4, 2);
    LVOpenTuner(site, tool, 5, 3);
  }
  ~HistogramMeasurement() override {
    if (data->toolWnd && data->mainPane) {
      ShowWindow(PaneItem(data, data->mainPane, 102), SW_SHOW);
      ShowWindow(PaneItem(data, data->mainPane, 103), SW_SHOW);
    }
    if (valid) {
      LVCloseTuner(site, tool, 4);
      LVCloseTuner(site, tool, 5);
    }
    // Comes after the tuners are closed, because Windows refuses to unregister a class while one
    // of its windows exists.
    UnregisterHistogramGraphClass(g_module);
  }
  bool IsHistogram() const override { return true; }
  void SetImageWindow(HWND w) override {
    if (!valid) return;
    ZkWA2000::WA *wa = w ? LVGetImageWA(site, w, 0) : nullptr;
    // A window without a readable image is treated as no window at all, so Compute shows the text
    // for no result.
    if (!wa) return RegionMeasurement::SetImageWindow(nullptr);
    const int type = wa->GetType();
    wa->Release();
    // The image type decides whether the colour channels are offered; a type in neither list
    // leaves the setting as it is. This precedes the base call, because that one may already
    // report a region and start a computation.
    if (type == 2 || type == 4 || type == 16 || type == 64) SetColourChannels(data, 1);
    else if (type == 1 || type == 8 || type == 32) SetColourChannels(data, 0);
    RegionMeasurement::SetImageWindow(w);
  }
  void Compute() override {
    if (!region || !window) return SetResultString(data, 1012);
    HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    ComputeHistogram();
    SetCursor(old);
  }

 private:
  void ComputeHistogram() {
    // Unlike in the area measurement, the image is held until the counting is done, since its
    // pixels are read.
    ZkWA2000::WA *wa = LVGetImageWA(site, window, 0);
    if (!wa) return SetResultString(data, 1012);
    LVRECT r;
    ZkWA2000::WA *mask = RegionMask(wa->GetW(), wa->GetH(), &r);
    if (!mask) {
      wa->Release();
      return SetResultString(data, 1012);
    }
    mt::RegionStats st;
    // The mask covers only r, so r.x and r.y say which image pixel its top left corner belongs to.
    const bool ok = mt::HistogramOfRegion(wa, mask, r.x, r.y, &st);
    mask->Release();
    wa->Release();
    if (!ok) return SetResultString(data, 1012);
    static_assert(sizeof(st.hist) == sizeof(data->histogram));
    int counts[4][256];
    // The graph data are signed ints, so larger counts are capped: 3000000000 becomes 2147483647
    // instead of turning negative.
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < 256; ++i) counts[c][i] = st.hist[c][i] > 0x7FFFFFFFu ? 0x7FFFFFFF : int(st.hist[c][i]);
    SetHistogramData(data, &counts[0][0]);
    // The histogram has been handed on by now, so an empty region clears the graph and only the
    // text falls back.
    if (!st.count) return SetResultString(data, 1012);
    // Adds a half and cuts off, so 127.5 gives 128. This rounds properly only for values of 0 and
    // above, as means and deviations of pixel values are.
    auto round = [](double v) { return int(v + 0.5); };
    char text[200];
    // The loaded text is the format, so its placeholders must be integers in this order: mean and
    // deviation of channel 0, then the three other means, then their three deviations. Without
    // colour only the first two are passed. Longer output is cut at the buffer's end.
    if (st.colour)
      snprintf(text, sizeof text, LoadText(1039).c_str(), round(st.mean[0]), round(st.deviation[0]), round(st.mean[1]),
               round(st.mean[2]), round(st.mean[3]), round(st.deviation[1]), round(st.deviation[2]),
               round(st.deviation[3]));
    else
      snprintf(text, sizeof text, LoadText(1040).c_str(), round(st.mean[0]), round(st.deviation[0]));
    SetResultText(data, text);
  }
};

// --- graph windows
struct GraphRecord {
  // right counts as a column of its own, so the number of columns is right - left + 1.
  RECT plot;
  // The profile uses only the count in here and keeps its values in heights.
  mt::HistColumns columns;
  int heights[256];  // profile: plotted heights
  COLORREF colour;
};

// The record's address lies in the window's extra bytes. It is null when the allocation failed or
// the window was destroyed, so every user except the delete tests it.
GraphRecord *Record(HWND w) { return reinterpret_cast<GraphRecord *>(GetWindowLongPtrA(w, 0)); }

LRESULT CALLBACK GraphProc(HWND w, UINT m, WPARAM wp, LPARAM lp, bool histogram) {
  switch (m) {
    case WM_CREATE: {
      // Zeroed, so a paint before any data finds 0 columns and draws just the axes in its turn.
      auto *r = new (std::nothrow) GraphRecord{};
      if (r) {
        RECT c;
        GetClientRect(w, &c);
        r->plot = histogram ? RECT{c.left + 6, c.top + 5, c.right - 5, c.bottom - 6}
                            : RECT{c.left + 6, c.top + 5, c.right - 5, c.bottom - 6};
        // the column list holds 256 entries: a wider plot is drawn with 256 columns
        if (r->plot.right - r->plot.left + 1 > 256) r->plot.right = r->plot.left + 255;
        // A window too small for the margins still keeps one column and one row, so the division
        // by the column count in WM_GRAPHSETDATA can't be by zero.
        if (r->plot.right < r->plot.left) r->plot.right = r->plot.left;
        if (r->plot.bottom < r->plot.top) r->plot.bottom = r->plot.top;
        SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(r));
      }
      break;
    }
    case WM_DESTROY:
      delete Record(w);
      // Cleared so that messages arriving after this find no record instead of a freed one.
      SetWindowLongPtrA(w, 0, 0);
      break;
    case WM_GRAPHSETDATA:
      if (GraphRecord *r = Record(w); r && lp) {
        const int *values = reinterpret_cast<const int *>(lp);
        if (histogram) {
          mt::ComputeHistogramColumns(values, r->plot, &r->columns);
        } else {
          // The 256 values are spread over the columns by sampling: with 128 columns, column 10
          // shows value 20. Heights are scaled so that 255 reaches the top of the plot; in a plot
          // 100 high, 128 gives 50.
          const int columns = r->plot.right - r->plot.left + 1;
          r->columns.count = columns;
          for (int i = 0; i < columns; ++i)
            r->heights[i] = values[i * 256 / columns] * (r->plot.bottom - r->plot.top) / 255;
        }
      }
      InvalidateRect(w, nullptr, TRUE);
      return 1;
    case WM_GRAPHSETSCALE:
      if (GraphRecord *r = Record(w); r && histogram) {
        // Read as a signed 16 bit number, so a low word of 0xFFFF is -1 and is raised to 1. The
        // scale stays within 1 to 100.
        int s = short(LOWORD(lp));
        r->columns.scale = s < 1 ? 1 : s > 100 ? 100 : s;
        // wp says whether to redraw now, which lets a caller change scale and colour and paint
        // once.
        if (wp) InvalidateRect(w, nullptr, TRUE);
      }
      break;
    case WM_GRAPHSETCOLOR:
      if (GraphRecord *r = Record(w)) {
        r->colour = COLORREF(lp);
        if (wp) InvalidateRect(w, nullptr, TRUE);
      }
      break;
    case WM_SETFOCUS:
      // wp is the window that just lost the focus; handing it straight back keeps the graph from
      // holding the keyboard.
      if (wp) SetFocus(reinterpret_cast<HWND>(wp));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (GraphRecord *r = Record(w)) {
        const RECT &p = r->plot;
        HPEN pen = CreatePen(PS_SOLID, 1, r->colour);
        HGDIOBJ old = SelectObject(dc, pen);
        if (histogram) {
          for (int k = 0; k < r->columns.count; ++k) {
            MoveToEx(dc, r->columns.x[k], p.bottom, nullptr);
            LineTo(dc, r->columns.x[k], mt::HistogramColumnTop(r->columns, p, k));
          }
        } else if (r->columns.count > 0) {
          MoveToEx(dc, p.left, p.bottom - r->heights[0], nullptr);
          for (int i = 1; i < r->columns.count; ++i) LineTo(dc, p.left + i, p.bottom - r->heights[i]);
        }
        // The original pen returns before ours is deleted, as GDI requires, and the axes below are
        // then drawn in that default pen and not in the graph's colour. They lie one pixel outside
        // the plot, so the columns don't cover them.
        SelectObject(dc, old);
        DeleteObject(pen);
        MoveToEx(dc, p.left - 1, p.top, nullptr);
        LineTo(dc, p.left - 1, p.bottom + 1);
        LineTo(dc, p.right, p.bottom + 1);
      }
      EndPaint(w, &ps);
      return 0;
    }
  }
  return DefWindowProcA(w, m, wp, lp);
}

// Windows calls a window procedure with four arguments only, so each class gets its own thin one
// that fixes the kind of graph.
LRESULT CALLBACK HistogramGraphProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return GraphProc(w, m, wp, lp, true); }
LRESULT CALLBACK ProfileGraphProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return GraphProc(w, m, wp, lp, false); }

int RegisterGraph(HMODULE module, const char *name, WNDPROC proc) {
  WNDCLASSA wc = {};
  wc.style = 0x400B;
  wc.lpfnWndProc = proc;
  // Room for the record pointer that Record reads at offset 0.
  wc.cbWndExtra = 16;
  wc.hInstance = reinterpret_cast<HINSTANCE>(module);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = name;
  return RegisterClassA(&wc) != 0;
}

}  // namespace

// Type 4 gives the area; any other type gives the histogram. The result is null when memory runs
// out, and an object whose setup failed is still returned, so the caller has to look at valid as
// well.
Measurement *CreateRegionMeasurement(int type, LVSITE *site, LVTOOLINSTANCE *tool) {
  if (type == 4) return new (std::nothrow) AreaMeasurement(site, tool);
  return new (std::nothrow) HistogramMeasurement(site, tool);
}

int RegisterProfileGraphClass(HMODULE module) { return RegisterGraph(module, "SHOWPROF", ProfileGraphProc); }
void UnregisterProfileGraphClass(HMODULE module) { UnregisterClassA("SHOWPROF", reinterpret_cast<HINSTANCE>(module)); }
int RegisterHistogramGraphClass(HMODULE module) {
  return RegisterGraph(module, "ZK_MEASURE_HIST", HistogramGraphProc);
}
void UnregisterHistogramGraphClass(HMODULE module) {
  UnregisterClassA("ZK_MEASURE_HIST", reinterpret_cast<HINSTANCE>(module));
}
