// The disk-space program on diskette images that are cut short or damaged:
// each gets a fault report or the invalid-drive message, never a read past
// what the image holds.
#include "run.h"

using namespace hardening;

namespace {

// A freshly formatted 1.44 MB image cut (or padded) to `bytes`.
std::string image(const fs::path& dir, const std::string& name, long bytes) {
  const fs::path p = dir / name;
  const std::string cmd = "mkfs.fat -C -n CUT '" + p.string() + "' 1440 >/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  fs::resize_file(p, static_cast<uintmax_t>(bytes));
  return p.string();
}

}  // namespace

TEST(HardeningTarn, DisketteImagesCutShortOrDamaged) {
  const fs::path dir = menu_dir();
  const std::string invalid = "\n <TARN> Invalid Drive Letter ***\n";
  const std::string unformatted = "\n *TARN -- Drive A: Unformatted Diskette. Cannot Test.\n";
  std::string zero_clusters = image(dir, "zero.img", 1474560);
  {
    std::fstream f(zero_clusters, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(13);
    f.put('\0');  // sectors per cluster
  }
  std::string huge_fat = image(dir, "hugefat.img", 1474560);
  {
    std::fstream f(huge_fat, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(22);
    f.put('\xff');  // sectors per FAT: far past the image's end
    f.put('\x7f');
  }
  struct Case {
    const char* what;
    std::string drive;  // the letter given
    std::string path;   // mapped to it
    int code;
    std::string out;  // "" when the screen is drawn
  };
  const Case cases[] = {
      {"one byte short of a diskette", "a", image(dir, "short.img", 1474559), 9, unformatted},
      {"only the boot sector", "a", image(dir, "boot.img", 512), 9, unformatted},
      // An empty file is a drive with no diskette in it.
      {"empty file", "a", image(dir, "empty.img", 0), 9,
       "\n *TARN -- Drive A: Not Ready. Insert a Diskette.\n"},
      {"boot sector only, on a drive without the drive test", "d", image(dir, "bootd.img", 512), 1,
       invalid},
      {"cut inside the first FAT", "d", image(dir, "fat.img", 1024), 1, invalid},
      {"no cluster size", "a", zero_clusters, 1, invalid},
      {"a FAT longer than the image", "a", huge_fat, 1, invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program r;
    r.program = "tarn";
    r.args = {c.drive};
    r.keys = "<Space>";
    std::string var = "PC_DRIVE_" + std::string(1, char(std::toupper(c.drive[0])));
    r.env[var] = c.path;
    const Outcome o = run(r, dir);
    expect_clean(o, c.what);
    EXPECT_EQ(o.code, c.code) << o.out;
    EXPECT_EQ(o.out, c.out);
  }
}
