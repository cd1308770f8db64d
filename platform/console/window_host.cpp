// The SDL2 window host: shows the visual graphics page in a window of its own
// thread, so the window stays alive while the program waits in a command it
// started, and turns the window's keys into BIOS key words and its mouse
// into the console's mouse events.
//
// The window is shown while the console is in graphics mode and hidden in
// text mode. It presents a frame only when the console's change counter moved
// (or the window was exposed), at most 60 times a second. Between frames the
// thread sleeps until a window event or a change notice of the console comes
// (sent by any program of the run); only a blinking text cursor keeps a
// timer. On X it sleeps on the X connection and the notice itself; elsewhere
// in SDL_WaitEvent, a relay thread turning the notices into window events.
#include <SDL.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/internal.h"
#include "platform/console/keys.h"

// After our own headers: Xlib's macros (None, Bool, Status ...) would clash.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Last: the SDL and Xlib calls go through the library loaded on demand.
#include "platform/console/sdl_loader.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace console::detail {
namespace {

constexpr int kFrameMs = 16;
constexpr uint32_t kBlinkMs = 267;  // the VGA's cursor: about four blinks a second

// The window host's thread and what the console's side knows of it.
struct HostThread {
  std::thread thread;             // runs run(): the window, its events, the frames
  std::atomic<bool> stop{false};  // asked to end; the thread looks at it every turn
  bool running = false;           // started and not stopped yet
  pid_t owner = 0;                // the process that started it: a forked child has no such thread
  std::atomic<bool> lost{false};  // its display went away: the thread is parked for good
  Uint32 change_event = 0;        // the window event a change notice becomes (the relay's)
  // What it has done since it started (window_host_counts).
  std::atomic<uint64_t> wakeups{0}, frames{0}, shown_generation{0};
};
HostThread g_host;

int env_scale() {
  const char* s = std::getenv("PC_SCALE");
  int v = s ? std::atoi(s) : 2;
  return v >= 1 && v <= 8 ? v : 2;
}

// How a key of the window's keyboard gives its key word.
enum class Gives : uint8_t {
  Nothing,  // no key of the PC
  Word,     // a fixed key word, changed by Shift, Ctrl and Alt as on the PC
  Typed,    // the key's scan code with the character the keyboard layout types
  Own,      // the key's scan code and its own character, whatever the layout
};

// A row of the map: an SDL scancode and what the PC gives for it. A typed
// key's row names the character the key types on a US keyboard, which gives
// its scan code (key_for_char).
struct KeyRow {
  SDL_Scancode from;
  Gives gives;
  KeyWord word;  // the key word; for a typed key its US character
};
constexpr KeyRow word(SDL_Scancode from, KeyWord w) {
  return {from, Gives::Word, w};
}
constexpr KeyRow typed(SDL_Scancode from, char us) {
  return {from, Gives::Typed, static_cast<KeyWord>(us)};
}
constexpr KeyRow own(SDL_Scancode from, KeyWord w) {
  return {from, Gives::Own, w};
}

// The keypad's *, - and + have scan codes of their own.
constexpr KeyWord kPadStar = 0x372A, kPadMinus = 0x4A2D, kPadPlus = 0x4E2B;

constexpr KeyRow kKeyRows[] = {
    // Keys with a fixed word.
    word(SDL_SCANCODE_ESCAPE, key::kEsc),
    word(SDL_SCANCODE_BACKSPACE, key::kBackspace),
    word(SDL_SCANCODE_TAB, key::kTab),
    word(SDL_SCANCODE_RETURN, key::kEnter),
    word(SDL_SCANCODE_KP_ENTER, key::kEnter),
    word(SDL_SCANCODE_UP, key::kUp),
    word(SDL_SCANCODE_DOWN, key::kDown),
    word(SDL_SCANCODE_LEFT, key::kLeft),
    word(SDL_SCANCODE_RIGHT, key::kRight),
    word(SDL_SCANCODE_PAGEUP, key::kPgUp),
    word(SDL_SCANCODE_PAGEDOWN, key::kPgDn),
    word(SDL_SCANCODE_HOME, key::kHome),
    word(SDL_SCANCODE_END, key::kEnd),
    word(SDL_SCANCODE_INSERT, key::kInsert),
    word(SDL_SCANCODE_DELETE, key::kDelete),
    word(SDL_SCANCODE_F1, key::function(1)),
    word(SDL_SCANCODE_F2, key::function(2)),
    word(SDL_SCANCODE_F3, key::function(3)),
    word(SDL_SCANCODE_F4, key::function(4)),
    word(SDL_SCANCODE_F5, key::function(5)),
    word(SDL_SCANCODE_F6, key::function(6)),
    word(SDL_SCANCODE_F7, key::function(7)),
    word(SDL_SCANCODE_F8, key::function(8)),
    word(SDL_SCANCODE_F9, key::function(9)),
    word(SDL_SCANCODE_F10, key::function(10)),
    word(SDL_SCANCODE_F11, key::function(11)),
    word(SDL_SCANCODE_F12, key::function(12)),
    // Keys with a character of their own.
    own(SDL_SCANCODE_KP_MULTIPLY, kPadStar),
    own(SDL_SCANCODE_KP_MINUS, kPadMinus),
    own(SDL_SCANCODE_KP_PLUS, kPadPlus),
    // The digit row.
    typed(SDL_SCANCODE_1, '1'),
    typed(SDL_SCANCODE_2, '2'),
    typed(SDL_SCANCODE_3, '3'),
    typed(SDL_SCANCODE_4, '4'),
    typed(SDL_SCANCODE_5, '5'),
    typed(SDL_SCANCODE_6, '6'),
    typed(SDL_SCANCODE_7, '7'),
    typed(SDL_SCANCODE_8, '8'),
    typed(SDL_SCANCODE_9, '9'),
    typed(SDL_SCANCODE_0, '0'),
    typed(SDL_SCANCODE_MINUS, '-'),
    typed(SDL_SCANCODE_EQUALS, '='),
    // The top letter row.
    typed(SDL_SCANCODE_Q, 'q'),
    typed(SDL_SCANCODE_W, 'w'),
    typed(SDL_SCANCODE_E, 'e'),
    typed(SDL_SCANCODE_R, 'r'),
    typed(SDL_SCANCODE_T, 't'),
    typed(SDL_SCANCODE_Y, 'y'),
    typed(SDL_SCANCODE_U, 'u'),
    typed(SDL_SCANCODE_I, 'i'),
    typed(SDL_SCANCODE_O, 'o'),
    typed(SDL_SCANCODE_P, 'p'),
    typed(SDL_SCANCODE_LEFTBRACKET, '['),
    typed(SDL_SCANCODE_RIGHTBRACKET, ']'),
    // The middle letter row.
    typed(SDL_SCANCODE_A, 'a'),
    typed(SDL_SCANCODE_S, 's'),
    typed(SDL_SCANCODE_D, 'd'),
    typed(SDL_SCANCODE_F, 'f'),
    typed(SDL_SCANCODE_G, 'g'),
    typed(SDL_SCANCODE_H, 'h'),
    typed(SDL_SCANCODE_J, 'j'),
    typed(SDL_SCANCODE_K, 'k'),
    typed(SDL_SCANCODE_L, 'l'),
    typed(SDL_SCANCODE_SEMICOLON, ';'),
    typed(SDL_SCANCODE_APOSTROPHE, '\''),
    typed(SDL_SCANCODE_GRAVE, '`'),
    typed(SDL_SCANCODE_BACKSLASH, '\\'),
    // The bottom letter row and the space bar.
    typed(SDL_SCANCODE_Z, 'z'),
    typed(SDL_SCANCODE_X, 'x'),
    typed(SDL_SCANCODE_C, 'c'),
    typed(SDL_SCANCODE_V, 'v'),
    typed(SDL_SCANCODE_B, 'b'),
    typed(SDL_SCANCODE_N, 'n'),
    typed(SDL_SCANCODE_M, 'm'),
    typed(SDL_SCANCODE_COMMA, ','),
    typed(SDL_SCANCODE_PERIOD, '.'),
    typed(SDL_SCANCODE_SLASH, '/'),
    typed(SDL_SCANCODE_SPACE, ' '),
};

// What the PC gives for a key, indexed by its SDL scancode; a typed key's
// word holds its scan code and US character.
struct PcKey {
  Gives gives = Gives::Nothing;
  KeyWord word = 0;
};
const std::array<PcKey, SDL_NUM_SCANCODES>& key_map() {
  static const auto map = [] {
    std::array<PcKey, SDL_NUM_SCANCODES> m{};
    for (const KeyRow& r : kKeyRows)
      m[r.from] = {r.gives, r.gives == Gives::Typed
                                ? key_for_char(static_cast<unsigned char>(r.word)).value_or(0)
                                : r.word};
    return m;
  }();
  return map;
}

// The character a US keyboard gives for a key with Shift.
char shifted(char c) {
  static const char kFrom[] = "1234567890-=[];'`\\,./";
  static const char kTo[] = "!@#$%^&*()_+{}:\"~|<>?";
  if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
  for (int i = 0; kFrom[i]; ++i)
    if (kFrom[i] == c) return kTo[i];
  return c;
}

// The modifiers held, as the key words count them.
unsigned modifiers(const SDL_Keysym& k) {
  return (k.mod & KMOD_SHIFT ? kShift : 0) | (k.mod & KMOD_CTRL ? kCtrl : 0) |
         (k.mod & KMOD_ALT ? kAlt : 0);
}

// The BIOS key word of a key press, 0 when the key gives none. Shift, Ctrl
// and Alt change it as on the PC (see modified_key), the same codes a
// terminal's modified keys decode to.
uint16_t key_word(const SDL_Keysym& k) {
  if (k.scancode < 0 || k.scancode >= SDL_NUM_SCANCODES) return 0;
  const PcKey pc = key_map()[k.scancode];
  const unsigned mods = modifiers(k);
  if (pc.gives == Gives::Nothing) return 0;
  if (pc.gives == Gives::Word) return modified_key(pc.word, mods).value_or(0);
  if (pc.gives == Gives::Typed && (k.sym < 32 || k.sym >= 127)) return 0;
  char c = pc.gives == Gives::Own ? char(pc.word & 0xFF) : char(k.sym);
  const uint8_t scan = pc.word >> 8;
  if (mods & (kAlt | kCtrl))
    return modified_key(uint16_t(scan << 8 | uint8_t(c)), mods).value_or(0);
  bool letter = c >= 'a' && c <= 'z';
  bool shift = (mods & kShift) != 0;
  if (letter && (k.mod & KMOD_CAPS)) shift = !shift;
  if (shift) c = shifted(c);
  return uint16_t(scan << 8 | uint8_t(c));
}

// What the mouse did, for the console: positions in pixels of the 640x480
// screen. The renderer's logical size already maps the window's points to
// the picture's (its scale, the bars of a resized or full-screen window),
// so a point in the bars lies outside the screen. In text mode the mouse
// reaches no program's screen: only a press counts, at no point (VELM takes
// it as the key of its prompt after a command).
std::optional<MouseEvent> mouse_event(const SDL_Event& e, bool graphics, bool text_shown) {
  if (!graphics && !text_shown) return std::nullopt;
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (!graphics) return std::nullopt;
      return MouseEvent{MouseKind::Move, {int16_t(e.motion.x), int16_t(e.motion.y)}};
    case SDL_MOUSEBUTTONDOWN:
      if (!graphics) return MouseEvent{MouseKind::Click, {}};
      return MouseEvent{e.button.clicks == 2 ? MouseKind::DoubleClick : MouseKind::Click,
                        {int16_t(e.button.x), int16_t(e.button.y)}};
    case SDL_MOUSEWHEEL: {
      if (!graphics) return std::nullopt;
      const int turned = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (turned == 0) return std::nullopt;
      return MouseEvent{turned > 0 ? MouseKind::WheelUp : MouseKind::WheelDown, {}};
    }
    default:
      return std::nullopt;
  }
}

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Texture* text = nullptr;  // the text screen of the console's own terminal
  ~Window() {
    if (text) SDL_DestroyTexture(text);
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();  // the host is the only user of SDL in the process
  }
};

// Full screen. SDL asks the window manager for it; where none runs (a kiosk
// session, a bare X server) nobody answers, yet SDL lays the picture out for
// the whole screen inside the unchanged window. There the window is made to
// cover the screen itself, and given back its place and size on the way out.
struct FullScreen {
  bool on = false;
  bool own = false;  // done by hand, not by the window manager
  int x = 0, y = 0, w = 0, h = 0;
};
FullScreen g_full;

// True unless the window is on X and no window manager of the usual kind
// (one that names itself through _NET_SUPPORTING_WM_CHECK) runs there.
bool window_manager_runs(SDL_Window* win) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* dpy = info.info.x11.display;
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  const ::Window root = DefaultRootWindow(dpy);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ::Window named = 0;
  if (XGetWindowProperty(dpy, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (type == XA_WINDOW && format == 32 && count == 1)
      named = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  if (!named) return false;
  // A manager that ended leaves its property behind: its window must still
  // be there (looked up among the root's children, which raises no error).
  ::Window r = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  bool alive = false;
  if (XQueryTree(dpy, root, &r, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !alive; ++i) alive = children[i] == named;
    if (children) XFree(children);
  }
  return alive;
}

// Covers the screen with the window by hand. Done again each time the
// window is shown: X takes the place of a window that is not mapped yet
// only as a hint.
void cover_screen(SDL_Window* win) {
  SDL_Rect screen{};
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(win)), &screen) != 0) return;
  SDL_SetWindowBordered(win, SDL_FALSE);
  SDL_SetWindowPosition(win, screen.x, screen.y);
  SDL_SetWindowSize(win, screen.w, screen.h);
}

void set_full_screen(SDL_Window* win, bool on) {
  if (on == g_full.on) return;
  if (on) {
    SDL_GetWindowPosition(win, &g_full.x, &g_full.y);
    SDL_GetWindowSize(win, &g_full.w, &g_full.h);
    g_full.own = !window_manager_runs(win);
    if (g_full.own)
      cover_screen(win);
    else
      SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else if (g_full.own) {
    SDL_SetWindowSize(win, g_full.w, g_full.h);
    SDL_SetWindowPosition(win, g_full.x, g_full.y);
    SDL_SetWindowBordered(win, SDL_TRUE);
  } else {
    SDL_SetWindowFullscreen(win, 0);
  }
  g_full.on = on;
}

// A render node of a graphics card this process may use.
bool hardware_renderer() {
  if (const char* sw = std::getenv("LIBGL_ALWAYS_SOFTWARE");
      sw && *sw && std::string_view(sw) != "0")
    return false;
  for (int n = 128; n < 136; ++n) {
    const std::string node = "/dev/dri/renderD" + std::to_string(n);
    if (access(node.c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

// Xlib's own handler for a broken display connection calls exit() on the
// host's thread, which then waits for itself to end. Instead the program ends
// as on a hang-up, on its main thread; this thread may not return into Xlib
// (which would exit) and has nothing left to do, so it waits for the end.
int display_lost(Display*) {
  if (!g_host.lost.exchange(true)) display_hung_up();
  for (;;) pause();
}

// Whether DISPLAY names an X server of this machine whose socket is there
// (":N" or ":N.S").
bool local_x_display() {
  const char* d = std::getenv("DISPLAY");
  if (!d || d[0] != ':') return false;
  std::string number;
  for (const char* c = d + 1; *c >= '0' && *c <= '9'; ++c) number += *c;
  return !number.empty() && access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0;
}

bool open_window(Window& w) {
  // Without a runtime directory no Wayland display can be reached, and the
  // Wayland library's probe says so on standard error: leave it out then, so
  // that a run without a display prints the suite's own message only.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("WAYLAND_SOCKET") &&
      (!runtime || !*runtime) && !(wayland && wayland[0] == '/'))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
  // SDL would turn SIGINT and SIGTERM into a quit event, that is Esc: the
  // console ends the program on them itself (console.cpp).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A 640x480 picture of 16 colours needs no graphics card. Without one,
  // SDL's OpenGL renderer and window surface run on the processor (Mesa's
  // software GL) with thread pools and tens of MiB of their own, and animate
  // slower than SDL's software renderer. The user's environment still wins.
  if (!hardware_renderer()) {
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_NORMAL);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_NORMAL);
  }
  XSetIOErrorHandler(display_lost);
  // An X server resets when its last client leaves and drops a connection
  // made in that moment: a display whose socket is there gets two more tries.
  for (int tries = 1; SDL_InitSubSystem(SDL_INIT_VIDEO) != 0; ++tries) {
    if (tries == 3 || !local_x_display()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // SDL falls back to drivers that show nothing; they are no display to us
  // unless asked for by name.
  std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) return false;
  int scale = env_scale();
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  w.window = SDL_CreateWindow("VGA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale,
                              kHeight * scale, flags);
  if (!w.window) return false;
  // Made full screen from the window as it would be, so that leaving full
  // screen gives that window.
  g_full = FullScreen{};
  const char* fs = std::getenv("PC_FULLSCREEN");
  if (fs && std::string_view(fs) == "1") set_full_screen(w.window, true);
  w.renderer = SDL_CreateRenderer(w.window, -1, 0);
  if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  if (!w.renderer) return false;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // Logical size keeps the picture's aspect (bars at the sides) when resized,
  // at a whole-number scale so that every pixel stays the same size.
  SDL_RenderSetLogicalSize(w.renderer, kWidth, kHeight);
  SDL_RenderSetIntegerScale(w.renderer, SDL_TRUE);
  w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                kWidth, kHeight);
  return w.texture != nullptr;
}

// Carries the console's change notices into the window's event queue, so
// that the host wakes for a change made by any program of the run. Not on
// X: there SDL wakes a waiting thread with an event sent to the window
// through a second connection, which the server may take after the window
// is gone as the program ends, and Xlib ends the program for that error.
void relay(int fd) {
  for (;;) {
    uint64_t v;
    const ssize_t r = read(fd, &v, sizeof v);
    if (r < 0 && errno == EINTR) continue;
    SDL_Event e{};
    e.type = g_host.change_event;
    SDL_PushEvent(&e);
    if (r < 0 || g_host.stop.load()) return;
  }
}

void run(std::promise<bool> started) {
#if defined(__SANITIZE_ADDRESS__)
  // The X, D-Bus and GL libraries behind the window keep what they allocate
  // on this thread until the process ends; in sanitizer builds that is not
  // a leak of ours to report.
  __lsan_disable();
#endif
  Window w;
  if (!open_window(w)) {
    started.set_value(false);
    return;
  }
  g_host.change_event = SDL_RegisterEvents(1);
  const int change_fd = g_host.change_event != Uint32(-1) ? host_change_fd() : -1;
  int x_fd = -1;  // the X connection, to sleep on with the change notice
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(w.window, &info) && info.subsystem == SDL_SYSWM_X11)
    x_fd = ConnectionNumber(info.info.x11.display);
  std::thread notices;
  if (change_fd >= 0 && x_fd < 0) notices = std::thread(relay, change_fd);
  started.set_value(true);
  std::vector<uint32_t> rgba(kPageBytes);
  std::vector<uint32_t> text_rgba(size_t(kTextPixelsX) * kTextPixelsY);
  bool text_drawn = false, cursor_phase = false;
  uint64_t shown_generation = ~uint64_t(0);
  bool shown = false, dirty = true;
  uint32_t last_present = 0;
  int wait_ms = 0;  // how long to sleep for the next event: -1 until one comes
  uint64_t looked_at = generation();
  while (!g_host.stop.load()) {
    SDL_Event e;
    // X: the events already read come first; SDL's queue is then empty and
    // so is Xlib's, and the connection shows what comes next.
    bool woken = x_fd >= 0 && change_fd >= 0 && SDL_PollEvent(&e);
    if (!woken && wait_ms < 0) {
      // Asks for the next change first, then looks whether one came already.
      host_asleep();
      if (generation() != looked_at) wait_ms = 0;
    }
    if (woken || wait_ms == 0) {
      if (!woken) woken = SDL_PollEvent(&e);
    } else if (x_fd >= 0 && change_fd >= 0) {
      pollfd p[2] = {{x_fd, POLLIN, 0}, {change_fd, POLLIN, 0}};
      while (poll(p, 2, wait_ms) < 0 && errno == EINTR) {
      }
      ++g_host.wakeups;
      if (p[1].revents & POLLIN) {
        uint64_t v;
        const ssize_t r = read(change_fd, &v, sizeof v);
        (void)r;
      }
      woken = SDL_PollEvent(&e);
    } else {
      if (change_fd < 0 && (wait_ms < 0 || wait_ms > kFrameMs)) wait_ms = kFrameMs;
      woken = wait_ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, wait_ms);
      ++g_host.wakeups;
    }
    wait_ms = -1;
    looked_at = generation();
    if (woken) {
      do {
        switch (e.type) {
          case SDL_QUIT:
            push_key(0x011B);
            break;
          case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) push_key(0x011B);
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
              dirty = true;
            break;
          case SDL_KEYDOWN:
            if ((e.key.keysym.mod & KMOD_ALT) && (e.key.keysym.scancode == SDL_SCANCODE_RETURN ||
                                                  e.key.keysym.scancode == SDL_SCANCODE_KP_ENTER)) {
              set_full_screen(w.window, !g_full.on);
              dirty = true;
            } else if (uint16_t k = key_word(e.key.keysym)) {
              // In text mode on the own terminal the keys are typed into it.
              if (!text_screen_type(k)) push_key(k);
            }
            break;
          case SDL_MOUSEMOTION:
          case SDL_MOUSEBUTTONDOWN:
          case SDL_MOUSEWHEEL:
            if (auto m = mouse_event(e, mode() == Mode::Graphics, text_screen_active()))
              push_mouse(*m);
            break;
          default:
            break;
        }
      } while (SDL_PollEvent(&e));
    }
    bool graphics = mode() == Mode::Graphics;
    // Text mode is shown in the window when it is the console's own terminal.
    bool text_shown = !graphics && text_screen_active();
    bool visible = graphics || text_shown;
    if (visible != shown) {
      if (visible) {
        SDL_ShowWindow(w.window);
        if (g_full.on && g_full.own) cover_screen(w.window);
        SDL_RaiseWindow(w.window);
      } else {
        SDL_HideWindow(w.window);
      }
      shown = visible;
      dirty = true;
    }
    if (!shown) continue;
    if (text_shown != text_drawn) dirty = true;
    // The cursor blinks as the VGA's did: about four times a second.
    const uint32_t ticks = SDL_GetTicks();
    bool phase = (ticks / kBlinkMs) % 2 == 0;
    if (text_shown && text_screen_cursor_shown()) {
      if (phase != cursor_phase) dirty = true;
      wait_ms = int(kBlinkMs - ticks % kBlinkMs);
    }
    uint64_t gen = generation();
    uint32_t now = SDL_GetTicks();
    if (gen == shown_generation && !dirty) continue;
    if (now - last_present < uint32_t(kFrameMs)) {
      // Too soon after the last frame: this one waits for its time.
      const int rest = int(uint32_t(kFrameMs) - (now - last_present));
      wait_ms = wait_ms < 0 ? rest : std::min(wait_ms, rest);
      continue;
    }
    wait_ms = 0;  // looks again at once: more may have changed meanwhile
    shown_generation = gen;
    dirty = false;
    last_present = now;
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    if (text_shown) {
      if (!w.text)
        w.text = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, kTextPixelsX, kTextPixelsY);
      if (!w.text) {
        wait_ms = -1;
        continue;
      }
      if (!text_drawn) SDL_RenderSetLogicalSize(w.renderer, kTextPixelsX, kTextPixelsY);
      text_screen_frame(text_rgba, phase);
      SDL_UpdateTexture(w.text, nullptr, text_rgba.data(), kTextPixelsX * 4);
      SDL_RenderClear(w.renderer);
      SDL_RenderCopy(w.renderer, w.text, nullptr, nullptr);
    } else {
      if (text_drawn) SDL_RenderSetLogicalSize(w.renderer, kWidth, kHeight);
      page_to_rgba(page(visual_page()), rgba);
      SDL_UpdateTexture(w.texture, nullptr, rgba.data(), kWidth * 4);
      SDL_RenderClear(w.renderer);
      SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    }
    text_drawn = text_shown;
    cursor_phase = phase;
    SDL_RenderPresent(w.renderer);
    g_host.shown_generation = gen;
    ++g_host.frames;
  }
  if (notices.joinable()) {
    host_wake();
    notices.join();
  }
}

}  // namespace

namespace {

// Two neighbouring colour numbers (the first in the low four bits) to their
// two 0xAARRGGBB pixels, in memory order: one lookup and one store per pair.
struct PairTable {
  uint32_t px[256][2];
  constexpr PairTable() : px{} {
    for (int i = 0; i < 256; ++i) {
      px[i][0] = 0xFF000000u | kPalette[i & 15];
      px[i][1] = 0xFF000000u | kPalette[i >> 4];
    }
  }
};
constexpr PairTable kPairs;

// Pixels [from, n) through the pair table.
void pairs_to_rgba(const uint8_t* in, uint32_t* to, size_t from, size_t n) {
  size_t i = from;
  for (; i + 2 <= n; i += 2) {
    const unsigned pair = (in[i] & 15u) | (in[i + 1] & 15u) << 4;
    std::memcpy(to + i, kPairs.px[pair], sizeof kPairs.px[pair]);
  }
  if (i < n) to[i] = kPairs.px[in[i] & 15u][0];
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels a step: each colour channel is a byte shuffle of a
// 16-entry table by the colour numbers, then the channels are interleaved
// into B, G, R, A bytes. The pixels it leaves are the caller's. Returns how
// many pixels it converted.
__attribute__((target("ssse3"))) size_t shuffle_to_rgba(const uint8_t* in, uint32_t* to, size_t n) {
  alignas(16) uint8_t blue[16], green[16], red[16];
  for (int c = 0; c < 16; ++c) {
    blue[c] = static_cast<uint8_t>(kPalette[c]);
    green[c] = static_cast<uint8_t>(kPalette[c] >> 8);
    red[c] = static_cast<uint8_t>(kPalette[c] >> 16);
  }
  const __m128i b_lut = _mm_load_si128(reinterpret_cast<const __m128i*>(blue));
  const __m128i g_lut = _mm_load_si128(reinterpret_cast<const __m128i*>(green));
  const __m128i r_lut = _mm_load_si128(reinterpret_cast<const __m128i*>(red));
  const __m128i low = _mm_set1_epi8(15), alpha = _mm_set1_epi8(-1);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i idx =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), low);
    const __m128i b = _mm_shuffle_epi8(b_lut, idx), g = _mm_shuffle_epi8(g_lut, idx);
    const __m128i r = _mm_shuffle_epi8(r_lut, idx);
    const __m128i bg_lo = _mm_unpacklo_epi8(b, g), bg_hi = _mm_unpackhi_epi8(b, g);
    const __m128i ra_lo = _mm_unpacklo_epi8(r, alpha), ra_hi = _mm_unpackhi_epi8(r, alpha);
    auto* o = reinterpret_cast<__m128i*>(to + i);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(bg_lo, ra_lo));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bg_lo, ra_lo));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bg_hi, ra_hi));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bg_hi, ra_hi));
  }
  return i;
}
#endif

}  // namespace

void page_to_rgba(std::span<const uint8_t> page, std::span<uint32_t> out) {
  const size_t n = std::min(page.size(), out.size());
  size_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) done = shuffle_to_rgba(page.data(), out.data(), n);
#endif
  pairs_to_rgba(page.data(), out.data(), done, n);
}

HostCounts window_host_counts() {
  return {g_host.wakeups.load(), g_host.frames.load(), g_host.shown_generation.load()};
}

bool start_window_host() {
  if (g_host.running) return true;
  if (!sdl::load()) return false;
  g_host.stop = false;
  g_host.wakeups = 0;
  g_host.frames = 0;
  std::promise<bool> started;
  std::future<bool> ok = started.get_future();
  g_host.thread = std::thread(run, std::move(started));
  if (!ok.get()) {
    g_host.thread.join();
    return false;
  }
  g_host.running = true;
  g_host.owner = getpid();
  return true;
}

bool window_display_lost() {
  return g_host.lost;
}

void stop_window_host() {
  if (!g_host.running || getpid() != g_host.owner) return;
  g_host.stop = true;
  if (g_host.lost || std::this_thread::get_id() == g_host.thread.get_id()) {
    // Parked in display_lost, or ending on its own thread: nothing to wait for.
    g_host.thread.detach();
    g_host.running = false;
    return;
  }
  host_wake();  // wakes the host, through the relay where there is one
  g_host.thread.join();
  g_host.running = false;
}

}  // namespace console::detail
