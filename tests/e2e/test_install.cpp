// The suite installed to a prefix works on its own: the programs in bin/, the
// sample menu directory with the driver and font files in share/velm, and an
// installed VELM that finds the screen saver beside itself.
#include "e2e_util.h"

namespace {

using e2e::fs::path;

TEST(Install, InstalledSuiteRunsTheSampleMenuAndItsScreenSaver) {
  path dir = e2e::scratch("install");
  path prefix = dir / "prefix";
  ASSERT_EQ(e2e::sh(std::string(PC_CMAKE) + " --install " + PC_BUILD_DIR + " --prefix " +
                    prefix.string() + " >" + (dir / "install.log").string() + " 2>&1 && echo ok"),
            "ok\n")
      << e2e::slurp(dir / "install.log");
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

}  // namespace
