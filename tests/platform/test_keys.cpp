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
  };
  for (const auto& c : cases) {
    auto parsed = console::parse_script(c.text);
    EXPECT_FALSE(parsed.ok()) << c.text;
    EXPECT_NE(parsed.error.find(c.error_part), std::string::npos)
        << c.text << " -> " << parsed.error;
    EXPECT_TRUE(parsed.items.empty());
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
      {"\x1b[1;5A", key::kUp, 6},
      {"\x1b[5;2~", key::kPgUp, 6},
      {"\r", key::kEnter, 1},
      {"\n", key::kEnter, 1},
      {"\x7f", key::kBackspace, 1},
      {"\t", key::kTab, 1},
      {"q\x1b[A", 0x1071, 1},
      {"\x1bx", key::kEsc, 1},  // Alt+x: Esc, then x
  };
  for (const auto& c : cases) {
    const Decoded d = console::decode_terminal(c.bytes, true);
    EXPECT_EQ(d.kind, Decoded::Kind::Key) << c.bytes + 1;
    EXPECT_EQ(d.key, c.key) << c.bytes + 1;
    EXPECT_EQ(d.used, c.used) << c.bytes + 1;
  }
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
