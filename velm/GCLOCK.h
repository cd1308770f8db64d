// GCLOCK: the idle timer. Measures how long the keyboard has been idle from the
// time of day and starts the screen saver when the configured time is reached.
#pragma once

#include <cstdint>
#include <ctime>

namespace velm {

inline constexpr int kTimeOutSize = 7;  // six characters and the terminator

extern int16_t TmFg;                    // 1: the idle check runs
extern int32_t ScrSav;                  // idle seconds before the saver starts
extern char TimeOut[kTimeOutSize];      // the idle setting as written ("never" at load)
extern int32_t time_in;                 // second of the day the idle period began; 0: not yet
extern int32_t time_out;                // second of the day at the latest check
extern int32_t elaps;                   // time_out - time_in
extern int32_t hrs, min, sec;           // time of the latest check
extern char chrs[3], cmin[3], csec[3];  // the same as two-digit text
extern char TimeBuf[30];                // date-and-time text of the latest check
extern std::time_t timer;               // calendar time of the latest check
extern std::tm tblock;                  // its local broken-down time

// One idle check; starts the saver when at least Intrvl seconds have passed.
int16_t TimeOfDay(int32_t Intrvl);
// Runs the screen saver, takes the key that ended it and redraws the page.
int16_t ScrSavr();
// Restarts the idle count and redraws the current page.
int16_t Reset_Sleep();
// Reads the time of day into TimeBuf.
int16_t GeTime();

// Takes a "timeout=" setting (the text after "="): sets TimeOut, ScrSav and
// TmFg. "never", no number, or 0 or less turns the saver off.
void Set_TimeOut(const char* setting);
// The idle flag the current TimeOut and ScrSav call for (0 or 1).
int16_t TimeOut_Flag();

// Puts this module's state back as the program finds it at its start (see
// Reset_State).
void Reset_GCLOCK();

}  // namespace velm
