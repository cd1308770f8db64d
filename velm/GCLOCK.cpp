// GCLOCK: the idle timer. The time of day is read only to measure how long the
// keyboard has been idle; when the configured time is reached the screen saver
// runs as a program of its own on the same console.
#include "velm/GCLOCK.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "grafic/grafic.h"
#include "platform/dos/dos.h"
#include "velm/DO_POPUP.h"
#include "velm/GWAIT.h"
#include "velm/INDXMODL.h"
#include "velm/VELM.h"

namespace velm {

int16_t TmFg = 0;
int32_t ScrSav = 0;
char TimeOut[kTimeOutSize] = "never";
int32_t time_in = 0;
int32_t time_out = 0;
int32_t elaps = 0;
int32_t hrs = 0, min = 0, sec = 0;
char chrs[3] = {}, cmin[3] = {}, csec[3] = {};
char TimeBuf[30] = {};
std::time_t timer = 0;
std::tm tblock = {};

namespace {

constexpr int32_t kDaySeconds = 86400;
constexpr const char* kSaverName = "moxil";

bool Is_Program(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// The screen saver: beside VELM's own program, then in the current
// directory, then along PATH. Empty when it is nowhere.
std::string Find_Saver() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && Is_Program(self.parent_path() / kSaverName))
    return (self.parent_path() / kSaverName).string();
  const auto here = std::filesystem::current_path(ec);
  if (!ec && Is_Program(here / kSaverName)) return (here / kSaverName).string();
  return dos::find_program(kSaverName).value_or("");
}

// A word for the shell, quoted so that no character in it is special.
std::string Shell_Quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// The saver could not run: VELM says so in a box of its own, over whatever
// display it is shown on, until a key is pressed; that key does nothing else.
void Saver_Failed(const std::string& first, const std::string& second) {
  constexpr int kLeft = 20, kTop = 50, kCharW = 8, kMaxChars = 73;  // 8x8 font, inside the screen
  std::string lines[] = {first, second, " Press a Key"};
  std::size_t widest = 0;
  for (std::string& l : lines) {
    // A long path keeps its end, where the program's own name stands.
    if (l.size() > kMaxChars) l = " ..." + l.substr(l.size() - (kMaxChars - 4));
    if (l.size() > widest) widest = l.size();
  }
  Do_PopUp2(1, kLeft, kTop, kLeft + kCharW * static_cast<int>(widest) + 16, kTop + 60);
  for (int k = 0; k < 3; ++k) grafic::Do_A_Line(8, 12 + 16 * k, 15, 0, lines[k].c_str());
  Take_Key();
  Do_PopUp2(0);
}

// The key or the mouse event that ended the saver is waiting: take all of it,
// so that nothing of it reaches the page.
void Take_Waker() {
  dos::input_wait(-1);
  if (dos::inputhit() == 2)
    dos::mouse_read();
  else if (dos::getch() == 0)
    dos::getch();
}

}  // namespace

int16_t GeTime() {
  timer = dos::time();
  tblock = dos::localtime(timer);
  std::snprintf(TimeBuf, sizeof TimeBuf, " %s ", dos::asctime(tblock).c_str());
  return 0;
}

int16_t TimeOfDay(int32_t Intrvl) {
  std::memset(chrs, 0, sizeof chrs);
  std::memset(cmin, 0, sizeof cmin);
  std::memset(csec, 0, sizeof csec);
  GeTime();
  std::memcpy(chrs, TimeBuf + 12, 2);
  std::memcpy(cmin, TimeBuf + 15, 2);
  std::memcpy(csec, TimeBuf + 18, 2);
  hrs = std::atoi(chrs);
  min = std::atoi(cmin);
  sec = std::atoi(csec);
  const int32_t now = hrs * 3600 + min * 60 + sec;
  if (time_in == 0) time_in = now;
  time_out = now;
  elaps = time_out - time_in;
  // The seconds of the day start again at midnight.
  if (elaps < 0) elaps += kDaySeconds;
  if (elaps >= Intrvl) ScrSavr();
  return 0;
}

int16_t ScrSavr() {
  Do_PopUp(1000, 20, 50, " ScreenSaver Loading");
  const std::string saver = Find_Saver();
  if (saver.empty()) {
    Saver_Failed(std::string(" ScreenSaver ") + kSaverName + " not found -- looked beside VELM,",
                 " in the current directory and along PATH.");
  } else if (const int status = dos::system(Shell_Quote(saver).c_str());
             status == 126 || status == 127 || status < 0) {
    // The shell could not start it (126, 127), or no shell ran at all.
    Saver_Failed(" ScreenSaver could not be started:", " " + saver);
  } else {
    Take_Waker();
  }
  Reset_Sleep();
  // What the mouse did while the saver was on the screen (the second press
  // of a double click that woke it) answers nothing on the page.
  dos::mouse_flush();
  return 0;
}

int16_t Reset_Sleep() {
  time_in = 0;
  time_out = 0;
  elaps = 0;
  Current_Page();
  Viewr_Page();
  return 0;
}

void Set_TimeOut(const char* setting) {
  if (std::strncmp(setting, "never", 5) == 0) {
    std::strcpy(TimeOut, "never");
    TmFg = 0;
    return;
  }
  // The text as written, up to the line end, at most six characters.
  std::size_t n = 0;
  while (n < kTimeOutSize - 1 && setting[n] != '\0' && setting[n] != '\n' && setting[n] != '\r')
    ++n;
  std::memcpy(TimeOut, setting, n);
  TimeOut[n] = '\0';
  ScrSav = std::atoi(TimeOut);
  TmFg = TimeOut_Flag();
}

int16_t TimeOut_Flag() {
  if (std::strncmp(TimeOut, "never", 5) == 0) return 0;
  // An idle time of no seconds would start the saver again each time it ends.
  return ScrSav > 0 ? 1 : 0;
}

void Reset_GCLOCK() {
  TmFg = 0;
  ScrSav = 0;
  std::snprintf(TimeOut, sizeof TimeOut, "never");
  time_in = time_out = elaps = 0;
  hrs = min = sec = 0;
  std::memset(chrs, 0, sizeof chrs);
  std::memset(cmin, 0, sizeof cmin);
  std::memset(csec, 0, sizeof csec);
  std::memset(TimeBuf, 0, sizeof TimeBuf);
  timer = 0;
  tblock = {};
}

}  // namespace velm
