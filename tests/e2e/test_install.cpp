// The suite installed to a prefix works on its own: the programs in bin/, the
// sample menu directory with the driver and font files in share/velm, and an
// installed VELM that finds the screen saver beside itself; the manual pages,
// the user guide with the licence and notices, the desktop entry with its
// launcher, icon and metadata.
#include <sys/stat.h>

#include "e2e_util.h"

namespace {

using e2e::fs::path;

// Installs the build into `prefix`; "" when that worked, else the log.
std::string install(const path& prefix) {
  const path log = prefix.string() + ".log";
  if (e2e::sh(std::string(PC_CMAKE) + " --install " + PC_BUILD_DIR + " --prefix '" +
              prefix.string() + "' >'" + log.string() + "' 2>&1 && echo ok") == "ok\n")
    return "";
  return e2e::slurp(log);
}

// The width and height of a PNG file, from its header; 0 x 0 when it is none.
std::pair<int, int> png_size(const path& file) {
  const std::string b = e2e::slurp(file);
  if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    return int(uint8_t(b[at])) << 24 | int(uint8_t(b[at + 1])) << 16 |
           int(uint8_t(b[at + 2])) << 8 | int(uint8_t(b[at + 3]));
  };
  return {be32(16), be32(20)};
}

TEST(Install, InstalledSuiteRunsTheSampleMenuAndItsScreenSaver) {
  path dir = e2e::scratch("install");
  path prefix = dir / "prefix";
  ASSERT_EQ(install(prefix), "");
  for (auto f : {"bin/velm", "bin/tarn", "bin/moxil", "bin/viewr", "share/velm/VELM.MNU",
                 "share/velm/VELM.INI", "share/velm/EGAVGA.BGI", "share/velm/TRIP.CHR",
                 "share/velm/LITT.CHR"})
    EXPECT_TRUE(e2e::fs::exists(prefix / f)) << f;

  // A copy of the sample menu with a short idle time: the saver must come
  // from the installed bin/, as PATH holds only the system's directories.
  path menu = dir / "menu";
  e2e::fs::copy(prefix / "share/velm", menu);
  std::string mnu = e2e::slurp(menu / "VELM.MNU");
  auto at = mnu.find("timeout=300");
  ASSERT_NE(at, std::string::npos);
  mnu.replace(at, 11, "timeout=2");
  std::ofstream(menu / "VELM.MNU", std::ios::binary) << mnu;

  path trace = dir / "trace.tsv";
  e2e::Process velm({(prefix / "bin/velm").string()}, {{"VELMDIR", menu.string()},
                                                       {"PATH", "/usr/bin:/bin"},
                                                       {"PC_DISPLAY", "headless"},
                                                       {"PC_KEYS", "<wait:5>x<F1><Esc>"},
                                                       {"PC_TRACE", trace.string()}});
  EXPECT_EQ(velm.wait(60), 0);
  EXPECT_TRUE(e2e::has_line(trace, "start\tmoxil"));
  EXPECT_TRUE(e2e::has_line(trace, "exit\tmoxil\t0"));
  EXPECT_EQ(e2e::count_text(trace, "Keys and commands"), 1);
}

TEST(Install, ManualsGuideDesktopEntryAndIconsAreInstalledAndValid) {
  path dir = e2e::scratch("install-dist");
  path prefix = dir / "prefix";
  ASSERT_EQ(install(prefix), "");
  for (auto f :
       {"share/man/man1/velm.1.gz", "share/man/man1/tarn.1.gz", "share/man/man1/moxil.1.gz",
        "share/man/man1/viewr.1.gz", "share/man/man1/velm-check.1.gz",
        "share/man/man5/velm.mnu.5.gz", "share/doc/velm/README.md", "share/doc/velm/LICENSE",
        "share/doc/velm/THIRD-PARTY-NOTICES", "share/doc/velm/copyright",
        "share/doc/velm/docs/velm.md", "share/doc/velm/docs/images/velm-menu.png"})
    EXPECT_TRUE(e2e::fs::exists(prefix / f)) << f;
  // The notices name the fonts the font files are made from.
  const std::string notices = e2e::slurp(prefix / "share/doc/velm/THIRD-PARTY-NOTICES");
  for (auto n : {"Hershey", "James Hurt", "console-setup"})
    EXPECT_NE(notices.find(n), std::string::npos) << n;

  const path desktop = prefix / "share/applications/org.velmsuite.Velm.desktop";
  const path launcher = prefix / "libexec/velm/velm-launch";
  ASSERT_TRUE(e2e::fs::exists(desktop));
  // The entry runs the installed launcher by its full path.
  EXPECT_NE(e2e::slurp(desktop).find("Exec=\"" + launcher.string() + "\"\n"), std::string::npos)
      << e2e::slurp(desktop);
  EXPECT_EQ(::access(launcher.c_str(), X_OK), 0);
  for (int size : {64, 128, 256}) {
    const std::string px = std::to_string(size);
    const path icon =
        prefix / ("share/icons/hicolor/" + px + "x" + px + "/apps/org.velmsuite.Velm.png");
    EXPECT_EQ(png_size(icon), std::make_pair(size, size)) << icon;
  }
  const path metainfo = prefix / "share/metainfo/org.velmsuite.Velm.metainfo.xml";
  ASSERT_TRUE(e2e::fs::exists(metainfo));
  if (e2e::have("desktop-file-validate")) {
    EXPECT_EQ(e2e::sh("desktop-file-validate '" + desktop.string() + "' 2>&1 && echo ok"), "ok\n");
  }
  if (e2e::have("appstreamcli")) {
    const std::string out =
        e2e::sh("appstreamcli validate --no-net '" + metainfo.string() + "' 2>&1 && echo ok");
    EXPECT_NE(out.find("ok\n"), std::string::npos) << out;
  }
}

// The sample menu's entries that run programs of the suite, run by an
// installed VELM whose bin/ is not on PATH.
TEST(Install, SampleMenuFindsTheSuitesProgramsOffPath) {
  path dir = e2e::scratch("install-path");
  path prefix = dir / "prefix";
  ASSERT_EQ(install(prefix), "");
  path menu = dir / "menu";
  e2e::fs::copy(prefix / "share/velm", menu);
  struct Case {
    const char* program;
    const char* keys;  // from the first page to VELM's end
  };
  const Case cases[] = {
      {"viewr", "<Enter><Esc>x<Esc>"},
      {"tarn", "<Down><Enter>xx<Esc>"},
      {"moxil", "<Down><Down><Down><Down><Down><Enter><wait:1>x<Esc>"},
  };
  for (const Case& c : cases) {
    path trace = dir / (std::string(c.program) + ".tsv");
    e2e::Process velm({(prefix / "bin/velm").string()}, {{"VELMDIR", menu.string()},
                                                         {"PATH", "/usr/bin:/bin"},
                                                         {"PC_DISPLAY", "headless"},
                                                         {"PC_KEYS", c.keys},
                                                         {"PC_TRACE", trace.string()}});
    EXPECT_EQ(velm.wait(60), 0) << c.program;
    EXPECT_TRUE(e2e::has_line(trace, std::string("start\t") + c.program)) << e2e::slurp(trace);
    EXPECT_TRUE(e2e::has_line(trace, std::string("exit\t") + c.program + "\t0"))
        << e2e::slurp(trace);
  }
}

// The desktop's launcher: the user's menu directory, made from the sample on
// first use and kept as the user leaves it; the commands' text in the window.
TEST(Install, LauncherMakesTheUsersMenuDirectoryAndKeepsIt) {
  path dir = e2e::scratch("install-launch");
  path prefix = dir / "prefix";
  ASSERT_EQ(install(prefix), "");
  const std::string launcher = (prefix / "libexec/velm/velm-launch").string();
  path home = dir / "home";
  e2e::fs::create_directories(home);
  auto launch = [&](const std::string& keys, const path& trace, const std::string& config) {
    // No VELMDIR and no PATH to the suite, as a desktop starts it.
    e2e::Process p({launcher}, {{"HOME", home.string()},
                                {"XDG_CONFIG_HOME", config},
                                {"VELMDIR", ""},
                                {"PATH", "/usr/bin:/bin"},
                                {"PC_DISPLAY", "headless"},
                                {"PC_KEYS", keys},
                                {"PC_TRACE", trace.string()}});
    return p.wait(60);
  };
  const path mine = home / ".config/velm";
  EXPECT_EQ(launch("<Esc>", dir / "first.tsv", ""), 0);
  for (auto f : {"VELM.MNU", "VELM.INI", "EGAVGA.BGI", "TRIP.CHR", "LITT.CHR"})
    EXPECT_TRUE(e2e::fs::exists(mine / f)) << f;
  EXPECT_EQ(e2e::count_text(dir / "first.tsv", "Main Menu"), 1);
  struct stat st {};
  ASSERT_EQ(::stat((mine / "VELM.MNU").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);

  // The user's own title and first command stay; a lost font file comes back.
  std::string mnu = e2e::slurp(mine / "VELM.MNU");
  mnu.replace(mnu.find("!Main Menu"), 10, "!My Menu");
  const std::string first = "&viewr \"$VELMDIR/VELM.MNU\"";
  ASSERT_NE(mnu.find(first), std::string::npos);
  mnu.replace(mnu.find(first), first.size(), "&echo \"$PC_TEXT\" >\"$VELMDIR/text-mode\"");
  std::ofstream(mine / "VELM.MNU", std::ios::binary) << mnu;
  e2e::fs::remove(mine / "LITT.CHR");
  EXPECT_EQ(launch("<Enter>x<Esc>", dir / "second.tsv", ""), 0);
  // The page before the command and again after it.
  EXPECT_EQ(e2e::count_text(dir / "second.tsv", "My Menu"), 2) << e2e::slurp(dir / "second.tsv");
  EXPECT_TRUE(e2e::fs::exists(mine / "LITT.CHR"));
  EXPECT_EQ(e2e::slurp(mine / "VELM.MNU"), mnu);
  EXPECT_EQ(e2e::slurp(mine / "text-mode"), "window\n");

  // XDG_CONFIG_HOME moves the directory.
  EXPECT_EQ(launch("<Esc>", dir / "third.tsv", (dir / "cfg").string()), 0);
  EXPECT_TRUE(e2e::fs::exists(dir / "cfg/velm/VELM.MNU"));
}

}  // namespace
