// Text mode on the console's own terminal in headless runs: what a menu
// command, the viewer and the key script do there, as the text snapshots show.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/console/internal.h"
#include "text_session.h"

namespace {

using text_test::row;
using text_test::Scratch;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Enter runs the first entry; its output and the prompt show on a text
// screen cleared by the mode switch; the key after it brings the page back.
TEST(TextScreen, CommandOutputThenPromptThenGraphicsAgain) {
  Scratch s("command");
  EXPECT_EQ(text_test::run_velm(s, "<Enter>x<Esc>"), 0) << text_test::slurp(s.dir() / "out.txt");
  const auto texts = s.texts();
  ASSERT_FALSE(texts.empty());
  const std::string& shown = texts.front();  // before the key that ends the prompt
  EXPECT_EQ(row(shown, 0), "hello from the command");
  EXPECT_EQ(row(shown, 1), "alpha.txt  beta.txt");
  EXPECT_EQ(row(shown, 3), "  VELM - Press a key...");
  // The key went to the prompt, the page came back in graphics: the next
  // snapshot (before Esc) is a picture.
  EXPECT_TRUE(text_test::fs::exists(s.shots() / "0003.png"));
  // Nothing of it reached VELM's own standard output.
  EXPECT_FALSE(contains(text_test::slurp(s.dir() / "out.txt"), "hello from the command"));
}

// Without PC_TEXT a headless run keeps text where standard output goes.
TEST(TextScreen, HeadlessWithoutTheSettingLeavesStandardOutput) {
  Scratch s("plain");
  EXPECT_EQ(text_test::run_velm(s, "<Enter>x<Esc>", {}), 0);
  EXPECT_TRUE(contains(text_test::slurp(s.dir() / "out.txt"), "hello from the command"));
}

TEST(TextScreen, UnknownSettingIsRefused) {
  Scratch s("refused");
  EXPECT_EQ(text_test::run_velm(s, "<Esc>", {{"PC_TEXT", "screen"}}), 2);
  EXPECT_TRUE(contains(text_test::slurp(s.dir() / "out.txt"), "PC_TEXT=screen"));
}

// The viewer started from the menu draws through terminfo into the terminal;
// the script's keys reach it there: Down scrolls one line, Esc ends it, and
// the prompt of VELM follows on a cleared screen.
TEST(TextScreen, ViewerInsideTheMenu) {
  Scratch s("viewer");
  EXPECT_EQ(text_test::run_velm(s, "<Down><Enter><Down><Esc>x<Esc>"), 0)
      << text_test::slurp(s.dir() / "out.txt");
  const auto texts = s.texts();
  ASSERT_GE(texts.size(), 3u);
  const std::string& first = texts[0];
  EXPECT_TRUE(contains(row(first, 0), "Text File Display")) << first;
  EXPECT_EQ(row(first, 0).rfind("╔", 0), 0u) << "the frame's corner";
  const std::string line1 = row(first, 1);
  EXPECT_EQ(line1.rfind("║line 1 of the viewed file ", 0), 0u) << first;
  EXPECT_EQ(line1.substr(line1.size() - 3), "║") << "the frame's right side";
  const std::string& scrolled = texts[1];
  EXPECT_TRUE(contains(row(scrolled, 1), "line 2 of the viewed file")) << scrolled;
  const std::string& prompt = texts[2];
  EXPECT_EQ(row(prompt, 1), "  VELM - Press a key...") << prompt;
}

// A UTF-8 file viewed in the window's text screen: its characters in code
// page 437 glyphs, a letter and its combining mark as the one letter, a wide
// character in two cells, the first one the mark of what the screen lacks.
TEST(TextScreen, Utf8FileInTheViewerInsideTheMenu) {
  Scratch s("viewer-utf8");
  EXPECT_EQ(text_test::run_velm(s, "<Up><Enter><Esc>x<Esc>"), 0)
      << text_test::slurp(s.dir() / "out.txt");
  const auto texts = s.texts();
  ASSERT_GE(texts.size(), 1u);
  EXPECT_EQ(row(texts[0], 1).rfind("║Grüße aus München ", 0), 0u) << texts[0];
  EXPECT_EQ(row(texts[0], 2).rfind("║? ?  wide ", 0), 0u) << texts[0];
  EXPECT_EQ(row(texts[0], 2).substr(row(texts[0], 2).size() - 3), "║") << texts[0];
}

// Keys typed into the terminal arrive as a terminal's keyboard sends them,
// modified keys as xterm sends them.
TEST(TextScreen, KeysReachACommandAsTerminalBytes) {
  struct Case {
    const char* keys;  // typed into the "Show keys" entry
    const char* bytes;
  } cases[] = {
      // Up (ESC [ A), F1 (ESC O P), 'a', Enter (CR) in raw mode.
      {"<Up><F1>a<Enter>", " 1b 5b 41 1b 4f 50 61 0d"},
      // Ctrl+Up (ESC [ 1 ; 5 A), Alt+x (ESC x).
      {"<C-Up><A-x>", " 1b 5b 31 3b 35 41 1b 78"},
      // Shift+F1 (ESC [ 1 ; 2 P), Alt+Enter (ESC CR).
      {"<S-F1><A-Enter>", " 1b 5b 31 3b 32 50 1b 0d"},
  };
  for (const auto& c : cases) {
    Scratch s("keys");
    EXPECT_EQ(text_test::run_velm(s, std::string("<Down><Down><Enter>") + c.keys + "x<Esc>"), 0)
        << text_test::slurp(s.dir() / "out.txt");
    const auto texts = s.texts();
    ASSERT_FALSE(texts.empty()) << c.keys;
    std::string bytes;
    for (const auto& t : texts)
      if (contains(t, "Press a key")) bytes = row(t, 0);
    EXPECT_EQ(bytes, c.bytes) << c.keys;
  }
}

// The last text screen of a run: rows, blank ones left out.
std::vector<std::string> last_text_rows(const Scratch& s) {
  std::vector<std::string> rows;
  const auto texts = s.texts();
  if (texts.empty()) return rows;
  for (int r = 0; r < console::kTextRows; ++r)
    if (auto line = row(texts.back(), r); !line.empty()) rows.push_back(line);
  return rows;
}

// Commands that read lines get the script's keys as a terminal user types
// them; a command still running when the script is used up is hung up (and
// killed when it ignores that), so the run ends with 124 as a used-up script
// does.
TEST(TextScreen, LineReadersGetKeysAndCommandsLeftRunningAreEnded) {
  const std::string read = "<Down><Down><Down><Enter>", cat = "<Down><Down><Down><Down><Enter>";
  const std::string sleep = "<Down><Down><Down><Down><Down><Enter>";
  const std::string shell = "<Down><Down><Down><Down><Down><Down><Enter>";
  const std::string deaf = "<Down><Down><Down><Down><Down><Down><Down><Enter>";
  const std::string prompt = "  VELM - Press a key...";
  struct Case {
    std::string name;
    std::string keys;
    int code;
    std::vector<std::string> rows;  // of the last text screen
  } cases[] = {
      {"read", read + "hello<Enter>", 124, {"hello", "read [hello]", prompt}},
      {"read then a key for the prompt", read + "hi<Enter>x<Esc>", 0, {}},
      {"cat", cat + "abc<Enter>", 124, {"abc", "abc", prompt}},
      {"cat waiting for its first line", cat, 124, {prompt}},
      {"sleep", sleep, 124, {prompt}},
      {"shell", shell + "echo hi<Enter>", 124, {"$ echo hi", "hi", "$", prompt}},
      {"shell that exits",
       shell + "echo hi<Enter>exit<Enter>",
       124,
       {"$ echo hi", "hi", "$ exit", prompt}},
      {"sleep deaf to the hang-up", deaf, 124, {prompt}},
  };
  for (const auto& c : cases) {
    Scratch s("lines");
    EXPECT_EQ(text_test::run_velm(s, c.keys), c.code)
        << c.name << ": " << text_test::slurp(s.dir() / "out.txt");
    if (c.rows.empty()) continue;
    EXPECT_EQ(last_text_rows(s), c.rows) << c.name;
  }
}

// Every code page 437 character shows as itself: the emulator's Unicode
// text maps back to the byte, and every character but the blanks has a
// glyph.
TEST(TextScreen, CodePageRoundTripAndGlyphs) {
  for (int b = 1; b < 256; ++b) {
    const auto ch = static_cast<uint8_t>(b);
    const char32_t u = console::cp437_to_unicode(ch);
    EXPECT_EQ(console::detail::unicode_to_cp437(u), ch) << b;
    const auto g = console::detail::vga16_glyph(ch);
    const bool blank = std::all_of(g.begin(), g.end(), [](uint8_t r) { return r == 0; });
    EXPECT_EQ(blank, b == 0x20 || b == 0xFF) << b;
  }
  EXPECT_EQ(console::detail::unicode_to_cp437(U'\u4E00'), '?');
  const auto full = console::detail::vga16_glyph(0xDB);
  EXPECT_TRUE(std::all_of(full.begin(), full.end(), [](uint8_t r) { return r == 0xFF; }));
}

}  // namespace
