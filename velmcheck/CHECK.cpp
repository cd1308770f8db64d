// velm-check: the menu checker. It does not parse the menu format itself: it
// indexes and draws every page through the shell's own procedures on a
// headless console and listens to what they meet (velm::Listener), so what it
// reports is what the shell does. Its own reading of the files is only the
// byte offsets of their lines, to name a line and column.
#include "velmcheck/CHECK.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "grafic/grafic.h"
#include "platform/console/console.h"
#include "platform/console/png.h"
#include "platform/dos/dos.h"
#include "platform/graph/graph.h"
#include "velm/GCLOCK.h"
#include "velm/GCOLORS.h"
#include "velm/GMRESET.h"
#include "velm/GPAGE.h"
#include "velm/INDXMODL.h"
#include "velm/VELM.h"

namespace velm_check {

namespace {

namespace fs = std::filesystem;

constexpr int kLineBuffer = 101;  // characters the shell's line reads take, line end included
constexpr int kMaxPages = 50;     // pages a menu file may hold, the closing "@" included

// --- the files as lines ------------------------------------------------------------

// A file's bytes and where each of its lines starts, to turn a file position
// into a line and column.
struct Source {
  std::string path;  // as reported
  std::string bytes;
  std::vector<int32_t> starts;

  int line_of(int32_t pos) const {
    auto it = std::upper_bound(starts.begin(), starts.end(), pos);
    return static_cast<int>(it - starts.begin());
  }
  int col_of(int32_t pos) const {
    const int line = line_of(pos);
    return line > 0 ? static_cast<int>(pos - starts[static_cast<std::size_t>(line - 1)]) + 1 : 1;
  }
  bool is_line_start(int32_t pos) const {
    return std::binary_search(starts.begin(), starts.end(), pos);
  }
  // Length of line `line` (from 1), its line end included.
  int32_t length_of(int line) const {
    const auto k = static_cast<std::size_t>(line - 1);
    const int32_t end = k + 1 < starts.size() ? starts[k + 1] : static_cast<int32_t>(bytes.size());
    return end - starts[k];
  }
};

std::optional<Source> load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Source s;
  s.path = path;
  s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  s.starts.push_back(0);
  for (std::size_t k = 0; k < s.bytes.size(); ++k)
    if (s.bytes[k] == '\n' && k + 1 < s.bytes.size())
      s.starts.push_back(static_cast<int32_t>(k + 1));
  return s;
}

// --- reports ------------------------------------------------------------------------

struct Counts {
  int pages = 0, entries = 0, commands = 0, errors = 0, warnings = 0;
};

bool quiet = false;
bool listing = false;
Counts counts;

void report(const Source& src, int line, int col, bool error, const std::string& text) {
  (error ? counts.errors : counts.warnings)++;
  if (quiet && !error) return;
  if (line > 0)
    std::printf("%s:%d:%d: %s: %s\n", src.path.c_str(), line, col, error ? "error" : "warning",
                text.c_str());
  else
    std::printf("%s: %s: %s\n", src.path.c_str(), error ? "error" : "warning", text.c_str());
}

std::string shown(const char* text) {
  std::string s(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return "\"" + s + "\"";
}

// --- what one page showed -------------------------------------------------------------

struct Entry {
  int32_t at;                    // file position of its line
  std::string text;              // as drawn
  int left, top, right, bottom;  // its frame, screen pixels
  int text_right;                // last pixel column of its text, screen
};

struct Command {
  int32_t at;
  std::string text;  // without the line end
  bool dropped;
};

struct Page {
  int number = 0;       // from 1
  int32_t at = 0;       // its "@" line
  int32_t line_at = 0;  // the line read last
  std::vector<Entry> entries;
  std::vector<Command> commands;
  std::set<int> long_lines;   // lines longer than the line buffer met on the page
  std::set<int> split_lines;  // of those, lines whose tail was read as a line
};

struct Walk {
  const Source* src = nullptr;
  Page page;
  bool checking = false;  // false while drawing only (renders, the help lookup)
};
Walk walk;

// Thrown by the listener where the shell would stop the program.
struct Stop {
  velm::Seen why;
  int32_t at;
};

std::string trimmed(const char* text) {
  std::string s(text);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}

graph::viewporttype viewport() {
  graph::viewporttype vp{};
  graph::getviewsettings(&vp);
  return vp;
}

void listen(velm::Seen what, int32_t value, const char* text) {
  using velm::Seen;
  if (what == Seen::Too_Many_Pages || what == Seen::No_Title) throw Stop{what, walk.page.line_at};
  if (what == Seen::Command_Dropped) {
    // The shell shows its message and waits for a key; nobody is there to press it.
    console::push_key(0x3920);
  }
  if (!walk.checking) return;
  Page& page = walk.page;
  const Source& src = *walk.src;
  const int line = src.line_of(page.line_at);
  const int col = src.col_of(page.line_at);
  switch (what) {
    case Seen::Line: {
      page.line_at = value;
      const int l = src.line_of(value);
      if (!src.is_line_start(value)) {
        page.split_lines.insert(l);
      } else if (src.length_of(l) > kLineBuffer) {
        page.long_lines.insert(l);
      }
      break;
    }
    case Seen::Title: {
      const int w = graph::textwidth(text);
      if (w > grafic::MAXX + 1)
        report(src, line, col, false,
               "title " + shown(text) + " is " + std::to_string(w) +
                   " pixels wide at its size: it runs past both edges of the screen");
      if (page.number == 1 && src.bytes[static_cast<std::size_t>(page.line_at)] != '!')
        report(src, line, col, false,
               "the first page has no \"!\" title line: this line is shown as its title");
      break;
    }
    case Seen::Entry: {
      const graph::viewporttype vp = viewport();
      Entry e{page.line_at, text, 0, 0, 0, 0, 0};
      e.text_right = vp.left + velm::Itms[value] + graph::textwidth(text) - 1;
      page.entries.push_back(e);
      break;
    }
    case Seen::Entry_Dropped:
      report(src, line, col, true,
             "entry past the " + std::to_string(velm::MaxItms) +
                 " a page holds: it is neither shown nor stored");
      break;
    case Seen::Free_Text: {
      const graph::viewporttype vp = viewport();
      const int x = velm::LineX, y = velm::LineY;
      const int w = graph::textwidth(text), h = graph::textheight(text);
      if (x > vp.right - vp.left || y > vp.bottom - vp.top)
        report(src, line, col, true,
               "free text at x " + std::to_string(x) + ", y " + std::to_string(y) +
                   " is outside the page area (" + std::to_string(vp.right - vp.left + 1) + "x" +
                   std::to_string(vp.bottom - vp.top + 1) + ")");
      else if (vp.left + x + w - 1 > grafic::MAXX)
        report(src, line, col, false,
               "free text " + shown(text) + " runs " +
                   std::to_string(vp.left + x + w - 1 - grafic::MAXX) +
                   " pixels past the right edge of the screen");
      else if (y + h > vp.bottom - vp.top + 1)
        report(src, line, col, false,
               "free text " + shown(text) + " runs past the page area's foot");
      break;
    }
    case Seen::Command:
    case Seen::Command_Dropped: {
      std::string cmd(text);
      while (!cmd.empty() && (cmd.back() == '\n' || cmd.back() == '\r')) cmd.pop_back();
      page.commands.push_back({page.line_at, cmd, what == Seen::Command_Dropped});
      if (what == Seen::Command_Dropped)
        report(src, line, col, true,
               "command does not fit the page's command store (" + std::to_string(velm::MaxPath) +
                   " bytes): VELM drops it with \"No [PATH] space\"");
      else if (cmd.size() > static_cast<std::size_t>(velm::kProgramMax) &&
               cmd.compare(0, 4, velm::Txt) != 0)
        report(src, line, col, true,
               "command is " + std::to_string(cmd.size()) +
                   " characters long: VELM runs none over " + std::to_string(velm::kProgramMax));
      break;
    }
    case Seen::Color_Unknown:
      report(src, line, col, false,
             "unknown colour name \"" + std::string(text) + "\": VELM uses " +
                 std::to_string(value) + " (black)");
      break;
    case Seen::Size_Unknown:
      report(src, line, col, false,
             "text size " + std::to_string(value) +
                 " is not in the size table (8, 10, 12, 14, 16, 18, 20, 24, 36): VELM uses 10");
      break;
    case Seen::Title_Size_Unknown:
      report(src, line, col, false,
             "title size " + std::to_string(value) +
                 " is not in the size table (7, 9, 11, 13, 15, 17, 19, 21, 23, 35): VELM uses 11");
      break;
    case Seen::Timeout: {
      const std::string setting = trimmed(text);
      const bool number =
          !setting.empty() && setting.find_first_not_of("0123456789") == std::string::npos;
      if (velm::TmFg == 0 && setting != "never" && !(number && velm::ScrSav > 0))
        report(src, line, col, false,
               "timeout=" + setting +
                   " is not a number of seconds above 0: it turns the screen saver off "
                   "(write timeout=never to say so)");
      else if (velm::TmFg == 1 && !number)
        report(src, line, col, false,
               "timeout=" + setting + " is read as " + std::to_string(velm::ScrSav) + " seconds");
      break;
    }
    default:
      break;
  }
}

// --- a page checked ----------------------------------------------------------------------

bool overlaps(const Entry& a, const Entry& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// What the shell did with the page just drawn: frames, pairings, its end.
void finish_page(const Source& src, bool menu) {
  Page& page = walk.page;
  // The frames, as the shell computes them when it draws one.
  velm::Reset_Win(0);
  const graph::viewporttype vp = viewport();
  for (std::size_t k = 0; k < page.entries.size(); ++k) {
    velm::Frame_Of(static_cast<int>(3 * k));
    Entry& e = page.entries[k];
    e.left = vp.left + velm::LineX;
    e.top = vp.top + velm::LineY;
    e.right = vp.left + velm::EndX;
    e.bottom = vp.top + velm::LineY + velm::Height + 4;
  }
  velm::I = 0;

  const int page_line = src.line_of(page.at);
  for (std::size_t k = 0; k < page.entries.size(); ++k) {
    const Entry& e = page.entries[k];
    const int line = src.line_of(e.at);
    const std::string name = "entry " + std::to_string(k + 1);
    if (e.left > vp.right || e.top > vp.bottom)
      report(src, line, 1, true, name + " is placed outside the page area");
    else if (e.bottom > vp.bottom)
      report(src, line, 1, true,
             name + "'s frame runs " + std::to_string(e.bottom - vp.bottom) +
                 " pixels below the page area");
    else if (e.text_right > grafic::MAXX)
      report(src, line, 1, false,
             name + " " + shown(e.text.c_str()) + " runs " +
                 std::to_string(e.text_right - grafic::MAXX) +
                 " pixels past the right edge of the screen");
    for (std::size_t j = 0; j < k; ++j)
      if (overlaps(page.entries[j], e))
        report(src, line, 1, false,
               name + "'s frame overlaps the frame of entry " + std::to_string(j + 1) + " (line " +
                   std::to_string(src.line_of(page.entries[j].at)) + ")");
  }

  for (int l : page.long_lines)
    if (!page.split_lines.count(l))
      report(src, l, kLineBuffer, false,
             "line is longer than " + std::to_string(kLineBuffer) +
                 " characters with its line end: VELM reads only its first " +
                 std::to_string(kLineBuffer));
  for (int l : page.split_lines)
    report(src, l, kLineBuffer, false,
           "line is longer than " + std::to_string(kLineBuffer) +
               " characters with its line end: VELM reads it as two lines");

  // Entry k runs the k-th command the store holds; a dropped command moves
  // every later entry onto the command meant for the next one.
  std::vector<const Command*> stored;
  for (const Command& c : page.commands)
    if (!c.dropped) stored.push_back(&c);
  const bool runs_nothing = !stored.empty() && stored.front()->text.compare(0, 4, velm::Txt) == 0;
  if (!runs_nothing) {
    for (std::size_t k = 0; k < page.entries.size(); ++k) {
      const Command* meant = k < page.commands.size() ? &page.commands[k] : nullptr;
      const Command* runs = k < stored.size() ? stored[k] : nullptr;
      if (meant == runs) continue;
      const int line = src.line_of(page.entries[k].at);
      const std::string name = "entry " + std::to_string(k + 1);
      if (meant && meant->dropped)
        report(src, line, 1, true,
               name + " lost its command (line " + std::to_string(src.line_of(meant->at)) + "): " +
                   (runs ? "it runs the command of line " + std::to_string(src.line_of(runs->at))
                         : std::string("it runs nothing")));
      else if (meant && runs)
        report(src, line, 1, true,
               name + " runs the command of line " + std::to_string(src.line_of(runs->at)) +
                   ", meant for a later entry: a dropped command shifted the pairing");
      else if (meant)
        report(src, line, 1, true,
               name + " runs nothing: its command (line " + std::to_string(src.line_of(meant->at)) +
                   ") went to an earlier entry after a dropped command");
    }
    if (page.entries.size() != page.commands.size())
      report(src, page_line, 1, false,
             "page " + std::to_string(page.number) + " has " + std::to_string(page.entries.size()) +
                 " entries and " + std::to_string(page.commands.size()) +
                 " commands: the n-th command belongs to the n-th entry");
  }
  if (velm::Eof)
    report(src, page_line, 1, false,
           "the last page has no closing \"@\" line: it shows the end-of-file prompt, not its "
           "own");

  if (listing) {
    std::printf("%s:%d:1: note: page %d\n", src.path.c_str(), page_line, page.number);
    for (std::size_t k = 0; k < page.entries.size(); ++k) {
      const Entry& e = page.entries[k];
      std::string runs = "runs nothing";
      if (!runs_nothing && k < stored.size()) {
        const std::string& cmd = stored[k]->text;
        if (cmd.compare(0, 4, velm::Txt) == 0)
          runs = "runs nothing (TEXT)";
        else if (cmd.size() > static_cast<std::size_t>(velm::kProgramMax))
          runs = "runs nothing (too long)";
        else
          runs = "runs line " + std::to_string(src.line_of(stored[k]->at)) + ": " + cmd;
      }
      std::printf("%s:%d:1: note: entry %zu %s %s\n", src.path.c_str(), src.line_of(e.at), k + 1,
                  shown(e.text.c_str()).c_str(), runs.c_str());
    }
  }

  if (menu) {
    ++counts.pages;
    counts.entries += static_cast<int>(page.entries.size());
    counts.commands += static_cast<int>(page.commands.size());
  }
}

// --- renders ------------------------------------------------------------------------------

std::string render_dir;
bool boxes = false;

// Every entry's frame and number, and the number of the command it runs.
void draw_boxes() {
  const Page& page = walk.page;
  int ordinal = 0;
  std::vector<int> stored_ordinal;  // the place among the page's commands of each one stored
  for (const Command& c : page.commands) {
    ++ordinal;
    if (!c.dropped) stored_ordinal.push_back(ordinal);
  }
  graph::setviewport(0, 0, grafic::MAXX, grafic::MAXY, 1);
  graph::setlinestyle(graph::SOLID_LINE, 0, graph::NORM_WIDTH);
  graph::settextstyle(graph::DEFAULT_FONT, graph::HORIZ_DIR, 1);
  graph::settextjustify(graph::LEFT_TEXT, graph::TOP_TEXT);
  for (std::size_t k = 0; k < page.entries.size(); ++k) {
    const Entry& e = page.entries[k];
    const bool paired = k < stored_ordinal.size() && stored_ordinal[k] == static_cast<int>(k + 1);
    graph::setcolor(paired ? 13 : 12);
    graph::rectangle(e.left, e.top, e.right, e.bottom);
    std::string label = std::to_string(k + 1) + ":" +
                        (k < stored_ordinal.size() ? std::to_string(stored_ordinal[k]) : "-");
    const int w = graph::textwidth(label);
    const int x = std::min(e.right - w, grafic::MAXX - w);
    const int y = e.top >= 9 ? e.top - 9 : e.bottom + 2;
    graph::setfillstyle(graph::SOLID_FILL, 0);
    graph::bar(x - 1, y - 1, x + w, y + 8);
    graph::outtextxy(x, y, label);
  }
}

void save_render(const char* kind, int number) {
  if (render_dir.empty()) return;
  if (boxes) draw_boxes();
  char name[32];
  std::snprintf(name, sizeof name, "%s-%02d.png", kind, number);
  const std::string file = (fs::path(render_dir) / name).string();
  const auto pixels = console::page(console::visual_page());
  if (!console::write_png(file, pixels, console::kWidth, console::kHeight)) {
    std::fprintf(stderr, "velm-check: cannot write %s\n", file.c_str());
    std::exit(kUnreadable);
  }
}

// --- the files walked --------------------------------------------------------------------

// Draws every page the index holds, as PgDn would show them, checking each.
void walk_pages(const Source& src, bool menu) {
  // Do_Indexes leaves the pointer on the end mark; a file without any page
  // still has its first slot.
  const int32_t end_slot = std::max<int32_t>(velm::IndxPtr, 1);
  walk.src = &src;
  for (int32_t slot = 0; slot < end_slot; ++slot) {
    // A slot at the end mark (a closing "@" line) is the end-of-file view, not a page.
    // The shell opens on the first slot whatever it holds.
    if (velm::IndxArea[slot] == velm::EofPtr && !(menu && slot == 0)) continue;
    walk.page = Page{};
    walk.page.number = static_cast<int>(slot + 1);
    walk.page.at = velm::IndxArea[slot];
    walk.page.line_at = walk.page.at;
    walk.checking = true;
    velm::IndxPtr = slot;
    velm::Current_Page();
    try {
      if (menu && slot == 0) {
        // The first page as the shell opens it at start.
        std::memset(velm::TextLine01, 0, sizeof velm::TextLine01);
        velm::Get_Color_Info();
        velm::Get_Title();
        velm::DO_Win();
        velm::Do_A_Page();
      } else {
        velm::Viewr_Page();
      }
    } catch (const Stop& stop) {
      walk.checking = false;
      report(src, src.line_of(stop.at), 1, true,
             "no title line is left from here: VELM shows \"No Titles.\" and ends");
      return;
    }
    walk.checking = false;
    finish_page(src, menu);
    save_render(menu ? "menu" : "help", walk.page.number);
  }
}

// Indexes a file through the shell's index. False when the menu file has more
// pages than the shell takes; the index then holds as many as fit.
bool index_file(dos::TextStream* file, bool help) {
  velm::useini = help ? 1 : 0;
  velm::InitNdx(velm::useini, file);
  try {
    velm::Do_Indexes(file);
    return true;
  } catch (const Stop&) {
    // Indexed again as the help file is, which keeps what fits.
    velm::useini = 1;
    velm::InitNdx(1, file);
    velm::Do_Indexes(file);
    velm::useini = 0;
    return false;
  }
}

// The checks of the bytes themselves: line ends.
void check_line_ends(const Source& src) {
  const std::string& b = src.bytes;
  for (std::size_t k = 0; k < b.size(); ++k) {
    if (b[k] == '\n' && (k == 0 || b[k - 1] != '\r')) {
      report(src, src.line_of(static_cast<int32_t>(k)), 1, false,
             "bare LF line ends (VELM reads them; the format's own are CR LF)");
      break;
    }
  }
  if (!b.empty() && b.back() != '\n')
    report(src, static_cast<int>(src.starts.size()), 1, false,
           "the last line has no line end: VELM ignores it");
}

void check_help(const std::string& dir) {
  const std::string path = dos::join(grafic::VELMDIR, velm::velmini);
  auto src = load(path);
  velm::INI = src ? dos::fopen(path, "rt") : nullptr;
  if (!src || !velm::INI) {
    Source missing;
    missing.path = path;
    report(missing, 0, 0, false, "no help file: F1 and F2 show \"Not found - " + path + "\"");
    return;
  }
  (void)dir;
  check_line_ends(*src);
  velm::path = path;
  index_file(velm::INI.get(), true);
  walk_pages(*src, false);
  // F1, as the shell looks it up.
  bool found = false;
  try {
    velm::FindData("KEYS");
    found = velm::useini == 1;
  } catch (const Stop&) {
    // Going back to a menu file of too many pages: reported already.
  }
  if (!found)
    report(*src, 0, 0, false, "no help page titled \"Keys...\": F1 shows \"No HELP for - KEYS\"");
}

[[noreturn]] void usage(int code) {
  std::fprintf(code == 0 ? stdout : stderr,
               "Usage: velm-check [--quiet] [--list] [--render DIR [--boxes]] [VELMDIR]\n"
               "Checks VELM.MNU and VELM.INI of the menu directory (default: $VELMDIR).\n");
  std::exit(code);
}

// The headless console of the checker's own: never the console of a shell it
// runs under, no script, no snapshots, no trace.
void own_console() {
  for (const char* name :
       {"PC_CONSOLE", "PC_KEYS", "PC_SNAPSHOTS", "PC_TRACE", "PC_TEXT", "PC_TEXT_TTY"})
    unsetenv(name);
  setenv("PC_DISPLAY", "headless", 1);
}

}  // namespace

int main(int argc, char** argv) {
  own_console();
  std::string dir;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (a == "--list") {
      listing = true;
    } else if (a == "--boxes") {
      boxes = true;
    } else if (a == "--render") {
      if (++k >= argc) usage(kUnreadable);
      render_dir = argv[k];
    } else if (a == "--help" || a == "-h") {
      usage(0);
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "velm-check: unknown option %s\n", a.c_str());
      usage(kUnreadable);
    } else if (dir.empty()) {
      dir = a;
    } else {
      usage(kUnreadable);
    }
  }
  if (boxes && render_dir.empty()) {
    std::fprintf(stderr, "velm-check: --boxes goes with --render DIR\n");
    return kUnreadable;
  }
  if (dir.empty()) {
    const char* env = std::getenv("VELMDIR");
    if (!env || !*env) {
      std::fprintf(stderr, "velm-check: name a menu directory or set VELMDIR\n");
      return kUnreadable;
    }
    dir = env;
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "velm-check: %s: not a directory\n", dir.c_str());
    return kUnreadable;
  }
  if (dir.size() >= sizeof grafic::VELMDIR) {
    std::fprintf(stderr, "velm-check: %s: longer than VELMDIR may be\n", dir.c_str());
    return kUnreadable;
  }
  if (!render_dir.empty()) {
    fs::create_directories(render_dir, ec);
    if (!fs::is_directory(render_dir, ec)) {
      std::fprintf(stderr, "velm-check: cannot make the directory %s\n", render_dir.c_str());
      return kUnreadable;
    }
  }

  // The menu file, found as the shell finds it.
  std::snprintf(grafic::VELMDIR, sizeof grafic::VELMDIR, "%s", dir.c_str());
  const std::string wanted = dos::join(grafic::VELMDIR, "VELM.MNU");
  const auto found = dos::searchpath(wanted);
  std::optional<Source> menu = found ? load(*found) : std::nullopt;
  if (menu) velm::TextFil = dos::fopen(*found, "rt");
  if (!menu || !velm::TextFil) {
    std::fprintf(stderr, "velm-check: cannot read %s\n", wanted.c_str());
    return kUnreadable;
  }
  velm::path = *found;
  // Reported as the user named it, when that is the file the shell opens.
  menu->path = fs::equivalent(*found, wanted, ec) ? wanted : *found;

  velm::Listener = listen;
  velm::Mem = dos::farcoreleft();

  check_line_ends(*menu);
  if (!index_file(velm::TextFil.get(), false))
    report(*menu, 0, 0, true,
           "more than " + std::to_string(kMaxPages) +
               " pages (the closing \"@\" counts): VELM stops at start with \"Menu has more than " +
               std::to_string(kMaxPages) + " pages.\"");
  grafic::Initgrafics();
  grafic::SetBkgColor(0);
  walk_pages(*menu, true);
  check_help(dir);

  if (!quiet)
    std::printf("%s: %d pages, %d entries, %d commands; %d errors, %d warnings\n",
                menu->path.c_str(), counts.pages, counts.entries, counts.commands, counts.errors,
                counts.warnings);
  std::fflush(stdout);
  dos::exit(counts.errors > 0 ? kErrors : kClean);
}

}  // namespace velm_check
