// The kit's terminal view as a terminal takes it, byte for byte: the session
// (term_session.cpp) runs on a pseudo terminal whose output goes through
// libvterm, and after every step the terminal's cells must be the console's
// cells: characters, colours, bold and blink, with the scroll region kept
// between updates, only changed colours sent and blanks left where the
// terminal already shows them. For terminals with and without background
// colour erase, with 16, 8 and no colours, with and without an alternate
// screen; the terminal's size changes and the program is stopped and
// continued on the way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/unicode.h"
#include "tests/textwin/term_report.h"

namespace {

using term_report::Report;

struct Terminal {
  const char* name;
  int colours;     // 16, 8 (bright foregrounds bold) or 0
  bool alternate;  // has an alternate screen
};

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Reads exactly `n` bytes, waiting up to 20 seconds for each piece.
bool read_exactly(int fd, void* p, size_t n) {
  char* c = static_cast<char*>(p);
  while (n > 0) {
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, 20000) <= 0) return false;
    const ssize_t r = ::read(fd, c, n);
    if (r <= 0) return false;
    c += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

class Session {
 public:
  explicit Session(const Terminal& t) {
    int report[2], ack[2];
    if (pipe2(report, O_CLOEXEC) != 0 || pipe2(ack, O_CLOEXEC) != 0) return;
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      dup2(report[1], 3);
      dup2(ack[0], 4);
      std::vector<std::string> env = {std::string("TERM=") + t.name, "LANG=C.UTF-8"};
      for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      alarm(60);
      const char* bin = PC_BIN_DIR "/textwin_term_session";
      char* const argv[] = {const_cast<char*>(bin), const_cast<char*>("1"), nullptr};
      execve(bin, argv, envp.data());
      _exit(127);
    }
    close(report[1]);
    close(ack[0]);
    report_ = report[0];
    ack_ = ack[1];
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Session() {
    if (vt_) vterm_free(vt_);
    for (int fd : {master_, report_, ack_})
      if (fd >= 0) close(fd);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0 && vt_; }

  // The next step's report, with the terminal fed what came before its mark.
  bool next(Report& r) {
    if (!read_exactly(report_, &r, sizeof r)) return false;
    if (r.rows != rows_ || r.cols != cols_) {
      rows_ = r.rows;
      cols_ = r.cols;
      vterm_set_size(vt_, rows_, cols_);
    }
    const std::string mark = term_report::mark(r.step);
    size_t at;
    while ((at = pending_.find(mark)) == std::string::npos) {
      pollfd pf{master_, POLLIN, 0};
      if (poll(&pf, 1, 20000) <= 0) return false;
      char buf[65536];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      pending_.append(buf, static_cast<size_t>(n));
    }
    feed(pending_.substr(0, at));
    all_ += pending_.substr(0, at);
    pending_.erase(0, at + mark.size());
    return true;
  }
  void ack() {
    const char c = 1;
    EXPECT_EQ(::write(ack_, &c, 1), 1);
  }
  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  int exit_code() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  termios modes() const {
    termios m{};
    tcgetattr(master_, &m);
    return m;
  }
  VTermScreenCell cell(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
    return cell;
  }
  std::string row_text(int r) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) {
      const VTermScreenCell k = cell(r, c);
      s += console::utf8_of(k.chars[0] ? static_cast<char32_t>(k.chars[0]) : U' ');
    }
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // Times `seq` went to the terminal over the whole session.
  int count(const std::string& seq) const {
    int n = 0;
    for (size_t at = all_.find(seq); at != std::string::npos; at = all_.find(seq, at + 1)) ++n;
    return n;
  }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1, report_ = -1, ack_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_ = 25, cols_ = 80;
  std::string pending_, all_;
};

bool is_index(const VTermColor& c, int index) {
  return VTERM_COLOR_IS_INDEXED(&c) && !VTERM_COLOR_IS_DEFAULT_FG(&c) &&
         !VTERM_COLOR_IS_DEFAULT_BG(&c) && c.indexed.idx == index;
}

bool is_blank(const VTermScreenCell& k) {
  return k.chars[0] == 0 || (k.chars[0] == ' ' && k.chars[1] == 0);
}

// What the terminal gets wrong of the report's cells (empty when nothing).
std::string differences(const Session& s, const Report& r, const Terminal& t) {
  std::ostringstream out;
  int wrong = 0;
  const int rows = std::min(25, s.rows()), cols = std::min(80, s.cols());
  for (int row = 0; row < s.rows(); ++row) {
    for (int col = 0; col < s.cols(); ++col) {
      const VTermScreenCell k = s.cell(row, col);
      std::string why;
      if (row >= rows || col >= cols) {
        // Beyond the 80x25 screen the terminal stays as it was cleared.
        if (!is_blank(k) || (t.colours && !VTERM_COLOR_IS_DEFAULT_BG(&k.bg)))
          why = "not blank beyond the screen";
      } else {
        const int i = row * 80 + col;
        if (r.ch[i][0] == 0) continue;  // a right half: its first cell counts
        std::u32string want;
        for (int m = 0; m < 4 && r.ch[i][m]; ++m) {
          const char32_t ch = r.ch[i][m];
          // Control characters are never sent: the terminal would act on them.
          want += ch < 0x20 || (ch >= 0x7F && ch < 0xA0) ? U'?' : ch;
        }
        if (console::char_cells(want[0]) == 2 && (col + 1 >= cols || r.ch[i + 1][0] != 0))
          want.assign(1, U' ');  // cut by the terminal's edge
        const uint8_t a = r.attr[i];
        const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
        const bool bg_ok = !t.colours || is_index(k.bg, kAnsi[bg]);
        if (want == U" ") {
          if (!is_blank(k) || !bg_ok) why = "blank in the wrong background";
        } else {
          std::u32string got;
          for (int m = 0; m < VTERM_MAX_CHARS_PER_CELL && k.chars[m]; ++m)
            got += static_cast<char32_t>(k.chars[m]);
          const int fg_index = t.colours == 16 ? kAnsi[fg & 7] + (fg & 8) : kAnsi[fg & 7];
          const bool bold = t.colours < 16 && (fg & 8);
          if (got != want)
            why = "character";
          else if (!bg_ok || (t.colours && !is_index(k.fg, fg_index)))
            why = "colour";
          else if (static_cast<bool>(k.attrs.bold) != bold ||
                   static_cast<bool>(k.attrs.blink) != static_cast<bool>(a & 0x80))
            why = "bold or blink";
        }
      }
      if (!why.empty() && ++wrong <= 5)
        out << "row " << row << " col " << col << ": " << why << " (row shows \"" << s.row_text(row)
            << "\")\n";
    }
  }
  if (wrong > 5) out << "... " << wrong << " cells in all\n";
  return out.str();
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag;
}

// One session on terminal `t`, to its end; stops at the first step the
// terminal shows wrong.
void run_session(const Terminal& t) {
  Session s(t);
  ASSERT_TRUE(s.started());
  Report r;
  ASSERT_TRUE(s.next(r));
  ASSERT_EQ(r.kind, term_report::kHello);
  const termios original = s.modes();
  s.ack();
  for (;;) {
    ASSERT_TRUE(s.next(r)) << "the session stopped after step " << r.step;
    if (r.kind == term_report::kFinal) break;
    ASSERT_EQ(differences(s, r, t), "") << "step " << r.step << " at " << r.rows << "x" << r.cols;
    // Also after the stop: no echo, keys one at a time, a line feed that
    // only moves down.
    const termios m = s.modes();
    ASSERT_FALSE(m.c_lflag & (ECHO | ICANON)) << "step " << r.step;
    ASSERT_FALSE(m.c_oflag & ONLCR) << "step " << r.step;
    s.ack();
  }
  // The way out: the modes as they were, the shell's screen back, and the
  // scroll region the whole screen again (a line feed on the last row
  // scrolls the top row away).
  EXPECT_TRUE(same_modes(s.modes(), original));
  if (t.alternate) {
    EXPECT_EQ(s.row_text(0), "BEFORE THE KIT");
    // Left for the stop, taken again, left at the end.
    EXPECT_EQ(s.count("\x1b[?1049h"), 2);
    EXPECT_EQ(s.count("\x1b[?1049l"), 2);
  } else {
    EXPECT_EQ(differences(s, r, t), "");
  }
  const std::string second = s.row_text(1);
  s.feed("\x1b[" + std::to_string(s.rows()) + ";1H\n");
  EXPECT_EQ(s.row_text(0), second);
  s.ack();
  EXPECT_EQ(s.exit_code(), 0);
}

}  // namespace

TEST(TerminalView, EveryStepShowsTheConsolesCellsAndTheWayOutGivesTheTerminalBack) {
  const Terminal terminals[] = {
      {"xterm-256color", 16, true},  // background colour erase, 16 colours
      {"tmux-256color", 16, true},   // no background colour erase, no erasing of characters
      {"screen", 8, true},           // 8 colours: bright foregrounds in bold
      {"linux", 8, false},           // the Linux console: no alternate screen
      {"vt100", 0, false},           // no colours
  };
  for (const Terminal& t : terminals) {
    SCOPED_TRACE(t.name);
    run_session(t);
  }
}
