// The shared block: the layout of the console's shared memory, and the rules
// of who may create it, who may attach to it and what a block must hold
// before anyone reads it. Internal to platform/console; block.cpp is the one
// place these rules live.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/console/console.h"
#include "platform/console/fd.h"

namespace console::detail {

inline constexpr uint32_t kMagic = 0x4E4F4350;  // "PCON"
inline constexpr uint32_t kVersion = 3;
inline constexpr uint32_t kRingSize = 16;       // holds 15 keys, as the BIOS buffer did
inline constexpr uint32_t kMouseRingSize = 16;  // mouse events waiting, at most 15
inline constexpr uint32_t kMaxScript = 8192;

struct RawItem {
  uint32_t wait_ms;
  uint16_t key;
  uint16_t is_wait;
  uint8_t mouse_kind;  // MouseKind; None for a key or a wait
  int16_t mouse_x;
  int16_t mouse_y;
};

struct Shared {
  uint32_t magic;
  uint32_t version;
  uint64_t size;
  int32_t creator_pid;
  uint32_t creator_uid;
  uint32_t host;                         // Host
  std::atomic<uint32_t> window_running;  // the creator's window or terminal host is up
  std::atomic<uint32_t> terminal_shown;  // Mode the terminal host shows
  std::atomic<uint32_t> mode;            // Mode
  std::atomic<uint32_t> mode_before;     // Mode before graphics
  std::atomic<int32_t> visual_page;
  std::atomic<int32_t> cursor_col;
  std::atomic<int32_t> cursor_row;
  std::atomic<uint64_t> generation;      // bumped by changed()
  std::atomic<int64_t> virtual_ms;       // headless clock
  int64_t start_wall;                    // headless calendar time at clock 0
  std::atomic<uint32_t> snapshot_count;  // last snapshot number written
  std::atomic<uint32_t> output_failed;   // a snapshot or trace write failed: the run ends
  pthread_mutex_t mu;                    // guards everything below
  pthread_cond_t cv;                     // signalled when a key arrives
  KeyWord ring[kRingSize];
  uint32_t head;
  uint32_t count;
  MouseEvent mouse_ring[kMouseRingSize];  // what the mouse did, oldest first
  uint32_t mouse_head;
  uint32_t mouse_count;
  MousePoint pointer;      // where the pointer went last, (-1, -1) not seen yet
  MousePoint taken;        // where it stood at the last event taken or forgotten
  uint32_t script_active;  // keys come from the script (possibly empty)
  uint32_t script_len;
  uint32_t script_pos;
  int64_t wait_deadline;  // clock at which the current <wait> ends, -1 none
  int64_t last_key_ms;    // clock when a key was last typed or taken
  RawItem script[kMaxScript];
  Cell text[kTextRows * kTextCols];
  uint8_t pages[kPages][kPageBytes];
  // Programs started by the creator now waiting for a key on the console's
  // own terminal (the creator types the script's keys for them).
  std::atomic<int32_t> terminal_waiting;
  // The notices, pipes of the creator (their descriptors there; see
  // create_notice): key_fd is readable while keys wait in the buffer (and
  // once a mouse event came), so that a wait on a terminal wakes for a key
  // or the mouse of the window; change_fd is
  // written when the screen changes while the creator's window host sleeps
  // (host_asleep set).
  int32_t key_fd;
  int32_t change_fd;
  std::atomic<uint32_t> host_asleep;
  std::atomic<uint32_t> graphics_entries;  // times graphics mode was entered
};

static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(std::atomic<int64_t>::is_always_lock_free);

// True when every index and length the key ring, the mouse queue and the key
// script hold is in bounds (the header is checked by attach_block). The
// kinds of mouse events and steps are looked at where they are used.
bool block_sane(const Shared& s);
// Called with the lock held before the ring or the script is used: another
// program of the same user can write the block at any time, so an index out
// of bounds empties the ring or ends the script instead of being followed.
void repair_locked(Shared& s);

// The block as this process holds it: its mapping and descriptor, and for
// a block attached to, the creator and a pidfd of it. Move-only; when it
// goes, the block is unmapped and what this process opened of it is closed.
// An empty one holds nothing.
class Block {
 public:
  Shared* get() const { return shared_.get(); }
  // The PC_CONSOLE value that names the block to the programs this process
  // starts.
  std::string name() const;

  // True when the block's creator has ended (never for the creator itself).
  bool creator_gone() const;
  // The pidfd of the creator, readable once it has ended; -1 for the
  // creator itself or when none could be had.
  int creator_fd() const { return creator_fd_.get(); }
  // This process's descriptor of the creator's notice `fd` (see
  // create_notice); empty for the creator itself or when it cannot be
  // opened.
  Fd attach_notice(int32_t fd) const;

 private:
  friend Block create_block();
  friend std::optional<Block> attach_block(const char* value);
  struct Unmap {
    void operator()(Shared* s) const;
  };

  std::unique_ptr<Shared, Unmap> shared_;
  Fd fd_;
  pid_t creator_ = 0;  // 0 for the creator's own block
  Fd creator_fd_;
};

// Creates a fresh block of this process (its creator), zeroed apart from the
// header, the lock and the condition; the caller fills in the rest and sets
// `magic` last. Its descriptor is close-on-exec and above 2. Ends the
// program with a message when no shared memory can be had.
Block create_block();
// Maps the block a PC_CONSOLE value names, if this process may use it and
// the block is sound; nothing otherwise (the caller creates a fresh one).
std::optional<Block> attach_block(const char* value);

// A notice of a fresh block: a pipe of the creator, close-on-exec like the
// block, open for reading and writing without blocking. The other programs
// open it as they open the block, through the creator's /proc entry
// (Block::attach_notice). Empty when none can be had: the waits then look
// now and then.
Fd create_notice();

}  // namespace console::detail
