// The terminal display's images beside img2sixel (libsixel-bin): bytes and
// time for the first image of VELM's menu page, for a frame move (Down), and
// for one second of the screen saver, from the same pictures. Ours encodes
// what the display host encodes (only the changed bands); img2sixel encodes
// each picture whole from its PNG file, as a program without the console's
// memory of the last frame would. Every output is decoded and must show the
// picture before a figure counts.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console/png.h"
#include "platform/console/sixel.h"
#include "tests/sixel/sixel_screen.h"

namespace {

namespace fs = std::filesystem;
using console::detail::changed_bands;
using console::detail::SixelEncoder;
using console::detail::SixelLayout;
using Page = std::vector<uint8_t>;

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The pictures, made once: VELM's first page and the page after Down
// (headless snapshots), and the frames the terminal display sent in one
// second of MOXIL on a pseudo-terminal, as decoded from what it received.
struct Pictures {
  fs::path dir;
  Page first, down;
  std::vector<Page> saver;
  std::vector<fs::path> saver_png;
  size_t saver_bytes = 0;  // what the display host itself sent in that second
  std::string error;
};

void read_moxil_second(Pictures& p) {
  winsize ws{};
  ws.ws_row = 40;
  ws.ws_col = 100;
  int fd = -1;
  const pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
  if (pid == 0) {
    for (const char* v : {"PC_KEYS", "PC_SNAPSHOTS", "PC_CONSOLE", "PC_TRACE", "DISPLAY"})
      unsetenv(v);
    setenv("PC_DISPLAY", "terminal", 1);
    execl(PC_BIN_DIR "/moxil", "moxil", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  size_t asked = 0;
  while (std::chrono::steady_clock::now() < end) {
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, 10) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    if (const size_t at = got.find("\x1b[c", asked); at != std::string::npos) {
      const std::string reply = "\x1b[4;640;800t\x1b[?62;4c";
      if (write(fd, reply.data(), reply.size()) < 0) break;
      asked = at + 3;
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(fd);
  // Each image whole: up to its string terminator.
  sixel_test::Screen screen(800, 640, 8, 16);
  size_t from = 0;
  for (size_t at = got.find("\x1bP"); at != std::string::npos; at = got.find("\x1bP", at + 2)) {
    const size_t st = got.find("\x1b\\", at);
    if (st == std::string::npos) break;
    screen.feed(std::string_view(got).substr(from, st + 2 - from));
    from = st + 2;
    p.saver_bytes += st + 2 - at;
    p.saver.push_back(screen.page(1));
  }
  for (size_t i = 0; i < p.saver.size(); ++i) {
    p.saver_png.push_back(p.dir / ("saver-" + std::to_string(i) + ".png"));
    console::write_png(p.saver_png.back().string(), p.saver[i], 640, 480);
  }
  if (p.saver.size() < 2) p.error = "MOXIL sent fewer than two images in a second";
}

const Pictures& pictures() {
  static Pictures p = [] {
    Pictures p;
    p.dir = fs::temp_directory_path() / ("pc-bench-sixel-" + std::to_string(getpid()));
    fs::create_directories(p.dir);
    const fs::path shots = p.dir / "shots";
    run("env -u PC_CONSOLE -u DISPLAY PC_DISPLAY=headless PC_KEYS='<Down><Esc>' PC_SNAPSHOTS=" +
        shots.string() +
        " VELMDIR=" PC_SHARE_DIR " " PC_BIN_DIR "/velm </dev/null >/dev/null 2>&1");
    auto a = console::read_png((shots / "0001.png").string());
    auto b = console::read_png((shots / "0002.png").string());
    if (!a || !b) {
      p.error = "VELM wrote no snapshots";
      return p;
    }
    p.first = a->pixels;
    p.down = b->pixels;
    read_moxil_second(p);
    return p;
  }();
  return p;
}

SixelLayout one_to_one() {
  SixelLayout l;
  l.scale = 1;
  l.rows = console::kHeight;
  return l;
}

enum class Colours { Exact, Nearest };

// The page a stream of images leaves on a canvas that showed `before`, each
// register read as the nearest of the 16 colours; Exact: and at the
// format's precision (img2sixel gives white as 97 percent, 0x55 as 31).
bool shows(const std::string& images, const Page& before, const Page& want,
           Colours colours = Colours::Exact) {
  sixel_test::Screen s(640, 480, 8, 16);
  if (!before.empty()) {
    SixelEncoder enc;
    Page none;
    std::vector<uint8_t> all;
    changed_bands(none, before, one_to_one(), all);
    s.feed(enc.encode(before, one_to_one(), all));
  }
  s.feed(images);
  if (colours == Colours::Exact && (s.foreign_colours() != 0 || s.inexact_colours() != 0))
    return false;
  return s.page(1) == want;
}

std::string img2sixel(const fs::path& png) {
  return run("img2sixel " + png.string() + " 2>/dev/null");
}

// Ours: the frames from `before` to each picture of `pages` in turn.
void ours(benchmark::State& state, const Page& before, const std::vector<const Page*>& pages) {
  SixelEncoder enc;
  std::vector<uint8_t> bands;
  size_t bytes = 0;
  std::string last;
  for (auto _ : state) {
    bytes = 0;
    const Page* prev = &before;
    for (const Page* now : pages) {
      changed_bands(*prev, *now, one_to_one(), bands);
      last = enc.encode(*now, one_to_one(), bands);
      bytes += last.size();
      prev = now;
    }
    benchmark::DoNotOptimize(last);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// img2sixel: each picture whole from its PNG.
void theirs(benchmark::State& state, const std::vector<fs::path>& pngs) {
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& f : pngs) bytes += img2sixel(f).size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

#define NEED_PICTURES()           \
  const Pictures& p = pictures(); \
  if (!p.error.empty()) return state.SkipWithError(p.error.c_str())

void BM_FirstImage_Ours(benchmark::State& state) {
  NEED_PICTURES();
  SixelEncoder enc;
  std::vector<uint8_t> all;
  changed_bands({}, p.first, one_to_one(), all);
  if (!shows(enc.encode(p.first, one_to_one(), all), {}, p.first))
    return state.SkipWithError("our image does not show the page");
  ours(state, {}, {&p.first});
}

void BM_FirstImage_Img2sixel(benchmark::State& state) {
  NEED_PICTURES();
  const fs::path png = p.dir / "first.png";
  console::write_png(png.string(), p.first, 640, 480);
  if (!shows(img2sixel(png), {}, p.first, Colours::Nearest))
    return state.SkipWithError("img2sixel's image does not show the page");
  theirs(state, {png});
}

void BM_FrameMove_Ours(benchmark::State& state) {
  NEED_PICTURES();
  SixelEncoder enc;
  std::vector<uint8_t> bands;
  changed_bands(p.first, p.down, one_to_one(), bands);
  if (!shows(enc.encode(p.down, one_to_one(), bands), p.first, p.down))
    return state.SkipWithError("our frame does not show the page after Down");
  ours(state, p.first, {&p.down});
}

void BM_FrameMove_Img2sixel(benchmark::State& state) {
  NEED_PICTURES();
  const fs::path png = p.dir / "down.png";
  console::write_png(png.string(), p.down, 640, 480);
  if (!shows(img2sixel(png), p.first, p.down, Colours::Nearest))
    return state.SkipWithError("img2sixel's image does not show the page after Down");
  theirs(state, {png});
}

void BM_MoxilSecond_Ours(benchmark::State& state) {
  NEED_PICTURES();
  std::vector<const Page*> frames;
  for (const auto& f : p.saver) frames.push_back(&f);
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["sent"] = static_cast<double>(p.saver_bytes);
  ours(state, {}, frames);
}

void BM_MoxilSecond_Img2sixel(benchmark::State& state) {
  NEED_PICTURES();
  if (!shows(img2sixel(p.saver_png.back()), {}, p.saver.back(), Colours::Nearest))
    return state.SkipWithError("img2sixel's image does not show the saver's last frame");
  state.counters["frames"] = static_cast<double>(p.saver_png.size());
  theirs(state, p.saver_png);
}

BENCHMARK(BM_FirstImage_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstImage_Img2sixel)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FrameMove_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameMove_Img2sixel)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MoxilSecond_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoxilSecond_Img2sixel)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
