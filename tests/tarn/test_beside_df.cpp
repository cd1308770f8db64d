// TARN beside df: for a directory or a mounted device the byte counts and the
// percentages are those `df -B1` gives for the same path.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "tarn_test_util.h"

using namespace tarn_test;

namespace {

// What df -B1 says of a path: total, available, percent used.
struct DfLine {
  std::string size, avail, pcent;
  bool operator==(const DfLine&) const = default;
};

DfLine df(const std::string& path) {
  const std::string cmd = "df -B1 --output=size,avail,pcent '" + path + "' 2>/dev/null";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) out += buf;
  if (p) ::pclose(p);
  std::istringstream in(out);
  std::string header;
  std::getline(in, header);
  DfLine d;
  in >> d.size >> d.avail >> d.pcent;
  if (!d.pcent.empty() && d.pcent.back() == '%') d.pcent.pop_back();
  return d;
}

uint64_t number_before(const std::string& text, const std::string& tail) {
  EXPECT_GE(text.size(), tail.size()) << text;
  EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail) << text;
  return std::stoull(text);
}

// TARN on drive D: mapped to `path`, beside df on `df_path` just before and
// just after. A file system that held still must show df's figures exactly;
// one that others write to meanwhile (the root file system while a build or
// other tests run) must show figures within what df saw around it.
void expect_as_df(const std::string& path, const std::string& df_path) {
  SCOPED_TRACE(path);
  for (int attempt = 0;; ++attempt) {
    const DfLine before = df(df_path);
    ASSERT_FALSE(before.pcent.empty()) << "df gives nothing for " << df_path;
    const Outcome r = run_tarn({"d"}, {{"PC_DRIVE_D", path}});
    ASSERT_EQ(r.code, 0) << r.out;
    const DfLine after = df(df_path);
    const uint64_t avail = number_before(r.at_y(80), " Bytes Available,");
    const std::string used_line = r.at_y(180);
    const int used =
        used_line == " " ? 0 : int(number_before(used_line.substr(8), " percent used."));
    EXPECT_EQ(r.at_y(155), used == 0
                               ? "The diskette is empty."
                               : std::to_string(100 - used) + " percent of the disk is empty.");
    EXPECT_EQ(r.at_y(115), before.size + " Total Size.");
    EXPECT_TRUE(r.has("Hard Drive."));
    // Still the same on both sides and in between: exactly df's figures. A
    // file written and removed while TARN looked (other tests run at the same
    // time) shows as a difference only TARN saw: look again.
    if (after == before && std::to_string(avail) == before.avail) {
      EXPECT_EQ(std::to_string(used), before.pcent);
      return;
    }
    if (attempt < 5) continue;
    const uint64_t a0 = std::stoull(before.avail), a1 = std::stoull(after.avail);
    const uint64_t lo = std::min(a0, a1), hi = std::max(a0, a1);
    const uint64_t slack = std::stoull(before.size) / 100;
    EXPECT_GE(avail + slack, lo);
    EXPECT_LE(avail, hi + slack);
    const int p0 = std::stoi(before.pcent), p1 = std::stoi(after.pcent);
    const int plo = std::min(p0, p1), phi = std::max(p0, p1);
    EXPECT_GE(used, plo - 1);
    EXPECT_LE(used, phi + 1);
    return;
  }
}

// An ext2 file system with half its blocks reserved, mounted through a loop
// device; unmounted again at the end.
struct ReservedFs {
  fs::path image, dir;
  std::string device;
  bool mounted = false;
  ReservedFs() {
    image = scratch() / "reserved.img";
    dir = scratch() / "reserved";
    fs::create_directories(dir);
    if (::geteuid() != 0) return;
    if (shell("truncate -s 16M '" + image.string() + "' && mke2fs -q -F -m 50 '" + image.string() +
              "'") != 0)
      return;
    mounted = shell("mount -o loop '" + image.string() + "' '" + dir.string() + "'") == 0;
    if (!mounted) return;
    // Something in use, so that the percentages say something.
    shell("head -c 3000000 /dev/zero > '" + (dir / "data.bin").string() + "' && sync");
    std::FILE* p = ::popen(("findmnt -n -o SOURCE '" + dir.string() + "'").c_str(), "r");
    char buf[256] = {};
    if (p && std::fgets(buf, sizeof buf, p)) device = buf;
    if (p) ::pclose(p);
    while (!device.empty() && std::isspace(static_cast<unsigned char>(device.back())))
      device.pop_back();
  }
  ~ReservedFs() {
    if (mounted) shell("umount '" + dir.string() + "'");
  }
};

}  // namespace

TEST(TarnBesideDf, DirectoriesOfTheMachine) {
  for (const std::string& path : {std::string("/"), std::string("/dev/shm"), scratch().string()})
    if (fs::is_directory(path)) expect_as_df(path, path);
}

TEST(TarnBesideDf, LargeReservedShare) {
  ReservedFs fs;
  if (!fs.mounted) GTEST_SKIP() << "no loop mount here (needs root and a loop device)";
  expect_as_df(fs.dir.string(), fs.dir.string());
  // The file system's block device names the same drive.
  ASSERT_FALSE(fs.device.empty());
  expect_as_df(fs.device, fs.dir.string());
  // Half the blocks are reserved, so counting them as used would say more
  // than half; df says a fraction.
  const Outcome r = run_tarn({"d"}, {{"PC_DRIVE_D", fs.dir.string()}});
  EXPECT_LT(number_before(r.at_y(180).substr(8), " percent used."), 50u) << r.at_y(180);
}
