// Runs the built saver as a child program on a headless console of its own
// and gathers its snapshots (read back with test_png::read_screen).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace moxil_test {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;              // exit code, -1 when it did not exit
  std::vector<fs::path> shots;  // snapshot files in order
  std::string trace;            // the PC_TRACE text
  std::string out;              // standard output
};

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh scratch directory for one run.
inline fs::path scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("moxil-test-" + std::to_string(::getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "shots");
  return dir;
}

// Runs `moxil ARGS` headless with the key script `keys`.
inline Outcome run_moxil(const std::string& name, const std::string& args,
                         const std::string& keys) {
  const fs::path dir = scratch(name);
  const std::string cmd = "env -u PC_CONSOLE PC_DISPLAY=headless PC_KEYS=" + quote(keys) +
                          " PC_SNAPSHOTS=" + quote((dir / "shots").string()) +
                          " PC_TRACE=" + quote((dir / "trace.txt").string()) + " " +
                          quote(std::string(PC_BIN_DIR) + "/moxil") + " " + args + " >" +
                          quote((dir / "out.txt").string()) + " 2>&1 </dev/null";
  Outcome run;
  const int raw = std::system(cmd.c_str());
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  for (const auto& entry : fs::directory_iterator(dir / "shots"))
    if (entry.path().extension() == ".png") run.shots.push_back(entry.path());
  std::sort(run.shots.begin(), run.shots.end());
  run.trace = slurp(dir / "trace.txt");
  run.out = slurp(dir / "out.txt");
  return run;
}

}  // namespace moxil_test
