// The web page: references, folders, "spacer.gif", the page text against golden pages and
// html5lib, escaping of slice texts, and the order of writing with its failures.
#include <sys/stat.h>

#include <set>

#include "webtest.h"

namespace {

std::string JsonText(const std::string &s) {
  std::string o = "\"";
  // The bytes must be read as unsigned: as signed chars, those from 0x80 up would be negative,
  // pass the test for being below 0x20 and be escaped as control characters.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += char(c);
    } else if (c < 0x20) {
      // A backslash, the "u", four hex digits and the closing null take 7 bytes, so 8 are enough
      // for a value below 0x20.
      char b[8];
      snprintf(b, sizeof b, "\\u%04x", c);
      o += b;
    } else {
      o += char(c);
    }
  }
  return o + "\"";
}

// Writes what pagecheck.py expects of the document's page and runs it; its complaints.
std::string CheckPage(webtest::StandInDoc &doc, const std::string &page, const std::string &json) {
  CLayersManager *m = doc.GetWebLayers();
  std::string e = "{\"W\": " + std::to_string(m->Width()) + ", \"H\": " + std::to_string(m->Height()) +
                  ", \"slices\": [";
  bool first = true;
  for (CSlice *s : doc.Slices()) {
    const CSliceData *d = s->Data();
    if (!first) e += ", ";
    first = false;
    // Slice rectangles count y from the bottom of the image and the page counts from the top,
    // hence height minus rect.bottom. In a 30-pixel-high image the slice {0, 10, 20, 30} gets y 0
    // and h 20.
    e += "{\"x\": " + std::to_string(d->rect.left) + ", \"y\": " + std::to_string(m->Height() - d->rect.bottom) +
         ", \"w\": " + std::to_string(d->rect.right - d->rect.left) +
         ", \"h\": " + std::to_string(d->rect.bottom - d->rect.top) + ", \"alt\": " + JsonText(d->altText.str()) +
         ", \"href\": " + JsonText(d->url.str()) + ", \"target\": " + JsonText(d->target.str()) +
         ", \"status\": " + JsonText(d->statusText.str()) + "}";
  }
  e += "]}";
  webtest::WriteFile(json, e);
  std::string out;
  // The single quotes keep paths with spaces whole, as the "sub dir/" case needs. Error output is
  // joined to the normal output, so a Python traceback also ends up in the test's message.
  int rc = webtest::Run("/usr/bin/python3 " LV_WEB_TESTS_DIR "/pagecheck.py '" + page + "' '" + json + "' 2>&1", &out);
  // An empty result means the page passed. The exit code is appended so that a checker which fails
  // without printing still gives a non-empty string.
  return rc == 0 ? std::string() : out + " (rc " + std::to_string(rc) + ")";
}

// An image size with the slices that tile it. The rectangles are left, top, right, bottom with y
// counted upwards, so the slice whose bottom equals H is at the top of the page.
struct Layout {
  const char *name;
  int W, H;
  std::vector<RECT> slices;
};

// Later tests take entries 1 and 2 by index, so new layouts belong at the end. In "tallstacked" a
// full-height slice stands beside two stacked ones that meet at y 12, so one table cell has to
// span two rows.
const Layout kLayouts[] = {
    {"whole", 40, 30, {{0, 0, 40, 30}}},
    {"grid2x2", 40, 30, {{0, 0, 20, 10}, {20, 0, 40, 10}, {0, 10, 20, 30}, {20, 10, 40, 30}}},
    {"tallstacked", 40, 30, {{0, 0, 15, 30}, {15, 12, 40, 30}, {15, 0, 40, 12}}},
};

std::string GoldenDir() { return std::string(LV_WEB_TESTS_DIR) + "/golden/"; }

// The golden page of a name; LV_WRITE_GOLDEN=1 writes it from the page instead (to be read
// over before it is committed).
std::string Golden(const std::string &name, const std::string &page) {
  // Any value of the variable counts, even "0". The file is written before it is read back, so the
  // comparison in the calling test then matches by construction.
  if (getenv("LV_WRITE_GOLDEN")) webtest::WriteFile(GoldenDir() + name + ".htm", page);
  return webtest::ReadFile(GoldenDir() + name + ".htm");
}

}  // namespace

TEST(WebPage, RelativeReferences) {
  const struct {
    const char *page, *file, *ref;
  } cases[] = {
      {"/web/site/page.htm", "/web/site/a.gif", "a.gif"},
      {"/web/site/page.htm", "/web/site/images/a.gif", "images/a.gif"},
      {"/web/site/page.htm", "/web/site/images/sub/a.gif", "images/sub/a.gif"},
      {"/web/site/page.htm", "/web/img/a.gif", "../img/a.gif"},  // beside: climbs
      {"/web/site/deep/page.htm", "/web/a.gif", "../../a.gif"},  // above
      {"/web/site/page.htm", "/other/a.gif", "/other/a.gif"},    // only the root shared
      {"/page.htm", "/a.gif", "a.gif"},
      {"\\web\\site\\page.htm", "\\web\\site\\images\\a.gif", "images/a.gif"},  // either separator
      {"/web/site/page.htm", "/web\\site/images\\a.gif", "images/a.gif"},
      {"/Web/page.htm", "/web/a.gif", "/web/a.gif"},  // names compare case-sensitively
      {"page.htm", "img/a.gif", "img/a.gif"},
  };
  for (const auto &c : cases) {
    // The reference is made in place: the string goes in as the file's path and comes out as the
    // reference, so each case needs its own copy.
    CString f = c.file;
    MakeRelativeReference(c.page, f);
    EXPECT_STREQ(f, c.ref) << c.page << " " << c.file;
  }
  // What the page writes: absolute references as file URLs, reserved characters escaped.
  EXPECT_EQ(ReferenceUrl("/my pics/a#1.gif"), "file:///my%20pics/a%231.gif");
  // The percent sign must itself be escaped to %25, or a browser would take it as the start of an
  // escape.
  EXPECT_EQ(ReferenceUrl("images/100%.gif"), "images/100%25.gif");
  // The slashes and ".." stay as they are because they carry the path. The quote and the angle
  // brackets are escaped, so they cannot end the attribute the reference is written into.
  EXPECT_EQ(ReferenceUrl("../a\"b<c>.gif"), "../a%22b%3Cc%3E.gif");
}

TEST(WebPage, CreateFolderPathMakesEveryFolder) {
  webtest::TempFolder tmp;
  // A name without a separator gives 0, whereas the paths below give 1 whether their folders are
  // new or already there.
  EXPECT_EQ(CreateFolderPath("nofolder"), 0);
  // Mixed separators and a trailing one in the same path: each of them ends a folder name, so a, b
  // and c are all made.
  EXPECT_EQ(CreateFolderPath((tmp / "a/b\\c/").c_str()), 1);
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "a/b/c"));
  EXPECT_EQ(CreateFolderPath((tmp / "a/b/d").c_str()), 1);  // the last name is a folder too
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "a/b/d"));
  EXPECT_EQ(CreateFolderPath((tmp / "a/b/c/").c_str()), 1);  // existing folders are fine
}

TEST(WebPage, SpacerGifIsTheTransparentPixel) {
  webtest::TempFolder tmp;
  webtest::StandInDoc doc(10, 10);
  std::string page;
  std::vector<CSliceRow *> rows;
  std::vector<LONG> cols;
  // The table is built and written directly instead of through SaveAsWebPage, so no slice image is
  // needed. The rows belong to the caller and are given back with FreeSliceTable once the page
  // text is made.
  ASSERT_TRUE(BuildSliceTable(&doc.Slices(), rows, cols));
  std::vector<CString> paths{CString((tmp / "a.gif").c_str())};
  ASSERT_TRUE(WriteSliceTableHtml(page, &doc, (tmp / "p.htm").c_str(), tmp.path().c_str(), rows, cols, paths, TRUE));
  FreeSliceTable(rows);
  std::string gif = webtest::ReadFile(tmp / "spacer.gif");
  // The size is asserted first, so a missing or cut-off file stops the test here and not in the
  // output of the tools below.
  ASSERT_EQ(gif.size(), 43u);
  std::string info;
  // Three separate readers examine the file: gifsicle for the screen and colour table, giftext for
  // the transparency and a proper end of file, identify for the decoded size.
  ASSERT_EQ(webtest::Run("gifsicle --info '" + (tmp / "spacer.gif") + "' 2>&1", &info), 0) << info;
  EXPECT_NE(info.find("logical screen 1x1"), std::string::npos) << info;
  EXPECT_NE(info.find("global color table [2]"), std::string::npos) << info;
  EXPECT_NE(info.find("transparent 0"), std::string::npos) << info;
  ASSERT_EQ(webtest::Run("giftext '" + (tmp / "spacer.gif") + "' 2>&1", &info), 0) << info;
  EXPECT_NE(info.find("Transparency on: yes"), std::string::npos) << info;
  EXPECT_NE(info.find("Transparent Index: 0"), std::string::npos) << info;
  EXPECT_NE(info.find("GIF file terminated normally"), std::string::npos) << info;
  ASSERT_EQ(webtest::Run("identify -format '%w %h %[channels]' '" + (tmp / "spacer.gif") + "' 2>&1", &info), 0);
  // Only the width and height are compared; the channel names that follow them are kept for the
  // failure message.
  EXPECT_EQ(info.substr(0, 4), "1 1 ") << info;
}

TEST(WebPage, GoldenPagesAndTheirParse) {
  webtest::StandInWriterScope writers;
  for (const Layout &l : kLayouts) {
    SCOPED_TRACE(l.name);
    webtest::TempFolder tmp;
    // With bk_color 0 the BODY tag gets no BGCOLOR. It is set explicitly so that the golden text
    // does not depend on the default.
    tmp.Set("save_for_web", "bk_color", 0);
    webtest::StandInDoc doc(l.W, l.H);
    doc.SetSlices(l.slices);
    std::string page = tmp / "page.htm";
    ASSERT_TRUE(SaveAsWebPage(&doc, page.c_str(), ".gif"));
    std::string text = webtest::ReadFile(page);
    // The golden comparison catches any changed byte. The parse after it checks that the same page
    // still places each slice where the document has it, which matters when golden pages are
    // written anew.
    EXPECT_EQ(text, Golden(l.name, text));
    EXPECT_EQ(CheckPage(doc, page, tmp / "expect.json"), "");
  }
}

TEST(WebPage, LinksStatusTextsAndBackground) {
  webtest::StandInWriterScope writers;
  webtest::TempFolder tmp;
  // The value 3 takes the colour from bk_rgb. RGB keeps red in the lowest byte, so the stored
  // number is 0xAB3412 while the page must say 1234AB; a page that printed the number as it stands
  // would have red and blue swapped.
  tmp.Set("save_for_web", "bk_color", 3);
  tmp.Set("save_for_web", "bk_rgb", int(RGB(0x12, 0x34, 0xAB)));
  webtest::StandInDoc doc(40, 30);
  doc.SetSlices(kLayouts[1].slices);
  // The ampersand has to be escaped in the page and come back as a plain one when it is parsed,
  // since CheckPage compares with the slice's own url.
  doc.Slice(0)->url = "http://example.com/a?b=1&c=2";
  doc.Slice(0)->target = "_blank";
  // A status text without a url: this slice has no link to carry it, unlike slice 0, which has a
  // url and a target.
  doc.Slice(1)->statusText = "Status only";
  doc.Slice(2)->url = "next.htm";
  doc.Slice(2)->altText = "Alt text";
  std::string page = tmp / "page.htm";
  ASSERT_TRUE(SaveAsWebPage(&doc, page.c_str(), ".gif"));
  std::string text = webtest::ReadFile(page);
  EXPECT_EQ(text, Golden("links", text));
  EXPECT_NE(text.find("<BODY BGCOLOR=#1234AB>\r\n"), std::string::npos);
  EXPECT_EQ(CheckPage(doc, page, tmp / "expect.json"), "");
}

TEST(WebPage, HostileSliceTextsComeBackAsText) {
  webtest::StandInWriterScope writers;
  webtest::TempFolder tmp;
  webtest::StandInDoc doc(40, 30);
  doc.SetSlices(kLayouts[1].slices);
  const char *hostile[] = {"\"><script>alert(1)</script>", "'; alert(\"x\"); '", "a\\'b</a><b>",
                           "line\r\nbreak & <i>", "&amp; &lt;"};
  // Five texts go round four slices, each field starting one text further on. The url takes texts
  // 0 to 3, and the target of slice 3 takes (3 + 1) % 5 = 4, so the fifth text is used as well.
  for (size_t i = 0; i < 4; ++i) {
    CSliceData *d = doc.Slice(i);
    d->url = hostile[i];
    d->target = hostile[(i + 1) % 5];
    d->statusText = hostile[(i + 2) % 5];
    d->altText = hostile[(i + 3) % 5];
  }
  std::string page = tmp / "page.htm";
  ASSERT_TRUE(SaveAsWebPage(&doc, page.c_str(), ".gif"));
  EXPECT_EQ(CheckPage(doc, page, tmp / "expect.json"), "");
}

TEST(WebPage, ImageFolderSettingAndOddFolderNames) {
  const struct {
    const char *setting;
    // A backslash as separator, a name with characters to escape, a folder beside the page's own,
    // and an empty setting with a space in the page's folder.
    const char *pageSub;
  } cases[] = {{"images\\", ""}, {"my pics#1/", ""}, {"../img/", "site/"}, {"", "sub dir/"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.setting);
    webtest::StandInWriterScope writers;
    webtest::TempFolder tmp;
    tmp.Set("save_for_web", "folder", c.setting);
    webtest::StandInDoc doc(40, 30);
    doc.SetSlices(kLayouts[2].slices);
    // The page's folder is made here, before saving. For an empty pageSub this is the temporary
    // folder itself, which already exists and is accepted.
    std::filesystem::create_directories(tmp / c.pageSub);
    std::string page = tmp / (std::string(c.pageSub) + "page.htm");
    ASSERT_TRUE(SaveAsWebPage(&doc, page.c_str(), ".gif"));
    EXPECT_EQ(CheckPage(doc, page, tmp / "expect.json"), "");
    std::string text = webtest::ReadFile(page);
    // These folders are all given relative to the page, so the references must be relative too and
    // no file URL may appear.
    EXPECT_EQ(text.find("file:"), std::string::npos);
  }
  // An absolute folder sharing only the root with the page: file URLs that resolve.
  webtest::StandInWriterScope writers;
  webtest::TempFolder tmp;
  // A writable array, since mkdtemp puts the final name in place of the X characters. The folder
  // lies outside the temporary folder, so it is removed separately at the end.
  char otherTmpl[] = "/var/tmp/lvwebimgXXXXXX";
  ASSERT_NE(mkdtemp(otherTmpl), nullptr);
  std::string other = std::string(otherTmpl) + "/";
  tmp.Set("save_for_web", "folder", other + "imgs/");
  webtest::StandInDoc doc(40, 30);
  std::string page = tmp / "page.htm";
  ASSERT_TRUE(SaveAsWebPage(&doc, page.c_str(), ".gif"));
  std::string text = webtest::ReadFile(page);
  EXPECT_NE(text.find("SRC=\"file://" + other + "imgs/_01.gif\""), std::string::npos);
  EXPECT_EQ(CheckPage(doc, page, tmp / "expect.json"), "");
  std::error_code ec;
  // The form with an error code does not throw, so a failed removal does not fail the test.
  std::filesystem::remove_all(other, ec);
}

TEST(WebPage, SkippedFilesStayOnThePage) {
  webtest::StandInWriterScope writers;
  webtest::TempFolder tmp;
  SetSliceSaveQuestion([](LPCSTR, BOOL *all) {
    *all = TRUE;
    return int(SLICEWARN_SKIP);
  });
  // Of the four files to be written only this one exists beforehand, so it alone brings up the
  // question.
  webtest::WriteFile(tmp / "_01.gif", "old");
  webtest::StandInDoc doc(40, 30);
  doc.SetSlices(kLayouts[1].slices);
  std::string page = tmp / "page.htm";
  ASSERT_TRUE(SaveAsWebPage(&doc, page.c_str(), ".gif"));
  // The question is shared by the whole program and must be taken back, or later tests would get
  // this answer.
  SetSliceSaveQuestion(nullptr);
  EXPECT_EQ(webtest::ReadFile(tmp / "_01.gif"), "old");
  std::string text = webtest::ReadFile(page);
  // The first file is the upper left slice {0, 10, 20, 30}, hence 20 by 20. Its cell refers to the
  // old file although nothing was written.
  EXPECT_NE(text.find("<IMG SRC=\"_01.gif\" WIDTH=20 HEIGHT=20>"), std::string::npos);
  // The mark for a skipped file must not get from the list of paths into the page.
  EXPECT_EQ(text.find("##skip"), std::string::npos);
  // Four slices less the skipped one.
  EXPECT_EQ(writers.log.calls.size(), 3u);
}

TEST(WebPage, BackgroundImageCopiedOrLeftWhereItIs) {
  webtest::StandInWriterScope writers;
  webtest::TempFolder tmp;
  std::filesystem::create_directories(tmp / "bk");
  webtest::WriteFile(tmp / "bk/tile.gif", "GIF89a");
  tmp.Set("save_for_web", "bk_color", 0);
  tmp.Set("save_for_web", "bk_image", tmp / "bk/tile.gif");
  // With this setting the tile is copied into the image folder and the page refers to the copy,
  // "img/tile.gif", not to "bk/tile.gif".
  tmp.Set("save_for_web", "copyBkImage", 1);
  tmp.Set("save_for_web", "folder", "img/");
  webtest::StandInDoc doc(10, 10);
  std::string page = tmp / "page.htm";
  ASSERT_TRUE(SaveAsWebPage(&doc, page.c_str(), ".gif"));
  EXPECT_NE(webtest::ReadFile(page).find("<BODY BACKGROUND=\"img/tile.gif\">\r\n"), std::string::npos);
  EXPECT_TRUE(webtest::Exists(tmp / "img/tile.gif"));
  // A copy that fails: the page refers to the image at its own place.
  SetSliceSaveQuestion([](LPCSTR, BOOL *) { return int(SLICEWARN_OVERWRITE); });
  // The source does not exist, so the copy must fail. The first save left its slice image in
  // place, which is why the overwrite answer is set before this second save.
  tmp.Set("save_for_web", "bk_image", tmp / "bk/missing.gif");
  ASSERT_TRUE(SaveAsWebPage(&doc, page.c_str(), ".gif"));
  EXPECT_NE(webtest::ReadFile(page).find("<BODY BACKGROUND=\"bk/missing.gif\">\r\n"), std::string::npos);
  SetSliceSaveQuestion(nullptr);
}

TEST(WebPage, FailuresAreNamedAndTheOldPageKept) {
  webtest::StandInWriterScope writers;
  webtest::TempFolder tmp;
  LvClearMessageBoxes();
  webtest::StandInDoc doc(40, 30);
  doc.SetSlices(kLayouts[1].slices);
  std::string page = tmp / "page.htm";
  // Writers that fail on two slices: both named in one message; the page is written.
  writers.log.failPaths = {tmp / "_02.gif", tmp / "_04.gif"};
  // A slice image that cannot be written does not make the save fail: it returns TRUE and reports
  // the names, whereas the page and "spacer.gif" cases below return FALSE.
  ASSERT_TRUE(SaveAsWebPage(&doc, page.c_str(), ".gif"));
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box;
  LvGetMessageBox(0, &box);
  EXPECT_NE(strstr(box.text, "_02.gif"), nullptr);
  EXPECT_NE(strstr(box.text, "_04.gif"), nullptr);
  EXPECT_EQ(strstr(box.text, "_01.gif"), nullptr);

  // A page folder that takes no new file: the old page stays, named in the message, no image.
  if (geteuid() != 0) {
    LvClearMessageBoxes();
    writers.log.failPaths.clear();
    writers.log.calls.clear();
    tmp.Set("save_for_web", "folder", tmp / "img/");
    webtest::WriteFile(page, "old page");
    // Without write permission on the folder no file can be created in it, although the existing
    // page.htm could still be opened for writing. The save fails because it needs a new file
    // beside the old page. Root ignores these permissions, hence the check of the user id.
    chmod(tmp.path().c_str(), 0555);
    EXPECT_FALSE(SaveAsWebPage(&doc, page.c_str(), ".gif"));
    // The permissions come back before any check, so an assertion that ends the test early still
    // leaves a folder that can be cleared.
    chmod(tmp.path().c_str(), 0755);
    EXPECT_EQ(webtest::ReadFile(page), "old page");
    ASSERT_EQ(LvGetMessageBoxCount(), 1);
    LvGetMessageBox(0, &box);
    EXPECT_NE(strstr(box.text, "page.htm"), nullptr);
    // The page's file is tried before the first slice image, so this failure leaves no images
    // without a page.
    EXPECT_TRUE(writers.log.calls.empty());

    // An image folder that takes no "spacer.gif": named, the old page kept, no image written.
    LvClearMessageBoxes();
    std::filesystem::create_directories(tmp / "img");
    chmod((tmp / "img").c_str(), 0555);
    EXPECT_FALSE(SaveAsWebPage(&doc, page.c_str(), ".gif"));
    chmod((tmp / "img").c_str(), 0755);
    EXPECT_EQ(webtest::ReadFile(page), "old page");
    ASSERT_EQ(LvGetMessageBoxCount(), 1);
    LvGetMessageBox(0, &box);
    EXPECT_NE(strstr(box.text, "spacer.gif"), nullptr);
    EXPECT_TRUE(writers.log.calls.empty());
    // The new page is first written under a name that starts with "page.htm." and that file must
    // be gone after a failure. The page itself has no dot after "htm" and does not match.
    for (const auto &e : std::filesystem::directory_iterator(tmp.path()))
      EXPECT_EQ(e.path().filename().string().find("page.htm."), std::string::npos) << "a new file left behind";
  }
  LvClearMessageBoxes();
}

TEST(WebPage, EmptyAndOutsideSlices) {
  webtest::StandInWriterScope writers;
  webtest::TempFolder tmp;
  webtest::StandInDoc doc(40, 30);
  EXPECT_FALSE(SaveAsWebPage(nullptr, (tmp / "p.htm").c_str(), ".gif"));
  // The vector holds owning pointers, so the slices are deleted before it is cleared.
  for (CSlice *s : doc.Slices()) delete s;
  doc.Slices().clear();
  EXPECT_FALSE(SaveAsWebPage(&doc, (tmp / "p.htm").c_str(), ".gif"));  // no paths: nothing written
  EXPECT_FALSE(webtest::Exists(tmp / "p.htm"));
  // A slice reaching past the image is written clipped; its cell keeps its size.
  doc.SetSlices({{0, 0, 40, 30}, {30, 20, 60, 50}, {-10, -10, 0, 0}});
  ASSERT_TRUE(SaveAsWebPage(&doc, (tmp / "p.htm").c_str(), ".gif"));
  ASSERT_EQ(writers.log.calls.size(), 2u);  // the slice wholly outside is passed over
  bool clipped = false;
  // The slice {30, 20, 60, 50} keeps only 30..40 by 20..30 inside the 40 x 30 image, so its file
  // is 10 x 10 while its cell stays 30 x 30.
  for (auto &c : writers.log.calls) clipped |= c.w == 10 && c.h == 10;
  EXPECT_TRUE(clipped);
  EXPECT_NE(webtest::ReadFile(tmp / "p.htm").find("WIDTH=30 HEIGHT=30"), std::string::npos);
  // Rectangles as far apart as a file can put them: written without overflow, clipped.
  writers.log.calls.clear();
  SetSliceSaveQuestion([](LPCSTR, BOOL *) { return int(SLICEWARN_OVERWRITE); });
  // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int.
  // The width is 2147483647 + 2147483648 = 4294967295, too large for a signed 32-bit difference.
  doc.SetSlices({{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}, {0, 0, 40, 30}});
  ASSERT_TRUE(SaveAsWebPage(&doc, (tmp / "p.htm").c_str(), ".gif"));
  EXPECT_NE(webtest::ReadFile(tmp / "p.htm").find("WIDTH=4294967295 HEIGHT=4294967295"), std::string::npos);
  ASSERT_EQ(writers.log.calls.size(), 2u);
  EXPECT_EQ(writers.log.calls[0].w, 40);
  SetSliceSaveQuestion(nullptr);
}

// A document whose title is the image's path (as a window may give it) names its slices and
// their files after the image's file name alone; the page, read by Python's html.parser, has
// one BODY, a TITLE, and refers to those files, which are there.
TEST(WebPage, FilesAndSlicesNamedAfterTheImageFile) {
  webtest::StandInWriterScope writers;
  // Folders with either separator must be dropped, the dot in "pics.2024" must not be taken for
  // the start of an extension, and names without an extension stay whole.
  const char *titles[] = {"photo.png", "/home/ann/pics.2024/photo.png", "C:\\pics\\photo.png", "/home/ann/photo",
                          "photo"};
  for (const char *title : titles) {
    SCOPED_TRACE(title);
    webtest::TempFolder tmp;
    tmp.Set("save_for_web", "bk_color", 0);
    // The three parts join to the document's name, an underscore and a two-digit number, which
    // gives "photo_01" for the first slice.
    tmp.Set("save_for_web", "fnaming1", NAME_DOC);
    tmp.Set("save_for_web", "fnaming2", NAME_UNDERSCORE);
    tmp.Set("save_for_web", "fnaming3", NAME_NUMBER2);
    webtest::StandInDoc doc(40, 30, title);
    doc.SetSlices({{0, 0, 20, 30}, {20, 0, 40, 30}});
    RenameSlices(&doc, &doc.Slices(), FALSE);
    // A set ignores the order of the slices, yet two slices with the same name would leave only
    // one entry and fail the comparison.
    std::set<std::string> names;
    for (CSlice *s : doc.Slices()) names.insert(s->Data()->name.str());
    EXPECT_EQ(names, (std::set<std::string>{"photo_01", "photo_02"}));
    const std::string page = tmp / "page.htm";
    ASSERT_TRUE(SaveAsWebPage(&doc, page.c_str(), ".gif"));
    std::string out;
    ASSERT_EQ(webtest::Run("/usr/bin/python3 " LV_WEB_TESTS_DIR "/pagetags.py '" + page + "'", &out), 0) << out;
    std::vector<std::string> lines;
    // Splits the output into lines. A last line without a newline is taken up to the end of the
    // text, and i then passes the size and ends the loop.
    for (size_t i = 0, j; i < out.size(); i = j + 1) {
      j = out.find('\n', i);
      if (j == std::string::npos) j = out.size();
      lines.push_back(out.substr(i, j - i));
    }
    // The images are read from the third line on, so with fewer than two lines begin() + 2 would
    // run past the end.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "1");  // BODY
    EXPECT_EQ(lines[1], "1");  // TITLE
    std::set<std::string> images(lines.begin() + 2, lines.end());
    EXPECT_EQ(images, (std::set<std::string>{"photo_01.gif", "photo_02.gif"}));
    for (const std::string &f : images) EXPECT_TRUE(webtest::Exists(tmp / f)) << f;
  }
}
