// libvterm, loaded when the console's own terminal opens (see loader.h).
// Included by text_screen.cpp after <vterm.h>.
#pragma once

#include <vterm.h>

#include "platform/console/loader.h"

// clang-format off
#define PC_VTERM_CALLS(F) \
  F(vterm_free) \
  F(vterm_input_write) \
  F(vterm_keyboard_key) \
  F(vterm_keyboard_unichar) \
  F(vterm_new) \
  F(vterm_obtain_state) \
  F(vterm_output_set_callback) \
  F(vterm_set_utf8) \
  F(vterm_state_convert_color_to_rgb) \
  F(vterm_state_get_cursorpos) \
  F(vterm_state_reset) \
  F(vterm_state_set_callbacks)
// clang-format on

// True when libvterm could be loaded (else a message says why).
PC_LAZY_TABLE(vterm_calls, load_vterm, PC_VTERM_CALLS)

#ifndef PC_LAZY_LOADER
// clang-format off
#define vterm_free console::detail::lazy::vterm_calls.vterm_free
#define vterm_input_write console::detail::lazy::vterm_calls.vterm_input_write
#define vterm_keyboard_key console::detail::lazy::vterm_calls.vterm_keyboard_key
#define vterm_keyboard_unichar console::detail::lazy::vterm_calls.vterm_keyboard_unichar
#define vterm_new console::detail::lazy::vterm_calls.vterm_new
#define vterm_obtain_state console::detail::lazy::vterm_calls.vterm_obtain_state
#define vterm_output_set_callback console::detail::lazy::vterm_calls.vterm_output_set_callback
#define vterm_set_utf8 console::detail::lazy::vterm_calls.vterm_set_utf8
#define vterm_state_convert_color_to_rgb console::detail::lazy::vterm_calls.vterm_state_convert_color_to_rgb
#define vterm_state_get_cursorpos console::detail::lazy::vterm_calls.vterm_state_get_cursorpos
#define vterm_state_reset console::detail::lazy::vterm_calls.vterm_state_reset
#define vterm_state_set_callbacks console::detail::lazy::vterm_calls.vterm_state_set_callbacks
// clang-format on
#endif
