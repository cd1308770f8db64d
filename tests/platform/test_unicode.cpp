// The encoding decision, UTF-8 decoding, cell widths, accents and upper case.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/unicode.h"

using console::TextCode;

// The decision covers the whole text: one malformed sequence makes all of it code page 437, even
// next to valid UTF-8. Plain ASCII reads the same either way and counts as code page 437.
TEST(Unicode, AFileIsUtf8OnlyWhenAllOfItIsAndItHasAMultiByteCharacter) {
  struct Case {
    const char* what;
    std::string bytes;
    TextCode code;
  };
  const Case cases[] = {
      {"empty", "", TextCode::Cp437},
      {"ASCII only", "@BLUE,WHITE,\r\n!Main\r\n", TextCode::Cp437},
      {"accents", "Caf\xC3\xA9 M\xC3\xBCnchen\r\n", TextCode::Utf8},
      {"dash and wide", "\xE2\x80\x94 \xE6\x97\xA5", TextCode::Utf8},
      {"four bytes", "\xF0\x9F\x98\x80", TextCode::Utf8},
      {"last of Unicode", "\xF4\x8F\xBF\xBF", TextCode::Utf8},
      // Code page 437 text: frames, boxes, shades, accents.
      {"double frame", "\xC9\xCD\xCD\xBB\r\n\xBA x \xBA\r\n\xC8\xCD\xCD\xBC\r\n", TextCode::Cp437},
      {"single frame", "\xDA\xC4\xC4\xBF\r\n\xB3 x \xB3\r\n\xC0\xC4\xC4\xD9\r\n", TextCode::Cp437},
      {"shades", "\xB0\xB1\xB2\xDB", TextCode::Cp437},
      {"cp437 accents", "caf\x82 M\x81nchen", TextCode::Cp437},
      {"UTF-8 and one cp437 byte", "Caf\xC3\xA9 \x82", TextCode::Cp437},
      // What UTF-8 forbids.
      {"overlong", "\xC0\x80", TextCode::Cp437},
      {"overlong three", "\xE0\x80\xAF", TextCode::Cp437},
      {"surrogate", "\xED\xA0\x80", TextCode::Cp437},
      {"past U+10FFFF", "\xF4\x90\x80\x80", TextCode::Cp437},
      {"cut at the end", "ok \xC3", TextCode::Cp437},
      {"lone continuation", "\xA9", TextCode::Cp437},
  };
  for (const auto& c : cases) EXPECT_EQ(console::text_code(c.bytes), c.code) << c.what;
}

TEST(Unicode, DecodingMovesOnOverMalformedBytes) {
  // E2 80 begins a three-byte character, but FF cannot continue it. Each of these three bytes then
  // gives one replacement character of length 1, so decoding picks up again exactly at F0.
  const std::string text = "a\xC3\xA9\xE2\x80\xFF\xF0\x9F\x98\x80";
  struct Step {
    char32_t ch;
    size_t len;
  };
  const Step steps[] = {{'a', 1},
                        {0xE9, 2},
                        {console::kReplacementChar, 1},
                        {console::kReplacementChar, 1},
                        {console::kReplacementChar, 1},
                        {0x1F600, 4}};
  size_t at = 0;
  for (const auto& s : steps) {
    const auto u = console::utf8_at(text, at);
    EXPECT_EQ(u.ch, s.ch) << at;
    EXPECT_EQ(u.len, s.len) << at;
    // Advancing by the decoded length must land on the end of the text: 1 + 2 + 1 + 1 + 1 + 4 = 10
    // bytes. A length of 0 is given only there, so a loop like this one moves on even over bad
    // bytes.
    at += u.len;
  }
  EXPECT_EQ(at, text.size());
  EXPECT_EQ(console::utf8_at(text, at).len, 0u);
  // These characters take one, two, three, three and four bytes in UTF-8, so each encoded length
  // makes the round trip.
  for (const char32_t ch : {U'a', U'é', U'—', U'日', U'\U0001F600'})
    EXPECT_EQ(console::utf8_at(console::utf8_of(ch), 0).ch, ch);
}

TEST(Unicode, CellsOfCharacters) {
  EXPECT_EQ(console::char_cells(U'a'), 1);
  EXPECT_EQ(console::char_cells(U'é'), 1);
  EXPECT_EQ(console::char_cells(U'Ω'), 1);
  EXPECT_EQ(console::char_cells(U'日'), 2);
  EXPECT_EQ(console::char_cells(U'\uFF21'), 2);  // fullwidth A
  // Combining marks are drawn over the character before them and take no cell of their own.
  EXPECT_EQ(console::char_cells(0x0301), 0);
  EXPECT_EQ(console::char_cells(0x0308), 0);
}

TEST(Unicode, UpperCaseByCharacter) {
  EXPECT_EQ(console::utf8_upper("café crème"), "CAFÉ CRÈME");
  EXPECT_EQ(console::utf8_upper("łódź żółć"), "ŁÓDŹ ŻÓŁĆ");
  // The capital of ÿ lies outside Latin-1, at U+0178, so no fixed offset from the small letter
  // finds it. ß stays because its usual capital form is two letters.
  EXPECT_EQ(console::utf8_upper("ÿ ő š ž ß 1-a"), "Ÿ Ő Š Ž ß 1-A");
  // Bytes that are not UTF-8 stay as they are.
  EXPECT_EQ(console::utf8_upper("a\x82z"), "A\x82Z");
}

TEST(Unicode, AccentedLettersAndTheirMarks) {
  struct Case {
    // base is the plain letter with its case kept, and mark is the combining character. Both are 0
    // when the character does not come apart, as with Æ, ß or a plain a.
    char32_t ch;
    char base;
    char32_t mark;
  };
  const Case cases[] = {
      {U'à', 'a', 0x0300}, {U'É', 'E', 0x0301}, {U'ô', 'o', 0x0302}, {U'ñ', 'n', 0x0303},
      {U'ü', 'u', 0x0308}, {U'Å', 'A', 0x030A}, {U'ç', 'c', 0x0327}, {U'ő', 'o', 0x030B},
      {U'š', 's', 0x030C}, {U'ž', 'z', 0x030C}, {U'ą', 'a', 0x0328}, {U'ż', 'z', 0x0307},
      {U'ā', 'a', 0x0304}, {U'ğ', 'g', 0x0306}, {U'ł', 'l', 0x0337}, {U'Ø', 'O', 0x0338},
      {U'đ', 'd', 0x0335}, {U'ÿ', 'y', 0x0308}, {U'Ÿ', 'Y', 0x0308}, {U'İ', 'I', 0x0307},
      {U'Æ', 0, 0},        {U'ß', 0, 0},        {U'×', 0, 0},        {U'a', 0, 0},
      {U'Ω', 0, 0},
  };
  for (const auto& c : cases) {
    const auto a = console::accented_of(c.ch);
    EXPECT_EQ(a.base, c.base) << static_cast<uint32_t>(c.ch);
    EXPECT_EQ(a.mark, c.mark) << static_cast<uint32_t>(c.ch);
  }
  EXPECT_EQ(console::compose('e', 0x0301), U'é');
  EXPECT_EQ(console::compose('o', 0x030B), U'ő');
  // So compose does not undo accented_of for every letter: ł comes apart into l and 0x0337, but
  // those two do not go back together. A result of 0 means there is no composed character.
  EXPECT_EQ(console::compose('l', 0x0337), 0u);  // a stroke is no accent
  EXPECT_EQ(console::compose('q', 0x0301), 0u);
}
