// The FAT12 and FAT16 file systems of diskettes and their images, read as DOS
// read them: the BIOS parameter block of the boot sector, the count of free
// clusters in the first FAT, and the diskette formats by size. Pure functions
// over bytes; the drive layer (drives.cpp) does the reading.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace dos::fat {

inline constexpr int kSectorBytes = 512;  // a diskette sector

// What the boot sector's parameter block says, checked for sense.
struct Bpb {
  uint16_t bytes_per_sector;    // 512, 1024, 2048 or 4096
  uint8_t sectors_per_cluster;  // a power of two, 1 to 128
  uint16_t reserved_sectors;    // before the first FAT, at least 1
  uint8_t fat_count;            // copies of the FAT, at least 1
  uint16_t root_entries;        // 32-byte entries of the root directory
  uint32_t total_sectors;       // of the whole volume
  uint8_t media;                // the media descriptor byte
  uint16_t sectors_per_fat;     // length of one FAT
  // Derived.
  uint32_t first_fat_sector;   // = reserved_sectors
  uint32_t root_dir_sector;    // first sector of the root directory
  uint32_t first_data_sector;  // cluster 2 starts here
  uint32_t cluster_count;      // data clusters (numbered 2 .. cluster_count + 1)
  int fat_bits;                // 12 or 16
};

// Parses and checks the boot sector (at least its first 512 bytes). Nothing
// when the block makes no sense for a FAT12/FAT16 volume: a zero or odd
// sector size, a cluster size that is no power of two, no FAT, a FAT too
// short for its clusters, a volume too small for its own tables, or more
// clusters than FAT16 can number.
std::optional<Bpb> parse_boot_sector(std::span<const uint8_t> boot);

// Counts the free (zero) entries of clusters 2 .. cluster_count + 1 in one
// copy of the FAT. `table` must hold the whole FAT (sectors_per_fat sectors);
// a shorter table gives nothing.
std::optional<uint32_t> count_free_clusters(const Bpb& bpb, std::span<const uint8_t> table);

// The geometry of a standard diskette format.
struct Geometry {
  int sectors_per_track;
  int heads;
  int tracks;
};

// The diskette format of an image or device of `bytes` bytes: 1,474,560
// (18 sectors, 2 heads, 80 tracks), 1,228,800 (15, 2, 80), 737,280 (9, 2, 80)
// or 368,640 (9, 2, 40). Nothing for any other size.
std::optional<Geometry> geometry_for_size(uint64_t bytes);

// The byte offset of sector `sector` (counted from 1) at `head` and `track`,
// or nothing when the address lies outside the geometry.
std::optional<uint64_t> sector_offset(const Geometry& g, int head, int track, int sector);

}  // namespace dos::fat
