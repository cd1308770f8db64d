// The PATH that the menu's commands get: VELM's own directory at the end,
// unless PATH names it already.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "velm/VELM.h"

namespace {

TEST(VelmCommands, OwnDirectoryGoesAtTheEndOfPathOnce) {
  struct Case {
    const char* path;
    const char* own;
    const char* want;  // "" when PATH stays as it is
  };
  const Case cases[] = {
      {"/usr/bin:/bin", "/opt/velm/bin", "/usr/bin:/bin:/opt/velm/bin"},
      {"/opt/velm/bin:/usr/bin", "/opt/velm/bin", ""},
      {"/usr/bin:/opt/velm/bin", "/opt/velm/bin", ""},
      {"/usr/bin:/opt/velm/bin/", "/opt/velm/bin", ""},    // trailing slash
      {"/usr/bin:/opt/velm/bin//", "/opt/velm/bin/", ""},  // on both sides
      {"/usr/bin:/opt/velm/binaries", "/opt/velm/bin", "/usr/bin:/opt/velm/binaries:/opt/velm/bin"},
      {"/opt/velm", "/opt/velm/bin", "/opt/velm:/opt/velm/bin"},
      {"", "/opt/velm/bin", ":/opt/velm/bin"},  // the empty entry (current directory) kept
      {"/usr/bin::/bin", "/opt/velm/bin", "/usr/bin::/bin:/opt/velm/bin"},
      {"/", "/", ""},
      {"/usr/bin", "", ""},  // own directory unknown: nothing changes
  };
  for (const Case& c : cases) EXPECT_EQ(velm::Commands_Path(c.path, c.own), c.want) << c.path;
}

TEST(VelmCommands, UnsetPathIsTheSystemDefaultWithTheOwnDirectory) {
  const std::size_t n = confstr(_CS_PATH, nullptr, 0);
  ASSERT_GT(n, 1u);
  std::string def(n, '\0');
  confstr(_CS_PATH, def.data(), n);
  def.resize(n - 1);
  EXPECT_EQ(velm::Commands_Path(nullptr, "/opt/velm/bin"), def + ":/opt/velm/bin");
}

}  // namespace
