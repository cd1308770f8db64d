// TARN: shows how much of one drive is free. Tests a diskette drive with a
// BIOS sector read first, measures the drive, and draws its byte counts,
// percentages, type and volume label on one graphics screen until a key.
#pragma once

#include <cstdint>

namespace tarn {

inline constexpr int kDiskInfoSize = 81;   // the formatted volume line
inline constexpr int kVolHdrSize = 12;     // an 11-character label and its terminator
inline constexpr int kMsgSize = 50;        // the text lines of the screen
inline constexpr int kSectorSize = 512;    // one sector as read
inline constexpr int kSectorRetries = 5;   // repeats after "sector not found"
inline constexpr int kChangedRetries = 5;  // repeats after "disk changed"
inline constexpr int kNoDrive = 26;        // the index of an argument that is no letter

// --- module state ----------------------------------------------------------------
extern int16_t chk;       // drive measured, 0 = A .. 25 = Z (26: no letter)
extern int16_t save;      // the current drive before TARN changed it
extern int64_t total;     // the drive's total bytes
extern int64_t avail;     // its available bytes (used up by the percentage count)
extern uint64_t OnepctT;  // one percent of total
extern uint32_t pct;      // percent empty, as counted
extern uint32_t Rpct;     // percent used: r100 - pct
extern const uint32_t r100;
extern char DiskInfo[kDiskInfoSize];  // "Volume Name = ..."
extern char DiskVolHdr[kVolHdrSize];  // the label or "None found."
extern uint8_t buffer[kSectorSize];   // the last sector read
extern int16_t result;                // BIOS status of the last read
extern bool GraphOn;                  // the graphics screen is up

// --- procedures ----------------------------------------------------------------------
// The program: command line, drive test, measurement, screen, key. Ends the
// process with the program's exit code.
int main(int argc, char** argv);
// Counts pct (percent empty) from avail and total, and Rpct from it.
void Pct_Count();
// The same two for a mounted file system, as df counts them: Rpct, the
// percent used, is used out of used + avail rounded up; pct is the rest.
// `used` and `left` (available) are in one unit, clusters say.
void Df_Pct_Count(uint64_t used, uint64_t left);
// Reads one sector of diskette drive Dr (0 = A) and acts on the BIOS status:
// reports faults, ends the program with code 9 on a fatal one, sets
// DiskVolHdr after a good read. Returns 0 whenever it returns.
int16_t Ck_Drive(int16_t Dr, int16_t head, int16_t track, int16_t Sector);
// The drive type of drive chk from its media byte: 14, 12, 7, 3 (diskettes),
// 1 (hard drive) or 0.
int16_t FatInfo();
// The star field: 500 one-degree arcs at random places in StarColor.
int16_t Stars(int16_t StarColor);
// The title panel, drawn into page 1 (never shown).
int16_t About_Tarn();

}  // namespace tarn
