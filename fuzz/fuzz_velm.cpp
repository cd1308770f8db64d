// The menu shell over any menu file, help file and key sequence: the menu is
// indexed, its pages drawn on the headless console and driven through the
// keys of the shell's table, help lookups and typed help titles included.
// Input: one byte with the number of keys (low six bits), that many key
// bytes, the menu file, then optionally a 0x1E byte and the help file (none
// without it). The run must end with one of the shell's exit codes or the
// end of the key script, never a fault or a hang. Menu commands and the
// screen saver do not really run: the command interpreter is replaced by one
// that does nothing, so no fuzzed command line ever reaches a shell.
//
// VELM runs in the fuzzer's process (fuzz/in_process.h), its modules put
// back by velm::Reset_State between runs. FUZZ_FORK=1 runs each input in a
// forked child instead, as the other program targets do; FUZZ_CHECK_RESET=1
// runs each input both ways and fails when the exit codes or the screens
// differ: a run in process that saw something of the runs before it.
#include <dlfcn.h>
#include <sched.h>
#include <sys/mman.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/child.h"
#include "fuzz/in_process.h"
#include "platform/console/keys.h"
#include "velm/VELM.h"

// The programs a run would start (through /bin/sh or along PATH) succeed at
// once without running. Only the forked children of the shell call these.
extern "C" int execl(const char*, const char*, ...) noexcept {
  _exit(0);
}
extern "C" int execvp(const char*, char* const*) noexcept {
  _exit(0);
}

namespace {

bool g_in_run = false;  // a run in process is on: its forks are the commands'

// The child of a command started in process: it ends at once with 0.
PC_FUZZ_PLAIN int command_child(void*) {
  return 0;
}

}  // namespace

// Two kept inputs in three start a command. Forked from the fuzzer's process, each
// cost a copy of all the fuzzer's page tables and their teardown, more than
// a millisecond; and the command would end with 0 at its exec anyway. So in
// a run in process, fork starts a process that shares this one's memory and
// ends at once with 0, and the caller goes on as the parent of a command
// that succeeded. Every other fork (the fork server's) is the C library's.
extern "C" PC_FUZZ_PLAIN pid_t fork() noexcept {
  static const auto real = reinterpret_cast<pid_t (*)()>(dlsym(RTLD_NEXT, "fork"));
  if (!g_in_run) {
    if (!real) std::abort();
    return real();
  }
  alignas(16) static char stack[16384];
  return clone(command_child, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, nullptr);
}

namespace {

// A key byte names the entry of its value modulo the table's size. The
// first rows are the table of the kept corpus's first inputs: new keys go at
// the end, and the corpus is converted when the size changes (fuzz/README.md).
// clang-format off
constexpr const char* kKeys[] = {
    "<Enter>", "<Up>", "<Down>", "<Left>", "<Right>", "<PgUp>", "<PgDn>", "<Home>", "<End>",
    "<F1>", "<F2>", "<F3>", "<F4>", "<Esc>", "a", "K", "<lt>", "<Backspace>", "<Space>",
    "<wait:30>", "<wait:400>", "<Down>", "<Down>", "<PgDn>", "<Enter>", "KEYS", "<F5>",
    // Keys with Ctrl, Alt and Shift: the PC's extended codes the shell has
    // no use for, and Alt with a letter.
    "<C-Up>", "<C-Down>", "<C-Left>", "<C-Right>", "<C-Home>", "<C-End>", "<C-PgUp>", "<C-PgDn>",
    "<A-Up>", "<A-Down>", "<S-F1>", "<C-F1>", "<A-F1>", "<A-F4>", "<S-Tab>", "<C-Tab>", "<A-x>",
    "<C-a>", "<C-Enter>", "<A-Enter>", "<Ins>", "<Del>", "<Tab>",
    // The mouse: clicks and double clicks down the menu's entries and beside
    // them, the wheel.
    "<click:320,120>", "<click:320,160>", "<click:320,200>", "<click:320,240>", "<dclick:320,160>",
    "<dclick:320,240>", "<click:4,4>", "<move:320,200>", "<wheel:up>", "<wheel:down>",
};
// clang-format on
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

void write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

const std::filesystem::path& menu_dir() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path d = fuzz::work_dir();
    for (const auto& e : std::filesystem::directory_iterator(PC_SHARE_DIR)) {
      const std::string name = e.path().filename().string();
      if (name != "VELM.MNU" && name != "VELM.INI" && e.is_regular_file())
        std::filesystem::copy_file(e.path(), d / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return d;
  }();
  return dir;
}

// The input's parts: the key script and the menu and help files' bytes.
struct Parts {
  std::string keys;
  std::string_view menu, help;
  bool has_help = false;
};

Parts parts_of(const uint8_t* data, size_t size) {
  Parts p;
  size_t nkeys = data[0] & 63;
  if (1 + nkeys > size) nkeys = size - 1;
  for (size_t k = 0; k < nkeys; ++k) p.keys += kKeys[data[1 + k] % kKeyCount];
  std::string_view rest(reinterpret_cast<const char*>(data + 1 + nkeys), size - 1 - nkeys);
  const size_t sep = rest.find('\x1e');
  p.menu = rest.substr(0, sep);
  p.has_help = sep != std::string_view::npos;
  if (p.has_help) p.help = rest.substr(sep + 1);
  return p;
}

// The shell over the files the fuzzer wrote, in a forked child or in process.
int run_velm(const uint8_t* data, size_t size) {
  const auto& dir = menu_dir();
  fuzz::headless_env(parts_of(data, size).keys);
  unsetenv("VELM");
  setenv("VELMDIR", dir.c_str(), 1);
  if (chdir(dir.c_str()) != 0) _exit(126);
  char name[] = "velm";
  char* argv[] = {name, nullptr};
  return velm::main(1, argv);
}

void run_velm_forked(const uint8_t* data, size_t size) {
  run_velm(data, size);
}

// What a run left on the console: its mode, its shown page and every byte of
// the text screen and the graphics pages, hashed (FNV-1a).
PC_FUZZ_PLAIN uint64_t screen_digest() {
  uint64_t h = 14695981039346656037u;
  auto add = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211u;
  };
  const int mode = int(console::mode()), shown = console::visual_page();
  add(&mode, sizeof mode);
  add(&shown, sizeof shown);
  const auto text = console::text();
  add(text.data(), text.size_bytes());
  for (int n = 0; n < 2; ++n) add(console::page(n).data(), console::page(n).size());
  return h;
}

enum class Mode { InProcess, Forked, CheckReset };
Mode g_mode = Mode::InProcess;
// The forked child's screen digest, for the check (shared with the children).
uint64_t* g_forked_digest = nullptr;

void digest_forked(int) {
  *g_forked_digest = screen_digest();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A key word the script reader refused would end every run that types it.
  for (const char* k : kKeys)
    if (!console::parse_script(k).ok()) {
      std::fprintf(stderr, "fuzz_velm: %s is no key of the script\n", k);
      std::abort();
    }
  // Without the driver file every run would end at its start, unseen.
  if (!std::filesystem::exists(menu_dir() / "EGAVGA.BGI")) {
    std::fprintf(stderr, "fuzz_velm: no EGAVGA.BGI in %s (build the graph_files target)\n",
                 PC_SHARE_DIR);
    std::abort();
  }
  if (std::getenv("FUZZ_CHECK_RESET")) {
    g_mode = Mode::CheckReset;
    void* m =
        mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    g_forked_digest = static_cast<uint64_t*>(m);
  } else if (std::getenv("FUZZ_FORK")) {
    g_mode = Mode::Forked;
  }
  if (g_mode != Mode::InProcess)
    fuzz::start_server(run_velm_forked, g_mode == Mode::CheckReset ? digest_forked : nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Parts p = parts_of(data, size);
  const auto& dir = menu_dir();
  write_file(dir / "VELM.MNU", p.menu);
  std::error_code ec;
  std::filesystem::remove(dir / "VELM.INI", ec);
  if (p.has_help) write_file(dir / "VELM.INI", p.help);

  int code = 0;
  if (g_mode == Mode::Forked) {
    code = fuzz::run_forked(data, size);
  } else {
    uint64_t digest = 0;
    g_in_run = true;
    code = fuzz::run_in_process([&] { return run_velm(data, size); }, velm::Reset_State,
                                [&](int) {
                                  g_in_run = false;
                                  if (g_mode == Mode::CheckReset) digest = screen_digest();
                                });
    if (g_mode == Mode::CheckReset) {
      *g_forked_digest = 0;
      const int forked = fuzz::run_forked(data, size);
      if (forked != code || *g_forked_digest != digest) {
        std::fprintf(stderr,
                     "fuzz_velm: in process the run ended with %d and screen %016llx, "
                     "forked with %d and screen %016llx\n",
                     code, (unsigned long long)digest, forked,
                     (unsigned long long)*g_forked_digest);
        std::abort();
      }
    }
  }
  if (std::getenv("FUZZ_VERBOSE"))
    std::fprintf(stderr, "velm: keys %s: exit code %d\n", p.keys.c_str(), code);
  switch (code) {
    case 0:
    case 1:
    case 7:
    case 8:
    case 9:
    case 124:
      return 0;
    default:
      std::fprintf(stderr, "velm ended with exit code %d\n", code);
      std::abort();
  }
}
