// Helpers of the TARN tests: diskette images made with mkfs.fat and mtools,
// runs of the built program on the headless console, and runs of a piece of
// code in a child process (for the paths that end the program).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tarn_test {

namespace fs = std::filesystem;

// A scratch directory removed at the end of the test program.
inline const fs::path& scratch() {
  static const fs::path dir = [] {
    char tmpl[] = "/tmp/tarn-tests-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    fs::path p = made ? made : "/tmp";
    static const pid_t owner = ::getpid();
    std::atexit([] {
      // Children that end through exit() must not take the directory along.
      if (::getpid() != owner) return;
      std::error_code ec;
      fs::remove_all(scratch(), ec);
    });
    return p;
  }();
  return dir;
}

inline int shell(const std::string& command) {
  int rc = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A FAT image of `kb` kilobytes (mkfs.fat picks the diskette format for the
// standard sizes), with an optional volume label and an optional file of
// `file_bytes` bytes copied onto it.
inline std::string make_image(const std::string& name, int kb, const std::string& label = "",
                              long file_bytes = 0) {
  fs::path img = scratch() / name;
  fs::remove(img);
  std::string cmd = "mkfs.fat -C ";
  if (!label.empty()) cmd += "-n '" + label + "' ";
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal
  // added to a temporary string.
  cmd += '\'';
  cmd += img.string();
  cmd += "' ";
  cmd += std::to_string(kb);
  EXPECT_EQ(shell(cmd), 0) << cmd;
  if (file_bytes > 0) {
    fs::path data = scratch() / (name + ".data");
    {
      std::ofstream out(data, std::ios::binary);
      std::string block(4096, 'x');
      for (long left = file_bytes; left > 0; left -= long(block.size()))
        out.write(block.data(), std::min<long>(left, long(block.size())));
    }
    std::string copy = "mcopy -i '" + img.string() + "' '" + data.string() + "' ::DATA.BIN";
    EXPECT_EQ(shell(copy), 0) << copy;
  }
  return img.string();
}

// Overwrites bytes of a file at `offset`.
inline void patch(const std::string& path, long offset, const std::vector<uint8_t>& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file of `bytes` zero bytes.
inline std::string make_blank(const std::string& name, long bytes) {
  fs::path p = scratch() / name;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  std::string zeros(size_t(bytes), '\0');
  out.write(zeros.data(), std::streamsize(zeros.size()));
  return p.string();
}

// One "text" event of the trace.
struct Text {
  int x = 0, y = 0, colour = 0;
  std::string font, scale, just, text;
};

struct Outcome {
  int code = -1;                   // exit code (128 + signal when killed)
  std::string out;                 // standard output
  std::vector<std::string> trace;  // the trace lines
  std::vector<Text> texts;         // its text events, in order
  // The texts drawn with exactly this content.
  std::vector<Text> find(const std::string& s) const {
    std::vector<Text> hits;
    for (const Text& t : texts)
      if (t.text == s) hits.push_back(t);
    return hits;
  }
  bool has(const std::string& s) const { return !find(s).empty(); }
  // The text drawn at screen (x-anchor, y), or "" when none.
  std::string at_y(int y) const {
    for (const Text& t : texts)
      if (t.y == y) return t.text;
    return "";
  }
};

inline std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

inline std::string slurp(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
  return s;
}

// Runs the built tarn with `args` on a fresh headless console. `env` adds or
// replaces variables (PC_DRIVE_<letter> among them; no drive is mapped
// otherwise). PC_KEYS defaults to one key.
inline Outcome run_tarn(const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& env = {},
                        const std::string& keys = "x") {
  static int serial = 0;
  fs::path trace =
      scratch() / ("trace-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  int pipefd[2];
  if (::pipe(pipefd) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], 1);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    for (char c = 'A'; c <= 'Z'; ++c) ::unsetenv((std::string("PC_DRIVE_") + c).c_str());
    ::unsetenv("PC_CONSOLE");
    ::unsetenv("PC_SNAPSHOTS");
    ::setenv("PC_DISPLAY", "headless", 1);
    ::setenv("PC_KEYS", keys.c_str(), 1);
    ::setenv("PC_TRACE", trace.c_str(), 1);
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    std::string bin = std::string(PC_BIN_DIR) + "/tarn";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("tarn"));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(bin.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  Outcome r;
  r.out = slurp(pipefd[0]);
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    r.trace.push_back(line);
    auto f = split(line, '\t');
    if (f.size() >= 8 && f[0] == "text") {
      Text t;
      t.x = std::atoi(f[1].c_str());
      t.y = std::atoi(f[2].c_str());
      t.colour = std::atoi(f[3].c_str());
      t.font = f[4];
      t.scale = f[5];
      t.just = f[6];
      t.text = f[7];
      for (size_t i = 8; i < f.size(); ++i) t.text += "\t" + f[i];
      r.texts.push_back(t);
    }
  }
  return r;
}

// What a piece of code did in a child process: its exit code (the code it
// ended with, or 0 when it returned) and its standard output.
struct Child {
  int code = -1;
  std::string out;
};

inline Child in_child(const std::function<void()>& body) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return {};
  std::fflush(stdout);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], 1);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    body();
    std::fflush(stdout);
    ::_exit(0);
  }
  ::close(pipefd[1]);
  Child c;
  c.out = slurp(pipefd[0]);
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  c.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return c;
}

}  // namespace tarn_test
