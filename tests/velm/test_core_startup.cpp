// VELM's start-up checks: the environment, the menu file and its search along
// PATH, with their messages and exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/velm/core_session.h"

namespace {

using velm_test::Options;
using velm_test::run;

struct StartCase {
  const char* name;
  std::optional<std::string> velm;  // VELM in the environment
  bool no_velmdir;
  std::optional<std::string> velmdir;
  std::vector<std::string> messages;  // in this order on standard output
  int code;
};

TEST(VelmStartup, RefusedStartsPrintEveryMessageInOrder) {
  const std::string long_dir = "/tmp/" + std::string(70, 'd');
  const StartCase cases[] = {
      {"resident", std::string("1"), false, std::nullopt, {"is resident! 'Exit' returns."}, 9},
      {"resident-empty", std::string(""), false, std::nullopt, {"is resident! 'Exit' returns."}, 9},
      {"no-velmdir", std::nullopt, true, std::nullopt, {"No Environment..."}, 9},
      {"both", std::string("1"), true, std::nullopt, {"is resident!", "No Environment..."}, 9},
      {"too-long", std::nullopt, false, long_dir, {"VELMDIR is longer than 70 characters"}, 9},
      {"no-menu",
       std::nullopt,
       false,
       std::string("/nonexistent-velm-dir"),
       {"Not found - /nonexistent-velm-dir/VELM.MNU"},
       8},
      // The name as built: one "/" between the directory and the file name.
      {"no-menu-slash",
       std::nullopt,
       false,
       std::string("/nonexistent-velm-dir/"),
       {"\n Not found - /nonexistent-velm-dir/VELM.MNU\n"},
       8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    o.menu = "keys.mnu";
    o.keys = "<Esc>";
    o.env["VELM"] = c.velm;
    o.env["PATH"] = std::string("/usr/bin:/bin");
    o.no_velmdir = c.no_velmdir;
    o.velmdir = c.velmdir;
    auto s = run(o);
    EXPECT_EQ(s.code, c.code) << s.out;
    // Every run starts with the title and the DOS version.
    EXPECT_NE(s.out.find(" VELM - Version 1.00"), std::string::npos) << s.out;
    std::size_t at = s.out.find("DOS ver is ");
    ASSERT_NE(at, std::string::npos) << s.out;
    for (const auto& m : c.messages) {
      const std::size_t next = s.out.find(m, at);
      EXPECT_NE(next, std::string::npos) << m << "\n" << s.out;
      if (next != std::string::npos) at = next;
    }
    // A refused start never draws.
    EXPECT_TRUE(s.texts().empty());
  }
}

TEST(VelmStartup, ReadOnlyMenuIsNotFound) {
  // A file without write bits is read-only to DOS, for root too.
  Options o;
  o.keys = "<Esc>";
  auto dir = velm_test::make_dir();
  std::filesystem::copy_file(std::filesystem::path(PC_SOURCE_DIR) / "tests/files/velm/keys.mnu",
                             dir / "VELM.MNU");
  chmod((dir / "VELM.MNU").c_str(), 0444);
  o.velmdir = dir.string();
  auto s = run(o);
  EXPECT_EQ(s.code, 8);
  EXPECT_NE(s.out.find("Not found - " + (dir / "VELM.MNU").string()), std::string::npos) << s.out;
}

TEST(VelmStartup, MenuFoundAlongPathWhenMissingFromVelmdir) {
  // The session directory (VELMDIR) holds no menu; two PATH directories do,
  // and the first in PATH order wins.
  auto first = velm_test::make_dir();
  auto second = velm_test::make_dir();
  const auto fixtures = std::filesystem::path(PC_SOURCE_DIR) / "tests/files/velm";
  std::filesystem::copy_file(fixtures / "keys.mnu", first / "VELM.MNU");
  std::filesystem::copy_file(fixtures / "render.mnu", second / "VELM.MNU");
  Options o;
  o.keys = "<Esc>";
  o.env["PATH"] = first.string() + ":" + second.string() + ":/usr/bin:/bin";
  auto s = run(o);
  EXPECT_EQ(s.code, 0) << s.out;
  EXPECT_TRUE(s.drew("Page One"));
  EXPECT_FALSE(s.drew("Render Page"));
  EXPECT_TRUE(s.drew(" VELM -- Exits"));
}

TEST(VelmStartup, StartsLoadsAndMarksTheEnvironment) {
  Options o;
  o.menu = "keys.mnu";
  o.keys = "<Enter><Space><Esc>";
  auto s = run(o);
  EXPECT_EQ(s.code, 0) << s.out;
  EXPECT_NE(s.out.find(" VELM " + s.dir.string()), std::string::npos) << s.out;
  EXPECT_TRUE(s.drew(" VELM Loading"));
  // The command of the first entry saw VELM=1.
  EXPECT_EQ(s.file("first"), "1\n");
}

}  // namespace

namespace {

TEST(VelmStartup, MenusThatEndVelmInOrder) {
  struct Case {
    const char* name;
    std::string menu;
    const char* shown;    // drawn in a pop-up, or "" when VELM ends before graphics
    const char* printed;  // on standard output, or ""
  };
  std::string many;
  for (int k = 0; k < 51; ++k) many += "@\r\n!Page " + std::to_string(k) + "\r\n";
  const Case cases[] = {
      {"no title line", "; only a comment\r\n@BLUE,WHITE,BLUE,WHITE,\r\n",
       " No Titles. -- Press any Key.", ""},
      {"no page at all", "; nothing but comments\r\n; here\r\n", " No Titles. -- Press any Key.",
       ""},
      {"51 pages", many, "", "Menu has more than 50 pages."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = velm_test::make_dir();
    {
      std::ofstream f(dir / "VELM.MNU", std::ios::binary);
      f << c.menu;
    }
    Options o;
    o.velmdir = dir.string();
    o.keys = "<Space>";
    auto s = run(o);
    EXPECT_EQ(s.code, 0) << s.out;
    if (*c.shown) {
      EXPECT_TRUE(s.drew(c.shown));
    }
    if (*c.printed) {
      EXPECT_NE(s.out.find(c.printed), std::string::npos) << s.out;
      EXPECT_TRUE(s.texts().empty()) << "stopped before graphics";
    }
  }
}

}  // namespace

// With no display to open (no X or Wayland display, no runtime directory),
// VELM prints its title lines and the graphics error, and nothing that the
// display libraries would say about themselves.
TEST(VelmStartup, NoDisplayPrintsOnlyVelmsOwnLines) {
  Options o;
  o.menu = "render.mnu";
  o.env["PC_DISPLAY"] = "window";
  o.env["DISPLAY"] = std::nullopt;
  o.env["WAYLAND_DISPLAY"] = std::nullopt;
  o.env["XDG_RUNTIME_DIR"] = std::nullopt;
  auto s = run(o);
  EXPECT_EQ(s.code, 1);
  EXPECT_EQ(s.out, "\n VELM - Version 1.00 (c) the VELM team\n DOS ver is 6.22\n VELM " +
                       s.dir.string() + "\n Graphics error: Graphics hardware not detected\n");
}
