// Libraries that only some runs use, loaded the first time one does rather
// than when a program starts: a program that never draws sixel images, never
// shows its own terminal in the window and writes no snapshot maps none of
// libsixel, libvterm and libpng (nor zlib behind it), and does not pay for
// their relocations at every start. Each has a header of its own
// (lazy_png.h, lazy_sixel.h, lazy_vterm.h), included after the library's
// header by the one file that uses it: each name of its list then calls
// through the library loaded, and a call the list lacks shows as an undefined
// symbol when linking. SDL2 has its own loader (sdl_loader.h). Internal to
// platform/console.
#pragma once

#include <dlfcn.h>

namespace console::detail::lazy {

// A library as its Debian package installs it.
struct Library {
  const char* soname;   // the run-time name: "libpng16.so.16"
  const char* package;  // the Debian package that holds it: "libpng16-16"
  const char* use;      // what it gives, for the message: "PNG files"
};

// Opens the library; nullptr when it cannot be had, after a message on
// standard error that says what needs it and names its package.
void* open(const Library& lib);
// Finds one call of it; false (with a message) when the library lacks it.
bool find(void* handle, const Library& lib, const char* name, void*& out);

template <typename P>
bool find(void* handle, const Library& lib, const char* name, P& out) {
  void* p = nullptr;
  const bool ok = find(handle, lib, name, p);
  out = reinterpret_cast<P>(p);
  return ok;
}

}  // namespace console::detail::lazy

// Declares the table of a library's calls and the function that loads it.
#define PC_LAZY_POINTER(name) decltype(&::name) name = nullptr;
#define PC_LAZY_TABLE(table, load, CALLS) \
  namespace console::detail::lazy {       \
  struct table##_t {                      \
    CALLS(PC_LAZY_POINTER)                \
  };                                      \
  extern table##_t table;                 \
  bool load();                            \
  }
