// Disk drives as DOS and the BIOS showed them, given meaning on Linux.
//
// A drive letter names a directory (the file system it lies on), a diskette
// image file or a block device:
//   - PC_DRIVE_<letter>=PATH maps the letter (capital A to Z) to PATH;
//   - C: is the root file system "/" unless mapped otherwise;
//   - A: and B: are the diskette drives: /dev/fd0 and /dev/fd1 when those
//     exist; with nothing there they are drives holding no diskette;
//   - any other letter without a mapping does not exist.
//
// DOS numbers drives from 0 = A for the current-drive pair and from 1 = A
// (0 = the current drive) for the space and allocation queries, as the run
// time did. The BIOS numbers diskette drives 0 = A and 1 = B.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace dos {

// --- the current drive ----------------------------------------------------------
// getdisk: the current drive, 0 = A. C: when the program starts.
int getdisk();
// setdisk: makes `drive` (0 = A) the current drive when it exists; otherwise
// the current drive stays. Returns the number of drive letters (26).
int setdisk(int drive);

// --- free space (DOS function 36h) --------------------------------------------------
// The free-space record. The counts are 64-bit: today's disks overflow the
// 16-bit fields DOS had.
struct dfree {
  uint64_t df_avail;  // available clusters
  uint64_t df_total;  // total clusters
  uint64_t df_bsec;   // bytes per sector
  uint64_t df_sclus;  // sectors per cluster; 0xFFFF when the query failed
  // Clusters in use. On a Linux file system the blocks it keeps in reserve
  // (for root, say) are neither in use nor available, so used + avail can
  // fall short of total; on a FAT volume used is total - avail.
  uint64_t df_used;
  bool df_fs;  // measured from a mounted file system (as df measures it)
};
inline constexpr uint64_t kDfreeFailed = 0xFFFF;
// getdfree: the free space of `drive` (0 = current, 1 = A). A directory gives
// what statvfs says, as df does: all blocks (f_blocks), the blocks available
// to the user (f_bavail) and those in use (f_blocks - f_bfree). A FAT12 or
// FAT16 image or device gives its free and total clusters from the boot
// sector and the first FAT. A block device that holds no FAT volume but is
// mounted gives its file system, as a directory. A drive that does not
// exist, holds nothing or whose boot sector makes no sense leaves
// kDfreeFailed in df_sclus.
void getdfree(unsigned drive, dfree* info);

// --- allocation information (DOS function 1Ch) ---------------------------------------
struct fatinfo {
  uint32_t fi_sclus;  // sectors per cluster; 0xFF when the query failed
  uint8_t fi_fatid;   // the media descriptor byte
  uint64_t fi_nclus;  // number of clusters
  int32_t fi_bysec;   // bytes per sector
};
// getfat: the allocation information of `drive` (0 = current, 1 = A). The
// media byte is the boot sector's for an image or device, 0xF8 (fixed disk)
// for a directory or a mounted device that holds no FAT volume.
void getfat(unsigned drive, fatinfo* info);

// --- the BIOS disk service (INT 13h) ------------------------------------------------------
// BIOS status codes of the disk service.
enum DiskStatus : int {
  kDiskOk = 0x00,
  kDiskBadCommand = 0x01,
  kDiskAddressMark = 0x02,  // no address mark: an unformatted diskette
  kDiskWriteProtect = 0x03,
  kDiskSectorNotFound = 0x04,
  kDiskResetFailed = 0x05,
  kDiskChanged = 0x06,
  kDiskBadCrc = 0x10,
  kDiskControllerFailure = 0x20,
  kDiskSeekFailed = 0x40,
  kDiskTimeout = 0x80,  // not ready: no diskette in the drive
  kDiskNotReady = 0xAA,
  kDiskUndefined = 0xBB,
};
// biosdisk: `cmd` 0 resets the drive, 1 reports the last status (0), 2 reads
// `nsects` sectors into `buffer` (512 bytes each) starting at `sector`
// (counted from 1) of `head` and `track` of diskette drive `drive` (0 = A,
// 1 = B). Returns the BIOS status. On an image or device the address becomes
// an offset through its diskette format (1.44 MB, 1.2 MB, 720 KB, 360 KB); an
// address outside it answers 0x04; a file of no diskette size reads as an
// unformatted diskette (0x02); a drive with no diskette (nothing at its
// path, or a pipe or character device there) answers 0x80; a
// directory has no sectors to read (0x01). Other commands answer 0x01.
int biosdisk(int cmd, int drive, int head, int track, int sector, int nsects,
             std::span<uint8_t> buffer);

// A stand-in for the sector service: when set, biosdisk hands every call to
// it. An empty function puts the real service back.
using SectorService = std::function<int(int cmd, int drive, int head, int track, int sector,
                                        int nsects, std::span<uint8_t> buffer)>;
void set_sector_service(SectorService service);

// A diskette image held in memory for diskette drive `drive` (0 = A, 1 = B):
// while one is set the drive reads these bytes, as it would an image file of
// their size, and its path is not looked at. Nothing takes the image away.
// The bytes stay the caller's and must outlive their use.
void set_drive_image(int drive, std::optional<std::span<const uint8_t>> image);

// The path a drive letter stands for (0 = A), or nothing when no path is
// mapped (a diskette drive with no device, or a letter that does not exist).
std::optional<std::string> drive_path(int drive);

}  // namespace dos
