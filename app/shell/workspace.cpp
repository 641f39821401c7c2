// Workspaces in and out of the program: the file layout of workspacefile.h bound to the
// private-profile functions, the images' state collected from their windows and given back.
#include "workspace.h"

#include <win/profile.h>

#include <cstdio>
#include <sys/stat.h>

#include "docopen.h"
#include "shell.h"

namespace workspace {

bool WriteFile(const std::string &path, const std::vector<ToolWindow> &tools, const std::vector<Image> &images) {
  // the file is emptied first: any old content goes
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) {
    CLvex40App &app = App();
    LVSetErrorCode(&app.m_site, 21, __FILE__, __LINE__, 0);
    LVSetErrorStringExt(&app.m_site, 0, path.c_str(), 0);
    return false;
  }
  fclose(f);
  Setter set = [&](const std::string &s, const std::string &k, const std::string &v) {
    return WritePrivateProfileStringA(s.c_str(), k.c_str(), v.c_str(), path.c_str()) != FALSE;
  };
  WriteTools(tools, set);
  WriteImages(images, set);
  return true;
}

bool ReadFile(const std::string &path, std::vector<ToolWindow> &tools, std::vector<Image> &images) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  Getter get = [&](const std::string &s, const std::string &k) {
    char buf[MAX_PATH + 1] = "";
    GetPrivateProfileStringA(s.c_str(), k.c_str(), "", buf, sizeof buf, path.c_str());
    return std::string(buf);
  };
  tools = ReadTools(get);
  images = ReadImages(get);
  return true;
}

std::string FolderOf(const std::string &path) {
  size_t k = path.find_last_of('/');
  return k == std::string::npos ? std::string() : path.substr(0, k + 1);
}

// The image's state from its window (a stand-in document has one view).
Image CollectImageState(void *doc, HWND activeView) {
  Image im;
  im.path = DocumentPathName(doc);
  HWND view = docwin::ViewWindow(doc);
  HWND frame = view ? GetParent(view) : nullptr;
  View v;
  v.active = view && view == activeView;
  // the platform keeps no separate normal rectangle: the frame's rectangle in its parent
  if (frame) {
    v.show = IsIconic(frame) ? 2 : IsZoomed(frame) ? 3 : 1;
    RECT r;
    GetWindowRect(frame, &r);
    MapWindowPoints(nullptr, GetParent(frame), reinterpret_cast<POINT *>(&r), 2);
    v.left = r.left;
    v.top = r.top;
    v.right = r.right;
    v.bottom = r.bottom;
  }
  v.zoom = ZoomPercent(1.0);
  im.views.push_back(v);
  return im;
}

// Opens one recorded image and places its window; null when the file cannot be opened.
void *RestoreImage(const Image &im) {
  void *doc = CLvex40DocManager::OpenImageFile(im.path.c_str());
  if (!doc || im.views.empty()) return doc;
  HWND view = docwin::ViewWindow(doc);
  HWND frame = view ? GetParent(view) : nullptr;
  const View &v = im.views.front();
  if (frame) {
    MoveWindow(frame, v.left, v.top, v.right - v.left, v.bottom - v.top, TRUE);
    ShowWindow(frame, v.show == 2 ? SW_SHOWMINIMIZED : v.show == 3 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  }
  return doc;
}

}  // namespace workspace
