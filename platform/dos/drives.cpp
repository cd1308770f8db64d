// Drive letters over directories, diskette images and block devices: the
// current drive, free space, allocation information and the BIOS sector read.
#include "platform/dos/drives.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos/fat.h"

namespace dos {

namespace {

constexpr int kDriveLetters = 26;
constexpr int kDriveC = 2;

int current_drive = kDriveC;
SectorService sector_service;
std::optional<std::span<const uint8_t>> memory_images[2];

// A file descriptor closed when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool is_diskette_drive(int drive) {
  return drive == 0 || drive == 1;
}

bool drive_exists(int drive) {
  if (drive < 0 || drive >= kDriveLetters) return false;
  return is_diskette_drive(drive) || drive_path(drive).has_value();
}

// The DOS numbering of the queries (0 = current, 1 = A) to 0 = A.
int query_drive(unsigned drive) {
  return drive == 0 ? current_drive : int(drive) - 1;
}

// The size of a regular file or block device, or nothing.
std::optional<uint64_t> medium_size(int fd, const struct stat& st) {
  if (S_ISREG(st.st_mode)) return uint64_t(st.st_size);
  if (S_ISBLK(st.st_mode)) {
    uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) return bytes;
  }
  return std::nullopt;
}

// Reads exactly buf.size() bytes at `offset`; false on an error or a short read.
bool read_at(int fd, uint64_t offset, std::span<uint8_t> buf) {
  size_t done = 0;
  while (done < buf.size()) {
    ssize_t n = ::pread(fd, buf.data() + done, buf.size() - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Copies the bytes of an in-memory image at `offset`; false past its end.
bool read_image(std::span<const uint8_t> image, uint64_t offset, std::span<uint8_t> buf) {
  if (offset > image.size() || buf.size() > image.size() - offset) return false;
  std::copy_n(image.begin() + std::ptrdiff_t(offset), buf.size(), buf.begin());
  return true;
}

// The in-memory image set for a drive (0 = A), if any.
std::optional<std::span<const uint8_t>> image_of(int drive) {
  if (drive != 0 && drive != 1) return std::nullopt;
  return memory_images[drive];
}

// A FAT volume's parameter block and free-cluster count.
struct Volume {
  fat::Bpb bpb;
  uint32_t free_clusters;
};

// The volume of a medium of `size` bytes (nothing when unknown) that `read`
// reads from.
template <class Read>
std::optional<Volume> read_volume_with(std::optional<uint64_t> size, Read read) {
  std::vector<uint8_t> boot(fat::kSectorBytes);
  if (!read(0, boot)) return std::nullopt;
  auto bpb = fat::parse_boot_sector(boot);
  if (!bpb) return std::nullopt;
  // A FAT that would end past the medium is refused before it is read, so a
  // boot sector's claims never decide how much memory is set aside.
  const uint64_t fat_end =
      (uint64_t(bpb->first_fat_sector) + bpb->sectors_per_fat) * bpb->bytes_per_sector;
  if (!size || fat_end > *size) return std::nullopt;
  std::vector<uint8_t> table(size_t(bpb->sectors_per_fat) * bpb->bytes_per_sector);
  if (!read(uint64_t(bpb->first_fat_sector) * bpb->bytes_per_sector, table)) return std::nullopt;
  auto free = fat::count_free_clusters(*bpb, table);
  if (!free) return std::nullopt;
  return Volume{*bpb, *free};
}

std::optional<Volume> read_volume(const std::string& path) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return std::nullopt;
  return read_volume_with(medium_size(f.fd, st), [&](uint64_t offset, std::span<uint8_t> buf) {
    return read_at(f.fd, offset, buf);
  });
}

std::optional<Volume> read_volume(std::span<const uint8_t> image) {
  return read_volume_with(image.size(), [&](uint64_t offset, std::span<uint8_t> buf) {
    return read_image(image, offset, buf);
  });
}

// A FAT volume's space as getdfree gives it: its own cluster counts.
dfree volume_space(const Volume& vol) {
  return dfree{vol.free_clusters,
               vol.bpb.cluster_count,
               vol.bpb.bytes_per_sector,
               vol.bpb.sectors_per_cluster,
               vol.bpb.cluster_count - vol.free_clusters,
               false};
}

// DOS reported 512-byte sectors and clusters of several of them; a file
// system block that is a multiple of 512 is shown that way.
void block_as_sectors(uint64_t block, uint64_t* bsec, uint64_t* sclus) {
  if (block == 0) block = 512;
  if (block % 512 == 0) {
    *bsec = 512;
    *sclus = block / 512;
  } else {
    *bsec = block;
    *sclus = 1;
  }
}

// Where the file system on block device `dev` is mounted, from this
// process's mount table; nothing when it is not mounted.
std::optional<std::string> mount_point_of(dev_t dev) {
  std::FILE* f = std::fopen("/proc/self/mountinfo", "re");
  if (!f) return std::nullopt;
  std::optional<std::string> found;
  char line[4096];
  while (!found && std::fgets(line, sizeof line, f)) {
    // "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT ..." with blanks in names as \040.
    unsigned maj = 0, min = 0;
    char root[2048], point[2048];
    if (std::sscanf(line, "%*u %*u %u:%u %2047s %2047s", &maj, &min, root, point) != 4) continue;
    if (makedev(maj, min) != dev || std::strcmp(root, "/") != 0) continue;
    std::string path;
    for (const char* p = point; *p; ++p) {
      if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] && p[3]) {
        path += char((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
        p += 3;
      } else {
        path += *p;
      }
    }
    found = path;
  }
  std::fclose(f);
  return found;
}

// The file system a drive's path stands for when it is no FAT volume: the
// path itself for a directory, the mount point of a mounted block device.
std::optional<std::string> file_system_of(const std::string& path, bool directory) {
  if (directory) return path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
  return mount_point_of(st.st_rdev);
}

// Space on a mounted file system, counted as df counts it.
bool fs_space(const std::string& path, dfree* info) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return false;
  uint64_t block = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  uint64_t bsec = 0, sclus = 0;
  block_as_sectors(block, &bsec, &sclus);
  const uint64_t blocks = vfs.f_blocks, bfree = std::min<uint64_t>(vfs.f_bfree, blocks);
  *info = dfree{uint64_t(vfs.f_bavail), blocks, bsec, sclus, blocks - bfree, true};
  return true;
}

// Missing also stands for what holds no medium at all: a pipe or a socket,
// whose open would wait for a writer, or a character device.
enum class Kind { Missing, Directory, Medium };

Kind kind_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Kind::Missing;
  if (S_ISDIR(st.st_mode)) return Kind::Directory;
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return Kind::Medium;
  return Kind::Missing;
}

// The nearest BIOS status for what the system said about a diskette medium.
int status_for_errno(int err, bool reading) {
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ETIMEDOUT:
      return kDiskTimeout;
    case EACCES:
    case EPERM:
    case EBUSY:
      return kDiskNotReady;
    case EIO:
      return reading ? kDiskBadCrc : kDiskControllerFailure;
    default:
      return kDiskUndefined;
  }
}

// Reads sectors of an in-memory image as read_sectors does those of a file.
int read_image_sectors(std::span<const uint8_t> image, int head, int track, int sector, int nsects,
                       std::span<uint8_t> buffer) {
  if (image.empty()) return kDiskTimeout;
  auto geometry = fat::geometry_for_size(image.size());
  if (!geometry) return kDiskAddressMark;
  for (int i = 0; i < nsects; ++i) {
    auto offset = fat::sector_offset(*geometry, head, track, sector + i);
    auto dest = buffer.subspan(size_t(i) * fat::kSectorBytes, fat::kSectorBytes);
    if (!offset || !read_image(image, *offset, dest)) return kDiskSectorNotFound;
  }
  return kDiskOk;
}

int read_sectors(int drive, int head, int track, int sector, int nsects,
                 std::span<uint8_t> buffer) {
  if (nsects < 1 || buffer.size() < size_t(nsects) * fat::kSectorBytes) return kDiskBadCommand;
  if (!is_diskette_drive(drive)) return kDiskBadCommand;
  if (auto image = image_of(drive))
    return read_image_sectors(*image, head, track, sector, nsects, buffer);
  auto path = drive_path(drive);
  if (!path) return kDiskTimeout;  // no diskette in the drive
  switch (kind_of(*path)) {
    case Kind::Directory:
      return kDiskBadCommand;  // a directory has no sectors
    case Kind::Missing:
      if (::access(path->c_str(), F_OK) != 0) return status_for_errno(errno, false);
      return kDiskTimeout;  // a pipe or a character device holds no diskette
    case Kind::Medium:
      break;
  }
  Fd f(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) return errno == EISDIR ? kDiskBadCommand : status_for_errno(errno, false);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return status_for_errno(errno, false);
  if (S_ISDIR(st.st_mode)) return kDiskBadCommand;  // a directory has no sectors
  auto size = medium_size(f.fd, st);
  if (!size || *size == 0) return kDiskTimeout;
  auto geometry = fat::geometry_for_size(*size);
  if (!geometry) return kDiskAddressMark;
  for (int i = 0; i < nsects; ++i) {
    auto offset = fat::sector_offset(*geometry, head, track, sector + i);
    if (!offset) return kDiskSectorNotFound;
    errno = 0;
    auto dest = buffer.subspan(size_t(i) * fat::kSectorBytes, fat::kSectorBytes);
    if (!read_at(f.fd, *offset, dest))
      return errno ? status_for_errno(errno, true) : kDiskSectorNotFound;
  }
  return kDiskOk;
}

}  // namespace

std::optional<std::string> drive_path(int drive) {
  if (drive < 0 || drive >= kDriveLetters) return std::nullopt;
  std::string name = "PC_DRIVE_";
  name += char('A' + drive);
  if (const char* mapped = std::getenv(name.c_str()); mapped && *mapped) return std::string(mapped);
  if (drive == kDriveC) return std::string("/");
  if (is_diskette_drive(drive)) {
    std::string dev = drive == 0 ? "/dev/fd0" : "/dev/fd1";
    if (::access(dev.c_str(), F_OK) == 0) return dev;
  }
  return std::nullopt;
}

int getdisk() {
  return current_drive;
}

int setdisk(int drive) {
  if (drive_exists(drive)) current_drive = drive;
  return kDriveLetters;
}

void getdfree(unsigned drive, dfree* info) {
  *info = dfree{0, 0, 0, kDfreeFailed, 0, false};
  if (auto image = image_of(query_drive(drive))) {
    if (auto vol = read_volume(*image)) *info = volume_space(*vol);
    return;
  }
  auto path = drive_path(query_drive(drive));
  if (!path) return;
  const Kind kind = kind_of(*path);
  if (kind == Kind::Missing) return;
  if (kind == Kind::Medium) {
    if (auto vol = read_volume(*path)) {
      *info = volume_space(*vol);
      return;
    }
  }
  auto fs = file_system_of(*path, kind == Kind::Directory);
  if (fs && !fs_space(*fs, info)) *info = dfree{0, 0, 0, kDfreeFailed, 0, false};
}

void getfat(unsigned drive, fatinfo* info) {
  *info = fatinfo{0xFF, 0, 0, 0};
  if (auto image = image_of(query_drive(drive))) {
    if (auto vol = read_volume(*image))
      *info = fatinfo{vol->bpb.sectors_per_cluster, vol->bpb.media, vol->bpb.cluster_count,
                      int32_t(vol->bpb.bytes_per_sector)};
    return;
  }
  auto path = drive_path(query_drive(drive));
  if (!path) return;
  const Kind kind = kind_of(*path);
  if (kind == Kind::Missing) return;
  if (kind == Kind::Medium) {
    if (auto vol = read_volume(*path)) {
      *info = fatinfo{vol->bpb.sectors_per_cluster, vol->bpb.media, vol->bpb.cluster_count,
                      int32_t(vol->bpb.bytes_per_sector)};
      return;
    }
  }
  auto fs = file_system_of(*path, kind == Kind::Directory);
  struct statvfs vfs {};
  if (!fs || ::statvfs(fs->c_str(), &vfs) != 0) return;
  uint64_t bsec = 0, sclus = 0;
  block_as_sectors(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize, &bsec, &sclus);
  *info = fatinfo{uint32_t(sclus), 0xF8, uint64_t(vfs.f_blocks), int32_t(bsec)};
}

int biosdisk(int cmd, int drive, int head, int track, int sector, int nsects,
             std::span<uint8_t> buffer) {
  if (sector_service) return sector_service(cmd, drive, head, track, sector, nsects, buffer);
  switch (cmd) {
    case 0:  // reset
    case 1:  // status of the last operation
      return is_diskette_drive(drive) ? kDiskOk : kDiskBadCommand;
    case 2:
      return read_sectors(drive, head, track, sector, nsects, buffer);
    default:
      return kDiskBadCommand;
  }
}

void set_sector_service(SectorService service) {
  sector_service = std::move(service);
}

void set_drive_image(int drive, std::optional<std::span<const uint8_t>> image) {
  if (drive == 0 || drive == 1) memory_images[drive] = image;
}

}  // namespace dos
