// TARN: disk free space. The command line and the drive choice, the BIOS
// drive test with its fault reports, the measurement and percentage count,
// the drive type, the star field, the about panel and the screen.
#include "tarn/TARN.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "grafic/grafic.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/graph/graph.h"

namespace tarn {

using grafic::MAXX;
using grafic::MAXY;

// --- module state ----------------------------------------------------------------
int16_t chk = 0;
int16_t save = 0;
int64_t total = 0;
int64_t avail = 0;
uint64_t OnepctT = 0;
uint32_t pct = 0;
uint32_t Rpct = 0;
const uint32_t r100 = 100;
char DiskInfo[kDiskInfoSize] = "";
char DiskVolHdr[kVolHdrSize] = "";
uint8_t buffer[kSectorSize] = {};
int16_t result = 0;
bool GraphOn = false;

namespace {

// The credits of the usage text, the about panel and the lower panel.
constexpr const char* kCredit = "Version 1.0 for Linux";
constexpr const char* kAboutTitle = "TARN -- Disk Free Space.  Version 1.0 for Linux";

// What Ck_Drive does after a BIOS status.
enum class Act {
  Quiet,    // return at once, label untouched
  Fatal,    // report, leave graphics, end with code 9
  Retry,    // "sector not found": read again up to kSectorRetries times
  Changed,  // "disk changed": report and read again
  Report,   // report and return, label untouched
};

struct Fault {
  int status;
  Act act;
  const char* text;  // follows "\n *TARN -- Drive X: "
};

constexpr Fault kFaults[] = {
    {0x01, Act::Quiet, nullptr},
    {0x02, Act::Fatal, "Unformatted Diskette. Cannot Test.\n"},
    {0x03, Act::Fatal, "Write Protected.\n"},
    {0x04, Act::Retry, "Sector not Found.\n"},
    {0x05, Act::Fatal, "Controller Reset failed.\n"},
    {0x06, Act::Changed, "Disk Changed.\n"},
    {0x07, Act::Fatal, "Drive Parameter.\n"},
    {0x08, Act::Fatal, "DMA Overrun.\n"},
    {0x09, Act::Fatal, "Attempt to perform DMA across 64k.\n"},
    {0x0A, Act::Fatal, "Bad Sector found. \n"},
    {0x0B, Act::Fatal, "Bad Track found. \n"},
    {0x0C, Act::Fatal, "Unsupported Track found. \n"},
    {0x10, Act::Fatal, "Bad CRC/ECC on Disk Read. \n"},
    {0x11, Act::Report, "CRC/ECC corrected data error. \n"},
    {0x20, Act::Fatal, "Disk Controller Failure. \n"},
    {0x40, Act::Fatal, "Seek operation failed. \n"},
    {0x80, Act::Fatal, "Not Ready. Insert a Diskette.\n"},
    {0xAA, Act::Fatal, "Not Ready. \n"},
    {0xBB, Act::Fatal, "Undefined Error. \n"},
    {0xCC, Act::Fatal, "Write Fault Error. \n"},
    {0xE0, Act::Fatal, "Status Error. \n"},
    {0xFF, Act::Fatal, "Sense Operation failed. \n"},
};

const Fault* find_fault(int status) {
  for (const Fault& f : kFaults)
    if (f.status == status) return &f;
  return nullptr;
}

void report(const Fault& f, int16_t Dr) {
  dos::printf("\n *TARN -- Drive %c: %s", char('A' + Dr), f.text);
}

// Leaves graphics (when up) and ends the program with the drive-test code.
[[noreturn]] void fatal_end(const Fault& f, int16_t Dr) {
  if (GraphOn) {
    grafic::Restore();
    grafic::set_Txt_mode();
    GraphOn = false;
  }
  report(f, Dr);
  dos::exit(9);
}

// The text styles of the screen: rows of the font size table.
void Style_S1() {
  grafic::TextStyle132(2, 0, 2, 4, 3, 2, 1);
}
void Style_S2() {
  grafic::TextStyle132(1, 0, 2, 6, 6, 1, 1);
}
void Style_S3() {
  grafic::TextStyle132(2, 0, 2, 8, 7, 4, 3);
}
void Style_S4() {
  grafic::TextStyle132(2, 0, 2, 6, 5, 3, 2);
}

// A letter's index in a 26-letter table, or kNoDrive.
int16_t letter_index(const char* table, char c) {
  for (int16_t i = 0; i < 26; ++i)
    if (table[i] == c) return i;
  return kNoDrive;
}

struct StarSpot {
  int16_t color, dx, dy, size;
};

}  // namespace

void Pct_Count() {
  OnepctT = uint64_t(total) / 100;
  pct = 0;
  while (pct < 1001) {
    // The subtraction runs unsigned and lands back in the signed count, so a
    // count that passes zero turns negative and stops the loop.
    avail = int64_t(uint64_t(avail) - OnepctT);
    if (avail > 0)
      ++pct;
    else
      break;
  }
  Rpct = r100 - pct;
}

void Df_Pct_Count(uint64_t used, uint64_t left) {
  const uint64_t room = used + left;
  if (room == 0) {
    Rpct = r100;  // nothing to hold anything: as full as the count above makes it
  } else {
    const uint64_t u100 = used * 100;
    Rpct = uint32_t(u100 / room + (u100 % room != 0));
  }
  pct = r100 - Rpct;
}

int16_t Ck_Drive(int16_t Dr, int16_t head, int16_t track, int16_t Sector) {
  int16_t retries = 0;  // repeats after "sector not found"
  int16_t changes = 0;  // repeats after "disk changed"
  for (;;) {
    result = int16_t(dos::biosdisk(2, Dr, head, track, Sector, 1, buffer) & 0xFF);
    if (result == 0) {
      if (buffer[11] == 0x08) {
        std::memcpy(DiskVolHdr, buffer, 11);
        DiskVolHdr[11] = '\0';
      } else {
        std::strcpy(DiskVolHdr, "None found.");
      }
      return 0;
    }
    const Fault* f = find_fault(result);
    if (!f) return 0;
    switch (f->act) {
      case Act::Quiet:
        return 0;
      case Act::Report:
        report(*f, Dr);
        return 0;
      case Act::Fatal:
        fatal_end(*f, Dr);
      case Act::Retry:
        if (retries < kSectorRetries) {
          ++retries;
          continue;
        }
        fatal_end(*f, Dr);
      case Act::Changed:
        // Each "disk changed" is told; a drive that keeps saying so after
        // kChangedRetries repeats is given up as a fault.
        report(*f, Dr);
        if (changes < kChangedRetries) {
          ++changes;
          continue;
        }
        if (GraphOn) {
          grafic::Restore();
          grafic::set_Txt_mode();
          GraphOn = false;
        }
        dos::exit(9);
    }
  }
}

int16_t FatInfo() {
  dos::fatinfo fi{};
  dos::getfat(unsigned(chk + 1), &fi);
  switch (fi.fi_fatid) {
    case 0xF0:
      return 14;
    case 0xFD:
      return 3;
    case 0xF9:
      return total >= 1200000 ? 12 : 7;
    case 0xF8:
      return 1;
    default:
      return 0;
  }
}

int16_t Stars(int16_t StarColor) {
  int16_t t, u, v;
  graph::setcolor(StarColor);
  for (t = 0; t < 500; ++t) {
    u = int16_t(dos::R(650));
    v = int16_t(dos::R(770));
    graph::arc(u, v, 90, 91, 130);
  }
  return 0;
}

int16_t About_Tarn() {
  grafic::set_Apage(1);
  grafic::Set_ViewPort(0, 350, MAXX, MAXY, 1);
  grafic::Clear_Win();
  grafic::Window(1, 1);
  grafic::DrawBorder(15, 0, 1);
  Style_S1();
  grafic::Do_A_Line(MAXX / 2, 15, 15, 1, kAboutTitle);
  grafic::set_Apage(0);
  return 0;
}

int main(int argc, char** argv) {
  char CapTbl[27], LwrTbl[27];
  char Msg1[kMsgSize], Msg2[kMsgSize], Msg3[kMsgSize];
  dos::dfree free{};
  std::strcpy(CapTbl, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  std::strcpy(LwrTbl, "abcdefghijklmnopqrstuvwxyz");

  if (argc < 2) {
    dos::printf("\n Disk Free Space <TARN> - %s", kCredit);
    dos::printf("\n useage is - [tarn] [driveletter] \n");
    dos::printf("\n Drives A-Z are supported.\n");
    dos::printf(" VGA GRAPHICS is required.\n");
    dos::exit(0);
  }
  const char* Dr = argv[1];

  // The drive: the argument's first character, capital or small.
  int16_t index = letter_index(CapTbl, Dr[0]);
  if (index == kNoDrive) index = letter_index(LwrTbl, Dr[0]);
  if (index == 0 || index == 1) Ck_Drive(index, 0, 0, 1);

  save = int16_t(dos::getdisk());
  chk = index;
  dos::setdisk(chk);
  dos::getdfree(unsigned(chk + 1), &free);
  if (free.df_sclus == dos::kDfreeFailed) {
    dos::setdisk(save);
    dos::printf("\n <TARN> Invalid Drive Letter ***\n");
    dos::exit(1);
  }
  avail = int64_t(free.df_avail * free.df_bsec * free.df_sclus);
  total = int64_t(free.df_total * free.df_bsec * free.df_sclus);
  std::snprintf(Msg1, sizeof Msg1, "Drive %c:", char(chk + 'A'));
  std::snprintf(Msg2, sizeof Msg2, "%" PRId64 " Bytes Available,", avail);
  std::snprintf(Msg3, sizeof Msg3, "%" PRId64 " Total Size.", total);
  dos::setdisk(save);

  // The screen. Clicks made before it (the second press of the double click
  // that started TARN from the menu) do not end it.
  dos::mouse_flush();
  if (grafic::Initgrafics() != 0) {
    dos::printf("\n Graphics error: %s\n", graph::grapherrormsg(grafic::ErrorCode).c_str());
    dos::exit(1);
  }
  GraphOn = true;
  MAXX = grafic::GetMax_X();
  MAXY = grafic::GetMax_Y();
  grafic::SetBkgColor(0);
  Stars(15);

  const int16_t H = MAXX / 2, V = MAXY / 2;
  const StarSpot spots[] = {
      {14, int16_t(H + 180), int16_t(V + 60), 1}, {15, H, int16_t(V + 50), 2},
      {1, int16_t(H - 1), int16_t(V + 51), 2},    {1, int16_t(H - 100), int16_t(V + 30), 2},
      {14, int16_t(H - 150), int16_t(V + 70), 3}, {4, int16_t(H - 151), int16_t(V + 71), 3},
      {9, int16_t(H + 250), int16_t(V + 30), 2},  {15, int16_t(MAXX - 65), int16_t(V + 65), 1},
  };
  for (const StarSpot& s : spots) {
    grafic::Set_Draw_Color(s.color);
    grafic::draw_star(s.dx, s.dy, s.size);
  }
  grafic::Set_Draw_Color(15);

  // Upper panel.
  grafic::Set_ViewPort(0, 0, MAXX, MAXY / 2, 1);
  grafic::DrawBorder(1, 0, 1);
  Style_S1();
  grafic::Do_A_Line(H, 5, 11, 1, "DISK FREE SPACE");
  Style_S2();
  grafic::Do_A_Line(15, 40, 11, 0, Msg1);
  grafic::Do_A_Line(H, 80, 15, 1, Msg2);
  grafic::Do_A_Line(H, 115, 15, 1, Msg3);
  Style_S1();
  grafic::Set_Draw_Color(13);
  grafic::draw_star(MAXX - 81, V - 101, 2);
  grafic::Set_Draw_Color(4);
  grafic::draw_star(MAXX - 86, V - 102, 2);

  if (free.df_fs)
    Df_Pct_Count(free.df_used, free.df_avail);
  else
    Pct_Count();
  if (Rpct != 0)
    std::snprintf(Msg3, sizeof Msg3, "Disk is %d percent used.", int(100 - int64_t(pct)));
  else
    std::strcpy(Msg3, " ");
  grafic::Do_A_Line(H, 180, 7, 1, Msg3);
  if (pct == 100)
    std::strcpy(Msg3, "The diskette is empty.");
  else
    std::snprintf(Msg3, sizeof Msg3, "%d percent of the disk is empty.", int(pct));
  grafic::Do_A_Line(H, 155, 7, 1, Msg3);

  Style_S3();
  grafic::Do_A_Line(H, 205, 11, 1, "PRESS ANY KEY");

  Style_S1();
  int16_t type = FatInfo();
  switch (type) {
    case 0:
      grafic::Do_A_Line(H, 45, 7, 1, "Diskette is unformatted.");
      break;
    case 1:
      grafic::Do_A_Line(H, 25, 7, 1, "Hard Drive.");
      break;
    case 12:
      grafic::Do_A_Line(H, 45, 7, 1, "1.2meg Diskette.");
      break;
    case 14:
      grafic::Do_A_Line(H, 45, 7, 1, "1.44meg Diskette.");
      break;
    case 7:
      grafic::Do_A_Line(H, 45, 7, 1, "720k Diskette.");
      break;
    case 3:
      grafic::Do_A_Line(H, 45, 7, 1, "360k Diskette.");
      break;
    default:
      break;
  }
  if (chk == 0 || chk == 1) {
    switch (type) {
      case 14:
        Ck_Drive(chk, 1, 0, 2);
        break;
      case 12:
        Ck_Drive(chk, 1, 0, 1);
        break;
      case 7:
        Ck_Drive(chk, 0, 0, 8);
        break;
      case 3:
        Ck_Drive(chk, 0, 0, 6);
        break;
      default:
        break;
    }
    std::snprintf(DiskInfo, sizeof DiskInfo, "Volume Name = %s", DiskVolHdr);
    grafic::Do_A_Line(H, 25, 15, 1, DiskInfo);
  }

  About_Tarn();

  // Lower panel.
  grafic::Set_ViewPort(0, 350, MAXX, MAXY, 1);
  grafic::DrawBorder(2, 0, 1);
  Style_S3();
  grafic::Do_A_Line(520, 10, 11, 0, "Version 1.0");
  Style_S1();
  grafic::Do_A_Line(H, 12, 7, 1, "Free space of drives A to Z");
  Style_S2();
  grafic::Do_A_Line(H, 35, 7, 1, "TARN");
  Style_S1();
  grafic::Do_A_Line(H, 75, 7, 1, "Diskettes are tested before DOS reads them.");
  grafic::Do_A_Line(H, 97, 7, 1, "Rebuilt for Linux");

  Style_S4();
  grafic::Do_A_Line(MAXX - 160, 100, 9, 0, "PRESS ANY KEY to EXIT");
  dos::delay(500);
  grafic::Set_ViewPort(0, 0, MAXX, MAXY / 2, 1);
  Style_S4();
  grafic::Do_A_Line(MAXX - 160, 10, 14, 0, "PRESS ANY KEY to EXIT");

  dos::getch_or_click();  // a key or a click ends it
  grafic::Restore();
  grafic::set_Txt_mode();
  GraphOn = false;
  dos::textmode_last();
  dos::exit(0);
}

}  // namespace tarn
