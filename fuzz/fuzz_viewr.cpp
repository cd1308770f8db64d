// The text viewer over any file and any key sequence. Input: one byte of
// switches (bit 0: the "\1" switch, bit 1: end with Esc, bits 2..7: the number
// of keys), that many key bytes, then the file. When the keys run out the run
// ends with the window up, and the rows and the status flags are checked
// against a model of the file's lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/child.h"
#include "platform/console/console.h"
#include "platform/console/unicode.h"
#include "viewr/VIEWR.h"

namespace {

enum class Act { None, Up, Down, Logo };
struct Key {
  const char* script;
  Act act;
};
constexpr Key kKeys[] = {
    {"<Up>", Act::Up},      {"<Down>", Act::Down}, {"<Left>", Act::Up},    {"<Right>", Act::Down},
    {"<PgUp>", Act::None},  {"<PgDn>", Act::None}, {"<Home>", Act::None},  {"<End>", Act::None},
    {"<Enter>", Act::None}, {"<F1>", Act::Logo},   {"<F2>", Act::None},    {"<F5>", Act::None},
    {"<Ins>", Act::None},   {"a", Act::None},      {"<Space>", Act::None}, {"<Tab>", Act::None},
    {"<Down>", Act::Down},  {"<Down>", Act::Down}, {"<Up>", Act::Up},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// What the window should show when the keys have run out.
struct Model {
  std::vector<std::string> lines;  // as shown: control bytes blank, cut to the row
  int top = 0;
  bool bot = true, eot = false;
  bool logo_up = false;
};
Model g_model;

std::vector<std::string> shown_lines(const std::string& bytes, int* lf_count) {
  std::vector<std::string> lines{""};
  *lf_count = 0;
  for (char ch : bytes) {
    if (ch == '\n') {
      ++*lf_count;
      lines.emplace_back();
      continue;
    }
    lines.back() += static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch;
  }
  if (lines.back().empty()) lines.pop_back();
  for (auto& l : lines) l = l.substr(0, 78);
  return lines;
}

bool g_check = false;
// The model holds one byte a cell, which is what the viewer shows of a code
// page 437 file; a UTF-8 file's rows (wide and combining characters) are
// checked by the tests, here only its scrolling and status flags.
bool g_rows = false;

void check_screen(int code) {
  const Model& m = g_model;
  if (!g_check || code != 124 || m.logo_up) return;
  auto cells = console::text();
  auto row_text = [&](int row, int c0, int c1) {
    std::string s;
    for (int c = c0; c <= c1; ++c) s += static_cast<char>(cells[size_t(row * 80 + c)].ch);
    return s;
  };
  bool bad = false;
  for (int r = 0; g_rows && r < 22; ++r) {
    const size_t i = size_t(m.top + r);
    std::string want = i < m.lines.size() ? m.lines[i] : "";
    want.resize(78, ' ');
    const std::string got = row_text(r + 1, 1, 78);
    if (got != want) {
      std::fprintf(stderr, "row %d (line %zu):\n  want [%s]\n  got  [%s]\n", r, i + 1, want.c_str(),
                   got.c_str());
      bad = true;
    }
  }
  const bool shows_beginning = row_text(23, 41, 58) == "Beginning of File!";
  const bool shows_end = row_text(23, 47, 58) == "End of File!";
  if (shows_beginning != m.bot || (!m.bot && shows_end != m.eot)) {
    std::fprintf(stderr, "status row [%s]: want beginning %d end %d\n", row_text(23, 0, 79).c_str(),
                 m.bot, m.eot);
    bad = true;
  }
  if (bad) {
    std::fprintf(stderr, "top line %d, %zu lines\n", m.top + 1, m.lines.size());
    std::abort();
  }
}

// An input's parts and the window it should leave.
struct Run {
  bool show_controls = false, end_with_esc = false, check = false;
  std::string file, keys;
  Model model;
};

Run run_of(const uint8_t* data, size_t size) {
  Run r;
  r.show_controls = data[0] & 1;
  r.end_with_esc = data[0] & 2;
  size_t nkeys = data[0] >> 2;
  if (1 + nkeys > size) nkeys = size - 1;
  r.file.assign(reinterpret_cast<const char*>(data + 1 + nkeys), size - 1 - nkeys);
  const std::string& file = r.file;
  Model& m = r.model;
  int lf_count = 0;
  m.lines = shown_lines(file, &lf_count);
  const int nlines = int(m.lines.size());
  for (size_t k = 0; k < nkeys; ++k) {
    const Key& key = kKeys[data[1 + k] % kKeyCount];
    r.keys += key.script;
    if (m.logo_up) {  // the logo panel takes any key and goes
      m.logo_up = false;
      continue;
    }
    switch (key.act) {
      case Act::Down:
        if (m.eot) break;
        m.eot = m.top + 22 >= lf_count;
        m.bot = file.empty();
        if (m.top < nlines) ++m.top;
        break;
      case Act::Up:
        if (m.bot) break;
        --m.top;
        m.bot = m.top == 0;
        m.eot = false;
        break;
      case Act::Logo:
        m.logo_up = true;
        break;
      case Act::None:
        break;
    }
  }
  if (r.end_with_esc) r.keys += "<Esc>";
  r.check = !r.show_controls && !r.end_with_esc && file.size() <= 32700;
  return r;
}

std::filesystem::path file_path() {
  return fuzz::work_dir() / "FILE.TXT";
}

// In the forked child: the viewer over the file the fuzzer wrote.
void run_viewr(const uint8_t* data, size_t size) {
  Run r = run_of(data, size);
  fuzz::headless_env(r.keys);
  g_model = std::move(r.model);
  g_check = r.check;
  g_rows = console::text_code(r.file) == console::TextCode::Cp437;
  std::string name = file_path().string(), sw = "\\1";
  char* argv[] = {name.data(), name.data(), sw.data(), nullptr};
  viewr::main(r.show_controls ? 3 : 2, argv);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::work_dir();
  fuzz::start_server(run_viewr, check_screen);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Run r = run_of(data, size);
  {
    std::ofstream out(file_path(), std::ios::binary | std::ios::trunc);
    out.write(r.file.data(), std::streamsize(r.file.size()));
  }
  const int code = fuzz::run_forked(data, size);
  const int want = r.file.size() > 32700 ? 3 : r.end_with_esc && !r.model.logo_up ? 0 : 124;
  if (code != want) {
    std::fprintf(stderr, "viewr ended with %d, want %d\n", code, want);
    std::abort();
  }
  return 0;
}
