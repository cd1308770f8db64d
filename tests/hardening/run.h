// Runs a built program of the suite headless with a chosen environment and
// gathers what it left: exit code, output, trace. Every run has a private
// directory, removed when the test process ends.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

namespace hardening {

namespace fs = std::filesystem;

using test_util::slurp;

inline void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
}

struct Cleanup {
  std::vector<fs::path> dirs;
  pid_t owner = getpid();  // forked children that end through exit() leave them
  ~Cleanup() {
    if (getpid() != owner) return;
    std::error_code ec;
    for (const auto& d : dirs) {
      fs::permissions(d, fs::perms::owner_all, fs::perm_options::add, ec);
      fs::remove_all(d, ec);
    }
  }
};
inline Cleanup cleanup;

// A fresh directory holding the driver and font files of the build's sample
// menu directory (but no menu or help file).
inline fs::path menu_dir() {
  std::string tmpl = (fs::temp_directory_path() / "hardening-XXXXXX").string();
  const char* d = mkdtemp(tmpl.data());
  if (!d) return {};
  fs::path dir = d;
  cleanup.dirs.push_back(dir);
  for (const auto& e : fs::directory_iterator(PC_SHARE_DIR)) {
    const std::string name = e.path().filename().string();
    if (name != "VELM.MNU" && name != "VELM.INI" && e.is_regular_file())
      fs::copy_file(e.path(), dir / name);
  }
  return dir;
}

// A page of CR LF lines.
inline std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

struct Outcome {
  int code = -1;  // exit code, or 128 + signal
  bool signaled = false;
  std::string out;    // standard output and standard error
  std::string trace;  // PC_TRACE
  bool has(const std::string& s) const { return out.find(s) != std::string::npos; }
  bool drew(const std::string& s) const { return trace.find("\t" + s + "\n") != std::string::npos; }
};

struct Program {
  std::string program;  // velm, viewr, tarn, moxil
  std::vector<std::string> args;
  std::string keys;                                       // PC_KEYS
  std::map<std::string, std::optional<std::string>> env;  // extra (nullopt: unset)
  fs::path cwd;                                           // default: the work directory
  std::function<void()> in_child;                         // before exec, in the child
  // Called once the program runs, with its pid; returns when the test lets
  // it go on (for runs that the test must watch while they run).
  std::function<void(pid_t)> while_running;
};

// Runs `r` with PC_DISPLAY=headless in `dir` (output and trace land there).
inline Outcome run(const Program& r, const fs::path& dir) {
  std::map<std::string, std::string> env;
  for (const char* keep : {"PATH", "HOME", "TMPDIR", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) env[keep] = v;
  env["PATH"] = std::string(PC_BIN_DIR) + ":" + env["PATH"];
  env["PC_DISPLAY"] = "headless";
  env["PC_KEYS"] = r.keys;
  env["PC_TRACE"] = (dir / "trace.tsv").string();
  env["OUT"] = dir.string();
  for (const auto& [k, v] : r.env) {
    if (v)
      env[k] = *v;
    else
      env.erase(k);
  }
  std::vector<std::string> argv{std::string(PC_BIN_DIR) + "/" + r.program};
  argv.insert(argv.end(), r.args.begin(), r.args.end());
  const fs::path out = dir / "output.txt";
  std::error_code ec;
  fs::remove(dir / "trace.tsv", ec);
  const test_util::Ended ended = test_util::run_to_end(argv, env, out, r.cwd.empty() ? dir : r.cwd,
                                                       120, r.in_child, r.while_running);
  Outcome o;
  o.signaled = ended.signaled;
  o.code = ended.code;
  o.out = slurp(out);
  o.trace = slurp(dir / "trace.tsv");
  return o;
}

// No crash, no hang, no sanitizer report.
inline void expect_clean(const Outcome& o, const std::string& what) {
  EXPECT_FALSE(o.signaled) << what << ": ended by signal " << o.code - 128 << "\n" << o.out;
  EXPECT_EQ(o.out.find("Sanitizer"), std::string::npos) << what << "\n" << o.out;
  EXPECT_EQ(o.out.find("runtime error"), std::string::npos) << what << "\n" << o.out;
}

}  // namespace hardening
