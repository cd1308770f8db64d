// VELM: the interactive menu/help application. Start-up checks and the main
// loop, the key commands (selection, pages, running an entry's command, the
// help lookup, leaving), and the small page operations: title bar, selection
// frame, blanked spots, line reads and the page's status prompt.
#include "velm/VELM.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "grafic/grafic.h"
#include "velm/DO_POPUP.h"
#include "velm/GCLOCK.h"
#include "velm/GCOLORS.h"
#include "velm/GMRESET.h"
#include "velm/GPAGE.h"
#include "velm/GSTATUS.h"
#include "velm/GWAIT.h"
#include "velm/INDXMODL.h"
#include "velm/SETFONT.h"

namespace velm {

// --- program identity and start-up state ----------------------------------------
const char progname[6] = " VELM";
const char Version[8] = "Version";
const char Ver[5] = "1.00";
const char Author[19] = "(c) the VELM team";
uint64_t Mem = 0;
const char* Already_Loaded = nullptr;
const char* VelmEnv = nullptr;
const char IMLoaded[7] = "VELM=1";
char Fil2Use[80];
std::string path;
std::unique_ptr<dos::TextStream> TextFil;
int16_t useini = 0;
int16_t g = 0;
const char velmini[9] = "VELM.INI";

// --- key commands --------------------------------------------------------------
std::unique_ptr<dos::TextStream> INI;
const char Txt[5] = "TEXT";
char Program[82];
char String2Find[81];
char Fstring[81];
char Wka[102];
char LastPg[102];

void (*Listener)(Seen, int32_t, const char*) = nullptr;

namespace {

constexpr char Resident[] = "is resident! 'Exit' returns.\n";
constexpr char NoMem[] = "Not Enough Memory...\n";
constexpr char NoEnv[] = "No Environment...\n";
constexpr char TooLong[] = "VELMDIR is longer than 70 characters...\n";
constexpr char NoTitles[] = " No Titles. -- Press any Key.";
constexpr char HelpPrompt[] = " Enter Help Title  -- :";
constexpr uint64_t kMinMem = 200000;    // bytes of free memory VELM needs
constexpr std::size_t kMaxDirLen = 70;  // "%s\VELM.MNU" must fit in 79 characters
constexpr int kTitleMax = 80;           // characters of a typed help title

// The typed title's echo stands where the text cursor is put, column 28, row
// 5: the cells of the 640x480 mode's text cursor are 8 pixels wide and 16
// high, so the echo lands right of the box's prompt, on its line. The 8x8
// glyphs sit in the middle of their 16-pixel cell.
constexpr int kEchoScreenX = (28 - 1) * 8;
constexpr int kEchoScreenY = (5 - 1) * 16 + 4;

// Back to the text mode found before graphics and ends VELM. Graphics have
// already been ended.
[[noreturn]] void Leave(int code) {
  grafic::set_Txt_mode();
  dos::textmode_last();
  dos::exit(code);
}

// Draws `text` from `from` up to the line end.
void Draw_Line_Text(int x, int y, int color, int just, const char* from) {
  char text[102];
  std::size_t n = std::strcspn(from, "\r\n");
  if (n >= sizeof text) n = sizeof text - 1;
  std::memcpy(text, from, n);
  text[n] = '\0';
  grafic::Do_A_Line(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(color),
                    static_cast<int16_t>(just), text);
}

void Upper(char* s) {
  for (; *s; ++s) *s = static_cast<char>(std::toupper(static_cast<unsigned char>(*s)));
}

// Upper case by character of text in `code`, kept to `size` bytes with its
// terminator, never cut inside a character: a UTF-8 letter such as é becomes
// É; code page 437 text takes the ASCII letters, as ever.
void Upper(char* s, std::size_t size, console::TextCode code) {
  if (code != console::TextCode::Utf8) return Upper(s);
  std::string up = console::utf8_upper(s);
  if (up.size() >= size) {
    std::size_t keep = 0;
    for (std::size_t i = 0; i < up.size();) {
      const std::size_t len = console::utf8_at(up, i).len;
      if (i + len >= size) break;
      i += len;
      keep = i;
    }
    up.resize(keep);
  }
  std::memcpy(s, up.c_str(), up.size() + 1);
}

// A typed title is UTF-8 when it is, as the keyboard of a Linux system writes it.
console::TextCode Typed_Code(const char* s) {
  return console::text_code(std::string_view(s));
}

// Reads one line from the keyboard into String2Find, echoing it in the open
// help-title box. Backspace takes back a character; Enter ends the line.
void Read_Title() {
  graph::viewporttype box{};
  graph::getviewsettings(&box);
  const int inner_right = box.right - box.left - 6;  // inside the box's frame
  const int kEchoX = kEchoScreenX - box.left;        // in the box's terms
  const int kEchoY = kEchoScreenY - box.top;
  const int fits = (inner_right - kEchoX) / 8;
  std::size_t n = 0;
  String2Find[0] = '\0';
  for (;;) {
    // The echo: the tail of the text that fits before the box's right frame.
    graph::setfillstyle(1, 1);
    graph::bar(kEchoX, kEchoY, inner_right, kEchoY + 8);
    const char* shown = String2Find;
    if (fits > 0 && n > static_cast<std::size_t>(fits)) shown += n - static_cast<std::size_t>(fits);
    grafic::TextStyle132(0, 0, 2, 1, 1, 1, 1);
    grafic::Do_A_Line(kEchoX, kEchoY, 15, 0, shown);
    const int ch = dos::getch();
    if (ch == 0) {
      dos::getch();  // extended keys are not part of a title
    } else if (ch == '\r' || ch == '\n') {
      // Clicks made while the title was typed answer nothing on the page
      // that comes next.
      dos::mouse_flush();
      return;
    } else if (ch == 8) {
      if (n > 0) String2Find[--n] = '\0';
    } else if (ch >= ' ' && ch != 127 && n < kTitleMax) {
      String2Find[n++] = static_cast<char>(ch);
      String2Find[n] = '\0';
    }
  }
}

// Selects the menu file again: re-indexes it and goes to its first page.
void Back_To_Menu() {
  useini = 0;
  InitNdx(0, TextFil.get());
  INI.reset();
  Do_Indexes(TextFil.get());
  FstPage();
  Reset_Win(1);
}

}  // namespace

// A device (/dev/zero), a pipe or a directory would be read for ever or block.
bool regular_file(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// --- text encodings ---------------------------------------------------------------

void Use_Code(console::TextCode code) {
  graph::settextencoding(code == console::TextCode::Utf8 ? graph::UTF8_TEXT : graph::CP437_TEXT);
}

std::size_t Text_Length(const char* text, console::TextCode code) {
  return code == console::TextCode::Utf8 ? console::utf8_drawn_length(text) : std::strlen(text);
}

// --- small page operations -----------------------------------------------------------

// Redraws the page at the current file position.
int Viewr_Page() {
  NbrItms = 0;
  Get_Color_Info();
  Reset_Win(1);
  Do_A_Page();
  return 0;
}

// Takes the title line and draws the title bar; with no title left in the
// file VELM ends as its exit command does.
int Get_Title() {
  if (TextLine01[0] == '!') {
    std::memset(TopLine, 0, sizeof TopLine);
    std::snprintf(TopLine, sizeof TopLine, "%s", TextLine01);
    DO_Win();
    return 0;
  }
  // The page source: the menu file, or the help file while it is shown.
  bool got = false;
  while (c_get(TopLine, sizeof TopLine) != -1) {
    got = true;
    if (TopLine[0] != ';') break;
    got = false;
  }
  if (!got) {
    Tell(Seen::No_Title);
    Do_PopUp(2000, 10, 50, NoTitles);
    Take_Key();
    A_File = nullptr;
    Fil = nullptr;
    INI.reset();
    TextFil.reset();
    grafic::Restore();
    Leave(0);
  }
  return 0;
}

// The title bar with TopLine, the page font and the cleared page area.
int DO_Win() {
  Use_Code(A_Code);
  Set_TopLine();
  Draw_Line_Text(grafic::MAXX / 2, 0, TTxt_Color, 1, TopLine[0] ? TopLine + 1 : TopLine);
  Tell(Seen::Title, 0, TopLine[0] ? TopLine + 1 : TopLine);
  Set_UserFont();
  Reset_Win(1);
  return 0;
}

// The empty title bar with its two borders, in the title font.
int Set_TopLine() {
  grafic::Set_ViewPort(0, 0, grafic::MAXX, 42, 1);
  grafic::Set_Draw_Color(TWin_Color);
  grafic::Window(TFill, TWin_Color);
  grafic::TextStyle132(1, 0, 2, UT1, UT2, UT3, UT4);
  grafic::Do_Bdr(7, 0, 3);
  grafic::Do_Bdr(1, 0, 2);
  return 0;
}

namespace {

// Entry Itm's frame in page-area terms, for the entry font's "H" of `width`:
// the cell times the text's length, two pixels more for a short text, never
// reaching MAXX.
int16_t Frame_End(int Itm, int16_t width) {
  int16_t end = static_cast<int16_t>(Itms[Itm] + Itms[Itm + 2] * width);
  if (Itms[Itm + 2] < 14) end = static_cast<int16_t>(end + 2);
  if (end >= grafic::MAXX) end = static_cast<int16_t>(grafic::MAXX - 1);
  return end;
}

}  // namespace

bool Frame_Shown = false;

// The frame of entry Itm: the entry font's cell times the text's length.
void Frame_Of(int Itm) {
  grafic::TextStyle132(2, 0, 2, 6, 5, 3, 2);
  I = static_cast<int16_t>(Itm);
  Height = static_cast<int16_t>(grafic::Get_Height("H"));
  Width = grafic::Get_Width("H");
  LineX = Itms[I];
  LineY = Itms[I + 1];
  LineL = Itms[I + 2];
  EndX = Frame_End(I, Width);
}

// Frames entry Itm in Color, in the current viewport (the page area).
int Do_Hilite(int Itm, int Color) {
  if (NbrItms <= 0) return 0;
  grafic::OverWrite();
  Frame_Of(Itm);
  grafic::Hi_Lite(LineX, LineY, EndX, static_cast<int16_t>(LineY + Height + 4),
                  static_cast<int16_t>(Color));
  Frame_Shown = Color != MainWin_Color;  // drawn in the background it is gone
  return 0;
}

// The entry at a screen point: frames as Do_Hilite draws them in the page
// area, (0, 43) to (MAXX, MAXY - 25) on the screen, which clips them.
int Entry_At(int x, int y) {
  constexpr int kPageTop = 43;
  if (NbrItms <= 0) return -1;
  if (x < 0 || x > grafic::MAXX || y < kPageTop || y > grafic::MAXY - 25) return -1;
  grafic::TextStyle132(2, 0, 2, 6, 5, 3, 2);
  const int16_t height = static_cast<int16_t>(grafic::Get_Height("H"));
  const int16_t width = grafic::Get_Width("H");
  auto holds = [&](int k) {
    const int left = Itms[k], top = kPageTop + Itms[k + 1];
    return x >= left && x <= Frame_End(k, width) && y >= top && y <= top + height + 4;
  };
  const int count = NbrItms < MaxItms ? NbrItms : MaxItms;
  if (Frame_Shown && I >= 0 && I < 3 * count && holds(I)) return I;
  for (int k = 0; k < 3 * count; k += 3)
    if (holds(k)) return k;
  return -1;
}

// Fills a spot of the page area, grown one pixel upward and kept inside the
// page area, so an entry placed low or far right never makes a bad viewport.
int Clr_A_Spot(int SX, int SY, int EX, int EY, int Style, int Color) {
  const int top_limit = 43, bottom_limit = grafic::MAXY - 25;
  int left = SX < 0 ? 0 : SX;
  int top = SY + 42 < top_limit ? top_limit : SY + 42;
  int right = EX > grafic::MAXX ? grafic::MAXX : EX;
  int bottom = EY + 43 > bottom_limit ? bottom_limit : EY + 43;
  if (left > right || top > bottom) return 0;
  grafic::Set_ViewPort(static_cast<int16_t>(left), static_cast<int16_t>(top),
                       static_cast<int16_t>(right), static_cast<int16_t>(bottom), 1);
  grafic::Set_Draw_Color(static_cast<int16_t>(Color));
  grafic::Window(static_cast<int16_t>(Style), static_cast<int16_t>(Color));
  return 0;
}

// Reads one line of at most Sz-1 characters from the page source. The rest
// of a longer line is skipped; a last line without its line end is the end of
// the file; like a read that finds nothing it leaves Wk as it was.
int c_get(char* Wk, int Sz) {
  const int32_t at = A_File ? A_File->tell() : 0;
  int n = Get_Line(A_File, Wk, Sz);
  // A UTF-8 line too long for the buffer is cut before the character that
  // would not fit whole.
  if (n > 0 && A_Code == console::TextCode::Utf8 && Wk[n - 1] != '\n') {
    int start = n - 1;
    while (start > 0 && (static_cast<unsigned char>(Wk[start]) & 0xC0) == 0x80) --start;
    const std::size_t len = console::utf8_at(std::string_view(Wk + start, n - start), 0).len;
    if (static_cast<unsigned char>(Wk[start]) >= 0xC0 && len == 1) {
      n = start;
      Wk[n] = '\0';
    }
  }
  if (n != -1) Tell(Seen::Line, at, Wk);
  return n;
}

// The page's normal status line: the prompt, the idle setting, the version.
int Viewr_More() {
  std::snprintf(StatusLn, kStatusLnSize, " %s                 ScrSavr=%s             %s %s", More,
                TimeOut, progname, Ver);
  Set_StatusLine(0, 0, StatWin_Color, StatTxt_Color);
  Set_UserFont();
  return 0;
}

// --- key commands --------------------------------------------------------------

// Acts on one key code of the input wait.
int Keys(int key) {
  switch (key) {
    case keycode::kEnter:
      Load_Prog();
      Current_Page();
      Viewr_Page();
      break;
    case keycode::kF1:
      FindData("KEYS");
      Viewr_Page();
      Reset_Win(0);
      break;
    case keycode::kF2:
      FindData(nullptr);
      Viewr_Page();
      break;
    case keycode::kF3:  // the key wait has shown the about box
      Current_Page();
      Reset_Win(0);
      break;
    case keycode::kF4:
      FindData("<");
      Viewr_Page();
      break;
    case keycode::kHome:
      FstPage();
      Viewr_Page();
      break;
    case keycode::kUp:  // Up, Left
      if (NbrItms <= 0) break;
      Do_Hilite(I, MainWin_Color);
      I = static_cast<int16_t>(I - 3);
      if (I < 0) I = Sav_I;
      Do_Hilite(I, MainTxt_Color);
      break;
    case keycode::kPgUp:
      PrevPage2();
      Viewr_Page();
      break;
    case keycode::kEnd:
      LastPage2();
      Viewr_Page();
      break;
    case Click_Code:  // a click on an entry not framed: the frame moves there
    case DClick_Code:
      if (NbrItms <= 0) break;
      Do_Hilite(I, MainWin_Color);
      Do_Hilite(Clicked, MainTxt_Color);
      if (key == DClick_Code) return Keys(keycode::kEnter);
      break;
    case keycode::kDown:  // Down, Right
      if (NbrItms <= 0) break;
      Do_Hilite(I, MainWin_Color);
      I = static_cast<int16_t>(I + 3);
      if (I >= 3 * MaxItms || Itms[I] == 0) I = 0;
      Do_Hilite(I, MainTxt_Color);
      break;
    case keycode::kPgDn:
      if (NxtPage() == 0) User_Xit();
      Viewr_Page();
      break;
    case keycode::kEsc:
      User_Xit();
    default:
      break;
  }
  return 0;
}

namespace {

// A directory as PATH may name it: without trailing slashes ("/" stays).
std::string_view Bare_Dir(std::string_view dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return dir;
}

// Runs a menu command through the shell with VELM's own directory at the end
// of its PATH, so that the programs of the suite installed beside VELM are
// found; VELM's own PATH is left as it was.
void Run_Command(const char* command) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const char* now = std::getenv("PATH");
  const std::optional<std::string> before = now ? std::optional<std::string>(now) : std::nullopt;
  const std::string with = ec ? std::string() : Commands_Path(now, self.parent_path().string());
  if (!with.empty()) setenv("PATH", with.c_str(), 1);
  dos::system(command);
  if (with.empty()) return;
  if (before)
    setenv("PATH", before->c_str(), 1);
  else
    unsetenv("PATH");
}

}  // namespace

std::string Commands_Path(const char* path, const std::string& own_dir) {
  if (own_dir.empty()) return "";
  std::string value;
  if (path) {
    value = path;
  } else {
    // What the shell searches when PATH is unset.
    const std::size_t n = confstr(_CS_PATH, nullptr, 0);
    if (n > 0) {
      value.resize(n);
      confstr(_CS_PATH, value.data(), n);
      value.resize(n - 1);
    }
  }
  const std::string_view dir = Bare_Dir(own_dir);
  std::string_view rest = value;
  while (true) {
    const std::size_t colon = rest.find(':');
    if (Bare_Dir(rest.substr(0, colon)) == dir) return "";
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return value + ":" + own_dir;
}

// Runs the selected entry's command in text mode and comes back to graphics.
int Load_Prog() {
  if (std::strncmp(Programs, Txt, 4) == 0) {
    Reset_Win(1);
    return 0;
  }
  // The command of entry k is the k-th line of the command store.
  const char* cmd = Programs;
  const char* store_end = Programs + P;
  for (int k = I / 3; k > 0 && cmd < store_end; --k) {
    const char* lf =
        static_cast<const char*>(std::memchr(cmd, '\n', static_cast<std::size_t>(store_end - cmd)));
    cmd = lf ? lf + 1 : store_end;
  }
  if (cmd >= store_end) return 0;
  const char* lf =
      static_cast<const char*>(std::memchr(cmd, '\n', static_cast<std::size_t>(store_end - cmd)));
  std::size_t len = static_cast<std::size_t>((lf ? lf : store_end) - cmd);
  if (len > 0 && cmd[len - 1] == '\r') --len;
  if (len == 0) return 0;
  // A command that begins with TEXT is never run, whatever its length.
  if (len >= 4 && std::strncmp(cmd, Txt, 4) == 0) return 0;
  if (len > static_cast<std::size_t>(kProgramMax)) {
    // Never cut a command and run the rest: it could do something else entirely.
    std::snprintf(StatusLn, kStatusLnSize, " Command longer than %d characters -- not run ",
                  kProgramMax);
    Do_PopUp(2000, 10, 50, StatusLn);
    return 0;
  }
  std::memcpy(Program, cmd, len);
  Program[len] = '\0';

  // Blank the selected entry where its frame stands.
  if (NbrItms > 0 && I >= 0 && I < 3 * MaxItms) Frame_Of(I);
  Clr_A_Spot(LineX, LineY, EndX, Height + LineY + 4, 1, MainWin_Color);
  char shown[kStatusLnSize];
  std::snprintf(shown, sizeof shown, " -- %s -- ", Program);
  Use_Code(A_Code);  // the command as its file spells it
  Do_PopUp(500, 10, 50, shown);

  grafic::set_Txt_mode();
  dos::textmode_last();
  TmFg = 0;
  time_in = 0;
  Run_Command(Program);
  dos::printf("\n %s - Press a key...", progname);
  Take_Key();
  time_in = 0;
  TmFg = TimeOut_Flag();
  grafic::Graf();
  grafic::MAXX = grafic::GetMax_X();
  grafic::MAXY = grafic::GetMax_Y();
  return 0;
}

// Remembers the title line of the help file's last page, then goes back to
// its first page.
int Sav_EndFil() {
  LastPage2();
  if (INI) {
    c_get(Wka, sizeof Wka);
    c_get(LastPg, sizeof LastPg);
  }
  FstPage();
  Reset_Win(1);
  return 0;
}

// Looks up a help page by title, or returns to the menu file ("<").
int FindData(const char* subject) {
  if (subject && subject[0] == '<') {
    Back_To_Menu();
    return 0;
  }
  if (!INI) {
    path = dos::join(grafic::VELMDIR, velmini);
    if (regular_file(path)) INI = dos::fopen(path, "rt");
    if (!INI) {
      std::snprintf(StatusLn, kStatusLnSize, "Not found - %s", path.c_str());
      Use_Code(console::text_code(std::string_view(StatusLn)));
      Do_PopUp(2000, 10, 50, StatusLn);
      Current_Page();  // the page shown before is drawn again from its start
      return 0;
    }
  }
  useini = 1;
  InitNdx(1, INI.get());
  Do_Indexes(INI.get());

  std::memset(LastPg, 0, sizeof LastPg);
  std::memset(Wka, 0, sizeof Wka);
  std::memset(String2Find, 0, sizeof String2Find);
  std::memset(Fstring, 0, sizeof Fstring);

  const bool typed = !subject || !subject[0];
  if (!typed) {
    std::snprintf(String2Find, sizeof String2Find, "%s", subject);
  } else {
    Do_PopUp2(1, 25, 50, 520, 95);
    grafic::Do_A_Line(0, 18, 15, 0, HelpPrompt);
    Read_Title();
    Upper(String2Find, sizeof String2Find, Typed_Code(String2Find));
    Do_PopUp2(0);
  }
  Upper(String2Find, sizeof String2Find, Typed_Code(String2Find));
  const std::size_t n = std::strlen(String2Find);

  INI->rewind();
  Sav_EndFil();
  bool more = c_get(Wka, sizeof Wka) != -1;
  while (more) {
    if (c_get(Wka, sizeof Wka) == -1) break;  // the line after an "@" line
    if (Wka[0] == '!') {
      std::memset(Fstring, 0, sizeof Fstring);
      if (A_Code == console::TextCode::Utf8) {
        // The whole title in capitals, then its first n bytes: a capital may
        // be longer than its small letter.
        char title[sizeof Wka];
        std::snprintf(title, sizeof title, "%s", Wka + 1);
        Upper(title, sizeof title, A_Code);
        for (std::size_t k = 0; k < n && k + 1 < sizeof Fstring && title[k]; ++k)
          Fstring[k] = title[k];
      } else {
        for (std::size_t k = 0; k < n && Wka[k + 1]; ++k) Fstring[k] = Wka[k + 1];
        Upper(Fstring);
      }
      if (std::strncmp(String2Find, Fstring, n) == 0) {
        if (typed) Reset_Win(1);
        Current_Page();
        return 0;
      }
      // Past the last page's title: an empty one (a last page without a title
      // line) never ends the search early.
      if (LastPg[0] && std::strncmp(Wka, LastPg, std::strlen(LastPg)) == 0) break;
    }
    // Past the last slot the index wraps to the first page: that is the end.
    if (NxtPage() == 0) break;
    more = c_get(Wka, sizeof Wka) != -1;
  }

  std::snprintf(StatusLn, kStatusLnSize, "No HELP for - %s", String2Find);
  Use_Code(Typed_Code(StatusLn));
  Do_PopUp(2500, 10, 50, StatusLn);
  Back_To_Menu();
  return 0;
}

// Leaves VELM: the exit pop-up, the menu file closed, graphics ended, code 0.
void User_Xit() {
  std::snprintf(StatusLn, kStatusLnSize, "%s -- Exits", progname);
  Do_PopUp(1000, grafic::MAXX / 2 - 65, grafic::MAXY / 2, StatusLn);
  A_File = nullptr;
  Fil = nullptr;
  INI.reset();
  TextFil.reset();
  grafic::Restore();
  Leave(0);
}

// --- start-up and main loop --------------------------------------------------------

void Reset_State() {
  Mem = 0;
  Already_Loaded = nullptr;
  VelmEnv = nullptr;
  std::memset(Fil2Use, 0, sizeof Fil2Use);
  path.clear();
  useini = 0;
  g = 0;
  INI.reset();
  TextFil.reset();
  std::memset(Program, 0, sizeof Program);
  std::memset(String2Find, 0, sizeof String2Find);
  std::memset(Fstring, 0, sizeof Fstring);
  std::memset(Wka, 0, sizeof Wka);
  std::memset(LastPg, 0, sizeof LastPg);
  Frame_Shown = false;
  Reset_DO_POPUP();
  Reset_GCLOCK();
  Reset_GCOLORS();
  Reset_GPAGE();
  Reset_GSTATUS();
  Reset_GWAIT();
  Reset_INDXMODL();
  grafic::Reset_State();
}

int main(int /*argc*/, char** /*argv*/) {
  dos::printf("\n%s - %s %s %s", progname, Version, Ver, Author);
  bool refused = false;
  if (dos::kDosMajor < 5) refused = true;
  dos::printf("\n DOS ver is %d.%d", dos::kDosMajor, dos::kDosMinor);
  Mem = dos::farcoreleft();
  Already_Loaded = dos::getenv("VELM");
  if (Already_Loaded) {
    dos::printf("\n%s %s\n", progname, Resident);
    refused = true;
  }
  if (Mem < kMinMem) {
    dos::printf("\n%s %s", progname, NoMem);
    refused = true;
  }
  VelmEnv = dos::getenv("VELMDIR");
  if (!VelmEnv) {
    dos::printf("\n%s %s", progname, NoEnv);
    refused = true;
  } else if (std::strlen(VelmEnv) > kMaxDirLen) {
    dos::printf("\n%s %s", progname, TooLong);
    refused = true;
  }
  if (refused) dos::exit(9);

  std::snprintf(grafic::VELMDIR, sizeof grafic::VELMDIR, "%s", VelmEnv);
  dos::putenv(IMLoaded);
  dos::printf("\n%s %s", progname, VelmEnv);
  dos::delay(1000);

  I = 0;
  P = 0;
  std::snprintf(Fil2Use, sizeof Fil2Use, "%s", dos::join(grafic::VELMDIR, "VELM.MNU").c_str());
  if (auto found = dos::searchpath(Fil2Use)) {
    path = *found;
    if (regular_file(path)) TextFil = dos::fopen(path, "r+t");
  }
  if (!TextFil) {
    dos::printf("\n Not found - %s\n", Fil2Use);
    dos::exit(8);
  }

  InitNdx(useini, TextFil.get());
  Do_Indexes(TextFil.get());

  grafic::Initgrafics();
  grafic::MAXX = grafic::GetMax_X();
  grafic::MAXY = grafic::GetMax_Y();
  grafic::SetBkgColor(0);

  std::snprintf(StatusLn, kStatusLnSize, "%s Loading", progname);
  Do_PopUp(1000, grafic::MAXX / 2 - 65, grafic::MAXY / 2, StatusLn);

  FstPage();
  Get_Color_Info();
  Get_Title();
  DO_Win();
  Do_A_Page();

  for (;;) {
    g = Wait4_User();
    Reset_Win(0);
    Keys(g);
  }
}

}  // namespace velm
