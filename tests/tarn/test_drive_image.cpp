// A diskette image held in memory answers every drive query as the same bytes
// in an image file do: free space, allocation information and sector reads,
// for sound, damaged and cut-off images.
#include <array>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/dos/drives.h"
#include "tarn_test_util.h"

using namespace tarn_test;

namespace {

std::vector<uint8_t> slurp_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Answers {
  dos::dfree df{};
  dos::fatinfo fi{};
  std::vector<std::pair<int, std::array<uint8_t, 1024>>> reads;
};

// What drive A (and B, for sector reads) answers now.
Answers ask(int bios_drive) {
  Answers a;
  dos::getdfree(bios_drive + 1, &a.df);
  dos::getfat(bios_drive + 1, &a.fi);
  struct Read {
    int head, track, sector, nsects;
  };
  // The first sector, the root directory, the last sector of a 1.44 MB
  // diskette, two across a track's end, and one past every format.
  for (Read r : {Read{0, 0, 1, 1}, Read{1, 0, 2, 1}, Read{1, 79, 18, 1}, Read{0, 0, 9, 2},
                 Read{0, 80, 1, 1}}) {
    std::array<uint8_t, 1024> buf{};
    const int status = dos::biosdisk(2, bios_drive, r.head, r.track, r.sector, r.nsects, buf);
    a.reads.emplace_back(status, buf);
  }
  return a;
}

void expect_same(const Answers& file, const Answers& mem, const std::string& what) {
  EXPECT_EQ(mem.df.df_avail, file.df.df_avail) << what;
  EXPECT_EQ(mem.df.df_total, file.df.df_total) << what;
  EXPECT_EQ(mem.df.df_bsec, file.df.df_bsec) << what;
  EXPECT_EQ(mem.df.df_sclus, file.df.df_sclus) << what;
  EXPECT_EQ(mem.df.df_used, file.df.df_used) << what;
  EXPECT_EQ(mem.df.df_fs, file.df.df_fs) << what;
  EXPECT_EQ(mem.fi.fi_sclus, file.fi.fi_sclus) << what;
  EXPECT_EQ(mem.fi.fi_fatid, file.fi.fi_fatid) << what;
  EXPECT_EQ(mem.fi.fi_nclus, file.fi.fi_nclus) << what;
  EXPECT_EQ(mem.fi.fi_bysec, file.fi.fi_bysec) << what;
  ASSERT_EQ(mem.reads.size(), file.reads.size());
  for (size_t i = 0; i < mem.reads.size(); ++i) {
    EXPECT_EQ(mem.reads[i].first, file.reads[i].first) << what << ", read " << i;
    if (mem.reads[i].first == 0 && file.reads[i].first == 0) {
      EXPECT_EQ(mem.reads[i].second, file.reads[i].second) << what << ", read " << i;
    }
  }
}

}  // namespace

TEST(DriveImage, InMemoryAnswersAsTheImageFile) {
  const std::string used = make_image("mem-used144.img", 1440, "MEMDISK", 20480);
  const std::string damaged = make_image("mem-damaged.img", 720);
  patch(damaged, 11, {0, 0});  // bytes per sector 0
  std::vector<uint8_t> cut = slurp_file(make_image("mem-cut.img", 360));
  cut.resize(1000);  // past the boot sector, short of the FAT's end
  const std::string cut_file = (scratch() / "mem-cut-short.img").string();
  std::ofstream(cut_file, std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), std::streamsize(cut.size()));
  const std::pair<const char*, std::string> cases[] = {
      {"1.44 MB with files", used},
      {"1.2 MB", make_image("mem-free120.img", 1200)},
      {"damaged boot sector", damaged},
      {"blank, of diskette size", make_blank("mem-blank.img", 368640)},
      {"of no diskette size", make_blank("mem-odd.img", 1000000)},
      {"cut off before its FAT", cut_file},
      {"empty", make_blank("mem-empty.img", 0)},
  };
  for (int drive : {0, 1}) {
    const std::string var = drive == 0 ? "PC_DRIVE_A" : "PC_DRIVE_B";
    for (const auto& [what, path] : cases) {
      ::setenv(var.c_str(), path.c_str(), 1);
      const Answers file = ask(drive);
      const std::vector<uint8_t> bytes = slurp_file(path);
      // The drive's path now names nothing: the answers come from memory.
      ::setenv(var.c_str(), (scratch() / "no-such.img").c_str(), 1);
      dos::set_drive_image(drive, std::span<const uint8_t>(bytes));
      expect_same(file, ask(drive), std::string(what) + " in drive " + char('A' + drive));
      dos::set_drive_image(drive, std::nullopt);
    }
    ::unsetenv(var.c_str());
  }
  // With the image taken away the drive's path counts again.
  ::setenv("PC_DRIVE_A", used.c_str(), 1);
  dos::dfree f{};
  dos::getdfree(1, &f);
  EXPECT_EQ(f.df_total, 2847u);
  ::unsetenv("PC_DRIVE_A");
}
