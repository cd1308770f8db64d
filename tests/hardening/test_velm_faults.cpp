// The menu shell against a damaged environment and commands that misbehave:
// a menu directory that cannot serve, a help file that goes away while it is
// shown, a console descriptor that is not ours, a command that never returns
// and one killed by a signal.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "run.h"

using namespace hardening;

namespace {

const std::string kMenu =
    crlf({"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "040060First entry", "040100Second entry",
          "&echo first >> \"$OUT/ran\"", "&echo second >> \"$OUT/ran\"", "; end"});

Program velm_in(const fs::path& dir, const std::string& keys) {
  Program r;
  r.program = "velm";
  r.keys = keys;
  r.env["VELMDIR"] = dir.string();
  return r;
}

int count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// Drops to an unprivileged user in the child, so that permissions hold even
// when the tests run as root.
void as_nobody() {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
}

}  // namespace

TEST(HardeningVelm, MenuDirectoriesThatCannotServe) {
  const fs::path work = menu_dir();
  write_file(work / "plain", "not a directory\r\n");
  const fs::path locked = work / "locked";
  fs::create_directory(locked);
  write_file(locked / "VELM.MNU", kMenu);
  fs::permissions(locked, fs::perms::none);
  // 71 characters: one more than the menu name leaves room for.
  std::string long_dir = (work / "").string();
  long_dir += std::string(71 - long_dir.size(), 'd');
  fs::create_directory(long_dir);
  write_file(fs::path(long_dir) / "VELM.MNU", kMenu);
  ASSERT_EQ(long_dir.size(), 71u);

  struct Case {
    const char* what;
    std::string velmdir;
    bool unprivileged;
    int code;
    std::string printed;
  };
  const Case cases[] = {
      {"a file", (work / "plain").string(), false, 8,
       "\n Not found - " + (work / "plain").string()},
      {"an unreadable directory", locked.string(), true, 8, "\n Not found - " + locked.string()},
      {"71 characters", long_dir, false, 9, "VELMDIR is longer than 70 characters"},
      {"4000 characters", std::string(4000, 'v'), false, 9, "VELMDIR is longer than 70 characters"},
      {"empty", "", false, 8, "\n Not found - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program r = velm_in(c.velmdir, "<Esc>");
    if (c.unprivileged) r.in_child = as_nobody;
    const Outcome o = run(r, work);
    expect_clean(o, c.what);
    EXPECT_EQ(o.code, c.code) << o.out;
    EXPECT_TRUE(o.has(c.printed)) << o.out;
  }
}

TEST(HardeningVelm, HelpFileThatGoesAwayWhileShown) {
  // The help page's entry removes or empties the help file it is shown from;
  // then the user pages through the help and goes back to the menu.
  const char* const commands[] = {"&rm -f \"$VELMDIR/VELM.INI\"", "&: > \"$VELMDIR/VELM.INI\"",
                                  "&printf '@\\r\\n' > \"$VELMDIR/VELM.INI\""};
  for (const char* cmd : commands) {
    SCOPED_TRACE(cmd);
    const fs::path dir = menu_dir();
    write_file(dir / "VELM.MNU", kMenu);
    std::string help;
    for (int k = 0; k < 3; ++k)
      help += crlf({"@CYAN,BLACK,CYAN,BLACK,", k == 0 ? "!KEYS" : "!HELP " + std::to_string(k),
                    "040060Drop the help file", cmd, ";"});
    write_file(dir / "VELM.INI", help);
    const Outcome o = run(velm_in(dir,
                                  "<F1><Enter><Space><PgDn><PgDn><PgUp><End><Home><F1>"
                                  "<F2>HELP 2<Enter><Space><F4><Down><Esc>"),
                          dir);
    expect_clean(o, cmd);
    EXPECT_TRUE(o.code == 0 || o.code == 124) << o.code << "\n" << o.out;
    EXPECT_TRUE(o.drew("KEYS")) << "the help page was shown";
    EXPECT_GE(count(o.trace, "\tMain Page\n"), 2) << "the menu came back";
  }
}

TEST(HardeningVelm, ConsoleDescriptorsThatAreNotOurs) {
  // A real console block, copied out of a run by one of its menu commands.
  const fs::path dir = menu_dir();
  write_file(
      dir / "VELM.MNU",
      crlf({"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "040060Copy the console",
            "&cp \"/proc/${PC_CONSOLE%%:*}/fd/${PC_CONSOLE##*:}\" \"$OUT/console.bin\"", ";"}));
  Outcome first = run(velm_in(dir, "<Enter><Space><Esc>"), dir);
  ASSERT_EQ(first.code, 0) << first.out;
  const std::string block = slurp(dir / "console.bin");
  ASSERT_GT(block.size(), 4096u);

  write_file(dir / "VELM.MNU", kMenu);
  std::string damaged = block;
  damaged[0] ^= 0x55;  // the magic
  write_file(dir / "damaged.bin", damaged);
  write_file(dir / "short.bin", block.substr(0, block.size() - 1));
  write_file(dir / "foreign.bin", block);
  ASSERT_EQ(chown((dir / "foreign.bin").c_str(), 65534, 65534), 0) << std::strerror(errno);

  // The consoles named below are descriptors of this test process: PID:FD.
  struct Case {
    const char* what;
    std::string value;
    std::string file;  // opened here at the descriptor the value names, "" for none
  };
  const std::string me = std::to_string(getpid()) + ":";
  const Case cases[] = {
      {"not a number", "console", ""},
      {"a negative number", me + "-3", ""},
      {"a number too large", me + "99999999999999999999999", ""},
      {"a descriptor without its process", "7", ""},
      {"a closed descriptor", me + "907", ""},
      {"a directory", me + "907", dir.string()},
      {"a damaged block", me + "907", (dir / "damaged.bin").string()},
      {"a block one byte short", me + "907", (dir / "short.bin").string()},
      {"another user's block", me + "907", (dir / "foreign.bin").string()},
      {"a block its creator did not make", me + "907", (dir / "copy.bin").string()},
  };
  write_file(dir / "copy.bin", block);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove(dir / "ran", ec);
    Program r = velm_in(dir, "<Down><Enter><Space><Esc>");
    r.env["PC_CONSOLE"] = c.value;
    close(907);
    if (!c.file.empty()) {
      const int fd = ::open(c.file.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0) << c.file;
      ASSERT_EQ(dup3(fd, 907, O_CLOEXEC), 907);
      close(fd);
    }
    const Outcome o = run(r, dir);
    close(907);
    expect_clean(o, c.what);
    // A fresh console of its own: the run types its own keys and ends.
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(slurp(dir / "ran"), "second\n");
  }
}

TEST(HardeningVelm, CommandThatNeverReturnsIsWaitedFor) {
  // The command tells the test it runs (descriptor 8), then blocks until the
  // test lets it end (descriptor 9): VELM must wait for it, as DOS did, and
  // carry on afterwards. Should VELM end without running it, the pipe's end
  // tells the test just the same.
  const fs::path dir = menu_dir();
  int started[2], release[2];
  ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
  write_file(dir / "VELM.MNU",
             crlf({"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "timeout=1", "040060Block",
                   "&echo running >&8; cat <&9 > /dev/null; echo done >> \"$OUT/ran\"", ";"}));
  Program r = velm_in(dir, "<Enter><Space><Down><Esc>");
  r.in_child = [&] {
    if (dup2(started[1], 8) < 0 || dup2(release[0], 9) < 0) _exit(125);
  };
  bool still_running = false;
  r.while_running = [&](pid_t pid) {
    close(started[1]);
    close(release[0]);
    char word[16] = {};
    const ssize_t n = ::read(started[0], word, sizeof word - 1);
    EXPECT_EQ(std::string(word, n > 0 ? size_t(n) : 0), "running\n");
    int status = 0;
    still_running = waitpid(pid, &status, WNOHANG) == 0;
    close(release[1]);  // the command's cat sees its input end
    close(started[0]);
  };
  const Outcome o = run(r, dir);
  expect_clean(o, "blocking command");
  EXPECT_TRUE(still_running) << "VELM went on while its command ran";
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(slurp(dir / "ran"), "done\n");
  EXPECT_TRUE(o.has("VELM - Press a key...")) << o.out;
  EXPECT_GE(count(o.trace, "\tMain Page\n"), 2) << "the page was drawn again";
  EXPECT_EQ(o.trace.find("start\tmoxil"), std::string::npos) << "no saver while the command ran";
}

TEST(HardeningVelm, CommandKilledByASignal) {
  const fs::path dir = menu_dir();
  write_file(dir / "VELM.MNU",
             crlf({"@BLUE,WHITE,BLUE,YELLOW,", "!Main Page", "040060Killed", "040100Interrupted",
                   "&kill -KILL $$", "&kill -INT $$; echo after >> \"$OUT/ran\"", ";"}));
  const Outcome o = run(velm_in(dir, "<Enter><Space><Down><Enter><Space><Down><Esc>"), dir);
  expect_clean(o, "killed command");
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(count(o.out, "VELM - Press a key..."), 2) << o.out;
  EXPECT_GE(count(o.trace, "\tMain Page\n"), 3) << "the page came back after each";
}
