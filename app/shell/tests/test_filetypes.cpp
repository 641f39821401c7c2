// File types by the freedesktop conventions: the .desktop entry passes desktop-file-validate
// with a quoted Exec, and xdg-mime reads the defaults as written; a foreign default is kept,
// a stale entry of ours released.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "filetypes.h"
#include "shelltest.h"

TEST(FileTypes, ExecQuoting) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"/opt/lv/lvex50", "/opt/lv/lvex50"},
               {"/opt/100%/lvex50", "/opt/100%%/lvex50"},
               {"/opt/100% apps/lvex50", "\"/opt/100%% apps/lvex50\""},
               {"/opt/my apps/lvex50", "\"/opt/my apps/lvex50\""},
               {"/a\"b$c`d", "\"/a\\\\\"b\\\\$c\\\\`d\""}};
  for (const Case &c : cases) EXPECT_EQ(filetypes::QuoteExecArgument(c.in), c.out) << c.in;
}

TEST(FileTypes, DesktopEntryAndDefaultsReadByTheDesktopTools) {
  if (ShellTest::Run("command -v desktop-file-validate").empty() || ShellTest::Run("command -v xdg-mime").empty())
    GTEST_SKIP() << "desktop-file-utils or xdg-utils missing";
  const std::string root = ShellTest::dir + "/xdg";
  std::filesystem::create_directories(root + "/data/applications");
  std::filesystem::create_directories(root + "/config");
  const std::string desktop = root + "/data/applications/" + filetypes::kDesktopFile;
  const std::vector<std::string> types = {"application/x-lumivex-document", "image/x-foreign"};
  std::ofstream(desktop) << filetypes::DesktopEntry("/opt/my apps/lvex50", types);
  EXPECT_EQ(ShellTest::Run("desktop-file-validate '" + desktop + "' 2>&1"), "");

  // a foreign default of another type is kept, our stale one released
  std::ofstream(root + "/data/applications/gimp.desktop")
      << "[Desktop Entry]\nType=Application\nName=Other\nExec=other %F\nMimeType=image/png;\n";
  const std::string start =
      "[Default Applications]\nimage/png=gimp.desktop\napplication/x-lumivex-workspace=lumivex.desktop\n"
      "[Added Associations]\nimage/png=gimp.desktop;\n";
  std::string list = filetypes::SetDefaults(start, types, true);
  list = filetypes::SetDefaults(list, {"application/x-lumivex-workspace"}, false);
  std::ofstream(root + "/config/mimeapps.list") << list;
  const std::string env = "XDG_CONFIG_HOME='" + root + "/config' XDG_DATA_HOME='" + root +
                          "/data' XDG_DATA_DIRS='" + root + "/data' XDG_CURRENT_DESKTOP= DE=generic ";
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default application/x-lumivex-document"), filetypes::kDesktopFile);
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/x-foreign"), filetypes::kDesktopFile);
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/png"), "gimp.desktop");
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default application/x-lumivex-workspace"), "");
  EXPECT_NE(list.find("[Added Associations]\nimage/png=gimp.desktop;"), std::string::npos);
  // releasing keeps another program's default of the same type
  std::string foreign = filetypes::SetDefaults("[Default Applications]\nimage/x-foreign=other.desktop\n",
                                               {"image/x-foreign"}, false);
  EXPECT_NE(foreign.find("image/x-foreign=other.desktop"), std::string::npos);
}

// The associations written into temporary XDG folders: the program's .desktop and MIME package
// in the data folder, the defaults in mimeapps.list; the stored choices of "Opened files"
// applied at start (a type the program no longer reads dropped, a released one removed).
TEST(FileTypes, AssociationFilesAndStoredChoices) {
  if (ShellTest::Run("command -v desktop-file-validate").empty() || ShellTest::Run("command -v xdg-mime").empty())
    GTEST_SKIP() << "desktop-file-utils or xdg-utils missing";
  const std::string root = ShellTest::dir + "/xdgfiles";
  std::filesystem::create_directories(root + "/config");
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  const std::vector<std::string> list = filetypes::ExtensionList();
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0], "LVD");
  EXPECT_EQ(list[1], "PSD");
  EXPECT_NE(std::find(list.begin(), list.end(), "TIF"), list.end());
  size_t chars = 0;
  for (const std::string &e : list) chars += e.size() + 1;
  EXPECT_LE(chars, 520u);

  std::filesystem::create_directories(root + "/data/applications");
  std::ofstream(root + "/data/applications/gimp.desktop")
      << "[Desktop Entry]\nType=Application\nName=Other\nExec=other %F\nMimeType=image/png;\n";
  std::ofstream(root + "/config/mimeapps.list") << "[Default Applications]\nimage/png=gimp.desktop\nimage/bmp=lumivex.desktop\n";
  const std::string program = "/opt/my apps/lvex50";
  filetypes::WriteOpenedFiles({{"TIF", true}, {"BMP", false}, {"XYZ", true}});
  filetypes::SyncFileAssociations(program);
  const std::string env = "XDG_CONFIG_HOME='" + root + "/config' XDG_DATA_HOME='" + root + "/data' XDG_DATA_DIRS='" +
                          root + "/data' XDG_CURRENT_DESKTOP= DE=generic ";
  EXPECT_EQ(ShellTest::Run("desktop-file-validate '" + root + "/data/applications/lumivex.desktop' 2>&1"), "");
  EXPECT_TRUE(std::filesystem::exists(root + "/data/mime/packages/lumivex.xml"));
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/tiff"), filetypes::kDesktopFile);
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/png"), "gimp.desktop");
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/bmp"), "");
  EXPECT_TRUE(filetypes::IsExtensionAssociated("tif"));
  EXPECT_FALSE(filetypes::IsExtensionAssociated("PNG"));
  std::vector<filetypes::Choice> stored = filetypes::ReadOpenedFiles();
  ASSERT_EQ(stored.size(), 2u);  // XYZ is no longer read: dropped
  EXPECT_EQ(stored[0].extension, "TIF");
  EXPECT_TRUE(stored[0].checked);
  EXPECT_FALSE(stored[1].checked);
  // releasing TIF; releasing PNG leaves the other program's default
  EXPECT_TRUE(filetypes::SetFileAssociation(program, "TIF", 0));
  EXPECT_TRUE(filetypes::SetFileAssociation(program, "PNG", 0));
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/tiff"), "");
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/png"), "gimp.desktop");
  EXPECT_FALSE(filetypes::SetFileAssociation(program, "", 1));
  if (std::filesystem::exists("/usr/bin/update-mime-database")) {
    EXPECT_NE(ShellTest::Run("grep -c lumivex '" + root + "/data/mime/globs2'"), "0");
  }
  WritePrivateProfileStringA("Opened files", nullptr, nullptr, AfxGetApp()->m_pszProfileName);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
}

// BMP and DIB share one MIME type (image/bmp): the program's default is written once and the
// .desktop entry lists the type once; releasing one of the two leaves the type to the program
// while the other is checked, in whichever order the choices come; both released, the type
// goes, and another program's default is kept throughout.
TEST(FileTypes, ExtensionsSharingOneType) {
  if (ShellTest::Run("command -v xdg-mime").empty()) GTEST_SKIP() << "xdg-utils missing";
  const std::vector<std::string> list = filetypes::ExtensionList();
  if (std::find(list.begin(), list.end(), "DIB") == list.end()) GTEST_SKIP() << "no reader of *.dib";
  EXPECT_EQ(filetypes::MimeTypeOf("DIB"), filetypes::MimeTypeOf("bmp"));
  const std::string root = ShellTest::dir + "/xdgshared";
  const std::string env = "XDG_CONFIG_HOME='" + root + "/config' XDG_DATA_HOME='" + root + "/data' XDG_DATA_DIRS='" +
                          root + "/data' XDG_CURRENT_DESKTOP= DE=generic ";
  const std::string program = "/opt/lv/lvex50";
  auto count = [](const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  auto read = [](const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  struct Case {
    std::vector<filetypes::Choice> stored;
    bool ours;  // image/bmp's default is the program afterwards
  } cases[] = {
      {{{"BMP", true}, {"DIB", false}}, true},
      {{{"DIB", false}, {"BMP", true}}, true},
      {{{"BMP", false}, {"DIB", true}}, true},
      {{{"BMP", true}, {"DIB", true}}, true},
      {{{"BMP", false}, {"DIB", false}}, false},
  };
  for (const Case &c : cases) {
    const std::string what = c.stored[0].extension + "=" + (c.stored[0].checked ? "1" : "0") + " " +
                             c.stored[1].extension + "=" + (c.stored[1].checked ? "1" : "0");
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/config");
    // already the program's default, as after an earlier run
    std::ofstream(root + "/config/mimeapps.list") << "[Default Applications]\nimage/bmp=lumivex.desktop\n";
    filetypes::WriteOpenedFiles(c.stored);
    filetypes::SyncFileAssociations(program);
    EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/bmp"), c.ours ? filetypes::kDesktopFile : "")
        << what;
    const std::string mimeapps = read(root + "/config/mimeapps.list");
    EXPECT_EQ(count(mimeapps, "image/bmp="), c.ours ? 1u : 0u) << what << "\n" << mimeapps;
    const std::string desktop = read(root + "/data/applications/" + filetypes::kDesktopFile);
    EXPECT_EQ(count(desktop, "image/bmp;"), c.ours ? 1u : 0u) << what << "\n" << desktop;
    // the dialog's view: an extension shows checked only when stored checked
    for (const filetypes::Choice &s : c.stored)
      EXPECT_EQ(filetypes::IsExtensionAssociated(s.extension), c.ours) << what << " " << s.extension;
  }

  // releasing DIB alone while BMP is checked keeps the type; a foreign default stays as it was
  filetypes::WriteOpenedFiles({{"BMP", true}, {"DIB", false}});
  ASSERT_TRUE(filetypes::SetFileAssociation(program, "BMP", 1));
  EXPECT_TRUE(filetypes::SetFileAssociation(program, "DIB", 0));
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/bmp"), filetypes::kDesktopFile);
  std::ofstream(root + "/config/mimeapps.list") << "[Default Applications]\nimage/bmp=gimp.desktop\n";
  filetypes::WriteOpenedFiles({{"BMP", false}, {"DIB", false}});
  filetypes::SyncFileAssociations(program);
  EXPECT_NE(read(root + "/config/mimeapps.list").find("image/bmp=gimp.desktop"), std::string::npos);

  WritePrivateProfileStringA("Opened files", nullptr, nullptr, AfxGetApp()->m_pszProfileName);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
}
