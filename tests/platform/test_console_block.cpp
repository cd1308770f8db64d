// The shared block: who may attach to it, indices damaged in it, a creator
// that dies under the programs attached to it, and standard descriptors
// closed when it is created.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/block.h"
#include "platform/console/console.h"
#include "platform/console/internal.h"
#include "platform/dos/dos.h"
#include "tests/platform/headless_test.h"

namespace fs = std::filesystem;
using console::detail::Shared;

namespace {

class Block : public HeadlessTest {};

// The descriptor number PC_CONSOLE names ("PID:FD").
int console_fd() {
  const std::string v = std::getenv("PC_CONSOLE");
  return std::atoi(v.substr(v.find(':') + 1).c_str());
}

// This process's own block, mapped a second time to be damaged.
Shared* map_own_block() {
  void* m = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, console_fd(), 0);
  return m == MAP_FAILED ? nullptr : static_cast<Shared*>(m);
}

// Runs `argv` with the process's environment and returns its exit code;
// `before_exec` runs in the child.
int run(const std::vector<std::string>& argv, const std::function<void()>& before_exec = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (before_exec) before_exec();
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits up to 20 seconds for a child to end; -1 when it has not.
int wait_bounded(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 2000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

}  // namespace

TEST_F(Block, DamagedIndicesAreNeverFollowed) {
  struct Case {
    const char* what;
    std::function<void(Shared&)> damage;
  };
  const Case cases[] = {
      {"ring head", [](Shared& s) { s.head = 0x40000000; }},
      {"ring head one past", [](Shared& s) { s.head = console::detail::kRingSize; }},
      {"ring count", [](Shared& s) { s.count = 0xFFFFFFF0; }},
      {"mouse queue head", [](Shared& s) { s.mouse_head = console::detail::kMouseRingSize; }},
      {"mouse queue count", [](Shared& s) { s.mouse_count = 0x80000000; }},
      {"script position", [](Shared& s) { s.script_pos = 0x40000000; }},
      {"script length", [](Shared& s) { s.script_len = 0x7FFFFFFF; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start("abc");
    Shared* s = map_own_block();
    ASSERT_NE(s, nullptr);
    c.damage(*s);
    EXPECT_FALSE(console::detail::block_sane(*s));
    // A program started now refuses the block and makes a console of its own.
    EXPECT_EQ(run({CONSOLE_CHILD, "read"}), 200);
    // This program goes on with the indices put back in bounds.
    for (int i = 0; i < 4; ++i) (void)console::key_waiting();
    EXPECT_TRUE(console::detail::block_sane(*s));
    munmap(s, sizeof(Shared));
  }
}

// What another program left in the mouse queue as no event, or in the script
// as no mouse step, is passed over.
TEST_F(Block, MouseEventsOfNoKnownKindArePassedOver) {
  start("<click:1,2>");
  Shared* s = map_own_block();
  ASSERT_NE(s, nullptr);
  s->mouse_count = 2;
  s->mouse_ring[s->mouse_head].kind = static_cast<console::MouseKind>(0x77);
  s->mouse_ring[(s->mouse_head + 1) % console::detail::kMouseRingSize] = {console::MouseKind::Click,
                                                                          {5, 6}};
  EXPECT_EQ(console::peek_mouse(), (console::MouseEvent{console::MouseKind::Click, {5, 6}}));
  EXPECT_TRUE(console::take_mouse());
  // A step of no kind the script language makes: neither a key nor an event.
  s->script[0].mouse_kind = 0x77;
  EXPECT_EQ(console::input_waiting(), console::Input::None);
  EXPECT_FALSE(console::peek_mouse());
  munmap(s, sizeof(Shared));
}

// The graphics pages are cleared without touching memory that holds nothing
// yet: a fresh page stays without memory behind it, and every page, drawn on
// whole, in part, in one pixel or not at all, reads as colour 0 afterwards in
// this program, through a second mapping and in a program attached to the
// console.
TEST_F(Block, ClearedPagesReadAsColourZeroEverywhereAndCostNoMemoryUntilDrawnOn) {
  start("");
  const size_t page_size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Memory pages of `bytes` that are in memory, of those wholly inside it.
  auto resident = [&](std::span<uint8_t> bytes) {
    const auto begin = reinterpret_cast<uintptr_t>(bytes.data());
    const uintptr_t first = (begin + page_size - 1) & ~(page_size - 1);
    const uintptr_t last = (begin + bytes.size()) & ~(page_size - 1);
    std::vector<unsigned char> in((last - first) / page_size);
    EXPECT_EQ(mincore(reinterpret_cast<void*>(first), last - first, in.data()), 0);
    size_t n = 0;
    for (const unsigned char c : in) n += c & 1;
    return n;
  };
  for (int p = 0; p < console::kPages; ++p) console::clear_page(p);
  EXPECT_EQ(resident(console::page(0)) + resident(console::page(1)), 0u)
      << "clearing a page that holds nothing yet put memory behind it";
  Shared* second = map_own_block();
  ASSERT_NE(second, nullptr);
  auto all_zero = [](const uint8_t* p) {
    return std::all_of(p, p + console::kPageBytes, [](uint8_t c) { return c == 0; });
  };
  // Page 0 drawn on in its upper half only, page 1 whole.
  auto p0 = console::page(0), p1 = console::page(1);
  std::fill(p0.begin(), p0.begin() + p0.size() / 2, uint8_t(5));
  std::fill(p1.begin(), p1.end(), uint8_t(9));
  EXPECT_EQ(run({CONSOLE_CHILD, "page", "0"}), 1);
  EXPECT_EQ(run({CONSOLE_CHILD, "page", "1"}), 109);
  // And one pixel on the last byte of a memory page of page 0's lower half,
  // the rest of that memory page reading as zeros.
  const auto end_of_lower = reinterpret_cast<uintptr_t>(p0.data() + p0.size());
  *(reinterpret_cast<uint8_t*>(end_of_lower & ~(page_size - 1)) - 1) = 3;
  for (int p = 0; p < console::kPages; ++p) {
    SCOPED_TRACE(p);
    console::clear_page(p);
    EXPECT_TRUE(all_zero(console::page(p).data()));
    EXPECT_TRUE(all_zero(second->pages[p]));
    EXPECT_EQ(run({CONSOLE_CHILD, "page", std::to_string(p)}), 0);
  }
  munmap(second, sizeof(Shared));
}

// A process that runs program after program in itself keeps its block from
// one console to the next: the same memory, cleared, and sound for the
// programs that attach to it.
TEST_F(Block, AKeptBlockComesBackClearedForTheNextConsole) {
  console::detail::keep_blocks(true);
  start("<Enter>");
  const int fd = console_fd();
  const uint8_t* memory = console::page(0).data();
  std::fill(console::page(0).begin(), console::page(0).end(), uint8_t(4));
  console::page(1)[console::kPageBytes - 1] = 2;
  console::set_mode(console::Mode::Graphics);
  console::set_visual_page(1);
  console::text_write("left over");
  console::push_key(console::KeyWord('x'));
  start("a");
  console::detail::keep_blocks(false);
  EXPECT_EQ(console_fd(), fd);
  EXPECT_EQ(console::page(0).data(), memory);
  EXPECT_EQ(console::mode(), console::Mode::Text);
  EXPECT_EQ(console::visual_page(), 0);
  for (const console::Cell& c : console::text()) ASSERT_EQ(c.ch, ' ');
  EXPECT_EQ(console::read_key() & 0xFF, 'a') << "a key of the console before";
  EXPECT_EQ(run({CONSOLE_CHILD, "page", "0"}), 0);
  EXPECT_EQ(run({CONSOLE_CHILD, "page", "1"}), 0);
}

// quit() with a handler hands it the code, once the console is let go, and
// the process goes on.
TEST_F(Block, QuitEndsARunThroughItsHandler) {
  start("");
  console::detail::set_quit_handler([](int code) { throw code; });
  int ended = -1;
  try {
    console::quit(7);
  } catch (int code) {
    ended = code;
  }
  console::detail::set_quit_handler(nullptr);
  EXPECT_EQ(ended, 7);
}

TEST_F(Block, OnlyTheSameUserWithoutAChangeOfIdsAttaches) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's programs";
  start("abc");
  // The same program as a setuid program of another user, run by us.
  const fs::path dir =
      fs::path(CONSOLE_CHILD).parent_path() / ("setuid-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path setuid_child = dir / "console_child";
  fs::copy_file(CONSOLE_CHILD, setuid_child, fs::copy_options::overwrite_existing);
  ASSERT_EQ(chown(setuid_child.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(setuid_child.c_str(), 04755), 0);
  fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);

  struct Case {
    const char* what;
    std::string program;
    std::function<void()> before_exec;
  };
  const Case cases[] = {
      {"a setuid program", setuid_child.string(), {}},
      {"a program after a change of user", CONSOLE_CHILD,
       [] {
         if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker cannot run in a setuid program and ends it.
    if (c.program != CONSOLE_CHILD) continue;
#endif
    EXPECT_EQ(run({c.program, "read"}, c.before_exec), 200) << "it attached to our console";
  }
  // The keys are all still ours.
  EXPECT_EQ(dos::getch(), 'a');
  EXPECT_EQ(run({CONSOLE_CHILD, "read"}), 'b') << "a program of ours still attaches";
  fs::remove_all(dir);
}

TEST_F(Block, ADeadCreatorEndsItsProgramsAndLeavesNoConsole) {
  // The test adopts the orphans, so that it can see how the program attached
  // to the dead creator's console ends.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t creator = fork();
  if (creator == 0) {
    close(report[0]);
    console::detail::reset();
    setenv("PC_DISPLAY", "headless", 1);
    setenv("PC_KEYS", "<wait:1000000>", 1);
    console::init();
    const pid_t child = fork();
    if (child == 0) {
      execl(CONSOLE_CHILD, "console_child", "poll", static_cast<char*>(nullptr));
      _exit(127);
    }
    struct stat st {};
    fstat(console_fd(), &st);
    const std::string said = std::to_string(child) + " " + std::getenv("PC_CONSOLE") + " " +
                             std::to_string(st.st_ino) + "\n";
    if (write(report[1], said.data(), said.size()) < 0) _exit(1);
    for (;;) pause();
  }
  close(report[1]);
  char buf[128] = {};
  ASSERT_GT(read(report[0], buf, sizeof buf - 1), 0);
  close(report[0]);
  pid_t child = 0;
  char name[64] = {};
  unsigned long inode = 0;
  ASSERT_EQ(std::sscanf(buf, "%d %63s %lu", &child, name, &inode), 3);
  ASSERT_GT(child, 0);
  // The creator dies once the program has attached (holds the block after
  // its exec, which closed the descriptor inherited through fork).
  auto attached = [&] {
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", ec) != fs::path(CONSOLE_CHILD))
      return false;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec)) {
      struct stat st {};
      if (stat(e.path().c_str(), &st) == 0 && st.st_ino == inode) return true;
    }
    return false;
  };
  for (int i = 0; i < 2000 && !attached(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(attached());
  kill(creator, SIGKILL);
  waitpid(creator, nullptr, 0);

  const int code = wait_bounded(child);
  EXPECT_EQ(code, 128 + SIGHUP) << "the program attached to the dead console";
  if (code < 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  // A program started after the creator's end makes a console of its own.
  console::detail::reset();
  setenv("PC_CONSOLE", name, 1);
  console::init();
  EXPECT_TRUE(console::is_creator()) << "PC_CONSOLE=" << name;
}

TEST_F(Block, DescriptorStaysAboveTheStandardOnes) {
  for (int closed : {0, 1, 2}) {
    SCOPED_TRACE(closed);
    const pid_t pid = fork();
    if (pid == 0) {
      close(closed);
      console::detail::reset();
      setenv("PC_DISPLAY", "headless", 1);
      setenv("PC_KEYS", "", 1);
      console::init();
      _exit(console_fd() > 2 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}
