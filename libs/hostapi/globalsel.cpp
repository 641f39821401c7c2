// The host-wide selection tools: the tool table, the selection modes and their combine
// codes, the tools' style blocks kept in the settings file, the smooth-edge setting callers
// apply to the selection, edge antialiasing and the pen's stamp.
#include <algorithm>
#include <cstring>

#include "hostint.h"
#include <hostsel.h>

namespace {

const char kSection[] = "Selection Tool";

struct ToolEntry {
  char name[20];
  char display[52];
  int kind;
  int defaultType;
};

ToolEntry g_tools[10] = {
    {"Area_Whole", "", 4, FRGT_EMPTY},   {"Area_Rect", "", 1, FRGT_RECT},     {"Area_Text", "", 2, FRGT_TEXT},
    {"Area_Ellipse", "", 3, FRGT_ELLIPSE}, {"Area_Line", "", 5, FRGT_LINE},   {"Area_Poly", "", 6, FRGT_POLYGON},
    {"Area_Wand", "", 7, FRGT_MASK},     {"Area_Pen", "", 8, FRGT_ELLIPSE},   {"Area_NewText", "", 9, FRGT_MASK},
    {"Area_SmartS", "", 10, FRGT_POLYGON},
};

struct GlobalSelection {
  int initialised = 0;
  int state = 0x20;
  int moving = 0;
  int activeTool = 0;  // 1-based id, 0 none
  int defaultType = -1;
  int aspectMode = 0, aspectValue = 0;
  int mode = 0;
  int edgesHidden = 0;
  GSPenStyle pen = {};
  GSLineStyle line = {};
  GSEdgeStyle edge = {};
  WandStyle wand = {1, 32, 0, 7};
  int artText = 0;
  GSSmartStyle smart = {};
};

GlobalSelection g;
int g_firstInit = 1;
int g_edgeAntialiasing = 1;

void *Block(int kind, int *size) {
  static const int sizes[6] = {60, 16, 44, 16, 4, 12};
  void *blocks[6] = {&g.pen, &g.line, &g.edge, &g.wand, &g.artText, &g.smart};
  if (kind < 0 || kind > 5) return nullptr;
  *size = sizes[kind];
  return blocks[kind];
}

void LoadStyles(LVSITE *s) {
  for (int kind : {2, 3, 1, 0, 4, 5}) {
    int size = 0;
    void *b = Block(kind, &size);
    LVLoadStyleData(s, kind, b, kSection);
  }
}

void SaveStyles(LVSITE *s) {
  for (int kind : {2, 1, 0, 3, 4, 5}) {
    int size = 0;
    void *b = Block(kind, &size);
    LVSaveStyleData(s, kind, b, kSection);
  }
}

int FindTool(const char *name) {
  for (int i = 0; i < 10; i++)
    if (!strcmp(g_tools[i].name, name)) return i + 1;
  return 0;
}

void CopyCut(char *dst, const char *src, int size) {
  size_t n = std::min(strlen(src), size_t(size - 1));
  memcpy(dst, src, n);
  dst[n] = 0;
}

}  // namespace

extern "C" {

int GSCombineCode(int bits) {
  static const int codes[8] = {0, FRGC_ADD, FRGC_SUBTRACT, FRGC_XOR, FRGC_INTERSECT, FRGC_ADD, FRGC_REVSUBTRACT,
                               FRGC_XOR};
  return codes[bits & 7];
}

int GSModeBits(int mode) {
  switch (mode) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 4;
    case 5: return 6;
    case 6: return 3;
    default: return 0;
  }
}

int GSPenStampSize(int penSize, int pressure, int maxPressure) {
  if (penSize <= 0) return 0;
  // without a tablet (no pressure range) the stamp has the full pen size
  if (maxPressure <= 0) return penSize;
  pressure = std::clamp(pressure, 0, maxPressure);
  return int((long long)penSize * pressure / maxPressure);
}

int LVInitGlobalSelection(LVSITE *s) {
  if (!s) return 0;
  if (g.initialised) return g.initialised;
  if (g_firstInit) {
    for (int i = 0; i < 10; i++) {
      char text[52] = {};
      if (LoadStringA(g_hostModule, UINT(188 + i), text, sizeof text) > 0) CopyCut(g_tools[i].display, text, 52);
    }
    LoadStyles(s);
    g_firstInit = 0;
  }
  g.initialised = 1;
  return 1;
}

int LVRemoveGlobalSelection(LVSITE *s) {
  if (!g.initialised) return 0;
  SaveStyles(s);
  g.initialised = 0;
  return 1;
}

WORD LVGetSelectionToolItem(LVSITE *, WORD previous) { return previous < 10 ? WORD(previous + 1) : 0; }

int LVGetSelectionToolInfo(LVSITE *, int id, char *name, int nameSize, char *display, int displaySize) {
  if (id < 1 || id > 10 || !name || !display || nameSize <= 0 || displaySize <= 0) return 0;
  CopyCut(name, g_tools[id - 1].name, nameSize);
  CopyCut(display, g_tools[id - 1].display, displaySize);
  return 1;
}

// The name is always terminated: a short buffer receives it cut to size - 1.
int LVGetActiveSelection(LVSITE *, char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const char *name = g.activeTool && g.activeTool != 1 ? g_tools[g.activeTool - 1].name : "";
  CopyCut(buffer, name, size);
  return 1;
}

int LVSetActiveSelection(LVSITE *s, const char *name) {
  if (!g.initialised || !name) {
    LVUpdateGSelection(s);
    return 0;
  }
  if (!*name) {
    g.state = 0x20;
    g.activeTool = 0;
    return 1;
  }
  int id = FindTool(name);
  if (!id) return 0;
  g.activeTool = id;
  if (id == 1) {  // the whole image: no drawing tool
    g.state |= 0x20;
    g.defaultType = FRGT_EMPTY;
    return 1;
  }
  g.state &= ~0x20;
  int type = g_tools[id - 1].defaultType;
  if (id == 8) type = g.pen.shape ? FRGT_ELLIPSE : FRGT_RECT;
  g.defaultType = type;
  return 1;
}

int LVUpdateGSelection(LVSITE *) { return g.initialised; }

int LVEnableMovingSelection(LVSITE *, int enable) {
  int old = g.moving;
  g.moving = enable;
  return old;
}

int LVGetMovingSelectionFlag(LVSITE *) { return g.initialised ? g.moving : 0; }

int LVGetSelectionMode(LVSITE *) { return g.mode; }

int LVSetSelectionMode(LVSITE *, int mode) {
  if (mode < 0 || mode > 6 || mode == g.mode) return g.mode;
  g.mode = mode;
  if (mode == 1) g.state &= ~0x40;
  return g.mode;
}

int LVGetGSStyleData(LVSITE *, int kind, void *buffer) {
  int size = 0;
  void *b = Block(kind, &size);
  if (!b || !buffer || !g.initialised) return 0;
  memcpy(buffer, b, size_t(size));
  return 1;
}

int LVSetGSStyleData(LVSITE *s, int kind, const void *data) {
  if (!data || !g.initialised) return 0;
  int size = 0;
  void *b = Block(kind, &size);
  if (!b) return 1;
  memcpy(b, data, size_t(size));
  LVSaveStyleData(s, kind, b, kSection);
  return 1;
}

int LVGetGSSmoothEdge(LVSITE *s, int *width, int *mode) {
  if (!width || !mode || !g.initialised) return 0;
  const GSEdgeStyle &e = g.edge;
  int grade = std::clamp(e.grade, 0, 10);
  int k = std::clamp(e.row, 0, 3);
  if (g.activeTool == 1) {
    *width = 0;
    *mode = grade * 16;
    return 1;
  }
  *mode = (e.flagA ? 2 : 0) + (e.flagB ? 0 : 1) + grade * 16;
  if (e.unit == 1) {
    *width = e.absolute[k];
  } else if (!e.flagB) {
    *width = e.percent255[k] * 255 / 100;
  } else {
    int pct = e.percentShape[k];
    HWND w = LVGetActiveImageWnd(s);
    FRAGMENT *f = w ? LVGetImageFrg(s, w, 0, 0) : nullptr;
    LVRECT b{};
    if (!f) {
      *width = 0;
    } else if (GetFragmentType(f) == FRGT_LINE) {
      *width = GetLineWidth(f) * pct / 100;
    } else if (GetFragmentBoundRect(f, &b)) {
      *width = int(((long long)b.width + b.height) * pct / 200);
    } else {
      *width = 0;
    }
  }
  return 1;
}

int LVSetGSAspectMode(LVSITE *, int mode, int value) {
  g.aspectMode = mode >= 0 && mode <= 2 ? mode : 0;
  g.aspectValue = value;
  return 1;
}

int LVHideGSEdges(LVSITE *, int hide) {
  if (!g.initialised) return 0;
  g.edgesHidden = hide;
  return hide;
}

int LVIsGSEdgesHided(LVSITE *) { return g.initialised ? g.edgesHidden : 0; }

int LVEnableEdgeAntialiasing(LVSITE *s, int enable) {
  int old = g_edgeAntialiasing;
  g_edgeAntialiasing = enable;
  LVWriteProfileInt(s, kSection, "edge_antialiasing", enable);
  return old;
}

int LVIsEdgeAntialiasingEnabled(LVSITE *) { return g_edgeAntialiasing; }

}  // extern "C"
