// The menu shell over menu and help files that break the format's limits:
// every one ends in the documented way, with no fault and no hang. Run under
// the sanitizer build, the same runs catch reads and writes past the buffers.
#include "run.h"

using namespace hardening;

namespace {

// Walks every key of the shell's table over whatever the file holds: the
// selection, the pages both ways, a command, the help lookups (typed too),
// the about box, and the way back to the menu.
const char* const kTour =
    "<Down><Down><Down><Up><Left><Right><Enter><Space><PgDn><PgUp><End><PgUp><Home>"
    "<F1><Down><PgDn><PgUp><End><Home><F4><F3><Space><F2>KEYS<Enter><Down><PgDn><PgUp><F4>"
    "<F2>NO SUCH TITLE<Enter><Space><Space><F2><lt><Enter><Space><Down><Enter><Space><Esc>";

std::string page(int k, int entries = 1) {
  std::vector<std::string> l = {"@BLUE,WHITE,BLUE,YELLOW,", "!Page " + std::to_string(k)};
  for (int e = 0; e < entries; ++e) {
    // Three digits each for x and y: a page of more entries than fit would
    // write positions the file format cannot hold.
    const int x = 10 + (e % 4) * 150, y = 10 + (e / 4) * 14;
    EXPECT_LE(y, 999) << "entry " << e;
    char pos[24];
    std::snprintf(pos, sizeof pos, "%03d%03d", x, y);
    l.push_back(pos + std::string("Entry ") + std::to_string(e));
  }
  for (int e = 0; e < entries; ++e) l.push_back("&echo " + std::to_string(e) + " >> \"$OUT/ran\"");
  l.push_back(";");  // the file's last line is its end mark
  return crlf(l);
}

std::string help_pages(int n) {
  std::string s;
  for (int k = 0; k < n; ++k)
    s += crlf({"@CYAN,BLACK,CYAN,BLACK,", k == n - 1 ? "!KEYS" : "!HELP " + std::to_string(k),
               "&TEXT", "010010Help page " + std::to_string(k)});
  return s;
}

struct MenuCase {
  const char* what;
  std::string menu;
  std::string help;  // "" for no help file
  std::vector<int> codes = {0, 124};
  const char* printed = "";  // on standard output
  const char* drawn = "";    // a text drawn on the screen
};

std::vector<MenuCase> menu_cases() {
  std::vector<MenuCase> cases;
  const std::string help = help_pages(3);
  {
    std::string l(1000, 'x');
    std::string e = "010010" + std::string(994, 'E');
    std::string c = "&" + std::string(999, 'c');
    cases.push_back({"lines of 1000 characters",
                     crlf({"@BLUE,WHITE,BLUE,YELLOW," + std::string(976, 'Q'), "!" + l, e, c,
                           "$010100" + l, "timeout=" + l, "%" + l, "^" + l, "#" + l, l}),
                     help});
  }
  {
    std::string bin;
    for (int i = 0; i < 2048; ++i) bin += static_cast<char>((i * 37 + 11) & 0xFF);
    cases.push_back({"binary bytes", bin, bin});
    cases.push_back({"binary bytes after a good page", page(0, 3) + bin, help});
  }
  {
    std::string nul = crlf({"@BLUE,WHITE,BLUE,YELLOW,", std::string("!Ti\0tle", 7),
                            std::string("010010En\0try", 12), std::string("&ec\0ho", 6),
                            std::string("\0\0\0\0\0\0\0\0", 8), std::string("$\0\0\0\0\0\0x", 8)});
    cases.push_back({"NUL bytes", nul, nul});
  }
  cases.push_back({"no page marker",
                   crlf({"!Title", "010010Entry", "&echo x"}),
                   help,
                   {0},
                   "",
                   " No Titles. -- Press any Key."});
  {
    std::string fifty, fiftyone;
    for (int k = 0; k < 50; ++k) fifty += page(k);
    fiftyone = fifty + page(50);
    cases.push_back({"50 pages", fifty, help_pages(60)});
    cases.push_back({"51 pages", fiftyone, help, {0}, "Menu has more than 50 pages."});
  }
  cases.push_back({"101 entries", page(0, 101), help});
  {
    std::vector<std::string> l = {"@BLUE,WHITE,BLUE,YELLOW,", "!Store"};
    for (int e = 0; e < 40; ++e) l.push_back("010" + std::to_string(100 + e) + "E");
    for (int e = 0; e < 40; ++e) l.push_back("&" + std::string(95, 'a' + e % 26));
    cases.push_back({"commands overflowing the store", crlf(l), help});
  }
  {
    const std::string name(40, 'R');
    cases.push_back(
        {"colour fields of 40 characters",
         crlf({"@" + name + "," + name + "," + name + "," + name + ",TSize=" + name, "!Colours",
               "^" + name, "#" + name, "%....." + name, "010010Entry", "&TEXT"}),
         help});
  }
  cases.push_back({"coordinates of 999",
                   crlf({"@BLUE,WHITE,BLUE,YELLOW,", "!Far", "999999Far entry", "999000Right",
                         "000999Down", "$999999Far text", "&echo a", "&echo b", "&echo c"}),
                   help});
  cases.push_back({"help file without pages", page(0, 2), crlf({"; nothing", "!KEYS"})});
  cases.push_back({"empty menu file", "", help, {0}, "", " No Titles. -- Press any Key."});
  return cases;
}

}  // namespace

TEST(HardeningVelm, MenuAndHelpFilesPastTheFormatsLimits) {
  for (const auto& c : menu_cases()) {
    SCOPED_TRACE(c.what);
    const fs::path dir = menu_dir();
    write_file(dir / "VELM.MNU", c.menu);
    if (!c.help.empty()) write_file(dir / "VELM.INI", c.help);
    Program r;
    r.program = "velm";
    r.keys = kTour;
    r.env["VELMDIR"] = dir.string();
    const Outcome o = run(r, dir);
    expect_clean(o, c.what);
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), o.code), c.codes.end())
        << c.what << ": exit code " << o.code << "\n"
        << o.out;
    if (*c.printed) {
      EXPECT_TRUE(o.has(c.printed)) << o.out;
    }
    if (*c.drawn) {
      EXPECT_TRUE(o.drew(c.drawn)) << o.trace;
    }
  }
}
