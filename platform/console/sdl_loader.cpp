// Loads SDL2 and Xlib on demand for the window host (see sdl_loader.h).
#define PC_SDL_LOADER
#include "platform/console/sdl_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace console::detail::sdl {

namespace {

// The libraries' run-time names, as their Debian packages install them.
constexpr const char* kSdl = "libSDL2-2.0.so.0";
constexpr const char* kX11 = "libX11.so.6";

template <typename P>
bool find(void* lib, const char* name, P& out) {
  out = reinterpret_cast<P>(dlsym(lib, name));
  return out != nullptr;
}

bool load_now() {
  // SDL's X11 driver loads Xlib too (SDL2's package depends on it); the
  // window host asks the X server a few questions of its own.
  void* lib = nullptr;
  for (const char* name : {kX11, kSdl}) {
    lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      std::fprintf(stderr, "No window without SDL2 (Debian package libsdl2-2.0-0): %s\n",
                   dlerror());
      return false;
    }
    bool ok = true;
#define PC_SDL_FIND(name) ok = find(lib, #name, calls.name) && ok;
    if (name == kX11) {
      PC_X11_CALLS(PC_SDL_FIND)
    } else {
      PC_SDL_CALLS(PC_SDL_FIND)
    }
#undef PC_SDL_FIND
    if (!ok) {
      std::fprintf(stderr, "No window: %s lacks a function the window needs\n", name);
      return false;
    }
  }
  return true;
}

}  // namespace

Calls calls;

bool load() {
  static std::once_flag once;
  static bool loaded = false;
  std::call_once(once, [] { loaded = load_now(); });
  return loaded;
}

}  // namespace console::detail::sdl
