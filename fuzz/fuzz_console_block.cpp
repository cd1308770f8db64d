// The shared console block as another program may leave it: the input
// overwrites the key ring, mouse queue and key script indices and contents of a live
// block, then the keyboard is used; and the same bytes, as a whole block
// with a good or a bad header, are offered for attachment. Nothing may be
// read or written outside the block, and a block that attaches is sane.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/block.h"
#include "platform/console/console.h"

using console::detail::Shared;

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <class T>
  T take() {
    T v{};
    const size_t n = std::min(sizeof v, size_ - pos_);
    std::memcpy(&v, data_ + pos_, n);
    pos_ += n;
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_, pos_ = 0;
};

int block_fd() {
  const std::string v = std::getenv("PC_CONSOLE");
  return std::atoi(v.substr(v.find(':') + 1).c_str());
}

// This process's console, made once, and a second view of its block.
Shared& live_block() {
  static Shared* s = [] {
    for (const char* name : {"PC_CONSOLE", "PC_SNAPSHOTS", "PC_TRACE", "PC_CLOCK"}) unsetenv(name);
    setenv("PC_DISPLAY", "headless", 1);
    setenv("PC_KEYS", "abc<wait:1>d", 1);
    console::init();
    void* m = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, block_fd(), 0);
    if (m == MAP_FAILED) std::abort();
    return static_cast<Shared*>(m);
  }();
  return *s;
}

void damage(Shared& s, Bytes& in) {
  s.head = in.take<uint32_t>();
  s.count = in.take<uint32_t>();
  s.script_active = in.take<uint8_t>() & 1;
  s.script_len = in.take<uint32_t>();
  s.script_pos = in.take<uint32_t>();
  s.wait_deadline = in.take<int32_t>();
  for (auto& k : s.ring) k = in.take<uint16_t>();
  for (int i = 0; i < 8; ++i) {
    s.script[i].wait_ms = in.take<uint16_t>();
    s.script[i].key = in.take<uint16_t>();
    s.script[i].is_wait = in.take<uint8_t>() & 1;
  }
  // The mouse queue beside the ring, and the script's mouse steps.
  s.mouse_head = in.take<uint32_t>();
  s.mouse_count = in.take<uint32_t>();
  for (auto& e : s.mouse_ring) {
    e.kind = static_cast<console::MouseKind>(in.take<uint8_t>());
    e.at.x = in.take<int16_t>();
    e.at.y = in.take<int16_t>();
  }
  for (int i = 0; i < 8; ++i) s.script[i].mouse_kind = in.take<uint8_t>();
  // Not what this target looks at: the run's idle limit would end it.
  s.last_key_ms = s.virtual_ms.load();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Shared& live = live_block();
  Bytes in(data, size);
  const uint8_t flags = in.take<uint8_t>();

  // A live block damaged under the program that uses it.
  damage(live, in);
  for (int i = 0; i < 4; ++i) {
    if (console::key_waiting()) (void)console::read_key();
    if (console::input_waiting() == console::Input::Mouse) (void)console::take_mouse();
  }
  if (!console::detail::block_sane(live)) std::abort();

  // The same damage in a block offered for attachment, its header good or bad.
  const int fd = memfd_create("fuzz-block", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, sizeof(Shared)) != 0) std::abort();
  void* m = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) std::abort();
  auto* offered = static_cast<Shared*>(m);
  Bytes again(data, size);
  (void)again.take<uint8_t>();
  damage(*offered, again);
  offered->magic = flags & 1 ? console::detail::kMagic : again.take<uint32_t>();
  offered->version = flags & 2 ? console::detail::kVersion : again.take<uint32_t>();
  offered->size = flags & 4 ? sizeof(Shared) : again.take<uint64_t>();
  offered->creator_pid = flags & 8 ? getpid() : again.take<int32_t>();
  offered->creator_uid = flags & 16 ? getuid() : again.take<uint32_t>();
  const std::string name = std::to_string(getpid()) + ":" + std::to_string(fd);
  if (auto attached = console::detail::attach_block(name.c_str()))
    if (!console::detail::block_sane(*attached->get())) std::abort();
  munmap(m, sizeof(Shared));
  close(fd);
  return 0;
}
