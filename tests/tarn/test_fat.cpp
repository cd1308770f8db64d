// The FAT reader over byte literals: boot sectors, free clusters, geometry.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dos/fat.h"

using namespace dos::fat;

namespace {

// The defaults describe one consistent 1.44 MB diskette, so a test names just the fields it
// changes. Designated initialisers must follow this declaration order.
struct BootFields {
  uint16_t bps = 512;
  uint8_t spc = 1;
  uint16_t reserved = 1;
  uint8_t fats = 2;
  uint16_t root = 224;
  uint16_t total16 = 2880;
  uint8_t media = 0xF0;
  uint16_t spf = 9;
  uint32_t total32 = 0;
};

std::vector<uint8_t> boot(const BootFields& f) {
  std::vector<uint8_t> b(512, 0);
  b[0] = 0xEB;
  b[1] = 0x3C;
  b[2] = 0x90;
  // Boot sector fields are little-endian: 512, or 0x0200, is stored as 0x00 and then 0x02.
  auto put16 = [&](size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  put16(11, f.bps);
  b[13] = f.spc;
  put16(14, f.reserved);
  b[16] = f.fats;
  put16(17, f.root);
  put16(19, f.total16);
  b[21] = f.media;
  put16(22, f.spf);
  for (int i = 0; i < 4; ++i) b[32 + i] = uint8_t(f.total32 >> (8 * i));
  b[510] = 0x55;
  b[511] = 0xAA;
  return b;
}

}  // namespace

TEST(FatBootSector, StandardDisketteLayout) {
  auto bpb = parse_boot_sector(boot({}));
  ASSERT_TRUE(bpb);
  // One reserved sector and two FATs of 9 put the root directory at 1 + 2 * 9 = 19. Its 224
  // entries of 32 bytes fill 14 sectors, so data starts at 33 and 2880 - 33 = 2847 clusters
  // remain, below the 4085 where FAT16 begins.
  EXPECT_EQ(bpb->root_dir_sector, 19u);
  EXPECT_EQ(bpb->first_data_sector, 33u);
  EXPECT_EQ(bpb->cluster_count, 2847u);
  EXPECT_EQ(bpb->fat_bits, 12);
  EXPECT_EQ(bpb->media, 0xF0);
}

TEST(FatBootSector, LargeVolumeIsFat16AndUsesThe32BitTotal) {
  // 40,000 sectors of 2 clusters each, counted in the 32-bit field.
  BootFields f{.bps = 512,
               .spc = 2,
               .reserved = 1,
               .fats = 2,
               .root = 512,
               .total16 = 0,
               .media = 0xF8,
               .spf = 80,
               .total32 = 40000};
  auto bpb = parse_boot_sector(boot(f));
  ASSERT_TRUE(bpb);
  EXPECT_EQ(bpb->fat_bits, 16);
  EXPECT_EQ(bpb->first_data_sector, 1u + 160u + 32u);
  // 39807 data sectors make 19903 clusters of two; the odd sector left over belongs to no cluster.
  EXPECT_EQ(bpb->cluster_count, (40000u - 193u) / 2u);
}

TEST(FatBootSector, NonsenseIsRefused) {
  struct Case {
    const char* what;
    BootFields f;
  };
  // Fields not named keep the valid diskette defaults. Total 30 is too small because the tables
  // alone take 33 sectors. Two FAT sectors hold 682 entries of 12 bits, against 2861 clusters. The
  // last case leaves 70000 - 1 - 512 - 14 = 69473 clusters, beyond what 16-bit entries can number.
  const Case cases[] = {
      {"zero sector size", {.bps = 0}},
      {"sector size no power of two", {.bps = 513}},
      {"sector size too small", {.bps = 256}},
      {"cluster size no power of two", {.spc = 3}},
      {"no sectors per cluster", {.spc = 0}},
      {"no reserved sector", {.reserved = 0}},
      {"no FAT", {.fats = 0}},
      {"empty FAT", {.spf = 0}},
      {"media byte of no kind", {.media = 0x12}},
      {"volume smaller than its tables", {.total16 = 30}},
      {"no total at all", {.total16 = 0, .total32 = 0}},
      {"FAT too short for the clusters", {.spf = 2}},
      {"more clusters than FAT16 numbers", {.spc = 1, .total16 = 0, .spf = 256, .total32 = 70000}},
  };
  for (const Case& c : cases) EXPECT_FALSE(parse_boot_sector(boot(c.f))) << c.what;
  EXPECT_FALSE(parse_boot_sector(std::vector<uint8_t>(511, 0))) << "short sector";
  EXPECT_FALSE(parse_boot_sector(std::vector<uint8_t>(512, 0))) << "blank sector";
}

TEST(FatFreeClusters, Fat12EntriesShareBytes) {
  // A tiny volume: 10 clusters, one FAT sector.
  BootFields f{.bps = 512,
               .spc = 1,
               .reserved = 1,
               .fats = 1,
               .root = 16,
               .total16 = 1 + 1 + 1 + 10,
               .media = 0xF8,
               .spf = 1};
  auto bpb = parse_boot_sector(boot(f));
  ASSERT_TRUE(bpb);
  ASSERT_EQ(bpb->cluster_count, 10u);
  std::vector<uint8_t> table(512, 0);
  // Two 12-bit entries fill three bytes, so entry n starts at byte n + n / 2. Entry 3 starts at
  // byte 4: its low nibble goes into the high half there and its upper eight bits into byte 5. The
  // masks keep the neighbour's nibble.
  auto set12 = [&](unsigned n, unsigned v) {
    size_t at = n + n / 2;
    if (n & 1) {
      table[at] = uint8_t((table[at] & 0x0F) | ((v << 4) & 0xF0));
      table[at + 1] = uint8_t(v >> 4);
    } else {
      table[at] = uint8_t(v);
      table[at + 1] = uint8_t((table[at + 1] & 0xF0) | ((v >> 8) & 0x0F));
    }
  };
  set12(0, 0xFF8);
  set12(1, 0xFFF);
  set12(2, 0xFFF);  // even entry
  set12(3, 0x004);  // odd entry whose low nibble shares a byte with entry 2
  set12(4, 0xFFF);
  set12(11, 0xFF7);  // the last cluster, bad
  // Entry 12 lies past the last cluster and must not count.
  set12(12, 0x000);
  // Clusters are numbered from 2, so ten of them end at 11. Entries 2, 3, 4 and the bad 11 are
  // taken, which leaves 5 to 10. The 100-byte table below is refused although 12 entries need only
  // 18 bytes: the whole FAT sector is required.
  EXPECT_EQ(count_free_clusters(*bpb, table), 10u - 4u);
  EXPECT_FALSE(count_free_clusters(*bpb, std::span<const uint8_t>(table).first(100)));
}

TEST(FatFreeClusters, Fat16Entries) {
  BootFields f{.bps = 512,
               .spc = 1,
               .reserved = 1,
               .fats = 1,
               .root = 16,
               .total16 = 0,
               .media = 0xF8,
               .spf = 20,
               .total32 = 1 + 20 + 1 + 5000};
  auto bpb = parse_boot_sector(boot(f));
  ASSERT_TRUE(bpb);
  ASSERT_EQ(bpb->fat_bits, 16);
  std::vector<uint8_t> table(20 * 512, 0);
  // Marks the first two clusters and the last one, 5001, so a count that starts or stops one entry
  // off gives a wrong total.
  for (unsigned n : {2u, 3u, 5000u + 1u}) table[n * 2] = 0xFF, table[n * 2 + 1] = 0xFF;
  EXPECT_EQ(count_free_clusters(*bpb, table), 5000u - 3u);
}

TEST(FatGeometry, DisketteSizesAndTheirRootDirectorySector) {
  // Each format's first root-directory sector, addressed by head, track and
  // sector as the drive test reads it, and its number counted from 0.
  struct Case {
    uint64_t bytes;
    int spt, heads, tracks;
    int head, track, sector;
    uint64_t lba;
  };
  const Case cases[] = {
      {1474560, 18, 2, 80, 1, 0, 2, 19},
      {1228800, 15, 2, 80, 1, 0, 1, 15},
      {737280, 9, 2, 80, 0, 0, 8, 7},
      {368640, 9, 2, 40, 0, 0, 6, 5},
  };
  for (const Case& c : cases) {
    auto g = geometry_for_size(c.bytes);
    ASSERT_TRUE(g) << c.bytes;
    EXPECT_EQ(g->sectors_per_track, c.spt);
    EXPECT_EQ(g->heads, c.heads);
    EXPECT_EQ(g->tracks, c.tracks);
    // Sectors count from 1, heads and tracks from 0. For 1.44 MB, head 1, track 0, sector 2 is 1 *
    // 18 + (2 - 1) = 19.
    EXPECT_EQ(sector_offset(*g, c.head, c.track, c.sector), c.lba * 512) << c.bytes;
    // The last sector of the diskette is the last 512 bytes of the image.
    EXPECT_EQ(sector_offset(*g, c.heads - 1, c.tracks - 1, c.spt), c.bytes - 512);
    EXPECT_FALSE(sector_offset(*g, 0, 0, 0));
    EXPECT_FALSE(sector_offset(*g, 0, 0, c.spt + 1));
    EXPECT_FALSE(sector_offset(*g, c.heads, 0, 1));
    EXPECT_FALSE(sector_offset(*g, 0, c.tracks, 1));
    EXPECT_FALSE(sector_offset(*g, -1, 0, 1));
  }
  // The sizes one byte either side of 1474560 show that only an exact match is accepted.
  for (uint64_t other : {0ull, 512ull, 1474559ull, 1474561ull, 2949120ull, 163840ull})
    EXPECT_FALSE(geometry_for_size(other)) << other;
}
