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

// The two ends of a fresh pipe, opened with `flags` (O_CLOEXEC,
// O_NONBLOCK ...); false, and both empty, when none can be had.
inline bool make_pipe(Fd& read_end, Fd& write_end, int flags) {
  int p[2];
  if (pipe2(p, flags) != 0) return false;
  read_end.reset(p[0]);
  write_end.reset(p[1]);
  return true;
}

}  // namespace console
