// The text selected last (the display's PRIMARY selection): what an edit control selected,
// until another program selects text, and then that program's, fetched through the link.
#include <mutex>
#include <string>

#include <windows.h>
#include <win/lvprimary.h>

namespace {
std::mutex g_primaryMx;
std::string g_primaryText;
// Tells an empty selection of our own from having none, which the text alone cannot show.
bool g_primaryOurs = false;
// Only the pointer is kept, so the link must stay valid for as long as it is set.
const LVPRIMARYLINK *g_primaryLink = nullptr;
}  // namespace

extern "C" void LvSetPrimaryLink(const LVPRIMARYLINK *link) {
  std::lock_guard<std::mutex> lk(g_primaryMx);
  g_primaryLink = link;
}

extern "C" void LvSetPrimaryText(const char *text, size_t size) {
  void (*changed)(void) = nullptr;
  {
    std::lock_guard<std::mutex> lk(g_primaryMx);
    // Null text ignores size and stores an empty selection, which still counts as ours.
    g_primaryText.assign(text ? text : "", text ? size : 0);
    g_primaryOurs = true;
    if (g_primaryLink) changed = g_primaryLink->changed;
  }
  // Called with the mutex released, so the callback can read the new text through LvReadOwnPrimary
  // without deadlocking.
  if (changed) changed();
}

extern "C" void LvPrimaryTakenByDisplay(void) {
  std::lock_guard<std::mutex> lk(g_primaryMx);
  g_primaryOurs = false;
  g_primaryText.clear();
}

extern "C" BOOL LvReadOwnPrimary(LVPRIMARYREADER reader, void *user) {
  if (!reader) return FALSE;
  std::lock_guard<std::mutex> lk(g_primaryMx);
  if (!g_primaryOurs) return FALSE;
  // The reader runs under the mutex, which is not recursive, so it must not call back into these
  // functions. The text pointer is good only during the call, as later changes may reallocate it.
  reader(g_primaryText.data(), g_primaryText.size(), user);
  return TRUE;
}

extern "C" BOOL LvReadPrimary(LVPRIMARYREADER reader, void *user) {
  if (!reader) return FALSE;
  BOOL (*fetch)(LVPRIMARYREADER, void *) = nullptr;
  {
    std::lock_guard<std::mutex> lk(g_primaryMx);
    if (g_primaryOurs) {
      reader(g_primaryText.data(), g_primaryText.size(), user);
      return TRUE;
    }
    if (g_primaryLink) fetch = g_primaryLink->fetch;
  }
  // The link's fetch runs outside the lock, unlike the read of our own text above. Without a link
  // or a fetch function the result is FALSE and the reader is not called.
  return fetch ? fetch(reader, user) : FALSE;
}
