// The FAT boot sector and FAT readers: pure parsing of the bytes, then the
// drive layer (getdfree, getfat, the BIOS sector read) over the same bytes as
// a diskette image in drive A, held in memory: no file is written per input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/fat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  using namespace dos::fat;
  if (auto bpb = parse_boot_sector(bytes)) {
    uint64_t start = uint64_t(bpb->first_fat_sector) * bpb->bytes_per_sector;
    if (start <= size) {
      auto table = bytes.subspan(size_t(start));
      if (auto free = count_free_clusters(*bpb, table); free && *free > bpb->cluster_count)
        std::abort();
    }
  }
  if (auto g = geometry_for_size(size)) {
    for (int s : {0, 1, g->sectors_per_track, g->sectors_per_track + 1})
      if (auto off = sector_offset(*g, g->heads - 1, g->tracks - 1, s); off && *off + 512 > size)
        std::abort();
  }

  // The drive layer reads the same bytes as the diskette in drive A.
  dos::set_drive_image(0, bytes);
  dos::dfree df{};
  dos::getdfree(1, &df);
  if (df.df_sclus != dos::kDfreeFailed && df.df_avail > df.df_total) std::abort();
  dos::fatinfo fi{};
  dos::getfat(1, &fi);
  std::vector<uint8_t> sector(512);
  dos::biosdisk(2, 0, 0, 0, 1, 1, sector);
  if (auto g = geometry_for_size(size))  // the last sector of the format
    if (dos::biosdisk(2, 0, g->heads - 1, g->tracks - 1, g->sectors_per_track, 1, sector) != 0)
      std::abort();
  dos::set_drive_image(0, std::nullopt);
  return 0;
}
