// Runs the built velm program headless on a fixture menu and gathers what it
// left: exit code, standard output, trace lines, snapshots and the files its
// menu commands wrote.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "tests/common/png_test.h"
#include "tests/common/test_util.h"

namespace velm_test {

namespace fs = std::filesystem;

// One screen as colour numbers 0..15.
struct Screen {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  int at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

// A snapshot read back; nothing when it cannot be read or holds a colour
// outside the palette.
inline std::optional<Screen> read_png(const fs::path& file) {
  auto image = test_png::read(file);
  if (!image) return std::nullopt;
  return Screen{image->width, image->height, std::move(image->pixels)};
}

// A `text` line of the trace: screen anchor, colour and the text drawn.
struct Text {
  int x = 0, y = 0, color = 0;
  std::string font, scale, just, text;
};

// The trace cut at its snapshots: segment k holds the texts drawn before
// snapshot k (the last segment what was drawn after the last one).
struct Session {
  int code = -1;
  std::string out;
  fs::path dir;
  std::vector<std::vector<std::string>> trace;
  std::vector<fs::path> snaps;
  std::vector<std::vector<Text>> segments;

  Screen snap(std::size_t k) const {
    auto s = read_png(snaps.at(k));
    return s ? *s : Screen{};
  }
  Screen last() const { return snap(snaps.size() - 1); }
  // Every text drawn in the whole run.
  std::vector<Text> texts() const {
    std::vector<Text> all;
    for (const auto& seg : segments) all.insert(all.end(), seg.begin(), seg.end());
    return all;
  }
  bool drew(const std::string& text) const {
    for (const auto& t : texts())
      if (t.text == text) return true;
    return false;
  }
  std::optional<Text> find(const std::string& text) const {
    for (const auto& t : texts())
      if (t.text == text) return t;
    return std::nullopt;
  }
  // Texts drawn between snapshot k-1 and snapshot k.
  bool drew_in(std::size_t k, const std::string& prefix) const {
    if (k >= segments.size()) return false;
    for (const auto& t : segments[k])
      if (t.text.rfind(prefix, 0) == 0) return true;
    return false;
  }
  bool has_file(const std::string& name) const { return fs::exists(dir / name); }
  std::string file(const std::string& name) const {
    std::ifstream in(dir / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

struct Options {
  std::string menu;  // fixture under tests/files/velm/ copied as VELM.MNU ("" for none)
  std::string help;  // fixture copied as VELM.INI ("" for none)
  std::string keys;  // PC_KEYS
  std::map<std::string, std::optional<std::string>> env;  // extra (nullopt: unset)
  bool no_velmdir = false;
  std::optional<std::string> velmdir;  // VELMDIR as given instead of the session directory
  std::string program;                 // the velm program to run ("" for the build's)
};

using test_util::split_tabs;

// The session directories of this test process, removed when it ends.
struct Cleanup {
  std::vector<fs::path> dirs;
  ~Cleanup() {
    std::error_code ec;
    for (const auto& d : dirs) fs::remove_all(d, ec);
  }
};
inline Cleanup cleanup;

// A fresh session directory with the driver and font files of the build's
// sample menu directory.
inline fs::path make_dir() {
  std::string tmpl = (fs::temp_directory_path() / "velm-core-XXXXXX").string();
  const char* d = mkdtemp(tmpl.data());
  fs::path dir = d ? d : "";
  if (d) cleanup.dirs.push_back(dir);
  for (const auto& e : fs::directory_iterator(PC_SHARE_DIR)) {
    const std::string name = e.path().filename().string();
    if (name == "VELM.MNU" || name == "VELM.INI") continue;
    if (e.is_regular_file()) fs::copy_file(e.path(), dir / name);
  }
  return dir;
}

inline Session run(const Options& o) {
  Session s;
  s.dir = make_dir();
  const fs::path fixtures = fs::path(PC_SOURCE_DIR) / "tests/files/velm";
  if (!o.menu.empty()) fs::copy_file(fixtures / o.menu, s.dir / "VELM.MNU");
  if (!o.help.empty()) fs::copy_file(fixtures / o.help, s.dir / "VELM.INI");
  fs::create_directory(s.dir / "snap");

  std::map<std::string, std::string> env;
  for (const char* keep : {"PATH", "HOME", "TMPDIR", "LANG"})
    if (const char* v = std::getenv(keep)) env[keep] = v;
  env["PC_DISPLAY"] = "headless";
  env["PC_KEYS"] = o.keys;
  env["PC_TRACE"] = (s.dir / "trace.tsv").string();
  env["PC_SNAPSHOTS"] = (s.dir / "snap").string();
  env["OUT"] = s.dir.string();
  if (!o.no_velmdir) env["VELMDIR"] = o.velmdir ? *o.velmdir : s.dir.string();
  for (const auto& [k, v] : o.env) {
    if (v)
      env[k] = *v;
    else
      env.erase(k);
  }
  const std::string program = o.program.empty() ? std::string(PC_BIN_DIR) + "/velm" : o.program;
  s.code = test_util::run_to_end({program}, env, s.dir / "stdout.txt", s.dir, 60).code;
  s.out = s.file("stdout.txt");

  std::ifstream tr(s.dir / "trace.tsv");
  std::string line;
  s.segments.emplace_back();
  while (std::getline(tr, line)) {
    auto f = split_tabs(line);
    s.trace.push_back(f);
    if (f[0] == "snapshot" && f.size() > 1) {
      fs::path p = f[1];
      if (p.is_relative()) p = s.dir / "snap" / p;
      s.snaps.push_back(p);
      s.segments.emplace_back();
    } else if (f[0] == "text" && f.size() >= 8) {
      Text t;
      t.x = std::atoi(f[1].c_str());
      t.y = std::atoi(f[2].c_str());
      t.color = std::atoi(f[3].c_str());
      t.font = f[4];
      t.scale = f[5];
      t.just = f[6];
      t.text = f[7];
      s.segments.back().push_back(t);
    }
  }
  return s;
}

}  // namespace velm_test
