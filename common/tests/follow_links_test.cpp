// Following the links of a path's last component.
#include "plexa/follow_links.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;

namespace {

// The answer as a string, its block freed here. A null answer becomes "<null>", which lets the
// tests compare failures as text too.
std::string Followed(const std::string& path, const plexa::LinkCalls* calls = nullptr) {
  char* followed = plexa::FollowLinks(path.c_str(), calls);
  if (followed == nullptr) return "<null>";
  std::string text = followed;
  free(followed);
  return text;
}

TEST(FollowLinks, WhereALinkLeadsAlsoToAFileNotThereYet) {
  ASSERT_TRUE(sb::WriteFile("/tmp/links/store/file", "x"));
  ASSERT_TRUE(sb::MakeDirs("/tmp/links/etc"));
  const struct {
    const char* link;
    const char* target;
  } kLinks[] = {
      {"/tmp/links/etc/absolute", "/tmp/links/store/file"},
      {"/tmp/links/etc/relative", "../store/file"},
      {"/tmp/links/etc/dangling", "../store/not-yet"},
      {"/tmp/links/etc/chain", "relative"},
      {"/tmp/links/etc/loop", "loop"},
      {"/tmp/links/etc/dir", "../store"},
  };
  // symlink stores the target text without looking it up, so the dangling link and the loop can be
  // made like the others.
  for (const auto& l : kLinks) ASSERT_EQ(symlink(l.target, l.link), 0) << l.link;
  const struct {
    const char* path;
    const char* followed;
  } kCases[] = {
      {"/tmp/links/store/file", "/tmp/links/store/file"},  // no link
      {"/tmp/links/store/none", "/tmp/links/store/none"},  // nothing there
      {"/tmp/links/etc/absolute", "/tmp/links/store/file"},
      {"/tmp/links/etc/relative", "/tmp/links/etc/../store/file"},
      {"/tmp/links/etc/dangling", "/tmp/links/etc/../store/not-yet"},
      {"/tmp/links/etc/chain", "/tmp/links/etc/../store/file"},
      {"/tmp/links/etc/loop", "/tmp/links/etc/loop"},          // goes round: as it is
      {"/tmp/links/etc/dir/file", "/tmp/links/etc/dir/file"},  // a link among the directories
  };
  // Paths are joined as text and ".." stays in. For chain, the target "relative" replaces the last
  // component, giving /tmp/links/etc/relative; its target then gives /tmp/links/etc/../store/file.
  // The loop is still a link after 40 steps, so the path passed in comes back.
  for (const auto& c : kCases) EXPECT_EQ(Followed(c.path), c.followed) << c.path;
  // The working directory belongs to the whole process, so it is saved here and restored for the
  // tests that follow.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir("/tmp/links/etc"), 0);
  EXPECT_EQ(Followed("relative"), "../store/file");  // a bare name: from here
  EXPECT_EQ(chdir(cwd), 0);
  free(cwd);
}

void* NoMemory(size_t) { return nullptr; }

TEST(FollowLinks, NoMemory) {
  // The null member keeps the real readlink. Both first allocations fail, so null comes back
  // before a link is read.
  const plexa::LinkCalls calls = {nullptr, NoMemory};
  EXPECT_EQ(Followed("/tmp", &calls), "<null>");
}

}  // namespace
