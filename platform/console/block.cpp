// The shared block: creation, attachment and the checks a block passes before
// it is read.
//
// Who may attach. The block is a memfd opened close-on-exec, so no command
// the suite starts inherits a descriptor to it: not the shell, not su or a
// setuid program, not whatever they start. PC_CONSOLE names the creator and
// its descriptor ("PID:FD"), and a program attaches by opening
// /proc/PID/fd/FD. The kernel lets only a process that may look into the
// creator open that path (same user, not after a change of user, not a
// setuid program of another), and we refuse on top of it a program whose
// real and effective ids differ or that the kernel started in secure mode
// (setuid, setgid, file capabilities), and a block whose owner or creator is
// another user. A program that may not attach creates a console of its own.
//
// What a block must hold. Size, magic, version, creator and owner are checked
// at attachment; the ring and script indices before every use, since any
// program of the run can write the block at any time.
//
// A dead creator. The /proc path goes with the creator, so a program started
// after it ended gets a fresh console; a program attached before watches the
// creator through a pidfd (creator_gone) and ends as on a hung-up terminal.
#include "platform/console/block.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace console::detail {

namespace {

// A file size limit must not end a program by SIGXFSZ: writes past it fail
// with EFBIG and are reported. The handler does nothing and, as every
// handler, is reset to the default for the programs this one starts.
void on_file_size(int) {}

void catch_file_size_signal() {
  struct sigaction old {};
  sigaction(SIGXFSZ, nullptr, &old);
  if (old.sa_handler != SIG_DFL) return;
  struct sigaction sa {};
  sa.sa_handler = on_file_size;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGXFSZ, &sa, nullptr);
}

// Sizes the memfd. A file size limit applies to it as to a file; the soft
// limit is raised to the hard one for that step and put back.
bool size_block(int fd) {
  rlimit limit{};
  const bool lowered = getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                       limit.rlim_cur < sizeof(Shared);
  if (lowered) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &raised);
  }
  const bool ok = ftruncate(fd, sizeof(Shared)) == 0;
  const int err = errno;
  if (lowered) setrlimit(RLIMIT_FSIZE, &limit);
  errno = err;
  return ok;
}

bool parse_int(const char* begin, const char* end, int& out) {
  auto [p, ec] = std::from_chars(begin, end, out);
  return ec == std::errc() && p == end && out >= 0;
}

// Real and effective ids alike, and not started in the kernel's secure mode.
bool may_attach() {
  return getauxval(AT_SECURE) == 0 && getuid() == geteuid() && getgid() == getegid();
}

}  // namespace

bool block_sane(const Shared& s) {
  return s.head < kRingSize && s.count < kRingSize && s.mouse_head < kMouseRingSize &&
         s.mouse_count < kMouseRingSize && s.script_len <= kMaxScript &&
         s.script_pos <= s.script_len;
}

void repair_locked(Shared& s) {
  if (s.head >= kRingSize || s.count >= kRingSize) {
    s.head = 0;
    s.count = 0;
  }
  if (s.mouse_head >= kMouseRingSize || s.mouse_count >= kMouseRingSize) {
    s.mouse_head = 0;
    s.mouse_count = 0;
  }
  if (s.script_len > kMaxScript) s.script_len = kMaxScript;
  if (s.script_pos > s.script_len) s.script_pos = s.script_len;
}

void Block::Unmap::operator()(Shared* s) const {
  munmap(s, sizeof(Shared));
}

std::string Block::name() const {
  return std::to_string(getpid()) + ":" + std::to_string(fd_.get());
}

bool Block::creator_gone() const {
  if (creator_ <= 0) return false;
  if (creator_fd_) {
    pollfd p{creator_fd_.get(), POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
  return kill(creator_, 0) != 0 && errno == ESRCH;
}

Fd Block::attach_notice(int32_t fd) const {
  if (creator_ <= 0 || fd < 0) return {};
  const std::string path = "/proc/" + std::to_string(creator_) + "/fd/" + std::to_string(fd);
  Fd n(above_stdio(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)));
  struct stat st {};
  if (n && (fstat(n.get(), &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != getuid())) return {};
  return n;
}

namespace {

// Sets up the header, the lock and the condition of a block that reads as
// zeros; the creator fills in the rest and sets `magic` last.
Shared* init_shared(void* m) {
  // Not value-initialised: a fresh memfd reads as zeros already, and the
  // graphics pages stay unmapped until drawn on.
  auto* s = new (m) Shared;
  s->size = sizeof(Shared);
  s->version = kVersion;
  s->creator_pid = getpid();
  s->creator_uid = getuid();
  pthread_mutexattr_t ma;
  pthread_mutexattr_init(&ma);
  pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&s->mu, &ma);
  pthread_mutexattr_destroy(&ma);
  pthread_condattr_t ca;
  pthread_condattr_init(&ca);
  pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
  pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
  pthread_cond_init(&s->cv, &ca);
  pthread_condattr_destroy(&ca);
  return s;
}

}  // namespace

Block create_block() {
  catch_file_size_signal();
  Fd fd(above_stdio(memfd_create("pc-console", MFD_CLOEXEC)));
  void* m = MAP_FAILED;
  if (fd && size_block(fd.get()))
    m = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (m == MAP_FAILED) {
    std::fprintf(stderr, "console: no shared memory for the console: %s\n", std::strerror(errno));
    std::exit(1);
  }
  Block b;
  b.shared_.reset(init_shared(m));
  b.fd_ = std::move(fd);
  return b;
}

Block renew_block(Block old) {
  Shared* s = old.shared_.release();
  zero_block({reinterpret_cast<uint8_t*>(s), sizeof(Shared)});
  Block b;
  b.shared_.reset(init_shared(s));
  b.fd_ = std::move(old.fd_);
  return b;
}

std::optional<Block> attach_block(const char* value) {
  catch_file_size_signal();
  if (!may_attach()) return std::nullopt;
  const char* end = value + std::strlen(value);
  const char* colon = std::strchr(value, ':');
  int pid = 0, number = 0;
  if (!colon || !parse_int(value, colon, pid) || !parse_int(colon + 1, end, number) || pid == 0)
    return std::nullopt;
  const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(number);
  Fd fd(above_stdio(open(path.c_str(), O_RDWR | O_CLOEXEC)));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() ||
      st.st_size != static_cast<off_t>(sizeof(Shared)))
    return std::nullopt;
  void* m = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (m == MAP_FAILED) return std::nullopt;
  // Owned from here: a block that fails the checks is unmapped on return.
  Block b;
  b.shared_.reset(static_cast<Shared*>(m));
  b.fd_ = std::move(fd);
  b.creator_ = pid;
  const Shared& s = *b.get();
  if (s.magic != kMagic || s.version != kVersion || s.size != sizeof(Shared) ||
      s.creator_pid != pid || s.creator_uid != getuid() || !block_sane(s))
    return std::nullopt;
  b.creator_fd_.reset(above_stdio(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))));
  return b;
}

namespace {

// Whether `n` bytes are all zero; the C library's comparison stops at the
// first that is not, which on a drawn page is within its first bytes.
bool all_zero(const uint8_t* p, size_t n) {
  static constexpr uint8_t kZeros[4096] = {};
  for (size_t i = 0; i < n; i += sizeof kZeros)
    if (std::memcmp(p + i, kZeros, std::min(n - i, sizeof kZeros)) != 0) return false;
  return true;
}

}  // namespace

void zero_block(std::span<uint8_t> bytes) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(bytes.data());
  const uintptr_t end = begin + bytes.size();
  const uintptr_t first = (begin + page - 1) & ~(page - 1);  // the whole pages inside
  const uintptr_t last = end & ~(page - 1);
  if (first >= last) {
    std::memset(bytes.data(), 0, bytes.size());
    return;
  }
  // The pieces of pages shared with the rest of the block.
  std::memset(bytes.data(), 0, first - begin);
  std::memset(reinterpret_cast<void*>(last), 0, end - last);
  // A page in memory is cleared where it is: giving it back would cost a
  // fault and a fresh page when it is drawn on again. One that is not in
  // memory is a hole of the memfd (zeros already) or swapped out, and
  // MADV_REMOVE makes either a hole without reading it.
  const size_t n = (last - first) / page;
  std::vector<unsigned char> in(n);
  if (mincore(reinterpret_cast<void*>(first), last - first, in.data()) != 0) in.assign(n, 1);
  for (size_t i = 0; i < n;) {
    const bool resident = in[i] & 1;
    size_t j = i + 1;
    while (j < n && (in[j] & 1) == resident) ++j;
    auto* at = reinterpret_cast<void*>(first + i * page);
    const size_t len = (j - i) * page;
    if (!resident && madvise(at, len, MADV_REMOVE) == 0) {
      i = j;
      continue;
    }
    // A page that reads as zeros already is left unwritten: this process
    // may not have it mapped for writing yet (a page another process wrote,
    // or one read in by a read of its neighbours), and a write would cost it
    // a fault of its own.
    for (uintptr_t p = first + i * page, e = p + len; p < e; p += page)
      if (!all_zero(reinterpret_cast<const uint8_t*>(p), page))
        std::memset(reinterpret_cast<void*>(p), 0, page);
    i = j;
  }
}

Fd create_notice() {
  Fd read_end, write_end;
  if (!make_pipe(read_end, write_end, O_CLOEXEC | O_NONBLOCK)) return {};
  // One descriptor for both ends, as the others open it.
  const std::string path = "/proc/self/fd/" + std::to_string(read_end.get());
  return Fd(above_stdio(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)));
}

}  // namespace console::detail
