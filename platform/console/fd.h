// An owned file descriptor: closed when its owner goes, moved and never
// copied, so that no way out of a function leaves one open or closes one
// twice.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace console {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Moves a descriptor above standard input, output and error, which may be
// closed when the program starts and then taken by the next open; the moved
// one is close-on-exec. Returns it (-1 when it cannot be moved, or was -1).
inline int above_stdio(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

// The two ends of a fresh pipe, opened with `flags` (O_CLOEXEC,
// O_NONBLOCK ...) and above standard input, output and error; false, and
// both empty, when none can be had.
inline bool make_pipe(Fd& read_end, Fd& write_end, int flags) {
  int p[2];
  if (pipe2(p, flags) != 0) return false;
  read_end.reset(above_stdio(p[0]));
  write_end.reset(above_stdio(p[1]));
  return read_end && write_end;
}

}  // namespace console
