#include "platform/foundation/RootedFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string readAll(int fd) {
  std::string out;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A sandbox with two roots, a folder beside them that is ours but not allowed, and a canary
// folder outside the sandbox.
class RootedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/rooted-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    base_ = fs::canonical(pattern);
    home_ = base_ / "home";
    doc_ = home_ / "apps" / "app" / "doc";
    downloads_ = home_ / "Library" / "downloads";
    private_ = home_ / "apps" / "app" / "data";
    outside_ = base_ / "outside";
    for (const auto& folder : {doc_, downloads_, private_, outside_})
      fs::create_directories(folder);
    writeText(doc_ / "a.txt", "inside");
    fs::create_directories(doc_ / "sub");
    writeText(doc_ / "sub" / "f.txt", "sub file");
    writeText(downloads_ / "d.txt", "download");
    writeText(private_ / "secret.txt", "private");
    writeText(outside_ / "canary.txt", "canary");
    writeText(outside_ / "f.txt", "canary f");
    rules_.allowed = {ns::RootFolder::open(doc_), ns::RootFolder::open(downloads_)};
    rules_.sandbox = {home_.string()};
    ASSERT_TRUE(rules_.allowed[0] && rules_.allowed[1]);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  ns::Result<std::string> read(const std::string& text) {
    auto place = ns::findPlace(rules_, text);
    if (!place) return place.error();
    auto fd = ns::openPlace(*place, O_RDONLY);
    if (!fd) return fd.error();
    return readAll(fd->get());
  }

  fs::path base_, home_, doc_, downloads_, private_, outside_;
  ns::PlaceRules rules_;
};

// What the kernel answers for each text, and the sandbox's refusal where the walk leaves it.
TEST_F(RootedFilesTest, TextsAreTakenAsTheKernelTakesThem) {
  fs::create_symlink("../../../Library/downloads/d.txt", doc_ / "to-download");
  fs::create_symlink(outside_ / "canary.txt", doc_ / "out-absolute");
  fs::create_symlink("../../../../outside/canary.txt", doc_ / "out-relative");
  fs::create_symlink("../data/secret.txt", doc_ / "to-private");
  fs::create_symlink("loop-b", doc_ / "loop-a");
  fs::create_symlink("loop-a", doc_ / "loop-b");
  fs::create_symlink("a.txt", doc_ / "chain0");
  for (int i = 1; i <= 41; ++i) {
    fs::create_symlink("chain" + std::to_string(i - 1), doc_ / ("chain" + std::to_string(i)));
  }
  fs::create_symlink(doc_ / "sub", doc_ / "sub-absolute");
  // Deep links whose ".." climb from where they lie, past folders the walk took in one step.
  fs::create_directories(doc_ / "p" / "q" / "r");
  writeText(doc_ / "p" / "q" / "x.txt", "side");
  fs::create_symlink("../../../a.txt", doc_ / "p" / "q" / "r" / "up");
  fs::create_symlink("../x.txt", doc_ / "p" / "q" / "r" / "side");
  fs::create_symlink("../../../../../../../outside/canary.txt", doc_ / "p" / "q" / "r" / "out");
  const std::string doc = doc_.string();
  const std::string longText = doc + "/" + std::string(PATH_MAX, 'x');
  struct Case {
    std::string text;
    std::string contents;  // when read
    int errorCode;         // errno, when the system refuses
    long refusal;          // kPlace..., when the sandbox does
  };
  const Case cases[] = {
      {doc + "/a.txt", "inside", 0, 0},
      {doc + "/sub/../a.txt", "inside", 0, 0},
      {doc + "/./sub/./f.txt", "sub file", 0, 0},
      {doc + "/to-download", "download", 0, 0},
      {doc + "/sub-absolute/f.txt", "sub file", 0, 0},
      {doc + "/../doc/a.txt", "inside", 0, 0},
      {doc + "/chain39", "inside", 0, 0},
      {doc + "/p/q/r/up", "inside", 0, 0},
      {doc + "/p/q/r/side", "side", 0, 0},
      {doc + "/p/q/r/up/", "", ENOTDIR, 0},
      {doc + "/p/q/r/out", "", 0, ns::kPlaceOutsideSandbox},
      {doc + "/a.txt/", "", ENOTDIR, 0},
      {doc + "/a.txt/.", "", ENOTDIR, 0},
      {doc + "/a.txt/../a.txt", "", ENOTDIR, 0},
      {doc + "/nope/../a.txt", "", ENOENT, 0},
      {doc + "/nope.txt", "", ENOENT, 0},
      {doc + "/loop-a", "", ELOOP, 0},
      {doc + "/chain40", "", ELOOP, 0},
      {longText, "", ENAMETOOLONG, 0},
      {doc + "/out-absolute", "", 0, ns::kPlaceOutsideSandbox},
      {doc + "/out-relative", "", 0, ns::kPlaceOutsideSandbox},
      {doc + "/../../../../outside/canary.txt", "", 0, ns::kPlaceOutsideSandbox},
      {doc + "/../../../../outside/missing.txt", "", 0, ns::kPlaceOutsideSandbox},
      {doc + "/to-private", "", 0, ns::kPlaceNotAllowed},
      {private_.string() + "/secret.txt", "", 0, ns::kPlaceNotAllowed},
      {"/etc/passwd", "", 0, ns::kPlaceOutsideSandbox},
      {"relative.txt", "", 0, ns::kPlaceOutsideSandbox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size() > 200 ? c.text.substr(0, 200) + "..." : c.text);
    const auto got = read(c.text);
    if (c.errorCode == 0 && c.refusal == 0) {
      ASSERT_TRUE(got) << got.error().description();
      EXPECT_EQ(*got, c.contents);
      continue;
    }
    ASSERT_FALSE(got);
    if (c.errorCode != 0) {
      EXPECT_EQ(ns::posixCode(got.error()), c.errorCode) << got.error().description();
    } else {
      EXPECT_EQ(got.error().domain, ns::kPlaceErrorDomain) << got.error().description();
      EXPECT_EQ(got.error().code, c.refusal);
    }
  }
}

// ".." at the top of a root leaves the root for the folder above it, as the kernel takes it: the
// walk goes on there only towards an allowed root, by text or by link, and never takes the folder
// above as the root itself or as a place inside it.
TEST_F(RootedFilesTest, DotDotAtTheTopOfARootLeavesTheRoot) {
  fs::create_symlink("..", doc_ / "parent");
  fs::create_symlink("../doc/a.txt", doc_ / "back");
  fs::create_symlink("../../../..", doc_ / "sub" / "home");
  const std::string doc = doc_.string();
  struct Case {
    std::string text;
    std::string contents;  // when read
    long refusal;          // kPlace..., when the sandbox refuses
  };
  const Case cases[] = {
      {doc + "/../doc/a.txt", "inside", 0},
      {doc + "/sub/../../doc/sub/f.txt", "sub file", 0},
      {doc + "/parent/doc/a.txt", "inside", 0},
      {doc + "/back", "inside", 0},
      {doc + "/sub/home/Library/downloads/d.txt", "download", 0},
      {doc + "/..", "", ns::kPlaceNotAllowed},
      {doc + "/../data/secret.txt", "", ns::kPlaceNotAllowed},
      {doc + "/parent/data/secret.txt", "", ns::kPlaceNotAllowed},
      {doc + "/../../../../outside/canary.txt", "", ns::kPlaceOutsideSandbox},
      {doc + "/sub/../../../../../outside/f.txt", "", ns::kPlaceOutsideSandbox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = read(c.text);
    if (c.refusal == 0) {
      ASSERT_TRUE(got) << got.error().description();
      EXPECT_EQ(*got, c.contents);
    } else {
      ASSERT_FALSE(got) << *got;
      EXPECT_EQ(got.error().domain, ns::kPlaceErrorDomain) << got.error().description();
      EXPECT_EQ(got.error().code, c.refusal);
    }
  }
  // The folder above a root is no place of it, not even as the walk's end.
  auto above = ns::findPlace(rules_, doc + "/sub/../..", ns::LastLink::kKeep);
  EXPECT_FALSE(above);
}

// With a root inside another (the whole sandbox and its documents), a `..` out of the inner
// root goes on beneath the outer one, as the kernel goes on beneath it.
TEST_F(RootedFilesTest, DotDotOutOfANestedRootGoesOnInTheOuterOne) {
  rules_.allowed.push_back(ns::RootFolder::open(home_));
  ASSERT_TRUE(rules_.allowed.back());
  fs::create_symlink("..", doc_ / "up");
  const std::string doc = doc_.string();
  const std::string home = home_.string();
  const std::pair<std::string, std::string> cases[] = {
      {home + "/./apps/app/doc/up/data/secret.txt", "private"},
      {doc + "/up/data/secret.txt", "private"},
      {doc + "/../data/secret.txt", "private"},
      {doc + "/../../../Library/downloads/d.txt", "download"},
      {doc + "/sub/../../../app/doc/a.txt", "inside"},
  };
  for (const auto& [text, contents] : cases) {
    SCOPED_TRACE(text);
    const auto got = read(text);
    ASSERT_TRUE(got) << got.error().description();
    EXPECT_EQ(*got, contents);
  }
  auto folder = ns::findPlace(rules_, doc + "/../data/", ns::LastLink::kFollow);
  ASSERT_TRUE(folder) << folder.error().description();
  EXPECT_EQ(folder->relative, "apps/app/data");
  // Still nothing above the outer root.
  const auto out = read(doc + "/up/../../../../outside/canary.txt");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, ns::kPlaceOutsideSandbox);
}

// A last name longer than a name can be is the kernel's ENAMETOOLONG, also when a link there
// would be kept, not a place that every later call fails on.
TEST_F(RootedFilesTest, ALastNameTooLongIsRefusedAsTheKernelRefusesIt) {
  const std::string text = doc_.string() + "/" + std::string(NAME_MAX + 1, 'n');
  for (auto last : {ns::LastLink::kKeep, ns::LastLink::kFollow}) {
    auto place = ns::findPlace(rules_, text, last);
    ASSERT_FALSE(place);
    EXPECT_EQ(ns::posixCode(place.error()), ENAMETOOLONG);
  }
}

TEST_F(RootedFilesTest, ALinkKeptIsThePlaceAndFoldersAreMadeOnTheWay) {
  fs::create_symlink(outside_ / "canary.txt", doc_ / "out");
  auto link = ns::findPlace(rules_, doc_.string() + "/out", ns::LastLink::kKeep);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->name, "out");
  ASSERT_TRUE(ns::removePlace(*link));
  EXPECT_TRUE(fs::exists(outside_ / "canary.txt"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(doc_ / "out")));

  auto deep = ns::findPlace(rules_, doc_.string() + "/x/y/z.txt", ns::LastLink::kFollow,
                            ns::MissingFolders::kCreate);
  ASSERT_TRUE(deep) << deep.error().description();
  EXPECT_EQ(deep->relative, "x/y/z.txt");
  EXPECT_EQ(deep->displayPath(), (doc_ / "x/y/z.txt").string());
  ASSERT_TRUE(ns::replacePlace(*deep, [](int fd) -> ns::Result<void> {
    if (::write(fd, "made", 4) != 4) return ns::posixError(errno);
    return {};
  }));
  EXPECT_EQ(readAll(ns::openPlace(*deep, O_RDONLY)->get()), "made");
  // No work file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(doc_ / "x/y"), fs::directory_iterator()), 1);
}

TEST_F(RootedFilesTest, TreesAreCopiedListedAndRemovedByDescriptor) {
  fs::create_directories(doc_ / "tree/a/b");
  writeText(doc_ / "tree/a/b/c.txt", "c");
  fs::create_symlink(outside_, doc_ / "tree/a/out");
  auto from = ns::findPlace(rules_, doc_.string() + "/tree");
  auto to = ns::findPlace(rules_, downloads_.string() + "/copy");
  ASSERT_TRUE(from && to);
  ASSERT_TRUE(ns::copyPlaceTree(*from, *to));
  EXPECT_EQ(*read(downloads_.string() + "/copy/a/b/c.txt"), "c");
  // The link is copied as a link and still refused where it leads.
  EXPECT_TRUE(fs::is_symlink(downloads_ / "copy/a/out"));
  EXPECT_FALSE(read(downloads_.string() + "/copy/a/out/canary.txt"));

  auto listed = ns::listFolder(*ns::findPlace(rules_, doc_.string() + "/tree/a"));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);

  ASSERT_TRUE(ns::removePlaceTree(*to));
  ASSERT_TRUE(ns::removePlaceTree(*from));
  EXPECT_FALSE(fs::exists(doc_ / "tree"));
  EXPECT_TRUE(fs::exists(outside_ / "canary.txt"));
}

// Another process swaps a folder inside the root for a link to a folder outside, as fast as it
// can, while calls walk into that folder: none of them may reach the outside.
TEST_F(RootedFilesTest, AFolderSwappedForALinkNeverLeadsOutside) {
  fs::create_symlink(outside_, doc_ / "swap");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const int folder = ::open(doc_.c_str(), O_PATH | O_DIRECTORY);
    while (!stop.load(std::memory_order_relaxed)) {
      ::renameat2(folder, "sub", folder, "swap", RENAME_EXCHANGE);
    }
    ::close(folder);
  });
  const std::string text = doc_.string() + "/sub/f.txt";
  const std::string created = doc_.string() + "/sub/new.txt";
  int escapes = 0, reads = 0, writes = 0;
  for (int i = 0; i < 10000; ++i) {
    if (auto got = read(text)) {
      ++reads;
      if (*got != "sub file") ++escapes;
    }
    if (auto place = ns::findPlace(rules_, created)) {
      if (auto fd = ns::openPlace(*place, O_WRONLY | O_CREAT | O_TRUNC)) {
        ++writes;
        ::unlinkat(place->folder.get(), place->name.c_str(), 0);
      }
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(escapes, 0);
  EXPECT_FALSE(fs::exists(outside_ / "new.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 2);
  RecordProperty("reads", reads);
  RecordProperty("writes", writes);
}

// A place found before a link was put at its name: following it walks on as the walk would have,
// into the place the link leads to when that is allowed, refused when it leads out, and the
// place itself while no link is there.
TEST_F(RootedFilesTest, FollowingAPlaceWalksALinkPutThereSince) {
  auto place = ns::findPlace(rules_, doc_.string() + "/later");
  ASSERT_TRUE(place);
  auto same = ns::followPlace(rules_, *place);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->relative, "later");
  EXPECT_NE(same->folder.get(), place->folder.get());

  fs::create_symlink("sub/f.txt", doc_ / "later");
  auto inside = ns::followPlace(rules_, *place);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->relative, "sub/f.txt");
  auto fd = ns::openPlace(*inside, O_RDONLY);
  ASSERT_TRUE(fd);
  EXPECT_EQ(readAll(fd->get()), "sub file");

  fs::remove(doc_ / "later");
  fs::create_symlink("../../../../outside/canary.txt", doc_ / "later");
  auto outside = ns::followPlace(rules_, *place);
  ASSERT_FALSE(outside);
  EXPECT_TRUE(ns::isOutsideSandbox(outside.error()));

  fs::remove(doc_ / "later");
  fs::create_symlink("../data/secret.txt", doc_ / "later");
  auto notAllowed = ns::followPlace(rules_, *place);
  ASSERT_FALSE(notAllowed);
  EXPECT_TRUE(ns::isNotAllowedPlace(notAllowed.error()));
}

}  // namespace
