// The workspace file: sections of key=value lines recording the open tool windows, the open
// images with their active layer, selection file and views. Reading and writing go through a
// getter and a setter of (section, key) so that the layout lives here alone: the program binds
// them to the private-profile functions (ReadFile below; the fuzz target opens its input
// through it too).
#pragma once

#include <sys/stat.h>
#include <win/profile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace workspace {

struct ToolWindow {
  std::string id;      // the tool's registered id name
  bool minimized = false;
  int x = 200, y = 200;
};

struct View {
  int active = 0;
  int show = 1;  // 1 normal, 2 minimised, 3 maximised
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // the normal rectangle
  int zoom = 1;                                  // percent, 1 .. 3200
  int scrollX = 0, scrollY = 0;
  int rulers = 0;
  int rulerUnit = 2;  // 0 cm, 1 inches, 2 pixels, 3 points
  int grid = 0, snapToGrid = 1, guides = 0, snapToGuides = 1;
  bool operator==(const View &) const = default;
};

struct Image {
  std::string path;
  int activeLayer = 0;
  std::string selection;  // name of the selection file in "Selections" without ".frg"; empty: none
  std::vector<View> views;
};

using Getter = std::function<std::string(const std::string &section, const std::string &key)>;
using Setter = std::function<bool(const std::string &section, const std::string &key, const std::string &value)>;

inline std::string Num(int v) { return std::to_string(v); }

// The zoom as written: the ratio times 100, rounded, held to 1 .. 3200.
inline int ZoomPercent(double ratio) {
  double p = ratio * 100.0 + 0.5;
  if (!(p >= 1.0)) return 1;
  if (p >= 3200.0) return 3200;
  return int(p);
}

// A decimal number at the start of the text (text after it ignored); false when empty.
inline bool ReadNumber(const std::string &text, int &out) {
  if (text.empty()) return false;
  long long v = strtoll(text.c_str(), nullptr, 10);
  out = int(std::clamp<long long>(v, -2147483647LL - 1, 2147483647LL));
  return true;
}

// True when the part of the path's extension after its dot is "lvw" exactly.
inline bool IsWorkspaceFile(const char *path) {
  if (!path) return false;
  const char *slash = strrchr(path, '/');
  const char *dot = strrchr(slash ? slash : path, '.');
  return dot && strcmp(dot + 1, "lvw") == 0;
}

// ---- writing (the file emptied first by the caller)

inline void WriteTools(const std::vector<ToolWindow> &tools, const Setter &set) {
  int n = 1;
  for (const ToolWindow &t : tools) {
    const std::string sec = "tool" + Num(n);
    if (set("tools", sec, t.id) && set(sec, "show", t.minimized ? "minimized" : "normal") &&
        set(sec, "x", Num(t.x)) && set(sec, "y", Num(t.y)))
      ++n;
  }
}

// One image under the given number; false when a write failed (the image ends there).
inline bool WriteImage(int n, const Image &im, const Setter &set) {
  const std::string sec = "image" + Num(n);
  const int views = std::clamp(int(im.views.size()), 0, 50);
  if (!set("images", sec, im.path) || !set(sec, "active_layer", Num(im.activeLayer)) ||
      !set(sec, "views", Num(views)))
    return false;
  if (!im.selection.empty() && !set(sec, "selection", im.selection)) return false;
  static const char *const kUnits[] = {"cm", "inch", "pixels", "points"};
  for (int v = 0; v < views; ++v) {
    const View &w = im.views[size_t(v)];
    const std::string vs = sec + "_view" + Num(v + 1);
    const char *show = w.show == 2 ? "minimized" : w.show == 3 ? "maximised" : "normal";
    const std::pair<const char *, std::string> keys[] = {
        {"activate", w.active ? "yes" : "no"},
        {"min_x", Num(w.minX)},
        {"min_y", Num(w.minY)},
        {"max_x", Num(w.maxX)},
        {"max_y", Num(w.maxY)},
        {"x", Num(w.left)},
        {"y", Num(w.top)},
        {"cx", Num(w.right - w.left)},
        {"cy", Num(w.bottom - w.top)},
        {"show", show},
        {"scale", Num(std::clamp(w.zoom, 1, 3200)) + "%"},
        {"scroll_pos", Num(w.scrollX) + "," + Num(w.scrollY)},
        {"rulers", w.rulers ? "yes" : "no"},
        {"ruler_unit", kUnits[w.rulerUnit >= 0 && w.rulerUnit <= 3 ? w.rulerUnit : 2]},
        {"grid", w.grid ? "show" : "hide"},
        {"snap_to_grid", w.snapToGrid ? "yes" : "no"},
        {"guides", w.guides ? "show" : "hide"},
        {"snap_to_guides", w.snapToGuides ? "yes" : "no"},
    };
    for (const auto &[key, value] : keys)
      if (!set(vs, key, value)) return false;
  }
  return true;
}

// Images numbered from 1 among those written.
inline void WriteImages(const std::vector<Image> &images, const Setter &set) {
  int n = 1;
  for (const Image &im : images)
    if (WriteImage(n, im, set)) ++n;
}

// ---- reading

inline std::vector<ToolWindow> ReadTools(const Getter &get) {
  std::vector<ToolWindow> out;
  for (int n = 1;; ++n) {
    const std::string sec = "tool" + Num(n);
    std::string id = get("tools", sec);
    if (id.empty()) break;
    ToolWindow t;
    t.id = id.substr(0, 63);
    t.minimized = get(sec, "show") == "minimized";
    if (!ReadNumber(get(sec, "x"), t.x)) t.x = 200;
    if (!ReadNumber(get(sec, "y"), t.y)) t.y = 200;
    out.push_back(t);
  }
  return out;
}

// The image of the given number: false when a required key is missing or empty.
inline bool ReadImage(int n, const std::string &path, Image &im, const Getter &get) {
  const std::string sec = "image" + Num(n);
  im = Image();
  im.path = path;
  int views = 0;
  if (!ReadNumber(get(sec, "active_layer"), im.activeLayer) || !ReadNumber(get(sec, "views"), views)) return false;
  im.activeLayer = std::max(im.activeLayer, 0);
  views = std::clamp(views, 0, 50);
  im.selection = get(sec, "selection").substr(0, 49);
  for (int v = 1; v <= views; ++v) {
    const std::string vs = sec + "_view" + Num(v);
    View w;
    w.active = get(vs, "activate") == "yes";
    int cx = 0, cy = 0;
    if (!ReadNumber(get(vs, "min_x"), w.minX) || !ReadNumber(get(vs, "min_y"), w.minY) ||
        !ReadNumber(get(vs, "max_x"), w.maxX) || !ReadNumber(get(vs, "max_y"), w.maxY) ||
        !ReadNumber(get(vs, "x"), w.left) || !ReadNumber(get(vs, "y"), w.top) || !ReadNumber(get(vs, "cx"), cx) ||
        !ReadNumber(get(vs, "cy"), cy))
      return false;
    // the right and bottom edges held where a 32-bit sum would overflow
    w.right = int(std::clamp<long long>((long long)w.left + cx, -2147483647LL - 1, 2147483647LL));
    w.bottom = int(std::clamp<long long>((long long)w.top + cy, -2147483647LL - 1, 2147483647LL));
    const std::string show = get(vs, "show");
    if (show.empty()) return false;
    w.show = show == "maximised" ? 3 : show == "minimized" ? 2 : 1;
    if (!ReadNumber(get(vs, "scale"), w.zoom)) return false;
    w.zoom = std::clamp(w.zoom, 1, 3200);
    const std::string scroll = get(vs, "scroll_pos");
    if (!ReadNumber(scroll, w.scrollX)) return false;
    size_t comma = scroll.find(',');
    if (comma == std::string::npos || !ReadNumber(scroll.substr(comma + 1), w.scrollY)) w.scrollY = 0;
    const std::string rulers = get(vs, "rulers");
    w.rulers = rulers.empty() || rulers == "yes";
    const std::string unit = get(vs, "ruler_unit");
    w.rulerUnit = unit == "cm" ? 0 : unit == "inch" ? 1 : unit == "points" ? 3 : 2;
    w.grid = get(vs, "grid") == "show";
    const std::string snapGrid = get(vs, "snap_to_grid");
    w.snapToGrid = snapGrid.empty() || snapGrid == "yes";
    w.guides = get(vs, "guides") == "show";
    const std::string snapGuides = get(vs, "snap_to_guides");
    w.snapToGuides = snapGuides.empty() || snapGuides == "yes";
    im.views.push_back(w);
  }
  return true;
}

// The images listed, in order; an incomplete one is passed over.
inline std::vector<Image> ReadImages(const Getter &get) {
  std::vector<Image> out;
  for (int n = 1;; ++n) {
    std::string path = get("images", "image" + Num(n));
    if (path.empty()) break;
    Image im;
    if (ReadImage(n, path, im, get)) out.push_back(std::move(im));
  }
  return out;
}

// The name of a new selection file in the folder: "select" while select.frg does not exist,
// else the first of select1 .. select511 without a file; empty when all exist.
inline std::string SelectionFileName(const std::function<bool(const std::string &name)> &exists) {
  if (!exists("select")) return "select";
  for (int i = 1; i <= 511; ++i) {
    std::string n = "select" + Num(i);
    if (!exists(n)) return n;
  }
  return {};
}

// Whether the file's start holds text, as a settings file does: a picture or another binary
// file given as a workspace holds a NUL byte there.
inline bool LooksLikeText(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  const size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  return std::memchr(buf, 0, n) == nullptr;
}

// Reads the tool windows and the complete image records of a workspace file through the
// settings reader; false when the file does not exist or is no text (nothing open is then
// closed for it).
inline bool ReadFile(const std::string &path, std::vector<ToolWindow> &tools, std::vector<Image> &images) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !LooksLikeText(path)) return false;
  Getter get = [&](const std::string &s, const std::string &k) {
    char buf[MAX_PATH + 1] = "";
    GetPrivateProfileStringA(s.c_str(), k.c_str(), "", buf, sizeof buf, path.c_str());
    return std::string(buf);
  };
  tools = ReadTools(get);
  images = ReadImages(get);
  return true;
}

}  // namespace workspace
