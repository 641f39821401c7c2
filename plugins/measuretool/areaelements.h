// The area elements of the region measure types: an element core holding one fragment and
// reporting to a listener, the elements choosing the host's default shape, the combiner
// that joins the shapes its attached element finishes by the keys held at the press, and
// the magic-wand element. The includer provides the module's handle, the wand cursor and
// the hook-object table (measure.h).
#pragma once

#include <hostapi.h>

#include "measure.h"

namespace {

// combine code by Shift (1), Ctrl (2), Alt (4)
const int kCombineCodes[8] = {0, 14, 2, 6, 8, 14, 4, 6};

// --- the area elements: a core holding one fragment that reports to a listener, the
// elements that choose the host's default shape, the combiner joining shapes by the keys
// held, and the magic-wand element

// What an element reports to.
class AreaListener {
 public:
  virtual ~AreaListener() = default;
  virtual int AcceptWindow(HWND) { return 0; }
  virtual int FragmentReady(FRAGMENT *, int) { return 0; }
  virtual int Finish() { return 0; }
  virtual int Reserved() { return 0; }
};

// Accepts no window: an element not given a real listener never reacts.
AreaListener g_defaultListener;

class AreaElementCore {
 public:
  explicit AreaElementCore(LVSITE *s) : site(s) {}
  virtual ~AreaElementCore() { DeleteFragment(fragment); }
  AreaElementCore(const AreaElementCore &) = delete;
  AreaElementCore &operator=(const AreaElementCore &) = delete;
  virtual int IsValid() { return valid; }
  virtual void Begin(int) {}
  virtual void Configure(int, int) {}
  virtual void SetWindow(HWND w) { window = w; }
  virtual void Clear() { SetFragment(nullptr, 0); }
  virtual int MarkChanged(MSG *, int *) {
    if (!changed) changed = 1;
    return 1;
  }
  virtual int TakeChanged() {
    const int was = changed;
    changed = 0;
    return was;
  }
  virtual void SetFragment(FRAGMENT *f, int) {
    if (f) ShareFragment(f);
    DeleteFragment(fragment);
    fragment = f;
  }
  virtual int SetFragmentAndNotify(FRAGMENT *f, int flag) {
    SetFragment(f, flag);
    return listener->FragmentReady(f, flag);
  }
  virtual int AcceptWindow(HWND w) { return listener->AcceptWindow(w); }
  virtual int Finish() { return listener->Finish(); }
  // A button press the combiner passes to its attached element: 2 leaves the shape to a
  // selection handler, which draws it (the combiner's drawer).
  virtual int Press(MSG *, int *) { return 2; }

  AreaListener *listener = &g_defaultListener;
  HWND window = nullptr;
  int changed = 0;
  int valid = 1;
  FRAGMENT *fragment = nullptr;
  LVSITE *site;
};

// An element of one fragment type: choosing it sets the host's default shape.
class FrgTypeElement : public AreaElementCore {
 public:
  FrgTypeElement(LVSITE *s, int type) : AreaElementCore(s), frgType(type) { LVSetDefFrgType(site, nullptr, frgType); }
  // the element picker's operation: the element's shape becomes the host's default again
  virtual void Choose() { LVSetDefFrgType(site, nullptr, frgType); }
  const int frgType;
};

// Hook procedure of the objects that own a hook (the combiner and the wand).
class HookedElement {
 public:
  virtual ~HookedElement() = default;
  virtual int OnMessage(MSG *msg, int *value) = 0;
};

int AreaHookProc(LVSITE *, MSG *msg, DWORD user, int *value) {
  if (msg->message == HOOKMSG_INSTALLED || msg->message == HOOKMSG_REMOVED) return 1;
  auto *o = static_cast<HookedElement *>(HookObject(user));
  return o ? o->OnMessage(msg, value) : 2;
}

struct Hook {
  HLVHOOK handle = nullptr;
  DWORD id = 0;
  bool Install(LVSITE *site, HookedElement *owner) {
    id = RegisterHookObject(owner);
    LVHOOKDESC d = {AreaHookProc, id, 0x1004, g_module};
    handle = LVSetLVHook(site, &d);
    return handle != nullptr;
  }
  void Remove(LVSITE *site) {
    if (handle) LVRemoveLVHook(site, handle);
    UnregisterHookObject(id);
    handle = nullptr;
  }
};

// Draws an element's shape from the press that starts it; 1 when it took the press, 2 when
// the press goes on. The shape comes back through the element's SetFragmentAndNotify.
class ShapeDrawer {
 public:
  virtual int Draw(FrgTypeElement *element, HWND window, MSG *press, int *value) = 0;

 protected:
  ~ShapeDrawer() = default;
};

// Joins the shapes its attached element finishes into one combined fragment, by the keys
// held when the shape was started.
class AreaCombiner : public FrgTypeElement, public HookedElement {
 public:
  AreaCombiner(LVSITE *s, AreaListener *owner) : FrgTypeElement(s, 0), face(this) {
    listener = owner;
    if (valid) valid = hook.Install(site, this) ? 1 : 0;
  }
  ~AreaCombiner() override {
    hook.Remove(site);
    DeleteFragment(newest);
  }
  int OnMessage(MSG *msg, int *value) override {
    switch (msg->message) {
      case WM_SETCURSOR: return OnSetCursor(msg, value);
      case WM_LBUTTONDOWN: return OnButtonDown(msg, value);
      case WM_MOUSEMOVE: return OnMouseMove(msg, value);
      case WM_LBUTTONUP: return OnButtonUp(msg, value);
      case 0x4C8:
      case 0x4C9: return 1;
    }
    return 2;
  }
  virtual void Combine();
  // the drawer's selection handler draws the attached element's shape: pointer, moves and
  // the release are its own
  virtual int OnSetCursor(MSG *, int *) { return 2; }
  virtual int OnButtonDown(MSG *msg, int *value) {
    if (!valid || !window || msg->hwnd != window || !listener->AcceptWindow(window) || modeBits || !attached)
      return 2;
    int bits = 1;
    if (fragment) {
      bits = (GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
             (GetKeyState(VK_MENU) < 0 ? 4 : 0);
      if (!bits) return 2;  // a plain click does not start a new shape while an area exists
    }
    modeBits |= bits;
    attached->Begin(0);
    attached->SetWindow(window);
    attached->MarkChanged(msg, value);
    int answer = attached->Press(msg, value);
    if (answer == 2 && drawer) answer = drawer->Draw(static_cast<FrgTypeElement *>(attached), window, msg, value);
    if (answer == 2) Reset();
    return answer;
  }
  virtual int OnMouseMove(MSG *, int *) { return 2; }
  virtual int OnButtonUp(MSG *, int *) { return 2; }
  virtual void Attach(AreaElementCore *element) {
    if (attached) attached->listener = &g_defaultListener;
    attached = element;
    if (attached) attached->listener = &face;
  }
  virtual void SetDeferCombine(int flag) { deferCombine = flag; }
  virtual void Reset() {
    if (!modeBits) return;
    modeBits = 0;
    if (attached) {
      attached->Clear();
      attached->SetWindow(nullptr);
      attached->TakeChanged();
    }
    DeleteFragment(newest);
    newest = nullptr;
  }
  FRAGMENT *Newest() const { return newest; }
  int ModeBits() const { return modeBits; }
  AreaElementCore *Attached() const { return attached; }
  ShapeDrawer *drawer = nullptr;  // draws the shapes of elements that do not take the press

 private:
  void Finished(FRAGMENT *combined) {
    SetFragment(combined, 0);
    SetFragmentAndNotify(combined, 0);
    DeleteFragment(combined);
  }
  // the listener face the attached element reports to
  class Face : public AreaListener {
   public:
    explicit Face(AreaCombiner *c) : combiner(c) {}
    int AcceptWindow(HWND w) override { return combiner->listener->AcceptWindow(w); }
    int FragmentReady(FRAGMENT *f, int flag) override {
      if (!f) {
        combiner->Reset();
        return 1;
      }
      ShareFragment(f);
      DeleteFragment(combiner->newest);
      combiner->newest = f;
      if (flag == 0 && !combiner->deferCombine) {
        combiner->Combine();
        combiner->Reset();
      }
      return 1;
    }
    int Finish() override { return combiner->listener->Finish(); }
    int Reserved() override { return combiner->listener->Reserved(); }

   private:
    AreaCombiner *combiner;
  };

  Hook hook;
  int modeBits = 0;
  AreaElementCore *attached = nullptr;
  int deferCombine = 0;
  FRAGMENT *newest = nullptr;
  Face face;
};

inline void AreaCombiner::Combine() {
  if (!newest || !window) return;
  const int code = kCombineCodes[modeBits & 7];
  FRAGMENT *combined = nullptr;
  if (fragment && GetFragmentType(fragment) == 0) {
    combined = CreateFragmentIndirect(fragment);  // the image shares the core's fragment
  } else {
    FRGITEM item = {14, fragment ? fragment : newest};
    combined = CreateComplexFrg(1, &item);
    if (!fragment) {
      if (combined) Finished(combined);
      return;
    }
  }
  if (!combined) return;
  AddToComplexFrg(combined, newest, code);
  Finished(combined);
}

// The magic wand: a press fills the region of colours like the clicked one.
class WandElement : public FrgTypeElement, public HookedElement {
 public:
  WandElement(LVSITE *s, const AreaElementCore *area) : FrgTypeElement(s, 6), area(area) {
    if (valid) valid = hook.Install(site, this) ? 1 : 0;
  }
  ~WandElement() override { hook.Remove(site); }
  int OnMessage(MSG *msg, int *value) override {
    if (msg->message == WM_SETCURSOR) return OnSetCursor(msg, value);
    if (msg->message == 0x4C8 || msg->message == 0x4C9) return 1;
    return 2;
  }
  // the wand's cursor until the first region exists
  int OnSetCursor(MSG *msg, int *value) {
    if (!valid || !HIWORD(msg->lParam) || LOWORD(msg->lParam) != HTCLIENT || !area->window ||
        msg->hwnd != area->window || !LVIsImageWnd(site, msg->hwnd) || !listener->AcceptWindow(msg->hwnd) ||
        fragment || area->fragment)
      return 2;
    if (g_wandCursor) SetCursor(g_wandCursor);
    *value = 1;
    return 1;
  }
  int Press(MSG *msg, int *value) override {
    if (!valid || !window || msg->hwnd != window || fragment) return 2;
    ZkWA2000::WA *wa = LVGetImageWA(site, window, 0);
    if (!wa) return 2;
    POINT p = {short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
    LVClientToWA(site, window, &p, 0x20);
    INT_PTR progress = LVOpenProgressIndicator(site, g_module, 25000);
    FRAGMENT *region = mt::BuildWandMask(wa, p.x, p.y, style, [&](int row, int h) {
      return LVProcessAbortProc(site, progress, row, h) != 0;
    });
    LVCloseProgressIndicator(site, progress);
    wa->Release();
    if (region) {
      SetFragmentAndNotify(region, 0);
      DeleteFragment(region);
    }
    *value = 0;
    return 1;
  }
  mt::WandStyle style = {1, 32, 0, 7};

 private:
  Hook hook;
  const AreaElementCore *area;
};

}  // namespace
