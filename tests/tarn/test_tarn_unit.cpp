// TARN's procedures in the process: the percentage count, the drive test over
// a stand-in sector service, the drive type, and the current drive kept.
#include <cstring>
#include <deque>

#include "grafic/grafic.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "tarn/TARN.h"
#include "tarn_test_util.h"

using namespace tarn_test;

namespace {

// Everything here runs on the headless console with no script or trace.
const int headless = [] {
  ::setenv("PC_DISPLAY", "headless", 1);
  ::unsetenv("PC_KEYS");
  ::unsetenv("PC_TRACE");
  ::unsetenv("PC_SNAPSHOTS");
  ::unsetenv("PC_CONSOLE");
  // The value is of no interest; the initialiser runs for its effect on the environment, before
  // the test bodies start.
  return 0;
}();

// A stand-in sector service answering the given statuses in turn (the last
// one for ever), filling the buffer with `sector` on status 0.
struct Script {
  // Must hold at least one status, since the service calls front() on each read without checking
  // for an empty queue.
  std::deque<int> statuses;
  std::array<uint8_t, 512> sector{};
  int reads = 0;
  // The service keeps a pointer to this object, so the Script must stay in place and alive for as
  // long as reads can reach it.
  void install() {
    // Drive and address are ignored: the answer depends only on how many reads came before.
    dos::set_sector_service([this](int, int, int, int, int, int, std::span<uint8_t> buf) {
      ++reads;
      int s = statuses.front();
      if (statuses.size() > 1) statuses.pop_front();
      if (s == 0) std::memcpy(buf.data(), sector.data(), 512);
      return s;
    });
  }
};

// Builds a sector whose first directory entry has this name and attribute. Exactly 11 bytes are
// copied with no stop at a terminator, so shorter names must be padded with blanks.
std::array<uint8_t, 512> entry(const char* name11, uint8_t attr) {
  std::array<uint8_t, 512> s{};
  std::memcpy(s.data(), name11, 11);
  s[11] = attr;
  return s;
}

class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)headless;
    // A marker no sector here supplies, so a test can tell a label left alone from one that was
    // rewritten.
    std::strcpy(tarn::DiskVolHdr, "KEEP");
    tarn::GraphOn = false;
  }
  // Replaces the installed lambda, whose Script was a local of the test body and is gone by now.
  void TearDown() override { dos::set_sector_service({}); }
};

}  // namespace

TEST(PctCount, Table) {
  struct Case {
    const char* what;
    int64_t total, avail;
    uint32_t pct, rpct;
  };
  // The expected pct is the number of whole one-percent steps lying strictly below avail. With a
  // step of 14576, exactly 50 steps give 49 and one byte more gives 50. A total under 100 makes
  // the step 0, and the count then ends at 1001; Rpct is unsigned, so 100 - 1001 wraps round.
  const Case cases[] = {
      {"empty 1.44 MB diskette", 1457664, 1457664, 100, 0},
      {"empty drive whose total is a multiple of 100", 102400000, 102400000, 99, 1},
      {"full drive", 1457664, 0, 0, 100},
      {"avail exactly 50 one-percent steps", 1457600, 50 * 14576, 49, 51},
      {"one byte more", 1457600, 50 * 14576 + 1, 50, 50},
      {"one percent step of 0", 99, 50, 1001, uint32_t(100 - 1001)},
      {"nothing available, nothing there", 0, 0, 0, 100},
      // 64-bit counts: a 4 TB drive with a quarter free.
      {"4 TB, a quarter free", 4000000000000, 1000000000000, 24, 76},
      {"4 TB, a byte past a quarter", 4000000000000, 1000000000001, 25, 75},
  };
  for (const Case& c : cases) {
    tarn::total = c.total;
    tarn::avail = c.avail;
    tarn::Pct_Count();
    EXPECT_EQ(tarn::OnepctT, uint64_t(c.total / 100)) << c.what;
    EXPECT_EQ(tarn::pct, c.pct) << c.what;
    EXPECT_EQ(tarn::Rpct, c.rpct) << c.what;
  }
}

TEST(PctCount, FileSystemsCountAsDfCounts) {
  // Used out of used + available, rounded up; reserved blocks count nowhere.
  struct Case {
    const char* what;
    uint64_t used, left;
    uint32_t rpct;
  };
  // The first case is 100 / (100 + 300) = 25 %. One used block in a million still shows as 1,
  // while 1 in 100 is exact and isn't raised. With used and left both 0 there is nothing to divide
  // by, and the drive counts as full.
  const Case cases[] = {
      {"half the blocks reserved, a quarter of the rest used", 100, 300, 25},
      {"a root file system beside df (19 %)", 18587836416, 84157444096, 19},
      {"a trace used rounds up to 1", 1, 999999, 1},
      {"an exact percent stays", 1, 99, 1},
      {"nothing used", 0, 5000, 0},
      {"nothing left", 5000, 0, 100},
      {"no room at all", 0, 0, 100},
  };
  for (const Case& c : cases) {
    tarn::Df_Pct_Count(c.used, c.left);
    EXPECT_EQ(tarn::Rpct, c.rpct) << c.what;
    EXPECT_EQ(tarn::pct, 100 - c.rpct) << c.what;
  }
}

TEST_F(DriveTest, FatalStatusesReportAndEndWithCode9) {
  const std::pair<int, const char*> cases[] = {
      {0x02, "Unformatted Diskette. Cannot Test.\n"},
      {0x03, "Write Protected.\n"},
      {0x05, "Controller Reset failed.\n"},
      {0x07, "Drive Parameter.\n"},
      {0x08, "DMA Overrun.\n"},
      {0x09, "Attempt to perform DMA across 64k.\n"},
      {0x0A, "Bad Sector found. \n"},
      {0x0B, "Bad Track found. \n"},
      {0x0C, "Unsupported Track found. \n"},
      {0x10, "Bad CRC/ECC on Disk Read. \n"},
      {0x20, "Disk Controller Failure. \n"},
      {0x40, "Seek operation failed. \n"},
      {0x80, "Not Ready. Insert a Diskette.\n"},
      {0xAA, "Not Ready. \n"},
      {0xBB, "Undefined Error. \n"},
      {0xCC, "Write Fault Error. \n"},
      {0xE0, "Status Error. \n"},
      {0xFF, "Sense Operation failed. \n"},
  };
  for (const auto& [status, text] : cases) {
    // A fatal status ends the process, so each one gets a child. The init-capture hands the lambda
    // an ordinary copy of the structured binding.
    Child c = in_child([status = status] {
      // The 0 after the fatal status would let a mistaken second read succeed, and the exit code
      // would then no longer be 9.
      Script s{{status, 0}};
      s.install();
      tarn::Ck_Drive(1, 0, 0, 1);
    });
    EXPECT_EQ(c.code, 9) << std::hex << status;
    EXPECT_EQ(c.out, std::string("\n *TARN -- Drive B: ") + text) << std::hex << status;
  }
}

TEST_F(DriveTest, StatusesThatLetTheProgramGoOn) {
  struct Case {
    int status;
    const char* out;
  };
  const Case cases[] = {
      {0x01, ""},
      {0x11, "\n *TARN -- Drive A: CRC/ECC corrected data error. \n"},
      {0x0D, ""},
      {0x42, ""},
  };
  for (const Case& k : cases) {
    Child c = in_child([&] {
      Script s{{k.status, 0}};
      s.install();
      // Reached only if Ck_Drive returns. A second read would meet status 0, raise the count to 2
      // and replace KEEP, since the label is taken only from a successful read.
      int r = tarn::Ck_Drive(0, 0, 0, 1);
      // One read only, and the label left as it was.
      std::printf("|%d|%d|%s", r, s.reads, tarn::DiskVolHdr);
    });
    EXPECT_EQ(c.code, 0) << std::hex << k.status;
    EXPECT_EQ(c.out, std::string(k.out) + "|0|1|KEEP") << std::hex << k.status;
  }
}

TEST_F(DriveTest, RepeatsAfterSectorNotFoundAndDiskChanged) {
  const std::string notfound = "\n *TARN -- Drive A: Sector not Found.\n";
  const std::string changed = "\n *TARN -- Drive A: Disk Changed.\n";
  struct Case {
    const char* what;
    std::deque<int> statuses;
    int code;
    std::string out;
  };
  // Sector not found is repeated silently and reported once, at the sixth failure; disk changed is
  // reported each time and also given up at the sixth. The two are counted apart: 4, 4, 4, 6, 4,
  // 4, 0 has five of one and one of the other, so the seventh read succeeds. The 0 closing each
  // failing list shows that no further read was tried.
  const Case cases[] = {
      {"found on the fifth repeat", {4, 4, 4, 4, 4, 0}, 0, "|6"},
      {"still missing at the sixth read", {4, 4, 4, 4, 4, 4, 0}, 9, notfound},
      {"disk changed, then read", {6, 0}, 0, changed + "|2"},
      // Disk changed neither resets nor counts the repeats of sector not found.
      {"five repeats around a change", {4, 4, 4, 6, 4, 4, 0}, 0, changed + "|7"},
      {"six failing reads around a change", {4, 4, 4, 6, 4, 4, 4, 0}, 9, changed + notfound},
      {"five changes in a row",
       {6, 6, 6, 6, 6, 0},
       0,
       changed + changed + changed + changed + changed + "|6"},
      {"a drive that always says changed is given up",
       {6, 6, 6, 6, 6, 6, 0},
       9,
       changed + changed + changed + changed + changed + changed},
  };
  for (const Case& k : cases) {
    Child c = in_child([&] {
      Script s{k.statuses};
      s.install();
      tarn::Ck_Drive(0, 0, 0, 1);
      // Printed only when the drive test returns, so the cases with code 9 expect no read count.
      std::printf("|%d", s.reads);
    });
    EXPECT_EQ(c.code, k.code) << k.what;
    EXPECT_EQ(c.out, k.out) << k.what;
  }
}

TEST_F(DriveTest, VolumeLabelOnlyFromAnEntryMarkedLabelAlone) {
  struct Case {
    const char* what;
    std::array<uint8_t, 512> sector;
    const char* label;
  };
  // The attribute must equal 0x08 exactly; 0x28 has that bit set and is still refused. In a boot
  // sector byte 11 belongs to the sector size, 512 or 0x0200, whose low byte is 0. Each refusal
  // overwrites KEEP with the text for no label.
  const Case cases[] = {
      {"label entry, blanks kept", entry("MY DISK    ", 0x08), "MY DISK    "},
      {"label with further attribute bits", entry("MY DISK    ", 0x28), "None found."},
      {"a file first", entry("README  TXT", 0x20), "None found."},
      {"boot sector: byte 11 is the low byte of 512", entry("\xEB\x3C\x90MSDOS5.0", 0x00),
       "None found."},
  };
  for (const Case& k : cases) {
    Script s{{0}};
    s.sector = k.sector;
    s.install();
    EXPECT_EQ(tarn::Ck_Drive(0, 1, 0, 2), 0) << k.what;
    EXPECT_STREQ(tarn::DiskVolHdr, k.label) << k.what;
  }
}

TEST_F(DriveTest, FatalReportDuringGraphicsLeavesGraphicsFirst) {
  Child c = in_child([] {
    ASSERT_EQ(grafic::Initgrafics(), 0);
    tarn::GraphOn = true;
    // Ck_Drive doesn't return here, so the mode is read in an exit handler, registered beforehand.
    // Mode 3 is the text mode, which shows that graphics had been left by then.
    std::atexit([] { std::printf("|mode %u", unsigned(console::mode())); });
    Script s{{0x80}};
    s.install();
    tarn::Ck_Drive(0, 1, 0, 2);
  });
  EXPECT_EQ(c.code, 9);
  EXPECT_EQ(c.out, "\n *TARN -- Drive A: Not Ready. Insert a Diskette.\n|mode 3");
}

TEST(FatInfo, TypeFromTheMediaByte) {
  std::string odd_media = make_image("media-fa.img", 1440);
  patch(odd_media, 21, {0xFA});
  struct Case {
    const char* what;
    std::string path;
    int64_t total;
    int16_t type;
  };
  // The totals are set by hand and needn't match the images. Media byte 0xF9 serves both 1.2 MB
  // and 720 KB diskettes, so the total decides: 1200000 gives type 12 and one byte less gives 7.
  const Case cases[] = {
      {"1.44 MB", make_image("t144.img", 1440), 1457664, 14},
      {"1.2 MB: 0xF9 with 1,200,000 bytes", make_image("t120.img", 1200), 1200000, 12},
      {"720 KB: 0xF9 with less", make_image("t720.img", 720), 1199999, 7},
      {"360 KB", make_image("t360.img", 360), 362496, 3},
      {"a directory is a hard drive", scratch().string(), 1000000000, 1},
      {"a media byte of another kind", odd_media, 1457664, 0},
      {"nothing there", (scratch() / "gone.img").string(), 0, 0},
  };
  for (const Case& k : cases) {
    ::setenv("PC_DRIVE_E", k.path.c_str(), 1);
    // Drives count from 0 for A, so 4 is the E: that PC_DRIVE_E maps.
    tarn::chk = 4;
    tarn::total = k.total;
    EXPECT_EQ(tarn::FatInfo(), k.type) << k.what;
  }
  ::unsetenv("PC_DRIVE_E");
}

TEST(CurrentDrive, RestoredWhenTheDriveCannotBeMeasured) {
  // D: is mapped to nothing readable: it can be selected, but not measured.
  Child c = in_child([] {
    ::setenv("PC_DRIVE_D", (scratch() / "missing.img").c_str(), 1);
    // Registered before main runs, so the current drive is still reported when main ends the
    // process itself. Drive 2 is C:, not the D: named on the command line.
    std::atexit([] { std::printf("|current %d", dos::getdisk()); });
    char name[] = "tarn", arg[] = "d";
    char* argv[] = {name, arg, nullptr};
    tarn::main(2, argv);
  });
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(c.out, "\n <TARN> Invalid Drive Letter ***\n|current 2");
}
