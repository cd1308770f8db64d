// VIEWR: the text viewer. Reads a whole text file into memory and shows it in
// a full-screen framed window, one line of scrolling per Up or Down key: the
// text rows move through the BIOS scroll service and only the line that comes
// into view is drawn. F1 shows the logo panel, Esc ends the program.
#include "viewr/VIEWR.h"

#include <sys/stat.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "platform/console/cp437.h"
#include "platform/console/unicode.h"
#include "platform/dos/dos.h"
#include "platform/textwin/textwin.h"
#include "viewr/DWAIT.h"

namespace viewr {

namespace {

constexpr int32_t kMaxFile = 32700;           // longest file shown, in bytes
constexpr int kLineSz = 142;                  // row buffer, in cells
constexpr int kLineBytes = 4 * kLineSz;       // the bytes of a UTF-8 row's text
constexpr int kCurrFileSz = 81;               // "[NAME]" on the status row
constexpr int kNameCol = 24;                  // status column of the name
constexpr int kNameRoom = 16;                 // columns 24 to 39, up to the beginning flag
constexpr int kNameTail = kNameRoom - 2 - 3;  // what "[..." and "]" leave of a cut name
constexpr int kRowsShown = 22;                // text rows of the window
constexpr int kStatusRow = 22;                // window row of the status texts
constexpr uint8_t kEnd = 0xFF;                // end marker after the file's bytes
constexpr uint8_t kLf = 0x0A;

constexpr int kTextAtr = 0x1F;    // text rows: bright white on blue
constexpr int kBorderAtr = 0x17;  // frame: light grey on blue
constexpr int kTitleAtr = 0x3F;   // title and status texts: bright white on cyan
constexpr int kFileAtr = 0x2F;    // file name: bright white on green
constexpr int kScrollAtr = 0x11;  // rows freed by a scroll

const char* const kTitle = " Text File Display ";
const char* const kStatus = " -- <Up> <Dn> <Esc> --                                       ";
const char* const kVersion = "VIEWR - Ver. 1.00 ";
const char* const NoMem = "\n Not enought memory available.\n";

// --- state -----------------------------------------------------------------------
std::unique_ptr<uint8_t[]> ptr;   // the file, its end marker and one spare byte
int32_t lng = 0;                  // length of the file in bytes
dos::Handle in;                   // the file, open only while it is read
std::unique_ptr<char[]> Line;     // row buffer: the row's text, its blanks and a closing NUL
bool utf8 = false;                // the file is UTF-8 (else code page 437), decided at load
int rcells = 0;                   // cells the row's text takes so far (UTF-8)
bool rfull = false;               // the row's text has reached the row buffer's end (UTF-8)
int rowlen = kLineSz;             // bytes of the row buffer in use, blanks included
char CurrFile[kCurrFileSz];       // "[NAME]" in capitals
int trash = 0;                    // 1: control characters shown as their glyphs
int32_t topptr = 0;               // first byte of the line in the top text row
int32_t botptr = 0;               // first byte of the line below the bottom row; lng + 1 at the end
int32_t firstbot = 0;             // botptr of the first screen
int32_t a = 0;                    // working position, shared by the paging steps
int ccnt = 0;                     // next free position in Line
int lcnt = 0;                     // lines shown by the first fill
int x = 0, y = 0;                 // text row and column of the next line
int Bot = 0;                      // the first line is in the top row
int Eot = 0;                      // a Down ran into the end of the data
int g = 0;                        // last key code
textwin::WINDOWPTR w1 = nullptr;  // the main window
textwin::WINDOWPTR w3 = nullptr;  // the logo panel

// --- row building -------------------------------------------------------------
void blank_line() {
  std::memset(Line.get(), ' ', kLineSz);
  Line[kLineSz] = '\0';
  ccnt = 0;
  rcells = 0;
  rfull = false;
  rowlen = kLineSz;
}

// Copies the byte at `a` into the row; a line longer than the row buffer is
// cut to it. A UTF-8 line is cut at a character's start, once its cells
// would pass the row buffer's 142 (or its bytes the room for them).
void copy_byte() {
  const auto b = static_cast<uint8_t>(ptr[a]);
  if (!utf8) {
    if (ccnt < kLineSz) Line[ccnt++] = static_cast<char>(b);
    return;
  }
  if ((b & 0xC0) != 0x80) {  // a character begins here
    const std::string_view rest(reinterpret_cast<const char*>(ptr.get()) + a,
                                static_cast<size_t>(lng - a));
    const console::Utf8Char c = console::utf8_at(rest, 0);
    const int w = c.ch < 0x20 ? 1 : console::char_cells(c.ch);
    if (rcells + w > kLineSz || ccnt + static_cast<int>(c.len) > kLineBytes) rfull = true;
    if (!rfull) rcells += w;
  }
  if (!rfull) Line[ccnt++] = static_cast<char>(b);
}

// Writes the built row at text row x. A row whose text would be empty (a NUL
// first, shown as such) becomes a single blank; without the switch the NUL is
// blanked anyway and the rest of the line stays. A UTF-8 row's text is
// followed by the blanks that make it 142 cells, as the blank-filled buffer
// does for a code page 437 row.
void show_line() {
  if (utf8) {
    const int pad = kLineSz - rcells;
    std::memset(Line.get() + ccnt, ' ', static_cast<size_t>(pad));
    rowlen = ccnt + pad;
    Line[rowlen] = '\0';
  }
  if (Line[0] == '\0' && trash == 1) {
    Line[0] = ' ';
    Line[1] = '\0';
  }
  clr_trash();
  if (utf8) {
    textwin::wn_putu(w1, x, y, Line.get());
  } else {
    textwin::wn_puts(w1, x, y, Line.get());
  }
}

// The start of the line that holds position `p`, searching back to the line
// feed before it; 0 when there is none.
int32_t line_start_at(int32_t p) {
  while (p >= 0 && ptr[p] != kLf) --p;
  return p + 1;
}

void Do_Status() {
  textwin::wn_putsa(w1, kStatusRow, 0, kStatus, kTitleAtr);
  textwin::wn_putsa(w1, kStatusRow, 60, kVersion, kTitleAtr);
  textwin::wn_putsa(w1, kStatusRow, kNameCol, CurrFile, kFileAtr);
  if (Eot) textwin::wn_putsa(w1, kStatusRow, 46, "End of File!", kTitleAtr);
  if (Bot) textwin::wn_putsa(w1, kStatusRow, 40, "Beginning of File!", kTitleAtr);
}

// One line down: the text moves up and the next line appears in the bottom row.
void Line_Down() {
  if (Eot) return;
  Update_Top(1);
  Bot = botptr == 0 ? 1 : 0;
  textwin::v_sapu(1, 1, 1, 22, 78, kScrollAtr);
  blank_line();
  while (a < lng && ptr[a] != kLf) {
    copy_byte();
    ++a;
  }
  if (a >= lng) Eot = 1;
  show_line();
  if (Eot) {
    a = lng + 1;
  } else {
    ++a;
  }
  Sav_Botom();
}

// One line up: the text moves down and the line before appears in the top row.
void Line_Up() {
  if (Bot) return;
  Update_Top(0);
  Bot = topptr == 0 ? 1 : 0;
  Eot = 0;
  textwin::v_sapd(1, 1, 1, 22, 78, kScrollAtr);
  blank_line();
  while (a < lng && ptr[a] != kLf) {
    copy_byte();
    ++a;
  }
  show_line();
}

// The file name as the user's locale spells it, in screen characters: its
// letters in capitals, each character as its glyph when the PC had one, else
// '?', as is a byte the locale cannot read.
std::string screen_name(const char* name) {
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  const locale_t before = user ? uselocale(user) : nullptr;
  std::string out;
  std::mbstate_t st{};
  const char* p = name;
  size_t left = std::strlen(name);
  while (left > 0) {
    wchar_t wc = 0;
    const size_t n = std::mbrtowc(&wc, p, left, &st);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      out += '?';
      st = std::mbstate_t{};
      ++p;
      --left;
      continue;
    }
    p += n;
    left -= n;
    const char32_t u = static_cast<char32_t>(wc);
    // Upper case by character: the capital when the PC had a glyph for it,
    // else the letter as typed.
    int b = console::unicode_to_cp437(console::upper_of(u));
    if (b < 0) b = console::unicode_to_cp437(u);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  if (user) {
    uselocale(before);
    freelocale(user);
  }
  return out;
}

// "[NAME]" cut to the status row's room for it, so that it never runs into
// the flags or the version. A cut name keeps its end, the file's own name,
// from a directory separator on when there is one in what is kept.
void Set_CurrFile(const char* name) {
  std::string shown = screen_name(name);
  if (static_cast<int>(shown.size()) + 2 > kNameRoom) {
    std::string tail = shown.substr(shown.size() - kNameTail);
    const size_t slash = tail.find('/');
    if (slash != std::string::npos && slash + 1 < tail.size()) tail.erase(0, slash);
    shown = "..." + tail;
  }
  std::snprintf(CurrFile, sizeof CurrFile, "[%s]", shown.c_str());
}

void Fail(const char* fmt, const char* arg, int code) {
  dos::printf(fmt, arg);
  dos::exit(code);
}

}  // namespace

int Sav_Top() {
  topptr = a;
  return 0;
}

int Restor_Top() {
  a = topptr;
  return 0;
}

int Sav_Botom() {
  botptr = a;
  return 0;
}

int Restor_Botom() {
  a = botptr;
  return 0;
}

int clr_trash() {
  if (trash == 1) return 0;
  for (int i = 0; i < rowlen; ++i)
    if (static_cast<uint8_t>(Line[i]) < 0x20) Line[i] = ' ';
  return 0;
}

int Update_Top(int func) {
  ccnt = 0;
  if (func == 1) {
    Restor_Top();
    while (a < lng && ptr[a] != kLf) ++a;
    if (a < lng) ++a;
    Sav_Top();
    x = kRowsShown - 1;
    Restor_Botom();
    return 0;
  }
  // Back over the line feed that ends the line before. With CR LF line ends
  // this lands on its CR; a bare line feed is found just the same, so an empty
  // line is never passed over.
  a = topptr - 2 < 0 ? 0 : line_start_at(topptr - 2);
  Sav_Top();
  if (topptr == 0) {
    a = firstbot;  // the first screen again
  } else {
    a = line_start_at(botptr - 2);
  }
  Sav_Botom();
  x = 0;
  Restor_Top();
  return 0;
}

int Do_22() {
  topptr = 0;
  Bot = 1;
  a = 0;
  while (lcnt < kRowsShown) {
    int32_t e = a;
    while (e < lng && ptr[e] != kLf) ++e;
    if (e >= lng) break;
    blank_line();
    for (; a < e; ++a) copy_byte();
    show_line();
    ++a;
    ++lcnt;
    ++x;
  }
  // A last line without a line feed still shows when there is room for it.
  if (lcnt < kRowsShown && a < lng) {
    blank_line();
    for (; a < lng; ++a) copy_byte();
    show_line();
  }
  Sav_Botom();
  firstbot = botptr;
  return 0;
}

int Do_Logo() {
  // The program's name in block letters ('#' is the full block).
  static const char* const kLogo[] = {
      "##      ##    ##########    ##########    ##      ##    ######### ",
      "##      ##        ##        ##            ##      ##    ##      ##",
      "##      ##        ##        ##            ##      ##    ##      ##",
      " ##    ##         ##        ########      ##  ##  ##    ######### ",
      "  ##  ##          ##        ##            ##  ##  ##    ##   ##   ",
      "   ####           ##        ##            ##  ##  ##    ##    ##  ",
      "    ##        ##########    ##########     ###  ###     ##     ## ",
  };
  static const char* const kCredits[] = {
      "VIEWR  -  Text File Display  -  Ver. 1.00",
      "Shows a text file one line at a time",
      "Up and Down scroll, Esc ends the viewer",
      "A program of the VELM menu suite",
  };
  w3 = textwin::wn_open(textwin::kPageBorderless, 0, 0, 80, 25, kTextAtr, kBorderAtr);
  if (!w3) {
    textwin::release_terminal();
    Fail("%s", "Window (w3) Error", 9);
  }
  textwin::wn_titla(w3, kTitle, kTitleAtr);
  for (int r = 0; r < 7; ++r) {
    char row[80];
    std::snprintf(row, sizeof row, "%s", kLogo[r]);
    for (char* p = row; *p; ++p)
      if (*p == '#') *p = static_cast<char>(0xDB);
    textwin::wn_puts(w3, 8 + r, 6, row);
  }
  for (int r = 0; r < 4; ++r) {
    // Leading blanks centre the line on the panel.
    const int pad = (80 - static_cast<int>(std::strlen(kCredits[r]))) / 2 - 14;
    const std::string text = std::string(pad > 0 ? pad : 0, ' ') + kCredits[r];
    textwin::wn_putsa(w3, 17 + r, 14, text.c_str(), kTextAtr);
  }
  textwin::wn_putsa(w3, 23, 14, "                    Press Any Key . . .", kTextAtr);
  const int watrib = textwin::v_setatr(7, 0, 0, 8);
  for (int j = 0; j < 8; ++j) {
    const int t50rib = textwin::v_setatr(7, j, 0, 8);
    textwin::wn_natrib(w3, t50rib);
    dos::delay(40);  // slow enough to be seen
  }
  textwin::wn_dmode(1);
  textwin::wn_natrib(w3, watrib);
  textwin::wn_dmode(0);
  textwin::v_getch();
  textwin::wn_close(w3);
  w3 = nullptr;
  return 0;
}

int Keys() {
  for (;;) {
    Do_Status();
    g = Wait4_User();
    switch (g) {
      case keycode::kEsc:
        Exitto();
        dos::exit(0);
      case keycode::kF1:
        Do_Logo();
        break;
      case keycode::kUp:
        Line_Up();
        break;
      case keycode::kDown:
        Line_Down();
        break;
      default:
        break;  // Enter, Home, PgUp, End, PgDn, F2..F4
    }
  }
}

int Exitto() {
  textwin::wn_close(w1);
  w1 = nullptr;
  textwin::wn_exit();
  ptr.reset();
  Line.reset();
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    dos::printf(
        "\n -- VIEWR.EXE -- Text File Display, Ver. 1.00"
        "\n Useage is -- viewr [filname.ext] [\\1]"
        "\n [filename.ext] must be in the default DIR, or specify a complete path."
        "\n [\\1] allows cr/lf and tab characters to be seen."
        "\n <Esc> will exit at any time.\n");
    dos::exit(1);
  }
  trash = 0;
  if (argc == 3) trash = std::strncmp(argv[2], "\\1", 2) == 0 ? 1 : 0;

  in = dos::open_read(argv[1]);
  struct stat st {};
  if (!in.ok() || fstat(in.fd(), &st) != 0 || S_ISDIR(st.st_mode))
    Fail("\n Can't find %s . . .\n", argv[1], 2);

  Set_CurrFile(argv[1]);

  const int64_t length = dos::filelength(in);
  if (length < 0) Fail("\n Can't find %s . . .\n", argv[1], 2);
  if (length > kMaxFile) Fail("%s", "\n File is too big for viewr!\n", 3);
  lng = static_cast<int32_t>(length);

  ptr.reset(new (std::nothrow) uint8_t[lng + 2]);
  Line.reset(new (std::nothrow) char[kLineBytes + kLineSz + 1]);
  if (!ptr || !Line) Fail("%s", NoMem, 4);

  blank_line();
  lcnt = a = ccnt = x = y = 0;

  textwin::wn_init();
  w1 = textwin::wn_open(textwin::kPageFramedExploding, 0, 0, 78, 23, kTextAtr, kBorderAtr);
  if (!w1) {
    textwin::release_terminal();
    Fail("%s", "Window (w1) Error", 9);
  }
  textwin::wn_titla(w1, kTitle, kTitleAtr);

  const int64_t got = dos::read(in, std::span<uint8_t>(ptr.get(), static_cast<size_t>(lng)));
  in = dos::Handle();
  if (got < 0) {
    Exitto();
    Fail("\n Can't find %s . . .\n", argv[1], 2);
  }
  lng = static_cast<int32_t>(got);  // a file that shrank meanwhile shows what was read
  ptr[lng] = kEnd;
  // Decided once, for the whole file: UTF-8 only when all of it is.
  utf8 = console::text_code(std::span<const uint8_t>(ptr.get(), static_cast<size_t>(lng))) ==
         console::TextCode::Utf8;

  Do_22();
  Keys();
  return 0;
}

}  // namespace viewr
