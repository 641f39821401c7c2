// The recorder's statements of selections and their hand-over.
#include <fraglib.h>
#include <gtest/gtest.h>
#include <langcommand.h>
#include <langrecord.h>
#include <testhost.h>
#include <textfrag.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The recorder turns selections and tool runs into script statements, and these tests compare
// those statements word for word. Small builders make a fragment, a helper records and deletes it,
// and the resulting list is checked. The statement target and the mask writer are process-wide
// settings, so a test that sets one puts it back to null before it ends. The globals here collect
// what those callbacks receive and are cleared before use.
LangStatementList g_trHanded;
// Appending keeps the order over several hand-overs, so one comparison at the end can check them
// all.
void TrTarget(const LangStatementList &list) { g_trHanded.insert(g_trHanded.end(), list.begin(), list.end()); }

std::vector<std::string> g_trMaskPaths;
int g_trMaskAnswer = 1;
// The path is stored before the answer is given, so a refused write can still be checked for its
// file. Only the type is tested; nothing is written to the path.
int TrMaskWriter(FRAGMENT *f, const char *path) {
  g_trMaskPaths.push_back(path);
  return g_trMaskAnswer && GetFragmentType(f) == FRGT_MASK;
}

FRAGMENT *Rect(int x, int y, int w, int h, int inv = 0) {
  LVRECT r = {x, y, w, h};
  return CreateRectFrg(&r, inv);
}
FRAGMENT *Ellipse(int x, int y, int w, int h, int inv = 0) {
  LVRECT r = {x, y, w, h};
  return CreateEllipticFrg(&r, inv);
}
// Takes over the items: they are deleted here even if the combination could not be made, so
// callers must not use or delete them afterwards. This relies on CreateComplexFrg not holding on
// to the fragments it is given.
FRAGMENT *Combined(std::vector<FRGITEM> items, int inverted) {
  FRAGMENT *c = CreateComplexFrg(int(items.size()), items.data());
  for (auto &i : items) DeleteFragment(i.item);
  if (c && inverted) SetFrgInversion(c, 1);
  return c;
}
FRAGMENT *Text(const std::string &text, const char *face) {
  LOGFONTA lf = {};
  lf.lfHeight = -24;
  lf.lfWeight = 700;
  lf.lfItalic = 1;
  lf.lfCharSet = 204;
  lf.lfPitchAndFamily = 0x22;
  memcpy(lf.lfFaceName, face, strnlen(face, sizeof lf.lfFaceName));  // a full-length name has no terminator
  return CreateTextFrg(5, 40, &lf, text.c_str(), 0);
}

// Takes ownership of the fragment and deletes it after recording. A null fragment is passed to the
// recorder too, and must give an empty list.
LangStatementList Recorded(FRAGMENT *f) {
  LangStatementList list;
  RecordSelection(list, f);
  if (f) DeleteFragment(f);
  return list;
}

}  // namespace

// The last number of an Add statement is the combine mode: 14 for a lone shape or an added item, 2
// for subtract, 6 for xor, 8 for intersect. Inversion is not part of that number but a separate
// InvertSelection() at the end.
TEST(Recorder, SelectionStatements) {
  const POINT pts[3] = {{1, 2}, {30, 4}, {-5, 60}};
  struct Case {
    const char *what;
    // A function and not a finished fragment, so that each one is created when its row runs and
    // Recorded can delete it straight away.
    std::function<FRAGMENT *()> make;
    LangStatementList expect;
  } cases[] = {
      {"rectangle, mode 14 at the top", [] { return Rect(10, 20, 30, 40); }, {"AddRect(10,20,30,40,14);"}},
      {"inverted rectangle", [] { return Rect(1, 2, 3, 4, 1); }, {"AddRect(1,2,3,4,14);", "InvertSelection();"}},
      {"ellipse", [] { return Ellipse(-3, 7, 12, 9); }, {"AddEllipse(-3,7,12,9,14);"}},
      {"polygon", [&] { return CreatePolygonFrg(pts, 3, ALTERNATE, 0); },
       {"BeginPolygon();", "AddPolygonPoint(1,2);", "AddPolygonPoint(30,4);", "AddPolygonPoint(-5,60);",
        "EndPolygon(14);"}},
      {"line", [] { return CreateLineFrg(3, 4, 50, 60, 7, 2, 0); }, {"AddLine(3,4,50,60,7,2,14);"}},
      {"empty, inverted or not", [] { return CreateEmptyFrg(1); }, {"SelectWholeImage();"}},
      {"rectangle added, ellipse subtracted, inverted",
       [] { return Combined({{FRGC_ADD, Rect(0, 0, 10, 10)}, {FRGC_SUBTRACT, Ellipse(2, 2, 4, 4)}}, 1); },
       {"AddRect(0,0,10,10,14);", "AddEllipse(2,2,4,4,2);", "InvertSelection();"}},
      {"items keep their own modes; an empty item writes nothing",
       [] { return Combined({{FRGC_XOR, Rect(0, 0, 5, 5)}, {FRGC_ADD, CreateEmptyFrg(0)}, {FRGC_INTERSECT, Rect(1, 1, 2, 2)}}, 0); },
       {"AddRect(0,0,5,5,6);", "AddRect(1,1,2,2,8);"}},
      {"a nested combination is not written",
       [] {
         // The outer call deletes inner with its other items. One marker line stands for the whole
         // nested item, and recording goes on with the rectangle after it.
         FRAGMENT *inner = Combined({{FRGC_ADD, Rect(0, 0, 5, 5)}}, 0);
         return Combined({{FRGC_ADD, inner}, {FRGC_ADD, Rect(1, 1, 1, 1)}}, 0);
       },
       {"UNSUPPORTED FRAGMENT !!!!", "AddRect(1,1,1,1,14);"}},
      {"no fragment", [] { return nullptr; }, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(Recorded(c.make()), c.expect) << c.what;
}

TEST(Recorder, TextOutlinesOfAnyLengthWithoutLineBreak) {
  FRAGMENT *f = Text("say \"hi\"", "Arial");
  LVRECT r;
  ASSERT_TRUE(GetFragmentBoundRect(f, &r));
  char head[128];
  // The position is taken from the bounding rectangle, not from the 5,40 given at creation. The 13
  // numbers from -24 to 34 follow the order of the LOGFONTA fields: height -24, weight 700, italic
  // 1, character set 204, and 0x22 printed as 34.
  snprintf(head, sizeof head, "AddText(%d,%d,-24,0,0,0,700,1,0,0,204,0,0,0,34,", r.x, r.y);
  LangStatementList list = Recorded(f);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], std::string(head) + "\"Arial\",\"say \\\"hi\\\"\",14);");

  // long texts and a face name filling the font record are written whole
  const std::string longText(300, 'w');
  // 32 characters fill lfFaceName completely and leave no room for a terminator, so the recorder
  // must bound its read by the field size.
  const std::string face(32, 'F');
  list = Recorded(Text(longText, face.c_str()));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_NE(list[0].find("\"" + face + "\",\"" + longText + "\",14);"), std::string::npos) << list[0];
  // A script is run line by line, so a statement must not contain a line break.
  EXPECT_EQ(list[0].find_first_of("\r\n"), std::string::npos);
}

TEST(Recorder, MasksGoToSelectionFilesInTheTemporaryFolder) {
  SetRecordMaskWriter(TrMaskWriter);
  LVRECT r = {0, 0, 8, 8};
  g_trMaskPaths.clear();
  LangStatementList list = Recorded(CreateEmptyMask(&r));
  ASSERT_EQ(g_trMaskPaths.size(), 1u);
  const std::string path = g_trMaskPaths[0];
  const size_t cut = path.find_last_of('/');
  const std::string name = path.substr(cut + 1);
  EXPECT_EQ(name.rfind("LANG", 0), 0u) << name;
  EXPECT_NE(path.find("Macroses/TEMP/"), std::string::npos) << path;
  // The writer gets the full path, while the statement names just the file without its folder.
  EXPECT_EQ(list, LangStatementList{"AddMask(\"" + name + "\",14);"});
  remove(path.c_str());
  // a file that cannot be written records nothing for the mask and leaves no file
  g_trMaskAnswer = 0;
  g_trMaskPaths.clear();
  // The refused mask drops out alone: the rectangle after it is still recorded.
  list = Recorded(Combined({{FRGC_ADD, CreateEmptyMask(&r)}, {FRGC_ADD, Rect(0, 0, 2, 2)}}, 0));
  EXPECT_EQ(list, LangStatementList{"AddRect(0,0,2,2,14);"});
  ASSERT_EQ(g_trMaskPaths.size(), 1u);
  EXPECT_EQ(fopen(g_trMaskPaths[0].c_str(), "rb"), nullptr);
  g_trMaskAnswer = 1;
  SetRecordMaskWriter(nullptr);
}

// Statements recorded while no target is set are dropped, not kept for later: neither the first
// Rotate(9000) nor the final Rotate(-9000) shows up. An empty list adds nothing.
TEST(Recorder, ListsGoToTheTargetWhileOneIsSet) {
  g_trHanded.clear();
  RecordStatement("Rotate(9000);");
  EXPECT_TRUE(g_trHanded.empty());
  SetRecordTarget(TrTarget);
  RecordStatement("Rotate(9000);");
  RecordStatements({"SetActiveLayer(0);", "DeleteLayer();"});
  RecordStatements({});
  SetRecordTarget(nullptr);
  RecordStatement("Rotate(-9000);");
  EXPECT_EQ(g_trHanded, (LangStatementList{"Rotate(9000);", "SetActiveLayer(0);", "DeleteLayer();"}));
}

namespace {
// The host is static, so it starts once and its site stays valid after the calling test returns.
// The site is set again on each call.
TestHost *TrHost() {
  static TestHost host(std::string(GetLangIniPath()) + ".record.dat", {"testmodules/lvtm_script.so"});
  static bool started = host.Start();
  EXPECT_TRUE(started);
  SetLangHostSite(&host.site);
  return &host;
}
}  // namespace

TEST(Recorder, ToolRuns) {
  TestHost *host = TrHost();
  LVSITE *site = &host->site;
  ZkWA2000::WA *shown = new ZkWA2000::WA(16, 8, 8, nullptr, true), *hidden = new ZkWA2000::WA(16, 8, 8, nullptr, true);
  // Only this work area is given to the host as its image. The other stays unknown to it, which is
  // what the last row needs to get an empty list.
  host->SetImage(shown);
  LVTOOLINSTANCE *t = LVCreateTool(site, "Test_Params");
  ASSERT_TRUE(t);
  // These two values come back as SetEdgeDegree(3) and SetEdgeType(1), but only in the row with a
  // selection; without one no edge statement is written.
  int degree = 3, edgeType = 1;
  LVSetParameter(site, t, LVSP_SMOOTHEDGE, 0, &degree);
  LVSetParameter(site, t, LVSP_OUTFLAGS, 0, &edgeType);
  ASSERT_EQ(LVSetParameterByRef(site, t, LVSP_INWA, 0, &shown), 0);
  LVRECT r = {1, 2, 3, 4};
  FRAGMENT *sel = CreateRectFrg(&r, 0);
  struct {
    const char *what;
    ZkWA2000::WA *wa;
    FRAGMENT *selection;
    LangStatementList expect;
  } cases[] = {
      // no command of the dictionary runs the test tool: the line that fails the script
      {"no selection", shown, nullptr, {"SetActiveLayer(2);", "UNSUPPORTED TOOL"}},
      {"a selection with its edge",
       shown,
       sel,
       {"FreeAllFrags();", "SetEdgeDegree(3);", "SetEdgeType(1);", "AddRect(1,2,3,4,14);", "SetActiveLayer(2);",
        "UNSUPPORTED TOOL"}},
      {"a work area no image window shows", hidden, sel, {}},
  };
  for (auto &c : cases) {
    ASSERT_EQ(LVSetParameterByRef(site, t, LVSP_INWA, 0, &c.wa), 0);
    LangStatementList list;
    // The 2 is the layer and becomes SetActiveLayer(2). The selection is only read: the same
    // fragment serves several calls and is deleted once, after the last.
    RecordToolExecution(t, 2, c.selection, list);
    EXPECT_EQ(list, c.expect) << c.what;
  }
  LangStatementList none;
  RecordToolExecution(nullptr, 0, sel, none);
  EXPECT_TRUE(none.empty());
  DeleteFragment(sel);
  // The tool was given a pointer to a work area and the host holds the shown one, so both let go
  // before the areas are released.
  LVDeleteTool(site, t);
  host->SetImage(nullptr);
  shown->Release();
  hidden->Release();
}
