// Key scripts and the decoding of terminal key sequences.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/console/keys.h"

namespace {

using console::Decoded;
using console::ScriptItem;
namespace key = console::key;

ScriptItem k(console::KeyWord w) {
  return {false, w, 0};
}
ScriptItem wait(uint32_t ms) {
  return {true, 0, ms};
}

TEST(KeyScript, ParsesNamesCharactersAndWaits) {
  struct Case {
    const char* text;
    std::vector<ScriptItem> items;
  } cases[] = {
      {"", {}},
      {"aZ1", {k(0x1E61), k(0x2C5A), k(0x0231)}},
      {"<Enter><Esc><Space><Tab><Backspace>",
       {k(key::kEnter), k(key::kEsc), k(key::kSpace), k(key::kTab), k(key::kBackspace)}},
      {"<Up><Down><Left><Right>", {k(0x4800), k(0x5000), k(0x4B00), k(0x4D00)}},
      {"<PgUp><PgDn><Home><End>", {k(0x4900), k(0x5100), k(0x4700), k(0x4F00)}},
      {"<F1><F3><F10>", {k(0x3B00), k(0x3D00), k(0x4400)}},
      {"<enter><pgdn>", {k(key::kEnter), k(key::kPgDn)}},  // names ignore case
      {"<wait:5>x<wait:0.25>", {wait(5000), k(0x2D78), wait(250)}},
      {"<wait:1000000><wait:0001.5>", {wait(1000000000), wait(1500)}},
      {"<lt>>", {k(0x333C), k(0x343E)}},
      {" ", {k(key::kSpace)}},
      {"<F11><F12>", {k(0x8500), k(0x8600)}},
      // Modifiers, in any order and case, with names and characters.
      {"<C-Up><c-down><C-Left><C-Right>", {k(0x8D00), k(0x9100), k(0x7300), k(0x7400)}},
      {"<C-Home><C-End><C-PgUp><C-PgDn>", {k(0x7700), k(0x7500), k(0x8400), k(0x7600)}},
      {"<A-Up><A-Down><A-Left><A-Right>", {k(0x9800), k(0xA000), k(0x9B00), k(0x9D00)}},
      {"<S-F1><S-F10><C-F1><A-F1><A-F10>", {k(0x5400), k(0x5D00), k(0x5E00), k(0x6800), k(0x7100)}},
      {"<A-x><A-X><a-1><A-Enter>", {k(0x2D00), k(0x2D00), k(0x7800), k(0x1C00)}},
      {"<C-c><C-A-Del><A-C-Del><S-Up><S-Tab><C-->",
       {k(0x2E03), k(0xA300), k(0xA300), k(0x4800), k(0x0F00), k(0x0C1F)}},
  };
  for (const auto& c : cases) {
    auto parsed = console::parse_script(c.text);
    EXPECT_TRUE(parsed.ok()) << c.text << ": " << parsed.error;
    EXPECT_EQ(parsed.items, c.items) << c.text;
  }
}

TEST(KeyScript, RefusesMalformedScriptsNamingThePlace) {
  struct Case {
    const char* text;
    const char* error_part;
  } cases[] = {
      {"ab<Foo>", "position 3: unknown key <Foo>"},
      {"<Enter", "without a closing"},
      {"<wait:>", "bad wait"},
      {"<wait:-1>", "bad wait"},
      {"<wait:1.2345>", "bad wait"},
      {"<wait:abc>", "bad wait"},
      {"<wait:99999999>", "bad wait"},
      {"<wait:1000000.1>", "bad wait"},  // past the longest wait by its fraction
      {"<>", "unknown key <>"},
      {"a\nb", "position 2"},
      {"\xC3\xA9", "not a printable"},
      {"<C-1>", "<C-1> is no key"},
      {"<S-a>", "shifted character"},
      {"<X-Up>", "unknown key <X-Up>"},
      {"<C-Foo>", "unknown key <C-Foo>"},
      {"<C-é>", "unknown key"},
  };
  for (const auto& c : cases) {
    auto parsed = console::parse_script(c.text);
    EXPECT_FALSE(parsed.ok()) << c.text;
    EXPECT_NE(parsed.error.find(c.error_part), std::string::npos)
        << c.text << " -> " << parsed.error;
    EXPECT_TRUE(parsed.items.empty());
  }
}

ScriptItem mouse(console::MouseKind kind, int x = -1, int y = -1) {
  return {false, 0, 0, {kind, {static_cast<int16_t>(x), static_cast<int16_t>(y)}}};
}

TEST(KeyScript, MouseStepsAtScreenPoints) {
  using K = console::MouseKind;
  struct Case {
    const char* text;
    std::vector<ScriptItem> items;
  } cases[] = {
      {"<click:0,0><dclick:639,479><move:320,240>",
       {mouse(K::Click, 0, 0), mouse(K::DoubleClick, 639, 479), mouse(K::Move, 320, 240)}},
      {"<Click:10,20><DCLICK:007,8>", {mouse(K::Click, 10, 20), mouse(K::DoubleClick, 7, 8)}},
      {"<wheel:up>x<wheel:DOWN>", {mouse(K::WheelUp), k(0x2D78), mouse(K::WheelDown)}},
  };
  for (const auto& c : cases) {
    auto parsed = console::parse_script(c.text);
    EXPECT_TRUE(parsed.ok()) << c.text << ": " << parsed.error;
    EXPECT_EQ(parsed.items, c.items) << c.text;
  }
  // Off the screen, half a point, or a wheel that turns no way.
  for (const char* bad :
       {"<click:640,0>", "<click:0,480>", "<move:1>", "<dclick:-1,5>", "<click:1,2,3>", "<click:>",
        "<move:a,b>", "<click: 1,2>", "<wheel:left>", "<wheel:>", "<click:1000,1>"}) {
    auto parsed = console::parse_script(std::string("x") + bad);
    EXPECT_FALSE(parsed.ok()) << bad;
    EXPECT_NE(parsed.error.find("position 2: bad <"), std::string::npos) << bad << parsed.error;
  }
}

TEST(KeyWords, CharactersGetTheirKeysScanCodes) {
  struct Case {
    unsigned char ch;
    console::KeyWord word;
  } cases[] = {
      {'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A}, {'0', 0x0B30}, {'!', 0x0221},
      {'/', 0x352F}, {'?', 0x353F}, {'~', 0x297E}, {13, 0x1C0D},  {27, 0x011B},
      {8, 0x0E08},   {9, 0x0F09},   {1, 0x1E01},   {26, 0x2C1A},  {' ', 0x3920},
  };
  for (const auto& c : cases) EXPECT_EQ(console::key_for_char(c.ch), c.word) << int(c.ch);
  EXPECT_FALSE(console::key_for_char(0).has_value());
  EXPECT_FALSE(console::key_for_char(0xC3).has_value());
}

TEST(TerminalKeys, DecodesXtermAndLinuxConsoleSequences) {
  struct Case {
    const char* bytes;
    console::KeyWord key;
    size_t used;
  } cases[] = {
      {"\x1b[A", key::kUp, 3},
      {"\x1b[B", key::kDown, 3},
      {"\x1b[C", key::kRight, 3},
      {"\x1b[D", key::kLeft, 3},
      {"\x1bOA", key::kUp, 3},
      {"\x1b[H", key::kHome, 3},
      {"\x1b[F", key::kEnd, 3},
      {"\x1bOH", key::kHome, 3},
      {"\x1b[1~", key::kHome, 4},
      {"\x1b[4~", key::kEnd, 4},
      {"\x1b[2~", key::kInsert, 4},
      {"\x1b[3~", key::kDelete, 4},
      {"\x1b[5~", key::kPgUp, 4},
      {"\x1b[6~", key::kPgDn, 4},
      {"\x1bOP", key::function(1), 3},
      {"\x1bOS", key::function(4), 3},
      {"\x1b[[A", key::function(1), 4},
      {"\x1b[[E", key::function(5), 4},
      {"\x1b[11~", key::function(1), 5},
      {"\x1b[15~", key::function(5), 5},
      {"\x1b[17~", key::function(6), 5},
      {"\x1b[21~", key::function(10), 5},
      {"\x1b[1;2A", key::kUp, 6},  // Shift with a cursor key is the key
      {"\x1b[5;2~", key::kPgUp, 6},
      {"\r", key::kEnter, 1},
      {"\n", key::kEnter, 1},
      {"\x7f", key::kBackspace, 1},
      {"\t", key::kTab, 1},
      {"q\x1b[A", 0x1071, 1},
      {"\x1b\x1bx", key::kEsc, 1},  // Esc pressed twice, then x
      {"\x1b[23~", key::function(11), 5},
      {"\x1b[24~", key::function(12), 5},
  };
  for (const auto& c : cases) {
    const Decoded d = console::decode_terminal(c.bytes, true);
    EXPECT_EQ(d.kind, Decoded::Kind::Key) << c.bytes + 1;
    EXPECT_EQ(d.key, c.key) << c.bytes + 1;
    EXPECT_EQ(d.used, c.used) << c.bytes + 1;
  }
}

// What xterm sends for keys with Shift, Ctrl and Alt, and the codes the PC
// gave for them.
TEST(TerminalKeys, ModifiedKeysGetThePcCodes) {
  struct Case {
    const char* bytes;
    int scan;  // of the extended key word (character 0)
    size_t used;
  } cases[] = {
      {"\x1b[1;5A", 141, 6},    // Ctrl+Up
      {"\x1b[1;5B", 145, 6},    // Ctrl+Down
      {"\x1b[1;5D", 115, 6},    // Ctrl+Left
      {"\x1b[1;5C", 116, 6},    // Ctrl+Right
      {"\x1b[1;5H", 119, 6},    // Ctrl+Home
      {"\x1b[1;5F", 117, 6},    // Ctrl+End
      {"\x1b[5;5~", 132, 6},    // Ctrl+PgUp
      {"\x1b[6;5~", 118, 6},    // Ctrl+PgDn
      {"\x1b[1;3A", 152, 6},    // Alt+Up
      {"\x1b[1;3B", 160, 6},    // Alt+Down
      {"\x1b[1;3D", 155, 6},    // Alt+Left
      {"\x1b[1;3C", 157, 6},    // Alt+Right
      {"\x1b[1;9A", 152, 6},    // Meta+Up, as some terminals report Alt
      {"\x1b[1;7A", 152, 6},    // Ctrl+Alt+Up: Alt counts first
      {"\x1b[1;6D", 115, 6},    // Ctrl+Shift+Left: Ctrl counts before Shift
      {"\x1b[1;2P", 84, 6},     // Shift+F1
      {"\x1bO2P", 84, 4},       // Shift+F1, older xterm
      {"\x1bO1;2Q", 85, 6},     // Shift+F2 with both parameters
      {"\x1b[1;5P", 94, 6},     // Ctrl+F1
      {"\x1b[1;3P", 104, 6},    // Alt+F1
      {"\x1b[1;2S", 87, 6},     // Shift+F4
      {"\x1b[15;2~", 88, 7},    // Shift+F5
      {"\x1b[21;2~", 93, 7},    // Shift+F10
      {"\x1b[21;5~", 103, 7},   // Ctrl+F10
      {"\x1b[21;3~", 113, 7},   // Alt+F10
      {"\x1b[24;5~", 0x8A, 7},  // Ctrl+F12
      {"\x1b[3;5~", 0x93, 6},   // Ctrl+Delete
      {"\x1bx", 0x2D, 2},       // Alt+x: the scan code of X
      {"\x1bX", 0x2D, 2},       // Alt+Shift+x
      {"\x1b"
       "a",
       0x1E, 2},  //
      {"\x1b"
       "1",
       120, 2},                // Alt+1: the digit row's own codes
      {"\x1b=", 131, 2},       // Alt+=
      {"\x1b\r", 0x1C, 2},     // Alt+Enter
      {"\x1b\x7f", 0x0E, 2},   // Alt+Backspace
      {"\x1b\t", 0xA5, 2},     // Alt+Tab
      {"\x1b\x18", 0x2D, 2},   // Ctrl+Alt+x: Alt counts first
      {"\x1b\x1b[A", 152, 4},  // Alt+Up as Esc before the sequence
      {"\x1b[", 0x1A, 2},      // Alt+[ once nothing follows (more_may_come false below)
      {"\x1b[Z", 0x0F, 3},     // Shift+Tab
  };
  for (const auto& c : cases) {
    const bool more = std::string_view(c.bytes) != "\x1b[";
    const Decoded d = console::decode_terminal(c.bytes, more);
    EXPECT_EQ(d.kind, Decoded::Kind::Key) << c.bytes + 1;
    EXPECT_EQ(d.key, c.scan << 8) << c.bytes + 1 << ": " << (d.key >> 8);
    EXPECT_EQ(d.used, c.used) << c.bytes + 1;
  }
  // Combinations the PC has no code for, and Alt with a character no key
  // types, are no key at all (not Esc, not the plain key).
  for (const char* bytes : {"\x1b[1;5E", "\x1b\xC3\xA9", "\x1b[27;5;13~"}) {
    const Decoded d = console::decode_terminal(bytes, true);
    EXPECT_EQ(d.kind, Decoded::Kind::Skip) << bytes + 1;
    EXPECT_EQ(d.used, std::string_view(bytes).size()) << bytes + 1;
  }
}

TEST(KeyWords, ModifiedKeysTakenApartGiveTheSameWord) {
  using console::kAlt;
  using console::kCtrl;
  using console::kShift;
  for (const auto plain : {key::kUp, key::kDown, key::kLeft, key::kRight, key::kHome, key::kEnd,
                           key::kPgUp, key::kPgDn, key::kInsert, key::kDelete, key::function(1),
                           key::function(10), key::function(12), key::kTab}) {
    for (unsigned mods : {kShift, kCtrl, kAlt}) {
      const auto k = console::modified_key(plain, mods);
      ASSERT_TRUE(k.has_value());
      if (*k == plain) continue;  // Shift with a cursor key
      const auto parts = console::split_modified(*k);
      ASSERT_TRUE(parts.has_value()) << std::hex << *k;
      EXPECT_EQ(console::modified_key(parts->plain, parts->mods), k) << std::hex << *k;
    }
  }
  for (const char c : std::string_view("az09-=[];'`\\,./")) {
    const auto k = console::modified_key(*console::key_for_char(c), kAlt);
    ASSERT_TRUE(k.has_value()) << c;
    EXPECT_EQ(*k & 0xFF, 0) << c;
    const auto parts = console::split_modified(*k);
    ASSERT_TRUE(parts.has_value()) << c;
    EXPECT_EQ(parts->plain & 0xFF, c) << c;  // the unshifted character
    EXPECT_EQ(parts->mods, kAlt);
  }
  EXPECT_FALSE(console::split_modified(key::kUp).has_value());
  EXPECT_FALSE(console::split_modified(0x1E61).has_value());
  EXPECT_FALSE(console::modified_key(*console::key_for_char('1'), kCtrl).has_value());
}

TEST(TerminalKeys, IncompleteSequencesWaitThenFallBack) {
  // While more bytes may come, a prefix of a sequence is held back ...
  for (const char* prefix : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;", "\x1bO", "\x1b[[", "\xC3"})
    EXPECT_EQ(console::decode_terminal(prefix, true).kind, Decoded::Kind::NeedMore) << prefix + 1;
  // ... and when none came, a lone Esc is Esc.
  Decoded esc = console::decode_terminal("\x1b", false);
  EXPECT_EQ(esc.kind, Decoded::Kind::Key);
  EXPECT_EQ(esc.key, key::kEsc);
  EXPECT_EQ(esc.used, 1u);
  Decoded cut = console::decode_terminal("\x1b[1", false);
  EXPECT_EQ(cut.kind, Decoded::Kind::Skip);
  EXPECT_EQ(cut.used, 3u);
}

TEST(TerminalKeys, UnknownSequencesAndForeignCharactersAreSkippedWhole) {
  struct Case {
    const char* bytes;
    size_t used;
  } cases[] = {
      {"\x1b[99~x", 5}, {"\x1b[?25hx", 6}, {"\x1bOzx", 3}, {"\xC3\xA9x", 2}, {"\xE2\x82\xACx", 3}};
  for (const auto& c : cases) {
    const Decoded d = console::decode_terminal(c.bytes, true);
    EXPECT_EQ(d.kind, Decoded::Kind::Skip) << c.bytes + 1;
    EXPECT_EQ(d.used, c.used) << c.bytes + 1;
  }
}

}  // namespace

// A script the fuzzer found: a wait just past the longest one, by its fraction,
// among many waits with leading zeros.
TEST(KeyScript, FoundScriptWithAWaitPastTheLimitIsRefused) {
  std::ifstream in(PC_SOURCE_DIR "/tests/files/hardening/key-script-wait-past-limit.txt",
                   std::ios::binary);
  ASSERT_TRUE(in);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto parsed = console::parse_script(text);
  EXPECT_FALSE(parsed.ok());
  EXPECT_NE(parsed.error.find("bad wait <wait:000000000000001000000.1>"), std::string::npos)
      << parsed.error;
}
