// The viewer on files that are not plain text files, or that change between
// the length being taken and the bytes being read. The second kind runs the
// viewer's main in a forked child of this binary, with the length query
// wrapped at link time so that the file changes right after it.
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "run.h"
#include "viewr/VIEWR.h"

using namespace hardening;

namespace {

// What the file becomes right after its length is taken ("" leaves it).
std::string g_path, g_after;
bool g_change = false;

}  // namespace

extern "C" int64_t __real__ZN3dos10filelengthERKNS_6HandleE(const dos::Handle& h);
extern "C" int64_t __wrap__ZN3dos10filelengthERKNS_6HandleE(const dos::Handle& h) {
  const int64_t n = __real__ZN3dos10filelengthERKNS_6HandleE(h);
  if (g_change) write_file(g_path, g_after);
  return n;
}

namespace {

std::string cell_text(const std::string& line, int c0, int c1) {
  const std::vector<std::string> cells = test_util::utf8_cells(line);
  std::string s;
  for (int c = c0; c <= c1 && size_t(c) < cells.size(); ++c) s += cells[size_t(c)];
  return s;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> l;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) l.push_back(line);
  return l;
}

}  // namespace

TEST(HardeningViewr, FileThatChangesAfterItsLengthIsTaken) {
  std::string before;
  for (int k = 1; k <= 40; ++k) before += "line " + std::to_string(k) + "\r\n";
  struct Case {
    const char* what;
    std::string after;
    std::vector<std::string> rows;  // the first text rows shown
  };
  const Case cases[] = {
      {"shrinks to two lines", "one\r\ntwo\r\n", {"one", "two", ""}},
      {"shrinks to nothing", "", {"", ""}},
      {"grows", before + before, {"line 1", "line 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = menu_dir();
    const fs::path file = dir / "CHANGES.TXT";
    write_file(file, before);
    const fs::path shots = dir / "shots";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(60);
      unsetenv("PC_CONSOLE");
      unsetenv("PC_TRACE");
      setenv("PC_DISPLAY", "headless", 1);
      setenv("PC_KEYS", "<Down><Down><Up>", 1);
      setenv("PC_SNAPSHOTS", shots.c_str(), 1);
      if (!freopen("/dev/null", "w", stdout)) _exit(126);
      g_path = file.string();
      g_after = c.after;
      g_change = true;
      std::string name = file.string();
      char arg0[] = "viewr";
      char* argv[] = {arg0, name.data(), nullptr};
      viewr::main(2, argv);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 124);
    // The first screen: the rows show what was read, nothing past it.
    const auto screen = lines_of(slurp(shots / "0001.txt"));
    ASSERT_EQ(screen.size(), 25u);
    for (size_t r = 0; r < c.rows.size(); ++r) {
      std::string want = c.rows[r];
      want.resize(78, ' ');
      EXPECT_EQ(cell_text(screen[r + 1], 1, 78), want) << "row " << r;
    }
    // Scrolling down and back over the read bytes stays inside them.
    const auto last = lines_of(slurp(shots / "0004.txt"));
    ASSERT_EQ(last.size(), 25u);
  }
}

TEST(HardeningViewr, DevicesAndOtherFiles) {
  // Devices have no length: the viewer shows them as empty files.
  for (const char* device : {"/dev/null", "/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(device);
    const fs::path dir = menu_dir();
    Program r;
    r.program = "viewr";
    r.args = {device};
    r.keys = "<Down><Up><Esc>";
    r.env["PC_SNAPSHOTS"] = (dir / "shots").string();
    const Outcome o = run(r, dir);
    expect_clean(o, device);
    EXPECT_EQ(o.code, 0) << o.out;
    const auto screen = lines_of(slurp(dir / "shots" / "0001.txt"));
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(cell_text(screen[1], 1, 78), std::string(78, ' '));
  }
  // A name that is a directory, and one the user may not read.
  const fs::path dir = menu_dir();
  write_file(dir / "secret.txt", "hidden\r\n");
  fs::permissions(dir / "secret.txt", fs::perms::none);
  const std::pair<std::string, bool> cases[] = {{dir.string(), false},
                                                {(dir / "secret.txt").string(), true}};
  for (const auto& [name, unprivileged] : cases) {
    SCOPED_TRACE(name);
    Program r;
    r.program = "viewr";
    r.args = {name};
    r.keys = "<Esc>";
    if (unprivileged)
      r.in_child = [] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
      };
    const Outcome o = run(r, dir);
    expect_clean(o, name);
    EXPECT_EQ(o.code, 2) << o.out;
    EXPECT_TRUE(o.has("\n Can't find " + name + " . . .\n")) << o.out;
  }
}
