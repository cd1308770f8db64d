// The menu shell over any menu file, help file and key sequence: the menu is
// indexed, its pages drawn on the headless console and driven through the
// keys of the shell's table, help lookups and typed help titles included.
// Input: one byte with the number of keys (low six bits), that many key
// bytes, the menu file, then optionally a 0x1E byte and the help file (none
// without it). The run must end with one of the shell's exit codes or the
// end of the key script, never a fault or a hang. Menu commands and the
// screen saver do not really run: the command interpreter is replaced by one
// that does nothing, so no fuzzed command line ever reaches a shell.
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

// In the forked child: the shell over the files the fuzzer wrote.
void run_velm(const uint8_t* data, size_t size) {
  const auto& dir = menu_dir();
  fuzz::headless_env(parts_of(data, size).keys);
  unsetenv("VELM");
  setenv("VELMDIR", dir.c_str(), 1);
  if (chdir(dir.c_str()) != 0) _exit(126);
  char name[] = "velm";
  char* argv[] = {name, nullptr};
  velm::main(1, argv);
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
  fuzz::start_server(run_velm);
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

  const int code = fuzz::run_forked(data, size);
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
