// SDL2, and the few Xlib calls the window host makes, loaded when the first
// window opens rather than when a program starts: the programs that run
// headless or in a terminal never map SDL or the fifty-odd libraries behind
// it (sound, codecs, D-Bus ...). Included by window_host.cpp after the SDL
// and Xlib headers; each name of the lists then calls through the library
// loaded. A call the lists lack shows as an undefined symbol when linking.
// Internal to platform/console.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

// clang-format off
#define PC_SDL_CALLS(F) \
  F(SDL_CreateRenderer) \
  F(SDL_CreateTexture) \
  F(SDL_CreateWindow) \
  F(SDL_DestroyRenderer) \
  F(SDL_DestroyTexture) \
  F(SDL_DestroyWindow) \
  F(SDL_GetCurrentVideoDriver) \
  F(SDL_GetDisplayBounds) \
  F(SDL_GetTicks) \
  F(SDL_GetWindowDisplayIndex) \
  F(SDL_GetWindowPosition) \
  F(SDL_GetWindowSize) \
  F(SDL_GetWindowWMInfo) \
  F(SDL_HideWindow) \
  F(SDL_InitSubSystem) \
  F(SDL_PollEvent) \
  F(SDL_PushEvent) \
  F(SDL_Quit) \
  F(SDL_RaiseWindow) \
  F(SDL_RegisterEvents) \
  F(SDL_RenderClear) \
  F(SDL_RenderCopy) \
  F(SDL_RenderPresent) \
  F(SDL_RenderSetIntegerScale) \
  F(SDL_RenderSetLogicalSize) \
  F(SDL_SetHint) \
  F(SDL_SetHintWithPriority) \
  F(SDL_SetRenderDrawColor) \
  F(SDL_SetWindowBordered) \
  F(SDL_SetWindowFullscreen) \
  F(SDL_SetWindowPosition) \
  F(SDL_SetWindowSize) \
  F(SDL_ShowWindow) \
  F(SDL_UpdateTexture) \
  F(SDL_WaitEvent) \
  F(SDL_WaitEventTimeout)

#define PC_X11_CALLS(F) \
  F(XFree) \
  F(XGetWindowProperty) \
  F(XInternAtom) \
  F(XQueryTree) \
  F(XSetIOErrorHandler)
// clang-format on

namespace console::detail::sdl {

struct Calls {
#define PC_SDL_POINTER(name) decltype(&::name) name = nullptr;
  PC_SDL_CALLS(PC_SDL_POINTER)
  PC_X11_CALLS(PC_SDL_POINTER)
#undef PC_SDL_POINTER
};
extern Calls calls;

// Loads the libraries once. False, with the reason on standard error, when
// SDL2 cannot be had: then no window opens.
bool load();

}  // namespace console::detail::sdl

#ifndef PC_SDL_LOADER
// clang-format off
#define SDL_CreateRenderer console::detail::sdl::calls.SDL_CreateRenderer
#define SDL_CreateTexture console::detail::sdl::calls.SDL_CreateTexture
#define SDL_CreateWindow console::detail::sdl::calls.SDL_CreateWindow
#define SDL_DestroyRenderer console::detail::sdl::calls.SDL_DestroyRenderer
#define SDL_DestroyTexture console::detail::sdl::calls.SDL_DestroyTexture
#define SDL_DestroyWindow console::detail::sdl::calls.SDL_DestroyWindow
#define SDL_GetCurrentVideoDriver console::detail::sdl::calls.SDL_GetCurrentVideoDriver
#define SDL_GetDisplayBounds console::detail::sdl::calls.SDL_GetDisplayBounds
#define SDL_GetTicks console::detail::sdl::calls.SDL_GetTicks
#define SDL_GetWindowDisplayIndex console::detail::sdl::calls.SDL_GetWindowDisplayIndex
#define SDL_GetWindowPosition console::detail::sdl::calls.SDL_GetWindowPosition
#define SDL_GetWindowSize console::detail::sdl::calls.SDL_GetWindowSize
#define SDL_GetWindowWMInfo console::detail::sdl::calls.SDL_GetWindowWMInfo
#define SDL_HideWindow console::detail::sdl::calls.SDL_HideWindow
#define SDL_InitSubSystem console::detail::sdl::calls.SDL_InitSubSystem
#define SDL_PollEvent console::detail::sdl::calls.SDL_PollEvent
#define SDL_PushEvent console::detail::sdl::calls.SDL_PushEvent
#define SDL_Quit console::detail::sdl::calls.SDL_Quit
#define SDL_RaiseWindow console::detail::sdl::calls.SDL_RaiseWindow
#define SDL_RegisterEvents console::detail::sdl::calls.SDL_RegisterEvents
#define SDL_RenderClear console::detail::sdl::calls.SDL_RenderClear
#define SDL_RenderCopy console::detail::sdl::calls.SDL_RenderCopy
#define SDL_RenderPresent console::detail::sdl::calls.SDL_RenderPresent
#define SDL_RenderSetIntegerScale console::detail::sdl::calls.SDL_RenderSetIntegerScale
#define SDL_RenderSetLogicalSize console::detail::sdl::calls.SDL_RenderSetLogicalSize
#define SDL_SetHint console::detail::sdl::calls.SDL_SetHint
#define SDL_SetHintWithPriority console::detail::sdl::calls.SDL_SetHintWithPriority
#define SDL_SetRenderDrawColor console::detail::sdl::calls.SDL_SetRenderDrawColor
#define SDL_SetWindowBordered console::detail::sdl::calls.SDL_SetWindowBordered
#define SDL_SetWindowFullscreen console::detail::sdl::calls.SDL_SetWindowFullscreen
#define SDL_SetWindowPosition console::detail::sdl::calls.SDL_SetWindowPosition
#define SDL_SetWindowSize console::detail::sdl::calls.SDL_SetWindowSize
#define SDL_ShowWindow console::detail::sdl::calls.SDL_ShowWindow
#define SDL_UpdateTexture console::detail::sdl::calls.SDL_UpdateTexture
#define SDL_WaitEvent console::detail::sdl::calls.SDL_WaitEvent
#define SDL_WaitEventTimeout console::detail::sdl::calls.SDL_WaitEventTimeout
#define XFree console::detail::sdl::calls.XFree
#define XGetWindowProperty console::detail::sdl::calls.XGetWindowProperty
#define XInternAtom console::detail::sdl::calls.XInternAtom
#define XQueryTree console::detail::sdl::calls.XQueryTree
#define XSetIOErrorHandler console::detail::sdl::calls.XSetIOErrorHandler
// clang-format on
#endif
