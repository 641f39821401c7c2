// Reading ahead the picture of the command line: the open takes the picture read, a file
// changed since the reading began is read again by the open (never the old picture), and a
// reading of another path is left for its own open. Pictures are made by ImageMagick.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <imagesinks.h>
#include <imgio.h>
#include <readahead.h>

#include "doctest.h"

namespace {

bool HaveMagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

struct AheadFixture : ::testing::Test {
  FakeDocHost host;
  std::string dir;
  std::vector<CLvex40Doc *> docs;
  void SetUp() override {
    char t[] = "/tmp/lvaheadXXXXXX";
    dir = mkdtemp(t);
  }
  void TearDown() override {
    readahead::Drop();
    for (CLvex40Doc *d : docs) delete d;
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  std::string Picture(const std::string &name, const std::string &args) {
    std::string path = dir + "/" + name;
    EXPECT_EQ(std::system(("convert " + args + " -depth 8 -type TrueColor '" + path + "'").c_str()), 0);
    return path;
  }
  CLvex40Doc *Open(const std::string &path) {
    auto *d = new CLvex40Doc;
    d->m_bAutoDelete = FALSE;
    docs.push_back(d);
    EXPECT_TRUE(d->OnOpenDocument(path.c_str())) << path;
    return d;
  }
};

// The rows of a picture as the open reads it itself.
std::string Rows(ZkWA2000::WA *wa) {
  std::string s;
  auto acc = wa->GetReadAccess();
  const size_t bytes = size_t(WATypeRowBytes(wa->GetType(), wa->GetW()));
  for (int y = 0; y < wa->GetH(); ++y) s.append(reinterpret_cast<const char *>(acc->GetReadRow(y)), bytes);
  return s;
}
std::string ReadItself(const std::string &path) {
  CReadFileWA sink;
  std::string p = path;
  EXPECT_TRUE(ImExp_ReadFile(&sink, nullptr, p.data(), 0xFFFF, nullptr, nullptr, 0) && sink.Image());
  return sink.Image() ? Rows(sink.Image()) : std::string();
}

TEST_F(AheadFixture, TheOpenTakesThePictureReadAndOnlyItsOwnPath) {
  if (!HaveMagick()) GTEST_SKIP() << "ImageMagick missing";
  const std::string a = Picture("a.png", "-size 40x30 gradient:'#204080-#f0a010'");
  const std::string b = Picture("b.png", "-size 8x6 xc:'#102030'");
  readahead::Start(a);
  std::unique_ptr<CReadFileWA> got;
  EXPECT_EQ(readahead::Take(b.c_str(), nullptr, &got), readahead::Outcome::None);
  EXPECT_FALSE(got);
  ASSERT_EQ(readahead::Take(a.c_str(), nullptr, &got), readahead::Outcome::Taken);
  ASSERT_TRUE(got && got->Image());
  EXPECT_EQ(Rows(got->Image()), ReadItself(a));
  // taken once: the next open reads the file itself
  std::unique_ptr<CReadFileWA> again;
  EXPECT_EQ(readahead::Take(a.c_str(), nullptr, &again), readahead::Outcome::None);

  // the document's open of the path
  readahead::Start(a);
  CLvex40Doc *d = Open(a);
  ZkWA2000::WA *wa = d->GetActiveLayer()->GetImage();
  EXPECT_EQ(Rows(wa), ReadItself(a));
  wa->Release();
}

TEST_F(AheadFixture, AFileChangedSinceTheReadingBeganIsReadAgain) {
  if (!HaveMagick()) GTEST_SKIP() << "ImageMagick missing";
  struct Case {
    const char *name;
    const char *change;  // a shell command run in the folder
    int width;
  } cases[] = {
      {"replaced by another file", "convert -size 41x30 xc:blue -depth 8 -type TrueColor new.png && mv new.png p.png",
       41},
      {"rewritten in place", "cat q.png > p.png", 40},
  };
  for (const Case &c : cases) {
    const std::string p = Picture("p.png", "-size 40x30 xc:red");
    Picture("q.png", "-size 40x30 xc:lime");
    readahead::Start(p);
    usleep(200000);  // the reading has mostly ended: the change comes after it
    ASSERT_EQ(std::system(("cd '" + dir + "' && " + c.change).c_str()), 0) << c.name;
    CLvex40Doc *d = Open(p);
    EXPECT_EQ(d->ImageWidth(), c.width) << c.name;
    ZkWA2000::WA *wa = d->GetActiveLayer()->GetImage();
    EXPECT_EQ(Rows(wa), ReadItself(p)) << c.name;
    wa->Release();
  }
}

// Once read, the picture brings fresh memory for its composite and coverage (its size, the
// composite of its pixel type, all zero as a fresh work area is), and the open composes the
// picture into it; a picture shown without a composite of its own brings none.
TEST_F(AheadFixture, ThePictureBringsTheMemoryOfItsComposition) {
  if (!HaveMagick()) GTEST_SKIP() << "ImageMagick missing";
  struct Case {
    const char *name, *format, *file, *args;
    bool memory;
  } cases[] = {
      {"colour", "PNG24:", "c.png", "-size 37x21 gradient:'#204080-#f0a010' -depth 8", true},
      {"grey", "", "g.png", "-size 37x21 gradient:black-white -depth 8 -type Grayscale", true},
      {"paletted", "PNG8:", "p.png", "-size 37x21 gradient:'#204080-#f0a010' -depth 8", false},
  };
  for (const Case &c : cases) {
    const std::string path = dir + "/" + c.file;
    ASSERT_EQ(std::system(("convert " + std::string(c.args) + " '" + c.format + path + "'").c_str()), 0) << c.name;
    readahead::Start(path);
    std::unique_ptr<CReadFileWA> got;
    readahead::CompositeMemory memory;
    ASSERT_EQ(readahead::Take(path.c_str(), nullptr, &got, &memory), readahead::Outcome::Taken) << c.name;
    ASSERT_TRUE(got && got->Image()) << c.name;
    ZkWA2000::WA *img = got->Image();
    EXPECT_EQ(memory.composite != nullptr, c.memory) << c.name << " type " << img->GetType();
    EXPECT_EQ(memory.coverage != nullptr, c.memory) << c.name;
    if (memory.composite && memory.coverage) {
      EXPECT_EQ(memory.composite->GetType(), img->GetType()) << c.name;
      EXPECT_EQ(memory.coverage->GetType(), 8) << c.name;
      for (ZkWA2000::WA *w : {memory.composite, memory.coverage}) {
        EXPECT_EQ(w->GetW(), 37) << c.name;
        EXPECT_EQ(w->GetH(), 21) << c.name;
        EXPECT_EQ(Rows(w), std::string(Rows(w).size(), '\0')) << c.name;
      }
    }

    // the open: its composite is the picture, wholly covered
    readahead::Start(path);
    CLvex40Doc *d = Open(path);
    d->UpdateComposite(FALSE);
    ZkWA2000::WA *comp = d->GetCompositeWA(), *cov = d->GetCompositeMaskWA();
    ASSERT_TRUE(comp) << c.name;
    EXPECT_EQ(Rows(comp), ReadItself(path)) << c.name;
    if (c.memory) {
      ASSERT_TRUE(cov) << c.name;
      for (int y = 0; y < 21; ++y)
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(cov->GetReadAccess()->GetReadRow(y)), 37),
                  std::string(37, '\xff'))
            << c.name << " row " << y;
    }
    comp->Release();
    if (cov) cov->Release();
  }
}

}  // namespace
