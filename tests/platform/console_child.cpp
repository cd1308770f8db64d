// A program the console tests start beneath them. Its first argument says what
// to do:
//   read  - read one character and end with its code (200 when this program
//           created a console of its own instead of attaching)
//   poll  - poll until a key is waiting, leave it and end with 0, as the
//           screen saver does
//   print - print its second argument through the console and end with 0
//   scan  - (on a console of its own) read one key word and end with its
//           scan code
//   wait MS [push] - (on a console of its own) wait for a key for MS
//           milliseconds, while with "push" a thread puts one into the buffer
//           once the wait sleeps; prints whether a key came and how many real
//           sleeps the wait took
//   mouse - poll as a program that reads the mouse until something is
//           waiting, leave it and end with 1 for a key, 10 + the mouse
//           event's kind for a mouse event
//   page N - end with what graphics page N holds: 0 when every pixel is
//           colour 0, 100 + C when every one is colour C, 1 otherwise
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/console/console.h"
#include "platform/console/internal.h"
#include "platform/dos/dos.h"

namespace {

int wait_and_count(int ms, bool push) {
  std::thread pusher;
  if (push)
    pusher = std::thread([] {
      while (console::detail::key_wait_sleeps() == 0) std::this_thread::yield();
      console::push_key(0x1E61);  // 'a', as the window types it
    });
  const bool key = console::wait_key(ms);
  if (pusher.joinable()) pusher.join();
  std::printf("%d %llu\n", key ? 1 : 0,
              static_cast<unsigned long long>(console::detail::key_wait_sleeps()));
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  console::init();
  const char* what = argc > 1 ? argv[1] : "";
  if (std::strcmp(what, "scan") == 0) dos::exit(dos::bioskey(0) >> 8);
  if (std::strcmp(what, "wait") == 0 && argc > 2)
    dos::exit(wait_and_count(std::atoi(argv[2]), argc > 3 && std::strcmp(argv[3], "push") == 0));
  if (console::is_creator()) dos::exit(200);
  if (std::strcmp(what, "read") == 0) dos::exit(dos::getch());
  if (std::strcmp(what, "poll") == 0) {
    while (!dos::kbhit()) dos::delay(50);
    dos::exit(0);
  }
  if (std::strcmp(what, "mouse") == 0) {
    int got = 0;
    while ((got = dos::inputhit()) == 0) dos::delay(50);
    if (got == 1) dos::exit(1);
    dos::exit(10 + static_cast<int>(dos::mouse_peek()->kind));
  }
  if (std::strcmp(what, "page") == 0 && argc > 2) {
    const auto page = console::page(std::atoi(argv[2]));
    if (page.empty()) dos::exit(1);
    for (const uint8_t c : page)
      if (c != page[0]) dos::exit(1);
    dos::exit(page[0] == 0 ? 0 : 100 + page[0]);
  }
  if (std::strcmp(what, "print") == 0 && argc > 2) {
    dos::printf("%s", argv[2]);
    dos::exit(0);
  }
  dos::exit(1);
}
