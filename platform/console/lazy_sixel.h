// libsixel, loaded when the terminal display starts (see loader.h). Included
// by sixel.cpp after <sixel.h>.
#pragma once

#include <sixel.h>

#include "platform/console/loader.h"

// clang-format off
#define PC_SIXEL_CALLS(F) \
  F(sixel_dither_new) \
  F(sixel_dither_set_body_only) \
  F(sixel_dither_set_palette) \
  F(sixel_dither_set_pixelformat) \
  F(sixel_dither_unref) \
  F(sixel_encode) \
  F(sixel_output_new) \
  F(sixel_output_set_skip_dcs_envelope) \
  F(sixel_output_unref)
// clang-format on

// True when libsixel could be loaded (else a message says why).
PC_LAZY_TABLE(sixel_calls, load_sixel, PC_SIXEL_CALLS)

#ifndef PC_LAZY_LOADER
// clang-format off
#define sixel_dither_new console::detail::lazy::sixel_calls.sixel_dither_new
#define sixel_dither_set_body_only console::detail::lazy::sixel_calls.sixel_dither_set_body_only
#define sixel_dither_set_palette console::detail::lazy::sixel_calls.sixel_dither_set_palette
#define sixel_dither_set_pixelformat console::detail::lazy::sixel_calls.sixel_dither_set_pixelformat
#define sixel_dither_unref console::detail::lazy::sixel_calls.sixel_dither_unref
#define sixel_encode console::detail::lazy::sixel_calls.sixel_encode
#define sixel_output_new console::detail::lazy::sixel_calls.sixel_output_new
#define sixel_output_set_skip_dcs_envelope console::detail::lazy::sixel_calls.sixel_output_set_skip_dcs_envelope
#define sixel_output_unref console::detail::lazy::sixel_calls.sixel_output_unref
// clang-format on
#endif
