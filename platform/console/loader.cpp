// Loads the libraries that only some runs use (see loader.h).
#define PC_LAZY_LOADER
#include "platform/console/loader.h"

#include <cstdio>

#include "platform/console/lazy_png.h"
#include "platform/console/lazy_sixel.h"
#include "platform/console/lazy_vterm.h"

namespace console::detail::lazy {

void* open(const Library& lib) {
  // RTLD_NOW makes unresolved symbols fail here, where they can be reported, instead of at a later
  // call; RTLD_LOCAL keeps the library's names out of the lookup of others.
  void* handle = dlopen(lib.soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    std::fprintf(stderr, "No %s without %s (Debian package %s): %s\n", lib.use, lib.soname,
                 lib.package, dlerror());
  return handle;
}

bool find(void* handle, const Library& lib, const char* name, void*& out) {
  dlerror();
  out = dlsym(handle, name);
  if (!out)
    std::fprintf(stderr, "No %s: %s lacks %s (Debian package %s)\n", lib.use, lib.soname, name,
                 lib.package);
  return out != nullptr;
}

namespace {

// The number ending the soname is its ABI version and must suit the headers compiled against,
// since the pointer types come from them.
constexpr Library kPng{"libpng16.so.16", "libpng16-16", "PNG files"};
constexpr Library kSixel{"libsixel.so.1", "libsixel1", "sixel images"};
constexpr Library kVterm{"libvterm.so.0", "libvterm0", "terminal in the window"};

// After the first missing name the && skips the rest, so one message appears and the later
// pointers stay null.
#define PC_LAZY_FIND(name) ok = ok && find(handle, lib, #name, calls.name);
// The static runs the lambda once, so a failure is remembered too and not retried. The handle is
// never closed, which keeps the pointers valid.
#define PC_LAZY_LOAD(table, load, lib_, CALLS) \
  table##_t table;                             \
  bool load() {                                \
    static const bool loaded = [] {            \
      const Library& lib = lib_;               \
      table##_t& calls = table;                \
      void* handle = open(lib);                \
      if (!handle) return false;               \
      bool ok = true;                          \
      CALLS(PC_LAZY_FIND)                      \
      return ok;                               \
    }();                                       \
    return loaded;                             \
  }

}  // namespace

// Table and function names must match the PC_LAZY_TABLE line in the library's header.
PC_LAZY_LOAD(png_calls, load_png, kPng, PC_PNG_CALLS)
PC_LAZY_LOAD(sixel_calls, load_sixel, kSixel, PC_SIXEL_CALLS)
PC_LAZY_LOAD(vterm_calls, load_vterm, kVterm, PC_VTERM_CALLS)

}  // namespace console::detail::lazy
