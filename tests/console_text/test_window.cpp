// Text mode in a real window under an X server: Enter on an entry that runs
// a shell command shows its output in the window in 8x16 glyphs, and a key
// typed into the window brings the page back in graphics.
#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console/internal.h"
#include "text_session.h"

namespace {

namespace fs = text_test::fs;

using test_util::eventually;
using test_util::have;
using test_util::sh;

// An X server of the test's own when none is given.
class XServer {
 public:
  XServer() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
      display_ = d;
      return;
    }
    if (!have("Xvfb")) return;
    const int n = 300 + getpid() % 600;
    const std::string name = ":" + std::to_string(n);
    std::vector<std::string> argv = {"/usr/bin/Xvfb", name, "-nolisten",   "tcp",
                                     "-screen",       "0",  "1600x1200x24"};
    auto env = text_test::base_env();
    server_ = std::make_unique<text_test::Run>(argv, env, "/dev/null");
    const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
    if (eventually([&] { return fs::exists(sock); }, 20)) display_ = name;
  }
  const std::string& display() const { return display_; }

 private:
  std::string display_;
  std::unique_ptr<text_test::Run> server_;
};

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  uint32_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFF;
    const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

Picture grab(const std::string& display, const std::string& window, const fs::path& file) {
  Picture pic;
  if (sh("DISPLAY=" + display + " " + PC_XGRAB + " " + window + " " + file.string() +
         " && echo ok") != "ok\n")
    return pic;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, file.c_str())) return pic;
  img.format = PNG_FORMAT_RGB;
  pic.w = int(img.width);
  pic.h = int(img.height);
  pic.rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, pic.rgb.data(), 0, nullptr)) pic.rgb.clear();
  return pic;
}

// Does the text screen, shown at `scale` and centred in the window, show
// `text` from the top left corner in light grey on black?
bool shows(const Picture& pic, const std::string& text, int scale) {
  const int ox = (pic.w - console::detail::kTextPixelsX * scale) / 2;
  const int oy = (pic.h - console::detail::kTextPixelsY * scale) / 2;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto glyph = console::detail::vga16_glyph(static_cast<uint8_t>(text[i]));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint32_t want = (glyph[y] & (0x80 >> x)) ? 0xAAAAAA : 0x000000;
        const int px = ox + (int(i) * 8 + x) * scale + scale / 2;
        const int py = oy + y * scale + scale / 2;
        if (pic.at(px, py) != want) return false;
      }
  }
  return true;
}

int count_title(const fs::path& trace) {
  std::istringstream in(text_test::slurp(trace));
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (line.rfind("text\t", 0) == 0 && line.substr(line.rfind('\t') + 1) == "Text Mode") ++n;
  return n;
}

TEST(TextWindow, CommandOutputInTheWindowAndAKeyBringsThePageBack) {
  if (!have("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  XServer x;
  if (x.display().empty()) GTEST_SKIP() << "no X display and no Xvfb";
  text_test::Scratch s("window");
  const fs::path trace = s.dir() / "trace.tsv";
  auto env = text_test::base_env();
  env["DISPLAY"] = x.display();
  env["VELMDIR"] = (s.dir() / "menu").string();
  env["PC_TRACE"] = trace.string();
  env["PC_SCALE"] = "2";
  // Standard input from /dev/null: no terminal, so text mode is the window's.
  text_test::Run velm({std::string(PC_BIN_DIR) + "/velm"}, env, s.dir() / "out.txt");
  std::string win;
  ASSERT_TRUE(eventually([&] {
    std::string out = sh("DISPLAY=" + x.display() + " xdotool search --onlyvisible --pid " +
                         std::to_string(velm.pid()) + " 2>/dev/null | head -1");
    win = out.substr(0, out.find('\n'));
    return !win.empty();
  })) << "no window appeared";
  ASSERT_TRUE(eventually([&] { return count_title(trace) == 1; }));
  const std::string key = "DISPLAY=" + x.display() + " xdotool key --window " + win + " ";

  sh(key + "Return");
  Picture pic;
  EXPECT_TRUE(eventually([&] {
    pic = grab(x.display(), win, s.dir() / "text.png");
    return shows(pic, "hello from the command", 2);
  })) << "the command's output in the window ("
      << pic.w << "x" << pic.h << ")";

  EXPECT_TRUE(eventually(
      [&] {
        sh(key + "space");
        return count_title(trace) == 2;
      },
      10))
      << "a key in the window ends the prompt and the page is drawn again";
  EXPECT_TRUE(eventually([&] {
    pic = grab(x.display(), win, s.dir() / "back.png");
    return pic.at(40, 40) == 0x0000AA;  // the title bar, in graphics again
  }));
  sh(key + "Escape");
  EXPECT_EQ(velm.wait(20), 0);
}

}  // namespace
