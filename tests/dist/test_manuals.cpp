// The manual pages: each renders without a warning, and each names the
// environment variables and the exit codes of its program as the README's
// Settings and Exit codes tables give them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

namespace {

using test_util::sh;
using test_util::slurp;

const std::string kSource = PC_SOURCE_DIR;

enum class Console { Shared, Own };

struct Page {
  const char* program;
  const char* file;
  // Shared: the program runs on the shared console, so the console's PC_*
  // settings and the codes of the README's "all" row are its own too.
  // Own: it makes a headless console of its own and ignores them.
  Console console;
  // README settings that this program does not read.
  std::set<std::string> not_read;
};

const Page kPages[] = {
    {"velm", "man/velm.1", Console::Shared, {"PC_DRIVE_A", "PC_DRIVE_Z"}},
    {"tarn", "man/tarn.1", Console::Shared, {"VELMDIR", "VELM", "PC_TEXT", "PC_FREEMEM"}},
    {"moxil",
     "man/moxil.1",
     Console::Shared,
     {"VELMDIR", "VELM", "PC_TEXT", "PC_FREEMEM", "PC_DRIVE_A", "PC_DRIVE_Z"}},
    {"viewr",
     "man/viewr.1",
     Console::Shared,
     {"VELMDIR", "VELM", "PC_TEXT", "PC_FREEMEM", "PC_SCALE", "PC_FULLSCREEN", "PC_DRIVE_A",
      "PC_DRIVE_Z"}},
    {"velm-check", "man/velm-check.1", Console::Own, {"VELM"}},
};

// The lines of the README section headed `title`, up to the next heading.
std::vector<std::string> readme_section(const std::string& title) {
  std::istringstream in(slurp(kSource + "/README.md"));
  std::vector<std::string> lines;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0)
      inside = line == "## " + title;
    else if (inside)
      lines.push_back(line);
  }
  return lines;
}

// The cells of a markdown table row.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::string cell;
  for (std::size_t k = 1; k < row.size(); ++k) {
    if (row[k] == '|') {
      out.push_back(cell);
      cell.clear();
    } else {
      cell += row[k];
    }
  }
  return out;
}

// True for a name as environment variables are named: A-Z, 0-9 and _.
bool is_name(const std::string& s) {
  if (s.empty() || !std::isupper(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isupper(static_cast<unsigned char>(c)) &&
        !std::isdigit(static_cast<unsigned char>(c)) && c != '_')
      return false;
  return true;
}

// True when `text` holds `name` as a whole word.
bool names_word(const std::string& text, const std::string& name) {
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || !word(text[at - 1])) && (end == text.size() || !word(text[end]))) return true;
  }
  return false;
}

// Every `NAME` of the first column of the README's Settings table.
std::set<std::string> readme_variables() {
  std::set<std::string> names;
  for (const std::string& line : readme_section("Settings")) {
    if (line.rfind("| `", 0) != 0) continue;
    const std::string first = cells(line).at(0);
    for (std::size_t open = first.find('`'); open != std::string::npos;) {
      const std::size_t close = first.find('`', open + 1);
      if (close == std::string::npos) break;
      const std::string quoted = first.substr(open + 1, close - open - 1);
      if (is_name(quoted)) names.insert(quoted);
      open = first.find('`', close + 1);
    }
  }
  return names;
}

// The codes of a row of the README's Exit codes table ("0 ...; 1 ...").
std::set<int> readme_codes(const std::string& program) {
  std::set<int> codes;
  for (const std::string& line : readme_section("Exit codes")) {
    const auto c = cells(line);
    if (c.size() < 2) continue;
    if (c[0].find(" " + program + " ") == std::string::npos) continue;
    std::istringstream items(c[1]);
    std::string item;
    while (std::getline(items, item, ';')) codes.insert(std::stoi(item));
  }
  return codes;
}

// The roff text of the page's section `title` (.SH TITLE up to the next .SH).
std::string man_section(const std::string& file, const std::string& title) {
  std::istringstream in(slurp(kSource + "/" + file));
  std::string text, line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind(".SH ", 0) == 0)
      inside = line == ".SH " + title;
    else if (inside)
      text += line + "\n";
  }
  return text;
}

// The codes a page's EXIT STATUS section lists as tags (".TP" then ".B N").
std::set<int> man_codes(const std::string& file) {
  std::set<int> codes;
  std::istringstream in(man_section(file, "EXIT STATUS"));
  std::string line, last;
  while (std::getline(in, line)) {
    const std::string code = line.rfind(".B ", 0) == 0 ? line.substr(3) : "";
    const bool digits = !code.empty() && code.find_first_not_of("0123456789") == std::string::npos;
    if (last == ".TP" && digits) codes.insert(std::stoi(code));
    last = line;
  }
  return codes;
}

TEST(Manuals, RenderWithoutWarnings) {
  if (!test_util::have("groff")) GTEST_SKIP() << "groff is not installed";
  int pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/man")) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 3 || name[name.size() - 2] != '.' ||
        !std::isdigit(static_cast<unsigned char>(name.back())))
      continue;
    ++pages;
    EXPECT_EQ(sh("groff -ww -z -t -man '" + entry.path().string() + "' 2>&1; echo rc=$?"), "rc=0\n")
        << name;
  }
  EXPECT_GT(pages, 0) << "no manual pages in man/";
}

TEST(Manuals, NameEveryVariableAndExitCodeOfTheirProgram) {
  const std::set<std::string> variables = readme_variables();
  ASSERT_TRUE(variables.count("VELMDIR")) << "the README's Settings table was not found";
  const std::set<int> all = readme_codes("all");
  ASSERT_FALSE(all.empty()) << "the README's Exit codes table has no row for all programs";
  for (const Page& page : kPages) {
    const std::string environment = man_section(page.file, "ENVIRONMENT");
    for (const std::string& name : variables) {
      if (page.not_read.count(name)) continue;
      if (page.console == Console::Own && name.rfind("PC_", 0) == 0) continue;
      EXPECT_TRUE(names_word(environment, name)) << page.file << " does not name " << name;
    }
    std::set<int> codes = readme_codes(page.program);
    EXPECT_FALSE(codes.empty()) << page.program;
    if (page.console == Console::Shared) codes.insert(all.begin(), all.end());
    EXPECT_EQ(man_codes(page.file), codes) << page.file;
  }
}

TEST(Manuals, MenuFormatPageNamesEveryLineKindAndColour) {
  const std::string page = slurp(kSource + "/man/velm.mnu.5");
  for (const char* marker : {"\n.BI ; ", "\n.BI @ ", "\n.BI ! ", "\n.BI & ", "\n.BI timeout= ",
                             "\n.BI %..... ", "\n.BI ^ ", "\n.BI # ", "\n.BI $ "})
    EXPECT_NE(page.find(marker), std::string::npos) << marker;
  for (const char* colour :
       {"BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA", "BROWN", "LIGHT GRAY", "DARK GRAY",
        "LIGHT BLUE", "LIGHT GREEN", "LIGHT CYAN", "LIGHT RED", "LIGHT MAGENTA", "YELLOW", "WHITE"})
    EXPECT_NE(page.find(colour), std::string::npos) << colour;
  for (const char* section : {"LINE KINDS", "COLOURS", "SIZES", "LIMITS", "EXAMPLE"})
    EXPECT_NE(page.find("\n.SH " + std::string(section) + "\n"), std::string::npos) << section;
}

}  // namespace
