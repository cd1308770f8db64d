// Drive letters on Linux: mapping, current drive, free space, media byte and
// the BIOS sector read over images made with mkfs.fat and mtools.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <array>
#include <fstream>

#include "platform/dos/drives.h"
#include "tarn_test_util.h"

using namespace tarn_test;

namespace {

// Drives the DOS-style drive layer the way a program would: a test points letters at directories
// or images through PC_DRIVE_ variables, asks for paths, free space, media bytes or sectors, and
// compares the answers with statvfs, raw file bytes or worked-out constants. The environment, the
// sector service and the current drive are shared by the whole process. Setup and teardown reset
// the first two but not the current drive, so a test that moves it goes back to C: itself. Drive
// numbers start at 0 for A: in drive_path, setdisk and biosdisk, but at 1 in getdfree and getfat,
// where 0 means the current drive.
class Drives : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mappings inherited from the caller's environment would make letters exist that the tests
    // expect to be absent.
    for (char c = 'A'; c <= 'Z'; ++c) ::unsetenv((std::string("PC_DRIVE_") + c).c_str());
    dos::set_sector_service({});
  }
  void TearDown() override { SetUp(); }
  static void map(char letter, const std::string& path) {
    ::setenv((std::string("PC_DRIVE_") + letter).c_str(), path.c_str(), 1);
  }
};

// Reads the file directly, past the drive layer, to give an independent value to compare with.
// Bytes beyond the end of the file stay zero.
std::array<uint8_t, 512> file_sector(const std::string& path, long lba) {
  std::array<uint8_t, 512> s{};
  std::ifstream in(path, std::ios::binary);
  in.seekg(lba * 512);
  in.read(reinterpret_cast<char*>(s.data()), 512);
  return s;
}

}  // namespace

TEST_F(Drives, LettersThatExist) {
  EXPECT_EQ(dos::drive_path(2), "/");  // C: is the root file system
  EXPECT_FALSE(dos::drive_path(3));    // D: exists only when mapped
  // Valid indexes run from 0 to 25, so 26 is the first one past Z:.
  EXPECT_FALSE(dos::drive_path(26));
  EXPECT_FALSE(dos::drive_path(-1));
  map('D', "/tmp");
  EXPECT_EQ(dos::drive_path(3), "/tmp");
  // A mapping takes precedence over the built-in root path of C:.
  map('C', "/usr");
  EXPECT_EQ(dos::drive_path(2), "/usr");
}

TEST_F(Drives, CurrentDriveStaysOnALetterThatDoesNotExist) {
  EXPECT_EQ(dos::getdisk(), 2);
  // The result is 26 even though the change is refused; only getdisk shows whether the drive
  // moved.
  EXPECT_EQ(dos::setdisk(3), 26);  // D: is not mapped
  EXPECT_EQ(dos::getdisk(), 2);
  dos::setdisk(26);
  EXPECT_EQ(dos::getdisk(), 2);
  dos::setdisk(0);  // the diskette drive exists even when empty
  EXPECT_EQ(dos::getdisk(), 0);
  map('Q', scratch().string());
  dos::setdisk(16);
  EXPECT_EQ(dos::getdisk(), 16);
  // Later tests expect to start on C:, and the fixture does not restore it.
  dos::setdisk(2);
}

TEST_F(Drives, DirectoryFreeSpaceFollowsStatvfs) {
  map('D', scratch().string());
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(scratch().c_str(), &vfs), 0);
  dos::dfree f{};
  dos::getdfree(4, &f);
  ASSERT_NE(f.df_sclus, dos::kDfreeFailed);
  // The size is stable enough to compare exactly. Free space can change between the two calls, so
  // it is only checked against bounds below.
  EXPECT_EQ(f.df_total, vfs.f_blocks);
  // f_blocks counts units of f_frsize, so a cluster must be that large for total times cluster
  // size to give the size in bytes.
  EXPECT_EQ(f.df_bsec * f.df_sclus, vfs.f_frsize);
  EXPECT_LE(f.df_avail, f.df_total);
  EXPECT_TRUE(f.df_fs);
  // In use: all blocks less the free ones, reserved ones among them.
  EXPECT_LE(f.df_used, f.df_total - f.df_avail);
  dos::fatinfo fi{};
  dos::getfat(4, &fi);
  EXPECT_EQ(fi.fi_fatid, 0xF8);
  // Drive 0 is the current drive.
  dos::setdisk(3);
  dos::dfree cur{};
  dos::getdfree(0, &cur);
  EXPECT_EQ(cur.df_total, f.df_total);
  dos::setdisk(2);
}

TEST_F(Drives, ImagesReportTheirClustersAndMediaByte) {
  // Totals and free counts are in clusters, not sectors. A 1.44 MB diskette has 2880 sectors; less
  // 1 boot sector, two FATs of 9 and 14 for the root directory, 2847 remain.
  struct Case {
    const char* name;
    int kb;
    long file_bytes;
    uint64_t total, avail, bsec, sclus;
    uint8_t media;
  };
  // 20 KB of data takes 40 one-sector clusters on a 1.44 MB diskette and 20
  // two-sector clusters on a 720 KB one.
  const Case cases[] = {
      {"free144.img", 1440, 0, 2847, 2847, 512, 1, 0xF0},
      {"used144.img", 1440, 20480, 2847, 2847 - 40, 512, 1, 0xF0},
      {"free120.img", 1200, 0, 2371, 2371, 512, 1, 0xF9},
      {"used720.img", 720, 20480, 713, 713 - 20, 512, 2, 0xF9},
      {"free360.img", 360, 0, 354, 354, 512, 2, 0xFD},
  };
  for (const Case& c : cases) {
    map('A', make_image(c.name, c.kb, "", c.file_bytes));
    dos::dfree f{};
    dos::getdfree(1, &f);
    EXPECT_EQ(f.df_total, c.total) << c.name;
    EXPECT_EQ(f.df_avail, c.avail) << c.name;
    EXPECT_EQ(f.df_bsec, c.bsec) << c.name;
    EXPECT_EQ(f.df_sclus, c.sclus) << c.name;
    // FAT has no reserved share, so used and available add up to the total exactly, unlike on a
    // mapped directory.
    EXPECT_EQ(f.df_used, c.total - c.avail) << c.name;
    EXPECT_FALSE(f.df_fs) << c.name;
    dos::fatinfo fi{};
    dos::getfat(1, &fi);
    EXPECT_EQ(fi.fi_fatid, c.media) << c.name;
    EXPECT_EQ(fi.fi_nclus, c.total) << c.name;
  }
}

TEST_F(Drives, Fat16ImageOnAnotherLetter) {
  std::string img = make_image("hard.img", 20480, "", 100000);
  map('E', img);
  dos::dfree f{};
  dos::getdfree(5, &f);
  ASSERT_NE(f.df_sclus, dos::kDfreeFailed);
  // The cluster size is taken from the answer, so the test does not depend on the one mkfs.fat
  // picks. A partly filled last cluster counts whole: with 2048-byte clusters, 100000 bytes take
  // 49.
  uint64_t cluster = f.df_bsec * f.df_sclus;
  EXPECT_EQ(f.df_total - f.df_avail, (100000 + cluster - 1) / cluster);
  // FAT12 ends at 4084 clusters. Above that the entries are 16 bits wide, and reading them as
  // 12-bit ones would miscount the free clusters.
  EXPECT_GT(f.df_total, 4084u);  // counted as FAT16
  dos::fatinfo fi{};
  dos::getfat(5, &fi);
  EXPECT_EQ(fi.fi_fatid, 0xF8);
}

TEST_F(Drives, QueriesThatFail) {
  std::string damaged = make_image("damaged.img", 1440);
  patch(damaged, 11, {0, 0});  // bytes per sector 0
  const std::pair<const char*, std::string> cases[] = {
      {"damaged boot sector", damaged},
      {"blank image", make_blank("blank.img", 1474560)},
      {"missing file", (scratch() / "none.img").string()},
      {"truncated before its FAT", make_blank("short.img", 100)},
  };
  for (const auto& [what, path] : cases) {
    map('A', path);
    dos::dfree f{};
    dos::getdfree(1, &f);
    // Failure is reported inside the structure. It starts zeroed, so the marker must have been
    // written by this call.
    EXPECT_EQ(f.df_sclus, dos::kDfreeFailed) << what;
    dos::fatinfo fi{};
    dos::getfat(1, &fi);
    EXPECT_EQ(fi.fi_sclus, 0xFFu) << what;
  }
  ::unsetenv("PC_DRIVE_A");
  dos::dfree f{};
  dos::getdfree(4, &f);  // D: not mapped
  EXPECT_EQ(f.df_sclus, dos::kDfreeFailed);
  dos::getdfree(27, &f);  // no 27th drive
  EXPECT_EQ(f.df_sclus, dos::kDfreeFailed);
}

TEST_F(Drives, SectorReadsGoThroughTheDisketteGeometry) {
  std::string img = make_image("label144.img", 1440, "MYDISK");
  map('B', img);
  uint8_t buf[512];
  // The arguments are command 2 (read), drive, head, track, sector and count. Sectors count from
  // 1, heads and tracks from 0.
  ASSERT_EQ(dos::biosdisk(2, 1, 0, 0, 1, 1, buf), 0);
  auto first = file_sector(img, 0);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), buf));
  // Head 1, track 0, sector 2 is sector 19: the root directory, label first.
  ASSERT_EQ(dos::biosdisk(2, 1, 1, 0, 2, 1, buf), 0);
  // The label fills the 11-byte name field of a directory entry, padded with spaces; the next byte
  // is the attribute, 0x08 for a volume label.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 11), "MYDISK     ");
  EXPECT_EQ(buf[11], 0x08);
  // Track 5, head 1, sector 7: (5 * 2 + 1) * 18 + 6.
  ASSERT_EQ(dos::biosdisk(2, 1, 1, 5, 7, 1, buf), 0);
  auto want = file_sector(img, 204);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), buf));
  // Two sectors at once.
  uint8_t two[1024];
  ASSERT_EQ(dos::biosdisk(2, 1, 0, 0, 1, 2, two), 0);
  auto second = file_sector(img, 1);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), two + 512));
}

TEST_F(Drives, SectorReadStatuses) {
  map('A', make_image("st144.img", 1440));
  uint8_t buf[1024];
  struct Case {
    const char* what;
    int cmd, drive, head, track, sector, nsects;
    int status;
  };
  // Positions outside the 80-track, 2-head, 18-sector geometry give 0x04, and requests that are
  // refused as such give 0x01. Three sectors need 1536 bytes, more than the 1024 in the buffer.
  const Case cases[] = {
      {"sector 19 of an 18-sector track", 2, 0, 0, 0, 19, 1, 0x04},
      {"sector 0", 2, 0, 0, 0, 0, 1, 0x04},
      {"third head", 2, 0, 2, 0, 1, 1, 0x04},
      {"track 80", 2, 0, 0, 80, 1, 1, 0x04},
      {"two sectors past the track end", 2, 0, 0, 0, 18, 2, 0x04},
      {"buffer too small for three", 2, 0, 0, 0, 1, 3, 0x01},
      {"write", 3, 0, 0, 0, 1, 1, 0x01},
      {"reset", 0, 0, 0, 0, 0, 0, 0x00},
      {"hard disk number", 2, 0x80, 0, 0, 1, 1, 0x01},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos::biosdisk(c.cmd, c.drive, c.head, c.track, c.sector, c.nsects, buf), c.status)
        << c.what;

  map('A', make_blank("odd.img", 1000000));
  EXPECT_EQ(dos::biosdisk(2, 0, 0, 0, 1, 1, buf), 0x02) << "no diskette size: unformatted";
  map('A', (scratch() / "absent.img").string());
  EXPECT_EQ(dos::biosdisk(2, 0, 0, 0, 1, 1, buf), 0x80) << "nothing at the path: not ready";
  map('A', scratch().string());
  EXPECT_EQ(dos::biosdisk(2, 0, 0, 0, 1, 1, buf), 0x01) << "a directory has no sectors";
  ::unsetenv("PC_DRIVE_A");
  // A machine with a real diskette drive may answer differently, so this is checked only where the
  // device is absent.
  if (::access("/dev/fd0", F_OK) != 0) {
    EXPECT_EQ(dos::biosdisk(2, 0, 0, 0, 1, 1, buf), 0x80) << "empty diskette drive";
  }
}

TEST_F(Drives, StandInSectorService) {
  int calls = 0;
  // No image is mapped to B:, so the status and the changed byte can come only from this function,
  // which gets the arguments as the caller gave them.
  dos::set_sector_service([&](int cmd, int drive, int head, int track, int sector, int nsects,
                              std::span<uint8_t> buffer) {
    ++calls;
    EXPECT_EQ(cmd, 2);
    EXPECT_EQ(drive, 1);
    EXPECT_EQ(head, 1);
    EXPECT_EQ(track, 0);
    EXPECT_EQ(sector, 2);
    EXPECT_EQ(nsects, 1);
    buffer[0] = 'Z';
    return 0x11;
  });
  uint8_t buf[512] = {};
  EXPECT_EQ(dos::biosdisk(2, 1, 1, 0, 2, 1, buf), 0x11);
  EXPECT_EQ(buf[0], 'Z');
  EXPECT_EQ(calls, 1);
  dos::set_sector_service({});
  EXPECT_EQ(dos::biosdisk(2, 5, 0, 0, 1, 1, buf), 0x01);
}

TEST_F(Drives, PipeMappedToADriveIsNoMedium) {
  // Opening a pipe for reading waits for a writer; the drive layer must not.
  fs::path fifo = scratch() / "pipe";
  // mkfifo fails on an existing path, which a repeated run in the same process would find.
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // If an open blocks, the alarm kills the child and the exit code becomes 128 + SIGALRM, so the
  // test fails instead of hanging.
  Child c = in_child([&] {
    ::alarm(5);
    map('A', fifo.string());
    map('D', fifo.string());
    uint8_t buf[512];
    dos::dfree f{};
    dos::fatinfo fi{};
    dos::getdfree(4, &f);
    dos::getfat(4, &fi);
    std::printf("%#x %#x|%#x", dos::biosdisk(2, 0, 0, 0, 1, 1, buf), unsigned(f.df_sclus),
                unsigned(fi.fi_sclus));
  });
  EXPECT_EQ(c.code, 0);
  EXPECT_EQ(c.out, "0x80 0xffff|0xff");
}

TEST_F(Drives, FatClaimedPastTheImageIsNotReserved) {
  // A 1.44 MB file whose boot sector claims 65535 FAT sectors of 4096 bytes:
  // refused without setting aside the quarter gigabyte it claims.
  std::string img = make_blank("bigfat.img", 1474560);
  // Little-endian fields from offset 11: 4096 bytes per sector, 1 sector per cluster, 1 reserved
  // sector, 1 FAT, no root entries, a zero 16-bit sector count, media byte 0xF8 and 65535 sectors
  // per FAT.
  patch(img, 11, {0x00, 0x10, 1, 1, 0, 1, 0, 0, 0, 0, 0xF8, 0xFF, 0xFF});
  // With the 16-bit count zero, this 32-bit one applies. It exceeds the 65536 sectors taken by the
  // boot sector and FAT, so the claimed layout still has room for data.
  patch(img, 32, {0x70, 0x11, 0x01, 0x00});  // 70000 sectors
  // The 160 MB address space limit is below the 65535 * 4096 bytes claimed, so reserving them
  // would fail. It is set in a child because it would otherwise bind the rest of the test program.
  Child c = in_child([&] {
    struct rlimit limit {
      size_t(160) << 20, size_t(160) << 20
    };
    ::setrlimit(RLIMIT_AS, &limit);
    map('D', img);
    dos::dfree f{};
    dos::getdfree(4, &f);
    std::printf("%#x", unsigned(f.df_sclus));
  });
  EXPECT_EQ(c.code, 0);
  EXPECT_EQ(c.out, "0xffff");
}
