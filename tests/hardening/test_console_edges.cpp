// The shared console at its edges, against the built programs: who can reach
// it (a command of another user, a command that is not of the suite), ending
// signals while a command runs, a creator that dies, standard descriptors
// closed at start, the files a run writes (planted links, a file size limit)
// and menu or help files that are devices.
#include <dlfcn.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <set>

#include "platform/console/png.h"
#include "run.h"

using namespace hardening;

namespace {

Program velm_with(const fs::path& dir, const std::vector<std::string>& menu,
                  const std::string& keys) {
  write_file(dir / "VELM.MNU", crlf(menu));
  Program r;
  r.program = "velm";
  r.keys = keys;
  r.env["VELMDIR"] = dir.string();
  return r;
}

bool gone(pid_t pid) {
  return kill(pid, 0) != 0 && errno == ESRCH;
}

bool ended(pid_t pid) {
  const std::string stat = test_util::slurp("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return gone(pid) || (paren != std::string::npos && stat.compare(paren, 3, ") Z") == 0);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The lines of the trace that begin with `prefix`.
std::vector<std::string> lines_of(const std::string& trace, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

}  // namespace

TEST(HardeningConsole, ReachesNoCommandAndNoOtherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a command as another user";
  // A command of the menu lists the descriptors it holds: none may be the
  // console. One run as nobody also tries to read the creator's descriptor
  // by the name in PC_CONSOLE, and must be refused. (The scripts are files:
  // a menu command holds 80 characters at most.)
  const fs::path dir = menu_dir();
  write_file(dir / "fds.sh", "for f in /proc/$$/fd/*; do readlink \"$f\"; done\n");
  write_file(dir / "nobody.sh",
             "exec setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '\n"
             "  for f in /proc/$$/fd/*; do readlink \"$f\"; done\n"
             "  head -c 4 \"/proc/${PC_CONSOLE%%:*}/fd/${PC_CONSOLE##*:}\"'\n");
  Program r = velm_with(
      dir,
      {"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "040060Same user", "040100Nobody",
       "&sh \"$OUT/fds.sh\" > \"$OUT/same\"", "&sh \"$OUT/nobody.sh\" > \"$OUT/nobody\" 2>&1", ";"},
      "<Enter><Space><Down><Enter><Space><Esc>");
  const Outcome o = run(r, dir);
  expect_clean(o, "menu");
  EXPECT_EQ(o.code, 0) << o.out;
  const std::string same = slurp(dir / "same"), nobody = slurp(dir / "nobody");
  EXPECT_NE(same.find("/dev/"), std::string::npos) << "no descriptors listed\n" << same;
  EXPECT_EQ(same.find("pc-console"), std::string::npos) << same;
  EXPECT_NE(nobody.find("Permission denied"), std::string::npos) << nobody;
  EXPECT_EQ(nobody.find("pc-console"), std::string::npos) << nobody;
  EXPECT_EQ(nobody.find("PCON"), std::string::npos) << nobody;
}

TEST(HardeningConsole, EndingSignalEndsTheCommandThenTheShell) {
  // The command itself, and one the command's shell started and waits for.
  const char* commands[] = {"echo $$ > \"$OUT/command.pid\"; exec tail -f /dev/null",
                            "tail -f /dev/null & echo $! > \"$OUT/command.pid\"; wait"};
  for (const char* line : commands)
    for (int sig : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(::testing::Message() << "signal " << sig << ", " << line);
      const fs::path dir = menu_dir();
      Program r = velm_with(dir,
                            {"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "040060Runs until ended",
                             std::string("&") + line, ";"},
                            "<Enter><Space><Esc>");
      pid_t command = 0;
      r.while_running = [&](pid_t velm) {
        ASSERT_TRUE(test_util::eventually([&] {
          command = std::atoi(slurp(dir / "command.pid").c_str());
          return command > 0;
        }));
        kill(velm, sig);
      };
      const Outcome o = run(r, dir);
      EXPECT_EQ(o.code, 128 + sig) << o.out;
      EXPECT_NE(o.trace.find("exit\tvelm\t" + std::to_string(128 + sig) + "\n"), std::string::npos)
          << o.trace;
      ASSERT_GT(command, 0);
      // Ended: gone, or a zombie that nobody has reaped yet.
      EXPECT_TRUE(test_util::eventually([&] { return ended(command); })) << "it still runs";
      if (!ended(command)) kill(command, SIGKILL);
    }
}

TEST(HardeningConsole, NoKeyCanComeFromAStandardInputAtItsEnd) {
  // No window can open and standard input is not a terminal: at its end
  // (/dev/null, a pipe whose writer has gone) nobody can ever type.
  for (const bool pipe_input : {false, true}) {
    SCOPED_TRACE(pipe_input ? "closed pipe" : "/dev/null");
    const fs::path dir = menu_dir();
    Program r;
    r.program = "moxil";
    r.env["PC_DISPLAY"] = "window";
    r.env["PC_KEYS"] = std::nullopt;
    r.env["DISPLAY"] = std::nullopt;
    r.env["WAYLAND_DISPLAY"] = std::nullopt;
    r.env["SDL_VIDEODRIVER"] = "no-such-driver";
    if (pipe_input) {
      r.in_child = [] {
        int p[2];
        if (pipe(p) != 0) _exit(125);
        close(p[1]);
        dup2(p[0], 0);
        close(p[0]);
      };
    }
    const Outcome o = run(r, dir);
    EXPECT_EQ(o.code, 128 + SIGHUP) << o.out;
    EXPECT_TRUE(o.has("Press any key to halt:")) << o.out;
  }
}

TEST(HardeningConsole, ClosedStandardInputAtStart) {
  // The console's descriptor must not take the place of standard input: the
  // screen saver started from the menu then shares its console (one run of
  // snapshots, numbered once) instead of making one of its own.
  const fs::path dir = menu_dir();
  Program r =
      velm_with(dir, {"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "040060Saver", "&moxil", ";"},
                "<Enter>x<Space><Esc>");
  r.env["PC_SNAPSHOTS"] = (dir / "shots").string();
  r.env["PC_TEXT"] = "window";  // the console's own terminal goes over 0, 1 and 2
  r.in_child = [] { close(0); };
  const Outcome o = run(r, dir);
  expect_clean(o, "menu");
  EXPECT_EQ(o.code, 0) << o.out;
  const auto shots = lines_of(o.trace, "snapshot\t");
  const std::set<std::string> distinct(shots.begin(), shots.end());
  EXPECT_GE(shots.size(), 4u) << o.trace;
  EXPECT_EQ(distinct.size(), shots.size()) << "a snapshot was written twice\n" << o.trace;
  EXPECT_EQ(count(o.trace, "start\tmoxil"), 1) << o.trace;
}

TEST(HardeningConsole, NoConsoleDescriptorTakesAStandardOne) {
  // Standard input, output or error closed at start: the console's
  // descriptors (the block, its notices, the wake-up pipe; with the own
  // terminal its master and wake-up counter) all go above 2, so that what
  // the program later opens there is never one of them. A command of the
  // menu lists what its parent holds there; with the own terminal, what it
  // writes must reach the screen.
  for (const bool own_terminal : {false, true}) {
    for (const int closed : {0, 1, 2}) {
      SCOPED_TRACE(::testing::Message() << "descriptor " << closed << " closed"
                                        << (own_terminal ? ", own terminal" : ""));
      const fs::path dir = menu_dir();
      write_file(dir / "list.sh",
                 "for f in 0 1 2; do readlink /proc/$PPID/fd/$f; done > \"$OUT/std\"\n"
                 "echo written-by-the-command\n");
      Program r = velm_with(
          dir, {"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "040060List", "&. \"$OUT/list.sh\"", ";"},
          "<Enter><Space><Esc>");
      r.env["PC_SNAPSHOTS"] = (dir / "shots").string();
      if (own_terminal) r.env["PC_TEXT"] = "window";
      r.in_child = [closed] { close(closed); };
      const Outcome o = run(r, dir);
      EXPECT_EQ(o.code, 0) << o.out;
      const std::string std_fds = slurp(dir / "std");
      for (const char* what : {"pipe:", "memfd:", "pc-console", "ptmx", "eventfd"})
        EXPECT_EQ(std_fds.find(what), std::string::npos) << std_fds;
      if (!own_terminal) continue;
      EXPECT_EQ(count(std_fds, "/dev/pts/"), 3) << std_fds;
      std::string screens;
      for (const auto& e : fs::directory_iterator(dir / "shots"))
        if (e.path().extension() == ".txt") screens += slurp(e.path());
      EXPECT_NE(screens.find("written-by-the-command"), std::string::npos) << screens;
    }
  }
}

TEST(HardeningConsole, SnapshotsAndTraceNeverFollowALink) {
  struct Case {
    const char* what;
    bool link_trace;  // the trace file is the link (else the first snapshot)
    const char* message;
  };
  const Case cases[] = {
      {"snapshot", false, "PC_SNAPSHOTS: cannot write"},
      {"trace", true, "PC_TRACE: cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = menu_dir();
    const fs::path shots = dir / "shots";
    fs::create_directory(shots);
    write_file(dir / "victim", "the victim's notes\n");
    const fs::path link = c.link_trace ? dir / "linked-trace.tsv" : shots / "0001.png";
    fs::create_symlink(dir / "victim", link);
    Program r =
        velm_with(dir, {"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "040060Entry", "&true", ";"},
                  "<Down><Up><Esc>");
    r.env["PC_SNAPSHOTS"] = shots.string();
    if (c.link_trace) r.env["PC_TRACE"] = link.string();
    const Outcome o = run(r, dir);
    expect_clean(o, c.what);
    EXPECT_EQ(slurp(dir / "victim"), "the victim's notes\n");
    EXPECT_EQ(o.code, 125) << o.out;
    EXPECT_EQ(count(o.out, c.message), 1) << o.out;
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

TEST(HardeningConsole, SnapshotDirectoryIsMadePrivateAndOldFilesReplaced) {
  const fs::path dir = menu_dir();
  const fs::path shots = dir / "new" / "shots";
  fs::create_directories(shots.parent_path());
  Program r = velm_with(
      dir, {"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "040060Entry", "&true", ";"}, "<Down><Esc>");
  r.env["PC_SNAPSHOTS"] = shots.string();
  Outcome o = run(r, dir);
  EXPECT_EQ(o.code, 0) << o.out;
  struct stat st {};
  ASSERT_EQ(stat(shots.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A second run over the first one's files writes them afresh.
  write_file(shots / "0001.png", "old");
  o = run(r, dir);
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_NE(slurp(shots / "0001.png"), "old");
  EXPECT_EQ(slurp(shots / "0001.png").substr(1, 3), "PNG");
}

TEST(HardeningConsole, FileSizeLimitEndsTheRunWithoutPartialFiles) {
  // Smaller than a snapshot of the page, far smaller than the console itself.
  const fs::path dir = menu_dir();
  const fs::path shots = dir / "shots";
  Program r =
      velm_with(dir, {"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "040060Entry", "&true", ";"},
                "<Down><Up><Esc>");
  r.env["PC_SNAPSHOTS"] = shots.string();
  r.env["PC_TRACE"] = std::nullopt;
  r.in_child = [] {
    rlimit l{};
    getrlimit(RLIMIT_FSIZE, &l);
    l.rlim_cur = 3000;
    setrlimit(RLIMIT_FSIZE, &l);
  };
  const Outcome o = run(r, dir);
  expect_clean(o, "file size limit");
  EXPECT_EQ(o.code, 125) << o.out;
  EXPECT_EQ(count(o.out, "PC_SNAPSHOTS: cannot write"), 1) << o.out;
  // Whatever is there is whole: the text screens before graphics, no cut PNG.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(shots, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".png") {
      EXPECT_TRUE(console::read_png(e.path().string()).has_value()) << name << " is cut short";
    }
  }
}

// Where a shared library of this machine lives (by its run-time name).
fs::path library_file(const char* soname) {
  void* h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  link_map* map = nullptr;
  if (!h || dlinfo(h, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
  return map->l_name;
}

// libpng (snapshots) and libvterm (the terminal in the window) are loaded
// only by a run that needs them. Found, they do their work; one that cannot
// be loaded (not a library, or a library without its calls) is named with
// its Debian package, and the run goes on as far as it can: without
// snapshots it has failed (125), without the window's terminal its text stays
// on standard output.
TEST(HardeningConsole, ALibraryLoadedWhenNeededIsUsedOrNamedWhenMissing) {
  struct Case {
    const char* what;
    const char* soname;    // planted in LD_LIBRARY_PATH
    bool other_library;    // a real library under that name (else a text file)
    const char* variable;  // what makes the run need it
    const char* message;
    int code;
  };
  const Case cases[] = {
      {"snapshots, no library", "libpng16.so.16", false, "PC_SNAPSHOTS",
       "No PNG files without libpng16.so.16 (Debian package libpng16-16)", 125},
      {"snapshots, another library", "libpng16.so.16", true, "PC_SNAPSHOTS",
       "No PNG files: libpng16.so.16 lacks png_", 125},
      {"terminal in the window", "libvterm.so.0", false, "PC_TEXT",
       "No terminal in the window without libvterm.so.0 (Debian package libvterm0)", 0},
  };
  const fs::path zlib = library_file("libz.so.1");
  ASSERT_FALSE(zlib.empty());
  for (const Case& c : cases) {
    for (const bool planted : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (planted ? ", planted" : ", found"));
      const fs::path dir = menu_dir();
      const fs::path shots = dir / "shots";
      const fs::path libs = dir / "libs";
      fs::create_directory(libs);
      if (c.other_library)
        fs::copy_file(zlib, libs / c.soname);
      else
        write_file(libs / c.soname, "not a library\n");
      Program r = velm_with(
          dir, {"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "040060Entry", "&true", ";"}, "<Esc>");
      r.env[c.variable] = std::string(c.variable) == "PC_TEXT" ? "window" : shots.string();
      if (planted) r.env["LD_LIBRARY_PATH"] = libs.string();
      const Outcome o = run(r, dir);
      expect_clean(o, c.what);
      const bool banner = o.has("VELM - Version");
      if (planted) {
        EXPECT_EQ(o.code, c.code) << o.out;
        EXPECT_EQ(count(o.out, c.message), 1) << o.out;
      } else {
        EXPECT_EQ(o.code, 0) << o.out;
        EXPECT_FALSE(o.has("No ")) << o.out;
      }
      if (std::string(c.variable) == "PC_SNAPSHOTS") {
        // The first snapshot is the menu page: a whole PNG, or none at all.
        EXPECT_EQ(console::read_png((shots / "0001.png").string()).has_value(), !planted);
        if (planted) {
          EXPECT_FALSE(fs::exists(shots / "0001.png"));
        }
      } else {
        // Found, the banner went to the terminal in the window; else it is
        // not lost.
        EXPECT_EQ(banner, planted) << o.out;
      }
    }
  }
}

TEST(HardeningConsole, MenuOrHelpFileThatIsNotARegularFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Case kinds[] = {
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const Case& k : kinds) {
    SCOPED_TRACE(k.what);
    // The menu file: not found, code 8.
    fs::path dir = menu_dir();
    k.make(dir / "VELM.MNU");
    Program r;
    r.program = "velm";
    r.keys = "<Esc>";
    r.env["VELMDIR"] = dir.string();
    Outcome o = run(r, dir);
    expect_clean(o, "menu");
    EXPECT_EQ(o.code, 8) << o.out;
    EXPECT_TRUE(o.has("Not found - " + (dir / "VELM.MNU").string())) << o.out;
    // The help file: F1 tells it is not found and the menu goes on.
    dir = menu_dir();
    k.make(dir / "VELM.INI");
    r = velm_with(dir, {"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "040060Entry", "&true", ";"},
                  "<F1><Esc>");
    o = run(r, dir);
    expect_clean(o, "help");
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_TRUE(o.drew("Not found - " + (dir / "VELM.INI").string())) << o.trace;
  }
}

TEST(HardeningConsole, PageRenderingLeavesOnlyThisMenusPages) {
  // OUT-DIR holds the pages of an earlier, longer menu and a link planted
  // where the first page goes.
  const fs::path dir = menu_dir();
  write_file(dir / "VELM.MNU",
             crlf({"@BLUE,WHITE,BLUE,YELLOW,", "!First", "040060One", "&true",
                   "@BLUE,WHITE,BLUE,YELLOW,", "!Second", "040060Two", "&true", ";"}));
  const fs::path out = dir / "pages";
  fs::create_directory(out);
  write_file(dir / "victim", "the victim's notes\n");
  fs::create_symlink(dir / "victim", out / "menu-01.png");
  write_file(out / "menu-09.png", "an old page");
  const std::string cmd = std::string("PATH=") + PC_BIN_DIR + ":/usr/bin:/bin " + PC_SOURCE_DIR +
                          "/scripts/render-pages.sh " + dir.string() + " " + out.string() +
                          " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(slurp(dir / "victim"), "the victim's notes\n");
  EXPECT_FALSE(fs::is_symlink(out / "menu-01.png"));
  EXPECT_TRUE(console::read_png((out / "menu-01.png").string()).has_value());
  EXPECT_TRUE(fs::exists(out / "menu-02.png"));
  EXPECT_FALSE(fs::exists(out / "menu-09.png")) << "a page of the earlier menu is left";
}
