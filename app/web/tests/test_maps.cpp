// Image maps: the map text of a selection (rectangle and polygon, rows from the top), the
// layer-link page beside an image and its question before replacing a page.
#include "webtest.h"

namespace {

int g_boxAnswer = IDYES;
int g_boxes = 0;
int Box(HWND, LPCSTR, LPCSTR, UINT, void *) {
  ++g_boxes;
  return g_boxAnswer;
}

void AddLinkedLayer(CLayersManager *m, RECT r, const char *link) {
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  o.webLink = link;
  CLayer *l = new CLayer(&r, &o, 16, TRUE);
  m->AddLayer(l);
  l->Release();  // the stack holds its own reference
}

}  // namespace

TEST(WebMaps, SelectionRectangleAndPolygonRowsFromTheTop) {
  // x 10, y 20 from the bottom, 30 x 40, in an image 100 high: rows 40 to 80 from the top.
  RECT r = MapRectFromBounds(10, 20, 30, 40, 100);
  EXPECT_EQ(BuildMapText("MAP1", "ref.htm", r),
            CString("<MAP NAME=\"MAP1\">\r\n<AREA SHAPE=\"RECT\" COORDS=\"10,40,40,80\" HREF=\"ref.htm\">\r\n</MAP>"));
  // The defaults for a 200 x 100 image without a selection.
  EXPECT_EQ(BuildMapText("MAP1", "ref.htm", RECT{0, 0, 200, 100}),
            CString("<MAP NAME=\"MAP1\">\r\n<AREA SHAPE=\"RECT\" COORDS=\"0,0,200,100\" HREF=\"ref.htm\">\r\n</MAP>"));
  // The polygon's points flip the same way: its bounding box is the rectangle's.
  std::vector<POINT> poly{{10, 20}, {40, 20}, {40, 60}};
  EXPECT_EQ(BuildPolygonMapText("M", "r.htm", poly, 100),
            CString("<MAP NAME=\"M\">\r\n<AREA SHAPE=\"POLY\" COORDS=\"10,80,40,80,40,40\" HREF=\"r.htm\">\r\n</MAP>"));
  // Names and references are attribute text.
  EXPECT_EQ(BuildMapText("a\"b", "x.htm?a=1&b=<2>", RECT{0, 0, 1, 1}),
            CString("<MAP NAME=\"a&quot;b\">\r\n<AREA SHAPE=\"RECT\" COORDS=\"0,0,1,1\" "
                    "HREF=\"x.htm?a=1&amp;b=&lt;2&gt;\">\r\n</MAP>"));
}

TEST(WebMaps, LayerLinkPage) {
  webtest::TempFolder tmp;
  CLayersManager *m = new CLayersManager(16, nullptr, 100, 50, 96 | (96u << 16), 0, TRUE);
  AddLinkedLayer(m, RECT{0, 0, 100, 50}, "");  // no link: no area
  AddLinkedLayer(m, RECT{10, 5, 40, 25}, "low.htm");
  AddLinkedLayer(m, RECT{20, 10, 60, 45}, "top.htm?a&b");
  std::string text = LayerLinkMapText(m, (tmp / "pic.gif").c_str());
  EXPECT_EQ(text,
            "<html>\r\n<body>\r\n<map name=\"pic\">\r\n"
            "<area shape=\"rect\" coords=\"20,40,60,5\" href=\"top.htm?a&amp;b\">\r\n"
            "<area shape=\"rect\" coords=\"10,45,40,25\" href=\"low.htm\">\r\n"
            "</map>\r\n<img src=\"pic.gif\" usemap=\"#pic\">\r\n</body>\r\n</html>\r\n");

  // The page replaces the whole extension, however long, and asks before replacing a page.
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(Box, nullptr);
  g_boxes = 0;
  EXPECT_EQ(WriteLayerLinkMap(m, (tmp / "pic.jpeg").c_str()), 1);
  EXPECT_EQ(g_boxes, 0);
  EXPECT_NE(webtest::ReadFile(tmp / "pic.htm").find("<img src=\"pic.jpeg\""), std::string::npos);
  g_boxAnswer = IDNO;
  EXPECT_EQ(WriteLayerLinkMap(m, (tmp / "pic.gif").c_str()), 0);
  EXPECT_EQ(g_boxes, 1);
  EXPECT_NE(webtest::ReadFile(tmp / "pic.htm").find("pic.jpeg"), std::string::npos);  // kept
  g_boxAnswer = IDYES;
  EXPECT_EQ(WriteLayerLinkMap(m, (tmp / "pic.gif").c_str()), 1);
  EXPECT_NE(webtest::ReadFile(tmp / "pic.htm").find("<img src=\"pic.gif\""), std::string::npos);
  // An image named .htm is never written over.
  EXPECT_EQ(WriteLayerLinkMap(m, (tmp / "page.htm").c_str()), 0);
  LvSetMessageBoxHandler(old, nullptr);
  m->Release();
}

TEST(WebMaps, LayerLinkPageParsesWithItsAreas) {
  webtest::TempFolder tmp;
  CLayersManager *m = new CLayersManager(16, nullptr, 100, 50, 96 | (96u << 16), 0, TRUE);
  AddLinkedLayer(m, RECT{10, 5, 40, 25}, "\"><script>x</script>");
  std::string page = tmp / "a b.htm";
  webtest::WriteFile(page, LayerLinkMapText(m, (tmp / "a b.gif").c_str()));
  std::string out;
  int rc = webtest::Run("/usr/bin/python3 -c \"import html5lib,sys; d=html5lib.parse(open(sys.argv[1],'rb').read(), "
                        "namespaceHTMLElements=False); a=d.find('.//area'); i=d.find('.//img'); "
                        "print(a.get('href')); print(i.get('src')); print(i.get('usemap')); "
                        "print(len(d.findall('.//script')))\" '" + page + "'", &out);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "\"><script>x</script>\na%20b.gif\n#a b\n0\n");
  m->Release();
}
