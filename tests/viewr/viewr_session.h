// Runs the built viewer headless with a key script and reads back the text
// snapshots it leaves, cell by cell.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/unicode.h"
#include "tests/common/test_util.h"

extern char** environ;

namespace viewr_test {

// One text snapshot: 25 rows of 80 cells, each a UTF-8 character and an attribute.
struct Screen {
  std::vector<std::vector<std::string>> chars;
  std::vector<std::vector<uint8_t>> attrs;
  // Cells c0..c1 (inclusive) of row r as one string.
  std::string text(int r, int c0 = 0, int c1 = 79) const {
    std::string s;
    for (int c = c0; c <= c1; ++c) s += chars[r][c];
    return s;
  }
  // Interior of text row `row` of the viewer's window (screen row row + 1).
  std::string row(int row) const { return text(row + 1, 1, 78); }
  bool operator==(const Screen& o) const { return chars == o.chars && attrs == o.attrs; }
};

struct Session {
  int code = -1;
  std::string out;            // standard output
  std::vector<Screen> shots;  // before each key, then at the end
};

using test_util::slurp;
using test_util::utf8_cells;

// A snapshot row's characters cell by cell: a combining mark joins the cell
// of the character before it, a wide character is followed by an empty cell
// for its second half.
inline std::vector<std::string> screen_cells(const std::string& line) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < line.size();) {
    const console::Utf8Char u = console::utf8_at(line, i);
    const std::string ch = line.substr(i, u.len);
    i += u.len;
    const int w = console::char_cells(u.ch);
    if (w == 0 && !cells.empty()) {
      cells.back() += ch;
      continue;
    }
    cells.push_back(ch);
    if (w == 2) cells.emplace_back();
  }
  return cells;
}

inline Screen read_screen(const std::filesystem::path& txt) {
  Screen s;
  std::istringstream chars(slurp(txt));
  std::string attr_path = txt.string();
  attr_path.replace(attr_path.size() - 4, 4, ".attr.txt");
  std::istringstream attrs(slurp(attr_path));
  std::string line;
  while (std::getline(chars, line)) s.chars.push_back(screen_cells(line));
  while (std::getline(attrs, line)) {
    std::vector<uint8_t> row;
    for (size_t i = 0; i + 1 < line.size(); i += 2)
      row.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
    s.attrs.push_back(row);
  }
  return s;
}

// Runs viewr with `args` in directory `cwd` typing `keys` (PC_KEYS form).
// `extra_env` entries ("NAME=VALUE") are added to the environment.
inline Session run_viewr(const std::vector<std::string>& args, const std::string& keys,
                         const std::string& cwd = PC_SOURCE_DIR "/tests/files/viewr",
                         const std::vector<std::string>& extra_env = {}) {
  char tmpl[] = "/tmp/viewr_session_XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  const std::filesystem::path shots = dir / "shots", out = dir / "out";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, 3) != "PC_") env.emplace_back(*e);
  env.push_back("PC_DISPLAY=headless");
  env.push_back("PC_KEYS=" + keys);
  env.push_back("PC_SNAPSHOTS=" + shots.string());
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<std::string> argv{"viewr"};
  argv.insert(argv.end(), args.begin(), args.end());

  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!freopen(out.c_str(), "w", stdout)) _exit(126);
    std::vector<char*> av = test_util::exec_array(argv), ev = test_util::exec_array(env);
    execve(PC_BIN_DIR "/viewr", av.data(), ev.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Session r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = slurp(out);
  for (int n = 1;; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.txt", n);
    if (!std::filesystem::exists(shots / name)) break;
    r.shots.push_back(read_screen(shots / name));
  }
  std::filesystem::remove_all(dir);
  return r;
}

// The rows a file's lines show as without the control-character switch:
// split at line feeds, bytes below 20h as blanks, cut to the window's width.
inline std::vector<std::string> shown_lines(const std::string& bytes) {
  std::vector<std::string> lines{""};
  for (char ch : bytes) {
    if (ch == '\n') {
      lines.emplace_back();
      continue;
    }
    lines.back() += static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch;
  }
  if (lines.back().empty()) lines.pop_back();  // nothing after the last line feed
  for (auto& l : lines) l = l.substr(0, 78);
  return lines;
}

inline std::string pad(std::string s, size_t n = 78) {
  s.resize(n, ' ');
  return s;
}

// Which flag texts the status row shows.
enum class Flags { None, Beginning, End };

// Checks a viewer screen: text row r shows line top + r (blank past the
// end), the frame and title are in place and the status row shows `flags`.
inline void expect_view(const Screen& s, const std::vector<std::string>& lines, int top,
                        Flags flags) {
  ASSERT_EQ(s.chars.size(), 25u);
  EXPECT_EQ(s.text(0, 0, 0), "╔");
  EXPECT_EQ(s.text(0, 31, 49), " Text File Display ");
  EXPECT_EQ(s.text(24, 0, 0), "╚");
  for (int r = 0; r < 22; ++r) {
    const size_t i = static_cast<size_t>(top + r);
    const std::string want = i < lines.size() ? lines[i] : "";
    EXPECT_EQ(s.row(r), pad(want)) << "text row " << r << " with line " << top + r + 1 << " on top";
  }
  const std::string beginning = s.text(23, 41, 58), end = s.text(23, 47, 58);
  EXPECT_EQ(beginning == "Beginning of File!", flags == Flags::Beginning) << s.text(23);
  EXPECT_EQ(end == "End of File!", flags == Flags::End) << s.text(23);
  if (flags == Flags::None) {
    EXPECT_EQ(s.text(23, 41, 58), std::string(18, ' '));
  }
}

}  // namespace viewr_test
