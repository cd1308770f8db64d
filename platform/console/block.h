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
#include <span>
#include <string>

#include "platform/console/console.h"
#include "platform/console/fd.h"

namespace console::detail {

inline constexpr uint32_t kMagic = 0x4E4F4350;  // "PCON"
inline constexpr uint32_t kVersion = 3;
inline constexpr uint32_t kRingSize = 16;       // holds 15 keys, as the BIOS buffer did
inline constexpr uint32_t kMouseRingSize = 16;  // mouse events waiting, at most 15
inline constexpr uint32_t kMaxScript = 8192;

// A step of the key script as the block holds it.
struct RawItem {
  uint32_t wait_ms;    // a pause's length
  uint16_t key;        // a key's word
  uint16_t is_wait;    // 1: a pause, 0: a key or a mouse step
  uint8_t mouse_kind;  // MouseKind; None for a key or a wait
  int16_t mouse_x;     // where a mouse step points
  int16_t mouse_y;
};

// The block. Other programs of the run read and write it at any time: its
// layout is what kVersion names, and the indices are checked before use
// (block_sane, repair_locked).
struct Shared {
  uint32_t magic;                        // kMagic, set last when the block is complete
  uint32_t version;                      // kVersion
  uint64_t size;                         // sizeof(Shared)
  int32_t creator_pid;                   // the process that created the block
  uint32_t creator_uid;                  // and its user
  uint32_t host;                         // Host
  std::atomic<uint32_t> window_running;  // the creator's window or terminal host is up
  std::atomic<uint32_t> terminal_shown;  // Mode the terminal host shows
  std::atomic<uint32_t> mode;            // Mode
  std::atomic<uint32_t> mode_before;     // Mode before graphics
  std::atomic<int32_t> visual_page;      // the graphics page shown
  std::atomic<int32_t> cursor_col;       // the text cursor (clamped wherever used)
  std::atomic<int32_t> cursor_row;
  std::atomic<uint64_t> generation;       // bumped by changed()
  std::atomic<int64_t> virtual_ms;        // headless clock
  int64_t start_wall;                     // headless calendar time at clock 0
  std::atomic<uint32_t> snapshot_count;   // last snapshot number written
  std::atomic<uint32_t> output_failed;    // a snapshot or trace write failed: the run ends
  pthread_mutex_t mu;                     // guards everything below
  pthread_cond_t cv;                      // signalled when a key arrives
  KeyWord ring[kRingSize];                // the key buffer, a ring
  uint32_t head;                          // the oldest key's slot in `ring`
  uint32_t count;                         // keys waiting, below kRingSize
  MouseEvent mouse_ring[kMouseRingSize];  // what the mouse did, oldest first
  uint32_t mouse_head;                    // the oldest event's slot
  uint32_t mouse_count;                   // events waiting, below kMouseRingSize
  MousePoint pointer;                     // where the pointer went last, (-1, -1) not seen yet
  MousePoint taken;                       // where it stood at the last event taken or forgotten
  uint32_t script_active;                 // keys come from the script (possibly empty)
  uint32_t script_len;                    // steps in `script`, at most kMaxScript
  uint32_t script_pos;                    // the next step to take; script_len once used up
  int64_t wait_deadline;                  // clock at which the current <wait> ends, -1 none
  int64_t last_key_ms;                    // clock when a key was last typed or taken
  RawItem script[kMaxScript];             // the key script (PC_KEYS)
  Cell text[kTextRows * kTextCols];       // the text screen
  uint8_t pages[kPages][kPageBytes];      // the graphics pages, a colour number a pixel
  // Programs started by the creator now waiting for a key on the console's
  // own terminal (the creator types the script's keys for them).
  std::atomic<int32_t> terminal_waiting;
  // The notices, pipes of the creator (their descriptors there; see
  // create_notice). key_fd is readable while keys wait in the buffer (and
  // once a mouse event came), so that a wait on a terminal wakes for a key
  // or the mouse of the window.
  int32_t key_fd;
  // change_fd is written when the screen changes while the creator's window
  // host sleeps (host_asleep set).
  int32_t change_fd;
  std::atomic<uint32_t> host_asleep;       // the window host waits on change_fd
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
  friend Block renew_block(Block old);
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
// A block this process created, cleared and set up as create_block does,
// keeping its memory and descriptor: the pages a run drew on stay mapped for
// the next (see keep_blocks in internal.h).
Block renew_block(Block old);
// Maps the block a PC_CONSOLE value names, if this process may use it and
// the block is sound; nothing otherwise (the caller creates a fresh one).
std::optional<Block> attach_block(const char* value);

// Sets `bytes` of the block to zero. Memory pages of it that hold nothing
// yet stay untouched (a fresh block maps no memory until it is written), and
// whole pages that are not in memory are given back as zeros without being
// read in: every process that maps the block then reads zeros there, with no
// page of memory behind them until one is written; pages in memory that read
// as zeros already are not written either. Used for the graphics pages,
// 600 KB that a program in text mode never draws on.
void zero_block(std::span<uint8_t> bytes);

// A notice of a fresh block: a pipe of the creator, close-on-exec like the
// block, open for reading and writing without blocking. The other programs
// open it as they open the block, through the creator's /proc entry
// (Block::attach_notice). Empty when none can be had: the waits then look
// now and then.
Fd create_notice();

}  // namespace console::detail
