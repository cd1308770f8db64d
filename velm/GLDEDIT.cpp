// GLDEDIT: lets the user edit the menu file with a text editor, then indexes
// it again and shows its first page.
#include "velm/GLDEDIT.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "grafic/grafic.h"
#include "platform/dos/dos.h"
#include "velm/GWAIT.h"
#include "velm/INDXMODL.h"
#include "velm/VELM.h"

namespace velm {

namespace {

// A setting like "code --wait" split into its words (no quoting).
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t k = 0;
  while (k < text.size()) {
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
    const std::size_t start = k;
    while (k < text.size() && text[k] != ' ' && text[k] != '\t') ++k;
    if (k > start) out.emplace_back(text.substr(start, k - start));
  }
  return out;
}

// The editor: $VISUAL, else $EDITOR, else nano, else vi, the first that is
// found; its words (program and options). Empty when there is none.
std::vector<std::string> Find_Editor() {
  std::vector<std::vector<std::string>> choices;
  for (const char* var : {"VISUAL", "EDITOR"}) {
    if (const char* value = std::getenv(var)) choices.push_back(Words(value));
  }
  choices.push_back({"nano"});
  choices.push_back({"vi"});
  for (auto& words : choices) {
    if (!words.empty() && dos::find_program(words[0])) return words;
  }
  return {};
}

}  // namespace

int16_t Type_Text() {
  grafic::set_Txt_mode();
  dos::textmode_last();
  dos::clrscr();
  // The file the menu was opened from: the same search as at start-up.
  const std::string menu = dos::searchpath(Fil2Use).value_or(std::string(Fil2Use));
  std::vector<std::string> args = Find_Editor();
  if (!args.empty()) {
    args.push_back(menu);
    dos::spawnlp(args[0], args);
  }
  dos::printf("    Press any key to return to VELM . . .");
  Take_Key();
  // Editors often write a new file in place of the old one: open the menu
  // again so that the index describes the file as the editor left it. What
  // is no longer a regular file there leaves the menu as it was.
  if (regular_file(menu))
    if (auto edited = dos::fopen(menu, "r+t")) TextFil = std::move(edited);
  useini = 0;
  InitNdx(0, TextFil.get());
  Do_Indexes(TextFil.get());
  FstPage();
  grafic::Graf();
  grafic::MAXX = grafic::GetMax_X();
  grafic::MAXY = grafic::GetMax_Y();
  // The whole first page, so that its entries and commands are those of the
  // edited file.
  Viewr_Page();
  return 0;
}

}  // namespace velm
