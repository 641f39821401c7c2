// The list of files another program drops (text/uri-list) as the local paths the drop opens;
// the drop itself is driven through X by the journeys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "x11_internal.h"

TEST(DropList, LocalFilesOfAUriList) {
  using V = std::vector<std::string>;
  const struct {
    const char *list;
    V paths;
  } cases[] = {
      {"file:///tmp/a.png\r\n", {"/tmp/a.png"}},
      {"file://localhost/tmp/a%20b.png", {"/tmp/a b.png"}},                // no line end after the last
      {"file://here/x.png\r\nfile://elsewhere/y.png\r\n", {"/x.png"}},     // this host, not another
      {"file:/tmp/%C3%A9%c3%a9.png\n", {"/tmp/\xC3\xA9\xC3\xA9.png"}},     // one slash; escapes either case
      {"# a comment\r\nhttp://example.com/a.png\r\nfile:a.png\r\nfile://\r\n", {}},
      {"file:///b\r\nfile:///a\r\n", {"/b", "/a"}},                        // the list's order
      {"file:///a%00b\r\nfile:///a%4\r\nfile:///a%zz\r\nfile:///a%", {}},  // a NUL, broken escapes
      {"", {}},
  };
  for (auto &c : cases) EXPECT_EQ(lvx::dndLocalPaths(c.list, "here"), c.paths) << c.list;
  EXPECT_EQ(lvx::dndLocalPaths(std::string("file:///a\0b\r\nfile:///c", 22), "here"), V{"/c"});
}
