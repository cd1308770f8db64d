// FAT12/FAT16 boot sectors, free-cluster counts and diskette geometry.
#include "platform/dos/fat.h"

namespace dos::fat {

namespace {

// Turns raw boot-sector and FAT bytes into volume figures, and diskette addresses into byte
// offsets, keeping no state between calls. A caller first gets a Bpb from parse_boot_sector and
// passes it on with the bytes of one FAT to count_free_clusters, which relies on the limits
// checked there. Separately, geometry_for_size picks a format by size and sector_offset places a
// sector within it.
uint16_t le16(std::span<const uint8_t> b, size_t at) {
  return uint16_t(b[at] | (b[at + 1] << 8));
}

uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}

bool power_of_two(unsigned v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// The largest cluster counts of the two FAT widths, as DOS tells them apart.
constexpr uint32_t kMaxFat12Clusters = 4084;
constexpr uint32_t kMaxFat16Clusters = 65524;

// Bytes one FAT needs for its entries (clusters 0 and 1 are reserved).
uint64_t fat_bytes_needed(uint32_t clusters, int bits) {
  uint64_t entries = uint64_t(clusters) + 2;
  // Twelve-bit entries take a byte and a half, rounded up: 2847 clusters make 2849 entries, so
  // (8547 + 1) / 2 = 4274 bytes.
  return bits == 12 ? (entries * 3 + 1) / 2 : entries * 2;
}

}  // namespace

std::optional<Bpb> parse_boot_sector(std::span<const uint8_t> boot) {
  if (boot.size() < size_t(kSectorBytes)) return std::nullopt;
  Bpb b{};
  b.bytes_per_sector = le16(boot, 11);
  b.sectors_per_cluster = boot[13];
  b.reserved_sectors = le16(boot, 14);
  b.fat_count = boot[16];
  b.root_entries = le16(boot, 17);
  b.total_sectors = le16(boot, 19);
  // A zero 16-bit count means that the 32-bit field at offset 32 holds the size.
  if (b.total_sectors == 0) b.total_sectors = le32(boot, 32);
  b.media = boot[21];
  b.sectors_per_fat = le16(boot, 22);

  if (b.bytes_per_sector < 512 || b.bytes_per_sector > 4096 || !power_of_two(b.bytes_per_sector))
    return std::nullopt;
  if (!power_of_two(b.sectors_per_cluster) || b.sectors_per_cluster > 128) return std::nullopt;
  if (b.reserved_sectors == 0 || b.fat_count == 0 || b.sectors_per_fat == 0) return std::nullopt;
  if (b.media != 0xF0 && b.media < 0xF8) return std::nullopt;

  // Rounded up to whole sectors: 224 entries of 32 bytes fill 14 sectors of 512.
  uint32_t root_sectors =
      (uint32_t(b.root_entries) * 32 + b.bytes_per_sector - 1) / b.bytes_per_sector;
  b.first_fat_sector = b.reserved_sectors;
  b.root_dir_sector = b.reserved_sectors + uint32_t(b.fat_count) * b.sectors_per_fat;
  b.first_data_sector = b.root_dir_sector + root_sectors;
  // Must come before the subtraction below, which is unsigned and would wrap.
  if (b.total_sectors <= b.first_data_sector) return std::nullopt;

  b.cluster_count = (b.total_sectors - b.first_data_sector) / b.sectors_per_cluster;
  if (b.cluster_count == 0 || b.cluster_count > kMaxFat16Clusters) return std::nullopt;
  b.fat_bits = b.cluster_count <= kMaxFat12Clusters ? 12 : 16;
  // Keeps the lookups of count_free_clusters inside a table of sectors_per_fat sectors.
  if (fat_bytes_needed(b.cluster_count, b.fat_bits) >
      uint64_t(b.sectors_per_fat) * b.bytes_per_sector)
    return std::nullopt;
  return b;
}

std::optional<uint32_t> count_free_clusters(const Bpb& bpb, std::span<const uint8_t> table) {
  if (table.size() < size_t(bpb.sectors_per_fat) * bpb.bytes_per_sector) return std::nullopt;
  uint32_t free = 0;
  for (uint32_t n = 2; n < bpb.cluster_count + 2; ++n) {
    unsigned entry;
    if (bpb.fat_bits == 12) {
      // Two entries share three bytes: cluster 2 is the low 12 bits of bytes 3 and 4, cluster 3
      // the high 12 bits of bytes 4 and 5.
      size_t at = n + n / 2;
      unsigned pair = table[at] | (table[at + 1] << 8);
      entry = (n & 1) ? pair >> 4 : pair & 0x0FFF;
    } else {
      entry = le16(table, size_t(n) * 2);
    }
    if (entry == 0) ++free;
  }
  return free;
}

std::optional<Geometry> geometry_for_size(uint64_t bytes) {
  switch (bytes) {
    case 1474560:
      return Geometry{18, 2, 80};
    case 1228800:
      return Geometry{15, 2, 80};
    case 737280:
      return Geometry{9, 2, 80};
    case 368640:
      return Geometry{9, 2, 40};
    default:
      return std::nullopt;
  }
}

std::optional<uint64_t> sector_offset(const Geometry& g, int head, int track, int sector) {
  if (head < 0 || head >= g.heads || track < 0 || track >= g.tracks || sector < 1 ||
      sector > g.sectors_per_track)
    return std::nullopt;
  // With 18 sectors and 2 heads, track 1, head 0, sector 1 is block 36, at byte 18432.
  uint64_t lba = (uint64_t(track) * g.heads + head) * g.sectors_per_track + uint64_t(sector - 1);
  return lba * kSectorBytes;
}

}  // namespace dos::fat
