// The hook chain: tool modules and the host's own handlers see the main program's messages.
#include "hostint.h"

namespace {

// Keeps a per-site list of hooks, newest first, and offers each message to those whose mask shares
// a bit with the message's class. LVIsSomethingInterest starts a walk at the head; a hook may call
// LVDefLVHookProc to run the rest of the chain itself. All walks share the chain's cursor and
// class, so nested entries save and restore them. A record whose procedure is still running is
// only marked deleted, and is freed once its call count is back to zero.
HookChain *Chain(LVSITE *s) { return s && s->priv ? s->priv->hooks : nullptr; }

bool InChain(HookChain *c, HookRecord *r) {
  for (HookRecord *p = c->head; p; p = p->next)
    if (p == r) return true;
  return false;
}

void FreeRecord(HookChain *c, HookRecord *r) {
  if (r->extraRef) FreeLibrary(r->extraRef);
  if (r->prev) r->prev->next = r->next;
  else c->head = r->next;
  if (r->next) r->next->prev = r->prev;
  delete r;
}

void Notify(LVSITE *s, HookChain *c, HookRecord *r, UINT msg) {
  MSG m = {};
  m.message = msg;
  m.wParam = reinterpret_cast<WPARAM>(r);
  int value = 0;
  HookRecord *saved = c->cursor;
  // With no cursor, LVDefLVHookProc called from inside a notification answers 0 instead of walking
  // the chain.
  c->cursor = nullptr;
  ++r->calls;
  r->desc.proc(s, &m, r->desc.user, &value);
  --r->calls;
  c->cursor = saved;
}

int Walk(LVSITE *s, HookChain *c, MSG *msg, int *result) {
  int value = c->cls;
  int answer = 0;
  for (;;) {
    c->cursor = c->cursor ? c->cursor->next : c->head;
    HookRecord *r = c->cursor;
    // Running off the end leaves the caller's result unwritten, even if hooks that passed the
    // message on changed the value.
    if (!r) return 0;
    if (!(r->desc.mask & c->cls) || r->deleted) continue;
    ++r->calls;
    answer = r->desc.proc(s, msg, r->desc.user, &value);
    --r->calls;
    // Mask 0x1001 with answer 2 goes on to the next hook; mask 1 with answer 2 ends the walk,
    // which returns 1.
    bool stop = !((r->desc.mask & 0x1000) && answer == 2);
    if (r->deleted && r->calls == 0) {
      c->cursor = r->prev;
      FreeRecord(c, r);
      if (!c->cursor && !stop) {
        // the freed record was the head: the next advance starts at the head again
      }
    }
    if (stop) break;
  }
  if (result) *result = value;
  return answer != 0;
}

}  // namespace

extern "C" {

HLVHOOK LVSetLVHook(LVSITE *s, const LVHOOKDESC *d) {
  HookChain *c = Chain(s);
  if (!c || !d || !d->proc) return nullptr;
  HookRecord *r = new (std::nothrow) HookRecord{};
  if (!r) return nullptr;
  r->desc = *d;
  r->next = c->head;
  if (c->head) c->head->prev = r;
  c->head = r;
  if (d->module) {
    char path[MAX_PATH];
    // Loading the module again by path adds a reference that keeps the procedure's code mapped
    // until FreeRecord.
    if (GetModuleFileNameA(d->module, path, sizeof path)) r->extraRef = LoadLibraryA(path);
  }
  Notify(s, c, r, HOOKMSG_INSTALLED);
  // The procedure may have removed its own hook during the installation notice, when its running
  // call prevented the free.
  if (r->deleted && r->calls == 0) {
    FreeRecord(c, r);
    return nullptr;
  }
  return r;
}

int LVRemoveLVHook(LVSITE *s, HLVHOOK h) {
  HookChain *c = Chain(s);
  HookRecord *r = static_cast<HookRecord *>(h);
  // The handle is looked up by address before anything reads through it.
  if (!c || !r || !InChain(c, r)) return 0;
  if (r->deleted) return 1;
  r->deleted = 1;
  Notify(s, c, r, HOOKMSG_REMOVED);
  if (r->calls == 0) {
    if (c->cursor == r) c->cursor = r->prev;
    FreeRecord(c, r);
  }
  return 1;
}

int LVIsSomethingInterest(LVSITE *s, MSG *msg, int cls, int *result) {
  HookChain *c = Chain(s);
  if (!c) return 0;
  HookRecord *savedCursor = c->cursor;
  WORD savedCls = c->cls;
  c->cursor = nullptr;
  c->cls = WORD(cls);
  int r = Walk(s, c, msg, result);
  c->cursor = savedCursor;
  c->cls = savedCls;
  return r;
}

int LVDefLVHookProc(LVSITE *s, MSG *msg, int *result) {
  HookChain *c = Chain(s);
  if (!c || !c->cursor) return 0;
  HookRecord *saved = c->cursor;
  int r = Walk(s, c, msg, result);
  c->cursor = saved;
  return r;
}

}  // extern "C"
